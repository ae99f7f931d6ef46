// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiOutputEncoder.h"

#include <cstring>

// Translates one message per call: channel messages become two or three bytes at once, while
// system-exclusive bytes gather in the member buffer across calls until the end message releases
// them. One encoder must therefore see the whole sequence in order.
int CMidiOutputEncoder::encode(const CMidiMessage &message, unsigned char *bytes)
{
    const unsigned char channel = static_cast<unsigned char>(message.channel() & 0x0F);
    const unsigned char data1 = static_cast<unsigned char>(message.data1() & 0xFF);
    const unsigned char data2 = static_cast<unsigned char>(message.data2() & 0xFF);
    switch (message.type()) {
    case MSG_NOTE_OFF:
    case MSG_NOTE_ON:
    case MSG_KEY_PRESSURE:
    case MSG_CONTROL_CHANGE:
    case MSG_PITCH_BEND:
        // The type's low nibble is zero, so adding the channel completes the status byte: 0x90 on
        // channel 3 gives 0x93.
        bytes[0] = static_cast<unsigned char>(message.type() + channel);
        bytes[1] = data1;
        bytes[2] = data2;
        return 3;
    case MSG_PROGRAM_CHANGE:
    case MSG_CHANNEL_PRESSURE:
        bytes[0] = static_cast<unsigned char>(message.type() + channel);
        bytes[1] = data1;
        return 2;
    case MSG_SYSEX_BYTE:
        if (m_sysexLength < SYSEX_BUFFER_SIZE)
            m_sysexBuffer[m_sysexLength++] = data1;
        return 0;
    case MSG_SYSEX_END: {
        const int length = m_sysexLength;
        // Copies only what was collected, adding no framing bytes; the length may be 0.
        std::memcpy(bytes, m_sysexBuffer, static_cast<size_t>(length));
        m_sysexLength = 0;
        return length;
    }
    default:
        return 0;
    }
}
