// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU cost of one timer tick of the song, without drawing: a dense two-hand song on
// all sixteen channels (about 4000 notes a minute) in "Follow you", with a pianist who
// plays every chord as it comes. Reports the median and the 99th percentile of the
// thread CPU time per tick, and the fast-forward to a start bar, which happens in one tick.
// After each tick the score does the work of a frame without drawing (lanes take in what
// the song read ahead), as the view's paint would; that work is not counted in the tick.
#include "Chord.h"
#include "ScoreArea.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "ScoredSongTestRig.h"
#include "TrackList.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Per tick: the steady clock, cheap enough to read around a call of a microsecond. Over
// the whole run: the thread's CPU time, which no other process can inflate.
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// 64 bars of 4/4 at 96 ticks per quarter. The piano part is on channels 3 and 4 (counted
// from 1): a left-hand dyad and a right-hand triad on every eighth. Every other channel
// plays an eighth-note line with a controller sweep; channel 10 plays drums.
void writeDenseSong(SmfBuilder &smf)
{
    SongTimeline conductor;
    conductor.tempo(0, 500000).timeSignature(0, 4, 2);
    SongTimeline piano;
    SongTimeline band;
    for (int chan = 0; chan < 16; chan++) {
        if (chan != 2 && chan != 3 && chan != 9)
            band.program(0, chan, (chan * 7) % 128);
    }
    for (int eighth = 0; eighth < 64 * 8; eighth++) {
        const int tick = 96 + eighth * 48;
        const int step = eighth % 24;
        piano.chord(tick, 2, {36 + step, 43 + step}, 40);
        piano.chord(tick, 3, {60 + step, 64 + step, 67 + step}, 40);
        for (int chan = 0; chan < 16; chan++) {
            if (chan == 2 || chan == 3)
                continue;
            const int note = chan == 9 ? 35 + eighth % 12 : 40 + (chan * 5 + eighth) % 48;
            band.note(tick, chan, note, 44, 70);
            if (eighth % 2 == 0 && chan != 9)
                band.control(tick + 12, chan, 11, 64 + eighth % 64);
        }
    }
    conductor.writeTo(smf.addTrack());
    piano.writeTo(smf.addTrack());
    band.writeTo(smf.addTrack());
}

// Opens the dense song in "Follow you"; the output only counts what it is sent.
CSong &openDenseSong(ScoredSongTestRig &rig)
{
    rig.output().setCountOnly(true);
    SmfBuilder smf(96);
    writeDenseSong(smf);
    rig.open(smf);
    CSong &song = rig.song();
    song.chooseMode(MODE_FOLLOW);
    return song;
}

// A pianist on a MIDI keyboard who plays each wanted chord as soon as the music
// approaches it and lets the previous one go at the same moment; the next tick reads the
// keys from the input and judges them.
class Pianist
{
public:
    explicit Pianist(ScoredSongTestRig &rig) : m_rig(rig) {}

    void play()
    {
        CSong &song = m_rig.song();
        if (song.followState() == 0 || m_played)
            return;
        for (int i = 0; i < m_held.length(); i++)
            m_rig.keyUp(m_held.noteAt(i).pitch);
        m_held = song.wantedChord();
        for (int i = 0; i < m_held.length(); i++)
            m_rig.keyDown(m_held.noteAt(i).pitch);
        m_played = true;
    }
    // Called after the tick that read the keys.
    void heard() { m_played = false; }

private:
    ScoredSongTestRig &m_rig;
    CNoteChord m_held;
    bool m_played = false;
};

void reportPercentiles(benchmark::State &state, std::vector<double> &seconds, const std::string &prefix = "")
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&seconds](double fraction) {
        return seconds[std::min(seconds.size() - 1, static_cast<size_t>(fraction * seconds.size()))] * 1e6;
    };
    state.counters[prefix + "median_us"] = at(0.5);
    state.counters[prefix + "p99_us"] = at(0.99);
    state.counters[prefix + "max_us"] = seconds.back() * 1e6;
}

void BM_SongTickFollowing(benchmark::State &state)
{
    pianistPart().reset();
    ScoredSongTestRig rig;
    CSong &song = openDenseSong(rig);
    song.setPlaying(true);
    Pianist pianist(rig);

    std::vector<double> seconds, frames;
    seconds.reserve(static_cast<size_t>(state.max_iterations));
    frames.reserve(static_cast<size_t>(state.max_iterations));
    int passes = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = threadSeconds();
        const double start = wallSeconds();
        song.tick(12);
        const double used = wallSeconds() - start;
        cpu += threadSeconds() - cpuStart;
        pianist.heard();
        state.SetIterationTime(used);
        seconds.push_back(used);

        const double frameStart = wallSeconds();
        rig.score().drawScrollingSymbols(false);
        frames.push_back(wallSeconds() - frameStart);
        pianist.play();
        if (!song.isPlaying()) {
            passes++;
            song.restartPlaying();
        }
    }
    state.counters["passes"] = passes;
    state.counters["cpu_mean_us"] = cpu / static_cast<double>(seconds.size()) * 1e6;
    state.counters["sentPerTick"] = static_cast<double>(rig.output().count()) / seconds.size();
    reportPercentiles(state, seconds);
    reportPercentiles(state, frames, "frame_");
}
// About 13 minutes of playing, five times through the song.
BENCHMARK(BM_SongTickFollowing)->Iterations(65000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StartBarFastForward(benchmark::State &state)
{
    pianistPart().reset();
    ScoredSongTestRig rig;
    CSong &song = openDenseSong(rig);
    song.setStartBar(40);

    std::vector<double> seconds;
    for (auto _ : state) {
        state.PauseTiming();
        rig.score().drawScrollingSymbols(false);
        song.restartPlaying();
        state.ResumeTiming();
        const double start = wallSeconds();
        song.tick(12);
        const double used = wallSeconds() - start;
        state.SetIterationTime(used);
        seconds.push_back(used);
    }
    state.counters["bar"] = song.barPosition();
    reportPercentiles(state, seconds);
}
BENCHMARK(BM_StartBarFastForward)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Nothing of the user's own settings is read.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
