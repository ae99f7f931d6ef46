// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI setup dialog: the pianist chooses the MIDI input (a MIDI keyboard, or the
// computer keyboard) and the output (the sound generator), the built-in synthesizer's
// SoundFont, and sets the latency fix. The information box says why the chosen output
// cannot sound. Test plays a chord on the chosen output. OK stores the choices and
// applies them at once; Cancel changes nothing that was stored.
// User-interface thread; modal.
#pragma once

#include <QDialog>

#include "SettingsKeys.h"
#include "ui_GuiMidiSetupDialog.h"

class CSong;
class GuiMicrophoneSetup;
class CSettings;

class GuiMidiSetupDialog : public QDialog, private Ui::GuiMidiSettingsDialog
{
    Q_OBJECT

public:
    explicit GuiMidiSetupDialog(QWidget *parent = nullptr);

    // Lists the ports of the song's device and selects the stored ones.
    void init(CSong *song, CSettings *settings);

    // The SoundFont file the dialog would store (empty: Debian's default).
    QString chosenSoundFont() const { return m_soundFont; }
    // After OK: whether the output stored can be heard (not "None", opened, and the
    // built-in synthesizer sounding).
    bool outputSounds() const { return m_outputSounds; }

public slots:
    void accept() override;
    void reject() override;

private slots:
    void on_midiInputCombo_activated(int index);
    void on_midiOutputCombo_activated(int index);
    void on_latencyFixButton_clicked(bool checked);
    void on_soundFontButton_clicked(bool checked);
    void on_testButton_clicked(bool checked);

private:
    void listPorts(QComboBox *combo, int direction);
    void selectStoredPort(QComboBox *combo, const CSettingsKey<QString> &key);
    void refreshInfoText();
    void switchRightSoundForLatency(int previousLatency);
    void showSoundFont();
    int synthProblem();
    bool openChosenOutput();
    bool synthChosen() const;
    // Asks whether to close with an output that cannot sound; true: go on.
    bool goOnWithoutSound();
    QString synthProblemText(int problem) const;
    bool microphoneChosen() const;

    CSettings *m_settings = nullptr;
    CSong *m_song = nullptr;
    int m_latencyFix = 0;          // milliseconds, as being edited
    bool m_latencyChanged = false; // the latency fix was entered in this visit
    bool m_midiChanged = false;    // one of the port lists was activated in this visit
    QString m_soundFont;           // as being chosen
    bool m_soundFontChanged = false;
    int m_synthProblem = -1; // the built-in synthesizer's, for m_soundFont; -1: not checked yet
    bool m_tested = false;   // Test opened the chosen output
    QString m_testReport;    // what the last Test did, shown until the output changes
    bool m_outputSounds = false;
    GuiMicrophoneSetup *m_microphoneSetup = nullptr; // a child
};
