// SPDX-License-Identifier: GPL-3.0-or-later
// Counts beats and bars as song time passes, from the song's time signatures, and keeps
// the two bar-based controls: the start bar that playing fast-forwards to and the number
// of bars repeated after it. The conductor feeds it the units it plays by; the notation
// builder keeps one only for beat lengths. UI thread only.
#pragma once

class CBarTracker
{
public:
    CBarTracker() { resetBars(); }

    // No time signature (4/4), counters at bar 0, no start bar, no repeat.
    void resetBars();
    // Back to bar 0 in the first time signature seen since the last reset; the start
    // bar and the repeat are kept.
    void rewindBars();

    // 0/0 resets the counters and forgets the first signature. A real signature only
    // changes the beat length and the beats per bar from now on; the first one after a
    // reset is remembered for rewinding.
    void setTimeSignature(int numerator, int denominator);
    void timeSignature(int *numerator, int *denominator) const
    {
        *numerator = m_numerator;
        *denominator = m_denominator;
    }

    // Moves the counters on by this many units and returns the units that count for
    // playing: the first non-zero step after the start bar is reached returns 0.
    int addDeltaTime(int units);
    // While skipping: moves part of the way to the start bar and returns the units moved.
    // Called repeatedly until the start bar is reached.
    int jumpTowardStartBar();

    // Bars and start bar are measured as bar number + beat / denominator + the fraction of
    // the beat / denominator: in 3/4 a bar runs from n to n + 0.75.
    double barPosition() const;
    void setStartBar(double bar);
    // Negative counts are taken as 0: no repeating.
    void setRepeatBars(double bars);
    double startBar() const { return m_startBar; }
    double repeatBars() const { return m_repeatBars; }
    double endBar() const { return m_endBar; }
    // Still before the start bar.
    bool isSkipping() const { return m_skipping; }

    int barNumber() const { return m_barNumber; }
    int beat() const { return m_beat; }
    // Units into the current beat.
    int beatUnits() const { return m_beatUnits; }
    int numerator() const { return m_numerator; }
    int ticksPerBeat() const { return m_ticksPerBeat; }

    // EVENT_NEW_BAR and EVENT_LOOP_END raised since the last call.
    int takeEventBits()
    {
        const int bits = m_eventBits;
        m_eventBits = 0;
        return bits;
    }

    // Units from the position now to the end of the repeated bars, counted from the
    // tracker's whole numbers so that a bar line is met exactly (negative once past it).
    double unitsToEndBar() const { return unitsToBar(m_endBar); }

private:
    void checkPosition();
    double unitsToBar(double bar) const;
    void updateFlags();

    int m_beatUnits = 0;
    int m_ticksPerBeat = 0;
    int m_firstNumerator = 0;
    int m_firstDenominator = 0;
    int m_numerator = 4;
    int m_denominator = 4;
    int m_barNumber = 0;
    int m_beat = 0;
    double m_startBar = 0;
    double m_repeatBars = 0;
    double m_endBar = 0;
    bool m_skipping = false;
    bool m_arrived = false;
    int m_eventBits = 0;
    bool m_repeatOn = false;
    bool m_active = false;
};
