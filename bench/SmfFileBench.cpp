// SPDX-License-Identifier: GPL-3.0-or-later
// Reading MIDI files: load (decode every track) and drain the merged stream of generated
// songs of 10^4 .. 10^6 messages over 16 tracks.
#include "SmfBuilder.h"
#include "SmfFile.h"
#include "StartupOptions.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <map>
#include <random>

namespace {

constexpr int TRACKS = 16;

double peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// A song of that many messages, note-on/note-off pairs spread evenly over the tracks, each track
// on its own channel with running status, as sequencers write them.
const QString &songFile(int messages)
{
    static QTemporaryDir dir;
    static std::map<int, QString> files;
    auto found = files.find(messages);
    if (found != files.end())
        return found->second;

    SmfBuilder smf(480);
    std::mt19937 random(messages);
    for (int t = 0; t < TRACKS; ++t) {
        SmfTrackBuilder &track = smf.addTrack().setRunningStatus(SmfTrackBuilder::RunningStatus::On);
        const int count = messages / TRACKS + (t < messages % TRACKS ? 1 : 0);
        int note = 60;
        for (int i = 0; i < count; ++i) {
            if (i % 2 == 0) {
                note = 36 + static_cast<int>(random() % 48);
                track.noteOn(random() % 4 == 0 ? 0 : 120, t, note, 80);
            } else {
                track.noteOn(60, t, note, 0);
            }
        }
        track.endOfTrack();
    }
    const QString path = dir.filePath(QString("song%1.mid").arg(messages));
    smf.writeTo(path);
    return files[messages] = path;
}

// The benchmark's song of state.range(0) messages; the reader's logging is turned off.
const QString &benchmarkSong(const benchmark::State &state)
{
    startupOptions().debugLevel = 0;
    CSmfFile::setTrackLogLevel(99);
    return songFile(static_cast<int>(state.range(0)));
}

// Messages read per second, and the most memory the process has held so far.
void reportRate(benchmark::State &state)
{
    state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peakMiB"] = peakMemoryMiB();
}

void BM_LoadAndDrain(benchmark::State &state)
{
    const QString &path = benchmarkSong(state);
    const long long messages = state.range(0);
    CSmfFile file;
    long long drained = 0;
    for (auto _ : state) {
        file.load(path);
        for (CMidiMessage m = file.nextMessage(); m.type() != MSG_END_OF_SONG; m = file.nextMessage())
            ++drained;
    }
    if (drained != messages * state.iterations())
        state.SkipWithError("the stream lost messages");
    reportRate(state);
}

// A song's first load: the decoders and their queues are created too.
void BM_FirstLoad(benchmark::State &state)
{
    const QString &path = benchmarkSong(state);
    for (auto _ : state) {
        CSmfFile file;
        file.load(path);
        benchmark::DoNotOptimize(file.nextMessage());
    }
    reportRate(state);
}

// The merge alone: decoding is done before the timer starts.
void BM_DrainOnly(benchmark::State &state)
{
    const QString &path = benchmarkSong(state);
    CSmfFile file;
    file.load(path);
    for (auto _ : state) {
        state.PauseTiming();
        file.rewind();
        state.ResumeTiming();
        for (CMidiMessage m = file.nextMessage(); m.type() != MSG_END_OF_SONG; m = file.nextMessage())
            benchmark::DoNotOptimize(m);
    }
    reportRate(state);
}

} // namespace

BENCHMARK(BM_LoadAndDrain)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLoad)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrainOnly)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
