// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiSongDetailsDialog.h"

#include "DialogTestSupport.h"
#include "JackServer.h"
#include "Settings.h"
#include "Song.h"
#include "SongHistory.h"
#include "ScoredSongTestRig.h"
#include "SmfBuilder.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Checks the song details dialog for its form, its list of finished runs and its heading. The form
// and heading tests pass it a song from a test rig, while the history test passes no song and
// relies on the settings store alone. In the first test the dialog is closed both ways, and
// neither may send anything or store a key.
TEST(SongDetailsTest, ShowsItsFormAndChangesNothing)
{
    setNoJackServer();
    offscreenTestApplication();
    TestSettingsFolder settingsFolder;
    ScoredSongTestRig rig;

    for (bool ok : {true, false}) {
        GuiSongDetailsDialog dialog;
        dialog.init(&rig.song(), &rig.settings(), nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Song Details");
        // The heading is the song's title (none open here); no empty channel lists are shown.
        EXPECT_EQ(dialog.findChild<QLabel *>("currentSongNameLabel")->text(), "No song open");
        // The dialog is never shown, so isVisible() would be false for every child. isVisibleTo()
        // tells whether the combo would appear if the dialog did.
        for (const char *name : {"RightHandChannelCombo", "RightHandChannelCombo_2"})
            EXPECT_FALSE(dialog.findChild<QComboBox *>(name)->isVisibleTo(&dialog)) << name;

        // Counted after init(), so the comparison covers just what closing the dialog sends.
        const int sent = rig.sentCount();
        if (ok)
            dialog.accept();
        else
            dialog.reject();
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(rig.sentCount(), sent);
        EXPECT_TRUE(rig.settings().allKeys().isEmpty());
    }
}

TEST(SongDetailsTest, ListsTheHistoryOfTheCurrentSongNewestFirst)
{
    setNoJackServer();
    offscreenTestApplication();
    TestSettingsFolder settingsFolder;
    QTemporaryDir books;
    const QString book = books.filePath("Book");
    QDir().mkpath(book);
    QFile(book + "/a.mid").open(QIODevice::WriteOnly);
    CSettings store(nullptr);
    // Makes this the store's current song; addRun() below is given no path, so the runs are filed
    // under it.
    store.openSongPath(book + "/a.mid");
    {
        GuiSongDetailsDialog dialog;
        dialog.init(nullptr, &store, nullptr);
        auto *list = dialog.findChild<QTreeWidget *>("historyList");
        ASSERT_NE(list, nullptr);
        // An empty history still has one row, which carries the message.
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "No finished runs yet");
    }
    // Run 0 is at 10:00 with accuracy 50, run 1 at 10:01 with 51. They are added oldest first, so
    // the list has to reverse them.
    for (int i = 0; i < 2; i++) {
        CRunRecord run;
        run.when = QDateTime(QDate(2026, 12, 24), QTime(10, i));
        run.mode = i == 0 ? MODE_FOLLOW : MODE_PLAY_ALONG;
        run.hand = HAND_BOTH;
        run.accuracy = 50 + i;
        run.ms = 65000;
        // The list adds the hands together: 10+5, 1+0, 2+1 and 3+0 give the 15, 1, 3 and 3
        // expected below. The 65000 ms above become 1:05.
        run.counts.hand(HAND_RIGHT) = CHandCounts{10, 1, 2, 3};
        run.counts.hand(HAND_LEFT) = CHandCounts{5, 0, 1, 0};
        store.addRun(run);
    }
    GuiSongDetailsDialog dialog;
    dialog.init(nullptr, &store, nullptr);
    auto *list = dialog.findChild<QTreeWidget *>("historyList");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    QStringList newest;
    // Starts at column 1, leaving the first column out of the comparison.
    for (int c = 1; c < list->columnCount(); c++)
        newest << list->topLevelItem(0)->text(c);
    // A run kept before the share of right notes was: not known.
    EXPECT_EQ(newest, QStringList({"Play Along", "Both", "100 %", "51 %", "-", "15", "1", "3", "3", "1:05"}));
    EXPECT_EQ(list->topLevelItem(1)->text(1), "Follow you");
}

TEST(SongDetailsTest, TheHeadingIsTheSongsTitle)
{
    setNoJackServer();
    offscreenTestApplication();
    TestSettingsFolder settingsFolder;
    ScoredSongTestRig rig;
    SmfBuilder smf(96);
    smf.addTrack().trackName(0, "Short Tune").noteOn(0, 0, 60, 80).noteOff(96, 0, 60).endOfTrack();
    rig.open(smf);
    GuiSongDetailsDialog dialog;
    dialog.init(&rig.song(), &rig.settings(), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel *>("currentSongNameLabel")->text(), rig.song().songTitle());
    // Without this, the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(rig.song().songTitle().isEmpty());
    EXPECT_TRUE(dialog.findChild<QLabel *>("currentSongNameLabel")->font().bold());
}

} // namespace
