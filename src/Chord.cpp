// SPDX-License-Identifier: GPL-3.0-or-later
#include "Chord.h"

#include "KvAssert.h"
#include "Log.h"
#include "MidiMessage.h"
#include "SmfFile.h"

namespace {

// Notes closer together than this, in 96ths of a quarter note, form one chord.
const float CHORD_GAP_96THS = 10;

} // namespace

// The pitch alone decides what is a duplicate, so the hand that came first keeps the note.
void CNoteChord::addNote(int hand, int pitch)
{
    if (containsNote(pitch))
        return;
    if (m_length >= MAX_CHORD_NOTES) {
        logDebug("Over the chord note limit");
        return;
    }
    m_notes[m_length].hand = hand;
    m_notes[m_length].pitch = pitch;
    // clear() only resets the length, so the slot may still hold the finger of an earlier note.
    m_notes[m_length].finger = 0;
    ++m_length;
}

bool CNoteChord::removeNote(int pitch)
{
    for (int i = 0; i < m_length; ++i) {
        if (m_notes[i].pitch != pitch)
            continue;
        for (int j = i + 1; j < m_length; ++j)
            m_notes[j - 1] = m_notes[j];
        --m_length;
        return true;
    }
    return false;
}

bool CNoteChord::containsNote(int pitch, int offset) const
{
    for (int i = 0; i < m_length; ++i) {
        if (m_notes[i].pitch + offset == pitch)
            return true;
    }
    return false;
}

// Packs the kept notes to the front in place; `kept` never passes `i`, so no unread entry is
// overwritten. The pitches stay untransposed.
int CNoteChord::keepPlayable(int transposition)
{
    const CPianistPart &part = pianistPart();
    int kept = 0;
    for (int i = 0; i < m_length; ++i) {
        if (part.inNoteRange(m_notes[i].pitch, transposition) && part.handAllowed(m_notes[i].hand))
            m_notes[kept++] = m_notes[i];
    }
    m_length = kept;
    return m_length;
}

CChordNote CNoteChord::noteAt(int i) const
{
    KV_ASSERT(i >= 0 && i < m_length);
    return m_notes[i];
}

// With the left hand on channel 2 and the right on 3, part channel 2 takes in both channels, but
// part channel 3 only its own.
int CPianistPart::whichHand(const CMidiMessage &message, int partChannel, int handFilter) const
{
    const int channel = message.channel();
    // A part split over two channels is chosen by its left-hand channel; its right-hand
    // channel belongs to it too.
    if (channel != partChannel && !(partChannel == m_leftHandChannel && channel == m_rightHandChannel))
        return HAND_NONE;

    int hand;
    // Without a hand channel that matches, pitch decides: 60 and above is right, 59 and below
    // left.
    if (channel == m_rightHandChannel)
        hand = HAND_RIGHT;
    else if (channel == m_leftHandChannel)
        hand = HAND_LEFT;
    else
        hand = message.note() >= 60 ? HAND_RIGHT : HAND_LEFT; // both hands on one channel

    if ((handFilter == HAND_LEFT && hand == HAND_RIGHT) || (handFilter == HAND_RIGHT && hand == HAND_LEFT))
        return HAND_NONE;
    return hand;
}

CPianistPart &pianistPart()
{
    static CPianistPart part;
    return part;
}

void CChordFinder::reset()
{
    m_sinceLastNote = 0;
    m_current.clear();
    m_finished.clear();
    m_gap = CSmfFile::ticksFrom96(CHORD_GAP_96THS);
}

// With a gap of 50 ticks, notes at deltas 0, 20 and 480 give a chord of two with delta time 20;
// the third note finishes it and opens the next chord, whose delta time is 480.
bool CChordFinder::add(const CMidiMessage &message, int partChannel, int handFilter)
{
    if (message.type() == MSG_END_OF_SONG) {
        if (m_current.length() == 0)
            return false;
        m_finished = m_current;
        return true;
    }

    // Messages of other channels and types count too, since each delta is measured from the
    // message before it.
    m_sinceLastNote += message.deltaTime();
    bool finished = false;
    // Tested before the note is added, so that the note ending one chord goes into the next. The
    // time since the last note runs on and becomes part of the next chord's delta time.
    if (m_sinceLastNote >= m_gap && m_current.length() > 0) {
        m_finished = m_current;
        m_current.clear();
        finished = true;
    }

    if (message.type() == MSG_NOTE_ON) {
        const int hand = pianistPart().whichHand(message, partChannel, handFilter);
        if (hand != HAND_NONE) {
            m_current.addNote(hand, message.note());
            // The time is added even when addNote() refuses the pitch, so later chords keep their
            // distance.
            m_current.addDeltaTime(m_sinceLastNote);
            m_sinceLastNote = 0;
        }
    }
    return finished;
}

// There is room for one finished chord: take it before a later add() replaces it. A second call
// returns an empty chord.
CNoteChord CChordFinder::takeChord()
{
    CNoteChord chord = m_finished;
    m_finished.clear();
    return chord;
}
