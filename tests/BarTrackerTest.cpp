// SPDX-License-Identifier: GPL-3.0-or-later
#include "BarTracker.h"

#include "EngineTypes.h"
#include "SmfResolution.h"
#include "StartupOptions.h"

#include <gtest/gtest.h>

#include <string>

// Cases run at the default resolution of 96 ticks per quarter note, unless they read a
// file of another.
namespace {

const int QUARTER = 96 * UNITS_PER_TICK;

// What the conductor does on each timer step while the start bar is ahead: no time of
// its own, only the jump. Returns the number of steps it took to arrive.
int fastForward(CBarTracker &bars, int *movedUnits)
{
    int steps = 0;
    *movedUnits = 0;
    while (bars.isSkipping() && steps < 10000) {
        int units = bars.addDeltaTime(0);
        if (bars.isSkipping())
            units = bars.jumpTowardStartBar();
        *movedUnits += units;
        ++steps;
    }
    return steps;
}

} // namespace

TEST(BarTracker, CountsInFourFourWithoutTimeSignature)
{
    CBarTracker bars;
    int numerator = 0, denominator = 0;
    bars.timeSignature(&numerator, &denominator);
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);
    EXPECT_EQ(bars.ticksPerBeat(), 96);
    EXPECT_EQ(bars.barNumber(), 0);
    EXPECT_EQ(bars.barPosition(), 0.0);
    EXPECT_FALSE(bars.isSkipping());
}

TEST(BarTracker, BeatAdvancesOnlyPastItsLength)
{
    CBarTracker bars;
    EXPECT_EQ(bars.addDeltaTime(QUARTER), QUARTER);
    EXPECT_EQ(bars.beat(), 0);
    bars.addDeltaTime(1);
    EXPECT_EQ(bars.beat(), 1);

    bars.addDeltaTime(QUARTER * 3 - 1);
    EXPECT_EQ(bars.beat(), 3);
    EXPECT_EQ(bars.barNumber(), 0);
    EXPECT_EQ(bars.takeEventBits(), 0);

    const int level = startupOptions().debugLevel;
    startupOptions().debugLevel = 2;
    testing::internal::CaptureStdout();
    bars.addDeltaTime(1);
    const std::string log = testing::internal::GetCapturedStdout();
    startupOptions().debugLevel = level;
    EXPECT_EQ(log, "Warn: Bar number 1\n");
    EXPECT_EQ(bars.barNumber(), 1);
    EXPECT_EQ(bars.beat(), 0);
    EXPECT_EQ(bars.takeEventBits(), EVENT_NEW_BAR);
    EXPECT_EQ(bars.takeEventBits(), 0);
}

TEST(BarTracker, SixEightHasSixShortBeats)
{
    CBarTracker bars;
    bars.setTimeSignature(6, 8);
    EXPECT_EQ(bars.ticksPerBeat(), 48);
    bars.addDeltaTime(6 * 48 * UNITS_PER_TICK);
    EXPECT_EQ(bars.barNumber(), 0);
    EXPECT_EQ(bars.beat(), 5);
    bars.addDeltaTime(1);
    EXPECT_EQ(bars.barNumber(), 1);
    EXPECT_EQ(bars.beat(), 0);
}

TEST(BarTracker, BarPositionCountsBeatsByTheDenominator)
{
    struct Case
    {
        int numerator, denominator;
        int units; // from the start of the song
        int bar, beat;
        double position;
    };
    // clang-format off
    const Case cases[] = {
        {4, 4, QUARTER * 2, 0, 1, 0.5},
        {4, 4, QUARTER * 4, 0, 3, 1.0},
        {3, 4, QUARTER, 0, 0, 0.25},
        {3, 4, QUARTER * 3, 0, 2, 0.75}, // the last moment of the first bar
        {3, 4, QUARTER * 3 + QUARTER / 2, 1, 0, 1.125},
        {3, 4, QUARTER * 6, 1, 2, 1.75},
        {6, 8, QUARTER * 3, 0, 5, 0.75},
        {6, 8, QUARTER * 3 + QUARTER / 4, 1, 0, 1.0625},
        {2, 2, QUARTER * 2, 0, 0, 0.5},
    };
    // clang-format on
    for (const Case &c : cases) {
        CBarTracker bars;
        bars.setTimeSignature(c.numerator, c.denominator);
        bars.addDeltaTime(c.units);
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " after " << c.units);
        EXPECT_EQ(bars.barNumber(), c.bar);
        EXPECT_EQ(bars.beat(), c.beat);
        EXPECT_DOUBLE_EQ(bars.barPosition(), c.position);
    }
}

TEST(BarTracker, ChangeOfSignatureKeepsTheCountersAndRewindReturnsToTheFirst)
{
    CBarTracker bars;
    bars.setTimeSignature(3, 4);
    bars.addDeltaTime(QUARTER * 3 + 1); // bar 1
    bars.setTimeSignature(6, 8);
    EXPECT_EQ(bars.barNumber(), 1);
    EXPECT_EQ(bars.ticksPerBeat(), 48);
    bars.addDeltaTime(6 * 48 * UNITS_PER_TICK);
    EXPECT_EQ(bars.barNumber(), 2);

    bars.rewindBars();
    int numerator = 0, denominator = 0;
    bars.timeSignature(&numerator, &denominator);
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 4);
    EXPECT_EQ(bars.barNumber(), 0);
    EXPECT_EQ(bars.beat(), 0);
    EXPECT_EQ(bars.barPosition(), 0.0);

    // A reset forgets the first signature: a rewind then counts in 4/4.
    bars.resetBars();
    bars.rewindBars();
    bars.timeSignature(&numerator, &denominator);
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);
}

TEST(BarTracker, ArrivalAtTheStartBarSwallowsTheNextStep)
{
    CBarTracker bars;
    bars.setStartBar(2);
    EXPECT_TRUE(bars.isSkipping());
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(bars.addDeltaTime(QUARTER), QUARTER);
        EXPECT_TRUE(bars.isSkipping()) << "step " << i;
    }
    EXPECT_DOUBLE_EQ(bars.barPosition(), 1.75);
    EXPECT_EQ(bars.addDeltaTime(QUARTER), QUARTER); // exactly 2.0: arrived
    EXPECT_FALSE(bars.isSkipping());

    EXPECT_EQ(bars.addDeltaTime(0), 0); // a step without time keeps the arrival
    EXPECT_EQ(bars.addDeltaTime(500), 0);
    EXPECT_DOUBLE_EQ(bars.barPosition(), 2.0); // the swallowed step did not count
    EXPECT_EQ(bars.addDeltaTime(500), 500);
    EXPECT_GT(bars.barPosition(), 2.0);
}

TEST(BarTracker, JumpsStopOnTheStartBar)
{
    struct Case
    {
        int numerator, denominator;
        double startBar;
        int startBeats; // beats from the start of the song to the start bar
    };
    // clang-format off
    const Case cases[] = {
        {4, 4, 2, 8},    {4, 4, 20, 80},   {4, 4, 0.5, 2},
        {3, 4, 2, 6},    {3, 4, 7.25, 22}, {6, 8, 3, 18},
        {2, 2, 1.5, 3},
        {3, 4, 1.8, 6}, // no beat reaches 1.8 in 3/4: the next bar line does
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " to bar " << c.startBar);
        CBarTracker bars;
        bars.setTimeSignature(c.numerator, c.denominator);
        bars.setStartBar(c.startBar);
        int moved = 0;
        const int steps = fastForward(bars, &moved);
        EXPECT_LT(steps, 1000);
        EXPECT_FALSE(bars.isSkipping());
        EXPECT_GE(bars.barPosition(), c.startBar);
        // The clocks stop on the start bar's first moment, not past the notes there; a
        // bar line is only passed one unit after it.
        const int startUnits = c.startBeats * bars.ticksPerBeat() * UNITS_PER_TICK;
        EXPECT_GE(moved, startUnits);
        EXPECT_LE(moved, startUnits + 1);
        EXPECT_EQ(bars.addDeltaTime(2400), 0) << "the first real step after arriving is swallowed";
        EXPECT_EQ(bars.addDeltaTime(2400), 2400);
    }
}

TEST(BarTracker, JumpToAStartBarAfterAChangeOfSignature)
{
    CBarTracker bars;
    bars.setStartBar(3);
    bars.addDeltaTime(QUARTER * 4 + 1); // bar 1 in 4/4
    bars.setTimeSignature(3, 4);
    int moved = 0;
    EXPECT_LT(fastForward(bars, &moved), 1000);
    EXPECT_EQ(bars.barNumber(), 3);
    EXPECT_GE(moved, QUARTER * 6 - 1);
    EXPECT_LE(moved, QUARTER * 6);
}

// Fault mended (found by fuzzing): a change to 3/4 within the fourth beat of a 4/4 bar
// leaves the count in a beat that 3/4 has not. The count then read the start bar as
// reached while the position was short of it, and the way went on one unit a step:
// millions of steps, seconds of frozen ticks at a fine resolution.
TEST(BarTracker, ABeatLeftOverByAChangeOfSignatureIsCrossedQuickly)
{
    CBarTracker bars;
    bars.setStartBar(3);
    bars.addDeltaTime(QUARTER * 4 + 1); // bar 1 in 4/4
    int moved = 0;
    while (bars.barNumber() < 2 || bars.barPosition() < 2.8)
        bars.addDeltaTime(QUARTER / 4); // bar 2, in its fourth beat
    bars.setTimeSignature(3, 4);
    ASSERT_TRUE(bars.isSkipping());
    EXPECT_LT(fastForward(bars, &moved), 1000);
    EXPECT_FALSE(bars.isSkipping());
    EXPECT_GE(bars.barPosition(), 3.0); // at the bar line, not past it
    EXPECT_LT(bars.barPosition(), 3.001);
}

TEST(BarTracker, LoopEndIsRaisedPastTheEndBar)
{
    CBarTracker bars;
    bars.setStartBar(2);
    bars.setRepeatBars(4);
    EXPECT_EQ(bars.endBar(), 6.0);
    int guard = 0;
    while (bars.barPosition() < 6.0 && guard++ < 100) {
        bars.addDeltaTime(QUARTER);
        EXPECT_FALSE(bars.takeEventBits() & EVENT_LOOP_END) << "at " << bars.barPosition();
    }
    EXPECT_EQ(bars.barPosition(), 6.0);
    bars.addDeltaTime(1);
    EXPECT_TRUE(bars.takeEventBits() & EVENT_LOOP_END);

    // The restart rewinds and fast-forwards to the start bar again.
    bars.rewindBars();
    EXPECT_TRUE(bars.isSkipping());
    EXPECT_EQ(bars.startBar(), 2.0);
    EXPECT_EQ(bars.repeatBars(), 4.0);
}

TEST(BarTracker, NegativeRepeatTurnsRepeatingOff)
{
    CBarTracker bars;
    bars.setRepeatBars(2);
    bars.setRepeatBars(-1);
    EXPECT_EQ(bars.repeatBars(), 0.0);
    EXPECT_EQ(bars.endBar(), 0.0);
    bars.addDeltaTime(QUARTER * 20);
    EXPECT_FALSE(bars.takeEventBits() & EVENT_LOOP_END);
}

TEST(BarTracker, ResetForgetsStartAndRepeat)
{
    CBarTracker bars;
    bars.setStartBar(3);
    bars.setRepeatBars(2);
    bars.addDeltaTime(QUARTER * 5);
    bars.resetBars();
    EXPECT_EQ(bars.startBar(), 0.0);
    EXPECT_EQ(bars.repeatBars(), 0.0);
    EXPECT_EQ(bars.endBar(), 0.0);
    EXPECT_FALSE(bars.isSkipping());
    EXPECT_EQ(bars.barNumber(), 0);
    EXPECT_EQ(bars.takeEventBits(), 0);
    EXPECT_EQ(bars.addDeltaTime(100), 100);
}

namespace {

// Cases that read files of other resolutions; back to 96 at the end.
class BarTrackerPpqnTest : public testing::Test
{
protected:
    void TearDown() override { usePpqn(96); }
};

} // namespace

TEST_F(BarTrackerPpqnTest, BeatLengthFollowsTheResolution)
{
    struct Case
    {
        int ppqn, numerator, denominator;
        int ticksPerBeat;
    };
    const Case cases[] = {
        {480, 4, 4, 480}, {480, 6, 8, 240}, {480, 2, 2, 960}, {120, 3, 16, 30}, {25, 6, 8, 12}};
    for (const Case &c : cases) {
        usePpqn(c.ppqn);
        CBarTracker bars;
        bars.setTimeSignature(c.numerator, c.denominator);
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " at PPQN " << c.ppqn);
        EXPECT_EQ(bars.ticksPerBeat(), c.ticksPerBeat);
        bars.addDeltaTime(c.ticksPerBeat * UNITS_PER_TICK * c.numerator);
        EXPECT_EQ(bars.barNumber(), 0);
        bars.addDeltaTime(1);
        EXPECT_EQ(bars.barNumber(), 1);
    }
}

TEST_F(BarTrackerPpqnTest, BeatShorterThanATickStillEnds)
{
    usePpqn(3); // 3 × 4 / 16 = 0 ticks per sixteenth
    CBarTracker bars;
    bars.setTimeSignature(4, 16);
    EXPECT_EQ(bars.ticksPerBeat(), 1);
    EXPECT_EQ(bars.addDeltaTime(4 * UNITS_PER_TICK + 1), 4 * UNITS_PER_TICK + 1);
    EXPECT_EQ(bars.barNumber(), 1);
    bars.setStartBar(5);
    int moved = 0;
    EXPECT_LT(fastForward(bars, &moved), 1000);
    EXPECT_FALSE(bars.isSkipping());
}
