// SPDX-License-Identifier: GPL-3.0-or-later
#include "EchoJudge.h"
#include "TripleBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const std::int64_t T = 1000000000; // a moment on the steady clock, in ns

// Play Along at the chord C-E-G (as it sounds): accepted after T, up to T + 100 ms, late
// after T + 50 ms; right sound on channel 1, wrong on channel 2.
CEchoSnapshot playingChord()
{
    CEchoSnapshot snapshot;
    snapshot.generation = 7;
    for (int pitch : {60, 64, 67})
        snapshot.addWanted(pitch);
    snapshot.acceptFrom = T;
    snapshot.acceptUntil = T + 100000000;
    snapshot.lateFrom = T + 50000000;
    snapshot.playing = true;
    snapshot.rightChannel = 1;
    snapshot.wrongChannel = 2;
    return snapshot;
}

struct JudgeCase
{
    const char *name;
    void (*change)(CEchoSnapshot &);
    int note;
    std::int64_t at; // after T
    bool accepted;
    bool late;
    bool wrong;
    int channel;
};

void none(CEchoSnapshot &) {}

const JudgeCase JUDGE_CASES[] = {
    {"wanted, in time", none, 64, 1, true, false, false, 1},
    {"not wanted", none, 62, 1, false, false, true, 2},
    {"at the window's opening: still early", none, 60, 0, false, false, true, 2},
    {"a nanosecond after it", none, 60, 1, true, false, false, 1},
    {"at the late edge: on time", none, 60, 50000000, true, false, false, 1},
    {"past it: late", none, 60, 50000001, true, true, false, 1},
    {"at the window's end: still counts", none, 60, 100000000, true, true, false, 1},
    {"past it: the chord is gone", none, 60, 100000001, false, true, true, 2},
    {"stopped: a stray note is no wrong one", [](CEchoSnapshot &s) { s.playing = false; }, 62, 1, false,
     false, false, 1},
    {"forced wrong: counted right, sounds wrong", [](CEchoSnapshot &s) { s.forceWrong = true; }, 64, 1, true,
     false, false, 2},
    {"no wrong sound: the right one plays it", [](CEchoSnapshot &s) { s.wrongChannel = -1; }, 62, 1, false,
     false, true, 1},
    {"no right sound: silent", [](CEchoSnapshot &s) { s.rightChannel = -1; }, 64, 1, true, false, false, -1},
    {"a clock that stands still, open", [](CEchoSnapshot &s) { s.acceptFrom = CEchoSnapshot::ALWAYS; }, 67,
     -T, true, false, false, 1},
    {"a clock that stands still, closed", [](CEchoSnapshot &s) { s.acceptFrom = CEchoSnapshot::NEVER; }, 67,
     T * 1000, false, true, true, 2},
    {"outside the keyboard", none, 130, 1, false, false, true, 2},
};

TEST(EchoJudge, JudgesAKeyByTheChordItsWindowAndTheSounds)
{
    for (const JudgeCase &c : JUDGE_CASES) {
        CEchoSnapshot snapshot = playingChord();
        c.change(snapshot);
        const CEchoVerdict verdict = judgeKeyDown(snapshot, c.note, T + c.at);
        EXPECT_EQ(verdict.generation, 7u) << c.name;
        EXPECT_EQ(verdict.accepted, c.accepted) << c.name;
        EXPECT_EQ(verdict.late, c.late) << c.name;
        EXPECT_EQ(verdict.wrong, c.wrong) << c.name;
        EXPECT_EQ(verdict.channel, c.channel) << c.name;
    }
}

// The input thread's judge: the echo's bytes, and a note off that follows its note on.
TEST(EchoJudge, EchoesOnTheVerdictsChannelAndANoteOffWhereItsNoteOnWent)
{
    CEchoJudge judge;
    CEchoSnapshot snapshot = playingChord();
    CEchoVerdict verdict;
    unsigned char echo[3] = {};

    const unsigned char wrongOn[] = {0x93, 62, 90};
    ASSERT_TRUE(judge.judge(snapshot, wrongOn, 3, T + 1, &verdict, echo));
    EXPECT_TRUE(verdict.wrong);
    EXPECT_EQ(echo[0], 0x92); // the input's channel gives way to the echo's
    EXPECT_EQ(echo[1], 62);
    EXPECT_EQ(echo[2], 90);

    // The sounds change while the key is held: its note off still goes to channel 2.
    snapshot.wrongChannel = 5;
    const unsigned char offAsNoteOn[] = {0x90, 62, 0};
    ASSERT_TRUE(judge.judge(snapshot, offAsNoteOn, 3, T + 2, &verdict, echo));
    EXPECT_EQ(verdict.channel, 2);
    EXPECT_EQ(echo[0], 0x82);
    EXPECT_EQ(echo[2], 0);
    // Released: a second note off takes the sound of a right key.
    const unsigned char off[] = {0x80, 62, 40};
    ASSERT_TRUE(judge.judge(snapshot, off, 3, T + 3, &verdict, echo));
    EXPECT_EQ(verdict.channel, 1);
    EXPECT_EQ(echo[0], 0x81);
    EXPECT_EQ(echo[2], 40);

    const unsigned char pedal[] = {0xB0, 64, 127};
    ASSERT_TRUE(judge.judge(snapshot, pedal, 3, T + 4, &verdict, echo));
    EXPECT_EQ(echo[0], 0xB1);

    // A key left to the user-interface thread leaves its note off there too.
    const unsigned char on[] = {0x90, 60, 70};
    judge.leave(on, 3);
    const unsigned char offOf60[] = {0x80, 60, 0};
    EXPECT_FALSE(judge.judge(snapshot, offOf60, 3, T + 5, &verdict, echo));
    EXPECT_TRUE(judge.judge(snapshot, offOf60, 3, T + 6, &verdict, echo)) << "and only that one";

    const unsigned char bend[] = {0xE0, 0, 64};
    EXPECT_FALSE(judge.judge(snapshot, bend, 3, T, &verdict, echo));
    EXPECT_FALSE(judge.judge(snapshot, on, 2, T, &verdict, echo)) << "too short";
}

// A value whose every field must agree: a torn read shows as a mismatch.
struct Stamped
{
    std::uint64_t sequence = 0;
    std::uint64_t copies[31] = {};
};

TEST(TripleBuffer, TheReaderSeesWholeValuesInOrderWhileTheWriterRuns)
{
    CTripleBuffer<Stamped> buffer;
    EXPECT_EQ(buffer.latest().sequence, 0u) << "a default value before the first";
    const std::uint64_t last = 300000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        Stamped value;
        for (std::uint64_t n = 1; n <= last; ++n) {
            value.sequence = n;
            for (std::uint64_t &copy : value.copies)
                copy = n;
            buffer.publish(value);
        }
        done.store(true);
    });
    std::uint64_t seen = 0;
    long torn = 0;
    long backwards = 0;
    long reads = 0;
    for (;;) {
        const bool finished = done.load();
        const Stamped &value = buffer.latest();
        ++reads;
        for (std::uint64_t copy : value.copies)
            torn += copy != value.sequence;
        backwards += value.sequence < seen;
        seen = value.sequence;
        if (finished)
            break;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(seen, last) << "the last value is the one left, after " << reads << " reads";
}

} // namespace
