// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChannelRouter.h"

#include "KvAssert.h"

namespace {

bool isChannel(int channel)
{
    return channel >= 0 && channel < MAX_MIDI_CHANNELS;
}

} // namespace

CChannelRouter::CChannelRouter()
{
    clear();
}

// Every table starts at "no route", so a note or track without a route keeps the channel the file
// gave it.
void CChannelRouter::clear()
{
    m_active = false;
    for (auto &track : m_trackRoute) {
        for (signed char &route : track)
            route = NO_ROUTE;
    }
    for (unsigned &made : m_madeFrom)
        made = 0;
    m_made = 0;
    m_noteChannel = -1;
    m_noteTarget = -1;
    m_movedNotes.clear();
    rewind();
}

void CChannelRouter::routeTrack(int slot, int from, int to)
{
    KV_ASSERT(slot >= 0 && slot < MAX_SMF_TRACKS && isChannel(from) && isChannel(to));
    m_trackRoute[slot][from] = static_cast<signed char>(to);
    // One bit per target channel: routes from channel 0 to 4 and 5 give the mask 0x30, from which
    // next() makes its copies.
    m_madeFrom[from] |= 1u << to;
    m_made |= 1u << to;
    m_active = true;
}

// Takes one note route until clear(), as the assert demands. Track routes come first, because the
// loop finds the file channels behind `channel` in their bits: after a route from 0 to 5,
// routeNotes(5, 6, ...) makes a controller on 0 reach 5 and 6 too.
void CChannelRouter::routeNotes(int channel, int to, const std::vector<bool> &moved)
{
    KV_ASSERT(isChannel(channel) && isChannel(to) && m_noteChannel < 0);
    m_noteChannel = channel;
    m_noteTarget = to;
    m_movedNotes = moved;
    // The state of the file's channel that the notes came from reaches them there too.
    for (int from = 0; from < MAX_MIDI_CHANNELS; from++) {
        if (from == channel || (m_madeFrom[from] & (1u << channel)))
            m_madeFrom[from] |= 1u << to;
    }
    m_made |= 1u << to;
    m_active = true;
}

void CChannelRouter::rewind()
{
    // The marks in m_movedNotes count from the first note-on of the stream, so a rewound reader
    // needs the count back at 0.
    m_noteIndex = 0;
    for (auto &channel : m_sounding) {
        for (signed char &note : channel)
            note = NO_ROUTE;
    }
    m_copyCount = 0;
    m_copyNext = 0;
    m_lastTrack = -1;
}

int CChannelRouter::trackChannel(int slot, int channel) const
{
    if (slot < 0 || slot >= MAX_SMF_TRACKS)
        return channel;
    const int route = m_trackRoute[slot][channel];
    return route == NO_ROUTE ? channel : route;
}

CMidiMessage CChannelRouter::next(CSmfFile &smf)
{
    // Pending copies leave before the reader is asked again; m_lastTrack still names the track of
    // their original.
    if (m_copyNext < m_copyCount)
        return m_copies[m_copyNext++];
    CMidiMessage message = smf.nextMessage();
    m_lastTrack = smf.lastTrack();
    if (!m_active)
        return message;
    const int type = message.type();
    const int channel = message.channel();
    if (type < MSG_NOTE_OFF || type > MSG_PITCH_BEND || !isChannel(channel))
        return message;

    const int note = message.note() & 0x7F;
    const int routed = trackChannel(m_lastTrack, channel);
    if (type == MSG_NOTE_ON) {
        int target = routed;
        if (routed == m_noteChannel) {
            if (m_noteIndex < m_movedNotes.size() && m_movedNotes[m_noteIndex])
                target = m_noteTarget;
            // Unmoved notes count too, and notes beyond the end of the marks stay where they are.
            m_noteIndex++;
        }
        // Filed under the routed channel, not the target: the note off carries no mark, but its
        // track route leads to this same entry.
        m_sounding[routed][note] = static_cast<signed char>(target);
        message.setChannel(target);
    } else if (type == MSG_NOTE_OFF || type == MSG_KEY_PRESSURE) {
        const int sounding = m_sounding[routed][note];
        message.setChannel(sounding == NO_ROUTE ? routed : sounding);
        // Key pressure leaves the entry in place, as the note off still needs it.
        if (type == MSG_NOTE_OFF)
            m_sounding[routed][note] = NO_ROUTE;
    } else {
        m_copyCount = 0;
        m_copyNext = 0;
        for (int to = 0; to < MAX_MIDI_CHANNELS; to++) {
            if (!(m_madeFrom[channel] & (1u << to)))
                continue;
            CMidiMessage copy = message;
            // The original has already carried the time; a repeated delta would push everything
            // after it later.
            copy.setDeltaTime(0);
            copy.setChannel(to);
            m_copies[m_copyCount++] = copy;
        }
    }
    return message;
}
