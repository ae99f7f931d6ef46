// SPDX-License-Identifier: GPL-3.0-or-later
// The microphone's part of the MIDI setup, shown while "Microphone (acoustic piano)" is the
// chosen input: the sound device, a level meter, a short calibration (a few seconds of
// the room's silence, then a few given notes) and a line of advice, so that the
// accompaniment is not heard as the pianist. While it is shown the microphone listens,
// for the meter; Cancel leaves it as it was. User-interface thread.
#pragma once

#include <QElapsedTimer>
#include <QGroupBox>
#include <QTimer>

class CMicrophoneInput;
class CSettings;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

class GuiMicrophoneSetup : public QGroupBox
{
    Q_OBJECT

public:
    enum : int {
        SILENCE_MS = 2000,
        NOTES_MS = 5000,
        METER_INTERVAL_MS = 50,
        METER_FLOOR_DB = -60, // the meter's empty end
        CLEAR_MARGIN_DB = 20, // the piano stands this far above the room
    };
    enum Step { STEP_IDLE, STEP_SILENCE, STEP_NOTES, STEP_DONE };

    explicit GuiMicrophoneSetup(QWidget *parent = nullptr);
    ~GuiMicrophoneSetup() override;

    // `listening`: the microphone is the engine's input now (the engine takes its notes).
    void init(CMicrophoneInput *microphone, CSettings *settings, bool listening);
    // The input list's entry is the microphone, or no longer.
    void setChosen(bool chosen);
    // OK: the device and the calibration go into the settings and to the microphone.
    void store();
    // Cancel, or another input: the microphone as it was before the dialog.
    void restore();

    int step() const { return m_step; }
    // The last calibration's figures, in dB below full scale.
    int noiseFloorDb() const { return m_noiseFloorDb; }
    int pianoLevelDb() const { return m_pianoLevelDb; }
    QString status() const;
    int meterDb() const { return m_meterDb; }

private slots:
    void tick();
    void calibrate();
    void deviceChosen(int index);

private:
    void listen();
    void setStatus(const QString &text);

    CMicrophoneInput *m_microphone = nullptr;
    CSettings *m_settings = nullptr;
    bool m_engineListens = false; // the engine polls the microphone
    bool m_openedHere = false;
    bool m_chosen = false;
    QComboBox *m_device;
    QProgressBar *m_level;
    QPushButton *m_calibrate;
    QLabel *m_status;
    QLabel *m_advice;
    QTimer m_timer;
    QElapsedTimer m_stepClock;
    int m_step = STEP_IDLE;
    double m_silenceEnergy = 0.0;
    int m_silenceTicks = 0;
    float m_notesPeak = 0.0f;
    int m_noiseFloorDb = 0;
    int m_pianoLevelDb = 0;
    bool m_calibrated = false;
    int m_meterDb = METER_FLOOR_DB;
};
