// SPDX-License-Identifier: GPL-3.0-or-later
// From messages to score symbols. CScoreSymbol is one drawable symbol, CSlot the up to
// twenty symbols drawn at one moment with the time since the previous slot, and
// CNotationBuilder turns the messages of one channel into a stream of note slots merged
// with bar-line and beat-marker slots from the time signature. All are fixed-size
// records copied by value. User-interface thread only.
#pragma once

#include "BarTracker.h"
#include "Chord.h"
#include "MidiMessage.h"
#include "NoteValue.h"
#include "Queue.h"
#include "ScoreSink.h"
#include "ScoreLayout.h"
#include "StavePlacement.h"

#include <climits>
#include <cstdint>

enum : int {
    SYMBOL_NONE = 0,
    SYMBOL_NOTE = 1,
    SYMBOL_DRUM = 2,
    SYMBOL_TREBLE_CLEF = 3,
    SYMBOL_BASS_CLEF = 4,
    SYMBOL_SHARP = 5,
    SYMBOL_FLAT = 6,
    SYMBOL_NATURAL = 7,
    SYMBOL_BAR_LINE = 8,
    SYMBOL_BAR_MARKER = 9,
    SYMBOL_BEAT_MARKER = 10,
    SYMBOL_PLAY_ZONE = 11,
    SYMBOL_END_OF_SONG = 12,
    SYMBOL_TIED_NOTE = 13, // a note head that continues a tied note: nothing is struck
    SYMBOL_REST = 14,
};

enum : int {
    MAX_SLOT_SYMBOLS = 20,
    MAX_SLOT_VOICES = 4, // values of voices a slot holds, over both staves
};

class CScoreSymbol
{
public:
    CScoreSymbol() { clear(); }
    // A note or a marker; the note is placed on the hand's stave.
    CScoreSymbol(int type, int hand, int midiNote);
    // A sign drawn at a given place (clefs, accidentals, key signatures, the play zone).
    CScoreSymbol(int type, const CStavePlacement &placement, const CColour &colour);

    void clear();

    const CStavePlacement &getStavePos() const { return m_stavePos; }
    CStavePlacement &stavePos() { return m_stavePos; }
    int getType() const { return m_type; }
    int getNote() const { return m_note; }
    int getHand() const { return m_hand; }
    CColour getColour() const { return m_colour; }
    int getPianistTiming() const { return m_pianistTiming; }
    int getHandIndex() const { return m_handIndex; }
    int getHandCount() const { return m_handCount; }
    // Bar lines count from 1: bar line n begins bar n.
    int barNumber() const { return m_barNumber; }
    void setBarNumber(int bar) { m_barNumber = bar; }
    // The undotted value of a note or rest (CNoteValue::base), -1 when it has none.
    int valueBase() const { return m_valueBase; }
    bool wholeBarRest() const { return m_wholeBarRest; }
    void setValue(int base, bool wholeBarRest)
    {
        m_valueBase = static_cast<int8_t>(base);
        m_wholeBarRest = wholeBarRest;
    }

    // The spelling and the finger the file writes; the note is placed by it from then on,
    // until it is transposed.
    void setWritten(int diatonic, int alter, int fingering);
    bool spelled() const { return m_diatonic >= 0; }
    // Puts the symbol on its hand's stave: a rest on the middle, a spelled note as
    // written, any other note as the key spells it.
    void placeOnStave();
    // 1 ... 5, 0 when none is written.
    int fingering() const { return m_fingering; }
    // The file's voice on a stave of several (0 for one), and the head widths the head
    // is moved right, clear of another voice's.
    int voice() const { return m_voice; }
    int column() const { return m_column; }
    void setVoice(int voice, int column)
    {
        m_voice = static_cast<uint8_t>(voice);
        m_column = static_cast<int8_t>(column);
    }

    void setColour(const CColour &colour) { m_colour = colour; }
    // In ticks at 96 per quarter note, positive = late; NO_PIANIST_TIMING for none.
    void setPianistTiming(int timing) { m_pianistTiming = timing; }
    void setHandIndex(int index, int count)
    {
        m_handIndex = index;
        m_handCount = count;
    }
    void transpose(int semitones);

private:
    CStavePlacement m_stavePos;
    int m_type;
    uint8_t m_note;
    int m_hand;
    CColour m_colour;
    int m_pianistTiming;
    int m_handIndex;
    int m_handCount;
    int m_barNumber;
    int8_t m_valueBase;
    bool m_wholeBarRest;
    int16_t m_diatonic; // -1: placed by the key's spelling of the MIDI note
    int8_t m_alter;
    uint8_t m_fingering;
    uint8_t m_voice;
    int8_t m_column;
};

// The written value of one voice's chord or rest on a stave in a slot, with what its
// stem, beams, tie and tuplet need to reach their neighbours (distances in song ticks).
struct CStaveValue
{
    bool set = false;
    bool rest = false;
    CNoteValue value;
    std::int8_t stem = 0;           // +1 up, -1 down, 0 none
    std::int8_t stemSteps = 7;      // stave steps from the chord's outer note to the stem's end
    std::int8_t beams = 0;          // beams (or flags) of this stem
    std::int8_t previousBeams = -1; // the beamed neighbours' beams, -1 without a neighbour
    std::int8_t nextBeams = -1;
    std::int8_t stave = 0;      // 0 the upper stave, 1 the lower
    std::uint8_t voice = 0;     // the file's voice; 0 for a stave of one voice
    std::int8_t side = 0;       // +1 the upper of the stave's voices, -1 a lower one, 0 alone
    std::int8_t column = 0;     // head widths the heads and stem stand right of the slot
    std::int8_t nextColumn = 0; // the same for the next stem of the beam
    int beamTicks = 0;          // to the next stem of the beam
    int tieTicks = 0;           // to the tied continuation, 0 without a tie
    int tupletTicks = -1;       // to the last note of the triplet this one opens, -1 none
};

class CSlot
{
public:
    CSlot() { clear(); }

    void clear();

    void setDeltaTime(int ticks) { m_deltaTime = ticks; }
    void addDeltaTime(int ticks) { m_deltaTime += ticks; }
    int getDeltaTime() const { return m_deltaTime; }

    // Keeps the symbols in ascending order of note; the same note, type and hand is
    // held once. False only when the slot is full.
    bool addSymbol(const CScoreSymbol &symbol);
    CScoreSymbol getSymbol(int index) const { return m_symbols[index]; }
    const CScoreSymbol &symbolAt(int index) const { return m_symbols[index]; }
    int getSymbolType(int index) const { return m_symbols[index].getType(); }
    int length() const { return m_length; }

    // Numbers the notes of each hand from the lowest, so the top one can be found.
    void assignHandIndexes();
    void transpose(int semitones);
    // Note 0 means every symbol of the slot.
    void setSymbolColour(int note, const CColour &colour);
    void setPianistTiming(int note, int timing);
    void clearPianistTiming();
    int getMinPianistTiming() const { return m_minPianistTiming; }

    // Index 0 the upper stave, 1 the lower.
    static int staveIndex(int hand) { return hand == HAND_LEFT ? 1 : 0; }
    // The first voice's value on a stave (an unset one when it has none).
    const CStaveValue &staveValue(int stave) const;
    // The value of the stave's voice 0 (a stave of one voice).
    void setStaveValue(int stave, const CStaveValue &value) { setVoiceValue(stave, 0, value); }
    // The value of a voice on a stave, null when the slot has none.
    const CStaveValue *voiceValue(int stave, int voice) const;
    // False when the slot holds MAX_SLOT_VOICES others already.
    bool setVoiceValue(int stave, int voice, const CStaveValue &value);
    int valueCount() const { return m_valueCount; }
    const CStaveValue &valueAt(int index) const { return m_values[index]; }

private:
    int m_deltaTime;
    CScoreSymbol m_symbols[MAX_SLOT_SYMBOLS];
    int m_length;
    int m_minPianistTiming;
    int m_valueCount;
    CStaveValue m_values[MAX_SLOT_VOICES];
};

class CScoreNotation;
struct CNotated;
struct CQuantised;

class CNotationBuilder
{
public:
    CNotationBuilder();
    CNotationBuilder(const CNotationBuilder &) = delete;
    CNotationBuilder &operator=(const CNotationBuilder &) = delete;

    void setChannel(int channel) { m_channel = channel; }
    int channel() const { return m_channel; }

    // The caller keeps to midiEventSpace(); a chord marker may be pushed first.
    void midiEventInsert(const CMidiMessage &message);
    int midiEventSpace() const { return m_midiInputQueue.space(); }

    // The next slot of the merged stream; length 0 when nothing more is available yet.
    CSlot nextSlot();
    void reset();
    // The song's note values; without them notes are drawn as heads only. Not owned.
    void setNotation(const CScoreNotation *notation) { m_notation = notation; }

private:
    // The spelling and finger of a written stave's note in an event, when it has them.
    static void applyWritten(const CQuantised &voice, int index, CScoreSymbol &symbol);
    // The voice a slot keeps an event's value under: 0 where the bar has one voice.
    static int voiceKeyOf(const CNotated &event);
    // Where an event's rest stands on its stave, in steps from the middle line.
    static int restOffsetOf(const CNotated &event, int hand);
    static bool holds(const CQuantised &voice, int index, int pitch);
    // The head of an event's note into the current slot, with its voice's value.
    void addStruck(const CQuantised &voice, int index, int hand, CScoreSymbol symbol);
    // Where an entry of a stave's pitches sits on the hand's stave.
    static CStavePlacement placementOf(const CQuantised &voice, int pitch, int hand);
    void buildNoteSlots();
    // Value, stem and beams of an event of a stave's voice.
    CStaveValue staveValueOf(const CQuantised &voice, int index, int hand) const;
    // Rests and tied notes up to tick (inclusive) go onto the slot queue first.
    void queueVoiceSymbols(long long tick);
    void queueSlot(CSlot slot, long long tick);
    CSlot nextNoteSlot();
    CSlot nextBeatSlot();

    CQueue<CSlot> m_slotQueue;
    CQueue<CMidiMessage> m_midiInputQueue;
    CSlot m_currentSlot;
    int m_pendingDeltaTime;
    int m_beatIndex;
    int m_barLines = 0; // bar lines made since the reset
    CSlot m_mergeSlots[2];
    int m_channel;
    CChordFinder m_chordFinder;
    CBarTracker m_bar;

    const CScoreNotation *m_notation = nullptr;
    long long m_inputTick = 0;    // song tick of the last message taken from the input
    long long m_lastNoteTick = 0; // song tick of the last chord slot
    long long m_queuedTick = 0;   // song tick of the last slot queued
    const CQuantised *m_voices[2] = {nullptr, nullptr};
    int m_voiceNext[2] = {0, 0}; // the voices' next events to look at
};
