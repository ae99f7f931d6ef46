// SPDX-License-Identifier: GPL-3.0-or-later
// What the pianist did in one run through a song, per hand: wanted notes played in
// time, played late, not played at all, and keys pressed that were not wanted; with
// the time the run took. The conductor counts; the end-of-song summary and the song's
// history show it. A plain value copied whole. UI thread only.
#pragma once

struct CHandCounts
{
    int right = 0;
    int wrong = 0;
    int late = 0;
    int missed = 0;

    int played() const { return right + late + missed; }
    bool operator==(const CHandCounts &other) const
    {
        return right == other.right && wrong == other.wrong && late == other.late && missed == other.missed;
    }
    bool operator!=(const CHandCounts &other) const { return !(*this == other); }
};

class CRunStats
{
public:
    void reset() { *this = CRunStats(); }

    // HAND_RIGHT or HAND_LEFT; any other code counts as the right hand.
    CHandCounts &hand(int handCode);
    const CHandCounts &hand(int handCode) const;

    void addTime(int ms)
    {
        if (ms > 0 && m_ms < TIME_LIMIT_MS)
            m_ms += ms;
    }
    int ms() const { return m_ms; }

    // Wanted notes below or above the pianist's keyboard, played for the pianist and
    // counted in none of the hands' figures.
    void addOutOfRange(bool low) { ++(low ? m_lowPlayedForYou : m_highPlayedForYou); }
    int lowPlayedForYou() const { return m_lowPlayedForYou; }
    int highPlayedForYou() const { return m_highPlayedForYou; }

    // The share of right notes, percent: wanted notes played (in time or late) over the
    // wanted notes and the wrong keys, so that a slow run of right notes reads as right.
    // -1 when there was nothing to judge.
    int notesRight() const;

private:
    // A day; the program left playing for longer counts no further.
    enum : int { TIME_LIMIT_MS = 24 * 3600 * 1000 };

    CHandCounts m_right;
    CHandCounts m_left;
    int m_ms = 0;
    int m_lowPlayedForYou = 0;
    int m_highPlayedForYou = 0;
};
