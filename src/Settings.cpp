// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

CSettings::CSettings(Window *window)
    : QSettings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane"), m_window(window)
{
    m_noteNames = value(KEY_NOTE_NAMES);
}

CSettings::~CSettings() = default;

void CSettings::setComponents(CSong *song, GuiSidePanel *sidePanel, GuiTopBar *topBar)
{
    m_song = song;
    m_sidePanel = sidePanel;
    m_topBar = topBar;
}

void CSettings::setNoteNames(bool shown)
{
    m_noteNames = shown;
    setValue(KEY_NOTE_NAMES, shown);
}
