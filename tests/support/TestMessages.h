// SPDX-License-Identifier: GPL-3.0-or-later
// Engine messages in one expression, for tests and benchmarks. Delta times are in ticks.
#pragma once

#include "MidiMessage.h"

// Any type, a channel message or one of the engine's own, from its raw fields; delta time 0.
inline CMidiMessage msg(int type, int channel, int data1, int data2)
{
    CMidiMessage message;
    message.metaEvent(0, type, data1, data2);
    message.setChannel(channel);
    return message;
}

// A note on at velocity 64.
inline CMidiMessage noteOn(int delta, int channel, int note)
{
    CMidiMessage message;
    message.noteOnEvent(delta, channel, note, 64);
    return message;
}

inline CMidiMessage noteOff(int delta, int channel, int note)
{
    CMidiMessage message;
    message.noteOffEvent(delta, channel, note, 0);
    return message;
}

// One of the engine's own events: end of song, tempo, time signature, key, ...
inline CMidiMessage meta(int delta, int type, int data1 = 0, int data2 = 0)
{
    CMidiMessage message;
    message.metaEvent(delta, type, data1, data2);
    return message;
}

inline CMidiMessage endOfSong(int delta = 0)
{
    return meta(delta, MSG_END_OF_SONG);
}

#include <cstdio>
#include <string>

// Bytes as two-digit lower-case hex, separated by spaces: "90 3c 40".
inline std::string hexBytes(const unsigned char *bytes, int count)
{
    std::string text;
    char pair[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02x" : "%02x", bytes[i]);
        text += pair;
    }
    return text;
}
