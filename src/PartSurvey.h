// SPDX-License-Identifier: GPL-3.0-or-later
// How the parts of a newly opened song are found. Tracks that share a channel are given
// channels of their own, and the left hand of a piano whose both hands share one channel
// is moved to a channel of its own (CChannelRouter); then one survey of the routed stream
// fills the track list with the channels, programs, notes and tracks, the tracks' names
// and the key the file states. The song and keyvane-songinfo both open files through
// it, so the tool prints what the program will offer. UI thread only.
#pragma once

#include <QString>

class CChannelRouter;
class CSmfFile;
class CTrackList;

struct CPartOptions
{
    // Each track of a shared channel is a part of its own.
    bool partsByTrack = true;
    // A piano part's hands on one channel are told apart by the music; else by the
    // fixed split at middle C.
    bool separateHands = true;
};

// Plans the router's routes and shows the track list the routed song from its start;
// the reader (just loaded or rewound) and the router are left at the start. The track
// list's refresh() then makes the choices.
void surveyParts(CSmfFile &smf, CChannelRouter &router, CTrackList &tracks, const CPartOptions &options);

// The title the song is shown with: the first track's name unless it says nothing of the
// song, else the file's name.
QString songTitleOf(const QString &path, const CSmfFile &smf);
