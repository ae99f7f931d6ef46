// SPDX-License-Identifier: GPL-3.0-or-later
// What the setup dialogs and the computer keyboard add to the real main window (headless
// under Xvfb, no MIDI system): the MIDI setup dialog at start-up and the dialogs behind
// the Setup menu, and practising a song in "Follow you" on the computer keyboard.
#include "Window.h"

#include "Chord.h"
#include "GLView.h"
#include "GuiMidiSetupDialog.h"
#include "GuiTestSupport.h"
#include "JackServer.h"
#include "MidiRecorder.h"
#include "SettingsKeys.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "StavePlacement.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class WindowPcKeyboardTest : public testing::Test
{
protected:
    // Before the fixture's members: the dialog closer's timer needs the application.
    static void SetUpTestSuite()
    {
        setNoJackServer();
        testApplication();
    }

    void SetUp() override
    {
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
    }

    void TearDown() override
    {
        if (m_window)
            song()->setOutputDevice(nullptr);
        m_window.reset();
        pianistPart().reset();
    }

    // A book with one song, stored as the current one, on the piano's channels 3 and 4
    // (counted from 1) at 120 beats a minute: the right hand plays C-E, then G, and only
    // then the left hand comes in.
    void seedSong()
    {
        const QString book = m_books.filePath("Book");
        QDir().mkpath(book);
        const QString path = book + "/chords.mid";
        SmfBuilder smf(96);
        SmfTrackBuilder &right = smf.addTrack();
        right.trackName(0, "Chords").tempo(0, 500000).timeSignature(0, 4, 2);
        right.noteOn(192, 3, 60, 80).noteOn(0, 3, 64, 80).noteOff(96, 3, 60).noteOff(0, 3, 64);
        right.noteOn(96, 3, 67, 80).noteOff(96, 3, 67).endOfTrack(192);
        SmfTrackBuilder &left = smf.addTrack();
        left.noteOn(576, 2, 48, 70).noteOff(96, 2, 48).endOfTrack();
        ASSERT_TRUE(smf.writeTo(path));
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
        settings.setValue(KEY_CURRENT_SONG.name, path);
    }

    Window &startWindow()
    {
        m_window = std::make_unique<Window>();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        song()->setOutputDevice(&m_output);
        return *m_window;
    }

    CGLView *view() { return m_window->findChild<CGLView *>(); }
    CSong *song() { return view()->getSongObject(); }

    QAction *setupAction(const QString &text)
    {
        for (QAction *menu : m_window->menuBar()->actions()) {
            if (menu->text() != "Set&up")
                continue;
            for (QAction *action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
        }
        return nullptr;
    }

    // A key as the window system delivers it: to the window's focus widget. (Asking the
    // window system for the focus would race with the other test programs on the same
    // display.)
    void key(QEvent::Type type, Qt::Key code, const QString &text, bool autoRepeat = false)
    {
        QWidget *target = m_window->focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent event(type, code, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(target, &event);
    }

    // The pianist's notes that sounded since `from`, as (type, note).
    std::vector<std::pair<int, int>> pianistNotesSince(size_t from)
    {
        std::vector<std::pair<int, int>> notes;
        const int channel = song()->rightChannel();
        for (size_t i = from; i < m_output.played().size(); ++i) {
            const CMidiMessage &m = m_output.played()[i];
            if ((m.type() == MSG_NOTE_ON || m.type() == MSG_NOTE_OFF) && m.channel() == channel)
                notes.emplace_back(m.type(), m.note());
        }
        return notes;
    }

    TestSettingsFolder m_settingsFolder;
    QTemporaryDir m_books;
    ModalDialogCloser m_closer;
    CMidiRecorder m_output;
    std::unique_ptr<Window> m_window;
};

using Notes = std::vector<std::pair<int, int>>;

TEST_F(WindowPcKeyboardTest, StartUpAsksForTheDevicesAndTheSetupMenuOpensTheDialogs)
{
    // At start-up no output can be opened: the pianist picks the computer keyboard.
    m_closer.setHandler([](QWidget *modal) {
        auto *dialog = qobject_cast<GuiMidiSetupDialog *>(modal);
        if (!dialog)
            return false;
        dialog->accept();
        return true;
    });
    startWindow();
    ASSERT_EQ(m_closer.closed(), QStringList({"GuiMidiSetupDialog"}));
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
    EXPECT_EQ(settings.value(KEY_MIDI_INPUT.name).toString(), "None (PC Keyboard)");
    EXPECT_EQ(pianistPart().lowestNote(), 58);
    EXPECT_EQ(pianistPart().highestNote(), 75);

    m_closer.setHandler(nullptr);
    for (const char *text : {"&Midi Setup ...", "&Keyboard setting ...", "&Preferences ..."}) {
        QAction *action = setupAction(text);
        ASSERT_NE(action, nullptr) << text;
        action->trigger();
    }
    EXPECT_EQ(m_closer.closed(), QStringList({"GuiMidiSetupDialog", "GuiMidiSetupDialog",
                                              "GuiKeyboardSetupDialog", "GuiPreferencesDialog"}));
}

TEST_F(WindowPcKeyboardTest, APianistWithoutAMidiKeyboardPractisesOnTheComputerKeyboard)
{
    seedSong();
    startWindow();
    ASSERT_EQ(m_window->focusWidget(), view());

    size_t from = m_output.played().size();
    key(QEvent::KeyPress, Qt::Key_X, "x");
    key(QEvent::KeyPress, Qt::Key_X, "x", true);
    key(QEvent::KeyRelease, Qt::Key_X, "x");
    key(QEvent::KeyPress, Qt::Key_F1, "");
    key(QEvent::KeyRelease, Qt::Key_F1, "");
    EXPECT_EQ(pianistNotesSince(from), (Notes{{MSG_NOTE_ON, 60}, {MSG_NOTE_OFF, 60}}));

    song()->chooseMode(MODE_FOLLOW);
    song()->setPlaying(true);
    ASSERT_TRUE(waitFor([this] { return song()->followState() == 2; }));

    // Tab plays the chord the song waits for, and the music goes on.
    from = m_output.played().size();
    key(QEvent::KeyPress, Qt::Key_Tab, "\t");
    EXPECT_EQ(m_window->focusWidget(), view()) << "Tab moved the focus away from the score";
    EXPECT_EQ(pianistNotesSince(from), (Notes{{MSG_NOTE_ON, 60}, {MSG_NOTE_ON, 64}}));
    EXPECT_NE(song()->followState(), 2);
    from = m_output.played().size();
    key(QEvent::KeyRelease, Qt::Key_Tab, "\t");
    EXPECT_EQ(pianistNotesSince(from), (Notes{{MSG_NOTE_OFF, 60}, {MSG_NOTE_OFF, 64}}));

    // The next chord, played with its key.
    ASSERT_TRUE(waitFor([this] { return song()->followState() == 2; }));
    from = m_output.played().size();
    key(QEvent::KeyPress, Qt::Key_N, "n");
    EXPECT_NE(song()->followState(), 2);
    key(QEvent::KeyRelease, Qt::Key_N, "n");
    EXPECT_EQ(pianistNotesSince(from), (Notes{{MSG_NOTE_ON, 67}, {MSG_NOTE_OFF, 67}}));
}

// The pianist uses the mouse on the side panel and the top bar and goes on playing on the
// computer keyboard: the keys play whichever of these widgets has the focus, while the
// speed box still takes the digits typed into it.
TEST_F(WindowPcKeyboardTest, ThePianoKeysPlayAfterAClickOnAnyControl)
{
    seedSong();
    startWindow();
    auto *followRadio = m_window->findChild<QRadioButton *>("followYouRadio");
    auto *songCombo = m_window->findChild<QComboBox *>("songCombo");
    auto *playButton = m_window->findChild<QPushButton *>("playButton");
    auto *speedSpin = m_window->findChild<QSpinBox *>("speedSpin");
    ASSERT_TRUE(followRadio && songCombo && playButton && speedSpin);

    QTest::mouseClick(followRadio, Qt::LeftButton);
    QTest::mouseClick(songCombo, Qt::LeftButton);
    songCombo->hidePopup();
    EXPECT_EQ(m_window->focusWidget(), songCombo);
    const struct
    {
        Qt::Key code;
        const char *text;
        int note;
    } keys[] = {{Qt::Key_X, "x", 60}, {Qt::Key_C, "c", 62}, {Qt::Key_V, "v", 64}};
    size_t from = m_output.played().size();
    for (const auto &k : keys) {
        key(QEvent::KeyPress, k.code, k.text);
        key(QEvent::KeyRelease, k.code, k.text);
    }
    EXPECT_EQ(pianistNotesSince(from), (Notes{{MSG_NOTE_ON, 60},
                                              {MSG_NOTE_OFF, 60},
                                              {MSG_NOTE_ON, 62},
                                              {MSG_NOTE_OFF, 62},
                                              {MSG_NOTE_ON, 64},
                                              {MSG_NOTE_OFF, 64}}));
    EXPECT_EQ(songCombo->currentIndex(), 0) << "the keys searched the song list";

    QTest::mouseClick(playButton, Qt::LeftButton);
    EXPECT_EQ(m_window->focusWidget(), playButton);
    ASSERT_TRUE(song()->isPlaying());
    ASSERT_TRUE(waitFor([this] { return song()->followState() == 2; }));
    from = m_output.played().size();
    key(QEvent::KeyPress, Qt::Key_Tab, "\t");
    EXPECT_EQ(m_window->focusWidget(), playButton) << "Tab moved the focus";
    EXPECT_EQ(pianistNotesSince(from), (Notes{{MSG_NOTE_ON, 60}, {MSG_NOTE_ON, 64}}));
    EXPECT_NE(song()->followState(), 2) << "the wanted chord was not accepted";
    key(QEvent::KeyRelease, Qt::Key_Tab, "\t");
    QTest::mouseClick(playButton, Qt::LeftButton);
    ASSERT_FALSE(song()->isPlaying());

    // Digits go into the speed box; the piano's letters still play from there.
    QTest::mouseClick(speedSpin, Qt::LeftButton);
    ASSERT_EQ(m_window->focusWidget(), speedSpin);
    speedSpin->selectAll();
    QTest::keyClicks(speedSpin, "150");
    EXPECT_EQ(speedSpin->value(), 150);
    EXPECT_FLOAT_EQ(song()->speedFactor(), 1.5f);
    from = m_output.played().size();
    key(QEvent::KeyPress, Qt::Key_V, "v");
    key(QEvent::KeyRelease, Qt::Key_V, "v");
    EXPECT_EQ(pianistNotesSince(from), (Notes{{MSG_NOTE_ON, 64}, {MSG_NOTE_OFF, 64}}));
    EXPECT_EQ(speedSpin->value(), 150);
}

} // namespace
