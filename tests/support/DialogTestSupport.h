// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the tests of the setup dialogs, beside those of GuiTestSupport.h: a widget
// application without a display, the paragraphs of an information box, and answering a
// modal dialog that the code under test opens and runs itself.
#pragma once

#include "GuiTestSupport.h"

#include <QColor>
#include <QString>

#include <functional>
#include <ostream>
#include <vector>

class QTextEdit;
class QWidget;

// The test program's application on the offscreen platform, for widgets without OpenGL.
// Call it before anything else creates the application.
void offscreenTestApplication();

// One paragraph of a rich-text box as the pianist sees it: the plain text and the
// colour it is written in.
struct ShownParagraph {
    QString text;
    QColor colour;
};
std::vector<ShownParagraph> shownParagraphs(const QTextEdit *box);

// Once the event loop runs, offers each active modal widget to answer until answer
// returns true (it recognised the dialog and closed it) or timeoutMs have passed.
void answerNextModal(const std::function<bool(QWidget *)> &answer, int timeoutMs = 10000);

inline void PrintTo(const QColor &colour, std::ostream *out)
{
    *out << colour.name().toStdString();
}
