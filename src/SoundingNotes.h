// SPDX-License-Identifier: GPL-3.0-or-later
// The notes sounding on an output, per channel and note, as the messages sent to it say:
// a note on with a velocity starts one, a note off or a note on of velocity 0 ends it.
// Lets the program end every note with its own note off, which every sound generator
// obeys (some ignore "all notes off"). Fixed size; nothing is allocated.
#pragma once

#include "MidiMessage.h"

class CSoundingNotes
{
public:
    enum : int { NOTES = 128 };

    // Follows one message sent to the output; anything but a note is passed over.
    void follow(const CMidiMessage &message);
    bool isSounding(int channel, int note) const { return isKey(channel, note) && m_sounding[channel][note]; }
    // The number of notes sounding on all channels.
    int count() const { return m_count; }
    void clear();

private:
    static bool isKey(int channel, int note)
    {
        return channel >= 0 && channel < MAX_MIDI_CHANNELS && note >= 0 && note < NOTES;
    }

    bool m_sounding[MAX_MIDI_CHANNELS][NOTES] = {};
    int m_count = 0;
};
