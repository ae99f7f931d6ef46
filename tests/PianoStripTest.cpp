// SPDX-License-Identifier: GPL-3.0-or-later
// The piano keyboard under the staves, drawn by a real view under Xvfb while a song waits
// in "Follow you" for a known chord, and read back from the framebuffer; and where the
// strip goes in views of different sizes.
#include "PianoStrip.h"

#include "RunSummary.h"

#include "Chord.h"
#include "GLTestContext.h"
#include "GLView.h"
#include "GuiTestSupport.h"
#include "PcKeyboard.h"
#include "ScoreLayout.h"
#include "Settings.h"
#include "SmfBuilder.h"
#include "ScoreArea.h"
#include "Song.h"
#include "SongTestRig.h"
#include "StartupOptions.h"
#include "StavePlacement.h"
#include "TrackList.h"

#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PianoStripLayout, TakesTheRoomUnderTheScoreWithinItsLimits)
{
    struct Case
    {
        int widgetHeight;
        int reserved;
    };
    // The score is 452 high and hangs 5 below the top; 5 are left at the bottom.
    const Case cases[] = {
        {452 + 5 + 6 + 5 + 70, 76}, // the room there is
        {900, CPianoStrip::MAX_HEIGHT + CPianoStrip::GAP},
        {470, CPianoStrip::MIN_HEIGHT + CPianoStrip::GAP}, // from the score's lower margin
    };
    for (const Case &c : cases)
        EXPECT_EQ(CPianoStrip::reservedHeight(c.widgetHeight, 452), c.reserved) << c.widgetHeight;
}

// A song whose first chord (tick 96) is C4 and E4 in the right hand with C3 in the left,
// in a view of 1024 x 600: the score keeps its 452 and the strip its 96 below.
class PianoStripTest : public testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        pianistPart().reset();
        CScoreLayout::resetToStartValues();
        CStavePlacement::setKeySignature(0);
        m_options = startupOptions();
    }
    void TearDown() override
    {
        m_view.reset();
        startupOptions() = m_options;
        pianistPart().reset();
    }

    void showWaiting(bool stripOn = true, int width = 1024, int height = 600)
    {
        m_view = std::make_unique<CGLView>(nullptr, &m_settings);
        m_song = m_view->getSongObject();
        m_song->prepare(m_view->getScoreObject());
        m_song->trackList()->setSong(m_song);
        m_view->init();
        m_view->setPianoStripShown(stripOn);

        SmfBuilder smf(96);
        SongTimeline conductor;
        conductor.tempo(0, 500000).timeSignature(0, 4, 2);
        conductor.writeTo(smf.addTrack());
        SongTimeline part;
        part.chord(96, 0, {48, 60, 64}, 96).note(288, 0, 67, 96).end(600);
        part.writeTo(smf.addTrack());
        const QString path = m_dir.filePath("song.mid");
        ASSERT_TRUE(smf.writeTo(path));
        m_song->openSong(path);
        m_song->trackList()->refresh();
        m_song->trackList()->selectRow(m_song->trackList()->defaultRow());
        m_song->chooseMode(MODE_FOLLOW);
        m_song->setPlaying(true);

        m_view->resize(width, height);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_song->followState() == 2; }, 5000));
    }

    QImage grab()
    {
        QTest::qWait(100); // a few frames
        return m_view->grabFramebuffer();
    }

    // The pixel at strip coordinates (x, y), y upwards from the strip's bottom.
    QRgb at(const QImage &image, float x, float y) const
    {
        const CPianoStrip *strip = m_view->pianoStrip();
        return image.pixel(qRound(strip->areaX() + x), image.height() - 1 - qRound(strip->areaY() + y));
    }
    float keyHeight() const { return m_view->pianoStrip()->areaHeight() - 8.0f; }
    // Low on a white key (clear of the black keys, the middle C mark and the letters),
    // high on a black one.
    QRgb keyColour(const QImage &image, int note) const
    {
        const float y = CPianoStrip::isBlack(note) ? keyHeight() * 0.8f : keyHeight() * 0.55f;
        return at(image, m_view->pianoStrip()->keyCentreX(note), y);
    }
    // Black pixels of a letter near the bottom of a key.
    int letterPixels(const QImage &image, int note) const
    {
        const CPianoStrip *strip = m_view->pianoStrip();
        const float centre = strip->keyCentreX(note);
        const float base = CPianoStrip::isBlack(note) ? keyHeight() * 0.38f : 0.0f;
        int n = 0;
        for (int y = 4; y < 20; y++)
            for (int x = -5; x <= 5; x++) {
                const QRgb p = at(image, centre + x, base + y);
                n += qRed(p) + qGreen(p) + qBlue(p) < 120;
            }
        return n;
    }

    static void expectColour(QRgb pixel, const CColour &colour, const char *what)
    {
        EXPECT_NEAR(qRed(pixel), colour.r * 255, 12) << what;
        EXPECT_NEAR(qGreen(pixel), colour.g * 255, 12) << what;
        EXPECT_NEAR(qBlue(pixel), colour.b * 255, 12) << what;
    }
    static bool notBlack(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) > 30; }

    void press(int note)
    {
        CMidiMessage message;
        message.noteOnEvent(0, 0, note, 80);
        m_song->handlePianistMessage(message);
    }

    QTemporaryDir m_dir;
    TestSettingsFolder m_settingsFolder;
    CSettings m_settings{nullptr};
    CStartupOptions m_options;
    std::unique_ptr<CGLView> m_view;
    CSong *m_song = nullptr;
};

TEST_F(PianoStripTest, TheWantedChordIsLitInTheHandColoursAtItsKeys)
{
    showWaiting();
    const CPianoStrip *strip = m_view->pianoStrip();
    ASSERT_TRUE(strip->isShown());
    EXPECT_EQ(strip->areaHeight(), CPianoStrip::MAX_HEIGHT);
    EXPECT_EQ(strip->areaY() + strip->areaHeight() + CPianoStrip::GAP, CScoreLayout::viewportY());
    EXPECT_EQ(strip->lowestKey(), 21);
    EXPECT_EQ(strip->highestKey(), 108);
    EXPECT_NEAR(strip->keyCentreX(21), 1024.0f / 52 / 2, 0.01f);

    const QImage image = grab();
    expectColour(keyColour(image, 60), CPianoStrip::wantedColour(HAND_RIGHT), "C4");
    expectColour(keyColour(image, 64), CPianoStrip::wantedColour(HAND_RIGHT), "E4");
    expectColour(keyColour(image, 48), CPianoStrip::wantedColour(HAND_LEFT), "C3");
    EXPECT_GT(qRed(keyColour(image, 62)), 220) << "D4 white";
    EXPECT_GT(qBlue(keyColour(image, 62)), 220) << "D4 white";
    EXPECT_LT(qRed(keyColour(image, 61)) + qGreen(keyColour(image, 61)), 80) << "C#4 black";
    // Middle C's mark, grey on its key.
    const QRgb mark = at(image, strip->keyCentreX(60), 22);
    EXPECT_NEAR(qRed(mark), 115, 20);
    EXPECT_NEAR(qGreen(mark), 115, 20);
    // No computer keyboard: no letters.
    EXPECT_EQ(letterPixels(image, 60), 0);
}

TEST_F(PianoStripTest, AStillStripIsPlacedAsItWasDrawnAndRedrawnWhenAKeyChanges)
{
    showWaiting();
    CPianoStrip *strip = m_view->pianoStrip();
    auto stripPixels = [strip](const QImage &image) {
        return image.copy(strip->areaX(), image.height() - strip->areaY() - strip->areaHeight(),
                          strip->areaWidth(), strip->areaHeight());
    };
    const QImage placed = stripPixels(grab()); // frames after the last change: the kept picture
    strip->setShown(false);
    strip->setShown(true); // drawn afresh by the next frame, the grab's own
    const QImage drawn = stripPixels(m_view->grabFramebuffer());
    EXPECT_EQ(placed, drawn);

    press(50);
    const QImage pressed = grab();
    expectColour(keyColour(pressed, 50), CScoreLayout::wrongNoteColour(), "D3 wrong, once pressed");
    EXPECT_NE(stripPixels(pressed), placed);
}

TEST_F(PianoStripTest, HeldKeysArePressedInTheRightOrWrongColour)
{
    showWaiting();
    press(50); // not in the chord
    press(60);
    const QImage image = grab();
    expectColour(keyColour(image, 50), CScoreLayout::wrongNoteColour(), "D3 wrong");
    expectColour(keyColour(image, 60), CScoreLayout::correctNoteColour(), "C4 right");
    expectColour(keyColour(image, 64), CPianoStrip::wantedColour(HAND_RIGHT), "E4 still wanted");
}

TEST_F(PianoStripTest, TheComputerKeyboardShowsItsBandAndTheLettersOfLitKeys)
{
    pianistPart().setNoteRange(CPcKeyboard::LOWEST_NOTE, CPcKeyboard::HIGHEST_NOTE);
    showWaiting();
    press(63); // d#4, "f": wrong
    const CPianoStrip *strip = m_view->pianoStrip();
    ASSERT_TRUE(strip->computerKeyboard());
    EXPECT_EQ(strip->lowestKey(), 21) << "the whole keyboard, with the band on its 18 keys";
    const QImage image = grab();
    EXPECT_GT(letterPixels(image, 60), 5) << "x on C4";
    EXPECT_GT(letterPixels(image, 64), 5) << "v on E4";
    EXPECT_GT(letterPixels(image, 63), 5) << "f on D#4";
    EXPECT_EQ(letterPixels(image, 62), 0) << "D4 is not lit";
    EXPECT_EQ(keyColour(image, 48), keyColour(image, 50)) << "C3 is out of the range: not wanted";
    // The band over the 18 keys, and nothing over the keys beyond it.
    const float bandY = keyHeight() + 4;
    EXPECT_GT(qBlue(at(image, strip->keyCentreX(66), bandY)), 180);
    EXPECT_FALSE(notBlack(at(image, strip->keyCentreX(50), bandY)));
    EXPECT_FALSE(notBlack(at(image, strip->keyCentreX(80), bandY)));
}

TEST_F(PianoStripTest, TheKeyboardRangeLimitsTheKeysShown)
{
    pianistPart().setNoteRange(36, 96); // a 61-key keyboard
    showWaiting();
    EXPECT_EQ(m_view->pianoStrip()->lowestKey(), 36);
    EXPECT_EQ(m_view->pianoStrip()->highestKey(), 96);
    EXPECT_NEAR(m_view->pianoStrip()->keyCentreX(36), 1024.0f / 36 / 2, 0.01f);
}

TEST_F(PianoStripTest, AbsentWhenSwitchedOffAndInTheSmallScreenLayout)
{
    struct Case
    {
        const char *what;
        bool on;
        bool smallScreen;
        int scoreHeight;
    };
    const Case cases[] = {{"switched off", false, false, 452}, {"small screen", true, true, 364}};
    for (const Case &c : cases) {
        startupOptions().smallScreen = c.smallScreen;
        showWaiting(c.on);
        EXPECT_FALSE(m_view->pianoStrip()->isShown()) << c.what;
        EXPECT_EQ(CScoreLayout::viewportHeight(), c.scoreHeight) << c.what; // in score units
        // Without the strip the score takes the height; no white keys at the bottom.
        const QImage image = grab();
        int keys = 0;
        for (int y = image.height() - 40; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++)
                keys += qRed(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200 ? 1 : 0;
        EXPECT_EQ(keys, 0) << c.what;
        m_view.reset();
    }
}

TEST_F(PianoStripTest, SwitchedOnInALowViewItTakesThePartOfTheScoreBelowTheStaves)
{
    showWaiting(true, 1024, 470);
    const CPianoStrip *strip = m_view->pianoStrip();
    ASSERT_TRUE(strip->isShown());
    EXPECT_EQ(strip->areaY(), 0);
    EXPECT_EQ(strip->areaHeight(), CPianoStrip::MIN_HEIGHT);
    // The staves stay where they were: the viewport is only cut at its bottom.
    EXPECT_EQ(CScoreLayout::viewportY() + CScoreLayout::viewportHeight(), 470 - 5);
    EXPECT_FLOAT_EQ(CStavePlacement(HAND_LEFT, 0, 0).getPosY() + (452 - CScoreLayout::viewportHeight()), 112);
}

// Nor does one struck at once after the summary came up: the last chord again, or a
// key a moment late, is not a wish to close it unread.
TEST_F(PianoStripTest, AKeyStruckOnTheMidiKeyboardClosesTheSummaryAKeyStillHeldDoesNot)
{
    showWaiting();
    press(50); // held from before
    CRunRecord run;
    run.when = QDateTime::currentDateTime();
    m_view->showRunSummary(run, nullptr, nullptr, false);
    QTest::qWait(100);
    EXPECT_TRUE(m_view->runSummary()->isShown());
    const QImage shown = grab();
    EXPECT_GT(qBlue(shown.pixel(shown.width() / 2, shown.height() / 2)), 25) << "the panel over the score";
    press(52);
    QTest::qWait(200);
    EXPECT_TRUE(m_view->runSummary()->isShown()) << "closed by a key struck at once";
    QTest::qWait(CGLView::SUMMARY_GUARD_MS);
    press(53);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_view->runSummary()->isShown(); }, 2000));
}

} // namespace

// The strip on its own in an offscreen frame that each step blackens first, to see
// whether the strip's draw put its pixels there: a frame that does not clear the window
// keeps them, so a still strip is drawn only until both buffers hold it.
TEST(PianoStripKeptPicture, AStillStripIsDrawnUntilTheBuffersHoldItAndWhereAFrameClearsThem)
{
    testApplication();
    CScoreLayout::resetToStartValues();
    CGLTestContext gl(1024, 457);
    ASSERT_TRUE(gl.isValid()) << gl.why().toStdString();
    gl.makeCurrent();
    gl.applyViewLayout();
    CPianoStrip strip;
    strip.setShown(true);
    strip.setArea(0, 0, 1024, 96);
    strip.refresh(CNoteChord(), 0, nullptr);
    enum Change { NONE, SHOWN_AGAIN, MOVED };
    struct Frame
    {
        const char *what;
        Change change;
        bool cleared; // the view cleared the whole frame
        bool drawn;
    };
    const Frame frames[] = {
        {"the first picture", NONE, false, true},
        {"the second buffer", NONE, false, true},
        {"both buffers hold it", NONE, false, false},
        {"still", NONE, false, false},
        {"a frame that clears", NONE, true, true},
        {"the next that does not", NONE, false, false},
        {"shown again", SHOWN_AGAIN, false, true},
        {"its second buffer", NONE, false, true},
        {"still again", NONE, false, false},
        {"moved up", MOVED, false, true},
        {"its second buffer at the new place", NONE, false, true},
        {"still at the new place", NONE, false, false},
    };
    int y = 0;
    for (const Frame &frame : frames) {
        if (frame.change == SHOWN_AGAIN) {
            strip.setShown(false);
            strip.setShown(true);
        } else if (frame.change == MOVED) {
            y = 20;
            strip.setArea(0, y, 1024, 96);
        }
        gl.clear();
        strip.draw(1.0, frame.cleared);
        gl.finish();
        gl.readBack();
        // Low on the white key of D4, clear of its front edge.
        const CPixel key = gl.pixel(qRound(strip.keyCentreX(62)), y + 12);
        EXPECT_EQ(key.r > 200 && key.g > 200 && key.b > 200, frame.drawn)
            << frame.what << ": " << key.r << "," << key.g << "," << key.b;
    }
}
