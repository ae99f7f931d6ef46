// SPDX-License-Identifier: GPL-3.0-or-later
#include "SongSource.h"

#include "Log.h"
#include "MusicXmlReader.h"
#include "MusicXmlToSmf.h"
#include "SmfFile.h"

namespace SongSource {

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

bool convertScore(const QString &path, bool playRepeats, QByteArray &smf, QString &error)
{
    smf.clear();
    CMxlScore score;
    CMusicXmlReader::Options options;
    options.playRepeats = playRepeats;
    if (!CMusicXmlReader::readFile(path, score, error, options))
        return false;
    QString fault;
    if (!MusicXmlToSmf::write(score, smf, fault)) {
        error = QString("Cannot open \"%1\": %2").arg(path, fault);
        return false;
    }
    return true;
}

bool load(CSmfFile &reader, const QString &path, bool playRepeats, QString &error)
{
    error.clear();
    if (!isScorePath(path)) {
        reader.load(path);
        return true;
    }
    QByteArray smf;
    if (!convertScore(path, playRepeats, smf, error)) {
        logError("%s", qPrintable(error));
        smf.clear();
    }
    reader.loadBytes(smf, path);
    return error.isEmpty();
}

} // namespace SongSource
