// SPDX-License-Identifier: GPL-3.0-or-later
// The languages the program speaks, and the installing of one: the program's own
// translations (compiled into the resources from translations/keyvane_LANG.ts) and
// Qt's, for its standard buttons and dialogs. The English texts of the sources are the
// source texts. UI thread only; installed once, before the main window's texts are made.
#pragma once

#include <QString>
#include <QStringList>

struct CLanguage
{
    const char *code; // ISO 639-1
    const char *name; // in the language itself
};

inline const CLanguage LANGUAGES[] = {
    {"en", "English"},
    {"de", "Deutsch"},
    {"fr", "Français"},
    {"es", "Español"},
};

// The language for a stored choice: the code itself when the program speaks it, else
// (an empty choice: the system's) the first of the system locale's languages it speaks,
// else English.
QString languageFor(const QString &choice, const QStringList &systemLanguages);

// Installs the translations of languageFor(choice, the system's languages), replacing
// any installed before; returns the language's code.
QString installTranslation(const QString &choice);
