// SPDX-License-Identifier: GPL-3.0-or-later
#include "Metronome.h"

void CMetronome::setEnabled(bool on)
{
    m_enabled = on;
    // silence() also clears the count-in, so switching the metronome off during one leaves it to
    // run to its end.
    if (!on && !isCountingIn())
        silence();
}

void CMetronome::setVolume(int volume)
{
    m_volume = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
}

void CMetronome::advance(int ms)
{
    if (m_soundingNote < 0)
        return;
    m_soundingMs += ms;
    // The time is summed over calls, so a click ends on the first call that reaches CLICK_MS: with
    // steps of 25 ms that is the third, at 75 ms.
    if (m_soundingMs >= CLICK_MS) {
        send(MSG_NOTE_OFF, m_soundingNote, 0);
        m_soundingNote = -1;
    }
}

void CMetronome::click(bool accent)
{
    // Only one sounding note is remembered, so the previous one must end before its number is
    // overwritten, or its note off would never be sent.
    if (m_soundingNote >= 0)
        send(MSG_NOTE_OFF, m_soundingNote, 0);
    m_soundingNote = accent ? ACCENT_NOTE : BEAT_NOTE;
    m_soundingMs = 0;
    // The other beats at three quarters of the accent, but never silent while it sounds.
    int velocity = accent ? m_volume : m_volume * 3 / 4;
    // Volume 100 gives the other beats 75; volume 1 gives 3 / 4 = 0, which is raised to 1 here.
    if (velocity == 0 && m_volume > 0)
        velocity = 1;
    // Reached only at volume 0. A note on with velocity 0 means note off in MIDI, so nothing is
    // sent and no note is marked as sounding.
    if (velocity == 0) {
        m_soundingNote = -1;
        return;
    }
    send(MSG_NOTE_ON, m_soundingNote, velocity);
}

void CMetronome::silence()
{
    m_countInLeft = 0;
    if (m_soundingNote >= 0)
        send(MSG_NOTE_OFF, m_soundingNote, 0);
    m_soundingNote = -1;
}

void CMetronome::startCountIn(int beats, int beatUnits)
{
    if (beats <= 0 || beatUnits <= 0)
        return;
    m_countInBeatUnits = beatUnits;
    // A bar longer than the units can count is cut short rather than overflowing.
    const long long length = static_cast<long long>(beats) * beatUnits;
    m_countInLength = length > 1000000000LL ? 1000000000 : static_cast<int>(length);
    m_countInLeft = m_countInLength;
    m_countInBeat = 0;
    // Beat 0 sounds at once, so countIn() only has to click from beat 1 on.
    click(true);
}

int CMetronome::countIn(int units)
{
    if (!isCountingIn() || units <= 0)
        return 0;
    // With 30 units left, a step of 50 ends the count-in and hands 20 back to the music. No click
    // is made for the beat that begins there.
    if (units >= m_countInLeft) {
        const int rest = units - m_countInLeft;
        m_countInLeft = 0;
        return rest;
    }
    m_countInLeft -= units;
    // Beats are found from the units elapsed: with a length of 400, 290 left and 100 units a beat,
    // 110 / 100 gives beat 1. A step across several beats makes a single click.
    const int beat = (m_countInLength - m_countInLeft) / m_countInBeatUnits;
    if (beat > m_countInBeat) {
        m_countInBeat = beat;
        click(false);
    }
    return 0;
}

void CMetronome::send(int type, int note, int velocity)
{
    if (!m_output)
        return;
    CMidiMessage message;
    if (type == MSG_NOTE_ON)
        message.noteOnEvent(0, CHANNEL, note, velocity);
    else
        message.noteOffEvent(0, CHANNEL, note, velocity);
    m_output->playMessage(message);
}
