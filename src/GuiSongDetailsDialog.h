// SPDX-License-Identifier: GPL-3.0-or-later
// The song details dialog: it shows its form and closes; nothing is filled in or changed.
// User-interface thread.
#pragma once

#include <QDialog>

#include "ui_GuiSongDetailsDialog.h"

class CSong;
class CSettings;
class CGLView;

class GuiSongDetailsDialog : public QDialog, private Ui::GuiSongDetailsDialog
{
    Q_OBJECT

public:
    explicit GuiSongDetailsDialog(QWidget *parent = nullptr);

    void init(CSong *song, CSettings *settings, CGLView *glView);

public slots:
    void accept() override;

private:
    CSettings *m_settings = nullptr;
    CSong *m_song = nullptr;
    CGLView *m_glView = nullptr;
};
