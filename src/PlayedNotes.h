// SPDX-License-Identifier: GPL-3.0-or-later
// The notes the pianist holds down right now, shown at the play zone as short thick bars
// ending at the "now" line: right notes light blue, wrong notes red. With note names on,
// their names are printed left of the bars, spread so that they never overlap. It follows
// the pianist judge's held keys (read only) and is drawn by the score area on every frame
// outside any display list. User-interface thread only.
#pragma once

#include "Chord.h"
#include "HeldKeys.h"
#include "ScorePainter.h"

class CPlayedNotes : public CScorePainter
{
public:
    enum : int {
        MAX_NAMES = 20,
        MIN_NAME_GAP = 14, // units between two note names
        MAX_NAMED_NOTES = 8,
    };

    explicit CPlayedNotes(CSettings *settings);

    // The held keys to show, read at every drawing; null: only what addNote gave.
    void follow(const CHeldKeys *keys);
    // Brings the shown notes to what the followed keys hold (draw does it first).
    void catchUp();

    void addNote(int hand, int note, bool correct);
    // True when the released note had been a wrong one.
    bool removeNote(int note);
    int count() const { return m_goodChord.length() + m_badChord.length(); }
    int badCount() const { return m_badChord.length(); }
    // The held notes counted as right, and as wrong.
    const CNoteChord &goodChord() const { return m_goodChord; }
    const CNoteChord &badChord() const { return m_badChord; }
    void clear();
    void draw();

    int nameCount() const { return m_noteNameCount; }
    // The y at which the name of the index-th held note (lowest first) is drawn.
    float namePosY(int index) const { return m_noteNames[index].m_posY; }
    int nameNote(int index) const { return m_noteNames[index].m_note; }

private:
    struct CNoteNameItem
    {
        float m_posY = 0.0f;  // after spreading
        float m_noteY = 0.0f; // the note's own y
        int m_note = 0;
    };

    void insertName(int note, float y);
    void removeName(int note);
    void respread();
    void spread(int from, int to);
    void drawChord(const CNoteChord &chord, const CColour &colour, float barLength);

    CNoteNameItem m_noteNames[MAX_NAMES];
    int m_noteNameCount;
    CNoteChord m_goodChord;
    CNoteChord m_badChord;
    const CHeldKeys *m_keys = nullptr;
    std::uint32_t m_keysVersion = 0; // of the keys last caught up with
};
