// SPDX-License-Identifier: GPL-3.0-or-later
// Note values for one stave. The notes of a stave (onset, release and pitch in song
// ticks) become a time-ordered list of notes and rests of readable values on the bar and
// beat grid of the time signatures: onsets snap per beat to the plain, triplet or finer
// grid that fits them best, notes struck together share one value, gaps become rests,
// and a note that crosses a bar line or hides a beat is split into tied notes. Files
// written on the grid come out exact; performed files get the nearest readable values.
// Runs when a song is loaded (never per tick); its tables are sized then.
#pragma once

#include "NoteValue.h"

#include <cstdint>
#include <vector>

struct CQuantNote
{
    long long on = 0;  // song ticks
    long long off = 0; // song ticks, after on
    int pitch = 0;
};

struct CMeterMark
{
    long long tick = 0;
    int numerator = 4;
    int denominator = 4;
};

// One bar of the grid, in q96 from the song's start.
struct CBarGrid
{
    long long start = 0;
    int length = Q96_WHOLE;
    int numerator = 4;
    int denominator = 4;
    int beat = Q96_QUARTER; // the beat notes are grouped and beamed by
    bool compound = false;  // 6/8, 9/8, 12/8: beats of a dotted quarter
};

// One symbol of a stave: a note or chord, or a rest.
struct CNotated
{
    int bar = 1;         // counted from 1
    long long start = 0; // q96 from the song's start
    int position = 0;    // q96 from the bar's start
    CNoteValue value;    // value.length is the length in q96
    bool rest = false;
    bool barRest = false; // a rest of the whole bar, drawn as a whole rest
    bool struck = false;  // the notes are struck here (not a tied continuation)
    bool tieStart = false;
    bool tieEnd = false;
    long long tick = 0; // where it is drawn: the onset for struck notes
    int firstPitch = 0; // into CQuantised::pitches, ascending
    int pitchCount = 0;
    // Beaming (CBeaming): beams of this note, the neighbours' beams in its group (-1
    // when the note has no neighbour there) and the events of its neighbours.
    int beams = 0;
    int previousBeams = -1;
    int nextBeams = -1;
    int previousInBeam = -1;
    int nextInBeam = -1;
    // The last event of the triplet this event opens, or -1.
    int tupletEnd = -1;
    // The event the tie goes on to; -1: the next one (a quantised stave has one voice).
    int tieNext = -1;
    // From a written score: the file's value as a fraction of a whole (0 when guessed),
    // the voice and whether it is a grace note.
    std::int16_t valueNumerator = 0;
    std::int16_t valueDenominator = 1;
    std::uint8_t voice = 1;
    bool grace = false;
    std::uint8_t fileBeam = 0;      // the file's first beam (CMxlNote::BEAM_...), 0 for none
    std::uint8_t fileBeamLinks = 0; // its further beams (CMxlNote::beamLinks)
    // Where the bar holds more voices on this stave: +1 the upper voice (stems up, rests
    // high), -1 a lower one (stems down, rests low); 0 for a lone voice, whose stems
    // follow its notes.
    std::int8_t stemRule = 0;
    // Heads moved right by this many head widths, clear of another voice's heads a
    // second apart or in unison with another value.
    std::int8_t column = 0;
    // For a rest of an upper or lower voice: the diatonic step (octave * 7 + step) of
    // the outermost head the other voices strike with it on its side, -1 for none.
    std::int8_t restClear = -1;
};

// A written note's spelling and fingering, beside its pitch.
struct CWrittenPitch
{
    std::int16_t diatonic = -1; // octave * 7 + step (C = 0 ... B = 6); -1 unknown
    std::int8_t alter = 0;      // semitones
    std::uint8_t fingering = 0; // 1 ... 5, 0 for none
};

struct CQuantised
{
    std::vector<CNotated> events;
    std::vector<std::uint8_t> pitches;
    std::vector<CBarGrid> bars;
    // Beside pitches for a written stave, empty for a quantised one.
    std::vector<CWrittenPitch> written;

    void clear()
    {
        events.clear();
        pitches.clear();
        bars.clear();
        written.clear();
    }
};

class CQuantiser
{
public:
    enum : int { MAX_BARS = 20000 };

    // notes in any order; meters in time order (none: 4/4). The result replaces out.
    static void quantise(const std::vector<CQuantNote> &notes, const std::vector<CMeterMark> &meters,
                         int ppqn, CQuantised &out);
    // The bar grid of the meters up to endQ96 (at most MAX_BARS bars).
    static void buildBars(const std::vector<CMeterMark> &meters, int ppqn, long long endQ96,
                          std::vector<CBarGrid> &bars);
    // A bar of the meter from start, with its beat.
    static CBarGrid barOf(long long start, int numerator, int denominator);
};
