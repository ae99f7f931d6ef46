// SPDX-License-Identifier: GPL-3.0-or-later
#include "BarTracker.h"

#include "EngineTypes.h"
#include "Log.h"
#include "SmfFile.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a jump and the beat counter it is added to within an int, whatever the resolution.
const double MAX_JUMP_UNITS = 1e9;

} // namespace

void CBarTracker::resetBars()
{
    setTimeSignature(0, 0);
    m_startBar = 0;
    m_endBar = 0;
    m_repeatBars = 0;
    m_skipping = false;
    m_arrived = false;
    m_eventBits = 0;
    updateFlags();
}

void CBarTracker::rewindBars()
{
    const int numerator = m_firstNumerator;
    const int denominator = m_firstDenominator;
    setTimeSignature(0, 0);
    setTimeSignature(numerator, denominator);
    checkPosition();
}

void CBarTracker::setTimeSignature(int numerator, int denominator)
{
    m_numerator = numerator;
    m_denominator = denominator;
    if (denominator == 0 || m_firstDenominator == 0) {
        m_firstNumerator = numerator;
        m_firstDenominator = denominator;
    }
    if (denominator == 0) {
        m_numerator = 4;
        m_denominator = 4;
        m_beatUnits = 0;
        m_beat = 0;
        m_barNumber = 0;
    }
    m_ticksPerBeat = CSmfFile::ppqn() * 4 / m_denominator;
    if (m_ticksPerBeat < 1) {
        // A resolution too coarse for the beat would never let the beat end.
        logWarn("Beat of %d/%d shorter than a tick at PPQN %d", m_numerator, m_denominator, CSmfFile::ppqn());
        m_ticksPerBeat = 1;
    }
}

int CBarTracker::addDeltaTime(int units)
{
    if (m_arrived && units != 0) {
        m_arrived = false;
        return 0;
    }
    m_beatUnits += units;

    const int beatUnits = m_ticksPerBeat * UNITS_PER_TICK;
    while (m_beatUnits > beatUnits) {
        m_beatUnits -= beatUnits;
        if (++m_beat >= m_numerator) {
            ++m_barNumber;
            m_beat = 0;
            logWarn("Bar number %d", m_barNumber);
            m_eventBits |= EVENT_NEW_BAR;
        }
    }
    // Checked once the beats are counted: before that, a step across the bar line of a
    // bar shorter than the denominator (3/4, 6/8) would still read as inside the bar.
    if (units != 0 && m_active)
        checkPosition();
    return units;
}

int CBarTracker::jumpTowardStartBar()
{
    // A share of the way that shrinks as the start bar comes near, so that the song's
    // read-ahead keeps up; the last jumps are single units and stop on the start bar.
    double way = unitsToBar(m_startBar);
    if (way <= 0) {
        // Short of the start bar, yet counted as there: a change of time signature left
        // the count in a beat the new signature has not (the fourth of a bar now in 3/4).
        // The way runs to the end of that beat, where the next bar begins.
        way = static_cast<double>(m_ticksPerBeat) * UNITS_PER_TICK - m_beatUnits + 1;
    }
    double jump = way / m_denominator + 1;
    if (jump > MAX_JUMP_UNITS)
        jump = MAX_JUMP_UNITS;
    else if (jump < 1)
        jump = 1; // always onwards, or the skipping would never end
    const int units = static_cast<int>(jump);
    addDeltaTime(units);
    return units;
}

double CBarTracker::unitsToBar(double bar) const
{
    // Counted in the current time signature. A bar position in the part of the measure
    // that no beat reaches (past n + 0.75 in 3/4) is reached at the next bar line.
    const int beatsPerBar = m_numerator > 0 ? m_numerator : 1;
    const double wholeBars = std::floor(bar);
    const double beatsIntoBar = std::min((bar - wholeBars) * m_denominator, double(beatsPerBar));
    const double startBeats = wholeBars * beatsPerBar + beatsIntoBar;
    const double beats = double(m_barNumber) * beatsPerBar + m_beat;
    return (startBeats - beats) * m_ticksPerBeat * UNITS_PER_TICK - m_beatUnits;
}

double CBarTracker::barPosition() const
{
    return m_barNumber + static_cast<double>(m_beat) / m_denominator +
           static_cast<double>(m_beatUnits) /
               (static_cast<double>(m_ticksPerBeat) * m_denominator * UNITS_PER_TICK);
}

void CBarTracker::setStartBar(double bar)
{
    m_startBar = bar;
    m_endBar = bar + m_repeatBars;
    updateFlags();
    checkPosition();
}

void CBarTracker::setRepeatBars(double bars)
{
    if (bars < 0)
        bars = 0;
    m_repeatBars = bars;
    m_endBar = bars + m_startBar;
    updateFlags();
    checkPosition();
}

void CBarTracker::checkPosition()
{
    const double position = barPosition();
    if (m_startBar > position) {
        m_skipping = true;
        return;
    }
    if (m_skipping)
        m_arrived = true;
    m_skipping = false;
    if (m_repeatOn && position > m_endBar)
        m_eventBits |= EVENT_LOOP_END;
}

void CBarTracker::updateFlags()
{
    m_repeatOn = m_repeatBars > 0;
    m_active = m_repeatBars > 0 || m_startBar > 0;
}
