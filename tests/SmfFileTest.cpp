// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmfFile.h"

#include "AllocationCounter.h"
#include "SmfBuilder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using RunningStatus = SmfTrackBuilder::RunningStatus;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Checks how CSmfFile turns the bytes of a MIDI file into one merged stream of messages, and what
// it logs and keeps when the bytes are wrong. Most tests build a song in memory with SmfBuilder,
// write it to a temporary folder, load it while standard output is captured, and compare the
// drained stream with a list worked out by hand. Draining uses the stream up, so a second look
// needs a rewind. Resolution and track log level are static in CSmfFile and outlive a single test.
testing::AssertionResult contains(const std::string &log, const std::string &text)
{
    if (log.find(text) != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << text << "\" not in the log:\n" << log;
}

// One message as the tests compare it. The delta is part of the equality, so a message at the
// wrong time fails like a wrong note. The source track is not held here.
struct Msg
{
    int type;
    int delta;
    int channel;
    // Wide enough for more than a MIDI data byte: a tempo message carries its microseconds per
    // quarter here, such as 500000.
    int data1;
    // For a time signature this is the written denominator, so 3/4 is 3 and 4; messages with a
    // single value have 0.
    int data2;
    bool operator==(const Msg &o) const
    {
        return type == o.type && delta == o.delta && channel == o.channel && data1 == o.data1 &&
               data2 == o.data2;
    }
};

// GoogleTest prints failed comparisons with this. The hex setting stays on a stream until it is
// changed, so it is put back to decimal right after the type.
std::ostream &operator<<(std::ostream &out, const Msg &m)
{
    return out << "{0x" << std::hex << m.type << std::dec << ", d" << m.delta << ", ch" << m.channel << ", "
               << m.data1 << ", " << m.data2 << "}";
}

// Takes its values in the order of the builder's noteOn, so input and expectation read alike.
// Nothing is converted: where the file has a note on with velocity 0, the expectation must be a
// noteOff.
Msg noteOn(int delta, int channel, int note, int velocity)
{
    return {MSG_NOTE_ON, delta, channel, note, velocity};
}

// The release velocity counts in the comparison: 64 and 0 are different messages.
Msg noteOff(int delta, int channel, int note, int velocity)
{
    return {MSG_NOTE_OFF, delta, channel, note, velocity};
}

// One CSmfFile serves all loads of a test, so anything left over from the song before shows up in
// the next comparison. GoogleTest builds a new fixture, with a new folder, for each test.
class SmfFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The level is static and some tests lower it, so it is set again before each test. At 99
        // the ordinary track lines are not logged.
        CSmfFile::setTrackLogLevel(99);
    }

    // With the default name each call replaces the song before it. EXPECT is used because ASSERT
    // returns without a value and does not compile in a function that returns one.
    QString write(const SmfBytes &bytes, const QString &name = "song.mid")
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }

    // Loads the bytes and returns what was logged meanwhile.
    std::string load(const SmfBytes &bytes)
    {
        const QString path = write(bytes);
        // Capturing starts after the file is written, so the text holds what the load prints.
        // GoogleTest allows one capture of standard output at a time, so each one must be ended
        // before the next begins.
        CaptureStdout();
        m_file.load(path);
        return GetCapturedStdout();
    }
    std::string load(const SmfBuilder &smf) { return load(smf.bytes()); }

    // The merged stream up to (not including) the end of the song.
    std::vector<Msg> drain()
    {
        std::vector<Msg> out;
        // The bound turns a stream that does not end into a failed test instead of a hang.
        for (int guard = 0; guard < 1000000; ++guard) {
            const CMidiMessage m = m_file.nextMessage();
            if (m.type() == MSG_END_OF_SONG) {
                // Time left over at the end of a track is not reported: the end of the song comes
                // with delta 0 even after an end of track that has a delta of its own.
                EXPECT_EQ(m.deltaTime(), 0);
                return out;
            }
            out.push_back({m.type(), m.deltaTime(), m.channel(), m.data1(), m.data2()});
        }
        ADD_FAILURE() << "the stream does not end";
        return out;
    }

    // For tests that do not look at the log; the captured text is dropped.
    std::vector<Msg> loadAndDrain(const SmfBuilder &smf)
    {
        load(smf);
        return drain();
    }

    QTemporaryDir m_dir;
    CSmfFile m_file;
};

// A song with a note on channel 0 in each of tracks 0 and 1, for checks that a fault
// in one place leaves (or stops) the rest.
SmfBuilder twoTracks(const SmfTrackBuilder &first)
{
    // The second track's note lies at tick 10, so its delta tells how much time the first track
    // used. With the first track's note at tick 2 it is 8; if the first track gives nothing it
    // would be 10.
    SmfBuilder smf(96);
    smf.addTrack() = first;
    smf.addTrack().noteOn(10, 1, 70, 90).endOfTrack();
    return smf;
}

} // namespace

TEST_F(SmfFileTest, TwoHandSongMergesInTimeAndTrackOrder)
{
    SmfBuilder smf(480);
    // The signature's second number is a power of two, as in the file: 3 and 2 mean 3/4 and arrive
    // as 3 and 4.
    smf.addTrack().trackName(0, "Minuet").tempo(0, 500000).timeSignature(0, 3, 2).endOfTrack();
    smf.addTrack()
        .trackName(0, "Right")
        .noteOn(0, 2, 72, 80)
        .noteOff(480, 2, 72, 64)
        .noteOn(0, 2, 74, 81)
        .noteOff(480, 2, 74, 0)
        .endOfTrack();
    // This track meets the one before it at ticks 0 and 960. At 960 the earlier track's note off
    // comes first, then this track's note off and note on, both with delta 0.
    smf.addTrack().noteOn(0, 3, 48, 70).noteOff(960, 3, 48, 64).noteOn(0, 3, 50, 71).endOfTrack(10);

    const std::string log = load(smf);
    EXPECT_TRUE(contains(log, "Info: Tracks 3 PPQN 480\n"));
    EXPECT_EQ(CSmfFile::ppqn(), 480);
    EXPECT_EQ(m_file.songTitle(), QString("Minuet"));
    EXPECT_EQ(m_file.trackCount(), 3);
    EXPECT_EQ(m_file.trackError(), 0);

    // clang-format off
    const std::vector<Msg> expected = {
        {MSG_TEMPO, 0, 0, 500000, 0},
        {MSG_TIME_SIGNATURE, 0, 0, 3, 4},
        noteOn(0, 2, 72, 80),
        noteOn(0, 3, 48, 70),
        noteOff(480, 2, 72, 64),
        noteOn(0, 2, 74, 81),
        noteOff(480, 2, 74, 0),
        noteOff(0, 3, 48, 64),
        noteOn(0, 3, 50, 71),
    };
    // clang-format on
    EXPECT_EQ(drain(), expected);
    EXPECT_EQ(m_file.nextMessage().type(), MSG_END_OF_SONG); // and on every later call

    // A rewind reads the open file again from its start.
    m_file.rewind();
    EXPECT_EQ(drain(), expected);
}

// Compares the merge with a plain sort of the same notes by time and track, for seeded random
// songs of 1 to 40 tracks.
TEST_F(SmfFileTest, AnyNumberOfTracksMergeByTimeThenTrackAcrossRunsAndTies)
{
    // Tracks of bursts (a run of messages of one track before any other's), lone notes,
    // chords at one time and ties with other tracks, some ending early, some empty.
    struct Case
    {
        int tracks;
        unsigned seed;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {5, 4}, {16, 5}, {33, 6}, {40, 7}};
    for (const Case &c : cases) {
        // The standard fixes this generator's output for a given seed, and the values are used
        // with a plain remainder, so a failing case can be repeated.
        std::mt19937 random(c.seed);
        SmfBuilder smf(96);
        struct Timed
        {
            // Ticks from the start of the song. The merge order depends on these, while the file
            // and the stream hold differences.
            long long time;
            int track, index;
            Msg msg;
        };
        std::vector<Timed> all;
        for (int t = 0; t < c.tracks; ++t) {
            SmfTrackBuilder &track = smf.addTrack();
            // Tracks 6, 13, 20 and so on get no notes at all, so the merge also meets tracks that
            // are empty from the start.
            const int length = t % 7 == 6 ? 0 : static_cast<int>(random() % 60);
            long long time = 0;
            for (int i = 0; i < length; ++i) {
                const int choice = static_cast<int>(random() % 10);
                // Mostly ties and small steps; now and then a burst far ahead of the rest.
                const int delta = choice < 4 ? 0 : choice < 8 ? static_cast<int>(random() % 3) : 50;
                time += delta;
                const int channel = t % 16;
                const int note = i % 128;
                // Channels repeat from track 16 on, so the velocity tells the tracks apart: track
                // 0 plays 1, track 16 plays 17, both on channel 0.
                const int velocity = 1 + t;
                track.noteOn(static_cast<std::uint32_t>(delta), channel, note, velocity);
                // The delta is left at 0 here, as it is known only once all tracks have been
                // sorted together.
                all.push_back({time, t, i, noteOn(0, channel, note, velocity)});
            }
            track.endOfTrack();
        }
        load(smf);
        // Stability matters: notes of one track at one time compare as equal and must stay in the
        // order they were written.
        std::stable_sort(all.begin(), all.end(), [](const Timed &a, const Timed &b) {
            return a.time != b.time ? a.time < b.time : a.track < b.track;
        });
        std::vector<Msg> expected;
        long long now = 0;
        for (Timed &timed : all) {
            // Back from absolute times to differences: notes at 0, 5, 5 and 9 get the deltas 0, 5,
            // 0 and 4.
            timed.msg.delta = static_cast<int>(timed.time - now);
            now = timed.time;
            expected.push_back(timed.msg);
        }
        EXPECT_EQ(drain(), expected) << c.tracks << " tracks";
        m_file.rewind();
        EXPECT_EQ(drain(), expected) << c.tracks << " tracks, read again";
    }
}

TEST_F(SmfFileTest, LaterTrackComesAfterAnotherTracksWholeContent)
{
    SmfBuilder smf;
    smf.addTrack().noteOn(5, 0, 60, 1).noteOff(5, 0, 60, 2).endOfTrack();
    smf.addTrack().noteOn(100, 1, 61, 3).endOfTrack();
    smf.addTrack().noteOn(10, 2, 62, 4).endOfTrack();
    // The notes lie at ticks 5, 10, 10 and 100. At 10 the first track goes before the third, and
    // the second track's note waits for both: 100 - 10 = 90.
    const std::vector<Msg> expected = {noteOn(5, 0, 60, 1), noteOff(5, 0, 60, 2), noteOn(0, 2, 62, 4),
                                       noteOn(90, 1, 61, 3)};
    EXPECT_EQ(loadAndDrain(smf), expected);
}

TEST_F(SmfFileTest, DecodesEveryChannelEvent)
{
    SmfBuilder smf;
    // Each event has its own delta and channel, so a value taken from a neighbouring event shows.
    // Program change and channel pressure have one data byte and must give 0 for the second; pitch
    // bend keeps its two bytes apart.
    smf.addTrack()
        .noteOn(1, 0, 60, 100)
        .noteOn(2, 1, 61, 0) // velocity 0 is a note off
        .noteOff(3, 2, 62, 33)
        .keyPressure(4, 3, 63, 44)
        .controlChange(5, 4, 7, 55)
        .programChange(6, 5, 40)
        .channelPressure(7, 6, 66)
        .pitchBend(8, 15, 0x11, 0x7F)
        .endOfTrack();
    // clang-format off
    const std::vector<Msg> expected = {
        noteOn(1, 0, 60, 100),
        noteOff(2, 1, 61, 0),
        noteOff(3, 2, 62, 33),
        {MSG_KEY_PRESSURE, 4, 3, 63, 44},
        {MSG_CONTROL_CHANGE, 5, 4, 7, 55},
        {MSG_PROGRAM_CHANGE, 6, 5, 40, 0},
        {MSG_CHANNEL_PRESSURE, 7, 6, 66, 0},
        {MSG_PITCH_BEND, 8, 15, 0x11, 0x7F},
    };
    // clang-format on
    EXPECT_EQ(loadAndDrain(smf), expected);
}

TEST_F(SmfFileTest, RunningStatusGoesOnAcrossMetaAndSysex)
{
    SmfBuilder smf;
    smf.addTrack()
        .setRunningStatus(RunningStatus::AcrossMeta)
        .noteOn(0, 4, 60, 90)
        .noteOn(1, 4, 64, 91) // running status within channel events
        .textMeta(2, 0x01, "verse")
        .noteOn(3, 4, 67, 92) // after a meta event
        .sysex(4, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .noteOn(5, 4, 60, 0) // after a sysex event
        .keySignature(6, -3, true)
        .noteOn(7, 4, 72, 93)
        .endOfTrack();
    // The deltas of the events in between are added on: 2 + 3 = 5 over the text, 4 + 5 = 9 over
    // the sysex, 6 + 7 = 13 over the key signature.
    const std::vector<Msg> expected = {noteOn(0, 4, 60, 90), noteOn(1, 4, 64, 91), noteOn(5, 4, 67, 92),
                                       noteOff(9, 4, 60, 0), noteOn(13, 4, 72, 93)};
    EXPECT_EQ(loadAndDrain(smf), expected);
}

TEST_F(SmfFileTest, DataBytesBeforeAnyChannelStatusAreDroppedAndTheirDeltaCarriesOver)
{
    SmfBuilder smf;
    smf.addTrack()
        .raw({0x05, 0x3C}) // delta 5, then a data byte with no status in force
        .tempo(7, 600000)  // a system event does not make a channel status
        .raw({0x02, 0x3E}) // still none: dropped, delta 2 carries over
        .noteOn(1, 0, 60, 1)
        .raw({0x03, 0x3E, 0x41}) // now 0x90 is in force
        .endOfTrack();
    // The tempo gets 5 + 7 = 12 and the first note 2 + 1 = 3. The last three bytes are a delta of
    // 3 and two data bytes, which make a whole note on under the status still in force.
    const std::vector<Msg> expected = {
        {MSG_TEMPO, 12, 0, 600000, 0}, noteOn(3, 0, 60, 1), noteOn(3, 0, 0x3E, 0x41)};
    EXPECT_EQ(loadAndDrain(smf), expected);
}

TEST_F(SmfFileTest, MetaEventsThatStoreNothingAddTheirDeltaToTheNextMessage)
{
    SmfBuilder smf;
    smf.addTrack()
        .textMeta(3, 0x01, "text")
        .keySignature(4, 2, false)
        .meta(5, 0x00, {0x00, 0x01}) // sequence number
        .meta(6, 0x20, {0x03})       // channel prefix
        .meta(7, 0x21, {0x00})       // port
        .meta(8, 0x54, {0x60, 0x00, 0x00, 0x00, 0x00})
        .meta(9, 0x7F, {0x43, 0x7B, 0x01})
        .noteOn(10, 0, 60, 1)
        .endOfTrack();
    // 3 + 4 + 5 + 6 + 7 + 8 + 9 is 42, and the note's own 10 makes 52.
    EXPECT_EQ(loadAndDrain(smf), (std::vector<Msg>{noteOn(52, 0, 60, 1)}));
}

// Every meta event the reader knows, with the line it logs, and one of a wrong length for
// those of a fixed length: that one ends the reading as a bad file.
TEST_F(SmfFileTest, EachKnownMetaEventLogsItsLineAndAWrongLengthIsABadFile)
{
    struct Case
    {
        int type;
        SmfBytes body;
        const char *line; // the track log's text, or the error's
        int error;
    };
    // Worked values: 07 A1 20 is 458752 + 41216 + 32 = 500000, and FE as a signed byte is -2. A
    // sequence number may have two bytes or none, but not one.
    const Case cases[] = {
        {0x00, {0x00, 0x07}, "Sequence Number 7", SMF_NO_ERROR},
        {0x00, {}, "Sequence Number 0", SMF_NO_ERROR},
        {0x00, {0x07}, "Meta event of length 1, 2 expected", SMF_BAD_FORMAT},
        {0x01, {'a', 'b'}, "Text ab", SMF_NO_ERROR},
        {0x02, {'c'}, "Copyright c", SMF_NO_ERROR},
        {0x03, {'P', 'n'}, "Seq/Track Name Pn", SMF_NO_ERROR},
        {0x04, {'v'}, "Instrument v", SMF_NO_ERROR},
        {0x05, {'l', 'a'}, "Lyric la", SMF_NO_ERROR},
        {0x06, {'A'}, "METAMARKER A", SMF_NO_ERROR},
        {0x07, {'q'}, "METACUEPT q", SMF_NO_ERROR},
        {0x20, {0x05}, "MIDI Channel Prefix 5", SMF_NO_ERROR},
        {0x20, {}, "Meta event of length 0, 1 expected", SMF_BAD_FORMAT},
        {0x21, {0x02}, "MIDI Port 2", SMF_NO_ERROR},
        {0x51, {0x07, 0xA1, 0x20}, "Set Tempo 500000", SMF_NO_ERROR},
        {0x51, {0x07, 0xA1}, "Meta event of length 2, 3 expected", SMF_BAD_FORMAT},
        {0x54, {'s'}, "SMPTE Offset s", SMF_NO_ERROR},
        {0x58, {3, 2, 24, 8}, "Time Signature 3/4 metronome 24 quarter 8", SMF_NO_ERROR},
        {0x58, {3, 2, 24, 8, 0}, "Meta event of length 5, 4 expected", SMF_BAD_FORMAT},
        {0x59, {0xFE, 0x01}, "Key Signature -2 Minor", SMF_NO_ERROR},
        {0x59, {0x01}, "Meta event of length 1, 2 expected", SMF_BAD_FORMAT},
        {0x7F, {'x', 'y'}, "sequencer Specific xy", SMF_NO_ERROR},
    };
    // Lets every line used here through the gate; the fixture sets the level back for the next
    // test.
    CSmfFile::setTrackLogLevel(0);
    for (const Case &c : cases) {
        SmfTrackBuilder track;
        track.meta(1, c.type, c.body).noteOn(1, 0, 60, 1).endOfTrack();
        const std::string log = load(twoTracks(track));
        // The line break belongs to the search: without it "Sequence Number 7" would also be found
        // in a line that goes on with more digits.
        EXPECT_TRUE(contains(log, std::string(c.line) + "\n")) << "type " << c.type;
        EXPECT_EQ(m_file.trackError(), c.error) << "type " << c.type;
        // A bad file keeps nothing; a good one goes on with the events after the meta event.
        const std::vector<Msg> stream = drain();
        const auto notes =
            std::count_if(stream.begin(), stream.end(), [](const Msg &m) { return m.type == MSG_NOTE_ON; });
        // A good event leaves the note of each track, which makes 2. The bad one stands ahead of
        // the first note, and the second track is not read after it, which makes 0.
        EXPECT_EQ(notes, c.error == SMF_NO_ERROR ? 2 : 0) << "type " << c.type;
    }
    SmfTrackBuilder track;
    track.endOfTrack();
    EXPECT_TRUE(contains(load(twoTracks(track)), ": End of Track\n"));
}

// A sequence number written without its number (FF 00 00) ended the track and every
// later track.
TEST_F(SmfFileTest, ASequenceNumberWithoutItsNumberIsSkipped)
{
    SmfTrackBuilder track;
    track.meta(1, 0x00, {}).noteOn(1, 0, 60, 1).endOfTrack();
    load(twoTracks(track));
    // The empty event gives its tick to the note, 1 + 1 = 2, and the second track's note follows
    // at 10 - 2 = 8.
    EXPECT_EQ(drain(), (std::vector<Msg>{noteOn(2, 0, 60, 1), noteOn(8, 1, 70, 90)}));
    EXPECT_EQ(m_file.trackError(), 0);
}

// Fault mended: meta events of types the reader does not know ended the track and
// every later track.
TEST_F(SmfFileTest, UnknownMetaEventsAreSkippedByTheirLength)
{
    SmfTrackBuilder track;
    track
        .textMeta(1, 0x08, "Grand Piano")   // program name
        .textMeta(1, 0x09, "Port A")        // device name
        .meta(1, 0x60, {0x90, 0x3C, 0x40})  // bytes that look like events
        .meta(1, 0xF0, SmfBytes(300, 0x90)) // long, and a type above 0x7F
        .noteOn(1, 0, 60, 1)
        .endOfTrack();
    CSmfFile::setTrackLogLevel(99);
    const std::string log = load(twoTracks(track));
    // Four skipped events of one tick each and the note's own tick make 5. Had the bytes 90 3C 40
    // inside a body been taken for an event, an extra note would stand here.
    EXPECT_EQ(drain(), (std::vector<Msg>{noteOn(5, 0, 60, 1), noteOn(5, 1, 70, 90)}));
    EXPECT_EQ(m_file.trackError(), 0);
    EXPECT_TRUE(contains(log, "Track 0 length "));
    // Lines about unknown types are logged even at level 99, unlike those about the known ones.
    EXPECT_TRUE(contains(log, ": UNKNOWN meta event 0x08 Grand Piano\n"));
    EXPECT_TRUE(contains(log, ": UNKNOWN meta event 0x09 Port A\n"));
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

// Fault mended: a text-like meta event of 100 bytes or more stopped the reading.
TEST_F(SmfFileTest, LongTextEventsAreValid)
{
    for (int type : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x54, 0x7F}) {
        // 127 is the longest length that fits one byte, 128 needs two and 70000 three, so each
        // size of the length field is met.
        for (int length : {99, 100, 127, 128, 5000, 70000}) {
            SmfTrackBuilder track;
            track.textMeta(1, type, std::string(length, 'x')).noteOn(1, 0, 60, 1).endOfTrack();
            const std::string log = load(twoTracks(track));
            EXPECT_EQ(drain(), (std::vector<Msg>{noteOn(2, 0, 60, 1), noteOn(8, 1, 70, 90)}))
                << "type " << type << " length " << length;
            EXPECT_EQ(log.find("Error"), std::string::npos) << log;
        }
    }
}

TEST_F(SmfFileTest, TitleIsTheFirstTracksNameKeptToASaneLength)
{
    SmfBuilder smf;
    smf.addTrack().trackName(0, "First").trackName(0, std::string(300, 'a') + "tail").endOfTrack();
    smf.addTrack().trackName(0, "Second").endOfTrack();
    load(smf);
    // The second name of the first track replaces "First" and its 304 bytes are cut to 255. The
    // name of the second track does not count.
    EXPECT_EQ(m_file.songTitle(), QString(255, 'a'));

    SmfBuilder utf8;
    // 254 ASCII bytes, then "é" (two bytes) that the bound cuts in half: the half is dropped.
    utf8.addTrack().trackName(0, std::string(254, 'b') + "\xC3\xA9" + "c").endOfTrack();
    load(utf8);
    // The cut after 255 bytes leaves the first byte of the two-byte letter, which is no character
    // by itself, so 254 letters remain.
    EXPECT_EQ(m_file.songTitle(), QString(254, 'b'));

    SmfBuilder names;
    names.addTrack().trackName(0, "Für Elise").endOfTrack();
    load(names);
    EXPECT_EQ(m_file.songTitle(), QString::fromUtf8("Für Elise"));
    // The single byte FC is not valid UTF-8, yet the title must come out with its umlaut, so such
    // a name is read as Latin-1.
    SmfBuilder latin1;
    latin1.addTrack().trackName(0, "F\xFCr Elise\0pad").endOfTrack();
    load(latin1);
    EXPECT_EQ(m_file.songTitle(), QString::fromUtf8("Für Elise"));

    // When the first track has no name the title stays empty; a later track's name does not stand
    // in for it.
    SmfBuilder none;
    none.addTrack().noteOn(0, 0, 60, 1).endOfTrack();
    none.addTrack().trackName(0, "Not the title").endOfTrack();
    load(none);
    EXPECT_EQ(m_file.songTitle(), QString());
}

// One song and the key expected of it. Where no key is known, the other two values are expected to
// be 0 and false.
struct KeyCase
{
    const char *name;
    std::function<void(SmfBuilder &)> build;
    bool known;
    // Sharps count up and flats count down: 2 is two sharps, -3 three flats.
    int sharps;
    bool minor;
};

// The song's key is its first key signature, kept like the title, when it comes at or
// before the first note; the stream is the same with or without it.
TEST_F(SmfFileTest, TheFirstKeySignatureAtOrBeforeTheFirstNoteIsKept)
{
    // clang-format off
    const std::vector<KeyCase> cases = {
        {"MajorAtTickZero", [](SmfBuilder &smf) {
             smf.addTrack().keySignature(0, 2, false).noteOn(0, 0, 62, 80).endOfTrack();
         }, true, 2, false},
        {"MinorInTheConductorTrack", [](SmfBuilder &smf) {
             smf.addTrack().tempo(0, 500000).keySignature(0, -3, true).endOfTrack();
             smf.addTrack().noteOn(0, 1, 60, 80).endOfTrack();
         }, true, -3, true},
        {"AtTheFirstNotesTickInALaterTrack", [](SmfBuilder &smf) {
             // The note and the signature are both at tick 96 but in different tracks. Equal time
             // is enough, whichever track comes first.
             smf.addTrack().noteOn(96, 0, 60, 80).endOfTrack();
             smf.addTrack().keySignature(96, 4, false).noteOn(0, 1, 64, 80).endOfTrack();
         }, true, 4, false},
        {"TheEarliestOfTwoTracksWins", [](SmfBuilder &smf) {
             // Time decides before track order: the signature at tick 24 in the second track beats
             // the one at 48 in the first.
             smf.addTrack().keySignature(48, 1, false).noteOn(48, 0, 60, 80).endOfTrack();
             smf.addTrack().keySignature(24, -1, true).endOfTrack();
         }, true, -1, true},
        {"AChangeLaterOnDoesNotCount", [](SmfBuilder &smf) {
             smf.addTrack().keySignature(0, 5, false).noteOn(0, 0, 60, 80).keySignature(960, -2, false).endOfTrack();
         }, true, 5, false},
        {"AfterTheFirstNoteItIsNotTheOpeningKey", [](SmfBuilder &smf) {
             smf.addTrack().noteOn(0, 0, 60, 80).keySignature(96, 3, false).endOfTrack();
         }, false, 0, false},
        {"NoteOffsAndOtherEventsAreNoNotes", [](SmfBuilder &smf) {
             // The note on with velocity 0 counts as a note off, so the first real note is the one
             // at tick 96, where the signature stands too.
             smf.addTrack().noteOn(0, 0, 60, 0).controlChange(0, 0, 7, 90).keySignature(96, -6, false)
                 .noteOn(0, 0, 60, 80).endOfTrack();
         }, true, -6, false},
        {"OutOfRangeIsIgnored", [](SmfBuilder &smf) {
             // Nine sharps are outside the range, whose lower end of -7 is accepted by the case
             // that follows. The signature is dropped and the key stays unknown.
             smf.addTrack().keySignature(0, 9, false).noteOn(0, 0, 60, 80).endOfTrack();
         }, false, 0, false},
        {"SevenSignsAreKept", [](SmfBuilder &smf) {
             smf.addTrack().keySignature(0, -7, false).noteOn(0, 0, 71, 80).endOfTrack();
         }, true, -7, false},
        {"NoKeySignature", [](SmfBuilder &smf) {
             smf.addTrack().noteOn(0, 0, 60, 80).endOfTrack();
         }, false, 0, false},
    };
    // clang-format on
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        SmfBuilder smf(96);
        c.build(smf);
        load(smf);
        const CSmfKeySignature &key = m_file.keySignature();
        EXPECT_EQ(key.known, c.known);
        EXPECT_EQ(key.sharps, c.sharps);
        EXPECT_EQ(key.minor, c.minor);
        // Rewinding must neither lose the key nor pick a later signature in its place.
        m_file.rewind(); // read again, the same
        EXPECT_EQ(m_file.keySignature().known, c.known);
        EXPECT_EQ(m_file.keySignature().sharps, c.sharps);
    }

    // A file that cannot be read keeps nothing of the previous song's key.
    m_file.load(m_dir.filePath("missing.mid"));
    EXPECT_FALSE(m_file.keySignature().known);
}

TEST_F(SmfFileTest, EachTrackKeepsItsNameAndTheChannelsOfItsNotes)
{
    SmfBuilder smf(96);
    smf.addTrack().trackName(0, "Conductor").tempo(0, 500000).endOfTrack();
    smf.addTrack().trackName(0, "Right Hand").noteOn(0, 0, 72, 80).noteOff(96, 0, 72).endOfTrack();
    smf.addTrack()
        .trackName(0, "Band")
        .noteOn(0, 4, 40, 80)
        .noteOn(0, 9, 36, 80)
        .noteOn(0, 4, 41, 0)
        .endOfTrack();
    load(smf);
    EXPECT_EQ(m_file.trackNoteChannels(0), 0u);
    EXPECT_EQ(m_file.trackNoteChannels(1), 1u << 0);
    // One bit for each channel that has notes: channels 4 and 9 give 16 + 512 = 528. A track
    // without notes gives 0.
    EXPECT_EQ(m_file.trackNoteChannels(2), (1u << 4) | (1u << 9));
    EXPECT_EQ(m_file.trackName(1), "Right Hand");
    // The song has tracks 0 to 2. An index outside them, be it 3, -1 or the track limit, gives an
    // empty name or no channels.
    EXPECT_EQ(m_file.trackName(3), QString());
    EXPECT_EQ(m_file.trackNoteChannels(3), 0u);
    EXPECT_EQ(m_file.trackNoteChannels(-1), 0u);
    EXPECT_EQ(m_file.trackNoteChannels(MAX_SMF_TRACKS), 0u);
}

// Fault mended: the length of a sysex event was taken as one byte and 127 or more
// stopped the reading.
TEST_F(SmfFileTest, SysexEventsOfAnyLengthAreSkipped)
{
    for (int status : {0xF0, 0xF7}) {
        // The lengths lie on both sides of 127, the largest that one byte can hold; 20000 needs
        // three bytes.
        for (int length : {0, 1, 126, 127, 128, 200, 20000}) {
            SmfBytes body(length, 0x7F);
            // back() must not be called on an empty vector, so the event of length 0 gets no
            // closing F7.
            if (length > 0)
                body.back() = 0xF7;
            SmfTrackBuilder track;
            // Written byte by byte, since both status bytes are tried: the delta, the status, the
            // length and then the body.
            track.delta(1)
                .raw({static_cast<std::uint8_t>(status)})
                .raw(SmfBuilder::varLength(length))
                .raw(body);
            track.noteOn(1, 0, 60, 1).endOfTrack();
            const std::string log = load(twoTracks(track));
            EXPECT_EQ(drain(), (std::vector<Msg>{noteOn(2, 0, 60, 1), noteOn(8, 1, 70, 90)}))
                << "status " << status << " length " << length;
            EXPECT_EQ(log.find("Error"), std::string::npos) << log;
        }
    }
}

// Fault mended: time signatures above 20 beats or beyond sixteenths stopped the track.
TEST_F(SmfFileTest, TimeSignatures)
{
    const struct
    {
        int numerator;
        // The denominator as a power of two: 3 gives 8, 5 gives 32, 7 gives 128. Powers of 8 and
        // more are skipped, and so is a signature of 0 beats.
        int power;
        bool kept;
        int denominator;
    } cases[] = {
        {6, 3, true, 8},     {4, 2, true, 4},  {1, 0, true, 1},  {25, 3, true, 8},  {3, 5, true, 32},
        {255, 7, true, 128}, {0, 2, false, 0}, {4, 8, false, 0}, {4, 31, false, 0}, {4, 255, false, 0},
    };
    for (const auto &c : cases) {
        SmfTrackBuilder track;
        track.timeSignature(1, c.numerator, c.power).noteOn(1, 0, 60, 1).endOfTrack();
        const std::string log = load(twoTracks(track));
        // A signature that is kept takes its own tick and leaves the note a delta of 1. A skipped
        // one hands its tick on, so the note gets 2; the second track's note follows after 8
        // either way.
        const std::vector<Msg> expected =
            c.kept ? std::vector<Msg>{{MSG_TIME_SIGNATURE, 1, 0, c.numerator, c.denominator},
                                      noteOn(1, 0, 60, 1),
                                      noteOn(8, 1, 70, 90)}
                   : std::vector<Msg>{noteOn(2, 0, 60, 1), noteOn(8, 1, 70, 90)};
        EXPECT_EQ(drain(), expected) << c.numerator << "/2^" << c.power;
        // A skipped signature is not a fault of the track: no error code is set and nothing is
        // logged as an error.
        EXPECT_EQ(m_file.trackError(), 0);
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    }
}

TEST_F(SmfFileTest, TempoZeroIsSkipped)
{
    SmfTrackBuilder track;
    // The zero tempo is dropped and its tick goes to the next tempo, which arrives with delta 2.
    // FFFFFF is the largest value three bytes hold and is kept.
    track.tempo(1, 0).tempo(1, 0xFFFFFF).noteOn(1, 0, 60, 1).endOfTrack();
    EXPECT_EQ(loadAndDrain(twoTracks(track)),
              (std::vector<Msg>{{MSG_TEMPO, 2, 0, 0xFFFFFF, 0}, noteOn(1, 0, 60, 1), noteOn(7, 1, 70, 90)}));
}

TEST_F(SmfFileTest, TrackLogIsGatedAndPrefixed)
{
    SmfBuilder smf;
    smf.addTrack()
        .trackName(0, "Melody")
        .timeSignature(0, 6, 3)
        .keySignature(0, -2, true)
        .noteOn(0, 0, 60, 1);
    smf.addTrack().keySignature(0, 3, false);

    CSmfFile::setTrackLogLevel(3);
    std::string log = load(smf);
    // The length in a line is what remains of the chunk after the event. The track has 28 bytes:
    // the name takes 10 and leaves 18, the time signature 8 and leaves 10, the key signature 6 and
    // leaves 4.
    EXPECT_TRUE(contains(log, "Track 0 length    18: Seq/Track Name Melody\n"));
    EXPECT_TRUE(contains(log, "Track 0 length    10: Time Signature 6/8 metronome 24 quarter 8\n"));
    EXPECT_TRUE(contains(log, "Track 0 length     4: Key Signature -2 Minor\n"));
    EXPECT_TRUE(contains(log, "Track 1 length     0: Key Signature 3 Major\n"));
    EXPECT_EQ(log.find("note on"), std::string::npos) << log; // level 1 is below the gate

    CSmfFile::setTrackLogLevel(1);
    log = load(smf);
    // The log counts channels from 1, so channel 0 is printed as 1. The note was the last event of
    // the chunk, hence length 0.
    EXPECT_TRUE(contains(log, "Track 0 length     0: Chan 1 note on 60\n"));

    CSmfFile::setTrackLogLevel(9);
    log = load(smf);
    // At 9 the line with the whole chunk's length still passes, while the lines of the meta events
    // do not.
    EXPECT_TRUE(contains(log, "Track 0 length    28: Track Length 28\n"));
    EXPECT_EQ(log.find("Signature"), std::string::npos) << log;

    CSmfFile::setTrackLogLevel(10);
    log = load(smf);
    // The blank after the word matters: the general line that starts with "Tracks" is logged at
    // any level and must not match.
    EXPECT_EQ(log.find("Track "), std::string::npos) << log;
    // The time signature and the note; the name and the key signatures put nothing into the
    // stream.
    EXPECT_EQ(drain().size(), 2u);
}

TEST(SmfFile, TicksFrom96FollowTheResolution)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CSmfFile file;
    CSmfFile::setTrackLogLevel(99);
    // The result is 15 * PPQN / 96 without its fraction: 480 gives 75, 48 gives 7.5 and so 7, and
    // 32767 gives 5119.8 and so 5119.
    for (const auto &c : {std::pair<int, int>{96, 15}, {480, 75}, {48, 7}, {1, 0}, {32767, 5119}}) {
        SmfBuilder smf(c.first);
        smf.addTrack().endOfTrack();
        ASSERT_TRUE(smf.writeTo(dir.filePath("t.mid")));
        CaptureStdout();
        file.load(dir.filePath("t.mid"));
        GetCapturedStdout();
        EXPECT_EQ(CSmfFile::ppqn(), c.first);
        EXPECT_EQ(CSmfFile::ticksFrom96(15), c.second) << c.first;
    }
    // Still at the resolution of the last file, 32767. Integer division drops the fraction, so the
    // negative value is -5119 and not -5120.
    EXPECT_EQ(CSmfFile::ticksFrom96(-15), -5119); // toward zero
}

// Fault mended: a failed load left the previous song (and its title) in the stream.
TEST_F(SmfFileTest, UnreadableFileLeavesAnEmptySong)
{
    SmfBuilder good(480);
    good.addTrack().trackName(0, "Old song").noteOn(0, 0, 60, 1).noteOn(10, 0, 62, 1).endOfTrack();

    const QString missing = m_dir.filePath("missing.mid");
    load(good);
    // One message is taken first, so the failed load has to clear a song that is already being
    // read.
    m_file.nextMessage(); // partly played
    CaptureStdout();
    m_file.load(missing);
    const std::string log = GetCapturedStdout();
    // The whole text is compared, so a failed open must log this one line and no other.
    EXPECT_EQ(log, "Error: Cannot open \"" + missing.toStdString() + "\"\n");
    EXPECT_EQ(m_file.nextMessage().type(), MSG_END_OF_SONG);
    EXPECT_EQ(m_file.songTitle(), QString());
    EXPECT_EQ(m_file.trackCount(), 0);
    // The resolution falls back to 96 as well, instead of staying at the old song's 480.
    EXPECT_EQ(CSmfFile::ppqn(), 96);
    CaptureStdout();
    m_file.rewind();
    // Rewinding with no song loaded is allowed: it logs an error and the stream stays at its end.
    EXPECT_TRUE(contains(GetCapturedStdout(), "Error: Zero tracks in SMF file\n"));
    EXPECT_EQ(m_file.nextMessage().type(), MSG_END_OF_SONG);

    load(good);
    CaptureStdout();
    m_file.load(m_dir.path()); // a folder
    GetCapturedStdout();
    EXPECT_EQ(m_file.nextMessage().type(), MSG_END_OF_SONG);
    EXPECT_EQ(m_file.songTitle(), QString());

    SmfBuilder forty;
    // One track more than the 40 that are accepted.
    for (int i = 0; i < 41; ++i)
        forty.addTrack().noteOn(0, 0, 60, 1);
    const SmfBytes valid = good.bytes();
    // A whole header has 14 bytes. Ten of them end after the format, before the number of tracks.
    SmfBytes shortHeader(valid.begin(), valid.begin() + 10);
    // Each entry spoils one thing in a copy of the good song. Header length 10006 hex has 6 in its
    // low 16 bits, so all four bytes must count. In the divisions, E5 as a signed byte is -27, a
    // frame rate that is refused, and E700 has a valid rate but no ticks per frame.
    const struct
    {
        const char *name;
        SmfBytes bytes;
        const char *log;
    } cases[] = {
        {"not MThd", SmfBuilder(good).setHeaderId("MThD").bytes(), "Error: Zero tracks in SMF file\n"},
        {"header length 5", SmfBuilder(good).setHeaderLength(5).bytes(), "Error: Zero tracks in SMF file\n"},
        {"header length 7", SmfBuilder(good).setHeaderLength(7).bytes(), "Error: Zero tracks in SMF file\n"},
        {"header length 2^16+6", SmfBuilder(good).setHeaderLength(0x10006).bytes(),
         "Error: Zero tracks in SMF file\n"},
        {"zero tracks", SmfBuilder(good).setDeclaredTrackCount(0).bytes(),
         "Error: Zero tracks in SMF file\n"},
        {"41 tracks", forty.bytes(), "Error: Too many tracks in SMF file\n"},
        {"65535 tracks", SmfBuilder(good).setDeclaredTrackCount(65535).bytes(),
         "Error: Too many tracks in SMF file\n"},
        {"division 0", SmfBuilder(good).setDivision(0).bytes(), "Error: Invalid PPQN 0 in SMF file\n"},
        {"27 frames per second", SmfBuilder(good).setDivision(0xE528).bytes(),
         "Error: SMPTE time division 0xe528 is not valid\n"},
        {"no ticks per frame", SmfBuilder(good).setDivision(0xE700).bytes(),
         "Error: SMPTE time division 0xe700 is not valid\n"},
        {"truncated header", shortHeader, "Error: Zero tracks in SMF file\n"},
        {"empty file", {}, "Error: Zero tracks in SMF file\n"},
    };
    for (const auto &c : cases) {
        // The good song is loaded again before each bad one, so an empty stream and title
        // afterwards are the bad file's doing and not left from the previous round.
        load(good);
        EXPECT_EQ(m_file.songTitle(), QString("Old song"));
        m_file.nextMessage();
        const std::string log = load(c.bytes);
        EXPECT_TRUE(contains(log, c.log)) << c.name;
        EXPECT_EQ(m_file.nextMessage().type(), MSG_END_OF_SONG) << c.name;
        EXPECT_EQ(m_file.songTitle(), QString()) << c.name;
        EXPECT_EQ(m_file.trackCount(), 0) << c.name;
    }
}

// The file is read whole into memory: one far larger than any song is refused unread.
TEST_F(SmfFileTest, AFileFarLargerThanASongIsNotRead)
{
    SmfBuilder smf(96);
    smf.addTrack().noteOn(0, 0, 60, 1).endOfTrack();
    const QString path = write(smf.bytes(), "huge.mid");
    QFile file(path);
    // The front of the file is still a valid song, so nothing but the size can be the reason for
    // refusing it. The size is one byte above 64 MB.
    ASSERT_TRUE(file.resize(64 * 1024 * 1024 + 1)); // sparse: nothing is written
    CaptureStdout();
    m_file.load(path);
    const std::string log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Error: File of 67108865 bytes is too large\n"));
    EXPECT_TRUE(contains(log, "Error: Cannot open"));
    EXPECT_EQ(m_file.nextMessage().type(), MSG_END_OF_SONG);
    EXPECT_EQ(m_file.trackCount(), 0);
}

// Fault mended: each track's queue was filled with 100,000 messages before a byte was read
// (32 MB for a song of 16 tracks). A small song now costs about what it holds.
TEST_F(SmfFileTest, ASmallSongTakesLittleMemory)
{
    SmfBuilder smf(96);
    for (int t = 0; t < 16; ++t)
        smf.addTrack().noteOn(0, t, 60, 1).noteOn(96, t, 60, 0).endOfTrack();
    const QString path = write(smf.bytes());
    CaptureStdout();
    // Building the song and creating the reader happen before the count starts, so the sum covers
    // loading and rewinding.
    CSmfFile file;
    allocatedBytes = 0;
    countAllocations = true;
    file.load(path);
    file.rewind();
    // Counting ends before the captured text is fetched, as that string would be added to the sum.
    countAllocations = false;
    GetCapturedStdout();
    // 65536 bytes for 16 tracks of two messages each, which is 4096 bytes a track.
    EXPECT_LT(allocatedBytes.load(), 64 * 1024);
    int messages = 0;
    while (file.nextMessage().type() != MSG_END_OF_SONG)
        ++messages;
    // Confirms that the song was really read: a load that failed would use little memory too.
    EXPECT_EQ(messages, 32);
}

TEST_F(SmfFileTest, FortyTracksAreRead)
{
    SmfBuilder smf;
    for (int i = 0; i < 40; ++i)
        smf.addTrack().noteOn(40 - i, i % 16, i, 1).endOfTrack();
    const std::vector<Msg> got = loadAndDrain(smf);
    ASSERT_EQ(got.size(), 40u);
    EXPECT_EQ(got.front(), noteOn(1, 39 % 16, 39, 1));
    EXPECT_EQ(got.back(), noteOn(1, 0, 0, 1));
}

// Fault mended: a division in frames was taken as tens of thousands of ticks per quarter.
// Its ticks per second become the ticks per quarter, under a one-second quarter that the
// file's tempo events do not change.
TEST_F(SmfFileTest, SmpteDivisionsTimeTheSongInFrames)
{
    // The high byte is the negative frame rate and the low byte the ticks per frame: E7 is -25 and
    // 28 is 40, so 25 * 40 = 1000 ticks per quarter. Rate 29 counts as 30 frames, hence 3000 for
    // 100 ticks.
    const struct
    {
        int division;
        int ppqn;
        const char *log;
    } cases[] = {
        {0xE728, 1000, "Info: SMPTE time division 25 frames per second x 40 ticks per frame\n"},
        {0xE850, 1920, "Info: SMPTE time division 24 frames per second x 80 ticks per frame\n"},
        {0xE204, 120, "Info: SMPTE time division 30 frames per second x 4 ticks per frame\n"},
        {0xE364, 3000, "Info: SMPTE time division 29 frames per second x 100 ticks per frame\n"},
    };
    for (const auto &c : cases) {
        SmfBuilder smf(c.division);
        // The tempo in the middle of this track is dropped, but its 5 ticks stay, so the note off
        // lies at tick 15.
        smf.addTrack().noteOn(5, 0, 60, 1).tempo(5, 250000).noteOff(5, 0, 60, 0).endOfTrack();
        smf.addTrack().tempo(0, 400000).noteOn(7, 1, 61, 1).endOfTrack();
        const std::string log = load(smf);
        EXPECT_TRUE(contains(log, c.log)) << c.division;
        EXPECT_TRUE(contains(log, "Info: Tracks 2 PPQN " + std::to_string(c.ppqn) + "\n")) << c.division;
        EXPECT_EQ(CSmfFile::ppqn(), c.ppqn);
        // The one tempo is the reader's own second per quarter at tick 0. The notes lie at ticks 5
        // and 7 and the note off at 15, which gives the deltas 5, 2 and 8.
        const std::vector<Msg> expected = {
            {MSG_TEMPO, 0, 0, 1000000, 0}, noteOn(5, 0, 60, 1), noteOn(2, 1, 61, 1), noteOff(8, 0, 60, 0)};
        EXPECT_EQ(drain(), expected) << c.division;
        m_file.rewind();
        EXPECT_EQ(drain(), expected) << c.division;
    }

    // The next song counts in quarters again.
    SmfBuilder quarters(480);
    // The fixed tempo and resolution must not outlive the song in frames: here the file's own
    // tempo comes through again.
    quarters.addTrack().tempo(0, 500000).noteOn(1, 0, 60, 1).endOfTrack();
    load(quarters);
    EXPECT_EQ(CSmfFile::ppqn(), 480);
    EXPECT_EQ(drain(), (std::vector<Msg>{{MSG_TEMPO, 0, 0, 500000, 0}, noteOn(1, 0, 60, 1)}));
}

TEST_F(SmfFileTest, ChunksOfOtherTypesAreSkipped)
{
    SmfBuilder smf;
    smf.addTrack().noteOn(1, 0, 60, 1).endOfTrack();
    // The content is a complete note on, which would turn up in the stream if the chunk were read
    // as a track.
    smf.addTrack().setChunkId("XFIH").raw({0x00, 0x90, 0x3C, 0x40}); // not a track
    smf.addTrack().noteOn(2, 1, 61, 1).endOfTrack();
    // The count covers track chunks alone: with 2 declared, the third chunk must still be read as
    // the second track.
    smf.setDeclaredTrackCount(2);
    EXPECT_EQ(loadAndDrain(smf), (std::vector<Msg>{noteOn(1, 0, 60, 1), noteOn(1, 1, 61, 1)}));
    EXPECT_EQ(m_file.trackError(), 0);
}

TEST_F(SmfFileTest, TrackQueueFullKeepsWhatFitsAndReadsLaterTracks)
{
    SmfBuilder smf;
    SmfTrackBuilder &big = smf.addTrack().setRunningStatus(RunningStatus::On);
    // Ten messages more than the limit, and no end of track.
    for (int i = 0; i < MAX_TRACK_MESSAGES + 10; ++i)
        big.noteOn(1, 0, 60, 1);
    smf.addTrack().noteOn(0, 1, 61, 1).endOfTrack();
    const std::string log = load(smf);
    EXPECT_TRUE(contains(log, "Error: Out of Space\n"));
    const std::vector<Msg> got = drain();
    // The full track keeps one message fewer than the limit; the other 1 is the second track's
    // note.
    EXPECT_EQ(got.size(), static_cast<size_t>(MAX_TRACK_MESSAGES - 1) + 1);
    EXPECT_EQ(got.front(), noteOn(0, 1, 61, 1));
    // Running out of space is logged but is not a fault in the bytes, so later tracks are still
    // read.
    EXPECT_EQ(m_file.trackError(), 0);
}

// Broken files: the broken track keeps what it decoded before the fault, earlier tracks
// stay, later tracks are not read, and the reading always ends.
TEST_F(SmfFileTest, HostileTracksEndCleanly)
{
    // Each byte gives 7 bits, so this is 1 followed by 28 zero bits, or 268435456: one more than
    // the largest value allowed.
    const SmfBytes fiveByteDelta = {0x81, 0x80, 0x80, 0x80, 0x00};
    const SmfBytes sixByteDelta = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    // The bodies are placed after a first good note. The text length 8F FF FF 7F is 33554431, far
    // more than the chunk holds, and 82 02 is 2 * 128 + 2 = 258.
    const struct
    {
        const char *name;
        SmfBytes body;
        int error;
        const char *log;
    } cases[] = {
        {"5-byte quantity past 28 bits", fiveByteDelta, 5, "Error: Variable length value too large\n"},
        {"6-byte quantity", sixByteDelta, 5, "Error: Variable length value too large\n"},
        {"text past the chunk",
         {0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'},
         5,
         "Error: Event length 33554431 past the end of the track\n"},
        {"sysex past the chunk",
         {0x00, 0xF0, 0x10, 0x01},
         5,
         "Error: Event length 16 past the end of the track\n"},
        {"unknown status", {0x00, 0xF4, 0x00}, 3, "Error: Error Fail 3\n"},
        {"tempo of 4 bytes",
         {0x00, 0xFF, 0x51, 0x04, 1, 2, 3, 4},
         2,
         "Error: Meta event of length 4, 3 expected\n"},
        {"key signature of 0x102 bytes",
         {0x00, 0xFF, 0x59, 0x82, 0x02},
         2,
         "Error: Meta event of length 258, 2 expected\n"},
        {"time signature of 3 bytes",
         {0x00, 0xFF, 0x58, 0x03, 4, 2, 24},
         2,
         "Error: Meta event of length 3, 4 expected\n"},
    };
    for (const auto &c : cases) {
        SmfBuilder smf;
        smf.addTrack().noteOn(0, 0, 50, 1).endOfTrack();
        // Note 51 comes before the fault and must stay; note 52 comes after it and must not
        // appear.
        smf.addTrack().noteOn(3, 1, 51, 1).raw(c.body).noteOn(0, 1, 52, 1).endOfTrack();
        smf.addTrack().noteOn(0, 2, 53, 1).endOfTrack();
        const std::string log = load(smf);
        EXPECT_TRUE(contains(log, c.log)) << c.name;
        EXPECT_TRUE(contains(log, "Error: Error Fail " + std::to_string(c.error) + "\n")) << c.name;
        EXPECT_EQ(m_file.trackError(), c.error) << c.name;
        // Note 53 of the third track is missing too, as reading stops with the broken track.
        EXPECT_EQ(drain(), (std::vector<Msg>{noteOn(0, 0, 50, 1), noteOn(3, 1, 51, 1)})) << c.name;
    }
}

TEST_F(SmfFileTest, HugeDeltasAreKeptUntilTheyWouldOverflow)
{
    SmfBuilder smf;
    // The text's delta is added to the note's: twice 0FFFFFFF is 1FFFFFFE, which still fits a
    // signed 32-bit number.
    smf.addTrack().noteOn(0x0FFFFFFF, 0, 60, 1).textMeta(0x0FFFFFFF, 1, "a").noteOn(0x0FFFFFFF, 0, 61, 1);
    EXPECT_EQ(loadAndDrain(smf),
              (std::vector<Msg>{noteOn(0x0FFFFFFF, 0, 60, 1), noteOn(0x1FFFFFFE, 0, 61, 1)}));

    SmfBuilder overflow;
    SmfTrackBuilder &track = overflow.addTrack().noteOn(0, 0, 60, 1);
    // Eight such deltas make 2147483640, just under the limit of 2147483647. The ninth would pass
    // it.
    for (int i = 0; i < 9; ++i)
        track.textMeta(0x0FFFFFFF, 1, "a");
    track.noteOn(0, 0, 61, 1);
    const std::string log = load(overflow);
    EXPECT_TRUE(contains(log, "Error: Delta time too large\n"));
    EXPECT_EQ(m_file.trackError(), 5);
    EXPECT_EQ(drain(), (std::vector<Msg>{noteOn(0, 0, 60, 1)}));
}

// Fault mended: each delta was bounded but not their sum, and counters of song time
// downstream overflowed. No track's time passes what a signed tick counter holds, so
// neither does the merged stream's.
TEST_F(SmfFileTest, SongTimeStopsAtTheLargestTickCount)
{
    SmfBuilder smf;
    SmfTrackBuilder &first = smf.addTrack();
    // Seven texts and the note's 5 ticks put note 59 at tick 1879048190, 5 ticks after the second
    // track's note 66.
    for (int i = 0; i < 7; ++i)
        first.textMeta(0x0FFFFFFF, 1, "a");
    first.noteOn(5, 0, 59, 1).endOfTrack();
    SmfTrackBuilder &second = smf.addTrack();
    for (int i = 0; i < 8; ++i)
        second.noteOn(0x0FFFFFFF, 1, 60 + i, 1);
    second.noteOn(7, 1, 70, 1).noteOn(1, 1, 71, 1).endOfTrack(); // 70 at the last tick there is
    // Note 72 must not appear: the track before it ends with an error, so this one is not read.
    smf.addTrack().noteOn(0, 2, 72, 1).endOfTrack();
    const std::string log = load(smf);
    EXPECT_TRUE(contains(log, "Error: Song time past 2147483647 ticks\nError: Error Fail 5\n"));
    EXPECT_EQ(m_file.trackError(), 5);
    // Held in 64 bits, so a stream that runs past the limit gives a wrong sum here instead of
    // overflowing the test's own counter.
    std::int64_t time = 0;
    std::vector<int> notes;
    for (const Msg &m : drain()) {
        time += m.delta;
        notes.push_back(m.data1);
    }
    // Eight deltas of 0FFFFFFF and then 7 reach 2147483647 exactly. Note 71 would be one tick
    // later and is the one refused.
    EXPECT_EQ(time, 0x7FFFFFFF);
    EXPECT_EQ(notes, (std::vector<int>{60, 61, 62, 63, 64, 65, 66, 59, 67, 70}));
}

TEST_F(SmfFileTest, ChunkLengthsThatDoNotFitTheFile)
{
    // Declared longer than the file: the track ends at the end of the file with a read error.
    SmfBuilder truncated;
    truncated.addTrack().noteOn(0, 0, 50, 1).endOfTrack();
    // Both notes are complete in the file, so they are kept although the declared length runs on
    // past its end.
    truncated.addTrack().noteOn(1, 1, 51, 1).noteOn(1, 1, 52, 1).setDeclaredLength(0xFFFFFFFF);
    std::string log = load(truncated);
    EXPECT_TRUE(contains(log, "Error: Unexpected end of file\nError: Error Fail 5\n"));
    EXPECT_EQ(drain(), (std::vector<Msg>{noteOn(0, 0, 50, 1), noteOn(1, 1, 51, 1), noteOn(1, 1, 52, 1)}));

    // Declared shorter than its events: missing bytes read as 0, the next chunk is
    // found from the declared length.
    SmfBuilder shortChunk;
    shortChunk.addTrack().raw({0x07, 0x90, 0x3C}); // the velocity is missing
    shortChunk.addTrack().noteOn(1, 1, 51, 1);
    log = load(shortChunk);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    // The missing velocity reads as 0, which makes the event a note off at tick 7. The other
    // track's note is at tick 1, so 6 remain.
    EXPECT_EQ(drain(), (std::vector<Msg>{noteOn(1, 1, 51, 1), noteOff(6, 0, 60, 0)}));

    // More tracks declared than present.
    SmfBuilder missing;
    missing.addTrack().noteOn(0, 0, 50, 1).endOfTrack();
    missing.setDeclaredTrackCount(3);
    // Two of the three declared tracks are absent. That is an error, but the track that was read
    // stays.
    log = load(missing);
    EXPECT_TRUE(contains(log, "Error: No valid Midi tracks\nError: Error Fail 2\n"));
    EXPECT_EQ(drain(), (std::vector<Msg>{noteOn(0, 0, 50, 1)}));

    // A chunk that is not a track chunk at all.
    SmfBuilder garbage;
    garbage.addTrack().noteOn(0, 0, 50, 1).endOfTrack();
    // Unlike a chunk with an unknown name in letters, an id of control bytes ends the search for
    // tracks, so the track after it is not read.
    garbage.addTrack().setChunkId("\x01\x02\x03\x04");
    garbage.addTrack().noteOn(0, 2, 52, 1).endOfTrack();
    log = load(garbage);
    EXPECT_TRUE(contains(log, "Error: No valid Midi tracks\nError: Error Fail 2\n"));
    EXPECT_EQ(m_file.trackError(), 2);
    EXPECT_EQ(drain(), (std::vector<Msg>{noteOn(0, 0, 50, 1)}));
}

TEST_F(SmfFileTest, DataBytesStayInTheirRange)
{
    SmfBuilder smf;
    // Bytes with the top bit set stand where data bytes belong. Just the range is checked, not
    // which values come out.
    smf.addTrack().raw({0x00, 0x90, 0xBC, 0xFF, 0x00, 0xE0, 0x80, 0x81}).endOfTrack();
    load(smf);
    for (const Msg &m : drain()) {
        EXPECT_GE(m.data1, 0);
        EXPECT_LE(m.data1, 127);
        EXPECT_GE(m.data2, 0);
        EXPECT_LE(m.data2, 127);
    }
}

// Random damage to a valid song: whatever comes out, the reader ends, stays in bounds
// (the sanitizer build checks) and the stream is well formed.
TEST_F(SmfFileTest, DamagedFilesNeverHangOrCrash)
{
    SmfBuilder smf(480);
    smf.addTrack().trackName(0, "Song").tempo(0, 500000).timeSignature(0, 4, 2).keySignature(0, 1, false);
    smf.track(0).sysex(0, {0x41, 0x10, 0xF7}).endOfTrack();
    for (int t = 0; t < 3; ++t) {
        SmfTrackBuilder &track = smf.addTrack().setRunningStatus(RunningStatus::On);
        // Every third note waits 120 ticks and the others start at once. Velocity 0 ends each note
        // after 60 ticks.
        for (int i = 0; i < 40; ++i)
            track.noteOn(i % 3 ? 0 : 120, t, 40 + i, 64).noteOn(60, t, 40 + i, 0);
        track.controlChange(0, t, 64, 127).pitchBend(5, t, 0, 64).endOfTrack();
    }
    const SmfBytes original = smf.bytes();
    // The seed is fixed, so the same 400 damaged files are made on each run.
    std::mt19937 random(12345);
    for (int round = 0; round < 400; ++round) {
        SmfBytes bytes = original;
        const int damage = 1 + static_cast<int>(random() % 8);
        // The header's 14 bytes stay whole, so the damage lands in the tracks. The size is tested
        // each time because a cut can leave nothing beyond the header, and the remainder below
        // would then divide by zero.
        for (int i = 0; i < damage && bytes.size() > 14; ++i) {
            const size_t at = 14 + random() % (bytes.size() - 14);
            // Four kinds of damage: a byte replaced, one bit flipped, an FF pushed in, which
            // shifts all that follows, or the rest of the file cut off.
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 2:
                bytes.insert(bytes.begin() + static_cast<long>(at), 0xFF);
                break;
            default:
                bytes.resize(at);
                break;
            }
        }
        load(bytes);
        // What the stream contains is not compared; any message that comes out must have a delta
        // of at least 0 and a channel from 0 to 15.
        for (const Msg &m : drain()) {
            EXPECT_GE(m.delta, 0);
            EXPECT_GE(m.channel, 0);
            EXPECT_LE(m.channel, 15);
        }
        EXPECT_EQ(m_file.nextMessage().type(), MSG_END_OF_SONG);
    }
}

// Channel events are decoded in place, many at a time, into a block the song lends its
// tracks, as long as nothing is to be logged; with the track log open below that, every
// event goes through the full decoder into the tracks' own storage. Both must read the
// same song: every message, its track, the faults and the tracks' facts.
TEST_F(SmfFileTest, DecodingInPlaceReadsWhatTheFullDecoderReads)
{
    const auto programs = [](int count) {
        SmfTrackBuilder track;
        track.setRunningStatus(RunningStatus::On);
        for (int i = 0; i < count; ++i)
            track.programChange(i % 3, 4, i % 128); // two bytes a message: past the reserve
        // The lambda's return type is deduced without a reference, so the caller gets its own copy
        // of this local track.
        return track.endOfTrack();
    };
    // Notes on alternating deltas of 7 and 0, where every third one has velocity 0 and so becomes
    // a note off.
    const auto notes = [](int count, int channel) {
        SmfTrackBuilder track;
        track.setRunningStatus(RunningStatus::On);
        for (int i = 0; i < count; ++i)
            track.noteOn(i % 2 == 0 ? 7 : 0, channel, 40 + i % 40, i % 3 == 0 ? 0 : 1 + i % 127);
        return track.endOfTrack();
    };
    const struct
    {
        const char *name;
        // A function instead of a finished song, so each one is built when its turn comes.
        std::function<SmfBuilder()> song;
    } cases[] = {
        {"a track outgrows the block lent to it",
         [&] {
             SmfBuilder smf;
             smf.addTrack() = programs(3000);
             smf.addTrack() = notes(50, 1);
             return smf;
         }},
        {"a track takes more than its share, the next no longer fits",
         [&] {
             SmfBuilder smf;
             smf.addTrack() = programs(300);
             smf.addTrack() = notes(300, 1);
             smf.addTrack() = notes(300, 2);
             return smf;
         }},
        {"deltas of every length, then one too long",
         [] {
             // The first four deltas are the largest that one, two, three and four bytes can hold.
             // The fifth needs more than 28 bits, so the track ends there and the second track is
             // not read.
             SmfBuilder smf;
             smf.addTrack()
                 .noteOn(0x7F, 0, 60, 1)
                 .noteOn(0x3FFF, 0, 61, 2)
                 .noteOn(0x1FFFFF, 0, 62, 3)
                 .noteOn(0x0FFFFFFF, 0, 63, 4)
                 .raw({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 64, 5})
                 .endOfTrack();
             smf.addTrack() = SmfTrackBuilder().noteOn(5, 1, 70, 9).endOfTrack();
             return smf;
         }},
        {"every channel event, statuses given and left out, among meta and sysex",
         [] {
             SmfBuilder smf;
             smf.addTrack()
                 .setRunningStatus(RunningStatus::AcrossMeta)
                 .noteOn(0, 0, 60, 100)
                 .noteOn(1, 0, 60, 0)
                 .noteOff(2, 0, 61, 30)
                 .keyPressure(0, 0, 62, 31)
                 .controlChange(3, 0, 64, 127)
                 .tempo(0, 400000)
                 .controlChange(1, 0, 64, 0)
                 .programChange(0, 0, 5)
                 .sysex(2, {0x7E, 0x7F, 0xF7})
                 .programChange(0, 0, 6)
                 .channelPressure(4, 0, 90)
                 .pitchBend(0, 0, 0x12, 0x40)
                 .pitchBend(1, 0, 0x7F, 0x7F)
                 .textMeta(0, 0x01, "a text")
                 .noteOn(0, 9, 36, 120)
                 .timeSignature(5, 6, 3)
                 .keySignature(0, -3, true)
                 .noteOn(0, 9, 38, 0)
                 .endOfTrack();
             return smf;
         }},
        {"a data byte before any status, then events up to the end of a chunk without its end",
         [] {
             SmfBuilder smf;
             // The byte 40 has no status to belong to and is dropped, so the first note gets 5 + 3
             // = 8. The last note's delta is 81 00, which is 128.
             smf.addTrack().raw({0x05, 0x40, 0x03, 0x90, 60, 1, 0x00, 61, 2, 0x81, 0x00, 62, 3});
             smf.addTrack().raw({0x00, 0xC1, 0x07, 0x00, 0x08});
             return smf;
         }},
        {"song time up to the largest tick count and past it",
         [] {
             SmfBuilder smf;
             // Eight deltas of 0FFFFFFF and then 7 end on tick 2147483647. The second track uses 8
             // in place of 7 and is one tick over.
             SmfTrackBuilder &exact = smf.addTrack();
             for (int i = 0; i < 8; ++i)
                 exact.noteOn(0x0FFFFFFF, 0, 60 + i, 1);
             exact.noteOn(7, 0, 70, 1).endOfTrack();
             SmfTrackBuilder &past = smf.addTrack();
             for (int i = 0; i < 8; ++i)
                 past.noteOn(0x0FFFFFFF, 1, 60 + i, 1);
             past.noteOn(8, 1, 70, 1).endOfTrack();
             return smf;
         }},
        {"a full track",
         [] {
             SmfBuilder smf;
             // More messages than a track may hold, with changing velocities, so both ways of
             // reading must stop at the same one.
             SmfTrackBuilder &big = smf.addTrack().setRunningStatus(RunningStatus::On);
             for (int i = 0; i < MAX_TRACK_MESSAGES + 10; ++i)
                 big.noteOn(1, 0, 60, 1 + i % 100);
             smf.addTrack() = SmfTrackBuilder().noteOn(0, 1, 61, 1).endOfTrack();
             return smf;
         }},
        {"frames timing puts a tempo ahead of the first track",
         [&] {
             // The tempo that goes with a division in frames is not in the file, so both ways of
             // reading must put it in at the same place.
             SmfBuilder smf(0xE728);
             smf.addTrack() = notes(40, 0);
             smf.addTrack() = notes(40, 1);
             return smf;
         }},
        {"sixteen tracks of random events",
         [] {
             std::mt19937 random(11);
             SmfBuilder smf;
             for (int t = 0; t < 16; ++t) {
                 // Even tracks leave repeated statuses out and odd ones write each of them.
                 SmfTrackBuilder &track =
                     smf.addTrack().setRunningStatus(t % 2 == 0 ? RunningStatus::On : RunningStatus::Off);
                 for (int i = 0; i < 500; ++i) {
                     // About a quarter of the deltas range up to 19999, which takes up to three
                     // bytes; the others are 0 to 2.
                     const std::uint32_t delta = random() % 4 == 0 ? random() % 20000 : random() % 3;
                     const int data = static_cast<int>(random() % 128);
                     switch (random() % 5) {
                     case 0:
                         track.noteOn(delta, t, data, static_cast<int>(random() % 128));
                         break;
                     case 1:
                         track.noteOff(delta, t, data, 64);
                         break;
                     case 2:
                         track.controlChange(delta, t, 7, data);
                         break;
                     case 3:
                         track.programChange(delta, t, data);
                         break;
                     default:
                         track.pitchBend(delta, t, data, 64);
                         break;
                     }
                 }
                 track.endOfTrack();
             }
             return smf;
         }},
    };
    struct Read
    {
        std::vector<Msg> messages;
        // The source track of each message, as Msg does not hold it: two tracks with equal
        // messages could otherwise be swapped unseen.
        std::vector<int> tracks;
        // Just the error lines are kept, because the rest of the log may differ between the two
        // levels.
        std::string errors;
        int trackError = 0;
        int trackCount = 0;
        std::vector<unsigned> noteChannels;
        bool keyKnown = false;
        int sharps = 0;
        int ppqn = 0;
    };
    // The level has to be set before the load, which is when the events are decoded; it goes back
    // to 99 for whatever follows.
    const auto read = [this](const SmfBuilder &smf, int logLevel) {
        CSmfFile::setTrackLogLevel(logLevel);
        const std::string log = load(smf);
        CSmfFile::setTrackLogLevel(99);
        Read got;
        size_t at = 0;
        // Copies each error line with its line break, then goes on searching from that break, so
        // the loop moves forward with each line.
        while ((at = log.find("Error: ", at)) != std::string::npos) {
            const size_t end = log.find('\n', at);
            got.errors += log.substr(at, end - at + 1);
            at = end;
        }
        for (CMidiMessage m = m_file.nextMessage(); m.type() != MSG_END_OF_SONG; m = m_file.nextMessage()) {
            got.messages.push_back({m.type(), m.deltaTime(), m.channel(), m.data1(), m.data2()});
            // lastTrack() is asked right after each message, before the next call moves on. That
            // is why the stream is read here and not with drain().
            got.tracks.push_back(m_file.lastTrack());
        }
        got.trackError = m_file.trackError();
        got.trackCount = m_file.trackCount();
        for (int slot = 0; slot < got.trackCount; ++slot)
            got.noteChannels.push_back(m_file.trackNoteChannels(slot));
        got.keyKnown = m_file.keySignature().known;
        got.sharps = m_file.keySignature().sharps;
        got.ppqn = CSmfFile::ppqn();
        return got;
    };
    for (const auto &c : cases) {
        const SmfBuilder smf = c.song();
        // At level 2 the lines of the notes themselves are still hidden, but the log is open far
        // enough that every event takes the full decoder.
        const Read full = read(smf, 2);
        const Read inPlace = read(smf, 99);
        // Two empty readings would agree on everything, so each song must give at least one
        // message.
        ASSERT_FALSE(full.messages.empty()) << c.name;
        EXPECT_EQ(inPlace.messages, full.messages) << c.name;
        EXPECT_EQ(inPlace.tracks, full.tracks) << c.name;
        EXPECT_EQ(inPlace.errors, full.errors) << c.name;
        EXPECT_EQ(inPlace.trackError, full.trackError) << c.name;
        EXPECT_EQ(inPlace.trackCount, full.trackCount) << c.name;
        EXPECT_EQ(inPlace.noteChannels, full.noteChannels) << c.name;
        EXPECT_EQ(inPlace.keyKnown, full.keyKnown) << c.name;
        EXPECT_EQ(inPlace.sharps, full.sharps) << c.name;
        EXPECT_EQ(inPlace.ppqn, full.ppqn) << c.name;
        // Read again from the same block.
        m_file.rewind();
        // The last load was the one at level 99, so this rewinds the song that was decoded in
        // place and compares it with the full decoder's reading.
        std::vector<Msg> again;
        for (CMidiMessage m = m_file.nextMessage(); m.type() != MSG_END_OF_SONG; m = m_file.nextMessage())
            again.push_back({m.type(), m.deltaTime(), m.channel(), m.data1(), m.data2()});
        EXPECT_EQ(again, full.messages) << c.name << ", read again";
    }
}
