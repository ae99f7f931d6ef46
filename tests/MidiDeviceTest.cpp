// SPDX-License-Identifier: GPL-3.0-or-later
// The facade: what it forwards where, and the replacements that tests of the engine plug in.
#include "MidiDevice.h"

#include "JackServer.h"
#include "MidiRecorder.h"

#include <gtest/gtest.h>

namespace {

class MidiDeviceFacade : public testing::Test
{
protected:
    static void SetUpTestSuite() { setNoJackServer(); }

    static CMidiMessage note(int note)
    {
        CMidiMessage message;
        message.noteOnEvent(0, 0, note, 90);
        return message;
    }
};

} // namespace

TEST_F(MidiDeviceFacade, PlaysIntoTheOutputDeviceSetForTests)
{
    CMidiDevice device;
    CMidiRecorder recorder;
    device.playMessage(note(59)); // no output port open: dropped
    device.setOutputDevice(&recorder);
    device.playMessage(note(60));
    device.playMessage(note(61));
    ASSERT_EQ(recorder.played().size(), 2u);
    EXPECT_EQ(recorder.played()[0].note(), 60);
    EXPECT_EQ(recorder.played()[1].note(), 61);

    // A failed open (no port matches) chooses nothing and leaves the recorder in place.
    EXPECT_FALSE(device.openPortByName(1, "None"));
    device.playMessage(note(62));
    EXPECT_EQ(recorder.played().size(), 3u);

    device.setOutputDevice(nullptr);
    device.playMessage(note(63));
    EXPECT_EQ(recorder.played().size(), 3u) << "back on the RtMidi device, which has no port open";
}

TEST_F(MidiDeviceFacade, PollsTheInputDeviceSetForTests)
{
    CMidiDevice device;
    CMidiRecorder keyboard;
    EXPECT_EQ(device.pollInput(), 0);

    device.setInputDevice(&keyboard);
    CMidiMessage pedal;
    pedal.controlChangeEvent(7, 0, 64, 127);
    keyboard.queueInput(note(60));
    keyboard.queueInput(pedal);
    ASSERT_GT(device.pollInput(), 0);
    EXPECT_EQ(device.readInput().note(), 60);
    ASSERT_GT(device.pollInput(), 0);
    const CMidiMessage read = device.readInput();
    EXPECT_EQ(read.type(), MSG_CONTROL_CHANGE);
    EXPECT_EQ(read.deltaTime(), 0);
    EXPECT_EQ(device.pollInput(), 0);

    // Listing still asks the RtMidi device, which sees no MIDI system here.
    EXPECT_EQ(device.portNameAt(0, 0), "");
    device.setInputDevice(nullptr);
    keyboard.queueInput(note(61));
    EXPECT_EQ(device.pollInput(), 0);
}
