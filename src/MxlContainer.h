// SPDX-License-Identifier: GPL-3.0-or-later
// The compressed MusicXML container (.mxl): a zip archive whose META-INF/container.xml
// names the score's root file. Only that file is inflated, and only up to a bound, so an
// entry that claims or inflates to more is refused rather than read.
#pragma once

#include <QByteArray>
#include <QString>

namespace MxlContainer {

// The most any entry may inflate to.
constexpr qint64 MAX_ENTRY_BYTES = 64 * 1024 * 1024;

// True when data starts as a zip archive does.
bool looksLikeZip(const QByteArray &data);

// The root file's XML from the archive in data; false with the fault in error.
bool rootFile(const QByteArray &data, QByteArray &xml, QString &error);

} // namespace MxlContainer
