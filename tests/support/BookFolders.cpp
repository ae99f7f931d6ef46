// SPDX-License-Identifier: GPL-3.0-or-later
#include "BookFolders.h"

#include "Log.h"
#include "StartupOptions.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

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

// Existing folders are left as they are, but a listed file that already exists is emptied.
// writeFile makes no folders, so a file in a subfolder needs that subfolder's own entry, with its
// final "/", earlier in files.
QString CTestBooks::addBook(const QString &book, const QStringList &files, const QString &booksFolder)
{
    const QString folder = this->booksFolder(booksFolder) + book + '/';
    QDir().mkpath(folder);
    for (const QString &file : files) {
        if (file.endsWith('/'))
            QDir().mkpath(folder + file);
        else
            writeFile(folder + file, QByteArray());
    }
    return folder;
}

// A short write counts as a failure just as a failed open does; an empty array succeeds and leaves
// an empty file.
bool CTestBooks::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray CTestBooks::readFile(const QString &path)
{
    return fileContents(path);
}

// The old output and level are noted before the body replaces them. Without a temporary file the
// output stays where it was and text() gives nothing, though the level still changes.
CCapturedLog::CCapturedLog(int debugLevel)
    : m_file(std::tmpfile()), m_previousOutput(logOutput()), m_previousLevel(startupOptions().debugLevel)
{
    startupOptions().debugLevel = debugLevel;
    if (m_file)
        setLogOutput(m_file);
}

CCapturedLog::~CCapturedLog()
{
    // The log is turned away from m_file before that is closed, so it never holds a closed file.
    // Captures that overlap must end in reverse order, as each puts back what it found.
    setLogOutput(m_previousOutput == stdout ? nullptr : m_previousOutput);
    startupOptions().debugLevel = m_previousLevel;
    if (m_file)
        std::fclose(m_file);
}

QString CCapturedLog::text() const
{
    if (!m_file)
        return QString();
    // The log keeps writing to this same stream, so its buffer is flushed before the switch to
    // reading. The position is then at the end, which makes ftell give the length.
    std::fflush(m_file);
    const long end = std::ftell(m_file);
    QByteArray bytes(end, '\0');
    std::rewind(m_file);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), m_file);
    // After a short read this drops the zero bytes left over from the filling.
    bytes.truncate(int(got));
    // Back to the end, so that the next log line is appended and the next call measures the whole
    // file.
    std::fseek(m_file, 0, SEEK_END);
    return QString::fromUtf8(bytes);
}

// The file is read anew on each call. An empty prefix matches every piece, including the empty one
// after a final newline.
QStringList CCapturedLog::lines(const QString &prefix) const
{
    QStringList result;
    for (const QString &line : text().split('\n'))
        if (line.startsWith(prefix))
            result << line;
    return result;
}

QByteArray CTestBooks::practisedBook(int runsPerSong, qint64 minimumBytes)
{
    static const char *const hands[] = {"right", "left", "both"};
    QByteArray text = "<!--Keyvane Configuration file-->\n<keyvane>\n"
                      "    <book name=\"Practised\" lastsong=\"song 0.mid\">\n";
    // The size is tested only between songs, so the last song is always whole and the result may
    // pass minimumBytes by most of a song. A minimum that the header already meets gives a book
    // without songs.
    for (int song = 0; text.size() < minimumBytes; ++song) {
        text += "        <song name=\"song " + QByteArray::number(song) +
                ".mid\" hand=\"right\">\n"
                "            <hand name=\"right\" speed=\"90\"/>\n";
        for (int run = 0; run < runsPerSong; ++run) {
            const char *hand = hands[run % 3];
            // The remainders keep each field in range and the day and seconds at two digits: run
            // 20 gets day 12, second 30, accuracy 20 and time 60020. Days run from 10 to 27 and
            // then start again, so dates are not in ascending order.
            text += "            <run date=\"2026-12-" + QByteArray::number(10 + run % 18) +
                    "T14:03:" + QByteArray::number(10 + run % 50) + "\" mode=\"follow\" hand=\"" + hand +
                    "\" speed=\"90\" accuracy=\"" + QByteArray::number(run % 101) + "\" time=\"" +
                    QByteArray::number(60000 + run) + "\">\n";
            for (const char *counts : {"right", "left"}) {
                // A run with one hand gets the counts of that hand alone, a run with both gets
                // two. Run 4 has 4 % 3 = 1, "left", so the "right" counts are skipped.
                if (run % 3 != 2 && std::strcmp(counts, hand) != 0)
                    continue;
                text += "                <counts hand=\"" + QByteArray(counts) +
                        "\" right=\"40\" wrong=\"2\" late=\"3\" missed=\"1\"/>\n";
            }
            text += "            </run>\n";
        }
        text += "        </song>\n";
    }
    return text + "    </book>\n</keyvane>\n";
}
