// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the tests of the setup dialogs: the application object, an empty settings
// folder of the test's own, the paragraphs of an information box, and answering a
// modal dialog that the code under test opens and runs itself.
#pragma once

#include <QColor>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <vector>

class QTextEdit;
class QWidget;

// The one QApplication of the test program. With offscreen set (before the first call)
// widgets need no display; tests of OpenGL widgets leave it off and run under Xvfb.
void ensureTestApplication(bool offscreen = true);

// Points every settings store created from now on at an empty folder of its own,
// removed with this object.
class TemporarySettingsFolder
{
public:
    TemporarySettingsFolder();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// One paragraph of a rich-text box as the pianist sees it: the plain text and the
// colour it is written in.
struct ShownParagraph
{
    QString text;
    QColor colour;
};
std::vector<ShownParagraph> shownParagraphs(const QTextEdit *box);

// Once the event loop runs, offers each active modal widget to answer until answer
// returns true (it recognised the dialog and closed it) or timeoutMs have passed.
void answerNextModal(const std::function<bool(QWidget *)> &answer, int timeoutMs = 10000);

// Readable values in the tests' failure messages.
void PrintTo(const QString &text, std::ostream *out);
void PrintTo(const QColor &colour, std::ostream *out);
