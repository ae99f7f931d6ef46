// SPDX-License-Identifier: GPL-3.0-or-later
// The facade: what it forwards where, and the replacements that tests of the engine plug in.
#include "MidiDevice.h"

#include "JackServer.h"
#include "MidiDeviceSynth.h"
#include "MidiRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class MidiDeviceFacade : public testing::Test
{
protected:
    static void SetUpTestSuite() { setNoJackServer(); }

    static CMidiMessage note(int note, int channel = 0)
    {
        CMidiMessage message;
        message.noteOnEvent(0, channel, note, 90);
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

// Deleting the device (closing the program) ends each note still sounding with a note
// off of its own; a note on of velocity 0 had ended its note already.
TEST_F(MidiDeviceFacade, EndsTheNotesStillSoundingWhenDeleted)
{
    CMidiRecorder recorder;
    auto device = std::make_unique<CMidiDevice>();
    device->setOutputDevice(&recorder);
    CMidiMessage message;
    for (int channel : {0, 1, 15})
        device->playMessage(note(60 + channel, channel));
    message.noteOffEvent(0, 0, 60, 0);
    device->playMessage(message);
    message.noteOnEvent(0, 15, 75, 0); // a note off written as a note on
    device->playMessage(message);
    message.controlChangeEvent(0, 1, 123, 0); // all notes off, which not every generator obeys
    device->playMessage(message);
    EXPECT_EQ(device->soundingNotes().count(), 1);
    recorder.clearPlayed();

    device.reset();
    const std::vector<CMidiMessage> offs = recorder.played(MSG_NOTE_OFF);
    ASSERT_EQ(recorder.played().size(), 1u);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].channel(), 1);
    EXPECT_EQ(offs[0].note(), 61);
}

// Choosing another output ends the notes sounding on the one before, there.
TEST_F(MidiDeviceFacade, ChoosingAnotherOutputEndsTheNotesOfTheOneBefore)
{
    CMidiDevice device;
    CMidiRecorder recorder;
    device.setOutputDevice(&recorder);
    device.playMessage(note(60, 3));
    device.playMessage(note(64, 3));
    recorder.clearPlayed();
    device.synthDevice()->setSoundFontPath("/nonexistent/none.sf2");
    EXPECT_FALSE(device.openPortByName(1, CMidiDeviceSynth::PORT_NAME));
    const std::vector<CMidiMessage> offs = recorder.played(MSG_NOTE_OFF);
    ASSERT_EQ(offs.size(), 2u);
    EXPECT_EQ(offs[0].channel(), 3);
    EXPECT_EQ(offs[0].note(), 60);
    EXPECT_EQ(offs[1].note(), 64);
    EXPECT_EQ(device.soundingNotes().count(), 0);
    device.setOutputDevice(nullptr);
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

    // Listing still asks the RtMidi device, which sees no MIDI system here: only the
    // microphone is listed.
    EXPECT_EQ(device.portNameAt(0, 0), "Microphone (acoustic piano)");
    EXPECT_EQ(device.portNameAt(0, 1), "");
    device.setInputDevice(nullptr);
    keyboard.queueInput(note(61));
    EXPECT_EQ(device.pollInput(), 0);
}
