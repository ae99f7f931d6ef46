// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translations.h"

#include "Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// Exact comparison: "de" is spoken, "DE" and "de-AT" are not, so callers reduce a locale name
// first.
bool spoken(const QString &code)
{
    for (const CLanguage &language : LANGUAGES)
        if (code == QLatin1String(language.code))
            return true;
    return false;
}

// Qt does not take ownership of an installed translator, so these keep it alive while it is in
// use.
std::unique_ptr<QTranslator> s_own;
std::unique_ptr<QTranslator> s_qt;

} // namespace

QString languageFor(const QString &choice, const QStringList &systemLanguages)
{
    if (spoken(choice))
        return choice;
    for (const QString &name : systemLanguages) {
        // Cuts the name at the first hyphen or underscore: "de-AT" and "de_AT" both give "de".
        const QString code = name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
        if (spoken(code))
            return code;
    }
    return QStringLiteral("en");
}

QString installTranslation(const QString &choice)
{
    const QString code = languageFor(choice, QLocale::system().uiLanguages());
    // Removed from the application before it is destroyed. Both go even for English, whose texts
    // need no translator.
    for (std::unique_ptr<QTranslator> *translator : {&s_own, &s_qt}) {
        if (*translator)
            QCoreApplication::removeTranslator(translator->get());
        translator->reset();
    }
    if (code == QLatin1String("en"))
        return code;
    s_own = std::make_unique<QTranslator>();
    // When loading fails the texts stay English, yet the chosen code is still returned.
    if (s_own->load(QStringLiteral(":/i18n/keyvane_%1.qm").arg(code)))
        QCoreApplication::installTranslator(s_own.get());
    else
        logWarn("No translation for %s", qPrintable(code));
    s_qt = std::make_unique<QTranslator>();
    if (s_qt->load(QStringLiteral("qtbase_%1").arg(code), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(s_qt.get());
    return code;
}
