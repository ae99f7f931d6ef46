// SPDX-License-Identifier: GPL-3.0-or-later
// The pianist's accuracy, 0..1: it rises slowly with right chords and falls faster with
// missed notes, with the colour of the accuracy bar and the good flag that moves the
// automatic stop point after the beat. Owned by the conductor; the view reads it to draw
// the bar. UI thread only.
#pragma once

#include "ScoreLayout.h"

class CAccuracyRating
{
public:
    CAccuracyRating() { resetRating(); }

    // Accuracy back to 0.5; the colour stays.
    void resetRating();

    // Counts of right and missed notes; only whether a count changed since the last
    // calculate() matters, not by how much.
    void addGood(int notes)
    {
        m_goodTotal += notes;
        m_judged = true;
    }
    void addMissed(int notes)
    {
        m_missedTotal += notes;
        m_judged = true;
    }
    // Whether a chord was judged since the reset; until then the bar shows nothing.
    bool judged() const { return m_judged; }

    // One step up after new right notes, one step down after new missed notes (a miss
    // wins); nothing when neither count changed.
    void calculate();

    // Right and missed notes since the reset.
    int rightTotal() const { return m_goodTotal; }
    int missedTotal() const { return m_missedTotal; }

    float accuracy() const { return m_accuracy; }
    CColour colour() const { return m_colour; }
    // Accuracy of 0.75 or more.
    bool isGood() const { return m_good; }

private:
    int m_goodTotal = 0;
    int m_lastGood = -1;
    int m_missedTotal = 0;
    int m_lastMissed = 0;
    float m_accuracy = 0.5f;
    float m_stepFactor = 2.0f;
    CColour m_colour = CColour(0.0f, 0.0f, 0.0f);
    bool m_good = false;
    bool m_judged = false;
};
