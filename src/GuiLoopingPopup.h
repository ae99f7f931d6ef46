// SPDX-License-Identifier: GPL-3.0-or-later
// The small pop-up under the top bar's looping button: how many bars are repeated
// from the start bar, and the bar where the repetition turns back. UI thread only.
#pragma once

#include "ui_GuiLoopingPopup.h"

#include <QWidget>

class CSong;

class GuiLoopingPopup : public QWidget, private Ui::GuiLoopingPopup
{
    Q_OBJECT

public:
    // The parent is the top bar's (checkable) looping button.
    explicit GuiLoopingPopup(QWidget *parent);

    void attachSong(CSong *song);

private slots:
    void on_loopBarsSpin_valueChanged(double bars);
    void closeEvent(QCloseEvent *event) override;

private:
    void updateInfo();

    CSong *m_song = nullptr;
};
