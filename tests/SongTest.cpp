// SPDX-License-Identifier: GPL-3.0-or-later
// The song: opening files, the survey for the track list, rewinding, the start bar and
// the repeated bars, the read-ahead, the parts and modes, the computer keyboard; and that
// a timer tick allocates nothing.
#include "Song.h"

#include "Chord.h"
#include "MidiDeviceSynth.h"
#include "PlayedNotes.h"
#include "ScoreArea.h"
#include "SmfBuilder.h"
#include "ScoredSongTestRig.h"
#include "StavePlacement.h"
#include "SynthPresets.h"
#include "TrackList.h"

#include <QDir>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

// Every allocation of the test program is counted while counting is on: operator new,
// and, outside the sanitizer build, the C allocator that Qt's containers use.
#define KEYVANE_COUNT_C_ALLOCATOR
#include "AllocationCounter.h"

namespace {

struct StartValues
{
    StartValues()
    {
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
    }
};

SongTimeline conductorTrack()
{
    SongTimeline track;
    track.tempo(0, 500000).timeSignature(0, 4, 2);
    return track;
}

class SongTest : public ::testing::Test
{
protected:
    QString open(const std::vector<SongTimeline> &tracks, const QString &name = QStringLiteral("song.mid"))
    {
        SmfBuilder smf(96);
        for (const SongTimeline &track : tracks)
            track.writeTo(smf.addTrack());
        return rig.open(smf, name);
    }

    int noteOnAt(int channel, int note, int from = 0) const
    {
        for (int i = from; i < rig.sentCount(); i++) {
            const CMidiMessage &m = rig.sent()[i].message;
            if (m.type() == MSG_NOTE_ON && m.channel() == channel && m.note() == note)
                return rig.sent()[i].ms;
        }
        return -1;
    }

    StartValues m_startValues;
    ScoredSongTestRig rig;
    CSong &song = rig.song();
};

// Thirty bars of 4/4: a note on every beat on channels 0, 5 and 6, a
// controller and a program change at the start of every bar. The velocity of a note of
// channel 0 is its beat + 1, so its place can be read from it.
std::vector<SongTimeline> thirtyBars()
{
    SongTimeline part, band;
    for (int beat = 0; beat < 120; beat++) {
        const int tick = beat * 96;
        part.note(tick, 0, 60 + beat % 12, 48, beat + 1);
        band.note(tick, 5, 40 + beat % 40, 90);
        band.note(tick, 6, 50 + beat % 2 * 2, 40);
        if (beat % 4 == 0) {
            band.control(tick, 5, 11, beat / 4);
            band.program(tick, 6, 10 + beat / 4);
        }
    }
    return {conductorTrack(), part, band};
}

TEST_F(SongTest, TitleIsTheFirstTrackNameOrTheFileName)
{
    QDir(rig.folder()).mkpath(QStringLiteral("book"));
    SongTimeline named = conductorTrack();
    named.name("Tune");
    SongTimeline part;
    part.note(0, 0, 60, 96);
    open({named, part}, QStringLiteral("book/tune.mid"));
    EXPECT_EQ(song.songTitle().toStdString(), "Tune");

    open({conductorTrack(), part}, QStringLiteral("book/tune.mid"));
    EXPECT_EQ(song.songTitle().toStdString(), "tune.mid");
}

TEST_F(SongTest, AnUnreadableFileIsAnEmptySongThatEndsAtOnce)
{
    SongTimeline part;
    part.note(0, 0, 60, 96);
    open({conductorTrack(), part});
    rig.tick();

    const QString path = QStringLiteral("C:\\music\\book\\tune.mid");
    song.openSong(path);
    EXPECT_EQ(song.songTitle(), path); // no "/" to cut at
    EXPECT_TRUE(song.takeEventBits() & EVENT_STOPPED);
    song.trackList()->refresh();
    EXPECT_TRUE(song.trackList()->partLabels().isEmpty());

    song.setPlaying(true);
    rig.run(100);
    EXPECT_FALSE(song.isPlaying());
    EXPECT_TRUE(rig.bitsSeen() & EVENT_STOPPED);
    EXPECT_TRUE(rig.sentOfType(MSG_NOTE_ON).empty());
}

TEST_F(SongTest, OpeningSurveysTheWholeSongAndStopsAtBarZero)
{
    std::vector<SongTimeline> tracks = thirtyBars();
    tracks[0].timeSignature(960, 3, 2); // a change later on does not count for the rewind
    open(tracks);
    EXPECT_FALSE(song.isPlaying());
    EXPECT_EQ(song.barNumber(), 0);
    EXPECT_EQ(song.startBar(), 0.0);
    EXPECT_EQ(song.repeatBars(), 0.0);
    int numerator = 0, denominator = 0;
    song.timeSignature(&numerator, &denominator);
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);
    const QStringList labels = song.trackList()->partLabels();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[2].toStdString(), "7 Grand Piano"); // its first program change came after its note
}

TEST_F(SongTest, TheSynthesizerHoldsTheOpenSongsPresetsAndThePianistsSounds)
{
    auto p = [](int bank, int program) { return CSynthPresets::preset(bank, program); };
    CMidiDeviceSynth &synth = *song.synthDevice();
    synth.setAudioDrivers({});
    ASSERT_TRUE(synth.open());
    ASSERT_TRUE(synth.waitUntilReady(60000)) << "no General MIDI SoundFont";
    song.setPianistSounds(0, 6, false);

    SongTimeline band;
    band.note(0, 0, 60, 96).program(0, 5, 48).note(0, 5, 64, 96).note(96, 9, 36, 24);
    band.program(960, 5, 32).note(960, 5, 40, 96); // an instrument met late in the song
    open({conductorTrack(), band});
    EXPECT_EQ(synth.heldPresets(), (std::vector<int>{p(0, 0), p(0, 6), p(0, 32), p(0, 48), p(128, 0)}));

    SongTimeline guitar;
    guitar.program(0, 2, 24).note(0, 2, 60, 96);
    open({conductorTrack(), guitar});
    EXPECT_EQ(synth.heldPresets(), (std::vector<int>{p(0, 0), p(0, 6), p(0, 24)}));

    song.setPianistSounds(40, -1, false);
    EXPECT_EQ(synth.heldPresets(), (std::vector<int>{p(0, 24), p(0, 40)}));

    // The metronome's kit, from the step after it is switched on until it is off again.
    song.metronome().setEnabled(true);
    song.step(0);
    EXPECT_EQ(synth.heldPresets(), (std::vector<int>{p(0, 24), p(0, 40), p(128, 0)}));
    song.metronome().setEnabled(false);
    song.step(0);
    EXPECT_EQ(synth.heldPresets(), (std::vector<int>{p(0, 24), p(0, 40)}));
}

TEST_F(SongTest, StartBarTwentyIsReachedInOneTickSendingOnlyControlsOnTheWay)
{
    open(thirtyBars());
    song.chooseMode(MODE_LISTEN);
    song.setStartBar(20);
    song.restartPlaying();
    const int from = rig.sentCount();
    rig.tick();
    EXPECT_GE(song.barPosition(), 20.0);
    EXPECT_LT(song.barPosition(), 20.05);
    // On the way only controls; the notes of bar 20 itself may follow in the same tick.
    int programs = 0, controls = 0;
    bool arrived = false;
    for (int i = from; i < rig.sentCount(); i++) {
        const CMidiMessage &m = rig.sent()[i].message;
        if (m.type() == MSG_NOTE_ON && m.channel() == 0) {
            EXPECT_EQ(m.velocity(), 81);
            arrived = true;
        } else if (!arrived) {
            EXPECT_TRUE(m.type() == MSG_PROGRAM_CHANGE || m.type() == MSG_CONTROL_CHANGE) << m.type();
        }
        programs += m.type() == MSG_PROGRAM_CHANGE && m.channel() == 6;
        controls += m.type() == MSG_CONTROL_CHANGE && m.data1() == 11;
    }
    EXPECT_EQ(programs, 21); // bars 0 to 20
    EXPECT_EQ(controls, 21);

    // Then the music goes on from bar 20.
    const int played = rig.sentCount();
    rig.run(1100);
    int partNotes = 0;
    for (const SentMessage &sent : rig.sentOfType(MSG_NOTE_ON, played)) {
        if (sent.message.channel() == 0) {
            EXPECT_GE(sent.message.velocity(), 81);
            partNotes++;
        }
    }
    EXPECT_GE(partNotes, 2);
}

// Fault mended: the whole way to the start bar was played within one tick, for seconds in
// a long song. A tick now gives it a share of a frame; with no share at all, one jump per
// tick, the way is the same as in one tick, only spread over ticks.
TEST_F(SongTest, AFastForwardSpreadOverTicksArrivesAsInOne)
{
    open(thirtyBars());
    for (const int mode : {MODE_LISTEN, MODE_FOLLOW}) {
        std::vector<std::vector<int>> sent[2];
        int wanted[2] = {};
        int ticks[2] = {};
        for (const int budget : {INT_MAX, 0}) {
            const int run = budget == 0;
            song.setFastForwardBudget(budget);
            song.chooseMode(mode);
            song.setStartBar(20);
            song.restartPlaying();
            const int from = rig.sentCount();
            while (song.barPosition() < 20.0 && ticks[run] < 1000) {
                rig.tick();
                ticks[run]++;
                ASSERT_TRUE(song.isPlaying()) << mode;
            }
            EXPECT_LT(song.barPosition(), 20.05) << mode;
            rig.run(100); // the notes of bar 20 itself
            for (int i = from; i < rig.sentCount(); i++) {
                const CMidiMessage &m = rig.sent()[i].message;
                sent[run].push_back({m.type(), m.channel(), m.data1(), m.data2()});
            }
            wanted[run] = song.wantedChord().length() > 0 ? song.wantedChord().noteAt(0).pitch : -1;
        }
        EXPECT_GT(ticks[1], 1) << mode;
        EXPECT_EQ(sent[1], sent[0]) << mode;
        EXPECT_EQ(wanted[1], wanted[0]) << mode;
    }
}

TEST_F(SongTest, StartBarInFollowYouPassesTheChordsOnTheWay)
{
    open(thirtyBars());
    song.chooseMode(MODE_FOLLOW);
    song.setStartBar(20);
    song.restartPlaying();
    rig.tick();
    EXPECT_GE(song.barPosition(), 20.0);
    EXPECT_NE(song.followState(), 2);
    // The wanted chord is the one at bar 20.
    ASSERT_EQ(song.wantedChord().length(), 1);
    EXPECT_EQ(song.wantedChord().noteAt(0).pitch, 60 + 80 % 12);
    ASSERT_TRUE(rig.runUntil([this] { return song.followState() == 2; }, 1000));
    EXPECT_EQ(song.wantedChord().noteAt(0).pitch, 60 + 80 % 12);
}

TEST_F(SongTest, RepeatedBarsRaiseTheLoopEndAndRestartFromTheStartBar)
{
    open(thirtyBars());
    song.chooseMode(MODE_LISTEN);
    song.setStartBar(2);
    song.setRepeatBars(2);
    song.restartPlaying();
    rig.tick();
    const int start = rig.now();
    ASSERT_TRUE(rig.runUntil([this] { return rig.bitsSeen() & EVENT_LOOP_END; }, 10000));
    // Two bars of four quarters of 500 ms.
    EXPECT_GE(rig.now() - start, 4000 - 24);
    EXPECT_LE(rig.now() - start, 4000 + 24);
    EXPECT_GE(song.barPosition(), 4.0);

    song.restartPlaying(); // what the view does at the loop end
    rig.clearBitsSeen();
    rig.tick();
    EXPECT_GE(song.barPosition(), 2.0);
    EXPECT_LT(song.barPosition(), 2.05);
    ASSERT_TRUE(rig.runUntil([this] { return rig.bitsSeen() & EVENT_LOOP_END; }, 10000));
}

TEST_F(SongTest, ChoosingAnotherPartFollowsThatChannel)
{
    SongTimeline part;
    part.chord(192, 0, {60, 64, 67}, 48);
    SongTimeline band;
    band.note(288, 5, 48, 48).note(300, 5, 50, 48);
    open({conductorTrack(), part, band});
    song.chooseMode(MODE_FOLLOW);
    song.setPlaying(true);
    rig.run(50); // read ahead with the old part
    song.choosePartChannel(5);
    EXPECT_EQ(rig.score().activeChannel(), 5);
    ASSERT_TRUE(rig.runUntil([this] { return song.followState() == 2; }, 3000));
    EXPECT_GT(noteOnAt(0, 60), 0); // no longer the pianist's: it was played
    EXPECT_EQ(song.wantedChord().length(), 1);
    EXPECT_EQ(song.wantedChord().noteAt(0).pitch, 48);
}

TEST_F(SongTest, RewindStartsAgainFromTheTop)
{
    open(thirtyBars());
    song.chooseMode(MODE_LISTEN);
    song.setPlaying(true);
    rig.run(3000);
    ASSERT_GT(song.barNumber(), 0);
    song.takeEventBits();
    song.rewind();
    EXPECT_TRUE(song.takeEventBits() & EVENT_REDRAW);
    EXPECT_EQ(song.barNumber(), 0);
    const int from = rig.sentCount();
    rig.run(100);
    EXPECT_GE(noteOnAt(0, 60, from), 0);
}

TEST_F(SongTest, TheComputerKeyboardPlaysLikeTheMidiInput)
{
    SongTimeline part;
    part.chord(192, 0, {60, 64, 67}, 48);
    SongTimeline band;
    band.note(192, 5, 48, 48);
    open({conductorTrack(), part, band});
    song.chooseMode(MODE_FOLLOW);
    song.setPlaying(true);
    ASSERT_TRUE(rig.runUntil([this] { return song.followState() == 2; }, 3000));

    EXPECT_TRUE(song.pcKeyEvent('x', true)); // middle C
    EXPECT_GE(noteOnAt(1, 60), 0);
    EXPECT_EQ(song.followState(), 2);
    EXPECT_FALSE(song.pcKeyEvent('X', true));
    EXPECT_TRUE(song.pcKeyEvent('\t', true)); // the whole wanted chord
    EXPECT_NE(song.followState(), 2);
    EXPECT_GE(noteOnAt(5, 48), 0);
    EXPECT_TRUE(song.pcKeyEvent('\t', false));
    EXPECT_TRUE(song.pcKeyEvent('x', false));
    EXPECT_EQ(rig.song().heldKeys().count(), 0);
}

TEST_F(SongTest, ATickAllocatesNothing)
{
    // A dense two-hand part and a full band, with the pianist playing every chord.
    SongTimeline part, band;
    pianistPart().reset();
    for (int chan = 4; chan < 16; chan++)
        band.program(0, chan, 48); // strings: the piano is the part alone
    for (int beat = 0; beat < 64; beat++) {
        const int tick = beat * 96 + 96;
        part.chord(tick, 2, {48 + beat % 12, 52 + beat % 12}, 90);
        part.chord(tick, 3, {60 + beat % 12, 64 + beat % 12, 67 + beat % 12}, 90);
        for (int chan = 4; chan < 16; chan++)
            band.note(tick, chan, 40 + chan, 48).control(tick + 10, chan, 11, beat % 128);
    }
    open({conductorTrack(), part, band});
    ASSERT_TRUE(song.trackList()->isPianoPartConvention());
    song.chooseMode(MODE_FOLLOW);
    song.setPlaying(true);
    rig.output().setCountOnly(true);
    rig.run(100); // the first ticks may open what the logging uses

    long ticks = 0;
    countAllocations = true;
    for (int i = 0; i < 3000 && song.isPlaying(); i++) {
        rig.tick();
        ticks++;
        if (song.followState() == 2) { // played on the MIDI keyboard, read by the next tick
            const CNoteChord chord = song.wantedChord();
            for (int n = 0; n < chord.length(); n++)
                rig.keyDown(chord.noteAt(n).pitch);
            for (int n = 0; n < chord.length(); n++)
                rig.keyUp(chord.noteAt(n).pitch);
        }
    }
    countAllocations = false;
    EXPECT_GT(ticks, 500);
    EXPECT_EQ(allocations.load(), 0);
}

} // namespace

// Fault mended: a note exactly on the line of the end bar could sound as the passage
// started again, for some starts, lengths and tempos: the way to the end bar was
// measured through the bar position's floating point, which came out a unit short.
TEST_F(SongTest, ANoteOnTheEndBarsLineNeverSoundsAtTheRestart)
{
    struct Case
    {
        int mode;
        int tempo;
        int stepMs;
    };
    const Case kinds[] = {
        {MODE_LISTEN, 500000, 12}, {MODE_LISTEN, 500000, 5},     {MODE_LISTEN, 461538, 13},
        {MODE_LISTEN, 600000, 1},  {MODE_PLAY_ALONG, 500000, 5}, {MODE_PLAY_ALONG, 428571, 12},
    };
    for (const Case &kind : kinds) {
        for (int start = 0; start < 3; start++) {
            for (int length = 1; length <= 3; length++) {
                SCOPED_TRACE(testing::Message()
                             << "mode " << kind.mode << ", tempo " << kind.tempo << ", steps of "
                             << kind.stepMs << " ms, bars " << start << " + " << length);
                ScoredSongTestRig loopRig;
                SongTimeline conductor;
                conductor.tempo(0, kind.tempo).timeSignature(0, 4, 2);
                // A pitch of its own on every beat of the band.
                SongTimeline part, band;
                for (int beat = 0; beat < 32; beat++) {
                    part.note(beat * 96, 0, 60 + beat % 12, 80);
                    band.note(beat * 96, 5, 30 + beat, 80);
                }
                SmfBuilder smf(96);
                conductor.writeTo(smf.addTrack());
                part.writeTo(smf.addTrack());
                band.writeTo(smf.addTrack());
                loopRig.open(smf);
                CSong &loopSong = loopRig.song();
                loopSong.chooseMode(kind.mode);
                loopSong.setStartBar(start);
                loopSong.setRepeatBars(length);
                loopRig.run(48);
                loopSong.restartPlaying();
                // Three whole passes, and into the fourth.
                int passes = 1;
                int fourthAt = -1;
                while (fourthAt < 0 || loopRig.now() < fourthAt + 300) {
                    if (loopRig.tick(kind.stepMs) & EVENT_LOOP_END) {
                        loopSong.repeatLoop();
                        if (++passes == 4)
                            fourthAt = loopRig.now();
                    }
                    ASSERT_LT(loopRig.now(), 60000);
                }
                int firstNotes = 0, endNotes = 0;
                for (const SentMessage &sent : loopRig.sentOfType(MSG_NOTE_ON)) {
                    if (sent.message.channel() != 5)
                        continue;
                    firstNotes += sent.message.note() == 30 + start * 4;
                    endNotes += sent.message.note() == 30 + (start + length) * 4;
                }
                EXPECT_EQ(firstNotes, passes) << "the passage's first note, once a pass";
                EXPECT_EQ(endNotes, 0);
            }
        }
    }
}
