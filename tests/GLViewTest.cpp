// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLView.h"

#include <gtest/gtest.h>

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
    float staveEndX;
    float staveCentreY;
    int titleHeight;
    int wantedHeight;
};

} // namespace

// The viewport hangs 5 pixels below the widget's top edge and is capped at 1024 wide
// and at the score's own height; the staves are placed inside it.
TEST(GLViewGeometry, ViewportAndStavesFollowTheWidgetSize)
{
    const GeometryCase cases[] = {
        {"800 x 600", 800, 600, false, 800, 452, 143, 780, 196, 60, 452},
        {"exactly the score", 1024, 452, false, 1024, 452, -5, 1004, 196, 60, 452},
        {"wider than 1024", 1300, 600, false, 1024, 452, 143, 1004, 196, 60, 452},
        {"300 high", 800, 300, false, 800, 300, -5, 780, 44, 60, 452},
        {"small screen", 800, 600, true, 800, 364, 231, 780, 172, 20, 364},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CViewGeometry g = CViewGeometry::forSize(c.width, c.height, c.smallScreen);
        EXPECT_EQ(g.viewportX, 0);
        EXPECT_EQ(g.viewportWidth, c.viewportWidth);
        EXPECT_EQ(g.viewportHeight, c.viewportHeight);
        EXPECT_EQ(g.viewportY, c.viewportY);
        EXPECT_FLOAT_EQ(g.staveEndX, c.staveEndX);
        EXPECT_FLOAT_EQ(g.staveCentreY, c.staveCentreY);
        EXPECT_EQ(g.titleHeight, c.titleHeight);
        EXPECT_EQ(g.wantedHeight, c.wantedHeight);
        EXPECT_EQ(g.staveGap, c.smallScreen ? 120 : 168);
    }
}
