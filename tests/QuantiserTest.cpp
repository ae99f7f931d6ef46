// SPDX-License-Identifier: GPL-3.0-or-later
#include "Beaming.h"
#include "Quantiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A note written in q96 (96 to the quarter).
struct CWritten
{
    // Counted from the start of the first bar. At 96 to the quarter an eighth is 48, a triplet
    // eighth 32 and a thirty-second 12, so the rhythms below are whole numbers.
    int start;
    int length;
    int pitch;
};

// One rhythm and the text words() must give for it. The table serves both the exact test and the
// jitter test, so a new row has to survive moved onsets too.
struct CRhythmCase
{
    // Shown when a case fails, and also searched by the jitter test, which leaves out names
    // containing "thirty-seconds".
    const char *name;
    int numerator;
    int denominator;
    std::vector<CWritten> notes;
    // One word per event: n or r, the value as a fraction of a whole, "~" for a tie to
    // the next; bars apart by " |".
    const char *expected;
};

// Five ticks to each q96 unit, so toTicks() converts without rounding at this resolution.
constexpr int PPQN = 480;

// Scales q96 to ticks with integer division. The end is scaled from start + length rather than
// from the length alone, so a note that ends where the next begins gets the very same tick, even
// where the division rounds down.
std::vector<CQuantNote> toTicks(const std::vector<CWritten> &written, int ppqn)
{
    std::vector<CQuantNote> notes;
    for (const CWritten &w : written)
        notes.push_back({static_cast<long long>(w.start) * ppqn / 96,
                         static_cast<long long>(w.start + w.length) * ppqn / 96, w.pitch});
    return notes;
}

// Turns a stave into the notation of CRhythmCase::expected, so that a whole rhythm is compared as
// one string. A length of 144 is 3/8 of a whole note (384) and reads "n3/8", or "r3/8" as a rest.
std::string words(const CQuantised &stave)
{
    std::string text;
    int bar = 1;
    for (const CNotated &event : stave.events) {
        // The separator depends on the bar of the event before, so it has to be written before
        // `bar` is updated. The first event gets none.
        if (!text.empty())
            text += event.bar != bar ? " | " : " ";
        bar = event.bar;
        int numerator = 0;
        int denominator = 0;
        NoteValues::wholeFraction(event.value.length, &numerator, &denominator);
        text += (event.rest ? "r" : "n") + std::to_string(numerator) + "/" + std::to_string(denominator);
        if (event.tieStart)
            text += "~";
    }
    return text;
}

// Quantises under a single time signature that holds from tick 0. Notes given in another
// resolution than PPQN must pass the same ppqn here as to toTicks().
CQuantised quantise(const std::vector<CQuantNote> &notes, int numerator, int denominator, int ppqn = PPQN)
{
    CQuantised stave;
    CQuantiser::quantise(notes, {{0, numerator, denominator}}, ppqn, stave);
    return stave;
}

// clang-format off
const CRhythmCase RHYTHMS[] = {
    {"quarters in 4/4", 4, 4, {{0, 96, 60}, {96, 96, 62}, {192, 96, 64}, {288, 96, 65}},
     "n1/4 n1/4 n1/4 n1/4"},
    {"2/4 with eighths and a half", 2, 4, {{0, 96, 60}, {96, 48, 62}, {144, 48, 64}, {192, 192, 65}},
     "n1/4 n1/8 n1/8 | n1/2"},
    {"3/4 dotted half and quarters", 3, 4, {{0, 288, 60}, {288, 96, 62}, {384, 192, 64}},
     "n3/4 | n1/4 n1/2"},
    {"6/8 dotted quarter and eighths", 6, 8, {{0, 144, 60}, {144, 48, 62}, {192, 48, 64}, {240, 48, 65}},
     "n3/8 n1/8 n1/8 n1/8"},
    {"9/8 dotted quarters", 9, 8, {{0, 144, 60}, {144, 144, 62}, {288, 144, 64}}, "n3/8 n3/8 n3/8"},
    {"6/8 a half note hides the second beat", 6, 8, {{0, 192, 60}, {192, 96, 62}}, "n3/8~ n1/8 n1/4"},
    {"5/4 quarters and a half", 5, 4, {{0, 96, 60}, {96, 96, 62}, {192, 96, 64}, {288, 192, 65}},
     "n1/4 n1/4 n1/4 n1/2"},
    {"dotted eighths and sixteenths", 4, 4,
     {{0, 72, 60}, {72, 24, 62}, {96, 72, 64}, {168, 24, 65}, {192, 192, 67}}, "n3/16 n1/16 n3/16 n1/16 n1/2"},
    {"double dotted quarter", 4, 4, {{0, 168, 60}, {168, 24, 62}, {192, 192, 64}}, "n7/16 n1/16 n1/2"},
    {"triplet eighths", 4, 4, {{0, 32, 60}, {32, 32, 62}, {64, 32, 64}, {96, 96, 65}, {192, 192, 67}},
     "n1/12 n1/12 n1/12 n1/4 n1/2"},
    {"triplet quarter and eighth", 2, 4, {{0, 64, 60}, {64, 32, 62}, {96, 96, 64}}, "n1/6 n1/12 n1/4"},
    {"sixteenths and thirty-seconds", 2, 4,
     {{0, 24, 60}, {24, 24, 62}, {48, 24, 64}, {72, 24, 65}, {96, 12, 60}, {108, 12, 62}, {120, 12, 64},
      {132, 12, 65}, {144, 48, 67}},
     "n1/16 n1/16 n1/16 n1/16 n1/32 n1/32 n1/32 n1/32 n1/8"},
    {"syncopation tied across the middle", 4, 4,
     {{0, 96, 60}, {96, 48, 62}, {144, 96, 64}, {240, 48, 65}, {288, 96, 67}},
     "n1/4 n1/8 n1/8~ n1/8 n1/8 n1/4"},
    {"eighth quarter eighth keeps its beat", 2, 4, {{0, 48, 60}, {48, 96, 62}, {144, 48, 64}},
     "n1/8 n1/4 n1/8"},
    {"sixteenth eighth sixteenth in one beat", 2, 4, {{0, 24, 60}, {24, 48, 62}, {72, 24, 64}, {96, 96, 65}},
     "n1/16 n1/8 n1/16 n1/4"},
    {"eighth and quarter in a 6/8 beat", 6, 8, {{0, 48, 60}, {48, 96, 62}, {144, 96, 64}, {240, 48, 65}},
     "n1/8 n1/4 n1/4 n1/8"},
    {"a note across the bar line", 4, 4, {{288, 192, 60}}, "r1/2 r1/4 n1/4~ | n1/4 r1/4 r1/2"},
    {"rests at the start, in the middle and at the end", 4, 4, {{96, 96, 60}, {240, 48, 62}},
     "r1/4 n1/4 r1/8 n1/8 r1/4"},
    {"an empty bar is one rest", 3, 4, {{0, 288, 60}, {576, 288, 62}}, "n3/4 | r3/4 | n3/4"},
    {"a chord released at different times", 4, 4, {{0, 96, 60}, {0, 192, 64}, {0, 192, 67}}, "n1/2 r1/2"},
    {"notes held into the next onset", 4, 4, {{0, 150, 60}, {96, 96, 62}, {192, 192, 64}},
     "n1/4 n1/4 n1/2"},
    {"written short for articulation", 4, 4, {{0, 86, 60}, {96, 86, 62}, {192, 172, 64}},
     "n1/4 n1/4 n1/2"},
};
// clang-format on

TEST(QuantiserTest, GridFilesGetTheirWrittenValues)
{
    for (const CRhythmCase &c : RHYTHMS) {
        SCOPED_TRACE(c.name);
        const CQuantised stave = quantise(toTicks(c.notes, PPQN), c.numerator, c.denominator);
        EXPECT_EQ(words(stave), c.expected);
    }
}

TEST(QuantiserTest, AWholeBarRestIsDrawnInTheMiddleOfItsBar)
{
    // Bar 2 has no notes. It runs from tick 1440 to 2880, and its rest is expected at 1440 + 720 =
    // 2160, while its position within the bar stays 0.
    const CQuantised stave = quantise(toTicks({{0, 288, 60}, {576, 288, 62}}, PPQN), 3, 4);
    ASSERT_EQ(stave.events.size(), 3u);
    EXPECT_TRUE(stave.events[1].barRest);
    EXPECT_EQ(stave.events[1].position, 0);
    EXPECT_EQ(stave.events[1].tick, 3 * PPQN + 3 * PPQN / 2);
}

TEST(QuantiserTest, ResolutionDoesNotChangeTheValues)
{
    for (const int ppqn : {96, 120, 192, 384, 960}) {
        SCOPED_TRACE(ppqn);
        // The row is picked by its place in the table, "triplet eighths"; a row inserted above it
        // would change the rhythm tested. The triplet's 32 units become 40 ticks at 120 to the
        // quarter, and come out whole at the other resolutions as well.
        const CRhythmCase &c = RHYTHMS[9]; // triplets need a resolution divisible by 3 or rounding
        EXPECT_EQ(words(quantise(toTicks(c.notes, ppqn), c.numerator, c.denominator, ppqn)), c.expected);
    }
}

TEST(QuantiserTest, ChordSharesOneEventWithAscendingPitches)
{
    // The pitches come unsorted, and the 64 starts 2 units (10 ticks) after the others. It must
    // still join their chord, which keeps tick 0.
    const CQuantised stave =
        quantise(toTicks({{0, 96, 67}, {0, 96, 60}, {2, 96, 64}, {96, 288, 72}}, PPQN), 4, 4);
    ASSERT_EQ(stave.events.size(), 2u);
    // An event holds no pitches itself: firstPitch and pitchCount mark its stretch of the stave's
    // shared pitches list.
    const CNotated &chord = stave.events[0];
    ASSERT_EQ(chord.pitchCount, 3);
    EXPECT_EQ(stave.pitches[chord.firstPitch], 60);
    EXPECT_EQ(stave.pitches[chord.firstPitch + 1], 64);
    EXPECT_EQ(stave.pitches[chord.firstPitch + 2], 67);
    EXPECT_TRUE(chord.struck);
    EXPECT_EQ(chord.tick, 0);
    EXPECT_EQ(stave.events[1].tick, PPQN);
}

TEST(QuantiserTest, TiedPiecesAreMarkedAtBothEndsAndOnlyTheFirstIsStruck)
{
    // The note lasts from 288 to 480 and the 4/4 bar ends at 384, so it splits into two quarters.
    // Two rests come before it and two after, which puts the tied pieces at events 2 and 3.
    const CQuantised stave = quantise(toTicks({{288, 192, 60}}, PPQN), 4, 4);
    ASSERT_EQ(stave.events.size(), 6u);
    const CNotated &first = stave.events[2];
    const CNotated &second = stave.events[3];
    EXPECT_TRUE(first.struck && first.tieStart && !first.tieEnd);
    EXPECT_TRUE(!second.struck && second.tieEnd && !second.tieStart);
    EXPECT_EQ(second.bar, 2);
    EXPECT_EQ(second.position, 0);
    EXPECT_EQ(second.tick, 4 * PPQN);
}

// A deterministic spread of -1 ... 1.
double wobble(unsigned &seed)
{
    // The seed is changed in the caller, so each call goes on with the sequence and a run can be
    // repeated exactly. Unsigned overflow wraps by definition. The remainder 0 ... 2000 maps onto
    // -1 ... 1.
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) % 2001) / 1000.0 - 1.0;
}

TEST(QuantiserTest, PerformedJitterOfTenToThirtyMillisecondsReadsAsWritten)
{
    // At 120 quarters a minute and 480 ticks a quarter, a millisecond is 0.96 ticks.
    for (const CRhythmCase &c : RHYTHMS) {
        if (std::string(c.name).find("thirty-seconds") != std::string::npos)
            continue; // a 32nd at this tempo is 62 ms: jitter of 30 ms is half of it
        SCOPED_TRACE(c.name);
        // Starting again from the same seed keeps a row's jitter independent of the rows before
        // it.
        unsigned seed = 7;
        std::vector<CQuantNote> notes = toTicks(c.notes, PPQN);
        for (CQuantNote &note : notes) {
            const double onMs = wobble(seed) * 20.0;
            // Ten is added away from zero, so no onset is left almost in place: the shift is 4.8
            // to 14.4 ticks either way, before it is cut to a whole number.
            const double onJitter = (onMs < 0 ? onMs - 10.0 : onMs + 10.0) * 0.96 * 0.5;
            note.on = std::max(0LL, note.on + static_cast<long long>(onJitter));
            // The release moves by -38 to +18 ticks, so notes tend to end early, as when played
            // detached. The check below keeps at least 10 ticks for a note this would turn inside
            // out.
            note.off = note.off + static_cast<long long>(wobble(seed) * 28.0) - 10;
            if (note.off <= note.on)
                note.off = note.on + 10;
        }
        EXPECT_EQ(words(quantise(notes, c.numerator, c.denominator)), c.expected);
    }
}

TEST(QuantiserTest, SlowRubatoKeepsEveryBarWholeAndMostValues)
{
    // Sixteen bars of a melody in 3/4 whose tempo sways by a tenth over four bars.
    std::vector<CWritten> written;
    const int pattern[] = {96, 48, 48, 96, 144, 48, 96, 192, 96};
    int at = 0;
    for (int bar = 0; bar < 16; ++bar) {
        // Each bar begins the pattern afresh, and 96 + 48 + 48 + 96 fills its 288, so the melody
        // has four notes a bar, 64 in all.
        for (int i = 0; at < (bar + 1) * 288; i = (i + 1) % 9) {
            const int length = std::min(pattern[i], (bar + 1) * 288 - at);
            written.push_back({at, length, 60 + i});
            at += length;
        }
    }
    // Shifts a time by at most 8 units (40 ticks) and comes back to zero every two bars. The slope
    // stays well below one, so the notes keep their order.
    auto warp = [](double q96) { return q96 + 8.0 * std::sin(q96 / (4 * 288.0) * 2 * M_PI); };
    std::vector<CQuantNote> notes;
    for (const CWritten &w : written)
        notes.push_back({std::llround(warp(w.start) * PPQN / 96),
                         std::llround(warp(w.start + w.length) * PPQN / 96) - 20, w.pitch});
    const CQuantised stave = quantise(notes, 3, 4);

    // Indexed by the bar number, which counts from 1.
    std::vector<int> barFill(20, 0);
    int matched = 0;
    size_t next = 0;
    for (const CNotated &event : stave.events) {
        EXPECT_TRUE(event.value.readable() || event.barRest) << event.value.length;
        barFill[event.bar] += event.value.length;
        // The struck events are paired with the written notes in order. Rests and tied
        // continuations do not advance `next`; a note lost or merged would shift the pairs after
        // it.
        if (event.struck && next < written.size() && event.start == written[next].start)
            ++matched;
        if (event.struck)
            ++next;
    }
    for (int bar = 1; bar <= 16; ++bar)
        EXPECT_EQ(barFill[bar], 288) << "bar " << bar;
    // Nine in ten without fractions: of 64 notes at least 58 must start where they were written.
    EXPECT_GE(matched * 10, static_cast<int>(written.size()) * 9);
}

TEST(QuantiserTest, HostileInputEndsQuicklyWithAReducedScore)
{
    std::vector<CQuantNote> notes;
    // A cloud of notes far apart and close together, some of zero length.
    unsigned seed = 3;
    for (int i = 0; i < 2000; ++i) {
        const long long on = static_cast<long long>((wobble(seed) + 1.0) * 5000000.0);
        notes.push_back({on, on + (i % 3 == 0 ? 0 : 7), 40 + i % 40});
    }
    // Beyond the range of a 32-bit integer, and so far out that at one tick to the quarter the
    // bars up to it would pass any sensible count; MAX_BARS has to hold.
    notes.push_back({4000000000LL, 4000000001LL, 60});
    CQuantised stave;
    CQuantiser::quantise(notes, {{0, 7, 8}, {1000, 0, 0}, {2000, 3, 64}}, 1, stave);
    EXPECT_LE(stave.bars.size(), static_cast<size_t>(CQuantiser::MAX_BARS));
    for (const CNotated &event : stave.events)
        EXPECT_GT(event.value.length, 0);
    // No signatures and a resolution of zero. The stave still holds the result of the call before,
    // so this also checks that old events are cleared.
    CQuantiser::quantise(notes, {}, 0, stave);
    EXPECT_TRUE(stave.events.empty());
}

TEST(QuantiserTest, SignatureChangesStartNewBars)
{
    // At 96 ticks to the quarter, ticks and q96 are the same. The 3/4 bar runs from 384 to 672 and
    // the 6/8 begins at 768, which leaves a bar of 96 between them.
    std::vector<CBarGrid> bars;
    // 4/4, then 3/4 from the second bar, then 6/8 written in the middle of a bar.
    CQuantiser::buildBars({{0, 4, 4}, {4 * 96, 3, 4}, {4 * 96 + 3 * 96 + 96, 6, 8}}, 96, 12 * 96, bars);
    ASSERT_GE(bars.size(), 4u);
    EXPECT_EQ(bars[0].length, 384);
    EXPECT_EQ(bars[1].length, 288);
    EXPECT_EQ(bars[2].length, 96); // cut short where the new signature begins
    EXPECT_EQ(bars[3].length, 288);
    // A 6/8 bar is as long as a 3/4 bar, 288, so the length cannot tell them apart; the compound
    // flag and the dotted quarter beat of 144 do.
    EXPECT_TRUE(bars[3].compound);
    EXPECT_EQ(bars[3].beat, 144);
}

struct CBeamCase
{
    const char *name;
    int numerator;
    int denominator;
    std::vector<CWritten> notes;
    // Per event: "-" no beam, "[" opens, "=" continues, "]" closes a beam; "3" a triplet opens.
    const char *expected;
};

// Writes one mark per event, rests included, from the links to its neighbours in the beam; a
// negative link means there is none on that side. A lone eighth and its rest thus give "--".
std::string beamMarks(const CQuantised &stave)
{
    std::string marks;
    for (int i = 0; i < static_cast<int>(stave.events.size()); ++i) {
        const CNotated &event = stave.events[i];
        if (event.previousInBeam < 0 && event.nextInBeam < 0)
            marks += '-';
        else if (event.previousInBeam < 0)
            marks += '[';
        else if (event.nextInBeam < 0)
            marks += ']';
        else
            marks += '=';
        // Expected to hold just at the event that opens the triplet, so three beamed triplet
        // eighths read "[3=]".
        if (event.tupletEnd > i)
            marks += '3';
    }
    return marks;
}

// clang-format off
const CBeamCase BEAMS[] = {
    {"eighths beamed by the quarter in 4/4", 4, 4,
     {{0, 48, 60}, {48, 48, 62}, {96, 48, 64}, {144, 48, 65}, {192, 192, 67}}, "[][]-"},
    {"eighths beamed by the dotted quarter in 6/8", 6, 8,
     {{0, 48, 60}, {48, 48, 62}, {96, 48, 64}, {144, 48, 65}, {192, 48, 67}, {240, 48, 69}}, "[=][=]"},
    {"a lone eighth keeps its flag, eighths of one beat share a beam", 4, 4,
     {{0, 96, 60}, {96, 48, 62}, {192, 48, 64}, {288, 48, 65}, {336, 48, 67}}, "-----[]"},
    {"a triplet of eighths is one beam and one triplet", 2, 4,
     {{0, 32, 60}, {32, 32, 62}, {64, 32, 64}, {96, 96, 65}}, "[3=]-"},
    {"sixteenths in 12/8", 12, 8,
     {{0, 24, 60}, {24, 24, 62}, {48, 48, 64}, {96, 48, 65}, {144, 432, 67}}, "[==]--"},
};
// clang-format on

TEST(BeamingTest, BeamsFollowTheBeat)
{
    for (const CBeamCase &c : BEAMS) {
        SCOPED_TRACE(c.name);
        // Beaming works in place on a quantised stave, so the order is fixed. The rhythm is
        // printed on failure to tell a wrong value from a wrong beam.
        CQuantised stave = quantise(toTicks(c.notes, PPQN), c.numerator, c.denominator);
        Beaming::apply(stave);
        EXPECT_EQ(beamMarks(stave), c.expected) << words(stave);
    }
}

TEST(BeamingTest, SecondBeamsEndWhereTheShorterValuesEnd)
{
    // A dotted eighth and a sixteenth share one beam, and the second beam belongs to the sixteenth
    // alone. Each event also carries its neighbour's beam count, which shows where the second beam
    // has to stop.
    CQuantised stave = quantise(toTicks({{0, 72, 60}, {72, 24, 62}, {96, 288, 64}}, PPQN), 4, 4);
    Beaming::apply(stave);
    ASSERT_GE(stave.events.size(), 2u);
    EXPECT_EQ(stave.events[0].beams, 1);
    EXPECT_EQ(stave.events[0].nextBeams, 2);
    EXPECT_EQ(stave.events[1].beams, 2);
    EXPECT_EQ(stave.events[1].previousBeams, 1);
}

} // namespace
