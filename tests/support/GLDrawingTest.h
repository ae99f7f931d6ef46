// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the drawing tests: one OpenGL context for the whole suite, the score's
// start values and the view's layout before each test. Without a display or a GL context
// the tests fail: they run under Xvfb.
#pragma once

#include "GLTestContext.h"
#include "ScoreStartValues.h"

#include <gtest/gtest.h>

class CGLDrawingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_gl = new CGLTestContext(1024, 457); }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    // A fixture of its own calls this first and returns when the test failed.
    void SetUp() override
    {
        // A drawing test that cannot draw has tested nothing: it fails, with the reason.
        if (!s_gl->isValid())
            FAIL() << s_gl->why().toStdString();
        resetScoreStartValues();
        s_gl->makeCurrent();
        s_gl->applyViewLayout();
    }
    bool ready() const { return !HasFailure(); }

    static inline CGLTestContext *s_gl = nullptr;
};
