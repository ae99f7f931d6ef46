// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiMicrophoneSetup.h"

#include "AudioCapture.h"
#include "MicrophoneInput.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Lets the user choose a microphone, watch its level and measure the room and the piano. init()
// comes first, as it supplies the microphone and settings. setChosen(true) then opens the
// microphone if it is not open and starts a timer, whose tick() updates the meter and takes a
// calibration from silence through notes to done. Results stay in this object until store() writes
// them, and restore() closes the microphone only if it was opened here.
int toDb(double amplitude)
{
    // An amplitude of 1 is 0 dB, 0.5 about -6 and 0.1 is -20. The limit of 1e-6 equals -120 dB, so
    // the result runs on smoothly below it and the logarithm of 0 is never taken.
    return amplitude > 1e-6 ? int(std::lround(20.0 * std::log10(amplitude))) : -120;
}

} // namespace

GuiMicrophoneSetup::GuiMicrophoneSetup(QWidget *parent)
    : QGroupBox(tr("Microphone"), parent), m_device(new QComboBox(this)), m_level(new QProgressBar(this)),
      m_calibrate(new QPushButton(tr("Calibrate"), this)), m_status(new QLabel(this)),
      m_advice(new QLabel(this))
{
    setObjectName("microphoneGroup");
    m_device->setObjectName("microphoneDeviceCombo");
    m_level->setObjectName("microphoneLevel");
    m_calibrate->setObjectName("microphoneCalibrateButton");
    m_status->setObjectName("microphoneStatus");
    m_advice->setObjectName("microphoneAdvice");
    m_level->setRange(METER_FLOOR_DB, 0);
    m_level->setValue(METER_FLOOR_DB);
    m_level->setTextVisible(false);
    m_status->setWordWrap(true);
    m_advice->setWordWrap(true);
    m_advice->setText(tr("Wear headphones, or mute your own part in the built-in synthesizer, so that the "
                         "accompaniment is not heard as your playing."));

    auto *form = new QFormLayout;
    form->addRow(tr("Device:"), m_device);
    auto *meterRow = new QHBoxLayout;
    meterRow->addWidget(m_level, 1);
    meterRow->addWidget(m_calibrate);
    form->addRow(tr("Level:"), meterRow);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(m_advice);

    connect(m_calibrate, &QPushButton::clicked, this, &GuiMicrophoneSetup::calibrate);
    connect(m_device, QOverload<int>::of(&QComboBox::activated), this, &GuiMicrophoneSetup::deviceChosen);
    connect(&m_timer, &QTimer::timeout, this, &GuiMicrophoneSetup::tick);
    // Stays hidden until setChosen() shows it.
    setVisible(false);
}

GuiMicrophoneSetup::~GuiMicrophoneSetup()
{
    // Closes a microphone opened here, so the microphone object has to outlive this widget.
    restore();
}

void GuiMicrophoneSetup::init(CMicrophoneInput *microphone, CSettings *settings, bool listening)
{
    m_microphone = microphone;
    m_settings = settings;
    m_engineListens = listening;
    m_device->clear();
    // Each entry carries its device name as data beside the visible text. Searching and storing
    // use the data, so the translated word for the default never reaches the settings.
    m_device->addItem(tr("Default"), QString());
    const QString stored = m_settings->value(KEY_MICROPHONE_DEVICE);
    for (const std::string &name : CAudioCapture::deviceNames())
        m_device->addItem(QString::fromStdString(name), QString::fromStdString(name));
    const int index = m_device->findData(stored);
    if (index >= 0) {
        m_device->setCurrentIndex(index);
    } else if (!stored.isEmpty()) {
        // A device not listed now (unplugged, or another sound system) is kept.
        m_device->addItem(stored, stored);
        m_device->setCurrentIndex(m_device->count() - 1);
    }
    m_noiseFloorDb = m_settings->value(KEY_MICROPHONE_NOISE_FLOOR);
    m_pianoLevelDb = m_settings->value(KEY_MICROPHONE_PIANO_LEVEL);
    setStatus(tr("Calibrate once in the room you play in: a few seconds of silence, then three notes."));
}

void GuiMicrophoneSetup::setChosen(bool chosen)
{
    m_chosen = chosen;
    setVisible(chosen);
    if (chosen) {
        listen();
        m_timer.start(METER_INTERVAL_MS);
    } else {
        m_timer.stop();
        m_step = STEP_IDLE;
        restore();
    }
}

void GuiMicrophoneSetup::listen()
{
    // A microphone that is already open belongs to someone else or was opened here before; either
    // way m_openedHere keeps its value.
    if (!m_microphone || m_microphone->isOpen())
        return;
    m_microphone->setDevice(m_device->currentData().toString().toStdString());
    if (m_microphone->open()) {
        m_openedHere = true;
        return;
    }
    // Calibrating needs an open microphone. Choosing another device enables the button again.
    m_calibrate->setEnabled(false);
    setStatus(tr("The microphone cannot be opened; the log says why."));
}

void GuiMicrophoneSetup::deviceChosen(int)
{
    if (!m_microphone)
        return;
    // While the engine listens through the microphone, its device is not switched under it; the
    // choice then waits for store().
    if (m_openedHere || !m_engineListens) {
        m_microphone->close();
        m_openedHere = false;
    }
    m_calibrate->setEnabled(true);
    if (!m_engineListens)
        listen();
}

void GuiMicrophoneSetup::restore()
{
    m_timer.stop();
    if (m_openedHere && m_microphone)
        m_microphone->close();
    // Cleared so that a second call, such as the destructor's after setChosen(false), does not
    // close a microphone that someone else has opened since.
    m_openedHere = false;
}

void GuiMicrophoneSetup::store()
{
    if (!m_settings || !m_microphone)
        return;
    m_settings->setValue(KEY_MICROPHONE_DEVICE, m_device->currentData().toString());
    // Without a finished calibration the stored levels stay as they are.
    if (m_calibrated) {
        m_settings->setValue(KEY_MICROPHONE_NOISE_FLOOR, m_noiseFloorDb);
        m_settings->setValue(KEY_MICROPHONE_PIANO_LEVEL, m_pianoLevelDb);
    }
    m_microphone->setDevice(m_device->currentData().toString().toStdString());
    // Read back from the settings, so the right value is used whether or not a calibration was
    // made.
    m_microphone->setNoiseFloor(float(m_settings->value(KEY_MICROPHONE_NOISE_FLOOR)));
}

void GuiMicrophoneSetup::calibrate()
{
    if (!m_microphone || !m_microphone->isOpen())
        return;
    // Both readings are thrown away, so that sound from before the click does not count as the
    // room's silence.
    m_microphone->takeLevel();
    m_microphone->takePeak();
    m_silenceEnergy = 0.0;
    m_silenceTicks = 0;
    m_notesPeak = 0.0f;
    m_step = STEP_SILENCE;
    m_stepClock.start();
    m_calibrate->setEnabled(false);
    setStatus(tr("Quiet, please: listening to the room ..."));
}

void GuiMicrophoneSetup::tick()
{
    if (!m_microphone || !m_microphone->isOpen())
        return;
    // The engine takes the notes heard only when the microphone is its input.
    if (!m_engineListens)
        while (m_microphone->pollInput() > 0)
            m_microphone->readInput();
    const float peak = m_microphone->takePeak();
    const double level = m_microphone->takeLevel();
    // Keeps the value inside the meter's range: silence gives -120 and is raised to the meter's
    // floor, and a peak above 1 is held at 0.
    m_meterDb = std::max(int(METER_FLOOR_DB), std::min(0, toDb(peak)));
    m_level->setValue(m_meterDb);

    if (m_step == STEP_SILENCE) {
        // Squares are summed so that the result is a root mean square: levels 0.01 and 0.03 give
        // the root of 0.0005, about 0.022 or -33 dB. Louder moments thus weigh more than in a
        // plain average.
        m_silenceEnergy += level * level;
        ++m_silenceTicks;
        if (m_stepClock.elapsed() >= SILENCE_MS) {
            // An input that delivers pure silence would give -120; the floor is held at -90 or
            // above.
            m_noiseFloorDb = std::max(-90, toDb(std::sqrt(m_silenceEnergy / std::max(1, m_silenceTicks))));
            m_step = STEP_NOTES;
            // The clock starts again, so the notes get their full time however late this tick
            // came.
            m_stepClock.start();
            setStatus(tr("Now play C4, E4 and G4 (middle C, then the E and the G above it), one after "
                         "another ..."));
        }
    } else if (m_step == STEP_NOTES) {
        // Keeps the loudest peak of the whole step, so pauses between the notes do not lower the
        // result.
        m_notesPeak = std::max(m_notesPeak, peak);
        if (m_stepClock.elapsed() >= NOTES_MS) {
            m_pianoLevelDb = toDb(m_notesPeak);
            m_step = STEP_DONE;
            // Set whatever the verdict below, so store() also keeps the figures of a piano that is
            // hardly louder than the room.
            m_calibrated = true;
            m_calibrate->setEnabled(true);
            const QString figures = tr("Room %1 dB, piano %2 dB: ").arg(m_noiseFloorDb).arg(m_pianoLevelDb);
            // Compares the piano's highest peak with the room's average level, both in whole dB.
            if (m_pianoLevelDb >= m_noiseFloorDb + CLEAR_MARGIN_DB)
                setStatus(figures + tr("the piano is heard well."));
            else
                setStatus(figures + tr("the piano is hardly louder than the room; bring the microphone "
                                       "nearer to it."));
        }
    }
}

void GuiMicrophoneSetup::setStatus(const QString &text)
{
    m_status->setText(text);
}

QString GuiMicrophoneSetup::status() const
{
    return m_status->text();
}
