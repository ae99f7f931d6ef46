// SPDX-License-Identifier: GPL-3.0-or-later
// The real-time engine. On every timer tick it turns real time into song time through
// the speed and the song's tempo, reads the pianist's input and judges it against the
// wanted chord, moves the score, and sends every song message that has come due to the
// MIDI output: transposed, with the pianist's own part muted and volumes scaled. In
// "Follow you" it stops the music at each wanted chord until the pianist has played it.
// It is itself the program's MIDI device facade. User-interface thread only.
//
// Keys from the MIDI input are judged and echoed on the input's own thread, against the
// snapshot (EchoJudge.h) each step publishes; the step takes those verdicts as they came,
// in order, for the counts, the colours and the waiting, and judges on this thread only
// what came unjudged (the computer keyboard, another input, no snapshot yet), with the
// same function.
#pragma once

#include "AccuracyRating.h"
#include "BarTracker.h"
#include "ChannelOutput.h"
#include "Chord.h"
#include "EchoJudge.h"
#include "EngineTypes.h"
#include "MidiDevice.h"
#include "Metronome.h"
#include "MidiMessage.h"
#include "PianistJudge.h"
#include "Queue.h"
#include "RunStats.h"
#include "ScoreSink.h"
#include "SynthPresets.h"

#include <cmath>

// Real milliseconds to song units, through the user's speed and the song's tempo.
class CTempoScale
{
public:
    CTempoScale() { reset(); }

    // Back to the tempo before the song's first tempo message; the speed stays.
    void reset()
    {
        m_tempoFactor = 2000000.0f;
        m_followAdjust = 0;
        m_unitFraction = 0;
    }

    // Kept within 0.1 .. 2.0.
    void setSpeed(float speed);
    float speed() const { return m_speed; }
    // Song units a millisecond of real time is worth now.
    double unitsPerMs() const { return m_speed * UNITS_PER_MS_AT_FACTOR_ONE / m_tempoFactor; }

    // From a tempo message: microseconds per quarter note.
    void setMidiTempo(int microseconds);
    float tempoFactor() const { return m_tempoFactor; }

    // At speed 1.0 a quarter note lasts as long as the file's tempo says. Held within a
    // million ticks either way, whatever the tempo of the file.
    int toUnits(int ms) const { return clampedUnits(exactUnits(ms)); }
    // toUnits for the clocks: the part of a unit a step leaves over goes into the next
    // one, so that many short steps add up to the same song time as a few long ones.
    int advance(int ms)
    {
        const double units = exactUnits(ms) + m_unitFraction;
        const int whole = clampedUnits(units);
        m_unitFraction = whole == std::trunc(units) ? units - whole : 0; // no int cast: units may lie beyond
        return whole;
    }

    int m_followAdjust = 0; // units

private:
    double exactUnits(int ms) const
    {
        return static_cast<double>(ms) * m_speed * UNITS_PER_MS_AT_FACTOR_ONE / m_tempoFactor;
    }
    static int clampedUnits(double units)
    {
        if (units > 1e9)
            return 1000000000;
        if (units < -1e9)
            return -1000000000;
        return static_cast<int>(units);
    }
    // The tempo factor is microseconds per quarter note x 96 / ppqn, and a tick is 1000
    // units: units per millisecond = 1000 x 1000 x 96 / factor.
    static constexpr double UNITS_PER_MS_AT_FACTOR_ONE = 96000000.0;

    float m_speed = 1.0f;
    float m_tempoFactor = 2000000.0f;
    double m_unitFraction = 0; // 0 <= fraction < 1 of a unit owed to the next step
};

class CConductor : public CMidiDevice
{
public:
    CConductor();

    // The score the conductor drives (ScoreSink.h); it must exist, and it is shown the
    // pianist's held keys.
    void attachScore(CScoreSink *score);
    // Whether the score shows note names: switched on, the score is shown afresh at the
    // next stop point.
    void setNoteNamesShown(bool shown) { m_noteNamesShown = shown; }

    void resetPlayback();
    void setPlaying(bool start);
    bool isPlaying() const { return m_playing; }

    void setSpeedFactor(float factor);
    float speedFactor() const { return m_tempo.speed(); }
    // The latency fix: music is sent this many milliseconds before its place on the score.
    void setOutputLatency(int ms);
    int latencyFix() const { return m_latencyMs; }

    void setTransposition(int semitones);
    int transposition() const { return m_transposition; }

    // Both -100 .. 100; 0 is neutral.
    void setPartBoost(int boost);
    void setPianoLevel(int level);
    void setMuteOwnPart(bool mute);
    // A channel above 15 means all channels.
    void setChannelMute(int channel, bool mute);

    // Programs 0..127 of the pianist's right and wrong sounds, -1 for none; a wrong
    // program of -2 leaves it unchanged. With apply the programs are sent at once.
    void setPianistSounds(int rightProgram, int wrongProgram, bool apply);
    void setForceWrongSound(bool force);
    // The presets the song sounds with: the built-in synthesizer keeps them and the
    // pianist's two sounds in memory while the song is open.
    void setSongPresets(const CSynthPresets &presets);
    // Output channels of the pianist's right and wrong notes.
    void setPianistChannels(int rightChannel, int wrongChannel);
    int rightChannel() const { return m_output.rightChannel(); }
    int wrongChannel() const { return m_output.wrongChannel(); }

    void setPartChannel(int channel);
    int partChannel() const { return m_output.partChannel(); }
    void setSkillMode(int mode);
    void setHandChoice(int hand);
    // 0..5; above 2 the whole chord must be held, otherwise one right note suffices.
    void setFollowSkill(int level) { m_judge.setFollowSkill(level); }
    int followSkill() const { return m_judge.followSkill(); }

    // Preferences: timing marks on the score, and the stop point (0 automatic,
    // 1 on the beat, 2 after the beat).
    void setTimingMarkers(bool on) { m_timingMarkersOn = on; }
    bool timingMarkers() const { return m_timingMarkersOn; }
    // Takes effect at once, not only from the next completed chord.
    void setStopPointMode(int mode);
    int stopPointMode() const { return m_stopPointChoice; }

    // The process-wide follow-tempo switch, on at start: while it is on, a chord played
    // early in "Follow you" pulls the music forward by as much.
    static void setFollowTempo(bool on);
    static bool followTempo();
    // Whether the switch acts now: in "Follow you" only.
    bool followsTempo() const;

    // One real-time step of ms milliseconds; then what keys are judged against is
    // published for the MIDI input's thread.
    void step(int ms);
    // One message from the pianist, judged and echoed here: the MIDI input, or the
    // computer keyboard.
    void handlePianistMessage(const CMidiMessage &message);
    // One message from the pianist judged already (judgeKeyDown, or the note off and
    // controller verdicts of CEchoJudge). echoed: its echo was sent where it was judged.
    void handleJudgedMessage(const CMidiMessage &message, const CEchoVerdict &verdict, bool echoed);
    // What a key is judged against now; its times count from `now` (echoClockNow's
    // clock), and a key judged at `now` itself gets the verdict of the clocks as they stand.
    CEchoSnapshot echoSnapshot(std::int64_t now) const;
    // What a watch of the ports found (the PORT_ bits): keys held on an input that went
    // away are let go; an output that came back gets the pianist's sounds and the volumes.
    void portsChanged(int bits);

    int takeEventBits()
    {
        const int bits = m_eventBits;
        m_eventBits = 0;
        return bits;
    }
    void addEventBits(int bits) { m_eventBits |= bits; }
    // 0 free, 1 approaching the wanted chord, 2 waiting for it; always 0 in "Listen".
    int followState() const;
    const CNoteChord &wantedChord() const { return m_judge.wantedChord(); }
    CAccuracyRating &rating() { return m_judge.rating(); }
    // The keys the pianist holds, as the judge has them.
    const CHeldKeys &heldKeys() const { return m_judge.heldKeys(); }
    const CPianistJudge &judge() const { return m_judge; }
    CBarTracker &barTracker() { return m_barTracker; }

    // The pianist's counts since the last rewind.
    const CRunStats &runStats() const { return m_judge.runStats(); }
    // True once after the song played to its end in "Follow you" or "Play Along".
    bool takeFinishedRun()
    {
        const bool finished = m_runFinished;
        m_runFinished = false;
        return finished;
    }
    const CBarTracker &barTracker() const { return m_barTracker; }

    void takeNextWantedChord();
    void clearWantedChord();
    void checkWantedChordTiming();

    // The practice metronome and its count-in; they sound through this device.
    CMetronome &metronome() { return m_metronome; }
    // The song's tempo at its very first tick (microseconds per quarter note, 0 for none):
    // a count-in before bar 0 runs at it, as the music after it will.
    void setOpeningTempo(int microseconds) { m_openingTempo = microseconds; }

protected:
    CScoreSink *m_scoreWin = nullptr;
    CQueue<CMidiMessage> m_songQueue;
    CQueue<CNoteChord> m_chordQueue;
    int m_eventBits = 0;
    bool m_playing = false;
    CBarTracker m_barTracker;

private:
    enum : int {
        SONG_QUEUE_SIZE = 1000,
        CHORD_QUEUE_SIZE = 1000,
        SAVED_NOTE_QUEUE_SIZE = 200,
        SILENCE_AFTER_MS = 8000,
    };

    void advance(int ms);
    // The echo's channels and sounds alone.
    CEchoSnapshot soundSnapshot() const;
    void moveClocks(int units);
    void dispatchDueMessages();
    void holdBack(const CMidiMessage &message);
    void sendSongMessage(const CMidiMessage &message);
    void keepSynthPresets();
    // Every channel silenced, and nothing held back left to release.
    void silenceAllChannels();
    void computeTimeWindows();
    bool countInStep(int *units);
    long long clickBeat() const;
    void clickOnBeat(long long beatBefore);
    int unitsToEndBar() const;

    void waitForPianist(int ms, int units);
    bool wantedChordSatisfied() const;
    void chordCompleted();
    void passLateChord();
    void updateHandSplit();
    void releaseSavedNotes();
    void releaseSavedNoteOffs();
    // Keeps a note off to be released early, when the queue has room for it.
    void saveNoteOff(const CMidiMessage &noteOff);
    void queueUpcomingNoteOffs();
    void colourMissedNotes();
    void applyStopPoint(bool automaticAfterBeat);
    void colourNote(int note, CNoteMark mark, int timing);
    // The wanted chord is done with: its notes go into the run's counts.
    void countWantedChord();

    bool m_timingMarkersOn = false;
    int m_stopPointChoice = 0;
    int m_playClock = 0;
    int m_chordClock = 0;
    // Units the bar counter has run ahead of the clocks since they were last pulled back
    // to a stop point (zero or negative).
    int m_barLag = 0;
    int m_transposition = 0;
    int m_followState = 0;
    CQueue<CMidiMessage> m_savedNoteQueue;
    CQueue<CMidiMessage> m_savedNoteOffQueue;
    CMidiMessage m_nextMessage;
    bool m_noteNamesShown = false;
    CTempoScale m_tempo;
    int m_latencyThreshold = 0;
    int m_latencyMs = 0;
    int m_silenceTimer = 0;

    // The judge has the wanted chord as the pianist can play it; this is it as the file has it.
    CNoteChord m_wantedChordRaw;
    int m_handSplit = 60;
    bool m_stopAfterBeat = false;
    int m_stopPoint = 0;
    int m_approachPoint = 0;
    int m_stopOnBeat = 0;
    int m_stopAfterBeatPoint = 0;
    int m_noteOffWindow = 0;
    int m_earlyWindow = 0;
    int m_lateWindow = 0;
    // The song time of the step that reads the pianist's keys, not yet on the clocks:
    // a key read now came at some moment since the step before, and is not judged
    // early unless it was early at every such moment.
    int m_inputLead = 0;
    int m_pianistClock = 0;
    bool m_waiting = false;
    bool m_runFinished = false;
    bool m_forceWrongSound = false;

    // The pianist's held keys, the wanted chord's verdict, the counts and the rating.
    CPianistJudge m_judge;
    // The song's channels and the pianist's sounds on the output (this device).
    CChannelOutput m_output;
    CSynthPresets m_songPresets;
    bool m_metronomeKept = false; // the metronome's kit is among the presets kept

    CMetronome m_metronome;
    int m_openingTempo = 0;
    bool m_countInPending = false; // the count-in waits for the start bar
    bool m_clickAtStart = false;   // the beat playing starts on has not clicked yet
    // While not NO_HOLD, a message is due only this many units behind the clock.
    int m_dispatchHold = NO_HOLD;
    static const int NO_HOLD = -2000000000;
    // The fast-forward passes the start bar by a unit: messages at it are this far from due.
    static const int HELD_AT_START_BAR = 2;
};
