// SPDX-License-Identifier: GPL-3.0-or-later
#include "Chord.h"
#include "ScoreLayout.h"
#include "StavePlacement.h"

#include <gtest/gtest.h>

namespace {

class StavePlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CScoreLayout::resetToStartValues();
        // The view's full-height layout: centre line at 196, staves at 280 and 112.
        CScoreLayout::setStaveCentreY(196.0f);
        CScoreLayout::setStaveHalfGap(84.0f);
    }
    void TearDown() override
    {
        CStavePlacement::setKeySignature(0);
        CScoreLayout::resetToStartValues();
    }
};

struct PlacementCase
{
    int key;
    int hand;
    int note;
    int offset;
    int accidental;
};

// clang-format off
const PlacementCase PLACEMENTS[] = {
    {0, HAND_RIGHT, 71, 0, 0},    // B4 on the treble middle line
    {0, HAND_RIGHT, 64, -4, 0},   // E4 on the bottom line
    {0, HAND_RIGHT, 60, -6, 0},   // middle C on the first ledger line below
    {0, HAND_RIGHT, 61, -6, 1},   // C sharp
    {0, HAND_LEFT, 50, 0, 0},     // D3 on the bass middle line
    {0, HAND_LEFT, 60, 6, 0},     // middle C above the bass stave
    {0, HAND_LEFT, 0, -29, 0},    // lowest note
    {0, HAND_RIGHT, 127, 33, 0},  // highest note, a G
    {-6, HAND_RIGHT, 71, 1, 0},   // B spelled C flat, in the third space, the key has the flat
    {-3, HAND_RIGHT, 61, -5, -1}, // D flat printed in three flats
    {-1, HAND_RIGHT, 70, 0, 0},   // B flat covered by the key
    {-1, HAND_RIGHT, 71, 0, 2},   // B natural raises the flattened degree
    {1, HAND_RIGHT, 65, -3, -2},  // F natural lowers the sharpened degree
    {2, HAND_LEFT, 48, -1, -2},   // C natural in two sharps
    {6, HAND_RIGHT, 65, -4, 0},   // F spelled E sharp on the bottom line, no sign
    {6, HAND_RIGHT, 64, -4, -2},  // E needs its natural
    {7, HAND_RIGHT, 61, -6, 1},   // outside -6 ... +6: spelled as key 0
    {-7, HAND_RIGHT, 70, 0, -1},  // likewise: B flat with its sign
};
// clang-format on

TEST_F(StavePlacementTest, PlacesNotesUnderEveryKey)
{
    for (const PlacementCase &c : PLACEMENTS) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " hand " << c.hand << " note " << c.note);
        CStavePlacement::setKeySignature(c.key);
        CStavePlacement placement;
        placement.setNote(c.hand, c.note);
        EXPECT_EQ(placement.getOffset(), c.offset);
        EXPECT_EQ(placement.getAccidental(), c.accidental);
        EXPECT_EQ(placement.getHand(), c.hand);
        const float middleLine = c.hand == HAND_RIGHT ? 280.0f : 112.0f;
        EXPECT_FLOAT_EQ(placement.getPosY(), middleLine + 7.0f * c.offset);
        EXPECT_FLOAT_EQ(placement.getPosYRelative(), middleLine - 196.0f + 7.0f * c.offset);
    }
}

TEST_F(StavePlacementTest, HeldAccidentalsLieHalfAStepOffTheirLine)
{
    CStavePlacement::setKeySignature(1);
    CStavePlacement natural;
    natural.setNote(HAND_RIGHT, 65); // F natural in G major, on the F space
    EXPECT_FLOAT_EQ(natural.getPosY(), 259.0f);
    EXPECT_FLOAT_EQ(natural.getPosYAccidental(), 255.5f);

    CStavePlacement::setKeySignature(0);
    CStavePlacement sharp;
    sharp.setNote(HAND_RIGHT, 61);
    EXPECT_FLOAT_EQ(sharp.getPosYAccidental(), 238.0f + 3.5f);
    CStavePlacement plain;
    plain.setNote(HAND_RIGHT, 60);
    EXPECT_FLOAT_EQ(plain.getPosYAccidental(), plain.getPosY());
}

TEST_F(StavePlacementTest, StaveFollowsTheHand)
{
    CStavePlacement none;
    EXPECT_EQ(none.getHand(), HAND_NONE);
    EXPECT_FLOAT_EQ(none.getPosY(), 196.0f);

    CStavePlacement zone(HAND_BOTH, 0, 0);
    EXPECT_FLOAT_EQ(zone.getPosY(), 196.0f);
    CStavePlacement clef(HAND_LEFT, 1, 0);
    EXPECT_FLOAT_EQ(clef.getPosY(), 119.0f);
    clef.setHand(HAND_RIGHT);
    EXPECT_FLOAT_EQ(clef.getPosY(), 287.0f);
}

struct NameCase
{
    int key;
    int note;
    int letter;
    int accidental;
};

// clang-format off
const NameCase NAMES[] = {
    {0, 60, 1, 0},   // C
    {0, 68, 5, 1},   // G sharp
    {-1, 68, 6, -1}, // A flat in a flat key
    {0, 63, 3, -1},  // E flat
    {1, 63, 2, 1},   // D sharp in a sharp key
    {2, 70, 6, 1},   // A sharp
    {-1, 61, 1, 1},  // one flat spells C sharp as key 0 does: keeps the sharp
    {-6, 66, 5, -1}, // G flat
    {-6, 71, 7, 0},  // a white key keeps its own letter: B, not C flat
    {6, 65, 4, 0},   // F, not E sharp
    {7, 68, 5, 1},   // outside the keys: named as key 0
    {0, 130, 7, -1}, // beyond 127 by transposition: by pitch class
};
// clang-format on

TEST_F(StavePlacementTest, NamesNotesInFlatAndSharpKeys)
{
    for (const NameCase &c : NAMES) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " note " << c.note);
        CStavePlacement::setKeySignature(c.key);
        const CNoteName name = CStavePlacement::getNoteName(c.note);
        EXPECT_EQ(name.letter, c.letter);
        EXPECT_EQ(name.accidental, c.accidental);
    }
}

TEST_F(StavePlacementTest, KeySignatureIsKeptAsGivenAndAsksForARebuild)
{
    CScoreLayout::setForceCompileRedraw(0);
    CStavePlacement::setKeySignature(7);
    EXPECT_EQ(CStavePlacement::getKeySignature(), 7);
    EXPECT_EQ(CScoreLayout::forceCompileRedraw(), 2);
}

} // namespace
