// SPDX-License-Identifier: GPL-3.0-or-later
// The computer keyboard as a piano. Eighteen character keys in two rows play notes
// 58..75 ("x" is middle C); Tab plays, all at once, the chord the song is waiting for.
// Every key becomes a note-on or note-off that the song judges and echoes exactly like a
// note from the MIDI input; the window turns Qt's key events into characters
// (PcKeyEvents.h). User-interface thread only.
#pragma once

#include "Chord.h"
#include "MidiMessage.h"

class CPcKeyboard
{
public:
    enum : int {
        KEY_TAB = 9,
        // The notes of the lowest and the highest key: the pianist's keyboard range when
        // the computer keyboard is the input.
        LOWEST_NOTE = 58,
        HIGHEST_NOTE = 75,
    };

    // The note a character plays, or -1 when it is not one of the piano keys.
    // Characters compare exactly: upper-case letters play nothing.
    static int noteOf(int character);
    // The character that plays a note, or 0 when no key plays it.
    static int characterOf(int note);

    // Writes the pianist messages of one key event into out, which has room for
    // CNoteChord::MAX_CHORD_NOTES messages, and returns how many there are; -1 when the
    // character is neither a piano key nor Tab. A Tab press takes a copy of the wanted
    // chord, so its release ends exactly the notes the press began.
    int keyMessages(int character, bool pressed, const CNoteChord &wantedChord, int transposition,
                    CMidiMessage *out);

private:
    CNoteChord m_keyChord;
};
