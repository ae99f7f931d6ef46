// SPDX-License-Identifier: GPL-3.0-or-later
// How the parts of a newly opened song are found: one survey of the whole stream fills
// the track list with the channels, programs, notes and tracks, the tracks' names and
// the key the file states. The song and keyvane-songinfo both open files through it, so
// the tool prints what the program will offer. UI thread only.
#pragma once

#include <QString>

class CSmfFile;
class CTrackList;

// Clears the track list and shows it the song from its start (the reader just loaded
// or rewound); the reader is left rewound. The track list's refresh() then makes the choices.
void surveyParts(CSmfFile &smf, CTrackList &tracks);

// The title the song is shown with: the first track's name unless it says nothing of the
// song, else the file's name.
QString songTitleOf(const QString &path, const CSmfFile &smf);
