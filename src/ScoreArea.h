// SPDX-License-Identifier: GPL-3.0-or-later
// The score as the rest of the program sees it: one scroll per MIDI channel, the
// played-notes display and two display lists for the parts that do not scroll (clefs,
// key signature and staves on the left; play zone and staves under the scrolls). The
// view calls its two drawing operations on every frame; the conductor feeds it every
// song message, advances it with the song clock, chooses the channel and hand shown,
// transposes it and recolours the notes the pianist played. Lists that could not be
// made without a current GL context are made when they are first drawn.
// User-interface thread only.
#pragma once

#include "MidiMessage.h"
#include "ScorePainter.h"
#include "ScoreSink.h"

#include <memory>

class CPlayedNotes;
class CScroll;

class CScoreNotation;

class CScoreArea : public CScorePainter, public CScoreSink
{
public:
    explicit CScoreArea(CSettings *settings);
    ~CScoreArea() override;
    CScoreArea(const CScoreArea &) = delete;
    CScoreArea &operator=(const CScoreArea &) = delete;

    // First score drawing of a frame: clefs, key signature, staves of the left part.
    void drawScoreHeader();
    // Second: the play zone, the staves under the scrolls, the shown scroll and the
    // held notes; without fullRedraw the scrolling region is blanked first.
    void drawScrollArea(bool fullRedraw);

    // The score seam (ScoreSink.h).
    void midiEventInsert(const CMidiMessage &message) override;
    // The least free input space of the channels' notation builders.
    int midiEventSpace() const override;
    void scrollDeltaTime(int milliticks) override;
    void drawScrollingSymbols(bool show) override;
    void reset() override;
    // The song's note values, for every scroll; not owned.
    void setNotation(const CScoreNotation *notation) override;
    void transpose(int semitones) override;
    void setDisplayHand(int hand) override;
    void refreshScroll() override;
    void setActiveChannel(int channel) override;
    // In the colour of the mark (CScoreLayout's palette).
    void markPlayedNote(int note, CNoteMark mark, int chordClock, int pianistTiming) override;
    void showHeldKeys(const CHeldKeys *keys) override;

    void setPlayedNoteColour(int note, CColour colour, int chordClock, int pianistTiming);
    CPlayedNotes *getPlayedNotes() { return m_playedNotes.get(); }

    int activeChannel() const { return m_activeScroll; }
    CScroll *scroll(int channel) { return m_scrolls[channel].get(); }

private:
    std::unique_ptr<CPlayedNotes> m_playedNotes;
    std::unique_ptr<CScroll> m_scrolls[MAX_MIDI_CHANNELS];
    int m_activeScroll;
    unsigned int m_headerDisplayListId;
    unsigned int m_scrollAreaDisplayListId;
};
