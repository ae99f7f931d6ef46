// SPDX-License-Identifier: GPL-3.0-or-later
// The fingers a score writes: drawn in a column above the right hand's note heads and
// below the left hand's (one slot drawn offscreen and read back), on the wanted keys of
// the piano strip of a real view waiting at a MusicXML song's first chord, and gone from
// both when fingering is switched off.
#include "Chord.h"
#include "GLDrawingTest.h"
#include "GLView.h"
#include "GuiTestSupport.h"
#include "Notation.h"
#include "PianoStrip.h"
#include "ScoreArea.h"
#include "ScoreLayout.h"
#include "ScorePainter.h"
#include "ScoreStartValues.h"
#include "Settings.h"
#include "Song.h"
#include "StartupOptions.h"
#include "StavePlacement.h"
#include "TestSupport.h"
#include "TrackList.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int X = 400;

class FingeringDrawingTest : public CGLDrawingTest
{
protected:
    void TearDown() override { CScoreLayout::setFingeringShown(true); }

    // A whole-note chord E4 (finger 1) and G4 (finger 3) on the upper stave over C3
    // (finger 5) on the lower, drawn as a scroll draws a slot.
    void draw()
    {
        CSlot slot;
        const int notes[3][3] = {{HAND_RIGHT, 64, 1}, {HAND_RIGHT, 67, 3}, {HAND_LEFT, 48, 5}};
        for (const auto &n : notes) {
            CScoreSymbol symbol(SYMBOL_NOTE, n[0], n[1]);
            symbol.setColour(CScoreLayout::noteColour());
            symbol.setValue(0, false);
            symbol.setWritten(-1, 0, n[2]);
            slot.addSymbol(symbol);
        }
        slot.assignHandIndexes();
        CStaveValue value;
        value.set = true;
        value.value = NoteValues::of(Q96_WHOLE);
        slot.setStaveValue(0, value);
        slot.setStaveValue(1, value);

        s_gl->clear();
        CScorePainter painter(nullptr);
        glPushMatrix();
        glTranslatef(X, CScoreLayout::staveCentreY(), 0);
        for (int i = 0; i < slot.length(); ++i) {
            const CScoreSymbol &placed = slot.symbolAt(i);
            painter.drawSymbol(placed, 0, placed.getStavePos().getPosYRelative());
        }
        painter.drawNoteValues(slot, 0.75f);
        glPopMatrix();
        s_gl->finish();
        s_gl->readBack();
    }

    // Pixels of the note colour in rows from y0 to y1 (upwards) about the slot's x.
    static int inked(float y0, float y1)
    {
        int count = 0;
        for (int y = static_cast<int>(y0); y <= static_cast<int>(y1); ++y)
            for (int x = X - 5; x <= X + 5; ++x)
                count += pixelIs(s_gl->pixel(x, y), CScoreLayout::noteColour());
        return count;
    }

    static float headY(int hand, int note)
    {
        CStavePlacement placement;
        placement.setNote(hand, note);
        return placement.getPosY();
    }
};

TEST_F(FingeringDrawingTest, FingersStandAboveTheRightHandAndBelowTheLeftAndGoWhenSwitchedOff)
{
    const float step = CScoreLayout::halfLineSpacing();
    const float top = headY(HAND_RIGHT, 67);
    const float bottom = headY(HAND_LEFT, 48);
    draw();
    // Two fingers over the chord's top head, one under the left hand's head.
    const int first = inked(top + step + 3, top + step + 3 + 10);
    const int second = inked(top + step + 16, top + step + 16 + 10);
    const int lower = inked(bottom - step - 13, bottom - step - 3);
    EXPECT_GT(first, 5);
    EXPECT_GT(second, 5);
    EXPECT_GT(lower, 5);
    EXPECT_EQ(inked(top + step + 30, top + step + 45), 0) << "a third finger where the chord has two";
    EXPECT_EQ(inked(bottom + step + 3, bottom + step + 13), 0) << "the left hand's finger is not above it";

    CScoreLayout::setFingeringShown(false);
    draw();
    EXPECT_EQ(inked(top + step + 3, top + step + 29), 0);
    EXPECT_EQ(inked(bottom - step - 13, bottom - step - 3), 0);
}

// A real view waiting in "Follow you" at the first chord of the fingering score: C4
// with finger 1 in the right hand over C3 with finger 5 in the left.
class FingeringStripTest : public testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        CScoreLayout::resetToStartValues();
        CStavePlacement::setKeySignature(0);
        m_options = startupOptions();
    }
    void TearDown() override
    {
        m_view.reset();
        startupOptions() = m_options;
        pianistPart().reset();
        CScoreLayout::setFingeringShown(true);
    }

    void showWaiting()
    {
        m_view = std::make_unique<CGLView>(nullptr, &m_settings);
        m_song = m_view->getSongObject();
        m_song->prepare(m_view->getScoreObject());
        m_song->trackList()->setSong(m_song);
        m_view->init();
        m_view->setPianoStripShown(true);
        m_song->openSong(QString::fromStdString(sourceDir()) +
                         "/tests/data/musicxml/fingering-dynamics-pedal.musicxml");
        m_song->trackList()->refresh();
        m_song->trackList()->selectRow(m_song->trackList()->defaultRow());
        m_song->chooseMode(MODE_FOLLOW);
        m_song->setPlaying(true);
        m_view->resize(1024, 600);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_song->followState() == 2; }, 5000));
    }

    // Dark pixels in the part of a white key where its finger goes.
    int fingerPixels(const QImage &image, int note) const
    {
        const CPianoStrip *strip = m_view->pianoStrip();
        const float keyHeight = strip->areaHeight() - 8.0f;
        const float centre = strip->keyCentreX(note);
        int n = 0;
        for (float y = keyHeight * 0.6f; y < keyHeight * 0.8f; y += 1)
            for (int x = -3; x <= 3; x++) {
                const QRgb p = image.pixel(qRound(strip->areaX() + centre + x),
                                           image.height() - 1 - qRound(strip->areaY() + y));
                n += qRed(p) + qGreen(p) + qBlue(p) < 120;
            }
        return n;
    }

    TestSettingsFolder m_settingsFolder;
    CSettings m_settings{nullptr};
    CStartupOptions m_options;
    std::unique_ptr<CGLView> m_view;
    CSong *m_song = nullptr;
};

TEST_F(FingeringStripTest, TheWantedKeysCarryTheirFingersUntilFingeringIsSwitchedOff)
{
    showWaiting();
    const CPianoStrip *strip = m_view->pianoStrip();
    QTest::qWait(100);
    EXPECT_EQ(strip->keyFinger(60), 1);
    EXPECT_EQ(strip->keyFinger(48), 5);
    EXPECT_EQ(strip->keyFinger(62), 0);
    QImage image = m_view->grabFramebuffer();
    EXPECT_GT(fingerPixels(image, 60), 5) << "1 on C4";
    EXPECT_GT(fingerPixels(image, 48), 5) << "5 on C3";
    EXPECT_EQ(fingerPixels(image, 62), 0) << "D4 is not wanted";

    CScoreLayout::setFingeringShown(false);
    QTest::qWait(100);
    EXPECT_EQ(strip->keyFinger(60), 0);
    image = m_view->grabFramebuffer();
    EXPECT_EQ(fingerPixels(image, 60), 0);
    EXPECT_EQ(fingerPixels(image, 48), 0);
}

} // namespace
