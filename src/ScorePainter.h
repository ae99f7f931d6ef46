// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the score with OpenGL 1.x immediate-mode primitives: stave lines, clefs, key
// signatures, note heads with accidentals and ledger lines, the pianist's timing marks,
// note names, bar lines, beat markers and the play zone. Every glyph is a fixed vertex
// list; no textures, no fonts. Base of the score area, the scrolls and the played-notes
// display; most of its drawing is recorded into display lists. Reads the display hand,
// the key signature, the keyboard range and the note-names preference at the moment of
// drawing. User-interface thread only, with the view's GL context current.
#pragma once

#include "ScoreLayout.h"

class CScoreSymbol;
class CSettings;
class CSlot;

class CScorePainter
{
public:
    // Starts the score with both hands shown and its static lists to be rebuilt.
    explicit CScorePainter(CSettings *settings);

    // Draws at the anchor (x, y): relative to the slot inside a scroll, absolute elsewhere.
    void drawSymbol(CScoreSymbol symbol, float x, float y);
    // The same at the symbol's own absolute stave position.
    void drawSymbol(CScoreSymbol symbol, float x);
    // The ten stave lines between the two x values.
    void drawStaves(float startX, float endX);
    // The signs of a key on both staves, at most seven per stave.
    void drawKeySignature(int key);
    // The note's letter, with its sign to the right when it has one, centred at (x, y).
    void drawNoteName(int midiNote, float x, float y);
    void drawLine(float x1, float y1, float x2, float y2);
    // The stems, flags, beams, dots, ties and triplet marks of a slot drawn at x = 0 with
    // y relative to the centre line; the neighbours a beam or tie reaches lie the slot's
    // distances in ticks times pxPerTick to the right.
    void drawNoteValues(const CSlot &slot, float pxPerTick);

    // Whether GL may be called now: a context must be current.
    static bool glContextCurrent();

protected:
    bool noteNamesShown() const;

    CSettings *m_settings;

private:
    void drawAccidental(const CScoreSymbol &symbol, float x, float y);
    void drawNoteLedgerLines(const CScoreSymbol &symbol, float x, float y, float headWidth);
    void drawChordNoteName(const CScoreSymbol &symbol, float x, float y);
};
