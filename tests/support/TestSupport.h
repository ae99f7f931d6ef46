// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

// The project's source folder, for tests that read files of the repository.
std::string sourceDir();
// The demo songbook in the source folder.
QString musicFolder();

// Makes the core application that QProcess and the event loop need, once; it lives until
// the process ends. A test that needs a GUI application has to make that one first.
void ensureCoreApplication();

// Every file under folder whose name matches the pattern, as paths relative to folder, sorted.
QStringList filesUnder(const QString &folder, const QString &pattern);
// A file's bytes; empty when it cannot be read.
QByteArray fileContents(const QString &path);
