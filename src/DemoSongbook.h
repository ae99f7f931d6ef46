// SPDX-License-Identifier: GPL-3.0-or-later
// Where the demo songbook that comes with Keyvane lives. It is a books folder: each of its
// subfolders is a book of songs.
#pragma once

#include <QString>

// The installed songbook: share/keyvane/music beside the running program's bin folder,
// else under the install prefix it was built for; empty when neither exists.
QString installedSongbookPath();

// The installed songbook when there is one, else the one in the source tree the program
// was built from; empty when neither exists.
QString demoSongbookPath();

// The same choice between two given folders.
QString chooseDemoSongbook(const QString &installedFolder, const QString &sourceFolder);

// The first song (by name, ignoring case) of the first book of a books folder that has
// one; empty when there is none.
QString firstSongOf(const QString &booksFolder);

// Whether a books folder belongs to the program rather than the user: the demo songbook
// (installed or in the source tree), or a folder inside one of the system's data folders
// ($XDG_DATA_DIRS).
bool isSystemBooksFolder(const QString &booksFolder);
