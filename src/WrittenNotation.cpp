// SPDX-License-Identifier: GPL-3.0-or-later
#include "WrittenNotation.h"

#include "Beaming.h"

#include <algorithm>
#include <numeric>

namespace {

// How far back events of one moment are looked for when a chord's notes are joined, and
// how far on the end of a tie.
constexpr int CHORD_LOOKBACK = 32;
constexpr int TIE_LOOKAHEAD = 64;
// Columns run from 0 to this one. placeColumns stops moving a chord here, even where it still
// meets another.
constexpr std::int8_t MAX_COLUMN = 3;

// Adding half the divisor first makes the truncating division round to the nearest unit.
// ticksPerQuarter must be above zero, which both callers' std::max(1, ...) ensures.
long long toQ96(long long tick, int ticksPerQuarter)
{
    return (tick * Q96_QUARTER + ticksPerQuarter / 2) / ticksPerQuarter;
}

// The way back from toQ96, rounded likewise. Where the file's ticks are finer than the Q96 grid,
// several ticks share one unit, so a round trip can land on a neighbouring tick.
long long toTick(long long q96, int ticksPerQuarter)
{
    return (q96 * ticksPerQuarter + Q96_QUARTER / 2) / Q96_QUARTER;
}

// Finds the first bar that starts after q96 and steps back one, so the bars must be sorted by
// start. A position before the first bar and an empty list both give 0, and one past the end gives
// the last bar; callers check for these themselves.
int barAt(const std::vector<CBarGrid> &bars, long long q96)
{
    auto it = std::upper_bound(bars.begin(), bars.end(), q96,
                               [](long long value, const CBarGrid &bar) { return value < bar.start; });
    return it == bars.begin() ? 0 : static_cast<int>(it - bars.begin()) - 1;
}

// The longest plain value, else triplet value, that fits the rest to come at position.
CNoteValue restPiece(int position, int remaining)
{
    // The first value that fits wins, so the order of the NoteValues table decides, and triplets
    // get a turn only when no plain value fits. A piece must start on a multiple of its own
    // length: in a bar of four quarters, a gap from the second eighth to the bar line becomes an
    // eighth, then a quarter, then a half, as addRests calls again for what is left.
    for (int tuplet : {0, 3}) {
        for (int i = 0; i < NoteValues::count(); ++i) {
            const CNoteValue &value = NoteValues::at(i);
            if (value.dots != 0 || value.tuplet != tuplet || value.length > remaining)
                continue;
            if (position % value.length == 0)
                return value;
        }
    }
    // Nothing lies on its own grid here, so the rest takes whatever value NoteValues gives for the
    // whole remainder.
    return NoteValues::of(remaining);
}

// The plain value a tuplet's note is written as, from its share of a whole and the
// tuplet's number: the usual "in the time of" is the power of two below the number (five
// 16ths in the time of four), and three or six for a number that is a power of two.
CNoteValue tupletValue(int numerator, int denominator, int actual, int length)
{
    // The fallback when the share is missing or no written value matches. Its length also stays in
    // the result when a match is found, since only base, dots and tuplet are replaced below.
    CNoteValue value = NoteValues::of(length);
    if (numerator <= 0 || denominator <= 0 || actual < 2)
        return value;
    // Ends at the largest power of two below the number: 4 for 5, 6 and 7, and 8 for 9.
    int usual = 1;
    while (usual * 2 < actual)
        usual *= 2;
    const bool twos = (actual & (actual - 1)) == 0;
    const int normals[2] = {twos ? 3 : usual, twos ? 6 : usual * 2};
    // The written value is the share times actual / normal, compared by cross-multiplying so that
    // no rounding can hide a match. For a fifth of a quarter, 1/20 of a whole with actual 5 and
    // normal 4, p is 5 and q is 80; base 4 without dots gives 5 * 16 == 80, a 16th. The usual
    // normal is tried before its double, so it wins where both would match.
    for (const int normal : normals) {
        const long long p = static_cast<long long>(numerator) * actual;
        const long long q = static_cast<long long>(denominator) * normal;
        for (int base = 0; base <= 5; ++base) {
            for (int dots = 0; dots <= 2; ++dots) {
                // (2^(dots + 1) - 1) / 2^(base + dots) of a whole
                if (p * (1LL << (base + dots)) == q * ((1LL << (dots + 1)) - 1)) {
                    value.base = base;
                    value.dots = dots;
                    value.tuplet = actual;
                    return value;
                }
            }
        }
    }
    return value;
}

// A voice's notes of one tuplet (other than the triplets the beat groups) from the first
// on: as many of the first's value as the tuplet's number, in one bar.
void groupTuplets(CQuantised &voice)
{
    // Expects one voice in time order. first is the note that opened the current group, or -1, and
    // spanEnd is where that group's time runs out. Rests with the same tuplet number count as
    // members.
    std::vector<CNotated> &events = voice.events;
    int first = -1;
    long long spanEnd = 0;
    for (int i = 0; i < static_cast<int>(events.size()); ++i) {
        CNotated &event = events[i];
        const int tuplet = event.value.tuplet;
        if (tuplet == 0 || tuplet == 3) {
            first = -1;
            continue;
        }
        // The time limit is what parts two tuplets of the same number that follow each other
        // directly: the second one's first note starts at spanEnd and opens a group of its own.
        if (first >= 0 && events[first].value.tuplet == tuplet && events[first].bar == event.bar &&
            event.start < spanEnd) {
            events[first].tupletEnd = i;
            continue;
        }
        first = i;
        // A group begins as its own end, so a tuplet note that nobody joins spans just itself.
        event.tupletEnd = i;
        // The exact fraction is preferred to the rounded length, because multiplying a rounded
        // length also multiplies its error. Five notes of 1/20 come to exactly Q96_WHOLE / 4
        // before the single rounding.
        long long span = static_cast<long long>(event.value.length) * tuplet;
        if (event.valueNumerator > 0 && event.valueDenominator > 0)
            span = (static_cast<long long>(Q96_WHOLE) * event.valueNumerator * tuplet +
                    event.valueDenominator / 2) /
                   event.valueDenominator;
        spanEnd = event.start + std::max(1LL, span);
    }
}

// Where the file beams a voice's notes, its groups replace those of the beat; each note
// keeps the beams of its value. A voice the file gives no beams keeps the beat's.
void beamAsWritten(CQuantised &voice)
{
    std::vector<CNotated> &events = voice.events;
    if (std::none_of(events.begin(), events.end(), [](const CNotated &e) { return e.fileBeam != 0; }))
        return;
    int open = -1; // the last note of the group being read
    for (int i = 0; i < static_cast<int>(events.size()); ++i) {
        CNotated &event = events[i];
        // The beat's links go for every event of the voice, also for notes the file leaves
        // unbeamed; only the file's own groups are linked again below.
        event.previousInBeam = event.nextInBeam = -1;
        event.previousBeams = event.nextBeams = -1;
        const bool beamable = !event.rest && event.value.readable() && event.value.beams() > 0;
        event.beams = beamable ? event.value.beams() : 0;
        if (event.rest)
            continue; // a rest inside a group leaves it open
        // A begin mark does not join even while a group is open, so it starts a new one. A
        // continue or end mark with no open group stays unlinked.
        const bool joins =
            beamable && open >= 0 &&
            (event.fileBeam == CMxlNote::BEAM_CONTINUE || event.fileBeam == CMxlNote::BEAM_END);
        if (joins) {
            CNotated &before = events[open];
            // Where the file breaks a further beam, the two stems share only the beams
            // before it.
            int links = 7;
            // The first beam is shared in any case. Each further one counts only while the low
            // bits are set without a gap: bits 0 and 1 give three links, bits 0 and 2 only two.
            // Without given levels, 7 sets no limit of its own.
            if (before.fileBeamLinks & CMxlNote::BEAM_LEVELS_GIVEN) {
                links = 1;
                while (links < 7 && (before.fileBeamLinks & (1u << (links - 1))))
                    ++links;
            }
            before.nextInBeam = i;
            // Each side stores its neighbour's beam count, not its own, cut to the shared links.
            // With one beam before two, the left note gets nextBeams 2 and the right one
            // previousBeams 1.
            before.nextBeams = std::min(event.beams, links);
            event.previousInBeam = open;
            event.previousBeams = std::min(before.beams, links);
        }
        // An end mark closes the group here, and so does any note that cannot carry a beam.
        if (beamable &&
            (event.fileBeam == CMxlNote::BEAM_BEGIN || (joins && event.fileBeam == CMxlNote::BEAM_CONTINUE)))
            open = i;
        else
            open = -1;
    }
}

// Ties a note of the score to the event it belongs to. The event index holds for the present order
// of m_out.events, so order() must renumber it.
struct CMember
{
    int event;
    std::uint32_t note;
};

// Builds one stave's events in the steps of run(), which share m_out and refer to events by index.
// The score and the bars are held by reference and must outlive the builder.
class CStaveBuilder
{
public:
    CStaveBuilder(const CMxlScore &score, const std::vector<CBarGrid> &bars, CQuantised &out)
        : m_score(score), m_bars(bars), m_out(out), m_tpq(std::max(1, score.ticksPerQuarter))
    {}

    void run(const std::vector<std::uint32_t> &notes, bool fileRests);

private:
    void addNote(std::uint32_t index);
    void addRests(long long from, long long to);
    void fillGaps();
    void order();
    void assignPitches();
    void linkTies();
    void beamVoices();
    void layVoices();
    void placeColumns(const std::vector<int> &together);
    int diatonicOf(int pitch) const;

    const CMxlScore &m_score;
    const std::vector<CBarGrid> &m_bars;
    CQuantised &m_out;
    int m_tpq;
    // m_firstNote runs parallel to the events only until order() sorts them; addNote, its one
    // reader, is done by then.
    std::vector<CMember> m_members;
    std::vector<std::uint32_t> m_firstNote; // per event, the note it was made from
};

// Adds the note to a chord already begun at its tick or opens a new event for it. The search stops
// at the first event of another tick, so a chord is found only if its notes arrive together in
// tick order.
void CStaveBuilder::addNote(std::uint32_t index)
{
    const CMxlNote &note = m_score.notes[index];
    if (note.measure < 0 || note.measure >= static_cast<int>(m_bars.size()))
        return;
    const bool struck = !note.rest && (note.soundLength > 0 || note.grace);
    std::vector<CNotated> &events = m_out.events;
    for (int e = static_cast<int>(events.size()) - 1, steps = 0; e >= 0 && steps < CHORD_LOOKBACK;
         --e, ++steps) {
        const CNotated &event = events[e];
        if (event.tick != note.tick)
            break;
        const CMxlNote &first = m_score.notes[m_firstNote[e]];
        // A chord has one stem and one value, so everything that shapes them must agree, the exact
        // fraction included. Grace notes at one tick stay separate events unless the note is
        // marked as part of a chord.
        if (event.voice == note.voice && event.rest == note.rest && event.struck == struck &&
            event.grace == note.grace && first.valueNumerator == note.valueNumerator &&
            first.valueDenominator == note.valueDenominator && first.duration == note.duration &&
            (!note.grace || note.chord)) {
            m_members.push_back({e, index});
            // Taking the larger mark keeps a beam that only one note of the chord carries; a later
            // note with 0 does not wipe it.
            events[e].fileBeam = std::max(events[e].fileBeam, note.beam);
            events[e].fileBeamLinks |= note.beamLinks;
            return;
        }
    }
    const CBarGrid &bar = m_bars[note.measure];
    // A grace note sounds before the note it leads to, and is written where that one is.
    const long long writtenTick = note.grace ? note.tick + std::max(1, m_tpq / 8) : note.tick;
    CNotated event;
    event.bar = note.measure + 1;
    // The shift above affects only the written place; event.tick keeps the sounding tick, which
    // order() sorts by. The clamp keeps a grace note that sounds before its bar line inside its
    // own bar, so position is not negative. At 480 ticks per quarter the shift is 60 ticks.
    event.start = std::max(bar.start, toQ96(writtenTick, m_tpq));
    event.position = static_cast<int>(event.start - bar.start);
    long long length = 0;
    if (note.valueNumerator > 0 && note.valueDenominator > 0) {
        length = (static_cast<long long>(Q96_WHOLE) * note.valueNumerator + note.valueDenominator / 2) /
                 note.valueDenominator;
        event.valueNumerator = note.valueNumerator;
        event.valueDenominator = note.valueDenominator;
    } else {
        length = toQ96(note.duration, m_tpq);
    }
    // At least one unit long, so a note without a duration still has a value to look up.
    event.value = NoteValues::of(static_cast<int>(std::max(1LL, length)));
    if (note.tuplet >= 2 && note.tuplet != 3)
        event.value =
            tupletValue(note.valueNumerator, note.valueDenominator, note.tuplet, event.value.length);
    event.rest = note.rest;
    // Judged by the duration and not by the written value, so a rest written as a whole note in a
    // bar of three quarters counts when it lasts the full bar.
    event.barRest = note.rest && event.position == 0 && toQ96(note.duration, m_tpq) >= bar.length;
    event.struck = struck;
    event.tieStart = !note.rest && note.tieStart;
    event.tieEnd = !note.rest && note.tieStop;
    event.tick = note.tick;
    event.voice = note.voice;
    event.grace = note.grace;
    event.fileBeam = note.beam;
    event.fileBeamLinks = note.beamLinks;
    events.push_back(event);
    m_firstNote.push_back(index);
    if (!note.rest)
        m_members.push_back({static_cast<int>(events.size()) - 1, index});
}

// Fills the stretch with rests of voice 0, cut at each bar line so that no rest crosses one.
void CStaveBuilder::addRests(long long from, long long to)
{
    while (from < to) {
        const int b = barAt(m_bars, from);
        const CBarGrid &bar = m_bars[b];
        const long long barEnd = bar.start + bar.length;
        // barAt gives the last bar for anything beyond it; without this test the loop would not
        // end there.
        if (from >= barEnd)
            return;
        const long long segmentEnd = std::min(to, barEnd);
        CNotated rest;
        rest.bar = b + 1;
        rest.rest = true;
        rest.voice = 0;
        if (from == bar.start && segmentEnd == barEnd) {
            rest.start = bar.start;
            rest.value = NoteValues::of(bar.length);
            rest.barRest = true;
            rest.tick = toTick(bar.start + bar.length / 2, m_tpq);
            m_out.events.push_back(rest);
            // A placeholder that keeps m_firstNote as long as the events. It is not read, because
            // rests are filled in after the last addNote.
            m_firstNote.push_back(0);
        } else {
            for (long long at = from; at < segmentEnd;) {
                rest.start = at;
                rest.position = static_cast<int>(at - bar.start);
                rest.value = restPiece(rest.position, static_cast<int>(segmentEnd - at));
                rest.tick = toTick(at, m_tpq);
                m_out.events.push_back(rest);
                m_firstNote.push_back(0);
                // The minimum step keeps the loop moving should a value have no length.
                at += std::max(1, rest.value.length);
            }
        }
        from = segmentEnd;
    }
}

void CStaveBuilder::fillGaps()
{
    if (m_bars.empty())
        return;
    // Indices of the notes present now are sorted, not the events themselves: addRests appends to
    // the same vector while this loop runs, and its rests must not be visited.
    const size_t count = m_out.events.size();
    std::vector<int> byStart(count);
    std::iota(byStart.begin(), byStart.end(), 0);
    std::stable_sort(byStart.begin(), byStart.end(),
                     [this](int a, int b) { return m_out.events[a].start < m_out.events[b].start; });
    // The furthest end reached by any voice so far. Rests thus fill only time in which every voice
    // is silent, not the pauses of a single voice.
    long long cursor = 0;
    for (int e : byStart) {
        // A copy on purpose: addRests may reallocate the events, and a reference would dangle when
        // the cursor is moved on below.
        const CNotated event = m_out.events[e];
        if (event.grace)
            continue;
        if (event.start > cursor)
            addRests(cursor, event.start);
        // The maximum keeps a short note from pulling the cursor back: a quarter struck with a
        // half leaves it at the half's end.
        cursor = std::max(cursor, event.start + event.value.length);
    }
    addRests(cursor, m_bars.back().start + m_bars.back().length);
}

void CStaveBuilder::order()
{
    std::vector<CNotated> &events = m_out.events;
    // A rest of a whole bar is drawn in its middle when nothing else is in the bar.
    std::vector<int> inBar(m_bars.size(), 0);
    for (const CNotated &event : events)
        if (!event.barRest && !event.grace)
            ++inBar[event.bar - 1];
    for (CNotated &event : events) {
        if (event.barRest) {
            const CBarGrid &bar = m_bars[event.bar - 1];
            // Beside other events the rest sorts at the bar's start, alone at its middle. This
            // also replaces the tick that addNote or addRests gave it.
            event.tick = toTick(inBar[event.bar - 1] == 0 ? bar.start + bar.length / 2 : bar.start, m_tpq);
        }
    }
    std::vector<int> permutation(events.size());
    std::iota(permutation.begin(), permutation.end(), 0);
    std::stable_sort(permutation.begin(), permutation.end(), [&events](int a, int b) {
        return events[a].tick != events[b].tick ? events[a].tick < events[b].tick
                                                : events[a].voice < events[b].voice;
    });
    // The inverse of the permutation, from old index to new one; the members need it to find their
    // events again.
    std::vector<int> placeOf(events.size());
    std::vector<CNotated> sorted;
    sorted.reserve(events.size());
    for (size_t i = 0; i < permutation.size(); ++i) {
        placeOf[permutation[i]] = static_cast<int>(i);
        sorted.push_back(events[permutation[i]]);
    }
    events.swap(sorted);
    for (CMember &member : m_members)
        member.event = placeOf[member.event];
}

void CStaveBuilder::assignPitches()
{
    // Groups the members by event with rising pitch, so each event's heads form one unbroken run
    // from firstPitch, pitchCount long. It also puts equal pitches side by side, which is why
    // comparing with the last one pushed is enough to find a unison. The stable sort lets the
    // earlier added note supply the spelling and fingering.
    std::stable_sort(m_members.begin(), m_members.end(), [this](const CMember &a, const CMember &b) {
        return a.event != b.event ? a.event < b.event
                                  : m_score.notes[a.note].midiNote < m_score.notes[b.note].midiNote;
    });
    m_out.pitches.reserve(m_members.size());
    m_out.written.reserve(m_members.size());
    for (size_t i = 0; i < m_members.size(); ++i) {
        const CMxlNote &note = m_score.notes[m_members[i].note];
        CNotated &event = m_out.events[m_members[i].event];
        if (event.pitchCount == 0)
            event.firstPitch = static_cast<int>(m_out.pitches.size());
        else if (m_out.pitches.back() == static_cast<std::uint8_t>(note.midiNote))
            continue; // a unison of two voices is one head here
        m_out.pitches.push_back(static_cast<std::uint8_t>(std::max<int>(0, note.midiNote)));
        CWrittenPitch written;
        // A transposing part sounds other than it is written: its notes are placed as they sound.
        static constexpr int STEP_SEMITONES[7] = {0, 2, 4, 5, 7, 9, 11};
        // Checks whether the spelling yields the sounding pitch. Step 0 in octave 4 without
        // alteration gives 5 * 12 + 0 = 60, so with midiNote 60 its diatonic place is 4 * 7 + 0 =
        // 28. With midiNote 58 it gets -1, and diatonicOf works the place out from the pitch.
        const bool asWritten =
            note.step >= 0 && note.step < 7 &&
            (note.octave + 1) * 12 + STEP_SEMITONES[note.step] + note.alter == note.midiNote;
        written.diatonic = static_cast<std::int16_t>(asWritten ? note.octave * 7 + note.step : -1);
        written.alter = note.alter;
        written.fingering = note.fingering;
        // Pushed in step with m_out.pitches, so one index serves both lists.
        m_out.written.push_back(written);
        ++event.pitchCount;
    }
}

// Gives each tie start the index of the event that ends it. Needs the final event order and the
// pitches, so it runs after order() and assignPitches().
void CStaveBuilder::linkTies()
{
    std::vector<CNotated> &events = m_out.events;
    const int count = static_cast<int>(events.size());
    for (int e = 0; e < count; ++e) {
        CNotated &event = events[e];
        if (!event.tieStart || event.pitchCount == 0)
            continue;
        const long long end = event.start + event.value.length;
        int fallback = -1;
        for (int j = e + 1, steps = 0; j < count && steps < TIE_LOOKAHEAD; ++j, ++steps) {
            const CNotated &next = events[j];
            if (next.grace || next.rest || !next.tieEnd)
                continue;
            // The partner may start up to a quarter after the computed end, which leaves room for
            // rounded lengths; past that the search gives up.
            if (next.start > end + Q96_QUARTER)
                break;
            bool shared = false;
            for (int a = 0; a < event.pitchCount && !shared; ++a)
                for (int b = 0; b < next.pitchCount && !shared; ++b)
                    shared = m_out.pitches[event.firstPitch + a] == m_out.pitches[next.firstPitch + b];
            if (!shared)
                continue;
            // The first match in the same voice wins outright. The first one in another voice is
            // only remembered, for a tie that passes from one voice to the next.
            if (next.voice == event.voice) {
                event.tieNext = j;
                break;
            }
            if (fallback < 0)
                fallback = j;
        }
        if (event.tieNext < 0)
            event.tieNext = fallback;
        if (event.tieNext < 0)
            event.tieStart = false; // a tie to nothing on this stave is not drawn
    }
}

void CStaveBuilder::beamVoices()
{
    std::vector<CNotated> &events = m_out.events;
    CQuantised voice;
    // Lends the bars to the working voice without copying them. They must be swapped back at the
    // end, as m_out has none in the meantime.
    voice.bars.swap(m_out.bars);
    std::vector<int> globalOf;
    std::vector<int> localOf(events.size(), -1);
    std::vector<bool> done(events.size(), false);
    for (size_t start = 0; start < events.size(); ++start) {
        // Each voice is gathered whole at its first event, and done skips it afterwards. Grace
        // notes stay out, so they neither join nor break a group.
        if (done[start] || events[start].grace)
            continue;
        const int number = events[start].voice;
        voice.events.clear();
        globalOf.clear();
        for (size_t e = start; e < events.size(); ++e) {
            if (done[e] || events[e].grace || events[e].voice != number)
                continue;
            done[e] = true;
            localOf[e] = static_cast<int>(globalOf.size());
            globalOf.push_back(static_cast<int>(e));
            voice.events.push_back(events[e]);
        }
        // The order matters: Beaming::apply groups by the beat first, and beamAsWritten then
        // overrides those groups where the file has beams.
        Beaming::apply(voice);
        beamAsWritten(voice);
        groupTuplets(voice);
        // The three link fields come back as places in the voice's own list and must be turned
        // into places in m_out.events; -1 for no link passes through.
        const auto global = [&globalOf](int local) { return local < 0 ? -1 : globalOf[local]; };
        for (size_t local = 0; local < globalOf.size(); ++local) {
            const CNotated &beamed = voice.events[local];
            CNotated &event = events[globalOf[local]];
            event.beams = beamed.beams;
            event.previousBeams = beamed.previousBeams;
            event.nextBeams = beamed.nextBeams;
            event.previousInBeam = global(beamed.previousInBeam);
            event.nextInBeam = global(beamed.nextInBeam);
            event.tupletEnd = global(beamed.tupletEnd);
        }
    }
    voice.bars.swap(m_out.bars);
}

// Takes an index into m_out.pitches, not a MIDI number, and counts seven steps to the octave. MIDI
// 61 without a usable spelling gives 4 * 7 + 0 = 28, the same place as 60.
int CStaveBuilder::diatonicOf(int pitch) const
{
    if (!m_out.written.empty() && m_out.written[pitch].diatonic >= 0)
        return m_out.written[pitch].diatonic;
    // A note placed as it sounds: its step as the sharps spell it.
    static constexpr int STEP_OF[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    const int midi = m_out.pitches[pitch];
    return (midi / 12 - 1) * 7 + STEP_OF[midi % 12];
}

// Two voices' chords clash where heads lie a second apart, or in unison with heads or
// dots that differ; the later one moves a head width right, as far as it must.
void CStaveBuilder::placeColumns(const std::vector<int> &together)
{
    std::vector<CNotated> &events = m_out.events;
    const auto clash = [this, &events](int a, int b) {
        const CNotated &x = events[a];
        const CNotated &y = events[b];
        for (int i = 0; i < x.pitchCount; ++i) {
            for (int j = 0; j < y.pitchCount; ++j) {
                const int apart = std::abs(diatonicOf(x.firstPitch + i) - diatonicOf(y.firstPitch + j));
                if (apart == 1)
                    return true;
                if (apart == 0 && (x.value.base != y.value.base || x.value.dots != y.value.dots))
                    return true;
            }
        }
        return false;
    };
    // The list comes with the upper voice first, so that one keeps column 0 and the later chords
    // give way.
    for (size_t k = 0; k < together.size(); ++k) {
        CNotated &event = events[together[k]];
        if (event.rest || event.pitchCount == 0)
            continue;
        for (size_t placed = 0; placed < k && event.column < MAX_COLUMN; ++placed) {
            const CNotated &other = events[together[placed]];
            if (other.column == event.column && !other.rest && clash(together[k], together[placed])) {
                ++event.column;
                // Wraps to 0 at the loop's increment, so the search starts over: a chord already
                // passed may stand in the new column. It ends because each restart raises the
                // column towards MAX_COLUMN.
                placed = static_cast<size_t>(-1); // look again at the new column
            }
        }
    }
    // A voice's rest keeps clear of the other voices' heads struck with it.
    for (const int e : together) {
        CNotated &rest = events[e];
        if (!rest.rest || rest.stemRule == 0)
            continue;
        // An upper voice's rest records the highest head of the other voices, a lower one's the
        // lowest. With heads at 28 and 30 that is 30 above and 28 below. -1 means there is nothing
        // to keep clear of.
        int clear = -1;
        for (const int o : together) {
            const CNotated &other = events[o];
            if (other.rest || other.voice == rest.voice)
                continue;
            for (int i = 0; i < other.pitchCount; ++i) {
                const int step = diatonicOf(other.firstPitch + i);
                if (clear < 0 || (rest.stemRule > 0 ? step > clear : step < clear))
                    clear = step;
            }
        }
        rest.restClear = static_cast<std::int8_t>(std::clamp(clear, -1, 127));
    }
}

// In a bar that holds more than one voice on the stave, the lowest-numbered is the upper
// voice and the others lower; a beam keeps the side of its first note.
void CStaveBuilder::layVoices()
{
    std::vector<CNotated> &events = m_out.events;
    std::vector<std::uint64_t> voicesIn(m_bars.size(), 0);
    // One bit per voice, voice 1 being the lowest bit. Voice 0, which the filled-in rests carry,
    // is left out of the count.
    const auto bit = [](int voice) { return std::uint64_t(1) << ((voice - 1) & 63); };
    for (const CNotated &event : events)
        if (event.voice != 0 && event.bar >= 1 && event.bar <= static_cast<int>(m_bars.size()))
            voicesIn[event.bar - 1] |= bit(event.voice);
    for (CNotated &event : events) {
        event.stemRule = 0;
        event.column = 0;
        if (event.voice == 0 || event.bar < 1 || event.bar > static_cast<int>(m_bars.size()))
            continue;
        const std::uint64_t voices = voicesIn[event.bar - 1];
        // Clearing the lowest set bit leaves nothing when the bar holds one voice. With voices 1
        // and 3 the mask is 101 in binary and 100 remains, so the bar is shared; the lowest bit,
        // 001, makes voice 1 the upper one.
        if ((voices & (voices - 1)) == 0)
            continue; // one voice
        const std::uint64_t lowest = voices & (~voices + 1);
        event.stemRule = bit(event.voice) == lowest ? 1 : -1;
    }
    // Starts only from a beam's first note and follows the links. This matters when a beam runs
    // into a bar with other voices, where its notes could otherwise get different sides.
    for (CNotated &event : events) {
        if (event.previousInBeam >= 0 || event.nextInBeam < 0)
            continue;
        for (int member = event.nextInBeam; member >= 0; member = events[member].nextInBeam)
            events[member].stemRule = event.stemRule;
    }
    // The chords and rests of one moment, the upper voice first.
    std::vector<int> byStart;
    byStart.reserve(events.size());
    // Events with stemRule 0 have no other voice to avoid and keep column 0.
    for (int e = 0; e < static_cast<int>(events.size()); ++e)
        if (!events[e].grace && events[e].stemRule != 0)
            byStart.push_back(e);
    std::stable_sort(byStart.begin(), byStart.end(), [&events](int a, int b) {
        const CNotated &x = events[a];
        const CNotated &y = events[b];
        if (x.start != y.start)
            return x.start < y.start;
        if (x.stemRule != y.stemRule)
            return x.stemRule > y.stemRule;
        return x.voice < y.voice;
    });
    std::vector<int> together;
    for (size_t i = 0; i < byStart.size();) {
        together.clear();
        const long long start = events[byStart[i]].start;
        // Grouped by written start rather than tick, since what is written at one place is what
        // can collide.
        for (; i < byStart.size() && events[byStart[i]].start == start; ++i)
            together.push_back(byStart[i]);
        placeColumns(together);
    }
}

void CStaveBuilder::run(const std::vector<std::uint32_t> &notes, bool fileRests)
{
    m_out.clear();
    // Set before the early return; beamVoices and the reader of the result work from this copy.
    m_out.bars = m_bars;
    if (m_bars.empty())
        return;
    m_out.events.reserve(notes.size() + notes.size() / 4 + 16);
    for (const std::uint32_t index : notes) {
        // Without the file's rests, fillGaps writes its own wherever no voice sounds.
        if (m_score.notes[index].rest && !fileRests)
            continue;
        addNote(index);
    }
    // Each step relies on the ones before. Rests must exist before order() fixes the indices; the
    // pitches, ties and beams then refer to those indices, and layVoices follows both the beam
    // links and the pitches. No event may be added or moved after order().
    fillGaps();
    order();
    assignPitches();
    linkTies();
    beamVoices();
    layVoices();
}

} // namespace

namespace WrittenNotation {

// Makes one bar per measure, in the same order, because addNote uses a note's measure as the index
// into this list.
void buildBars(const CMxlScore &score, std::vector<CBarGrid> &bars)
{
    bars.clear();
    bars.reserve(score.measures.size());
    const int tpq = std::max(1, score.ticksPerQuarter);
    size_t time = 0;
    int beats = 4;
    int beatType = 4;
    for (const CMxlMeasure &measure : score.measures) {
        // Moves through the time changes once, so they and the measures must both rise by tick. Of
        // several changes up to one measure's start the last holds; before the first it is four
        // quarters.
        while (time < score.times.size() && score.times[time].tick <= measure.tick) {
            beats = score.times[time].beats;
            beatType = score.times[time].beatType;
            ++time;
        }
        const long long start = toQ96(measure.tick, tpq);
        CBarGrid bar = CQuantiser::barOf(start, beats, beatType);
        // The difference of two rounded positions, not a rounded length, so that a bar ends
        // exactly where a measure following directly begins.
        const long long length = toQ96(measure.tick + measure.length, tpq) - start;
        // The measure's real length replaces the one from the time signature, so a pickup bar
        // stays short. At least 1 keeps a bar from being empty.
        bar.length = static_cast<int>(std::max(1LL, length));
        bars.push_back(bar);
    }
}

// Replaces what out held. notes are indices into score.notes, in tick order, and bars must come
// from buildBars for the same score.
void buildStave(const CMxlScore &score, const std::vector<CBarGrid> &bars,
                const std::vector<std::uint32_t> &notes, bool fileRests, CQuantised &out)
{
    CStaveBuilder builder(score, bars, out);
    builder.run(notes, fileRests);
}

} // namespace WrittenNotation
