// SPDX-License-Identifier: GPL-3.0-or-later
// What the pianist sees, checked by drawing: the score area draws a frame into an
// offscreen framebuffer laid out as the view lays itself out at 1024 x 452, and the
// pixels are read back.
#include "Chord.h"
#include "GLDrawingTest.h"
#include "MidiMessage.h"
#include "Notation.h"
#include "PlayedNotes.h"
#include "ScoreArea.h"
#include "ScoreLayout.h"
#include "ScoreStartValues.h"
#include "Scroll.h"
#include "Settings.h"
#include "StavePlacement.h"
#include "TestMessages.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int UNITS = 1000;

class ScoreAreaTest : public CGLDrawingTest
{
protected:
    void SetUp() override
    {
        CGLDrawingTest::SetUp();
        if (!ready())
            return;
        m_area = std::make_unique<CScoreArea>(nullptr);
        m_area->reset();
    }

    void TearDown() override
    {
        if (s_gl->isValid())
            s_gl->makeCurrent();
        m_area.reset();
    }

    void insert(std::initializer_list<CMidiMessage> messages)
    {
        for (const CMidiMessage &message : messages)
            m_area->midiEventInsert(message);
    }

    // One frame as the view paints it, read back.
    void frame()
    {
        s_gl->clear();
        m_area->drawScoreHeader();
        m_area->drawScrollArea(true);
        s_gl->finish();
        s_gl->readBack();
    }

    // A horizontal line at integer y may be rasterised on the row below.
    static bool lineAt(int x, int y, const CColour &colour)
    {
        return pixelIs(s_gl->pixel(x, y), colour) || pixelIs(s_gl->pixel(x, y - 1), colour);
    }
    // A vertical line at integer x may be rasterised on the column to its left.
    static bool columnAt(int x, int y, const CColour &colour)
    {
        return pixelIs(s_gl->pixel(x, y), colour) || pixelIs(s_gl->pixel(x - 1, y), colour);
    }
    static bool background(int x, int y)
    {
        return pixelIs(s_gl->pixel(x, y), CScoreLayout::backgroundColour());
    }

    // Where the notes of a slot that many ticks ahead are drawn, at 96 PPQN.
    static int noteX(int ticks) { return static_cast<int>(CScoreLayout::playZoneX() + 0.75f * ticks); }

    std::unique_ptr<CScoreArea> m_area;
};

const int UPPER_LINES[] = {252, 266, 280, 294, 308};
const int LOWER_LINES[] = {84, 98, 112, 126, 140};

TEST_F(ScoreAreaTest, TenStaveLinesInTheStaveColour)
{
    frame();
    EXPECT_FLOAT_EQ(CScoreLayout::playZoneX(), 494.0f);
    for (int x : {100, 900}) { // the fixed left part and the scrolling region
        for (int y : UPPER_LINES) {
            EXPECT_TRUE(lineAt(x, y, CScoreLayout::staveColour())) << x << ", " << y;
            EXPECT_TRUE(background(x, y + 7)) << x << ", " << y + 7;
        }
        for (int y : LOWER_LINES) {
            EXPECT_TRUE(lineAt(x, y, CScoreLayout::staveColour())) << x << ", " << y;
            EXPECT_TRUE(background(x, y + 7)) << x << ", " << y + 7;
        }
    }
    EXPECT_TRUE(background(1010, 280)); // the staves end 20 before the viewport's edge
}

// Right hand C4 on beat 1 and F sharp 4 on beat 2, left hand G2 on beat 3, at 96 PPQN.
void insertSmallPassage(CScoreArea &area)
{
    for (const CMidiMessage &message :
         {noteOn(96, 0, 60), noteOn(96, 0, 66), noteOn(96, 0, 43), meta(96, MSG_END_OF_SONG)})
        area.midiEventInsert(message);
}

TEST_F(ScoreAreaTest, NoteHeadsWithLedgerLinesAndSharpsWhereTimeAndPitchPutThem)
{
    insertSmallPassage(*m_area);
    frame();
    const CColour green = CScoreLayout::noteColour();

    // Middle C, 96 ticks ahead, on its ledger line 42 below the treble middle line.
    const int c4 = noteX(96);
    EXPECT_EQ(c4, 566);
    EXPECT_TRUE(pixelIs(s_gl->pixel(c4, 238), green));
    EXPECT_TRUE(pixelIs(s_gl->pixel(c4 + 5, 242), green));
    EXPECT_TRUE(lineAt(c4 - 11, 238, green)); // the ledger line reaches 12 to either side
    EXPECT_TRUE(lineAt(c4 + 11, 238, green));
    EXPECT_TRUE(background(c4 - 15, 238));
    EXPECT_TRUE(background(c4 + 15, 238));
    EXPECT_TRUE(background(c4, 248)); // nothing between the note and the stave

    // F sharp 4 in the bottom space, its sharp 16 units to the left.
    const int f4 = noteX(192);
    EXPECT_TRUE(pixelIs(s_gl->pixel(f4, 259), green));
    EXPECT_TRUE(columnAt(f4 - 18, 270, green));
    EXPECT_TRUE(columnAt(f4 - 14, 270, green));
    EXPECT_TRUE(background(f4 - 16, 270));
    EXPECT_TRUE(background(f4 - 24, 270));

    // G2 on the bottom line of the bass stave.
    EXPECT_TRUE(pixelIs(s_gl->pixel(noteX(288), 86), green));
}

TEST_F(ScoreAreaTest, HandNotShownIsDim)
{
    insertSmallPassage(*m_area);
    frame();
    m_area->setDisplayHand(HAND_RIGHT);
    frame();
    for (int x : {100, 900}) {
        EXPECT_TRUE(lineAt(x, 280, CScoreLayout::staveColour())) << x;
        EXPECT_TRUE(lineAt(x, 112, CScoreLayout::staveColourDim())) << x;
    }
    EXPECT_TRUE(pixelIs(s_gl->pixel(noteX(96), 238), CScoreLayout::noteColour()));
    EXPECT_TRUE(pixelIs(s_gl->pixel(noteX(288), 86), CScoreLayout::noteColourDim()));
    frame();
    EXPECT_EQ(CScoreLayout::forceCompileRedraw(), 0);
    EXPECT_TRUE(lineAt(100, 112, CScoreLayout::staveColourDim())); // from the rebuilt list
}

TEST_F(ScoreAreaTest, RecolouredNoteTakesTheConductorsColourAndKeepsAGreenSharp)
{
    insertSmallPassage(*m_area);
    frame();
    // The song is at its start and the wanted chord is F sharp, 192 ticks ahead.
    m_area->setPlayedNoteColour(66, CScoreLayout::correctNoteColour(), -192 * UNITS, NO_PIANIST_TIMING);
    frame();
    const int f4 = noteX(192);
    EXPECT_TRUE(pixelIs(s_gl->pixel(f4, 259), CScoreLayout::correctNoteColour()));
    EXPECT_TRUE(columnAt(f4 - 18, 270, CScoreLayout::noteColour()));
    EXPECT_TRUE(pixelIs(s_gl->pixel(noteX(96), 238), CScoreLayout::noteColour()));
}

TEST_F(ScoreAreaTest, SlotIsGoneOnceItPassesTheLeftEdge)
{
    insertSmallPassage(*m_area);
    frame();
    CScroll *scroll = m_area->scroll(0);
    int c4 = -1;
    for (int i = 0; i < scroll->slotCount(); ++i) {
        if (scroll->slotAt(i).getSymbol(0).getNote() == 60)
            c4 = i;
    }
    ASSERT_GE(c4, 0);
    const GLuint list = scroll->slotAt(c4).m_displayListId;
    EXPECT_TRUE(glIsList(list));

    // 521 ticks later middle C would be at 175.25, past 154 + 22.
    m_area->scrollDeltaTime(521 * UNITS);
    frame();
    for (int i = 0; i < scroll->slotCount(); ++i)
        EXPECT_NE(scroll->slotAt(i).getSymbol(0).getNote(), 60);
    EXPECT_FALSE(glIsList(list));
    for (int x = 160; x < 192; ++x)
        EXPECT_FALSE(pixelIs(s_gl->pixel(x, 240), CScoreLayout::noteColour())) << x;
    EXPECT_TRUE(pixelIs(s_gl->pixel(noteX(192 - 521), 259), CScoreLayout::noteColour()));
}

TEST_F(ScoreAreaTest, EveryQueuedSlotIsDrawnHoweverLongTheChain)
{
    // A note every 12 ticks: more slots on the screen than a GL nests list calls.
    for (int i = 0; i < 200; ++i)
        m_area->midiEventInsert(noteOn(12, 0, 72 + (i % 2) * 2));
    m_area->midiEventInsert(meta(12, MSG_END_OF_SONG));
    frame();
    m_area->scrollDeltaTime(400 * UNITS);
    frame();
    CScroll *scroll = m_area->scroll(0);
    ASSERT_GT(scroll->slotCount(), 90);
    long long ticks = scroll->deltaTail() / UNITS;
    int lastNoteX = 0;
    for (int i = 0; i < scroll->slotCount(); ++i) {
        ticks += scroll->slotAt(i).getDeltaTime();
        if (scroll->slotAt(i).getSymbolType(0) == SYMBOL_NOTE)
            lastNoteX = noteX(static_cast<int>(ticks));
    }
    EXPECT_GT(lastNoteX, 950);
    const bool high = pixelIs(s_gl->pixel(lastNoteX, 294), CScoreLayout::noteColour()) ||
                      pixelIs(s_gl->pixel(lastNoteX, 301), CScoreLayout::noteColour());
    EXPECT_TRUE(high) << "the rightmost note at " << lastNoteX << " is missing";
}

TEST_F(ScoreAreaTest, ListsFirstNeededAtDrawingTimeAreMadeThen)
{
    // Built, fed and coloured while no context is current, as in a timer tick.
    m_area.reset();
    s_gl->doneCurrent();
    m_area = std::make_unique<CScoreArea>(nullptr);
    m_area->reset();
    insertSmallPassage(*m_area);
    m_area->drawScrollingSymbols(false);
    m_area->setPlayedNoteColour(60, CScoreLayout::correctNoteColour(), -96 * UNITS, NO_PIANIST_TIMING);
    EXPECT_EQ(m_area->scroll(0)->displayListCount(), 0);

    s_gl->makeCurrent();
    frame();
    EXPECT_TRUE(lineAt(100, 280, CScoreLayout::staveColour()));
    EXPECT_TRUE(lineAt(900, 112, CScoreLayout::staveColour()));
    EXPECT_TRUE(pixelIs(s_gl->pixel(noteX(96), 238), CScoreLayout::correctNoteColour()));
    EXPECT_TRUE(pixelIs(s_gl->pixel(noteX(192), 259), CScoreLayout::noteColour()));
    EXPECT_EQ(m_area->scroll(0)->displayListCount(), m_area->scroll(0)->slotCount());
}

TEST_F(ScoreAreaTest, HeaderIsBuiltOnTwoFramesThenReplayed)
{
    EXPECT_EQ(CScoreLayout::forceCompileRedraw(), 2);
    frame();
    EXPECT_EQ(CScoreLayout::forceCompileRedraw(), 1);
    frame();
    EXPECT_EQ(CScoreLayout::forceCompileRedraw(), 0);
    frame();
    EXPECT_EQ(CScoreLayout::forceCompileRedraw(), 0);
    EXPECT_TRUE(lineAt(100, 308, CScoreLayout::staveColour()));

    // Three sharps right after the clef: upper offsets 4, 1, 5 and lower 2, -1, 3 at x 65, 76, 87.
    CStavePlacement::setKeySignature(3);
    frame();
    const int upper[] = {308, 287, 315};
    const int lower[] = {126, 105, 133};
    for (int i = 0; i < 3; ++i) {
        const int x = 65 + 11 * i;
        EXPECT_TRUE(columnAt(x - 2, upper[i] + 10, CScoreLayout::noteColour())) << i;
        EXPECT_TRUE(columnAt(x - 2, lower[i] + 10, CScoreLayout::noteColour())) << i;
    }
    EXPECT_TRUE(background(96, 304)); // no fourth sharp
    // The time signature follows the three signs.
    EXPECT_EQ(CScoreLayout::timeSignatureX(3), 65 + 33 + 2);
    EXPECT_EQ(CScoreLayout::timeSignatureX(0), 65);
    EXPECT_EQ(CScoreLayout::timeSignatureX(-9), 65 + 77 + 2);
}

TEST_F(ScoreAreaTest, ActiveChannelAndInputSpace)
{
    EXPECT_EQ(m_area->midiEventSpace(), 1000);
    insertSmallPassage(*m_area);
    EXPECT_EQ(m_area->midiEventSpace(), 993); // four messages and three chord markers
    frame();
    EXPECT_GT(m_area->scroll(0)->displayListCount(), 0);

    m_area->setActiveChannel(3);
    m_area->setActiveChannel(3);
    m_area->setActiveChannel(16);
    EXPECT_EQ(m_area->activeChannel(), 3);
    EXPECT_FALSE(m_area->scroll(0)->isShown());
    EXPECT_EQ(m_area->scroll(0)->displayListCount(), 0);
    EXPECT_TRUE(m_area->scroll(3)->isShown());
    frame();
    EXPECT_TRUE(background(noteX(96), 238)); // channel 3 has no notes
    m_area->setActiveChannel(0);
    frame();
    EXPECT_TRUE(pixelIs(s_gl->pixel(noteX(96), 238), CScoreLayout::noteColour()));
}

TEST_F(ScoreAreaTest, SymbolWithoutADrawingIsLoggedAndSkipped)
{
    s_gl->clear();
    testing::internal::CaptureStdout();
    m_area->drawSymbol(CScoreSymbol(SYMBOL_END_OF_SONG, HAND_BOTH, 0), 500.0f, 200.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Debug: ERROR drawSymbol unhandle symbol\n");
    s_gl->finish();
    s_gl->readBack();
    for (int x = 480; x < 520; ++x)
        EXPECT_TRUE(background(x, 200)) << x;
}

// One frame of a real two-hand passage, saved for a person to look at.
TEST_F(ScoreAreaTest, TwoHandPassageFrameIsSavedAsAPicture)
{
    QTemporaryDir config; // the note-names switch goes to a store of the test's own
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    CSettings settings(nullptr);
    settings.setNoteNames(true);
    m_area.reset();
    m_area = std::make_unique<CScoreArea>(&settings);
    m_area->reset();
    CStavePlacement::setKeySignature(1);

    // The opening of the "Ode to Joy" in G major, quarter notes at 96 PPQN, with the
    // left hand in half-note chords (a C sharp and an F natural for the signs).
    struct Note
    {
        int tick;
        int note;
    };
    // clang-format off
    const Note notes[] = {
        {0, 71}, {0, 43}, {0, 50}, {96, 71}, {192, 72}, {192, 43}, {192, 55}, {288, 74},
        {384, 74}, {384, 50}, {384, 54}, {384, 57}, {480, 72}, {576, 71}, {576, 45}, {576, 49}, {576, 52},
        {672, 69}, {768, 67}, {768, 48}, {768, 52}, {768, 55}, {864, 67}, {960, 69}, {960, 50}, {960, 53},
        {1056, 71}, {1152, 71}, {1152, 43}, {1152, 47}, {1296, 69}, {1344, 69}, {1344, 38},
        {1536, 71}, {1536, 43}, {1536, 50}, {1632, 71}, {1728, 72}, {1824, 74},
    };
    // clang-format on
    int previous = 0;
    for (const Note &n : notes) {
        m_area->midiEventInsert(noteOn(n.tick - previous, 0, n.note));
        previous = n.tick;
    }
    m_area->midiEventInsert(meta(192, MSG_END_OF_SONG));
    frame();

    // The pianist has played the first bar and a half: early, on time, late, one missed.
    const int played[][3] = {{0, 71, -8}, {96, 71, 0}, {192, 72, 10}, {288, 74, 4}};
    int now = 0;
    for (const auto &p : played) {
        m_area->scrollDeltaTime((p[0] - now) * UNITS);
        now = p[0];
        m_area->drawScrollingSymbols(false);
        m_area->setPlayedNoteColour(p[1], CScoreLayout::correctNoteColour(), 0, p[2] * UNITS);
    }
    m_area->scrollDeltaTime((384 - now) * UNITS);
    m_area->drawScrollingSymbols(false);
    m_area->setPlayedNoteColour(74, CScoreLayout::pendingNoteColour(), 0, NO_PIANIST_TIMING);
    m_area->getPlayedNotes()->addNote(HAND_RIGHT, 74, true);
    m_area->getPlayedNotes()->addNote(HAND_LEFT, 51, false);
    m_area->scrollDeltaTime(10 * UNITS);
    frame();
    frame();

    QDir().mkpath("artefacts");
    const QString path = QDir::current().absoluteFilePath("artefacts/ScoreFrame.png");
    EXPECT_TRUE(s_gl->image().save(path)) << path.toStdString();
    std::printf("Score frame saved as %s\n", qPrintable(path));
    // The held right note as a bar ending at the play zone, the wanted one in the zone.
    EXPECT_TRUE(lineAt(noteX(0) - 20, 294, CScoreLayout::correctNoteColour()));
    EXPECT_TRUE(pixelIs(s_gl->pixel(noteX(-10), 298), CScoreLayout::pendingNoteColour()));
}

} // namespace

TEST_F(ScoreAreaTest, TheRepeatedBarsAreMarkedOnTheirBarLinesAlsoAfterTheyChange)
{
    // A note after bar line 1, so that the bar line is made.
    insert({noteOn(96, 0, 60), noteOn(404, 0, 62), meta(96, MSG_END_OF_SONG)});
    // Bar line 1, 30 ticks before its bar and drawn 20 early, 15 to the right of its slot.
    const int barLine = noteX(384 - 30 - 20) + 15;
    const int between = 196; // between the staves, where an ordinary bar line is not drawn
    const int onStave = 287; // on the upper stave, between two of its lines
    frame();
    EXPECT_TRUE(background(barLine, between));
    EXPECT_TRUE(columnAt(barLine, onStave, CScoreLayout::noteColour()));

    CScoreLayout::setLoopBars(1, 3);
    m_area->refreshScroll();
    frame();
    EXPECT_TRUE(columnAt(barLine, between, CScoreLayout::loopMarkColour()));
    EXPECT_TRUE(columnAt(barLine, onStave, CScoreLayout::loopMarkColour()));

    CScoreLayout::setLoopBars(-1, -1);
    m_area->refreshScroll();
    frame();
    EXPECT_TRUE(background(barLine, between));
    EXPECT_TRUE(columnAt(barLine, onStave, CScoreLayout::noteColour()));
}
