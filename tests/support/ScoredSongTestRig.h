// SPDX-License-Identifier: GPL-3.0-or-later
// SongTestRig with the program's real score area and a settings store of its own (in the
// test's settings folder), for the tests of the score and of the window parts.
#pragma once

#include "ScoreArea.h"
#include "Settings.h"
#include "SongTestRig.h"

// Built before the rig, which drives the score.
struct ScoredSongTestRigParts
{
    ScoredSongTestRigParts() : m_scoreArea(&m_store) {}
    CSettings m_store;
    CScoreArea m_scoreArea;
};

class ScoredSongTestRig : private ScoredSongTestRigParts, public SongTestRig
{
public:
    ScoredSongTestRig();

    CScoreArea &score() { return m_scoreArea; }
    CSettings &settings() { return m_store; }
};
