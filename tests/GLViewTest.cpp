// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLView.h"

#include "Chord.h"
#include "GuiTestSupport.h"
#include "ScoreLayout.h"
#include "Settings.h"
#include "SmfBuilder.h"
#include "ScoreArea.h"
#include "Song.h"
#include "StartupOptions.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace {

struct GeometryCase
{
    const char *name;
    int width;
    int height;
    bool smallScreen;
    int viewportWidth;
    int viewportHeight;
    int viewportY;
    float scale;
    float staveEndX;
    float staveCentreY;
    int titleHeight;
    int wantedHeight;
};

} // namespace

// The viewport hangs 5 pixels below the widget's top edge and takes its whole width;
// the score's units grow with the height as long as 640 of them remain across, so the
// staves fill the view. The staves are placed inside it in units.
TEST(GLViewGeometry, ViewportAndStavesFollowTheWidgetSize)
{
    const float tall = 755.0f / 452; // the score's view at 2700 x 1700 on a screen of scale 2
    const GeometryCase cases[] = {
        {"800 x 600: as wide as 640 units allow", 800, 600, false, 800, 565, 30, 1.25f, 620, 196, 60, 452},
        {"exactly the score", 1024, 452, false, 1024, 452, -5, 1, 1004, 196, 60, 452},
        {"1300 x 600: as high as it is", 1300, 600, false, 1300, 595, 0, 595.0f / 452,
         1300 / (595.0f / 452) - 20, 196, 60, 452},
        {"1100 x 760", 1100, 760, false, 1100, 755, 0, tall, 1100 / tall - 20, 196, 60, 452},
        {"huge", 4000, 3000, false, 4000, 1130, 1865, 2.5f, 1580, 196, 60, 452},
        {"300 high", 800, 300, false, 800, 300, -5, 1, 780, 44, 60, 452},
        {"small screen", 800, 600, true, 800, 364, 231, 1, 780, 172, 20, 364},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CViewGeometry g = CViewGeometry::forSize(c.width, c.height, c.smallScreen);
        EXPECT_EQ(g.viewportX, 0);
        EXPECT_EQ(g.viewportWidth, c.viewportWidth);
        EXPECT_EQ(g.viewportHeight, c.viewportHeight);
        EXPECT_EQ(g.viewportY, c.viewportY);
        EXPECT_NEAR(g.scale, c.scale, 1e-4);
        EXPECT_NEAR(g.staveEndX, c.staveEndX, 0.01);
        EXPECT_NEAR(g.staveCentreY, c.staveCentreY, 0.01);
        EXPECT_EQ(g.titleHeight, c.titleHeight);
        EXPECT_EQ(g.wantedHeight, c.wantedHeight);
        EXPECT_EQ(g.staveGap, c.smallScreen ? 120 : 168);
    }
}

// ---- The view's own overlays, drawn under Xvfb and read back from its framebuffer ----

namespace {

// A view of its own with a song prepared, 1024 x 457: the viewport fills the widget
// but for the 5 pixels above it, so a score y maps to image row 456 - y.
class GLViewFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        pianistPart().reset();
        CScoreLayout::resetToStartValues();
        m_options = startupOptions();
    }
    void TearDown() override
    {
        m_view.reset();
        startupOptions() = m_options;
    }

    QImage showAndGrab(int mode, int width = 1024, int height = 457)
    {
        m_view = std::make_unique<CGLView>(nullptr, &m_settings);
        CSong *song = m_view->getSongObject();
        song->prepare(m_view->getScoreObject());
        m_view->init();
        song->chooseMode(mode);
        m_view->resize(width, height);
        m_view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        QTest::qWait(200); // a few frames of the view's timer
        return m_view->grabFramebuffer();
    }

    static int row(const QImage &image, int scoreY) { return image.height() - 1 - scoreY; }

    static bool white(QRgb p) { return qRed(p) > 180 && qGreen(p) > 180 && qBlue(p) > 180; }
    // The note colour (0.1, 0.9, 0.1), not the stave lines' (0.1, 0.7, 0.1).
    static bool noteGreen(QRgb p) { return qGreen(p) > 210 && qRed(p) < 100 && qBlue(p) < 100; }
    static bool notBlack(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) > 30; }

    TestSettingsFolder m_settingsFolder;
    CSettings m_settings{nullptr};
    CStartupOptions m_options;
    std::unique_ptr<CGLView> m_view;
};

} // namespace

// Fault mended: the bar showed 52 % before anything was played, the rating's starting
// value. It stays empty, with no number beside it, until a chord is judged.
TEST_F(GLViewFrameTest, TitleAccuracyBarBarNumberAndTimeSignatureAreDrawn)
{
    const QImage image = showAndGrab(MODE_FOLLOW);
    ASSERT_EQ(image.size(), QSize(1024, 457));
    // The bar at y = 452 - 14: an empty white outline, and no number beside it.
    EXPECT_FALSE(notBlack(image.pixel(200, row(image, 438))));
    EXPECT_GT(countPixels(image, QRect(250, row(image, 443), 100, 3), white), 90) << "the outline";
    EXPECT_EQ(countPixels(image, QRect(486, row(image, 448), 90, 16), notBlack), 0) << "no number";
    // "Accuracy:", "Song: " and "Bar: 1" at x = 30 in the title band and below it.
    EXPECT_GT(countPixels(image, QRect(30, row(image, 448), 80, 14), white), 20) << "Accuracy:";
    EXPECT_GT(countPixels(image, QRect(30, row(image, 410), 60, 14), white), 20) << "Song:";
    EXPECT_GT(countPixels(image, QRect(30, row(image, 372), 60, 14), white), 20) << "Bar:";
    // 4 over 4 (no time signature yet) at x = 65 on both staves, in the note colour.
    EXPECT_GT(countPixels(image, QRect(65, row(image, 305), 20, 50), noteGreen), 40) << "upper stave";
    EXPECT_GT(countPixels(image, QRect(65, row(image, 137), 20, 50), noteGreen), 40) << "lower stave";

    // A chord judged: half full of the rating's colour (0.54 after its first steps,
    // colour 1.0, 0.6, 0.4), black beyond, and the number beside it.
    CSong *song = m_view->getSongObject();
    song->rating().addGood(3);
    song->addEventBits(EVENT_ACCURACY);
    QTest::qWait(200);
    const QImage judged = m_view->grabFramebuffer();
    const QRgb filled = judged.pixel(200, row(judged, 438));
    EXPECT_GT(qRed(filled), 230);
    EXPECT_NEAR(qGreen(filled), 153, 20);
    EXPECT_NEAR(qBlue(filled), 102, 20);
    EXPECT_FALSE(notBlack(judged.pixel(400, row(judged, 438))));
    EXPECT_GT(countPixels(judged, QRect(486, row(judged, 448), 90, 16), white), 10) << "the number";
}

// Fault mended: in a view narrower than 580 units (the window at 800 pixels) the number
// stood at its fixed place beyond the right edge. The bar shortens to keep it in sight.
TEST_F(GLViewFrameTest, ANarrowViewKeepsTheAccuracyNumberInSight)
{
    showAndGrab(MODE_FOLLOW, 520, 457);
    CSong *song = m_view->getSongObject();
    song->rating().addGood(3);
    song->addEventBits(EVENT_ACCURACY);
    QTest::qWait(200);
    const QImage judged = m_view->grabFramebuffer();
    ASSERT_EQ(judged.width(), 520);
    // The bar ends at 520 - 100 units, its number after it, whole, before the edge.
    EXPECT_GT(countPixels(judged, QRect(380, row(judged, 443), 30, 3), white), 25) << "the outline";
    EXPECT_GT(countPixels(judged, QRect(419, row(judged, 440), 3, 5), white), 4) << "its right end";
    EXPECT_GT(countPixels(judged, QRect(426, row(judged, 448), 80, 16), white), 10) << "the number";
    EXPECT_EQ(countPixels(judged, QRect(510, row(judged, 448), 10, 16), white), 0) << "not cut at the edge";
}

TEST_F(GLViewFrameTest, ListenDrawsNeitherTheAccuracyLabelNorTheBar)
{
    const QImage image = showAndGrab(MODE_LISTEN);
    EXPECT_EQ(countPixels(image, QRect(30, row(image, 448), 460, 16), notBlack), 0);
    EXPECT_GT(countPixels(image, QRect(30, row(image, 410), 60, 14), white), 20) << "the title stays";
}

TEST_F(GLViewFrameTest, QuickStartDrawsNoTexts)
{
    startupOptions().quickStart = true;
    const QImage image = showAndGrab(MODE_LISTEN);
    EXPECT_EQ(countPixels(image, QRect(0, 0, 1024, row(image, 360)), white), 0) << "no title, no bar number";
    EXPECT_EQ(countPixels(image, QRect(60, row(image, 305), 28, 50), noteGreen), 0) << "no time signature";
}

TEST_F(GLViewFrameTest, TheSmallScreenLayoutHasNoTitle)
{
    startupOptions().smallScreen = true;
    // 369 high: the 364 of the small layout and the 5 above it.
    const QImage image = showAndGrab(MODE_LISTEN, 1024, 369);
    EXPECT_EQ(countPixels(image, QRect(0, 5, 1024, 20), white), 0) << "no \"Song: \" line";
    // The bar number at 364 - 20 - 34 = 310.
    EXPECT_GT(countPixels(image, QRect(30, row(image, 324), 60, 14), white), 20);
}

TEST_F(GLViewFrameTest, AWiderAndTallerWidgetIsFilledByLargerStaves)
{
    const QImage image = showAndGrab(MODE_FOLLOW, 1300, 600);
    const float scale = 595.0f / 452;
    EXPECT_EQ(CScoreLayout::viewportWidth(), qRound(1300 / scale)); // in units
    // The upper stave's middle line, 280 units up, is 280 scaled pixels above the
    // viewport's bottom (the widget's bottom): it reaches close to the right edge.
    const int middleRow = 599 - qRound(280 * scale);
    auto staveAt = [&](int x) {
        for (int y = middleRow - 1; y <= middleRow + 1; ++y)
            if (notBlack(image.pixel(x, y)))
                return true;
        return false;
    };
    EXPECT_TRUE(staveAt(1250));
    EXPECT_TRUE(staveAt(200));
    EXPECT_FALSE(staveAt(1295)) << "the staves end 20 units before the edge";
    // The stave lines lie 14 units apart: 18 pixels here.
    const int nextLine = middleRow - qRound(14 * scale);
    EXPECT_TRUE(notBlack(image.pixel(1100, nextLine)) || notBlack(image.pixel(1100, nextLine + 1)) ||
                notBlack(image.pixel(1100, nextLine - 1)));
}

// A still picture costs nothing: stopped, with nothing held and no input, no frame is
// drawn; playing draws on the timer, and a key the pianist presses is answered by a few
// frames before the view rests again.
TEST_F(GLViewFrameTest, OnlyAChangingPictureIsDrawn)
{
    showAndGrab(MODE_FOLLOW);
    auto settled = [&] {
        const int before = m_view->framesDrawn();
        QTest::qWait(400);
        return m_view->framesDrawn() == before;
    };
    ASSERT_TRUE(waitFor(settled));

    CSong *song = m_view->getSongObject();
    QTemporaryDir dir;
    const QString path = dir.filePath("scale.mid");
    SmfBuilder smf(96);
    SmfTrackBuilder &track = smf.addTrack();
    for (int i = 0; i < 64; ++i)
        track.noteOn(0, 0, 60 + i % 12, 80).noteOff(96, 0, 60 + i % 12);
    track.endOfTrack();
    ASSERT_TRUE(smf.writeTo(path));
    song->openSong(path);
    ASSERT_TRUE(waitFor(settled));
    song->setPlaying(true);
    int before = m_view->framesDrawn();
    EXPECT_TRUE(waitFor([&] { return m_view->framesDrawn() >= before + 5; }));
    song->setPlaying(false);
    EXPECT_TRUE(waitFor(settled));

    before = m_view->framesDrawn();
    QTest::keyClick(m_view.get(), Qt::Key_Shift);
    EXPECT_TRUE(waitFor([&] { return m_view->framesDrawn() > before; }));
    EXPECT_TRUE(waitFor(settled));
}

// ---- The song's clock, through the view's own timer and input wake-ups ----

namespace {

// One step of the song now, through the MIDI input's wake-up, as a key on the keyboard
// would cause it.
void stepThroughWakeUp(int descriptor)
{
    const std::uint64_t one = 1;
    ASSERT_EQ(write(descriptor, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    QCoreApplication::processEvents();
}

} // namespace

// Fault mended: each step of the song threw away the fraction of a millisecond it had
// measured, so the more often the view was woken (ticks, paints, MIDI input) the slower
// the song ran; and a quarter note lasted 96 % of the file's tempo. Now a song at 120 bpm
// keeps the wall clock's time however the steps fall: woken every few hundred
// microseconds, with the user-interface thread busy now and then.
TEST_F(GLViewFrameTest, TheSongKeepsTheWallClocksTimeHoweverOftenTheViewIsWoken)
{
    m_view = std::make_unique<CGLView>(nullptr, &m_settings);
    CSong *song = m_view->getSongObject();
    song->prepare(m_view->getScoreObject());
    m_view->init();
    const int wake = song->inputWakeDescriptor();
    ASSERT_GE(wake, 0);

    QTemporaryDir dir;
    const QString path = dir.filePath("clock.mid");
    SmfBuilder smf(480);
    SmfTrackBuilder &track = smf.addTrack();
    track.tempo(0, 500000).timeSignature(0, 4, 2);
    for (int i = 0; i < 64; ++i)
        track.noteOn(0, 0, 60 + i % 12, 80).noteOff(480, 0, 60 + i % 12);
    track.endOfTrack();
    ASSERT_TRUE(smf.writeTo(path));
    song->openSong(path);
    song->chooseMode(MODE_LISTEN);
    QTest::qWait(100); // read ahead while stopped

    struct Case
    {
        const char *name;
        int wakeEveryUs; // 0: the timer alone
        bool busy;       // the thread kept busy 3 ms in every 5
    };
    const Case cases[] = {
        {"the timer alone", 0, false},
        {"woken every 300 us", 300, false},
        {"woken every 300 us, busy", 300, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        song->rewind();
        QTest::qWait(50);
        std::atomic<bool> running{true};
        std::thread waker([&] {
            const std::uint64_t one = 1;
            while (c.wakeEveryUs > 0 && running) {
                [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
                std::this_thread::sleep_for(std::chrono::microseconds(c.wakeEveryUs));
            }
        });
        QTimer busy;
        QObject::connect(&busy, &QTimer::timeout, [] {
            QElapsedTimer spin;
            spin.start();
            while (spin.nsecsElapsed() < 3000000) {
            }
        });
        if (c.busy)
            busy.start(5);

        stepThroughWakeUp(wake);
        song->setPlaying(true);
        QElapsedTimer wall;
        wall.start();
        // The application's own event loop, which sleeps only until the next event.
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        busy.stop();
        running = false;
        waker.join();
        stepThroughWakeUp(wake);
        const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
        // 4/4 at 120 bpm: a bar lasts two seconds.
        const double songMs = song->barPosition() * 2000.0;
        song->setPlaying(false);
        EXPECT_NEAR(songMs / wallMs, 1.0, 0.015) << songMs << " ms of song in " << wallMs << " ms";
    }
}

TEST_F(GLViewFrameTest, TheFrameStallIsTakenFromTheEnvironmentInWholeMilliseconds)
{
    struct Case
    {
        const char *value;
        int ms;
    };
    // clang-format off
    const Case cases[] = {
        {"", 0}, {"0", 0}, {"17", 17}, {" 5 ", 5}, {"1000", 1000},
        {"1001", 0}, {"-3", 0}, {"abc", 0}, {"17ms", 0}, {"2.5", 0},
    };
    // clang-format on
    for (const Case &c : cases)
        EXPECT_EQ(CGLView::frameStallFrom(c.value), c.ms) << '"' << c.value << '"';

    qputenv("KEYVANE_FRAME_STALL_MS", "17");
    EXPECT_EQ(CGLView(nullptr, &m_settings).frameStallMs(), 17);
    qunsetenv("KEYVANE_FRAME_STALL_MS");
    EXPECT_EQ(CGLView(nullptr, &m_settings).frameStallMs(), 0);
}
