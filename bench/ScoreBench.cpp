// SPDX-License-Identifier: GPL-3.0-or-later
// The score's cost per frame: a dense two-hand passage (about 200 symbols on the screen,
// one chord entering on the right per frame) drawn at 1024 x 452 as the view draws it,
// in an offscreen GL context. Run under xvfb-run; with Mesa's software renderer:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a build/bench/ScoreBench
// Reports per frame: CPU time of the drawing thread and of the whole process (Mesa
// rasterises on threads of its own), wall time, each as median and 99th percentile, and
// the allocations made through operator new inside the measured frames.
#include "AllocationCounter.h"
#include "Chord.h"
#include "GLTestContext.h"
#include "MidiMessage.h"
#include "Notation.h"
#include "ScoreArea.h"
#include "ScoreLayout.h"
#include "Scroll.h"
#include "Settings.h"
#include "StavePlacement.h"
#include "Percentile.h"

#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double clockMicroseconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// One chord every 16 ticks at 96 PPQN (12 units apart): two right-hand notes over one
// left-hand note, with a sharp or a flat now and then.
class CPassage
{
public:
    CPassage()
    {
        static const int right[][2] = {{72, 76}, {74, 78}, {76, 79}, {77, 81},
                                       {79, 83}, {70, 74}, {69, 72}, {67, 71}};
        static const int left[] = {48, 43, 45, 41, 47, 46, 45, 43};
        m_messages.reserve(200000);
        CMidiMessage message;
        message.metaEvent(0, MSG_TIME_SIGNATURE, 4, 4);
        m_messages.push_back(message);
        for (int chord = 0; chord < 40000; ++chord) {
            const int k = chord % 8;
            const int notes[3] = {left[k], right[k][0], right[k][1]};
            for (int i = 0; i < 3; ++i) {
                message.noteOnEvent(i == 0 ? 4 : 0, 0, notes[i], 80);
                m_messages.push_back(message);
            }
            for (int i = 0; i < 3; ++i) {
                message.noteOffEvent(i == 0 ? 10 : 0, 0, notes[i], 0);
                m_messages.push_back(message);
            }
            message.controlChangeEvent(2, 1, 7, 100); // another channel's traffic
            m_messages.push_back(message);
        }
    }

    // Reads ahead as the song does: while every notation builder has room.
    void feed(CScoreArea &area)
    {
        while (area.midiEventSpace() > 100 && m_next < m_messages.size())
            area.midiEventInsert(m_messages[m_next++]);
    }

private:
    std::vector<CMidiMessage> m_messages;
    size_t m_next = 0;
};

void BM_ScoreFrame(benchmark::State &state)
{
    CGLTestContext gl(1024, 457);
    if (!gl.isValid()) {
        state.SkipWithError(gl.why().toUtf8().constData());
        return;
    }
    const bool names = state.range(0) != 0;
    pianistPart().reset();
    CStavePlacement::setKeySignature(names ? -2 : 0);
    gl.makeCurrent();
    gl.applyViewLayout();

    // The note-names switch lives in the settings store: a store of its own, not the user's.
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    CSettings settings(nullptr);
    settings.setNoteNames(names);
    CScoreArea area(&settings);
    area.reset();
    CPassage passage;

    const bool empty = state.range(1) != 0;
    const int ticksPerFrame = 16; // one chord enters per frame
    auto frame = [&]() {
        if (!empty)
            passage.feed(area);
        area.scrollDeltaTime(ticksPerFrame * 1000);
        gl.clear();
        area.drawScoreHeader();
        area.drawScrollArea(true);
        glFinish();
    };
    // Fill the screen from the play zone to the left edge first.
    for (int i = 0; i < 120; ++i)
        frame();

    int symbols = 0;
    CScroll *scroll = area.scroll(0);
    for (int i = 0; i < scroll->slotCount(); ++i)
        symbols += scroll->slotAt(i).length();

    const int frames = static_cast<int>(state.max_iterations);
    std::vector<double> thread(frames), process(frames), wall(frames);
    int n = 0;
    countAllocations = true;
    const long allocationsBefore = allocations.load();
    for (auto _ : state) {
        const double t0 = clockMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        const double p0 = clockMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
        const double w0 = clockMicroseconds(CLOCK_MONOTONIC);
        frame();
        if (n < frames) {
            thread[n] = clockMicroseconds(CLOCK_THREAD_CPUTIME_ID) - t0;
            process[n] = clockMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
            wall[n] = clockMicroseconds(CLOCK_MONOTONIC) - w0;
            ++n;
        }
    }
    countAllocations = false;
    const long frameAllocations = allocations.load() - allocationsBefore;
    thread.resize(n);
    process.resize(n);
    wall.resize(n);

    state.counters["symbols_on_screen"] = symbols;
    state.counters["slots_on_screen"] = scroll->slotCount();
    state.counters["thread_cpu_median_us"] = percentile(thread, 0.5);
    state.counters["thread_cpu_p99_us"] = percentile(thread, 0.99);
    state.counters["process_cpu_median_us"] = percentile(process, 0.5);
    state.counters["process_cpu_p99_us"] = percentile(process, 0.99);
    state.counters["wall_median_us"] = percentile(wall, 0.5);
    state.counters["wall_p99_us"] = percentile(wall, 0.99);
    state.counters["allocations_per_frame"] = static_cast<double>(frameAllocations) / std::max(1, n);
    area.reset();
}

// {note names, empty score}: the dense passage without and with note names, and the
// score without notes (staves, clefs, play zone) as the floor.
BENCHMARK(BM_ScoreFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->ArgNames({"noteNames", "empty"})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
