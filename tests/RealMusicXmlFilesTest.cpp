// SPDX-License-Identifier: GPL-3.0-or-later
// Real scores (tests/data/musicxml/real, see the README there): each compressed score read
// and played beside the MIDI file its notation program made of the same score, note for
// note at the same times, with its parts, staves and written values.
#include "MusicXmlReader.h"
#include "SmfFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

QString realFile(const QString &name)
{
    return QString::fromStdString(sourceDir()) + "/tests/data/musicxml/real/" + name;
}

// Note-ons as (time in 480ths of a quarter, note) with how often each comes.
using Onsets = std::map<std::pair<long long, int>, int>;

Onsets midiOnsets(const QString &path)
{
    CSmfFile::setTrackLogLevel(99);
    CSmfFile reader;
    reader.load(path);
    Onsets onsets;
    long long now = 0;
    for (int i = 0; i < 1000000; i++) {
        const CMidiMessage m = reader.nextMessage();
        if (m.type() == MSG_END_OF_SONG)
            break;
        now += m.deltaTime();
        if (m.type() == MSG_NOTE_ON && m.velocity() > 0 && m.channel() != 9)
            onsets[{now * 480 / CSmfFile::ppqn(), m.note()}]++;
    }
    return onsets;
}

TEST(RealMusicXmlFiles, ScoresPlayTheNotesOfTheirOwnMidiAtTheSameTimes)
{
    // The notation program performs what the score only marks: it rolls arpeggios (an
    // onset counts as the same within a 16th and a 32nd), plays Reunion's glissando as a
    // run of 16 notes and merges its unison voices, and swings Unclaimed Gift.
    const struct
    {
        const char *name;
        const char *title;
        int parts;
        int staves; // of the first part
        int scoreOnly, midiOnly;
    } files[] = {
        {"Reunion", "Reunion", 1, 2, 2, 16},
        {"Unclaimed_Gift", "Unclaimed Gift", 1, 1, 2, 0},
        {"Fugue_1", "Fugue #1", 4, 1, 0, 0},
    };
    const long long WINDOW = 180;
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        CMxlScore score;
        QString error;
        ASSERT_TRUE(CMusicXmlReader::readFile(realFile(QString(f.name) + ".mxl"), score, error, {}))
            << qPrintable(error);
        EXPECT_EQ(score.title, f.title);
        ASSERT_EQ(static_cast<int>(score.parts.size()), f.parts);
        EXPECT_EQ(score.parts[0].staves, f.staves);

        Onsets read;
        int notes = 0, valued = 0, lower = 0;
        for (const CMxlNote &n : score.notes) {
            if (n.rest)
                continue;
            notes++;
            valued += n.valueNumerator > 0 ? 1 : 0;
            lower += n.staff == 2 ? 1 : 0;
            if (n.soundLength > 0 && !n.grace)
                read[{n.tick * 480LL / score.ticksPerQuarter, n.midiNote}]++;
        }
        EXPECT_EQ(valued, notes) << "every note has its written value";
        EXPECT_EQ(lower > 0, f.staves == 2) << "the lower stave's notes are its own";

        Onsets played = midiOnsets(realFile(QString(f.name) + ".mid"));
        int scoreOnly = 0;
        for (const auto &[key, count] : read) {
            int left = count;
            // Nearest first, so that a rolled chord's notes pair with their own.
            for (long long d = 0; d <= WINDOW && left > 0; d++)
                for (const long long t : {key.first - d, key.first + d}) {
                    const auto found = played.find({t, key.second});
                    if (found == played.end() || left == 0)
                        continue;
                    const int taken = std::min(found->second, left);
                    left -= taken;
                    found->second -= taken;
                    if (found->second == 0)
                        played.erase(found);
                }
            scoreOnly += left;
        }
        int midiOnly = 0;
        for (const auto &entry : played)
            midiOnly += entry.second;
        EXPECT_GT(notes, 100);
        EXPECT_EQ(scoreOnly, f.scoreOnly) << "notes of the score that its MIDI file does not play";
        EXPECT_EQ(midiOnly, f.midiOnly) << "notes of the MIDI file that the score does not play";
    }
}

} // namespace
