// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogTestSupport.h"

#include "Chord.h"
#include "JackServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

void offscreenTestApplication()
{
    // Qt reads the variable while the application is constructed, so setting it later would change
    // nothing.
    if (!QCoreApplication::instance())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testApplication();
}

void RecordedSongTest::SetUpTestSuite()
{
    setNoJackServer();
    offscreenTestApplication();
}

void RecordedSongTest::SetUp()
{
    pianistPart().reset();
    m_rig = std::make_unique<ScoredSongTestRig>();
}

void RecordedSongTest::TearDown()
{
    // The rig is still alive here; it goes with the fixture, after TearDown.
    pianistPart().reset();
}

std::vector<ShownParagraph> shownParagraphs(const QTextEdit *box)
{
    std::vector<ShownParagraph> paragraphs;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        // Indexes into the result therefore count only paragraphs with text.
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

// Looks once and then books the next look through a timer, so the dialog's own event loop keeps
// running in between. started is copied along and keeps the first start time. A dialog that answer
// turns down is offered again 10 ms later; after the timeout the polling just ends, without
// failing the test.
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
    // Returns at once, so call it before the code that opens the dialog: the timer then fires
    // inside the dialog's event loop.
    QTimer::singleShot(0, [answer, started, timeoutMs] { pollForModal(answer, started, timeoutMs); });
}

void SongJackSuite::SetUp()
{
    JackSuite::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // for here.
    if (!HasFatalFailure())
        pianistPart().reset();
}
