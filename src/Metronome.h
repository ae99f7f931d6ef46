// SPDX-License-Identifier: GPL-3.0-or-later
// The practice metronome: General MIDI percussion clicks on channel 10 through the
// song's output, an accented sound on the first beat of the bar and another on the
// other beats, and the count-in bar played before the music starts. The conductor
// tells it when a beat begins and how much real and song time passes; the metronome
// itself knows nothing of bars. Every click it starts it also ends. UI thread only.
#pragma once

#include "MidiDeviceBase.h"
#include "MidiMessage.h"

class CMetronome
{
public:
    enum : int {
        CHANNEL = 9,      // General MIDI percussion, shown as 10
        ACCENT_NOTE = 76, // Hi Wood Block
        BEAT_NOTE = 77,   // Low Wood Block
        CLICK_MS = 60,    // how long a click is held
        DEFAULT_VOLUME = 100,
    };

    // Clicks go to this output (not owned); nothing sounds without one.
    void setOutput(CMidiDeviceBase *output) { m_output = output; }

    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    // The velocity of the accented click, 0 .. 127; the other beats sound softer.
    void setVolume(int volume);
    int volume() const { return m_volume; }
    void setCountInEnabled(bool on) { m_countInEnabled = on; }
    bool isCountInEnabled() const { return m_countInEnabled; }

    // Real time passes: a click held long enough ends.
    void advance(int ms);
    // A beat begins now.
    void click(bool accent);
    // Ends the click that still sounds, and any count-in.
    void silence();

    // One bar of `beats` clicks, `beatUnits` song units apart, starting now.
    void startCountIn(int beats, int beatUnits);
    bool isCountingIn() const { return m_countInLeft > 0; }
    // Moves the count-in on by this many song units; returns what is left over for the
    // music once the bar is over (0 while it lasts).
    int countIn(int units);

private:
    void send(int type, int note, int velocity);

    CMidiDeviceBase *m_output = nullptr;
    bool m_enabled = false;
    bool m_countInEnabled = false;
    int m_volume = DEFAULT_VOLUME;
    int m_soundingNote = -1;
    int m_soundingMs = 0;
    int m_countInBeatUnits = 0;
    int m_countInLength = 0;
    int m_countInLeft = 0; // units, 0 when no count-in runs
    int m_countInBeat = 0; // the last count-in beat clicked
};
