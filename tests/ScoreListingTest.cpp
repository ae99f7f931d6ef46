// SPDX-License-Identifier: GPL-3.0-or-later
// keyvane-songinfo --score on real files written from notation (tests/data/midi, origins
// in its README): the first bars as the score writes them, checked against the tunes'
// written notes. Each listing line: bar, quarters into the bar, stave, note or rest,
// value, notes, ties.
#include "MidiMessage.h"
#include "ScoreNotation.h"
#include "SmfFile.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

namespace {

QString buildDir()
{
    return QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).absolutePath() + "/..";
}

// The --score lines of a file up to (not including) a bar.
QStringList scoreLines(const QString &file, int beforeBar)
{
    QProcess process;
    process.start(buildDir() + "/tools/keyvane-songinfo",
                  {"--score", QString::fromStdString(sourceDir()) + "/tests/data/midi/" + file});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {"did not end"};
    }
    QStringList lines;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        bool isBar = false;
        const int bar = line.section(' ', 0, 0).toInt(&isBar);
        if (isBar && bar < beforeBar)
            lines.append(line);
    }
    return lines;
}

struct CListingCase
{
    const char *file;
    int bars;
    const char *written; // what the tune's notation says of these bars
    QStringList expected;
};

TEST(ScoreListingTest, FirstBarsOfRealFilesReadAsWritten)
{
    const CListingCase cases[] = {
        {"demo.mid",
         2,
         "4/4: G>A BB cBAc | BAGF E2D2 (eighths, L:1/8)",
         {"1 0 R note 3/16 67", "1 0 L rest 1/1", "1 0.75 R note 1/16 69", "1 1 R note 1/8 71",
          "1 1.5 R note 1/8 71", "1 2 R note 1/8 72", "1 2.5 R note 1/8 71", "1 3 R note 1/8 69",
          "1 3.5 R note 1/8 72", "2 0 R note 1/8 71", "2 0 L rest 1/1", "2 0.5 R note 1/8 69",
          "2 1 R note 1/8 67", "2 1.5 R note 1/8 66", "2 2 R note 1/4 64", "2 3 R note 1/4 62"}},
        // The file starts with the pickup, so its bars begin an eighth before the written ones.
        {"boys.mid",
         2,
         "6/8: E | A2E A>Bc/d/ | e>de A2B/A/",
         {"1 0 R note 1/8 64", "1 0 L rest 3/4", "1 0.5 R note 1/4 69", "1 1.5 R note 1/8 64",
          "1 2 R note 3/16 69", "1 2.75 R note 1/16 71", "2 0 R note 1/16 72", "2 0 L rest 3/4",
          "2 0.25 R note 1/16 74", "2 0.5 R note 3/16 76", "2 1.25 R note 1/16 74", "2 1.5 R note 1/8 76",
          "2 2 R note 1/4 69"}},
        // A one-beat opening bar, then an accompaniment of eighths under a melody note
        // tied over the bar line; in 6/8 a quarter from the second eighth is tied at the beat.
        {"lullaby2.mid",
         3,
         "6/8 accompaniment in eighths, melody of dotted quarters",
         {"1 0 R rest 1/4", "1 0 L rest 1/4", "2 0 R rest 3/8", "2 0 L note 1/8 48", "2 0.5 L note 1/8 52",
          "2 1 L note 1/8 55 tie-start", "2 1.5 R note 3/8 60 tie-start", "2 1.5 L note 1/8 55 tie-end",
          "2 2 L note 1/8 55", "2 2.5 L note 1/8 52", "3 0 R note 3/8 60 tie-end", "3 0 L note 1/8 48",
          "3 0.5 L note 1/8 52", "3 1 L note 1/8 55 tie-start", "3 1.5 R note 3/8 60",
          "3 1.5 L note 1/8 55 tie-end", "3 2 L note 1/8 55", "3 2.5 L note 1/8 52"}},
    };
    for (const CListingCase &c : cases) {
        SCOPED_TRACE(c.file);
        SCOPED_TRACE(c.written);
        EXPECT_EQ(scoreLines(c.file, c.bars + 1).join('\n').toStdString(),
                  c.expected.join('\n').toStdString());
    }
}

TEST(ScoreListingTest, EveryBarOfARealFileIsFilledOnBothStaves)
{
    // Whatever the file, each stave's values add up to each bar's length.
    for (const char *file : {"105.mid", "13.mid", "coleraine.mid", "marine-hymn.mid"}) {
        SCOPED_TRACE(file);
        const QStringList lines = scoreLines(file, 1000000);
        ASSERT_FALSE(lines.isEmpty());
        QMap<QString, double> filled; // "bar stave" -> whole notes
        for (const QString &line : lines) {
            const QStringList fields = line.split(' ');
            ASSERT_GE(fields.size(), 5) << line.toStdString();
            const QStringList fraction = fields[4].split('/');
            filled[fields[0] + ' ' + fields[2]] += fraction[0].toDouble() / fraction[1].toDouble();
        }
        const double barLength = filled.value("2 R", filled.value("2 L"));
        int full = 0;
        for (auto it = filled.cbegin(); it != filled.cend(); ++it)
            full += std::abs(it.value() - barLength) < 1e-9 ? 1 : 0;
        // Bars of another length are only where the signature changes or the song ends.
        EXPECT_GE(full * 10, filled.size() * 8) << full << " of " << filled.size();
    }
}

// The notes of a file written on the grid keep their written lengths: on each stave a
// chord lasts from its onset to its last release or the next onset, whichever is first.
struct CKept
{
    int kept = 0;
    int notes = 0;
};

CKept writtenLengthsKept(const QString &file)
{
    CSmfFile smf;
    smf.load(QString::fromStdString(sourceDir()) + "/tests/data/midi/" + file);
    CScoreNotation notation;
    std::vector<CMidiMessage> stream;
    for (;;) {
        const CMidiMessage message = smf.nextMessage();
        notation.addMessage(message);
        stream.push_back(message);
        if (message.type() == MSG_END_OF_SONG)
            break;
    }
    notation.finish(CSmfFile::ppqn());
    // The written length of every note, by channel, onset tick and pitch.
    std::map<std::tuple<int, long long, int>, long long> lengths;
    std::map<std::pair<int, int>, long long> sounding;
    long long tick = 0;
    for (const CMidiMessage &message : stream) {
        tick += message.deltaTime();
        const auto key = std::make_pair(message.channel(), message.note());
        if (message.type() == MSG_NOTE_ON && message.velocity() > 0) {
            sounding[key] = tick;
        } else if (message.type() == MSG_NOTE_OFF || message.type() == MSG_NOTE_ON) {
            auto it = sounding.find(key);
            if (it != sounding.end()) {
                lengths[{message.channel(), it->second, message.note()}] = tick - it->second;
                sounding.erase(it);
            }
        }
    }
    const int ppqn = CSmfFile::ppqn();
    int notes = 0;
    int kept = 0;
    for (int channel = 0; channel < CScoreNotation::CHANNELS; ++channel) {
        if (channel == 9)
            continue;
        const CQuantised &stave = notation.stave(channel, CScoreNotation::WHOLE);
        for (size_t i = 0; i < stave.events.size(); ++i) {
            const CNotated &event = stave.events[i];
            if (!event.struck)
                continue;
            long long shown = 0;
            for (size_t j = i; j < stave.events.size(); ++j) {
                shown += stave.events[j].value.length;
                if (!stave.events[j].tieStart)
                    break;
            }
            long long nextOn = -1;
            for (size_t j = i + 1; j < stave.events.size() && nextOn < 0; ++j)
                if (stave.events[j].struck)
                    nextOn = stave.events[j].start;
            // Files written on the grid may still start or end a note a tick off it.
            double written = 0;
            for (int p = 0; p < event.pitchCount; ++p) {
                const auto it = lengths.find({channel, event.tick, stave.pitches[event.firstPitch + p]});
                if (it != lengths.end())
                    written = std::max(written, static_cast<double>(it->second) * Q96_QUARTER / ppqn);
            }
            if (nextOn >= 0)
                written = std::min(written, static_cast<double>(nextOn - event.start));
            notes += event.pitchCount;
            kept += std::fabs(shown - written) < 2.0 ? event.pitchCount : 0;
        }
    }
    return {kept, notes};
}

TEST(ScoreListingTest, FilesWrittenOnTheGridKeepTheirValues)
{
    // Tunes written in ABC notation. Their files begin with the pickup, so their bar lines
    // lie a pickup away from the written ones; where that puts a triplet across the file's
    // beat (der Gasn Nigun), or ornaments are played out as short notes, values differ.
    CKept all;
    for (const char *file :
         {"araber.mid", "baym_rebin.mid", "boys.mid", "coleraine.mid", "demo.mid", "dergasn.mid"}) {
        const CKept kept = writtenLengthsKept(file);
        std::printf("%s: %d of %d notes keep their written value\n", file, kept.kept, kept.notes);
        ASSERT_GT(kept.notes, 0) << file;
        EXPECT_GE(kept.kept * 100, kept.notes * 90) << file;
        all.kept += kept.kept;
        all.notes += kept.notes;
    }
    EXPECT_GE(all.kept * 100, all.notes * 95) << all.kept << " of " << all.notes;
}

} // namespace
