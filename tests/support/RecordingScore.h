// SPDX-License-Identifier: GPL-3.0-or-later
// A score stand-in for the engine's tests: it takes whatever the conductor and the song
// tell the score (ScoreSink.h) and keeps it to be looked at, with no OpenGL and no
// settings. Its room for messages read ahead can be set, to hold the song's reading back.
#pragma once

#include "ScoreSink.h"

#include <vector>

class RecordingScore : public CScoreSink
{
public:
    struct Mark
    {
        int note;
        CNoteMark mark;
        int chordClock;
        int pianistTiming;
    };

    int midiEventSpace() const override { return m_space; }
    void midiEventInsert(const CMidiMessage &) override { ++m_inserted; }
    void drawScrollingSymbols(bool) override { ++m_symbolPasses; }
    void reset() override { ++m_resets; }
    void setNotation(const CScoreNotation *notation) override { m_notation = notation; }
    void scrollDeltaTime(int units) override { m_scrolled += units; }
    void transpose(int semitones) override { m_transposition = semitones; }
    void setDisplayHand(int hand) override { m_displayHand = hand; }
    void setActiveChannel(int channel) override { m_activeChannel = channel; }
    void refreshScroll() override { ++m_refreshes; }
    // Kept up to the room reserved, so that the score allocates nothing while a song plays.
    void markPlayedNote(int note, CNoteMark mark, int chordClock, int pianistTiming) override
    {
        if (m_marks.size() < m_marks.capacity())
            m_marks.push_back({note, mark, chordClock, pianistTiming});
    }
    void showHeldKeys(const CHeldKeys *keys) override { m_heldKeys = keys; }

    // The last mark of the note, or none.
    const Mark *lastMark(int note) const
    {
        for (auto it = m_marks.rbegin(); it != m_marks.rend(); ++it)
            if (it->note == note)
                return &*it;
        return nullptr;
    }

    RecordingScore() { m_marks.reserve(4096); }

    int m_space = 1000;
    int m_inserted = 0;
    std::vector<Mark> m_marks;
    long long m_scrolled = 0;
    int m_symbolPasses = 0;
    int m_resets = 0;
    int m_refreshes = 0;
    int m_transposition = 0;
    int m_displayHand = 0;
    int m_activeChannel = -1;
    const CHeldKeys *m_heldKeys = nullptr;
    const CScoreNotation *m_notation = nullptr;
};
