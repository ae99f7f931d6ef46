// SPDX-License-Identifier: GPL-3.0-or-later
// The view at a device pixel ratio of 2 (a HiDPI screen), read back from its framebuffer.
// A program of its own: the scale factor is read once, when the application starts.
#include "GLView.h"

#include "Chord.h"
#include "GuiTestSupport.h"
#include "ScoreLayout.h"
#include "Settings.h"
#include "ScoreArea.h"
#include "Song.h"
#include "StavePlacement.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

bool staveGreen(QRgb p)
{
    return qGreen(p) > 120 && qRed(p) < 100 && qBlue(p) < 100;
}

bool white(QRgb p)
{
    return qRed(p) > 180 && qGreen(p) > 180 && qBlue(p) > 180;
}

} // namespace

// 600 x 457 widget pixels, 1200 x 914 framebuffer pixels: every stave line, the
// accuracy bar and the texts stand at twice the row and column they have at ratio 1,
// where a score y is at row 456 - y.
TEST(GLViewDevicePixels, TheScoreIsDrawnAtTwiceItsSize)
{
    qputenv("QT_SCALE_FACTOR", "2");
    testApplication();
    TestSettingsFolder settingsFolder;
    CSettings settings(nullptr);
    pianistPart().reset();
    CScoreLayout::resetToStartValues();

    CGLView view(nullptr, &settings);
    CSong *song = view.getSongObject();
    song->prepare(view.getScoreObject());
    view.init();
    song->chooseMode(MODE_FOLLOW);
    view.resize(600, 457);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.devicePixelRatio(), 2);
    QTest::qWait(200);
    const QImage image = view.grabFramebuffer();
    ASSERT_EQ(image.size(), QSize(1200, 914));

    // The layout itself stays in widget pixels.
    EXPECT_EQ(CScoreLayout::viewportWidth(), 600);
    EXPECT_EQ(CScoreLayout::viewportHeight(), 452);

    // Stave lines in the column at widget x 550, right of the play zone; a line at score
    // y covers framebuffer row 913 - 2 y.
    std::vector<int> expected;
    for (const int hand : {HAND_RIGHT, HAND_LEFT})
        for (int offset = 4; offset >= -4; offset -= 2)
            expected.push_back(913 - 2 * static_cast<int>(CStavePlacement(hand, offset, 0).getPosY()));
    std::vector<int> found;
    std::vector<int> thickness;
    int previous = -2;
    for (int y = 0; y < image.height(); ++y) {
        if (!staveGreen(image.pixel(1100, y)))
            continue;
        if (previous < y - 1) {
            found.push_back(y);
            thickness.push_back(0);
        }
        ++thickness.back();
        previous = y;
    }
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR(found[i], expected[i], 1) << "line " << i;
    for (size_t i = 0; i < thickness.size(); ++i)
        EXPECT_EQ(thickness[i], 2) << "line " << i << " keeps its weight";

    // The accuracy bar's outline from x 120 to 480 at y 438 +- 4: 240 to 960 here.
    EXPECT_GT(countPixels(image, QRect(500, 913 - 2 * 442 - 4, 200, 8), white), 150) << "the outline's top";
    EXPECT_GT(countPixels(image, QRect(950, 913 - 2 * 438 - 6, 20, 12), white), 0) << "its right end";
    // "Song: " at x 30 in the title band, twice as large as at ratio 1.
    EXPECT_GT(countPixels(image, QRect(60, 913 - 2 * 410, 120, 28), white), 80) << "Song:";
}
