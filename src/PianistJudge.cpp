// SPDX-License-Identifier: GPL-3.0-or-later
#include "PianistJudge.h"

void CPianistJudge::setFollowSkill(int level)
{
    // Clamped to 0 .. 5: 7 becomes 5, -1 becomes 0.
    m_followSkill = level < 0 ? 0 : (level > 5 ? 5 : level);
}

void CPianistJudge::resetRun()
{
    m_rating.resetRating();
    m_runStats.reset();
    m_good.clear();
    m_held.clearVerdicts();
    clearWantedChord();
}

// The played and late marks go by a note's index in the chord, so they must be cleared whenever
// the chord is replaced.
void CPianistJudge::setWantedChord(const CNoteChord &chord)
{
    m_wanted = chord;
    newGeneration();
    m_chordPlayed = 0;
    m_chordLate = 0;
}

// Dropping notes shifts the indices of those behind them, and old marks would then point at other
// notes.
int CPianistJudge::keepPlayable(int transposition)
{
    newGeneration();
    m_chordPlayed = 0;
    m_chordLate = 0;
    return m_wanted.keepPlayable(transposition);
}

void CPianistJudge::countOutOfRange(int transposition)
{
    const CPianistPart &part = pianistPart();
    for (int i = 0; i < m_wanted.length(); i++) {
        const CChordNote note = m_wanted.noteAt(i);
        // Notes of a hand the pianist does not play are not counted. The flag tells the side: with
        // a lowest note of 48, pitch 40 transposed by 2 sounds at 42 and counts as too low.
        if (part.handAllowed(note.hand) && !part.inNoteRange(note.pitch, transposition))
            m_runStats.addOutOfRange(note.pitch + transposition < part.lowestNote());
    }
}

void CPianistJudge::clearWantedChord()
{
    m_wanted.clear();
    newGeneration();
    m_chordPlayed = 0;
    m_chordLate = 0;
}

// Only accepted keys enter m_good and mark the wanted chord; each key is held with its verdict, so
// keyUp can return it.
CHeldKeys::Verdict CPianistJudge::keyDown(int note, int hand, bool accepted, bool late, bool counting,
                                          int transposition)
{
    CHeldKeys::Verdict verdict = CHeldKeys::RIGHT;
    if (accepted) {
        m_good.addNote(hand, note);
        markPlayed(note, late, transposition);
    } else if (counting) {
        verdict = CHeldKeys::WRONG;
        m_runStats.hand(hand).wrong++;
    }
    m_held.press(note, hand, verdict);
    return verdict;
}

CPianistJudge::Release CPianistJudge::keyUp(int note)
{
    Release release;
    // Read while the key is still held, before release() gives it up.
    release.channel = m_held.channel(note);
    release.verdict = m_held.release(note);
    release.wasAccepted = m_good.removeNote(note);
    return release;
}

bool CPianistJudge::chordSatisfied(int transposition) const
{
    // One wrong key held is tolerated, a second blocks the chord at every skill level.
    if (m_held.wrongCount() > 1)
        return false;
    if (m_followSkill <= 2)
        return m_good.length() > 0;
    // Every wanted note held: the same as counting them while the held notes all belong to
    // this chord, and still right after a change of hand left others among them.
    for (int i = 0; i < m_wanted.length(); i++) {
        // m_good holds sounding pitches, the wanted chord those of the file, hence the
        // transposition.
        if (!m_good.containsNote(m_wanted.noteAt(i).pitch + transposition))
            return false;
    }
    // An empty wanted chord also gets here and counts as complete.
    return true;
}

void CPianistJudge::markPlayed(int note, bool late, int transposition)
{
    static_assert(CNoteChord::MAX_CHORD_NOTES <= 32, "one bit per note");
    for (int i = 0; i < m_wanted.length(); i++) {
        if (m_wanted.noteAt(i).pitch + transposition != note)
            continue;
        // For a chord 60, 64, 67 transposed by 2, key 66 matches index 1 and sets bit value 2.
        const unsigned int bit = 1u << i;
        // A key struck again after it was released keeps its first judgement.
        if (!(m_chordPlayed & bit) && late)
            m_chordLate |= bit;
        m_chordPlayed |= bit;
        return;
    }
}

void CPianistJudge::countWantedChord(bool counting)
{
    // With three notes, played 011 and late 010 give one right, one late and one missed.
    if (counting) {
        for (int i = 0; i < m_wanted.length(); i++) {
            CHandCounts &counts = m_runStats.hand(m_wanted.noteAt(i).hand);
            const unsigned int bit = 1u << i;
            if (!(m_chordPlayed & bit))
                counts.missed++;
            else if (m_chordLate & bit)
                counts.late++;
            else
                counts.right++;
        }
    }
    // Cleared even when not counting. Count a chord only once: a second counted call would find no
    // marks and add all its notes as missed.
    m_chordPlayed = 0;
    m_chordLate = 0;
}
