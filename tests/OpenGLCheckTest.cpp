// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenGLCheck.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Ends the process with 0 when OpenGL is found on the platform, 3 when not.
[[noreturn]] void exitWithOpenGLCheck(const char *platform)
{
    qputenv("QT_QPA_PLATFORM", platform);
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    std::exit(openGLAvailable() ? 0 : 3);
}

} // namespace

TEST(OpenGLCheckDeathTest, OpenGLIsFoundOnlyWherePresent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The minimal platform has no OpenGL at all.
    EXPECT_EXIT(exitWithOpenGLCheck("minimal"), testing::ExitedWithCode(3), "");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display";
    EXPECT_EXIT(exitWithOpenGLCheck("xcb"), testing::ExitedWithCode(0), "");
}
