// SPDX-License-Identifier: GPL-3.0-or-later
// The song details dialog: it shows its form and, under it, the current song's history
// of finished runs, newest first; it closes without changing anything.
// User-interface thread.
#pragma once

#include <QDialog>

#include "ui_GuiSongDetailsDialog.h"

class CSong;
class CSettings;
class CGLView;
class QTreeWidget;

class GuiSongDetailsDialog : public QDialog, private Ui::GuiSongDetailsDialog
{
    Q_OBJECT

public:
    explicit GuiSongDetailsDialog(QWidget *parent = nullptr);

    void init(CSong *song, CSettings *settings, CGLView *glView);

public slots:
    void accept() override;

private:
    void fillHistory();

    QTreeWidget *m_history;
    CSettings *m_settings = nullptr;
    CSong *m_song = nullptr;
    CGLView *m_glView = nullptr;
};
