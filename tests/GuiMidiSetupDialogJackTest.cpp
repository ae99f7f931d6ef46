// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI setup dialog on real ports: a private JACK server and a peer process whose
// ports play a MIDI keyboard and record as sound generators, named as real systems name
// theirs ("Midi Through ...", RtMidi's own clients, ordinary names).
#include "GuiMidiSetupDialog.h"

#include "Chord.h"
#include "DialogTestSupport.h"
#include "MidiDeviceSynth.h"
#include "MidiPeer.h"
#include "Settings.h"
#include "Song.h"
#include "ScoredSongTestRig.h"

#include <QComboBox>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QTextEdit>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Our inputs are the peer's keyboards, our outputs its sound generators.
const std::vector<std::string> PEER_KEYS = {"Midi Through:Port-0", "RtMidi Hidden:out", "kvpeer-piano:out"};
const std::vector<std::string> PEER_SOUNDS = {"MIDI THROUGH:Port-1", "Microsoft GS Wavetable SW Synth:in",
                                              "RtMidi Hidden:in", "kvpeer-synth:in", "kvpeer-flügel:in"};
const int SYNTH_SOUND_PORT = 3;

class MidiSetupJack : public SongJackSuite
{
protected:
    // The peer first, then the song's device: each client is ready before the next starts.
    void SetUp() override
    {
        SongJackSuite::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_peer.start(PEER_KEYS, PEER_SOUNDS)) << m_peer.error();
        m_rig = std::make_unique<ScoredSongTestRig>();
    }

    void TearDown() override
    {
        // A box the dialog opened by itself (no sound, a port that does not open) is closed
        // so that the test ends, and fails it.
        EXPECT_TRUE(m_closer.closed().isEmpty()) << m_closer.closed().join(", ").toStdString();
        m_dialog.reset();
        m_rig.reset();
        m_peer.quit();
        pianistPart().reset();
    }

    GuiMidiSetupDialog &openDialog()
    {
        m_dialog = std::make_unique<GuiMidiSetupDialog>();
        m_dialog->init(&song(), &settings());
        return *m_dialog;
    }

    QComboBox *combo(const char *name) { return m_dialog->findChild<QComboBox *>(name); }

    static QStringList entries(const QComboBox *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    }

    // Chooses an entry as the pianist does; the list emits activated.
    void choose(const char *comboName, const QString &text)
    {
        QComboBox *list = combo(comboName);
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    std::vector<ShownParagraph> info()
    {
        return shownParagraphs(m_dialog->findChild<QTextEdit *>("midiInfoText"));
    }

    // Plays a note through the song's output and returns the peer's sound port it reached,
    // -1 for none. JACK makes a new connection live only at a later period and a message
    // sent before is lost, so the note is played again until one arrives.
    int soundPortOfNextNote(int note)
    {
        CMidiMessage message;
        message.noteOnEvent(0, 0, note, 100);
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_peer.clearReceived();
            song().playMessage(message);
            const std::vector<CPeerMessage> received = m_peer.waitForReceived(1, 200);
            if (!received.empty()) {
                QThread::msleep(50);
                m_peer.waitForReceived(1000000, 0);
                m_peer.clearReceived();
                return received.front().port;
            }
        }
        return -1;
    }

    // Whether what the peer's keyboard plays reaches the song's input.
    bool inputHearsThePeer()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_peer.send(2, "90 3c 40");
            const QDeadlineTimer deadline(200);
            while (!deadline.hasExpired()) {
                if (song().pollInput() > 0)
                    return true;
                QThread::usleep(200);
            }
        }
        return false;
    }

    CSong &song() { return m_rig->song(); }
    CSettings &settings() { return m_rig->settings(); }

    TestSettingsFolder m_settingsFolder;
    ModalDialogCloser m_closer;
    CMidiPeer m_peer;
    std::unique_ptr<ScoredSongTestRig> m_rig;
    std::unique_ptr<GuiMidiSetupDialog> m_dialog;
};

TEST_F(MidiSetupJack, ListsLeaveOutRtMidiPortsAndSelectTheStoredNames)
{
    settings().setValue(KEY_MIDI_INPUT, QStringLiteral("kvpeer-piano:out"));
    settings().setValue(KEY_MIDI_OUTPUT, QStringLiteral(u"kvpeer-flügel:in"));
    openDialog();

    const QStringList inputs = entries(combo("midiInputCombo"));
    const QStringList outputs = entries(combo("midiOutputCombo"));
    EXPECT_EQ(inputs.first(), "None (PC Keyboard)");
    EXPECT_EQ(outputs.first(), "None");
    for (const QString &name : inputs + outputs)
        EXPECT_FALSE(name.startsWith("RtMidi")) << name.toStdString();
    for (const char *name : {"Midi Through:Port-0", "kvpeer-piano:out"})
        EXPECT_TRUE(inputs.contains(name)) << name;
    for (const char *name : {"MIDI THROUGH:Port-1", "Microsoft GS Wavetable SW Synth:in", "kvpeer-synth:in"})
        EXPECT_TRUE(outputs.contains(name)) << name;

    // The other ports in the device's own order.
    QStringList listed;
    for (int i = 0;; ++i) {
        const QString name = QString::fromStdString(song().portNameAt(MIDI_DIRECTION_OUTPUT, i));
        if (name.isEmpty())
            break;
        if (!name.startsWith("RtMidi"))
            listed << name;
    }
    EXPECT_EQ(outputs.mid(1), listed);

    EXPECT_EQ(combo("midiInputCombo")->currentText(), "kvpeer-piano:out");
    EXPECT_EQ(combo("midiOutputCombo")->currentText(), QStringLiteral(u"kvpeer-flügel:in"));
    const std::vector<ShownParagraph> paragraphs = info();
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0].text, "Midi Input Device: kvpeer-piano:out");
    EXPECT_EQ(paragraphs[0].colour, QColor("gray"));
    EXPECT_EQ(paragraphs[1].text, QStringLiteral(u"Midi Output Device: kvpeer-flügel:in"));
    EXPECT_EQ(paragraphs[1].colour, QColor("gray"));

    // Names compare exactly: another case, or a leading part, selects nothing.
    settings().setValue(KEY_MIDI_INPUT, QStringLiteral("KVPEER-piano:out"));
    settings().setValue(KEY_MIDI_OUTPUT, QStringLiteral("kvpeer-synth"));
    openDialog();
    EXPECT_EQ(combo("midiInputCombo")->currentIndex(), 0);
    EXPECT_EQ(combo("midiOutputCombo")->currentIndex(), 0);
}

TEST_F(MidiSetupJack, TheInformationBoxDescribesEachChoice)
{
    const struct
    {
        const char *list;
        const char *entry;
        size_t paragraph;
        const char *text;
        const char *colour;
        bool soundFontRow = false; // enabled: the built-in synthesizer or none chosen
    } cases[] = {
        {"midiInputCombo", "Midi Through:Port-0", 0, "The use of Midi Through is not recommended!",
         "#FF6600"},
        {"midiInputCombo", "kvpeer-piano:out", 0, "Midi Input Device: kvpeer-piano:out", "gray"},
        {"midiInputCombo", "None (PC Keyboard)", 0,
         "If you don't have a MIDI keyboard you can use the PC keyboard; 'x' is middle C.", "black"},
        {"midiOutputCombo", "MIDI THROUGH:Port-1", 1, "The use of Midi Through is not recommended!",
         "#FF6600"},
        {"midiOutputCombo", "Microsoft GS Wavetable SW Synth:in", 1,
         "Note: the Microsoft SW Synth introduces an unwanted delay!", "black"},
        {"midiOutputCombo", "kvpeer-synth:in", 1, "Midi Output Device: kvpeer-synth:in", "gray"},
        {"midiOutputCombo", "None", 1, "No Sound Output Device selected; Choose a Midi Output Device ", "red",
         true},
    };
    // An output of the peer's to start from: what a first run preselects depends on whether
    // the synthesizer can sound, and the input's cases are about the input alone.
    settings().setValue(KEY_MIDI_OUTPUT, QStringLiteral("kvpeer-synth:in"));
    openDialog();
    for (const auto &c : cases) {
        choose(c.list, c.entry);
        const std::vector<ShownParagraph> paragraphs = info();
        // With none chosen, a third paragraph says what the built-in synthesizer would do.
        ASSERT_EQ(paragraphs.size(), QString(c.entry) == "None" ? 3u : 2u) << c.entry;
        if (QString(c.list) == "midiOutputCombo") {
            EXPECT_EQ(m_dialog->findChild<QPushButton *>("soundFontButton")->isEnabled(), c.soundFontRow)
                << c.entry;
        }
        EXPECT_EQ(paragraphs[c.paragraph].text, QString(c.text)) << c.entry;
        EXPECT_EQ(paragraphs[c.paragraph].colour, QColor(c.colour)) << c.entry;
    }
}

TEST_F(MidiSetupJack, OkOpensTheChosenPortsAtOnceAndNoneKeepsTheOutputOpen)
{
    settings().setValue(KEY_LOWEST_NOTE, 21);
    settings().setValue(KEY_HIGHEST_NOTE, 108);
    GuiMidiSetupDialog &dialog = openDialog();
    choose("midiInputCombo", "kvpeer-piano:out");
    choose("midiOutputCombo", "kvpeer-synth:in");
    dialog.accept();

    EXPECT_EQ(settings().value(KEY_MIDI_INPUT), "kvpeer-piano:out");
    EXPECT_EQ(settings().value(KEY_MIDI_OUTPUT), "kvpeer-synth:in");
    EXPECT_EQ(pianistPart().lowestNote(), 21);
    EXPECT_EQ(pianistPart().highestNote(), 108);
    EXPECT_EQ(soundPortOfNextNote(60), SYNTH_SOUND_PORT);
    song().setInputDevice(nullptr); // the rig's simulated keyboard aside, the real input
    EXPECT_TRUE(inputHearsThePeer());

    GuiMidiSetupDialog &second = openDialog();
    EXPECT_EQ(combo("midiOutputCombo")->currentText(), "kvpeer-synth:in");
    choose("midiOutputCombo", "None");
    second.accept();
    EXPECT_EQ(settings().value(KEY_MIDI_OUTPUT), "None");
    EXPECT_EQ(soundPortOfNextNote(62), SYNTH_SOUND_PORT);
}

// A first run with a JACK server: the dialog comes with the computer keyboard and the
// built-in synthesizer, which sounds through JACK's audio.
TEST_F(MidiSetupJack, AFirstRunOffersTheComputerKeyboardAndTheSynthesizerThroughJack)
{
    ASSERT_TRUE(settings().value(KEY_MIDI_OUTPUT).isEmpty());
    openDialog();
    EXPECT_EQ(combo("midiInputCombo")->currentText(), "None (PC Keyboard)");
    EXPECT_EQ(combo("midiOutputCombo")->currentText(), CMidiDeviceSynth::PORT_NAME);
    const std::vector<ShownParagraph> paragraphs = info();
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[1].text, QString("Midi Output Device: ") + CMidiDeviceSynth::PORT_NAME);
    m_dialog->accept();
    EXPECT_EQ(settings().value(KEY_MIDI_OUTPUT), CMidiDeviceSynth::PORT_NAME);
    EXPECT_EQ(song().synthDevice()->audioDriver(), "jack");
    song().synthDevice()->close();
}

} // namespace
