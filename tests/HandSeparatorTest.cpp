// SPDX-License-Identifier: GPL-3.0-or-later
// Telling the hands apart by the music: passages where a fixed split at middle C goes
// wrong (a left hand above it, a right hand below it, crossing hands, an Alberti bass
// under a melody) and ones where it is right and must stay so.
#include "HandSeparator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int Q = 96; // ticks per quarter note

// A passage written as notes with the hand that plays them.
struct Played
{
    long long onset;
    long long length;
    int pitch;
    char hand; // 'R' or 'L'
};

struct Case
{
    const char *name;
    std::vector<Played> notes;
};

std::vector<Played> repeat(const std::vector<Played> &bar, int times, long long barTicks)
{
    std::vector<Played> all;
    for (int i = 0; i < times; i++) {
        for (Played note : bar) {
            note.onset += i * barTicks;
            all.push_back(note);
        }
    }
    return all;
}

std::string hands(const std::vector<Played> &notes, const std::vector<bool> &left)
{
    std::string text;
    for (std::size_t i = 0; i < notes.size(); i++)
        text += i < left.size() ? (left[i] ? 'L' : 'R') : '?';
    return text;
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    // Chords of both hands, and single notes each on its own side of middle C.
    all.push_back({"chords on both sides of middle C",
                   {{Q, Q / 2, 60, 'R'},
                    {Q, Q / 2, 48, 'L'},
                    {2 * Q, Q / 2, 64, 'R'},
                    {3 * Q, Q / 2, 67, 'R'},
                    {3 * Q, Q / 2, 43, 'L'},
                    {4 * Q, Q / 2, 72, 'R'}}});
    // An Alberti bass C4-G4-E4-G4 in sixteenths under a melody from C5 up.
    {
        std::vector<Played> bar = {
            {0, 2 * Q, 72, 'R'},          {0, Q / 4, 60, 'L'},          {Q / 4, Q / 4, 67, 'L'},
            {Q / 2, Q / 4, 64, 'L'},      {3 * Q / 4, Q / 4, 67, 'L'},  {Q, Q / 4, 60, 'L'},
            {5 * Q / 4, Q / 4, 67, 'L'},  {3 * Q / 2, Q / 4, 64, 'L'},  {7 * Q / 4, Q / 4, 67, 'L'},
            {2 * Q, Q, 76, 'R'},          {2 * Q, Q / 4, 59, 'L'},      {9 * Q / 4, Q / 4, 67, 'L'},
            {5 * Q / 2, Q / 4, 62, 'L'},  {11 * Q / 4, Q / 4, 67, 'L'}, {3 * Q, Q, 79, 'R'},
            {3 * Q, Q / 4, 60, 'L'},      {13 * Q / 4, Q / 4, 67, 'L'}, {7 * Q / 2, Q / 4, 64, 'L'},
            {15 * Q / 4, Q / 4, 67, 'L'},
        };
        all.push_back({"an Alberti bass above middle C under a melody", repeat(bar, 4, 4 * Q)});
    }
    // A left hand that climbs in broken chords from C3 to G4 while the right holds chords.
    {
        std::vector<Played> notes;
        const int climb[8] = {48, 52, 55, 60, 64, 67, 64, 60};
        for (int bar = 0; bar < 4; bar++) {
            const long long start = bar * 4 * Q;
            notes.push_back({start, 4 * Q, 72, 'R'});
            notes.push_back({start, 4 * Q, 76, 'R'});
            notes.push_back({start, 4 * Q, 79, 'R'});
            for (int i = 0; i < 8; i++)
                notes.push_back({start + i * Q / 2, Q / 2, climb[i], 'L'});
        }
        all.push_back({"a left hand that climbs above middle C", notes});
    }
    // A melody that dips to A3 over a bass line in the low octave.
    {
        std::vector<Played> notes;
        const int melody[8] = {64, 62, 60, 57, 59, 60, 62, 64};
        const int bass[4] = {36, 43, 41, 43};
        for (int i = 0; i < 8; i++)
            notes.push_back({i * Q, Q, melody[i], 'R'});
        for (int i = 0; i < 4; i++)
            notes.push_back({i * 2 * Q, 2 * Q, bass[i], 'L'});
        all.push_back({"a right hand that dips below middle C", repeat(notes, 3, 8 * Q)});
    }
    // While the right hand holds its chords the left crosses over it to a high note.
    {
        std::vector<Played> notes;
        for (int half = 0; half < 2; half++) {
            for (int pitch : {65, 69, 72})
                notes.push_back({half * 2 * Q, 2 * Q, pitch, 'R'});
        }
        const int left[4] = {48, 55, 84, 55};
        for (int i = 0; i < 4; i++)
            notes.push_back({i * Q + Q / 2, Q / 2, left[i], 'L'});
        all.push_back({"a left hand that crosses over the right", repeat(notes, 3, 4 * Q)});
    }
    // A bass note held (the pedal down) while the same hand sweeps up above middle C
    // under the right hand's held chord: the hand lets go of it to reach on.
    {
        std::vector<Played> notes = {
            {0, 8 * Q, 69, 'R'}, {0, 8 * Q, 74, 'R'}, {0, 8 * Q, 77, 'R'}, {0, 8 * Q, 38, 'L'}};
        const int sweep[8] = {43, 45, 50, 53, 57, 60, 62, 65};
        for (int i = 0; i < 8; i++)
            notes.push_back({Q / 2 + i * Q / 4, Q / 4, sweep[i], 'L'});
        all.push_back({"a left hand that sweeps up from a held bass note", notes});
    }
    return all;
}

TEST(HandSeparator, EachHandKeepsItsNotes)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<CHandNote> notes;
        std::string expected;
        for (const Played &p : c.notes) {
            notes.push_back({p.onset, p.onset + p.length, p.pitch});
            expected += p.hand;
        }
        EXPECT_EQ(hands(c.notes, separateHands(notes, Q)), expected);
    }
}

TEST(HandSeparator, NoNotesAndOneNote)
{
    EXPECT_TRUE(separateHands({}, Q).empty());
    EXPECT_EQ(separateHands({{0, Q, 40}}, Q), std::vector<bool>{true});
    EXPECT_EQ(separateHands({{0, Q, 70}}, 0), std::vector<bool>{false});
}

// A wide chord in one hand's reach is not torn apart, and eleven notes at once are
// shared out with no hand above five.
TEST(HandSeparator, ChordsAreSharedOutWithinReach)
{
    std::vector<CHandNote> cluster;
    for (int pitch = 50; pitch < 61; pitch++)
        cluster.push_back({0, Q, pitch});
    const std::vector<bool> left = separateHands(cluster, Q);
    int leftCount = 0;
    for (bool l : left)
        leftCount += l;
    EXPECT_GE(leftCount, 5);
    EXPECT_LE(leftCount, 6);

    const std::vector<bool> octave = separateHands({{0, Q, 60}, {0, Q, 64}, {0, Q, 67}, {0, Q, 72}}, Q);
    EXPECT_EQ(octave, std::vector<bool>(4, false));
}

} // namespace
