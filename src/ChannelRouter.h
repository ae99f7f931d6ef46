// SPDX-License-Identifier: GPL-3.0-or-later
// Moves notes to channels of their own on the way from the reader to the song, so that
// the engine, the score and the hand rules, which all work by channel, can tell apart
// what the file keeps on one channel: the tracks that share a channel, and the left hand
// of a piano whose both hands play on one channel.
//
// The sound stays the same: a note and its note off (and its key pressure) move
// together, and every other channel message of a channel (program, controllers, pedal,
// pitch bend, channel pressure) goes to the channel and to each channel made from it,
// so a moved note sounds under the same state as before. The channels given out must be
// ones the file does not use. Without routes the stream passes unchanged.
// Nothing is allocated while the stream passes. UI thread only.
#pragma once

#include "MidiMessage.h"
#include "SmfFile.h"

#include <cstdint>
#include <vector>

class CChannelRouter
{
public:
    CChannelRouter();

    // No routes.
    void clear();
    // The notes of track `slot` on channel `from` go to channel `to`.
    void routeTrack(int slot, int from, int to);
    // The note-ons on `channel` (as the track routes leave it) are counted from 0 in the
    // order of the stream; those marked in `moved` go to channel `to`.
    void routeNotes(int channel, int to, const std::vector<bool> &moved);
    bool hasRoutes() const { return m_active; }
    // Channels that receive notes of another channel (one bit each).
    unsigned madeChannels() const { return m_made; }

    // Back to the start of the stream, with the routes kept; call when the reader rewinds.
    void rewind();
    // The reader's next message, routed; copies for the channels made from a channel
    // follow its message at once, with delta 0.
    CMidiMessage next(CSmfFile &smf);
    // The slot of the track the last message came from (-1 for the end of the song).
    int lastTrack() const { return m_lastTrack; }

private:
    enum : int { NO_ROUTE = -1 };

    int trackChannel(int slot, int channel) const;

    bool m_active = false;
    signed char m_trackRoute[MAX_SMF_TRACKS][MAX_MIDI_CHANNELS];
    unsigned m_madeFrom[MAX_MIDI_CHANNELS]; // per file channel, the channels made from it
    unsigned m_made = 0;
    int m_noteChannel = -1;
    int m_noteTarget = -1;
    std::vector<bool> m_movedNotes;
    std::size_t m_noteIndex = 0;
    signed char m_sounding[MAX_MIDI_CHANNELS][128]; // where the note sounding there went
    CMidiMessage m_copies[MAX_MIDI_CHANNELS];
    int m_copyCount = 0;
    int m_copyNext = 0;
    int m_lastTrack = -1;
};
