// SPDX-License-Identifier: GPL-3.0-or-later
// The dense song the frame and key-to-echo benches play: two hands on channels 3 and 4
// (counted from 1) and accompaniment on eight more, sixteenth notes in the right hand,
// four-note chords in the left, about 5000 notes a minute at 120 beats a minute, for
// four minutes.
#pragma once

#include "SmfBuilder.h"

#include <QString>

inline void writeDenseSong(const QString &path)
{
    const int ppqn = 96;
    const int bars = 120;
    SmfBuilder smf(ppqn);
    SmfTrackBuilder &conductor = smf.addTrack();
    conductor.trackName(0, "Dense Study").tempo(0, 500000).timeSignature(0, 4, 2).endOfTrack();

    SmfTrackBuilder &right = smf.addTrack();
    right.programChange(0, 2, 0);
    for (int i = 0; i < bars * 16; ++i) {
        const int note = 60 + (i * 5) % 24;
        right.noteOn(0, 2, note, 80).noteOff(ppqn / 4, 2, note);
    }
    right.endOfTrack();

    SmfTrackBuilder &left = smf.addTrack();
    left.programChange(0, 3, 0);
    for (int i = 0; i < bars * 4; ++i) {
        const int root = 36 + (i * 7) % 12;
        for (int n : {0, 4, 7, 12})
            left.noteOn(0, 3, root + n, 70);
        left.noteOff(ppqn, 3, root);
        for (int n : {4, 7, 12})
            left.noteOff(0, 3, root + n);
    }
    left.endOfTrack();

    for (int channel : {0, 1, 4, 5, 6, 7, 8, 10}) {
        SmfTrackBuilder &part = smf.addTrack();
        part.programChange(0, channel, 40 + channel);
        for (int i = 0; i < bars * 2; ++i) {
            const int note = 48 + (i * 3 + channel) % 24;
            part.noteOn(0, channel, note, 60).noteOff(ppqn * 2, channel, note);
        }
        part.endOfTrack();
    }
    smf.writeTo(path);
}
