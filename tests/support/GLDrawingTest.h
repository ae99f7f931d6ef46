// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the drawing tests: one OpenGL context for the whole suite, the score's
// start values and the view's layout before each test. Without a display the tests skip;
// with one, a context that cannot be made fails them.
#pragma once

#include "GLTestContext.h"
#include "ScoreStartValues.h"

#include <QtGlobal>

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

    // A fixture of its own calls this first and returns when the test is skipped or failed.
    void SetUp() override
    {
        if (!s_gl->isValid()) {
            if (qEnvironmentVariableIsEmpty("DISPLAY"))
                GTEST_SKIP() << s_gl->why().toStdString();
            FAIL() << s_gl->why().toStdString();
        }
        resetScoreStartValues();
        s_gl->makeCurrent();
        s_gl->applyViewLayout();
    }
    bool ready() const { return !IsSkipped() && !HasFailure(); }

    static inline CGLTestContext *s_gl = nullptr;
};
