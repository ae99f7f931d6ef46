// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiMidiSetupDialog.h"

#include "GuiMicrophoneSetup.h"
#include "MicrophoneInput.h"

#include "Chord.h"
#include "MidiDeviceBase.h"
#include "MidiDeviceSynth.h"
#include "PcKeyboard.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "Song.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Ports of RtMidi's own clients, this program's among them: choosing one would connect
// the program to itself.
const char RTMIDI_PORT_PREFIX[] = "RtMidi";
// Matched by refreshInfoText() as the start of a port's name, ignoring case. Such a port stays in
// the list and can be chosen; only the line in the information box changes.
const char MIDI_THROUGH_PREFIX[] = "Midi Through";
const char MS_SW_SYNTH_PREFIX[] = "Microsoft GS Wavetable SW Synth";

// The html goes in as markup, so callers escape port names and reports first: a name with "<" in
// it would otherwise be read as a tag. One arg() call fills both places, which leaves a "%1"
// inside the text itself alone.
QString paragraph(const char *colour, const QString &html)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(QLatin1String(colour), html);
}

// The test chord's notes (C major around middle C) and how long it sounds.
const int TEST_CHORD[] = {60, 64, 67};
const int TEST_VELOCITY = 90;
const int TEST_CHORD_MS = 700;

} // namespace

// Builds the widgets only. The song and the settings are null until init(), which must run before
// the dialog is shown, because the slots use both without asking.
GuiMidiSetupDialog::GuiMidiSetupDialog(QWidget *parent) : QDialog(parent)
{
    // Also connects the on_<widget>_<signal> slots by name: renaming a widget of the form, or one
    // of those slots, cuts the link without a compile error.
    setupUi(this);
    setWindowTitle(tr("Midi Setup"));
    // The microphone's own part, below the devices; shown while it is the chosen input.
    m_microphoneSetup = new GuiMicrophoneSetup(this);
    verticalLayout->insertWidget(1, m_microphoneSetup);
}

// Call once for each dialog, as the ports are added to the lists without clearing them. Row 0 of
// both lists is the entry without a device; the rest of the class recognises it by its index,
// because its text is translated.
void GuiMidiSetupDialog::init(CSong *song, CSettings *settings)
{
    m_song = song;
    m_settings = settings;
    m_latencyFix = m_song->latencyFix();

    midiInputCombo->addItem(tr("None (PC Keyboard)"));
    listPorts(midiInputCombo, MIDI_DIRECTION_INPUT);
    midiOutputCombo->addItem(tr("None"));
    listPorts(midiOutputCombo, MIDI_DIRECTION_OUTPUT);

    selectStoredPort(midiInputCombo, KEY_MIDI_INPUT);
    selectStoredPort(midiOutputCombo, KEY_MIDI_OUTPUT);
    // Must be set before synthProblem() is asked just below: that checks this file and keeps the
    // answer.
    m_soundFont = m_settings->value(KEY_SOUND_FONT);
    // A first run: the built-in synthesizer, when it can sound, is the pianist's likely
    // choice (the computer keyboard is preselected already).
    if (m_settings->value(KEY_MIDI_OUTPUT).isEmpty() && synthProblem() == SYNTH_SOUNDS) {
        // Gives -1 when the synthesizer is not among the listed ports; the selection then stays as
        // it is.
        const int synth = midiOutputCombo->findText(QLatin1String(CMidiDeviceSynth::PORT_NAME));
        if (synth >= 0)
            midiOutputCombo->setCurrentIndex(synth);
    }
    // setCurrentIndex() does not emit activated(), so no slot has run for the selections made
    // above; the labels, the microphone's part and the information box are brought up to date by
    // hand.
    showSoundFont();
    m_microphoneSetup->init(m_song->microphone(), m_settings, m_song->microphoneListens());
    m_microphoneSetup->setChosen(microphoneChosen());
    refreshInfoText();
}

// An empty m_soundFont stands for the default file, which is looked up here for display and not
// written back, so that OK does not turn the default into a fixed path. The label has the bare
// file name, the tool tip the whole path.
void GuiMidiSetupDialog::showSoundFont()
{
    QString file = m_soundFont;
    if (file.isEmpty())
        file = QFile::decodeName(CMidiDeviceSynth::defaultSoundFont().c_str());
    soundFontFileLabel->setText(file.isEmpty() ? tr("none found") : QFileInfo(file).fileName());
    soundFontFileLabel->setToolTip(file);
}

// Checked at the first call and then kept in m_synthProblem, since one refresh of the information
// box may ask several times. Choosing another SoundFont sets it back to -1; Test, and an OK that
// failed, replace it with what the synthesizer itself reports after the open.
int GuiMidiSetupDialog::synthProblem()
{
    if (m_synthProblem < 0) {
        CMidiDeviceSynth *synth = m_song->synthDevice();
        const std::string stored = synth->soundFontPath();
        const std::string chosen = QFile::encodeName(m_soundFont).toStdString();
        // A SoundFont other than the open one is checked as a new open would.
        if (synth->isOpen() && chosen != stored) {
            m_synthProblem = QFileInfo(m_soundFont).isFile() ? SYNTH_SOUNDS : SYNTH_BAD_SOUND_FONT;
        } else {
            // The path is lent to the synthesizer for the check and put back afterwards, so that
            // merely asking leaves the device as it was. openChosenOutput() is what hands over the
            // chosen file to stay.
            synth->setSoundFontPath(chosen);
            m_synthProblem = synth->checkSound();
            synth->setSoundFontPath(stored);
        }
    }
    return m_synthProblem;
}

// An empty name marks the end of the ports. Skipped ports make rows and port numbers drift apart:
// with port 0 "Piano", 1 "RtMidi Input" and 2 "Organ", the rows are 1 for Piano and 2 for Organ.
// That is why ports are stored and opened by name, not by number.
void GuiMidiSetupDialog::listPorts(QComboBox *combo, int direction)
{
    for (int i = 0;; ++i) {
        const QString name = QString::fromStdString(m_song->portNameAt(direction, i));
        if (name.isEmpty())
            break;
        if (name.startsWith(QLatin1String(RTMIDI_PORT_PREFIX)))
            continue;
        combo->addItem(name);
    }
}

// A stored port that is not there now, such as a keyboard that is unplugged, is not found and
// leaves the selection alone, which in init() is row 0.
void GuiMidiSetupDialog::selectStoredPort(QComboBox *combo, const CSettingsKey<QString> &key)
{
    const int index = combo->findText(m_settings->value(key), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// Writes the box anew from the present selections, so it has to be called after every change to
// them. Lines added from outside, like the failures in accept(), last only until the next call.
void GuiMidiSetupDialog::refreshInfoText()
{
    midiInfoText->clear();

    const QString input = midiInputCombo->currentText();
    if (midiInputCombo->currentIndex() == 0)
        midiInfoText->append(paragraph(
            "black", tr("If you don't have a MIDI keyboard you can use the PC keyboard; 'x' is middle C.")));
    else if (input.startsWith(QLatin1String(MIDI_THROUGH_PREFIX), Qt::CaseInsensitive))
        midiInfoText->append(paragraph("#FF6600", tr("The use of Midi Through is not recommended!")));
    else
        midiInfoText->append(paragraph("gray", tr("Midi Input Device: ") + input.toHtmlEscaped()));

    const QString output = midiOutputCombo->currentText();
    if (midiOutputCombo->currentIndex() == 0) {
        midiInfoText->append(
            paragraph("red", tr("No Sound Output Device selected; Choose a Midi Output Device ")));
        // The built-in synthesizer was not preselected: say why, and what would help.
        if (synthProblem() != SYNTH_SOUNDS)
            midiInfoText->append(paragraph("red", synthProblemText(synthProblem())));
        else
            midiInfoText->append(
                paragraph("black", tr("Choose \"%1\" to hear the music through this computer.")
                                       .arg(QLatin1String(CMidiDeviceSynth::PORT_NAME))));
    } else if (output.startsWith(QLatin1String(MIDI_THROUGH_PREFIX), Qt::CaseInsensitive)) {
        midiInfoText->append(paragraph("#FF6600", tr("The use of Midi Through is not recommended!")));
    } else if (output.startsWith(QLatin1String(MS_SW_SYNTH_PREFIX), Qt::CaseInsensitive)) {
        midiInfoText->append(
            paragraph("black", tr("Note: the Microsoft SW Synth introduces an unwanted delay!")));
    } else if (synthChosen() && synthProblem() != SYNTH_SOUNDS) {
        midiInfoText->append(paragraph("red", synthProblemText(synthProblem())));
    } else {
        midiInfoText->append(paragraph("gray", tr("Midi Output Device: ") + output.toHtmlEscaped()));
    }
    if (!m_testReport.isEmpty())
        midiInfoText->append(paragraph("black", m_testReport.toHtmlEscaped()));

    // The SoundFont is the built-in synthesizer's alone: of no use with another output.
    const bool synth = synthChosen() || midiOutputCombo->currentIndex() == 0;
    // Enabled at "None" too, where the text above may ask the pianist for a SoundFont file.
    soundFontLabel->setEnabled(synth);
    soundFontFileLabel->setEnabled(synth);
    soundFontButton->setEnabled(synth);
    latencyFixLabel->setText(tr("%1 mSec").arg(m_latencyFix));
    testButton->setEnabled(midiOutputCombo->currentIndex() > 0);
}

// Changes only the dialog's own choice; the settings get it in accept(), the synthesizer in
// openChosenOutput(). The file dialog starts at the chosen file, failing that at the default one,
// failing that in the system's sound folder.
void GuiMidiSetupDialog::on_soundFontButton_clicked(bool)
{
    QString start = m_soundFont;
    if (start.isEmpty())
        start = QFile::decodeName(CMidiDeviceSynth::defaultSoundFont().c_str());
    if (start.isEmpty())
        start = QStringLiteral("/usr/share/sounds");
    const QString file = QFileDialog::getOpenFileName(this, tr("Choose a SoundFont"), start,
                                                      tr("SoundFont files (*.sf2 *.sf3)"));
    if (file.isEmpty())
        return;
    m_soundFont = file;
    m_soundFontChanged = true;
    // The kept answer was about the former file. It must be dropped before refreshInfoText(),
    // which would otherwise show the old problem.
    m_synthProblem = -1;
    showSoundFont();
    refreshInfoText();
}

bool GuiMidiSetupDialog::synthChosen() const
{
    return midiOutputCombo->currentText() == QLatin1String(CMidiDeviceSynth::PORT_NAME);
}

// Empty for SYNTH_SOUNDS and for -1, the state not checked yet; goOnWithoutSound() relies on that
// to fall back to its general text.
QString GuiMidiSetupDialog::synthProblemText(int problem) const
{
    switch (problem) {
    case SYNTH_NO_AUDIO:
        return tr("The built-in synthesizer cannot sound: no audio output answers (JACK, PipeWire, "
                  "PulseAudio or ALSA). Install pipewire-pulse, or choose a MIDI output.");
    case SYNTH_NO_SOUND_FONT:
        return tr("The built-in synthesizer has no SoundFont: install fluid-soundfont-gm, or choose a "
                  "SoundFont file.");
    case SYNTH_BAD_SOUND_FONT:
        return tr("The built-in synthesizer cannot use the SoundFont file: it is missing or no SoundFont. "
                  "Choose another SoundFont file.");
    default:
        return QString();
    }
}

// The SoundFont is set before the port is opened, so that an open of the built-in synthesizer
// finds the chosen file. At row 0 the entry's own text is passed as the name; accept() does not
// count a false result there as a failure.
bool GuiMidiSetupDialog::openChosenOutput()
{
    m_song->synthDevice()->setSoundFontPath(QFile::encodeName(m_soundFont).toStdString());
    return m_song->openPortByName(MIDI_DIRECTION_OUTPUT, midiOutputCombo->currentText().toStdString());
}

// Opens the chosen output as OK would and plays a short chord on the pianist's channel.
void GuiMidiSetupDialog::on_testButton_clicked(bool)
{
    const bool opened = openChosenOutput();
    // Set even when the open failed: the attempt alone makes reject() open the stored output
    // again.
    m_tested = true;
    const QString output = midiOutputCombo->currentText();
    // The outcome of a real open replaces the earlier check, before refreshInfoText() shows it.
    if (synthChosen())
        m_synthProblem = m_song->synthDevice()->isOpen() ? SYNTH_SOUNDS : m_song->synthDevice()->problem();
    // Channels count from 0 in the program and from 1 for the pianist: a right channel of 3 is
    // reported as channel 4.
    if (!opened)
        m_testReport = tr("Test: \"%1\" cannot be opened; nothing was played.").arg(output);
    else
        m_testReport = tr("Test: played C-E-G on \"%1\", channel %2. Heard nothing? Check that it is "
                          "switched on and turned up.")
                           .arg(output)
                           .arg(m_song->rightChannel() + 1);
    refreshInfoText();
    if (!opened)
        return;
    // Song and channel are copied for the timer, so that the notes are ended on the channel they
    // were started on, even if the right channel changes in those 700 ms.
    CSong *song = m_song;
    const int channel = song->rightChannel();
    for (const int note : TEST_CHORD) {
        CMidiMessage message;
        message.noteOnEvent(0, channel, note, TEST_VELOCITY);
        song->playMessage(message);
    }
    // A closed dialog lives on as a hidden child of the window, and the timer with it.
    QTimer::singleShot(TEST_CHORD_MS, this, [song, channel] {
        for (const int note : TEST_CHORD) {
            CMidiMessage message;
            message.noteOffEvent(0, channel, note, 0);
            song->playMessage(message);
        }
    });
}

// Reads m_synthProblem directly, without a new check: accept() has just set it from the open that
// failed. Another output, or a synthesizer without a known problem, gets the general sentence.
bool GuiMidiSetupDialog::goOnWithoutSound()
{
    QString why = synthChosen() ? synthProblemText(m_synthProblem) : QString();
    if (why.isEmpty())
        why = tr("The MIDI output \"%1\" cannot be opened.").arg(midiOutputCombo->currentText());
    QMessageBox box(QMessageBox::Question, tr("No sound"), why, QMessageBox::NoButton, this);
    box.setObjectName("goOnWithoutSoundBox");
    box.setInformativeText(tr("You can still practise and see your notes on the score, without hearing "
                              "them. \"No sound\" above the score opens this setup again."));
    QPushButton *goOn = box.addButton(tr("Go On Without Sound"), QMessageBox::AcceptRole);
    box.addButton(tr("Choose Another Output"), QMessageBox::RejectRole);
    box.setDefaultButton(goOn);
    box.exec();
    // Escape gives false as well: the other button is the only one with the reject role, so the
    // box takes it for Escape.
    return box.clickedButton() == goOn;
}

void GuiMidiSetupDialog::reject()
{
    // Test opened an output that was not stored: back to the stored one.
    if (m_tested) {
        // The same order as in openChosenOutput(): first the stored SoundFont, then the stored
        // port.
        m_song->synthDevice()->setSoundFontPath(
            QFile::encodeName(m_settings->value(KEY_SOUND_FONT)).toStdString());
        m_song->openPortByName(MIDI_DIRECTION_OUTPUT, m_settings->value(KEY_MIDI_OUTPUT).toStdString());
    }
    m_microphoneSetup->restore();
    QDialog::reject();
}

void GuiMidiSetupDialog::on_midiInputCombo_activated(int)
{
    // activated() comes from the pianist's hand only, not from the selections init() makes, so an
    // untouched dialog leaves this false.
    m_midiChanged = true;
    m_microphoneSetup->setChosen(microphoneChosen());
    refreshInfoText();
}

bool GuiMidiSetupDialog::microphoneChosen() const
{
    return midiInputCombo->currentText() == QLatin1String(CMicrophoneInput::PORT_NAME);
}

void GuiMidiSetupDialog::on_midiOutputCombo_activated(int)
{
    m_midiChanged = true;
    // m_synthProblem may stay: it depends on the SoundFont, not on the output selected.
    m_testReport.clear();
    refreshInfoText();
}

void GuiMidiSetupDialog::on_latencyFixButton_clicked(bool)
{
    bool ok = false;
    const int value = QInputDialog::getInt(
        this, tr("Enter a value for the latency fix in milliseconds"),
        tr("The latency fix works by running the music ahead of what you<br>"
           "are playing to counteract the delay within the sound generator.<br><br>"
           "You will need a piano <b>with speakers</b> that are <b>turned up</b>.<br><br>"
           "Enter the time in milliseconds for the delay (1000 mSec = 1 sec)<br>"
           "(For the Microsoft GS Wavetable SW Synth try a value of 150)<br>"
           "If you are not sure enter a value of zero."),
        m_latencyFix, 0, MAX_MIDI_LATENCY_MS, 50, &ok);
    if (!ok)
        return;
    // Only noted here; accept() applies it. The flag is set even when the same value is entered
    // again.
    m_latencyFix = value;
    m_latencyChanged = true;
    refreshInfoText();
}

// Stores and applies everything first and collects what failed on the way; only at the end is it
// decided whether the dialog closes. It closes when nothing failed, or when the output alone
// failed and the pianist agrees to go on.
void GuiMidiSetupDialog::accept()
{
    // Read before the new value is stored further down; switchRightSoundForLatency() needs the old
    // one.
    const int previousLatency = m_settings->value(KEY_MIDI_LATENCY);

    const QString input = midiInputCombo->currentText();
    m_settings->setValue(KEY_MIDI_INPUT, input);
    if (microphoneChosen())
        m_microphoneSetup->store();
    m_microphoneSetup->restore(); // the input is opened afresh just below
    const bool inputOpened = m_song->openPortByName(MIDI_DIRECTION_INPUT, input.toStdString());
    QStringList failures;
    // Row 0 is the computer keyboard, which has no port, so a false result there is no failure.
    if (!inputOpened && midiInputCombo->currentIndex() != 0)
        failures << tr("The MIDI input \"%1\" cannot be opened.").arg(input);

    int lowest = CPcKeyboard::LOWEST_NOTE;
    int highest = CPcKeyboard::HIGHEST_NOTE;
    if (!input.startsWith(QLatin1String("None")))
        m_settings->keyboardRange(&lowest, &highest);
    pianistPart().setNoteRange(lowest, highest);

    if (m_soundFontChanged)
        m_settings->setValue(KEY_SOUND_FONT, m_soundFont);
    // Changing only the latency fix must not reopen (and briefly cut) the sound generator.
    bool outputFailed = false;
    // The answer if the output is not reopened below: something other than "None" is selected and
    // the built-in synthesizer, if chosen, is open. A reopen replaces it with its own result.
    m_outputSounds =
        midiOutputCombo->currentIndex() != 0 && (!synthChosen() || m_song->synthDevice()->isOpen());
    // Only the latency entered: the output is left running. Latency and a port or SoundFont:
    // reopened. Nothing touched at all: reopened too, so a plain OK tries the stored output again.
    if (!m_latencyChanged || m_midiChanged || m_soundFontChanged) {
        m_settings->setValue(KEY_MIDI_OUTPUT, midiOutputCombo->currentText());
        const bool opened = openChosenOutput();
        m_outputSounds = opened && midiOutputCombo->currentIndex() != 0;
        if (!opened && midiOutputCombo->currentIndex() != 0) {
            failures << tr("The MIDI output \"%1\" cannot be opened.").arg(midiOutputCombo->currentText());
            outputFailed = true;
        }
    }

    m_settings->setValue(KEY_MIDI_LATENCY, m_latencyFix);
    m_song->setOutputLatency(m_latencyFix);
    m_song->rebuildWantedChords();

    if (m_latencyChanged)
        switchRightSoundForLatency(previousLatency);
    // The dialog may stay open after a failure. A second OK then reopens the output and does not
    // switch the right notes' sound a second time.
    m_latencyChanged = false;

    // The dialog stays open, so that the pianist sees it and can choose another port;
    // when only the output failed, practising in silence is offered.
    if (!failures.isEmpty()) {
        if (synthChosen())
            m_synthProblem =
                m_song->synthDevice()->isOpen() ? SYNTH_SOUNDS : m_song->synthDevice()->problem();
        // Must come before the failures are added, since it clears the box.
        refreshInfoText();
        for (const QString &failure : failures)
            midiInfoText->append(paragraph("red", failure.toHtmlEscaped()));
        // A failed input, alone or together with the output, keeps the dialog open without a
        // question; one failure that is the output's asks first.
        if (!(outputFailed && failures.size() == 1) || !goOnWithoutSound())
            return;
    }
    QDialog::accept();
}

// With a latency fix the pianist listens to the piano's own speakers; the echo of right
// notes through the slow sound generator would come late, so it is switched off while
// the fix is on, and the pianist's choice is kept for when it is off again.
void GuiMidiSetupDialog::switchRightSoundForLatency(int previousLatency)
{
    // An example with right sound 3: a fix of 150 keeps 3 as the previous sound and stores 0.
    // Changing 150 to 200 finds 0 and leaves the kept 3 alone. Back to 0, the 3 is stored again.
    if (m_latencyFix > 0) {
        const int rightSound = m_settings->value(KEY_RIGHT_SOUND);
        // Already switched off by an earlier latency fix: the kept sound stays the pianist's.
        if (!(previousLatency > 0 && rightSound == 0))
            m_settings->setValue(KEY_RIGHT_SOUND_PREVIOUS, rightSound);
        m_settings->setValue(KEY_RIGHT_SOUND, 0);
        // The song takes the stored number less one: 0, switched off, becomes -1 here, and a
        // restored 3 becomes 2 in the other branch.
        m_song->setPianistSounds(-1, -2, false);
    } else {
        const int rightSound = m_settings->value(KEY_RIGHT_SOUND_PREVIOUS);
        m_settings->setValue(KEY_RIGHT_SOUND, rightSound);
        m_song->setPianistSounds(rightSound - 1, -2, false);
    }
}
