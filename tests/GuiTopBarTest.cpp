// SPDX-License-Identifier: GPL-3.0-or-later
// The top bar on its own: key names, the semitone arithmetic of transposition, the arrow
// keys it takes from the main window, and the key of an opened song.
#include "GuiTopBar.h"

#include "GuiTestSupport.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "StavePlacement.h"
#include "TrackList.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GuiTopBarTest : public testing::Test
{
protected:
    void SetUp() override { CStavePlacement::setKeySignature(0); }

    QApplication &m_app = testApplication();
    QWidget m_window; // stands for the main window, whose keys the bar filters
    GuiTopBar m_bar{&m_window, nullptr};

    template <typename T> T *child(const char *name) { return m_bar.findChild<T *>(name); }

    QStringList keyNames()
    {
        QStringList names;
        auto *keys = child<QComboBox>("keyCombo");
        for (int i = 0; i < keys->count(); ++i)
            names << keys->itemText(i);
        return names;
    }
};

} // namespace

TEST_F(GuiTopBarTest, TransposingMovesAlongTheSemitonesOfTheMajorKeys)
{
    struct Case
    {
        int key;
        int diff;
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {0, 1, -5},   // C up a semitone: Db
        {6, 1, 1},    // F# up: G
        {-6, 1, 1},   // Gb counts as F#
        {0, -1, 5},   // C down: B
        {1, -13, 6},  // G down an octave and a semitone: F#
        {-5, 12, -5}, // an octave changes nothing
        {7, 1, -5},   // seven sharps are not in the table: taken as C
        {2, 24, 2},
    };
    // clang-format on
    for (const Case &c : cases)
        EXPECT_EQ(GuiTopBar::transposedKeySignature(c.key, c.diff), c.expected) << c.key << " by " << c.diff;
}

TEST_F(GuiTopBarTest, KeyNamesAreEmptyUntilFilledAndFollowMajorAndMinor)
{
    EXPECT_EQ(child<QComboBox>("keyCombo")->count(), 0);
    auto *major = child<QComboBox>("majorCombo");
    EXPECT_EQ(major->count(), 2);
    EXPECT_EQ(major->itemText(0), "Major");
    EXPECT_EQ(major->itemText(1), "Minor");

    m_bar.fillKeyCombo(true);
    EXPECT_EQ(keyNames(),
              QStringList({"Gb", "Db", "Ab", "Eb", "Bb", "F ", "C", "G ", "D ", "A ", "E ", "B ", "F#"}));
    child<QComboBox>("keyCombo")->setCurrentIndex(12);
    CStavePlacement::setKeySignature(6);

    major->setCurrentIndex(1);
    emit major->activated(1);
    EXPECT_EQ(keyNames(),
              QStringList({"Eb", "Bb", "F", "C", "G", "D ", "A", "E ", "B ", "F#", "C#", "G#", "D#"}));
    EXPECT_EQ(CStavePlacement::getKeySignature(), 6);
}

TEST_F(GuiTopBarTest, WithoutASongTheControlsChangeNothingOutsideTheBar)
{
    child<QPushButton>("playButton")->click();
    child<QPushButton>("playFromStartButton")->click();
    child<QSpinBox>("speedSpin")->setValue(150);
    child<QSpinBox>("transposeSpin")->setValue(3);
    EXPECT_EQ(CStavePlacement::getKeySignature(), 0);
    EXPECT_EQ(m_bar.speed(), 150);
    m_bar.setSpeed(500);
    EXPECT_EQ(m_bar.speed(), 200);
}

TEST_F(GuiTopBarTest, UpAndDownAreTakenFromTheWindowOtherKeysPassOn)
{
    struct Case
    {
        Qt::Key key;
        bool consumed;
        int speed;
    };
    // clang-format off
    const Case cases[] = {
        {Qt::Key_Up, true, 102}, {Qt::Key_Down, true, 100}, {Qt::Key_PageUp, false, 100},
        {Qt::Key_X, false, 100}, {Qt::Key_Left, false, 100},
    };
    // clang-format on
    for (const Case &c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        EXPECT_EQ(m_bar.eventFilter(&m_window, &press), c.consumed) << c.key;
        EXPECT_EQ(m_bar.speed(), c.speed) << c.key;
    }
    QEvent other(QEvent::Enter);
    EXPECT_FALSE(m_bar.eventFilter(&m_window, &other));
}

// A song whose file states a minor key opens with the minor names and that key; the next
// song, in a major key, goes back to the major names.
TEST_F(GuiTopBarTest, TheSongsOwnKeyIsShownMinorAsMinor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CSong song;
    m_bar.attachSong(&song);
    auto *major = child<QComboBox>("majorCombo");
    auto *keys = child<QComboBox>("keyCombo");

    struct Case
    {
        int sharps;
        bool minor;
        int tonic; // the notes: the scale of this key, up and back to the tonic
        const char *mode;
        const char *name;
    };
    const Case cases[] = {
        {1, true, 64, "Minor", "E "}, {2, false, 62, "Major", "D "}, {-3, true, 60, "Minor", "C"}};
    for (const Case &c : cases) {
        SmfBuilder smf(96);
        SmfTrackBuilder &track = smf.addTrack();
        track.keySignature(0, c.sharps, c.minor);
        const int majorSteps[8] = {0, 2, 4, 5, 7, 9, 11, 12};
        const int minorSteps[8] = {0, 2, 3, 5, 7, 8, 10, 12};
        for (int step : {0, 1, 2, 3, 4, 5, 6, 7, 4, 2, 0}) {
            const int note = c.tonic + (c.minor ? minorSteps : majorSteps)[step];
            track.noteOn(0, 0, note, 80).noteOff(96, 0, note);
        }
        track.endOfTrack();
        const QString path = dir.filePath("song.mid");
        ASSERT_TRUE(smf.writeTo(path));

        // As the settings store loads a song.
        song.openSong(path);
        m_bar.resetControls(true);
        song.trackList()->refresh();
        m_bar.resetControls(false);
        EXPECT_EQ(major->currentText(), c.mode) << c.sharps;
        EXPECT_EQ(keys->currentText(), c.name) << c.sharps;
        EXPECT_EQ(CStavePlacement::getKeySignature(), c.sharps);
    }
}

TEST_F(GuiTopBarTest, ANarrowBarPutsTransposeAndStartBarOnASecondRow)
{
    // The first run's window is 800 wide; beside the side panel the bar has about 520.
    struct Case
    {
        int width;
        bool twoRows;
    };
    for (const Case c : {Case{520, true}, Case{1300, false}, Case{520, true}}) {
        SCOPED_TRACE(c.width);
        m_window.resize(c.width, 200);
        m_window.show();
        m_bar.setGeometry(0, 0, c.width, 30); // the bar rearranges itself and asks for its height
        QApplication::processEvents();
        m_bar.setGeometry(0, 0, c.width, m_bar.maximumHeight());
        QApplication::processEvents();
        auto *play = child<QPushButton>("playButton");
        auto *flag = child<QPushButton>("saveBarButton");
        auto *transpose = child<QSpinBox>("transposeSpin");
        ASSERT_TRUE(play && flag && transpose);
        EXPECT_EQ(m_bar.maximumHeight(), c.twoRows ? 60 : 30);
        EXPECT_LE(flag->geometry().right(), c.width) << "the flag is not cut off";
        EXPECT_EQ(transpose->geometry().top() > play->geometry().bottom(), c.twoRows);
        EXPECT_TRUE(flag->isVisibleTo(&m_bar));
    }
}
