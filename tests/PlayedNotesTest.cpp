// SPDX-License-Identifier: GPL-3.0-or-later
#include "Chord.h"
#include "PlayedNotes.h"
#include "ScoreLayout.h"
#include "ScoreStartValues.h"
#include "StavePlacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks where a set of held notes places its names and how it counts right and wrong ones. The
// tests add and remove notes on one fresh collection, then compare name heights with the staff
// positions that yOf works out separately. The stave centre is static layout state, so it is set
// before any position is read.
class PlayedNotesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetScoreStartValues();
        CScoreLayout::setStaveCentreY(196.0f);
    }

    // Gives the height a name has when no neighbour pushes it away; the expected values are
    // offsets from this.
    static float yOf(int hand, int note)
    {
        CStavePlacement placement;
        placement.setNote(hand, note);
        return placement.getPosYAccidental();
    }

    std::vector<float> names() const
    {
        std::vector<float> ys;
        for (int i = 0; i < m_notes.nameCount(); ++i)
            ys.push_back(m_notes.namePosY(i));
        return ys;
    }

    CPlayedNotes m_notes{nullptr};
};

TEST_F(PlayedNotesTest, NamesOfCloseNotesAreSpreadFourteenApart)
{
    const float c4 = yOf(HAND_RIGHT, 60);
    m_notes.addNote(HAND_RIGHT, 62, true);
    m_notes.addNote(HAND_RIGHT, 60, true);
    // C and D lie 7 apart with their middle at c4 + 3.5, so 14 between the names puts them 7
    // either side of it. The names come out lowest first although D was added first.
    EXPECT_EQ(names(), (std::vector<float>{c4 - 3.5f, c4 + 10.5f}));

    m_notes.addNote(HAND_RIGHT, 64, false);
    EXPECT_EQ(names(), (std::vector<float>{c4 - 7.0f, c4 + 7.0f, c4 + 21.0f}));
    EXPECT_EQ(m_notes.nameNote(0), 60);
    EXPECT_EQ(m_notes.nameNote(2), 64);

    // Releasing the middle note leaves C and E 14 apart, back on their own places.
    m_notes.removeNote(62);
    EXPECT_EQ(names(), (std::vector<float>{c4, c4 + 14.0f}));
}

TEST_F(PlayedNotesTest, SeparateClustersSpreadAroundTheirMiddles)
{
    // Two close pairs on different staves, far apart from each other.
    const float b2 = yOf(HAND_LEFT, 47), c3 = yOf(HAND_LEFT, 48);
    const float f5 = yOf(HAND_RIGHT, 77), g5 = yOf(HAND_RIGHT, 79);
    for (int note : {79, 48, 77, 47})
        m_notes.addNote(note >= 60 ? HAND_RIGHT : HAND_LEFT, note, true);
    // Each pair spreads 3.5 outwards about its own middle, whatever order the four notes arrive
    // in.
    EXPECT_EQ(names(), (std::vector<float>{b2 - 3.5f, c3 + 3.5f, f5 - 3.5f, g5 + 3.5f}));
}

TEST_F(PlayedNotesTest, RightAndWrongNotesAreCountedApart)
{
    m_notes.addNote(HAND_RIGHT, 60, true);
    m_notes.addNote(HAND_RIGHT, 61, false);
    m_notes.addNote(HAND_RIGHT, 61, false); // pressed again without a release
    EXPECT_EQ(m_notes.count(), 2);
    EXPECT_EQ(m_notes.badCount(), 1);
    EXPECT_EQ(m_notes.nameCount(), 2);

    EXPECT_TRUE(m_notes.removeNote(61));
    // The result is true only when a wrong note was removed: a right note gives false, and so does
    // a note no longer held.
    EXPECT_FALSE(m_notes.removeNote(60));
    EXPECT_FALSE(m_notes.removeNote(60));
    EXPECT_EQ(m_notes.count(), 0);
    EXPECT_EQ(m_notes.nameCount(), 0);
}

TEST_F(PlayedNotesTest, NotesFarFromTheirStaveAreNeitherShownNorCounted)
{
    m_notes.addNote(HAND_RIGHT, 96, true); // C7: 15 steps above the treble middle line
    m_notes.addNote(HAND_RIGHT, 98, true); // D7: 16 steps
    m_notes.addNote(HAND_LEFT, 26, false); // D1: 14 steps below the bass middle line
    m_notes.addNote(HAND_LEFT, 24, false); // C1: 15 steps
    m_notes.addNote(HAND_LEFT, 23, false); // B0: 16 steps
    // Fifteen steps from the middle line is the last distance accepted, so 96, 26 and 24 count
    // while 98 and 23 are dropped.
    EXPECT_EQ(m_notes.count(), 3);
    EXPECT_EQ(m_notes.badCount(), 2);
    m_notes.clear();
    EXPECT_EQ(m_notes.count(), 0);
    EXPECT_EQ(m_notes.nameCount(), 0);
}

TEST_F(PlayedNotesTest, NameListHoldsTwentyNotes)
{
    // Adds 22 notes, two more than fit.
    for (int note = 40; note < 62; ++note)
        m_notes.addNote(note >= 60 ? HAND_RIGHT : HAND_LEFT, note, true);
    EXPECT_EQ(m_notes.nameCount(), CPlayedNotes::MAX_NAMES);
    EXPECT_EQ(m_notes.count(), 20); // the chord's own limit
    // The small tolerance absorbs float rounding in the spread positions.
    for (int i = 1; i < m_notes.nameCount(); ++i)
        EXPECT_GE(m_notes.namePosY(i) - m_notes.namePosY(i - 1), 14.0f - 1e-4f);
}

} // namespace
