// SPDX-License-Identifier: GPL-3.0-or-later
// "Follow you" through the real program: the keyvane executable with a private JACK
// dummy server, a song of 32 quarter notes for the piano at 120 bpm with strings on every
// beat from a bar before, and a timed peer as the pianist (support/TimedPianist), while
// threads spin on half the cores beside it (the load is named in the counters).
// BM_SongTempo: "Play Along" with nobody playing, the strings' tempo over 34 s against
// the file's, in percent off. BM_Pianist: a pianist in time, 120 ms early, 10 % faster
// and 30 % slower: echoes on the right and the wrong channel, the rating and the share of
// right notes of the run kept in kv.cfg (-1, with run_kept 0, when the song never ended
// within 15 s of the last note).
// With KEYVANE_BENCH_PROGRAM naming another executable (an older build) every case runs
// on it too, as program:1 ("before") beside program:0 (this build, "after"). Run under a
// display, e.g.
//   KEYVANE_BENCH_PROGRAM=/path/to/old/keyvane xvfb-run -a build/bench/FollowYouBench
#include "ProgramRig.h"
#include "TimedPianist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

const CPianistStyle STYLES[] = {
    {"in time", 1.0, 0},
    {"120 ms early", 1.0, -120},
    {"10 % faster", 1.1, 0},
    {"30 % slower", 0.7, 0},
};

QString programFor(int index)
{
    const char *other = std::getenv("KEYVANE_BENCH_PROGRAM");
    return index == 1 && other ? QString::fromLocal8Bit(other) : QString();
}

// Threads that spin on half the cores while it lives.
class CLoad
{
public:
    CLoad()
    {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency() / 2);
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~CLoad()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }
    int threads() const { return static_cast<int>(m_threads.size()); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void BM_SongTempo(benchmark::State &state)
{
    CProgramRig rig(256, "bench");
    CTimedMelody melody;
    melody.notes = 64;
    writeMelodySong(rig.songPath(), melody);
    if (!rig.start({}, programFor(static_cast<int>(state.range(0))))) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    // The side panel's "Play Along" in the window's fixed layout; a second click leaves it.
    QThread::msleep(500);
    rig.click(28, 187);
    QThread::msleep(200);
    rig.click(28, 187);
    QThread::msleep(300);
    CLoad load;
    double offPercent = 0;
    int beats = 0;
    for (auto _ : state) {
        rig.peer().clearReceived();
        rig.key("space");
        // Read as they come: the peer's messages wait in its pipe until asked for.
        QElapsedTimer playing;
        playing.start();
        const double songMs = (melody.introBeats + melody.notes) * melody.quarterMs() + 1000;
        while (playing.elapsed() < songMs)
            rig.peer().waitForReceived(rig.peer().waitForReceived(0, 0).size() + 100000, 200);
        long long first = -1, last = -1;
        beats = 0;
        for (const CPeerMessage &m : rig.peer().waitForReceived(0, 0)) {
            if (m.hex.rfind("91 ", 0) != 0 || m.hex.substr(6, 2) == "00")
                continue; // the strings' note ons, channel 2 counted from 1
            if (first < 0)
                first = m.frame;
            last = m.frame;
            ++beats;
        }
        const double expectedMs = (beats - 1) * melody.quarterMs();
        const double measuredMs = (last - first) / CProgramRig::FRAMES_PER_MS;
        offPercent = beats > 1 ? (measuredMs - expectedMs) / expectedMs * 100.0 : 0;
        state.SetIterationTime(measuredMs / 1000.0);
    }
    state.counters["beats"] = beats;
    state.counters["tempo_off_percent"] = offPercent;
    state.counters["load_threads"] = load.threads();
    rig.key("ctrl+q");
    rig.waitForExit(10000);
    rig.stop();
}

void BM_Pianist(benchmark::State &state)
{
    const CPianistStyle &style = STYLES[state.range(1)];
    state.SetLabel(style.name);
    CProgramRig rig(256, "bench");
    CTimedMelody melody;
    writeMelodySong(rig.songPath(), melody);
    if (!rig.start({}, programFor(static_cast<int>(state.range(0))))) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    QThread::msleep(500);
    CLoad load;
    CPianistResult result;
    for (auto _ : state) {
        result = playMelody(rig, melody, style, 1);
        state.SetIterationTime(1);
    }
    // A run not kept (the song still waits for a chord judged wrong) has no rating.
    state.counters["run_kept"] = result.played ? 1 : 0;
    state.counters["notes"] = melody.notes;
    state.counters["right"] = result.rightEchoes;
    state.counters["wrong"] = result.wrongEchoes;
    state.counters["rating_percent"] = result.accuracy;
    state.counters["notes_right_percent"] = result.notesRight;
    state.counters["load_threads"] = load.threads();
    rig.key("ctrl+q");
    rig.waitForExit(10000);
    rig.stop();
}

// program 0: this build; 1: KEYVANE_BENCH_PROGRAM, when it is set.
void programs(benchmark::internal::Benchmark *bench, bool withStyles)
{
    const int count = std::getenv("KEYVANE_BENCH_PROGRAM") ? 2 : 1;
    for (int program = count - 1; program >= 0; --program) {
        if (!withStyles) {
            bench->Arg(program);
            continue;
        }
        for (int s = 0; s < static_cast<int>(sizeof STYLES / sizeof STYLES[0]); ++s)
            bench->Args({program, s});
    }
}

BENCHMARK(BM_SongTempo)
    ->ArgName("program")
    ->Apply([](benchmark::internal::Benchmark *b) { programs(b, false); })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Pianist)
    ->ArgNames({"program", "style"})
    ->Apply([](benchmark::internal::Benchmark *b) { programs(b, true); })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
