// SPDX-License-Identifier: GPL-3.0-or-later
#include "Conductor.h"

#include "KvAssert.h"
#include "Log.h"
#include "SmfFile.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Delta times of hostile files can be huge; beyond this many ticks (hours of music at
// any resolution) a gap is shortened so that the unit clocks cannot overflow.
const int MAX_DELTA_TICKS = 1000000;

// In "Follow you" the pianist leads: a chord played early pulls the music forward.
bool followTempoOn = true;
bool noteNamesWereShown = false;

// Turns ticks into clock units, 1000 to a tick. A negative delta counts as 0, so time cannot run
// backwards; the longest gap gives 1,000,000,000, which still fits an int.
int deltaUnits(int ticks)
{
    if (ticks < 0)
        return 0;
    return ticks > MAX_DELTA_TICKS ? MAX_DELTA_TICKS * 1000 : ticks * 1000;
}

// The clocks saturate half-way to the ends of int: the pianist clock runs on while
// nothing plays (hours with the program left open), and a play clock with nothing to
// play counts up; neither may overflow.
const int CLOCK_LIMIT = INT_MAX / 2;

int saturated(std::int64_t value)
{
    if (value > CLOCK_LIMIT)
        return CLOCK_LIMIT;
    if (value < -CLOCK_LIMIT)
        return -CLOCK_LIMIT;
    return static_cast<int>(value);
}

// The subtraction is done in 64 bits and cut to the clock limit afterwards; done in int it could
// overflow before the limit was tested.
int minusUnits(int clock, int units)
{
    return saturated(static_cast<std::int64_t>(clock) - units);
}

int plusUnits(int clock, int units)
{
    return saturated(static_cast<std::int64_t>(clock) + units);
}

int clampInt(int value, int lowest, int highest)
{
    return value < lowest ? lowest : (value > highest ? highest : value);
}

} // namespace

void CTempoScale::setSpeed(float speed)
{
    if (speed > 2.0f)
        speed = 2.0f;
    if (speed < 0.1f)
        speed = 0.1f;
    m_speed = speed;
}

void CTempoScale::setMidiTempo(int microseconds)
{
    // A quarter note of no time at all would stop every clock.
    if (microseconds <= 0) {
        logWarn("Midi Tempo %d ignored", microseconds);
        return;
    }
    // The factor takes the song's resolution into account: 500000 microseconds per quarter give
    // 500000 at PPQN 96 and 100000 at PPQN 480. A new resolution therefore needs the tempo set
    // again.
    m_tempoFactor = static_cast<float>(microseconds) * 96.0f / static_cast<float>(CSmfFile::ppqn());
    logWarn("Midi Tempo %f  %d", static_cast<double>(m_tempoFactor), CSmfFile::ppqn());
}

CConductor::CConductor()
    : m_songQueue(SONG_QUEUE_SIZE), m_chordQueue(CHORD_QUEUE_SIZE), m_savedNoteQueue(SAVED_NOTE_QUEUE_SIZE),
      m_savedNoteOffQueue(SAVED_NOTE_QUEUE_SIZE), m_output(*this, soundingNotes())
{
    m_output.setHeldKeys(&m_judge.heldKeys());
    setSpeedFactor(1.0f);
    setOutputLatency(0);
    setPianistChannels(0, 1);
    resetPlayback();
    setForceWrongSound(false);
    m_metronome.setOutput(this);
}

void CConductor::setFollowTempo(bool on)
{
    followTempoOn = on;
}

bool CConductor::followTempo()
{
    return followTempoOn;
}

bool CConductor::followsTempo() const
{
    // "Play Along" keeps the song's time whatever the pianist does.
    return followTempoOn && pianistPart().playMode() == MODE_FOLLOW;
}

void CConductor::attachScore(CScoreSink *score)
{
    m_scoreWin = score;
    KV_ASSERT(m_scoreWin);
    applyStopPoint(false);
    m_followState = 0;
    initDevice();
    m_output.setChannelMute(MAX_MIDI_CHANNELS, false);
    m_scoreWin->showHeldKeys(&m_judge.heldKeys());
    setPianistSounds(0, 6, false);
    resetPlayback();
}

// Needs the song's resolution. Stop and approach points are in ticks and positive before the beat:
// at PPQN 96 the approach starts 15 ticks before it, and a stop point of -15 lies 15 ticks after
// it. The early and late windows are in units, 25000 each at that resolution.
void CConductor::computeTimeWindows()
{
    m_approachPoint = CSmfFile::ticksFrom96(15);
    m_stopOnBeat = CSmfFile::ticksFrom96(0);
    m_stopAfterBeatPoint = CSmfFile::ticksFrom96(-15);
    m_noteOffWindow = CSmfFile::ticksFrom96(-15);
    m_earlyWindow = CSmfFile::ticksFrom96(25) * 1000;
    m_lateWindow = CSmfFile::ticksFrom96(25) * 1000;
    // The stop point follows a change of resolution at once, not only at the next chord.
    m_stopPoint = m_stopAfterBeat ? m_stopAfterBeatPoint : m_stopOnBeat;
}

void CConductor::resetPlayback()
{
    m_output.reset();
    m_runFinished = false;
    m_playClock = 0;
    m_barLag = 0;
    m_tempo.reset();
    // A rewind is back at the first tick, whose tempo is known: the first step would
    // otherwise run at the default tempo until the tempo message came due.
    if (m_openingTempo > 0)
        m_tempo.setMidiTempo(m_openingTempo);
    m_latencyThreshold = m_tempo.toUnits(-m_latencyMs);

    m_songQueue.clear();
    m_savedNoteQueue.clear();
    m_savedNoteOffQueue.clear();
    m_chordQueue.clear();
    m_nextMessage.clear();

    m_barTracker.rewindBars();

    // The rating, the counts and the held keys' verdicts start afresh.
    m_judge.resetRun();
    clearWantedChord();

    computeTimeWindows();
}

void CConductor::setPlaying(bool start)
{
    m_playing = start;
    m_metronome.silence(); // its own note off first, so the click is not ended twice
    silenceAllChannels();
    m_countInPending = start && m_metronome.isCountInEnabled();
    m_clickAtStart = start;
    if (!start)
        return;
    m_output.resetControllers();
    m_output.refreshMuting();
    setForceWrongSound(false);
    if (m_barTracker.isSkipping()) {
        // On the way to the start bar chords are passed over, not waited for. The wanted
        // chord stays: the chord clock counts from it, and so do the times of the chords
        // after it (cleared, the first pass was judged against times off by the way from
        // it to the next message).
        m_followState = 0;
        m_waiting = false;
    }
}

void CConductor::setSpeedFactor(float factor)
{
    m_tempo.setSpeed(factor);
    // The latency is given in milliseconds but compared with the play clock, which runs in units.
    // It has to be converted again whenever the speed or the tempo changes. The threshold is
    // negative, so messages fall due before their time.
    m_latencyThreshold = m_tempo.toUnits(-m_latencyMs);
}

void CConductor::setOutputLatency(int ms)
{
    m_latencyMs = ms;
    m_latencyThreshold = m_tempo.toUnits(-ms);
}

void CConductor::setTransposition(int semitones)
{
    if (semitones == m_transposition)
        return;
    silenceAllChannels();
    m_transposition = clampInt(semitones, -12, 12);
    m_judge.newGeneration();
    if (m_scoreWin)
        m_scoreWin->transpose(m_transposition);
}

void CConductor::setPartBoost(int boost)
{
    m_output.setPartBoost(boost);
}

void CConductor::setPianoLevel(int level)
{
    m_output.setPianoLevel(level);
}

void CConductor::setMuteOwnPart(bool mute)
{
    m_output.setMuteOwnPart(mute);
}

void CConductor::setChannelMute(int channel, bool mute)
{
    m_output.setChannelMute(channel, mute);
}

void CConductor::setPianistSounds(int rightProgram, int wrongProgram, bool apply)
{
    m_output.setPianistSounds(rightProgram, wrongProgram, false);
    keepSynthPresets();
    if (apply)
        m_output.sendPianistPrograms();
}

void CConductor::setForceWrongSound(bool force)
{
    m_forceWrongSound = force;
    m_output.sendPianistPrograms();
}

void CConductor::setPianistChannels(int rightChannel, int wrongChannel)
{
    m_output.setPianistChannels(rightChannel, wrongChannel);
    keepSynthPresets();
}

void CConductor::setSongPresets(const CSynthPresets &presets)
{
    m_songPresets = presets;
    keepSynthPresets();
}

void CConductor::keepSynthPresets()
{
    CSynthPresets presets = m_songPresets;
    presets.addProgram(m_output.rightChannel(), m_output.rightProgram());
    presets.addProgram(m_output.wrongChannel(), m_output.wrongProgram());
    m_metronomeKept = m_metronome.isEnabled();
    if (m_metronomeKept)
        presets.addProgram(CMetronome::CHANNEL, 0);
    keepPresets(presets.presets());
}

void CConductor::setPartChannel(int channel)
{
    m_output.setPartChannel(channel);
    m_output.sendChannelVolumes();
    clearWantedChord();
    takeNextWantedChord();
    m_output.refreshMuting();
}

void CConductor::setSkillMode(int mode)
{
    pianistPart().setPlayMode(clampInt(mode, MODE_LISTEN, MODE_PLAY_ALONG));
    if (pianistPart().playMode() == MODE_LISTEN)
        clearWantedChord();
    m_output.refreshMuting();
    m_output.sendChannelVolumes();
}

void CConductor::setStopPointMode(int mode)
{
    m_stopPointChoice = mode;
    applyStopPoint(m_judge.rating().isGood() || pianistPart().playMode() == MODE_PLAY_ALONG);
}

// 0 means the music runs freely, 1 that the wanted chord is near and messages are held back, 2
// that the music stands at the stop point. In Listen the stored state is hidden, so step() cannot
// get stuck waiting.
int CConductor::followState() const
{
    return pianistPart().playMode() == MODE_LISTEN ? 0 : m_followState;
}

// ---------------------------------------------------------------------------------------
// Playback

void CConductor::moveClocks(int units)
{
    // The score, the play clock and the chord clock move by the same amount, or the picture, the
    // sound and the judging would drift apart. Units may be negative, when the music is pulled
    // back to a stop point.
    if (m_scoreWin)
        m_scoreWin->scrollDeltaTime(units);
    m_playClock = plusUnits(m_playClock, units);
    m_chordClock = plusUnits(m_chordClock, units);
}

void CConductor::step(int ms)
{
    advance(ms);
    publishEchoSnapshot(echoSnapshot(echoClockNow()));
}

void CConductor::advance(int ms)
{
    int units = m_tempo.advance(ms);
    // Switched on: its kit is read now, before its first click.
    if (m_metronome.isEnabled() != m_metronomeKept)
        keepSynthPresets();
    m_metronome.advance(ms);
    if (m_playing && !m_barTracker.isSkipping())
        m_judge.addRunTime(ms);

    if (!m_waiting)
        m_pianistClock = plusUnits(m_pianistClock, units);
    m_inputLead = m_playing && !m_barTracker.isSkipping() ? units : 0;
    while (pollInput() > 0) {
        const CMidiMessage message = readInput();
        CEchoVerdict verdict;
        if (takeInputVerdict(&verdict))
            handleJudgedMessage(message, verdict, true);
        else
            handlePianistMessage(message);
    }
    m_inputLead = 0;

    // The count-in holds the music, also at a chord that is waited for.
    if (m_playing && !countInStep(&units))
        return;

    if (followState() == 2) {
        waitForPianist(ms, units);
        return;
    }

    m_silenceTimer = 0;
    if (!m_playing)
        return;

    if (m_clickAtStart && !m_barTracker.isSkipping()) {
        m_clickAtStart = false;
        if (m_metronome.isEnabled() && m_barTracker.beatUnits() < UNITS_PER_TICK)
            m_metronome.click(m_barTracker.beat() == 0);
    }
    const long long beatBefore = clickBeat();
    const bool wasSkipping = m_barTracker.isSkipping();
    if (m_barTracker.isSkipping())
        units = 0;

    if (followsTempo() && m_tempo.m_followAdjust != 0) {
        if (m_tempo.m_followAdjust > 0)
            units += m_tempo.m_followAdjust;
        m_tempo.m_followAdjust = 0;
    }

    // Time the clocks were pulled back at a stop point is owed by the bar counter too.
    int barUnits = units;
    if (m_barLag < 0 && !m_barTracker.isSkipping()) {
        const int owed = -m_barLag < units ? -m_barLag : units;
        barUnits -= owed;
        m_barLag += owed;
    }
    if (m_barTracker.addDeltaTime(barUnits) == 0 && barUnits != 0)
        units = 0;
    if (m_barTracker.isSkipping()) {
        m_barLag = 0;
        units = m_barTracker.jumpTowardStartBar();
    }
    m_eventBits |= m_barTracker.takeEventBits();
    if (!wasSkipping)
        clickOnBeat(beatBefore);

    moveClocks(units);
    checkWantedChordTiming();
    if (m_countInPending && wasSkipping && !m_barTracker.isSkipping()) {
        // Arrived at the start bar with a count-in to come: what lies before the start
        // bar is done with, the music from it on waits for the count-in.
        m_dispatchHold = HELD_AT_START_BAR;
    } else if (m_barTracker.repeatBars() > 0 && !m_barTracker.isSkipping()) {
        // The passage starts again at its end: nothing from the end bar on sounds.
        const int limit = 1 - unitsToEndBar();
        if (limit > m_latencyThreshold)
            m_dispatchHold = limit;
    }
    dispatchDueMessages();
    m_dispatchHold = NO_HOLD;
}

int CConductor::unitsToEndBar() const
{
    // Rounded up: a message a fraction of a unit before a fractional end bar still plays,
    // and none at or after it does.
    const double units = std::ceil(m_barTracker.unitsToEndBar());
    if (units > 1e9)
        return 1000000000;
    if (units < -1e9)
        return -1000000000;
    return static_cast<int>(units);
}

void CConductor::dispatchDueMessages()
{
    while (m_playClock >= (m_dispatchHold != NO_HOLD ? m_dispatchHold : m_latencyThreshold)) {
        if (m_songQueue.length() == 0 && m_nextMessage.type() == MSG_END_OF_SONG) {
            logInfo("The End of the song");
            m_eventBits |= EVENT_STOPPED;
            if (pianistPart().playMode() != MODE_LISTEN) {
                // A chord still open at the end (Play Along) is judged as it stands.
                countWantedChord();
                m_judge.clearWantedChord();
                m_runFinished = true;
            }
            m_playing = false;
            // Notes of a cut track have no note off to end them.
            for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++)
                m_output.endSongNotes(chan);
            return;
        }

        switch (m_nextMessage.type()) {
        case MSG_TEMPO:
            m_tempo.setMidiTempo(m_nextMessage.data1());
            m_latencyThreshold = m_tempo.toUnits(-m_latencyMs);
            break;
        case MSG_TIME_SIGNATURE:
            m_barTracker.setTimeSignature(m_nextMessage.data1(), m_nextMessage.data2());
            logDebug("Midi Time Signature %d/%d", m_nextMessage.data1(), m_nextMessage.data2());
            break;
        case MSG_NONE:
            break;
        default:
            if (m_output.isPianistChannel(m_nextMessage.channel()))
                break;
            if (followState() > 0 && pianistPart().playMode() == MODE_FOLLOW && !m_barTracker.isSkipping() &&
                !m_stopAfterBeat)
                holdBack(m_nextMessage);
            else
                sendSongMessage(m_nextMessage);
            break;
        }

        if (m_songQueue.length() == 0) {
            m_nextMessage.clear();
            return;
        }
        m_nextMessage = m_songQueue.pop();
        m_playClock = minusUnits(m_playClock, deltaUnits(m_nextMessage.deltaTime()));
        checkWantedChordTiming();
    }
}

void CConductor::holdBack(const CMidiMessage &message)
{
    if (m_savedNoteQueue.space() <= 0) {
        logWarn("Warning the m_savedNoteQueue is full");
        if (message.type() == MSG_NOTE_ON)
            return;
        // Anything but a note on must still reach the output (a lost note off would leave
        // its note sounding); what was held back goes first so that nothing overtakes
        // the note on or the earlier controller value it belongs after.
        releaseSavedNotes();
        sendSongMessage(message);
        return;
    }
    m_savedNoteQueue.push(message);
    // A note off is kept twice: in its place among the held messages, and in a queue of its own,
    // so that a key let go during the wait can end the note early.
    if (message.type() == MSG_NOTE_OFF)
        saveNoteOff(message);
}

void CConductor::sendSongMessage(const CMidiMessage &message)
{
    m_output.playSongMessage(message, m_transposition, m_barTracker.isSkipping());
}

void CConductor::silenceAllChannels()
{
    m_output.silenceAllChannels();
    m_savedNoteQueue.clear();
    m_savedNoteOffQueue.clear();
}

// ---------------------------------------------------------------------------------------
// Following the pianist

void CConductor::waitForPianist(int ms, int units)
{
    if (m_silenceTimer > 0) {
        m_silenceTimer -= ms;
        if (m_silenceTimer <= 0) {
            silenceAllChannels();
            m_silenceTimer = 0;
        }
    }
    if (m_pianistClock <= m_lateWindow)
        return;

    const int lowestAdjust = CSmfFile::ticksFrom96(-10) * 1000;
    m_tempo.m_followAdjust -= units;
    if (m_tempo.m_followAdjust < lowestAdjust)
        m_tempo.m_followAdjust = lowestAdjust;

    if (m_waiting)
        return;
    m_waiting = true;
    m_tempo.m_followAdjust = 0;
    m_judge.rating().addMissed(m_judge.missingNotes());
    m_eventBits |= EVENT_ACCURACY;
    colourMissedNotes();
    queueUpcomingNoteOffs();
    if (m_scoreWin && m_judge.heldKeys().count() == 0)
        releaseSavedNoteOffs();
    m_silenceTimer = SILENCE_AFTER_MS;
}

void CConductor::colourNote(int note, CNoteMark mark, int timing)
{
    if (m_scoreWin)
        m_scoreWin->markPlayedNote(note, mark, m_chordClock, timing);
}

void CConductor::handlePianistMessage(const CMidiMessage &message)
{
    // Judged as the MIDI input's thread judges a key, at the clocks as they stand.
    const CEchoSnapshot snapshot = echoSnapshot(0);
    CEchoVerdict verdict;
    if (message.type() == MSG_NOTE_ON) {
        verdict = judgeKeyDown(snapshot, message.note(), 0);
    } else {
        verdict.generation = snapshot.generation;
        verdict.channel = static_cast<std::int8_t>(echoChannel(snapshot, false));
    }
    handleJudgedMessage(message, verdict, false);
}

void CConductor::handleJudgedMessage(const CMidiMessage &message, const CEchoVerdict &verdict, bool echoed)
{
    const int note = message.note();
    int soundChannel = verdict.channel;

    if (message.type() == MSG_NOTE_ON) {
        const int hand = note >= m_handSplit ? HAND_RIGHT : HAND_LEFT;
        // Judged for a chord since done with (its verdict came while the step was busy):
        // the key counts as it was heard, right and for no chord, or wrong.
        const bool accepted = verdict.accepted && verdict.generation == m_judge.generation();
        m_judge.keyDown(note, hand, accepted, verdict.late, verdict.wrong, m_transposition);
        if (accepted) {
            const int timing = (m_timingMarkersOn && m_stopAfterBeat) ? m_pianistClock : NO_PIANIST_TIMING;
            colourNote(note, m_waiting ? CNoteMark::LATE : CNoteMark::RIGHT, timing);
            if (wantedChordSatisfied())
                chordCompleted();
        }
        m_judge.setKeyChannel(note, soundChannel);
    } else if (message.type() == MSG_NOTE_OFF) {
        const CPianistJudge::Release release = m_judge.keyUp(note);
        if (release.wasAccepted)
            colourNote(note, m_waiting ? CNoteMark::PENDING : CNoteMark::PLAIN, NO_PIANIST_TIMING);
        releaseSavedNoteOffs();
        // The note off reaches the channel the note on sounded on, whatever changed since.
        if (!echoed)
            soundChannel = release.channel >= 0
                               ? release.channel
                               : echoChannel(soundSnapshot(), release.verdict == CHeldKeys::WRONG);
    }

    if (soundChannel < 0)
        return;
    CMidiMessage sounding = message;
    sounding.setChannel(soundChannel);
    if (echoed)
        followEcho(sounding);
    else
        playMessage(sounding);
}

CEchoSnapshot CConductor::soundSnapshot() const
{
    CEchoSnapshot snapshot;
    snapshot.forceWrong = m_forceWrongSound;
    snapshot.rightChannel =
        static_cast<std::int8_t>(m_output.rightProgram() >= 0 ? m_output.rightChannel() : -1);
    snapshot.wrongChannel =
        static_cast<std::int8_t>(m_output.wrongProgram() >= 0 ? m_output.wrongChannel() : -1);
    return snapshot;
}

CEchoSnapshot CConductor::echoSnapshot(std::int64_t now) const
{
    CEchoSnapshot snapshot = soundSnapshot();
    snapshot.generation = m_judge.generation();
    const CNoteChord &wanted = m_judge.wantedChord();
    for (int i = 0; i < wanted.length(); i++)
        snapshot.addWanted(wanted.noteAt(i).pitch + m_transposition);
    snapshot.playing = m_playing;

    // Whether the chord clock moves with real time until the next step: not while the
    // music stands (stopped, counting in, waiting at the chord, fast-forwarding).
    const bool moving = m_playing && !m_metronome.isCountingIn() && !m_countInPending && followState() != 2 &&
                        !m_barTracker.isSkipping();
    const double unitsPerNs = m_tempo.unitsPerMs() / 1e6;
    // The time after which the chord clock has gone more than `units` further. Never 0 ns
    // away but for 0 units, so that at `now` itself the answer is the clock's own.
    const auto after = [&](std::int64_t units) -> std::int64_t {
        if (!moving || unitsPerNs <= 0)
            return units < 0 ? CEchoSnapshot::ALWAYS : CEchoSnapshot::NEVER;
        double ns = static_cast<double>(units) / unitsPerNs;
        ns = ns > 4e18 ? 4e18 : (ns < -4e18 ? -4e18 : ns);
        std::int64_t whole = static_cast<std::int64_t>(ns);
        if (units > 0 && whole < 1)
            whole = 1;
        if (units < 0 && whole > -1)
            whole = -1;
        return now + whole;
    };
    const std::int64_t chordClock = m_chordClock;
    const bool playAlong = pianistPart().playMode() == MODE_PLAY_ALONG;
    // A key the step reads now came at some moment since the step before: early only if
    // it was early at every such moment (m_inputLead).
    snapshot.acceptFrom =
        after(-static_cast<std::int64_t>(m_earlyWindow) - plusUnits(m_chordClock, m_inputLead));
    if (playAlong) {
        // The step passes the chord once its clock is beyond the late window.
        const std::int64_t passed = after(static_cast<std::int64_t>(m_lateWindow) - chordClock);
        snapshot.acceptUntil = passed > now ? passed : now;
    }
    if (m_waiting)
        snapshot.lateFrom = CEchoSnapshot::ALWAYS;
    else if (playAlong)
        snapshot.lateFrom = after(static_cast<std::int64_t>(m_lateWindow / 2) - chordClock);
    return snapshot;
}

void CConductor::portsChanged(int bits)
{
    if (bits & PORT_INPUT_GONE) {
        // No note off will come for them.
        for (int note = 0; note < CHeldKeys::KEYS; note++) {
            if (!m_judge.heldKeys().isDown(note))
                continue;
            CMidiMessage noteOff;
            noteOff.noteOffEvent(0, 0, note, 0);
            handlePianistMessage(noteOff);
        }
    }
    if (bits & PORT_OUTPUT_BACK) {
        // What sounded before it went away may still be held there.
        endSoundingNotes();
        m_output.outputCameBack();
    }
}

void CConductor::chordCompleted()
{
    const int clock = plusUnits(m_chordClock, m_inputLead);
    if (followsTempo() && clock < 0)
        m_tempo.m_followAdjust = -clock;
    // The rating counts the notes of the chord just played.
    const int played = m_judge.wantedChord().length();
    countWantedChord();
    m_judge.clearAccepted();
    takeNextWantedChord();
    m_judge.rating().addGood(played);
    m_judge.rating().calculate();
    applyStopPoint(m_judge.rating().isGood() || pianistPart().playMode() == MODE_PLAY_ALONG);
    m_eventBits |= EVENT_ACCURACY;
}

bool CConductor::wantedChordSatisfied() const
{
    return m_judge.chordSatisfied(m_transposition);
}

void CConductor::countWantedChord()
{
    m_judge.countWantedChord(m_playing && pianistPart().playMode() != MODE_LISTEN);
}

void CConductor::takeNextWantedChord()
{
    m_followState = 0;
    m_waiting = false;
    releaseSavedNotes();
    while (m_chordQueue.length() > 0) {
        const CNoteChord chord = m_chordQueue.pop();
        m_judge.setWantedChord(chord);
        m_wantedChordRaw = chord;
        m_chordClock = minusUnits(m_chordClock, deltaUnits(chord.deltaTime()));
        m_pianistClock = m_chordClock;
        m_judge.countOutOfRange(m_transposition);
        if (m_judge.keepPlayable(m_transposition) > 0) {
            updateHandSplit();
            return;
        }
    }
    m_judge.clearWantedChord();
    m_handSplit = 60;
}

void CConductor::clearWantedChord()
{
    m_judge.clearWantedChord();
    m_waiting = false;
    m_chordClock = m_playClock;
    m_pianistClock = m_chordClock;
    m_handSplit = 60;
    releaseSavedNotes();
    m_followState = 0;
}

void CConductor::updateHandSplit()
{
    const CNoteChord &wanted = m_judge.wantedChord();
    int lowest = 97;
    int highest = 23;
    for (int i = 0; i < wanted.length(); i++) {
        const CChordNote note = wanted.noteAt(i);
        if (note.hand == HAND_RIGHT && note.pitch < lowest)
            lowest = note.pitch;
        if (note.hand == HAND_LEFT && note.pitch > highest)
            highest = note.pitch;
    }
    m_handSplit = (highest + lowest) / 2 + m_transposition;
}

void CConductor::checkWantedChordTiming()
{
    const int mode = pianistPart().playMode();
    if (mode == MODE_LISTEN)
        return;
    if (m_judge.wantedChord().length() == 0) {
        takeNextWantedChord();
        if (m_judge.wantedChord().length() == 0)
            return;
    }

    if (m_barTracker.isSkipping()) {
        if (m_chordClock / 1000 > -m_stopPoint)
            takeNextWantedChord();
        return;
    }

    if (mode == MODE_FOLLOW) {
        // Looked at again after every message dispatched at the stop point: approaching
        // must not undo the waiting.
        if (m_chordClock / 1000 > -m_approachPoint && m_followState < 1)
            m_followState = 1;
        if (m_chordClock / 1000 > -m_stopPoint) {
            m_followState = 2;
            const int pullBack = -m_stopPoint * 1000 - m_chordClock;
            moveClocks(pullBack);
            if (pullBack < 0)
                m_barLag = minusUnits(m_barLag, -pullBack);
        }
    } else if (mode == MODE_PLAY_ALONG) {
        if (m_chordClock > m_lateWindow)
            passLateChord();
    }
}

void CConductor::passLateChord()
{
    colourMissedNotes();
    // The missed notes are those of the chord being passed; what the pianist still holds
    // of it must not count toward the next one.
    const int missed = m_judge.missingNotes();
    countWantedChord();
    m_judge.clearAccepted();
    takeNextWantedChord();
    m_judge.rating().addMissed(missed);
    m_eventBits |= EVENT_ACCURACY;
}

void CConductor::releaseSavedNotes()
{
    // The queue of notes off can be emptied unsent, because the same notes off come again, either
    // among the held messages sent here or later from the song queue.
    m_savedNoteOffQueue.clear();
    while (m_savedNoteQueue.length() > 0)
        sendSongMessage(m_savedNoteQueue.pop());
}

void CConductor::releaseSavedNoteOffs()
{
    while (m_savedNoteOffQueue.length() > 0)
        sendSongMessage(m_savedNoteOffQueue.pop());
}

void CConductor::saveNoteOff(const CMidiMessage &noteOff)
{
    if (m_savedNoteOffQueue.space() > 0)
        m_savedNoteOffQueue.push(noteOff);
    else
        logDebug("Warning the m_savedNoteOffQueue is full");
}

// Looks ahead without taking anything out, so the song still sends these notes off in their turn.
// Entry -1 is m_nextMessage, whose delta time is already in the play clock. At PPQN 96 with the
// clock at 0, a note off 14 ticks ahead is collected and one 15 ticks ahead ends the search.
void CConductor::queueUpcomingNoteOffs()
{
    std::int64_t sum = 0;
    const int now = m_playClock / 1000;
    for (int i = -1; i < m_songQueue.length(); i++) {
        const CMidiMessage message = i < 0 ? m_nextMessage : m_songQueue.index(i);
        if (i >= 0)
            sum += message.deltaTime();
        if (now - sum <= m_noteOffWindow)
            return;
        if (message.type() == MSG_NOTE_OFF)
            saveNoteOff(message);
    }
}

void CConductor::colourMissedNotes()
{
    const CNoteChord &wanted = m_judge.wantedChord();
    for (int i = 0; i < wanted.length(); i++) {
        const int pitch = wanted.noteAt(i).pitch + m_transposition;
        if (!m_judge.goodChord().containsNote(pitch))
            colourNote(pitch, CNoteMark::PENDING, NO_PIANIST_TIMING);
    }
}

void CConductor::applyStopPoint(bool automaticAfterBeat)
{
    const bool namesShown = m_noteNamesShown;
    if (namesShown && !noteNamesWereShown && m_scoreWin)
        m_scoreWin->refreshScroll();
    noteNamesWereShown = namesShown;

    if (m_latencyMs > 0)
        m_approachPoint = m_noteOffWindow;

    bool after = automaticAfterBeat;
    if (m_stopPointChoice == 1)
        after = false;
    else if (m_stopPointChoice == 2)
        after = true;
    m_stopAfterBeat = after;
    m_stopPoint = after ? m_stopAfterBeatPoint : m_stopOnBeat;
}

void CConductor::setHandChoice(int hand)
{
    CPianistPart &part = pianistPart();
    if (part.chosenHand() == hand)
        return;
    part.setChosenHand(hand);
    m_output.refreshMuting();
    m_output.sendChannelVolumes();

    // The chord's notes are numbered anew.
    m_judge.setWantedChord(m_wantedChordRaw);
    if (m_judge.keepPlayable(m_transposition) == 0)
        takeNextWantedChord();

    for (int i = 0; i < m_wantedChordRaw.length(); i++)
        colourNote(m_wantedChordRaw.noteAt(i).pitch + m_transposition, CNoteMark::PLAIN, NO_PIANIST_TIMING);
    const CNoteChord &wanted = m_judge.wantedChord();
    for (int i = 0; i < wanted.length(); i++)
        colourNote(wanted.noteAt(i).pitch + m_transposition, CNoteMark::PENDING, NO_PIANIST_TIMING);

    updateHandSplit();
    m_eventBits |= EVENT_REDRAW;
}

// ---------------------------------------------------------------------------------------
// Metronome and count-in

// False while the count-in holds the music; the step that starts it is one of those,
// as its time passed before the first click. After the last count-in beat, units keeps
// what is left of the step for the music.
bool CConductor::countInStep(int *units)
{
    if (m_metronome.isCountingIn()) {
        *units = m_metronome.countIn(*units);
        return !m_metronome.isCountingIn();
    }
    if (!m_countInPending || m_barTracker.isSkipping())
        return true; // the fast-forward to the start bar runs first
    m_countInPending = false;
    if (m_barTracker.barPosition() == 0.0 && m_openingTempo > 0) {
        // No tempo message has come due yet at the very start.
        m_tempo.setMidiTempo(m_openingTempo);
        m_latencyThreshold = m_tempo.toUnits(-m_latencyMs);
    }
    int numerator = 0;
    int denominator = 0;
    m_barTracker.timeSignature(&numerator, &denominator);
    const long long beatUnits = static_cast<long long>(m_barTracker.ticksPerBeat()) * UNITS_PER_TICK;
    // One bar is counted in: as many beats as the numerator, each as long as the bar counter's
    // beat, limited so that the length fits an int.
    m_metronome.startCountIn(numerator, beatUnits > 1000000000LL ? 1000000000 : static_cast<int>(beatUnits));
    return false;
}

// The beats counted so far where the music now sent has got to: with the latency fix the
// music goes out early, and the clicks with it.
long long CConductor::clickBeat() const
{
    const long long beatUnits = static_cast<long long>(m_barTracker.ticksPerBeat()) * UNITS_PER_TICK;
    const long long ahead = m_barTracker.beatUnits() + (m_latencyThreshold < 0 ? -m_latencyThreshold : 0LL);
    // A beat begins once its first unit has passed, as the bar counter counts.
    const long long extra = ahead > 0 && beatUnits > 0 ? (ahead - 1) / beatUnits : 0;
    return static_cast<long long>(m_barTracker.barNumber()) * m_barTracker.numerator() + m_barTracker.beat() +
           extra;
}

void CConductor::clickOnBeat(long long beatBefore)
{
    if (!m_metronome.isEnabled() || m_barTracker.isSkipping())
        return;
    const long long beat = clickBeat();
    if (beat == beatBefore)
        return;
    if (m_barTracker.repeatBars() > 0) {
        // The passage starts again at its end: the beat there is the restart's to click.
        const double beatLength = static_cast<double>(m_barTracker.ticksPerBeat()) * UNITS_PER_TICK;
        const double beatsNow =
            static_cast<double>(m_barTracker.barNumber()) * m_barTracker.numerator() + m_barTracker.beat();
        const double endBeat =
            beatsNow + (m_barTracker.unitsToEndBar() + m_barTracker.beatUnits()) / beatLength;
        if (static_cast<double>(beat) >= endBeat)
            return;
    }
    const int numerator = m_barTracker.numerator() > 0 ? m_barTracker.numerator() : 1;
    const long long inBar = beat - static_cast<long long>(m_barTracker.barNumber()) * numerator;
    m_metronome.click(inBar % numerator == 0);
}
