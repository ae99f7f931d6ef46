// SPDX-License-Identifier: GPL-3.0-or-later
// A MusicXML score as the reader leaves it: the parts with their MIDI sound, and every
// note, rest and direction laid out on one tick grid in the order the music plays
// (repeats and endings taken in turn, unless they are played straight). Plain data,
// built by CMusicXmlReader and turned into a Standard MIDI File by CMusicXmlToSmf.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct CMxlPart
{
    QString id;
    QString name;
    int program = 0;      // 0..127
    int midiChannel = -1; // 0..15 as the file asks, -1 when it does not
    int staves = 1;       // a piano has two: the right and the left hand
    bool percussion = false;
    int volume = -1; // controller 7 from the file, -1 when it gives none
    int pan = -1;    // controller 10, -1 when none
};

// One note or rest. Times are song ticks on the score's grid; the small fields are kept
// small, as a long score holds tens of thousands of notes.
struct CMxlNote
{
    std::int32_t tick = 0;
    std::int32_t duration = 0;    // written length; 0 for a grace note
    std::int32_t soundLength = 0; // how long it sounds, its ties joined; 0 when a tie carries it
    std::int32_t measure = 0;     // index into the measures as played
    // The written value: a fraction of a whole note, tuplets included (1/4, 3/8, 1/12);
    // 0/1 when it is too odd to write down.
    std::int16_t valueNumerator = 0;
    std::int16_t valueDenominator = 1;
    std::uint8_t part = 0;  // index into the parts
    std::uint8_t staff = 1; // 1 = the upper stave
    std::uint8_t voice = 1;
    std::int8_t midiNote = -1; // sounding pitch, -1 for a rest
    std::int8_t step = 0;      // written C..B as 0..6
    std::int8_t alter = 0;     // written accidental in semitones
    std::int8_t octave = 4;
    std::uint8_t velocity = 80;
    std::uint8_t fingering = 0; // 1..5, 0 when the file gives none
    std::uint8_t tuplet = 0;    // the actual notes of its tuplet (3, 5, 6, 7 ...), 0 for none
    // The file's further beams: bit 7 when it gives any, bit L - 2 when beam L (2 ... 7)
    // goes on to the next note (begin or continue).
    std::uint8_t beamLinks = 0;
    enum : std::uint8_t { BEAM_LEVELS_GIVEN = 0x80 };
    bool rest : 1;
    bool grace : 1;
    bool chord : 1;    // struck with the note before it
    bool tieStart : 1; // written ties, kept for the score
    bool tieStop : 1;
    std::uint8_t beam : 2; // the file's first beam: BEAM_NONE ... BEAM_END
    enum : std::uint8_t { BEAM_NONE = 0, BEAM_BEGIN = 1, BEAM_CONTINUE = 2, BEAM_END = 3 };
    CMxlNote() : rest(false), grace(false), chord(false), tieStart(false), tieStop(false), beam(BEAM_NONE) {}
};

// A control change for all the channels of a part (sustain pedal, volume).
struct CMxlControl
{
    std::int64_t tick = 0;
    int part = 0;
    int controller = 0;
    int value = 0;
};

struct CMxlTempo
{
    std::int64_t tick = 0;
    int microsPerQuarter = 500000;
};

struct CMxlTimeSignature
{
    std::int64_t tick = 0;
    int beats = 4;
    int beatType = 4;
};

struct CMxlKey
{
    std::int64_t tick = 0;
    int fifths = 0; // flats negative
    bool minor = false;
};

// One measure as played: where it starts and the number the file gives it.
struct CMxlMeasure
{
    std::int64_t tick = 0;
    std::int64_t length = 0;
    QString number;
};

struct CMxlScore
{
    QString title;
    QString composer;
    int ticksPerQuarter = 480;
    std::vector<CMxlPart> parts;
    std::vector<CMxlNote> notes;          // ordered by tick
    std::vector<CMxlControl> controls;    // ordered by tick
    std::vector<CMxlTempo> tempos;        // ordered by tick
    std::vector<CMxlTimeSignature> times; // ordered by tick
    std::vector<CMxlKey> keys;            // ordered by tick
    std::vector<CMxlMeasure> measures;    // in the order they play
    std::int64_t endTick = 0;

    void clear() { *this = CMxlScore(); }
};
