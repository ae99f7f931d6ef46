// SPDX-License-Identifier: GPL-3.0-or-later
#include "SongTestRig.h"

#include "SmfBuilder.h"
#include "Song.h"
#include "TrackList.h"

#include <algorithm>
#include <climits>

namespace {

// The kind decides what an event's a and b hold: note and velocity, controller and value, program
// and 0, microseconds per quarter and 0, or numerator and denominator power.
enum { EV_NOTE_ON, EV_NOTE_OFF, EV_CONTROL, EV_PROGRAM, EV_TEMPO, EV_TIME_SIGNATURE };

} // namespace

void SongTimeline::add(int tick, int order, int kind, int channel, int a, int b)
{
    // The sequence is the number of events added before this one. std::sort does not keep equal
    // elements in order, so writeTo() needs it as the last tie-break.
    m_events.push_back({tick, order, static_cast<int>(m_events.size()), kind, channel, a, b});
}

SongTimeline &SongTimeline::note(int tick, int channel, int note, int length, int velocity)
{
    add(tick, 1, EV_NOTE_ON, channel, note, velocity);
    // Order 0 puts the off ahead of a repeat of the same pitch: with notes of length 96 at ticks 0
    // and 96, the first one's off at 96 is written before the second one's on and cannot cut it
    // short. The length must be above 0, or the off would precede its own on.
    add(tick + length, 0, EV_NOTE_OFF, channel, note, 0);
    return *this;
}

SongTimeline &SongTimeline::chord(int tick, int channel, std::initializer_list<int> notes, int length)
{
    for (int pitch : notes)
        note(tick, channel, pitch, length);
    return *this;
}

SongTimeline &SongTimeline::control(int tick, int channel, int controller, int value)
{
    add(tick, 1, EV_CONTROL, channel, controller, value);
    return *this;
}

SongTimeline &SongTimeline::program(int tick, int channel, int program)
{
    add(tick, 1, EV_PROGRAM, channel, program, 0);
    return *this;
}

SongTimeline &SongTimeline::tempo(int tick, int microsecondsPerQuarter)
{
    add(tick, 1, EV_TEMPO, 0, microsecondsPerQuarter, 0);
    return *this;
}

SongTimeline &SongTimeline::timeSignature(int tick, int numerator, int denominatorPower)
{
    add(tick, 1, EV_TIME_SIGNATURE, 0, numerator, denominatorPower);
    return *this;
}

SongTimeline &SongTimeline::name(const std::string &trackName)
{
    m_name = trackName;
    return *this;
}

SongTimeline &SongTimeline::end(int tick)
{
    m_end = tick;
    return *this;
}

void SongTimeline::writeTo(SmfTrackBuilder &track) const
{
    // Sorting a copy leaves the timeline as it was given, so it can be extended and written again.
    std::vector<Event> events = m_events;
    std::sort(events.begin(), events.end(), [](const Event &x, const Event &y) {
        if (x.tick != y.tick)
            return x.tick < y.tick;
        if (x.order != y.order)
            return x.order < y.order;
        return x.sequence < y.sequence;
    });
    if (!m_name.empty())
        track.trackName(0, m_name);
    int now = 0;
    for (const Event &e : events) {
        // Absolute ticks become deltas: events at 0, 96 and 144 are written with 0, 96 and 48.
        // Ticks must not be negative, as the cast would turn a negative delta into a huge one.
        const std::uint32_t delta = static_cast<std::uint32_t>(e.tick - now);
        now = e.tick;
        switch (e.kind) {
        case EV_NOTE_ON:
            track.noteOn(delta, e.channel, e.a, e.b);
            break;
        case EV_NOTE_OFF:
            track.noteOff(delta, e.channel, e.a, 0);
            break;
        case EV_CONTROL:
            track.controlChange(delta, e.channel, e.a, e.b);
            break;
        case EV_PROGRAM:
            track.programChange(delta, e.channel, e.a);
            break;
        case EV_TEMPO:
            track.tempo(delta, static_cast<std::uint32_t>(e.a));
            break;
        case EV_TIME_SIGNATURE:
            track.timeSignature(delta, e.a, e.b);
            break;
        }
    }
    // With end(480) and the last event at 384 the end comes 96 ticks later; an end that is unset
    // or already passed gives delta 0.
    track.endOfTrack(static_cast<std::uint32_t>(m_end > now ? m_end - now : 0));
}

SimulatedPorts::SimulatedPorts(const int *clock) : m_clock(clock)
{
    m_sent.reserve(200000);
}

void SimulatedPorts::playMessage(const CMidiMessage &message)
{
    // Counted in both modes; clearing m_sent does not set this count back.
    m_count++;
    if (!m_countOnly)
        m_sent.push_back({*m_clock, message});
}

void SimulatedPorts::queueInput(const CMidiMessage &message)
{
    // Both indices only grow and their difference is the number waiting. With 256 waiting, a new
    // message is dropped rather than overwriting the oldest.
    if (m_inputWritten - m_inputRead >= INPUT_SIZE)
        return;
    m_input[m_inputWritten++ % INPUT_SIZE] = message;
}

int SimulatedPorts::pollInput()
{
    if (m_inputRead == m_inputWritten)
        return 0;
    // Polling takes the message out of the queue and keeps it in m_polled, so readInput() returns
    // the same one until the next successful poll.
    m_polled = m_input[m_inputRead++ % INPUT_SIZE];
    return 3;
}

CMidiMessage SimulatedPorts::readInput()
{
    return m_polled;
}

SongTestRig::SongTestRig() : SongTestRig(m_recording) {}

SongTestRig::SongTestRig(CScoreSink &score) : m_output(&m_now), m_score(&score), m_song(new CSong)
{
    // One object serves as both ends: it records what the song plays and hands it the queued keys.
    m_song->setOutputDevice(&m_output);
    m_song->setInputDevice(&m_output);
    m_song->prepare(m_score);
    // The whole way to a start bar in one tick, however slow the machine (a sanitizer
    // build): what a tick does must not depend on the clock. The share of a frame has
    // a test of its own.
    m_song->setFastForwardBudget(INT_MAX);
    m_song->trackList()->setSong(m_song);
}

SongTestRig::~SongTestRig()
{
    // Deleted before the members go, so the ports and the score still exist while the song is torn
    // down.
    delete m_song;
}

QString SongTestRig::open(const SmfBuilder &smf, const QString &name)
{
    const QString path = m_dir.filePath(name);
    smf.writeTo(path);
    openFile(path);
    return path;
}

void SongTestRig::openFile(const QString &path)
{
    m_song->openSong(path);
    CTrackList *tracks = m_song->trackList();
    // The list is refreshed first, so that defaultRow() is asked about the song just opened.
    tracks->refresh();
    tracks->selectRow(tracks->defaultRow());
}

int SongTestRig::tick(int ms)
{
    // The clock moves before the song does, so messages carry the time at the tick's end: the
    // first tick(12) stamps them 12.
    m_now += ms;
    const int bits = m_song->tick(ms);
    m_score->drawScrollingSymbols(false); // the view's frame, without drawing
    m_bitsSeen |= bits;
    return bits;
}

int SongTestRig::run(int ms, int stepMs)
{
    int bits = 0;
    // Only whole steps are run, so the time is rounded up: run(1000) makes 84 ticks of 12 ms, 1008
    // ms in all. stepMs must be above 0 or the loop never ends.
    for (int elapsed = 0; elapsed < ms; elapsed += stepMs)
        bits |= tick(stepMs);
    return bits;
}

bool SongTestRig::runUntil(const std::function<bool()> &done, int limitMs, int stepMs)
{
    for (int elapsed = 0; elapsed < limitMs; elapsed += stepMs) {
        tick(stepMs);
        // The clock stays at the tick that met the condition, so now() tells when it happened, to
        // within one step.
        if (done())
            return true;
    }
    return false;
}

void SongTestRig::press(int note, int velocity)
{
    CMidiMessage message;
    message.noteOnEvent(0, 0, note, velocity);
    // Needs no tick: whatever the song sends during this call is stamped with the current now().
    m_song->handlePianistMessage(message);
}

void SongTestRig::release(int note)
{
    CMidiMessage message;
    message.noteOffEvent(0, 0, note, 0);
    m_song->handlePianistMessage(message);
}

void SongTestRig::keyDown(int note, int velocity)
{
    CMidiMessage message;
    message.noteOnEvent(0, 0, note, velocity);
    // Has no effect until a tick lets the song poll the port.
    m_output.queueInput(message);
}

void SongTestRig::keyUp(int note)
{
    CMidiMessage message;
    message.noteOffEvent(0, 0, note, 0);
    m_output.queueInput(message);
}

std::vector<SentMessage> SongTestRig::sentOfType(int type, int from) const
{
    return sentWhere([type](const CMidiMessage &message) { return message.type() == type; }, from);
}

std::vector<SentMessage> SongTestRig::sentWhere(const std::function<bool(const CMidiMessage &)> &match,
                                                int from) const
{
    std::vector<SentMessage> found;
    // `from` is an index into the recorded messages: take sentCount() before an action and pass it
    // here to get only what followed. clearSent() makes such an index stale.
    for (int i = from; i < sentCount(); i++) {
        if (match(m_output.m_sent[i].message))
            found.push_back(m_output.m_sent[i]);
    }
    return found;
}
