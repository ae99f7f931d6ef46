// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunStats.h"

#include "Chord.h"

// Picks one hand's counters by reference, so the caller can count straight into them.
CHandCounts &CRunStats::hand(int handCode)
{
    return handCode == HAND_LEFT ? m_left : m_right;
}

const CHandCounts &CRunStats::hand(int handCode) const
{
    return handCode == HAND_LEFT ? m_left : m_right;
}
