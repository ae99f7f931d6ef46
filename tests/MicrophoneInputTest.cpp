// SPDX-License-Identifier: GPL-3.0-or-later
// The audio ring, and the microphone as an input port without a sound system: its name in
// the port list, what opens it, and a clean refusal when nothing can be heard. The real
// device path runs on a private JACK server in MicrophoneJackTest.
#include "MicrophoneInput.h"

#include "AudioRing.h"
#include "JackServer.h"
#include "MidiDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AudioRingTest, FillsWrapsAndOverfills)
{
    CAudioRing ring(5);
    ASSERT_EQ(ring.capacity(), 8u);
    float out[16];
    EXPECT_EQ(ring.pop(out, 16), 0u);
    const float first[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ring.push(first, 6), 6u);
    EXPECT_EQ(ring.pop(out, 4), 4u);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[3], 4.0f);
    // Across the end of the buffer, then beyond its room: the rest is counted as lost.
    const float second[9] = {7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(ring.push(second, 9), 6u);
    EXPECT_EQ(ring.takeLost(), 3u);
    EXPECT_EQ(ring.takeLost(), 0u);
    ASSERT_EQ(ring.pop(out, 16), 8u);
    const float expected[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    ring.push(first, 3);
    ring.drain();
    EXPECT_EQ(ring.pop(out, 16), 0u);
}

TEST(MicrophoneInputTest, OpensByALeadingPartOfItsNameOnly)
{
    setNoJackServer();
    CMicrophoneInput microphone;
    microphone.setBackends({AUDIO_JACK}); // never the machine's own sound card
    EXPECT_EQ(microphone.portNameAt(MIDI_DIRECTION_INPUT, 0), "Microphone (acoustic piano)");
    EXPECT_EQ(microphone.portNameAt(MIDI_DIRECTION_INPUT, 1), "");
    EXPECT_EQ(microphone.portNameAt(MIDI_DIRECTION_OUTPUT, 0), "");
    struct Case
    {
        int direction;
        const char *name;
    };
    // Each of these is refused before any sound system is asked; the last ones reach it,
    // and there is none.
    const Case refused[] = {{MIDI_DIRECTION_INPUT, ""},
                            {MIDI_DIRECTION_INPUT, "None (PC Keyboard)"},
                            {MIDI_DIRECTION_INPUT, "Microphone (acoustic piano) 2"},
                            {MIDI_DIRECTION_OUTPUT, "Microphone"},
                            {MIDI_DIRECTION_INPUT, "Microphone"},
                            {MIDI_DIRECTION_INPUT, "Microphone (acoustic piano)"}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(microphone.openPortByName(c.direction, c.name));
        EXPECT_FALSE(microphone.isOpen());
        EXPECT_EQ(microphone.pollInput(), 0);
        EXPECT_FALSE(microphone.takeVanished());
    }
    const int pitches[3] = {60, 64, 67};
    microphone.listenFor(pitches, 3); // harmless while closed
    EXPECT_EQ(microphone.takePeak(), 0.0f);
}

TEST(MicrophoneInputTest, IsTheLastInputOfTheFacade)
{
    setNoJackServer();
    CMidiDevice device;
    device.microphone()->setBackends({AUDIO_JACK});
    std::vector<std::string> inputs;
    for (std::string name; !(name = device.portNameAt(MIDI_DIRECTION_INPUT, int(inputs.size()))).empty();)
        inputs.push_back(name);
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(inputs.back(), "Microphone (acoustic piano)");
    EXPECT_EQ(device.portNameAt(MIDI_DIRECTION_INPUT, int(inputs.size())), "");
    EXPECT_EQ(device.portNameAt(MIDI_DIRECTION_INPUT, -1), "");
    // Nothing to hear with: the input stays as it was.
    EXPECT_FALSE(device.openPortByName(MIDI_DIRECTION_INPUT, "Microphone"));
    EXPECT_FALSE(device.microphoneListens());
    EXPECT_EQ(device.pollInput(), 0);
    EXPECT_EQ(device.watchPorts() & PORT_INPUT_GONE, 0);
}

} // namespace
