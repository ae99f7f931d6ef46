// SPDX-License-Identifier: GPL-3.0-or-later
// Key to echo through the real program: the keyvane executable runs with a private JACK
// dummy server (synchronous, as the program rig's) and its window on the display, playing
// a song; a timed peer plays notes into its input at random moments and records the echo
// of each at its output, both in server frames. Arguments: the server's period (frames at
// 48 kHz) and whether a CPU load runs beside it (threads that spin, one per two cores).
// Counters: median, 99th percentile and maximum in milliseconds, the notes sent, the
// notes lost (no echo within 200 ms), of those the ones lost about when the server found
// a client late (lost_in_xrun), and the xruns the peer heard of while the notes were
// played. stall:17 runs the program with KEYVANE_FRAME_STALL_MS=17. dense:1 plays the
// dense two-hand song (as FrameBench's) in "Play Along" with the piano strip shown, so
// that frames are drawn all the time and the strip changes with the music. Run under a
// display, e.g.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/KeyToEchoBench
// BM_StoppedProgram: the CPU the program uses standing still, stopped with a song open
// and nothing played, over ten seconds, in percent of one core (all its threads).
// BM_ProgramWithSynth: the memory of the program playing a piano song of the demo
// songbook through the built-in synthesizer (its JACK audio output; synth:0 through the
// peer instead), in MB: resident after ten seconds of playing, and the peak. Beside them,
// from /proc/PID/smaps at the same moment: jack_shm_mb, the JACK server's shared segment
// that every JACK client maps and locks whole (its size is the server's port table, not
// the program's); resident_without_jack_mb, the resident memory less that segment;
// pss_mb, the proportional share (shared pages divided among the processes mapping them);
// gl_driver_mb, the resident part of Mesa's software renderer (LLVM and the driver);
// anonymous_mb, the heap and other private memory.
// KEYVANE_BENCH_PROGRAM names another executable to measure (an older build).
#include "ProgramRig.h"
#include "SmfBuilder.h"
#include "DenseSong.h"
#include "Percentile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// KEYVANE_BENCH_NOTES overrides it for a quick look.
int noteCount()
{
    const char *notes = std::getenv("KEYVANE_BENCH_NOTES");
    return notes ? std::atoi(notes) : 2000;
}

void writeSong(const QString &path)
{
    const int ppqn = 96;
    SmfBuilder smf(ppqn);
    smf.addTrack().trackName(0, "Echo Study").tempo(0, 500000).timeSignature(0, 4, 2).endOfTrack();
    for (int channel : {0, 1, 4}) {
        SmfTrackBuilder &part = smf.addTrack();
        for (int i = 0; i < 4 * 120; ++i) {
            const int note = 48 + (i * 5 + channel) % 24;
            part.noteOn(0, channel, note, 70).noteOff(ppqn, channel, note);
        }
        part.endOfTrack();
    }
    smf.writeTo(path);
}

void BM_KeyToEcho(benchmark::State &state)
{
    const int period = static_cast<int>(state.range(0));
    const bool loaded = state.range(1) != 0;
    const int stall = static_cast<int>(state.range(2));
    const bool dense = state.range(3) != 0;
    CProgramRig rig(period, "bench");
    // The program inherits it: every frame then blocks as long after its swap.
    if (stall > 0)
        qputenv("KEYVANE_FRAME_STALL_MS", QByteArray::number(stall));
    else
        qunsetenv("KEYVANE_FRAME_STALL_MS");
    if (dense)
        writeDenseSong(rig.songPath());
    else
        writeSong(rig.songPath());
    const char *program = std::getenv("KEYVANE_BENCH_PROGRAM");
    const bool started = rig.start({}, program ? QString::fromLocal8Bit(program) : QString());
    qunsetenv("KEYVANE_FRAME_STALL_MS");
    if (!started) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    if (dense) {
        // The side panel's "Play Along" in the window's fixed layout; a second click leaves it.
        QThread::msleep(1000);
        rig.click(28, 187);
        QThread::msleep(600);
        rig.click(28, 187);
        QThread::msleep(600);
    }
    rig.key("space"); // the song plays: frames are drawn while the notes come
    QThread::msleep(500);

    std::atomic<bool> stopLoad{false};
    std::vector<std::thread> load;
    if (loaded) {
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency() / 2);
        for (unsigned i = 0; i < threads; ++i)
            load.emplace_back([&stopLoad] {
                volatile unsigned long spin = 0;
                while (!stopLoad.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }

    std::mt19937 random(period * 2 + loaded);
    std::uniform_int_distribution<int> gap(3000, 25000); // microseconds between notes
    CMidiPeer &peer = rig.peer();
    const int notes = noteCount();
    for (auto _ : state) {
        for (int i = 0; i < notes; ++i) {
            const int note = 30 + (i / 2) % 60;
            char hex[16];
            std::snprintf(hex, sizeof hex, "%s %02x %s", i % 2 ? "80" : "90", note, i % 2 ? "00" : "5a");
            peer.send(0, hex);
            QThread::usleep(static_cast<unsigned long>(gap(random)));
        }
        peer.waitForSent(static_cast<size_t>(notes), 10000);
        QThread::msleep(500);
        state.SetIterationTime(1);
    }
    stopLoad.store(true);
    for (std::thread &t : load)
        t.join();
    const std::vector<CPeerMessage> received = peer.waitForReceived(0, 0);
    const std::vector<CPeerMessage> &sent = peer.sent();

    // Each key's echo: the first message after it of the same kind and note.
    std::vector<double> ms;
    int lost = 0, lostInXrun = 0;
    size_t from = 0;
    for (const CPeerMessage &key : sent) {
        const unsigned kind = std::stoul(key.hex.substr(0, 2), nullptr, 16) & 0xF0;
        const std::string note = key.hex.substr(3, 2);
        bool found = false;
        for (size_t i = from; i < received.size(); ++i) {
            const CPeerMessage &echo = received[i];
            if (echo.frame < key.frame)
                continue;
            if (echo.frame > key.frame + 200 * CProgramRig::FRAMES_PER_MS)
                break;
            const unsigned echoKind = std::stoul(echo.hex.substr(0, 2), nullptr, 16) & 0xF0;
            const bool off = echoKind == 0x80 || (echoKind == 0x90 && echo.hex.substr(6, 2) == "00");
            if (echo.hex.substr(3, 2) == note && (kind == 0x80) == off &&
                (echoKind == 0x80 || echoKind == 0x90)) {
                ms.push_back((echo.frame - key.frame) / CProgramRig::FRAMES_PER_MS);
                found = true;
                break;
            }
        }
        if (!found) {
            ++lost;
            // A client late for its period (an xrun) may miss what its ports carried then:
            // the server's loss, not the program's, on a server without realtime threads.
            bool inXrun = false;
            for (long long xrun : peer.xruns())
                inXrun = inXrun || (xrun >= key.frame - 4 * period &&
                                    xrun <= key.frame + 20 * CProgramRig::FRAMES_PER_MS);
            lostInXrun += inXrun ? 1 : 0;
            // What came back around it tells a lost echo from a late one.
            std::fprintf(stderr, "lost: %s at frame %lld%s\n", key.hex.c_str(),
                         static_cast<long long>(key.frame), inXrun ? " (in an xrun)" : "");
            for (const CPeerMessage &echo : received)
                if (echo.frame >= key.frame - 4800 && echo.frame <= key.frame + 48000 &&
                    echo.hex.substr(3, 2) == note)
                    std::fprintf(stderr, "  %+lld frames: %s\n",
                                 static_cast<long long>(echo.frame - key.frame), echo.hex.c_str());
        }
        while (from < received.size() && received[from].frame < key.frame - 48000)
            ++from;
    }
    rig.key("ctrl+q");
    rig.waitForExit(10000);
    rig.stop();
    state.counters["notes"] = static_cast<double>(sent.size());
    state.counters["lost"] = lost;
    state.counters["lost_in_xrun"] = lostInXrun;
    state.counters["xruns"] =
        static_cast<double>(std::count_if(peer.xruns().begin(), peer.xruns().end(), [&sent](long long xrun) {
            return !sent.empty() && xrun >= sent.front().frame;
        }));
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["period_ms"] = period / CProgramRig::FRAMES_PER_MS;
}

// utime + stime of a process, in seconds.
double processCpu(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_StoppedProgram(benchmark::State &state)
{
    CProgramRig rig(256, "bench");
    writeSong(rig.songPath());
    const char *program = std::getenv("KEYVANE_BENCH_PROGRAM");
    if (!rig.start({}, program ? QString::fromLocal8Bit(program) : QString())) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    QThread::msleep(2000); // what the start and the probe notes drew is done with
    double percent = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double before = processCpu(rig.programPid());
        QThread::msleep(10000);
        const double used = processCpu(rig.programPid()) - before;
        percent = used / (clock.elapsed() / 1000.0) * 100.0;
        state.SetIterationTime(clock.elapsed() / 1000.0);
    }
    rig.key("ctrl+q");
    rig.waitForExit(10000);
    rig.stop();
    state.counters["cpu_percent_of_a_core"] = percent;
}

// A field of /proc/PID/status in kB ("VmRSS"), in MB.
double statusMegabytes(qint64 pid, const char *field)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(static_cast<int>(std::strlen(field)) + 1).trimmed().split(' ')[0].toDouble() /
                   1024.0;
    return 0;
}

// The program's resident memory by kind of mapping, in MB, from /proc/PID/smaps.
struct CMappedMemory
{
    double jackShared = 0;
    double glDriver = 0;
    double anonymous = 0;
    double proportional = 0;
};

CMappedMemory mappedMemory(qint64 pid)
{
    CMappedMemory memory;
    QFile smaps(QString("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return memory;
    QByteArray mapping;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.indexOf(' ') < colon) { // a mapping's first line: range, ..., path
            const QList<QByteArray> fields = line.simplified().split(' ');
            mapping = fields.size() >= 6 ? fields[5] : QByteArray();
            continue;
        }
        const QByteArray key = line.left(colon);
        const double mb = line.mid(colon + 1).trimmed().split(' ')[0].toDouble() / 1024.0;
        if (key == "Rss") {
            if (mapping.startsWith("/dev/shm/jack"))
                memory.jackShared += mb;
            else if (mapping.contains("libLLVM") || mapping.contains("_dri.so") ||
                     mapping.contains("libgallium"))
                memory.glDriver += mb;
        } else if (key == "Pss") {
            memory.proportional += mb;
        } else if (key == "Anonymous") {
            memory.anonymous += mb;
        }
    }
    return memory;
}

void BM_ProgramWithSynth(benchmark::State &state)
{
    CProgramRig rig(256, "bench");
    if (!QFile::copy(KEYVANE_SOURCE_DIR "/music/Classics/F\u00fcr Elise.mid", rig.songPath())) {
        state.SkipWithError("no demo song");
        return;
    }
    const char *program = std::getenv("KEYVANE_BENCH_PROGRAM");
    std::map<QString, QVariant> settings;
    if (state.range(0))
        settings["midi/output"] = "Keyvane Synthesizer";
    if (!rig.start(settings, program ? QString::fromLocal8Bit(program) : QString())) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    rig.key("space");
    double resident = 0;
    CMappedMemory mapped;
    for (auto _ : state) {
        QThread::msleep(10000);
        resident = statusMegabytes(rig.programPid(), "VmRSS");
        mapped = mappedMemory(rig.programPid());
        state.SetIterationTime(10);
    }
    const double peak = statusMegabytes(rig.programPid(), "VmHWM");
    rig.key("ctrl+q");
    rig.waitForExit(10000);
    rig.stop();
    state.counters["resident_mb"] = resident;
    state.counters["peak_mb"] = peak;
    state.counters["jack_shm_mb"] = mapped.jackShared;
    state.counters["resident_without_jack_mb"] = resident - mapped.jackShared;
    state.counters["pss_mb"] = mapped.proportional;
    state.counters["gl_driver_mb"] = mapped.glDriver;
    state.counters["anonymous_mb"] = mapped.anonymous;
}

BENCHMARK(BM_ProgramWithSynth)
    ->ArgName("synth")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_StoppedProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_KeyToEcho)
    ->ArgsProduct({{64, 256}, {0, 1}, {0}, {0}})
    ->Args({64, 0, 17, 0}) // as behind a swap that waits for a 60 Hz display
    ->Args({64, 0, 0, 1})  // the dense song in "Play Along", the strip changing
    ->Args({64, 0, 17, 1})
    ->ArgNames({"period", "load", "stall", "dense"})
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
