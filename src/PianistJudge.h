// SPDX-License-Identifier: GPL-3.0-or-later
// The judge of the pianist's playing: it owns the keys held (CHeldKeys), the wanted chord
// and its verdict (which of its notes were played, in time or late, and whether it is
// complete), the run's counts and the accuracy rating. The conductor keeps the clocks and
// tells the judge when a key was accepted for the wanted chord and whether it came late;
// the displays read the held keys and never answer the judge. User-interface thread.
#pragma once

#include "AccuracyRating.h"
#include "Chord.h"
#include "HeldKeys.h"
#include "RunStats.h"

#include <cstdint>

class CPianistJudge
{
public:
    CPianistJudge() = default;

    const CHeldKeys &heldKeys() const { return m_held; }
    const CNoteChord &wantedChord() const { return m_wanted; }
    // The held notes accepted for the wanted chord (sounding pitches).
    const CNoteChord &goodChord() const { return m_good; }
    CAccuracyRating &rating() { return m_rating; }
    const CAccuracyRating &rating() const { return m_rating; }
    const CRunStats &runStats() const { return m_runStats; }
    void addRunTime(int ms) { m_runStats.addTime(ms); }

    // 0..5; above 2 the whole chord must be held, otherwise one right note suffices.
    void setFollowSkill(int level);
    int followSkill() const { return m_followSkill; }

    // A rewind: the rating, the counts, the wanted chord and the accepted notes start
    // afresh; keys still held lose their verdicts but keep their channels.
    void resetRun();

    // The next wanted chord (as the file has it, before keepPlayable); no note of it is
    // played yet.
    void setWantedChord(const CNoteChord &chord);
    // Keeps the notes of the wanted chord the pianist can play (CNoteChord::keepPlayable);
    // their numbering starts afresh. Returns how many are left.
    int keepPlayable(int transposition);
    // Before keepPlayable: the notes of the wanted chord the pianist's keyboard cannot play
    // go into the run's counts, so that the summary can say they were played for the pianist.
    void countOutOfRange(int transposition);
    void clearWantedChord();
    // Changes whenever the wanted chord does (never 0): a key judged elsewhere against an
    // older one is not counted for this one.
    std::uint32_t generation() const { return m_generation; }
    // Keys judged before now are not counted for the wanted chord (its notes sound
    // different now: a transposition).
    void newGeneration() { m_generation = m_generation + 1 == 0 ? 1 : m_generation + 1; }

    // A key went down (hand: the stave it shows on). accepted: it is a note of the wanted
    // chord and not too early; late: it came after the chord's time. Not accepted, it is a
    // wrong note while counting (the music plays), else a right one. Returns the verdict.
    CHeldKeys::Verdict keyDown(int note, int hand, bool accepted, bool late, bool counting,
                               int transposition);
    struct Release
    {
        CHeldKeys::Verdict verdict; // what the key was held as
        bool wasAccepted;           // it was one of the accepted notes of the wanted chord
        int channel;                // where its echo sounds, -1 for none
    };
    Release keyUp(int note);
    // Where the held key's echo sounds.
    void setKeyChannel(int note, int channel) { m_held.setChannel(note, channel); }

    // The wanted chord is complete: no more than one wrong note held, and with a follow
    // skill above 2 every wanted note held, else any.
    bool chordSatisfied(int transposition) const;
    // Wanted notes not among the accepted ones.
    int missingNotes() const { return m_wanted.length() - m_good.length(); }
    // The wanted chord is done with: while counting its notes go into the run's counts
    // (right, late or missed, by hand); its marks are cleared.
    void countWantedChord(bool counting);
    // The accepted notes no longer count toward any chord (a new one is wanted).
    void clearAccepted() { m_good.clear(); }

private:
    void markPlayed(int note, bool late, int transposition);

    CHeldKeys m_held;
    CNoteChord m_wanted;
    CNoteChord m_good;
    // Per note of the wanted chord (bit i for noteAt(i)): played at all, played late.
    unsigned int m_chordPlayed = 0;
    unsigned int m_chordLate = 0;
    int m_followSkill = 3;
    std::uint32_t m_generation = 1;
    CRunStats m_runStats;
    CAccuracyRating m_rating;
};
