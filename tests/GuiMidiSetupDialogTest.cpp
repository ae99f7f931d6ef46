// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI setup dialog on a machine without any MIDI system, where only the built-in
// synthesizer is offered: the "None" entries, the latency fix across visits and Cancel. The port lists
// themselves are tested on real ports in GuiMidiSetupDialogJackTest.
#include "GuiMidiSetupDialog.h"

#include "Chord.h"
#include "DialogTestSupport.h"
#include "MicrophoneInput.h"
#include "MidiDeviceSynth.h"
#include "Settings.h"
#include "Song.h"
#include "ScoredSongTestRig.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture for visits to the dialog: a helper opens it, works its widgets and presses OK, and the
// tests then look at the settings, at the song and at the messages the rig has recorded. Settings
// and song last through a test while the dialog is replaced, so a test can follow what one visit
// leaves for the next.
class MidiSetupTest : public RecordedSongTest
{
protected:
    // A new dialog for every visit, as the main window makes one.
    GuiMidiSetupDialog &openDialog()
    {
        // The assignment destroys the previous dialog, so references and child pointers from an
        // earlier visit must not be used after this.
        m_dialog = std::make_unique<GuiMidiSetupDialog>();
        m_dialog->init(&song(), &settings());
        return *m_dialog;
    }

    // Finds a widget by type and object name and gives null when no child matches both, so the
    // names set in the dialog are part of what these tests rely on.
    template <typename T> T *child(const char *name) { return m_dialog->findChild<T *>(name); }

    // Enters a value through the latency button's input dialog; answer false cancels it.
    void enterLatency(int ms, bool confirm = true)
    {
        bool asked = false;
        // The answer has to be in place before the click below, which does not return until the
        // input dialog is closed. That is also why the lambda can capture the locals by reference.
        answerNextModal([&](QWidget *modal) {
            auto *input = qobject_cast<QInputDialog *>(modal);
            if (!input)
                return false;
            asked = true;
            EXPECT_EQ(input->intMinimum(), 0);
            EXPECT_EQ(input->intMaximum(), 1000);
            EXPECT_EQ(input->intStep(), 50);
            // The input starts from the song's value, which a visit changes only on OK; a second
            // entry within one visit would therefore not meet this expectation.
            EXPECT_EQ(input->intValue(), song().latencyFix());
            input->setIntValue(ms);
            if (confirm)
                input->accept();
            else
                input->reject();
            return true;
        });
        QTest::mouseClick(child<QPushButton>("latencyFixButton"), Qt::LeftButton);
        // Without this, a click that opens no input dialog would pass unnoticed, as the
        // expectations in the lambda would never run.
        EXPECT_TRUE(asked);
    }

    // One visit: enter a latency fix and press OK.
    void visitWithLatency(int ms)
    {
        openDialog();
        enterLatency(ms);
        m_dialog->accept();
    }

    // Whether a note of the pianist is echoed on the right-note channel.
    bool rightNotesSound()
    {
        // Counting from here leaves out the notes of earlier calls. A note-on on whatever channel
        // counts, so the caller has to see to it that nothing else is sounding notes.
        const int from = m_rig->sentCount();
        song().pcKeyEvent('x', true);
        song().pcKeyEvent('x', false);
        return !m_rig->sentWhere([](const CMidiMessage &m) { return m.type() == MSG_NOTE_ON; }, from).empty();
    }

    // The right-note program the song holds, as the song sends it with the pianist's programs.
    int rightProgram()
    {
        // This call is made for its side effect: it has the song send the pianist's programs, from
        // which the right channel's is read.
        const int from = m_rig->sentCount();
        song().setForceWrongSound(false);
        const int channel = song().rightChannel();
        const std::vector<SentMessage> programs = m_rig->sentWhere(
            [channel](const CMidiMessage &m) {
                return m.type() == MSG_PROGRAM_CHANGE && m.channel() == channel;
            },
            from);
        // The result is the program as sent, which counts from 0: a stored right sound of 5 comes
        // back as 4. It is -1 when no program was sent on the channel.
        return programs.empty() ? -1 : programs.front().message.program();
    }

    std::vector<ShownParagraph> info() { return shownParagraphs(child<QTextEdit>("midiInfoText")); }

    std::unique_ptr<GuiMidiSetupDialog> m_dialog;
};

const char PC_KEYBOARD_PARAGRAPH[] =
    "If you don't have a MIDI keyboard you can use the PC keyboard; 'x' is middle C.";
// The blank at the end belongs to the expected text, since the paragraphs are compared exactly.
const char NO_OUTPUT_PARAGRAPH[] = "No Sound Output Device selected; Choose a Midi Output Device ";
// The same sentence stands in the cases of TheBuiltInSynthesizerSaysWhyItCannotSound, so a new
// wording has to be entered in both places.
const char NO_AUDIO_PARAGRAPH[] =
    "The built-in synthesizer cannot sound: no audio output answers (JACK, PipeWire, PulseAudio or "
    "ALSA). Install pipewire-pulse, or choose a MIDI output.";

TEST_F(MidiSetupTest, WithoutAMidiSystemTheNoneEntriesAndTheSynthesizerAreOffered)
{
    song().synthDevice()->setAudioDrivers({"no-such-driver"}); // it cannot sound: not preselected
    // Stored devices that are gone leave the first entries selected.
    for (const char *stored : {"", "Gone Keyboard"}) {
        settings().setValue(KEY_MIDI_INPUT, QString(stored));
        settings().setValue(KEY_MIDI_OUTPUT, QString(stored));
        GuiMidiSetupDialog &dialog = openDialog();
        EXPECT_EQ(dialog.windowTitle(), "Midi Setup");

        QComboBox *input = child<QComboBox>("midiInputCombo");
        QComboBox *output = child<QComboBox>("midiOutputCombo");
        // Exactly two entries, the None entry and the built-in one, show that a stored name which
        // is gone is not added to the list.
        ASSERT_EQ(input->count(), 2) << stored;
        EXPECT_EQ(input->currentText(), "None (PC Keyboard)");
        EXPECT_EQ(input->itemText(1), CMicrophoneInput::PORT_NAME);
        ASSERT_EQ(output->count(), 2) << stored;
        EXPECT_EQ(output->currentText(), "None");
        EXPECT_EQ(output->itemText(1), CMidiDeviceSynth::PORT_NAME);

        // Why the built-in synthesizer was not chosen, and what to do.
        const std::vector<ShownParagraph> paragraphs = info();
        ASSERT_EQ(paragraphs.size(), 3u) << stored;
        EXPECT_EQ(paragraphs[0].text, QString(PC_KEYBOARD_PARAGRAPH));
        EXPECT_EQ(paragraphs[0].colour, QColor("black"));
        EXPECT_EQ(paragraphs[1].text, QString(NO_OUTPUT_PARAGRAPH));
        EXPECT_EQ(paragraphs[1].colour, QColor("red"));
        EXPECT_EQ(paragraphs[2].text, QString(NO_AUDIO_PARAGRAPH));
        EXPECT_EQ(paragraphs[2].colour, QColor("red"));

        EXPECT_EQ(child<QLabel>("latencyFixLabel")->text(), "0 mSec");
    }

    // The stored range of 21 to 108 is a full 88-key keyboard. With the PC keyboard chosen, OK has
    // to set 58 to 75 instead, so the two cannot be confused below.
    settings().setValue(KEY_LOWEST_NOTE, 21);
    settings().setValue(KEY_HIGHEST_NOTE, 108);
    // This accepts the dialog of the loop's last pass, where "Gone Keyboard" is stored for both;
    // OK replaces it with the None entries shown.
    m_dialog->accept();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings().value(KEY_MIDI_INPUT), "None (PC Keyboard)");
    EXPECT_EQ(settings().value(KEY_MIDI_OUTPUT), "None");
    EXPECT_EQ(settings().value(KEY_MIDI_LATENCY), 0);
    EXPECT_EQ(pianistPart().lowestNote(), 58);
    EXPECT_EQ(pianistPart().highestNote(), 75);
}

// An OK that cannot open the chosen output says so in the dialog and offers to go on
// without sound; declined, the dialog stays open.
TEST_F(MidiSetupTest, AnOutputThatCannotSoundIsNamedAndGoingOnWithoutSoundIsOffered)
{
    // A missing SoundFont file makes the opening fail whatever audio output the machine has.
    settings().setValue(KEY_SOUND_FONT, QStringLiteral("/nonexistent/none.sf2"));
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "go on" : "stay");
        GuiMidiSetupDialog &dialog = openDialog();
        QComboBox *output = child<QComboBox>("midiOutputCombo");
        output->setCurrentIndex(output->findText(CMidiDeviceSynth::PORT_NAME));
        // Index 0 is "None" and -1 means the entry was not found; neither would lead to the box
        // this test waits for.
        ASSERT_GT(output->currentIndex(), 0);
        bool asked = false;
        answerNextModal([&asked, goOn](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            // The object name tells this box from other message boxes, which are left unanswered
            // here.
            if (!box || box->objectName() != "goOnWithoutSoundBox")
                return false;
            asked = true;
            EXPECT_TRUE(box->text().startsWith("The built-in synthesizer cannot use the SoundFont file"))
                << box->text().toStdString();
            // The button is found by its label, so the wording of both labels is tested too. Its
            // click closes the box and lets accept() go on.
            for (QAbstractButton *button : box->buttons())
                if (button->text() == (goOn ? "Go On Without Sound" : "Choose Another Output"))
                    button->click();
            return true;
        });
        dialog.accept();
        EXPECT_TRUE(asked);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, goOn);
        EXPECT_FALSE(dialog.outputSounds());
        const std::vector<ShownParagraph> paragraphs = info();
        ASSERT_FALSE(paragraphs.empty());
        EXPECT_EQ(paragraphs.back().text,
                  QString("The MIDI output \"%1\" cannot be opened.").arg(CMidiDeviceSynth::PORT_NAME));
        EXPECT_EQ(paragraphs.back().colour, QColor("red"));
        // The choice is stored in both passes, so declining to go on without sound does not take
        // it back.
        EXPECT_EQ(settings().value(KEY_MIDI_OUTPUT), CMidiDeviceSynth::PORT_NAME);
    }
}

TEST_F(MidiSetupTest, LatencyFixSwitchesTheRightSoundOffAndALaterZeroBringsItBack)
{
    settings().setValue(KEY_RIGHT_SOUND, 5);
    // "Some Synth" is no port of this machine, so the list cannot show it. That makes it a probe:
    // if OK stored the list's entry, the name would be lost.
    settings().setValue(KEY_MIDI_OUTPUT, QStringLiteral("Some Synth"));
    song().setPianistSounds(4, 6, false);
    // The right notes have to sound beforehand, or their silence under the latency fix would prove
    // nothing.
    ASSERT_TRUE(rightNotesSound());

    openDialog();
    enterLatency(150);
    EXPECT_EQ(child<QLabel>("latencyFixLabel")->text(), "150 mSec");
    m_dialog->accept();

    EXPECT_EQ(settings().value(KEY_MIDI_LATENCY), 150);
    EXPECT_EQ(song().latencyFix(), 150);
    EXPECT_EQ(settings().value(KEY_MIDI_OUTPUT), "Some Synth")
        << "only the latency changed: the output stays";
    // The fix moves the 5 into the previous-sound key and leaves 0, which means off, in its place.
    EXPECT_EQ(settings().value(KEY_RIGHT_SOUND_PREVIOUS), 5);
    EXPECT_EQ(settings().value(KEY_RIGHT_SOUND), 0);
    EXPECT_FALSE(rightNotesSound());

    GuiMidiSetupDialog &second = openDialog();
    EXPECT_EQ(child<QLabel>("latencyFixLabel")->text(), "150 mSec");
    enterLatency(0);
    second.accept();

    EXPECT_EQ(settings().value(KEY_MIDI_LATENCY), 0);
    EXPECT_EQ(song().latencyFix(), 0);
    EXPECT_EQ(settings().value(KEY_RIGHT_SOUND), 5);
    // Stored sounds count from 1 and programs from 0, so the restored 5 is sent as 4.
    EXPECT_EQ(rightProgram(), 4);
    EXPECT_TRUE(rightNotesSound());
}

TEST_F(MidiSetupTest, AnotherNonZeroLatencyKeepsThePianistsRightSound)
{
    settings().setValue(KEY_RIGHT_SOUND, 5);
    const struct
    {
        int latency;
        int rightSound;
        int previous;
    } visits[] = {
        {150, 0, 5},
        {200, 0, 5}, // the right sound is already off: the kept one stays the pianist's
        {200, 0, 5},
        {0, 5, 5},
    };
    for (const auto &visit : visits) {
        visitWithLatency(visit.latency);
        EXPECT_EQ(settings().value(KEY_RIGHT_SOUND), visit.rightSound) << visit.latency;
        EXPECT_EQ(settings().value(KEY_RIGHT_SOUND_PREVIOUS), visit.previous) << visit.latency;
    }
    EXPECT_EQ(rightProgram(), 4);
}

TEST_F(MidiSetupTest, ARightSoundChosenWhileTheLatencyFixIsOnIsKeptThroughTheNextChange)
{
    settings().setValue(KEY_RIGHT_SOUND, 5);
    visitWithLatency(150);
    // The keyboard setup turns a right sound on again while the fix stays.
    settings().setValue(KEY_RIGHT_SOUND, 12);
    // Both keys are written, so the state is a latency of 150 with sound 12 on, unlike the 0 and 5
    // the first visit left.
    settings().setValue(KEY_RIGHT_SOUND_PREVIOUS, 12);
    // As the current sound is not 0, this change from one non-zero fix to another has to switch it
    // off again and keep the 12, not the older 5.
    visitWithLatency(200);
    EXPECT_EQ(settings().value(KEY_RIGHT_SOUND), 0);
    EXPECT_EQ(settings().value(KEY_RIGHT_SOUND_PREVIOUS), 12);
    visitWithLatency(0);
    EXPECT_EQ(settings().value(KEY_RIGHT_SOUND), 12);
}

TEST_F(MidiSetupTest, CancelledLatencyInputChangesNothingAndOkThenReopensTheOutput)
{
    settings().setValue(KEY_MIDI_OUTPUT, QStringLiteral("Some Synth"));
    openDialog();
    enterLatency(300, false);
    EXPECT_EQ(child<QLabel>("latencyFixLabel")->text(), "0 mSec");
    m_dialog->accept();
    // Here the latency is unchanged, so OK does store the output list's entry. "Some Synth" is not
    // listed and gives way to "None", whereas a changed latency leaves it alone.
    EXPECT_EQ(settings().value(KEY_MIDI_OUTPUT), "None");
    EXPECT_EQ(settings().value(KEY_MIDI_LATENCY), 0);
    // The key itself is looked for, because reading the value could not tell a stored one from a
    // default.
    EXPECT_FALSE(settings().contains(KEY_RIGHT_SOUND.name));
}

TEST_F(MidiSetupTest, CancelStoresAndAppliesNothing)
{
    // This range differs from the PC keyboard's 58 to 75, so a Cancel that applied the input would
    // show in the last two checks.
    pianistPart().setNoteRange(21, 108);
    GuiMidiSetupDialog &dialog = openDialog();
    // The choices are announced as if the pianist had made them, so the dialog has handled both
    // lists and a latency before it is cancelled.
    for (const char *name : {"midiInputCombo", "midiOutputCombo"})
        emit child<QComboBox>(name)->activated(0);
    enterLatency(300);
    // Clicking the real button tests its connection to reject() as well, which a direct call would
    // pass by.
    QTest::mouseClick(child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);

    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // No key at all may exist, which is stricter than comparing values: even a default written
    // back would fail. It relies on the settings being empty when the test starts.
    EXPECT_TRUE(settings().allKeys().isEmpty()) << settings().allKeys().join(", ").toStdString();
    EXPECT_EQ(song().latencyFix(), 0);
    EXPECT_EQ(pianistPart().lowestNote(), 21);
    EXPECT_EQ(pianistPart().highestNote(), 108);
}

// The built-in synthesizer chosen as the output: the red paragraph says what keeps it
// silent and what to do; on a first run (no output stored) it is preselected when it
// can sound.
TEST_F(MidiSetupTest, TheBuiltInSynthesizerSaysWhyItCannotSound)
{
    const struct
    {
        const char *name;
        std::vector<std::string> drivers; // empty: rendered offline, which sounds
        QString soundFont;
        QString text;
        const char *colour;
    } cases[] = {
        {"no audio output",
         {"no-such-driver"},
         "",
         "The built-in synthesizer cannot sound: no audio output answers (JACK, PipeWire, PulseAudio or "
         "ALSA). Install pipewire-pulse, or choose a MIDI output.",
         "red"},
        {"missing SoundFont",
         {},
         "/nonexistent/piano.sf2",
         "The built-in synthesizer cannot use the SoundFont file: it is missing or no SoundFont. Choose "
         "another SoundFont file.",
         "red"},
        {"sounds", {}, "", "Midi Output Device: Keyvane Synthesizer", "gray"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drivers and SoundFont have to be set before the dialog opens, because its preselection
        // depends on whether the synthesizer can sound.
        song().synthDevice()->setAudioDrivers(c.drivers);
        settings().setValue(KEY_SOUND_FONT, c.soundFont);
        // An empty output counts as a first run. It is set in every round, as only then does the
        // dialog preselect anything.
        settings().setValue(KEY_MIDI_OUTPUT, QString());
        openDialog();
        QComboBox *output = child<QComboBox>("midiOutputCombo");
        // The expected text doubles as the flag: only the case that sounds begins with "Midi
        // Output", so it expects entry 1 and the two failing cases expect "None" at 0.
        EXPECT_EQ(output->currentIndex(), c.text.startsWith("Midi Output") ? 1 : 0) << "the preselection";
        // In the failing cases "None" is still selected, so the synthesizer is chosen by hand to
        // get its own paragraph.
        output->setCurrentIndex(1);
        emit output->activated(1);
        const std::vector<ShownParagraph> paragraphs = info();
        ASSERT_EQ(paragraphs.size(), 2u);
        EXPECT_EQ(paragraphs[1].text, c.text);
        EXPECT_EQ(paragraphs[1].colour, QColor(c.colour));
    }
}

TEST_F(MidiSetupTest, TheSoundFontRowChoosesAFileAndTestPlaysAChord)
{
    const QString defaultFile = QFile::decodeName(CMidiDeviceSynth::defaultSoundFont().c_str());
    ASSERT_FALSE(defaultFile.isEmpty()) << "the tests need a General MIDI SoundFont";
    // The file behind Debian's link: another name than the default's.
    const QString chosen = QFileInfo(defaultFile).canonicalFilePath();
    // With no drivers the synthesizer renders offline, so the test can draw the samples itself
    // further down.
    song().synthDevice()->setAudioDrivers({});
    // "None" is stored as a name because an empty value would count as a first run and preselect
    // the synthesizer, and the Test button would then be enabled.
    settings().setValue(KEY_MIDI_OUTPUT, QStringLiteral("None"));
    openDialog();
    QLabel *file = child<QLabel>("soundFontFileLabel");
    EXPECT_EQ(file->text(), QFileInfo(defaultFile).fileName());
    EXPECT_FALSE(child<QPushButton>("testButton")->isEnabled()) << "no output chosen";

    bool asked = false;
    answerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        asked = true;
        EXPECT_TRUE(dialog->nameFilters().join(" ").contains("*.sf2 *.sf3"));
        dialog->selectFile(chosen);
        // QFileDialog makes accept() protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    });
    QTest::mouseClick(child<QPushButton>("soundFontButton"), Qt::LeftButton);
    ASSERT_TRUE(asked);
    EXPECT_EQ(file->text(), QFileInfo(chosen).fileName());
    EXPECT_EQ(file->toolTip(), chosen);

    QComboBox *output = child<QComboBox>("midiOutputCombo");
    output->setCurrentIndex(1);
    emit output->activated(1);
    ASSERT_TRUE(child<QPushButton>("testButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("soundFontButton")->isEnabled()) << "the synthesizer's own row";
    QTest::mouseClick(child<QPushButton>("testButton"), Qt::LeftButton);
    // Channels are shown counting from 1 while the song counts from 0: channel 0 appears as 1.
    EXPECT_EQ(info().back().text, QString("Test: played C-E-G on \"Keyvane Synthesizer\", channel %1. Heard "
                                          "nothing? Check that it is switched on and turned up.")
                                      .arg(song().rightChannel() + 1));
    CMidiDeviceSynth *synth = song().synthDevice();
    ASSERT_TRUE(synth->isOpen());
    EXPECT_EQ(QFile::decodeName(synth->soundFontFile().c_str()), chosen);
    // An open synthesizer need not be ready yet, so the samples are drawn only after this wait.
    ASSERT_TRUE(synth->waitUntilReady(60000));
    const int frames = SYNTH_SAMPLE_RATE / 4;
    std::vector<float> left(frames), right(frames);
    synth->render(left.data(), right.data(), frames);
    double energy = 0;
    for (const float sample : left)
        energy += static_cast<double>(sample) * sample;
    // The sum over the left side divided by the frames is the mean square; 1e-6 is an RMS of
    // 0.001, or -60 dB, which silence cannot reach.
    EXPECT_GT(energy / frames, 1e-6) << "the chord sounds";

    m_dialog->accept();
    EXPECT_TRUE(m_dialog->outputSounds());
    EXPECT_EQ(settings().value(KEY_SOUND_FONT), chosen);
    EXPECT_EQ(settings().value(KEY_MIDI_OUTPUT), CMidiDeviceSynth::PORT_NAME);
}

} // namespace
