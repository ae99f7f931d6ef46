// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes every output device sends for a message, and the collection of
// system-exclusive bytes.
#include "MidiOutputEncoder.h"

#include "TestMessages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string encoded(CMidiOutputEncoder &encoder, const CMidiMessage &message)
{
    unsigned char bytes[SYSEX_BUFFER_SIZE];
    return hexBytes(bytes, encoder.encode(message, bytes));
}

struct EncodeCase
{
    int type, channel, data1, data2;
    const char *bytes;
};

} // namespace

TEST(MidiOutputEncoder, EveryTypeGivesItsBytes)
{
    // clang-format off
    const EncodeCase cases[] = {
        {MSG_NOTE_OFF, 0, 60, 64, "80 3c 40"},
        {MSG_NOTE_ON, 3, 60, 100, "93 3c 64"},
        {MSG_NOTE_ON, 2, 61, 0, "92 3d 00"}, // velocity 0 stays a note on
        {MSG_KEY_PRESSURE, 4, 62, 30, "a4 3e 1e"},
        {MSG_CONTROL_CHANGE, 15, 64, 127, "bf 40 7f"},
        {MSG_PROGRAM_CHANGE, 9, 40, 0, "c9 28"},
        {MSG_CHANNEL_PRESSURE, 1, 90, 77, "d1 5a"},
        {MSG_PITCH_BEND, 5, 0x00, 0x40, "e5 00 40"},
        {MSG_NOTE_ON, 17, 60, 1, "91 3c 01"},         // only the channel's low four bits
        {MSG_CONTROL_CHANGE, -1, 7, 100, "bf 07 64"}, // a negative channel too
        {MSG_NOTE_ON, 0, 0x13c, 0x1ff, "90 3c ff"},   // each value's low 8 bits
        {MSG_NONE, 0, 60, 64, ""},
        {MSG_END_OF_SONG, 0, 0, 0, ""},
        {MSG_CHORD_MARKER, 0, 0, 0, ""},
        {MSG_TEMPO, 0, 120, 0, ""},
        {MSG_TIME_SIGNATURE, 0, 4, 4, ""},
        {0xF0, 0, 1, 2, ""},
        {0x90 + 1, 0, 60, 64, ""}, // a status byte with a channel is no type
    };
    // clang-format on
    for (const EncodeCase &c : cases) {
        CMidiOutputEncoder encoder;
        EXPECT_EQ(encoded(encoder, msg(c.type, c.channel, c.data1, c.data2)), c.bytes)
            << "type 0x" << std::hex << c.type << " channel " << std::dec << c.channel;
    }
}

TEST(MidiOutputEncoder, CollectsSystemExclusiveUntilItsEnd)
{
    CMidiOutputEncoder encoder;
    CMidiMessage sysexEnd;
    sysexEnd.metaEvent(0, MSG_SYSEX_END, 0, 0);
    EXPECT_EQ(encoded(encoder, sysexEnd), "") << "nothing collected sends nothing";

    const int gmReset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    for (int byte : gmReset)
        EXPECT_EQ(encoded(encoder, msg(MSG_SYSEX_BYTE, 0, byte, 0)), "");
    // A short message in between goes out at once and leaves the collection alone.
    EXPECT_EQ(encoded(encoder, msg(MSG_NOTE_ON, 0, 60, 64)), "90 3c 40");
    EXPECT_EQ(encoded(encoder, sysexEnd), "f0 7e 7f 09 01 f7");
    EXPECT_EQ(encoded(encoder, sysexEnd), "") << "the end empties the collection";

    std::string expected;
    for (int i = 0; i < SYSEX_BUFFER_SIZE + 1; ++i) {
        encoded(encoder, msg(MSG_SYSEX_BYTE, 0, i, 0));
        if (i < SYSEX_BUFFER_SIZE) {
            const unsigned char byte = static_cast<unsigned char>(i);
            expected += (i ? " " : "") + hexBytes(&byte, 1);
        }
    }
    EXPECT_EQ(encoded(encoder, sysexEnd), expected) << "the 41st byte is dropped";
}
