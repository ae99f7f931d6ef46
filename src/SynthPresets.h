// SPDX-License-Identifier: GPL-3.0-or-later
// The SoundFont presets a song sounds with, chosen as FluidSynth chooses them: on each
// channel the bank of the last bank select (controller 0) and the last program in force
// at every note on; the percussion channel plays from the drum bank. The built-in
// synthesizer keeps exactly these in memory (it loads a preset's samples only while it
// is in use), so the first note of an instrument met late in the song is not late.
// Fixed size; nothing is allocated until presets() is asked for.
#pragma once

#include "MidiMessage.h"

#include <bitset>
#include <vector>

class CSynthPresets
{
public:
    enum : int {
        DRUM_BANK = 128, // FluidSynth's bank of the percussion channel
        DRUM_CHANNEL = 9,
        PROGRAMS = 128,
        PRESETS = (DRUM_BANK + 1) * PROGRAMS,
    };
    // One preset as a number: bank * 128 + program.
    static int preset(int bank, int program) { return bank * PROGRAMS + program; }
    static int bankOf(int preset) { return preset / PROGRAMS; }
    static int programOf(int preset) { return preset % PROGRAMS; }

    CSynthPresets() { clear(); }
    // Every channel back to bank 0, program 0, nothing used.
    void clear();
    // Follows one message of the song, in the order it plays.
    void examine(const CMidiMessage &message);
    // A program that sounds on that channel besides the song's (the pianist's echo).
    void addProgram(int channel, int program);
    // The presets used, ascending.
    std::vector<int> presets() const;

private:
    int m_bank[MAX_MIDI_CHANNELS];
    int m_program[MAX_MIDI_CHANNELS];
    std::bitset<PRESETS> m_used;
};
