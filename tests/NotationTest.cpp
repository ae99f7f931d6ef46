// SPDX-License-Identifier: GPL-3.0-or-later
#include "Chord.h"
#include "MidiMessage.h"
#include "Notation.h"
#include "ScoreNotation.h"
#include "ScoreLayout.h"
#include "ScoreStartValues.h"
#include "StartupOptions.h"
#include "StavePlacement.h"
#include "TestMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how queued MIDI messages become a stream of score slots, and how a single slot keeps its
// symbols. The builder tests insert delta-timed messages and then pull slots, where notes come
// merged with beat markers, bar lines and bar markers in time order. A slot's delta counts from
// the slot before it, whichever kind that was, so absolute times are running sums. One test first
// gives the builder a finished notation of the same song, which adds note lengths, rests and ties
// to the stream. The slot tests fill a slot by hand and need no builder.
class NotationTest : public ::testing::Test
{
protected:
    void SetUp() override { resetScoreStartValues(); }
    // The pianist part is reached through a global accessor and outlives the fixture, so a change
    // to it would leak into the next test. Slot tests without this fixture reset it themselves
    // where they depend on it.
    void TearDown() override { pianistPart().reset(); }

    void insert(std::initializer_list<CMidiMessage> messages)
    {
        for (const CMidiMessage &message : messages)
            m_builder.midiEventInsert(message);
    }

    // The merged stream up to and including the end of the song (or until it runs dry).
    std::vector<CSlot> drain(int most = 100)
    {
        // Two things end the loop besides the limit: an empty slot, meaning the builder can't yet
        // decide what comes next, and the end of the song. The second check is needed because the
        // builder repeats the end-of-song slot on every further call, which would fill the vector
        // up to the limit.
        std::vector<CSlot> stream;
        for (int i = 0; i < most; ++i) {
            const CSlot slot = m_builder.nextSlot();
            if (slot.length() == 0)
                break;
            stream.push_back(slot);
            if (slot.getSymbolType(0) == SYMBOL_END_OF_SONG)
                break;
        }
        return stream;
    }

    CNotationBuilder m_builder;
};

TEST_F(NotationTest, ChordBecomesOneSlotInAscendingOrderWithHandIndexes)
{
    // Inserted out of order on purpose: the slot must sort by pitch. The hands part at middle C,
    // so 48 and 55 go left and 60, 64 and 67 go right. Indexes restart at 0 for each hand, and the
    // count is that of the note's own hand, not of the slot.
    insert({noteOn(0, 0, 67), noteOn(0, 0, 60), noteOn(0, 0, 64), noteOn(0, 0, 48), noteOn(0, 0, 55),
            meta(10, MSG_END_OF_SONG)});
    const CSlot slot = m_builder.nextSlot();
    ASSERT_EQ(slot.length(), 5);
    EXPECT_EQ(slot.getDeltaTime(), 0);
    const int notes[] = {48, 55, 60, 64, 67};
    const int hands[] = {HAND_LEFT, HAND_LEFT, HAND_RIGHT, HAND_RIGHT, HAND_RIGHT};
    const int indexes[] = {0, 1, 0, 1, 2};
    const int counts[] = {2, 2, 3, 3, 3};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const CScoreSymbol symbol = slot.getSymbol(i);
        EXPECT_EQ(symbol.getType(), SYMBOL_NOTE);
        EXPECT_EQ(symbol.getNote(), notes[i]);
        EXPECT_EQ(symbol.getHand(), hands[i]);
        EXPECT_EQ(symbol.getHandIndex(), indexes[i]);
        EXPECT_EQ(symbol.getHandCount(), counts[i]);
        EXPECT_EQ(symbol.getColour(), CScoreLayout::noteColour());
        EXPECT_EQ(symbol.getPianistTiming(), NO_PIANIST_TIMING);
    }
    EXPECT_EQ(slot.getSymbol(2).getStavePos().getOffset(), -6); // middle C on its ledger line
}

TEST_F(NotationTest, RepeatedNoteIsShownOnceAndTheNotesAboveStay)
{
    // The second 64 arrives after higher notes are already in place, so a duplicate has to be
    // found in the middle of the sorted symbols without cutting off 67 and 72.
    insert(
        {noteOn(0, 0, 64), noteOn(0, 0, 72), noteOn(0, 0, 67), noteOn(0, 0, 64), meta(10, MSG_END_OF_SONG)});
    const CSlot slot = m_builder.nextSlot();
    ASSERT_EQ(slot.length(), 3);
    EXPECT_EQ(slot.getSymbol(0).getNote(), 64);
    EXPECT_EQ(slot.getSymbol(1).getNote(), 67);
    EXPECT_EQ(slot.getSymbol(2).getNote(), 72);
}

TEST_F(NotationTest, TwentyFirstNoteOfAChordIsDroppedWithOneWarning)
{
    // The warning is printed at this debug level. The level is global, so it goes back to 1 before
    // the first ASSERT, which could otherwise leave the test early with the level still raised.
    startupOptions().debugLevel = 2;
    // 40 to 60 inclusive is 21 notes, one more than a slot holds. The first twenty, 40 to 59, stay
    // and 60 is dropped.
    for (int note = 40; note <= 60; ++note)
        m_builder.midiEventInsert(noteOn(0, 3, note));
    m_builder.midiEventInsert(meta(10, MSG_END_OF_SONG));
    // Set after the notes were queued, which works because the channel matters when slots are
    // read. Channels count from 0 here but from 1 in the warning, hence the [4] in the expected
    // text.
    m_builder.setChannel(3);
    testing::internal::CaptureStdout();
    const CSlot slot = m_builder.nextSlot();
    const std::string out = testing::internal::GetCapturedStdout();
    startupOptions().debugLevel = 1;

    ASSERT_EQ(slot.length(), MAX_SLOT_SYMBOLS);
    EXPECT_EQ(slot.getSymbol(MAX_SLOT_SYMBOLS - 1).getNote(), 59);
    const std::string warning = "Warn: [4] Over the Max symbols limit\n";
    const size_t first = out.find(warning);
    ASSERT_NE(first, std::string::npos) << out;
    // Searching on from just past the first match proves that the warning isn't repeated.
    EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
}

TEST_F(NotationTest, NotesOnTheDrumChannelAreCrosses)
{
    // Channel 9, counted from 0, is the percussion channel of General MIDI. The note number has no
    // part in the choice of symbol here.
    m_builder.setChannel(9);
    insert({noteOn(0, 9, 38), meta(10, MSG_END_OF_SONG)});
    const CSlot slot = m_builder.nextSlot();
    ASSERT_EQ(slot.length(), 1);
    EXPECT_EQ(slot.getSymbolType(0), SYMBOL_DRUM);
}

TEST_F(NotationTest, TimeOfSkippedMessagesIsCarriedIntoTheNextSlot)
{
    CMidiMessage control;
    control.controlChangeEvent(30, 0, 7, 100);
    // A note of another channel has no stave here, but its time counts.
    insert({noteOn(0, 0, 60), control, noteOn(20, 5, 62), noteOn(15, 0, 62), meta(10, MSG_END_OF_SONG)});
    // The second note's delta is 30 + 20 + 15 = 65: the control change and the other channel's
    // note give no slot but pass their time on. Tick 65 is still before the first beat slot at 76,
    // so no marker gets between the notes.
    const std::vector<CSlot> stream = drain();
    ASSERT_EQ(stream.size(), 3u);
    EXPECT_EQ(stream[0].getSymbol(0).getNote(), 60);
    EXPECT_EQ(stream[1].length(), 1);
    EXPECT_EQ(stream[1].getSymbol(0).getNote(), 62);
    EXPECT_EQ(stream[1].getDeltaTime(), 65);
    EXPECT_EQ(stream[2].getSymbolType(0), SYMBOL_END_OF_SONG);
}

struct StreamEntry
{
    int type;
    int delta;
};

// Compares the type of the first symbol and the delta of each slot. The ASSERT on the size returns
// from this helper alone, not from the calling test, and keeps the loop from reading past the
// shorter stream.
void expectStream(const std::vector<CSlot> &stream, const std::vector<StreamEntry> &wanted)
{
    ASSERT_EQ(stream.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "slot " << i);
        EXPECT_EQ(stream[i].getSymbolType(0), wanted[i].type);
        EXPECT_EQ(stream[i].getDeltaTime(), wanted[i].delta);
    }
}

TEST_F(NotationTest, BeatSlotsOfFourFourRunTwentyTicksEarlyAndMergeWithTheNotes)
{
    // A beat is 96 ticks and its slot runs 20 early, so the first comes at 76. Before a new bar
    // the step of 96 is split: the bar line comes 50 ticks ahead of the bar, at 384 - 50 = 334,
    // and the bar marker 30 later at 364. The end message lies 10 ticks after the note, yet its
    // slot has delta 0.
    insert({noteOn(1000, 0, 60), meta(10, MSG_END_OF_SONG)});
    const int beat = SYMBOL_BEAT_MARKER, line = SYMBOL_BAR_LINE, bar = SYMBOL_BAR_MARKER;
    // The marker stream add up to 940; the note at 1000 comes before the next beat at 1036,
    // and after the end of the song no more markers are made.
    expectStream(drain(), {{beat, 76},
                           {beat, 96},
                           {beat, 96},
                           {line, 66},
                           {bar, 30},
                           {beat, 96},
                           {beat, 96},
                           {beat, 96},
                           {line, 66},
                           {bar, 30},
                           {beat, 96},
                           {beat, 96},
                           {SYMBOL_NOTE, 60},
                           {SYMBOL_END_OF_SONG, 0}});
    // Once the end is reached the builder stays there: more calls give the same kind of slot,
    // never an empty one or a new marker.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_builder.nextSlot().getSymbolType(0), SYMBOL_END_OF_SONG);
}

TEST_F(NotationTest, TimeSignatureSetsTheBeatsOfTheMarkers)
{
    const int beat = SYMBOL_BEAT_MARKER, line = SYMBOL_BAR_LINE, bar = SYMBOL_BAR_MARKER, note = SYMBOL_NOTE;
    // Three beats of 96 make a bar of 288: beats at 76 and 172, the bar line at 238, the bar
    // marker at 268, the next beat at 364, and the note 36 later at 400.
    insert(
        {meta(0, MSG_TIME_SIGNATURE, 3, 4), noteOn(0, 0, 60), noteOn(400, 0, 62), meta(10, MSG_END_OF_SONG)});
    expectStream(drain(), {{note, 0},
                           {beat, 76},
                           {beat, 96},
                           {line, 66},
                           {bar, 30},
                           {beat, 96},
                           {note, 36},
                           {SYMBOL_END_OF_SONG, 0}});

    // Without the reset the builder would still stand at the end of the first song. It also puts
    // the marker clock back to tick 0, so the new song starts with a full bar.
    m_builder.reset();
    // The lower figure sets the beat's length: an eighth is 48 ticks, so the first beat slot comes
    // at 48 - 20 = 28. Six eighths again make 288, which puts the bar line at 238 and the marker
    // at 268. The last step splits as 18 + 30 = 48.
    insert(
        {meta(0, MSG_TIME_SIGNATURE, 6, 8), noteOn(0, 0, 60), noteOn(300, 0, 62), meta(10, MSG_END_OF_SONG)});
    expectStream(drain(), {{note, 0},
                           {beat, 28},
                           {beat, 48},
                           {beat, 48},
                           {beat, 48},
                           {beat, 48},
                           {line, 18},
                           {bar, 30},
                           {note, 32},
                           {SYMBOL_END_OF_SONG, 0}});
}

TEST_F(NotationTest, NoteSlotWinsATieWithABeatSlot)
{
    // Tick 76 is exactly where the first beat slot falls.
    insert({noteOn(76, 0, 60), meta(10, MSG_END_OF_SONG)});
    const std::vector<CSlot> stream = drain(2);
    ASSERT_EQ(stream.size(), 2u);
    EXPECT_EQ(stream[0].getSymbolType(0), SYMBOL_NOTE);
    EXPECT_EQ(stream[0].getDeltaTime(), 76);
    // The end of the song follows directly here; with a later note the beat follows at 0.
    m_builder.reset();
    insert({noteOn(76, 0, 60), noteOn(200, 0, 62), meta(10, MSG_END_OF_SONG)});
    const std::vector<CSlot> again = drain(2);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].getSymbolType(0), SYMBOL_NOTE);
    EXPECT_EQ(again[1].getSymbolType(0), SYMBOL_BEAT_MARKER);
    EXPECT_EQ(again[1].getDeltaTime(), 0);
}

TEST_F(NotationTest, NothingComesOutUntilTheChordIsFinished)
{
    // With no later message the builder can't know whether another note belongs to this chord, so
    // it returns an empty slot. The beat marker due at 76 isn't handed out meanwhile either.
    insert({noteOn(0, 0, 60), noteOn(0, 0, 64)});
    EXPECT_EQ(m_builder.nextSlot().length(), 0); // the chord may still grow
    // Five ticks on still counts as the same chord, so 67 joins 60 and 64. The note 48 ticks later
    // closes the chord and isn't part of it.
    insert({noteOn(5, 0, 67)});
    EXPECT_EQ(m_builder.nextSlot().length(), 0);
    insert({noteOn(48, 0, 72)}); // far enough after the last note: the chord is finished
    const CSlot chord = m_builder.nextSlot();
    ASSERT_EQ(chord.length(), 3);
    EXPECT_EQ(chord.getDeltaTime(), 5); // measured to the chord's last note
    EXPECT_EQ(m_builder.midiEventSpace(), 1000);
}

TEST(SlotTest, ColoursAndTimingsGoToTheNoteOrToTheWholeSlot)
{
    pianistPart().reset();
    CSlot slot;
    // Symbols are kept sorted by note, so 60, though added second, ends up at index 0 and 64 at
    // index 1.
    slot.addSymbol(CScoreSymbol(SYMBOL_NOTE, HAND_RIGHT, 64));
    slot.addSymbol(CScoreSymbol(SYMBOL_NOTE, HAND_RIGHT, 60));
    slot.setSymbolColour(64, CScoreLayout::correctNoteColour());
    EXPECT_EQ(slot.getSymbol(1).getColour(), CScoreLayout::correctNoteColour());
    EXPECT_EQ(slot.getSymbol(0).getColour(), CColour());
    // Note 0 addresses the whole slot, where any other number addresses the symbol with that note.
    slot.setSymbolColour(0, CScoreLayout::pendingNoteColour());
    EXPECT_EQ(slot.getSymbol(0).getColour(), CScoreLayout::pendingNoteColour());
    EXPECT_EQ(slot.getSymbol(1).getColour(), CScoreLayout::pendingNoteColour());

    // The minimum starts at 0 and moves only for early, negative timings. So 12 leaves it alone
    // and -9 pulls it down, and clearing brings it back to 0 along with the notes' own timings.
    slot.setPianistTiming(64, 12); // late: the slot's leftmost mark stays at the notes
    EXPECT_EQ(slot.getMinPianistTiming(), 0);
    slot.setPianistTiming(61, -9); // no such note, but the minimum still follows
    EXPECT_EQ(slot.getMinPianistTiming(), -9);
    EXPECT_EQ(slot.getSymbol(1).getPianistTiming(), 12);
    EXPECT_EQ(slot.getSymbol(0).getPianistTiming(), NO_PIANIST_TIMING);
    slot.clearPianistTiming();
    EXPECT_EQ(slot.getMinPianistTiming(), 0);
    EXPECT_EQ(slot.getSymbol(1).getPianistTiming(), NO_PIANIST_TIMING);
}

TEST(SlotTest, TransposingReplacesTheNotesOnTheirStave)
{
    pianistPart().reset();
    // The key signature is shared state that can affect how a black key is spelled. It is fixed
    // here so that 49 is written as a C with a sharp.
    CStavePlacement::setKeySignature(0);
    CSlot slot;
    slot.addSymbol(CScoreSymbol(SYMBOL_NOTE, HAND_RIGHT, 60));
    slot.addSymbol(CScoreSymbol(SYMBOL_BAR_LINE, HAND_BOTH, 0));
    // Eleven semitones down takes 60 to 49. Middle C has stave offset -6, and an octave is seven
    // stave steps, so the C below it sits at -13.
    slot.transpose(-12 + 1);
    // Sorted by note: the marker (note 0) first, then C sharp an octave down.
    EXPECT_EQ(slot.getSymbol(0).getType(), SYMBOL_BAR_LINE);
    EXPECT_EQ(slot.getSymbol(0).getNote(), 0); // only notes move
    EXPECT_EQ(slot.getSymbol(1).getNote(), 49);
    EXPECT_EQ(slot.getSymbol(1).getStavePos().getOffset(), -13);
    EXPECT_EQ(slot.getSymbol(1).getStavePos().getAccidental(), 1);

    CScoreSymbol high(SYMBOL_NOTE, HAND_RIGHT, 250);
    high.transpose(10);
    EXPECT_EQ(high.getNote(), 4); // modulo 256
}

TEST(SlotTest, FullSlotRefusesAndSameNoteOnAnotherHandIsKept)
{
    CSlot slot;
    EXPECT_TRUE(slot.addSymbol(CScoreSymbol(SYMBOL_NOTE, HAND_RIGHT, 60)));
    EXPECT_TRUE(slot.addSymbol(CScoreSymbol(SYMBOL_NOTE, HAND_LEFT, 60)));
    // A duplicate counts as success although nothing is added: the length stays 2. False is kept
    // for a full slot.
    EXPECT_TRUE(slot.addSymbol(CScoreSymbol(SYMBOL_NOTE, HAND_LEFT, 60)));
    EXPECT_EQ(slot.length(), 2);
    for (int note = 70; slot.length() < MAX_SLOT_SYMBOLS; ++note)
        EXPECT_TRUE(slot.addSymbol(CScoreSymbol(SYMBOL_NOTE, HAND_RIGHT, note)));
    // The refused note is lower than those present, so it would have sorted to the front. Index 0
    // still holding 60 shows that nothing was pushed out for it.
    EXPECT_FALSE(slot.addSymbol(CScoreSymbol(SYMBOL_NOTE, HAND_RIGHT, 50)));
    EXPECT_EQ(slot.getSymbol(0).getNote(), 60);
}

} // namespace

TEST_F(NotationTest, BarLinesAreNumberedFromOneAgainAfterAReset)
{
    // The second round repeats the song on the same builder, so a bar counter that survived the
    // reset would give 3 and 4. Bar lines fall at 334 and 718, while the third, at 1102, would
    // come after the song has ended at the note on 1000.
    for (int round = 0; round < 2; ++round) {
        m_builder.reset();
        insert({noteOn(1000, 0, 60), meta(10, MSG_END_OF_SONG)});
        std::vector<int> numbers;
        for (const CSlot &slot : drain()) {
            if (slot.getSymbolType(0) == SYMBOL_BAR_LINE)
                numbers.push_back(slot.symbolAt(0).barNumber());
        }
        EXPECT_EQ(numbers, std::vector<int>({1, 2})) << "round " << round;
    }
}

namespace {

// The note stream of a builder that knows the song's note values: every slot that is
// not a beat marker, as "type@tick" with the stave value's length in q96.
struct CValueSlot
{
    int type;
    // Absolute time from the start of the song, summed from the slot deltas.
    long long tick;
    int length;
    // Distance to the tied continuation, or 0 without a tie: a note at 192 tied to one at 384 has
    // 192.
    int tieTicks;
};

std::vector<CValueSlot> valueSlots(CNotationBuilder &builder)
{
    std::vector<CValueSlot> stream;
    long long tick = 0;
    for (int i = 0; i < 200; ++i) {
        const CSlot slot = builder.nextSlot();
        if (slot.length() == 0 || slot.getSymbolType(0) == SYMBOL_END_OF_SONG)
            break;
        // Must come before markers are skipped: their deltas are part of the time to the next
        // note, and leaving them out would make later ticks too small.
        tick += slot.getDeltaTime();
        const int type = slot.getSymbolType(0);
        if (type == SYMBOL_BAR_LINE || type == SYMBOL_BAR_MARKER || type == SYMBOL_BEAT_MARKER)
            continue;
        // Values are held per stave, not per symbol. The stave of the slot's first symbol is the
        // one looked up, so a slot with notes on both staves would report one of them.
        const CStaveValue &value = slot.staveValue(CSlot::staveIndex(slot.symbolAt(0).getHand()));
        stream.push_back({type, tick, value.value.length, value.tieTicks});
    }
    return stream;
}

} // namespace

TEST_F(NotationTest, RestsAndTiedNotesComeBetweenTheStruckChords)
{
    // 4/4 at 96: a quarter rest, a quarter C5, a half G5 tied over the bar line into a
    // quarter, then E5 on the second beat of bar 2.
    const std::vector<CMidiMessage> song = {meta(0, MSG_TIME_SIGNATURE, 4, 4),
                                            noteOn(96, 0, 72),
                                            noteOff(96, 0, 72),
                                            noteOn(0, 0, 79),
                                            noteOff(288, 0, 79),
                                            noteOn(0, 0, 76),
                                            noteOff(96, 0, 76),
                                            meta(192, MSG_END_OF_SONG)};
    // The whole song goes through the notation before the builder sees any of it, because a note's
    // length is known only once its note off has come. The same messages are then queued for the
    // builder, which supplies the timing of the slots.
    CScoreNotation notation;
    for (const CMidiMessage &message : song)
        notation.addMessage(message);
    notation.finish(96);
    m_builder.setNotation(&notation);
    for (const CMidiMessage &message : song)
        m_builder.midiEventInsert(message);

    const std::vector<CValueSlot> stream = valueSlots(m_builder);
    // G5 from beat 3 to bar 2 beat 2: a half note tied to a quarter. The lower stave,
    // without notes, rests a whole bar in the middle of each bar.
    const CValueSlot expected[] = {
        {SYMBOL_REST, 0, 96, 0},      {SYMBOL_NOTE, 96, 96, 0},       {SYMBOL_REST, 192, 384, 0},
        {SYMBOL_NOTE, 192, 192, 192}, {SYMBOL_TIED_NOTE, 384, 96, 0}, {SYMBOL_NOTE, 480, 96, 0},
        {SYMBOL_REST, 576, 192, 0},   {SYMBOL_REST, 576, 384, 0},
    };
    ASSERT_EQ(stream.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < stream.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stream[i].type, expected[i].type);
        EXPECT_EQ(stream[i].tick, expected[i].tick);
        EXPECT_EQ(stream[i].length, expected[i].length);
        EXPECT_EQ(stream[i].tieTicks, expected[i].tieTicks);
    }
}

TEST_F(NotationTest, WithoutNoteValuesTheSlotsAreHeadsAsBefore)
{
    // No notation is set here, so the stave values keep length 0 and no rest fills the gap between
    // the notes.
    insert({noteOn(0, 0, 72), noteOn(96, 0, 76), meta(96, MSG_END_OF_SONG)});
    const std::vector<CValueSlot> stream = valueSlots(m_builder);
    ASSERT_EQ(stream.size(), 2u);
    for (const CValueSlot &slot : stream) {
        EXPECT_EQ(slot.type, SYMBOL_NOTE);
        EXPECT_EQ(slot.length, 0);
    }
}

TEST_F(NotationTest, AStaveWithoutNotesShowsARestInEveryBar)
{
    // A right hand only, over three bars of 3/4 at 96: the lower stave rests in each bar,
    // the rest drawn in the middle of its bar.
    CScoreNotation notation;
    // 576 + 288 = 864 ticks, exactly three bars of 288. The first note lasts two bars, so bar 2
    // has no new note on either stave and must still get its rest below.
    for (const CMidiMessage &message :
         {meta(0, MSG_TIME_SIGNATURE, 3, 4), noteOn(0, 0, 72), noteOff(576, 0, 72), noteOn(0, 0, 74),
          noteOff(288, 0, 74), meta(0, MSG_END_OF_SONG)})
        notation.addMessage(message);
    notation.finish(96);
    const CQuantised &lower = notation.stave(0, CScoreNotation::SPLIT_LEFT);
    ASSERT_EQ(lower.events.size(), 3u);
    for (int bar = 0; bar < 3; ++bar) {
        SCOPED_TRACE(bar);
        EXPECT_TRUE(lower.events[bar].barRest);
        // Bars are numbered from 1 while events are indexed from 0. The ticks are 144, 432 and
        // 720.
        EXPECT_EQ(lower.events[bar].bar, bar + 1);
        EXPECT_EQ(lower.events[bar].tick, bar * 288 + 144);
    }
}
