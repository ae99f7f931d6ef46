// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoSongbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Resolves symbolic links and ".." on both sides first, so a link that leads into the folder
// counts as inside; a path that does not exist resolves to empty and is never inside.
bool isInside(const QString &path, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // An empty folder would turn the prefix below into "/", which matches every absolute path.
    if (canonicalFolder.isEmpty())
        return false;
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    // The added slash keeps siblings out: "/a/music2" starts with "/a/music" but not with
    // "/a/music/".
    return canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + '/');
}

} // namespace

QString chooseDemoSongbook(const QString &installedFolder, const QString &sourceFolder)
{
    for (const QString &folder : {installedFolder, sourceFolder}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QFileInfo(folder).absoluteFilePath();
    }
    return QString();
}

QString installedSongbookPath()
{
    // Beside the program first: a tree installed into another prefix than the build's.
    QStringList candidates;
    // applicationDirPath() needs the application object; before it exists only the compiled-in
    // folder is tried.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + "/../share/keyvane/music";
    candidates << QStringLiteral(KEYVANE_DATA_DIR "/music");
    for (const QString &folder : candidates)
        if (QFileInfo(folder).isDir())
            return QFileInfo(folder).canonicalFilePath();
    // Empty makes chooseDemoSongbook() fall through to the source tree.
    return QString();
}

QString demoSongbookPath()
{
    return chooseDemoSongbook(installedSongbookPath(), QStringLiteral(KEYVANE_SOURCE_DIR "/music"));
}

QString firstSongOf(const QString &booksFolder)
{
    if (booksFolder.isEmpty())
        return QString();
    const QDir books(booksFolder);
    for (const QString &book :
         books.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        const QStringList songs =
            QDir(books.filePath(book))
                .entryList({"*.mid", "*.midi", "*.kar"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        // A book without matching files is passed over, so with an empty "A" and "B/x.mid" the
        // result is in "B".
        if (!songs.isEmpty())
            return books.filePath(book) + '/' + songs.first();
    }
    return QString();
}

bool isSystemBooksFolder(const QString &booksFolder)
{
    for (const QString &songbook : {installedSongbookPath(), QStringLiteral(KEYVANE_SOURCE_DIR "/music")})
        if (!songbook.isEmpty() && isInside(booksFolder, songbook))
            return true;
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        // The standard locations include the user's own writable one; without this exception the
        // user's books there would count as the system's.
        if (folder != userData && isInside(booksFolder, folder))
            return true;
    }
    return false;
}
