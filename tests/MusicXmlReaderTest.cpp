// SPDX-License-Identifier: GPL-3.0-or-later
// The MusicXML reader and its MIDI file: the fixtures in tests/data/musicxml (one feature
// each) read to the notes, values, staves and fingering they write, and played at their
// times by the MIDI file reader; hostile and damaged files refused with a message.
#include "MusicXmlReader.h"
#include "MusicXmlToSmf.h"
#include "MxlContainer.h"
#include "SmfFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <map>

namespace {

// Gives scores, from fixture files or built as text in the tests, to CMusicXmlReader and checks
// the CMxlScore that comes back. Several tests go on through play(), which writes the score as a
// MIDI file with MusicXmlToSmf, loads that with CSmfFile and pairs the note ons with their note
// offs. sounds() and play() both end in lists of Sound, so one expected list can check the score
// and the file. Times are in ticks and are written as multiples of the score's ticksPerQuarter. A
// refused score must come with a message and leave no notes.
QString fixture(const char *name)
{
    return QString::fromStdString(sourceDir()) + "/tests/data/musicxml/" + name;
}

CMxlScore readFixture(const char *name, CMusicXmlReader::Options options = {})
{
    CMxlScore score;
    QString error;
    // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a value.
    // After a failure the test goes on with the score as it stands.
    EXPECT_TRUE(CMusicXmlReader::readFile(fixture(name), score, error, options)) << qPrintable(error);
    return score;
}

// Sounding notes as (tick, length, note), in order.
struct Sound
{
    std::int64_t tick, length;
    int note;
    bool operator==(const Sound &o) const { return tick == o.tick && length == o.length && note == o.note; }
};
// Lets GoogleTest print readable triples when two lists differ, in place of raw bytes.
std::ostream &operator<<(std::ostream &out, const Sound &s)
{
    return out << "{" << s.tick << ", " << s.length << ", " << s.note << "}";
}

// A negative part takes the notes of all parts.
std::vector<Sound> sounds(const CMxlScore &score, int part = -1)
{
    std::vector<Sound> out;
    // Rests are left out, and so is the second note of a tie: its time is already in the first
    // note's soundLength, and its own is not above 0.
    for (const CMxlNote &n : score.notes)
        if (!n.rest && n.soundLength > 0 && (part < 0 || n.part == part))
            out.push_back({n.tick, n.soundLength, n.midiNote});
    return out;
}

// What the MIDI file reader makes of the converted score: per channel its notes as
// (tick, length, note), and the other messages by type.
struct Played
{
    // Channels count from 0 here, so key 0 is what a MIDI file calls channel 1.
    std::map<int, std::vector<Sound>> notes;
    // Each message is paired with its absolute tick.
    std::vector<std::pair<std::int64_t, CMidiMessage>> others;
    QString title;
};

Played play(const CMxlScore &score)
{
    QByteArray smf;
    QString error;
    EXPECT_TRUE(MusicXmlToSmf::write(score, smf, error)) << qPrintable(error);
    // The directory is deleted with this object, so it has to outlive the reader that works on the
    // file in it.
    QTemporaryDir dir;
    const QString path = dir.filePath("song.mid");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(smf);
    // Closing flushes the bytes to disk before the reader opens the same path.
    file.close();
    CSmfFile::setTrackLogLevel(99);
    CSmfFile reader;
    reader.load(path);
    Played played;
    played.title = reader.songTitle();
    // The reader gives the time since the message before. Summing up gives absolute ticks, so the
    // delta of each message must be added, whatever its type.
    std::int64_t now = 0;
    // The start tick of the latest note on, by channel and note.
    std::map<std::pair<int, int>, std::int64_t> on;
    // The bound ends the loop even if the end of the song never comes, so a faulty file fails the
    // test and does not hang it.
    for (int i = 0; i < 100000; i++) {
        const CMidiMessage m = reader.nextMessage();
        now += m.deltaTime();
        if (m.type() == MSG_END_OF_SONG)
            break;
        const auto key = std::make_pair(m.channel(), m.data1());
        if (m.type() == MSG_NOTE_ON && m.data2() > 0) {
            // A second note on for a key that still sounds would overwrite its start. The pairing
            // therefore relies on each note being ended before it is struck again.
            on[key] = now;
        } else if (m.type() == MSG_NOTE_OFF || m.type() == MSG_NOTE_ON) {
            // Also reached by a note on of velocity 0, which ends a note just as a note off does.
            played.notes[m.channel()].push_back({on[key], now - on[key], m.data1()});
        } else {
            played.others.emplace_back(now, m);
        }
    }
    // Notes were added when they ended, so a long note stands behind shorter ones that began
    // later. Sorting by start puts them right, and the stable sort keeps notes with the same start
    // in the order in which they ended.
    for (auto &channel : played.notes)
        std::stable_sort(channel.second.begin(), channel.second.end(),
                         [](const Sound &a, const Sound &b) { return a.tick < b.tick; });
    return played;
}

TEST(MusicXmlReader, DottedAndTiedNotesSoundAsWrittenAndKeepTheirValues)
{
    const CMxlScore score = readFixture("dotted-tied.musicxml");
    EXPECT_EQ(score.title, "Dotted and tied");
    EXPECT_EQ(score.composer, "Test Writer");
    const int q = score.ticksPerQuarter;
    // The tied E sounds once, for a half and a quarter.
    const std::vector<Sound> expected = {
        {0, 3 * q / 2, 72}, {3 * q / 2, q / 2, 74}, {2 * q, 3 * q, 76}, {6 * q, 2 * q, 78}};
    EXPECT_EQ(sounds(score), expected);

    struct Value
    {
        int numerator, denominator;
        bool rest, tieStart, tieStop;
    };
    // Values are fractions of a whole note: 3/8 is a dotted quarter. The tied E appears as two
    // notes, 1/2 and 1/4, and the rest has its own entry, so there are six values for four sounds.
    const std::vector<Value> values = {
        {3, 8, false, false, false}, {1, 8, false, false, false}, {1, 2, false, true, false},
        {1, 4, false, false, true},  {1, 4, true, false, false},  {1, 2, false, false, false},
    };
    // Fatal, because the loop below indexes both lists.
    ASSERT_EQ(score.notes.size(), values.size());
    for (std::size_t i = 0; i < values.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(score.notes[i].valueNumerator, values[i].numerator);
        EXPECT_EQ(score.notes[i].valueDenominator, values[i].denominator);
        EXPECT_EQ(score.notes[i].rest, values[i].rest);
        EXPECT_EQ(score.notes[i].tieStart, values[i].tieStart);
        EXPECT_EQ(score.notes[i].tieStop, values[i].tieStop);
    }
    // The written F sharp keeps its spelling.
    EXPECT_EQ(score.notes[5].step, 3);
    // Step 3 is F when C counts as 0, and alter 1 raises it by a semitone. That agrees with note
    // 78 above: 72 for this octave's C, 5 for F and 1 for the sharp.
    EXPECT_EQ(score.notes[5].alter, 1);

    const Played played = play(score);
    EXPECT_EQ(played.title, "Dotted and tied");
    // Fatal, because at(0) throws when the channel has no notes.
    ASSERT_EQ(played.notes.count(0), 1u); // the file's channel 1
    EXPECT_EQ(played.notes.at(0), expected);
}

TEST(MusicXmlReader, ANoteStruckAgainWhileItSoundsEndsThereFirst)
{
    // A held C in one voice, the same C struck in the other a beat later.
    const QByteArray xml =
        R"(<score-partwise><part-list><score-part id="P1"><part-name>P</part-name></score-part></part-list>)"
        R"(<part id="P1"><measure number="1"><attributes><divisions>1</divisions></attributes>)"
        R"(<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice></note>)"
        R"(<backup><duration>3</duration></backup>)"
        R"(<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><voice>2</voice></note>)"
        R"(<note><pitch><step>E</step><octave>5</octave></pitch><duration>1</duration><voice>2</voice></note>)"
        R"(</measure></part></score-partwise>)";
    // In quarters, the held C is written from 0 to 4. The backup of 3 leads back to 1, where voice
    // 2 strikes the C for one beat and then plays the E at 2.
    CMxlScore score;
    QString error;
    ASSERT_TRUE(CMusicXmlReader::readXml(xml, "restruck", score, error, {})) << qPrintable(error);
    const std::int64_t q = score.ticksPerQuarter;
    // Each note-on has its own note-off: the first C ends where it is struck again, and
    // the second sounds until the held one would have ended.
    EXPECT_EQ(play(score).notes[0], (std::vector<Sound>{{0, q, 72}, {q, 3 * q, 72}, {2 * q, q, 76}}));
}

TEST(MusicXmlReader, TripletsVoicesAndGraceNotesKeepTheirTimes)
{
    const CMxlScore triplets = readFixture("triplets.musicxml");
    const int q = triplets.ticksPerQuarter;
    EXPECT_EQ(q % 3, 0) << "a grid on which a triplet eighth is exact";
    EXPECT_EQ(sounds(triplets),
              (std::vector<Sound>{{0, q / 3, 67}, {q / 3, q / 3, 69}, {2 * q / 3, q / 3, 71}, {q, q, 72}}));
    // The written value includes the triplet: 1/8 * 2/3 = 1/12.
    EXPECT_EQ(triplets.notes[0].valueNumerator, 1);
    EXPECT_EQ(triplets.notes[0].valueDenominator, 12);

    const CMxlScore voices = readFixture("voices-backup.musicxml");
    const int v = voices.ticksPerQuarter;
    // Notes come in the order of the document, one voice after the other, so they are sorted by
    // time and then by pitch for the comparison.
    std::vector<Sound> got = sounds(voices);
    std::stable_sort(got.begin(), got.end(), [](const Sound &a, const Sound &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.note < b.note;
    });
    // Voice 2 starts again at the measure's start, with a chord, then skips two beats.
    EXPECT_EQ(got, (std::vector<Sound>{
                       {0, v, 69}, {0, v, 72}, {0, 2 * v, 76}, {2 * v, 2 * v, 74}, {3 * v, v, 71}}));
    // In this fixture the notes from 74 up belong to voice 1 and the lower ones to voice 2, so the
    // pitch tells which voice to expect.
    for (const CMxlNote &n : voices.notes)
        EXPECT_EQ(n.voice, n.midiNote >= 74 ? 1 : 2);

    const CMxlScore grace = readFixture("grace.musicxml");
    const int g = grace.ticksPerQuarter;
    ASSERT_EQ(grace.notes.size(), 3u);
    // The grace note takes its short time from before the note it leads to.
    EXPECT_TRUE(grace.notes[1].grace);
    EXPECT_EQ(grace.notes[1].midiNote, 76);
    // How short the grace note is stays open. It has to start before the main note and end exactly
    // where that begins.
    EXPECT_LT(grace.notes[1].tick, g);
    EXPECT_EQ(grace.notes[1].tick + grace.notes[1].soundLength, g);
    EXPECT_EQ(grace.notes[2].tick, g);
    // The main note keeps its full length and its place on the beat, so the grace note's time
    // comes out of the quarter before it.
    EXPECT_EQ(grace.notes[2].soundLength, g);
}

TEST(MusicXmlReader, RepeatsAndEndingsPlayInTurnOrStraight)
{
    const struct
    {
        // With repeats, measure 2 is the first ending, measure 3 the second, and measure 4 is
        // played three times. Without them, each measure sounds once in written order, both
        // endings included.
        bool repeats;
        std::vector<int> notes;
        std::vector<const char *> measures;
    } cases[] = {
        {true, {72, 74, 72, 76, 77, 77, 77, 79}, {"1", "2", "1", "3", "4", "4", "4", "5"}},
        {false, {72, 74, 76, 77, 79}, {"1", "2", "3", "4", "5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.repeats);
        CMusicXmlReader::Options options;
        options.playRepeats = c.repeats;
        const CMxlScore score = readFixture("repeats-endings.musicxml", options);
        std::vector<int> notes;
        std::int64_t expectedTick = 0;
        for (const Sound &s : sounds(score)) {
            notes.push_back(s.note);
            // All notes here are quarters, so each must begin exactly where the last one ended. A
            // gap or an overlap at a jump back would show as a wrong tick.
            EXPECT_EQ(s.tick, expectedTick);
            expectedTick += score.ticksPerQuarter;
        }
        EXPECT_EQ(notes, c.notes);
        // Fatal, because the loop below indexes both lists.
        ASSERT_EQ(score.measures.size(), c.measures.size());
        for (std::size_t i = 0; i < c.measures.size(); i++)
            EXPECT_EQ(score.measures[i].number, c.measures[i]);
    }
}

// score.measures has one entry for each time a measure is played, so the numbers in a row show the
// path through the repeats and jumps.
std::vector<QString> playedMeasures(const CMxlScore &score)
{
    std::vector<QString> numbers;
    for (const CMxlMeasure &m : score.measures)
        numbers.push_back(m.number);
    return numbers;
}

TEST(MusicXmlReader, SegnoAndCodaPlayInTurnOrStraight)
{
    // After the dal segno the repeat inside it plays once.
    CMusicXmlReader::Options options;
    // The options are left at their defaults, which play repeats and jumps.
    CMxlScore score = readFixture("segno-coda.musicxml", options);
    // Measures 2 and 3 repeat, the dal segno in 5 leads back to 2, and this time 2 and 3 sound
    // once. After 4 the path leaves for the coda at 6.
    EXPECT_EQ(playedMeasures(score),
              (std::vector<QString>{"1", "2", "3", "2", "3", "4", "5", "2", "3", "4", "6", "7"}));
    std::vector<int> notes;
    std::int64_t expectedTick = 0;
    for (const Sound &s : sounds(score)) {
        notes.push_back(s.note);
        // The ticks must run on without a break across each jump.
        EXPECT_EQ(s.tick, expectedTick);
        expectedTick += score.ticksPerQuarter;
    }
    EXPECT_EQ(notes, (std::vector<int>{72, 74, 76, 74, 76, 77, 79, 74, 76, 77, 81, 83}));

    // One option governs both: with it off, the segno and coda jumps are ignored along with the
    // repeat signs.
    options.playRepeats = false;
    score = readFixture("segno-coda.musicxml", options);
    EXPECT_EQ(playedMeasures(score), (std::vector<QString>{"1", "2", "3", "4", "5", "6", "7"}));
}

TEST(MusicXmlReader, JumpsAreTakenOnceInTheOrderTheFormatGives)
{
    // What each measure holds besides its note; the measures are numbered from 1.
    const QString fwd = R"(<barline location="left"><repeat direction="forward"/></barline>)";
    // Belongs at the right edge of a measure. Without a forward sign before it, the repeat goes
    // back to the start of the piece.
    const QString back = R"(<barline location="right"><repeat direction="backward"/></barline>)";
    // Builds one ending that starts and stops in the same measure. A single arg(n) fills both
    // places marked %1. Only a "stop" ending gets a backward repeat; "discontinue" is the last
    // ending, from which the music goes on.
    const auto ending = [](int n, const char *stop) {
        return QString(R"(<barline location="left"><ending number="%1" type="start"/></barline>)"
                       R"(<barline location="right"><ending number="%1" type="%2"/>%3</barline>)")
            .arg(n)
            .arg(stop)
            .arg(QString(stop) == "stop" ? R"(<repeat direction="backward"/>)" : "");
    };
    // The attributes go on the sound element, which is what the jumps are read from. The words are
    // just a filler.
    const auto sound = [](const char *attributes) {
        return QString(
                   R"(<direction><direction-type><words>-</words></direction-type><sound %1/></direction>)")
            .arg(attributes);
    };
    const struct
    {
        const char *what;
        // The extra XML of each measure, put in front of its note. An empty string leaves a plain
        // measure.
        std::vector<QString> measures;
        // Measure numbers in the order expected from playing.
        std::vector<QString> played;
    } cases[] = {
        {"D.C. al Fine", {"", sound("fine=\"yes\""), sound("dacapo=\"yes\"")}, {"1", "2", "3", "1", "2"}},
        {"a Fine with no jump before it", {"", sound("fine=\"yes\""), ""}, {"1", "2", "3"}},
        {"D.S. al Fine",
         {"", sound("segno=\"s\""), sound("fine=\"yes\""), sound("dalsegno=\"s\"")},
         {"1", "2", "3", "4", "2", "3"}},
        {"D.C. al Coda, the To Coda after the jump",
         {"", sound("tocoda=\"c\""), sound("dacapo=\"yes\""), sound("coda=\"c\""), ""},
         {"1", "2", "3", "1", "2", "4", "5"}},
        {"a To Coda goes to the coda of its name",
         {sound("tocoda=\"b\" time-only=\"1\""), "", sound("coda=\"a\""), sound("coda=\"b\"")},
         {"1", "4"}},
        {"D.C. over a repeat with endings: once, with the last ending",
         {fwd, ending(1, "stop"), ending(2, "discontinue"), sound("dacapo=\"yes\"")},
         {"1", "2", "1", "3", "4", "1", "3", "4"}},
        {"D.C. at a repeat sign: the repeat first",
         {"", back + sound("dacapo=\"yes\"")},
         {"1", "2", "1", "2", "1", "2"}},
        {"a repeat first met after the jump is taken",
         {"", sound("tocoda=\"c\""), sound("dacapo=\"yes\""), sound("coda=\"c\"") + fwd, back},
         {"1", "2", "3", "1", "2", "4", "5", "4", "5"}},
        {"each jump once: no loop",
         {sound("segno=\"s\""), sound("dalsegno=\"s\""), sound("dalsegno=\"s\"")},
         {"1", "2", "1", "2", "3", "1", "2", "3"}},
        {"a jump to no sign is passed over",
         {"", sound("dalsegno=\"s\""), sound("tocoda=\"c\" time-only=\"1\"")},
         {"1", "2", "3"}},
    };
    // The case of a D.C. over endings runs like this: 1 and 2, back to 1, then the second ending 3
    // and on to 4. There the D.C. returns to 1 and goes straight to 3 and 4, without the first
    // ending and without a second D.C.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString xml =
            R"(<score-partwise><part-list><score-part id="P1"><part-name>P</part-name></score-part>)"
            R"(</part-list><part id="P1">)";
        // The divisions stand in the first measure and hold for the rest, so a duration of 1 is a
        // quarter throughout. The measure's own XML goes in with the last arg(), so no later
        // replacement can touch its contents.
        for (std::size_t i = 0; i < c.measures.size(); i++)
            xml += QString(R"(<measure number="%1">%2%3<note><pitch><step>C</step><octave>4</octave></pitch>)"
                           R"(<duration>1</duration></note></measure>)")
                       .arg(i + 1)
                       .arg(i == 0 ? "<attributes><divisions>1</divisions></attributes>" : "")
                       .arg(c.measures[i]);
        xml += "</part></score-partwise>";
        CMxlScore score;
        QString error;
        ASSERT_TRUE(CMusicXmlReader::readXml(xml.toUtf8(), "jumps", score, error, {})) << qPrintable(error);
        EXPECT_EQ(playedMeasures(score), c.played);
    }
}

TEST(MusicXmlReader, KeyTimeAndTempoChangesReachTheMidiFile)
{
    const CMxlScore score = readFixture("key-time-changes.musicxml");
    const int q = score.ticksPerQuarter;
    ASSERT_EQ(score.keys.size(), 2u);
    // Minus three fifths are three flats, which in minor is C minor.
    EXPECT_EQ(score.keys[0].fifths, -3);
    EXPECT_TRUE(score.keys[0].minor);
    // One measure of 3/4 takes three quarters, so the second measure starts at 3 * q.
    EXPECT_EQ(score.keys[1].tick, 3 * q);
    EXPECT_FALSE(score.keys[1].minor);

    const Played played = play(score);
    std::vector<std::tuple<std::int64_t, int, int, int>> events; // tick, type, data1, data2
    // For a tempo only data1 is compared and the second value is set to 0. A time signature uses
    // both.
    for (const auto &[tick, m] : played.others)
        if (m.type() == MSG_TEMPO || m.type() == MSG_TIME_SIGNATURE)
            events.emplace_back(tick, m.type(), m.data1(), m.type() == MSG_TIME_SIGNATURE ? m.data2() : 0);
    // Tempo is in microseconds per quarter: 60000000 / 90 = 666666.67, rounded to 666667, and
    // 500000 is 120 a minute. The time signature holds the denominator itself, 8, and not its
    // power of two as the file's bytes do. The tempo must also come first where both share a tick.
    const std::vector<std::tuple<std::int64_t, int, int, int>> expected = {
        {0, MSG_TEMPO, 666667, 0}, // 90 a minute, rounded
        {0, MSG_TIME_SIGNATURE, 3, 4},
        {3 * q, MSG_TEMPO, 500000, 0},
        {3 * q, MSG_TIME_SIGNATURE, 6, 8},
    };
    EXPECT_EQ(events, expected);
}

TEST(MusicXmlReader, PianoStavesBecomeTheTwoHandsBesideTheOtherParts)
{
    const CMxlScore score = readFixture("piano-and-violin.musicxml");
    EXPECT_EQ(score.title, "Sonatina: Allegro");
    // Fatal, because parts[1] and its channels are read below.
    ASSERT_EQ(score.parts.size(), 2u);
    EXPECT_EQ(score.parts[1].staves, 2);
    // channels is indexed by part and then by staff: the violin has one channel, the piano one for
    // each hand.
    const MusicXmlToSmf::ChannelPlan plan = MusicXmlToSmf::planChannels(score);
    EXPECT_EQ(plan.channels[0], std::vector<int>{0});
    ASSERT_EQ(plan.channels[1].size(), 2u);
    EXPECT_EQ(plan.channels[1][0], 1);
    // The left hand's channel is read from the plan and not fixed here. It has to differ from
    // those of the violin and the right hand, and from 9, the percussion channel.
    const int left = plan.channels[1][1];
    EXPECT_NE(left, 0);
    EXPECT_NE(left, 1);
    EXPECT_NE(left, 9);

    const Played played = play(score);
    const int q = score.ticksPerQuarter;
    EXPECT_EQ(played.notes.at(0), (std::vector<Sound>{{0, 2 * q, 81}}));
    EXPECT_EQ(played.notes.at(1), (std::vector<Sound>{{0, q, 72}, {q, q, 76}}));
    // The two notes start and end together, so their order is the one in which the file ends them.
    EXPECT_EQ(played.notes.at(left), (std::vector<Sound>{{0, 2 * q, 48}, {0, 2 * q, 55}}));
    std::map<int, int> programs;
    for (const auto &[tick, m] : played.others)
        if (m.type() == MSG_PROGRAM_CHANGE)
            programs[m.channel()] = m.data1();
    // The violin is program 40 counted from 0. Both hands get program 0, because a program change
    // reaches only its own channel and the left hand would otherwise depend on a default.
    EXPECT_EQ(programs, (std::map<int, int>{{0, 40}, {1, 0}, {left, 0}}));
}

TEST(MusicXmlReader, FingeringDynamicsAndPedal)
{
    const CMxlScore score = readFixture("fingering-dynamics-pedal.musicxml");
    // Keyed by pitch, so a pitch that came twice would keep only its last note.
    std::map<int, std::tuple<int, int, int>> byNote; // note -> fingering, staff, velocity
    for (const CMxlNote &n : score.notes)
        byNote[n.midiNote] = {n.fingering, n.staff, n.velocity};
    EXPECT_EQ(byNote[60], std::make_tuple(1, 1, 49)); // piano
    // Carries no mark of its own in the expectation: it has the velocity of the piano before it,
    // which stays in force until the forte.
    EXPECT_EQ(byNote[62], std::make_tuple(2, 1, 49));
    EXPECT_EQ(byNote[64], std::make_tuple(3, 1, 90)); // forte
    EXPECT_EQ(byNote[48], std::make_tuple(5, 2, 90));

    const Played played = play(score);
    std::vector<std::tuple<std::int64_t, int, int>> pedal;
    // Controller 64 is the sustain pedal.
    for (const auto &[tick, m] : played.others)
        if (m.type() == MSG_CONTROL_CHANGE && m.data1() == 64)
            pedal.emplace_back(tick, m.channel(), m.data2());
    // Pressed at the start and released after four quarters. Each change has to appear on channels
    // 0 and 1, since a pedal message acts on one channel only.
    const int q = score.ticksPerQuarter;
    // The pedal is the whole piano's: both hands' channels.
    EXPECT_EQ(pedal, (std::vector<std::tuple<std::int64_t, int, int>>{
                         {0, 0, 127}, {0, 1, 127}, {4 * q, 0, 0}, {4 * q, 1, 0}}));
}

// A .mxl container built in memory: entries of (name, contents).
QByteArray container(const std::vector<std::pair<std::string, QByteArray>> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer that libzip lets grow, so the archive is written to memory and no file is
    // needed.
    zip_source_t *source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    // zip_close() gives up the archive's hold on the source. The extra reference keeps the
    // finished bytes readable afterwards, and zip_source_free() below releases it.
    zip_source_keep(source);
    // libzip does not copy the data and reads it only in zip_close(), so the bytes must live until
    // then. When the vector grows it moves the QByteArray objects, but the bytes they point to
    // stay where they are.
    std::vector<QByteArray> keep;
    for (const auto &[name, data] : entries) {
        keep.push_back(data);
        zip_source_t *entry = zip_source_buffer(archive, keep.back().constData(),
                                                static_cast<zip_uint64_t>(keep.back().size()), 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), entry, ZIP_FL_OVERWRITE), 0);
    }
    // The entries are read, compressed and written into the source here, so this must come before
    // the source is opened for reading.
    EXPECT_EQ(zip_close(archive), 0);
    QByteArray out;
    EXPECT_EQ(zip_source_open(source), 0);
    // The size is found by going to the end. The position has to return to the start before the
    // read.
    zip_source_seek(source, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(source);
    zip_source_seek(source, 0, SEEK_SET);
    out.resize(static_cast<qsizetype>(size));
    EXPECT_EQ(zip_source_read(source, out.data(), static_cast<zip_uint64_t>(size)), size);
    zip_source_close(source);
    zip_source_free(source);
    zip_error_fini(&error);
    return out;
}

// Builds the small file that tells the reader which entry of the archive holds the score.
QByteArray containerXml(const char *root)
{
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><container><rootfiles><rootfile full-path=\"") +
           root + "\" media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>";
}

QByteArray fixtureBytes(const char *name)
{
    QFile file(fixture(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(MusicXmlReader, CompressedContainersOpenTheirRootFileOrSayWhatIsWrong)
{
    const QByteArray score = fixtureBytes("triplets.musicxml");
    const struct
    {
        const char *what;
        std::vector<std::pair<std::string, QByteArray>> entries;
        // Text that the error must contain when the container is to be refused.
        const char *fault; // nullptr: it opens
    } cases[] = {
        {"good",
         {{"mimetype", "application/vnd.recordare.musicxml"},
          {"META-INF/container.xml", containerXml("score/t.musicxml")},
          {"score/t.musicxml", score}},
         nullptr},
        {"no container", {{"t.musicxml", score}}, "has no META-INF/container.xml"},
        {"root missing",
         {{"META-INF/container.xml", containerXml("gone.musicxml")}, {"t.musicxml", score}},
         "the root file gone.musicxml"},
        {"no root named",
         {{"META-INF/container.xml", "<container><rootfiles/></container>"}},
         "names no score"},
        // Zeros inflate a thousandfold: a few tens of kilobytes that claim far too much.
        {"bomb",
         {{"META-INF/container.xml", containerXml("big.musicxml")},
          {"big.musicxml", QByteArray(MxlContainer::MAX_ENTRY_BYTES + 1, ' ')}},
         "inflate"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The case's description becomes the file name, so each case has a file of its own and the
        // error can be checked for that path.
        const QString path = dir.filePath(QString(c.what) + ".mxl");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = container(c.entries);
        // Holds for the bomb too: its entry is one byte over MAX_ENTRY_BYTES when unpacked, but
        // its equal bytes compress to very little. The refusal thus has to look at the unpacked
        // size and not at the file's.
        EXPECT_LT(bytes.size(), 1024 * 1024);
        file.write(bytes);
        file.close();
        CMxlScore read;
        QString error;
        const bool ok = CMusicXmlReader::readFile(path, read, error, {});
        if (!c.fault) {
            EXPECT_TRUE(ok) << qPrintable(error);
            // The title comes from the fixture, so this shows that the entry named as root was
            // read.
            EXPECT_EQ(read.title, "Triplets");
        } else {
            EXPECT_FALSE(ok);
            // The user has to see which file failed, and what was wrong with it as well.
            EXPECT_TRUE(error.contains(path)) << qPrintable(error);
            EXPECT_TRUE(error.contains(c.fault)) << qPrintable(error);
            EXPECT_TRUE(read.notes.empty());
        }
    }
}

// Puts the given parts behind a valid part list that names one part, P1, so the cases below differ
// only in what they pass in.
QByteArray partwise(const QByteArray &parts)
{
    return "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\"><part-name>A</part-name>"
           "</score-part></part-list>" +
           parts + "</score-partwise>";
}

TEST(MusicXmlReader, HostileAndDamagedScoresAreRefusedWithTheirFault)
{
    const QByteArray note =
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>";
    // The same pieces as in the refused cases, but sound. It is opened at the end to show that the
    // refusals come from the faults and not from the frame around them.
    const QByteArray good =
        partwise("<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>" +
                 note + "</measure></part>");
    // All 200 elements are closed again, so the text is well-formed and only its depth can be the
    // reason for refusing it.
    QByteArray deep = "<part id=\"P1\"><measure><note>";
    for (int i = 0; i < 200; i++)
        deep += "<x>";
    for (int i = 0; i < 200; i++)
        deep += "</x>";
    deep += "</note></measure></part>";
    // Fully expanded, the part name would have only 8 * 8 * 10 = 640 letters. It is refused
    // because the document declares entities, not because of its size.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE score-partwise [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><score-partwise><part-list><score-part "
        "id=\"P1\"><part-name>&c;</part-name>"
        "</score-part></part-list></score-partwise>";
    const struct
    {
        const char *what;
        QByteArray xml;
        const char *fault;
    } cases[] = {
        {"truncated", good.left(good.size() / 2), "not well-formed"},
        {"not XML", "MThd this is not a score", "not well-formed"},
        {"empty", "", "not well-formed"},
        {"other XML", "<html><body/></html>", "not a MusicXML score"},
        {"timewise", "<score-timewise><part-list/></score-timewise>", "timewise"},
        {"no parts", "<score-partwise><part-list/></score-partwise>", "no parts"},
        {"part without measures", partwise("<part id=\"P1\"/>"), "has no measures"},
        {"deep nesting", partwise(deep), "nested more than"},
        {"entity expansion", laughs, "declares entities"},
        {"zero divisions",
         partwise(
             "<part id=\"P1\"><measure><attributes><divisions>0</divisions></attributes></measure></part>"),
         "divisions"},
        {"absurd duration",
         partwise("<part id=\"P1\"><measure><note><rest/><duration>1e30</duration></note></measure></part>"),
         "duration"},
        {"endless song",
         partwise("<part id=\"P1\"><measure><note><rest/><duration>2000000000</duration></note></measure>"
                  "<measure><note><rest/><duration>2000000000</duration></note></measure></part>"),
         "longer than a song"},
    };
    // The two rests of the endless song add up to 4000000000, which no longer fits a signed 32-bit
    // number, so the sum has to be kept in a wider type or checked as it grows.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CMxlScore score;
        QString error;
        EXPECT_FALSE(CMusicXmlReader::readXml(c.xml, "bad.musicxml", score, error, {}));
        // The name is the one passed to readXml(), which opens no file here and uses it for the
        // message.
        EXPECT_TRUE(error.startsWith("Cannot open \"bad.musicxml\": ")) << qPrintable(error);
        EXPECT_TRUE(error.contains(c.fault)) << qPrintable(error);
        // A fault found halfway must not leave the notes read before it in the score.
        EXPECT_TRUE(score.notes.empty());
    }
    CMxlScore score;
    QString error;
    EXPECT_TRUE(CMusicXmlReader::readXml(good, "good.musicxml", score, error, {})) << qPrintable(error);
    EXPECT_EQ(score.notes.size(), 1u);
}

TEST(MusicXmlReader, FileNamesItOpens)
{
    // The ending alone decides, in upper or lower case, and none of these files has to exist.
    for (const char *name : {"a.musicxml", "b.MXL", "c.xml"})
        EXPECT_TRUE(CMusicXmlReader::isMusicXmlPath(name)) << name;
    // The last name has no dot, so the word alone does not count as an ending.
    for (const char *name : {"a.mid", "b.kar", "musicxml"})
        EXPECT_FALSE(CMusicXmlReader::isMusicXmlPath(name)) << name;
}

} // namespace
