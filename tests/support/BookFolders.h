// SPDX-License-Identifier: GPL-3.0-or-later
// Folders of books built in a test (a temporary root holding books folders, book
// folders and song files), and the log lines written meanwhile.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

class CTestBooks
{
public:
    CTestBooks();

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    // root/booksFolder/, ending in "/".
    QString booksFolder(const QString &booksFolder = "books") const;
    // Makes the book folder (and its books folder) with empty files of these names
    // (a name ending in "/" makes a subfolder); returns the book folder's path with "/".
    QString addBook(const QString &book, const QStringList &files = {}, const QString &booksFolder = "books");

    static bool writeFile(const QString &path, const QByteArray &bytes);
    // A book's kv.cfg as the program writes it, of songs "song N.mid" with runsPerSong
    // runs each (hands taking turns), until it holds at least minimumBytes.
    static QByteArray practisedBook(int runsPerSong, qint64 minimumBytes);
    // Empty when the file cannot be read.
    static QByteArray readFile(const QString &path);

private:
    QTemporaryDir m_root;
};

// Sends the log into a temporary file while it lives, with warnings shown.
class CCapturedLog
{
public:
    explicit CCapturedLog(int debugLevel = 2);
    ~CCapturedLog();
    CCapturedLog(const CCapturedLog &) = delete;
    CCapturedLog &operator=(const CCapturedLog &) = delete;

    // Everything logged so far.
    QString text() const;
    // The lines logged so far that begin with prefix (for example "Error: ").
    QStringList lines(const QString &prefix) const;

private:
    std::FILE *m_file;
    std::FILE *m_previousOutput;
    int m_previousLevel;
};
