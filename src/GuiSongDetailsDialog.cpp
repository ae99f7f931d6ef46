// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiSongDetailsDialog.h"

GuiSongDetailsDialog::GuiSongDetailsDialog(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    setWindowTitle(tr("Song Details"));
}

void GuiSongDetailsDialog::init(CSong *song, CSettings *settings, CGLView *glView)
{
    m_song = song;
    m_settings = settings;
    m_glView = glView;
}

void GuiSongDetailsDialog::accept()
{
    QDialog::accept();
}
