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
const double RELEASE_COST = 16.0; // per held note a hand lets go of early to reach on
const double VOICE_COST = 0.5;    // per semitone a note is further from the hand's recent notes
const int VOICE_STEP = 3;         // a voice moves by steps: wider, the leap counts
const int RECENT_QUARTERS = 1;    // how long a hand's notes lead its voices on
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
    // The notes the hand struck lately, which its next notes go on from.
    int recentCount = 0;
    int recentPitch[MAX_HELD] = {};
    long long recentOnset[MAX_HELD] = {};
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

// Whether a held note still binds the hand at the chord (one that ends within a 64th of it
// is let go in time).
bool stillHeld(long long until, const Chord &chord, int ppqn)
{
    return until > chord.onset + ppqn / 16;
}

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
        if (!stillHeld(hand.heldUntil[i], chord, ppqn))
            continue;
        holding = true;
        fingers++;
        reachLow = std::min(reachLow, hand.heldPitch[i]);
        reachHigh = std::max(reachHigh, hand.heldPitch[i]);
    }
    // Held notes beyond the hand's reach are let go, the pedal keeping them sounding; a
    // whole chord let go costs more than one bass note.
    const int heldFingers = fingers - (last - first);
    const bool release = holding && reachHigh - reachLow > WIDEST_SPAN;
    if (release)
        fingers = last - first;
    if (fingers > MOST_FINGERS)
        cost += (fingers - MOST_FINGERS) * FINGER_COST;
    const double rest = static_cast<double>(chord.onset - free) / ppqn;
    // Only the leap beyond the other hand's counts: the nearer hand plays.
    const double beyond = std::fabs(centre - hand.centre) - std::fabs(centre - other.centre);
    if (beyond > 0)
        cost += beyond * LEAP_COST / (1.0 + std::max(0.0, rest));
    // Each note goes on from the nearest of the hand's recent notes, as a voice does; a
    // note nearer to the other hand's recent notes belongs to that hand's voices.
    if (hand.recentCount > 0 && other.recentCount > 0) {
        int further = 0;
        for (int i = first; i < last; i++) {
            const int pitch = notes[chord.notes[i]].pitch;
            int own = 128, theirs = 128;
            for (int j = 0; j < hand.recentCount; j++)
                own = std::min(own, std::abs(pitch - hand.recentPitch[j]));
            for (int j = 0; j < other.recentCount; j++)
                theirs = std::min(theirs, std::abs(pitch - other.recentPitch[j]));
            further += std::min(VOICE_STEP, std::max(0, own - theirs));
        }
        cost += further * VOICE_COST / (1.0 + std::max(0.0, rest));
    }
    if (release) {
        cost += RELEASE_COST * heldFingers;
    } else if (holding) {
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
                 int last, int ppqn)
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
    // Held notes beyond the reach of the new ones were let go (see handCost).
    int reachLow = notes[chord.notes[first]].pitch, reachHigh = notes[chord.notes[last - 1]].pitch;
    for (int i = 0; i < before.heldCount; i++) {
        if (stillHeld(before.heldUntil[i], chord, ppqn)) {
            reachLow = std::min(reachLow, before.heldPitch[i]);
            reachHigh = std::max(reachHigh, before.heldPitch[i]);
        }
    }
    const bool release = reachHigh - reachLow > WIDEST_SPAN;
    for (int i = 0; i < before.heldCount && after.heldCount < HandState::MAX_HELD && !release; i++) {
        if (before.heldUntil[i] > chord.onset) {
            after.heldPitch[after.heldCount] = before.heldPitch[i];
            after.heldUntil[after.heldCount++] = before.heldUntil[i];
        }
    }
    after.centre = sum / (last - first);
    after.lastOnset = chord.onset;
    for (int i = first; i < last && after.recentCount < HandState::MAX_HELD; i++) {
        after.recentOnset[after.recentCount] = chord.onset;
        after.recentPitch[after.recentCount++] = notes[chord.notes[i]].pitch;
    }
    const long long recent = static_cast<long long>(RECENT_QUARTERS) * ppqn;
    for (int i = 0; i < before.recentCount && after.recentCount < HandState::MAX_HELD; i++) {
        if (before.recentOnset[i] + recent >= chord.onset) {
            after.recentOnset[after.recentCount] = before.recentOnset[i];
            after.recentPitch[after.recentCount++] = before.recentPitch[i];
        }
    }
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
                    best.hands[0] = struck(rightHand, notes, chord, k, count, ppqn);
                    best.hands[1] = struck(leftHand, notes, chord, 0, k, ppqn);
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
