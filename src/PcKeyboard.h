// SPDX-License-Identifier: GPL-3.0-or-later
// The computer keyboard as a piano. Eighteen character keys in two rows play notes
// 58..75 ("x" is middle C); Tab plays, all at once, the chord the song is waiting for.
// Every key becomes a note-on or note-off that the song judges and echoes exactly like a
// note from the MIDI input. User-interface thread only.
#pragma once

#include "Chord.h"
#include "MidiMessage.h"

class CSong;
class QKeyEvent;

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

// The computer keyboard's entry for the key handlers of the main window and the keyboard
// setup dialog: a press or release (by the event's type) of the event's first character
// goes to the song's pcKeyEvent. Events without text and automatic repeats are left out,
// so holding a key down gives one note-on; so is F1 when ignoreF1 is set (the main
// window's Shift+F1 and Alt+F1 are shortcuts). Returns whether a piano key or Tab was
// played.
bool pcKeyboardEvent(CSong *song, const QKeyEvent *event, bool ignoreF1);

// Whether the event is one of the piano's keys or Tab, without Ctrl, Alt or Meta (which
// make it a shortcut); automatic repeats count, so that a held key never reaches
// another widget.
bool pcKeyboardTakes(const QKeyEvent *event);
