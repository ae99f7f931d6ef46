// SPDX-License-Identifier: GPL-3.0-or-later
#include "MxlContainer.h"

#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace {

// Digs a score's XML out of a zip archive held in memory. rootFile opens the bytes with libzip,
// inflates META-INF/container.xml through readEntry, has rootFileName pick the score's path from
// it and inflates that entry the same way. The two closers let unique_ptr release libzip's handles
// on each early return. A failing step writes its message to error and returns false, which ends
// the whole read.
struct ArchiveCloser
{
    // Discarding closes the archive without writing anything back, which is what a read-only view
    // of borrowed bytes needs.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
// In readEntry the entry is a local, so it closes on return while the caller's archive is still
// open.
struct EntryCloser
{
    void operator()(zip_file_t *entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// Inflates one entry, counting what really comes out: a damaged or hostile archive may
// declare less than it holds.
bool readEntry(zip_t *archive, const char *name, QByteArray &out, QString &error)
{
    const zip_int64_t index = zip_name_locate(archive, name, 0);
    if (index < 0) {
        error = QString("the container has no %1").arg(QString::fromUtf8(name));
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        error = QString("%1 cannot be read from the container").arg(QString::fromUtf8(name));
        return false;
    }
    // The declared size counts only when libzip marks it valid. Checking it here refuses an
    // oversized entry before anything is opened, and bounds the reserve below.
    if ((stat.valid & ZIP_STAT_SIZE) &&
        stat.size > static_cast<zip_uint64_t>(MxlContainer::MAX_ENTRY_BYTES)) {
        error = QString("%1 would inflate to %2 bytes, more than a score can hold")
                    .arg(QString::fromUtf8(name))
                    .arg(static_cast<qulonglong>(stat.size));
        return false;
    }
    Entry entry(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!entry) {
        error = QString("%1 cannot be opened in the container: %2")
                    .arg(QString::fromUtf8(name), QString::fromUtf8(zip_strerror(archive)));
        return false;
    }
    out.clear();
    if (stat.valid & ZIP_STAT_SIZE)
        out.reserve(static_cast<qsizetype>(stat.size));
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
        if (got < 0) {
            error = QString("%1 is damaged in the container: %2")
                        .arg(QString::fromUtf8(name), QString::fromUtf8(zip_file_strerror(entry.get())));
            return false;
        }
        if (got == 0)
            break;
        // Tested before the append, so out stays within the limit: an entry of exactly 67108864
        // bytes passes, one byte more fails. On failure out may hold the part read so far.
        if (out.size() + got > MxlContainer::MAX_ENTRY_BYTES) {
            error = QString("%1 inflates to more than %2 bytes")
                        .arg(QString::fromUtf8(name))
                        .arg(MxlContainer::MAX_ENTRY_BYTES);
            return false;
        }
        out.append(buffer, static_cast<qsizetype>(got));
    }
    return true;
}

// The first root file that is a MusicXML score (or names no media type at all).
QString rootFileName(const QByteArray &containerXml)
{
    QXmlStreamReader xml(containerXml);
    while (!xml.atEnd()) {
        // A DTD that declares entities ends the search with an empty path, which rootFile reports
        // as a container naming no score; a plain document type passes.
        if (xml.readNext() == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty())
            return QString();
        if (!xml.isStartElement() || xml.name() != QLatin1String("rootfile"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString type = attributes.value("media-type").toString();
        const QString path = attributes.value("full-path").toString();
        // An entry without a path is passed over, and so is one of another type, such as a PDF
        // rendering listed beside the score.
        if (!path.isEmpty() && (type.isEmpty() || type.contains("musicxml")))
            return path;
    }
    return QString();
}

} // namespace

namespace MxlContainer {

bool looksLikeZip(const QByteArray &data)
{
    // The size test comes first because the four bytes are then indexed. An archive with no
    // entries starts with other bytes and gives false.
    return data.size() >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
}

bool rootFile(const QByteArray &data, QByteArray &xml, QString &error)
{
    zip_error_t zipError;
    zip_error_init(&zipError);
    // The buffer stays ours: the source only borrows it (freep 0).
    zip_source_t *source =
        zip_source_buffer_create(data.constData(), static_cast<zip_uint64_t>(data.size()), 0, &zipError);
    if (!source) {
        error = QString("not a readable container: %1").arg(QString::fromUtf8(zip_error_strerror(&zipError)));
        zip_error_fini(&zipError);
        return false;
    }
    Archive archive(zip_open_from_source(source, ZIP_RDONLY, &zipError));
    if (!archive) {
        // A successful open takes the source over; after a failed one it is still ours to free.
        zip_source_free(source);
        error = QString("not a readable container: %1").arg(QString::fromUtf8(zip_error_strerror(&zipError)));
        zip_error_fini(&zipError);
        return false;
    }
    zip_error_fini(&zipError);

    QByteArray container;
    if (!readEntry(archive.get(), "META-INF/container.xml", container, error))
        return false;
    const QString root = rootFileName(container);
    if (root.isEmpty()) {
        error = "META-INF/container.xml names no score";
        return false;
    }
    // readEntry would miss the file too, but this message says that the container itself names it.
    if (zip_name_locate(archive.get(), root.toUtf8().constData(), 0) < 0) {
        error = QString("the root file %1 that the container names is missing").arg(root);
        return false;
    }
    return readEntry(archive.get(), root.toUtf8().constData(), xml, error);
}

} // namespace MxlContainer
