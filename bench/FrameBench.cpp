// SPDX-License-Identifier: GPL-3.0-or-later
// One scene drawn two ways in one run, at 1024 x 452, while a dense two-hand song with
// accompaniment plays in "Listen", a frame every 12 ms:
// - BM_BareDisplayLists: the song's tick and the score's display lists drawn into an
//   offscreen framebuffer, nothing else: the floor;
// - BM_Frame: the whole program's frame, the view's own tick (song, score, overlays,
//   texts, the swap to the screen) and whatever Qt does until the next tick.
// Each iteration is one frame period: its time is the CPU time of the whole process over
// the period (Mesa's software renderer draws on threads of its own), counted from one
// tick to the next. BM_TickSchedule lets the view's own timer drive the same song and
// reports how late each tick comes against its 12 ms schedule. The whole frame is
// measured with the piano strip off and on, in "Listen" and in
// "Play Along". Compare frame_cpu_median_ms of the two. Run under a display, e.g.
// BM_PianoStrip: the strip alone, drawn afresh or placed when still.
// BM_FrameStripAB: the same frame with the strip off (A) and on (B) in one view, in
// interleaved rounds (A B B A, ...), so that drift of the machine's load falls on both;
// each round's median frame period, and the median and spread of the rounds' B/A ratios.
// In "Listen" the strip stands still; in "Play Along" it changes with every chord.
// optimise:1 is the "Video optimisation" preference: frames clear and redraw only what
// changed, and a still strip is left as the buffers hold it. For a figure whose noise is
// below the effect, pin the process, e.g. taskset -c 8-11.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/FrameBench
#include "Chord.h"
#include "DenseSong.h"
#include "GLView.h"
#include "GLTestContext.h"
#include "PianoStrip.h"
#include "GuiTestSupport.h"
#include "ScoreArea.h"
#include "Settings.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "Percentile.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QEventLoop>
#include <QTimer>
#include <QTimerEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// One frame of the view's timer at the benchmark's own moments; the view's timer itself
// is left unanswered, so that every period holds exactly one frame.
class FrameView : public CGLView
{
public:
    using CGLView::CGLView;
    void frame() { advanceFrame(); }

protected:
    void timerEvent(QTimerEvent *) override {}
};

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
double processCpuSeconds()
{
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}
double threadCpuSeconds()
{
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Paces a loop at the view's 12 ms, the event loop running in between, and keeps the
// process CPU time of each frame period: the first began before the loop and is not kept.
class FramePacer
{
public:
    FramePacer()
    {
        m_clock.start();
        m_nextFrame = m_clock.nsecsElapsed();
        m_periodStart = processCpuSeconds();
    }

    // Waits until the next frame is due; returns the CPU seconds of the period just ended
    // (0 for the first).
    double nextFrame()
    {
        m_nextFrame += 12'000'000;
        const qint64 remaining = (m_nextFrame - m_clock.nsecsElapsed()) / 1'000'000;
        if (remaining > 0) {
            QEventLoop wait;
            QTimer::singleShot(static_cast<int>(remaining), Qt::PreciseTimer, &wait, &QEventLoop::quit);
            wait.exec();
        }
        const double now = processCpuSeconds();
        const double period = m_first ? 0.0 : now - m_periodStart;
        if (!m_first)
            m_periods.push_back(period);
        m_first = false;
        m_periodStart = now;
        return period;
    }

    // When the period now running began, in process CPU seconds.
    double periodStart() const { return m_periodStart; }
    const std::vector<double> &periods() const { return m_periods; }
    QElapsedTimer &clock() { return m_clock; }

private:
    QElapsedTimer m_clock;
    qint64 m_nextFrame = 0;
    double m_periodStart = 0;
    bool m_first = true;
    std::vector<double> m_periods;
};

void reportPeriods(benchmark::State &state, const std::vector<double> &cpu)
{
    state.counters["frame_cpu_median_ms"] = percentile(cpu, 0.5) * 1e3;
    state.counters["frame_cpu_p99_ms"] = percentile(cpu, 0.99) * 1e3;
    double total = 0;
    for (double c : cpu)
        total += c;
    state.counters["frame_cpu_mean_ms"] = cpu.empty() ? 0 : total / cpu.size() * 1e3;
}

// The dense song in a temporary folder, with a settings folder of its own.
struct DenseSong
{
    DenseSong()
    {
        testApplication();
        writeDenseSong(path);
    }
    TestSettingsFolder settingsFolder;
    QTemporaryDir dir;
    const QString path = dir.filePath("dense.mid");
};

// A view of the kind the program shows, with its song prepared, shown at a size.
template <typename View> struct ShownView
{
    explicit ShownView(int width, int height)
    {
        song->prepare(view.getScoreObject());
        view.init();
        view.resize(width, height);
    }
    // Shows the view; false when it never appears (no display).
    bool show()
    {
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }
    DenseSong dense;
    CSettings settings{nullptr};
    View view{nullptr, &settings};
    CSong *song = view.getSongObject();
};

void BM_BareDisplayLists(benchmark::State &state)
{
    const DenseSong dense;
    CGLTestContext gl(1024, 457);
    if (!gl.isValid()) {
        state.SkipWithError(qPrintable(gl.why()));
        return;
    }
    gl.makeCurrent();
    gl.applyViewLayout();
    {
        CSettings settings(nullptr);
        CScoreArea score(&settings);
        CSong song;
        song.prepare(&score);
        song.openSong(dense.path);
        song.chooseMode(MODE_LISTEN);
        song.setPlaying(true);
        for (int i = 0; i < 50; ++i) {
            song.tick(12);
            gl.clear();
            score.drawScoreHeader();
            score.drawScrollArea(true);
        }
        glFinish();

        FramePacer pacer;
        QElapsedTimer real;
        real.start();
        for (auto _ : state) {
            state.SetIterationTime(pacer.nextFrame());
            song.tick(static_cast<int>(real.restart()));
            gl.clear();
            score.drawScoreHeader();
            score.drawScrollArea(true);
            glFlush();
            if (!song.isPlaying())
                song.restartPlaying();
        }
        glFinish();
        reportPeriods(state, pacer.periods());
    }
    gl.doneCurrent();
}

BENCHMARK(BM_BareDisplayLists)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

// The piano strip alone, 1024 x 96 into an offscreen frame, finished every time: drawn
// afresh as in a frame where a key on it changed (still:0), or placed from its kept
// picture (still:1). cpu_ms: all the process's threads, per draw.
void BM_PianoStrip(benchmark::State &state)
{
    const bool still = state.range(0) != 0;
    CGLTestContext gl(1024, 457);
    if (!gl.isValid()) {
        state.SkipWithError(qPrintable(gl.why()));
        return;
    }
    gl.makeCurrent();
    gl.applyViewLayout();
    {
        CPianoStrip strip;
        strip.setShown(true);
        strip.setArea(0, 0, 1024, 96);
        strip.refresh(CNoteChord(), 0, nullptr);
        strip.draw(1.0);
        glFinish();
        const double cpuStart = processCpuSeconds();
        for (auto _ : state) {
            if (!still) {
                strip.setShown(false);
                strip.setShown(true);
            }
            strip.draw(1.0);
            glFinish();
        }
        state.counters["cpu_ms"] =
            (processCpuSeconds() - cpuStart) * 1e3 / static_cast<double>(state.iterations());
    }
    gl.doneCurrent();
}

BENCHMARK(BM_PianoStrip)->ArgName("still")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State &state)
{
    ShownView<FrameView> shown(1024, 600);
    FrameView &view = shown.view;
    CSong *song = shown.song;
    // Arguments: the piano strip (0 off, 1 on) and the mode (0 "Listen", 2 "Play Along",
    // where the wanted chord and with it the strip change with every note). The view is
    // high enough for the whole score and the strip either way.
    const bool strip = state.range(0) != 0;
    const int mode = static_cast<int>(state.range(1));
    view.setPianoStripShown(strip);
    if (!shown.show()) {
        state.SkipWithError("the view was never shown (no display?)");
        return;
    }
    song->openSong(shown.dense.path);
    song->chooseMode(mode);
    song->setPlaying(true);
    // Let the read-ahead fill the queues and the score lists compile first.
    for (int i = 0; i < 50; ++i)
        view.frame();

    FramePacer pacer;               // the whole period of a frame: tick, drawing, composition
    std::vector<double> tick;       // the tick and the drawing alone, all threads
    std::vector<double> tickThread; // the same, the user-interface thread only
    std::vector<double> tickWall;
    for (auto _ : state) {
        // Qt handles its events until the next tick is due.
        state.SetIterationTime(pacer.nextFrame());
        const double now = pacer.periodStart();
        const double threadStart = threadCpuSeconds();
        const qint64 wallStart = pacer.clock().nsecsElapsed();
        view.frame();
        tick.push_back(processCpuSeconds() - now);
        tickThread.push_back(threadCpuSeconds() - threadStart);
        tickWall.push_back((pacer.clock().nsecsElapsed() - wallStart) * 1e-9);
        if (!song->isPlaying())
            song->restartPlaying();
    }
    state.counters["frames_drawn"] = view.framesDrawn();
    reportPeriods(state, pacer.periods());
    state.counters["tick_draw_cpu_median_ms"] = percentile(tick, 0.5) * 1e3;
    state.counters["tick_draw_cpu_p99_ms"] = percentile(tick, 0.99) * 1e3;
    state.counters["tick_draw_ui_thread_median_ms"] = percentile(tickThread, 0.5) * 1e3;
    state.counters["tick_draw_ui_thread_p99_ms"] = percentile(tickThread, 0.99) * 1e3;
    state.counters["tick_draw_wall_median_ms"] = percentile(tickWall, 0.5) * 1e3;
    state.counters["tick_draw_wall_p99_ms"] = percentile(tickWall, 0.99) * 1e3;
}

// Frames with the strip off and on, alternating in rounds of ROUND_FRAMES (the first
// SETTLE_FRAMES after each switch, which lay the view out again, are not counted).
void BM_FrameStripAB(benchmark::State &state)
{
    enum : int { ROUNDS = 40, ROUND_FRAMES = 120, SETTLE_FRAMES = 20 };
    ShownView<FrameView> shown(1024, 600);
    FrameView &view = shown.view;
    CSong *song = shown.song;
    const int mode = static_cast<int>(state.range(0));
    view.m_openGlOptimise = state.range(1) != 0;
    if (!shown.show()) {
        state.SkipWithError("the view was never shown (no display?)");
        return;
    }
    song->openSong(shown.dense.path);
    song->chooseMode(mode);
    song->setPlaying(true);
    for (int i = 0; i < 50; ++i)
        view.frame();

    std::vector<double> off, on, ratios;
    std::vector<double> round;
    round.reserve(ROUND_FRAMES);
    for (auto _ : state) {
        FramePacer pacer;
        for (int r = 0; r < ROUNDS; ++r) {
            double median[2] = {0, 0};
            for (int half = 0; half < 2; ++half) {
                const bool strip = (half == 0) == (r % 2 == 1); // A B, then B A
                view.setPianoStripShown(strip);
                round.clear();
                for (int f = 0; f < SETTLE_FRAMES + ROUND_FRAMES; ++f) {
                    const double period = pacer.nextFrame();
                    if (f > SETTLE_FRAMES) // the period before the frame counted is the last settling one
                        round.push_back(period);
                    view.frame();
                    if (!song->isPlaying())
                        song->restartPlaying();
                }
                median[strip ? 1 : 0] = percentile(round, 0.5);
            }
            off.push_back(median[0]);
            on.push_back(median[1]);
            ratios.push_back(median[0] > 0 ? median[1] / median[0] : 0);
        }
        state.SetIterationTime(pacer.clock().nsecsElapsed() * 1e-9);
    }
    state.counters["off_frame_cpu_median_ms"] = percentile(off, 0.5) * 1e3;
    state.counters["on_frame_cpu_median_ms"] = percentile(on, 0.5) * 1e3;
    state.counters["on_off_ratio_median"] = percentile(ratios, 0.5);
    state.counters["on_off_ratio_p10"] = percentile(ratios, 0.1);
    state.counters["on_off_ratio_p90"] = percentile(ratios, 0.9);
    state.counters["rounds"] = static_cast<double>(ratios.size());
}

// The view as the program runs it, its own timer driving: when each tick comes.
class ScheduleView : public CGLView
{
public:
    using CGLView::CGLView;
    std::vector<qint64> ticks; // nanoseconds of a monotonic clock
    QElapsedTimer clock;

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (clock.isValid())
            ticks.push_back(clock.nsecsElapsed());
        CGLView::timerEvent(event);
    }
};

void BM_TickSchedule(benchmark::State &state)
{
    ShownView<ScheduleView> shown(1024, 457);
    ScheduleView &view = shown.view;
    CSong *song = shown.song;
    if (!shown.show()) {
        state.SkipWithError("the view was never shown (no display?)");
        return;
    }
    song->openSong(shown.dense.path);
    song->chooseMode(MODE_LISTEN);
    song->setPlaying(true);
    QTest::qWait(600);
    view.ticks.reserve(4000);
    view.clock.start();
    for (auto _ : state) {
        QTest::qWait(24000); // about 2000 ticks
        state.SetIterationTime(24);
    }
    // Each tick's lateness against the 12 ms schedule, measured from the earliest tick
    // (the schedule's phase is unknown; Qt keeps a precise timer on its schedule).
    std::vector<double> late;
    double earliest = 0;
    for (size_t i = 0; i < view.ticks.size(); ++i) {
        late.push_back((view.ticks[i] - view.ticks[0]) * 1e-6 - 12.0 * static_cast<double>(i));
        earliest = std::min(earliest, late.back());
    }
    for (double &l : late)
        l -= earliest;
    state.counters["ticks"] = static_cast<double>(view.ticks.size());
    state.counters["late_median_ms"] = percentile(late, 0.5);
    state.counters["late_p99_ms"] = percentile(late, 0.99);
    state.counters["late_max_ms"] = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
}

BENCHMARK(BM_TickSchedule)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Frame)
    ->ArgsProduct({{0, 1}, {MODE_LISTEN, MODE_PLAY_ALONG}})
    ->ArgNames({"strip", "mode"})
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FrameStripAB)
    ->ArgsProduct({{MODE_LISTEN, MODE_PLAY_ALONG}, {0, 1}})
    ->ArgNames({"mode", "optimise"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
