// SPDX-License-Identifier: GPL-3.0-or-later
// The practice aids by what reaches the output of a song played in simulated time: the
// metronome's clicks at the beat times, the count-in bar before the music and before each
// repetition of the repeated bars, and the speed-up after good repetitions.
#include "Chord.h"
#include "Conductor.h"
#include "Metronome.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "SongTestRig.h"
#include "SpeedUp.h"
#include "StavePlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int STEP_MS = 12; // the view's timer: clicks go out on its ticks

struct StartValues
{
    StartValues()
    {
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
        CConductor::setFollowTempo(true);
    }
};

bool isClick(const CMidiMessage &m)
{
    return m.type() == MSG_NOTE_ON && m.channel() == CMetronome::CHANNEL &&
           (m.note() == CMetronome::ACCENT_NOTE || m.note() == CMetronome::BEAT_NOTE);
}

// A part of rising quarter notes on channel 0, one a beat.
SongTimeline risingQuarters(int count)
{
    SongTimeline part;
    for (int beat = 0; beat < count; beat++)
        part.note(beat * 96, 0, 60 + beat, 48);
    return part;
}

class MetronomeTest : public ::testing::Test
{
protected:
    // A conductor track with tempo and time signature, and a part on channel 0.
    void open(int tempo, int numerator, int denominatorPower, const SongTimeline &part)
    {
        SongTimeline conductor;
        conductor.tempo(0, tempo).timeSignature(0, numerator, denominatorPower);
        SmfBuilder smf(96);
        conductor.writeTo(smf.addTrack());
        part.writeTo(smf.addTrack());
        rig.open(smf);
    }

    std::vector<SentMessage> clicks(int from = 0) const { return rig.sentWhere(isClick, from); }

    // Ticks for ms, restarting the passage at each end of the repeated bars as the view does.
    void play(int ms)
    {
        const int end = rig.now() + ms;
        while (rig.now() < end) {
            if (rig.tick(STEP_MS) & EVENT_LOOP_END)
                song.repeatLoop();
        }
    }

    StartValues startValues;
    SongTestRig rig;
    CSong &song = rig.song();
};

struct BeatCase
{
    const char *name;
    int tempo; // microseconds per quarter note
    int numerator;
    int denominatorPower;
    float speed;
};

class MetronomeBeats : public MetronomeTest, public ::testing::WithParamInterface<BeatCase>
{};

TEST_P(MetronomeBeats, ClicksAtTheBeatTimesWithTheFirstBeatAccented)
{
    const BeatCase &c = GetParam();
    SongTimeline part;
    part.note(0, 0, 60, 96 * 16);
    open(c.tempo, c.numerator, c.denominatorPower, part);
    song.chooseMode(MODE_LISTEN);
    song.setSpeedFactor(c.speed);
    song.metronome().setEnabled(true);
    song.setPlaying(true);
    // A quarter lasts the tempo at speed 1; a beat is one of the denominator.
    const double beatMs = c.tempo / 1000.0 * 4 / (1 << c.denominatorPower) / c.speed;
    const int beats = 2 * c.numerator + 1;
    play(static_cast<int>(beats * beatMs) + 100);

    const std::vector<SentMessage> sent = clicks();
    ASSERT_GE(sent.size(), static_cast<size_t>(beats));
    // The first tick still ran at the tempo before the tempo message: times count from the
    // second click on, and each lies within one tick of its beat.
    for (int k = 1; k < beats; k++) {
        const double expected = sent[1].ms + (k - 1) * beatMs;
        EXPECT_NEAR(sent[k].ms, expected, STEP_MS) << "beat " << k;
    }
    for (int k = 0; k < beats; k++) {
        const int note = k % c.numerator == 0 ? CMetronome::ACCENT_NOTE : CMetronome::BEAT_NOTE;
        EXPECT_EQ(sent[k].message.note(), note) << "beat " << k;
    }
    // Every click ends before the next one starts.
    std::vector<int> sounding;
    for (const SentMessage &s : rig.sent()) {
        const CMidiMessage &m = s.message;
        if (m.channel() != CMetronome::CHANNEL)
            continue;
        if (isClick(m)) {
            EXPECT_TRUE(sounding.empty()) << "click at " << s.ms << " while one sounds";
            sounding.push_back(m.note());
        } else if (m.type() == MSG_NOTE_OFF && !sounding.empty() && sounding.back() == m.note()) {
            sounding.pop_back();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Metronome, MetronomeBeats,
                         ::testing::Values(BeatCase{"FourFour", 500000, 4, 2, 1.0f},
                                           BeatCase{"ThreeFour", 500000, 3, 2, 1.0f},
                                           BeatCase{"SixEight", 500000, 6, 3, 1.0f},
                                           BeatCase{"FourFourSlowTempo", 800000, 4, 2, 1.0f},
                                           BeatCase{"ThreeFourSlowTempo", 800000, 3, 2, 1.0f},
                                           BeatCase{"SixEightSlowTempo", 800000, 6, 3, 1.0f},
                                           BeatCase{"FourFourHalfSpeed", 500000, 4, 2, 0.5f},
                                           BeatCase{"SixEightHalfSpeed", 500000, 6, 3, 0.5f}),
                         [](const ::testing::TestParamInfo<BeatCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(MetronomeTest, OffByDefaultAndSilentWhenSwitchedOff)
{
    SongTimeline part;
    part.note(0, 0, 60, 96 * 8);
    open(500000, 4, 2, part);
    song.chooseMode(MODE_LISTEN);
    song.setPlaying(true);
    play(2000);
    EXPECT_TRUE(clicks().empty());

    song.metronome().setEnabled(true);
    play(1000);
    ASSERT_FALSE(clicks().empty());
    song.metronome().setEnabled(false);
    const int before = rig.sentCount();
    play(1000);
    EXPECT_TRUE(clicks(before).empty());
}

TEST_F(MetronomeTest, ClicksGoOutWithTheMusicAlsoWithTheLatencyFix)
{
    open(500000, 4, 2, risingQuarters(12));
    song.chooseMode(MODE_LISTEN);
    song.setOutputLatency(150);
    song.metronome().setEnabled(true);
    song.setPlaying(true);
    play(5000);

    const std::vector<SentMessage> sent = clicks();
    const std::vector<SentMessage> notes =
        rig.sentWhere([](const CMidiMessage &m) { return m.type() == MSG_NOTE_ON && m.channel() == 0; });
    ASSERT_GE(sent.size(), 10u);
    ASSERT_GE(notes.size(), 10u);
    // From the third beat on the music runs 150 ms early; each click goes out with its beat's note.
    for (int k = 2; k < 10; k++) {
        EXPECT_NEAR(sent[k].ms, notes[k].ms, STEP_MS) << "beat " << k;
        EXPECT_EQ(sent[k].message.note(), k % 4 == 0 ? CMetronome::ACCENT_NOTE : CMetronome::BEAT_NOTE);
    }
}

TEST_F(MetronomeTest, WaitsWithTheMusicInFollowYou)
{
    SongTimeline part;
    part.note(384, 0, 60, 96).note(768, 0, 62, 96);
    open(500000, 4, 2, part);
    song.chooseMode(MODE_FOLLOW);
    song.metronome().setEnabled(true);
    song.setPlaying(true);
    ASSERT_TRUE(rig.runUntil([this] { return song.followState() == 2; }, 5000));
    // Bar 1 begins at the chord: its accented click is the last before the wait.
    play(3 * STEP_MS);
    const int waitingFrom = rig.sentCount();
    const int clicksBefore = static_cast<int>(clicks().size());
    EXPECT_GE(clicksBefore, 4);
    play(3000);
    EXPECT_EQ(song.followState(), 2);
    EXPECT_TRUE(clicks(waitingFrom).empty()) << "clicks while the music waits";

    rig.press(60);
    rig.release(60);
    play(1000);
    EXPECT_GE(static_cast<int>(clicks(waitingFrom).size()), 1) << "the clicks go on with the music";
}

TEST_F(MetronomeTest, CountInPlaysOneBarBeforeTheFirstNote)
{
    SongTimeline part;
    part.note(0, 0, 60, 96).note(96, 0, 62, 96);
    open(500000, 3, 2, part);
    song.chooseMode(MODE_LISTEN);
    song.metronome().setCountInEnabled(true);
    song.setPlaying(true);
    play(3000);

    const std::vector<SentMessage> sent = clicks();
    const std::vector<SentMessage> notes =
        rig.sentWhere([](const CMidiMessage &m) { return m.type() == MSG_NOTE_ON && m.channel() == 0; });
    ASSERT_EQ(sent.size(), 3u) << "one bar of 3/4, and no clicks with the metronome off";
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(sent[0].message.note(), CMetronome::ACCENT_NOTE);
    EXPECT_EQ(sent[1].message.note(), CMetronome::BEAT_NOTE);
    EXPECT_EQ(sent[2].message.note(), CMetronome::BEAT_NOTE);
    // The count-in runs at the song's tempo from its first click: 500 ms a beat.
    EXPECT_NEAR(sent[1].ms - sent[0].ms, 500, STEP_MS);
    EXPECT_NEAR(sent[2].ms - sent[1].ms, 500, STEP_MS);
    EXPECT_NEAR(notes[0].ms - sent[0].ms, 3 * 500, STEP_MS) << "the first note a bar after the first click";
}

TEST_F(MetronomeTest, InFollowYouTheCountInComesBeforeTheWaitForTheFirstChord)
{
    SongTimeline part;
    part.note(0, 0, 60, 96).note(96, 0, 62, 96);
    SongTimeline conductor;
    conductor.tempo(0, 500000).timeSignature(0, 4, 2);
    SmfBuilder smf(96);
    conductor.writeTo(smf.addTrack());
    part.writeTo(smf.addTrack());
    rig.open(smf);
    song.chooseMode(MODE_FOLLOW);
    song.metronome().setCountInEnabled(true);
    song.setPlaying(true);
    ASSERT_TRUE(rig.runUntil([this] { return song.followState() == 2; }, 5000));
    const std::vector<SentMessage> sent = clicks();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_GE(rig.now(), sent[0].ms + 4 * 500 - STEP_MS) << "the wait begins after the count-in bar";
}

TEST_F(MetronomeTest, CountInBeforeEachRepetitionAndTheMetronomeGoesOnAfterIt)
{
    open(500000, 4, 2, risingQuarters(16));
    song.chooseMode(MODE_LISTEN);
    song.setStartBar(1);
    song.setRepeatBars(1);
    song.metronome().setCountInEnabled(true);
    song.metronome().setEnabled(true);
    song.setPlaying(true);
    play(6500);

    // Bar 1 begins with note 64; before each time it sounds, four count-in clicks, and the
    // metronome's own accented click with it.
    const std::vector<SentMessage> starts = rig.sentWhere(
        [](const CMidiMessage &m) { return m.type() == MSG_NOTE_ON && m.channel() == 0 && m.note() == 64; });
    ASSERT_GE(starts.size(), 2u);
    int from = 0;
    for (const SentMessage &start : starts) {
        std::vector<SentMessage> before;
        for (const SentMessage &click : clicks(from))
            if (click.ms < start.ms)
                before.push_back(click);
        ASSERT_GE(before.size(), 4u);
        const size_t n = before.size();
        EXPECT_EQ(before[n - 4].message.note(), CMetronome::ACCENT_NOTE);
        EXPECT_NEAR(start.ms - before[n - 4].ms, 4 * 500, STEP_MS);
        while (from < rig.sentCount() && rig.sent()[from].ms <= start.ms)
            from++;
    }
    EXPECT_EQ(rig.sentWhere([](const CMidiMessage &m) {
                     return m.type() == MSG_NOTE_ON && m.channel() == 0 && m.note() < 64;
                 })
                  .size(),
              0u)
        << "nothing of bar 0 plays";
}

TEST_F(MetronomeTest, StoppingEndsTheClickAndTheCountIn)
{
    SongTimeline part;
    part.note(0, 0, 60, 96 * 8);
    open(500000, 4, 2, part);
    song.chooseMode(MODE_LISTEN);
    song.metronome().setCountInEnabled(true);
    song.setPlaying(true);
    rig.tick(STEP_MS);
    ASSERT_EQ(clicks().size(), 1u);
    song.setPlaying(false);
    const int ons =
        static_cast<int>(rig.sentWhere([](const CMidiMessage &m) {
                                return m.type() == MSG_NOTE_ON && m.channel() == CMetronome::CHANNEL;
                            })
                             .size());
    const int offs =
        static_cast<int>(rig.sentWhere([](const CMidiMessage &m) {
                                return m.type() == MSG_NOTE_OFF && m.channel() == CMetronome::CHANNEL;
                            })
                             .size());
    EXPECT_EQ(ons, offs);
    play(3000);
    EXPECT_EQ(clicks().size(), 1u);
}

// A loop of one bar of four chords, played in "Follow you" by a pianist who plays every
// chord the moment the music waits for it, or (bad) lets it wait a second first.
class SpeedUpTest : public MetronomeTest
{
protected:
    void SetUp() override
    {
        SongTimeline part;
        for (int beat = 0; beat < 16; beat++)
            part.note(beat * 96, 0, 60 + beat % 4, 48);
        open(500000, 4, 2, part);
        song.chooseMode(MODE_FOLLOW);
        song.setStartBar(1);
        song.setRepeatBars(1);
        song.speedUp().setEnabled(true);
        song.setSpeedFactor(0.6f);
        song.setPlaying(true);
    }

    // Plays until the passage has restarted once; false when it did not get there.
    bool playRepetition(bool good)
    {
        for (int tick = 0; tick < 2000; tick++) {
            const int bits = rig.tick(STEP_MS);
            if (bits & EVENT_LOOP_END) {
                song.repeatLoop();
                return true;
            }
            if (song.followState() == 2) {
                if (!good)
                    rig.run(1000);
                const CNoteChord chord = song.wantedChord();
                for (int i = 0; i < chord.length(); i++)
                    rig.press(chord.noteAt(i).pitch);
                for (int i = 0; i < chord.length(); i++)
                    rig.release(chord.noteAt(i).pitch);
            }
        }
        return false;
    }
    int speedPercent() { return qRound(song.speedFactor() * 100); }
};

TEST_F(SpeedUpTest, ThreeGoodRepetitionsRaiseTheSpeedByFive)
{
    ASSERT_TRUE(playRepetition(true));
    ASSERT_TRUE(playRepetition(true));
    EXPECT_EQ(speedPercent(), 60);
    ASSERT_TRUE(playRepetition(true));
    EXPECT_EQ(speedPercent(), 65);
}

TEST_F(SpeedUpTest, ABadRepetitionDoesNotAndCountsAgainFromIt)
{
    ASSERT_TRUE(playRepetition(true));
    ASSERT_TRUE(playRepetition(true));
    ASSERT_TRUE(playRepetition(false));
    EXPECT_EQ(speedPercent(), 60);
    ASSERT_TRUE(playRepetition(true));
    ASSERT_TRUE(playRepetition(true));
    EXPECT_EQ(speedPercent(), 60);
    ASSERT_TRUE(playRepetition(true));
    EXPECT_EQ(speedPercent(), 65);
}

TEST_F(SpeedUpTest, OffItNeverChangesTheSpeed)
{
    song.speedUp().setEnabled(false);
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(playRepetition(true));
    EXPECT_EQ(speedPercent(), 60);
}

struct SpeedUpCase
{
    int right;
    int missed;
    int speed;
    int expected; // after the chosen number of such repetitions
};

TEST(SpeedUp, RisesAfterTheChosenNumberOfGoodRepetitionsUpToTheFullSpeed)
{
    const SpeedUpCase cases[] = {
        {10, 1, 50, 55},   // 10 of 11 right is above 90 %
        {9, 1, 50, 55},    // exactly 90 %
        {8, 1, 50, 50},    // below
        {0, 0, 50, 50},    // nothing played is not good
        {10, 0, 98, 100},  // held at 100
        {10, 0, 100, 100}, // at 100 it stays
        {10, 0, 150, 150}, // above 100 it is not lowered
    };
    for (const SpeedUpCase &c : cases) {
        CSpeedUp speedUp;
        speedUp.setEnabled(true);
        EXPECT_EQ(speedUp.repetitions(), 3);
        int speed = c.speed;
        for (int i = 0; i < 3; i++)
            speed = speedUp.repetitionEnded(c.right, c.missed, speed);
        EXPECT_EQ(speed, c.expected) << c.right << " right, " << c.missed << " missed at " << c.speed;
    }
    CSpeedUp once;
    once.setEnabled(true);
    once.setRepetitions(0);
    EXPECT_EQ(once.repetitions(), 1);
    EXPECT_EQ(once.repetitionEnded(5, 0, 70), 75);
}

} // namespace

// Faults mended: at each end of the repeated bars the accented click sounded twice, once
// for the end bar's first beat and once for the count-in of the restart, so a pianist
// counting the clicks came in a beat early; and a first pass started with the play button
// (not from the start) in a song that does not begin on its first beat was judged against
// chord times off by that much, every note wrong. Now each pass has one count-in bar and
// one click a beat, and a pianist who strikes each note on its click is judged alike in
// every pass.
struct PassCase
{
    const char *name;
    bool fromStart;   // the play-from-start button, else the play button
    int firstBeat;    // the part's first note
    int playedBefore; // ms played and stopped before the passage is chosen
};

class MetronomePasses : public MetronomeTest, public ::testing::WithParamInterface<PassCase>
{};

TEST_P(MetronomePasses, EachPassHasOneCountInAndIsJudgedAlike)
{
    const PassCase &c = GetParam();
    SongTimeline part;
    for (int beat = c.firstBeat; beat < 24; beat++)
        part.note(beat * 96, 0, 60 + beat, 48);
    open(500000, 4, 2, part);
    song.chooseMode(MODE_PLAY_ALONG);
    rig.run(48);
    if (c.playedBefore > 0) {
        song.setPlaying(true);
        rig.run(c.playedBefore);
        song.setPlaying(false);
    }
    // Chosen while stopped, as the bar ruler does.
    song.setStartBar(1);
    song.setRepeatBars(2);
    song.metronome().setCountInEnabled(true);
    song.metronome().setEnabled(true);
    if (c.fromStart)
        song.restartPlaying();
    else
        song.setPlaying(true);

    // The pianist counts: four clicks in, then eight notes, 20 ms after their clicks.
    const int PASS_CLICKS = 12;
    int clicksHeard = 0;
    int pending = -1; // note to strike
    int strikeAt = 0;
    int held = -1;
    int passes = 1;
    std::vector<int> passStarts{0};
    int from = 0;
    while (passes <= 4) {
        if (rig.tick(STEP_MS) & EVENT_LOOP_END) {
            song.repeatLoop();
            passes++;
            passStarts.push_back(rig.sentCount());
        }
        for (; from < rig.sentCount(); from++) {
            if (!isClick(rig.sent()[from].message))
                continue;
            const int k = clicksHeard++ % PASS_CLICKS;
            if (k >= 4) {
                pending = 64 + (k - 4); // bar 1 begins with the fifth note, 64
                strikeAt = rig.sent()[from].ms + 20;
            }
        }
        if (pending >= 0 && rig.now() >= strikeAt) {
            if (held >= 0)
                rig.keyUp(held);
            rig.keyDown(pending);
            rig.tick(0);
            held = pending;
            pending = -1;
        }
        ASSERT_LT(rig.now(), 60000);
    }

    for (int pass = 0; pass < 3; pass++) {
        SCOPED_TRACE(testing::Message() << "pass " << pass + 1);
        int right = 0, wrong = 0, accents = 0, beats = 0;
        for (int i = passStarts[pass]; i < passStarts[pass + 1]; i++) {
            const CMidiMessage &m = rig.sent()[i].message;
            if (m.type() != MSG_NOTE_ON)
                continue;
            right += m.channel() == song.rightChannel();
            wrong += m.channel() == song.wrongChannel();
            if (isClick(m)) {
                accents += m.note() == CMetronome::ACCENT_NOTE;
                beats += m.note() == CMetronome::BEAT_NOTE;
            }
        }
        EXPECT_EQ(right, 8);
        EXPECT_EQ(wrong, 0);
        // The count-in's bar and the two bars of the passage, one accent each.
        EXPECT_EQ(accents, 3);
        EXPECT_EQ(beats, 9);
    }
}

INSTANTIATE_TEST_SUITE_P(Metronome, MetronomePasses,
                         ::testing::Values(PassCase{"FromStart", true, 0, 0},
                                           PassCase{"PlayButton", false, 0, 0},
                                           PassCase{"FromStartAfterARest", true, 1, 0},
                                           PassCase{"PlayButtonAfterARest", false, 1, 0},
                                           PassCase{"PlayButtonAfterPlayingABeat", false, 0, 700},
                                           PassCase{"PlayButtonAfterPlayingARestAndABeat", false, 1, 1100}),
                         [](const ::testing::TestParamInfo<PassCase> &info) {
                             return std::string(info.param.name);
                         });
