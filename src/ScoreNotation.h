// SPDX-License-Identifier: GPL-3.0-or-later
// The note values of a whole song, made once when the song is loaded: every channel's
// notes quantised as two staves split at middle C and as one stave holding them all
// (for a hand that has a channel of its own). The notation builders read it while the
// song plays: the value, stem and beams of the chord they are drawing, and the rests and
// tied notes between chords. Sized at load; nothing is allocated while playing.
// User-interface thread only.
#pragma once

#include "MidiMessage.h"
#include "Quantiser.h"

struct CMxlScore;

#include <string>
#include <vector>

class CScoreNotation
{
public:
    enum : int { CHANNELS = 16, SPLIT_RIGHT = 0, SPLIT_LEFT = 1, WHOLE = 2, LAYOUTS = 3 };

    void clear();
    // The song's merged stream, from its start, one message after the other.
    void addMessage(const CMidiMessage &message);
    // A written score (a MusicXML song): the channels it plays on take its staves instead
    // of quantised ones. Read by finish() and not kept; null for none.
    void setWritten(const CMxlScore *score) { m_written = score; }
    // Quantises what was added.
    void finish(int ppqn);
    // Whether the staves of a channel are the file's own.
    bool written(int channel) const
    {
        return channel >= 0 && channel < CHANNELS && m_writtenChannels[channel];
    }
    // The number the file gives the bar (from 1), or the count where it gives none.
    std::string barLabel(int bar) const;
    const std::vector<std::string> &barLabels() const { return m_barLabels; }

    const CQuantised &stave(int channel, int layout) const { return m_staves[channel][layout]; }
    // The stave the hand rule puts a hand's notes on in the scroll of a channel.
    const CQuantised *voiceFor(int scrollChannel, int hand) const;
    // The struck event holding the pitch struck at tick, or -1.
    int findStruck(const CQuantised &voice, long long tick, int pitch) const;
    // The finger the score writes for the pitch of a hand struck at tick in the scroll of
    // a channel, 0 for none.
    int fingerAt(int scrollChannel, int hand, long long tick, int pitch) const;
    // The first event at or after tick.
    static int firstAtOrAfter(const CQuantised &voice, long long tick);
    int ppqn() const { return m_ppqn; }
    // One line of the score listing: bar (from 1), position in the bar in quarters, stave
    // letter, note or rest, value as a fraction of a whole, the chord's MIDI notes and
    // the tie flags, e.g. "3 1.5 R note 3/8 60,64 tie-start". A written stave adds
    // "grace" to a grace note and the fingers of the chord's notes ("fingers 1,-,5").
    // Bars are named by barLabels where given.
    static std::string listingLine(const CQuantised &voice, int index, char stave,
                                   const std::vector<std::string> *barLabels = nullptr);
    bool empty() const { return m_empty; }

private:
    void release(int channel, int pitch);
    void buildWritten();

    std::vector<CQuantNote> m_notes[CHANNELS];
    std::vector<CMeterMark> m_meters;
    long long m_open[CHANNELS][128] = {};
    bool m_sounding[CHANNELS][128] = {};
    long long m_tick = 0;
    int m_ppqn = 96;
    bool m_empty = true;
    const CMxlScore *m_written = nullptr;
    bool m_writtenChannels[CHANNELS] = {};
    std::vector<std::string> m_barLabels;
    CQuantised m_staves[CHANNELS][LAYOUTS];
};
