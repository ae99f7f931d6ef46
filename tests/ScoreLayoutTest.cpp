// SPDX-License-Identifier: GPL-3.0-or-later
#include "Chord.h"
#include "ScoreLayout.h"
#include "StavePlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(ScoreLayoutTest, PlayZoneAndRebuildCounterFollowTheLayout)
{
    CScoreLayout::resetToStartValues();
    EXPECT_FLOAT_EQ(CScoreLayout::scrollStartX(), 154.0f);
    EXPECT_FLOAT_EQ(CScoreLayout::staveHalfGap(), 84.0f); // well formed before any resize
    CScoreLayout::setStaveEndX(780.0f);
    // The play zone sits 40 percent of the way along the staves: 154 + 0.4 x (780 - 154) = 404.4.
    EXPECT_NEAR(CScoreLayout::playZoneX(), 404.4f, 1e-4);

    // Cleared first, so that the 2 read below can only come from setting the hand.
    CScoreLayout::setForceCompileRedraw(0);
    CScoreLayout::setDisplayHand(HAND_LEFT);
    EXPECT_EQ(CScoreLayout::displayHand(), HAND_LEFT);
    EXPECT_EQ(CScoreLayout::forceCompileRedraw(), 2);

    CScoreLayout::resetToStartValues();
    EXPECT_EQ(CScoreLayout::displayHand(), HAND_BOTH);
    EXPECT_FLOAT_EQ(CScoreLayout::staveEndX(), 400.0f);
}

TEST(ColourTest, ComparesEveryComponentExactly)
{
    EXPECT_EQ(CScoreLayout::noteColour(), CColour(0.1f, 0.9f, 0.1f));
    EXPECT_NE(CScoreLayout::noteColour(), CScoreLayout::staveColour());
    // A step of 0.001 in blue alone already makes two colours unequal: no tolerance is applied.
    EXPECT_NE(CColour(0.5f, 0.6f, 1.0f), CColour(0.5f, 0.6f, 0.999f));
}

} // namespace
