// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiMidiSetupDialog.h"

#include "Chord.h"
#include "MidiDeviceBase.h"
#include "PcKeyboard.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "Song.h"

#include <QInputDialog>

namespace {

// Ports of RtMidi's own clients, this program's among them: choosing one would connect
// the program to itself.
const char RTMIDI_PORT_PREFIX[] = "RtMidi";
const char MIDI_THROUGH_PREFIX[] = "Midi Through";
const char MS_SW_SYNTH_PREFIX[] = "Microsoft GS Wavetable SW Synth";

QString paragraph(const char *colour, const QString &html)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(QLatin1String(colour), html);
}

} // namespace

GuiMidiSetupDialog::GuiMidiSetupDialog(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    setWindowTitle(tr("Midi Setup"));
}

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
    refreshInfoText();
}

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

void GuiMidiSetupDialog::selectStoredPort(QComboBox *combo, const CSettingsKey<QString> &key)
{
    const int index = combo->findText(m_settings->value(key), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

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
    if (output == tr("None"))
        midiInfoText->append(
            paragraph("red", tr("No Sound Output Device selected; Choose a Midi Output Device ")));
    else if (output.startsWith(QLatin1String(MIDI_THROUGH_PREFIX), Qt::CaseInsensitive))
        midiInfoText->append(paragraph("#FF6600", tr("The use of Midi Through is not recommended!")));
    else if (output.startsWith(QLatin1String(MS_SW_SYNTH_PREFIX), Qt::CaseInsensitive))
        midiInfoText->append(
            paragraph("black", tr("Note: the Microsoft SW Synth introduces an unwanted delay!")));
    else
        midiInfoText->append(paragraph("gray", tr("Midi Output Device: ") + output.toHtmlEscaped()));

    latencyFixLabel->setText(tr("%1 mSec").arg(m_latencyFix));
}

void GuiMidiSetupDialog::on_midiInputCombo_activated(int)
{
    m_midiChanged = true;
    refreshInfoText();
}

void GuiMidiSetupDialog::on_midiOutputCombo_activated(int)
{
    m_midiChanged = true;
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
        m_latencyFix, 0, 1000, 50, &ok);
    if (!ok)
        return;
    m_latencyFix = value;
    m_latencyChanged = true;
    refreshInfoText();
}

void GuiMidiSetupDialog::accept()
{
    const int previousLatency = m_settings->value(KEY_MIDI_LATENCY);

    const QString input = midiInputCombo->currentText();
    m_settings->setValue(KEY_MIDI_INPUT, input);
    m_song->openPortByName(MIDI_DIRECTION_INPUT, input.toStdString());

    if (input.startsWith(QLatin1String("None")))
        pianistPart().setNoteRange(CPcKeyboard::LOWEST_NOTE, CPcKeyboard::HIGHEST_NOTE);
    else
        pianistPart().setNoteRange(m_settings->value(KEY_LOWEST_NOTE), m_settings->value(KEY_HIGHEST_NOTE));

    // Changing only the latency fix must not reopen (and briefly cut) the sound generator.
    if (!m_latencyChanged || m_midiChanged) {
        const QString output = midiOutputCombo->currentText();
        m_settings->setValue(KEY_MIDI_OUTPUT, output);
        m_song->openPortByName(MIDI_DIRECTION_OUTPUT, output.toStdString());
    }

    m_settings->setValue(KEY_MIDI_LATENCY, m_latencyFix);
    m_song->setOutputLatency(m_latencyFix);
    m_song->rebuildWantedChords();

    if (m_latencyChanged)
        switchRightSoundForLatency(previousLatency);

    QDialog::accept();
}

// With a latency fix the pianist listens to the piano's own speakers; the echo of right
// notes through the slow sound generator would come late, so it is switched off while
// the fix is on, and the pianist's choice is kept for when it is off again.
void GuiMidiSetupDialog::switchRightSoundForLatency(int previousLatency)
{
    if (m_latencyFix > 0) {
        const int rightSound = m_settings->value(KEY_RIGHT_SOUND);
        // Already switched off by an earlier latency fix: the kept sound stays the pianist's.
        if (!(previousLatency > 0 && rightSound == 0))
            m_settings->setValue(KEY_RIGHT_SOUND_PREVIOUS, rightSound);
        m_settings->setValue(KEY_RIGHT_SOUND, 0);
        m_song->setPianistSounds(-1, -2, false);
    } else {
        const int rightSound = m_settings->value(KEY_RIGHT_SOUND_PREVIOUS);
        m_settings->setValue(KEY_RIGHT_SOUND, rightSound);
        m_song->setPianistSounds(rightSound - 1, -2, false);
    }
}
