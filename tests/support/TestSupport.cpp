// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdlib>

// Locates and reads the project's files and supplies the core application; musicFolder() builds on
// sourceDir(), so the environment variable moves both.
std::string sourceDir()
{
    const char *dir = std::getenv("KEYVANE_SOURCE_DIR");
    return dir ? dir : KEYVANE_SOURCE_DIR;
}

QString musicFolder()
{
    return QString::fromStdString(sourceDir()) + QStringLiteral("/music");
}

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps using argc and argv after construction, so they are static to outlive
    // this call.
    static int argc = 1;
    static char name[] = "keyvane-test";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

QStringList filesUnder(const QString &folder, const QString &pattern)
{
    QStringList files;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order; sorting makes the result repeatable.
    files.sort();
    return files;
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
