// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard setup dialog: the sounds that echo the pianist's right and wrong notes,
// with Test buttons, and the note range of the pianist's keyboard. Sound choices act on
// the live song at once; OK stores everything and applies the range, Cancel restores the
// stored sounds. The computer keyboard plays while the dialog is open.
// User-interface thread; modal.
#pragma once

#include <QDialog>

#include "SettingsKeys.h"
#include "ui_GuiKeyboardSetupDialog.h"

class CSong;
class CSettings;

class GuiKeyboardSetupDialog : public QDialog, private Ui::GuiKeyboardSetupDialog
{
    Q_OBJECT

public:
    explicit GuiKeyboardSetupDialog(QWidget *parent = nullptr);

    void init(CSong *song, CSettings *settings);

public slots:
    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private slots:
    void on_rightTestButton_pressed();
    void on_rightTestButton_released();
    void on_wrongTestButton_pressed();
    void on_wrongTestButton_released();
    void on_resetButton_clicked(bool checked);
    void on_rightSoundCombo_activated(int index);
    void on_wrongSoundCombo_activated(int index);
    void on_lowestNoteEdit_editingFinished();
    void on_highestNoteEdit_editingFinished();

private:
    void refreshInfoText();
    void playTestNote(bool pressed);
    void applySounds();
    int storedSound(const CSettingsKey<int> &key) const;

    CSettings *m_settings = nullptr;
    CSong *m_song = nullptr;
};
