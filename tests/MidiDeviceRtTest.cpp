// SPDX-License-Identifier: GPL-3.0-or-later
// The RtMidi device without a MIDI system: its byte conversions both ways, the collection
// of system-exclusive bytes, and a machine where no MIDI system answers. The same device
// on real ports is tested in MidiDeviceJackTest.
#include "MidiDeviceRt.h"

#include "JackServer.h"
#include "StartupOptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string hex(const unsigned char *bytes, int count)
{
    std::string text;
    char pair[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02x" : "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string encoded(CMidiOutputEncoder &encoder, const CMidiMessage &message)
{
    unsigned char bytes[SYSEX_BUFFER_SIZE];
    return hex(bytes, encoder.encode(message, bytes));
}

CMidiMessage message(int type, int channel, int data1, int data2)
{
    CMidiMessage result;
    result.metaEvent(5, type, data1, data2);
    result.setChannel(channel);
    return result;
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
        EXPECT_EQ(encoded(encoder, message(c.type, c.channel, c.data1, c.data2)), c.bytes)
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
        EXPECT_EQ(encoded(encoder, message(MSG_SYSEX_BYTE, 0, byte, 0)), "");
    // A short message in between goes out at once and leaves the collection alone.
    EXPECT_EQ(encoded(encoder, message(MSG_NOTE_ON, 0, 60, 64)), "90 3c 40");
    EXPECT_EQ(encoded(encoder, sysexEnd), "f0 7e 7f 09 01 f7");
    EXPECT_EQ(encoded(encoder, sysexEnd), "") << "the end empties the collection";

    std::string expected;
    for (int i = 0; i < SYSEX_BUFFER_SIZE + 1; ++i) {
        encoded(encoder, message(MSG_SYSEX_BYTE, 0, i, 0));
        if (i < SYSEX_BUFFER_SIZE) {
            const unsigned char byte = static_cast<unsigned char>(i);
            expected += (i ? " " : "") + hex(&byte, 1);
        }
    }
    EXPECT_EQ(encoded(encoder, sysexEnd), expected) << "the 41st byte is dropped";
}

TEST(MidiDeviceRt, ReadsInputBytesAsMessages)
{
    struct DecodeCase
    {
        std::vector<unsigned char> bytes;
        int type, channel, data1, data2;
    };
    // clang-format off
    const DecodeCase cases[] = {
        {{0x93, 0x3C, 0x00}, MSG_NOTE_OFF, 3, 60, 0},
        {{0x93, 0x3C, 0x40}, MSG_NOTE_ON, 3, 60, 64},
        {{0x8F, 0x30, 0x22}, MSG_NOTE_OFF, 15, 48, 34},
        {{0xB1, 0x40, 0x7F}, MSG_CONTROL_CHANGE, 1, 64, 127},
        {{0xA0, 0x3C, 0x10}, MSG_NONE, 0, 0, 0},
        {{0xC2, 0x05}, MSG_NONE, 0, 0, 0},
        {{0xD2, 0x05}, MSG_NONE, 0, 0, 0},
        {{0xE0, 0x00, 0x40}, MSG_NONE, 0, 0, 0},
        {{0xF0, 0x7E, 0xF7}, MSG_NONE, 0, 0, 0},
        {{0xF8}, MSG_NONE, 0, 0, 0},
        {{0x90, 0x3C}, MSG_NONE, 0, 0, 0}, // cut short: no third byte to read
        {{}, MSG_NONE, 0, 0, 0},
    };
    // clang-format on
    for (const DecodeCase &c : cases) {
        const CMidiMessage got =
            CMidiDeviceRt::messageFromBytes(c.bytes.data(), static_cast<int>(c.bytes.size()));
        const std::string bytes = hex(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(got.type(), c.type) << bytes;
        EXPECT_EQ(got.channel(), c.channel) << bytes;
        EXPECT_EQ(got.data1(), c.data1) << bytes;
        EXPECT_EQ(got.data2(), c.data2) << bytes;
        EXPECT_EQ(got.deltaTime(), 0) << bytes;
    }
}

TEST(MidiDeviceRt, WithoutAnyMidiSystemHasNoPortsAndSaysSoOnce)
{
    // No ALSA sequencer here, and no JACK server under this name.
    setNoJackServer();
    startupOptions().debugLevel = 2;
    testing::internal::CaptureStdout();
    {
        CMidiDeviceRt device;
        EXPECT_FALSE(device.hasMidiSystem());
        for (int direction : {0, 1, 2, -1}) {
            EXPECT_EQ(device.portNameAt(direction, 0), "");
            EXPECT_EQ(device.portNameAt(direction, -1), "");
        }
        EXPECT_FALSE(device.openPortByName(1, ""));
        EXPECT_FALSE(device.openPortByName(1, "None"));
        EXPECT_FALSE(device.openPortByName(0, "None (PC Keyboard)"));
        EXPECT_FALSE(device.openPortByName(2, "R"));

        CMidiMessage note;
        note.noteOnEvent(0, 0, 60, 100);
        device.playMessage(note);
        device.playMessage(message(MSG_SYSEX_BYTE, 0, 0xF0, 0));
        device.playMessage(message(MSG_SYSEX_END, 0, 0, 0));
        EXPECT_EQ(device.pollInput(), 0);
    }
    const std::string output = testing::internal::GetCapturedStdout();
    startupOptions().debugLevel = 1;

    std::istringstream lines(output);
    std::string line;
    int warnings = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("Error:", 0), std::string::npos) << line;
        if (line.rfind("Warn:", 0) == 0) {
            ++warnings;
            EXPECT_EQ(line.rfind("Warn: No MIDI system is available", 0), 0u) << line;
        }
    }
    EXPECT_EQ(warnings, 1) << output;
}
