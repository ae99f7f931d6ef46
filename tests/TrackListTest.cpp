// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackList.h"

#include "Chord.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "SongTestRig.h"
#include "StavePlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how the track list turns MIDI events into labelled rows, a piano part, its two hands, a
// key signature and channels for the pianist's own notes. The first half feeds bare messages to
// CTrackList in the order setSong, clear, examineMessage, refresh, and reads the results
// afterwards. The second half writes whole MIDI files, opens them through the test rig and also
// checks title and mode. Both halves are driven by tables whose rows become separate tests. The
// pianist's part and the key signature live outside the song, so the fixtures reset them before
// each row.
struct Event
{
    int type;
    int channel;
    int data; // note or program
};

Event note(int channel, int pitch)
{
    return {MSG_NOTE_ON, channel, pitch};
}

// The number counts from 0 as in a MIDI message, while gmInstrumentName counts from 1: program(0,
// 40) shows up as "Violin", which is number 41 there.
Event program(int channel, int number)
{
    return {MSG_PROGRAM_CHANGE, channel, number};
}

// Adds note-ons without times or note-offs, since these rows depend on which pitches a channel has
// and how often. Calling it twice for a channel makes that channel twice as busy.
std::vector<Event> scale(int channel, std::vector<int> pitches)
{
    std::vector<Event> events;
    for (int pitch : pitches)
        events.push_back(note(channel, pitch));
    return events;
}

// Takes the first list by value and appends to that copy, so rows can chain scales. A braced list
// cannot be an operand of +, which is why rows spell out std::vector<Event>{...}.
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The four scales are evidence for the key guess. C major has white keys only and gives 0.
const std::vector<int> C_MAJOR = {60, 62, 64, 65, 67, 69, 71};
// Ends on 76 and 78, and the F sharp at 78 makes the guess 1.
const std::vector<int> G_MAJOR = {67, 69, 71, 72, 74, 76, 78};
// G_MAJOR two octaves down: 67 - 24 = 43 up to 78 - 24 = 54. The two ranges do not overlap, so
// together they can pass for two hands.
const std::vector<int> G_MAJOR_LOW = {43, 45, 47, 48, 50, 52, 54};
// Contains 70, a B flat, which makes the guess -1.
const std::vector<int> F_MAJOR = {65, 67, 69, 70, 72, 74, 76};

// One list of events and what refresh() must make of it. Channels count from 0 here but from 1 in
// labels and log lines, so channel 9 is labelled "10 Drums".
struct Case
{
    const char *name;
    std::vector<Event> events;
    std::vector<std::string> labels;
    // Both rows of a two-hand part carry the left-hand channel: hands on 2 and 3 beside a violin
    // on 5 give {2, 2, 5}.
    std::vector<int> rowChannels;
    // The row chosen at first. For a two-hand part the expected row is the second of the pair's
    // two entries with the same channel, for example 1 in {2, 2, 5}.
    int defaultRow;
    bool convention;
    // The channels of the two hands, or -1 for both when no pair is found.
    int leftHand, rightHand;
    // For a two-hand part this is the left-hand channel. -1 means that the song keeps the channel
    // it had before.
    int partChannel;
    // Positive values count sharps, negative ones flats.
    int keySignature;
    // Expected are the two lowest channels without notes: with notes on 0 and 9 these are 1 and 2,
    // with notes on 1 alone they are 0 and 2. A channel that has just a program change still
    // counts as free.
    int rightSoundChannel, wrongSoundChannel; // -1: left as the song had them
    const char *log;                          // expected in the output, or nullptr
};

// A piano goes before a busier band: in TheBusiestPianoIsThePartNotTheBand the bass has 14 notes
// and the drums 21, yet channel 15 with 7 notes becomes the part because its program is a piano.
// In TwoHandPianoOnChannels3And4 the key is 1 although the violin plays F major, since the key is
// taken from the hands.
std::vector<Case> cases()
{
    // One note on each of the 16 channels leaves none free, so the pianist's sound channels must
    // stay as the song had them.
    std::vector<Event> allChannels;
    for (int chan = 0; chan < 16; chan++)
        allChannels.push_back(note(chan, 60));

    // clang-format off
    return {
        {"PianoAndDrums", {note(0, 60), note(9, 36), note(0, 64)}, {"1 Grand Piano", "10 Drums"}, {0, 9}, 0,
         false, -1, -1, 0, 0, 1, 2, "Using Pianist Channels 2 + 3"},
        {"ProgramBeforeFirstNoteNamesTheInstrument",
         {program(0, 40), note(0, 60), program(0, 0), note(0, 62)}, {"1 Violin"}, {0}, 0, false, -1, -1, 0, 0, 1, 2,
         nullptr},
        {"FirstOfTwoProgramsWins", {program(4, 73), program(4, 40), note(4, 60)}, {"5 Flute"}, {4}, 0, false, -1,
         -1, 4, 0, 0, 1, nullptr},
        {"ProgramAfterFirstNoteIsIgnored", {note(1, 60), program(1, 40)}, {"2 Grand Piano"}, {1}, 0, false, -1, -1,
         1, 0, 0, 2, nullptr},
        {"TwoHandPianoOnChannels3And4",
         scale(2, G_MAJOR_LOW) + scale(2, G_MAJOR_LOW) + scale(3, G_MAJOR) + scale(3, G_MAJOR) +
             std::vector<Event>{program(5, 40)} + scale(5, F_MAJOR) + scale(5, F_MAJOR),
         {"3 Grand Piano", "4 Grand Piano", "6 Violin"}, {2, 2, 5}, 1, true, 2, 3, 2, 1, 0, 1,
         "Active both"},
        {"TwoHandPianoOnAnyTwoChannels", scale(4, G_MAJOR) + scale(4, G_MAJOR) + scale(11, G_MAJOR_LOW) +
             scale(11, G_MAJOR_LOW), {"5 Grand Piano", "12 Grand Piano"}, {11, 11}, 1, true, 11, 4, 11, 1, 0, 1,
         "Active both"},
        {"TwoPianosInOneRangeAreNoHands", scale(0, G_MAJOR) + scale(0, G_MAJOR) + scale(1, G_MAJOR) +
             scale(1, G_MAJOR) + scale(1, G_MAJOR), {"1 Grand Piano", "2 Grand Piano"}, {0, 1}, 1, false, -1, -1,
         1, 1, 2, 3, nullptr},
        {"TheBusiestPianoIsThePartNotTheBand",
         std::vector<Event>{program(0, 33), program(9, 0), program(15, 2)} + scale(0, C_MAJOR) +
             scale(0, C_MAJOR) + scale(9, C_MAJOR) + scale(9, C_MAJOR) + scale(9, C_MAJOR) + scale(15, C_MAJOR),
         {"1 Electric Bass (finger)", "10 Drums", "16 Electric Grand"}, {0, 9, 15}, 2, false, -1, -1, 15, 0, 1,
         2, nullptr},
        {"WithoutPianoTheBusiestChannelButTheDrums",
         std::vector<Event>{program(3, 40), program(4, 73)} + scale(9, C_MAJOR) + scale(9, C_MAJOR) +
             scale(3, C_MAJOR) + scale(4, C_MAJOR) + scale(4, C_MAJOR),
         {"4 Violin", "5 Flute", "10 Drums"}, {3, 4, 9}, 1, false, -1, -1, 4, 0, 0, 1, nullptr},
        {"DrumsOnlyWhenNothingElsePlays", scale(9, C_MAJOR), {"10 Drums"}, {9}, 0, false, -1, -1, 9, 0, 0, 1,
         nullptr},
        {"SecondHandOnAnotherInstrumentIsNoConvention", {note(2, 60), program(3, 48), note(3, 48)},
         {"3 Grand Piano", "4 String Ensemble 1"}, {2, 3}, 0, false, -1, -1, 2, 0, 0, 1, nullptr},
        {"OnlyChannel4PlaysPiano", {note(3, 60)}, {"4 Grand Piano"}, {3}, 0, false, -1, -1, 3, 0, 0, 1,
         "Using Pianist Channels 1 + 2"},
        {"EveryChannelPlays", allChannels,
         {"1 Grand Piano", "2 Grand Piano", "3 Grand Piano", "4 Grand Piano", "5 Grand Piano", "6 Grand Piano",
          "7 Grand Piano", "8 Grand Piano", "9 Grand Piano", "10 Drums", "11 Grand Piano", "12 Grand Piano",
          "13 Grand Piano", "14 Grand Piano", "15 Grand Piano", "16 Grand Piano"},
         {0, 1, 2, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 3, true, 2, 3, 2, 0, -1, -1, "Active both"},
        {"NoNotes", {program(0, 5)}, {}, {}, 0, false, -1, -1, -1, 0, 0, 1, nullptr},
        {"CMajorScale", scale(7, C_MAJOR), {"8 Grand Piano"}, {7}, 0, false, -1, -1, 7, 0, 0, 1, nullptr},
        {"GMajorScale", scale(7, G_MAJOR), {"8 Grand Piano"}, {7}, 0, false, -1, -1, 7, 1, 0, 1, nullptr},
        {"FMajorScale", scale(7, F_MAJOR), {"8 Grand Piano"}, {7}, 0, false, -1, -1, 7, -1, 0, 1, nullptr},
        {"NoteOutsideTheKeyboardMarksTheChannelOnly", {note(6, 200)}, {"7 Grand Piano"}, {6}, 0, false, -1, -1, 6,
         0, 0, 1, nullptr},
        {"ProgramBeyondTheTable", {program(8, 130), note(8, 60)}, {"9 Unknown"}, {8}, 0, false, -1, -1, 8, 0, 0, 1,
         nullptr},
    };
    // clang-format on
}

class TrackListCase : public ::testing::TestWithParam<Case>
{
protected:
    // Without this a row that expects no hands, or key 0, could see what the row before it left
    // behind.
    void SetUp() override
    {
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
    }
};

TEST_P(TrackListCase, RefreshBuildsRowsAndAssignsThePart)
{
    const Case &c = GetParam();
    CSong song;
    song.setPianistChannels(14, 15); // recognisable when left alone
    // Channel 11 marks an untouched part. The NoNotes row expects to find it again after
    // refresh().
    song.setPartChannel(11);
    CTrackList &list = *song.trackList();
    // The list needs its song before refresh(), which writes the chosen part and the sound
    // channels into it.
    list.setSong(&song);
    list.clear();
    for (const Event &event : c.events) {
        CMidiMessage message;
        // The table knows two event types, so whatever is not a note-on is sent as a program
        // change. The velocity 64 matters in being above zero, because a note-on with velocity 0
        // means note-off in MIDI.
        if (event.type == MSG_NOTE_ON)
            message.noteOnEvent(0, event.channel, event.data, 64);
        else
            message.programChangeEvent(0, event.channel, event.data);
        list.examineMessage(message);
    }

    // Capturing starts after the events are fed, so the log checks below see the output of
    // refresh() and nothing earlier.
    testing::internal::CaptureStdout();
    list.refresh();
    const std::string output = testing::internal::GetCapturedStdout();

    std::vector<std::string> labels;
    for (const QString &label : list.partLabels())
        labels.push_back(label.toStdString());
    EXPECT_EQ(labels, c.labels);
    std::vector<int> rowChannels;
    for (int row = 0; row < list.rowCount(); row++)
        rowChannels.push_back(list.rowChannel(row));
    EXPECT_EQ(rowChannels, c.rowChannels);
    EXPECT_EQ(list.defaultRow(), c.defaultRow);
    EXPECT_EQ(list.isPianoPartConvention(), c.convention);
    EXPECT_EQ(pianistPart().leftHandChannel(), c.leftHand);
    EXPECT_EQ(pianistPart().rightHandChannel(), c.rightHand);
    // A negative expectation stands for the 11 set above.
    EXPECT_EQ(song.partChannel(), c.partChannel < 0 ? 11 : c.partChannel);
    EXPECT_EQ(CStavePlacement::getKeySignature(), c.keySignature);
    // Without two free channels both settings must be unchanged, and no line may claim that
    // channels were chosen.
    if (c.rightSoundChannel < 0) {
        EXPECT_EQ(song.rightChannel(), 14);
        EXPECT_EQ(song.wrongChannel(), 15);
        EXPECT_EQ(output.find("Using Pianist Channels"), std::string::npos) << output;
    } else {
        EXPECT_EQ(song.rightChannel(), c.rightSoundChannel);
        EXPECT_EQ(song.wrongChannel(), c.wrongSoundChannel);
        // The log counts from 1, so channels 1 and 2 are looked for as "Using Pianist Channels 2 +
        // 3".
        const std::string line = "Using Pianist Channels " + std::to_string(c.rightSoundChannel + 1) + " + " +
                                 std::to_string(c.wrongSoundChannel + 1);
        EXPECT_NE(output.find(line), std::string::npos) << output;
    }
    if (c.log) {
        EXPECT_NE(output.find(c.log), std::string::npos) << output;
    }
    // Checked in both directions: the line must appear for a two-hand part and must be absent
    // otherwise, also in rows whose log is null.
    EXPECT_EQ(output.find("Active both") != std::string::npos, c.convention) << output;
}

INSTANTIATE_TEST_SUITE_P(TrackList, TrackListCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // The row's name becomes part of the test name, so names must be
                             // unique and made of letters and digits.
                             return std::string(info.param.name);
                         });

TEST(TrackList, KeyGuessCountsOnlyTheChosenChannels)
{
    CTrackList list;
    for (int pitch : G_MAJOR) {
        CMidiMessage message;
        message.noteOnEvent(0, 2, pitch, 64);
        list.examineMessage(message);
    }
    // Puts 21 F major notes on the drum channel against 7 G major notes on channel 2. If the drums
    // counted, the guess would tip from 1 towards -1.
    for (int i = 0; i < 3; i++) {
        for (int pitch : F_MAJOR) {
            CMidiMessage message;
            message.noteOnEvent(0, 9, pitch, 64);
            list.examineMessage(message);
        }
    }
    EXPECT_EQ(list.guessKeySignature(2, 3), 1);
    // With -1 for both, no channel is singled out and the other channels are counted together,
    // here just channel 2.
    EXPECT_EQ(list.guessKeySignature(-1, -1), 1); // never the drum channel
    EXPECT_EQ(list.guessKeySignature(4, 5), 0);   // no notes at all
}

TEST(TrackList, SelectRowChoosesThatRowsChannel)
{
    pianistPart().reset();
    CSong song;
    CTrackList &list = *song.trackList();
    list.setSong(&song);
    list.clear();
    // One note each, so no channel is busier than another, and refresh() is expected to settle on
    // the first, channel 1.
    for (int chan : {1, 4, 6}) {
        CMidiMessage message;
        message.noteOnEvent(0, chan, 60, 64);
        list.examineMessage(message);
    }
    list.refresh();
    EXPECT_EQ(song.partChannel(), 1);
    list.selectRow(2);
    EXPECT_EQ(song.partChannel(), 6);
    // Rows -1 and 3 lie just outside the three rows 0 to 2. Both are ignored, and channel 6 from
    // row 2 stays chosen.
    list.selectRow(-1);
    EXPECT_EQ(song.partChannel(), 6);
    list.selectRow(3);
    EXPECT_EQ(song.partChannel(), 6);

    CTrackList detached;
    detached.selectRow(0); // no song yet: nothing happens
}

// The table runs from 1 to 128, with "(None)" at 0 and an empty name beyond either end. A program
// number from a message must therefore be raised by one before the lookup.
TEST(TrackList, InstrumentNames)
{
    // clang-format off
    const std::vector<std::pair<int, const char *>> names = {
        {0, "(None)"},
        {1, "Grand Piano"},
        {2, "Bright Piano"},
        {3, "Electric Grand"},
        {4, "Honky-tonk Piano"},
        {25, "Acoustic Guitar (nylon)"},
        {41, "Violin"},
        {49, "String Ensemble 1"},
        {74, "Flute"},
        {88, "Lead 8 (bass + lead)"},
        {128, "Gunshot"},
        {129, ""},
        {-1, ""},
    };
    // clang-format on
    for (const auto &[number, name] : names)
        EXPECT_EQ(CTrackList::gmInstrumentName(number).toStdString(), name) << number;

    CTrackList list;
    // Channel 16 is one past the last, and asking for its name gives an empty string instead of
    // failing.
    EXPECT_EQ(list.instrumentName(16).toStdString(), "");
    CMidiMessage message;
    // The drum channel keeps its fixed name whatever program is sent to it.
    message.programChangeEvent(0, 9, 20);
    list.examineMessage(message);
    EXPECT_EQ(list.instrumentName(9).toStdString(), "Drums");
}

// GoogleTest runs suites whose name ends in DeathTest before the others, so keep that ending.
TEST(TrackListDeathTest, AMessageWithoutAChannelIsAProgrammingError)
{
    // This style starts the test program anew for the dying statement instead of going on in a
    // plain fork, which matters once other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CTrackList list;
    CMidiMessage message;
    message.noteOnEvent(0, 16, 60, 64);
    // Valid channels are 0 to 15, so 16 is the first to fail. The pattern is matched against
    // standard error and quotes the asserted condition word for word, so rewording that condition
    // breaks this test.
    EXPECT_DEATH(list.examineMessage(message), "chan < MAX_MIDI_CHANNELS && chan >= 0.*TrackList");
}

} // namespace

// ---- Whole files, read and surveyed as the window does

namespace {

// One track of a file to be written. A track without pitches still gets its name and program,
// which is how the row with a silent piano on channel 4 is made.
struct TrackSpec
{
    std::string name; // empty: no name event
    int channel;
    int program;              // -1: no program change
    std::vector<int> pitches; // quarter notes, one after another
};

// The key signature event to write, which need not agree with the notes: one row states a major
// key over a C minor cadence and expects minor.
struct KeySpec
{
    // One quarter is 96 ticks, so a key at 96 comes after the first note has begun. That row
    // expects the key from the notes instead.
    int tick; // -1: no key signature
    // Negative values count flats: -3 is three flats.
    int sharps;
    bool minor;
};

// A file to write and what must be seen after opening it. Names, ranges and channels each give
// hints about the hands, and the rows vary them one against the other.
struct Layout
{
    const char *name;
    std::string title; // the first track's name
    KeySpec key;
    std::vector<TrackSpec> tracks;
    // Expected, channels counted from 0.
    int part;        // -1 for a two-hand part
    int right, left; // the hands, -1 without
    int keySignature;
    bool minor;
    // A title that says nothing about the piece, such as "Track 1" or "Piano Right Hand", gives
    // way to the file name "song.mid".
    const char *shownTitle;
    // Channel from 1 and instrument, then the track's name when it adds something: "Violins" is
    // kept, "Piano" is dropped. Tracks split off a shared channel show numbers in place of such
    // names, and the conductor is track 1, so the first entry in tracks is "Track 2".
    std::vector<std::string> labels;
};

// The shift is in semitones, so 12 moves the notes up an octave: repeat(C_MAJOR, 2, -12) gives 14
// notes running from 48 to 59 twice. Zero times gives an empty list.
std::vector<int> repeat(const std::vector<int> &pitches, int times, int shift = 0)
{
    std::vector<int> out;
    for (int i = 0; i < times; i++) {
        for (int pitch : pitches)
            out.push_back(pitch + shift);
    }
    return out;
}

// Puts one list after the other, not on top of it: RIGHT_HAND and LEFT_HAND joined are 28 notes in
// a row, so the hands never sound together and must be told apart by pitch.
std::vector<int> concat(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// These lists are computed at start-up from C_MAJOR. Within one source file globals are set up in
// order of definition, so they must stay below it.
const std::vector<int> RIGHT_HAND = repeat(C_MAJOR, 2, 12); // C5 .. B5
const std::vector<int> LEFT_HAND = repeat(C_MAJOR, 2, -12); // C3 .. B3
const std::vector<int> MIDDLE = repeat(C_MAJOR, 3);         // C4 .. B4
// The tick of -1 keeps the event from being written, and the key then has to come from the notes.
const KeySpec NO_KEY = {-1, 0, false};
// E minor up from E4 and down again.
const std::vector<int> E_MINOR = {64, 66, 67, 69, 71, 72, 74, 76, 71, 67, 64};
// C minor, F minor, G seventh with its B natural, C minor, broken.
const std::vector<int> C_MINOR_CADENCE = {60, 63, 67, 72, 67, 63, 60, 65, 68, 72, 68, 65, 62,
                                          67, 71, 74, 71, 67, 60, 63, 67, 72, 67, 63, 60};

// Hands on channels 3 and 4 win over a busier piano: one row has 63 notes on channel 0 against 14
// and 2, and still expects the pair. Where tracks share a channel, one group moves to the lowest
// free one: two tracks on channel 2 end up with the right hand on 2 and the left on 0. With 0 to 8
// and 10 to 13 taken, just 9, 14 and 15 are left, nothing moves and no hands are found.
std::vector<Layout> layouts()
{
    // Of these 64 notes 48 are pitch 42, an F sharp. If the drums took part in the key guess, the
    // band rows in C major would no longer give 0.
    const TrackSpec drums = {"Drum Kit", 9, -1,
                             repeat({42, 42, 42, 36, 42, 42, 42, 38}, 8)}; // F sharp hi-hats
    // clang-format off
    return {
        {"RightOn1LeftOn2Named", "Minuet", NO_KEY,
         {{"Right Hand", 0, -1, RIGHT_HAND}, {"Left Hand", 1, -1, LEFT_HAND}},
         -1, 0, 1, 0, false, "Minuet", {"1 Grand Piano - Right Hand", "2 Grand Piano - Left Hand"}},
        {"RightOn1LeftOn2Unnamed", "Minuet", NO_KEY,
         {{"", 0, -1, RIGHT_HAND}, {"", 1, -1, LEFT_HAND}},
         -1, 0, 1, 0, false, "Minuet", {"1 Grand Piano", "2 Grand Piano"}},
        {"NamesTellTheHandsInOneRange", "Minuet", NO_KEY,
         {{"Piano L", 0, 1, MIDDLE}, {"Piano R", 1, 1, MIDDLE}},
         -1, 1, 0, 0, false, "Minuet", {"1 Bright Piano - Piano L", "2 Bright Piano - Piano R"}},
        {"HandsOn2And3InGerman", "Minuet", NO_KEY,
         {{"rechte Hand", 1, 0, RIGHT_HAND}, {"linke Hand", 2, 0, LEFT_HAND}},
         -1, 1, 2, 0, false, "Minuet", {"2 Grand Piano - rechte Hand", "3 Grand Piano - linke Hand"}},
        {"HandsOn3And4", "Minuet", NO_KEY,
         {{"", 3, -1, RIGHT_HAND}, {"", 2, -1, LEFT_HAND}},
         -1, 3, 2, 0, false, "Minuet", {"3 Grand Piano", "4 Grand Piano"}},
        // Tracks that share a channel: each plays on a channel of its own.
        {"HandsOnTwoTracksOfChannel3", "Minuet", NO_KEY,
         {{"Piano", 2, -1, RIGHT_HAND}, {"", 2, -1, LEFT_HAND}},
         -1, 2, 0, 0, false, "Minuet", {"1 Grand Piano - Track 3", "3 Grand Piano - Track 2"}},
        {"NamedHandsOnTracksOfOneChannel", "Minuet", NO_KEY,
         {{"Piano left", 0, -1, MIDDLE}, {"Piano right", 0, -1, MIDDLE}},
         -1, 1, 0, 0, false, "Minuet", {"1 Grand Piano - Piano left", "2 Grand Piano - Piano right"}},
        {"ThreeTracksOfOneChannelMakeTwoHands", "Minuet", NO_KEY,
         {{"", 0, -1, RIGHT_HAND}, {"", 0, -1, LEFT_HAND}, {"", 0, -1, MIDDLE}},
         -1, 0, 1, 0, false, "Minuet", {"1 Grand Piano - Tracks 2, 4", "2 Grand Piano - Track 3"}},
        {"TwoVoicesOfTheRightHandStayTogether", "Minuet", NO_KEY,
         {{"RH upper", 4, -1, RIGHT_HAND}, {"RH lower", 4, -1, MIDDLE}, {"LH", 5, -1, LEFT_HAND}},
         -1, 4, 5, 0, false, "Minuet", {"5 Grand Piano - RH upper", "6 Grand Piano - LH"}},
        {"NoChannelFreeForASharingTrack", "Minuet", NO_KEY,
         {{"", 0, -1, RIGHT_HAND}, {"", 0, -1, LEFT_HAND}, {"", 1, 40, {60}}, {"", 2, 40, {60}},
          {"", 3, 40, {60}}, {"", 4, 40, {60}}, {"", 5, 40, {60}}, {"", 6, 40, {60}}, {"", 7, 40, {60}},
          {"", 8, 40, {60}}, {"", 10, 40, {60}}, {"", 11, 40, {60}}, {"", 12, 40, {60}}, {"", 13, 40, {60}}},
         0, -1, -1, 0, false, "Minuet",
         {"1 Grand Piano", "2 Violin", "3 Violin", "4 Violin", "5 Violin", "6 Violin", "7 Violin", "8 Violin",
          "9 Violin", "11 Violin", "12 Violin", "13 Violin", "14 Violin"}},
        // Both hands in one track: told apart by the music.
        {"BothHandsInOneTrack", "Minuet", NO_KEY,
         {{"Piano", 2, -1, concat(RIGHT_HAND, LEFT_HAND)}},
         -1, 2, 0, 0, false, "Minuet", {"1 Grand Piano", "3 Grand Piano"}},
        // Fault mended: the layout's hands were taken only when their ranges split clearly,
        // so a beginner's piece with a left hand of a few notes lost it.
        {"HandsOn3And4WithAFewLeftHandNotes", "Minuet", NO_KEY,
         {{"", 3, -1, RIGHT_HAND}, {"", 2, -1, {48, 43, 48}}},
         -1, 3, 2, 0, false, "Minuet", {"3 Grand Piano", "4 Grand Piano"}},
        {"HandsOn3And4InOneRange", "Minuet", NO_KEY,
         {{"", 2, -1, MIDDLE}, {"", 3, 1, MIDDLE}},
         -1, 3, 2, 0, false, "Minuet", {"3 Grand Piano", "4 Bright Piano"}},
        {"HandsOn3And4BesideAnotherPiano", "Minuet", NO_KEY,
         {{"", 0, -1, repeat(MIDDLE, 3)}, {"", 3, -1, RIGHT_HAND}, {"", 2, -1, {48, 43}}},
         -1, 3, 2, 0, false, "Minuet", {"1 Grand Piano", "3 Grand Piano", "4 Grand Piano"}},
        {"Channel3WithASilentPianoOn4", "Minuet", NO_KEY,
         {{"", 2, -1, LEFT_HAND}, {"", 3, 0, {}}},
         2, -1, -1, 0, false, "Minuet", {"3 Grand Piano"}},
        {"TwoPianosThatDoNotSplit", "Minuet", NO_KEY,
         {{"Melody", 0, -1, MIDDLE}, {"Chords", 1, -1, repeat(MIDDLE, 2)}},
         1, -1, -1, 0, false, "Minuet", {"1 Grand Piano - Melody", "2 Grand Piano - Chords"}},
        {"BandWithThePianoOn16", "Track 1", NO_KEY,
         {drums, {"Bass", 1, 33, repeat(C_MAJOR, 4, -24)}, {"Violins", 2, 48, repeat(MIDDLE, 3)},
          {"Keys", 15, 0, MIDDLE}},
         15, -1, -1, 0, false, "song.mid",
         {"2 Electric Bass (finger)", "3 String Ensemble 1 - Violins", "10 Drums", "16 Grand Piano - Keys"}},
        {"BandWithoutAPiano", "Song", NO_KEY,
         {drums, {"Bass", 1, 33, repeat(C_MAJOR, 4, -24)}, {"", 2, 48, MIDDLE}},
         1, -1, -1, 0, false, "song.mid", {"2 Electric Bass (finger)", "3 String Ensemble 1", "10 Drums"}},
        {"DrumsOnly", "control track", NO_KEY, {drums}, 9, -1, -1, 0, false, "song.mid", {"10 Drums"}},
        {"MajorKeyAtTickZero", "untitled", {0, -2, false}, {{"", 0, -1, MIDDLE}},
         0, -1, -1, -2, false, "song.mid", {"1 Grand Piano"}},
        // A prelude in C minor written with three flats and "major": the notes tell the mode.
        {"MinorPreludeStatedAsMajor", "Prelude", {0, -3, false}, {{"", 0, -1, C_MINOR_CADENCE}},
         0, -1, -1, -3, true, "Prelude", {"1 Grand Piano"}},
        {"MinorKeyAtTickZero", "Acoustic Grand Piano", {0, 1, true}, {{"", 0, -1, E_MINOR}},
         0, -1, -1, 1, true, "song.mid", {"1 Grand Piano"}},
        {"KeyAfterTheFirstNoteIsNotTheSongsKey", "Piano Right Hand", {96, -3, true},
         {{"", 0, -1, repeat(G_MAJOR, 2)}}, 0, -1, -1, 1, false, "song.mid", {"1 Grand Piano"}},
    };
    // clang-format on
}

class TrackListLayout : public ::testing::TestWithParam<Layout>
{
protected:
    void SetUp() override
    {
        // The same reset as for the first table, since opening a file writes to this shared state
        // too.
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
    }
};

TEST_P(TrackListLayout, OpensWithThePartHandsKeyAndTitleAPianistWouldChoose)
{
    const Layout &c = GetParam();
    // Sets 96 ticks to a quarter, the length used for the notes below.
    SmfBuilder smf(96);
    // The first track carries title, tempo and key but no notes, so its name is the song's title
    // and not the name of a part.
    SmfTrackBuilder &conductor = smf.addTrack();
    // The tempo is in microseconds per quarter: 500000 makes 120 quarters a minute.
    conductor.trackName(0, c.title).tempo(0, 500000);
    if (c.key.tick >= 0)
        conductor.keySignature(c.key.tick, c.key.sharps, c.key.minor);
    conductor.endOfTrack();
    for (const TrackSpec &spec : c.tracks) {
        SmfTrackBuilder &track = smf.addTrack();
        // An empty name writes no event at all, which is a different file from one with an empty
        // name in it.
        if (!spec.name.empty())
            track.trackName(0, spec.name);
        if (spec.program >= 0)
            track.programChange(0, spec.channel, spec.program);
        // The times count from the previous event: each note starts at once and ends 96 ticks
        // later, so the fourth note begins at tick 288.
        for (int pitch : spec.pitches)
            track.noteOn(0, spec.channel, pitch, 80).noteOff(96, spec.channel, pitch);
        track.endOfTrack();
    }
    SongTestRig rig;
    rig.open(smf);
    CSong &song = rig.song();

    // A negative part marks a two-hand row: the song then holds the left-hand channel, and the
    // convention flag must agree.
    if (c.part < 0) {
        EXPECT_EQ(song.partChannel(), c.left);
        EXPECT_TRUE(song.trackList()->isPianoPartConvention());
    } else {
        EXPECT_EQ(song.partChannel(), c.part);
        EXPECT_FALSE(song.trackList()->isPianoPartConvention());
    }
    EXPECT_EQ(pianistPart().rightHandChannel(), c.right);
    EXPECT_EQ(pianistPart().leftHandChannel(), c.left);
    EXPECT_EQ(CStavePlacement::getKeySignature(), c.keySignature);
    EXPECT_EQ(song.trackList()->keyIsMinor(), c.minor);
    EXPECT_EQ(song.songTitle().toStdString(), c.shownTitle);
    // Converted to std::string so that a mismatch is printed as readable text.
    std::vector<std::string> labels;
    for (const QString &label : song.trackList()->partLabels())
        labels.push_back(label.toStdString());
    EXPECT_EQ(labels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(TrackList, TrackListLayout, ::testing::ValuesIn(layouts()),
                         [](const ::testing::TestParamInfo<Layout> &info) {
                             return std::string(info.param.name);
                         });

// Hand words count as whole words in any case, so "Bright" and "Lefty" name no hand although they
// contain "right" and "left". When both hands are named, as in "Piano RH LH", the expected answer
// is the right one.
TEST(TrackList, HandsFromTrackNames)
{
    // clang-format off
    const std::vector<std::pair<const char *, int>> names = {
        {"Right Hand", HAND_RIGHT}, {"Left Hand", HAND_LEFT}, {"RH", HAND_RIGHT}, {"lh", HAND_LEFT},
        {"Piano R.H.", HAND_RIGHT}, {"Piano L", HAND_LEFT}, {"Treble", HAND_RIGHT}, {"Bass", HAND_LEFT},
        {"Upper", HAND_RIGHT}, {"Lower", HAND_LEFT}, {"rechte Hand", HAND_RIGHT}, {"linke Hand", HAND_LEFT},
        {"main droite", HAND_RIGHT}, {"Main gauche", HAND_LEFT}, {"mano destra", HAND_RIGHT},
        {"mano izquierda", HAND_LEFT}, {"Piano-RH", HAND_RIGHT}, {"Piano RH LH", HAND_RIGHT},
        {"Piano", HAND_NONE}, {"Melody", HAND_NONE}, {"Bright", HAND_NONE}, {"Lefty", HAND_NONE}, {"", HAND_NONE},
    };
    // clang-format on
    for (const auto &[name, hand] : names)
        EXPECT_EQ(CTrackList::handOfName(QString::fromUtf8(name)), hand) << name;
}

// The whole name decides, not its beginning: "Song" and "Sequence 3" are placeholders, "Song of
// Joy" is a title. Instrument names and hands count as placeholders too, also with a number behind
// them, as in "Flute 2". Names are read as UTF-8 so that the umlaut in the last row arrives
// intact.
TEST(TrackList, PlaceholderNames)
{
    // clang-format off
    const std::vector<std::pair<const char *, bool>> names = {
        {"", true}, {"   ", true}, {"untitled", true}, {"Untitled 2", true}, {"Track 1", true}, {"Track1", true},
        {"track-12", true}, {"Control Track", true}, {"Song", true}, {"Sequence", true}, {"Sequence 3", true},
        {"Grand Piano", true}, {"Acoustic Grand Piano", true}, {"Violin", true}, {"Electric Piano 1", true},
        {"Flute 2", true}, {"Piano", true}, {"Piano RH", true}, {"Piano Left Hand", true}, {"Right Hand", true},
        {"Piano 2", true},
        {"Minuet in G", false}, {"Song of Joy", false}, {"Track and Field", false}, {"The Entertainer", false},
        {"drums", false}, {"Für Elise", false},
    };
    // clang-format on
    for (const auto &[name, placeholder] : names)
        EXPECT_EQ(CTrackList::isPlaceholderName(QString::fromUtf8(name)), placeholder) << name;
}

} // namespace
