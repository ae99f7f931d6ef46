// SPDX-License-Identifier: GPL-3.0-or-later
#include "Quantiser.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Notes that follow each other by less than this (q96) are struck together.
constexpr double CHORD_GAP = 10.0;
// A release weighs less than an onset when the grid of a beat is chosen.
constexpr double RELEASE_WEIGHT = 0.2;
// Cost of a finer grid, in q96 of error it must save, per unit of penalty.
constexpr double GRID_COST = 2.5;
// Cost of two onsets falling on one grid point.
constexpr double COLLISION_COST = 30.0;
// Off-grid positions fall on the straight 32nd grid or the triplet grid.
constexpr int STRAIGHT_GRID = 12;

struct CSubdivision
{
    int parts;
    // Multiplied by GRID_COST: dividing a quarter into 8 has a penalty of 6, so it must save 15
    // units of error against the undivided beat.
    double penalty;
};

// clang-format off
const CSubdivision DOTTED_QUARTER_BEAT[] = {{1, 0}, {3, 1}, {6, 3}, {12, 6}, {2, 2.5}, {4, 5}};
// On equal cost chooseGrids keeps the earlier entry, so the order within a list matters as well as
// the penalties.
const CSubdivision QUARTER_BEAT[] = {{1, 0}, {2, 1}, {4, 2}, {8, 6}, {3, 2.5}, {6, 5}};
const CSubdivision EIGHTH_BEAT[] = {{1, 0}, {2, 1}, {4, 4}, {3, 3}};
const CSubdivision SIXTEENTH_BEAT[] = {{1, 0}, {2, 2}};
const CSubdivision THIRTY_SECOND_BEAT[] = {{1, 0}};
// clang-format on

struct CSubdivisions
{
    const CSubdivision *list;
    int count;
};

// Takes the count from the array's type. The result points at the array, which must therefore be
// static like the tables above.
template <int N> CSubdivisions subdivisions(const CSubdivision (&list)[N])
{
    return {list, N};
}

CSubdivisions subdivisionsOf(int beat)
{
    switch (beat) {
    case 144:
        return subdivisions(DOTTED_QUARTER_BEAT);
    case 96:
        return subdivisions(QUARTER_BEAT);
    case 48:
        return subdivisions(EIGHTH_BEAT);
    case 24:
        return subdivisions(SIXTEENTH_BEAT);
    default:
        // Also reached by a beat cut to an odd length where a bar ends early; it has grid points
        // only at its two ends.
        return subdivisions(THIRTY_SECOND_BEAT);
    }
}

struct CBeat
{
    long long start;
    int length;
    int parts; // the chosen grid: length / parts
};

// One onset or release, as chooseGrids weighs it.
struct CPoint
{
    double x;
    double weight;
    bool onset;
};

// Notes struck together, kept as a run of count entries from first in the sorted notes. Because
// the runs follow each other without gaps, two neighbours can be joined by adding their counts,
// and notes may be reordered only within a run.
struct CChordSpan
{
    double x;       // q96 of the first note
    long long tick; // song tick of the first note
    int first;      // into the sorted notes
    int count;
    long long on = 0; // quantised
    long long end = 0;
};

// Inside a beat a plain value may start anywhere (an eighth between two 16ths); a
// dotted one only where its shortest part could.
bool alignedInBeat(const CNoteValue &value, int position)
{
    return value.dots == 0 || position % NoteValues::smallestPart(value) == 0;
}

// The accepted denominators all divide a whole note evenly, so bar and beat lengths come out as
// whole numbers.
bool validMeter(int numerator, int denominator)
{
    if (numerator < 1 || numerator > 32)
        return false;
    return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 ||
           denominator == 16 || denominator == 32;
}

CBarGrid makeBar(long long start, int numerator, int denominator)
{
    CBarGrid bar;
    bar.start = start;
    bar.numerator = numerator;
    bar.denominator = denominator;
    bar.length = numerator * Q96_WHOLE / denominator;
    // 6/8 is 288 long with two beats of 144. 3/4 is just as long but has three beats of 96. 3/8
    // does not count as compound and gets three beats of 48, and 2/2 is divided into quarters like
    // 4/4.
    bar.compound = denominator == 8 && numerator % 3 == 0 && numerator >= 6;
    if (bar.compound)
        bar.beat = 144;
    else if (denominator >= 8)
        bar.beat = Q96_WHOLE / denominator;
    else
        bar.beat = Q96_QUARTER;
    return bar;
}

// Quantises the notes of one stave. run() groups them into chords, lays out bars and beats, picks
// a grid for each beat, snaps onsets and releases to it, and writes the chords and the rests
// between them as notated pieces into m_out. The steps build on each other and must stay in that
// order. The meters and the output are held by reference and must outlive the object; the notes
// are copied because they get sorted.
class CStaveQuantiser
{
public:
    CStaveQuantiser(const std::vector<CQuantNote> &notes, const std::vector<CMeterMark> &meters, int ppqn,
                    CQuantised &out)
        : m_meters(meters), m_ppqn(ppqn), m_out(out)
    {
        m_notes = notes;
        std::sort(m_notes.begin(), m_notes.end(), [](const CQuantNote &a, const CQuantNote &b) {
            return a.on != b.on ? a.on < b.on : a.pitch < b.pitch;
        });
    }

    void run();

private:
    // With 480 ticks to a quarter, tick 240 becomes 48. m_ppqn must be positive here; run()
    // returns before any conversion when it is not.
    double toQ96(long long tick) const { return static_cast<double>(tick) * Q96_QUARTER / m_ppqn; }
    // Adds half the divisor first, so the result is rounded to the nearest tick. Meant for
    // positions from 0 up.
    long long toTick(long long q96) const { return (q96 * m_ppqn + Q96_QUARTER / 2) / Q96_QUARTER; }
    int barAt(long long q96) const;
    int beatAt(double x) const;
    long long snap(double x) const;
    int stepAt(long long q96) const;
    void buildBeats();
    void chooseGrids();
    void emitSpan(long long from, long long to, const CChordSpan *chord);
    CNoteValue choosePiece(const CBarGrid &bar, int position, int length, bool rest) const;

    std::vector<CQuantNote> m_notes;
    const std::vector<CMeterMark> &m_meters;
    int m_ppqn;
    CQuantised &m_out;
    // In rising order and without gaps, as beatAt's binary search needs.
    std::vector<CBeat> m_beats;
    std::vector<CChordSpan> m_chords;
};

// Finds the first bar that starts after the position and goes one back: with bars at 0 and 384,
// 383 gives 0 and 384 gives 1. A position past the grid gives the last bar, so callers must check
// the bar's end themselves.
int CStaveQuantiser::barAt(long long q96) const
{
    const std::vector<CBarGrid> &bars = m_out.bars;
    auto it = std::upper_bound(bars.begin(), bars.end(), q96,
                               [](long long value, const CBarGrid &bar) { return value < bar.start; });
    if (it == bars.begin())
        return 0;
    return static_cast<int>(it - bars.begin()) - 1;
}

int CStaveQuantiser::beatAt(double x) const
{
    auto it = std::upper_bound(m_beats.begin(), m_beats.end(), x,
                               [](double value, const CBeat &beat) { return value < beat.start; });
    if (it == m_beats.begin())
        return 0;
    return static_cast<int>(it - m_beats.begin()) - 1;
}

// Moves a position to the nearest point of its beat's chosen grid. Until chooseGrids has run each
// beat has one part, and only beat borders could result.
long long CStaveQuantiser::snap(double x) const
{
    if (m_beats.empty())
        return 0;
    if (x < 0)
        x = 0;
    const CBeat &beat = m_beats[beatAt(x)];
    const long long end = beat.start + beat.length;
    if (x >= end) // past the last bar
        return end;
    const double step = static_cast<double>(beat.length) / beat.parts;
    const long long k = std::llround((x - beat.start) / step);
    // Whole-number arithmetic from the point's index keeps the result exact. In a beat from 96 to
    // 192 with 3 parts, 130 is 1.06 steps in and gives 128; 185 rounds to step 3 and gives 192,
    // the start of the next beat.
    return beat.start + k * beat.length / beat.parts;
}

// The length given to a chord whose release snapped onto its onset: one step of the grid there,
// but at least 4, which matters in beats cut very short.
int CStaveQuantiser::stepAt(long long q96) const
{
    if (m_beats.empty())
        return STRAIGHT_GRID;
    const CBeat &beat = m_beats[beatAt(static_cast<double>(q96))];
    return std::max(STRAIGHT_GRID / 3, beat.length / beat.parts);
}

void CStaveQuantiser::buildBeats()
{
    m_beats.clear();
    for (const CBarGrid &bar : m_out.bars) {
        // The last beat is shortened when the bar's length is not a multiple of the beat, as in a
        // bar cut off by a new signature.
        for (int at = 0; at < bar.length; at += bar.beat)
            m_beats.push_back({bar.start + at, std::min(bar.beat, bar.length - at), 1});
    }
}

// For each beat, tries the subdivisions listed for its length and keeps the cheapest. The cost is
// the grid's penalty plus the weighted distance of each onset and release from its nearest grid
// point, plus a charge for onsets that coincide.
void CStaveQuantiser::chooseGrids()
{
    std::vector<CPoint> points;
    points.reserve(m_chords.size() + m_notes.size());
    for (const CChordSpan &chord : m_chords)
        points.push_back({chord.x, 1.0, true});
    for (const CQuantNote &note : m_notes)
        points.push_back({toQ96(note.off), RELEASE_WEIGHT, false});
    // The beats are in time order too, so one pass over the points serves them all.
    std::sort(points.begin(), points.end(), [](const CPoint &a, const CPoint &b) { return a.x < b.x; });

    size_t next = 0;
    for (CBeat &beat : m_beats) {
        const double end = static_cast<double>(beat.start + beat.length);
        while (next < points.size() && points[next].x < beat.start)
            ++next;
        size_t last = next;
        while (last < points.size() && points[last].x < end)
            ++last;
        // A beat without points keeps its single part.
        if (last == next)
            continue;
        const CSubdivisions choices = subdivisionsOf(beat.length);
        double best = 0;
        int bestParts = 1;
        bool first = true;
        for (int c = 0; c < choices.count; ++c) {
            const int parts = choices.list[c].parts;
            // Only grids with a whole-number step are allowed, because snap returns whole
            // positions. The present lists all divide evenly, so this matters when they are
            // changed.
            if (beat.length % parts != 0)
                continue;
            const double step = static_cast<double>(beat.length) / parts;
            // Onsets at 0 and 50 in a quarter beat cost 46 undivided, 2.5 + 2 = 4.5 with 2 parts,
            // 5 + 2 = 7 with 4 and 6.25 + 14 = 20.25 with 3, so the beat is halved.
            double cost = GRID_COST * choices.list[c].penalty;
            long long previousPoint = LLONG_MIN;
            for (size_t i = next; i < last; ++i) {
                const double k = std::round((points[i].x - beat.start) / step);
                cost += points[i].weight * std::fabs(points[i].x - beat.start - k * step);
                if (points[i].onset) {
                    const long long point = static_cast<long long>(k);
                    // The points are sorted, so onsets on one grid point follow each other;
                    // releases between them do not reset the memory. LLONG_MIN stands for no onset
                    // yet.
                    if (point == previousPoint)
                        cost += COLLISION_COST;
                    previousPoint = point;
                }
            }
            if (first || cost < best) {
                best = cost;
                bestParts = parts;
                first = false;
            }
        }
        beat.parts = bestParts;
        next = last;
    }
}

// Returns the first entry of the NoteValues table that may stand at this position, so the table's
// order decides between several that fit. The caller repeats the call with what remains.
CNoteValue CStaveQuantiser::choosePiece(const CBarGrid &bar, int position, int length, bool rest) const
{
    const int beat = bar.beat;
    const bool onBeat = position % beat == 0;
    const int beatEnd = std::min(bar.length, (position / beat + 1) * beat);
    const int end = position + length;
    // The straight grid has a point at each multiple of 12; a position such as 32, a third of a
    // quarter, is off it.
    const bool startOff = position % STRAIGHT_GRID != 0;
    const bool endOff = end % STRAIGHT_GRID != 0;
    const bool withinBeat = startOff || endOff || rest;
    // A piece that starts off the straight grid, or ends off it within this beat, must be a
    // triplet value or a multiple of 32. If the odd end lies in a later beat, a plain value may
    // first fill up this one.
    const bool tripletOnly = startOff || (endOff && end <= beatEnd);
    // In a bar of four beats a syncopation may not hide its middle.
    const int middle = bar.numerator == 4 && (bar.denominator <= 4 || bar.compound) ? bar.length / 2 : 0;
    const int half = beat / 2;

    for (int i = 0; i < NoteValues::count(); ++i) {
        const CNoteValue &value = NoteValues::at(i);
        const int v = value.length;
        if (v > length || position + v > bar.length)
            continue;
        if (tripletOnly && value.tuplet != 3 && v % 32 != 0)
            continue;
        if (value.tuplet == 3 && position + v > beatEnd)
            continue;
        const bool crossesBeat = position + v > beatEnd;
        if (rest) {
            // Dotted rests appear only in compound bars, on a beat and filling whole beats, with a
            // single dot.
            if (value.dots != 0 && !(bar.compound && onBeat && v % beat == 0 && value.dots == 1))
                continue;
            // A rest longer than its beat must start on a multiple of its own length: in 4/4 a
            // half rest may stand at 0 or 192 but not at 96. Compound bars also accept any number
            // of whole beats.
            if (crossesBeat ? !(onBeat && (position % v == 0 || (bar.compound && v % beat == 0)))
                            : position % NoteValues::smallestPart(value) != 0)
                continue;
            return value;
        }
        if (withinBeat && crossesBeat)
            continue;
        if (bar.compound) {
            // On a beat a note longer than the beat must fill whole beats, so 6/8 takes 288 but
            // not 192. Off the beat it may not leave its beat.
            if (onBeat ? (v > beat && v % beat != 0) : (crossesBeat || !alignedInBeat(value, position)))
                continue;
            return value;
        }
        if (onBeat)
            return value;
        if (crossesBeat) {
            // Syncopation: in 4/4 a quarter at 48 runs to 144, between half beats, and is
            // accepted. At 144 it would run to 240 and cover the middle at 192, so it is refused,
            // and an eighth up to 192 can be chosen with the rest tied on.
            const bool halfBeat = half > 0 && position % half == 0 && (position + v) % half == 0 && v >= half;
            const bool hidesMiddle = middle > 0 && position < middle && position + v > middle;
            if (!halfBeat || hidesMiddle)
                continue;
            return value;
        }
        if (alignedInBeat(value, position))
            return value;
    }
    // Nothing readable fits: a piece to the next grid point, so the split always moves on.
    const int toGrid = STRAIGHT_GRID - position % STRAIGHT_GRID;
    // Always at least 1. emitSpan subtracts the piece's length from what remains, so a length of 0
    // would keep its loop from ending.
    return NoteValues::of(std::max(1, std::min(length, toGrid)));
}

// Cuts from..to at the bar lines and each part into notated pieces. Without a chord they are
// rests; with one they are its notes, tied together.
void CStaveQuantiser::emitSpan(long long from, long long to, const CChordSpan *chord)
{
    bool firstPiece = true;
    while (from < to) {
        const int barIndex = barAt(from);
        const CBarGrid &bar = m_out.bars[barIndex];
        const long long barEnd = bar.start + bar.length;
        if (from >= barEnd) // beyond the grid's last bar
            return;
        const long long segmentEnd = std::min(to, barEnd);
        int position = static_cast<int>(from - bar.start);
        int remaining = static_cast<int>(segmentEnd - from);
        // Only a rest that fills the whole bar qualifies; it becomes one bar rest whatever the
        // signature.
        const bool wholeBar = chord == nullptr && position == 0 && remaining == bar.length;
        while (remaining > 0) {
            CNotated event;
            event.bar = barIndex + 1;
            event.start = bar.start + position;
            event.position = position;
            event.rest = chord == nullptr;
            if (wholeBar) {
                event.value = NoteValues::of(bar.length);
                event.barRest = true;
            } else {
                event.value = choosePiece(bar, position, remaining, event.rest);
            }
            // A whole-bar rest is drawn in the middle of its bar.
            event.tick = toTick(wholeBar ? event.start + bar.length / 2 : event.start);
            if (chord != nullptr) {
                // Only the first piece is struck and carries the tick at which the chord was
                // really played; the tied ones get the tick of their place on the grid.
                event.struck = firstPiece;
                event.tieEnd = !firstPiece;
                if (firstPiece)
                    event.tick = chord->tick;
                // Events refer to their pitches by index, which stays valid while the shared list
                // grows. Each tied piece gets its own copy of the pitches.
                event.firstPitch = static_cast<int>(m_out.pitches.size());
                int previous = -1;
                for (int i = chord->first; i < chord->first + chord->count; ++i) {
                    const int pitch = m_notes[i].pitch;
                    // Finds repeated pitches only because the chord's notes are in pitch order.
                    // They occur when merged chords share a key.
                    if (pitch == previous)
                        continue;
                    m_out.pitches.push_back(static_cast<std::uint8_t>(pitch));
                    previous = pitch;
                }
                event.pitchCount = static_cast<int>(m_out.pitches.size()) - event.firstPitch;
            }
            position += event.value.length;
            remaining -= event.value.length;
            // A tie goes on while this bar has more to write or the span continues in the next. A
            // chord from 336 to 432 in 4/4 ends its first piece at the bar line, 384, and is tied
            // from there.
            event.tieStart = chord != nullptr && (remaining > 0 || segmentEnd < to);
            m_out.events.push_back(event);
            firstPiece = false;
        }
        from = segmentEnd;
    }
}

void CStaveQuantiser::run()
{
    m_out.clear();
    // Without a valid resolution the output stays empty, bars included.
    if (m_ppqn <= 0)
        return;
    // Pitches sorted within each chord, so a chord's notes are one ascending run.
    m_chords.clear();
    for (int i = 0; i < static_cast<int>(m_notes.size()); ++i) {
        const double x = toQ96(m_notes[i].on);
        // Measured from the previous note, not the chord's first, so a rolled chord struck at 0, 8
        // and 16 stays one chord.
        if (!m_chords.empty() && x - toQ96(m_notes[i - 1].on) < CHORD_GAP) {
            ++m_chords.back().count;
            continue;
        }
        m_chords.push_back({x, m_notes[i].on, i, 1});
    }
    // Must wait until the grouping is done, which needs the notes in order of time. Afterwards the
    // run's first entry need not be the first one struck, so the chord's x and tick were stored
    // above.
    for (CChordSpan &chord : m_chords)
        std::sort(m_notes.begin() + chord.first, m_notes.begin() + chord.first + chord.count,
                  [](const CQuantNote &a, const CQuantNote &b) { return a.pitch < b.pitch; });

    double last = 0;
    for (const CQuantNote &note : m_notes)
        last = std::max(last, std::max(toQ96(note.off), toQ96(note.on)));
    // A whole note of extra room lets the last release snap forwards and still lie within the
    // grid, unless buildBars stops at MAX_BARS.
    CQuantiser::buildBars(m_meters, m_ppqn, static_cast<long long>(last) + Q96_WHOLE, m_out.bars);
    buildBeats();
    chooseGrids();

    // Onsets on the grid; chords that fall on one point become one.
    std::vector<CChordSpan> merged;
    merged.reserve(m_chords.size());
    for (CChordSpan chord : m_chords) {
        chord.on = snap(chord.x);
        // Adding the count is enough, because the two runs are neighbours. The merged chord keeps
        // the earlier x and tick, and onsets rise strictly from here on.
        if (!merged.empty() && chord.on <= merged.back().on) {
            merged.back().count += chord.count;
            continue;
        }
        merged.push_back(chord);
    }
    m_chords.swap(merged);
    const long long gridEnd = m_out.bars.back().start + m_out.bars.back().length;
    // Chords at or past the end of the grid have no bar to stand in. They occur when the number of
    // bars reached its limit.
    while (!m_chords.empty() && m_chords.back().on >= gridEnd)
        m_chords.pop_back();

    for (size_t c = 0; c < m_chords.size(); ++c) {
        CChordSpan &chord = m_chords[c];
        // Sorted a second time, because a merged chord consists of two runs that were sorted
        // separately.
        std::sort(m_notes.begin() + chord.first, m_notes.begin() + chord.first + chord.count,
                  [](const CQuantNote &a, const CQuantNote &b) { return a.pitch < b.pitch; });
        long long end = 0;
        // The chord lasts until its latest release.
        for (int i = chord.first; i < chord.first + chord.count; ++i)
            end = std::max(end, snap(toQ96(m_notes[i].off)));
        const long long nextOn = c + 1 < m_chords.size() ? m_chords[c + 1].on : gridEnd;
        // The stave is written as a single voice, so a chord ends at the latest where the next one
        // begins.
        if (end > nextOn) {
            end = nextOn;
        } else if (c + 1 < m_chords.size()) {
            // A short breath before the next onset is articulation, not a rest.
            const long long gap = nextOn - end;
            // The gap must be at most 24 and less than a quarter of the distance between the
            // onsets. With onsets at 0 and 96, a release at 84 is extended to 96, while one at 72
            // leaves a rest, as 24 * 4 is not below 96.
            if (gap > 0 && gap * 4 < nextOn - chord.on && gap <= 24)
                end = nextOn;
        }
        // A note shorter than its grid gets one step, but never past the next onset. Onsets rise
        // strictly, so the length is always positive.
        if (end <= chord.on)
            end = std::min(chord.on + stepAt(chord.on), nextOn);
        chord.end = end;
    }

    // End of what has been written so far. Each gap up to the next chord is filled with rests, so
    // the events follow each other without holes.
    long long cursor = 0;
    for (const CChordSpan &chord : m_chords) {
        if (chord.on > cursor)
            emitSpan(cursor, chord.on, nullptr);
        emitSpan(chord.on, chord.end, &chord);
        cursor = chord.end;
    }
    if (!m_chords.empty()) {
        // One back from the cursor, so a chord that ends on a bar line finds the bar it just
        // filled: at 384 that is the first bar, and nothing is added. Otherwise rests complete the
        // bar. Later bars get no events.
        const CBarGrid &bar = m_out.bars[barAt(cursor - 1)];
        emitSpan(cursor, bar.start + bar.length, nullptr);
    }
}

} // namespace

// Lays bars end to end until endQ96 is covered or MAX_BARS is reached, with at least one bar in
// any case. The marks must be in order of time; 4/4 holds until the first of them.
void CQuantiser::buildBars(const std::vector<CMeterMark> &meters, int ppqn, long long endQ96,
                           std::vector<CBarGrid> &bars)
{
    bars.clear();
    int numerator = 4;
    int denominator = 4;
    size_t next = 0;
    long long start = 0;
    auto position = [ppqn](const CMeterMark &mark) {
        return ppqn > 0 ? (mark.tick * Q96_QUARTER + ppqn / 2) / ppqn : 0;
    };
    do {
        // Of several marks up to this bar's start the last valid one counts; an invalid one leaves
        // the signature as it was.
        while (next < meters.size() && position(meters[next]) <= start) {
            if (validMeter(meters[next].numerator, meters[next].denominator)) {
                numerator = meters[next].numerator;
                denominator = meters[next].denominator;
            }
            ++next;
        }
        CBarGrid bar = makeBar(start, numerator, denominator);
        // A signature that changes within a bar ends that bar there.
        if (next < meters.size() && position(meters[next]) < start + bar.length)
            bar.length = static_cast<int>(position(meters[next]) - start);
        // A 3/4 mark at 576 cuts the 4/4 bar that began at 384 down to 192, and the next bar
        // starts on the mark. The marks up to the bar's start are used up by now, so a cut bar is
        // never empty.
        bars.push_back(bar);
        start += bar.length;
    } while (start < endQ96 && static_cast<int>(bars.size()) < MAX_BARS);
}

CBarGrid CQuantiser::barOf(long long start, int numerator, int denominator)
{
    // An unusable signature falls back to 4/4.
    if (!validMeter(numerator, denominator)) {
        numerator = 4;
        denominator = 4;
    }
    return makeBar(start, numerator, denominator);
}

void CQuantiser::quantise(const std::vector<CQuantNote> &notes, const std::vector<CMeterMark> &meters,
                          int ppqn, CQuantised &out)
{
    // The object lives only for this call, so the references it keeps to the arguments stay valid.
    // Earlier contents of out are cleared.
    CStaveQuantiser stave(notes, meters, ppqn, out);
    stave.run();
}
