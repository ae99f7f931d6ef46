// SPDX-License-Identifier: GPL-3.0-or-later
// Where a song comes from: a Standard MIDI File read as it is, or a MusicXML score read
// and turned into one first. Everything that opens a song goes through here, so the
// program, its tools and its book lists agree on what a song is.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CSmfFile;
struct CMxlScore;

namespace SongSource {

// The name filters of every kind of song ("*.mid" ...), and of the MIDI kinds alone.
QStringList songNameFilters();
QStringList midiNameFilters();
bool isScorePath(const QString &path);

// A MusicXML score as the MIDI file the song plays; false with the message for the pianist.
// With written, the score as read is left there for the notation (cleared on failure).
bool convertScore(const QString &path, bool playRepeats, QByteArray &smf, QString &error,
                  CMxlScore *written = nullptr);

// Loads the song at path into the reader. A score that cannot be read leaves an empty song,
// as a MIDI file that cannot be read does; error then says why. With written, a score's
// notation is left there (empty for a MIDI file).
bool load(CSmfFile &reader, const QString &path, bool playRepeats, QString &error,
          CMxlScore *written = nullptr);

} // namespace SongSource
