// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiMessage.h"

enum : int {
    SYSEX_BUFFER_SIZE = 40, // a longer system-exclusive message is cut to this
};

// Turns outgoing messages into MIDI bytes, collecting system-exclusive bytes until the end
// of the message. Shared by every output device so that a message means the same to each.
// Running status is never used; each value is written as its low 8 bits and the channel
// as its low 4 bits.
class CMidiOutputEncoder
{
public:
    // Writes the bytes of `message` into `bytes` (room for SYSEX_BUFFER_SIZE) and returns
    // their count, 0 when there is nothing to send. MSG_SYSEX_BYTE is collected (the bytes
    // past SYSEX_BUFFER_SIZE are dropped) and sends nothing; MSG_SYSEX_END gives the
    // collected bytes and empties the collection.
    int encode(const CMidiMessage &message, unsigned char *bytes);

private:
    unsigned char m_sysexBuffer[SYSEX_BUFFER_SIZE] = {};
    int m_sysexLength = 0;
};
