// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScoreNotation.h"

#include "Beaming.h"
#include "Chord.h"
#include "MusicXmlScore.h"
#include "MusicXmlToSmf.h"
#include "WrittenNotation.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

// Turns a song into staves of note values and answers questions about them. The calls go in order:
// clear(), the messages and the written score if there is one, then finish(), and after that the
// lookups. Note-ons and note-offs are paired into notes per channel, which finish() quantises into
// a right, a left and a whole stave; channels covered by the written score take their staves from
// it and drop the paired notes. Channel 9, counted from 0, is kept out on both ways, being the
// percussion channel of General MIDI.
bool isDrumChannel(int channel)
{
    return channel == 9;
}

// A stave that ends before the other one, or has no notes at all, gets a rest for each
// bar up to where the other ends: both staves show every bar.
void fillWithBarRests(CQuantised &stave, const CQuantised &other, const std::vector<CMeterMark> &meters,
                      int ppqn)
{
    // With nothing in the other stave there is no end to fill up to.
    if (other.events.empty())
        return;
    const long long end = other.events.back().start + other.events.back().value.length;
    // The end of the last event, not its start, so a long last note is not overlapped by a rest.
    const long long from =
        stave.events.empty() ? 0 : stave.events.back().start + stave.events.back().value.length;
    if (from >= end)
        return;
    CQuantiser::buildBars(meters, ppqn, end, stave.bars);
    for (size_t b = 0; b < stave.bars.size(); ++b) {
        const CBarGrid &bar = stave.bars[b];
        // Only bars that begin after the stave has ended get a rest. In 4/4, with this stave
        // ending at quarter 6 and the other at quarter 14, the bars at quarters 8 and 12 are
        // filled; the bar at 4, already begun, is left alone.
        if (bar.start < from || bar.start >= end)
            continue;
        CNotated rest;
        rest.bar = static_cast<int>(b) + 1;
        rest.start = bar.start;
        rest.value = NoteValues::of(bar.length);
        rest.rest = true;
        rest.barRest = true;
        // The rest is timed at the middle of its bar, converted to song ticks and rounded to the
        // nearest. At 480 ticks per quarter, the 4/4 bar from quarter 4 to 8 gives quarter 6, tick
        // 2880.
        rest.tick = ((bar.start + bar.length / 2) * ppqn + Q96_QUARTER / 2) / Q96_QUARTER;
        stave.events.push_back(rest);
    }
}

} // namespace

// Also forgets the written score, so setWritten() has to come after this call. m_open is left as
// it is, because it is read only where m_sounding is set.
void CScoreNotation::clear()
{
    for (int channel = 0; channel < CHANNELS; ++channel) {
        m_notes[channel].clear();
        for (CQuantised &stave : m_staves[channel])
            stave.clear();
        for (int pitch = 0; pitch < 128; ++pitch)
            m_sounding[channel][pitch] = false;
    }
    m_meters.clear();
    m_tick = 0;
    m_empty = true;
    m_written = nullptr;
    for (bool &written : m_writtenChannels)
        written = false;
    m_barLabels.clear();
}

void CScoreNotation::buildWritten()
{
    const CMxlScore &score = *m_written;
    std::vector<CBarGrid> bars;
    WrittenNotation::buildBars(score, bars);
    // One label per measure, empty ones included, so that bar n stays at index n - 1.
    m_barLabels.reserve(score.measures.size());
    for (const CMxlMeasure &measure : score.measures)
        m_barLabels.push_back(measure.number.toStdString());
    const MusicXmlToSmf::ChannelPlan plan = MusicXmlToSmf::planChannels(score);
    // These lists hold indices into score.notes, in the order of the file.
    std::vector<std::uint32_t> whole[CHANNELS];
    std::vector<std::uint32_t> right;
    std::vector<std::uint32_t> left;
    for (std::uint32_t i = 0; i < score.notes.size(); ++i) {
        const CMxlNote &note = score.notes[i];
        if (note.part >= plan.channels.size() || score.parts[note.part].percussion)
            continue;
        const std::vector<int> &staves = plan.channels[note.part];
        // Staff 1 takes the part's first channel, and staff 2 and above the second, or the last
        // there is. With channels {3, 4}, staves 2 and 3 both go to 4; with {3} alone, all go to
        // 3.
        const int channel = staves[std::min<size_t>(staves.size() - 1, note.staff >= 2 ? 1 : 0)];
        if (channel >= 0 && channel < CHANNELS && !isDrumChannel(channel))
            whole[channel].push_back(i);
    }
    for (int channel = 0; channel < CHANNELS; ++channel) {
        const std::vector<std::uint32_t> &notes = whole[channel];
        // A channel with nothing but rests is not marked as written, so finish() still quantises
        // what the stream played on it.
        if (std::none_of(notes.begin(), notes.end(),
                         [&score](std::uint32_t i) { return !score.notes[i].rest; }))
            continue;
        m_writtenChannels[channel] = true;
        m_empty = false;
        right.clear();
        left.clear();
        for (const std::uint32_t i : notes) {
            const CMxlNote &note = score.notes[i];
            // The file's rests go to the whole stave only. Pitch 60 belongs to the right hand and
            // 59 to the left, the same split as in finish().
            if (!note.rest)
                (note.midiNote >= 60 ? right : left).push_back(i);
        }
        CQuantised *staves = m_staves[channel];
        WrittenNotation::buildStave(score, bars, notes, true, staves[WHOLE]);
        WrittenNotation::buildStave(score, bars, right, false, staves[SPLIT_RIGHT]);
        WrittenNotation::buildStave(score, bars, left, false, staves[SPLIT_LEFT]);
    }
}

// Labels come from the file and need not match the count: with labels "0", "1" and an empty one,
// bar 1 is "0" and bar 3 is "3". A bar out of range gets its plain number.
std::string CScoreNotation::barLabel(int bar) const
{
    if (bar >= 1 && bar <= static_cast<int>(m_barLabels.size()) && !m_barLabels[bar - 1].empty())
        return m_barLabels[bar - 1];
    return std::to_string(bar);
}

// Closes a sounding note at the current tick; a pitch that is not sounding is ignored, so a stray
// note-off does no harm. Notes are stored in the order they end, not the order they start.
void CScoreNotation::release(int channel, int pitch)
{
    if (!m_sounding[channel][pitch])
        return;
    m_sounding[channel][pitch] = false;
    CQuantNote note;
    note.on = m_open[channel][pitch];
    // A note lasts at least one tick: struck and released at 480, it ends at 481.
    note.off = std::max(m_tick, note.on + 1);
    note.pitch = pitch;
    m_notes[channel].push_back(note);
}

void CScoreNotation::addMessage(const CMidiMessage &message)
{
    // Time counts for messages of every type, so those ignored below must be passed in as well or
    // later notes would come too early.
    m_tick += message.deltaTime();
    const int channel = message.channel() & 0x0F;
    switch (message.type()) {
    case MSG_TIME_SIGNATURE: {
        CMeterMark mark;
        mark.tick = m_tick;
        mark.numerator = message.data1();
        mark.denominator = message.data2();
        m_meters.push_back(mark);
        break;
    }
    case MSG_NOTE_ON:
        if (isDrumChannel(channel))
            break;
        // In MIDI a note-on with velocity 0 is a note-off.
        if (message.velocity() == 0) {
            release(channel, message.note() & 0x7F);
            break;
        }
        release(channel, message.note() & 0x7F); // struck again while sounding
        m_sounding[channel][message.note() & 0x7F] = true;
        m_open[channel][message.note() & 0x7F] = m_tick;
        break;
    case MSG_NOTE_OFF:
        if (!isDrumChannel(channel))
            release(channel, message.note() & 0x7F);
        break;
    default:
        break;
    }
}

void CScoreNotation::finish(int ppqn)
{
    m_ppqn = ppqn > 0 ? ppqn : 96;
    m_empty = true;
    // Must run before the loop, which reads m_writtenChannels to decide which channels to
    // quantise.
    if (m_written != nullptr)
        buildWritten();
    // The pointer is dropped once read, so the score need not outlive this call.
    m_written = nullptr;
    std::vector<CQuantNote> right;
    std::vector<CQuantNote> left;
    for (int channel = 0; channel < CHANNELS; ++channel) {
        // Notes still held when the stream ends are closed at its last tick.
        for (int pitch = 0; pitch < 128; ++pitch)
            release(channel, pitch);
        if (m_writtenChannels[channel]) {
            // Swapping with an empty vector frees the memory, which clear() alone would not.
            std::vector<CQuantNote>().swap(m_notes[channel]);
            continue;
        }
        if (m_notes[channel].empty())
            continue;
        m_empty = false;
        right.clear();
        left.clear();
        for (const CQuantNote &note : m_notes[channel])
            (note.pitch >= 60 ? right : left).push_back(note);
        CQuantised *staves = m_staves[channel];
        CQuantiser::quantise(right, m_meters, m_ppqn, staves[SPLIT_RIGHT]);
        CQuantiser::quantise(left, m_meters, m_ppqn, staves[SPLIT_LEFT]);
        CQuantiser::quantise(m_notes[channel], m_meters, m_ppqn, staves[WHOLE]);
        // Both directions are needed, since either stave may be the shorter or empty one. If a
        // rest added to the right stave ends later than the left one, the second call adds nothing
        // for it, because no bar begins in between.
        fillWithBarRests(staves[SPLIT_RIGHT], staves[SPLIT_LEFT], m_meters, m_ppqn);
        fillWithBarRests(staves[SPLIT_LEFT], staves[SPLIT_RIGHT], m_meters, m_ppqn);
        // Beams come after the filling, when the events of each stave are complete.
        for (int layout = 0; layout < LAYOUTS; ++layout)
            Beaming::apply(staves[layout]);
        m_notes[channel].clear();
        m_notes[channel].shrink_to_fit();
    }
}

// Null means no stave: nothing loaded, a channel out of range, or a hand that is neither left nor
// right in a scroll split by pitch.
const CQuantised *CScoreNotation::voiceFor(int scrollChannel, int hand) const
{
    if (m_empty || scrollChannel < 0 || scrollChannel >= CHANNELS)
        return nullptr;
    const CPianistPart &part = pianistPart();
    const int leftChannel = part.leftHandChannel();
    const int rightChannel = part.rightHandChannel();
    // The left hand's scroll shows both hands. With left on channel 2 and right on 3, scroll 2
    // takes the right hand from channel 3 and any other hand value from channel 2.
    if (scrollChannel == leftChannel && rightChannel >= 0 && rightChannel < CHANNELS)
        return hand == HAND_RIGHT ? &m_staves[rightChannel][WHOLE] : &m_staves[leftChannel][WHOLE];
    // A hand's own channel is not split at middle C: all its notes are on one stave, whichever
    // hand is asked for.
    if (scrollChannel == rightChannel || scrollChannel == leftChannel)
        return &m_staves[scrollChannel][WHOLE];
    if (hand == HAND_RIGHT)
        return &m_staves[scrollChannel][SPLIT_RIGHT];
    if (hand == HAND_LEFT)
        return &m_staves[scrollChannel][SPLIT_LEFT];
    return nullptr;
}

int CScoreNotation::fingerAt(int scrollChannel, int hand, long long tick, int pitch) const
{
    const CQuantised *voice = voiceFor(scrollChannel, hand);
    // Without entries in written there are no fingers to read; where there are, they run parallel
    // to pitches and share its indices.
    if (voice == nullptr || voice->written.empty())
        return 0;
    const int index = findStruck(*voice, tick, pitch);
    if (index < 0)
        return 0;
    const CNotated &event = voice->events[index];
    for (int i = 0; i < event.pitchCount; ++i)
        if (voice->pitches[event.firstPitch + i] == pitch)
            return voice->written[event.firstPitch + i].fingering;
    return 0;
}

// A binary search, so the events must be in ascending order of tick. When none is late enough the
// result is the number of events, which is not a valid index.
int CScoreNotation::firstAtOrAfter(const CQuantised &voice, long long tick)
{
    auto it = std::lower_bound(voice.events.begin(), voice.events.end(), tick,
                               [](const CNotated &event, long long value) { return event.tick < value; });
    return static_cast<int>(it - voice.events.begin());
}

int CScoreNotation::findStruck(const CQuantised &voice, long long tick, int pitch) const
{
    // The struck event nearest before tick that holds the pitch: notes that fell on one
    // grid point lie at most a quarter apart.
    int index = firstAtOrAfter(voice, tick + 1) - 1;
    // One quarter in song ticks. At 480 per quarter and tick 1000, an event at 520 still counts
    // and one at 519 ends the search.
    const long long spread = m_ppqn;
    // Goes back over at most eight events, which bounds the work per call. Rests and events that
    // are not struck use up steps too.
    for (int steps = 0; index >= 0 && steps < 8; --index, ++steps) {
        const CNotated &event = voice.events[index];
        if (tick - event.tick > spread)
            break;
        if (!event.struck)
            continue;
        for (int i = 0; i < event.pitchCount; ++i) {
            if (voice.pitches[event.firstPitch + i] == pitch)
                return index;
        }
    }
    return -1;
}

// The index must be that of an existing event; it is not checked.
std::string CScoreNotation::listingLine(const CQuantised &voice, int index, char stave,
                                        const std::vector<std::string> *barLabels)
{
    const CNotated &event = voice.events[index];
    char position[32];
    if (event.position % Q96_QUARTER == 0) {
        std::snprintf(position, sizeof position, "%d", event.position / Q96_QUARTER);
    } else {
        std::snprintf(position, sizeof position, "%.3f", static_cast<double>(event.position) / Q96_QUARTER);
        // Strips the zeros at the end, so "1.500" becomes "1.5".
        for (char *end = position + std::char_traits<char>::length(position) - 1; *end == '0'; --end)
            *end = '\0';
    }
    int numerator = 0;
    int denominator = 0;
    // A value given as a fraction is used as it is, only reduced: 6/8 is listed as 3/4. Otherwise
    // the fraction is worked out from the length.
    if (event.valueNumerator > 0 && event.valueDenominator > 0) {
        const int divisor = std::gcd(int(event.valueNumerator), int(event.valueDenominator));
        numerator = event.valueNumerator / divisor;
        denominator = event.valueDenominator / divisor;
    } else {
        NoteValues::wholeFraction(event.value.length, &numerator, &denominator);
    }
    std::string line;
    if (barLabels != nullptr && event.bar >= 1 && event.bar <= static_cast<int>(barLabels->size()) &&
        !(*barLabels)[event.bar - 1].empty())
        line = (*barLabels)[event.bar - 1];
    else
        line = std::to_string(event.bar);
    char head[96];
    std::snprintf(head, sizeof head, " %s %c %s %d/%d", position, stave, event.rest ? "rest" : "note",
                  numerator, denominator);
    line += head;
    if (!event.rest) {
        line += ' ';
        for (int i = 0; i < event.pitchCount; ++i) {
            if (i > 0)
                line += ',';
            line += std::to_string(voice.pitches[event.firstPitch + i]);
        }
    }
    if (event.grace)
        line += " grace";
    if (event.tieEnd)
        line += " tie-end";
    if (event.tieStart)
        line += " tie-start";
    // Quantised staves may have no written entries, so this is checked before indexing them.
    if (!event.rest && !voice.written.empty()) {
        bool any = false;
        for (int i = 0; i < event.pitchCount; ++i)
            any = any || voice.written[event.firstPitch + i].fingering != 0;
        // One finger is enough to list the whole chord. Notes without one get "-", so the places
        // match the pitches: 1, 0 and 5 give "1,-,5".
        if (any) {
            line += " fingers ";
            for (int i = 0; i < event.pitchCount; ++i) {
                if (i > 0)
                    line += ',';
                const int finger = voice.written[event.firstPitch + i].fingering;
                line += finger != 0 ? std::to_string(finger) : std::string("-");
            }
        }
    }
    return line;
}
