// SPDX-License-Identifier: GPL-3.0-or-later
#include "HandSeparator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The costs, in units of one semitone of leap.
const int COMFORTABLE_SPAN = 12;  // semitones one hand covers at ease
const double STRETCH_COST = 2.0;  // per semitone beyond it
const int WIDEST_SPAN = 16;       // beyond this no hand reaches
const double REACH_COST = 10.0;   // per semitone beyond it
const int MOST_FINGERS = 5;       // notes one hand strikes at once
const double FINGER_COST = 20.0;  // per note beyond them
const double LEAP_COST = 0.5;     // per semitone from the hand's last notes
const double HOLDING_COST = 4.0;  // a hand strikes while it still holds a note
const double CROSSING_COST = 4.0; // a hand passes to the other side of the other
// Without other evidence the hands divide at middle C, as the fixed split does.
const double SIDE_COST = 0.2; // per semitone a hand strays to the other's side
const int MIDDLE_C = 60;
const int RIGHT_HOME = 67;
const int LEFT_HOME = 48;

// Where a hand is after the chords of a path: where its last notes were, when it struck
// them, and the notes it still holds.
struct HandState
{
    enum : int { MAX_HELD = 8 };
    double centre = 0;
    long long lastOnset = 0;
    int heldCount = 0;
    int heldPitch[MAX_HELD] = {};
    long long heldUntil[MAX_HELD] = {};
};

struct PathEnd
{
    double cost = 0;
    int from = -1; // the split of the previous chord
    HandState hands[2];
};

struct Chord
{
    long long onset;
    std::vector<int> notes; // indices into the notes, lowest pitch first
};

// The cost of the hand striking pitches [first, last) of the chord.
double handCost(const HandState &hand, const HandState &other, bool right,
                const std::vector<CHandNote> &notes, const Chord &chord, int first, int last, int ppqn)
{
    if (first >= last)
        return 0;
    const int low = notes[chord.notes[first]].pitch;
    const int high = notes[chord.notes[last - 1]].pitch;
    double sum = 0;
    for (int i = first; i < last; i++)
        sum += notes[chord.notes[i]].pitch;
    const double centre = sum / (last - first);

    double cost = 0;
    const int span = high - low;
    if (span > COMFORTABLE_SPAN)
        cost += (span - COMFORTABLE_SPAN) * STRETCH_COST;
    if (span > WIDEST_SPAN)
        cost += (span - WIDEST_SPAN) * REACH_COST;

    // A leap is easier the longer the hand has had: a quarter's rest halves it.
    long long free = hand.lastOnset;
    int reachLow = low, reachHigh = high, fingers = last - first;
    bool holding = false;
    for (int i = 0; i < hand.heldCount; i++) {
        free = std::max(free, hand.heldUntil[i]);
        if (hand.heldUntil[i] <= chord.onset + ppqn / 16)
            continue;
        holding = true;
        fingers++;
        reachLow = std::min(reachLow, hand.heldPitch[i]);
        reachHigh = std::max(reachHigh, hand.heldPitch[i]);
    }
    if (fingers > MOST_FINGERS)
        cost += (fingers - MOST_FINGERS) * FINGER_COST;
    const double rest = static_cast<double>(chord.onset - free) / ppqn;
    // Only the leap beyond the other hand's counts: the nearer hand plays.
    const double beyond = std::fabs(centre - hand.centre) - std::fabs(centre - other.centre);
    if (beyond > 0)
        cost += beyond * LEAP_COST / (1.0 + std::max(0.0, rest));
    if (holding) {
        cost += HOLDING_COST;
        const int reach = reachHigh - reachLow;
        if (reach > COMFORTABLE_SPAN)
            cost += (reach - COMFORTABLE_SPAN) * STRETCH_COST;
        if (reach > WIDEST_SPAN)
            cost += (reach - WIDEST_SPAN) * REACH_COST;
    }
    if ((right && centre < other.centre) || (!right && centre > other.centre))
        cost += CROSSING_COST + std::fabs(centre - other.centre) * LEAP_COST;
    if (right && low < MIDDLE_C)
        cost += (MIDDLE_C - low) * SIDE_COST;
    if (!right && high >= MIDDLE_C)
        cost += (high - MIDDLE_C + 1) * SIDE_COST;
    return cost;
}

HandState struck(const HandState &before, const std::vector<CHandNote> &notes, const Chord &chord, int first,
                 int last)
{
    if (first >= last)
        return before;
    HandState after;
    double sum = 0;
    for (int i = first; i < last; i++) {
        const CHandNote &note = notes[chord.notes[i]];
        sum += note.pitch;
        if (after.heldCount < HandState::MAX_HELD) {
            after.heldPitch[after.heldCount] = note.pitch;
            after.heldUntil[after.heldCount++] = note.end;
        }
    }
    for (int i = 0; i < before.heldCount && after.heldCount < HandState::MAX_HELD; i++) {
        if (before.heldUntil[i] > chord.onset) {
            after.heldPitch[after.heldCount] = before.heldPitch[i];
            after.heldUntil[after.heldCount++] = before.heldUntil[i];
        }
    }
    after.centre = sum / (last - first);
    after.lastOnset = chord.onset;
    return after;
}

} // namespace

std::vector<bool> separateHands(const std::vector<CHandNote> &notes, int ppqn)
{
    std::vector<bool> left(notes.size(), false);
    if (notes.empty())
        return left;
    if (ppqn <= 0)
        ppqn = 96;

    std::vector<int> order(notes.size());
    for (std::size_t i = 0; i < order.size(); i++)
        order[i] = static_cast<int>(i);
    // Ties keep the order given: the sort needs no buffer of its own.
    std::sort(order.begin(), order.end(), [&notes](int a, int b) {
        if (notes[a].onset != notes[b].onset)
            return notes[a].onset < notes[b].onset;
        if (notes[a].pitch != notes[b].pitch)
            return notes[a].pitch < notes[b].pitch;
        return a < b;
    });
    // Notes struck within a 32nd of the chord's first note are struck together.
    const long long together = std::max(1, ppqn / 8);
    std::vector<Chord> chords;
    for (int index : order) {
        if (chords.empty() || notes[index].onset - chords.back().onset >= together)
            chords.push_back({notes[index].onset, {}});
        chords.back().notes.push_back(index);
    }
    for (Chord &chord : chords) {
        std::sort(chord.notes.begin(), chord.notes.end(), [&notes](int a, int b) {
            return notes[a].pitch != notes[b].pitch ? notes[a].pitch < notes[b].pitch : a < b;
        });
    }

    // ends[c][k]: the cheapest path whose chord c has its lowest k notes in the left hand.
    std::vector<std::vector<PathEnd>> ends(chords.size());
    // The hands start where they rest at the piano: the right at G4, the left at C3.
    std::vector<PathEnd> start(1);
    start[0].hands[0].centre = RIGHT_HOME;
    start[0].hands[1].centre = LEFT_HOME;
    start[0].hands[0].lastOnset = start[0].hands[1].lastOnset = chords.front().onset;
    for (std::size_t c = 0; c < chords.size(); c++) {
        const Chord &chord = chords[c];
        const int count = static_cast<int>(chord.notes.size());
        const std::vector<PathEnd> &before = c == 0 ? start : ends[c - 1];
        std::vector<PathEnd> &now = ends[c];
        now.assign(count + 1, PathEnd());
        for (int k = 0; k <= count; k++) {
            PathEnd best;
            best.cost = std::numeric_limits<double>::infinity();
            for (std::size_t j = 0; j < before.size(); j++) {
                const PathEnd &previous = before[j];
                const HandState &rightHand = previous.hands[0];
                const HandState &leftHand = previous.hands[1];
                const double cost = previous.cost +
                                    handCost(rightHand, leftHand, true, notes, chord, k, count, ppqn) +
                                    handCost(leftHand, rightHand, false, notes, chord, 0, k, ppqn);
                if (cost < best.cost) {
                    best.cost = cost;
                    best.from = static_cast<int>(j);
                    best.hands[0] = struck(rightHand, notes, chord, k, count);
                    best.hands[1] = struck(leftHand, notes, chord, 0, k);
                }
            }
            now[k] = best;
        }
    }

    int k = 0;
    const std::vector<PathEnd> &last = ends.back();
    for (std::size_t i = 1; i < last.size(); i++) {
        if (last[i].cost < last[k].cost)
            k = static_cast<int>(i);
    }
    for (std::size_t c = chords.size(); c-- > 0;) {
        for (int i = 0; i < k; i++)
            left[chords[c].notes[i]] = true;
        k = ends[c][k].from;
    }
    return left;
}
