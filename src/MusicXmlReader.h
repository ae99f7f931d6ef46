// SPDX-License-Identifier: GPL-3.0-or-later
// The MusicXML reader: a partwise score (.musicxml, .xml) or its compressed container
// (.mxl) into a CMxlScore. Bounded before it is trusted: the file's size, the container's
// inflated size, the nesting depth and the score's size; no DTD entity is expanded and
// nothing outside the file is fetched. A fault leaves an empty score and a message that
// names the file and the fault. UI thread, or any one thread at a time.
#pragma once

#include "MusicXmlScore.h"

#include <QByteArray>
#include <QString>

class CMusicXmlReader
{
public:
    struct Options
    {
        bool playRepeats = true; // false: the measures play straight, as written
    };

    // True for the file names this reader opens.
    static bool isMusicXmlPath(const QString &path);

    // The file at path, a container when it starts as a zip archive does.
    static bool readFile(const QString &path, CMxlScore &score, QString &error, const Options &options);
    // The score's XML text itself; name is what messages call it.
    static bool readXml(const QByteArray &xml, const QString &name, CMxlScore &score, QString &error,
                        const Options &options);
};
