// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScoreLayout.h"

#include "Chord.h"

namespace {
// The view's set-up value until its first resize.
constexpr float START_STAVE_END_X = 400.0f;
// Three stave heights between the stave centres, halved.
constexpr float START_STAVE_HALF_GAP = CScoreLayout::staveHeight() * 3 / 2.0f;
} // namespace

float CScoreLayout::s_staveEndX = START_STAVE_END_X;
float CScoreLayout::s_staveCentreY = 0.0f;
// 8 half line spacings of 7 make a stave 56 high, so the half gap starts at 56 * 3 / 2 = 84.
float CScoreLayout::s_staveHalfGap = START_STAVE_HALF_GAP;
int CScoreLayout::s_viewportX = 0;
int CScoreLayout::s_viewportY = 0;
int CScoreLayout::s_viewportWidth = 0;
int CScoreLayout::s_viewportHeight = 0;
float CScoreLayout::s_lineScale = 1.0f;
int CScoreLayout::s_displayHand = HAND_BOTH;
bool CScoreLayout::s_fingeringShown = true;

// Only a real change asks for a rebuild, so setting the same value again costs nothing.
void CScoreLayout::setFingeringShown(bool shown)
{
    if (shown != s_fingeringShown)
        s_forceCompileRedraw = 2;
    s_fingeringShown = shown;
}
// Starts above zero so that the first frames compile the static lists.
int CScoreLayout::s_forceCompileRedraw = 2;
int CScoreLayout::s_loopStartBar = -1;
int CScoreLayout::s_loopEndBar = -1;

void CScoreLayout::setViewport(int x, int y, int width, int height)
{
    s_viewportX = x;
    s_viewportY = y;
    s_viewportWidth = width;
    s_viewportHeight = height;
}

// Asks for a rebuild even when the hand stays the same.
void CScoreLayout::setDisplayHand(int hand)
{
    s_displayHand = hand;
    s_forceCompileRedraw = 2;
}

// Repeats the initial values of the static members above. A member added there needs its line here
// too, or its value carries over from one test case to the next.
void CScoreLayout::resetToStartValues()
{
    s_staveEndX = START_STAVE_END_X;
    s_staveCentreY = 0.0f;
    s_staveHalfGap = START_STAVE_HALF_GAP;
    setViewport(0, 0, 0, 0);
    s_lineScale = 1.0f;
    s_displayHand = HAND_BOTH;
    s_fingeringShown = true;
    s_forceCompileRedraw = 2;
    setLoopBars(-1, -1);
}
