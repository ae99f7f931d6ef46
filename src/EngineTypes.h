// SPDX-License-Identifier: GPL-3.0-or-later
// Time units and event bits shared by the playback engine and the view.
#pragma once

// The engine's clocks and the scrolls count song time in units: one tick of the song
// file is this many units.
enum : int {
    UNITS_PER_TICK = 1000,
};

// Bits the engine collects for the view between two timer ticks.
enum : int {
    EVENT_STOPPED = 1,     // the song ended, or a song was loaded
    EVENT_REDRAW = 2,      // the score or its texts must be redrawn
    EVENT_ACCURACY = 4,    // the accuracy rating may have changed
    EVENT_NEW_BAR = 8,     // the bar counter began a new bar
    EVENT_LOOP_END = 0x10, // playback passed the end of the repeated bars
};
