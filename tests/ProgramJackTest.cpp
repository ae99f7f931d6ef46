// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program as a pianist meets it: the keyvane executable with its window on the
// test's display, a private JACK server, and a timed peer that is the MIDI keyboard and
// the sound generator (support/ProgramRig.h).
#include "ProgramRig.h"
#include "SmfBuilder.h"
#include "TimedPianist.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const int PPQN = 96;
const int BEATS = 36;
// The pianist's part, piano on channel 1: a C major chord on the first beat of bar 2,
// then a note on every beat to the end. Strings on channel 2 play a note of their own
// on every beat from the first, one of them with each of the pianist's notes.
const int FIRST_CHORD_BEAT = 4;
int stringsNote(int beat)
{
    return 36 + beat;
}
std::vector<int> pianistChord(int beat)
{
    if (beat == FIRST_CHORD_BEAT)
        return {72, 76, 79};
    return {72 + (beat * 2) % 12};
}

void writeSong(const QString &path)
{
    SmfBuilder smf(PPQN);
    smf.addTrack().trackName(0, "Program Study").tempo(0, 500000).timeSignature(0, 4, 2).endOfTrack();
    SmfTrackBuilder &piano = smf.addTrack();
    piano.trackName(0, "Piano").programChange(0, 0, 0);
    int gap = FIRST_CHORD_BEAT * PPQN;
    for (int beat = FIRST_CHORD_BEAT; beat < BEATS; ++beat) {
        const std::vector<int> chord = pianistChord(beat);
        for (size_t i = 0; i < chord.size(); ++i)
            piano.noteOn(i == 0 ? gap : 0, 0, chord[i], 80);
        for (size_t i = 0; i < chord.size(); ++i)
            piano.noteOff(i == 0 ? PPQN - 10 : 0, 0, chord[i]);
        gap = 10;
    }
    piano.endOfTrack();
    SmfTrackBuilder &strings = smf.addTrack();
    strings.trackName(0, "Strings").programChange(0, 1, 48);
    gap = 0;
    for (int beat = 0; beat < BEATS; ++beat) {
        strings.noteOn(gap, 1, stringsNote(beat), 70).noteOff(PPQN - 10, 1, stringsNote(beat));
        gap = 10;
    }
    strings.endOfTrack();
    smf.writeTo(path);
}

struct Note
{
    bool on; // false: a note off, or with note ALL_NOTES all notes off on the channel
    int channel;
    int note;
    long long frame;
};

const int ALL_NOTES = 128;

Note decode(const CPeerMessage &message)
{
    const unsigned status = std::stoul(message.hex.substr(0, 2), nullptr, 16);
    Note n{false, static_cast<int>(status & 0x0F), -1, message.frame};
    if ((status & 0xF0) == 0xB0 && message.hex.substr(3, 2) == "7b") {
        n.note = ALL_NOTES;
        return n;
    }
    if ((status & 0xF0) != 0x80 && (status & 0xF0) != 0x90)
        return n;
    n.note = static_cast<int>(std::stoul(message.hex.substr(3, 2), nullptr, 16));
    const unsigned velocity = std::stoul(message.hex.substr(6, 2), nullptr, 16);
    n.on = (status & 0xF0) == 0x90 && velocity != 0;
    return n;
}

std::vector<Note> notesOf(const std::vector<CPeerMessage> &messages)
{
    std::vector<Note> notes;
    for (const CPeerMessage &m : messages) {
        const Note n = decode(m);
        if (n.note >= 0)
            notes.push_back(n);
    }
    return notes;
}

// The first note on of `note` on `channel` (any channel for -1) among `notes`, or null.
const Note *findOn(const std::vector<Note> &notes, int note, int channel = -1)
{
    for (const Note &n : notes)
        if (n.on && n.note == note && (channel < 0 || n.channel == channel))
            return &n;
    return nullptr;
}

// Waits until a note on of `note` on `channel` has reached the sound port.
const Note *waitForOn(CMidiPeer &peer, int note, int channel, int timeoutMs, std::vector<Note> *notes)
{
    QElapsedTimer clock;
    clock.start();
    do {
        *notes = notesOf(peer.waitForReceived(0, 0));
        if (const Note *n = findOn(*notes, note, channel))
            return n;
        peer.waitForReceived(peer.waitForReceived(0, 0).size() + 1, 50);
    } while (clock.elapsed() < timeoutMs);
    return nullptr;
}

// Everything that reached the sound port, once nothing more has come for half a second.
std::vector<Note> allNotes(CMidiPeer &peer)
{
    size_t count = peer.waitForReceived(0, 0).size();
    for (;;) {
        const size_t now = peer.waitForReceived(count + 1, 500).size();
        if (now == count)
            return notesOf(peer.waitForReceived(0, 0));
        count = now;
    }
}

std::string dump(CMidiPeer &peer)
{
    std::string text;
    for (const CPeerMessage &m : peer.waitForReceived(0, 0))
        text += std::to_string(m.frame) + ": " + m.hex + "\n";
    return text;
}

void play(CMidiPeer &peer, const std::vector<int> &chord, bool on)
{
    for (int note : chord) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%s %02x %s", on ? "90" : "80", note, on ? "50" : "00");
        peer.send(0, hex);
    }
}

// Every note that sounded was ended: per channel and note, each note on has a later off.
void expectNothingSounding(const std::vector<Note> &notes)
{
    std::map<std::pair<int, int>, int> sounding;
    for (const Note &n : notes) {
        if (n.note == ALL_NOTES) {
            for (auto &entry : sounding)
                if (entry.first.first == n.channel)
                    entry.second = 0;
            continue;
        }
        int &count = sounding[{n.channel, n.note}];
        count = n.on ? count + 1 : 0;
    }
    for (const auto &entry : sounding)
        EXPECT_EQ(entry.second, 0) << "channel " << entry.first.first + 1 << " note " << entry.first.second;
}

class ProgramJackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        writeSong(m_rig.songPath());
        m_rig.enableAccessibility();
        ASSERT_TRUE(m_rig.start()) << m_rig.error();
    }

    // Ctrl+Q, and the program ends by itself.
    void quit()
    {
        ASSERT_TRUE(m_rig.key("ctrl+q"));
        ASSERT_TRUE(m_rig.waitForExit(15000)) << m_rig.output().toStdString();
    }

    CProgramRig m_rig;
};

} // namespace

TEST_F(ProgramJackTest, FollowYouWaitsForTheChordAndEchoesRightAndWrongNotesApart)
{
    CMidiPeer &peer = m_rig.peer();
    ASSERT_TRUE(m_rig.key("space"));
    std::vector<Note> notes;
    // The strings play up to the chord, which is awaited: their note with it waits too.
    ASSERT_TRUE(waitForOn(peer, stringsNote(FIRST_CHORD_BEAT - 1), 1, 10000, &notes)) << dump(peer);
    QThread::msleep(1500);
    notes = notesOf(peer.waitForReceived(0, 0));
    EXPECT_EQ(findOn(notes, stringsNote(FIRST_CHORD_BEAT + 1), 1), nullptr)
        << "the music went on past the chord";
    EXPECT_EQ(findOn(notes, 72, 0), nullptr) << "the pianist's own part is muted";

    // A wrong note and the chord echo on two channels of their own.
    play(peer, {30}, true);
    const Note *wrong = waitForOn(peer, 30, -1, 5000, &notes);
    ASSERT_TRUE(wrong) << dump(peer);
    const int wrongChannel = wrong->channel;
    play(peer, {30}, false);
    play(peer, pianistChord(FIRST_CHORD_BEAT), true);
    const Note *right = waitForOn(peer, 79, -1, 5000, &notes);
    ASSERT_TRUE(right) << dump(peer);
    EXPECT_NE(right->channel, wrongChannel);
    EXPECT_NE(right->channel, 1);
    EXPECT_NE(wrongChannel, 1);

    // The chord releases the music held back.
    EXPECT_TRUE(waitForOn(peer, stringsNote(FIRST_CHORD_BEAT), 1, 5000, &notes)) << dump(peer);
    play(peer, pianistChord(FIRST_CHORD_BEAT), false);
    QThread::msleep(300);
    ASSERT_TRUE(m_rig.key("space"));
    QThread::msleep(500);
    quit();
    expectNothingSounding(allNotes(peer));

    // The settings are kept: the ports and the song come back at the next start.
    QSettings ini(m_rig.settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("midi/input").toString(), "kvpianist:keys");
    EXPECT_EQ(ini.value("midi/output").toString(), "kvpianist:sound");
    EXPECT_EQ(ini.value("CurrentSong").toString(), m_rig.songPath());
}

// A pianist who plays each note the moment the strings' note of its beat sounds plays
// in tempo: every note is judged on time, and the rating says so.
TEST_F(ProgramJackTest, PlayAlongJudgesNotesPlayedInTempoOnTime)
{
    CMidiPeer &peer = m_rig.peer();
    // The side panel's "Play Along", found by its name wherever the layout puts it.
    ASSERT_TRUE(m_rig.chooseNamed("radio button", "Play Along")) << m_rig.error();
    ASSERT_TRUE(m_rig.key("space"));
    std::vector<Note> notes;
    int wanted = 0;
    for (int beat = FIRST_CHORD_BEAT; beat < BEATS; ++beat) {
        ASSERT_TRUE(waitForOn(peer, stringsNote(beat), 1, 10000, &notes)) << "beat " << beat << dump(peer);
        const std::vector<int> chord = pianistChord(beat);
        play(peer, chord, true);
        QThread::msleep(250);
        play(peer, chord, false);
        wanted += static_cast<int>(chord.size());
    }
    QThread::msleep(2000); // the song ends, and its run is kept
    quit();
    notes = allNotes(peer);
    expectNothingSounding(notes);
    // Under load the dummy server may drop a message now and then; a key whose echo never
    // came may not have reached the program, and then counts as missed.
    int unanswered = 0;
    for (const CPeerMessage &key : peer.sent()) {
        const Note sent = decode(key);
        if (!sent.on)
            continue;
        bool echoed = false;
        for (const Note &n : notes)
            echoed = echoed || (n.on && n.note == sent.note && n.channel != 0 && n.channel != 1 &&
                                n.frame >= sent.frame && n.frame < sent.frame + 200 * 48);
        unanswered += !echoed;
    }

    QFile file(QFileInfo(m_rig.songPath()).absolutePath() + "/kv.cfg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    const std::string text = doc.toString().toStdString();
    const QDomNodeList runs = doc.elementsByTagName("run");
    ASSERT_EQ(runs.size(), 1) << text;
    const QDomElement run = runs.at(0).toElement();
    EXPECT_EQ(run.attribute("mode"), "playalong") << text;
    EXPECT_GE(run.attribute("accuracy").toInt(), 90) << text;
    int right = 0;
    for (QDomElement counts = run.firstChildElement("counts"); !counts.isNull();
         counts = counts.nextSiblingElement("counts")) {
        EXPECT_EQ(counts.attribute("late").toInt(), 0) << text;
        EXPECT_LE(counts.attribute("missed").toInt(), unanswered) << text;
        right += counts.attribute("right").toInt();
    }
    EXPECT_GE(right, wanted - unanswered) << text;
    EXPECT_LE(unanswered, 2) << "the server lost more than a few messages";
}

// Fault mended: the song's clock ran slow, so a pianist in time was early by the second
// bar and judged wrong from then on, and one a little ahead was never followed. Now, in
// "Follow you" with a melody of 32 eighth notes, a pianist in time, 120 ms early, 10 %
// faster and 30 % slower hears every note echoed as right, and each run is kept with
// its share of right notes (at most one note is let go to the server's scheduling).
TEST(ProgramPianistJackTest, FollowYouJudgesAPianistInTimeEarlyFasterAndSlowerRight)
{
    CProgramRig rig;
    CTimedMelody melody;
    melody.noteTicks = 48;
    melody.introBeats = 2;
    writeMelodySong(rig.songPath(), melody);
    ASSERT_TRUE(rig.start()) << rig.error();
    const CPianistStyle styles[] = {
        {"in time", 1.0, 0},
        {"120 ms early", 1.0, -120},
        {"10 % faster", 1.1, 0},
        {"30 % slower", 0.7, 0},
    };
    int run = 0;
    for (const CPianistStyle &style : styles) {
        SCOPED_TRACE(style.name);
        const CPianistResult result = playMelody(rig, melody, style, ++run);
        ASSERT_TRUE(result.played) << result.error.toStdString() << "\n" << rig.output().toStdString();
        EXPECT_GE(result.rightEchoes, melody.notes - 1);
        EXPECT_LE(result.wrongEchoes, 1);
        EXPECT_EQ(result.runs, run);
        EXPECT_GE(result.notesRight, 95);
    }
    QThread::msleep(1700); // the last summary takes a key once it has been up a moment
    ASSERT_TRUE(rig.key("space"));
    QThread::msleep(300);
    ASSERT_TRUE(rig.key("ctrl+q"));
    EXPECT_TRUE(rig.waitForExit(15000));
}

// The view blocked 200 ms after every frame (as a swap waiting for a slow display would):
// every key is still echoed and judged. That the echo does not wait for the view is shown
// without a clock by MidiDeviceJackTest (echoed while nothing reads the input); how soon
// it comes with the view stalled is measured by bench/KeyToEchoBench.
TEST(ProgramStalledViewJackTest, EchoesKeysWhileTheViewIsStalled)
{
    CProgramRig rig;
    writeSong(rig.songPath());
    qputenv("KEYVANE_FRAME_STALL_MS", "200");
    const bool started = rig.start();
    qunsetenv("KEYVANE_FRAME_STALL_MS");
    ASSERT_TRUE(started) << rig.error();
    CMidiPeer &peer = rig.peer();
    // "Play Along": the song moves on, so every frame is drawn and stalls.
    QThread::msleep(1000);
    ASSERT_TRUE(rig.click(28, 187));
    QThread::msleep(600);
    ASSERT_TRUE(rig.click(28, 187));
    QThread::msleep(600);
    ASSERT_TRUE(rig.key("space"));
    QThread::msleep(1500);
    peer.clearReceived();
    peer.clearSent();
    const int keys = 10;
    for (int i = 0; i < keys; ++i) {
        play(peer, {30 + i}, true);
        QThread::msleep(150 + 37 * i % 100);
        play(peer, {30 + i}, false);
        QThread::msleep(100);
    }
    ASSERT_TRUE(peer.waitForSent(2 * keys, 10000));
    const std::vector<Note> echoes = notesOf(peer.waitForReceived(0, 0));
    const std::vector<Note> sent = notesOf(peer.sent());
    ASSERT_EQ(sent.size(), static_cast<size_t>(2 * keys));
    for (const Note &key : sent) {
        if (!key.on)
            continue;
        const Note *echo = nullptr;
        for (const Note &n : echoes)
            if (n.on && n.note == key.note && n.frame >= key.frame) {
                echo = &n;
                break;
            }
        ASSERT_TRUE(echo) << "note " << key.note << "\n" << dump(peer);
    }
    ASSERT_TRUE(rig.key("ctrl+q"));
    EXPECT_TRUE(rig.waitForExit(15000));
}
