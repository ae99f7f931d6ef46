// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoSongbook.h"

#include <QFileInfo>

QString chooseDemoSongbook(const QString &installedFolder, const QString &sourceFolder)
{
    for (const QString &folder : {installedFolder, sourceFolder}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QFileInfo(folder).absoluteFilePath();
    }
    return QString();
}

QString demoSongbookPath()
{
    return chooseDemoSongbook(QStringLiteral(KEYVANE_DATA_DIR "/music"),
                              QStringLiteral(KEYVANE_SOURCE_DIR "/music"));
}
