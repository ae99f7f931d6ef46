// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the tests of the setup dialogs, beside those of GuiTestSupport.h: a widget
// application without a display, a recorded song to set up, the paragraphs of an
// information box, and answering a modal dialog that the code under test opens and runs
// itself.
#pragma once

#include "GuiTestSupport.h"
#include "JackSuite.h"
#include "ScoredSongTestRig.h"

#include <QColor>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class CSettings;
class CSong;
class QTextEdit;
class QWidget;

// The test program's application on the offscreen platform, for widgets without OpenGL.
// Call it before anything else creates the application.
void offscreenTestApplication();

// A JACK suite for the song and the window parts: the offscreen application first, and the
// pianist's part afresh before each test.
class SongJackSuite : public JackSuite
{
protected:
    static void SetUpTestSuite()
    {
        offscreenTestApplication();
        JackSuite::SetUpTestSuite();
    }

    void SetUp() override;
};

// A fixture with a real song whose output is recorded and settings of its own, on a
// machine without any MIDI system; the pianist's part starts and ends each test afresh.
class RecordedSongTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    CSong &song() { return m_rig->song(); }
    CSettings &settings() { return m_rig->settings(); }

    TestSettingsFolder m_settingsFolder;
    std::unique_ptr<ScoredSongTestRig> m_rig;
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

inline void PrintTo(const QColor &colour, std::ostream *out)
{
    *out << colour.name().toStdString();
}
