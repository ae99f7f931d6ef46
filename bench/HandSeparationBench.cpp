// SPDX-License-Identifier: GPL-3.0-or-later
// Telling the hands apart, measured the honest way: every real file of tests/data/midi
// and tests/data/midi/lilypond whose two hands the file puts on channels or tracks of their own has its hands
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
    int set = 0;          // which of the sets of files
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
    // A hand made of several unnamed tracks is the program's guess, not the file's word.
    bool named[2] = {false, false}; // right, left
    for (int row = 0; row < tracks.rowCount(); row++) {
        const int channel = tracks.rowOwnChannel(row);
        const quint64 trackBits = tracks.rowTracks(row);
        if (channel != right && channel != left)
            continue;
        for (int slot = 0; slot < MAX_SMF_TRACKS; slot++) {
            if (!((trackBits >> slot) & 1u))
                continue;
            const int hand = CTrackList::handOfName(smf.trackName(slot));
            if (hand == HAND_NONE && (trackBits & (trackBits - 1)) != 0)
                return merged;
            named[channel == left] |= hand == (channel == left ? HAND_LEFT : HAND_RIGHT);
        }
    }
    // Among more than two pianos (two voices of a choir each given the piano), hands that
    // no track names are the program's guess, not the file's word.
    int pianos = 0;
    for (int channel = 0; channel < MAX_MIDI_CHANNELS; channel++)
        pianos += tracks.isPianoChannel(channel);
    merged.guessed = pianos > 2 && !(named[0] && named[1]);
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

// The two sets of real files: the MIDI files of Debian's packages, and the piano pieces
// among LilyPond's documented examples, rendered with a track per staff.
const char *const SETS[] = {"tests/data/midi", "tests/data/midi/lilypond"};
const int SET_COUNT = 2;

std::vector<MergedHands> &realParts()
{
    static std::vector<MergedHands> parts;
    if (parts.empty()) {
        for (int set = 0; set < SET_COUNT; set++) {
            const QDir folder(QStringLiteral(KEYVANE_SOURCE_DIR "/") + QLatin1String(SETS[set]));
            for (const QString &name : folder.entryList({QStringLiteral("*.mid")}, QDir::Files, QDir::Name)) {
                MergedHands merged = mergedHands(folder.filePath(name));
                merged.set = set;
                if (!merged.notes.empty())
                    parts.push_back(merged);
            }
        }
    }
    return parts;
}

struct Sum
{
    long long notes = 0, byMusic = 0, byPitch = 0;
    int files = 0;

    void add(std::size_t count, int music, int pitch)
    {
        notes += static_cast<long long>(count);
        byMusic += music;
        byPitch += pitch;
        files++;
    }
};

void printTotal(const char *name, const Sum &sum)
{
    if (sum.notes > 0)
        std::printf("%-32s %6lld %8.1f%% %11.1f%%   (%d files)\n", name, sum.notes,
                    100.0 * sum.byMusic / sum.notes, 100.0 * sum.byPitch / sum.notes, sum.files);
}

void printShares()
{
    Sum hands[SET_COUNT], voices[SET_COUNT], allHands;
    std::printf("%-32s %6s %9s %12s\n", "file (hands merged)", "notes", "by music", "at middle C");
    int set = -1;
    for (const MergedHands &part : realParts()) {
        if (part.set != set) {
            set = part.set;
            std::printf("%s/\n", SETS[set]);
        }
        const std::vector<bool> left = separateHands(part.notes, part.ppqn);
        int music = 0, pitch = 0;
        for (std::size_t i = 0; i < part.notes.size(); i++) {
            music += left[i] == part.left[i];
            pitch += (part.notes[i].pitch < MIDDLE_C) == part.left[i];
        }
        const double count = static_cast<double>(part.notes.size());
        std::printf("%-32s %6zu %8.1f%% %11.1f%%%s\n", qPrintable(part.file), part.notes.size(),
                    100.0 * music / count, 100.0 * pitch / count,
                    part.guessed ? "   (two or more piano voices: left out)" : "");
        voices[set].add(part.notes.size(), music, pitch);
        if (!part.guessed) {
            hands[set].add(part.notes.size(), music, pitch);
            allHands.add(part.notes.size(), music, pitch);
        }
    }
    for (int s = 0; s < SET_COUNT; s++) {
        std::printf("%s/\n", SETS[s]);
        printTotal("  a piano's two hands", hands[s]);
        printTotal("  those voices too", voices[s]);
    }
    printTotal("both sets, a piano's two hands", allHands);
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
