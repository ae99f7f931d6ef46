// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynthPresets.h"

namespace {

// Follows a song's messages and collects the set of presets its notes use. examine keeps each
// channel's latest bank and program, and a sounding note marks the preset they form, so messages
// have to arrive in playing order. presets lists the marks in ascending order, each once.
const int CONTROLLER_BANK_SELECT = 0;

bool isChannel(int channel)
{
    return channel >= 0 && channel < MAX_MIDI_CHANNELS;
}

} // namespace

void CSynthPresets::clear()
{
    for (int channel = 0; channel < MAX_MIDI_CHANNELS; ++channel) {
        m_bank[channel] = 0;
        m_program[channel] = 0;
    }
    m_used.reset();
}

void CSynthPresets::examine(const CMidiMessage &message)
{
    const int channel = message.channel();
    if (!isChannel(channel))
        return;
    switch (message.type()) {
    case MSG_CONTROL_CHANGE:
        // FluidSynth's default bank style takes the bank's upper seven bits only.
        if (message.data1() == CONTROLLER_BANK_SELECT)
            m_bank[channel] = message.data2() & 0x7F;
        break;
    case MSG_PROGRAM_CHANGE:
        m_program[channel] = message.data1() & 0x7F;
        break;
    case MSG_NOTE_ON:
        // A program chosen but never played is not marked, and a note on of velocity 0 is a note
        // off.
        if (message.velocity() > 0)
            addProgram(channel, m_program[channel]);
        break;
    default:
        break;
    }
}

void CSynthPresets::addProgram(int channel, int program)
{
    if (!isChannel(channel) || program < 0 || program >= PROGRAMS)
        return;
    // The drum channel uses DRUM_BANK whatever bank was selected on it.
    m_used.set(static_cast<size_t>(preset(channel == DRUM_CHANNEL ? DRUM_BANK : m_bank[channel], program)));
}

std::vector<int> CSynthPresets::presets() const
{
    std::vector<int> used;
    used.reserve(m_used.count());
    for (int p = 0; p < PRESETS; ++p)
        if (m_used.test(static_cast<size_t>(p)))
            used.push_back(p);
    return used;
}
