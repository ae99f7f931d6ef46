// SPDX-License-Identifier: GPL-3.0-or-later
// A song driven by simulated time, for the engine's tests and benchmarks: a real CSong
// driving a recording score stand-in (or a score it is given), a MIDI file built in code,
// timer ticks of chosen milliseconds, pianist notes, and everything the song sends to its
// output recorded with the simulated time it went out at. ScoredSongTestRig.h gives the
// same with the real score area and a settings store.
//
//   SongTestRig rig;
//   SmfBuilder smf(96);
//   smf.addTrack().tempo(0, 500000).noteOn(0, 0, 60, 80).noteOff(96, 0, 60).endOfTrack();
//   rig.open(smf);
//   rig.song().setPlaying(true);
//   rig.run(1000);                  // one second in ticks of 12 ms
//   rig.press(60);                  // the pianist
//   rig.sentOfType(MSG_NOTE_ON);    // what reached the output
#pragma once

#include "MidiDeviceBase.h"
#include "MidiMessage.h"
#include "RecordingScore.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class CScoreSink;
class CSong;
class SmfBuilder;
class SmfTrackBuilder;

// The events of one track at absolute tick times, in any order; written out sorted by
// time (at equal times in the order given, note offs first).
class SongTimeline
{
public:
    SongTimeline &note(int tick, int channel, int note, int length, int velocity = 80);
    SongTimeline &chord(int tick, int channel, std::initializer_list<int> notes, int length);
    SongTimeline &control(int tick, int channel, int controller, int value);
    SongTimeline &program(int tick, int channel, int program);
    SongTimeline &tempo(int tick, int microsecondsPerQuarter);
    SongTimeline &timeSignature(int tick, int numerator, int denominatorPower);
    SongTimeline &name(const std::string &trackName);
    // Where the track ends, if after its last event.
    SongTimeline &end(int tick);

    void writeTo(SmfTrackBuilder &track) const;

private:
    struct Event
    {
        int tick;
        int order; // note offs before everything else at the same tick
        int sequence;
        int kind;
        int channel;
        int a;
        int b;
    };
    void add(int tick, int order, int kind, int channel, int a, int b);

    std::vector<Event> m_events;
    std::string m_name;
    int m_end = 0;
};

struct SentMessage
{
    int ms; // simulated time at which the message was sent
    CMidiMessage message;
};

// The song's MIDI ports in the rig: keeps every message played with the rig's simulated
// time, and hands out the input the test queued as if a keyboard had sent it. Its stores
// are reserved up front, so that it does not allocate while the song plays.
class SimulatedPorts : public CMidiDeviceBase
{
public:
    explicit SimulatedPorts(const int *clock);

    void initDevice() override {}
    void playMessage(const CMidiMessage &message) override;
    int pollInput() override;
    CMidiMessage readInput() override;
    std::string portNameAt(int, int) override { return std::string(); }
    bool openPortByName(int, std::string) override { return false; }

    // Read by the song on its next tick.
    void queueInput(const CMidiMessage &message);

    // Counting only, nothing kept (for long benchmark runs).
    void setCountOnly(bool countOnly) { m_countOnly = countOnly; }
    long count() const { return m_count; }

    std::vector<SentMessage> m_sent;

private:
    enum { INPUT_SIZE = 256 };

    const int *m_clock;
    bool m_countOnly = false;
    long m_count = 0;
    CMidiMessage m_input[INPUT_SIZE];
    int m_inputRead = 0;
    int m_inputWritten = 0;
    CMidiMessage m_polled;
};

class SongTestRig
{
public:
    // The song drives the rig's recording score.
    SongTestRig();
    // The song drives this score, which outlives the rig.
    explicit SongTestRig(CScoreSink &score);
    ~SongTestRig();
    SongTestRig(const SongTestRig &) = delete;
    SongTestRig &operator=(const SongTestRig &) = delete;

    // Writes the file into the rig's temporary folder and opens it as the main window
    // and the side panel do: the song is opened, the parts list refreshed and its
    // default row chosen. Returns the file's path.
    QString open(const SmfBuilder &smf, const QString &name = QStringLiteral("song.mid"));
    // Opens a file that exists already, the same way.
    void openFile(const QString &path);

    CSong &song() { return *m_song; }
    // What the song told the recording score (not used when a score was given).
    RecordingScore &recording() { return m_recording; }
    SimulatedPorts &output() { return m_output; }
    QString folder() const { return m_dir.path(); }

    // One timer tick and the score's work of one frame (nothing drawn); returns the
    // tick's event bits, which are also collected in bitsSeen().
    int tick(int ms = 12);
    // Ticks of stepMs until ms have passed; returns the event bits of all of them.
    int run(int ms, int stepMs = 12);
    // Ticks until done() holds (checked after each tick) or limitMs have passed; true
    // when done() held.
    bool runUntil(const std::function<bool()> &done, int limitMs = 60000, int stepMs = 12);
    int now() const { return m_now; }
    int bitsSeen() const { return m_bitsSeen; }
    void clearBitsSeen() { m_bitsSeen = 0; }

    // The pianist, straight into the song's judging (as the computer keyboard does).
    void press(int note, int velocity = 80);
    void release(int note);
    // The pianist on a MIDI keyboard: read from the input port on the next tick.
    void keyDown(int note, int velocity = 80);
    void keyUp(int note);

    // Messages sent so far, and the first one matching from index `from` on.
    const std::vector<SentMessage> &sent() const { return m_output.m_sent; }
    std::vector<SentMessage> sentOfType(int type, int from = 0) const;
    std::vector<SentMessage> sentWhere(const std::function<bool(const CMidiMessage &)> &match,
                                       int from = 0) const;
    int sentCount() const { return static_cast<int>(m_output.m_sent.size()); }
    void clearSent() { m_output.m_sent.clear(); }

private:
    QTemporaryDir m_dir;
    int m_now = 0;
    int m_bitsSeen = 0;
    SimulatedPorts m_output;
    RecordingScore m_recording;
    CScoreSink *m_score;
    CSong *m_song;
};
