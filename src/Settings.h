// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one settings store: the per-user INI file of organisation and
// application "Keyvane". Window parts read and write it through value()/setValue()
// with the keys of SettingsKeys.h; the store itself caches only the note-names switch.
// Created and deleted by the main window; it owns none of the parts it points to.
// UI thread only.
#pragma once

#include "SettingsKeys.h"

#include <QSettings>
#include <QVariant>

class Window;
class CSong;
class GuiSidePanel;
class GuiTopBar;

class CSettings : public QSettings
{
    Q_OBJECT

public:
    explicit CSettings(Window *window);
    ~CSettings() override;

    // The parts the book and song selection drives; given once, right after they exist.
    void setComponents(CSong *song, GuiSidePanel *sidePanel, GuiTopBar *topBar);

    // Stored at once.
    void setNoteNames(bool shown);
    bool noteNamesShown() const { return m_noteNames; }

    using QSettings::setValue;
    using QSettings::value;

    // The stored value, or the key's default when there is none; a value of another
    // type converts as QVariant converts it.
    template <typename T> T value(const CSettingsKey<T> &key) const
    {
        return QSettings::value(key.name, QVariant::fromValue(key.defaultValue)).template value<T>();
    }
    template <typename T> void setValue(const CSettingsKey<T> &key, const typename CSettingsKey<T>::Type &value)
    {
        QSettings::setValue(key.name, QVariant::fromValue(value));
    }

private:
    Window *m_window;
    CSong *m_song = nullptr;
    GuiSidePanel *m_sidePanel = nullptr;
    GuiTopBar *m_topBar = nullptr;
    bool m_noteNames = false;
};
