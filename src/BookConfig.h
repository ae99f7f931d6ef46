// SPDX-License-Identifier: GPL-3.0-or-later
// One book folder's configuration file "kv.cfg": an XML document (UTF-8, no declaration)
// of a comment and the root "keyvane", which holds the book's last song and, per song,
// the hand practised, the speed per hand and the runs played. This class reads, repairs
// and writes the file; the settings store decides what goes into it. UI thread only.
//
// The file comes from outside and is checked before it is trusted: it is read as a
// stream, at most MAX_BOOK_CONFIG_BYTES of it and MAX_BOOK_CONFIG_DEPTH levels deep, into
// a compact tree that takes about twice the file's size. Whatever could not be used is
// kept as kv.cfg.bak before the file is replaced.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

inline constexpr char BOOK_CONFIG_FILE_NAME[] = "kv.cfg";
// Where a file that could not be used is kept before it is replaced.
inline constexpr char BOOK_CONFIG_BACKUP_SUFFIX[] = ".bak";
// A run takes about 250 bytes: 32 MiB holds 2,500 songs with fifty runs each. What lies
// beyond is not read, and a document that would be larger is not written.
inline constexpr qint64 MAX_BOOK_CONFIG_BYTES = 32 * 1024 * 1024;
// The file needs five levels (keyvane, book, song, run, counts); deeper elements are
// left out when reading.
inline constexpr int MAX_BOOK_CONFIG_DEPTH = 16;

struct CConfigNode;

// A handle on one element of a configuration tree, like a QDomElement: copies share the
// element, which lives as long as a handle or its parent holds it. A null handle reads
// every attribute as its default, has no children, and drops what is written to it.
class CConfigElement
{
public:
    CConfigElement() = default;
    // A new element attached nowhere.
    static CConfigElement create(const QString &tag);

    bool isNull() const { return !d; }
    QString tagName() const;

    QString attribute(const QString &name, const QString &defaultValue = QString()) const;
    bool hasAttribute(const QString &name) const;
    void setAttribute(const QString &name, const QString &value);
    void setAttribute(const QString &name, int value) { setAttribute(name, QString::number(value)); }
    void setAttribute(const QString &name, qint64 value) { setAttribute(name, QString::number(value)); }
    void removeAttribute(const QString &name);
    // In the order they were set or read.
    QList<QPair<QString, QString>> attributes() const;

    // Child elements; an empty tag takes any.
    CConfigElement firstChildElement(const QString &tag = QString()) const;
    CConfigElement lastChildElement(const QString &tag = QString()) const;
    CConfigElement nextSiblingElement(const QString &tag = QString()) const;
    CConfigElement previousSiblingElement(const QString &tag = QString()) const;
    CConfigElement parentElement() const;

    // A new child element appended last.
    CConfigElement appendElement(const QString &tag);
    // Moves child (taken from its parent, if any) to the end of this element's children.
    void appendChild(const CConfigElement &child);
    void removeChild(const CConfigElement &child);
    // Orders the children with that tag by `less`, keeping the places they hold among the
    // other children and the order of those `less` finds equal.
    void sortChildren(const QString &tag,
                      const std::function<bool(const CConfigElement &, const CConfigElement &)> &less);

    bool operator==(const CConfigElement &other) const { return d == other.d; }
    bool operator!=(const CConfigElement &other) const { return d != other.d; }

private:
    friend class CBookConfig;
    explicit CConfigElement(std::shared_ptr<CConfigNode> node) : d(std::move(node)) {}
    CConfigElement sibling(const QString &tag, int step) const;

    std::shared_ptr<CConfigNode> d;
};

class CBookConfig
{
public:
    CBookConfig();
    ~CBookConfig();

    // Reads fileName and remembers it as the file that write() replaces. A file that is
    // missing or cannot be opened, or whose root is not "keyvane", gives a fresh document
    // (the comment and an empty root); a file that is not well-formed, too large or too
    // deep keeps what could be read if that has the right root, and says so in the log.
    // Nothing is written here.
    void read(const QString &fileName);
    // The same for the bytes of a file: write() then has nowhere to go until redirected.
    void readBytes(const QByteArray &bytes);
    // Makes write() replace another file than the one read (a book's memory kept apart
    // from a folder the user cannot write); the file read is then never touched.
    void redirectWrites(const QString &fileName);
    // Forgets the document and the file: write() does nothing until the next read().
    void close();
    bool isOpen() const { return !m_fileName.isEmpty(); }
    QString fileName() const { return m_fileName; }
    // What read() left out or could not understand; write() keeps the old file first.
    bool keepsOldFile() const { return m_keepOnReplace; }

    CConfigElement root() const;

    // The document as written: indented by 4, UTF-8, without a declaration.
    QByteArray toBytes() const;
    // Replaces the file with the document atomically: a crash leaves the old or the new
    // file. A file that read() could not use (and that is not empty) is first kept as
    // fileName + ".bak", and where it went is logged. A document larger than
    // MAX_BOOK_CONFIG_BYTES is not written. On failure one error is logged, the file on
    // disk is left as it was and false is returned.
    bool write();

    // The first child element of parent with that tag and, if name is non-empty, that
    // "name" attribute (case-sensitive). Every later match is merged into it (its
    // attributes win, its children are appended after the first's) and removed from
    // parent, so nothing of a duplicate is lost. When there is none, a new element (with
    // "name" = name) is appended to parent. A null parent gives a null element.
    static CConfigElement findOrAddChild(CConfigElement parent, const QString &tag, const QString &name);

private:
    void startFresh();
    void parse(class QIODevice &device, const QString &what);
    bool keepOldFile();

    std::shared_ptr<CConfigNode> m_document;
    QString m_fileName;
    bool m_keepOnReplace = false; // the file on disk holds something the document lost
};
