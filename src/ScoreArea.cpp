// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScoreArea.h"

#include "PlayedNotes.h"

// The scrolls are not built yet: the area holds the played-notes display only.

CScoreArea::CScoreArea(CSettings *settings)
    : CScorePainter(settings), m_playedNotes(new CPlayedNotes(settings)), m_scrolls{}, m_activeScroll(0),
      m_headerDisplayListId(0), m_scrollAreaDisplayListId(0)
{
}

CScoreArea::~CScoreArea()
{
    delete m_playedNotes;
}

void CScoreArea::drawScoreHeader() {}
void CScoreArea::drawScrollArea(bool) { m_playedNotes->draw(); }
void CScoreArea::midiEventInsert(const CMidiMessage &) {}
int CScoreArea::midiEventSpace() const { return 1000; }
void CScoreArea::scrollDeltaTime(int) {}
void CScoreArea::drawScrollingSymbols(bool) {}
void CScoreArea::reset() {}
void CScoreArea::transpose(int) {}
void CScoreArea::setDisplayHand(int hand) { CScoreLayout::setDisplayHand(hand); }
void CScoreArea::refreshScroll() {}
void CScoreArea::setActiveChannel(int channel)
{
    if (channel >= 0 && channel < MAX_MIDI_CHANNELS)
        m_activeScroll = channel;
}
void CScoreArea::setPlayedNoteColour(int, CColour, int, int) {}
