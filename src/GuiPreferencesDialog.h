// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences dialog: note names, timing markers, the follow stop point, the
// count-in and the metronome's volume, how a file's tracks and a one-track piano's hands
// become parts (read at the next song opened), and the view's redraw optimisation. It shows the live values;
// OK writes them back into the live objects and stores them, Cancel changes nothing. User-interface thread;
// modal.
#pragma once

#include <QDialog>

#include "ui_GuiPreferencesDialog.h"

class CSong;
class CSettings;
class CGLView;
class QComboBox;

class GuiPreferencesDialog : public QDialog, private Ui::GuiPreferencesDialog
{
    Q_OBJECT

public:
    explicit GuiPreferencesDialog(QWidget *parent = nullptr);

    void init(CSong *song, CSettings *settings, CGLView *glView);

public slots:
    void accept() override;

private:
    CSettings *m_settings = nullptr;
    CSong *m_song = nullptr;
    CGLView *m_glView = nullptr;
    QComboBox *m_languageCombo = nullptr;
};
