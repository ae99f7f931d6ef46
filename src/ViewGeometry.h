// SPDX-License-Identifier: GPL-3.0-or-later
// The view's layout: where the score goes in the view's widget.
#pragma once

// Where the score goes in a widget of a given size: the viewport hangs from the top
// of the widget, capped at 1024 wide and at the score's own height.
struct CViewGeometry
{
    int staveGap = 0;     // between the centre lines of the two staves
    int titleHeight = 0;  // title band above the score
    int wantedHeight = 0; // the whole score with its title band
    int viewportX = 0;    // in GL window coordinates, y from the bottom
    int viewportY = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
    float staveCentreY = 0;
    float staveEndX = 0;

    static CViewGeometry forSize(int width, int height, bool smallScreen);
};
