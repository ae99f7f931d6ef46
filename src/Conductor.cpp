// SPDX-License-Identifier: GPL-3.0-or-later
#include "Conductor.h"

#include "KvAssert.h"
#include "Log.h"
#include "Notation.h"
#include "PlayedNotes.h"
#include "ScoreArea.h"
#include "ScoreLayout.h"
#include "Settings.h"
#include "SmfFile.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

const int DRUM_CHANNEL = 9;

const int CONTROLLER_VOLUME = 7;
const int CONTROLLER_SUSTAIN = 64;
const int CONTROLLER_RESET_ALL = 121;
const int CONTROLLER_ALL_NOTES_OFF = 123;

// Delta times of hostile files can be huge; beyond this many ticks (hours of music at
// any resolution) a gap is shortened so that the unit clocks cannot overflow.
const int MAX_DELTA_TICKS = 1000000;

// In "Follow you" the pianist leads: a chord played early pulls the music forward.
bool followTempoOn = true;
bool noteNamesWereShown = false;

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

bool isChannel(int channel)
{
    return channel >= 0 && channel < MAX_MIDI_CHANNELS;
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
    m_tempoFactor = static_cast<float>(microseconds) * 96.0f / static_cast<float>(CSmfFile::ppqn());
    logWarn("Midi Tempo %f  %d", static_cast<double>(m_tempoFactor), CSmfFile::ppqn());
}

CConductor::CConductor()
    : m_songQueue(SONG_QUEUE_SIZE), m_chordQueue(CHORD_QUEUE_SIZE), m_savedNoteQueue(SAVED_NOTE_QUEUE_SIZE),
      m_savedNoteOffQueue(SAVED_NOTE_QUEUE_SIZE)
{
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        m_channelMuted[chan] = false;
        m_channelVolume[chan] = 100;
    }
    for (int &channel : m_pianistNoteChannel)
        channel = -1;
    for (bool &down : m_pianistKeyDown)
        down = false;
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

void CConductor::attachScore(CScoreArea *score, CSettings *settings)
{
    m_scoreWin = score;
    m_settings = settings;
    KV_ASSERT(m_scoreWin);
    applyStopPoint(false);
    m_followState = 0;
    initDevice();
    for (bool &muted : m_channelMuted)
        muted = false;
    m_playedNotes = m_scoreWin->getPlayedNotes();
    setPianistSounds(0, 6, false);
    resetPlayback();
}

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
    for (int &volume : m_channelVolume)
        volume = 100;
    for (int &program : m_songProgram)
        program = -1;
    m_rating.resetRating();
    m_runStats.reset();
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

    m_goodChord.clear();
    if (m_playedNotes)
        m_playedNotes->clear();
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
    resetControllers();
    refreshMuting();
    setForceWrongSound(false);
    if (m_barTracker.isSkipping())
        clearWantedChord();
}

void CConductor::setSpeedFactor(float factor)
{
    m_tempo.setSpeed(factor);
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
    if (m_scoreWin)
        m_scoreWin->transpose(m_transposition);
}

void CConductor::setPartBoost(int boost)
{
    m_partBoost = clampInt(boost, -100, 100);
    sendChannelVolumes();
}

void CConductor::setPianoLevel(int level)
{
    m_pianoLevel = clampInt(level, -100, 100);
    sendChannelVolumes();
}

void CConductor::setMuteOwnPart(bool mute)
{
    m_muteOwnPart = mute;
    refreshMuting();
}

void CConductor::setChannelMute(int channel, bool mute)
{
    if (channel >= MAX_MIDI_CHANNELS) {
        for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++)
            setChannelMute(chan, mute);
        return;
    }
    if (channel < 0)
        return;
    m_channelMuted[channel] = mute;
    if (mute)
        silenceChannel(channel);
}

void CConductor::setPianistSounds(int rightProgram, int wrongProgram, bool apply)
{
    m_rightProgram = rightProgram;
    if (wrongProgram != -2)
        m_wrongProgram = wrongProgram;
    keepSynthPresets();
    if (apply)
        sendPianistPrograms();
}

void CConductor::setForceWrongSound(bool force)
{
    m_forceWrongSound = force;
    sendPianistPrograms();
}

void CConductor::setPianistChannels(int rightChannel, int wrongChannel)
{
    m_rightChannel = rightChannel;
    m_wrongChannel = wrongChannel;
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
    presets.addProgram(m_rightChannel, m_rightProgram);
    presets.addProgram(m_wrongChannel, m_wrongProgram);
    keepPresets(presets.presets());
}

void CConductor::setPartChannel(int channel)
{
    m_partChannel = channel;
    sendChannelVolumes();
    clearWantedChord();
    takeNextWantedChord();
    refreshMuting();
}

void CConductor::setSkillMode(int mode)
{
    pianistPart().setPlayMode(clampInt(mode, MODE_LISTEN, MODE_PLAY_ALONG));
    if (pianistPart().playMode() == MODE_LISTEN)
        clearWantedChord();
    refreshMuting();
    sendChannelVolumes();
}

void CConductor::setStopPointMode(int mode)
{
    m_stopPointChoice = mode;
    applyStopPoint(m_rating.isGood() || pianistPart().playMode() == MODE_PLAY_ALONG);
}

void CConductor::setFollowSkill(int level)
{
    m_followSkill = clampInt(level, 0, 5);
}

int CConductor::followState() const
{
    return pianistPart().playMode() == MODE_LISTEN ? 0 : m_followState;
}

// ---------------------------------------------------------------------------------------
// Playback

void CConductor::moveClocks(int units)
{
    if (m_scoreWin)
        m_scoreWin->scrollDeltaTime(units);
    m_playClock = plusUnits(m_playClock, units);
    m_chordClock = plusUnits(m_chordClock, units);
}

void CConductor::step(int ms)
{
    int units = m_tempo.advance(ms);
    m_metronome.advance(ms);
    if (m_playing && !m_barTracker.isSkipping())
        m_runStats.addTime(ms);

    if (!m_waiting)
        m_pianistClock = plusUnits(m_pianistClock, units);
    while (pollInput() > 0)
        handlePianistMessage(readInput());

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
                m_wantedChord.clear();
                m_runFinished = true;
            }
            m_playing = false;
            // Notes of a cut track have no note off to end them.
            for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++)
                endSongNotes(chan);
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
            if (m_nextMessage.channel() == m_rightChannel || m_nextMessage.channel() == m_wrongChannel)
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
    if (message.type() == MSG_NOTE_OFF)
        saveNoteOff(message);
}

void CConductor::sendSongMessage(const CMidiMessage &original)
{
    CMidiMessage message = original;
    const int type = message.type();
    const int channel = message.channel();
    const bool isNote = type == MSG_NOTE_ON || type == MSG_NOTE_OFF;

    if (isNote && m_transposition != 0 && channel != DRUM_CHANNEL) {
        message.transpose(m_transposition);
        // Transposed past the ends of the keyboard the note does not exist; its bytes
        // would wrap round to some other note.
        if (message.note() < 0 || message.note() > 127)
            return;
    }

    if (type == MSG_NOTE_ON && (!isChannel(channel) || m_channelMuted[channel]) &&
        pianistPart().inNoteRange(message.note(), 0))
        return;

    if (type == MSG_CONTROL_CHANGE && message.data1() == CONTROLLER_VOLUME && isChannel(channel))
        message.setVelocity(scaledVolume(channel, message.data2()));

    if (m_barTracker.isSkipping() && type != MSG_PROGRAM_CHANGE && type != MSG_CONTROL_CHANGE)
        return;
    if (type == MSG_PROGRAM_CHANGE && isChannel(channel))
        m_songProgram[channel] = message.data1();

    playMessage(message);
}

bool CConductor::belongsToPart(int channel) const
{
    const CPianistPart &part = pianistPart();
    const int left = part.leftHandChannel();
    const int right = part.rightHandChannel();
    if (channel == m_partChannel)
        return true;
    if (left != m_partChannel)
        return false;
    if (part.playMode() != MODE_LISTEN)
        return channel == left || channel == right;
    return (channel == left && part.chosenHand() != HAND_RIGHT) ||
           (channel == right && part.chosenHand() != HAND_LEFT);
}

int CConductor::scaledVolume(int channel, int volume)
{
    if (volume == -1)
        volume = m_channelVolume[channel];
    else
        m_channelVolume[channel] = volume;

    if (belongsToPart(channel)) {
        if (volume != 0) {
            if (m_partBoost < 0)
                volume = volume * (m_partBoost + 100) / 100;
            else
                volume = volume + m_partBoost;
        }
    } else if (m_partBoost > 0) {
        volume = (100 - m_partBoost) * volume / 100;
    }

    if (m_pianoLevel > 0)
        volume = (100 - m_pianoLevel) * volume / 100;
    return volume > 127 ? 127 : volume;
}

void CConductor::sendControl(int channel, int controller, int value)
{
    CMidiMessage message;
    message.controlChangeEvent(0, channel, controller, value);
    playMessage(message);
}

void CConductor::sendChannelVolumes()
{
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        if (chan == m_rightChannel || chan == m_wrongChannel)
            continue;
        sendControl(chan, CONTROLLER_VOLUME, scaledVolume(chan, -1));
    }
    sendPianistVolume();
}

void CConductor::sendPianistVolume()
{
    const int volume = m_pianoLevel < 0 ? (m_pianoLevel + 100) * 127 / 100 : 127;
    sendControl(m_rightChannel, CONTROLLER_VOLUME, volume);
    sendControl(m_wrongChannel, CONTROLLER_VOLUME, volume);
}

void CConductor::sendPianistPrograms()
{
    CMidiMessage message;
    if (m_rightProgram >= 0) {
        message.programChangeEvent(0, m_rightChannel, m_rightProgram);
        playMessage(message);
    }
    if (m_wrongProgram >= 0) {
        message.programChangeEvent(0, m_wrongChannel, m_wrongProgram);
        playMessage(message);
    }
}

void CConductor::endSongNotes(int channel)
{
    const CSoundingNotes &sounding = soundingNotes();
    for (int note = 0; sounding.count() > 0 && note < CSoundingNotes::NOTES; note++) {
        // A key the pianist holds ends with its own note off.
        if (!sounding.isSounding(channel, note) || m_pianistNoteChannel[note] == channel)
            continue;
        CMidiMessage noteOff;
        noteOff.noteOffEvent(0, channel, note, 0);
        playMessage(noteOff);
    }
}

void CConductor::silenceChannel(int channel)
{
    if (!isChannel(channel))
        return;
    // Some sound generators ignore "all notes off": each note gets its own note off first.
    endSongNotes(channel);
    sendControl(channel, CONTROLLER_ALL_NOTES_OFF, 0);
    sendControl(channel, CONTROLLER_SUSTAIN, 0);
}

void CConductor::silenceAllChannels()
{
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        if (chan != m_rightChannel)
            silenceChannel(chan);
        else
            endSongNotes(chan); // the pianist's held keys sound on there
    }
    m_savedNoteQueue.clear();
    m_savedNoteOffQueue.clear();
}

void CConductor::resetControllers()
{
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++)
        sendControl(chan, CONTROLLER_RESET_ALL, 0);
}

void CConductor::refreshMuting()
{
    for (bool &muted : m_channelMuted)
        muted = false;
    if (pianistPart().playMode() == MODE_LISTEN || !m_muteOwnPart)
        return;

    const CPianistPart &part = pianistPart();
    if (m_partChannel == part.leftHandChannel()) {
        const int hand = part.chosenHand();
        if ((hand == HAND_BOTH || hand == HAND_LEFT) && isChannel(part.leftHandChannel()))
            m_channelMuted[part.leftHandChannel()] = true;
        if ((hand == HAND_BOTH || hand == HAND_RIGHT) && isChannel(part.rightHandChannel()))
            m_channelMuted[part.rightHandChannel()] = true;
    } else if (isChannel(m_partChannel)) {
        m_channelMuted[m_partChannel] = true;
    }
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
    m_rating.addMissed(m_wantedChord.length() - m_goodChord.length());
    m_eventBits |= EVENT_ACCURACY;
    colourMissedNotes();
    queueUpcomingNoteOffs();
    if (m_playedNotes && m_playedNotes->count() == 0)
        releaseSavedNoteOffs();
    m_silenceTimer = SILENCE_AFTER_MS;
}

void CConductor::colourNote(int note, const CColour &colour, int timing)
{
    if (m_scoreWin)
        m_scoreWin->setPlayedNoteColour(note, colour, m_chordClock, timing);
}

void CConductor::handlePianistMessage(const CMidiMessage &message)
{
    bool right = !m_forceWrongSound;
    const int note = message.note();
    const bool knownNote = note >= 0 && note < 128;
    int soundChannel = -2; // decided by right and wrong below

    if (message.type() == MSG_NOTE_ON) {
        const int hand = note >= m_handSplit ? HAND_RIGHT : HAND_LEFT;
        if (acceptsPianistNote(message)) {
            m_goodChord.addNote(hand, note);
            notePlayedInTime(note, m_waiting || (pianistPart().playMode() == MODE_PLAY_ALONG &&
                                                 m_chordClock > m_lateWindow / 2));
            if (m_playedNotes)
                m_playedNotes->addNote(hand, note, true);
            const int timing = (m_timingMarkersOn && m_stopAfterBeat) ? m_pianistClock : NO_PIANIST_TIMING;
            colourNote(note,
                       m_waiting ? CScoreLayout::lateCorrectNoteColour() : CScoreLayout::correctNoteColour(),
                       timing);
            if (wantedChordSatisfied())
                chordCompleted();
        } else if (m_playing) {
            right = false;
            m_runStats.hand(hand).wrong++;
            if (m_playedNotes)
                m_playedNotes->addNote(hand, note, false);
        } else if (m_playedNotes) {
            m_playedNotes->addNote(hand, note, true);
        }
    } else if (message.type() == MSG_NOTE_OFF) {
        if (m_playedNotes && m_playedNotes->removeNote(note))
            right = false;
        if (m_goodChord.removeNote(note))
            colourNote(note, m_waiting ? CScoreLayout::pendingNoteColour() : CScoreLayout::noteColour(),
                       NO_PIANIST_TIMING);
        releaseSavedNoteOffs();
        if (knownNote && m_pianistNoteChannel[note] >= 0)
            soundChannel = m_pianistNoteChannel[note];
        if (knownNote)
            m_pianistNoteChannel[note] = -1;
    }

    if (soundChannel == -2) {
        if (!right && m_wrongProgram >= 0)
            soundChannel = m_wrongChannel;
        else if (m_rightProgram >= 0)
            soundChannel = m_rightChannel;
        else
            soundChannel = -1;
    }
    if (message.type() == MSG_NOTE_ON && knownNote)
        m_pianistNoteChannel[note] = soundChannel;
    if (knownNote && (message.type() == MSG_NOTE_ON || message.type() == MSG_NOTE_OFF))
        m_pianistKeyDown[note] = message.type() == MSG_NOTE_ON;
    if (soundChannel < 0)
        return;
    CMidiMessage sounding = message;
    sounding.setChannel(soundChannel);
    playMessage(sounding);
}

void CConductor::portsChanged(int bits)
{
    if (bits & PORT_INPUT_GONE) {
        // No note off will come for them.
        for (int note = 0; note < 128; note++) {
            if (!m_pianistKeyDown[note])
                continue;
            CMidiMessage noteOff;
            noteOff.noteOffEvent(0, 0, note, 0);
            handlePianistMessage(noteOff);
        }
    }
    if (bits & PORT_OUTPUT_BACK) {
        // What sounded before it went away may still be held there.
        endSoundingNotes();
        for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
            if (m_songProgram[chan] < 0 || chan == m_rightChannel || chan == m_wrongChannel)
                continue;
            CMidiMessage program;
            program.programChangeEvent(0, chan, m_songProgram[chan]);
            playMessage(program);
        }
        sendPianistPrograms();
        sendChannelVolumes();
    }
}

void CConductor::chordCompleted()
{
    if (followsTempo() && m_chordClock < 0)
        m_tempo.m_followAdjust = -m_chordClock;
    // The rating counts the notes of the chord just played.
    const int played = m_wantedChord.length();
    countWantedChord();
    m_goodChord.clear();
    takeNextWantedChord();
    m_rating.addGood(played);
    m_rating.calculate();
    applyStopPoint(m_rating.isGood() || pianistPart().playMode() == MODE_PLAY_ALONG);
    m_eventBits |= EVENT_ACCURACY;
}

bool CConductor::acceptsPianistNote(const CMidiMessage &message) const
{
    if (m_chordClock <= -m_earlyWindow)
        return false;
    return m_wantedChord.containsNote(message.note(), m_transposition);
}

bool CConductor::wantedChordSatisfied() const
{
    if (m_playedNotes && m_playedNotes->badCount() > 1)
        return false;
    if (m_followSkill <= 2)
        return m_goodChord.length() > 0;
    // Every wanted note held: the same as counting them while the held notes all belong to
    // this chord, and still right after a change of hand left others among them.
    for (int i = 0; i < m_wantedChord.length(); i++) {
        if (!m_goodChord.containsNote(m_wantedChord.noteAt(i).pitch + m_transposition))
            return false;
    }
    return true;
}

void CConductor::notePlayedInTime(int note, bool late)
{
    static_assert(CNoteChord::MAX_CHORD_NOTES <= 32, "one bit per note");
    for (int i = 0; i < m_wantedChord.length(); i++) {
        if (m_wantedChord.noteAt(i).pitch + m_transposition != note)
            continue;
        const unsigned int bit = 1u << i;
        // A key struck again after it was released keeps its first judgement.
        if (!(m_chordPlayed & bit) && late)
            m_chordLate |= bit;
        m_chordPlayed |= bit;
        return;
    }
}

void CConductor::countWantedChord()
{
    if (m_playing && pianistPart().playMode() != MODE_LISTEN) {
        for (int i = 0; i < m_wantedChord.length(); i++) {
            CHandCounts &counts = m_runStats.hand(m_wantedChord.noteAt(i).hand);
            const unsigned int bit = 1u << i;
            if (!(m_chordPlayed & bit))
                counts.missed++;
            else if (m_chordLate & bit)
                counts.late++;
            else
                counts.right++;
        }
    }
    m_chordPlayed = 0;
    m_chordLate = 0;
}

void CConductor::takeNextWantedChord()
{
    m_followState = 0;
    m_chordPlayed = 0;
    m_chordLate = 0;
    m_waiting = false;
    releaseSavedNotes();
    while (m_chordQueue.length() > 0) {
        m_wantedChord = m_chordQueue.pop();
        m_wantedChordRaw = m_wantedChord;
        m_chordClock = minusUnits(m_chordClock, deltaUnits(m_wantedChord.deltaTime()));
        m_pianistClock = m_chordClock;
        countOutOfRange(m_wantedChord);
        if (m_wantedChord.keepPlayable(m_transposition) > 0) {
            updateHandSplit();
            return;
        }
    }
    m_wantedChord.clear();
    m_handSplit = 60;
}

// Notes the pianist's keyboard cannot play are left out of the wanted chord; the run
// counts them, so that the summary can say they were played for the pianist.
void CConductor::countOutOfRange(const CNoteChord &chord)
{
    const CPianistPart &part = pianistPart();
    for (int i = 0; i < chord.length(); i++) {
        const CChordNote note = chord.noteAt(i);
        if (part.handAllowed(note.hand) && !part.inNoteRange(note.pitch, m_transposition))
            m_runStats.addOutOfRange(note.pitch + m_transposition < part.lowestNote());
    }
}

void CConductor::clearWantedChord()
{
    m_chordPlayed = 0;
    m_chordLate = 0;
    m_wantedChord.clear();
    m_waiting = false;
    m_chordClock = m_playClock;
    m_pianistClock = m_chordClock;
    m_handSplit = 60;
    releaseSavedNotes();
    m_followState = 0;
}

void CConductor::updateHandSplit()
{
    int lowest = 97;
    int highest = 23;
    for (int i = 0; i < m_wantedChord.length(); i++) {
        const CChordNote note = m_wantedChord.noteAt(i);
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
    if (m_wantedChord.length() == 0) {
        takeNextWantedChord();
        if (m_wantedChord.length() == 0)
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
    const int missed = m_wantedChord.length() - m_goodChord.length();
    countWantedChord();
    m_goodChord.clear();
    takeNextWantedChord();
    m_rating.addMissed(missed);
    m_eventBits |= EVENT_ACCURACY;
}

void CConductor::releaseSavedNotes()
{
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
    for (int i = 0; i < m_wantedChord.length(); i++) {
        const int pitch = m_wantedChord.noteAt(i).pitch + m_transposition;
        if (!m_goodChord.containsNote(pitch))
            colourNote(pitch, CScoreLayout::pendingNoteColour(), NO_PIANIST_TIMING);
    }
}

void CConductor::applyStopPoint(bool automaticAfterBeat)
{
    const bool namesShown = m_settings && m_settings->noteNamesShown();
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
    refreshMuting();
    sendChannelVolumes();

    m_wantedChord = m_wantedChordRaw;
    m_chordPlayed = 0; // the chord's notes are numbered anew
    m_chordLate = 0;
    if (m_wantedChord.keepPlayable(m_transposition) == 0)
        takeNextWantedChord();

    for (int i = 0; i < m_wantedChordRaw.length(); i++)
        colourNote(m_wantedChordRaw.noteAt(i).pitch + m_transposition, CScoreLayout::noteColour(),
                   NO_PIANIST_TIMING);
    for (int i = 0; i < m_wantedChord.length(); i++)
        colourNote(m_wantedChord.noteAt(i).pitch + m_transposition, CScoreLayout::pendingNoteColour(),
                   NO_PIANIST_TIMING);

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
