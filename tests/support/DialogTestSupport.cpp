// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <memory>

void ensureTestApplication(bool offscreen)
{
    static std::unique_ptr<QApplication> app;
    if (app)
        return;
    if (offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "keyvane-test";
    static char *argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
}

TemporarySettingsFolder::TemporarySettingsFolder()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

std::vector<ShownParagraph> shownParagraphs(const QTextEdit *box)
{
    std::vector<ShownParagraph> paragraphs;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty())
            continue;
        // The colour of the paragraph's first character; each paragraph has one colour.
        QColor colour;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            colour = it.fragment().charFormat().foreground().color();
            break;
        }
        paragraphs.push_back({block.text(), colour});
    }
    return paragraphs;
}

namespace {

void pollForModal(const std::function<bool(QWidget *)> &answer, QElapsedTimer started, int timeoutMs)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && answer(modal))
        return;
    if (started.elapsed() > timeoutMs)
        return;
    QTimer::singleShot(10, [answer, started, timeoutMs] { pollForModal(answer, started, timeoutMs); });
}

} // namespace

void answerNextModal(const std::function<bool(QWidget *)> &answer, int timeoutMs)
{
    QElapsedTimer started;
    started.start();
    QTimer::singleShot(0, [answer, started, timeoutMs] { pollForModal(answer, started, timeoutMs); });
}

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QColor &colour, std::ostream *out)
{
    *out << colour.name().toStdString();
}
