// SPDX-License-Identifier: GPL-3.0-or-later
// The conductor driven through the real song: MIDI files built in code, simulated timer
// ticks, pianist notes, and everything sent to the output recorded with its time.
// At 96 ticks per quarter and 500000 us per quarter one tick of the song is 5.2 ms and a
// timer tick of 12 ms moves the music by 2304 units (2.304 ticks).
#include "Conductor.h"

#include "EchoJudge.h"

#include "Chord.h"
#include "PlayedNotes.h"
#include "ScoreArea.h"
#include "ScoreLayout.h"
#include "Scroll.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "ScoredSongTestRig.h"
#include "StavePlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Process-wide values back to their start before the rig is built.
struct StartValues
{
    StartValues()
    {
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
        CConductor::setFollowTempo(true);
    }
};

SongTimeline conductorTrack(bool withTempo = true)
{
    SongTimeline track;
    if (withTempo)
        track.tempo(0, 500000);
    track.timeSignature(0, 4, 2);
    return track;
}

bool isNote(const CMidiMessage &m, int type, int channel, int note)
{
    return m.type() == type && m.channel() == channel && m.note() == note;
}

class ConductorTest : public ::testing::Test
{
protected:
    QString open(const std::vector<SongTimeline> &tracks, int ppqn = 96)
    {
        SmfBuilder smf(ppqn);
        for (const SongTimeline &track : tracks)
            track.writeTo(smf.addTrack());
        return rig.open(smf);
    }

    // Simulated time at which the first matching message went out, or -1.
    int sentAt(int type, int channel, int data1, int from = 0) const
    {
        for (int i = from; i < rig.sentCount(); i++) {
            const CMidiMessage &m = rig.sent()[i].message;
            if (m.type() == type && m.channel() == channel && m.data1() == data1)
                return rig.sent()[i].ms;
        }
        return -1;
    }
    int noteOnAt(int channel, int note, int from = 0) const
    {
        return sentAt(MSG_NOTE_ON, channel, note, from);
    }
    int noteOffAt(int channel, int note, int from = 0) const
    {
        return sentAt(MSG_NOTE_OFF, channel, note, from);
    }

    // The last value sent for a controller on a channel, or -1.
    int lastControl(int channel, int controller) const
    {
        int value = -1;
        for (const SentMessage &sent : rig.sent()) {
            const CMidiMessage &m = sent.message;
            if (m.type() == MSG_CONTROL_CHANGE && m.channel() == channel && m.data1() == controller)
                value = m.data2();
        }
        return value;
    }

    int countNoteOns(int from = 0) const
    {
        return static_cast<int>(rig.sentOfType(MSG_NOTE_ON, from).size());
    }

    StartValues m_startValues;
    ScoredSongTestRig rig;
    CSong &song = rig.song();
};

// ---------------------------------------------------------------------------------------
// Tempo, speed and latency

struct TempoCase
{
    const char *name;
    bool withTempo;
    float speed;
    int quarterMs;
    int ppqn;
};

class ConductorTempo : public ConductorTest, public ::testing::WithParamInterface<TempoCase>
{};

TEST_P(ConductorTempo, AQuarterNoteLastsTheFilesTempoOverTheSpeed)
{
    const TempoCase &c = GetParam();
    const int q = c.ppqn;
    SongTimeline part;
    part.note(0, 0, 60, 10).note(q, 0, 62, 10).note(2 * q, 0, 64, 10).note(3 * q, 0, 65, 10);
    open({conductorTrack(c.withTempo), part}, q);
    song.chooseMode(MODE_LISTEN);
    song.setSpeedFactor(c.speed);
    song.setPlaying(true);
    rig.run(4 * c.quarterMs + 200);

    // From the second quarter on (the first tick finds nothing read ahead yet), to the
    // 12 ms of a timer tick.
    ASSERT_GT(noteOnAt(0, 65), 0);
    EXPECT_NEAR(noteOnAt(0, 64) - noteOnAt(0, 62), c.quarterMs, 12);
    EXPECT_NEAR(noteOnAt(0, 65) - noteOnAt(0, 62), 2 * c.quarterMs, 12);
}

INSTANTIATE_TEST_SUITE_P(Conductor, ConductorTempo,
                         ::testing::Values(TempoCase{"Tempo500000", true, 1.0f, 500, 96},
                                           TempoCase{"Tempo500000At480PerQuarter", true, 1.0f, 500, 480},
                                           TempoCase{"NoTempoMessage", false, 1.0f, 2000, 96},
                                           TempoCase{"DoubleSpeed", true, 2.0f, 250, 96},
                                           TempoCase{"HalfSpeed", true, 0.5f, 1000, 96},
                                           TempoCase{"SpeedAboveTwoIsTwo", true, 5.0f, 250, 96},
                                           TempoCase{"SpeedBelowATenthIsATenth", true, 0.01f, 5000, 96}),
                         [](const ::testing::TestParamInfo<TempoCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(TempoScale, UnitsFromMilliseconds)
{
    CTempoScale tempo;
    EXPECT_EQ(tempo.toUnits(12), 576); // 2,000,000 before the first tempo message
    tempo.setMidiTempo(500000);        // at 96 ticks per quarter: 96 ticks in 500 ms
    EXPECT_EQ(tempo.toUnits(500), 96000);
    EXPECT_EQ(tempo.toUnits(12), 2304);
    EXPECT_EQ(tempo.toUnits(-150), -28800);
    tempo.setSpeed(5);
    EXPECT_EQ(tempo.speed(), 2.0f);
    tempo.setSpeed(0.01f);
    EXPECT_EQ(tempo.speed(), 0.1f);
    tempo.reset();
    EXPECT_EQ(tempo.toUnits(100), 480); // the speed stays
}

// Steps of any length add up to the song time of their sum: the part of a unit a step
// leaves over is owed to the next one, not lost.
TEST(TempoScale, ShortStepsAddUpToTheSameSongTime)
{
    struct Case
    {
        const char *name;
        int microseconds;
        float speed;
        int stepMs;
    };
    const Case cases[] = {
        {"120 bpm, steps of 1 ms", 500000, 1.0f, 1},
        {"odd tempo, steps of 1 ms", 461538, 1.0f, 1},
        {"odd tempo at 70 %, steps of 3 ms", 461538, 0.7f, 3},
        {"slow tempo at a tenth, steps of 1 ms", 1700000, 0.1f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTempoScale tempo;
        tempo.setMidiTempo(c.microseconds);
        tempo.setSpeed(c.speed);
        long long units = 0;
        const int totalMs = 60000;
        for (int ms = 0; ms < totalMs; ms += c.stepMs)
            units += tempo.advance(c.stepMs);
        const double exact = 60000.0 * c.speed * 96000000.0 / tempo.tempoFactor();
        EXPECT_NEAR(static_cast<double>(units), exact, 1.0);
        EXPECT_EQ(tempo.advance(0), 0);
    }
}

TEST_F(ConductorTest, LatencyFixSendsTheMusicEarly)
{
    SongTimeline part;
    part.note(192, 0, 60, 48);
    SongTimeline band;
    band.note(96, 5, 48, 48).note(192, 5, 50, 48);
    open({conductorTrack(), part, band});
    song.chooseMode(MODE_LISTEN);
    song.setPlaying(true);
    rig.run(1500);
    const int onTime = noteOnAt(5, 50);
    ASSERT_GT(onTime, 0);

    song.setOutputLatency(150); // -28800 units: 12.5 timer ticks
    song.restartPlaying();
    const int from = rig.sentCount();
    const int start = rig.now();
    rig.run(1500);
    const int early = noteOnAt(5, 50, from) - start;
    EXPECT_GE(onTime - early, 144);
    EXPECT_LE(onTime - early, 156);
}

TEST(ConductorDeathTest, AttachingNoScoreIsAProgrammingError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CConductor conductor;
            conductor.attachScore(nullptr);
        },
        "m_scoreWin.*Conductor");
}

// ---------------------------------------------------------------------------------------
// What is sent: transposition, volumes, muting, the pianist's channels, the end

TEST_F(ConductorTest, TranspositionMovesEveryChannelButTheDrums)
{
    SongTimeline part;
    part.note(0, 0, 60, 10).note(96, 0, 120, 10);
    SongTimeline band;
    band.note(0, 5, 48, 10).note(0, 9, 36, 10);
    open({conductorTrack(), part, band});
    song.chooseMode(MODE_LISTEN);

    song.setTransposition(3);
    EXPECT_EQ(song.transposition(), 3);
    song.setTransposition(20);
    EXPECT_EQ(song.transposition(), 12);
    rig.clearSent();
    song.setTransposition(12); // the same again: not even the silencing
    EXPECT_EQ(rig.sentCount(), 0);

    song.setTransposition(3);
    song.setPlaying(true);
    rig.run(1000);
    EXPECT_GT(noteOnAt(0, 63), 0);
    EXPECT_GT(noteOffAt(0, 63), 0);
    EXPECT_GT(noteOnAt(5, 51), 0);
    EXPECT_GT(noteOnAt(9, 36), 0);
    EXPECT_EQ(noteOnAt(0, 60), -1);
    EXPECT_GT(noteOnAt(0, 123), 0);

    // Past the top of the keyboard a note does not exist: nothing may wrap round.
    song.setTransposition(12);
    song.restartPlaying();
    const int from = rig.sentCount();
    rig.run(1000);
    std::vector<int> partNotes;
    for (const SentMessage &sent : rig.sentOfType(MSG_NOTE_ON, from)) {
        if (sent.message.channel() == 0)
            partNotes.push_back(sent.message.note());
    }
    EXPECT_EQ(partNotes, std::vector<int>{72});
}

struct VolumeCase
{
    const char *name;
    int boost;
    int pianoLevel;
    int partVolume, partSent;
    int otherVolume, otherSent;
    int pianistSent;
};

class ConductorVolume : public ConductorTest, public ::testing::WithParamInterface<VolumeCase>
{};

TEST_P(ConductorVolume, SongVolumesAreScaled)
{
    const VolumeCase &c = GetParam();
    SongTimeline part;
    part.control(0, 0, 7, c.partVolume).note(10, 0, 60, 10);
    SongTimeline band;
    band.control(0, 5, 7, c.otherVolume).note(10, 5, 48, 10);
    open({conductorTrack(), part, band});
    song.chooseMode(MODE_LISTEN);
    song.setPartBoost(c.boost);
    song.setPianoLevel(c.pianoLevel);
    EXPECT_EQ(lastControl(song.rightChannel(), 7), c.pianistSent);
    EXPECT_EQ(lastControl(song.wrongChannel(), 7), c.pianistSent);

    song.setPlaying(true);
    rig.run(300);
    EXPECT_EQ(lastControl(0, 7), c.partSent);
    EXPECT_EQ(lastControl(5, 7), c.otherSent);
}

INSTANTIATE_TEST_SUITE_P(
    Conductor, ConductorVolume,
    ::testing::Values(VolumeCase{"Neutral", 0, 0, 80, 80, 80, 80, 127},
                      VolumeCase{"BoostRaisesThePartAndLowersTheRest", 50, 0, 80, 127, 80, 40, 127},
                      VolumeCase{"NegativeBoostLowersThePartOnly", -50, 0, 80, 40, 80, 80, 127},
                      VolumeCase{"SilentPartStaysSilent", 50, 0, 0, 0, 80, 40, 127},
                      VolumeCase{"QuietPiano", 0, -40, 80, 80, 80, 80, 76},
                      VolumeCase{"LoudPianoLowersTheSong", 0, 40, 80, 48, 80, 48, 127}),
    [](const ::testing::TestParamInfo<VolumeCase> &info) { return std::string(info.param.name); });

TEST_F(ConductorTest, SongMessagesOnThePianistsChannelsAreNeverSent)
{
    // Channels 1 and 2 carry no notes, so the pianist's notes sound there.
    SongTimeline part;
    part.note(0, 0, 60, 48).control(10, 1, 10, 33).program(10, 2, 40).note(20, 3, 50, 10);
    open({conductorTrack(), part});
    ASSERT_EQ(song.rightChannel(), 1);
    ASSERT_EQ(song.wrongChannel(), 2);
    song.chooseMode(MODE_LISTEN);
    song.setPlaying(true);
    rig.run(500);
    EXPECT_GT(noteOnAt(3, 50), 0);
    EXPECT_EQ(sentAt(MSG_CONTROL_CHANGE, 1, 10), -1);
    EXPECT_EQ(sentAt(MSG_PROGRAM_CHANGE, 2, 40), -1);
}

TEST_F(ConductorTest, MutedOwnPartStillSoundsNotesOutsideTheKeyboard)
{
    SongTimeline part;
    part.note(0, 0, 40, 10).note(0, 0, 60, 10).note(96, 0, 80, 10);
    SongTimeline band;
    band.note(0, 5, 60, 10);
    open({conductorTrack(), part, band});
    pianistPart().setNoteRange(58, 75);
    song.chooseMode(MODE_PLAY_ALONG);
    song.setMuteOwnPart(true);
    song.setPlaying(true);
    rig.run(1000);
    EXPECT_GT(noteOnAt(0, 40), 0);
    EXPECT_GT(noteOnAt(0, 80), 0);
    EXPECT_EQ(noteOnAt(0, 60), -1);
    EXPECT_GT(noteOffAt(0, 60), 0); // harmless, and never leaves a note hanging
    EXPECT_GT(noteOnAt(5, 60), 0);
}

TEST_F(ConductorTest, TheEndOfTheSongStopsPlayingOnce)
{
    SongTimeline part;
    part.note(0, 0, 60, 96);
    open({conductorTrack(), part});
    song.chooseMode(MODE_LISTEN);
    song.setPlaying(true);
    song.takeEventBits(); // the loading's

    testing::internal::CaptureStdout();
    int stoppedTicks = 0;
    for (int i = 0; i < 200; i++) {
        if (rig.tick() & EVENT_STOPPED)
            stoppedTicks++;
    }
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(song.isPlaying());
    EXPECT_EQ(stoppedTicks, 1);
    const size_t first = output.find("The End of the song");
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find("The End of the song", first + 1), std::string::npos) << output;
    EXPECT_GT(noteOffAt(0, 60), 0);
}

// ---------------------------------------------------------------------------------------
// Following the pianist

// The part plays C-E-G at beat 2 (tick 192) and D-F at beat 4; the band on channel 5
// has a note well before the approach, one inside it, one at the chord and one after it.
class ConductorFollow : public ConductorTest
{
protected:
    void SetUp() override
    {
        SongTimeline part;
        part.chord(192, 0, {60, 64, 67}, 48).chord(384, 0, {62, 65}, 48);
        SongTimeline band;
        band.program(0, 5, 32)
            .note(96, 5, 48, 24)
            .note(150, 5, 49, 45)
            .note(185, 5, 50, 5)
            .note(192, 5, 52, 48)
            .note(200, 5, 53, 20);
        band.note(600, 5, 55, 20);
        band.control(162, 7, 20, 1).control(172, 7, 20, 2); // markers 30/96 and 20/96 before the chord
        open({conductorTrack(), part, band});
        ASSERT_EQ(song.partChannel(), 0);
        ASSERT_EQ(song.rightChannel(), 1);
        ASSERT_EQ(song.wrongChannel(), 2);
        song.chooseMode(MODE_FOLLOW);
        song.setPlaying(true);
    }

    bool reachedChord()
    {
        return rig.runUntil([this] { return song.followState() == 2; }, 5000);
    }
    int played() { return rig.song().heldKeys().count(); }

    // The colour of a note in the slot of the wanted chord on the score, or of no note.
    CColour colourOf(int note)
    {
        CScroll *scroll = rig.score().scroll(rig.score().activeChannel());
        const int index = scroll->wantedSlotIndex();
        if (index < 0 || index >= scroll->slotCount())
            return CColour(-1, -1, -1);
        const CSlot slot = scroll->slotAt(index);
        for (int i = 0; i < slot.length(); i++) {
            if (slot.symbolAt(i).getNote() == note)
                return slot.symbolAt(i).getColour();
        }
        return CColour(-1, -1, -1);
    }
    // The colour of the first note of that pitch still on the score, or of no note.
    CColour firstColourOf(int note)
    {
        CScroll *scroll = rig.score().scroll(rig.score().activeChannel());
        for (int index = 0; index < scroll->slotCount(); index++) {
            const CSlot slot = scroll->slotAt(index);
            for (int i = 0; i < slot.length(); i++) {
                if (slot.symbolAt(i).getNote() == note)
                    return slot.symbolAt(i).getColour();
            }
        }
        return CColour(-1, -1, -1);
    }
};

TEST_F(ConductorFollow, StopsAtTheChordHoldsTheBandBackAndReleasesItWithTheLastNote)
{
    ASSERT_TRUE(reachedChord());
    EXPECT_GT(noteOnAt(5, 48), 0);  // before the approach: played in time
    EXPECT_EQ(noteOnAt(5, 50), -1); // inside the approach: held back
    EXPECT_EQ(noteOnAt(5, 52), -1); // at the chord: held back

    rig.press(60);
    rig.press(64);
    EXPECT_EQ(colourOf(60), CScoreLayout::correctNoteColour());
    EXPECT_EQ(colourOf(64), CScoreLayout::correctNoteColour());
    EXPECT_EQ(colourOf(67), CScoreLayout::noteColour());
    rig.run(3000);
    EXPECT_EQ(song.followState(), 2);
    EXPECT_EQ(played(), 2);
    EXPECT_EQ(noteOnAt(5, 52), -1);
    EXPECT_EQ(noteOnAt(5, 53), -1); // the music waits

    const int before = rig.sentCount();
    rig.press(67);
    const int done = rig.now();
    EXPECT_NE(song.followState(), 2);
    EXPECT_EQ(noteOnAt(5, 50, before), done);
    EXPECT_EQ(noteOffAt(5, 50, before), done);
    EXPECT_EQ(noteOnAt(5, 52, before), done);
    EXPECT_EQ(noteOnAt(1, 67, before), done); // the pianist's note on the right-sound channel

    // The music goes on from exactly the chord: tick 200 is 8 ticks (40 ms) later.
    rig.run(200);
    const int next = noteOnAt(5, 53) - done;
    EXPECT_GE(next, 36);
    EXPECT_LE(next, 48);
}

TEST_F(ConductorFollow, AfterTheBeatTheMusicStopsFifteenNinetySixthsLate)
{
    SongTimeline part;
    part.chord(192, 0, {60, 64, 67}, 48);
    SongTimeline band;
    band.note(190, 5, 50, 30).note(205, 5, 51, 30).note(209, 5, 52, 30);
    open({conductorTrack(), part, band});
    song.setStopPointMode(2);
    song.chooseMode(MODE_FOLLOW);
    song.setPlaying(true);
    ASSERT_TRUE(reachedChord());
    rig.run(1000);
    EXPECT_GT(noteOnAt(5, 50), 0); // nothing is held back after the beat
    EXPECT_GT(noteOnAt(5, 51), 0);
    EXPECT_EQ(noteOnAt(5, 52), -1);
    rig.press(60);
    rig.press(64);
    rig.press(67);
    rig.run(100);
    EXPECT_GT(noteOnAt(5, 52), 0);
}

TEST_F(ConductorFollow, KeysOfTheMidiInputAreJudgedOnTheNextTick)
{
    ASSERT_TRUE(reachedChord());
    rig.keyDown(60);
    rig.keyDown(64);
    rig.keyDown(67);
    EXPECT_EQ(song.followState(), 2);
    EXPECT_EQ(noteOnAt(1, 60), -1);
    rig.tick();
    EXPECT_NE(song.followState(), 2);
    EXPECT_EQ(noteOnAt(1, 67), rig.now());
    EXPECT_EQ(noteOnAt(5, 52), rig.now());
    rig.keyUp(60);
    rig.tick();
    EXPECT_EQ(noteOffAt(1, 60), rig.now());
}

TEST_F(ConductorFollow, HoursLeftStoppedDoNotUpsetTheClocks)
{
    song.setPlaying(false);
    for (int i = 0; i < 30000; i++) // most of a day, in ticks of two seconds
        song.tick(2000);
    song.restartPlaying();
    ASSERT_TRUE(reachedChord());
    rig.press(60);
    rig.press(64);
    rig.press(67);
    EXPECT_NE(song.followState(), 2);
}

TEST_F(ConductorFollow, SkillTwoAcceptsOneRightNote)
{
    song.setFollowSkill(2);
    ASSERT_TRUE(reachedChord());
    rig.press(64);
    EXPECT_NE(song.followState(), 2);
    EXPECT_EQ(noteOnAt(5, 52), rig.now());
}

TEST_F(ConductorFollow, ANoteTooEarlyIsWrongAndSoundsWithTheWrongProgram)
{
    ASSERT_TRUE(rig.runUntil([this] { return sentAt(MSG_CONTROL_CHANGE, 7, 20) > 0; }));
    rig.press(60); // 30/96 before the chord
    EXPECT_GT(noteOnAt(2, 60), 0);
    EXPECT_EQ(noteOnAt(1, 60), -1);
    EXPECT_EQ(rig.song().heldKeys().wrongCount(), 1);
    int wrongProgram = -1;
    for (const SentMessage &sent : rig.sentOfType(MSG_PROGRAM_CHANGE)) {
        if (sent.message.channel() == 2)
            wrongProgram = sent.message.program();
    }
    EXPECT_EQ(wrongProgram, 6);
    rig.release(60);
    EXPECT_GT(noteOffAt(2, 60), 0);

    ASSERT_TRUE(rig.runUntil([this] { return lastControl(7, 20) == 2; }));
    rig.press(64); // 20/96 before: right
    EXPECT_GT(noteOnAt(1, 64), 0);
    EXPECT_EQ(rig.song().heldKeys().wrongCount(), 0);
    rig.press(60);
    rig.press(67);
    EXPECT_EQ(song.followState(), 0); // completed before the music even reached it
}

TEST_F(ConductorFollow, TwoWrongNotesHeldBlockTheChordOneDoesNot)
{
    ASSERT_TRUE(reachedChord());
    rig.press(61);
    rig.press(66);
    rig.press(60);
    rig.press(64);
    rig.press(67);
    EXPECT_EQ(song.followState(), 2);

    rig.release(66);
    rig.release(67);
    rig.press(67); // now one wrong note held
    EXPECT_NE(song.followState(), 2);
    EXPECT_GT(noteOnAt(5, 52), 0);
}

TEST_F(ConductorFollow, WaitingPastTheLateWindowCountsTheMissOnceAndSilencesLater)
{
    ASSERT_TRUE(reachedChord());
    const int stoppedAt = rig.now();
    EXPECT_EQ(noteOffAt(5, 49), -1); // ends 3/96 after the chord, held back
    rig.clearBitsSeen();
    ASSERT_TRUE(rig.runUntil([this] { return rig.bitsSeen() & EVENT_ACCURACY; }, 1000));
    // 25/96 of a quarter note late: 125 ms of the pianist's time.
    EXPECT_GE(rig.now() - stoppedAt, 110);
    EXPECT_LE(rig.now() - stoppedAt, 150);
    // The pianist holds nothing, so the band's notes ending soon after the chord end now.
    EXPECT_EQ(noteOffAt(5, 49), rig.now());

    for (int note : {60, 64, 67})
        EXPECT_EQ(colourOf(note), CScoreLayout::pendingNoteColour()) << note;

    CAccuracyRating &rating = song.rating();
    rating.calculate();
    EXPECT_NEAR(rating.accuracy(), 0.4f, 1e-5); // one step down
    const int missedAt = rig.now();
    rig.clearBitsSeen();
    rig.run(2000);
    EXPECT_FALSE(rig.bitsSeen() & EVENT_ACCURACY);
    rating.calculate();
    EXPECT_NEAR(rating.accuracy(), 0.4f, 1e-5); // counted once

    const int from = rig.sentCount();
    rig.run(6500);
    std::vector<int> silenced;
    for (const SentMessage &sent : rig.sentOfType(MSG_CONTROL_CHANGE, from)) {
        if (sent.message.data1() == 123)
            silenced.push_back(sent.message.channel());
    }
    const std::vector<int> allButRight = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(silenced, allButRight);
    const int silencedAt = sentAt(MSG_CONTROL_CHANGE, 0, 123, from);
    EXPECT_GE(silencedAt - missedAt, 7988);
    EXPECT_LE(silencedAt - missedAt, 8012);
    EXPECT_EQ(song.followState(), 2);
    EXPECT_EQ(noteOnAt(5, 53), -1);
}

TEST_F(ConductorFollow, PlayAlongNeverStopsAndMarksLateChordsMissed)
{
    song.chooseMode(MODE_PLAY_ALONG);
    song.restartPlaying();
    rig.clearBitsSeen();
    int accuracyEvents = 0;
    for (int i = 0; i < 300; i++) {
        if (rig.tick() & EVENT_ACCURACY) {
            accuracyEvents++;
            if (accuracyEvents == 1) {
                for (int note : {60, 64, 67})
                    EXPECT_EQ(firstColourOf(note), CScoreLayout::pendingNoteColour()) << note;
            }
        }
        EXPECT_EQ(song.followState(), 0);
    }
    EXPECT_EQ(accuracyEvents, 2);
    // The band kept time: tick 200 is 40 ms after tick 192.
    EXPECT_GT(noteOnAt(5, 52), 0);
    EXPECT_GE(noteOnAt(5, 53) - noteOnAt(5, 52), 36);
    EXPECT_LE(noteOnAt(5, 53) - noteOnAt(5, 52), 48);
    EXPECT_GT(noteOnAt(5, 55), 0);
    song.rating().calculate();
    EXPECT_NEAR(song.rating().accuracy(), 0.42f, 1e-5); // the milder step of Play Along
}

TEST_F(ConductorFollow, PlayAlongCountsThePassedChordNotTheNextOne)
{
    song.chooseMode(MODE_PLAY_ALONG);
    song.restartPlaying();
    ASSERT_TRUE(rig.runUntil([this] { return noteOnAt(5, 52) > 0; }));
    rig.press(60);
    rig.press(64); // two of three, held while the chord passes
    rig.clearBitsSeen();
    ASSERT_TRUE(rig.runUntil([this] { return rig.bitsSeen() & EVENT_ACCURACY; }, 500));
    song.rating().calculate();
    EXPECT_NEAR(song.rating().accuracy(), 0.42f, 1e-5); // one note missed

    // What the pianist still holds of the passed chord does not count for the next one.
    ASSERT_TRUE(rig.runUntil([this] { return noteOnAt(0, 62) > 0; }));
    rig.press(62);
    rig.press(65);
    EXPECT_NEAR(song.rating().accuracy(), 0.44f, 1e-5); // completed: one step up
}

TEST_F(ConductorFollow, EveryCompletedChordCountsTowardTheRating)
{
    ASSERT_TRUE(reachedChord());
    rig.press(60);
    rig.press(64);
    rig.press(67);
    EXPECT_NEAR(song.rating().accuracy(), 0.52f, 1e-5);
    rig.release(60);
    rig.release(64);
    rig.release(67);
    ASSERT_TRUE(reachedChord());
    rig.press(62);
    rig.press(65); // the last chord of the song: no next one to count instead
    EXPECT_NEAR(song.rating().accuracy(), 0.54f, 1e-5);
}

// ---------------------------------------------------------------------------------------
// Keys judged and echoed where they arrive (the MIDI input's thread), taken by the step

// A key judged as the input's thread judges it, against a snapshot, at `at` ns.
CEchoVerdict judgedKey(CSong &song, const CEchoSnapshot &snapshot, int note, bool down, std::int64_t at = 0)
{
    CMidiMessage message;
    CEchoVerdict verdict = judgeKeyDown(snapshot, note, at);
    if (down) {
        message.noteOnEvent(0, 0, note, 80);
    } else {
        message.noteOffEvent(0, 0, note, 0);
        verdict.channel = static_cast<std::int8_t>(song.heldKeys().channel(note));
    }
    song.handleJudgedMessage(message, verdict, true);
    return verdict;
}

int wrongNotes(const CSong &song)
{
    return song.runStats().hand(HAND_RIGHT).wrong + song.runStats().hand(HAND_LEFT).wrong;
}

TEST_F(ConductorFollow, JudgedKeysCountAsTheirVerdictsSayAndAreNotEchoedAgain)
{
    ASSERT_TRUE(reachedChord());
    const CEchoSnapshot snapshot = song.echoSnapshot(0);
    for (int note : {60, 64, 67})
        EXPECT_TRUE(judgedKey(song, snapshot, note, true).accepted) << note;
    EXPECT_NE(song.followState(), 2) << "the chord is done, the band goes on";
    EXPECT_NEAR(song.rating().accuracy(), 0.52f, 1e-5);
    EXPECT_EQ(noteOnAt(1, 60), -1) << "echoed where it was judged, not here";
    EXPECT_EQ(song.heldKeys().verdict(60), CHeldKeys::RIGHT);
    EXPECT_EQ(song.heldKeys().channel(60), 1);
    EXPECT_TRUE(song.soundingNotes().isSounding(1, 60)) << "its echo sounds on the output";
    judgedKey(song, snapshot, 60, false);
    EXPECT_FALSE(song.soundingNotes().isSounding(1, 60));
    EXPECT_EQ(noteOffAt(1, 60), -1);
    EXPECT_FALSE(song.heldKeys().isDown(60));
}

// With one right note enough, a chord is done with at its first key; the others were
// judged, and heard, against it before the step took that key.
TEST_F(ConductorFollow, AKeyJudgedForAChordSinceDoneWithCountsAsItWasHeard)
{
    song.setFollowSkill(2);
    ASSERT_TRUE(reachedChord());
    const CEchoSnapshot before = song.echoSnapshot(0);
    judgedKey(song, before, 60, true);
    ASSERT_NE(song.echoSnapshot(0).generation, before.generation) << "the next chord is wanted";
    const CEchoVerdict right = judgedKey(song, before, 64, true);
    EXPECT_TRUE(right.accepted);
    EXPECT_EQ(song.heldKeys().verdict(64), CHeldKeys::RIGHT) << "heard on the right channel";
    EXPECT_EQ(wrongNotes(song), 0);
    EXPECT_EQ(song.judge().goodChord().length(), 0) << "and no note of the next chord";
    judgedKey(song, before, 61, true); // wrong for the chord it was judged for
    EXPECT_EQ(song.heldKeys().verdict(61), CHeldKeys::WRONG);
    EXPECT_EQ(wrongNotes(song), 1);
    // Judged here, against the chord now wanted, 67 would be wrong.
    rig.press(67);
    EXPECT_EQ(wrongNotes(song), 2);
}

// The snapshot holds the chord as it sounds, and its times run ahead with the clock: judged
// at later ticks against an old snapshot, a key gets the verdict of the clocks then, to a
// tick.
TEST_F(ConductorFollow, TheSnapshotsWindowRunsWithTheClock)
{
    for (const float speed : {1.0f, 0.5f}) {
        song.chooseMode(MODE_PLAY_ALONG);
        song.setSpeedFactor(speed);
        song.setTransposition(2);
        song.restartPlaying();
        rig.run(200);
        const auto ns = [this] { return static_cast<std::int64_t>(rig.now()) * 1000000; };
        const CEchoSnapshot early = song.echoSnapshot(ns());
        EXPECT_TRUE(early.isWanted(62)) << speed;
        EXPECT_FALSE(early.isWanted(60)) << speed;
        ASSERT_FALSE(judgeKeyDown(early, 62, ns()).accepted) << "too early yet";
        int opens[2] = {-1, -1}; // ms: by the old snapshot, by the clocks
        int lates[2] = {-1, -1};
        int closes[2] = {-1, -1};
        while (rig.now() < 5000 && closes[1] < 0) {
            rig.tick();
            const CEchoSnapshot now = song.echoSnapshot(ns());
            const CEchoVerdict predicted = judgeKeyDown(early, 62, ns());
            const CEchoVerdict actual = judgeKeyDown(now, 62, ns());
            if (opens[0] < 0 && predicted.accepted)
                opens[0] = rig.now();
            if (opens[1] < 0 && actual.accepted)
                opens[1] = rig.now();
            if (lates[0] < 0 && predicted.late)
                lates[0] = rig.now();
            if (lates[1] < 0 && actual.late)
                lates[1] = rig.now();
            if (closes[0] < 0 && opens[0] >= 0 && !predicted.accepted)
                closes[0] = rig.now();
            if (closes[1] < 0 && now.generation != early.generation)
                closes[1] = rig.now();
        }
        for (int *edge : {opens, lates, closes}) {
            ASSERT_GE(edge[0], 0) << speed;
            ASSERT_GE(edge[1], 0) << speed;
            EXPECT_LE(std::abs(edge[0] - edge[1]), 12) << speed << ": " << edge[0] << " " << edge[1];
        }
        song.setTransposition(0);
    }
}

// ---------------------------------------------------------------------------------------
// A pianist playing a melody of 32 quarter notes in "Follow you", after a bar of the band

struct PianistCase
{
    const char *name;
    double tempo;    // the pianist's tempo over the song's
    int offsetMs;    // every note this much after its time (negative: early)
    bool ratingGood; // the rating ends at 90 % or more
    // The view's last step this long before each key: the key is read by a step that
    // ends a frame still being drawn when it came.
    int readAfterMs = 0;
};

class ConductorPianist : public ConductorTest, public ::testing::WithParamInterface<PianistCase>
{
protected:
    enum { NOTES = 32, BAR_MS = 2000, QUARTER_MS = 500 };

    static int pitch(int k) { return 60 + (k * 5) % 12; }

    void SetUp() override
    {
        SongTimeline part;
        SongTimeline band;
        for (int k = 0; k < NOTES; k++)
            part.note(384 + k * 96, 0, pitch(k), 80);
        band.program(0, 5, 32);
        for (int beat = 0; beat < NOTES + 8; beat += 2)
            band.note(beat * 96, 5, 40 + beat % 5, 48);
        open({conductorTrack(), part, band});
        ASSERT_EQ(song.partChannel(), 0);
        song.chooseMode(MODE_FOLLOW);
        rig.run(48); // read ahead, as the stopped view does
    }

    // Time passes to ms after the start in the view's ticks, the last one cut short as a
    // wake-up of the MIDI input cuts it; then the key goes in through the input.
    void keyAt(int ms, int note, bool down, int readAfterMs)
    {
        while (rig.now() - m_start < ms - readAfterMs)
            rig.tick(std::min(12, ms - readAfterMs - (rig.now() - m_start)));
        if (down)
            rig.keyDown(note);
        else
            rig.keyUp(note);
        rig.tick(ms - (rig.now() - m_start));
    }

    void playMelody(const PianistCase &c)
    {
        song.setPlaying(true);
        m_start = rig.now();
        for (int k = 0; k < NOTES; k++) {
            const int at = BAR_MS + static_cast<int>(k * QUARTER_MS / c.tempo) + c.offsetMs;
            if (k > 0)
                keyAt(at - 30, pitch(k - 1), false, 0);
            keyAt(at, pitch(k), true, c.readAfterMs);
        }
        keyAt(rig.now() - m_start + 300, pitch(NOTES - 1), false, 0);
    }

    int echoes(int channel) const
    {
        return static_cast<int>(rig.sentWhere([channel](const CMidiMessage &m) {
                                       return m.type() == MSG_NOTE_ON && m.channel() == channel;
                                   })
                                    .size());
    }

    int m_start = 0;
};

// Fault mended: with the clock slow a pianist in time was early by bar 2 and judged
// wrong from then on, and one a little faster than the song was never followed. In time,
// early or faster, every note is right and the rating ends high; slower, the song waits
// and every note is still right.
TEST_P(ConductorPianist, EveryNoteOfTheMelodyIsRight)
{
    const PianistCase &c = GetParam();
    playMelody(c);
    EXPECT_EQ(echoes(song.rightChannel()), NOTES);
    EXPECT_EQ(echoes(song.wrongChannel()), 0);
    ASSERT_TRUE(rig.runUntil([this] { return !song.isPlaying(); }, 30000));

    const CHandCounts &counts = song.runStats().hand(HAND_RIGHT);
    EXPECT_EQ(counts.right + counts.late, NOTES);
    EXPECT_EQ(counts.wrong, 0);
    EXPECT_EQ(counts.missed, 0);
    EXPECT_EQ(song.runStats().notesRight(), 100);
    song.rating().calculate();
    if (c.ratingGood) {
        EXPECT_GE(song.rating().accuracy(), 0.9f);
    }
}

INSTANTIATE_TEST_SUITE_P(Conductor, ConductorPianist,
                         ::testing::Values(PianistCase{"InTime", 1.0, 0, true},
                                           PianistCase{"Early120ms", 1.0, -120, true},
                                           PianistCase{"TenPercentFaster", 1.1, 0, true},
                                           PianistCase{"ThirtyPercentSlower", 0.7, 0, false},
                                           // Fault mended: such a key was judged at the
                                           // step before, as if 20 ms earlier still, and
                                           // the first note was too early.
                                           PianistCase{"Early120msReadAfterALongFrame", 1.0, -120, true, 20},
                                           PianistCase{"InTimeReadAfterALongFrame", 1.0, 0, true, 20}),
                         [](const ::testing::TestParamInfo<PianistCase> &info) {
                             return std::string(info.param.name);
                         });

// In "Play Along" the song keeps its time: a chord played early does not pull it along.
TEST_F(ConductorFollow, PlayAlongIsNotPulledAlongByAnEarlyChord)
{
    song.chooseMode(MODE_PLAY_ALONG);
    song.restartPlaying();
    ASSERT_TRUE(rig.runUntil([this] { return noteOnAt(5, 50) > 0; })); // 7/96 before the chord
    rig.press(60);
    rig.press(64);
    rig.press(67);
    const int done = rig.now();
    ASSERT_TRUE(rig.runUntil([this] { return noteOnAt(5, 52) > 0; }, 500));
    EXPECT_GE(noteOnAt(5, 52) - done, 24) << "the band's note at the chord waits for its time";
}

TEST_F(ConductorFollow, TranspositionMovesWhatMustBePlayed)
{
    song.setTransposition(2);
    song.setPlaying(true);
    ASSERT_TRUE(reachedChord());
    rig.press(60);
    EXPECT_GT(noteOnAt(2, 60), 0); // wrong
    rig.release(60);
    rig.press(62);
    rig.press(66);
    EXPECT_EQ(song.followState(), 2);
    rig.press(69);
    EXPECT_NE(song.followState(), 2);
    EXPECT_GT(noteOnAt(5, 54), 0); // the band's 52, transposed
}

TEST_F(ConductorFollow, HeldNotesBeforeTheChordAreRightWhenNotPlaying)
{
    song.setPlaying(false);
    rig.press(61);
    EXPECT_EQ(rig.song().heldKeys().wrongCount(), 0);
    EXPECT_GE(noteOnAt(1, 61), 0);
}

TEST_F(ConductorFollow, WithoutProgramsThePianistIsSilentAndWithOnlyTheRightOneWrongNotesUseIt)
{
    song.setPianistSounds(-1, -1, false);
    ASSERT_TRUE(reachedChord());
    int from = rig.sentCount();
    rig.press(61);
    rig.press(60);
    EXPECT_EQ(rig.sentCount(), from);
    rig.release(61);
    rig.release(60);

    song.setPianistSounds(5, -1, true);
    from = rig.sentCount();
    rig.press(61);
    EXPECT_GT(noteOnAt(1, 61, from), 0);
}

TEST_F(ConductorFollow, ANoteOffGoesWhereItsNoteOnWent)
{
    ASSERT_TRUE(reachedChord());
    // Too far below the staves to be shown: the held-notes display does not keep it, but
    // it sounded as a wrong note and must end there.
    rig.press(21);
    EXPECT_GT(noteOnAt(2, 21), 0);
    rig.release(21);
    EXPECT_GT(noteOffAt(2, 21), 0);
    EXPECT_EQ(noteOffAt(1, 21), -1);

    // A right note still ends on the right-sound channel when the sounds change meanwhile.
    rig.press(60);
    song.setPianistSounds(-1, 6, true);
    rig.release(60);
    EXPECT_GT(noteOffAt(1, 60), 0);
}

TEST_F(ConductorFollow, ANoteOffThatDoesNotFitTheSavedQueueIsSentAnyway)
{
    // A band note sounds before the approach and ends inside it, after 200 controller
    // messages have filled what can be held back: its note off must still go out, after
    // them, or the note would sound on.
    SongTimeline part;
    part.chord(192, 0, {60, 64, 67}, 48);
    SongTimeline band;
    band.note(150, 5, 49, 35);
    for (int i = 0; i < 200; i++)
        band.control(180, 6, 1, i % 128);
    band.note(188, 5, 51, 10);
    open({conductorTrack(), part, band});
    song.chooseMode(MODE_FOLLOW);
    song.setPlaying(true);
    ASSERT_TRUE(reachedChord());

    int lastControlIndex = -1, offIndex = -1;
    for (int i = 0; i < rig.sentCount(); i++) {
        const CMidiMessage &m = rig.sent()[i].message;
        if (m.type() == MSG_CONTROL_CHANGE && m.channel() == 6 && m.data1() == 1)
            lastControlIndex = i;
        if (isNote(m, MSG_NOTE_OFF, 5, 49))
            offIndex = i;
    }
    ASSERT_GE(offIndex, 0);
    EXPECT_GT(offIndex, lastControlIndex);
    EXPECT_EQ(lastControl(6, 1), 199 % 128);
    EXPECT_EQ(noteOnAt(5, 51), -1); // held back as before

    rig.press(60);
    rig.press(64);
    rig.press(67);
    EXPECT_EQ(noteOnAt(5, 51), rig.now());
    rig.run(500);
    EXPECT_GT(noteOffAt(5, 51), 0);
}

TEST_F(ConductorFollow, BarsDoNotRunAheadOfTheMusicAtStopPoints)
{
    // One chord per beat for eight bars: every stop pulls the music back to the chord.
    SongTimeline part;
    for (int beat = 1; beat <= 32; beat++)
        part.note(beat * 96, 0, 60 + beat % 12, 48);
    open({conductorTrack(), part});
    song.chooseMode(MODE_FOLLOW);
    song.setPlaying(true);
    for (int beat = 1; beat <= 32; beat++) {
        ASSERT_TRUE(reachedChord()) << beat;
        rig.run(60);
        const int note = 60 + beat % 12;
        rig.press(note);
        rig.release(note);
    }
    ASSERT_TRUE(rig.runUntil([this] { return noteOffAt(0, 68) > 0 && !song.isPlaying(); }));
    // The last chord is at bar 8.0 and ends half a beat later.
    EXPECT_EQ(song.barNumber(), 8);
    EXPECT_LT(song.barPosition(), 8.25);
}

TEST_F(ConductorFollow, ChoosingTheLeftHandSkipsChordsOfTheRightHand)
{
    SongTimeline part;
    part.note(192, 0, 72, 48).note(384, 0, 48, 48).chord(576, 0, {60, 48}, 48);
    SongTimeline band;
    band.note(200, 5, 53, 20).note(392, 5, 54, 20);
    open({conductorTrack(), part, band});
    song.chooseMode(MODE_FOLLOW);
    song.chooseHand(HAND_LEFT);
    song.setPlaying(true);
    ASSERT_TRUE(reachedChord());
    EXPECT_GT(noteOnAt(5, 53), 0); // the right-hand chord did not stop the music
    EXPECT_EQ(noteOnAt(5, 54), -1);
    rig.press(72);
    EXPECT_EQ(song.followState(), 2);
    rig.release(72);
    rig.press(48);
    EXPECT_NE(song.followState(), 2);
    rig.release(48);
    ASSERT_TRUE(reachedChord());
    EXPECT_EQ(song.wantedChord().length(), 1);
    EXPECT_EQ(song.wantedChord().noteAt(0).pitch, 48);
}

// ---------------------------------------------------------------------------------------
// Ending every note

// The notes still sounding on a sound generator that obeys note offs only (some ignore
// "all notes off"), after the messages sent so far.
std::set<std::pair<int, int>> stillSounding(const std::vector<SentMessage> &sent)
{
    std::set<std::pair<int, int>> sounding;
    for (const SentMessage &s : sent) {
        const CMidiMessage &m = s.message;
        if (m.type() == MSG_NOTE_ON && m.velocity() > 0)
            sounding.insert({m.channel(), m.note()});
        else if (m.type() == MSG_NOTE_ON || m.type() == MSG_NOTE_OFF)
            sounding.erase({m.channel(), m.note()});
    }
    return sounding;
}

using Sounding = std::set<std::pair<int, int>>;

// A song whose notes on channels 0 and 5 have no note off (a cut track) keeps nothing
// sounding past its end.
class ConductorCutTrack : public ConductorTest, public ::testing::WithParamInterface<int>
{};

TEST_P(ConductorCutTrack, NotesWithoutANoteOffEndWithTheSong)
{
    SmfBuilder smf(96);
    smf.addTrack().tempo(0, 500000).timeSignature(0, 4, 2).endOfTrack(0);
    smf.addTrack().noteOn(0, 0, 60, 80).noteOn(96, 0, 62, 80).endOfTrack(96);
    smf.addTrack().noteOn(0, 5, 48, 80).controlChange(0, 5, 64, 127).endOfTrack(192);
    rig.open(smf);
    song.chooseMode(GetParam());
    song.setPlaying(true);
    ASSERT_TRUE(rig.runUntil([this] { return !song.isPlaying(); }, 5000));
    EXPECT_GT(noteOnAt(5, 48), 0);
    EXPECT_EQ(stillSounding(rig.sent()), Sounding());
}

INSTANTIATE_TEST_SUITE_P(Conductor, ConductorCutTrack, ::testing::Values(MODE_LISTEN, MODE_PLAY_ALONG));

// Each way of silencing the music ends every sounding note with a note off of its own,
// sent before that channel's "all notes off"; the notes as they sounded, transposed.
struct SilencingCase
{
    const char *name;
    std::function<void(ScoredSongTestRig &)> silence;
};

class ConductorSilencing : public ConductorTest, public ::testing::WithParamInterface<SilencingCase>
{};

TEST_P(ConductorSilencing, EndsEachNoteBeforeAllNotesOff)
{
    SongTimeline part;
    part.note(0, 0, 60, 960);
    SongTimeline band;
    band.note(0, 5, 48, 960).note(0, 9, 36, 960);
    open({conductorTrack(), part, band});
    song.chooseMode(MODE_LISTEN);
    song.setTransposition(2);
    song.setPlaying(true);
    rig.run(300);
    ASSERT_EQ(stillSounding(rig.sent()), Sounding({{0, 62}, {5, 50}, {9, 36}}));

    const int from = rig.sentCount();
    GetParam().silence(rig);
    EXPECT_EQ(stillSounding(rig.sent()), Sounding());
    for (int channel : {0, 5, 9}) {
        const int allOff = sentAt(MSG_CONTROL_CHANGE, channel, 123, from);
        int noteOff = -1;
        for (int i = from; i < rig.sentCount(); i++) {
            const CMidiMessage &m = rig.sent()[i].message;
            if (m.type() == MSG_NOTE_OFF && m.channel() == channel)
                noteOff = i;
            if (m.type() == MSG_CONTROL_CHANGE && m.channel() == channel && m.data1() == 123) {
                EXPECT_GE(noteOff, from) << "channel " << channel << ": all notes off before the note off";
                break;
            }
        }
        EXPECT_EQ(allOff, rig.now()) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conductor, ConductorSilencing,
    ::testing::Values(
        SilencingCase{"Stop", [](ScoredSongTestRig &r) { r.song().setPlaying(false); }},
        SilencingCase{"Transposition", [](ScoredSongTestRig &r) { r.song().setTransposition(-3); }},
        SilencingCase{"Rewind", [](ScoredSongTestRig &r) { r.song().restartPlaying(); }},
        SilencingCase{"AnotherSong",
                      [](ScoredSongTestRig &r) {
                          SmfBuilder other(96);
                          other.addTrack().noteOn(0, 3, 70, 80).noteOff(96, 3, 70).endOfTrack();
                          r.open(other, "other.mid");
                      }},
        SilencingCase{"MuteAll", [](ScoredSongTestRig &r) { r.song().setChannelMute(16, true); }}),
    [](const ::testing::TestParamInfo<SilencingCase> &info) { return info.param.name; });

// The keys the pianist holds keep sounding when the music stops or falls silent while
// waiting, and end with their own note off.
TEST_F(ConductorFollow, HeldKeysOutliveStopAndSilenceAndEndWithTheirNoteOff)
{
    ASSERT_TRUE(reachedChord());
    rig.press(60); // right, on the right-note channel 1
    rig.press(61); // wrong, on the wrong-note channel 2
    const int from = rig.sentCount();
    rig.run(9000);
    ASSERT_GT(sentAt(MSG_CONTROL_CHANGE, 0, 123, from), 0) << "the silence timer has run out";
    EXPECT_EQ(noteOffAt(1, 60), -1) << "the silence timer spares the held right note";
    song.setPlaying(false);
    EXPECT_EQ(noteOffAt(1, 60), -1) << "stopping spares it too";
    Sounding sounding = stillSounding(rig.sent());
    EXPECT_EQ(sounding.count({1, 60}), 1u);
    sounding.erase({1, 60});
    sounding.erase({2, 61});
    EXPECT_EQ(sounding, Sounding()) << "only the held keys sound on";
    rig.release(60);
    rig.release(61);
    EXPECT_EQ(stillSounding(rig.sent()), Sounding());
}

// Keys held on a keyboard whose port went away are let go as if their note offs had come;
// an output that came back gets the pianist's sounds and the volumes again.
TEST_F(ConductorFollow, AnInputGoneLetsTheHeldKeysGoAndAnOutputBackGetsItsSounds)
{
    ASSERT_TRUE(reachedChord());
    rig.keyDown(60);
    rig.keyDown(64);
    rig.keyDown(70); // wrong
    rig.tick();
    ASSERT_EQ(played(), 3);
    const int from = rig.sentCount();
    song.portsChanged(PORT_INPUT_GONE);
    EXPECT_EQ(played(), 0);
    for (const auto &sounding : stillSounding(rig.sent()))
        EXPECT_EQ(sounding.first, 5) << "only the band's held-back note sounds on: " << sounding.second;
    EXPECT_EQ(noteOffAt(1, 60, from), rig.now());
    EXPECT_EQ(noteOffAt(2, 70, from), rig.now());
    EXPECT_EQ(song.followState(), 2) << "the chord is still wanted";
    rig.keyUp(60); // a late note off changes nothing
    rig.tick();

    const int back = rig.sentCount();
    song.portsChanged(PORT_OUTPUT_BACK);
    EXPECT_EQ(sentAt(MSG_PROGRAM_CHANGE, 1, 0, back), rig.now());
    EXPECT_EQ(sentAt(MSG_PROGRAM_CHANGE, 2, 6, back), rig.now());
    EXPECT_EQ(sentAt(MSG_CONTROL_CHANGE, 5, 7, back), rig.now());
    EXPECT_EQ(sentAt(MSG_CONTROL_CHANGE, 1, 7, back), rig.now());
}

// A sound generator plugged in again gets the song's programs back, not only the pianist's.
TEST_F(ConductorTest, AnOutputBackGetsTheSongsProgramsAgain)
{
    SongTimeline band;
    band.program(0, 5, 40).program(0, 6, 73).note(0, 5, 48, 960);
    open({conductorTrack(), band});
    song.chooseMode(MODE_LISTEN);
    song.setPlaying(true);
    rig.run(300);
    const int from = rig.sentCount();
    song.portsChanged(PORT_OUTPUT_BACK);
    EXPECT_EQ(sentAt(MSG_PROGRAM_CHANGE, 5, 40, from), rig.now());
    EXPECT_EQ(sentAt(MSG_PROGRAM_CHANGE, 6, 73, from), rig.now());
    EXPECT_EQ(sentAt(MSG_PROGRAM_CHANGE, song.rightChannel(), 0, from), rig.now());
}

// A long run of everything a pianist does, in random order, leaves nothing sounding once
// the keys are let go and the music is stopped; and after each stop only held keys sound.
TEST_F(ConductorTest, ARandomSessionLeavesNothingSounding)
{
    auto songFile = [](int seed) {
        std::mt19937 random(static_cast<unsigned>(seed));
        SmfBuilder smf(96);
        smf.addTrack().tempo(0, 400000).timeSignature(0, 4, 2).endOfTrack(0);
        for (int channel : {0, 1, 4, 9}) {
            SmfTrackBuilder &track = smf.addTrack();
            for (int i = 0; i < 60; i++) {
                const int note = 40 + static_cast<int>(random() % 40);
                track.noteOn(random() % 48, channel, note, 80);
                // A few notes never end: a cut track.
                if (random() % 10 != 0)
                    track.noteOff(random() % 96, channel, note);
            }
            track.endOfTrack();
        }
        return smf;
    };
    std::mt19937 random(2024);
    rig.open(songFile(1));
    std::set<int> held;
    for (int action = 0; action < 400; action++) {
        switch (random() % 12) {
        case 0:
            song.setPlaying(!song.isPlaying());
            if (!song.isPlaying()) {
                Sounding sounding = stillSounding(rig.sent());
                for (int note : held)
                    for (int channel = 0; channel < MAX_MIDI_CHANNELS; channel++)
                        sounding.erase({channel, note});
                EXPECT_EQ(sounding, Sounding()) << "after action " << action;
            }
            break;
        case 1:
            song.setStartBar(static_cast<double>(random() % 6));
            song.restartPlaying();
            break;
        case 2:
            song.setTransposition(static_cast<int>(random() % 7) - 3);
            break;
        case 3:
            rig.open(songFile(static_cast<int>(random() % 4)));
            break;
        case 4:
            song.chooseMode(static_cast<int>(random() % 3));
            break;
        case 5:
            song.setMuteOwnPart(random() % 2 == 0);
            break;
        case 6:
        case 7: {
            const int note = 40 + static_cast<int>(random() % 40);
            if (held.count(note)) {
                rig.release(note);
                held.erase(note);
            } else {
                rig.press(note);
                held.insert(note);
            }
            break;
        }
        case 8:
            // The keyboard unplugged, or the sound generator back.
            if (random() % 2 == 0) {
                song.portsChanged(PORT_INPUT_GONE);
                held.clear();
            } else {
                song.portsChanged(PORT_OUTPUT_BACK);
            }
            break;
        default:
            rig.run(static_cast<int>(random() % 600));
            break;
        }
    }
    for (int note : held)
        rig.release(note);
    song.setPlaying(false);
    EXPECT_EQ(stillSounding(rig.sent()), Sounding());
}

} // namespace
