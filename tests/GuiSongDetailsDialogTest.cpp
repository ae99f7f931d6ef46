// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiSongDetailsDialog.h"

#include "DialogTestSupport.h"
#include "JackServer.h"
#include "Settings.h"
#include "Song.h"
#include "SongTestRig.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(SongDetailsTest, ShowsItsFormAndChangesNothing)
{
    setNoJackServer();
    offscreenTestApplication();
    TestSettingsFolder settingsFolder;
    SongTestRig rig;

    for (bool ok : {true, false}) {
        GuiSongDetailsDialog dialog;
        dialog.init(&rig.song(), &rig.settings(), nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Song Details");
        EXPECT_EQ(dialog.findChild<QLabel *>("currentSongNameLabel")->text(), "TextLabel");
        for (const char *name : {"RightHandChannelCombo", "RightHandChannelCombo_2"})
            EXPECT_EQ(dialog.findChild<QComboBox *>(name)->count(), 0) << name;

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

} // namespace
