// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoSongbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Checks the choice between two candidate songbook folders on a temporary tree, then the folder
// the built program really finds, which must hold books with MIDI files directly inside.
TEST(DemoSongbook, PrefersTheInstalledFolderThenTheSourceTree)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString installed = root.filePath("share/keyvane/music");
    const QString source = root.filePath("source/music");
    const QString missing = root.filePath("nowhere/music");
    ASSERT_TRUE(QDir().mkpath(installed));
    ASSERT_TRUE(QDir().mkpath(source));
    const QString file = root.filePath("music-file");
    QFile plain(file);
    // Opening for writing creates the empty file, giving a path that exists but is no folder.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    EXPECT_EQ(chooseDemoSongbook(installed, source), installed);
    EXPECT_EQ(chooseDemoSongbook(missing, source), source);
    EXPECT_EQ(chooseDemoSongbook(file, source), source) << "a file is no songbook";
    EXPECT_EQ(chooseDemoSongbook(installed, missing), installed);
    EXPECT_EQ(chooseDemoSongbook(QString(), source), source);
    // With neither candidate a folder, the answer is an empty string, not a fallback path.
    EXPECT_TRUE(chooseDemoSongbook(missing, file).isEmpty());
}

TEST(DemoSongbook, TheBuiltProgramFindsBooksOfSongs)
{
    // Installed or not, the program built here finds a songbook with books of MIDI files.
    const QString path = demoSongbookPath();
    // Fatal, because QDir takes an empty path as the current directory and would list that
    // instead.
    ASSERT_FALSE(path.isEmpty());
    const QStringList books = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Without a minimum, an empty list would skip the loop below and pass.
    EXPECT_GE(books.size(), 2);
    for (const QString &book : books)
        EXPECT_FALSE(QDir(path + "/" + book).entryList({"*.mid"}, QDir::Files).isEmpty())
            << book.toStdString();
}
