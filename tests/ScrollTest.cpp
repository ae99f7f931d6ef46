// SPDX-License-Identifier: GPL-3.0-or-later
// The scroll's time bookkeeping, without drawing: no GL context is current here, so a
// shown scroll keeps its compiling for later and a hidden one never compiles.
#include "Chord.h"
#include "MidiMessage.h"
#include "Notation.h"
#include "ScoreLayout.h"
#include "ScoreStartValues.h"
#include "Scroll.h"
#include "SmfResolution.h"
#include "StavePlacement.h"
#include "TestMessages.h"

#include <gtest/gtest.h>

namespace {

constexpr int UNITS = 1000; // milliticks per tick

class ScrollTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetScoreStartValues();
        // A view 800 wide: staves end at 780, play zone at 404.4.
        CScoreLayout::setStaveEndX(780.0f);
        CScoreLayout::setStaveCentreY(196.0f);
        m_scroll.setChannel(0);
        m_scroll.reset();
    }

    void insert(std::initializer_list<CMidiMessage> messages)
    {
        for (const CMidiMessage &message : messages)
            m_scroll.midiEventInsert(message);
    }

    void advance(int ticks)
    {
        m_scroll.scrollDeltaTime(ticks * UNITS);
        m_scroll.drawScrollingSymbols(false);
    }

    // Queue index of the note slot holding this note, or -1.
    int slotOfNote(int note)
    {
        for (int i = 0; i < m_scroll.slotCount(); ++i) {
            const CSlotDisplayList slot = m_scroll.slotAt(i);
            for (int j = 0; j < slot.length(); ++j) {
                if (slot.getSymbolType(j) == SYMBOL_NOTE && slot.getSymbol(j).getNote() == note)
                    return i;
            }
        }
        return -1;
    }

    CColour colourOf(int note)
    {
        const CSlotDisplayList slot = m_scroll.slotAt(slotOfNote(note));
        for (int j = 0; j < slot.length(); ++j) {
            if (slot.getSymbol(j).getNote() == note)
                return slot.getSymbol(j).getColour();
        }
        return CColour();
    }

    CScroll m_scroll{0, nullptr};
};

TEST_F(ScrollTest, SlotEntersOnceItsNotesFitInsideTheStaves)
{
    EXPECT_FLOAT_EQ(m_scroll.pxPerTick(), 0.75f); // 72 units per quarter note at 96 PPQN
    insert({noteOn(500, 0, 60), endOfSong(100)});
    m_scroll.drawScrollingSymbols(false);
    // 404.4 + 500 x 0.75 = 779.4: more than 14 inside 780 is needed.
    EXPECT_EQ(slotOfNote(60), -1);
    const int markers = m_scroll.slotCount();
    EXPECT_GT(markers, 0); // the beat markers before it are in

    advance(17); // 483 ticks ahead: 766.65
    EXPECT_EQ(slotOfNote(60), -1);
    advance(1); // 482 ahead: 765.9
    EXPECT_EQ(slotOfNote(60), markers);
    EXPECT_EQ(m_scroll.deltaHead(), 482 * UNITS);
}

TEST_F(ScrollTest, SlotLeavesWhenItsNotesOrItsEarlyMarkReachTheLeftEdge)
{
    insert({noteOn(0, 0, 60), noteOn(400, 0, 62), endOfSong(100)});
    m_scroll.drawScrollingSymbols(false);
    ASSERT_EQ(slotOfNote(60), 0);
    // 404.4 - 304 x 0.75 = 176.4 is still right of 154 + 22.
    advance(304);
    EXPECT_EQ(slotOfNote(60), 0);
    advance(1);
    EXPECT_EQ(slotOfNote(60), -1);
    EXPECT_EQ(m_scroll.deltaTail(), -305 * UNITS);

    // An early mark 20 ticks (15 units) left of its note takes the slot away sooner.
    m_scroll.reset();
    insert({noteOn(0, 0, 60), noteOn(400, 0, 62), endOfSong(100)});
    m_scroll.drawScrollingSymbols(false);
    m_scroll.setPlayedNoteColour(60, CScoreLayout::correctNoteColour(), 0, -20 * UNITS);
    EXPECT_EQ(m_scroll.slotAt(0).getMinPianistTiming(), -20);
    advance(284);
    EXPECT_EQ(slotOfNote(60), 0);
    advance(1);
    EXPECT_EQ(slotOfNote(60), -1);
}

TEST_F(ScrollTest, ColourGoesToTheWantedSlotAndLateColoursStayThere)
{
    insert({noteOn(0, 0, 60), noteOn(200, 0, 62), noteOn(200, 0, 64), endOfSong(100)});
    m_scroll.drawScrollingSymbols(false);
    ASSERT_NE(slotOfNote(64), -1);

    m_scroll.setPlayedNoteColour(60, CScoreLayout::correctNoteColour(), 0, NO_PIANIST_TIMING);
    EXPECT_EQ(colourOf(60), CScoreLayout::correctNoteColour());
    EXPECT_EQ(m_scroll.wantedSlotIndex(), 0);

    // The song is 150 ticks on and the wanted chord (62) lies 50 ticks ahead.
    advance(150);
    m_scroll.setPlayedNoteColour(62, CScoreLayout::correctNoteColour(), -50 * UNITS, NO_PIANIST_TIMING);
    EXPECT_EQ(colourOf(62), CScoreLayout::correctNoteColour());
    const int wanted = m_scroll.wantedSlotIndex();
    EXPECT_EQ(wanted, slotOfNote(62));

    // The conductor has moved on to the chord at 400, but a late right note still goes
    // to the slot that was being coloured.
    advance(100);
    m_scroll.setPlayedNoteColour(62, CScoreLayout::lateCorrectNoteColour(), -150 * UNITS, NO_PIANIST_TIMING);
    EXPECT_EQ(colourOf(62), CScoreLayout::lateCorrectNoteColour());
    EXPECT_EQ(m_scroll.wantedSlotIndex(), wanted);
    m_scroll.setPlayedNoteColour(64, CScoreLayout::pendingNoteColour(), -150 * UNITS, NO_PIANIST_TIMING);
    EXPECT_EQ(colourOf(64), CScoreLayout::pendingNoteColour());
    EXPECT_EQ(m_scroll.wantedSlotIndex(), slotOfNote(64));
}

TEST_F(ScrollTest, RecolouringOfATransposedScrollFindsTheWrittenNote)
{
    insert({noteOn(0, 0, 60), noteOn(0, 0, 64), endOfSong(100)});
    m_scroll.drawScrollingSymbols(false);
    m_scroll.transpose(-12);
    m_scroll.setPlayedNoteColour(48, CScoreLayout::correctNoteColour(), 0, 10 * UNITS);
    EXPECT_EQ(colourOf(60), CScoreLayout::correctNoteColour());
    EXPECT_EQ(colourOf(64), CScoreLayout::noteColour());
    const CSlotDisplayList slot = m_scroll.slotAt(slotOfNote(60));
    EXPECT_EQ(slot.getSymbol(0).getNote(), 60); // stored slots keep what is written
    EXPECT_EQ(slot.getSymbol(0).getPianistTiming(), 10);
}

TEST_F(ScrollTest, HiddenScrollKeepsTimeWithoutDisplayLists)
{
    EXPECT_FALSE(m_scroll.isShown());
    insert({noteOn(0, 0, 60), noteOn(100, 0, 62), endOfSong(100)});
    m_scroll.drawScrollingSymbols(true);
    EXPECT_GT(m_scroll.slotCount(), 2);
    EXPECT_EQ(m_scroll.displayListCount(), 0);
    advance(400);
    EXPECT_EQ(slotOfNote(60), -1);
    EXPECT_NE(slotOfNote(62), -1); // 300 ticks past: 179.4, not yet at the edge

    m_scroll.reset();
    EXPECT_EQ(m_scroll.slotCount(), 0);
    EXPECT_EQ(m_scroll.deltaHead(), 0);
    EXPECT_EQ(m_scroll.deltaTail(), 0);
    EXPECT_EQ(m_scroll.wantedSlotIndex(), 0);
}

TEST_F(ScrollTest, QuarterNoteSpansSeventyTwoUnitsAtAnyResolution)
{
    usePpqn(480);
    m_scroll.reset();
    EXPECT_FLOAT_EQ(m_scroll.pxPerTick(), 0.15f);
    // A note 2000 ticks ahead is at 404.4 + 300, inside; 2500 ahead (779.4) waits.
    insert({noteOn(2000, 0, 60), noteOn(500, 0, 62), endOfSong(480)});
    m_scroll.drawScrollingSymbols(false);
    EXPECT_NE(slotOfNote(60), -1);
    EXPECT_EQ(slotOfNote(62), -1);
    // The pianist's timing is kept in 96ths of a quarter note: 240 ticks late is 48.
    m_scroll.setPlayedNoteColour(60, CScoreLayout::correctNoteColour(), -2000 * UNITS, 240 * UNITS);
    EXPECT_EQ(m_scroll.slotAt(slotOfNote(60)).getSymbol(0).getPianistTiming(), 48);
    usePpqn(96);
}

TEST(ScrollStartTest, ScaleIsOneUntilTheFirstResetAndTheHandIsReset)
{
    CScoreLayout::setDisplayHand(HAND_LEFT);
    CScoreLayout::setForceCompileRedraw(0);
    CScroll scroll(5, nullptr);
    EXPECT_FLOAT_EQ(scroll.pxPerTick(), 1.0f);
    EXPECT_EQ(CScoreLayout::displayHand(), HAND_BOTH);
    EXPECT_EQ(CScoreLayout::forceCompileRedraw(), 2);
    scroll.reset();
    EXPECT_FLOAT_EQ(scroll.pxPerTick(), 0.75f);
}

} // namespace
