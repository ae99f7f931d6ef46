// SPDX-License-Identifier: GPL-3.0-or-later
// Chords of the pianist's part: the note chord value type, the chord finder that groups
// the part's note-ons by time, and the process-wide description of the part (hand
// channels, chosen hand, keyboard range, play mode). UI thread only.
#pragma once

class CMidiMessage;

// Hand codes: the stave a note is drawn on and the hand that plays it.
enum : int {
    HAND_BOTH = 200,
    HAND_RIGHT = 201, // upper stave
    HAND_LEFT = 202,  // lower stave
    HAND_NONE = 205,  // not the pianist's note
};

// Play modes.
enum : int {
    MODE_LISTEN = 0,     // "Listen": the song is only played
    MODE_FOLLOW = 1,     // "Follow you": the music waits for the pianist
    MODE_PLAY_ALONG = 2, // "Play Along": the music keeps time, late chords are missed
};

struct CChordNote
{
    int hand = HAND_NONE;
    int pitch = 0;
    int finger = 0; // 1 ... 5 as the score writes it, 0 for none
};

// Up to MAX_CHORD_NOTES distinct pitches sounding together, each with its hand.
// A small value type copied whole; nothing is allocated.
class CNoteChord
{
public:
    enum : int { MAX_CHORD_NOTES = 20 };

    CNoteChord() { clear(); }

    // Forgets the notes and the delta time.
    void clear()
    {
        m_length = 0;
        m_deltaTime = 0;
    }

    // A pitch already present is not added twice; a full chord refuses the note
    // with a debug line.
    void addNote(int hand, int pitch);
    // Removes the first entry with this pitch; false when there is none.
    bool removeNote(int pitch);
    // Whether some entry's pitch + offset equals pitch.
    bool containsNote(int pitch, int offset = 0) const;
    // Keeps, in order, the entries whose pitch + transposition lies in the pianist's
    // keyboard range and whose hand is allowed; returns the new length.
    int keepPlayable(int transposition);

    CChordNote noteAt(int i) const;
    int length() const { return m_length; }
    void setFinger(int i, int finger)
    {
        if (i >= 0 && i < m_length)
            m_notes[i].finger = finger;
    }

    // Song ticks from the previous chord of the same stream to this one.
    int deltaTime() const { return m_deltaTime; }
    void setDeltaTime(int ticks) { m_deltaTime = ticks; }
    void addDeltaTime(int ticks) { m_deltaTime += ticks; }

private:
    int m_deltaTime;
    CChordNote m_notes[MAX_CHORD_NOTES];
    int m_length;
};

// Which channels, hand, keys and mode make up the pianist's part. One instance lives
// for the whole process (pianistPart()); the track list, the song, the conductor and
// the setup dialogs set it, everything else reads it.
class CPianistPart
{
public:
    // Back to the start values: no hand channels, both hands, keys 0..127, Listen.
    void reset() { *this = CPianistPart(); }

    // The channels of the two hands when the song has them on two channels; −1 = none.
    void setHandChannels(int left, int right)
    {
        m_leftHandChannel = left;
        m_rightHandChannel = right;
    }
    void setNoteRange(int lowest, int highest)
    {
        m_lowestNote = lowest;
        m_highestNote = highest;
    }
    void setChosenHand(int hand) { m_chosenHand = hand; }
    void setPlayMode(int mode) { m_playMode = mode; }

    int leftHandChannel() const { return m_leftHandChannel; }
    int rightHandChannel() const { return m_rightHandChannel; }
    int chosenHand() const { return m_chosenHand; }
    int lowestNote() const { return m_lowestNote; }
    int highestNote() const { return m_highestNote; }
    int playMode() const { return m_playMode; }

    bool inNoteRange(int note, int transposition) const
    {
        return note + transposition >= m_lowestNote && note + transposition <= m_highestNote;
    }
    bool handAllowed(int hand) const { return m_chosenHand == HAND_BOTH || m_chosenHand == hand; }

    // The hand that plays a note message of the song, or HAND_NONE when the note is not
    // the pianist's or the filter (HAND_LEFT, HAND_RIGHT or HAND_BOTH) excludes it.
    int whichHand(const CMidiMessage &message, int partChannel, int handFilter) const;

private:
    int m_leftHandChannel = -1;
    int m_rightHandChannel = -1;
    int m_chosenHand = HAND_BOTH;
    int m_lowestNote = 0;
    int m_highestNote = 127;
    int m_playMode = MODE_LISTEN;
};

// The process-wide description of the pianist's part.
CPianistPart &pianistPart();

// Groups the note-ons of the pianist's part into chords: a note that follows the
// previous one by less than 10/96 of a quarter note joins its chord. A chord's delta
// time reaches to its last note; the first message at least the gap after that note,
// of any kind, finishes the chord.
class CChordFinder
{
public:
    CChordFinder() { reset(); }

    // Forgets both chords and takes the gap from the current song's resolution.
    void reset();
    // True when this message has just finished a chord, ready in takeChord().
    bool add(const CMidiMessage &message, int partChannel, int handFilter);
    // The chord last finished; it is cleared.
    CNoteChord takeChord();

private:
    int m_sinceLastNote = 0;
    CNoteChord m_current;
    CNoteChord m_finished;
    int m_gap = 0;
};
