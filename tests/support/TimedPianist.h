// SPDX-License-Identifier: GPL-3.0-or-later
// A pianist at the real program (CProgramRig): a song of a melody for the piano with
// strings keeping the beat from the first bar, and a player who hears the strings' first
// note, counts the bars in and plays the melody at a tempo and an offset of their own
// through the rig's keys. What came back on the pianist's two echo channels and the run
// the program kept in the book's kv.cfg are the result.
//
//   CTimedMelody melody;                       // 32 quarter notes at 120 bpm after a bar
//   writeMelodySong(rig.songPath(), melody);
//   rig.start();
//   const CPianistResult result = playMelody(rig, melody, {"in time", 1.0, 0}, 1);
#pragma once

#include <QString>

class CProgramRig;

struct CTimedMelody
{
    int notes = 32;
    int noteTicks = 96; // at 96 to the quarter
    int introBeats = 4; // strings alone before the melody
    int tempo = 500000; // microseconds per quarter
    static int pitch(int k) { return 60 + (k * 5) % 12; }
    double quarterMs() const { return tempo / 1000.0; }
};

struct CPianistStyle
{
    const char *name;
    double tempo; // the pianist's tempo over the song's
    int offsetMs; // every note this much after its time (negative: early)
};

struct CPianistResult
{
    bool played = false; // the strings came and the run was kept
    int rightEchoes = 0;
    int wrongEchoes = 0;
    // Of the last run in kv.cfg: the rating, and the share of right notes (from its
    // counts where the program kept no "notesRight"), percent; -1 unknown.
    int accuracy = -1;
    int notesRight = -1;
    int runs = 0; // runs in kv.cfg
    QString error;
};

// Piano melody on channel 1, strings (program 49) on channel 2, counted from 1.
void writeMelodySong(const QString &path, const CTimedMelody &melody);

// One run: plays the song (after closing the summary of the run before, when `run` > 1),
// plays the melody in the style, and waits until the program has kept run number `run`.
CPianistResult playMelody(CProgramRig &rig, const CTimedMelody &melody, const CPianistStyle &style, int run);
