// SPDX-License-Identifier: GPL-3.0-or-later
// One book folder's configuration file "kv.cfg": an XML document (UTF-8, no declaration)
// of a comment and the root "keyvane", which holds the book's last song and, per song,
// the hand practised and the speed per hand. This class reads, repairs and writes the
// file; the settings store decides what goes into it. UI thread only.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

inline constexpr char BOOK_CONFIG_FILE_NAME[] = "kv.cfg";
// Where a file that could not be used is kept before it is replaced.
inline constexpr char BOOK_CONFIG_BACKUP_SUFFIX[] = ".bak";

class CBookConfig
{
public:
    // Reads fileName and remembers it as the file that write() replaces. A file that is
    // missing or cannot be opened, or whose root is not "keyvane", gives a fresh document
    // (the comment and an empty root); a file that is not well-formed keeps what was read
    // before the fault if that has the right root. Nothing is written here.
    void read(const QString &fileName);
    // Makes write() replace another file than the one read (a book's memory kept apart
    // from a folder the user cannot write); the file read is then never touched.
    void redirectWrites(const QString &fileName);
    // Forgets the document and the file: write() does nothing until the next read().
    void close();
    bool isOpen() const { return !m_fileName.isEmpty(); }
    QString fileName() const { return m_fileName; }

    QDomDocument &document() { return m_doc; }
    QDomElement root() const { return m_doc.documentElement(); }

    // Replaces the file with the document, indented by 4, atomically: a crash leaves the
    // old or the new file. A file that read() could not use (and that is not empty) is
    // first kept as fileName + ".bak", and where it went is logged. On failure one error
    // is logged, the file on disk is left as it was and false is returned.
    bool write();

    // The first child element of parent with that tag and, if name is non-empty, that
    // "name" attribute (case-sensitive); every later match is removed from parent. When
    // there is none, a new element (with "name" = name) is appended to parent. A null
    // parent gives a null element, on which attributes read as their defaults and
    // writes are lost.
    QDomElement findOrAddChild(QDomElement parent, const QString &tag, const QString &name);

private:
    void startFresh();
    bool keepOldFile();

    QDomDocument m_doc;
    QString m_fileName;
    bool m_keepOnReplace = false; // the file on disk holds something the document lost
};
