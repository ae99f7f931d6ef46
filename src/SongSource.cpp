// SPDX-License-Identifier: GPL-3.0-or-later
#include "SongSource.h"

#include "Log.h"
#include "MusicXmlReader.h"
#include "MusicXmlToSmf.h"
#include "SmfFile.h"

namespace SongSource {

// Routes a song by its path: a MIDI file goes straight to the reader, while a score is parsed,
// written out as MIDI bytes and handed to the same reader from memory. load clears the error text
// first and judges a score by whether it is still empty at the end.
QStringList midiNameFilters()
{
    return {"*.mid", "*.midi", "*.kar"};
}

QStringList songNameFilters()
{
    return midiNameFilters() + QStringList{"*.musicxml", "*.mxl", "*.xml"};
}

bool isScorePath(const QString &path)
{
    return CMusicXmlReader::isMusicXmlPath(path);
}

bool convertScore(const QString &path, bool playRepeats, QByteArray &smf, QString &error, CMxlScore *written)
{
    smf.clear();
    CMxlScore own;
    // Without a caller's score the parse fills a local one, dropped once the MIDI bytes are
    // written.
    CMxlScore &score = written != nullptr ? *written : own;
    score.clear();
    CMusicXmlReader::Options options;
    options.playRepeats = playRepeats;
    if (!CMusicXmlReader::readFile(path, score, error, options)) {
        score.clear();
        return false;
    }
    QString fault;
    if (!MusicXmlToSmf::write(score, smf, fault)) {
        error = QString("Cannot open \"%1\": %2").arg(path, fault);
        score.clear();
        return false;
    }
    return true;
}

bool load(CSmfFile &reader, const QString &path, bool playRepeats, QString &error, CMxlScore *written)
{
    error.clear();
    if (written != nullptr)
        written->clear();
    if (!isScorePath(path)) {
        reader.load(path);
        return true;
    }
    QByteArray smf;
    if (!convertScore(path, playRepeats, smf, error, written)) {
        logError("%s", qPrintable(error));
        smf.clear();
    }
    // This runs after a failure too, with empty bytes, so the reader ends on this path and not on
    // an earlier song.
    reader.loadBytes(smf, path);
    return error.isEmpty();
}

} // namespace SongSource
