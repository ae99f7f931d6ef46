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

// One note or rest. Times are song ticks on the score's grid.
struct CMxlNote
{
    std::int64_t tick = 0;
    std::int64_t duration = 0;    // written length; 0 for a grace note
    std::int64_t soundLength = 0; // how long it sounds, its ties joined; 0 when a tie carries it
    int part = 0;                 // index into the parts
    int staff = 1;                // 1 = the upper stave
    int voice = 1;
    int measure = 0;   // index into the measures as played
    int midiNote = -1; // sounding pitch, -1 for a rest
    int step = 0;      // written C..B as 0..6
    int alter = 0;     // written accidental in semitones
    int octave = 4;
    int velocity = 80;
    int fingering = 0; // 1..5, 0 when the file gives none
    // The written value: a fraction of a whole note, tuplets included (1/4, 3/8, 1/12).
    int valueNumerator = 0;
    int valueDenominator = 1;
    bool rest = false;
    bool grace = false;
    bool chord = false;    // struck with the note before it
    bool tieStart = false; // written ties, kept for the score
    bool tieStop = false;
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
