// SPDX-License-Identifier: GPL-3.0-or-later
// The runs a pianist finished of one song, kept in the book's "kv.cfg" as "run"
// children of the song's element, each with a "counts" child per hand played:
//
//   <run date="2026-12-25T14:03:10" mode="follow" hand="both" speed="100"
//        accuracy="84" time="63500" notesRight="93">
//       <counts hand="right" right="40" wrong="2" late="3" missed="1"/>
//       <counts hand="left" right="21" wrong="0" late="1" missed="0"/>
//   </run>
//
// The book's own reader looks only at the song's "hand" children, so files with a
// history read as before. "notesRight" came later: a run without it reads as unknown.
// A run element that cannot be read is left in the file and passed over. UI thread only.
#pragma once

#include "BookConfig.h"
#include "Chord.h"
#include "RunStats.h"

#include <QDateTime>
#include <QString>
#include <QVector>

struct CRunRecord
{
    QDateTime when;      // local time, to the second
    int mode = 0;        // MODE_FOLLOW or MODE_PLAY_ALONG
    int hand = 0;        // HAND_BOTH, HAND_RIGHT or HAND_LEFT
    int speed = 100;     // the top bar's speed, percent
    int accuracy = 0;    // the rating at the end, percent
    int notesRight = -1; // CRunStats::notesRight(), percent; -1 unknown
    int ms = 0;          // time taken
    CRunStats counts;    // the time in it is ms
    bool handPlayed(int handCode) const { return hand == HAND_BOTH || hand == handCode; }
    // Whether two runs were played the same way (mode, hand and speed).
    bool sameKind(const CRunRecord &other) const
    {
        return mode == other.mode && hand == other.hand && speed == other.speed;
    }
};

class CSongHistory
{
public:
    enum : int { MAX_RUNS_PER_HAND = 50 };

    // The readable runs under a song element, oldest first.
    static QVector<CRunRecord> read(const CConfigElement &song);
    // Puts the song's runs in the order of their dates (those of one date, and those
    // without a readable one, keep their order; the latter go first): the runs of
    // duplicate song elements, merged, follow those of the first.
    static void sortByDate(CConfigElement song);
    // Appends a run; the oldest runs of the same hand beyond MAX_RUNS_PER_HAND go.
    static void add(CConfigElement song, const CRunRecord &run);

    // Of the runs of the last one's kind: the latest before it (null when there is
    // none), and the one with the highest accuracy, the last one included (fewer wrong
    // and missed notes, then the earlier, at equal accuracy; null only without runs).
    static const CRunRecord *previous(const QVector<CRunRecord> &runs);
    static const CRunRecord *best(const QVector<CRunRecord> &runs);

    // The record of a run that has just ended.
    static CRunRecord record(const CRunStats &stats, int mode, int hand, float speedFactor, float accuracy,
                             const QDateTime &when);

    static QString modeName(int mode);
    static QString handName(int hand);
};
