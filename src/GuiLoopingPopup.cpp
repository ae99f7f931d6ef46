// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiLoopingPopup.h"

#include "Song.h"

#include <QAbstractButton>
#include <QCloseEvent>

// Edits the song's number of repeated bars in a pop-up; each change of the spin box goes straight
// to the song, and the text is then built from the song's answer.
GuiLoopingPopup::GuiLoopingPopup(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    m_song = nullptr;
    setWindowTitle("Continuous Looping");
    setWindowFlags(Qt::Popup);
}

void GuiLoopingPopup::attachSong(CSong *song)
{
    m_song = song;
    loopBarsSpin->setValue(m_song->repeatBars());
    updateInfo();
}

void GuiLoopingPopup::updateInfo()
{
    // The song counts bars from 0, the text from 1.
    if (m_song->repeatBars() > 0.0)
        loopingText->setText(tr("Repeat End Bar: ") + QString::number(m_song->endBar() + 1.0, 'g', 6));
    else
        loopingText->setText(tr("Repeat Bar is disabled"));
}

void GuiLoopingPopup::on_loopBarsSpin_valueChanged(double bars)
{
    // The spin box may change before attachSong() has supplied a song.
    if (!m_song)
        return;
    m_song->setRepeatBars(bars);
    updateInfo();
}

void GuiLoopingPopup::closeEvent(QCloseEvent *event)
{
    if (auto *button = qobject_cast<QAbstractButton *>(parentWidget()))
        button->setChecked(false);
    event->accept();
}
