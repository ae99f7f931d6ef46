// SPDX-License-Identifier: GPL-3.0-or-later
// The strip above the score: play from the start, play/stop, speed, the key shown
// on the score, transposition, the looping pop-up and the start bar. It also takes
// the Up and Down arrows anywhere in the main window to change the speed.
// UI thread only.
#pragma once

#include "ui_GuiTopBar.h"

#include <QWidget>

class CSong;
class QAction;
class QCheckBox;
class QSettings;
class QHBoxLayout;
class QSpinBox;
class QToolButton;

class GuiTopBar : public QWidget, private Ui::GuiTopBar
{
    Q_OBJECT

public:
    // The parent is the main window; the bar filters its key presses.
    GuiTopBar(QWidget *parent, QSettings *settings);

    void attachSong(CSong *song);
    // With full, everything goes back to a fresh song's state (major key names,
    // no transposition, start bar 0); in any case the key shown follows the score.
    void resetControls(bool full);
    void fillKeyCombo(bool major);
    void showPlayState(bool playing, bool songEnded);

    int speed() const { return speedSpin->value(); }
    void setSpeed(int speed) { speedSpin->setValue(speed); }
    // The speed box shows the song's speed (after the speed-up changed it).
    void showSongSpeed();
    // As if typed into the start bar box: playing stops and the song starts there.
    // The start bar as the song counts it, from 0; the box shows it counted from 1.
    void setStartBar(double bar);
    double startBar() const { return startBarSpin->value() - 1.0; }

    // The stored practice choices: the metronome and the speed-up.
    void applyPracticeSettings();
    QAction *metronomeAction() const { return m_metronomeAction; }
    QToolButton *metronomeButton() const { return m_metronomeButton; }
    // The speed-up's choices in a box of their own, hidden until placed in a layout.
    QWidget *speedUpBox() const { return m_speedUpBox; }
    QCheckBox *speedUpCheck() const { return m_speedUpCheck; }
    QSpinBox *speedUpSpin() const { return m_speedUpSpin; }

    bool eventFilter(QObject *object, QEvent *event) override;

    // Key signatures (flats negative) of the major keys a semitone apart from C.
    static const int SEMITONE_KEY_SIGNATURES[12];
    // The key signature that lies diff semitones from keySignature.
    static int transposedKeySignature(int keySignature, int diff);

protected:
    bool event(QEvent *event) override;

private slots:
    void on_playButton_clicked(bool checked);
    void on_playFromStartButton_clicked(bool checked);
    void on_speedSpin_valueChanged(int speed);
    void on_startBarSpin_valueChanged(double bar);
    void on_transposeSpin_valueChanged(int value);
    void on_keyCombo_activated(int index);
    void on_majorCombo_activated(int index);
    void on_saveBarButton_clicked(bool checked);
    void on_loopingBarsPopupButton_clicked(bool checked);

private:
    void keepNaturalWidth();
    // The controls from Transpose on go to a second row while one row does not fit.
    void buildRows();
    void arrangeRows(bool twoRows);
    int oneRowWidth() const;
    void addPracticeControls();
    void chooseMetronome(bool on);
    void chooseSpeedUp();

    CSong *m_song = nullptr;
    QSettings *m_settings = nullptr;
    bool m_songEnded = false;
    QAction *m_metronomeAction = nullptr;
    QToolButton *m_metronomeButton = nullptr;
    QWidget *m_speedUpBox = nullptr;
    QCheckBox *m_speedUpCheck = nullptr;
    QSpinBox *m_speedUpSpin = nullptr;
    enum : int { MAX_CONTROLS = 24 };
    QHBoxLayout *m_rows[2] = {nullptr, nullptr};
    QWidget *m_controls[MAX_CONTROLS] = {};
    int m_controlCount = 0;
    int m_secondRowFrom = 0; // index of the first control that moves to the second row
    int m_formMinimumHeight = 0;
    bool m_twoRows = false;
};
