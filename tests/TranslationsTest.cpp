// SPDX-License-Identifier: GPL-3.0-or-later
// The translations: every text of the sources has a German, French and Spanish
// translation with the same placeholders (lupdate run afresh over the sources finds no
// text left untranslated), and the real main window and its dialogs, shown in each
// language, show no text left in English and none cut off.
#include "Translations.h"

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "SettingsKeys.h"
#include "Window.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

#ifndef KEYVANE_LUPDATE
#error "tests/CMakeLists.txt gives this test the lupdate program"
#endif

namespace {

// Codes as they stand in the .ts file names. The lupdate test loops over this list and the window
// suite at the end is instantiated from it, while the accuracy label test has a list of its own,
// with "en".
const char *const TRANSLATED[] = {"de", "fr", "es"};

// One entry of a .ts file. Whether it counts as translated depends on the flags as well as the
// text, so callers look at gone and unfinished before they use the translation.
struct Message
{
    QString context;
    QString source;
    QString translation;
    bool unfinished = false;
    bool gone = false; // the sources no longer have it
};

// Streams through the XML once and appends an entry when its translation element is reached, so
// the context name and the source must come before it, as they do in .ts files. A file that cannot
// be opened gives an empty list and no error; both callers therefore assert that something was
// read.
QVector<Message> readTs(const QString &path)
{
    QVector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starts from a blank entry, so no text or flag of the message before is carried over;
            // only the context stays the same until the next name element.
            message = Message{context, QString(), QString(), false, false};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attributes have to be read first: readElementText() moves the reader on to the
            // end tag, where they are no longer available.
            const QString type = xml.attributes().value("type").toString();
            message.unfinished = type == "unfinished";
            message.gone = type == "vanished" || type == "obsolete";
            message.translation = xml.readElementText();
            messages.append(message);
        }
    }
    return messages;
}

QString tsFile(const QString &code)
{
    return QString::fromStdString(sourceDir()) + "/translations/keyvane_" + code + ".ts";
}

// The placeholders %1 .. %9 of a text, sorted.
QStringList placeholders(const QString &text)
{
    // Sorting lets a translation reorder its placeholders: "%1 of %2" and "%2: %1" both give %1,
    // %2. Repeats are kept, so a text using %1 twice does not match one using it once.
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression("%[1-9]").globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    found.sort();
    return found;
}

// Every text the sources have now, in each translation: lupdate run over the sources
// into a copy of the committed file, which must then hold nothing new or unfinished.
TEST(Translations, EveryTextOfTheSourcesIsTranslatedWithItsPlaceholders)
{
    testApplication(); // the one application of the program, for the window tests too
    for (const char *code : TRANSLATED) {
        SCOPED_TRACE(code);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString copy = folder.filePath(QStringLiteral("keyvane_%1.ts").arg(code));
        ASSERT_TRUE(QFile::copy(tsFile(code), copy)) << tsFile(code).toStdString();
        // QFile::copy also copies the permissions, so a read-only source tree would give a copy
        // that lupdate cannot update.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        // Without -no-obsolete, lupdate keeps entries whose text has left the sources and marks
        // them as vanished, which is why the loop below skips those that are gone.
        lupdate.start(QStringLiteral(KEYVANE_LUPDATE),
                      QStringList{"-silent", "-locations", "none",
                                  QString::fromStdString(sourceDir()) + "/src", "-ts", copy});
        // Also false when lupdate could not be started, so the exit code is read only after a run
        // that really ended.
        ASSERT_TRUE(lupdate.waitForFinished(120000));
        ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();

        const QVector<Message> messages = readTs(copy);
        // An unreadable or nearly empty file would otherwise pass, as the loop would find nothing
        // to complain about.
        ASSERT_GT(messages.size(), 100);
        int untranslated = 0;
        for (const Message &m : messages) {
            if (m.gone)
                continue;
            const std::string where = (m.context + ": \"" + m.source + "\"").toStdString();
            if (m.unfinished || m.translation.isEmpty()) {
                // Counted and reported without ending the test, so one run lists each missing text
                // and the summary after the loop can give the total.
                ++untranslated;
                ADD_FAILURE() << code << " has no translation of " << where;
                continue;
            }
            EXPECT_EQ(placeholders(m.translation), placeholders(m.source))
                << code << ": the placeholders of " << where << " differ in \"" << m.translation.toStdString()
                << "\"";
            // Both sides must agree on having a shortcut. "&File" gives true, so "&Datei" passes
            // and "Datei" fails. "&&" is how Qt writes a plain ampersand, so "Save && Exit" counts
            // as having no shortcut, and its translation must have none either.
            EXPECT_EQ(m.source.contains('&') && !m.source.contains("&&") &&
                          m.source.contains(QRegularExpression("&\\w")),
                      m.translation.contains(QRegularExpression("&\\w")))
                << code << ": the shortcut letter (&) of " << where << " is lost or added";
        }
        if (untranslated > 0)
            ADD_FAILURE() << untranslated << " texts without a translation in " << code
                          << ": run `cmake --build build --target keyvane_core_lupdate`, translate them in "
                          << tsFile(code).toStdString() << " (Qt Linguist, or by hand), and remove "
                          << "type=\"unfinished\"";
    }
}

// The score's own texts have fixed places: "Accuracy:" must end before its bar begins
// (at 120, the label at 30, both in the view's pixels; ViewOverlays).
TEST(Translations, TheAccuracyLabelEndsBeforeItsBar)
{
    testApplication();
    const QFontMetrics metrics(QFont("Arial", 12)); // the view's message font
    for (const char *code : {"en", "de", "fr", "es"}) {
        installTranslation(code);
        // The context must be the one in the .ts files: translate() returns the English text when
        // it finds no entry, and the test would then measure that instead.
        const QString label = QCoreApplication::translate("CGLView", "Accuracy:");
        // This allows 86 pixels: a label starting at 30 ends at 116 at the latest, four pixels
        // before the bar.
        EXPECT_LE(metrics.horizontalAdvance(label), 120 - 30 - 4)
            << code << ": \"" << label.toStdString() << "\"";
    }
    // The installed translation belongs to the whole application, so it is put back for the tests
    // that run after this one in the same process.
    installTranslation("en");
}

// A known choice wins over the system, even "en" on a French one. With an empty or unknown choice
// the first system language that has a translation counts: pt-BR is passed over and fr-CA gives
// "fr". If none fits, or the list is empty, the result is "en".
TEST(Translations, TheLanguageFollowsTheChoiceOrTheSystem)
{
    const struct
    {
        QString choice;
        QStringList system;
        QString language;
    } cases[] = {
        {"", {"de-DE", "en-US"}, "de"},
        {"", {"pt-BR", "fr-CA"}, "fr"},
        {"", {"ja-JP"}, "en"},
        {"es", {"de-DE"}, "es"},
        {"en", {"fr-FR"}, "en"},
        {"xx", {"es_ES"}, "es"},
        {"", {}, "en"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(languageFor(c.choice, c.system), c.language)
            << c.choice.toStdString() << " " << c.system.join(',').toStdString();
}

// What the window and its dialogs show, each text with where it is.
struct ShownText
{
    QString text;
    QString where;
};

// Appends to both lists without clearing them. Texts are gathered from root and its descendants,
// but widths are checked only for labels and buttons.
void collectTexts(QWidget *root, QVector<ShownText> *texts, QStringList *cutOff)
{
    // findChildren() goes down all levels but leaves out root itself, whose own title, tool tip
    // and actions are wanted too.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        // isVisibleTo() asks whether the widget would show if root did, so a menu that is still
        // closed can be searched. Root is exempt from the test for the same reason.
        if (!widget->isVisibleTo(root) && widget != root)
            continue;
        const QString where = QString(root->metaObject()->className()) + "/" + widget->objectName() + " (" +
                              widget->metaObject()->className() + ")";
        auto add = [&](const QString &text) {
            if (!text.trimmed().isEmpty())
                texts->append({text, where});
        };
        if (widget->isWindow())
            add(widget->windowTitle());
        add(widget->toolTip());
        // Zero means that the width is not checked, as for group boxes, combo boxes and labels
        // that wrap or hold markup.
        int wanted = 0;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            add(label->text());
            // A label left on automatic format does not report RichText even when it shows markup,
            // so a "<" in the text rules it out as well.
            if (!label->wordWrap() && label->textFormat() != Qt::RichText && !label->text().contains('<'))
                wanted = label->sizeHint().width();
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            add(button->text());
            wanted = button->minimumSizeHint().width();
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            add(group->title());
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); i++)
                add(combo->itemText(i));
        }
        // Only a widget really on screen has a width worth comparing. One pixel of slack is given:
        // with 80 wanted, 79 passes and 78 is reported. Just labels and buttons set wanted, so the
        // text below comes from one of the two.
        if (wanted > 0 && widget->isVisible() && widget->width() + 1 < wanted)
            *cutOff << where + ": \"" +
                           (qobject_cast<QLabel *>(widget)
                                ? qobject_cast<QLabel *>(widget)->text()
                                : qobject_cast<QAbstractButton *>(widget)->text()) +
                           QStringLiteral("\" needs %1 pixels, has %2").arg(wanted).arg(widget->width());
        for (QAction *action : widget->actions()) {
            add(action->text());
            // A tool tip that was never set is derived from the action's text, so one equal to the
            // text without its "&" is not listed again.
            add(action->toolTip() == action->text().remove('&') ? QString() : action->toolTip());
            if (action->menu())
                add(action->menu()->title());
        }
    }
}

// Runs once for each language. The dialog handler and the test body both feed checkTexts(), whose
// findings add up in the two lists until the test judges them at its end.
class TranslatedWindow : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        testApplication();
        // Texts that are the same in both languages are left out, since on screen they could not
        // be told from untranslated ones.
        for (const Message &m : readTs(tsFile(GetParam())))
            if (!m.gone && !m.unfinished && m.translation != m.source)
                m_english.insert(m.source);
        ASSERT_FALSE(m_english.isEmpty());
        // Has to be stored before the test creates its Window. The temporary QSettings writes the
        // value out when it is destroyed at the end of this statement.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane")
            .setValue(KEY_LANGUAGE.name, QString(GetParam()));
    }

    void TearDown() override
    {
        // The window goes first, so that it is not sent the language change that follows.
        m_window.reset();
        installTranslation("en");
    }

    // Texts of the English sources shown as they are, where a translation exists.
    void checkTexts(QWidget *root)
    {
        QVector<ShownText> texts;
        QStringList cutOff;
        collectTexts(root, &texts, &cutOff);
        // Only a text equal to a whole source text counts, tried as shown and without its "&". One
        // that has no "&" is tried twice and so listed twice if it is in English.
        for (const ShownText &shown : texts)
            for (const QString &line : {shown.text, QString(shown.text).remove('&')})
                if (m_english.contains(line))
                    m_untranslated << shown.where + ": \"" + line + "\"";
        m_cutOff << cutOff;
    }

    QSet<QString> m_english;
    QStringList m_untranslated;
    QStringList m_cutOff;
    TestSettingsFolder m_settingsFolder;
    ModalDialogCloser m_closer;
    std::unique_ptr<Window> m_window;
};

TEST_P(TranslatedWindow, ShowsNoEnglishTextAndNoneCutOff)
{
    // Set before the window exists, because the first run's MIDI setup dialog opens during
    // start-up and its texts are to be checked too.
    m_closer.setHandler([this](QWidget *modal) {
        checkTexts(modal);
        return false; // closed by the closer
    });
    m_window = std::make_unique<Window>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    EXPECT_EQ(m_closer.closed(), QStringList({"GuiMidiSetupDialog"})) << "the first run's MIDI setup";
    checkTexts(m_window.get());
    // Each entry of the menu bar must own a menu, as menu() is used here without a test for null.
    for (QAction *menu : m_window->menuBar()->actions()) {
        checkTexts(menu->menu());
        for (QAction *action : menu->menu()->actions()) {
            // Empty for separators, which are skipped below along with submenus and checkable
            // entries. Ctrl+Q is named besides the platform's own Quit key, since that can be a
            // different one.
            const QString name = action->text();
            // Every dialog of the menus, shown and closed.
            if (!action->menu() && !action->isCheckable() && !name.isEmpty() &&
                action->shortcut() != QKeySequence::Quit && action->shortcut().toString() != "Ctrl+Q" &&
                action->shortcut().toString() != "Ctrl+O" && action->shortcut().toString() != "F11")
                action->trigger();
        }
    }
    // The list still holds the start-up dialog, so at least four more must have come from the
    // menus; this catches a filter above that skips too much.
    EXPECT_GE(m_closer.closed().size(), 5) << m_closer.closed().join(' ').toStdString();
    EXPECT_TRUE(m_untranslated.isEmpty()) << GetParam() << ": left in English:\n"
                                          << m_untranslated.join('\n').toStdString();
    EXPECT_TRUE(m_cutOff.isEmpty()) << GetParam() << ": cut off:\n" << m_cutOff.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindow, testing::ValuesIn(TRANSLATED));

} // namespace
