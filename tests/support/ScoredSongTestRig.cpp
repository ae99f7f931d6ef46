// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScoredSongTestRig.h"

#include "Song.h"

ScoredSongTestRig::ScoredSongTestRig() : SongTestRig(m_scoreArea)
{
    song().setNoteNamesShown(m_store.noteNamesShown());
    // Asks the store anew at each call, so options changed mid-test are seen.
    song().setPartOptionsSource([this] { return m_store.partOptions(); });
}
