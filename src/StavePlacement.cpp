// SPDX-License-Identifier: GPL-3.0-or-later
#include "StavePlacement.h"

#include "Chord.h"
#include "ScoreLayout.h"

namespace {

// Works out where a note sits on the two staves and which accidental is printed with it. A MIDI
// number goes through setNote, which looks up its spelling in the current key's table; a written
// step and alteration go through setWritten, which compares them with the key signature. Both set
// the hand first and store an offset in steps, from which the y getters compute. The key and its
// table are shared by all placements and change together in setKeySignature; accidentals stored
// before a change are not worked out again.
struct CSpelling
{
    int8_t step;       // 1 ... 7 = C ... B of the note's own octave, 8 = the next C
    int8_t accidental; // what has to be printed in this key
};

constexpr int LOWEST_KEY = -6;
constexpr int HIGHEST_KEY = 6;

// One row per key from six flats to six sharps, indexed by pitch class from C.
// clang-format off
constexpr CSpelling SPELLING[HIGHEST_KEY - LOWEST_KEY + 1][12] = {
    {{1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 2}, {4, 0}, {5, 0}, {5, 2}, {6, 0}, {6, 2}, {7, 0}, {8, 0}},        // -6
    {{1, 0}, {2, 0}, {2, 2}, {3, 0}, {3, 2}, {4, 0}, {5, 0}, {5, 2}, {6, 0}, {6, 2}, {7, 0}, {7, 2}},        // -5
    {{1, 0}, {2, 0}, {2, 2}, {3, 0}, {3, 2}, {4, 0}, {5, -1}, {5, 0}, {6, 0}, {6, 2}, {7, 0}, {7, 2}},       // -4
    {{1, 0}, {2, -1}, {2, 0}, {3, 0}, {3, 2}, {4, 0}, {5, -1}, {5, 0}, {6, 0}, {6, 2}, {7, 0}, {7, 2}},      // -3
    {{1, 0}, {2, -1}, {2, 0}, {3, 0}, {3, 2}, {4, 0}, {4, 1}, {5, 0}, {6, -1}, {6, 0}, {7, 0}, {7, 2}},      // -2
    {{1, 0}, {1, 1}, {2, 0}, {3, -1}, {3, 0}, {4, 0}, {4, 1}, {5, 0}, {6, -1}, {6, 0}, {7, 0}, {7, 2}},      // -1
    {{1, 0}, {1, 1}, {2, 0}, {3, -1}, {3, 0}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {6, 0}, {7, -1}, {7, 0}},      // 0
    {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {4, -2}, {4, 0}, {5, 0}, {5, 1}, {6, 0}, {7, -1}, {7, 0}},      // 1
    {{1, -2}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {4, -2}, {4, 0}, {5, 0}, {5, 1}, {6, 0}, {6, 1}, {7, 0}},      // 2
    {{1, -2}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {4, -2}, {4, 0}, {5, -2}, {5, 0}, {6, 0}, {6, 1}, {7, 0}},     // 3
    {{1, -2}, {1, 0}, {2, -2}, {2, 0}, {3, 0}, {4, -2}, {4, 0}, {5, -2}, {5, 0}, {6, 0}, {6, 1}, {7, 0}},    // 4
    {{1, -2}, {1, 0}, {2, -2}, {2, 0}, {3, 0}, {4, -2}, {4, 0}, {5, -2}, {5, 0}, {6, -2}, {6, 0}, {7, 0}},   // 5
    {{1, -2}, {1, 0}, {2, -2}, {2, 0}, {3, -2}, {3, 0}, {4, 0}, {5, -2}, {5, 0}, {6, -2}, {6, 0}, {7, 0}},   // 6
};
// clang-format on

const CSpelling *tableOfKey(int key)
{
    if (key < LOWEST_KEY || key > HIGHEST_KEY)
        key = 0;
    // Key -6 is row 0, key 0 is row 6 and key 6 is row 12.
    return SPELLING[key - LOWEST_KEY];
}

// Points at a row of the constant table, so lookups work before any key is set; it has to match
// the initial s_keySignature of 0.
const CSpelling *s_keyTable = tableOfKey(0);

int pitchClass(int midiNote)
{
    // The remainder of a negative number is negative in C++: -1 gives -1, which becomes 11, a B.
    const int pc = midiNote % 12;
    return pc < 0 ? pc + 12 : pc;
}

} // namespace

int CStavePlacement::s_keySignature = 0;

CStavePlacement::CStavePlacement()
    : m_offset(0), m_accidental(0), m_staveY(CScoreLayout::staveCentreY()), m_hand(HAND_NONE)
{}

CStavePlacement::CStavePlacement(int hand, int offset, int accidental)
    : m_offset(static_cast<int8_t>(offset)), m_accidental(accidental), m_staveY(0.0f), m_hand(hand)
{
    // Replaces the 0.0f above with the middle line of the hand's stave.
    setHand(hand);
}

void CStavePlacement::setHand(int hand)
{
    m_hand = hand;
    if (hand == HAND_RIGHT)
        m_staveY = CScoreLayout::staveCentreY() + CScoreLayout::staveHalfGap();
    else if (hand == HAND_LEFT)
        m_staveY = CScoreLayout::staveCentreY() - CScoreLayout::staveHalfGap();
    else
        m_staveY = CScoreLayout::staveCentreY();
}

void CStavePlacement::setNote(int hand, int midiNote)
{
    setHand(hand);
    const CSpelling spelling = s_keyTable[pitchClass(midiNote)];
    int offset = spelling.step;
    if (hand == HAND_RIGHT)
        offset -= 7;
    else if (hand == HAND_LEFT)
        offset += 5;
    // Note 60 in key 0 has step 1 and octave term 5 * 7 - 35 = 0: offset -6 for the right hand, 6
    // for the left. In key -6, note 59 is a C flat with step 8: 8 - 7 + 28 - 35 = -6, the same
    // place as the C it is written on.
    offset += (midiNote / 12) * 7 - 35;
    m_offset = static_cast<int8_t>(offset);
    m_accidental = spelling.accidental;
}

// Gives the same offsets as setNote: C4 is diatonic 28, so 28 - 34 = -6 on the treble and 28 - 22
// = 6 on the bass. Any hand but the left is measured from the treble's middle line.
void CStavePlacement::setWritten(int hand, int diatonic, int alter)
{
    setHand(hand);
    // The treble's middle line is B4, the bass's D3.
    const int offset = hand == HAND_LEFT ? diatonic - (3 * 7 + 1) : diatonic - (4 * 7 + 6);
    m_offset = static_cast<int8_t>(offset);
    // The degrees a key signature alters: sharps from F, flats from B, as steps from C.
    static constexpr int SHARP_ORDER[7] = {3, 0, 4, 1, 5, 2, 6};
    static constexpr int FLAT_ORDER[7] = {6, 2, 5, 1, 4, 0, 3};
    // Falls back to key 0 outside the range, as tableOfKey does, so both ways of placing a note
    // follow the same key.
    const int key = s_keySignature >= LOWEST_KEY && s_keySignature <= HIGHEST_KEY ? s_keySignature : 0;
    // The second remainder keeps the step within 0 ... 6 for negative values too: -1 gives 6.
    const int step = ((diatonic % 7) + 7) % 7;
    int keyAlter = 0;
    // A key of n signs alters the first n degrees of its list: key 2 sharpens steps 3 and 0 (F and
    // C), key -1 flattens step 6 (B).
    for (int i = 0; i < (key < 0 ? -key : key); ++i) {
        if ((key > 0 ? SHARP_ORDER : FLAT_ORDER)[i] == step)
            keyAlter = key > 0 ? 1 : -1;
    }
    // In key 2 a written F sharp prints nothing, while a plain F reaches the last branch and gets
    // the natural that lowers. That branch is left with alter 0 on a degree the key alters.
    if (alter == keyAlter)
        m_accidental = ACCIDENTAL_NONE;
    else if (alter > 0)
        m_accidental = ACCIDENTAL_SHARP;
    else if (alter < 0)
        m_accidental = ACCIDENTAL_FLAT;
    else
        m_accidental = keyAlter > 0 ? ACCIDENTAL_NATURAL_DOWN : ACCIDENTAL_NATURAL_UP;
}

float CStavePlacement::getPosY() const
{
    return CScoreLayout::halfLineSpacing() * m_offset + m_staveY;
}

float CStavePlacement::getPosYRelative() const
{
    return getPosY() - CScoreLayout::staveCentreY();
}

float CStavePlacement::getPosYAccidental() const
{
    // The naturals are stored as 2 and -2; cut to 1 and -1, they shift by the same half step as a
    // sharp or a flat.
    int sign = m_accidental;
    if (sign > 1)
        sign = 1;
    if (sign < -1)
        sign = -1;
    return getPosY() + CScoreLayout::halfLineSpacing() / 2.0f * sign;
}

void CStavePlacement::setKeySignature(int key)
{
    s_keySignature = key;
    s_keyTable = tableOfKey(key);
    CScoreLayout::setForceCompileRedraw(2);
}

CNoteName CStavePlacement::getNoteName(int midiNote)
{
    const int pc = pitchClass(midiNote);
    const CSpelling plain = tableOfKey(0)[pc];
    CNoteName name;
    name.letter = plain.step;
    name.accidental = plain.accidental;
    if (plain.accidental != 0) {
        const int keyStep = s_keyTable[pc].step;
        // The sign comes from the key, since the table holds what is printed, which is 0 where the
        // signature already covers it. Pitch class 10 is B flat in key 0 but A sharp in key 3.
        // White keys keep their plain name, so the table's step 8 never becomes a letter.
        if (keyStep != plain.step) {
            name.accidental = s_keySignature > 0 ? 1 : -1;
            name.letter = keyStep;
        }
    }
    return name;
}
