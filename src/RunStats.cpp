// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunStats.h"

#include "Chord.h"

// Picks one hand's counters and turns both hands' counters into a single percentage, summing in
// long long so the factor 200 cannot overflow an int.
CHandCounts &CRunStats::hand(int handCode)
{
    return handCode == HAND_LEFT ? m_left : m_right;
}

const CHandCounts &CRunStats::hand(int handCode) const
{
    return handCode == HAND_LEFT ? m_left : m_right;
}

int CRunStats::notesRight() const
{
    const long long played =
        static_cast<long long>(m_right.right) + m_right.late + m_left.right + m_left.late;
    const long long judged =
        static_cast<long long>(m_right.played()) + m_right.wrong + m_left.played() + m_left.wrong;
    if (judged <= 0)
        return -1;
    // Adding judged rounds halves up: 2 of 3 gives (400 + 3) / 6 = 67.
    return static_cast<int>((played * 200 + judged) / (judged * 2)); // rounded
}
