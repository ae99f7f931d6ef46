// SPDX-License-Identifier: GPL-3.0-or-later
#include "Chord.h"

#include "MidiMessage.h"
#include "SmfResolution.h"
#include "TestMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every case starts from the process-wide part's start values and leaves them behind.
// and the song's resolution at 96 ticks per quarter note.
class ChordTest : public testing::Test
{
protected:
    void SetUp() override { pianistPart().reset(); }
    void TearDown() override
    {
        pianistPart().reset();
        // SetUp does not set the resolution, so the next case relies on this line. TearDown also
        // runs after a failed ASSERT, so a broken case does not pass its resolution on.
        usePpqn(96);
    }
};

// Lists the pitches in the chord's own order, so one comparison checks content, order and length.
// The loop must stop at length(), because noteAt() ends the process beyond it.
std::vector<int> pitches(const CNoteChord &chord)
{
    std::vector<int> result;
    for (int i = 0; i < chord.length(); ++i)
        result.push_back(chord.noteAt(i).pitch);
    return result;
}

// Uses the same order as pitches(), so entry i of both lists describes the same note.
std::vector<int> hands(const CNoteChord &chord)
{
    std::vector<int> result;
    for (int i = 0; i < chord.length(); ++i)
        result.push_back(chord.noteAt(i).hand);
    return result;
}

} // namespace

TEST_F(ChordTest, StartValuesOfThePart)
{
    // A reference to the one shared part, not a copy: the setters and the reset below show through
    // it.
    const CPianistPart &part = pianistPart();
    EXPECT_EQ(part.leftHandChannel(), -1);
    EXPECT_EQ(part.rightHandChannel(), -1);
    EXPECT_EQ(part.chosenHand(), HAND_BOTH);
    EXPECT_EQ(part.lowestNote(), 0);
    EXPECT_EQ(part.highestNote(), 127);
    EXPECT_EQ(part.playMode(), MODE_LISTEN);

    pianistPart().setHandChannels(2, 3);
    pianistPart().setNoteRange(58, 75);
    pianistPart().setChosenHand(HAND_LEFT);
    pianistPart().setPlayMode(MODE_FOLLOW);
    pianistPart().reset();
    EXPECT_EQ(part.leftHandChannel(), -1);
    EXPECT_EQ(part.chosenHand(), HAND_BOTH);
    EXPECT_EQ(part.highestNote(), 127);
    EXPECT_EQ(part.playMode(), MODE_LISTEN);
}

TEST_F(ChordTest, WhichHand)
{
    struct Case
    {
        int left, right; // hand channels
        int partChannel, channel, note, filter;
        int expected;
    };
    // The part channel is compared with the left-hand channel first. With hands on 2 and 3 and
    // part channel 5, note 59 on channel 5 falls back to the split and is left because it is below
    // 60. With part channel 3, note 40 is right in spite of its pitch, because channel 3 is the
    // right hand's.
    const Case cases[] = {
        // both hands share the part channel: split at middle C
        {-1, -1, 0, 0, 60, HAND_BOTH, HAND_RIGHT},
        {-1, -1, 0, 0, 59, HAND_BOTH, HAND_LEFT},
        {-1, -1, 0, 1, 60, HAND_BOTH, HAND_NONE},
        {-1, -1, 0, 0, 60, HAND_LEFT, HAND_NONE},
        {-1, -1, 0, 0, 59, HAND_LEFT, HAND_LEFT},
        {-1, -1, 0, 0, 59, HAND_RIGHT, HAND_NONE},
        {-1, -1, 0, 0, 72, HAND_RIGHT, HAND_RIGHT},
        // hands on channels 2 and 3, the part chosen by its left-hand channel
        {2, 3, 2, 3, 30, HAND_BOTH, HAND_RIGHT},
        {2, 3, 2, 2, 90, HAND_BOTH, HAND_LEFT},
        {2, 3, 2, 3, 30, HAND_LEFT, HAND_NONE},
        {2, 3, 2, 4, 60, HAND_BOTH, HAND_NONE},
        // another part channel: the hand channels are not the pianist's
        {2, 3, 5, 3, 60, HAND_BOTH, HAND_NONE},
        {2, 3, 5, 5, 59, HAND_BOTH, HAND_LEFT},
        // the right-hand channel as part channel does not bring in the left hand
        {2, 3, 3, 2, 60, HAND_BOTH, HAND_NONE},
        {2, 3, 3, 3, 40, HAND_BOTH, HAND_RIGHT},
    };
    for (const Case &c : cases) {
        // A part of its own for each case, so that no hand channels carry over and the shared part
        // stays untouched.
        CPianistPart part;
        part.setHandChannels(c.left, c.right);
        EXPECT_EQ(part.whichHand(noteOn(0, c.channel, c.note), c.partChannel, c.filter), c.expected)
            << "hands " << c.left << "/" << c.right << ", part " << c.partChannel << ", channel " << c.channel
            << ", note " << c.note << ", filter " << c.filter;
    }
}

TEST_F(ChordTest, RangeAndHandChecks)
{
    pianistPart().setNoteRange(58, 75);
    const CPianistPart &part = pianistPart();
    // Both ends of the range belong to it, and the offset is added before the comparison: 74 + 2 =
    // 76 is above 75, while 56 + 2 = 58 is just inside.
    EXPECT_TRUE(part.inNoteRange(58, 0));
    EXPECT_TRUE(part.inNoteRange(75, 0));
    EXPECT_FALSE(part.inNoteRange(57, 0));
    EXPECT_FALSE(part.inNoteRange(74, 2));
    EXPECT_TRUE(part.inNoteRange(56, 2));

    EXPECT_TRUE(part.handAllowed(HAND_LEFT));
    EXPECT_TRUE(part.handAllowed(HAND_RIGHT));
    pianistPart().setChosenHand(HAND_RIGHT);
    EXPECT_TRUE(part.handAllowed(HAND_RIGHT));
    EXPECT_FALSE(part.handAllowed(HAND_LEFT));
}

TEST_F(ChordTest, AddNoteKeepsPitchesDistinctAndRefusesTheTwentyFirst)
{
    CNoteChord chord;
    chord.addNote(HAND_RIGHT, 60);
    chord.addNote(HAND_LEFT, 60);
    // The second 60 is dropped although its hand differs. Pitch alone decides, and the first hand
    // stays.
    EXPECT_EQ(chord.length(), 1);
    EXPECT_EQ(chord.noteAt(0).hand, HAND_RIGHT);

    // Pitches 61 to 79 are 19 notes, which with the 60 already there fill the chord to its limit
    // of 20.
    for (int pitch = 61; pitch < 80; ++pitch)
        chord.addNote(HAND_RIGHT, pitch);
    ASSERT_EQ(chord.length(), CNoteChord::MAX_CHORD_NOTES);

    testing::internal::CaptureStdout();
    // The chord is full here, so silence shows that a duplicate is recognised before the limit is
    // checked.
    chord.addNote(HAND_RIGHT, 60); // already there: nothing to refuse
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    chord.addNote(HAND_RIGHT, 90);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Debug: Over the chord note limit\n");
    EXPECT_EQ(chord.length(), CNoteChord::MAX_CHORD_NOTES);
    EXPECT_FALSE(chord.containsNote(90));
}

TEST_F(ChordTest, RemoveNoteMovesTheLaterNotesDown)
{
    CNoteChord chord;
    chord.addNote(HAND_LEFT, 48);
    chord.addNote(HAND_RIGHT, 64);
    chord.addNote(HAND_RIGHT, 67);

    // A pitch that is not in the chord returns false and changes nothing.
    EXPECT_FALSE(chord.removeNote(50));
    EXPECT_EQ(pitches(chord), (std::vector<int>{48, 64, 67}));

    EXPECT_TRUE(chord.removeNote(48));
    EXPECT_EQ(pitches(chord), (std::vector<int>{64, 67}));
    // The hands have to move together with the pitches. If only the pitches moved, the left hand
    // of the removed 48 would now stand beside 64.
    EXPECT_EQ(hands(chord), (std::vector<int>{HAND_RIGHT, HAND_RIGHT}));
    EXPECT_FALSE(chord.removeNote(48));
}

TEST_F(ChordTest, ContainsNoteAddsTheOffsetToTheEntries)
{
    CNoteChord chord;
    chord.addNote(HAND_RIGHT, 60);
    EXPECT_TRUE(chord.containsNote(60, 0));
    // The entry 60 plus 2 equals 62. The offset is not applied to the pitch asked for, so asking
    // for 60 with the same offset fails on the next line.
    EXPECT_TRUE(chord.containsNote(62, 2));
    EXPECT_FALSE(chord.containsNote(60, 2));
    EXPECT_TRUE(chord.containsNote(57, -3));
}

TEST_F(ChordTest, ClearForgetsNotesAndDeltaTime)
{
    CNoteChord chord;
    chord.addNote(HAND_RIGHT, 60);
    chord.setDeltaTime(33);
    chord.clear();
    EXPECT_EQ(chord.length(), 0);
    // The time goes as well as the notes, so a chord used again does not start with the old 33
    // ticks.
    EXPECT_EQ(chord.deltaTime(), 0);
    EXPECT_FALSE(chord.containsNote(60));
}

TEST_F(ChordTest, KeepPlayableFiltersRangeAndHandInOrder)
{
    pianistPart().setNoteRange(58, 75);
    CNoteChord chord;
    chord.addNote(HAND_LEFT, 56);  // 58 transposed: kept
    chord.addNote(HAND_RIGHT, 74); // 76 transposed: removed
    chord.addNote(HAND_LEFT, 55);  // 57 transposed: removed
    chord.addNote(HAND_RIGHT, 70);
    chord.setDeltaTime(12);

    // keepPlayable removes notes in place, so each hand setting works on its own copy of the same
    // four notes.
    CNoteChord bothHands = chord;
    // The result is the number of notes left, here 56 and 70, which sound as 58 and 72.
    EXPECT_EQ(bothHands.keepPlayable(2), 2);
    EXPECT_EQ(pitches(bothHands), (std::vector<int>{56, 70}));
    // Removing notes leaves the time before the chord alone, so what follows keeps its place in
    // the song.
    EXPECT_EQ(bothHands.deltaTime(), 12);

    pianistPart().setChosenHand(HAND_RIGHT);
    CNoteChord rightHand = chord;
    EXPECT_EQ(rightHand.keepPlayable(2), 1);
    // Only 70 passes both tests: 74 is the right hand's too, but 76 lies outside the range.
    EXPECT_EQ(pitches(rightHand), (std::vector<int>{70}));

    pianistPart().setChosenHand(HAND_LEFT);
    CNoteChord leftHand = chord;
    leftHand.keepPlayable(-10); // 46, 64, 45, 60: only the right hand's notes are in range
    EXPECT_EQ(leftHand.length(), 0);
}

TEST_F(ChordTest, FinderGroupsNotesOfOneTickByHand)
{
    CChordFinder finder;
    EXPECT_FALSE(finder.add(noteOn(0, 0, 59), 0, HAND_BOTH));
    EXPECT_FALSE(finder.add(noteOn(0, 0, 60), 0, HAND_BOTH));
    EXPECT_FALSE(finder.add(noteOn(0, 0, 64), 0, HAND_BOTH));
    EXPECT_FALSE(finder.add(noteOn(0, 0, 67), 0, HAND_BOTH));
    // Any message that comes late enough finishes a chord, not only a note on. This note off is 96
    // ticks after the last note.
    EXPECT_TRUE(finder.add(noteOff(96, 0, 60), 0, HAND_BOTH));
    const CNoteChord chord = finder.takeChord();
    EXPECT_EQ(pitches(chord), (std::vector<int>{59, 60, 64, 67}));
    EXPECT_EQ(hands(chord), (std::vector<int>{HAND_LEFT, HAND_RIGHT, HAND_RIGHT, HAND_RIGHT}));
    EXPECT_EQ(finder.takeChord().length(), 0); // taking clears it
}

TEST_F(ChordTest, FinderGapAtNinetySixPpqn)
{
    // 5 ticks apart: one chord whose delta reaches to its last note.
    CChordFinder near;
    near.add(noteOn(20, 0, 60), 0, HAND_BOTH);
    near.add(noteOn(5, 0, 64), 0, HAND_BOTH);
    ASSERT_TRUE(near.add(endOfSong(), 0, HAND_BOTH));
    CNoteChord chord = near.takeChord();
    EXPECT_EQ(pitches(chord), (std::vector<int>{60, 64}));
    // 20 ticks to the first note and 5 more to the last.
    EXPECT_EQ(chord.deltaTime(), 25);

    // 10 ticks apart: the second note finishes the first chord and starts the next.
    CChordFinder apart;
    apart.add(noteOn(20, 0, 60), 0, HAND_BOTH);
    ASSERT_TRUE(apart.add(noteOn(10, 0, 64), 0, HAND_BOTH));
    chord = apart.takeChord();
    EXPECT_EQ(pitches(chord), (std::vector<int>{60}));
    // The 10 ticks that led to the split are not counted here. They belong to the chord that the
    // second note begins, as its delta of 10 shows below.
    EXPECT_EQ(chord.deltaTime(), 20);
    ASSERT_TRUE(apart.add(endOfSong(), 0, HAND_BOTH));
    chord = apart.takeChord();
    EXPECT_EQ(pitches(chord), (std::vector<int>{64}));
    EXPECT_EQ(chord.deltaTime(), 10);
}

TEST_F(ChordTest, FinderGapFollowsTheResolutionAtReset)
{
    struct Case
    {
        int ppqn, apart;
        int chords;
    };
    // Each pair lies on both sides of the gap, which fits 10 ticks at 96 scaled to the resolution:
    // 480 × 10 / 96 = 50 and 48 × 10 / 96 = 5. At 100 the quotient is 10.4, yet 10 ticks already
    // split, so the fraction is dropped.
    const Case cases[] = {{480, 49, 1}, {480, 50, 2}, {48, 4, 1}, {48, 5, 2}, {100, 9, 1}, {100, 10, 2}};
    for (const Case &c : cases) {
        usePpqn(c.ppqn);
        CChordFinder finder; // takes the gap from the resolution
        int chords = 0;
        // A true result counts as 1. The first note cannot finish anything, so one chord means
        // that only the end of the song reported, and two that the second note did as well.
        chords += finder.add(noteOn(0, 0, 60), 0, HAND_BOTH);
        chords += finder.add(noteOn(c.apart, 0, 64), 0, HAND_BOTH);
        chords += finder.add(endOfSong(), 0, HAND_BOTH);
        EXPECT_EQ(chords, c.chords) << "PPQN " << c.ppqn << ", notes " << c.apart << " ticks apart";
    }
}

TEST_F(ChordTest, FinderCountsTimeOfOtherMessagesAndPlacesChordsAtTheirLastNote)
{
    CChordFinder finder;
    std::vector<CNoteChord> chords;
    const CMidiMessage stream[] = {
        noteOn(0, 0, 60),   // t 0
        noteOn(4, 1, 40),   // t 4, another channel: time only
        noteOn(4, 0, 64),   // t 8, joins the first chord
        noteOff(9, 0, 60),  // t 17, 9 ticks after the last note: the chord goes on
        noteOff(1, 0, 64),  // t 18, 10 ticks: finishes the first chord
        noteOn(30, 0, 62),  // t 48
        noteOn(100, 1, 50), // t 148: finishes the second chord
        endOfSong(),
    };
    for (const CMidiMessage &message : stream) {
        // The chord is taken as soon as it is reported, before the next message can add to the one
        // that follows.
        if (finder.add(message, 0, HAND_BOTH))
            chords.push_back(finder.takeChord());
    }
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(pitches(chords[0]), (std::vector<int>{60, 64}));
    // 4 + 4 ticks: the time of the note on the other channel counts although the note itself is
    // left out.
    EXPECT_EQ(chords[0].deltaTime(), 8);
    EXPECT_EQ(pitches(chords[1]), (std::vector<int>{62}));
    // The 10 ticks between the last note at 8 and the message that finished the chord at 18 go to
    // the second chord: 10 + 30 = 40, and 8 + 40 = 48, where 62 sounds. Chords played by their
    // deltas therefore keep the song's time.
    EXPECT_EQ(chords[0].deltaTime() + chords[1].deltaTime(), 48);
}

TEST_F(ChordTest, FinderAppliesTheHandFilter)
{
    CChordFinder finder;
    finder.add(noteOn(0, 0, 48), 0, HAND_RIGHT);
    finder.add(noteOn(0, 0, 72), 0, HAND_RIGHT);
    ASSERT_TRUE(finder.add(endOfSong(), 0, HAND_RIGHT));
    // The left hand's 48 comes at the same moment but never enters the chord.
    EXPECT_EQ(pitches(finder.takeChord()), (std::vector<int>{72}));
}

TEST_F(ChordTest, EndOfSongFinishesTheLastChordWithoutClearingIt)
{
    CChordFinder finder;
    EXPECT_FALSE(finder.add(endOfSong(), 0, HAND_BOTH)); // nothing collected yet
    finder.add(noteOn(3, 0, 60), 0, HAND_BOTH);
    EXPECT_TRUE(finder.add(endOfSong(), 0, HAND_BOTH));
    EXPECT_EQ(pitches(finder.takeChord()), (std::vector<int>{60}));
    // No note was added since the last take, yet the end of the song reports the same chord again.
    // After a chord finished by an ordinary message, taking it leaves the finder empty.
    EXPECT_TRUE(finder.add(endOfSong(), 0, HAND_BOTH));
    EXPECT_EQ(pitches(finder.takeChord()), (std::vector<int>{60}));

    finder.reset();
    // Only reset() drops the chord that the end of the song left in place.
    EXPECT_FALSE(finder.add(endOfSong(), 0, HAND_BOTH));
}

TEST(ChordDeathTest, NoteAtOutsideTheChordEndsTheProcess)
{
    CNoteChord chord;
    chord.addNote(HAND_RIGHT, 60);
    // With one note, 0 is the only valid index. EXPECT_DEATH runs the call in a child process and
    // matches the text, as a regular expression, against what that process writes to stderr, so a
    // change to the assertion's wording fails here too.
    EXPECT_DEATH(chord.noteAt(1), "Assertion failed: i >= 0 && i < m_length, src/Chord.cpp");
}
