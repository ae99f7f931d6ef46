// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpeedUp.h"

// Turns the result of each repetition into the speed for the next, keeping only the run of good
// ones between calls; a rise, a poor repetition or a change of setting starts that run again.
void CSpeedUp::setEnabled(bool on)
{
    m_enabled = on;
    m_goodInARow = 0;
}

void CSpeedUp::setRepetitions(int repetitions)
{
    m_repetitions = repetitions < 1 ? 1 : (repetitions > MAX_REPETITIONS ? MAX_REPETITIONS : repetitions);
}

int CSpeedUp::repetitionEnded(int rightNotes, int missedNotes, int speedPercent)
{
    if (!m_enabled)
        return speedPercent;
    if (rightNotes < 0)
        rightNotes = 0;
    if (missedNotes < 0)
        missedNotes = 0;
    const long long played = static_cast<long long>(rightNotes) + missedNotes;
    // In whole numbers: 9 right and 1 missed give 900 >= 900, good; 8 and 1 give 800 < 810, not
    // good.
    const bool good = rightNotes > 0 && rightNotes * 100LL >= played * MIN_ACCURACY_PERCENT;
    if (!good) {
        m_goodInARow = 0;
        return speedPercent;
    }
    if (++m_goodInARow < m_repetitions)
        return speedPercent;
    m_goodInARow = 0;
    // A speed already above the top, such as 120, comes back unchanged rather than lowered.
    if (speedPercent >= TOP_PERCENT)
        return speedPercent;
    const int faster = speedPercent + STEP_PERCENT;
    return faster > TOP_PERCENT ? TOP_PERCENT : faster;
}
