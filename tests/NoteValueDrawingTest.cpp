// SPDX-License-Identifier: GPL-3.0-or-later
// The glyphs of note values, checked by drawing one slot into an offscreen framebuffer
// laid out as the view at 1024 x 452 (upper stave's middle line at y 280) and reading
// the pixels back.
#include "GLDrawingTest.h"
#include "Notation.h"
#include "ScoreLayout.h"
#include "ScorePainter.h"
#include "ScoreStartValues.h"
#include "StavePlacement.h"

#include <gtest/gtest.h>

namespace {

constexpr int X = 400;      // where the slot is drawn
constexpr int MIDDLE = 280; // the upper stave's middle line
constexpr float PX_PER_TICK = 0.75f;

class NoteValueDrawingTest : public CGLDrawingTest
{
protected:
    // A slot of one upper-stave symbol of the given value, drawn as a scroll draws it.
    void draw(int type, int note, int base, const CStaveValue &value, bool wholeBar = false)
    {
        CSlot slot;
        CScoreSymbol symbol(type, HAND_RIGHT, note);
        if (type == SYMBOL_REST)
            symbol.stavePos() = CStavePlacement(HAND_RIGHT, 0, 0);
        symbol.setColour(CScoreLayout::noteColour());
        symbol.setValue(base, wholeBar);
        slot.addSymbol(symbol);
        slot.setStaveValue(0, value);

        s_gl->clear();
        CScorePainter painter(nullptr);
        glPushMatrix();
        glTranslatef(X, CScoreLayout::staveCentreY(), 0);
        const CScoreSymbol &placed = slot.symbolAt(0);
        painter.drawSymbol(placed, 0, placed.getStavePos().getPosYRelative());
        painter.drawNoteValues(slot, PX_PER_TICK);
        glPopMatrix();
        s_gl->finish();
        s_gl->readBack();
    }

    static bool green(int x, int y) { return pixelIs(s_gl->pixel(x, y), CScoreLayout::noteColour()); }
    // Lines at a half coordinate may land on either neighbouring pixel.
    static bool greenNear(int x, int y) { return green(x, y) || green(x - 1, y) || green(x + 1, y); }

    static CStaveValue noteValue(int length, int stem, int beams = 0)
    {
        CStaveValue value;
        value.set = true;
        value.value = NoteValues::of(length);
        value.stem = stem;
        value.beams = beams;
        return value;
    }
};

// B4 sits on the treble stave's middle line; E4 on its bottom line.
constexpr int B4 = 71;
constexpr int E4 = 64;

TEST_F(NoteValueDrawingTest, HalfNoteHeadIsHollowQuarterHeadIsFilled)
{
    draw(SYMBOL_NOTE, B4, 1, noteValue(192, -1));
    EXPECT_FALSE(green(X, MIDDLE)) << "inside the half note's head";
    EXPECT_TRUE(green(X, MIDDLE + 6) || green(X, MIDDLE + 5)) << "its outline";
    draw(SYMBOL_NOTE, B4, 2, noteValue(96, -1));
    EXPECT_TRUE(green(X, MIDDLE));
}

TEST_F(NoteValueDrawingTest, StemsGoUpOnTheRightAndDownOnTheLeft)
{
    CStaveValue up = noteValue(96, 1);
    draw(SYMBOL_NOTE, E4, 2, up);
    const int e4 = MIDDLE - 28;
    EXPECT_TRUE(greenNear(X + 6, e4 + 30)) << "up, on the right";
    EXPECT_FALSE(greenNear(X - 8, e4 + 30));
    EXPECT_FALSE(greenNear(X + 6, e4 + 7 * 7 + 6)) << "an octave long";

    draw(SYMBOL_NOTE, B4, 2, noteValue(96, -1));
    EXPECT_TRUE(greenNear(X - 8, MIDDLE - 30)) << "down, on the left";
    EXPECT_FALSE(greenNear(X + 6, MIDDLE - 30));
    // A whole note has none.
    draw(SYMBOL_NOTE, B4, 0, noteValue(384, 0));
    EXPECT_FALSE(greenNear(X - 8, MIDDLE - 30));
    EXPECT_FALSE(greenNear(X + 6, MIDDLE + 30));
}

TEST_F(NoteValueDrawingTest, BeamReachesTheNextStemAndAFlagDoesNot)
{
    CStaveValue first = noteValue(48, 1, 1);
    first.nextBeams = 1;
    first.beamTicks = 64; // 48 pixels to the next stem
    draw(SYMBOL_NOTE, E4, 3, first);
    const int stemEnd = MIDDLE - 28 + 49;
    const int between = X + 6 + 24;
    EXPECT_TRUE(green(between, stemEnd - 2)) << "the beam half-way";
    EXPECT_TRUE(green(X + 6 + 46, stemEnd - 2)) << "the beam at the next stem";
    EXPECT_FALSE(green(X + 6 + 60, stemEnd - 2)) << "not beyond it";

    draw(SYMBOL_NOTE, E4, 3, noteValue(48, 1, 1)); // alone in its beat: a flag
    EXPECT_FALSE(green(between, stemEnd - 2));
    EXPECT_TRUE(greenNear(X + 6 + 5, stemEnd - 6)) << "the flag";
}

TEST_F(NoteValueDrawingTest, RestsOfEachValueSitWhereTheyBelong)
{
    CStaveValue rest;
    rest.set = true;
    rest.rest = true;
    // A whole rest hangs from the fourth line, a half rest sits on the middle line.
    draw(SYMBOL_REST, 0, 0, rest);
    EXPECT_TRUE(green(X, MIDDLE + 11));
    EXPECT_FALSE(green(X, MIDDLE + 3));
    draw(SYMBOL_REST, 0, 1, rest);
    EXPECT_TRUE(green(X, MIDDLE + 3));
    EXPECT_FALSE(green(X, MIDDLE + 11));
    // A quarter rest is a zigzag through the middle of the stave.
    draw(SYMBOL_REST, 0, 2, rest);
    int lit = 0;
    for (int y = MIDDLE - 14; y <= MIDDLE + 18; ++y)
        lit += greenNear(X, y) ? 1 : 0;
    EXPECT_GE(lit, 3);
    EXPECT_FALSE(green(X, MIDDLE + 24));
    // An eighth rest has one dot, a 16th rest two.
    draw(SYMBOL_REST, 0, 3, rest);
    EXPECT_TRUE(green(X - 5, MIDDLE + 7));
    EXPECT_FALSE(green(X - 7, MIDDLE - 1));
    draw(SYMBOL_REST, 0, 4, rest);
    EXPECT_TRUE(green(X - 7, MIDDLE + 3));
}

TEST_F(NoteValueDrawingTest, DotSitsInTheSpaceRightOfTheHead)
{
    draw(SYMBOL_NOTE, B4, 2, noteValue(144, -1));
    EXPECT_TRUE(green(X + 12, MIDDLE + 3)) << "a head on a line has its dot in the space above";
    EXPECT_FALSE(green(X + 12, MIDDLE - 3));
}

TEST_F(NoteValueDrawingTest, TieRunsToTheContinuationAwayFromTheStem)
{
    CStaveValue tied = noteValue(96, -1);
    tied.tieTicks = 128; // 96 pixels
    draw(SYMBOL_NOTE, B4, 2, tied);
    int above = 0;
    int below = 0;
    for (int y = MIDDLE + 6; y <= MIDDLE + 16; ++y)
        above += greenNear(X + 48, y) ? 1 : 0;
    for (int y = MIDDLE - 16; y <= MIDDLE - 6; ++y)
        below += greenNear(X + 48, y) ? 1 : 0;
    EXPECT_GT(above, 0) << "stems down, the tie above";
    EXPECT_EQ(below, 0);
    EXPECT_FALSE(greenNear(X + 100, MIDDLE + 8)) << "it ends at the continuation";
}

} // namespace
