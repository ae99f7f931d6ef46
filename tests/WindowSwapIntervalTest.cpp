// SPDX-License-Identifier: GPL-3.0-or-later
// "-X2" on the command line: the window asks for a swap interval of 100 before its view
// exists and logs it. A program of its own, since the arguments belong to the one
// application object of a process.
#include "Window.h"

#include "GLView.h"
#include "GuiTestSupport.h"

#include <QSurfaceFormat>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

TEST(WindowSwapInterval, MinusX2LogsAndAppliesASwapIntervalOf100)
{
    testApplication({"keyvane", "-X2"});
    TestSettingsFolder settings;
    ModalDialogCloser closer;

    testing::internal::CaptureStdout();
    auto window = std::make_unique<Window>();
    std::fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_NE(output.find("Info: Open GL Swap Interval 100\n"), std::string::npos) << output;
    EXPECT_EQ(QSurfaceFormat::defaultFormat().swapInterval(), 100);
    auto *view = window->findChild<CGLView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->format().swapInterval(), 100);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}
