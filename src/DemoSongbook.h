// SPDX-License-Identifier: GPL-3.0-or-later
// Where the demo songbook that comes with Keyvane lives. It is a books folder: each of its
// subfolders is a book of songs.
#pragma once

#include <QString>

// The installed songbook (share/keyvane/music under the install prefix) when that folder
// exists, else the one in the source tree the program was built from; empty when neither
// exists.
QString demoSongbookPath();

// The same choice between two given folders.
QString chooseDemoSongbook(const QString &installedFolder, const QString &sourceFolder);
