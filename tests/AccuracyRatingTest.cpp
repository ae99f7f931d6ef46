// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccuracyRating.h"

#include "Chord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AccuracyRatingTest : public testing::Test
{
protected:
    void SetUp() override { pianistPart().reset(); }
    void TearDown() override { pianistPart().reset(); }
};

const CColour ROW0(0.5f, 0.5f, 1.0f);
const CColour ROW1(0.7f, 0.3f, 1.0f);
const CColour ROW2(1.0f, 0.6f, 0.4f);
const CColour ROW3(1.0f, 0.3f, 1.0f);
const CColour ROW4(1.0f, 0.4f, 0.2f);

// Plays a history into the rating, one calculate() per event: 'G' a right chord of three
// notes, 'M' two missed notes, 'B' both at once, '0' a right chord of no notes, '.' a
// redraw with nothing new. A number before an event repeats it.
void play(CAccuracyRating &rating, const std::string &history)
{
    int repeat = 0;
    for (char event : history) {
        if (event >= '0' && event <= '9' && !(repeat == 0 && event == '0')) {
            repeat = repeat * 10 + (event - '0');
            continue;
        }
        for (int i = 0; i < (repeat ? repeat : 1); ++i) {
            if (event == 'G' || event == 'B')
                rating.addGood(3);
            if (event == 'M' || event == 'B')
                rating.addMissed(2);
            if (event == '0')
                rating.addGood(0);
            rating.calculate();
        }
        repeat = 0;
    }
}

std::string text(const CColour &colour)
{
    return std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " + std::to_string(colour.b);
}

} // namespace

TEST_F(AccuracyRatingTest, StepsInBothKindsOfMode)
{
    struct Case
    {
        int mode;
        const char *history;
        float accuracy;
        CColour colour;
        bool good;
    };
    const Case cases[] = {
        // the first look after a reset counts as a right chord
        {MODE_FOLLOW, ".", 0.52f, ROW2, false},
        {MODE_FOLLOW, "..", 0.52f, ROW2, false},
        {MODE_FOLLOW, ".0", 0.52f, ROW2, false},
        {MODE_FOLLOW, "G", 0.52f, ROW2, false},
        {MODE_FOLLOW, "3G", 0.56f, ROW2, false},
        // a miss wins over a right chord
        {MODE_FOLLOW, "M", 0.40f, ROW3, false},
        {MODE_FOLLOW, "B", 0.40f, ROW3, false},
        {MODE_PLAY_ALONG, "M", 0.42f, ROW3, false},
        {MODE_LISTEN, "M", 0.40f, ROW3, false},
        // the good flag comes on at 0.75, with row 1's colour until 1.0
        {MODE_FOLLOW, "12G", 0.74f, ROW2, false},
        {MODE_FOLLOW, "13G", 0.76f, ROW1, true},
        {MODE_FOLLOW, "24G", 0.98f, ROW1, true},
        {MODE_FOLLOW, "40G", 1.0f, ROW0, true},
        // at the top a miss costs most, less in Play Along
        {MODE_FOLLOW, "40GM", 0.84f, ROW1, true},
        {MODE_PLAY_ALONG, "40GM", 0.86f, ROW1, true},
        {MODE_FOLLOW, "40GMM", 0.70f, ROW2, false},
        // down to the bottom row and back
        {MODE_FOLLOW, "7M", 0.10f, ROW4, false},
        {MODE_FOLLOW, "8M", 0.06f, ROW4, false},
        {MODE_FOLLOW, "7MG", 0.13f, ROW4, false},
        {MODE_FOLLOW, "7M.", 0.10f, ROW4, false},
        {MODE_FOLLOW, "40M", 0.0f, ROW4, false},
        {MODE_FOLLOW, "40MG", 0.03f, ROW4, false},
        {MODE_PLAY_ALONG, "5M", 0.26f, ROW3, false},
        {MODE_PLAY_ALONG, "6M", 0.22f, ROW4, false},
        {MODE_PLAY_ALONG, "7M", 0.21f, ROW4, false},
        {MODE_PLAY_ALONG, "7MG", 0.24f, ROW4, false},
    };
    for (const Case &c : cases) {
        pianistPart().setPlayMode(c.mode);
        CAccuracyRating rating;
        play(rating, c.history);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", history " << c.history);
        EXPECT_NEAR(rating.accuracy(), c.accuracy, 1e-5);
        EXPECT_EQ(text(rating.colour()), text(c.colour));
        EXPECT_EQ(rating.isGood(), c.good);
    }
}

TEST_F(AccuracyRatingTest, BlackUntilTheFirstStepAndResetKeepsTheColour)
{
    CAccuracyRating rating;
    EXPECT_EQ(rating.colour(), CColour(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(rating.accuracy(), 0.5f);
    EXPECT_FALSE(rating.isGood());

    play(rating, "40G");
    ASSERT_TRUE(rating.isGood());
    rating.resetRating();
    EXPECT_FLOAT_EQ(rating.accuracy(), 0.5f);
    EXPECT_FALSE(rating.isGood());
    EXPECT_EQ(rating.colour(), ROW0);

    play(rating, "."); // counts again as the first look after a reset
    EXPECT_NEAR(rating.accuracy(), 0.52f, 1e-5);
}

TEST_F(AccuracyRatingTest, OnlyAChangeOfTheTotalsMoves)
{
    CAccuracyRating rating;
    play(rating, ".");
    rating.addGood(5);
    rating.addGood(-5); // back where it was: no new right notes
    rating.calculate();
    EXPECT_NEAR(rating.accuracy(), 0.52f, 1e-5);

    rating.addMissed(20); // however many, one step
    rating.calculate();
    EXPECT_NEAR(rating.accuracy(), 0.42f, 1e-5);
}
