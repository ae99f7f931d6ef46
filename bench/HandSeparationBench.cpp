// SPDX-License-Identifier: GPL-3.0-or-later
// Telling the hands apart, measured the honest way: every real file of tests/data/midi
// whose two hands the file puts on channels or tracks of their own has its hands
// merged into one part and separated again; printed per file and over all of them, the
// share of notes that land in the hand that plays them, beside the fixed split at
// middle C on the same notes. Where the two hands are the program's choice among more
// than two piano channels (four voices of a tune, each given the piano), the file does
// not say which notes are hands: such files are listed, and counted only in the second
// total. Then the time the separation takes for the largest part.
//   build/bench/HandSeparationBench
#include "ChannelRouter.h"
#include "Chord.h"
#include "HandSeparator.h"
#include "PartSurvey.h"
#include "SmfFile.h"
#include "TrackList.h"

#include <QDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

const int MIDDLE_C = 60;

struct MergedHands
{
    QString file;
    std::vector<CHandNote> notes;
    std::vector<bool> left; // the hand that plays each note in the file
    int ppqn = 96;
    bool guessed = false; // the hands are the program's choice among more pianos
};

// The notes of the file's two-hand part, both hands in one list, or none.
MergedHands mergedHands(const QString &path)
{
    MergedHands merged;
    merged.file = QFileInfo(path).fileName();
    CSmfFile smf;
    smf.load(path);
    CChannelRouter router;
    CTrackList tracks;
    CPartOptions options;
    options.separateHands = false; // the hands as the file gives them
    surveyParts(smf, router, tracks, options);
    int right = -1, left = -1;
    if (smf.trackCount() == 0 || !tracks.findTwoHandPart(right, left))
        return merged;
    tracks.refresh();
    // Two of more pianos, or two voices of a choir each given the piano, are the
    // program's guess at the hands, not the file's word.
    int pianos = 0;
    for (int channel = 0; channel < MAX_MIDI_CHANNELS; channel++)
        pianos += tracks.isPianoChannel(channel);
    merged.guessed = pianos > 2;
    // A hand made of several unnamed tracks is the program's guess, not the file's word.
    for (int row = 0; row < tracks.rowCount(); row++) {
        const int channel = tracks.rowOwnChannel(row);
        const quint64 trackBits = tracks.rowTracks(row);
        if ((channel != right && channel != left) || (trackBits & (trackBits - 1)) == 0)
            continue;
        for (int slot = 0; slot < MAX_SMF_TRACKS; slot++) {
            if (((trackBits >> slot) & 1u) && CTrackList::handOfName(smf.trackName(slot)) == HAND_NONE)
                return merged;
        }
    }
    merged.ppqn = CSmfFile::ppqn();
    int sounding[MAX_MIDI_CHANNELS][128];
    for (auto &channel : sounding) {
        for (int &index : channel)
            index = -1;
    }
    long long tick = 0;
    for (CMidiMessage m = router.next(smf); m.type() != MSG_END_OF_SONG; m = router.next(smf)) {
        tick += m.deltaTime();
        const int channel = m.channel();
        if ((m.type() != MSG_NOTE_ON && m.type() != MSG_NOTE_OFF) || (channel != right && channel != left))
            continue;
        int &index = sounding[channel][m.note() & 0x7F];
        if (index >= 0)
            merged.notes[index].end = tick;
        index = -1;
        if (m.type() == MSG_NOTE_ON) {
            index = static_cast<int>(merged.notes.size());
            merged.notes.push_back({tick, tick, m.note()});
            merged.left.push_back(channel == left);
        }
    }
    return merged;
}

std::vector<MergedHands> &realParts()
{
    static std::vector<MergedHands> parts;
    if (parts.empty()) {
        const QDir folder(QStringLiteral(KEYVANE_SOURCE_DIR "/tests/data/midi"));
        for (const QString &name : folder.entryList({QStringLiteral("*.mid")}, QDir::Files, QDir::Name)) {
            MergedHands merged = mergedHands(folder.filePath(name));
            if (!merged.notes.empty())
                parts.push_back(merged);
        }
    }
    return parts;
}

void printShares()
{
    struct Sum
    {
        long long notes = 0, byMusic = 0, byPitch = 0;
        int files = 0;
    } hands, all;
    std::printf("%-32s %6s %9s %12s\n", "file (hands merged)", "notes", "by music", "at middle C");
    for (const MergedHands &part : realParts()) {
        const std::vector<bool> left = separateHands(part.notes, part.ppqn);
        int music = 0, pitch = 0;
        for (std::size_t i = 0; i < part.notes.size(); i++) {
            music += left[i] == part.left[i];
            pitch += (part.notes[i].pitch < MIDDLE_C) == part.left[i];
        }
        const double count = static_cast<double>(part.notes.size());
        std::printf("%-32s %6zu %8.1f%% %11.1f%%%s\n", qPrintable(part.file), part.notes.size(),
                    100.0 * music / count, 100.0 * pitch / count,
                    part.guessed ? "   (two of more piano voices: left out)" : "");
        for (Sum *sum : {&all, part.guessed ? nullptr : &hands}) {
            if (!sum)
                continue;
            sum->notes += static_cast<long long>(part.notes.size());
            sum->byMusic += music;
            sum->byPitch += pitch;
            sum->files++;
        }
    }
    const auto total = [](const char *name, const Sum &sum) {
        if (sum.notes > 0)
            std::printf("%-32s %6lld %8.1f%% %11.1f%%   (%d files)\n", name, sum.notes,
                        100.0 * sum.byMusic / sum.notes, 100.0 * sum.byPitch / sum.notes, sum.files);
    };
    total("a piano's two hands", hands);
    total("those voices too", all);
}

void BM_SeparateTheLargestPart(benchmark::State &state)
{
    const MergedHands *largest = &realParts().front();
    for (const MergedHands &part : realParts()) {
        if (part.notes.size() > largest->notes.size())
            largest = &part;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(separateHands(largest->notes, largest->ppqn));
    state.SetLabel(qPrintable(largest->file));
    state.counters["notes"] = static_cast<double>(largest->notes.size());
}
BENCHMARK(BM_SeparateTheLargestPart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    setLogOutput(stderr);
    printShares();
    if (realParts().empty())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
