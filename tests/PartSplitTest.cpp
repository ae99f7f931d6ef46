// SPDX-License-Identifier: GPL-3.0-or-later
// Parts by track and hands told apart sound as the file did: a song played with the
// split and without it sends the same notes at the same times, each under the same
// program, controllers, pedal and pitch bend of its channel; only the channel numbers
// differ.
#include "Chord.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "ScoredSongTestRig.h"
#include "StavePlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A note on or off as the synthesizer hears it: when, which key, how hard, and the
// state of its channel at that moment.
struct Heard
{
    int ms;
    int type;
    int note;
    int velocity;
    int program;
    std::array<int, 128> controllers;
    int bend;
    int pressure;

    bool operator<(const Heard &o) const
    {
        return std::tie(ms, type, note, velocity, program, controllers, bend, pressure) <
               std::tie(o.ms, o.type, o.note, o.velocity, o.program, o.controllers, o.bend, o.pressure);
    }
    bool operator==(const Heard &o) const { return !(*this < o) && !(o < *this); }
};

struct Played
{
    std::vector<Heard> heard;
    unsigned noteChannels = 0;
};

Played play(const std::vector<SongTimeline> &tracks, bool split)
{
    pianistPart().reset();
    CStavePlacement::setKeySignature(0);
    ScoredSongTestRig rig;
    rig.settings().setValue(KEY_PARTS_BY_TRACK, split);
    rig.settings().setValue(KEY_HANDS_BY_MUSIC, split);
    SmfBuilder smf(96);
    for (const SongTimeline &track : tracks)
        track.writeTo(smf.addTrack());
    rig.open(smf);
    rig.song().chooseMode(MODE_LISTEN);
    rig.song().setPlaying(true);
    rig.run(20000);

    struct State
    {
        int program = 0;
        std::array<int, 128> controllers{};
        int bend = 0;
        int pressure = 0;
    } state[MAX_MIDI_CHANNELS];
    Played played;
    for (const SentMessage &sent : rig.sent()) {
        const CMidiMessage &m = sent.message;
        State &s = state[m.channel() & 15];
        switch (m.type()) {
        case MSG_PROGRAM_CHANGE:
            s.program = m.program();
            break;
        case MSG_CONTROL_CHANGE:
            s.controllers[m.data1() & 127] = m.data2();
            break;
        case MSG_PITCH_BEND:
            s.bend = m.data1() | m.data2() << 7;
            break;
        case MSG_CHANNEL_PRESSURE:
            s.pressure = m.data1();
            break;
        case MSG_NOTE_ON:
        case MSG_NOTE_OFF:
            played.heard.push_back(
                {sent.ms, m.type(), m.note(), m.velocity(), s.program, s.controllers, s.bend, s.pressure});
            if (m.type() == MSG_NOTE_ON)
                played.noteChannels |= 1u << m.channel();
            break;
        default:
            break;
        }
    }
    std::sort(played.heard.begin(), played.heard.end());
    return played;
}

int channelCount(unsigned channels)
{
    int count = 0;
    for (; channels; channels &= channels - 1)
        count++;
    return count;
}

SongTimeline conductor()
{
    SongTimeline track;
    track.tempo(0, 500000).timeSignature(0, 4, 2);
    return track;
}

// A right hand and a left hand, each a bar of quarter notes and chords, four bars.
void hands(SongTimeline &right, SongTimeline &left, int channel)
{
    for (int bar = 0; bar < 4; bar++) {
        const int start = bar * 384;
        for (int beat = 0; beat < 4; beat++) {
            right.note(start + beat * 96, channel, 72 + (beat * 2 + bar) % 7, 90, 70 + beat);
            left.note(start + beat * 96, channel, beat % 2 ? 55 : 48, 90, 60);
        }
        left.chord(start + 192, channel, {52, 55}, 150);
    }
}

struct Case
{
    const char *name;
    std::vector<SongTimeline> tracks;
    int channelsWithSplit; // channels that carry notes once split
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    {
        SongTimeline right, left;
        hands(right, left, 0);
        all.push_back({"two unnamed tracks, no program", {conductor(), right, left}, 2});
    }
    {
        SongTimeline right, left;
        right.name("Piano right").program(0, 2, 1);
        left.name("Piano left");
        hands(right, left, 2);
        // Pedal and volume from the left hand's track, a bend from the right's.
        for (int bar = 0; bar < 4; bar++) {
            left.control(bar * 384, 2, 64, 127).control(bar * 384 + 300, 2, 64, 0);
            left.control(bar * 384 + 10, 2, 7, 100 - bar * 10);
            right.control(bar * 384 + 96, 2, 10, 20 + bar);
        }
        all.push_back({"named hands with a program, pedal and controllers", {conductor(), right, left}, 2});
    }
    {
        SongTimeline right, left, middle;
        right.program(0, 0, 4);
        hands(right, left, 0);
        for (int i = 0; i < 8; i++)
            middle.note(i * 192 + 48, 0, 64 + i % 3, 60);
        middle.program(600, 0, 6); // a change of sound half way, from another track
        all.push_back(
            {"three tracks of one channel with a program change", {conductor(), right, left, middle}, 2});
    }
    {
        SongTimeline both;
        both.program(0, 3, 0).control(0, 3, 91, 40);
        hands(both, both, 3);
        for (int bar = 0; bar < 4; bar++)
            both.control(bar * 384, 3, 64, 127).control(bar * 384 + 350, 3, 64, 0);
        all.push_back({"both hands in one track with pedal", {conductor(), both}, 2});
    }
    return all;
}

TEST(PartSplit, TheSongSoundsTheSameWithAndWithoutTheSplit)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Played before = play(c.tracks, false);
        const Played after = play(c.tracks, true);
        EXPECT_EQ(channelCount(before.noteChannels), 1);
        EXPECT_EQ(channelCount(after.noteChannels), c.channelsWithSplit);
        ASSERT_FALSE(before.heard.empty());
        ASSERT_EQ(after.heard.size(), before.heard.size());
        for (std::size_t i = 0; i < before.heard.size(); i++) {
            const Heard &x = before.heard[i];
            const Heard &y = after.heard[i];
            EXPECT_TRUE(x == y) << "at " << i << ": " << x.ms << " ms note " << x.note << " type " << x.type
                                << " program " << x.program << "/" << y.program << ", pedal "
                                << x.controllers[64] << "/" << y.controllers[64] << ", volume "
                                << x.controllers[7] << "/" << y.controllers[7];
        }
    }
}

} // namespace
