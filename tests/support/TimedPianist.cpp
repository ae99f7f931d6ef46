// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimedPianist.h"

#include "MidiPeer.h"
#include "ProgramRig.h"
#include "SmfBuilder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QXmlStreamReader>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

const int PPQN = 96;
const int STRINGS = 1;
// The song plays on channels 0 and 1: the pianist's echoes go on the first two free.
const int RIGHT_ECHO = 2;
const int WRONG_ECHO = 3;
// Longer than the time a summary stays up before a key may close it.
const int SUMMARY_WAIT_MS = 1700;

void sendNote(CMidiPeer &peer, int note, bool on)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%s %02x %s", on ? "90" : "80", note, on ? "50" : "00");
    peer.send(0, hex);
}

bool isNoteOn(const std::string &hex, int *channel, int *note)
{
    if (hex.size() < 8)
        return false;
    const unsigned status = std::stoul(hex.substr(0, 2), nullptr, 16);
    if ((status & 0xF0) != 0x90 || std::stoul(hex.substr(6, 2), nullptr, 16) == 0)
        return false;
    *channel = static_cast<int>(status & 0x0F);
    *note = static_cast<int>(std::stoul(hex.substr(3, 2), nullptr, 16));
    return true;
}

struct KeptRun
{
    int accuracy = -1;
    int notesRight = -1;  // -1: not kept
    long long played = 0; // wanted notes played, in time or late
    long long judged = 0; // wanted notes and wrong keys
};

// The number of runs the program kept, and the last of them.
int readRuns(const QString &bookFile, KeptRun *last)
{
    QFile file(bookFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QXmlStreamReader xml(&file);
    int runs = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        auto number = [&](const char *name, int otherwise) {
            const QStringView value = attributes.value(QLatin1String(name));
            return value.isEmpty() ? otherwise : value.toInt();
        };
        if (xml.name() == QLatin1String("run")) {
            runs++;
            *last = KeptRun();
            last->accuracy = number("accuracy", -1);
            last->notesRight = number("notesRight", -1);
        } else if (xml.name() == QLatin1String("counts")) {
            const int played = number("right", 0) + number("late", 0);
            last->played += played;
            last->judged += played + number("missed", 0) + number("wrong", 0);
        }
    }
    return runs;
}

// The keys played and what came back, in server frames from the strings' first note,
// for a run that went wrong: "+F key N" and "+F chC N" (C the channel from 1).
QString timeline(CMidiPeer &peer)
{
    long long zero = -1;
    QString keys;
    QString echoes;
    for (const CPeerMessage &m : peer.waitForReceived(0, 0)) {
        int channel = 0, note = 0;
        if (!isNoteOn(m.hex, &channel, &note))
            continue;
        if (zero < 0 && channel == STRINGS)
            zero = m.frame;
        if (channel != STRINGS && zero >= 0)
            echoes += QStringLiteral(" +%1 ch%2 %3").arg(m.frame - zero).arg(channel + 1).arg(note);
    }
    for (const CPeerMessage &m : peer.sent()) {
        int channel = 0, note = 0;
        if (isNoteOn(m.hex, &channel, &note))
            keys += QStringLiteral(" +%1 key %2").arg(m.frame - zero).arg(note);
    }
    return QStringLiteral("keys:") + keys + QStringLiteral("; echoes:") + echoes;
}

} // namespace

void writeMelodySong(const QString &path, const CTimedMelody &melody)
{
    SmfBuilder smf(PPQN);
    smf.addTrack().trackName(0, "Melody Study").tempo(0, melody.tempo).timeSignature(0, 4, 2).endOfTrack();
    SmfTrackBuilder &piano = smf.addTrack();
    piano.trackName(0, "Piano").programChange(0, 0, 0);
    int gap = melody.introBeats * PPQN;
    for (int k = 0; k < melody.notes; ++k) {
        piano.noteOn(gap, 0, CTimedMelody::pitch(k), 80)
            .noteOff(melody.noteTicks - 8, 0, CTimedMelody::pitch(k));
        gap = 8;
    }
    piano.endOfTrack();
    SmfTrackBuilder &strings = smf.addTrack();
    strings.trackName(0, "Strings").programChange(0, STRINGS, 48);
    const int beats = melody.introBeats + (melody.notes * melody.noteTicks + PPQN - 1) / PPQN + 1;
    gap = 0;
    for (int beat = 0; beat < beats; ++beat) {
        strings.noteOn(gap, STRINGS, 36 + beat % 24, 60).noteOff(PPQN - 8, STRINGS, 36 + beat % 24);
        gap = 8;
    }
    strings.endOfTrack();
    smf.writeTo(path);
}

CPianistResult playMelody(CProgramRig &rig, const CTimedMelody &melody, const CPianistStyle &style, int run)
{
    CPianistResult result;
    CMidiPeer &peer = rig.peer();
    if (run > 1) {
        QThread::msleep(SUMMARY_WAIT_MS);
        rig.key("space"); // closes the summary of the run before
        QThread::msleep(300);
    }
    peer.clearReceived();
    peer.clearSent();
    rig.key("space");

    // The strings' first note: the pianist counts from it.
    using Clock = std::chrono::steady_clock;
    Clock::time_point start;
    bool heard = false;
    QElapsedTimer waited;
    waited.start();
    while (!heard && waited.elapsed() < 10000) {
        const std::vector<CPeerMessage> messages =
            peer.waitForReceived(peer.waitForReceived(0, 0).size() + 1, 20);
        for (const CPeerMessage &m : messages) {
            int channel = 0, note = 0;
            if (isNoteOn(m.hex, &channel, &note) && channel == STRINGS) {
                heard = true;
                start = Clock::now();
                break;
            }
        }
    }
    if (!heard) {
        result.error = QStringLiteral("the strings never played");
        return result;
    }

    const double beatMs = melody.quarterMs();
    const double noteMs = melody.quarterMs() * melody.noteTicks / PPQN / style.tempo;
    auto at = [&](double ms) {
        return start + std::chrono::microseconds(static_cast<long long>(ms * 1000.0));
    };
    for (int k = 0; k < melody.notes; ++k) {
        const double due = melody.introBeats * beatMs + k * noteMs + style.offsetMs;
        if (k > 0) {
            std::this_thread::sleep_until(at(due - 30));
            sendNote(peer, CTimedMelody::pitch(k - 1), false);
        }
        std::this_thread::sleep_until(at(due));
        sendNote(peer, CTimedMelody::pitch(k), true);
    }
    QThread::msleep(200);
    sendNote(peer, CTimedMelody::pitch(melody.notes - 1), false);

    // The run is kept when the song has played to its end.
    const QString bookFile = QFileInfo(rig.songPath()).dir().filePath(QStringLiteral("kv.cfg"));
    KeptRun last;
    waited.restart();
    do {
        QThread::msleep(100);
        result.runs = readRuns(bookFile, &last);
    } while (result.runs < run && waited.elapsed() < 15000);
    // Whatever is still on its way from the peer.
    peer.waitForReceived(peer.waitForReceived(0, 0).size() + 100000, 300);
    for (const CPeerMessage &m : peer.waitForReceived(0, 0)) {
        int channel = 0, note = 0;
        if (!isNoteOn(m.hex, &channel, &note))
            continue;
        result.rightEchoes += channel == RIGHT_ECHO;
        result.wrongEchoes += channel == WRONG_ECHO;
    }
    if (result.runs < run) {
        result.error = QStringLiteral("the run was not kept; ") + timeline(peer);
        return result;
    }
    result.accuracy = last.accuracy;
    // Where the program kept none, counted as it counts it now.
    result.notesRight = last.notesRight >= 0 ? last.notesRight
                        : last.judged > 0
                            ? static_cast<int>((last.played * 200 + last.judged) / (last.judged * 2))
                            : -1;
    result.played = true;
    return result;
}
