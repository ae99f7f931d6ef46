// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiPreferencesDialog.h"

#include "DialogTestSupport.h"
#include "GLView.h"
#include "JackServer.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "ScoreArea.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "SongTestRig.h"
#include "TrackList.h"
#include "Chord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The dialog over the live objects the main window hands it: the view (never shown, so
// no OpenGL is needed), its song prepared with its score area, and the settings store.
class PreferencesTest : public testing::Test
{
protected:
    // Exercises the preferences dialog against a real view, song and settings store. A test may
    // put values into the live objects first, then opens the dialog, works its widgets and ends it
    // with accept() or reject(). Afterwards it compares the live objects with the stored keys,
    // because an accepted change has to reach both. The application object is set up once for the
    // suite, since widgets cannot be created without one. The last test also writes a MIDI file
    // and reopens it, as its two options take effect when a song is opened.
    static void SetUpTestSuite()
    {
        setNoJackServer();
        offscreenTestApplication();
    }

    // Builds the objects in order of dependence: the view is given the settings pointer, and the
    // song belongs to the view, so it can be prepared only once the view exists.
    void SetUp() override
    {
        m_settings = std::make_unique<CSettings>(nullptr);
        m_view = std::make_unique<CGLView>(nullptr, m_settings.get());
        song().prepare(m_view->getScoreObject());
    }

    // Tears down in the reverse order of creation, because the dialog was given raw pointers to
    // the song, the store and the view, and the view one to the store.
    void TearDown() override
    {
        m_dialog.reset();
        m_view.reset();
        m_settings.reset();
    }

    // Each call replaces the dialog, so a reference from an earlier call dangles afterwards. The
    // new dialog has to take its values from the live objects and the store, not from its
    // predecessor's widgets.
    GuiPreferencesDialog &openDialog()
    {
        m_dialog = std::make_unique<GuiPreferencesDialog>();
        m_dialog->init(&song(), m_settings.get(), m_view.get());
        return *m_dialog;
    }

    // Looks the box up by object name in the current dialog, so openDialog() must have run. An
    // unknown name gives null.
    QCheckBox *check(const char *name) { return m_dialog->findChild<QCheckBox *>(name); }
    QComboBox *stopPoint() { return m_dialog->findChild<QComboBox *>("followStopPointCombo"); }
    // Moves four settings away from their first-run values: three boxes on, and the stop point
    // from entry 0 to entry 2. Nothing is applied until the caller accepts.
    void tickEveryBox()
    {
        for (const char *name : {"showNoteNamesCheck", "timingMarkersCheck", "videoOptimiseCheck"})
            check(name)->setChecked(true);
        stopPoint()->setCurrentIndex(2);
    }

    CSong &song() { return *m_view->getSongObject(); }

    // Declared first, so it exists before SetUp() creates the store and is destroyed after
    // everything that uses it.
    TestSettingsFolder m_settingsFolder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CGLView> m_view;
    std::unique_ptr<GuiPreferencesDialog> m_dialog;
};

TEST_F(PreferencesTest, FirstRunShowsEverythingOffAndTheAutomaticStopPoint)
{
    GuiPreferencesDialog &dialog = openDialog();
    EXPECT_EQ(dialog.windowTitle(), "Preferences");
    for (const char *name : {"showNoteNamesCheck", "timingMarkersCheck", "videoOptimiseCheck"})
        EXPECT_FALSE(check(name)->isChecked()) << name;
    ASSERT_EQ(stopPoint()->count(), 3);
    EXPECT_EQ(stopPoint()->itemText(0), "Automatic (Recommended)");
    EXPECT_EQ(stopPoint()->itemText(1), "On the Beat");
    EXPECT_EQ(stopPoint()->itemText(2), "After the Beat");
    EXPECT_EQ(stopPoint()->currentIndex(), 0);
}

TEST_F(PreferencesTest, ShowsTheLiveValues)
{
    // Set before opening, on the objects themselves. Only the note names go through the store, so
    // the other boxes must follow the view and the song.
    m_view->m_openGlOptimise = true;
    song().setTimingMarkers(true);
    m_settings->setNoteNames(true);
    song().setStopPointMode(1);
    openDialog();
    for (const char *name : {"showNoteNamesCheck", "timingMarkersCheck", "videoOptimiseCheck"})
        EXPECT_TRUE(check(name)->isChecked()) << name;
    EXPECT_EQ(stopPoint()->currentIndex(), 1);

    // Mode 7 lies outside the three entries, 0 to 2, and has to show as entry 0 rather than as an
    // empty choice.
    song().setStopPointMode(7);
    openDialog();
    EXPECT_EQ(stopPoint()->currentIndex(), 0);
}

TEST_F(PreferencesTest, OkAppliesAtOnceAndStores)
{
    GuiPreferencesDialog &dialog = openDialog();
    tickEveryBox();
    dialog.accept();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_view->m_openGlOptimise);
    EXPECT_TRUE(song().timingMarkers());
    EXPECT_TRUE(m_settings->noteNamesShown());
    EXPECT_EQ(song().stopPointMode(), 2);
    // The live values above and the stored keys are checked separately, since either could change
    // without the other.
    EXPECT_TRUE(m_settings->value(KEY_OPENGL_OPTIMISE));
    EXPECT_TRUE(m_settings->value(KEY_TIMING_MARKERS));
    EXPECT_TRUE(m_settings->value(KEY_NOTE_NAMES));
    EXPECT_EQ(m_settings->value(KEY_STOP_POINT_MODE), 2);

    // And back off again in a later visit.
    GuiPreferencesDialog &second = openDialog();
    for (const char *name : {"showNoteNamesCheck", "timingMarkersCheck", "videoOptimiseCheck"})
        check(name)->setChecked(false);
    stopPoint()->setCurrentIndex(0);
    second.accept();
    EXPECT_FALSE(m_view->m_openGlOptimise);
    EXPECT_FALSE(song().timingMarkers());
    EXPECT_FALSE(m_settings->noteNamesShown());
    EXPECT_EQ(m_settings->value(KEY_STOP_POINT_MODE), 0);
}

TEST_F(PreferencesTest, CancelChangesNothing)
{
    GuiPreferencesDialog &dialog = openDialog();
    tickEveryBox();
    dialog.reject();

    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(m_view->m_openGlOptimise);
    EXPECT_FALSE(song().timingMarkers());
    EXPECT_FALSE(m_settings->noteNamesShown());
    EXPECT_EQ(song().stopPointMode(), 0);
    // An empty store shows that neither opening nor cancelling writes a key, not even a default
    // value. The message lists any keys found.
    EXPECT_TRUE(m_settings->allKeys().isEmpty()) << m_settings->allKeys().join(", ").toStdString();
}

} // namespace

TEST_F(PreferencesTest, CountInAndMetronomeVolume)
{
    GuiPreferencesDialog &dialog = openDialog();
    auto *volume = m_dialog->findChild<QSpinBox *>("metronomeVolumeSpin");
    ASSERT_NE(volume, nullptr);
    EXPECT_FALSE(check("countInCheck")->isChecked());
    EXPECT_EQ(volume->value(), KEY_METRONOME_VOLUME.defaultValue);
    EXPECT_EQ(volume->maximum(), 127);

    check("countInCheck")->setChecked(true);
    volume->setValue(40);
    dialog.accept();
    EXPECT_TRUE(song().metronome().isCountInEnabled());
    EXPECT_EQ(song().metronome().volume(), 40);
    EXPECT_TRUE(m_settings->value(KEY_COUNT_IN));
    EXPECT_EQ(m_settings->value(KEY_METRONOME_VOLUME), 40);

    // Cancel leaves them as they are.
    GuiPreferencesDialog &again = openDialog();
    EXPECT_TRUE(check("countInCheck")->isChecked());
    // The box is changed before reject(), so the check that follows would fail if cancelling still
    // applied the widgets.
    check("countInCheck")->setChecked(false);
    again.reject();
    EXPECT_TRUE(song().metronome().isCountInEnabled());
}

// The two part options start on, are stored by OK, and shape the next song opened; the
// open song keeps the parts it was opened with.
TEST_F(PreferencesTest, PartsByTrackAndHandsByTheMusicApplyToTheNextSongOpened)
{
    // The options are fetched from the store whenever the song calls this function, so a value
    // saved by OK is there for the next opening without being passed on.
    song().setPartOptionsSource([this] { return m_settings->partOptions(); });
    // A piano with both hands in one track, and two unnamed tracks sharing channel 2.
    SongTimeline piano, upper, lower;
    piano.program(0, 0, 0);
    for (int beat = 0; beat < 16; beat++) {
        // The melody stays within 72 to 76 while the chord below it stays within 48 to 55, leaving
        // a wide gap between the hands on one channel.
        piano.note(beat * 96, 0, 72 + beat % 5, 90);
        piano.chord(beat * 96, 0, {beat % 2 ? 55 : 48, 52}, 90);
        upper.note(beat * 96, 1, 76 - beat % 3, 90);
        // Falls half a beat (48 of 96 ticks) after the upper track's note and lies far below it:
        // 43 to 46 against 74 to 76.
        lower.note(beat * 96 + 48, 1, 43 + beat % 4, 40);
    }
    upper.program(0, 1, 40);
    SmfBuilder smf(96);
    piano.writeTo(smf.addTrack());
    upper.writeTo(smf.addTrack());
    lower.writeTo(smf.addTrack());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("song.mid"));
    ASSERT_TRUE(smf.writeTo(path));
    struct Opened
    {
        int rows;
        bool twoHands;
    };
    // Opens the file afresh and reports the outcome. The pianist's part is reset first so that a
    // left hand found by an earlier opening cannot count for this one; a left-hand channel of 0 or
    // more means two hands were found.
    const auto open = [this, &path] {
        pianistPart().reset();
        song().openSong(path);
        CTrackList &tracks = *song().trackList();
        tracks.refresh();
        tracks.selectRow(tracks.defaultRow());
        return Opened{tracks.rowCount(), pianistPart().leftHandChannel() >= 0};
    };

    GuiPreferencesDialog &dialog = openDialog();
    ASSERT_NE(check("partsByTrackCheck"), nullptr);
    ASSERT_NE(check("handsByMusicCheck"), nullptr);
    EXPECT_TRUE(check("partsByTrackCheck")->isChecked());
    EXPECT_TRUE(check("handsByMusicCheck")->isChecked());
    // The baseline, opened with the options untouched; later row counts are compared with it
    // instead of with a fixed number.
    const Opened split = open();
    EXPECT_TRUE(split.twoHands);

    check("partsByTrackCheck")->setChecked(false);
    check("handsByMusicCheck")->setChecked(false);
    dialog.accept();
    EXPECT_FALSE(m_settings->value(KEY_PARTS_BY_TRACK));
    EXPECT_FALSE(m_settings->value(KEY_HANDS_BY_MUSIC));
    // OK alone must not regroup the open song, so the row count is still that of the last opening.
    EXPECT_EQ(song().trackList()->rowCount(), split.rows);
    const Opened whole = open();
    EXPECT_FALSE(whole.twoHands) << "the fixed split makes no two-hand part of one channel";
    // The two tracks of the shared channel are one row now.
    EXPECT_EQ(whole.rows, split.rows - 1);

    GuiPreferencesDialog &again = openDialog();
    EXPECT_FALSE(check("partsByTrackCheck")->isChecked());
    EXPECT_FALSE(check("handsByMusicCheck")->isChecked());
    check("partsByTrackCheck")->setChecked(true);
    check("handsByMusicCheck")->setChecked(true);
    again.accept();
    const Opened back = open();
    // Switching both options back on and reopening the same file must restore the baseline, so
    // nothing from the middle opening lingers.
    EXPECT_EQ(back.rows, split.rows);
    EXPECT_TRUE(back.twoHands);
}
