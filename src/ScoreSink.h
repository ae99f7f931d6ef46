// SPDX-License-Identifier: GPL-3.0-or-later
// The score as the engine drives it: the seam between the conductor and song, which own
// the time, and the score area, which draws. The engine calls these on the user-interface
// thread as it reads the song and moves its clocks; the score area implements them, and
// the engine's tests use a stand-in that records the calls. The score never calls back.
#pragma once

#include "MidiMessage.h"

#include <climits>

class CHeldKeys;
class CScoreNotation;

// The pianist's timing of a note that has none.
constexpr int NO_PIANIST_TIMING = INT_MAX;

// How a note the pianist played is shown on the score.
enum class CNoteMark : int {
    RIGHT,   // played in time
    LATE,    // played, but only while the music waited for it
    PENDING, // wanted and not (or no longer) held while the music waits
    PLAIN,   // released, or no longer wanted: as the file has it
};

class CScoreSink
{
public:
    virtual ~CScoreSink() = default;

    // ---- Reading ahead (the song)
    // Room for more messages in every channel's notation; the song reads ahead while
    // there is enough.
    virtual int midiEventSpace() const = 0;
    virtual void midiEventInsert(const CMidiMessage &message) = 0;
    // Makes the symbols that have come into reach ready to show, without drawing (with
    // show, they are shown too).
    virtual void drawScrollingSymbols(bool show) = 0;
    // The song starts again from its beginning.
    virtual void reset() = 0;
    // The song's note values, read by the notation; null when the song goes away.
    virtual void setNotation(const CScoreNotation *notation) = 0;

    // ---- The clocks and the choices (the conductor and the song)
    // The score moves left by this many song units.
    virtual void scrollDeltaTime(int units) = 0;
    virtual void transpose(int semitones) = 0;
    virtual void setDisplayHand(int hand) = 0;
    virtual void setActiveChannel(int channel) = 0;
    // Shows again what is already read, with the current choices (note names, loop bars).
    virtual void refreshScroll() = 0;

    // ---- The pianist (the conductor)
    // The played note at the play zone, in the wanted chord at chordClock, with the
    // pianist's timing (NO_PIANIST_TIMING for none).
    virtual void markPlayedNote(int note, CNoteMark mark, int chordClock, int pianistTiming) = 0;
    // The keys the pianist holds, for the display of held notes: read, never changed.
    virtual void showHeldKeys(const CHeldKeys *keys) = 0;
};
