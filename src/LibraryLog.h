// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI and audio libraries' own messages (libjack's error and information
// functions, ALSA's error handler, FluidSynth's log functions) go through the program's
// log, as "Warn: " lines shown only with a raised debug level, instead of onto standard
// error. Any thread.
#pragma once

// Installs the handlers; later calls change nothing. Call before the first device exists.
void routeLibraryMessagesToLog();
