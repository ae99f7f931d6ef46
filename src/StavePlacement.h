// SPDX-License-Identifier: GPL-3.0-or-later
// A note's place on the two-stave score: the line or space of the upper (treble) or
// lower (bass) stave, the accidental printed before it under the current key
// signature, and its y. Also the process-wide key signature with its spelling table.
// A small value type copied freely. User-interface thread only.
#pragma once

#include <cstdint>

// The name of a note: letter 1 ... 7 for C ... B and its sign (-1 flat, 0, +1 sharp).
struct CNoteName
{
    int letter = 1;
    int accidental = 0;
};

class CStavePlacement
{
public:
    // Accidentals printed before a note.
    enum : int {
        ACCIDENTAL_NONE = 0,
        ACCIDENTAL_SHARP = 1,
        ACCIDENTAL_FLAT = -1,
        ACCIDENTAL_NATURAL_UP = 2,    // a natural that raises a flattened degree
        ACCIDENTAL_NATURAL_DOWN = -2, // a natural that lowers a sharpened degree
    };

    CStavePlacement();
    CStavePlacement(int hand, int offset, int accidental);

    // The stave of the hand: upper for the right hand, lower for the left, the centre
    // line between them for anything else.
    void setHand(int hand);
    // Places a note (0 ... 127) on the stave of the right or the left hand.
    void setNote(int hand, int midiNote);
    // Places a note as the file spells it (diatonic: octave * 7 + step, C = 0), with the
    // accidental the current key signature asks for.
    void setWritten(int hand, int diatonic, int alter);

    int getOffset() const { return m_offset; }
    int getAccidental() const { return m_accidental; }
    int getHand() const { return m_hand; }
    float getPosY() const;
    // Relative to the centre line between the staves, as the scrolls draw.
    float getPosYRelative() const;
    // Half a step above (sharp) or below (flat, natural) the written position.
    float getPosYAccidental() const;

    // -6 (six flats) ... +6 (six sharps); other values are kept but spelled as key 0.
    static void setKeySignature(int key);
    static int getKeySignature() { return s_keySignature; }
    static CNoteName getNoteName(int midiNote);

private:
    int8_t m_offset; // steps from the stave's middle line, +4 top line, -4 bottom line
    int m_accidental;
    float m_staveY; // y of the middle line of this placement's stave
    int m_hand;

    static int s_keySignature;
};
