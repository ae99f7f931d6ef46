// SPDX-License-Identifier: GPL-3.0-or-later
// The RtMidi device without a MIDI system: its conversion of received bytes, and a
// machine where no MIDI system answers. The same device on real ports
// is tested in MidiDeviceJackTest.
#include "MidiDeviceRt.h"

#include "JackServer.h"
#include "StartupOptions.h"
#include "TestMessages.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// A row expecting MSG_NONE with zeros means the input is dropped whole, never half decoded. The
// conversion is a static function, so no device is built here.
TEST(MidiDeviceRt, ReadsInputBytesAsMessages)
{
    struct DecodeCase
    {
        std::vector<unsigned char> bytes;
        // The channel is the low half of the first byte, counted from 0: 0x93 0x3C 0x40 is a note
        // on for channel 3, note 60, velocity 64. With a third byte of 0 it must come out as
        // MSG_NOTE_OFF.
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
        // The length has to be checked before any byte is read: the empty row passes 0, and its
        // pointer may be null.
        const CMidiMessage got =
            CMidiDeviceRt::messageFromBytes(c.bytes.data(), static_cast<int>(c.bytes.size()));
        const std::string bytes = hexBytes(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(got.type(), c.type) << bytes;
        EXPECT_EQ(got.channel(), c.channel) << bytes;
        EXPECT_EQ(got.data1(), c.data1) << bytes;
        EXPECT_EQ(got.data2(), c.data2) << bytes;
        EXPECT_EQ(got.deltaTime(), 0) << bytes;
    }
}

// Every test program sees ALSA without the machine's configuration: RtMidi tries ALSA's
// sequencer first, and on a machine that has one the tests would list its ports (its own
// "Midi Through") instead of their JACK server's, and the synthesizer would sound on the
// machine's card.
TEST(MidiDeviceRt, TheMachinesAlsaDevicesAreOutOfTheTestsReach)
{
    ASSERT_GE(snd_config_update(), 0);
    for (const char *device : {"seq.default", "pcm.default", "ctl.default", "pcm.hw"}) {
        snd_config_t *found = nullptr;
        EXPECT_LT(snd_config_search(snd_config, device, &found), 0) << device;
    }
}

TEST(MidiDeviceRt, WithoutAnyMidiSystemHasNoPortsAndSaysSoOnce)
{
    // No ALSA sequencer here, and no JACK server under this name.
    setNoJackServer();
    // The options outlive this test, so the level is put back to 1 once the output has been
    // captured.
    startupOptions().debugLevel = 2;
    // Capturing starts before the device exists and ends after its scope closes, so output from
    // its constructor and destructor is checked too.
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

        // Playing with no port open must do nothing harmful, for a plain note as well as for a
        // system exclusive sent byte by byte and then ended.
        CMidiMessage note;
        note.noteOnEvent(0, 0, 60, 100);
        device.playMessage(note);
        device.playMessage(msg(MSG_SYSEX_BYTE, 0, 0xF0, 0));
        device.playMessage(msg(MSG_SYSEX_END, 0, 0, 0));
        EXPECT_EQ(device.pollInput(), 0);
    }
    const std::string output = testing::internal::GetCapturedStdout();
    startupOptions().debugLevel = 1;

    std::istringstream lines(output);
    std::string line;
    int warnings = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("Error:", 0), std::string::npos) << line;
        // Searching backwards from position 0 can match only at the start of the line.
        if (line.rfind("Warn:", 0) == 0) {
            ++warnings;
            EXPECT_EQ(line.rfind("Warn: No MIDI system is available", 0), 0u) << line;
        }
    }
    // One warning for the whole life of the device, however many calls were made on it.
    EXPECT_EQ(warnings, 1) << output;
}
