// SPDX-License-Identifier: GPL-3.0-or-later
// The pianist judge as plain engine logic: keys go down and up as the conductor reports
// them, and the verdicts, the held keys and the run's counts come out.
#include "PianistJudge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One thing the pianist does: a key down ('d': accepted for the wanted chord; 'L': accepted
// but late; 'x': not accepted) or up ('u').
struct Key
{
    char what;
    int note;
};

// One row of the table: the keys are played in order, satisfied, held and wrongHeld are read while
// those keys are still down, and the hands' counts are read after the chord has been counted.
struct Scenario
{
    const char *name;
    // Decides whether part of a chord is enough: with 60 and 64 wanted, one of them satisfies the
    // chord at skill 2 but not at skill 3.
    int skill;
    std::vector<int> wanted; // pitches, the right hand from 60 up, else the left
    std::vector<Key> keys;
    bool satisfied;
    // Includes the wrong keys: 60, 61 and 64 down with 61 wrong gives held 3 and wrongHeld 1.
    int held;
    int wrongHeld;
    CHandCounts right; // the right hand's counts once the chord is counted
    CHandCounts left;
};

// Splits the hands at pitch 60, as play() does for the keys, so a wanted note and the key struck
// for it agree on the hand. {60, 64, 48} becomes two right-hand notes and one left-hand note.
CNoteChord chordOf(const std::vector<int> &pitches)
{
    CNoteChord chord;
    for (int pitch : pitches)
        chord.addNote(pitch >= 60 ? HAND_RIGHT : HAND_LEFT, pitch);
    return chord;
}

// Builds expected counts in the order right, wrong, late, missed. With no arguments it stands for
// a hand that neither played nor missed anything.
CHandCounts counts(int right = 0, int wrong = 0, int late = 0, int missed = 0)
{
    CHandCounts c;
    c.right = right;
    c.wrong = wrong;
    c.late = late;
    c.missed = missed;
    return c;
}

// Feeds the keys to the judge as if the song were running, without transposition. 'L' passes as
// accepted because the test is for anything but 'x', and it sets the late flag as well.
void play(CPianistJudge &judge, const std::vector<Key> &keys)
{
    for (const Key &key : keys) {
        const int hand = key.note >= 60 ? HAND_RIGHT : HAND_LEFT;
        if (key.what == 'u')
            judge.keyUp(key.note);
        else
            judge.keyDown(key.note, hand, key.what != 'x', key.what == 'L', true, 0);
    }
}

} // namespace

TEST(PianistJudge, ChordsAreJudgedFromTheKeysHeld)
{
    // Satisfaction follows the keys held now, while the counts remember what was struck. Letting
    // 64 go makes the chord unsatisfied yet leaves two right notes counted, and letting a wrong 61
    // go unblocks the chord yet leaves it among the two wrong ones. The first accepted strike of a
    // pitch settles whether it is right or late, and striking it again adds nothing.
    const Scenario scenarios[] = {
        {"whole chord held",
         3,
         {60, 64, 48},
         {{'d', 60}, {'d', 64}, {'d', 48}},
         true,
         3,
         0,
         counts(2, 0, 0, 0),
         counts(1, 0, 0, 0)},
        {"part of the chord at a high skill",
         3,
         {60, 64},
         {{'d', 60}},
         false,
         1,
         0,
         counts(1, 0, 0, 1),
         counts()},
        {"one note suffices at a low skill",
         2,
         {60, 64},
         {{'d', 64}},
         true,
         1,
         0,
         counts(1, 0, 0, 1),
         counts()},
        {"one wrong note among right ones",
         3,
         {60, 64},
         {{'d', 60}, {'x', 61}, {'d', 64}},
         true,
         3,
         1,
         counts(2, 1, 0, 0),
         counts()},
        {"two wrong notes block the chord",
         3,
         {60, 64},
         {{'x', 61}, {'x', 50}, {'d', 60}, {'d', 64}},
         false,
         4,
         2,
         counts(2, 1, 0, 0),
         counts(0, 1, 0, 0)},
        {"a wrong note let go no longer blocks",
         3,
         {60, 64},
         {{'x', 61}, {'x', 62}, {'u', 61}, {'d', 60}, {'d', 64}},
         true,
         3,
         1,
         counts(2, 2, 0, 0),
         counts()},
        {"a right note let go is wanted again",
         3,
         {60, 64},
         {{'d', 60}, {'d', 64}, {'u', 64}},
         false,
         1,
         0,
         counts(2, 0, 0, 0),
         counts()},
        {"late notes count as late",
         3,
         {60, 48},
         {{'L', 60}, {'d', 48}},
         true,
         2,
         0,
         counts(0, 0, 1, 0),
         counts(1, 0, 0, 0)},
        {"struck again in time a late note stays late",
         3,
         {60},
         {{'L', 60}, {'u', 60}, {'d', 60}},
         true,
         1,
         0,
         counts(0, 0, 1, 0),
         counts()},
        {"struck again late an in-time note stays right",
         3,
         {60},
         {{'d', 60}, {'u', 60}, {'L', 60}},
         true,
         1,
         0,
         counts(1, 0, 0, 0),
         counts()},
        {"nothing played: all missed", 3, {60, 48}, {}, false, 0, 0, counts(0, 0, 0, 1), counts(0, 0, 0, 1)},
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        // A new judge for each row, since held keys and counts would otherwise carry over into the
        // next one.
        CPianistJudge judge;
        judge.setFollowSkill(s.skill);
        judge.setWantedChord(chordOf(s.wanted));
        play(judge, s.keys);
        EXPECT_EQ(judge.chordSatisfied(0), s.satisfied);
        EXPECT_EQ(judge.heldKeys().count(), s.held);
        EXPECT_EQ(judge.heldKeys().wrongCount(), s.wrongHeld);
        // Notes that were not played become missed here, so this has to come before the counts are
        // compared.
        judge.countWantedChord(true);
        EXPECT_EQ(judge.runStats().hand(HAND_RIGHT), s.right);
        EXPECT_EQ(judge.runStats().hand(HAND_LEFT), s.left);
    }
}

// Wanted pitches stay as written and the transposition is passed with each call: 60 and 64 moved
// by 2 are met by keys 62 and 66. The late 66 still completes the chord, but is counted as late
// instead of right.
TEST(PianistJudge, TranspositionMovesTheWantedNotes)
{
    CPianistJudge judge;
    judge.setWantedChord(chordOf({60, 64}));
    judge.keyDown(62, HAND_RIGHT, true, false, true, 2);
    EXPECT_FALSE(judge.chordSatisfied(2));
    judge.keyDown(66, HAND_RIGHT, true, true, true, 2);
    EXPECT_TRUE(judge.chordSatisfied(2));
    EXPECT_EQ(judge.missingNotes(), 0);
    judge.countWantedChord(true);
    EXPECT_EQ(judge.runStats().hand(HAND_RIGHT), counts(1, 0, 1, 0));
}

TEST(PianistJudge, ReleasesTellTheVerdictAndTheEchoChannel)
{
    CPianistJudge judge;
    judge.setWantedChord(chordOf({60}));
    EXPECT_EQ(judge.keyDown(60, HAND_RIGHT, true, false, true, 0), CHeldKeys::RIGHT);
    // The channel is attached after the key goes down, and keyUp() hands it back for the note off.
    judge.setKeyChannel(60, 3);
    EXPECT_EQ(judge.keyDown(70, HAND_RIGHT, false, false, true, 0), CHeldKeys::WRONG);
    judge.setKeyChannel(70, 4);
    // Stopped, a key outside the chord is no wrong note.
    EXPECT_EQ(judge.keyDown(72, HAND_RIGHT, false, false, false, 0), CHeldKeys::RIGHT);
    // Just 70 is counted, not 72, and without countWantedChord(): a wrong note counts as soon as
    // it is struck.
    EXPECT_EQ(judge.runStats().hand(HAND_RIGHT).wrong, 1);

    struct Case
    {
        int note;
        CHeldKeys::Verdict verdict;
        bool accepted;
        int channel;
    };
    // The rows share one judge, so their order matters: the second release of 60 finds nothing
    // left of the first. Key 72 has a RIGHT verdict without having been accepted, and -1 because
    // no channel was set for it. 200 lies above the MIDI note range and is answered like a key
    // that is not down.
    const Case cases[] = {
        {70, CHeldKeys::WRONG, false, 4},  {60, CHeldKeys::RIGHT, true, 3},
        {72, CHeldKeys::RIGHT, false, -1}, {60, CHeldKeys::NONE, false, -1}, // let go twice
        {200, CHeldKeys::NONE, false, -1},
    };
    for (const Case &c : cases) {
        const CPianistJudge::Release release = judge.keyUp(c.note);
        EXPECT_EQ(release.verdict, c.verdict) << c.note;
        EXPECT_EQ(release.wasAccepted, c.accepted) << c.note;
        EXPECT_EQ(release.channel, c.channel) << c.note;
    }
    EXPECT_EQ(judge.heldKeys().count(), 0);
    EXPECT_FALSE(judge.heldKeys().isDown(60));
}

// A loop that starts again (a rewind) while keys are held: the keys are shown and judged
// no more, but their note offs still reach the channels they sound on; the run's counts
// and the rating start afresh.
TEST(PianistJudge, HeldKeysAcrossALoopRestart)
{
    CPianistJudge judge;
    judge.setWantedChord(chordOf({60, 64}));
    judge.keyDown(60, HAND_RIGHT, true, false, true, 0);
    judge.setKeyChannel(60, 0);
    judge.keyDown(61, HAND_RIGHT, false, false, true, 0);
    judge.setKeyChannel(61, 1);
    judge.rating().addGood(2);
    // Kept to show that the reset changes the version, by which a reader of the held keys can tell
    // that they are different.
    const auto before = judge.heldKeys().version();

    judge.resetRun();
    EXPECT_NE(judge.heldKeys().version(), before);
    EXPECT_EQ(judge.heldKeys().count(), 0);
    EXPECT_EQ(judge.heldKeys().wrongCount(), 0);
    // The key is physically down although count() no longer includes it; its release is still to
    // come.
    EXPECT_TRUE(judge.heldKeys().isDown(60));
    EXPECT_EQ(judge.wantedChord().length(), 0);
    EXPECT_EQ(judge.goodChord().length(), 0);
    EXPECT_EQ(judge.runStats().hand(HAND_RIGHT), counts(0, 0, 0, 0));
    EXPECT_EQ(judge.rating().rightTotal(), 0);

    // The next chord of the loop is not completed by the key still held from before.
    judge.setWantedChord(chordOf({60}));
    // Key 60 is down but lost its verdict in the reset, so it has to be let go and struck again,
    // as below, to complete the chord.
    EXPECT_FALSE(judge.chordSatisfied(0));
    const CPianistJudge::Release release = judge.keyUp(61);
    EXPECT_EQ(release.verdict, CHeldKeys::NONE);
    // The verdict is gone but the channel survived the reset, so the note off can follow its note
    // on to channel 1.
    EXPECT_EQ(release.channel, 1);
    judge.keyUp(60);
    judge.keyDown(60, HAND_RIGHT, true, false, true, 0);
    EXPECT_TRUE(judge.chordSatisfied(0));
}

TEST(PianistJudge, ASnapshotOfTheHeldKeysStaysAsItWas)
{
    CPianistJudge judge;
    judge.setWantedChord(chordOf({60}));
    judge.keyDown(60, HAND_RIGHT, true, false, true, 0);
    // Must be a copy by value; a reference would follow the two key changes below.
    const CHeldKeys snapshot = judge.heldKeys();
    judge.keyDown(61, HAND_RIGHT, false, false, true, 0);
    judge.keyUp(60);
    // The count alone proves little, as the judge also holds one key by now, 61 instead of 60. The
    // verdicts on both keys tell the snapshot from the live state.
    EXPECT_EQ(snapshot.count(), 1);
    EXPECT_EQ(snapshot.verdict(60), CHeldKeys::RIGHT);
    EXPECT_EQ(snapshot.hand(60), HAND_RIGHT);
    EXPECT_EQ(snapshot.verdict(61), CHeldKeys::NONE);
    EXPECT_NE(snapshot.version(), judge.heldKeys().version());
}
