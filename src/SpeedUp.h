// SPDX-License-Identifier: GPL-3.0-or-later
// The automatic speed-up of a repeated passage: after a number of repetitions in a row
// played well enough, the speed rises by a few points, up to the song's own speed.
// Plain logic; the song asks it at the end of each repetition. UI thread only.
#pragma once

class CSpeedUp
{
public:
    enum : int {
        DEFAULT_REPETITIONS = 3,
        MAX_REPETITIONS = 99,
        STEP_PERCENT = 5,
        TOP_PERCENT = 100,
        MIN_ACCURACY_PERCENT = 90,
    };

    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    // Kept within 1 .. MAX_REPETITIONS.
    void setRepetitions(int repetitions);
    int repetitions() const { return m_repetitions; }
    // Good repetitions counted so far toward the next rise.
    int goodInARow() const { return m_goodInARow; }
    // The count starts again (a new passage, a new song).
    void restart() { m_goodInARow = 0; }

    // One repetition is over, with these counts of right and missed notes, played at
    // speedPercent; returns the speed for the next one. A repetition without a right
    // note is not a good one.
    int repetitionEnded(int rightNotes, int missedNotes, int speedPercent);

private:
    bool m_enabled = false;
    int m_repetitions = DEFAULT_REPETITIONS;
    int m_goodInARow = 0;
};
