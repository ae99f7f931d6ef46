// SPDX-License-Identifier: GPL-3.0-or-later
// The microphone's part of the MIDI setup on a private JACK server: a player sends the
// room's hiss and then a piano-loud tone into "Keyvane Microphone:in" while the pianist
// calibrates; OK stores the choice and the figures, Cancel leaves the microphone closed.
#include "GuiMicrophoneSetup.h"

#include "DialogTestSupport.h"
#include "GuiMidiSetupDialog.h"
#include "JackAudioPlayer.h"
#include "MicrophoneInput.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "Song.h"
#include "ScoredSongTestRig.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// The player is handed bare samples without a rate, so the times in the sound hold only when they
// are played at this one.
const int RATE = 48000;

// Hiss at about -65 dB for 2.5 s, then a tone peaking at about -10 dB.
std::vector<float> roomThenPiano()
{
    // The fixed seed gives the same hiss on every run, so the measured noise floor does not wander
    // between runs.
    std::mt19937 random(7);
    // Evenly spread values up to 0.001 have an RMS of 0.001 / sqrt(3), about 0.00058 or -64.8 dB;
    // their peak alone would be -60 dB.
    std::uniform_real_distribution<float> hiss(-0.001f, 0.001f);
    std::vector<float> samples(size_t(RATE * 9), 0.0f);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / RATE;
        // A peak of 0.3 is about -10.5 dB. At 2.5 s the sine has run exactly 654 cycles, so the
        // tone sets in at zero without a click.
        samples[i] = t < 2.5 ? hiss(random) : float(0.3 * std::sin(2 * M_PI * 261.6 * t));
    }
    return samples;
}

class MicrophoneSetupJack : public SongJackSuite
{
protected:
    void SetUp() override
    {
        SongJackSuite::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so it has to be asked for
        // here before the rig is built.
        if (HasFatalFailure())
            return;
        m_rig = std::make_unique<ScoredSongTestRig>();
        song().microphone()->setBackends({AUDIO_JACK}); // never the machine's own sound card
        settings().setValue(KEY_MIDI_INPUT, QString());
    }

    void TearDown() override
    {
        // The dialog was given plain pointers to the rig's song and settings, so it goes before
        // the rig.
        m_dialog.reset();
        m_rig.reset();
    }

    CSong &song() { return m_rig->song(); }
    CSettings &settings() { return m_rig->settings(); }

    GuiMidiSetupDialog &openDialog()
    {
        m_dialog = std::make_unique<GuiMidiSetupDialog>();
        m_dialog->init(&song(), &settings());
        // Qt reports a child of a hidden window as not visible whatever its own state, so the
        // isVisible checks need the dialog shown.
        m_dialog->show();
        return *m_dialog;
    }

    template <typename T> T *child(const char *name) { return m_dialog->findChild<T *>(name); }

    void chooseInput(const QString &text)
    {
        QComboBox *input = child<QComboBox>("midiInputCombo");
        const int index = input->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        input->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user.
        emit input->activated(index);
    }

    std::unique_ptr<ScoredSongTestRig> m_rig;
    std::unique_ptr<GuiMidiSetupDialog> m_dialog;
};

TEST_F(MicrophoneSetupJack, MetersCalibratesAndStores)
{
    const std::vector<float> sound = roomThenPiano();
    openDialog();
    auto *group = child<GuiMicrophoneSetup>("microphoneGroup");
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isVisible());
    chooseInput(CMicrophoneInput::PORT_NAME);
    EXPECT_TRUE(group->isVisible());
    ASSERT_TRUE(song().microphone()->isOpen()) << "it listens for the meter";
    EXPECT_TRUE(child<QLabel>("microphoneAdvice")->text().contains("headphones"));

    CJackAudioPlayer player("Test room", sound);
    // The port belongs to the microphone, so the input has to be chosen and open before the player
    // can connect.
    ASSERT_TRUE(player.connectTo("Keyvane Microphone:in"));
    player.start();
    // The click follows the start at once: the silence step has to fall within the 2.5 s of hiss,
    // or the tone would raise the noise floor.
    QTest::mouseClick(child<QPushButton>("microphoneCalibrateButton"), Qt::LeftButton);
    EXPECT_EQ(group->step(), GuiMicrophoneSetup::STEP_SILENCE);
    // qWait keeps the event loop running, so the calibration goes on meanwhile; the 200 ms are a
    // margin beyond the step's own length.
    QTest::qWait(GuiMicrophoneSetup::SILENCE_MS + 200);
    EXPECT_EQ(group->step(), GuiMicrophoneSetup::STEP_NOTES);
    EXPECT_TRUE(group->status().contains("C4, E4 and G4")) << group->status().toStdString();
    QTest::qWait(GuiMicrophoneSetup::NOTES_MS + 200);
    ASSERT_EQ(group->step(), GuiMicrophoneSetup::STEP_DONE);
    EXPECT_NEAR(group->noiseFloorDb(), -65, 4);
    // The tone's RMS would be about -13.5 dB, outside the 2 dB allowed, so this expects the peak.
    EXPECT_NEAR(group->pianoLevelDb(), -10, 2);
    EXPECT_TRUE(group->status().contains("heard well")) << group->status().toStdString();
    EXPECT_GT(child<QProgressBar>("microphoneLevel")->value(), -20) << "the tone shows on the meter";

    m_dialog->accept();
    EXPECT_EQ(settings().value(KEY_MIDI_INPUT), CMicrophoneInput::PORT_NAME);
    EXPECT_EQ(settings().value(KEY_MICROPHONE_NOISE_FLOOR), group->noiseFloorDb());
    EXPECT_EQ(settings().value(KEY_MICROPHONE_PIANO_LEVEL), group->pianoLevelDb());
    EXPECT_EQ(settings().value(KEY_MICROPHONE_DEVICE), QString());
    EXPECT_TRUE(song().microphoneListens());
    EXPECT_STREQ(song().microphone()->backendName(), "JACK");
}

TEST_F(MicrophoneSetupJack, CancelAndAnotherInputLeaveItClosed)
{
    const QString input = settings().value(KEY_MIDI_INPUT);
    const int noiseFloor = settings().value(KEY_MICROPHONE_NOISE_FLOOR);
    openDialog();
    chooseInput(CMicrophoneInput::PORT_NAME);
    ASSERT_TRUE(song().microphone()->isOpen());
    chooseInput("None (PC Keyboard)");
    EXPECT_FALSE(child<GuiMicrophoneSetup>("microphoneGroup")->isVisible());
    EXPECT_FALSE(song().microphone()->isOpen());
    // The microphone is opened once more so that Cancel has something to close; otherwise the
    // checks after it would hold already.
    chooseInput(CMicrophoneInput::PORT_NAME);
    ASSERT_TRUE(song().microphone()->isOpen());
    m_dialog->reject();
    EXPECT_FALSE(song().microphone()->isOpen());
    EXPECT_FALSE(song().microphoneListens());
    EXPECT_EQ(settings().value(KEY_MIDI_INPUT), input);
    EXPECT_EQ(settings().value(KEY_MICROPHONE_NOISE_FLOOR), noiseFloor);
}

} // namespace
