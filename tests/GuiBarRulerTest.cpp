// SPDX-License-Identifier: GPL-3.0-or-later
// The bar ruler with the real top bar and looping popup on a song played in simulated
// time: a click, a drag and the arrow keys choose the start bar and the repeated bars
// that the song then plays, the boxes show them, and the score marks the loop.
#include "GuiBarRuler.h"

#include "Chord.h"
#include "Conductor.h"
#include "GuiLoopingPopup.h"
#include "GuiTestSupport.h"
#include "GuiTopBar.h"
#include "ScoreArea.h"
#include "ScoreLayout.h"
#include "Scroll.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "SongTestRig.h"
#include "StavePlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

const int BARS = 6;
const int RULER_WIDTH = 6 * 60 + 8; // 60 pixels a bar between the margins

// Bar n of the song plays note 60 + n on its first beat.
int barNote(int bar)
{
    return 60 + bar;
}

class GuiBarRulerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
        CScoreLayout::setLoopBars(-1, -1);
        SongTimeline conductor;
        conductor.tempo(0, 500000).timeSignature(0, 4, 2);
        SongTimeline part;
        for (int bar = 0; bar < BARS; bar++)
            part.note(bar * 384, 0, barNote(bar), 96);
        SmfBuilder smf(96);
        conductor.writeTo(smf.addTrack());
        part.writeTo(smf.addTrack());
        rig.open(smf);
        song.chooseMode(MODE_LISTEN);

        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(topBar);
        layout->addWidget(ruler);
        topBar->attachSong(&song);
        ruler->attach(&song, topBar);
        ruler->setFixedWidth(RULER_WIDTH);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QPoint middleOf(int bar) const { return QPoint(ruler->barX(bar) + 30, ruler->height() / 2); }

    // The notes of the part as they reached the output, in order.
    std::vector<int> partNotes()
    {
        std::vector<int> notes;
        for (const SentMessage &sent :
             rig.sentWhere([](const CMidiMessage &m) { return m.type() == MSG_NOTE_ON && m.channel() == 0; }))
            notes.push_back(sent.message.note());
        return notes;
    }

    // Ticks for ms, restarting the passage at each end of the repeated bars as the view does.
    void play(int ms)
    {
        const int end = rig.now() + ms;
        while (rig.now() < end) {
            if (rig.tick(12) & EVENT_LOOP_END)
                song.repeatLoop();
        }
    }

    double startBarBox() { return topBar->findChild<QDoubleSpinBox *>("startBarSpin")->value(); }

    QApplication &app = testApplication();
    SongTestRig rig;
    CSong &song = rig.song();
    QWidget window;
    GuiTopBar *topBar = new GuiTopBar(&window, nullptr);
    GuiBarRuler *ruler = new GuiBarRuler(&window);
};

} // namespace

TEST_F(GuiBarRulerTest, ShowsTheSongsBars)
{
    EXPECT_EQ(ruler->barCount(), BARS);
    EXPECT_EQ(ruler->barAt(ruler->barX(0)), 0);
    EXPECT_EQ(ruler->barAt(middleOf(3).x()), 3);
    EXPECT_EQ(ruler->barAt(ruler->barX(BARS - 1) + 59), BARS - 1);
    EXPECT_EQ(ruler->barAt(0), -1); // the margin
    EXPECT_FALSE(ruler->toolTip().isEmpty());
    EXPECT_FALSE(topBar->findChild<QToolButton *>("loopingBarsPopupButton")->toolTip().isEmpty());
}

TEST_F(GuiBarRulerTest, AClickChoosesTheStartBarThatThenPlaysFirst)
{
    QTest::mouseClick(ruler, Qt::LeftButton, {}, middleOf(3));
    EXPECT_EQ(startBarBox(), 4.0); // the box counts bars from 1
    EXPECT_EQ(song.startBar(), 3.0);
    EXPECT_EQ(song.repeatBars(), 0.0);

    song.setPlaying(true);
    play(2000);
    const std::vector<int> notes = partNotes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), barNote(3));
}

TEST_F(GuiBarRulerTest, ADragChoosesTheRepeatedBarsThatThenPlayAgainAndAgain)
{
    QTest::mousePress(ruler, Qt::LeftButton, {}, middleOf(1));
    QTest::mouseMove(ruler, middleOf(2));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, middleOf(2));
    EXPECT_EQ(startBarBox(), 2.0);
    EXPECT_EQ(song.startBar(), 1.0);
    EXPECT_EQ(song.repeatBars(), 2.0);
    // The loop's bar lines on the score: where bar 1 begins and where bar 3 begins.
    EXPECT_EQ(CScoreLayout::loopStartBar(), 1);
    EXPECT_EQ(CScoreLayout::loopEndBar(), 3);

    // The looping popup opens with the bars chosen.
    auto *popupButton = topBar->findChild<QToolButton *>("loopingBarsPopupButton");
    QTest::mouseClick(popupButton, Qt::LeftButton);
    auto *popup = popupButton->findChild<GuiLoopingPopup *>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->findChild<QDoubleSpinBox *>("loopBarsSpin")->value(), 2.0);
    popup->close();

    song.setPlaying(true);
    play(2 * 1920 * 2 + 1000); // two repetitions of two bars of 1.92 s and a half
    const std::vector<int> notes = partNotes();
    const std::vector<int> twice = {barNote(1), barNote(2), barNote(1), barNote(2), barNote(1)};
    ASSERT_GE(notes.size(), twice.size());
    EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + twice.size()), twice);
    for (int note : notes)
        EXPECT_TRUE(note == barNote(1) || note == barNote(2)) << note;
}

TEST_F(GuiBarRulerTest, ADragPastTheEndStopsAtTheLastBar)
{
    QTest::mousePress(ruler, Qt::LeftButton, {}, middleOf(4));
    QTest::mouseMove(ruler, QPoint(RULER_WIDTH + 50, 5));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(RULER_WIDTH + 50, 5));
    EXPECT_EQ(song.startBar(), 4.0);
    EXPECT_EQ(song.repeatBars(), 2.0);
}

TEST_F(GuiBarRulerTest, ArrowKeysMoveTheStartBarAndWithShiftTheRepetition)
{
    // Keys reach the ruler when it has the focus, from a click or Tab.
    EXPECT_EQ(ruler->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(ruler, Qt::Key_Right);
    QTest::keyClick(ruler, Qt::Key_Right);
    EXPECT_EQ(startBarBox(), 3.0);
    EXPECT_EQ(ruler->cursorBar(), 2);
    QTest::keyClick(ruler, Qt::Key_Left);
    EXPECT_EQ(song.startBar(), 1.0);
    QTest::keyClick(ruler, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(ruler, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(song.repeatBars(), 2.0);
    QTest::keyClick(ruler, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(song.repeatBars(), 1.0);
    // Neither end can be left.
    for (int i = 0; i < 10; i++)
        QTest::keyClick(ruler, Qt::Key_Left);
    EXPECT_EQ(song.startBar(), 0.0);
    for (int i = 0; i < 10; i++)
        QTest::keyClick(ruler, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(song.repeatBars(), static_cast<double>(BARS));
}

TEST_F(GuiBarRulerTest, TheStartBarBoxMovesTheRulerAndWithoutALoopNothingIsMarked)
{
    topBar->findChild<QDoubleSpinBox *>("startBarSpin")->setValue(3); // the third bar
    ruler->refresh();
    EXPECT_EQ(song.startBar(), 2.0);
    EXPECT_EQ(CScoreLayout::loopStartBar(), -1); // a start bar alone is no loop
    EXPECT_EQ(CScoreLayout::loopEndBar(), -1);
}

TEST_F(GuiBarRulerTest, TheTopBarSwitchesTheMetronomeAndShowsASpeedUp)
{
    QAction *metronome = topBar->metronomeAction();
    EXPECT_FALSE(song.metronome().isEnabled());
    topBar->findChild<QToolButton *>("metronomeButton")->click();
    EXPECT_TRUE(metronome->isChecked());
    EXPECT_TRUE(song.metronome().isEnabled());
    EXPECT_EQ(metronome->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));

    EXPECT_TRUE(topBar->speedUpBox()->isHidden()); // until the main window places it
    topBar->speedUpSpin()->setValue(2);
    topBar->speedUpCheck()->setChecked(true);
    EXPECT_TRUE(song.speedUp().isEnabled());
    EXPECT_EQ(song.speedUp().repetitions(), 2);

    topBar->setSpeed(70);
    song.setSpeedFactor(0.75f); // as the speed-up does at the end of a repetition
    topBar->showSongSpeed();
    EXPECT_EQ(topBar->speed(), 75);
}

// While bars are repeated: a click inside them changes nothing, a click outside starts
// there without repeating; Escape and the right-click menu end the repetition.
TEST_F(GuiBarRulerTest, ALoopIsClearedByEscapeOrTheMenuAndAClickDoesNotMoveIt)
{
    auto dragOver = [&](int first, int last) {
        QTest::mousePress(ruler, Qt::LeftButton, {}, middleOf(first));
        QTest::mouseMove(ruler, middleOf(last));
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, middleOf(last));
        ASSERT_EQ(song.repeatBars(), double(last - first + 1));
    };
    dragOver(1, 3);
    QTest::mouseClick(ruler, Qt::LeftButton, {}, middleOf(2));
    EXPECT_EQ(song.startBar(), 1.0) << "a click inside the loop keeps it";
    EXPECT_EQ(song.repeatBars(), 3.0);
    QTest::mouseClick(ruler, Qt::LeftButton, {}, middleOf(5));
    EXPECT_EQ(song.startBar(), 5.0);
    EXPECT_EQ(song.repeatBars(), 0.0) << "a click outside starts there, not moves the loop";
    EXPECT_EQ(CScoreLayout::loopStartBar(), -1);

    dragOver(1, 2);
    ruler->setFocus();
    QTest::keyClick(ruler, Qt::Key_Escape);
    EXPECT_EQ(song.repeatBars(), 0.0);
    EXPECT_EQ(song.startBar(), 1.0) << "the start bar stays";
    EXPECT_EQ(CScoreLayout::loopEndBar(), -1);

    // The menu, with its entry for the loop enabled only while there is one.
    dragOver(2, 4);
    for (const bool clearIt : {true, false}) {
        bool shown = false;
        bool enabled = false;
        QTimer::singleShot(50, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            shown = true;
            for (QAction *action : menu->actions())
                if (action->text() == "Stop Repeating Bars") {
                    enabled = action->isEnabled();
                    if (clearIt)
                        action->trigger();
                }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, middleOf(0), ruler->mapToGlobal(middleOf(0)));
        QApplication::sendEvent(ruler, &event);
        EXPECT_TRUE(shown);
        EXPECT_EQ(enabled, clearIt) << "enabled only while bars are repeated";
        EXPECT_EQ(song.repeatBars(), 0.0);
        EXPECT_EQ(song.startBar(), 2.0);
    }
}
