// SPDX-License-Identifier: GPL-3.0-or-later
#include "BookFolders.h"

#include "Log.h"
#include "StartupOptions.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Builds book folders on disk for tests and captures what is logged meanwhile. The folder half
// keeps everything under one temporary root, with addBook() taking its paths from booksFolder()
// and making its empty files through writeFile(). The log half points the shared log output and
// debug level at its own file from construction to destruction, so nested captures must end in
// reverse order.
CTestBooks::CTestBooks()
{
    // Readable by every user, so that a test may drop its privileges in a child.
    QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::ExeOther);
}

QString CTestBooks::booksFolder(const QString &booksFolder) const
{
    return m_root.path() + '/' + booksFolder + '/';
}

QString CTestBooks::addBook(const QString &book, const QStringList &files, const QString &booksFolder)
{
    const QString folder = this->booksFolder(booksFolder) + book + '/';
    QDir().mkpath(folder);
    for (const QString &file : files) {
        // writeFile() makes no folders, so a subfolder has to be listed before the files in it, as
        // in "cd/", "cd/a.mid".
        if (file.endsWith('/'))
            QDir().mkpath(folder + file);
        else
            writeFile(folder + file, QByteArray());
    }
    return folder;
}

bool CTestBooks::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray CTestBooks::readFile(const QString &path)
{
    return fileContents(path);
}

CCapturedLog::CCapturedLog(int debugLevel)
    : m_file(std::tmpfile()), m_previousOutput(logOutput()), m_previousLevel(startupOptions().debugLevel)
{
    startupOptions().debugLevel = debugLevel;
    if (m_file)
        setLogOutput(m_file);
}

CCapturedLog::~CCapturedLog()
{
    // The log is turned away before the file is closed, so it never points at a closed stream.
    setLogOutput(m_previousOutput == stdout ? nullptr : m_previousOutput);
    startupOptions().debugLevel = m_previousLevel;
    if (m_file)
        std::fclose(m_file);
}

QString CCapturedLog::text() const
{
    if (!m_file)
        return QString();
    std::fflush(m_file);
    const long end = std::ftell(m_file);
    QByteArray bytes(end, '\0');
    std::rewind(m_file);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), m_file);
    bytes.truncate(int(got));
    // Later log lines are written from this position, and C requires a seek between reading and
    // writing the same stream.
    std::fseek(m_file, 0, SEEK_END);
    return QString::fromUtf8(bytes);
}

QStringList CCapturedLog::lines(const QString &prefix) const
{
    QStringList result;
    // A closing newline leaves an empty last piece, which only an empty prefix matches.
    for (const QString &line : text().split('\n'))
        if (line.startsWith(prefix))
            result << line;
    return result;
}
