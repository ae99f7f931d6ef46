// SPDX-License-Identifier: GPL-3.0-or-later
// The pianist's counts of one run, through the real song with simulated time: right,
// late, missed and wrong notes per hand, the time taken and the end of the run.
// At 96 ticks per quarter and 500000 us per quarter one tick of the song is 5.2 ms.
#include "RunStats.h"

#include "Chord.h"
#include "Conductor.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "SongTestRig.h"
#include "StavePlacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RunStatsTest : public ::testing::Test
{
protected:
    RunStatsTest()
    {
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
        CConductor::setFollowTempo(true);
    }

    // Four chords of the part on channel 0, a quarter note apart: C4+C3, E4, G4+G3, C5.
    void open(int mode)
    {
        SongTimeline conductor;
        conductor.tempo(0, 500000).timeSignature(0, 4, 2);
        SongTimeline part;
        part.chord(96, 0, {60, 48}, 48).note(192, 0, 64, 48).chord(288, 0, {67, 43}, 48).note(384, 0, 72, 48);
        part.end(600);
        SmfBuilder smf(96);
        conductor.writeTo(smf.addTrack());
        part.writeTo(smf.addTrack());
        rig.open(smf);
        song.chooseMode(mode);
        song.setPlaying(true);
    }

    bool waiting()
    {
        return rig.runUntil([this] { return song.followState() == 2; }, 5000);
    }
    bool finished()
    {
        return rig.runUntil([this] { return finishedSeen = finishedSeen || song.takeFinishedRun(); }, 10000);
    }
    void play(std::initializer_list<int> notes)
    {
        for (int note : notes)
            rig.press(note);
        for (int note : notes)
            rig.release(note);
    }

    SongTestRig rig;
    CSong &song = rig.song();
    bool finishedSeen = false;
};

TEST_F(RunStatsTest, FollowYouCountsRightLateMissedAndWrongPerHand)
{
    open(MODE_FOLLOW);
    song.setFollowSkill(3); // the whole chord

    ASSERT_TRUE(waiting());
    play({60, 48}); // both in time
    ASSERT_TRUE(waiting());
    rig.press(65); // wrong, right hand
    rig.release(65);
    rig.run(1000); // the music waits: what comes now is late
    play({64});
    ASSERT_TRUE(waiting());
    song.setFollowSkill(1); // one right note completes a chord
    play({67});             // so G3 is missed
    ASSERT_TRUE(waiting());
    rig.press(40); // wrong, left hand
    rig.release(40);
    play({72});
    ASSERT_TRUE(finished());

    const CRunStats &stats = song.runStats();
    EXPECT_EQ(stats.hand(HAND_RIGHT).right, 3);
    EXPECT_EQ(stats.hand(HAND_RIGHT).late, 1);
    EXPECT_EQ(stats.hand(HAND_RIGHT).missed, 0);
    EXPECT_EQ(stats.hand(HAND_RIGHT).wrong, 1);
    EXPECT_EQ(stats.hand(HAND_LEFT).right, 1);
    EXPECT_EQ(stats.hand(HAND_LEFT).late, 0);
    EXPECT_EQ(stats.hand(HAND_LEFT).missed, 1);
    EXPECT_EQ(stats.hand(HAND_LEFT).wrong, 1);
    // Three quarters of waiting at least, and the second of waiting for E4.
    EXPECT_GE(stats.ms(), 1000 + 3 * 500);
    EXPECT_LE(stats.ms(), 1000 + 600 * 5 + 500);
    EXPECT_FALSE(song.takeFinishedRun()); // once only
}

TEST_F(RunStatsTest, PlayAlongCountsWhatThePianistLetPass)
{
    open(MODE_PLAY_ALONG);
    // Nothing played at all: every note is missed once its chord has passed, and the
    // last one at the end of the song.
    ASSERT_TRUE(finished());
    EXPECT_EQ(song.runStats().hand(HAND_RIGHT).missed, 4);
    EXPECT_EQ(song.runStats().hand(HAND_LEFT).missed, 2);
    EXPECT_EQ(song.runStats().hand(HAND_RIGHT).right + song.runStats().hand(HAND_RIGHT).late, 0);
}

TEST_F(RunStatsTest, PlayAlongCountsANoteLateInTheSecondHalfOfItsWindow)
{
    // The chords are due at 96, 192, 288 and 384 ticks of 5.2 ms, 500 ms apart (the first
    // about 504 ms in); a chord is passed 25 ticks (130 ms) after its time, and a note
    // in the second half of that is late.
    open(MODE_PLAY_ALONG);
    song.chooseHand(HAND_RIGHT);
    auto pressAt = [this](int ms, int note) {
        ASSERT_TRUE(rig.runUntil([&] { return rig.now() >= ms; }, 5000, 4));
        play({note});
    };
    pressAt(490, 60);  // 14 ms early: right
    pressAt(1084, 64); // 80 ms after: late
    pressAt(2011, 72); // 7 ms after: right; the G4 between is missed
    ASSERT_TRUE(finished());
    const CHandCounts &counts = song.runStats().hand(HAND_RIGHT);
    EXPECT_EQ(counts, (CHandCounts{2, 0, 1, 1}))
        << counts.right << " " << counts.wrong << " " << counts.late << " " << counts.missed;
}

TEST_F(RunStatsTest, ListenEndsNoRunAndARewindForgetsTheCounts)
{
    open(MODE_LISTEN);
    ASSERT_FALSE(finished());
    EXPECT_EQ(song.runStats().hand(HAND_RIGHT), CHandCounts());

    open(MODE_FOLLOW);
    ASSERT_TRUE(waiting());
    rig.press(70);
    EXPECT_EQ(song.runStats().hand(HAND_RIGHT).wrong, 1);
    song.rewind();
    EXPECT_EQ(song.runStats().hand(HAND_RIGHT), CHandCounts());
    EXPECT_EQ(song.runStats().ms(), 0);
}

TEST_F(RunStatsTest, OnlyTheChosenHandIsCounted)
{
    open(MODE_FOLLOW);
    song.chooseHand(HAND_RIGHT);
    song.setFollowSkill(3);
    for (int note : {60, 64, 67, 72}) {
        ASSERT_TRUE(waiting());
        play({note});
    }
    ASSERT_TRUE(finished());
    EXPECT_EQ(song.runStats().hand(HAND_RIGHT).right, 4);
    EXPECT_EQ(song.runStats().hand(HAND_LEFT), CHandCounts());
}

// Notes beyond the pianist's keyboard are played for the pianist: in none of the hands'
// figures, but counted as low or high, for the chosen hand only.
struct RangeCase
{
    int hand;
    int lowest, highest;
    std::vector<std::vector<int>> played; // the chords left to play
    int low, high;
};

class RunStatsRange : public RunStatsTest, public testing::WithParamInterface<RangeCase>
{};

TEST_P(RunStatsRange, NotesBeyondTheKeyboardAreCountedAsPlayedForThePianist)
{
    const RangeCase &c = GetParam();
    pianistPart().setNoteRange(c.lowest, c.highest);
    open(MODE_FOLLOW);
    song.chooseHand(c.hand);
    song.setFollowSkill(3);
    int inRange = 0;
    for (const std::vector<int> &chord : c.played) {
        ASSERT_TRUE(waiting()) << chord.front();
        for (int note : chord)
            rig.press(note);
        for (int note : chord)
            rig.release(note);
        inRange += int(chord.size());
    }
    ASSERT_TRUE(finished());
    const CRunStats &stats = song.runStats();
    EXPECT_EQ(stats.lowPlayedForYou(), c.low);
    EXPECT_EQ(stats.highPlayedForYou(), c.high);
    EXPECT_EQ(stats.hand(HAND_RIGHT).right + stats.hand(HAND_LEFT).right, inRange);
    EXPECT_EQ(stats.hand(HAND_RIGHT).missed + stats.hand(HAND_LEFT).missed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RunStatsRange,
    testing::Values(RangeCase{HAND_BOTH, 58, 75, {{60}, {64}, {67}, {72}}, 2, 0},     // C3 and G2 below
                    RangeCase{HAND_RIGHT, 58, 75, {{60}, {64}, {67}, {72}}, 0, 0},    // not the pianist's
                    RangeCase{HAND_BOTH, 40, 70, {{60, 48}, {64}, {67, 43}}, 0, 1})); // C5 above

} // namespace

namespace {

// The share of right notes: wanted notes played, in time or late, over the wanted notes
// and the wrong keys, both hands together, rounded.
TEST(RunStatsNotesRight, WrongKeysAndMissedNotesCountAgainstIt)
{
    struct Case
    {
        const char *what;
        CHandCounts right;
        CHandCounts left;
        int notesRight;
    };
    const Case cases[] = {
        {"nothing to judge", {}, {}, -1},
        {"all in time", {32, 0, 0, 0}, {}, 100},
        {"all late: slow, and right", {0, 0, 32, 0}, {}, 100},
        {"one missed of 32", {30, 0, 1, 1}, {}, 97},
        {"one wrong key beside 32 right", {32, 1, 0, 0}, {}, 97},
        {"only wrong keys", {0, 4, 0, 0}, {}, 0},
        {"both hands", {10, 1, 0, 1}, {5, 0, 2, 1}, 85}, // 17 of 20
        {"a half rounds up", {1, 1, 0, 0}, {0, 0, 0, 0}, 50},
        {"two thirds", {2, 1, 0, 0}, {}, 67},
    };
    for (const Case &c : cases) {
        CRunStats stats;
        stats.hand(HAND_RIGHT) = c.right;
        stats.hand(HAND_LEFT) = c.left;
        EXPECT_EQ(stats.notesRight(), c.notesRight) << c.what;
    }
}

} // namespace
