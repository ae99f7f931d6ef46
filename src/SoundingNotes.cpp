// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundingNotes.h"

// Keeps a per-key on/off table and its running total in step with the messages sent, so that
// either can be asked for without a scan.
void CSoundingNotes::follow(const CMidiMessage &message)
{
    const int type = message.type();
    if (type != MSG_NOTE_ON && type != MSG_NOTE_OFF)
        return;
    const int channel = message.channel();
    const int note = message.note();
    if (!isKey(channel, note))
        return;
    const bool on = type == MSG_NOTE_ON && message.velocity() > 0;
    bool &sounding = m_sounding[channel][note];
    // A repeated note on must not count twice: on, on, off would otherwise leave a total of 1 with
    // nothing sounding.
    if (sounding == on)
        return;
    sounding = on;
    m_count += on ? 1 : -1;
}

void CSoundingNotes::clear()
{
    for (auto &channel : m_sounding)
        for (bool &note : channel)
            note = false;
    m_count = 0;
}
