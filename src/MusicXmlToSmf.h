// SPDX-License-Identifier: GPL-3.0-or-later
// Turns a MusicXML score into the Standard MIDI File the song plays, so that a score opens
// as any MIDI file does: one channel per part, the piano's two staves on two channels
// named as the right and the left hand, programs, tempo, time and key signatures, dynamics
// as velocities and the sustain pedal. UI thread, or any one thread at a time.
#pragma once

#include "MusicXmlScore.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace MusicXmlToSmf {

// Where each part's staves sound: channels[part][staff - 1].
struct ChannelPlan
{
    std::vector<std::vector<int>> channels;
};

// The channels the parts get: the file's own where it names a free one, the piano's second
// stave on a channel of its own, percussion on 10 (counted from 1).
ChannelPlan planChannels(const CMxlScore &score);

// The file's bytes; false (with the fault in error) only when the score cannot be written
// as a MIDI file at all.
bool write(const CMxlScore &score, QByteArray &smf, QString &error);

} // namespace MusicXmlToSmf
