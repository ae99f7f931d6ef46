// SPDX-License-Identifier: GPL-3.0-or-later
// The conductor's channel output on a recording device: what reaches the output port for
// the song's messages, the volumes, the pianist's sounds and the silencing of channels.
#include "ChannelOutput.h"

#include "Chord.h"
#include "HeldKeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An output that keeps what it is sent and what sounds there, as the program's device does.
class Recorder : public CMidiDeviceBase
{
public:
    void initDevice() override {}
    void playMessage(const CMidiMessage &message) override
    {
        sent.push_back(message);
        sounding.follow(message);
    }
    int pollInput() override { return 0; }
    CMidiMessage readInput() override { return CMidiMessage(); }
    std::string portNameAt(int, int) override { return std::string(); }
    bool openPortByName(int, std::string) override { return false; }

    // The value of the last control change of that controller on the channel, -1 for none.
    int lastControl(int channel, int controller) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->type() == MSG_CONTROL_CHANGE && it->channel() == channel && it->data1() == controller)
                return it->data2();
        return -1;
    }
    int noteOffs(int channel) const
    {
        int count = 0;
        for (const CMidiMessage &m : sent)
            count += m.type() == MSG_NOTE_OFF && m.channel() == channel;
        return count;
    }

    std::vector<CMidiMessage> sent;
    CSoundingNotes sounding;
};

CMidiMessage noteOn(int channel, int note)
{
    CMidiMessage m;
    m.noteOnEvent(0, channel, note, 80);
    return m;
}

CMidiMessage volume(int channel, int value)
{
    CMidiMessage m;
    m.controlChangeEvent(0, channel, 7, value);
    return m;
}

class ChannelOutputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        pianistPart().reset();
        pianistPart().setPlayMode(MODE_FOLLOW);
        output.setPianistChannels(14, 15);
        output.setPartChannel(3);
    }
    void TearDown() override { pianistPart().reset(); }

    Recorder device;
    CChannelOutput output{device, device.sounding};
};

} // namespace

TEST_F(ChannelOutputTest, VolumesFollowThePartBoostAndThePianoLevel)
{
    struct Case
    {
        int boost;
        int level;
        int part;  // the song's volume 100 on the part's channel, as sent
        int other; // and on another channel
        int pianist;
    };
    const Case cases[] = {
        {0, 0, 100, 100, 127},  {50, 0, 127, 50, 127},  {-50, 0, 50, 100, 127}, {0, 50, 50, 50, 127},
        {0, -50, 100, 100, 63}, {20, 10, 108, 72, 127}, {-100, 0, 0, 100, 127},
    };
    for (const Case &c : cases) {
        output.setPartBoost(c.boost);
        output.setPianoLevel(c.level);
        device.sent.clear();
        output.playSongMessage(volume(3, 100), 0, false);
        output.playSongMessage(volume(5, 100), 0, false);
        EXPECT_EQ(device.lastControl(3, 7), c.part) << c.boost << " " << c.level;
        EXPECT_EQ(device.lastControl(5, 7), c.other) << c.boost << " " << c.level;
        output.sendChannelVolumes();
        EXPECT_EQ(device.lastControl(14, 7), c.pianist) << c.boost << " " << c.level;
        EXPECT_EQ(device.lastControl(15, 7), c.pianist) << c.boost << " " << c.level;
    }
}

TEST_F(ChannelOutputTest, TheOwnPartIsMutedInThePianistsRangeOnly)
{
    pianistPart().setNoteRange(48, 72);
    output.setMuteOwnPart(true);
    output.playSongMessage(noteOn(3, 60), 0, false); // the pianist plays it
    output.playSongMessage(noteOn(3, 90), 0, false); // out of reach: sounds
    output.playSongMessage(noteOn(5, 60), 0, false); // another part
    ASSERT_EQ(device.sent.size(), 2u);
    EXPECT_EQ(device.sent[0].note(), 90);
    EXPECT_EQ(device.sent[1].channel(), 5);

    // Listening, nothing is muted.
    pianistPart().setPlayMode(MODE_LISTEN);
    output.refreshMuting();
    output.playSongMessage(noteOn(3, 60), 0, false);
    EXPECT_EQ(device.sent.size(), 3u);
}

TEST_F(ChannelOutputTest, TranspositionSparesTheDrumsAndDropsNotesPastTheKeyboard)
{
    output.playSongMessage(noteOn(5, 60), 2, false);
    output.playSongMessage(noteOn(9, 38), 2, false);
    output.playSongMessage(noteOn(5, 126), 2, false);
    ASSERT_EQ(device.sent.size(), 2u);
    EXPECT_EQ(device.sent[0].note(), 62);
    EXPECT_EQ(device.sent[1].note(), 38);
}

TEST_F(ChannelOutputTest, SkippingToTheStartBarSendsOnlyProgramsAndControllers)
{
    CMidiMessage program;
    program.programChangeEvent(0, 5, 40);
    output.playSongMessage(noteOn(5, 60), 0, true);
    output.playSongMessage(program, 0, true);
    output.playSongMessage(volume(5, 90), 0, true);
    ASSERT_EQ(device.sent.size(), 2u);
    EXPECT_EQ(device.sent[0].type(), MSG_PROGRAM_CHANGE);

    // An output that comes back gets the song's program, the pianist's and the volumes.
    output.setPianistSounds(0, 6, false);
    device.sent.clear();
    output.outputCameBack();
    int programs = 0;
    for (const CMidiMessage &m : device.sent)
        programs += m.type() == MSG_PROGRAM_CHANGE;
    EXPECT_EQ(programs, 3);
    EXPECT_EQ(device.lastControl(5, 7), 90);
}

TEST_F(ChannelOutputTest, SilencingEndsTheSongsNotesButNotThePianistsHeldKeys)
{
    CHeldKeys held;
    output.setHeldKeys(&held);
    device.playMessage(noteOn(14, 64)); // the pianist's echo, key held
    held.press(64, HAND_RIGHT, CHeldKeys::RIGHT);
    held.setChannel(64, 14);
    device.playMessage(noteOn(14, 50)); // a song note on the same channel
    device.playMessage(noteOn(5, 60));
    device.playMessage(noteOn(5, 62));

    output.silenceAllChannels();
    EXPECT_EQ(device.noteOffs(5), 2);
    EXPECT_EQ(device.noteOffs(14), 1);
    EXPECT_TRUE(device.sounding.isSounding(14, 64));
    EXPECT_FALSE(device.sounding.isSounding(14, 50));
    // The right-note channel keeps its pedal and its notes: no "all notes off" there.
    EXPECT_EQ(device.lastControl(14, 123), -1);
    EXPECT_EQ(device.lastControl(5, 123), 0);
    EXPECT_EQ(device.lastControl(5, 64), 0);
}
