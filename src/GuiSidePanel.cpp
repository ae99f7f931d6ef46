// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiSidePanel.h"

#include "Chord.h"
#include "Settings.h"
#include "Song.h"
#include "TrackList.h"

#include <QKeyEvent>

// Passes the pianist's choices of book, song, hand, mode, part and volume to the settings, the
// song and the track list, and shows their state in return. Radio buttons, sliders and the part
// list run their slots when code changes them too, so setting such a widget also applies the
// choice. The combo boxes' slots answer only to the user, and the code calls them itself where
// needed: a book fills the song list, then a song is selected, then showSelection() shows what the
// settings really hold. attachSong() must come before the song's controls have an effect.
GuiSidePanel::GuiSidePanel(QWidget *parent, CSettings *settings) : QWidget(parent), m_settings(settings)
{
    setupUi(this);
    // Connected by hand, because the slot is named after "trackList" and the widget is
    // trackListWidget, so the connection by name in setupUi() does not find it.
    connect(trackListWidget, &QListWidget::currentRowChanged, this,
            &GuiSidePanel::on_trackList_currentRowChanged);
    if (parent)
        parent->installEventFilter(this);
}

void GuiSidePanel::attachSong(CSong *song, CTrackList *trackList)
{
    m_song = song;
    m_trackList = trackList;
    m_trackList->setSong(song);
    // After m_song is set, since a change of the button runs the slot that gives the song its
    // mode, and that slot does nothing without a song.
    followYouRadio->setChecked(true);
    bothHandsRadio->setChecked(true);
    // Without a label of their own: screen readers take these names.
    pianoSlider->setAccessibleName(tr("Your piano's volume"));
    boostSlider->setAccessibleName(tr("Volume of the selected part"));
    boostSlider->setRange(-100, 100);
    pianoSlider->setRange(-100, 100);
}

void GuiSidePanel::fillBookCombo()
{
    if (!m_settings)
        return;
    const QStringList books = m_settings->bookFolderNames();
    bookCombo->clear();
    bookCombo->addItems(books);
    const int current = books.indexOf(m_settings->bookName());
    if (current >= 0)
        bookCombo->setCurrentIndex(current);
    // setCurrentIndex() has not run this slot, so the call fills the song list for the book now
    // shown.
    on_bookCombo_activated(-1);
}

void GuiSidePanel::on_bookCombo_activated(int index)
{
    if (!m_settings)
        return;
    // A user's choice (index >= 0) opens the book at its own last song; the panel's own
    // call keeps the song the store has already chosen.
    m_settings->selectBook(bookCombo->currentText(), index >= 0);
    const QString songName = m_settings->songName();
    const QStringList songs = m_settings->songFileNames();
    songCombo->clear();
    songCombo->addItems(songs);
    // A song that is not in the book gives -1; the refilled list then stays on its first entry,
    // and that one is selected below.
    const int current = songs.indexOf(songName);
    if (current >= 0)
        songCombo->setCurrentIndex(current);
    on_songCombo_activated(songCombo->currentIndex());
}

void GuiSidePanel::on_songCombo_activated(int)
{
    if (!m_settings)
        return;
    m_settings->selectSong(songCombo->currentText());
    showSelection();
}

void GuiSidePanel::showSelection()
{
    // A song the store refused leaves the selection of the song that plays.
    if (bookCombo->currentText() != m_settings->bookName()) {
        const int book = bookCombo->findText(m_settings->bookName());
        if (book >= 0)
            bookCombo->setCurrentIndex(book);
        songCombo->clear();
        songCombo->addItems(m_settings->songFileNames());
    }
    // Setting the index emits no activated(), so correcting the lists does not select a song
    // again.
    const int song = songCombo->findText(m_settings->songName());
    if (song >= 0)
        songCombo->setCurrentIndex(song);
}

void GuiSidePanel::on_rightHandRadio_toggled(bool checked)
{
    // A change of hand toggles two buttons, one off and one on; acting only on the checked one
    // makes it a single call.
    if (checked && m_settings)
        m_settings->changeHand(HAND_RIGHT);
}

void GuiSidePanel::on_bothHandsRadio_toggled(bool checked)
{
    if (checked && m_settings)
        m_settings->changeHand(HAND_BOTH);
}

void GuiSidePanel::on_leftHandRadio_toggled(bool checked)
{
    if (checked && m_settings)
        m_settings->changeHand(HAND_LEFT);
}

void GuiSidePanel::on_listenRadio_toggled(bool checked)
{
    if (checked && m_song)
        m_song->chooseMode(MODE_LISTEN);
}

void GuiSidePanel::on_followYouRadio_toggled(bool checked)
{
    if (checked && m_song)
        m_song->chooseMode(MODE_FOLLOW);
}

void GuiSidePanel::on_playAlongRadio_toggled(bool checked)
{
    if (checked && m_song)
        m_song->chooseMode(MODE_PLAY_ALONG);
}

void GuiSidePanel::on_boostSlider_valueChanged(int value)
{
    if (m_song)
        m_song->setPartBoost(value);
}

void GuiSidePanel::on_pianoSlider_valueChanged(int value)
{
    if (m_song)
        m_song->setPianoLevel(value);
}

void GuiSidePanel::on_muteYourPartCheck_toggled(bool checked)
{
    if (m_song)
        m_song->setMuteOwnPart(checked);
}

void GuiSidePanel::refreshParts()
{
    if (m_trackList) {
        m_trackList->refresh();
        trackListWidget->clear();
        trackListWidget->addItems(m_trackList->partLabels());
        // Selects the part as well: the change of row runs on_trackList_currentRowChanged().
        trackListWidget->setCurrentRow(m_trackList->defaultRow());
    }
    autoMuteYourPart();
}

void GuiSidePanel::on_trackList_currentRowChanged(int row)
{
    if (!m_trackList)
        return;
    m_trackList->selectRow(row);
    autoMuteYourPart();
}

// Mutes the pianist's part when the song keeps the piano part convention and the selected part is
// on the left hand's channel, else unmutes it. It runs at each change of part, so a tick set by
// hand lasts until then.
void GuiSidePanel::autoMuteYourPart()
{
    if (!m_song || !m_trackList)
        return;
    const bool mute =
        m_trackList->isPianoPartConvention() && m_song->partChannel() == pianistPart().leftHandChannel();
    muteYourPartCheck->setChecked(mute);
    // Told directly too, as setChecked() emits nothing when the box already has that state.
    m_song->setMuteOwnPart(mute);
}

// Any word but "left" and "right" means both hands.
void GuiSidePanel::checkHandRadio(const QString &hand)
{
    if (hand == "left")
        leftHandRadio->setChecked(true);
    else if (hand == "right")
        rightHandRadio->setChecked(true);
    else
        bothHandsRadio->setChecked(true);
}

// Watches the parent's keys. Page Up goes from left to both to right, Page Down the other way, one
// step a press; checking the button runs its slot, which changes the hand. At either end the key
// does nothing but is still consumed, so the parent does not get it.
bool GuiSidePanel::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_PageUp) {
            if (bothHandsRadio->isChecked())
                rightHandRadio->setChecked(true);
            else if (leftHandRadio->isChecked())
                bothHandsRadio->setChecked(true);
            return true;
        }
        if (key == Qt::Key_PageDown) {
            if (bothHandsRadio->isChecked())
                leftHandRadio->setChecked(true);
            else if (rightHandRadio->isChecked())
                bothHandsRadio->setChecked(true);
            return true;
        }
    }
    return QWidget::eventFilter(object, event);
}
