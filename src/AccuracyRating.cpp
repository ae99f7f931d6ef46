// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccuracyRating.h"

#include "Chord.h"

namespace {

// Turns good and missed totals into an accuracy from 0 to 1, a colour and a good flag. Each
// calculate() compares the totals with those it last saw and moves the accuracy by a step from the
// table row it stands in.
struct RatingRow
{
    float threshold;
    float stepUp;
    float stepDown;
    CColour colour;
};

// Searched from the top: the first row whose threshold the accuracy reaches.
// clang-format off
const RatingRow RATING_TABLE[] = {
    {1.0f, 0.01f, -0.08f, CColour(0.5f, 0.5f, 1.0f)},
    {0.75f, 0.01f, -0.07f, CColour(0.7f, 0.3f, 1.0f)},
    {0.5f, 0.01f, -0.05f, CColour(1.0f, 0.6f, 0.4f)},
    {0.25f, 0.01f, -0.03f, CColour(1.0f, 0.3f, 1.0f)},
    {0.0f, 0.015f, -0.02f, CColour(1.0f, 0.4f, 0.2f)},
};
// clang-format on
const int RATING_ROWS = sizeof(RATING_TABLE) / sizeof(RATING_TABLE[0]);

const RatingRow &rowFor(float accuracy)
{
    for (int i = 0; i < RATING_ROWS - 1; ++i) {
        if (RATING_TABLE[i].threshold <= accuracy)
            return RATING_TABLE[i];
    }
    return RATING_TABLE[RATING_ROWS - 1];
}

} // namespace

void CAccuracyRating::resetRating()
{
    m_goodTotal = 0;
    // Differs from the zero total, so the first calculate() after a reset steps up and sets the
    // colour.
    m_lastGood = -1;
    m_missedTotal = 0;
    m_lastMissed = 0;
    m_accuracy = 0.5f;
    m_stepFactor = 2.0f;
    m_good = false;
    m_judged = false;
}

void CAccuracyRating::calculate()
{
    int direction = 0;
    if (m_goodTotal != m_lastGood) {
        m_lastGood = m_goodTotal;
        direction = 1;
    }
    // Checked last, so a miss outweighs a good; several changes between calls still make one step.
    if (m_missedTotal != m_lastMissed) {
        m_lastMissed = m_missedTotal;
        direction = -1;
    }
    if (direction == 0)
        return;

    const RatingRow &row = rowFor(m_accuracy);
    float step = direction > 0 ? row.stepUp : row.stepDown;
    // At 0.5 this gives 0.01 - 0.05 = -0.04, doubled by the starting factor to -0.08.
    if (step < 0 && pianistPart().playMode() == MODE_PLAY_ALONG)
        step = row.stepUp + row.stepDown; // a milder penalty when the music does not wait

    m_accuracy += m_stepFactor * step;
    if (m_accuracy > 1.0f)
        m_accuracy = 1.0f;
    else if (m_accuracy < 0.0f)
        m_accuracy = 0.0f;

    // Looked up again because the step may have crossed a threshold.
    m_colour = rowFor(m_accuracy).colour;
    m_good = m_accuracy >= 0.75f;
}
