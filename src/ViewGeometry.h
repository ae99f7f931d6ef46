// SPDX-License-Identifier: GPL-3.0-or-later
// The view's layout: where the score goes in the view's widget.
#pragma once

// Where the score goes in a widget of a given size: the viewport hangs from the top of
// the widget and takes its whole width; the score is drawn in units that grow with the
// widget's height (scale), so the staves fill a tall view, up to MAX_SCALE and as long
// as MIN_UNITS_WIDTH units remain across. The small-screen layout keeps one pixel a unit.
struct CViewGeometry
{
    static constexpr float MAX_SCALE = 2.5f;
    static constexpr int MIN_UNITS_WIDTH = 640;

    int staveGap = 0;     // between the centre lines of the two staves
    int titleHeight = 0;  // title band above the score
    int wantedHeight = 0; // the whole score with its title band
    int viewportX = 0;    // in widget pixels, y from the bottom
    int viewportY = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
    float scale = 1.0f;     // widget pixels per score unit
    float staveCentreY = 0; // in score units, as everything drawn in the viewport
    float staveEndX = 0;

    float unitsWidth() const { return viewportWidth / scale; }
    float unitsHeight() const { return viewportHeight / scale; }

    static CViewGeometry forSize(int width, int height, bool smallScreen);
};
