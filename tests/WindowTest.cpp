// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window, headless under Xvfb, with a settings folder of each test's own
// and no MIDI system: the MIDI setup dialog that start-up opens is closed by the test.
#include "Window.h"
#include "PianoStrip.h"
#include "RunSummary.h"

#include "Chord.h"
#include "GLView.h"
#include "GuiBarRuler.h"
#include "GuiTopBar.h"
#include "GuiTestSupport.h"
#include "ScoreLayout.h"
#include "SettingsKeys.h"
#include "SmfBuilder.h"
#include "StartupOptions.h"
#include "GuiNoticeBar.h"
#include "Settings.h"
#include "Conductor.h"
#include "Song.h"
#include "StavePlacement.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A short song on the two piano channels (3 and 4 counted from 1): one bar of 4/4 at
// 120 beats a minute, so it plays to its end in about two seconds.
void writeShortSong(const QString &path)
{
    // The file has 96 ticks to a quarter note and every time below is counted from the event
    // before it. Each of the four right hand notes lasts 96 ticks, so they end at 384, just where
    // the single left hand note (384 ticks) ends: 4 x 96, one full bar.
    SmfBuilder smf(96);
    SmfTrackBuilder &right = smf.addTrack();
    // The tempo is in microseconds per quarter note, 60,000,000 / 500,000 = 120 beats a minute.
    // The lower figure of the time signature is a power of two, as MIDI files store it: 2 stands
    // for 2 x 2 = 4.
    right.trackName(0, "Short Tune").tempo(0, 500000).timeSignature(0, 4, 2);
    for (int note : {60, 62, 64, 65})
        right.noteOn(0, 2, note, 80).noteOff(96, 2, note);
    right.endOfTrack();
    SmfTrackBuilder &left = smf.addTrack();
    left.noteOn(0, 3, 48, 70).noteOff(384, 3, 48).endOfTrack();
    // ASSERT leaves only this helper when it fails; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(smf.writeTo(path));
}

// Runs each test against its own settings folder and its own real window. A test first puts what
// it needs into the settings (seedSong or a QSettings of its own), then calls startWindow, because
// the window takes its song, place and choices from there as it starts. State held outside the
// window, such as the pianist's note range and the key signature, outlives a test and so is put
// back in SetUp.
class WindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The application object has to exist before any widget is made, so this comes ahead of
        // everything that builds a window.
        testApplication();
        // The pianist's part and the key signature are shared by the whole process; without these
        // two lines a test would start with what the one before it left.
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
    }

    // The window goes while the application, the settings folder and the dialog closer are all
    // still there.
    void TearDown() override { m_window.reset(); }

    // A settings store that names a song of a book as the current one.
    QString seedSong()
    {
        // Call this before startWindow: a window that is already up does not look at the stored
        // song again. The path returned lies in the folder "Book", which the tests also use as the
        // name of the book.
        const QString book = m_books.filePath("Book");
        QDir().mkpath(book);
        const QString song = book + "/short.mid";
        writeShortSong(song);
        // The store is addressed by format, scope and names, the same way the tests read it back
        // later. The object writes its values out when it goes out of scope at the end of this
        // method.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
        settings.setValue(KEY_CURRENT_SONG.name, song);
        return song;
    }

    Window &startWindow()
    {
        // Reset m_window before starting a second window in the same test. The new window is built
        // before the assignment destroys the old one, so otherwise both would be alive for a
        // while. The MIDI setup dialog that may open here is closed by m_closer, which is why the
        // call returns at all.
        m_window = std::make_unique<Window>();
        // EXPECT, since ASSERT returns without a value and so does not compile in a function that
        // returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }

    // With no window manager nothing hands the activation back to the window after a
    // dialog (such as the MIDI setup that start-up may open) has taken it: ask again
    // until the window has it.
    bool activate(Window &window)
    {
        // Ten attempts of at most 1000 ms each, so a window that never becomes active costs about
        // ten seconds before the caller is told false.
        for (int attempt = 0; attempt < 10; ++attempt) {
            window.activateWindow();
            if (QTest::qWaitForWindowActive(&window, 1000))
                return true;
        }
        return false;
    }

    template <typename T> T *child(const char *name)
    {
        // Looks the widget up by its object name and its type; a wrong name or a wrong type both
        // give null. The failure is recorded here with the name, and the null is still handed to
        // the caller.
        T *widget = m_window->findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Looked up afresh at each call, so after a restart within a test it gives the song of the new
    // window. It needs a window to be there.
    CSong *song() { return m_window->findChild<CGLView *>()->getSongObject(); }

    // Members are destroyed from the last to the first, so the window, declared last, goes before
    // the closer and the folders it relies on. Keep m_window at the end.
    TestSettingsFolder m_settingsFolder;
    QTemporaryDir m_books;
    ModalDialogCloser m_closer;
    std::unique_ptr<Window> m_window;
};

// Gives the texts in menu order with "--" for a separator, so that one comparison covers the
// wording, the order and the grouping of a menu.
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (QAction *action : actions)
        texts << (action->isSeparator() ? QString("--") : action->text());
    return texts;
}

} // namespace

TEST_F(WindowTest, FirstRunOpensAt25x25With800x600AndAsksForTheMidiOutput)
{
    bool shownBehind = false;
    // Set before the window starts, as the dialog opens during the start. The handler only looks:
    // it returns false and the dialog is still closed and listed by the closer, as the next check
    // shows.
    m_closer.setHandler([&](QWidget *modal) {
        if (modal->inherits("GuiMidiSetupDialog"))
            shownBehind = modal->parentWidget() && modal->parentWidget()->isVisible();
        return false;
    });
    Window &window = startWindow();
    EXPECT_EQ(m_closer.closed(), QStringList({"GuiMidiSetupDialog"}));
    EXPECT_TRUE(shownBehind) << "the window is shown before the dialog opens";
    // With an empty settings folder there is no stored geometry, so these are the window's own
    // first values.
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_EQ(window.pos(), QPoint(25, 25));
    EXPECT_EQ(window.windowTitle(), "Keyvane - Au Clair de la Lune") << "the demo songbook's first song";
    EXPECT_EQ(pianistPart().lowestNote(), 0);
    EXPECT_EQ(pianistPart().highestNote(), 127);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowTest, MenusAndShortcuts)
{
    Window &window = startWindow();
    const QList<QAction *> menus = window.menuBar()->actions();
    ASSERT_EQ(actionTexts(menus), QStringList({"&File", "&View", "Set&up", "&Help"}));
    EXPECT_EQ(actionTexts(menus[0]->menu()->actions()),
              QStringList({"&Open...", "Open &Recent", "--", "E&xit"}));
    EXPECT_EQ(actionTexts(menus[1]->menu()->actions()),
              QStringList({"&Show/Hide the side panel", "Piano Keyboard", "Fingering"}));
    EXPECT_EQ(
        actionTexts(menus[2]->menu()->actions()),
        QStringList({"&Midi Setup ...", "&Keyboard setting ...", "&Preferences ...", "&Song Details ..."}));
    EXPECT_EQ(actionTexts(menus[3]->menu()->actions()), QStringList({"&About"}));

    // Every shortcut of the window's actions, and no two the same.
    QMap<QString, QString> shortcuts;
    // The window's own list is needed besides the menus: the two follow-tempo actions have a
    // shortcut but no text and stand in no menu.
    QList<QAction *> all = window.actions();
    for (QAction *menu : menus)
        all += menu->menu()->actions();
    for (QAction *action : all) {
        if (action->shortcut().isEmpty())
            continue;
        const QString key = action->shortcut().toString();
        // Checked before storing, because a second entry would silently replace the first in the
        // map. Qt runs neither of two actions that share a shortcut in the same window.
        EXPECT_FALSE(shortcuts.contains(key)) << key.toStdString() << " given twice";
        shortcuts[key] = action->text();
    }
    // clang-format off
    const QMap<QString, QString> expected = {
        {"Ctrl+O", "&Open..."},
        {"Ctrl+Q", "E&xit"},
        {"Ctrl+S", "&Midi Setup ..."},
        {"Ctrl+K", "&Keyboard setting ..."},
        {"F11", "&Show/Hide the side panel"},
        {"Ctrl+P", "&Preferences ..."},
        {"Ctrl+D", "&Song Details ..."},
        {"Shift+F1", ""},
        {"Alt+F1", ""},
    };
    // clang-format on
    EXPECT_EQ(shortcuts, expected);
    EXPECT_EQ(menus[0]->menu()->actions()[0]->statusTip(), "Open an existing file");
    EXPECT_FALSE(menus[0]->menu()->actions()[0]->icon().isNull());
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST_F(WindowTest, TheSetupShortcutsOpenTheirDialogs)
{
    Window &window = startWindow();
    ASSERT_TRUE(activate(window));
    const struct
    {
        Qt::Key key;
        const char *dialog;
    } cases[] = {
        {Qt::Key_S, "GuiMidiSetupDialog"},
        {Qt::Key_K, "GuiKeyboardSetupDialog"},
        {Qt::Key_P, "GuiPreferencesDialog"},
        {Qt::Key_D, "GuiSongDetailsDialog"},
    };
    for (const auto &c : cases) {
        // The dialog of the round before took the activation with it, and a shortcut only fires in
        // the active window.
        ASSERT_TRUE(activate(window));
        // The list already holds the MIDI setup from the start-up, so looking for the name alone
        // would let Ctrl+S pass without opening anything. The count must grow by exactly one.
        const qsizetype before = m_closer.closed().size();
        // The dialog is modal: the key click returns only after the closer has closed it, so the
        // list is up to date on the next line.
        QTest::keyClick(&window, c.key, Qt::ControlModifier);
        ASSERT_EQ(m_closer.closed().size(), before + 1) << c.dialog;
        EXPECT_EQ(m_closer.closed().last(), c.dialog);
    }
}

TEST_F(WindowTest, F11HidesTheSidePanelAndWidensTheScoreThenBringsItBack)
{
    Window &window = startWindow();
    ASSERT_TRUE(activate(window));
    auto *panel = window.findChild<QWidget *>("GuiSidePanel");
    auto *view = window.findChild<CGLView *>();
    ASSERT_TRUE(panel && view);
    // Measured while the panel is showing; the same width has to come back after the second F11.
    const int narrow = view->width();
    ASSERT_TRUE(panel->isVisible());

    QTest::keyClick(&window, Qt::Key_F11);
    // The layout gives the view its new width when events are handled, not within the key click,
    // so the width is polled.
    EXPECT_TRUE(waitFor([&] { return view->width() > narrow; }));
    EXPECT_FALSE(panel->isVisible());

    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_TRUE(waitFor([&] { return view->width() == narrow; }));
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(WindowTest, SpeedStaysWithinItsLimitsWithUpAndDown)
{
    Window &window = startWindow();
    auto *speed = child<QSpinBox>("speedSpin");
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->value(), 100);
    // The keys go to the window, not to the spin box, and step by 2: 100 to 102, then twice down
    // to 98.
    QTest::keyClick(&window, Qt::Key_Up);
    EXPECT_EQ(speed->value(), 102);
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Down);
    EXPECT_EQ(speed->value(), 98);

    // At either end a further key press changes nothing: 200 stays 200 and 20 stays 20.
    speed->setValue(200);
    QTest::keyClick(&window, Qt::Key_Up);
    EXPECT_EQ(speed->value(), 200);
    speed->setValue(20);
    QTest::keyClick(&window, Qt::Key_Down);
    EXPECT_EQ(speed->value(), 20);
}

TEST_F(WindowTest, TransposingMovesTheKeyBySemitones)
{
    seedSong();
    startWindow();
    auto *transpose = child<QSpinBox>("transposeSpin");
    auto *key = child<QComboBox>("keyCombo");
    ASSERT_TRUE(transpose && key);
    // One entry for each key signature from 6 flats (-6) to 6 sharps (6), so the index is the
    // signature plus 6: Db with 5 flats is entry 1, F# with 6 sharps is entry 12.
    ASSERT_EQ(key->count(), 13);

    // Starts from C whatever key was found for the song, so that the results below can be counted
    // from a known key.
    CStavePlacement::setKeySignature(0);
    // A semitone up is seven steps round the circle of fifths: 0 + 7 = 7 sharps, which is outside
    // -6 to 6, so 12 is taken off and it becomes -5, five flats.
    transpose->setValue(1); // C up a semitone
    EXPECT_EQ(CStavePlacement::getKeySignature(), -5);
    EXPECT_EQ(key->currentIndex(), 1);
    EXPECT_EQ(key->currentText(), "Db");
    EXPECT_EQ(song()->transposition(), 1);

    key->setCurrentIndex(12); // F#
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    emit key->activated(12);
    EXPECT_EQ(CStavePlacement::getKeySignature(), 6);
    // The spin box goes from 1 to 2, and only that one semitone is applied to the key now chosen:
    // 6 + 7 - 12 = 1, G. Applying the whole 2 to F# would give Ab instead.
    transpose->setValue(2);
    EXPECT_EQ(CStavePlacement::getKeySignature(), 1);
    EXPECT_EQ(key->currentText(), "G ");

    // Up ten semitones first, so that the next edit is a drop of more than an octave. The
    // signature must still come out between -6 and 6, or the index into the combo box would fall
    // outside its 13 entries.
    transpose->setValue(12);
    transpose->setValue(-1); // down 13 semitones in one edit
    const int signature = CStavePlacement::getKeySignature();
    EXPECT_GE(signature, -6);
    EXPECT_LE(signature, 6);
    EXPECT_EQ(key->currentIndex(), signature + 6);
    // The song gets the value of the spin box itself, not the sum of the edits.
    EXPECT_EQ(song()->transposition(), -1);
}

TEST_F(WindowTest, PlayAfterTheSongEndedRewindsAndPlaysAgain)
{
    seedSong();
    startWindow();
    auto *play = child<QPushButton>("playButton");
    ASSERT_TRUE(play);
    child<QRadioButton>("listenRadio")->click(); // nothing waits for the pianist
    play->click();
    ASSERT_TRUE(song()->isPlaying());
    // The button has its tool tip only while the music is stopped, so the text is a second sign
    // that the window has noticed the start and, further down, the end.
    EXPECT_EQ(play->toolTip(), "");
    // The song takes about two seconds; the 20 seconds are only there for a slow machine.
    ASSERT_TRUE(waitFor([&] { return !song()->isPlaying(); }, 20000)) << "the song never ended";
    EXPECT_EQ(play->toolTip(), "Start and stop playing music");

    play->click();
    EXPECT_TRUE(song()->isPlaying());
    // The song is one bar long, so at its end the position is near 1; under 0.5 right after the
    // click means it began again from the start.
    EXPECT_LT(song()->barPosition(), 0.5) << "the song was not rewound";
    play->click();
    EXPECT_FALSE(song()->isPlaying());
}

TEST_F(WindowTest, PianoKeyboardInTheViewMenuIsOnAtFirstAndStoredWhenSwitched)
{
    Window &window = startWindow();
    QAction *entry = nullptr;
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text() == "Piano Keyboard")
            entry = action;
    ASSERT_NE(entry, nullptr);
    const CPianoStrip *strip = window.findChild<CGLView *>()->pianoStrip();
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_TRUE(entry->isChecked());
    // The strip does not have to show at the very moment the window does, so its state is polled
    // here and after the switch.
    ASSERT_TRUE(waitFor([&] { return strip->isShown(); }));

    entry->trigger();
    EXPECT_TRUE(waitFor([&] { return !strip->isShown(); }));
    // Read while the window is still open: the choice is stored when it is switched, not only when
    // the program closes.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
    EXPECT_EQ(settings.value(KEY_PIANO_KEYBOARD.name).toBool(), false);

    m_window.reset();
    Window &again = startWindow();
    // Polling cannot prove that something stays away, so the strip is given time to appear before
    // it is checked.
    QTest::qWait(100);
    EXPECT_FALSE(again.findChild<CGLView *>()->pianoStrip()->isShown());
}

TEST_F(WindowTest, FingeringInTheViewMenuIsOnAtFirstAndStoredWhenSwitched)
{
    Window &window = startWindow();
    QAction *entry = nullptr;
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text() == "Fingering")
            entry = action;
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(CScoreLayout::fingeringShown());

    entry->trigger();
    EXPECT_FALSE(CScoreLayout::fingeringShown());
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
    EXPECT_EQ(settings.value(KEY_FINGERING.name).toBool(), false);

    m_window.reset();
    // The flag is static and survives the window, so it is turned on again first; when it is off
    // after the start, that can only come from the settings.
    CScoreLayout::setFingeringShown(true);
    startWindow();
    EXPECT_FALSE(CScoreLayout::fingeringShown()) << "the stored choice holds at the next start";
    // SetUp does not touch this flag, so it is put back for the tests that follow.
    CScoreLayout::setFingeringShown(true);
}

// A key struck at once after the last chord (the chord again, Tab) does not close the
// summary before it can be read; one a moment later does. The run just played counts
// toward the best.
TEST_F(WindowTest, AtTheEndOfARunASummaryIsShownUntilAKeyAndTheRunIsKept)
{
    const QString path = seedSong();
    Window &window = startWindow();
    ASSERT_TRUE(activate(window));
    CGLView *view = window.findChild<CGLView *>();
    child<QRadioButton>("playAlongRadio")->click(); // nothing played: every note missed
    child<QPushButton>("playButton")->click();
    ASSERT_TRUE(waitFor([&] { return !song()->isPlaying(); }, 20000)) << "the song never ended";
    ASSERT_TRUE(view->runSummary()->isShown());
    const QVector<QStringList> rows = view->runSummary()->rows();
    // Guards the fixed indexes below: row 0 is the heading, row 1 the right hand and row 2 the
    // left.
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringList({"This run"}));
    // The first four cells are the hand and three counts that stay at 0 when nothing is played;
    // cell 4 holds the missed notes and cell 5 the share of right ones.
    EXPECT_EQ(rows[1].mid(0, 4), QStringList({"Right hand", "0", "0", "0"}));
    EXPECT_EQ(rows[2].mid(0, 4), QStringList({"Left hand", "0", "0", "0"}));
    // The tune's four notes at least, whichever hand the part gives them.
    EXPECT_GE(rows[1][4].toInt() + rows[2][4].toInt(), 4) << rows[1].join(" ").toStdString();
    EXPECT_EQ(rows[1][5], "0 %") << "no note right";
    // The last two rows are checked from the end, since the earlier runs follow the rows of this
    // one.
    EXPECT_EQ(rows[rows.size() - 2], QStringList({"Previous: none yet"}));
    EXPECT_EQ(rows.last(), QStringList({"Best: this run"}));
    EXPECT_FALSE(view->runSummary()->isNewBest()) << "nothing to beat";
    EXPECT_TRUE(view->runSummary()->subtitle().startsWith("Play Along, both hands"));
    // Written at once into the book's file.
    QFile file(QFileInfo(path).dir().filePath("kv.cfg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<run "));

    // Remembered so that the keys can be shown to do nothing but close the summary: neither may
    // start or stop the song.
    const bool wasPlaying = song()->isPlaying();
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(view->runSummary()->isShown()) << "closed by a key struck at once";
    // Keys are ignored for this long after the summary appears; once it has passed, the next one
    // closes it.
    QTest::qWait(CGLView::SUMMARY_GUARD_MS);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_FALSE(view->runSummary()->isShown());
    EXPECT_EQ(song()->isPlaying(), wasPlaying) << "the keys only closed the summary";

    // The second run has the first as its previous and best; Listen ends none.
    child<QPushButton>("playButton")->click();
    ASSERT_TRUE(waitFor([&] { return !song()->isPlaying(); }, 20000));
    ASSERT_TRUE(view->runSummary()->isShown());
    const QVector<QStringList> second = view->runSummary()->rows();
    // Three blocks of three rows, a heading and one row for each hand: this run at 0, the previous
    // at 3 and the best at 6. On the first run the last two were single lines.
    ASSERT_EQ(second.size(), 9);
    EXPECT_TRUE(second[3][0].startsWith("Previous (")) << second[3][0].toStdString();
    EXPECT_TRUE(second[6][0].startsWith("Best (")) << second[6][0].toStdString();
    // A click elsewhere in the window closes it too, and does what it does.
    QTest::mouseClick(child<QRadioButton>("listenRadio"), Qt::LeftButton);
    EXPECT_FALSE(view->runSummary()->isShown());
    EXPECT_TRUE(child<QRadioButton>("listenRadio")->isChecked());

    child<QPushButton>("playButton")->click();
    ASSERT_TRUE(waitFor([&] { return !song()->isPlaying(); }, 20000));
    EXPECT_FALSE(view->runSummary()->isShown()) << "Listen ends no run";
}

TEST_F(WindowTest, ChoosingAStartBarStopsPlayback)
{
    seedSong();
    startWindow();
    auto *play = child<QPushButton>("playButton");
    auto *startBar = child<QDoubleSpinBox>("startBarSpin");
    ASSERT_TRUE(play && startBar);
    play->click();
    ASSERT_TRUE(song()->isPlaying());
    // Sets off the same signal as an edit by the user, and that is what stops the music.
    startBar->setValue(2.0);
    EXPECT_FALSE(song()->isPlaying());
    EXPECT_EQ(play->toolTip(), "Start and stop playing music");
    EXPECT_DOUBLE_EQ(song()->startBar(), 1.0); // the second bar, counted from 0 inside
}

TEST_F(WindowTest, LoopingPopupShowsTheEndBarOrThatRepeatingIsOff)
{
    seedSong();
    startWindow();
    auto *button = child<QToolButton>("loopingBarsPopupButton");
    auto *startBar = child<QDoubleSpinBox>("startBarSpin");
    ASSERT_TRUE(button && startBar);
    // The button stays checked for as long as its popup is open; the end of the test checks that
    // closing the popup releases it.
    button->click();
    EXPECT_TRUE(button->isChecked());
    auto *popup = button->findChild<QWidget *>("GuiLoopingPopup");
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    auto *bars = popup->findChild<QDoubleSpinBox *>("loopBarsSpin");
    auto *text = popup->findChild<QLabel *>("loopingText");
    ASSERT_TRUE(bars && text);
    EXPECT_EQ(popup->windowTitle(), "Continuous Looping");
    // Zero bars means that nothing is repeated.
    EXPECT_DOUBLE_EQ(bars->value(), 0.0);
    EXPECT_EQ(text->text(), "Repeat Bar is disabled");

    struct Case
    {
        // The end bar shown is the start plus the number of bars: 3 + 4 = 7, 2.5 + 1.5 = 4 without
        // a decimal, 1 + 0.3 = 1.3. With 0 bars the start does not matter; that case comes last to
        // show that the text goes back after a repetition was set.
        double start;
        double repeat;
        const char *text;
    };
    // clang-format off
    const Case cases[] = {
        {3.0, 4.0, "Repeat End Bar: 7"},
        {2.5, 1.5, "Repeat End Bar: 4"},
        {1.0, 0.3, "Repeat End Bar: 1.3"},
        {2.5, 0.0, "Repeat Bar is disabled"},
    };
    // clang-format on
    for (const Case &c : cases) {
        startBar->setValue(c.start);
        bars->setValue(c.repeat);
        EXPECT_EQ(text->text(), c.text) << c.start << " + " << c.repeat;
    }

    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !popup->isVisible(); }));
    EXPECT_FALSE(button->isChecked());
}

TEST_F(WindowTest, ClosingStopsPlaybackAndStoresTheGeometry)
{
    seedSong();
    Window &window = startWindow();
    child<QPushButton>("playButton")->click();
    ASSERT_TRUE(song()->isPlaying());
    window.resize(900, 640);
    window.move(60, 70);
    // The window system carries out the move and the resize in its own time. The position is read
    // after the wait and before closing, and that reading, not 60,70, is what the store is
    // compared with.
    QTest::qWait(100);
    const QPoint pos = window.pos();
    window.close();
    EXPECT_FALSE(song()->isPlaying());
    // The window is gone before the store is read, so the values are those that a next start would
    // find.
    m_window.reset();

    QSettings stored(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
    EXPECT_EQ(stored.value(KEY_WINDOW_SIZE.name).toSize(), QSize(900, 640));
    EXPECT_EQ(stored.value(KEY_WINDOW_POS.name).toPoint(), pos);
}

// A stored place off every screen brings the window back to its first place; a size
// larger than the screen is fitted to it. The screen is Xvfb's 1280 x 1024.
TEST_F(WindowTest, AStoredPlaceOffTheScreenIsNotTaken)
{
    struct Case
    {
        QPoint pos;
        QSize size;
        QPoint posShown;
    };
    // The first place is on the screen and is taken. The next is off it in both directions and the
    // third only to the left, and both give 25,25. The last keeps its place, 30,40, while its size
    // of 30000 x 20000 has to shrink.
    const Case cases[] = {
        {QPoint(60, 70), QSize(900, 640), QPoint(60, 70)},
        {QPoint(32767, -32767), QSize(900, 640), QPoint(25, 25)},
        {QPoint(-5000, 300), QSize(900, 640), QPoint(25, 25)},
        {QPoint(30, 40), QSize(30000, 20000), QPoint(30, 40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos.x() << "," << c.pos.y());
        {
            // In a block of its own, so that the store is written and let go before the window
            // reads it.
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
            settings.setValue(KEY_WINDOW_POS.name, c.pos);
            settings.setValue(KEY_WINDOW_SIZE.name, c.size);
        }
        Window &window = startWindow();
        const QRect screen = window.screen()->availableGeometry();
        EXPECT_EQ(window.pos(), c.posShown);
        EXPECT_LE(window.width(), screen.width());
        EXPECT_LE(window.height(), screen.height());
        // The old window must be gone before the next round writes its geometry, or it could store
        // its own over it.
        m_window.reset();
    }
}

TEST_F(WindowTest, ThePcKeyboardInputNarrowsTheNoteRange)
{
    // The first two inputs begin with "None" and give 58 to 75 whatever range is stored; the rest
    // of the name does not matter. The small "n" of the third makes it an ordinary port, which
    // keeps the stored 30 to 90.
    struct Case
    {
        const char *input;
        int lowest;
        int highest;
    };
    // clang-format off
    const Case cases[] = {
        {"None (PC Keyboard)", 58, 75},
        {"None of these", 58, 75},
        {"none (lower case)", 30, 90},
        {"Piano port", 30, 90},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        {
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
            settings.setValue(KEY_MIDI_INPUT.name, c.input);
            settings.setValue(KEY_LOWEST_NOTE.name, 30);
            settings.setValue(KEY_HIGHEST_NOTE.name, 90);
        }
        // The range is shared by the process, so a round that failed to set it could otherwise
        // pass with the values of the round before.
        pianistPart().reset();
        startWindow();
        EXPECT_EQ(pianistPart().lowestNote(), c.lowest);
        EXPECT_EQ(pianistPart().highestNote(), c.highest);
        m_window.reset();
    }
}

// The key is guessed from the notes when the parts are listed, after the top bar was
// reset for the new song: the key shown must be the guessed one.
TEST_F(WindowTest, TheKeyShownIsTheKeyGuessedForTheSong)
{
    const QString book = m_books.filePath("Keys");
    QDir().mkpath(book);
    SmfBuilder smf(96);
    SmfTrackBuilder &right = smf.addTrack();
    // The track names no key signature, so the key can only come from the notes.
    right.trackName(0, "In D").tempo(0, 500000);
    // The scale of D major from 62 to 74, then its F#, A and C# once more. F# (66) and C# (73) are
    // the two sharps expected below.
    for (int note : {62, 64, 66, 67, 69, 71, 73, 74, 66, 69, 73})
        right.noteOn(0, 2, note, 80).noteOff(48, 2, note);
    right.endOfTrack();
    ASSERT_TRUE(smf.writeTo(book + "/d major.mid"));
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
        settings.setValue(KEY_CURRENT_SONG.name, book + "/d major.mid");
    }
    startWindow();
    EXPECT_EQ(CStavePlacement::getKeySignature(), 2);
    // The trailing space belongs to the text of the entry, as in "G ".
    EXPECT_EQ(child<QComboBox>("keyCombo")->currentText(), "D ");
}

TEST_F(WindowTest, ShiftF1AndAltF1SwitchFollowTempoWithoutAMenuEntry)
{
    Window &window = startWindow();
    ASSERT_TRUE(activate(window));
    // The flag is static, so it is set to a known value before the first key; otherwise Shift+F1
    // might find it already on.
    CConductor::setFollowTempo(false);
    QTest::keyClick(&window, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(CConductor::followTempo());
    QTest::keyClick(&window, Qt::Key_F1, Qt::AltModifier);
    EXPECT_FALSE(CConductor::followTempo());
    // F1 alone is neither a shortcut nor a piano key.
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_FALSE(CConductor::followTempo());
}

TEST_F(WindowTest, CtrlMSwitchesTheMetronomeAndThePracticeChoicesAreKept)
{
    seedSong();
    {
        // The block ends the life of this reference before the window it refers to is destroyed.
        Window &window = startWindow();
        ASSERT_TRUE(activate(window));
        EXPECT_EQ(window.findChild<GuiBarRuler *>()->barCount(), 1) << "the short song's one bar";
        EXPECT_FALSE(song()->metronome().isEnabled());
        QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
        EXPECT_TRUE(song()->metronome().isEnabled());
        auto *speedUp = child<QCheckBox>("speedUpCheck");
        ASSERT_TRUE(speedUp);
        EXPECT_TRUE(speedUp->isVisible()) << "in the side panel";
        speedUp->setChecked(true);
        child<QSpinBox>("speedUpSpin")->setValue(4);
        // Closed and then destroyed, like a real end of the program: the second window brings a
        // song of its own, so what it has switched on must come from the settings.
        window.close();
    }
    m_window.reset();
    startWindow();
    EXPECT_TRUE(song()->metronome().isEnabled());
    EXPECT_TRUE(song()->speedUp().isEnabled());
    EXPECT_EQ(song()->speedUp().repetitions(), 4);
    // The count-in was never switched on and must not come back along with the metronome.
    EXPECT_FALSE(song()->metronome().isCountInEnabled());
}

TEST_F(WindowTest, TheAboutBoxNamesTheVersion)
{
    startWindow();
    QString title;
    QString text;
    // Set after the start, so the MIDI setup dialog does not reach it. The texts are copied out
    // here because the box is gone by the time the call below returns.
    m_closer.setHandler([&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            title = box->windowTitle();
            text = box->text();
        }
        return false;
    });
    // Called by its name through Qt's meta-object, directly in this thread, so it returns once the
    // box has been closed. If there were no such method the two strings would stay empty and the
    // checks would fail.
    QMetaObject::invokeMethod(m_window.get(), "about");
    EXPECT_EQ(title, "About");
    EXPECT_TRUE(text.startsWith("<b>Keyvane - Version " KEYVANE_VERSION KEYVANE_VERSION_SUFFIX "</b>"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("RtMidi"));
}

// "keyvane FILE": the file's folder becomes the book, as File > Open makes it; a file
// that cannot be opened is named above the score, and the last song comes up instead.
TEST_F(WindowTest, TheSongOnTheCommandLineIsOpenedOrNamedWhenItCannotBe)
{
    const QString last = seedSong();
    const QString otherBook = m_books.filePath("Other");
    QDir().mkpath(otherBook);
    const QString named = otherBook + "/named.mid";
    writeShortSong(named);
    // One file that opens, one that does not exist and one path that is a folder. In the last two
    // the stored song of "Book" comes up and the message says why.
    const struct
    {
        QString argument;
        QString bookName; // of the song opened
        QString songName;
        QString message;
    } cases[] = {
        {named, "Other", "named.mid", ""},
        {otherBook + "/gone.mid", "Book", "short.mid",
         "Cannot open \"" + otherBook + "/gone.mid\": no such file"},
        {otherBook, "Book", "short.mid",
         "Cannot open \"" + otherBook + "\": it is a folder, not a MIDI file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        // Set again in each round, since the round before opened a song of its own. The temporary
        // object writes the value at the end of the statement, before the window starts.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane")
            .setValue(KEY_CURRENT_SONG.name, last);
        // The options are shared by the process and are read as the window starts; they are
        // cleared right after so that no later window opens this file.
        startupOptions().songFile = c.argument;
        Window &window = startWindow();
        startupOptions().songFile.clear();
        GuiNoticeBar *notice = window.noticeBar();
        EXPECT_EQ(notice->message(), c.message);
        // With a message expected, the bar must not be hidden. With none, both sides are false, so
        // the bar may still be up for another reason, such as the hint about missing sound.
        EXPECT_EQ(!notice->isHidden() && !c.message.isEmpty(), !c.message.isEmpty());
        // The song opened last stands first in this list, which tells which file was really
        // loaded, folder included.
        const QStringList recent = QSettings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane")
                                       .value(KEY_RECENT_SONGS.name)
                                       .toStringList();
        ASSERT_FALSE(recent.isEmpty());
        EXPECT_EQ(QFileInfo(recent.first()).fileName(), c.songName);
        EXPECT_EQ(QFileInfo(recent.first()).dir().dirName(), c.bookName);
        m_window->close();
        m_window.reset();
    }
}

// File > Open Recent: the songs last opened, newest first, at most ten; choosing one opens it.
TEST_F(WindowTest, OpenRecentListsTheLastTenSongsNewestFirst)
{
    const QString book = m_books.filePath("Many");
    QDir().mkpath(book);
    QStringList songs;
    for (int i = 0; i < 12; ++i) {
        // Two digits with a leading zero, song00 to song11, so each name has the same length and
        // is found by its full text.
        songs << book + QStringLiteral("/song%1.mid").arg(i, 2, 10, QChar('0'));
        writeShortSong(songs.last());
    }
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane")
        .setValue(KEY_CURRENT_SONG.name, songs[0]);
    Window &window = startWindow();
    QComboBox *songCombo = child<QComboBox>("songCombo");
    ASSERT_NE(songCombo, nullptr);
    for (int i = 1; i < 12; ++i) {
        songCombo->setCurrentIndex(songCombo->findText(QFileInfo(songs[i]).fileName()));
        // The index set by the program does not count as a choice; this signal, which Qt emits
        // only for the user, is what opens the song.
        emit songCombo->activated(songCombo->currentIndex());
    }
    // song03 again: it moves to the front, not in twice.
    songCombo->setCurrentIndex(songCombo->findText("song03.mid"));
    emit songCombo->activated(songCombo->currentIndex());

    auto *recent = window.findChild<QMenu *>("recentMenu");
    ASSERT_NE(recent, nullptr);
    // The menu is filled when it is about to be shown, so the signal stands in for opening it on
    // the screen.
    emit recent->aboutToShow();
    const QList<QAction *> actions = recent->actions();
    QStringList shown;
    for (QAction *action : actions)
        shown << action->data().toString();
    // After song11 the ten newest are 11 down to 2, and 1 and 0 have dropped out. Choosing 3 again
    // moves it to the front and the rest close up, so there are still ten, with 2 at the end.
    EXPECT_EQ(shown, QStringList({songs[3], songs[11], songs[10], songs[9], songs[8], songs[7], songs[6],
                                  songs[5], songs[4], songs[2]}));
    // The number is also the key to press: 1 for the first entry, and 0 for the tenth, where the
    // mark stands before the second digit.
    EXPECT_EQ(actions.first()->text(), "&1  song03.mid (Many)");
    EXPECT_EQ(actions.last()->text(), "1&0  song02.mid (Many)");

    QFile::remove(songs[9]);
    // Filled again, which is when the missing file is noticed. The entries are fetched anew from
    // the menu below, as the earlier pointers belong to the list of the first filling.
    emit recent->aboutToShow();
    EXPECT_FALSE(recent->actions().at(3)->isEnabled()) << "a song gone cannot be chosen";
    // Counted from 0 in the order 3, 11, 10, 9: entry 3 is the removed song09 and entry 2 is
    // song10.
    recent->actions().at(2)->trigger();
    EXPECT_EQ(songCombo->currentText(), "song10.mid");
}

// No audio at all, and the first MIDI setup closed without a sounding output: a quiet
// "No sound" above the score says so, and opens the setup again.
TEST_F(WindowTest, WithoutSoundANoSoundHintOpensTheMidiSetup)
{
    Window &window = startWindow();
    EXPECT_EQ(m_closer.closed(), QStringList({"GuiMidiSetupDialog"}));
    GuiNoticeBar *notice = window.noticeBar();
    auto *hint = notice->findChild<QToolButton *>("noSoundButton");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(hint->isVisible());
    // The bar shows for the hint alone, with no message in it.
    EXPECT_TRUE(notice->message().isEmpty());
    // Returns when the closer has closed the dialog, so the second entry is already in the list.
    hint->click();
    EXPECT_EQ(m_closer.closed(), QStringList({"GuiMidiSetupDialog", "GuiMidiSetupDialog"}));
    EXPECT_TRUE(hint->isVisible()) << "cancelled: still no sound";
}

// A speed raised by the speed-up at the end of a repetition is said on the score for a
// moment; switching the speed-up on at the song's own speed says why it will do nothing.
TEST_F(WindowTest, TheSpeedUpAnnouncesANewSpeedOnTheScore)
{
    seedSong();
    Window &window = startWindow();
    auto *view = window.findChild<CGLView *>();
    auto *topBar = window.findChild<GuiTopBar *>();
    ASSERT_NE(topBar, nullptr);
    auto yellow = [](QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 180 && qBlue(pixel) < 140; };
    const QImage before = view->grabFramebuffer();
    // Beside the bar number.
    const qreal scale = qreal(before.width()) / qMax(1, view->width());
    const QRect band(QRectF(140 * scale, 70 * scale, 300 * scale, 40 * scale).toRect());
    // The score may have yellow of its own in this band, so the line of text is recognised by the
    // increase and not by the count itself.
    const int yellowBefore = countPixels(before, band, yellow);

    // The speed set by hand differs from the 75 % that follows, so there is a change to announce
    // when the repetition ends.
    topBar->setSpeed(70);
    song()->setSpeedFactor(0.75f); // as the speed-up does at the end of a repetition
    // Hands the window the event directly instead of playing a repetition through.
    window.songEventUpdate(EVENT_LOOP_END);
    EXPECT_EQ(view->announcement(), "Speed up: 75 %");
    const QImage shown = view->grabFramebuffer();
    EXPECT_GT(countPixels(shown, band, yellow), yellowBefore + 20) << "drawn on the score";

    // The same speed again: nothing to say; and the line goes after its time.
    view->announce("brief", 50);
    window.songEventUpdate(EVENT_LOOP_END);
    // The short text serves as a marker: had the unchanged 75 % been announced again, it would
    // have replaced it.
    EXPECT_EQ(view->announcement(), "brief");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->announcement().isEmpty(); }, 5000));

    // At 100 % the speed-up has nothing left to raise, so checking the box gives the explanation
    // instead.
    topBar->setSpeed(100);
    topBar->speedUpCheck()->setChecked(true);
    EXPECT_EQ(view->announcement(), "The speed-up raises speeds below 100 %: lower the speed to use it");
}

// Escape in the window ends a repetition of bars; with none, it does what it did.
TEST_F(WindowTest, EscapeEndsTheRepetitionOfBars)
{
    seedSong();
    Window &window = startWindow();
    ASSERT_TRUE(activate(window));
    // Set on the song itself, without the popup; Escape must end it all the same and bring the
    // count back to 0, which means no repetition.
    song()->setRepeatBars(1);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(song()->repeatBars(), 0.0);
}
