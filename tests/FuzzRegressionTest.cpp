// SPDX-License-Identifier: GPL-3.0-or-later
// Every input the fuzz targets found at fault (fuzz/regressions/), replayed as the targets
// run it; the sanitizer build checks what the plain build cannot see.
#include "FuzzInputs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Lists the files of one target's folder by full path, so an input added there is replayed without
// a change here. A missing or empty folder gives an empty list, and the caller's loop runs zero
// times.
QStringList inputs(const char *target)
{
    // The environment variable, when set, takes precedence over the path compiled in.
    const char *source = std::getenv("KEYVANE_SOURCE_DIR");
    const QDir dir(QString::fromLocal8Bit(source ? source : KEYVANE_SOURCE_DIR) + "/fuzz/regressions/" +
                   target);
    QStringList paths;
    for (const QString &name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // EXPECT, since ASSERT can't be used in a function that returns a value; after a failed open
    // the caller gets empty data.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Borrows the array's buffer: the pointer holds only while `data` lives unchanged, so callers keep
// it in a named local.
const std::uint8_t *bytes(const QByteArray &data)
{
    return reinterpret_cast<const std::uint8_t *>(data.constData());
}

} // namespace

TEST(FuzzRegression, ReaderInputs)
{
    for (const QString &path : inputs("smf")) {
        // Adds the input's path to failures reported during this pass.
        SCOPED_TRACE(path.toStdString());
        const QByteArray data = contents(path);
        readSmfInput(bytes(data), static_cast<std::size_t>(data.size()));
    }
}

TEST(FuzzRegression, SongInputs)
{
    for (const QString &path : inputs("song")) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray data = contents(path);
        playSongInput(bytes(data), static_cast<std::size_t>(data.size()));
    }
}

TEST(FuzzRegression, SettingsInputs)
{
    for (const QString &path : inputs("settings")) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray data = contents(path);
        loadSettingsInput(bytes(data), static_cast<std::size_t>(data.size()));
    }
}

TEST(FuzzRegression, MusicXmlInputs)
{
    for (const QString &path : inputs("musicxml")) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray data = contents(path);
        // The size goes along because inputs may contain zero bytes.
        readMusicXmlInput(bytes(data), static_cast<std::size_t>(data.size()));
    }
}
