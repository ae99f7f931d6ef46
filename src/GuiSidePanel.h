// SPDX-License-Identifier: GPL-3.0-or-later
// The panel at the left of the main window: book and song, skill, hand, the part the
// pianist plays, the piano and part volumes and the muting of the part. It also takes
// Page Up and Page Down anywhere in the main window to move between the hands.
// UI thread only.
#pragma once

#include "ui_GuiSidePanel.h"

#include <QWidget>

class CSettings;
class CSong;
class CTrackList;

class GuiSidePanel : public QWidget, private Ui::GuiSidePanel
{
    Q_OBJECT

public:
    // The parent is the main window; the panel filters its key presses.
    GuiSidePanel(QWidget *parent, CSettings *settings);

    void attachSong(CSong *song, CTrackList *trackList);
    // Refills the book list from the settings store and selects its current book.
    void fillBookCombo();
    // Refills the parts list from the track list after a song was loaded.
    void refreshParts();
    // Checks the radio of a stored hand: "left", "right", anything else both.
    void checkHandRadio(const QString &hand);
    // The pianist's own part is muted when it is the left hand of a two-hand piano song.
    void autoMuteYourPart();

    bool eventFilter(QObject *object, QEvent *event) override;

    // Connected by hand: the list is "trackListWidget", so the by-name connection misses it.
    void on_trackList_currentRowChanged(int row);

private slots:
    void on_songCombo_activated(int index);
    void on_bookCombo_activated(int index);
    void on_rightHandRadio_toggled(bool checked);
    void on_bothHandsRadio_toggled(bool checked);
    void on_leftHandRadio_toggled(bool checked);
    void on_boostSlider_valueChanged(int value);
    void on_pianoSlider_valueChanged(int value);
    void on_listenRadio_toggled(bool checked);
    void on_followYouRadio_toggled(bool checked);
    void on_playAlongRadio_toggled(bool checked);
    void on_muteYourPartCheck_toggled(bool checked);

private:
    // The combos show the store's book and song.
    void showSelection();

    CSong *m_song = nullptr;
    CTrackList *m_trackList = nullptr;
    CSettings *m_settings = nullptr;
};
