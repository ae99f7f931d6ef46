// SPDX-License-Identifier: GPL-3.0-or-later
// The computer keyboard's key events of Qt as the piano's keys: the window side of
// CPcKeyboard, which knows characters only. User-interface thread only.
#pragma once

class CSong;
class QKeyEvent;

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
