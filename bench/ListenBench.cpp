// SPDX-License-Identifier: GPL-3.0-or-later
// The microphone's note detector on the rendered test bed (tests/support/PianoTestBed.h),
// songs of each kind with noise and reverb, at 48 kHz:
// - BM_ListenAccuracy: precision and recall of the notes heard against the notes played
//   (keyvane-listen, chords of up to four notes), and the verdict's delay after the
//   played note's onset (median and 90th percentile);
// - BM_ListenCpu: the detector's CPU time in percent of one core while the recording
//   plays, with a dozen notes expected at every moment.
#include "NoteDetector.h"
#include "Percentile.h"
#include "PianoTestBed.h"
#include "TestSupport.h"
#include "WavFile.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <ctime>
#include <string>

namespace {

struct Bed
{
    QTemporaryDir dir;
    std::vector<PianoTestBed::Song> songs;
    QStringList wavs;
    bool ready = false;
};

Bed &bed(benchmark::State &state)
{
    static Bed bed;
    if (!bed.ready) {
        ensureCoreApplication();
        QString missing;
        if (!PianoTestBed::available(&missing)) {
            state.SkipWithError(("the test bed needs " + missing.toStdString()).c_str());
            return bed;
        }
        PianoTestBed maker(bed.dir.path());
        const PianoTestBed::Style styles[] = {PianoTestBed::MELODY, PianoTestBed::CHORDS,
                                              PianoTestBed::MIXED};
        for (unsigned seed = 100; seed < 106; ++seed) {
            bed.songs.push_back(maker.makeSong(styles[seed % 3], seed, 64));
            bed.wavs << maker.render(bed.songs.back(), PianoTestBed::Room{true, true, false, 48000});
            if (bed.wavs.last().isEmpty()) {
                state.SkipWithError(maker.lastError().toStdString().c_str());
                return bed;
            }
        }
        bed.ready = true;
    }
    return bed;
}

void BM_ListenAccuracy(benchmark::State &state)
{
    Bed &b = bed(state);
    if (!b.ready)
        return;
    PianoTestBed::Score total;
    std::vector<double> latencies;
    for (auto _ : state) {
        total = PianoTestBed::Score();
        latencies.clear();
        for (size_t i = 0; i < b.songs.size(); ++i) {
            const std::vector<PianoTestBed::Detected> heard =
                PianoTestBed::notesOf(PianoTestBed::listen(b.songs[i].file, b.wavs[int(i)]));
            const PianoTestBed::Score score = PianoTestBed::score(b.songs[i].played, heard);
            total.played += score.played;
            total.detected += score.detected;
            total.matched += score.matched;
            latencies.insert(latencies.end(), score.verdictMs.begin(), score.verdictMs.end());
        }
    }
    state.counters["precision"] = total.precision();
    state.counters["recall"] = total.recall();
    state.counters["notes_played"] = total.played;
    state.counters["verdict_ms_median"] = percentile(latencies, 0.5);
    state.counters["verdict_ms_p90"] = percentile(latencies, 0.9);
}
BENCHMARK(BM_ListenAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ListenCpu(benchmark::State &state)
{
    Bed &b = bed(state);
    if (!b.ready)
        return;
    CWavFile wav;
    std::string error;
    if (!wav.read(b.wavs[1].toStdString(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int expected[] = {36, 43, 48, 55, 60, 64, 67, 72, 62, 65, 69, 74};
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        CNoteDetector detector(wav.sampleRate());
        detector.setExpected(expected, 12);
        const std::clock_t start = std::clock();
        const std::vector<float> &samples = wav.samples();
        for (size_t at = 0; at < samples.size(); at += 256)
            detector.process(samples.data() + at, int(std::min<size_t>(256, samples.size() - at)));
        cpuSeconds = double(std::clock() - start) / CLOCKS_PER_SEC;
        benchmark::DoNotOptimize(detector.framesProcessed());
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpuSeconds / wav.seconds();
    state.counters["audio_s"] = wav.seconds();
}
BENCHMARK(BM_ListenCpu)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
