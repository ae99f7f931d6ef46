// SPDX-License-Identifier: GPL-3.0-or-later
#include "Notation.h"

#include "Log.h"
#include "ScoreNotation.h"
#include "SmfFile.h"

#include <algorithm>

namespace {

// Turns queued MIDI messages, and the quantised notation where there is one, into a stream of
// slots to draw. midiEventInsert marks where chords begin, buildNoteSlots gathers the notes up to
// such a mark into one slot, and queueVoiceSymbols puts the rests and tied notes, which no message
// announces, in between. nextSlot then merges that stream with the bar lines and beat markers of
// nextBeatSlot. A slot's delta time counts from the slot before it, so whatever is inserted
// between two slots must be subtracted from the later one.
constexpr int SLOT_QUEUE_SIZE = 200;
constexpr int MIDI_INPUT_QUEUE_SIZE = 1000;
// Diatonic steps (octave * 7 + step) of the staves' middle lines: B4 and D3.
constexpr int TREBLE_MIDDLE_LINE = 4 * 7 + 6;
constexpr int BASS_MIDDLE_LINE = 3 * 7 + 1;
// Even, so clamping a rest to it keeps the even offset that restOffsetOf has just rounded to.
constexpr int MAX_REST_OFFSET = 12;

enum { NOTE_MERGE = 0, BEAT_MERGE = 1 };

// Falls back to 96 ticks while the song gives no usable resolution, so the marker offsets scaled
// from it don't collapse to zero.
int songPpqn()
{
    const int ppqn = CSmfFile::ppqn();
    return ppqn > 0 ? ppqn : 96;
}

} // namespace

// ---------------------------------------------------------------------------------------
// CScoreSymbol

CScoreSymbol::CScoreSymbol(int type, int hand, int midiNote)
{
    clear();
    m_type = type;
    m_hand = hand;
    m_note = static_cast<uint8_t>(midiNote);
    m_stavePos.setNote(hand, m_note);
}

// The note number stays 0 here, so addSymbol sorts such a symbol below the sounding notes.
CScoreSymbol::CScoreSymbol(int type, const CStavePlacement &placement, const CColour &colour)
{
    clear();
    m_type = type;
    m_stavePos = placement;
    m_colour = colour;
    m_hand = placement.getHand();
}

void CScoreSymbol::clear()
{
    m_stavePos = CStavePlacement();
    m_type = SYMBOL_NONE;
    m_note = 0;
    m_hand = HAND_NONE;
    m_colour = CColour(0.0f, 0.0f, 0.0f);
    m_pianistTiming = NO_PIANIST_TIMING;
    m_handIndex = 0;
    m_handCount = 0;
    m_barNumber = 0;
    m_valueBase = -1;
    m_wholeBarRest = false;
    m_diatonic = -1;
    m_alter = 0;
    m_fingering = 0;
    m_voice = 0;
    m_column = 0;
}

// A negative diatonic means that no spelling is known: it is stored, and the place already worked
// out from the MIDI note stands. The hand must be set beforehand, since it decides the stave.
void CScoreSymbol::setWritten(int diatonic, int alter, int fingering)
{
    m_diatonic = static_cast<int16_t>(diatonic);
    m_alter = static_cast<int8_t>(alter);
    m_fingering = static_cast<uint8_t>(fingering);
    if (m_diatonic >= 0)
        m_stavePos.setWritten(m_hand, m_diatonic, m_alter);
}

// A rest has no pitch to derive a place from, so it changes hand and nothing else. A note goes by
// its spelling while it has one, and by its MIDI number otherwise.
void CScoreSymbol::placeOnStave()
{
    if (m_type == SYMBOL_REST)
        m_stavePos.setHand(m_hand);
    else if (m_diatonic >= 0)
        m_stavePos.setWritten(m_hand, m_diatonic, m_alter);
    else
        m_stavePos.setNote(m_hand, m_note);
}

void CScoreSymbol::transpose(int semitones)
{
    if (m_type == SYMBOL_REST)
        return; // a rest keeps its place on the stave
    // Drum symbols keep their number, because on the percussion channel it names an instrument and
    // not a pitch.
    if (m_type == SYMBOL_NOTE || m_type == SYMBOL_TIED_NOTE)
        m_note = static_cast<uint8_t>(m_note + semitones);
    // The file's spelling holds for the notes as written; transposed, the key spells them.
    if (semitones != 0)
        m_diatonic = -1;
    placeOnStave();
}

// ---------------------------------------------------------------------------------------
// CSlot

void CSlot::clear()
{
    m_deltaTime = 0;
    m_length = 0;
    m_minPianistTiming = 0;
    for (CScoreSymbol &symbol : m_symbols)
        symbol.clear();
    m_valueCount = 0;
    for (CStaveValue &value : m_values)
        value = CStaveValue();
}

// Returns the first voice stored for the stave. The empty value is static, so the reference stays
// good when the stave has none.
const CStaveValue &CSlot::staveValue(int stave) const
{
    static const CStaveValue none;
    for (int i = 0; i < m_valueCount; ++i)
        if (m_values[i].stave == stave)
            return m_values[i];
    return none;
}

const CStaveValue *CSlot::voiceValue(int stave, int voice) const
{
    for (int i = 0; i < m_valueCount; ++i)
        if (m_values[i].stave == stave && m_values[i].voice == voice)
            return &m_values[i];
    return nullptr;
}

// A stave and voice already present are overwritten, even in a full slot; it fails only when a new
// pair finds no room. The key is written after the copy, so the stored stave and voice match the
// arguments whatever value carried.
bool CSlot::setVoiceValue(int stave, int voice, const CStaveValue &value)
{
    int i = 0;
    while (i < m_valueCount && !(m_values[i].stave == stave && m_values[i].voice == voice))
        ++i;
    if (i == MAX_SLOT_VOICES)
        return false;
    if (i == m_valueCount)
        ++m_valueCount;
    m_values[i] = value;
    m_values[i].stave = static_cast<int8_t>(stave);
    m_values[i].voice = static_cast<uint8_t>(voice);
    return true;
}

// Keeps the symbols sorted by note, lowest first: adding 64 to 60 and 67 stops at place 1 and
// moves 67 up. Equal notes keep their order of arrival. False means the slot is full, which is
// tested before the search for duplicates.
bool CSlot::addSymbol(const CScoreSymbol &symbol)
{
    if (m_length >= MAX_SLOT_SYMBOLS)
        return false;
    int place = m_length;
    while (place > 0 && m_symbols[place - 1].getNote() > symbol.getNote())
        --place;
    // The same note, type, hand and voice is drawn once, and a repeat counts as success. Another
    // voice on the same note gets a head of its own.
    for (int i = place - 1; i >= 0 && m_symbols[i].getNote() == symbol.getNote(); --i) {
        const CScoreSymbol &before = m_symbols[i];
        if (before.getType() == symbol.getType() && before.getHand() == symbol.getHand() &&
            before.voice() == symbol.voice())
            return true;
    }
    for (int i = m_length; i > place; --i)
        m_symbols[i] = m_symbols[i - 1];
    m_symbols[place] = symbol;
    ++m_length;
    return true;
}

// Counts first, because each note is told the size of its hand's chord along with its index. As
// the symbols are sorted, a right hand of 60, 64 and 67 gets 0, 1 and 2 of 3 from the bottom up.
// Call it once the chord is complete, since a later addSymbol would leave the counts stale.
void CSlot::assignHandIndexes()
{
    int rightCount = 0;
    int leftCount = 0;
    for (int i = 0; i < m_length; ++i) {
        if (m_symbols[i].getType() != SYMBOL_NOTE)
            continue;
        if (m_symbols[i].getHand() == HAND_RIGHT)
            ++rightCount;
        else if (m_symbols[i].getHand() == HAND_LEFT)
            ++leftCount;
    }
    int rightIndex = 0;
    int leftIndex = 0;
    for (int i = 0; i < m_length; ++i) {
        if (m_symbols[i].getType() != SYMBOL_NOTE)
            continue;
        if (m_symbols[i].getHand() == HAND_RIGHT)
            m_symbols[i].setHandIndex(rightIndex++, rightCount);
        else if (m_symbols[i].getHand() == HAND_LEFT)
            m_symbols[i].setHandIndex(leftIndex++, leftCount);
    }
}

void CSlot::transpose(int semitones)
{
    for (int i = 0; i < m_length; ++i)
        m_symbols[i].transpose(semitones);
}

// Note 0 stands for the whole slot.
void CSlot::setSymbolColour(int note, const CColour &colour)
{
    for (int i = 0; i < m_length; ++i) {
        if (note == 0 || m_symbols[i].getNote() == note)
            m_symbols[i].setColour(colour);
    }
}

// As with the colour, note 0 reaches the whole slot. The minimum starts at 0 and can only sink, so
// it holds the most negative timing given until clearPianistTiming or clear resets it.
void CSlot::setPianistTiming(int note, int timing)
{
    for (int i = 0; i < m_length; ++i) {
        if (note == 0 || m_symbols[i].getNote() == note)
            m_symbols[i].setPianistTiming(timing);
    }
    if (timing < m_minPianistTiming)
        m_minPianistTiming = timing;
}

void CSlot::clearPianistTiming()
{
    for (int i = 0; i < m_length; ++i)
        m_symbols[i].setPianistTiming(NO_PIANIST_TIMING);
    m_minPianistTiming = 0;
}

// ---------------------------------------------------------------------------------------
// CNotationBuilder

CNotationBuilder::CNotationBuilder()
    : m_slotQueue(SLOT_QUEUE_SIZE), m_midiInputQueue(MIDI_INPUT_QUEUE_SIZE), m_pendingDeltaTime(0),
      m_beatIndex(0), m_channel(0)
{
    reset();
}

// Leaves the channel and the attached notation as they are, so a restart goes on with the same
// part. The merge slots must be emptied too, for an empty beat slot is how nextSlot recognises a
// fresh start.
void CNotationBuilder::reset()
{
    m_beatIndex = 0;
    m_barLines = 0;
    m_pendingDeltaTime = 0;
    m_slotQueue.clear();
    m_midiInputQueue.clear();
    m_mergeSlots[NOTE_MERGE].clear();
    m_mergeSlots[BEAT_MERGE].clear();
    m_currentSlot.clear();
    m_bar.resetBars();
    m_chordFinder.reset();
    m_inputTick = 0;
    m_lastNoteTick = 0;
    m_queuedTick = 0;
    m_voices[0] = m_voices[1] = nullptr;
    m_voiceNext[0] = m_voiceNext[1] = 0;
}

// The marker goes into the queue ahead of the message that set it off, so buildNoteSlots closes
// the old chord before it reads the first note of the new one.
void CNotationBuilder::midiEventInsert(const CMidiMessage &message)
{
    if (m_chordFinder.add(message, m_channel, HAND_BOTH)) {
        CMidiMessage marker;
        marker.chordMarkerEvent(message);
        m_midiInputQueue.push(marker);
    }
    m_midiInputQueue.push(message);
}

// Reads messages until a chord marker or the end of the song, then queues the rests and tied notes
// that are due, followed by the chord. When the input runs dry first, the notes gathered so far
// stay in m_currentSlot and the next call adds to them.
void CNotationBuilder::buildNoteSlots()
{
    int type = MSG_NONE;
    while (true) {
        if (m_midiInputQueue.length() == 0)
            return; // the chord in progress waits for more messages
        const CMidiMessage message = m_midiInputQueue.pop();
        // Time is summed for each message, drawn or not, so what a skipped one carries reaches the
        // next note that is drawn.
        m_pendingDeltaTime += message.deltaTime();
        m_inputTick += message.deltaTime();
        type = message.type();
        if (type == MSG_CHORD_MARKER || type == MSG_END_OF_SONG)
            break;
        if (type == MSG_TIME_SIGNATURE) {
            m_bar.setTimeSignature(message.data1(), message.data2());
        } else if (type == MSG_NOTE_ON) {
            // A note that belongs to neither hand is dropped here, but its time stays pending.
            const int hand = pianistPart().whichHand(message, m_channel, HAND_BOTH);
            if (hand == HAND_NONE)
                continue;
            // Channels count from 0, so 9 is MIDI's percussion channel 10. Drums are not looked up
            // in the notation.
            const int symbolType = message.channel() == 9 ? SYMBOL_DRUM : SYMBOL_NOTE;
            CScoreSymbol symbol(symbolType, hand, message.note());
            symbol.setColour(CScoreLayout::noteColour());
            const CQuantised *voice = m_notation != nullptr && symbolType == SYMBOL_NOTE
                                          ? m_notation->voiceFor(m_channel, hand)
                                          : nullptr;
            // A note that the notation doesn't know comes back negative and is drawn plain,
            // without a written value.
            const int index = voice ? m_notation->findStruck(*voice, m_inputTick, message.note()) : -1;
            if (index < 0) {
                if (!m_currentSlot.addSymbol(symbol))
                    logWarn("[%d] Over the Max symbols limit", m_channel + 1);
            } else {
                // Voices in unison strike one key: each draws its own head.
                int first = index;
                // Goes back to the first event on the matched tick, so the loop below sees the
                // voices on either side of the match.
                while (first > 0 && voice->events[first - 1].tick == voice->events[index].tick)
                    --first;
                for (int e = first; e < static_cast<int>(voice->events.size()) &&
                                    voice->events[e].tick == voice->events[index].tick;
                     ++e) {
                    if (e == index || (voice->events[e].struck && holds(*voice, e, message.note())))
                        addStruck(*voice, e, hand, symbol);
                }
            }
            // Notes of a rolled chord add up: deltas of 100, 2 and 3 give the slot 105, the time
            // of its last note.
            m_currentSlot.addDeltaTime(m_pendingDeltaTime);
            m_pendingDeltaTime = 0;
        }
    }

    if (m_currentSlot.length() > 0) {
        // The order matters: indexes need the finished chord, and the rests and tied notes up to
        // this tick must enter the queue before it.
        m_currentSlot.assignHandIndexes();
        const long long tick = m_lastNoteTick + m_currentSlot.getDeltaTime();
        queueVoiceSymbols(tick);
        queueSlot(m_currentSlot, tick);
        m_lastNoteTick = tick;
        m_currentSlot.clear();
    }
    // Rests and ties after the last chord are still waiting, so they are flushed up to the end
    // before the closing slot.
    if (type == MSG_END_OF_SONG) {
        queueVoiceSymbols(m_inputTick);
        CSlot end;
        end.addSymbol(CScoreSymbol(SYMBOL_END_OF_SONG, HAND_BOTH, 0));
        m_slotQueue.push(end);
    }
}

// Replaces the slot's own delta by its distance from the last slot queued. A chord at 960 that
// follows one at 480 gets 240 once a rest at 720 has gone in between. Callers pass ticks in rising
// order, which keeps the result from going negative.
void CNotationBuilder::queueSlot(CSlot slot, long long tick)
{
    slot.setDeltaTime(static_cast<int>(tick - m_queuedTick));
    m_queuedTick = tick;
    if (m_slotQueue.space() > 0)
        m_slotQueue.push(slot);
}

// Queues the rests and tied notes of both staves up to and including tick, earliest first. Struck
// events are skipped, as buildNoteSlots draws those when their messages arrive. m_voiceNext
// remembers how far each stave has come from one call to the next.
void CNotationBuilder::queueVoiceSymbols(long long tick)
{
    if (m_notation == nullptr)
        return;
    // The hand rule may have moved a hand to another channel since the last slot.
    for (int stave = 0; stave < 2; ++stave) {
        const CQuantised *voice = m_notation->voiceFor(m_channel, stave == 0 ? HAND_RIGHT : HAND_LEFT);
        // A newly attached voice starts at the last queued tick, so what lies before it is not
        // drawn late.
        if (voice != m_voices[stave]) {
            m_voices[stave] = voice;
            m_voiceNext[stave] = voice ? CScoreNotation::firstAtOrAfter(*voice, m_queuedTick) : 0;
        }
    }
    // Leave room for the chord slot and the end of the song.
    while (m_slotQueue.space() > 2) {
        int stave = -1;
        long long earliest = 0;
        for (int s = 0; s < 2; ++s) {
            const CQuantised *voice = m_voices[s];
            if (voice == nullptr)
                continue;
            // A reference, so struck events passed over here stay passed even when this stave
            // isn't chosen.
            int &next = m_voiceNext[s];
            while (next < static_cast<int>(voice->events.size()) && voice->events[next].struck)
                ++next;
            if (next >= static_cast<int>(voice->events.size()) || voice->events[next].tick > tick)
                continue;
            // The strict comparison lets the right hand go first when both staves have an event on
            // the same tick.
            if (stave < 0 || voice->events[next].tick < earliest) {
                stave = s;
                earliest = voice->events[next].tick;
            }
        }
        if (stave < 0)
            return;
        const CQuantised &voice = *m_voices[stave];
        const int index = m_voiceNext[stave]++;
        const CNotated &event = voice.events[index];
        const int hand = stave == 0 ? HAND_RIGHT : HAND_LEFT;
        CSlot slot;
        const int voiceKey = voiceKeyOf(event);
        if (event.rest) {
            CScoreSymbol rest(SYMBOL_REST, hand, 0);
            rest.stavePos() = CStavePlacement(hand, restOffsetOf(event, hand), 0);
            rest.setColour(CScoreLayout::noteColour());
            // A rest for a full bar is drawn as a whole rest in any metre: base 0, with its dots
            // cleared further down.
            rest.setValue(event.barRest ? 0 : event.value.base, event.barRest);
            rest.setVoice(voiceKey, 0);
            slot.addSymbol(rest);
        } else {
            for (int i = 0; i < event.pitchCount; ++i) {
                CScoreSymbol note(SYMBOL_TIED_NOTE, hand, voice.pitches[event.firstPitch + i]);
                note.setColour(CScoreLayout::noteColour());
                note.setValue(event.value.base, false);
                note.setVoice(voiceKey, event.column);
                // The fingering is passed as 0 because it belongs to the struck head, where
                // applyWritten sets it.
                if (!voice.written.empty()) {
                    const CWrittenPitch &written = voice.written[event.firstPitch + i];
                    note.setWritten(written.diatonic, written.alter, 0);
                }
                slot.addSymbol(note);
            }
        }
        CStaveValue value = staveValueOf(voice, index, hand);
        if (event.barRest)
            value.value.dots = 0;
        slot.setVoiceValue(stave, voiceKey, value);
        // A chord is queued at its last played note, which can fall after a notated tick. With 480
        // queued, an event at 478 gets a delta of 0 instead of -2.
        queueSlot(slot, std::max(event.tick, m_queuedTick));
    }
}

// Here pitch is an index into the voice's pitches, not a note number. The written spelling comes
// first, because C sharp and D flat share MIDI note 61 but sit on different steps.
CStavePlacement CNotationBuilder::placementOf(const CQuantised &voice, int pitch, int hand)
{
    CStavePlacement placement;
    if (!voice.written.empty() && voice.written[pitch].diatonic >= 0)
        placement.setWritten(hand, voice.written[pitch].diatonic, voice.written[pitch].alter);
    else
        placement.setNote(hand, voice.pitches[pitch]);
    return placement;
}

// Events without a stem rule share key 0, whatever voice they name, so they end up under one stave
// value.
int CNotationBuilder::voiceKeyOf(const CNotated &event)
{
    return event.stemRule != 0 ? event.voice : 0;
}

// Gives a rest's distance from the middle line in diatonic steps, positive upwards; a voice
// without a stem rule keeps it in the middle. For an upper quarter rest on the treble stave with
// restClear 36, the head lies 2 above the line at 34, so the offset is the larger of 4 and 5,
// rounded out to 6.
int CNotationBuilder::restOffsetOf(const CNotated &event, int hand)
{
    if (event.stemRule == 0)
        return 0;
    // Out of the middle by two spaces (a whole rest hangs from the outer line), and
    // further where the other voices' heads reach.
    const bool upper = event.stemRule > 0;
    const bool whole = event.barRest || event.value.base == 0;
    int offset = upper ? (whole ? 2 : 4) : (whole ? -6 : -4);
    // A negative restClear means that there is no head to avoid.
    if (event.restClear >= 0) {
        const int middleLine = hand == HAND_LEFT ? BASS_MIDDLE_LINE : TREBLE_MIDDLE_LINE;
        const int head = event.restClear - middleLine;
        offset = upper ? std::max(offset, head + (whole ? 1 : 3)) : std::min(offset, head - (whole ? 3 : 4));
    }
    // Odd offsets are spaces. Rounding away from the middle reaches a line without moving back
    // towards the other voice's heads.
    if (offset % 2 != 0)
        offset += upper ? 1 : -1;
    return std::clamp(offset, -MAX_REST_OFFSET, MAX_REST_OFFSET);
}

bool CNotationBuilder::holds(const CQuantised &voice, int index, int pitch)
{
    const CNotated &event = voice.events[index];
    for (int i = 0; i < event.pitchCount; ++i)
        if (voice.pitches[event.firstPitch + i] == pitch)
            return true;
    return false;
}

// Takes the symbol by value, so the caller's plain one can serve the next voice in unison. The
// voice's stave value is stored with its first note, and further notes of the chord reuse it.
void CNotationBuilder::addStruck(const CQuantised &voice, int index, int hand, CScoreSymbol symbol)
{
    const CNotated &event = voice.events[index];
    const int stave = CSlot::staveIndex(hand);
    const int voiceKey = voiceKeyOf(event);
    if (m_currentSlot.voiceValue(stave, voiceKey) == nullptr &&
        !m_currentSlot.setVoiceValue(stave, voiceKey, staveValueOf(voice, index, hand)))
        logWarn("[%d] Over the voices of a slot", m_channel + 1);
    symbol.setValue(event.value.base, false);
    // Must come before addSymbol, which compares voices to spot duplicates; without it the second
    // head of a unison would be dropped.
    symbol.setVoice(voiceKey, event.column);
    applyWritten(voice, index, symbol);
    if (!m_currentSlot.addSymbol(symbol))
        logWarn("[%d] Over the Max symbols limit", m_channel + 1);
}

// Finds the spelling by the sounding note. Without a match the symbol keeps the place its MIDI
// number gave it.
void CNotationBuilder::applyWritten(const CQuantised &voice, int index, CScoreSymbol &symbol)
{
    if (voice.written.empty())
        return;
    const CNotated &event = voice.events[index];
    for (int i = 0; i < event.pitchCount; ++i) {
        if (voice.pitches[event.firstPitch + i] == symbol.getNote()) {
            const CWrittenPitch &written = voice.written[event.firstPitch + i];
            symbol.setWritten(written.diatonic, written.alter, written.fingering);
            return;
        }
    }
}

// Works out what is drawn once per voice and chord: value, tie, tuplet, stem and beam. Lengths are
// in ticks from this event, while stem measures are in diatonic steps from the middle line.
CStaveValue CNotationBuilder::staveValueOf(const CQuantised &voice, int index, int hand) const
{
    const CNotated &event = voice.events[index];
    CStaveValue value;
    value.set = true;
    value.value = event.value;
    value.rest = event.rest;
    value.stave = static_cast<int8_t>(CSlot::staveIndex(hand));
    value.voice = static_cast<uint8_t>(voiceKeyOf(event));
    value.side = event.stemRule;
    value.column = event.column;
    // Without an explicit partner the tie runs to the next event; the bounds check below covers a
    // tie on the last one.
    const int tied = event.tieNext >= 0 ? event.tieNext : index + 1;
    if (event.tieStart && tied < static_cast<int>(voice.events.size()))
        value.tieTicks = static_cast<int>(voice.events[tied].tick - event.tick);
    // Measured to the start of the tuplet's last event, not to its end: members at 0, 160 and 320
    // give the first one 320.
    if (event.tupletEnd >= index)
        value.tupletTicks = static_cast<int>(voice.events[event.tupletEnd].tick - event.tick);
    // Rests and stemless notes still carry their tie and tuplet lengths, so they leave only after
    // those are set.
    if (event.rest || !event.value.hasStem())
        return value;

    // The direction of a beam's stems follows its note furthest from the middle line.
    int first = index;
    // Each member goes back to the head of its beam and measures the whole group, so chords under
    // one beam arrive at the same height without sharing any state.
    while (voice.events[first].previousInBeam >= 0)
        first = voice.events[first].previousInBeam;
    int highest = -100;
    int lowest = 100;
    for (int member = first; member >= 0; member = voice.events[member].nextInBeam) {
        const CNotated &chord = voice.events[member];
        for (int i = 0; i < chord.pitchCount; ++i) {
            const CStavePlacement placement = placementOf(voice, chord.firstPitch + i, hand);
            highest = std::max(highest, static_cast<int>(placement.getOffset()));
            lowest = std::min(lowest, static_cast<int>(placement.getOffset()));
        }
    }
    // A stem rule settles the direction outright. Otherwise the further extreme decides: offsets
    // -5 and 3 sum to -2, so the stems go up, and a balanced 0 sends them down.
    const bool up = event.stemRule != 0 ? event.stemRule > 0 : highest + lowest < 0;
    value.stem = up ? 1 : -1;
    // A flat beam: its stems end an octave beyond the outer note of the group, and reach
    // the middle line at least.
    int beamAt = up ? std::max(highest + 7, 0) : std::min(lowest - 7, 0);
    int chordHigh = -100;
    int chordLow = 100;
    for (int i = 0; i < event.pitchCount; ++i) {
        const CStavePlacement placement = placementOf(voice, event.firstPitch + i, hand);
        chordHigh = std::max(chordHigh, static_cast<int>(placement.getOffset()));
        chordLow = std::min(chordLow, static_cast<int>(placement.getOffset()));
    }
    if (event.previousInBeam < 0 && event.nextInBeam < 0)
        beamAt = up ? std::max(chordHigh + 7, 0) : std::min(chordLow - 7, 0);
    // Counts from the chord's note nearest the beam. With a group's highest note at -1 the beam
    // lies at 6, so that chord's stem takes 7 steps and one topped at -4 takes 10.
    value.stemSteps = static_cast<int8_t>(up ? beamAt - chordHigh : chordLow - beamAt);
    value.beams = static_cast<int8_t>(event.beams);
    value.previousBeams = static_cast<int8_t>(event.previousBeams);
    value.nextBeams = static_cast<int8_t>(event.nextBeams);
    // The beam is drawn towards the next chord, so it needs that chord's distance and its sideways
    // column as well.
    if (event.nextInBeam >= 0) {
        value.beamTicks = static_cast<int>(voice.events[event.nextInBeam].tick - event.tick);
        value.nextColumn = voice.events[event.nextInBeam].column;
    }
    return value;
}

// One build can queue several slots, so it runs only when the queue is empty. An empty slot in
// return means the next chord isn't complete yet.
CSlot CNotationBuilder::nextNoteSlot()
{
    if (m_slotQueue.length() == 0)
        buildNoteSlots();
    if (m_slotQueue.length() == 0)
        return CSlot();
    return m_slotQueue.pop();
}

// Steps through the bar as -1 for the bar line, 0 for the marker of the first beat, then 1 up to
// the numerator less one. As reset leaves the index at 0, the song's first marker is that of its
// second beat.
CSlot CNotationBuilder::nextBeatSlot()
{
    const int ppqn = songPpqn();
    // The bar line stands this far ahead of the first beat. At 96 ticks per quarter in 4/4 it
    // comes 66 ticks after the last beat and the marker 30 after that, which together make one
    // beat.
    const int offset = ppqn * 30 / 96;
    const int beatLength = m_bar.ticksPerBeat();

    ++m_beatIndex;
    if (m_beatIndex >= m_bar.numerator())
        m_beatIndex = -1;

    CSlot slot;
    if (m_beatIndex == -1) {
        CScoreSymbol line(SYMBOL_BAR_LINE, HAND_BOTH, 0);
        line.setBarNumber(++m_barLines);
        slot.addSymbol(line);
        slot.setDeltaTime(beatLength - offset);
    } else if (m_beatIndex == 0) {
        slot.addSymbol(CScoreSymbol(SYMBOL_BAR_MARKER, HAND_BOTH, 0));
        slot.setDeltaTime(offset);
    } else {
        slot.addSymbol(CScoreSymbol(SYMBOL_BEAT_MARKER, HAND_BOTH, 0));
        slot.setDeltaTime(beatLength);
    }
    return slot;
}

// Holds the next slot of each stream and hands out the nearer one, so the result is in order of
// time. An empty slot means no note is ready; the beats then wait too, since a late note might
// belong before them.
CSlot CNotationBuilder::nextSlot()
{
    CSlot &notes = m_mergeSlots[NOTE_MERGE];
    CSlot &beats = m_mergeSlots[BEAT_MERGE];

    // True only on the first call after a reset, because nextBeatSlot puts a symbol in each slot.
    // One shift is enough, as later deltas build on it: at 96 ticks per quarter the first beat of
    // 96 becomes 76 and the next still follows 96 later.
    if (beats.length() == 0) {
        notes = nextNoteSlot();
        beats = nextBeatSlot();
        // Markers are drawn 20/96 of a quarter note to the right, so they run that early.
        beats.addDeltaTime(songPpqn() * -20 / 96);
    }
    // An empty note slot holds no time; try again for one that arrived since.
    if (notes.length() == 0)
        notes = nextNoteSlot();
    if (notes.length() == 0)
        return CSlot();
    // The end is returned without being taken out, so further calls give it again until a reset.
    if (notes.getSymbolType(0) == SYMBOL_END_OF_SONG)
        return notes;

    // On equal times the notes go first, and the marker follows with a delta of 0.
    if (notes.getDeltaTime() <= beats.getDeltaTime()) {
        // A copy is needed, as notes refers to the merge slot that is refilled before the return.
        const CSlot chosen = notes;
        beats.addDeltaTime(-chosen.getDeltaTime());
        notes = nextNoteSlot();
        return chosen;
    }
    const CSlot chosen = beats;
    // The other stream now counts from the slot handed out: with notes at 100 and a beat at 76,
    // the beat goes and the notes keep 24.
    notes.addDeltaTime(-chosen.getDeltaTime());
    beats = nextBeatSlot();
    return chosen;
}
