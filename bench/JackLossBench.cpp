// SPDX-License-Identifier: GPL-3.0-or-later
// The user-interface thread while the JACK server dies: the device with an input and an
// output open on a private server, its ports watched once a second as the song does,
// and a ping every 20 ms as the window's timers would run. The server is killed, and
// after three seconds started again. Counters: the longest gap between two pings (20 ms
// when nothing holds the thread up; beyond that, the stall a pianist would see), the
// longest single watchPorts(), and the seconds until both ports were open again, and in
// how many of the runs they were. Needs jackd; run under the JACK lock.
#include "JackServer.h"
#include "MidiDeviceBase.h"
#include "MidiDeviceRt.h"

#include <rtmidi/RtMidi.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct CPeers
{
    std::unique_ptr<RtMidiOut> keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "kvloss-keys");
    std::unique_ptr<RtMidiIn> sound = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "kvloss-sound");
    CPeers()
    {
        keys->openVirtualPort("out");
        sound->openVirtualPort("in");
    }
};

// Runs the 20 ms pings and the 1 s watch for ms, or until done(bits) says so.
template <typename Done>
void runFor(CMidiDeviceRt &device, int ms, double *stallMs, double *watchMs, Done done)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    auto last = Clock::now();
    auto nextWatch = last;
    while (Clock::now() < end) {
        std::this_thread::sleep_until(last + std::chrono::milliseconds(20));
        const auto now = Clock::now();
        *stallMs = std::max(*stallMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (now >= nextWatch) {
            nextWatch = now + std::chrono::seconds(1);
            const int bits = device.watchPorts();
            const auto after = Clock::now();
            *watchMs = std::max(*watchMs, std::chrono::duration<double, std::milli>(after - now).count());
            if (done(bits))
                return;
        }
    }
}

void BM_ServerLoss(benchmark::State &state)
{
    CJackServer server("bench", 256);
    double stall = 0;
    double watch = 0;
    double reconnect = 0;
    int back = 0;
    for (auto _ : state) {
        if (!server.start()) {
            state.SkipWithError(server.error().c_str());
            return;
        }
        auto peers = std::make_unique<CPeers>();
        auto owned = std::make_unique<CMidiDeviceRt>();
        CMidiDeviceRt &device = *owned;
        if (!device.openPortByName(0, "kvloss-keys:out") || !device.openPortByName(1, "kvloss-sound:in")) {
            state.SkipWithError("the device does not find the ports");
            return;
        }
        double quiet = 0;
        double quietWatch = 0;
        runFor(device, 1500, &quiet, &quietWatch, [](int) { return false; });

        server.kill();
        runFor(device, 3000, &stall, &watch, [](int) { return false; });
        // The peers are not the window's: a dead server's clients can take for ever to
        // close, so they are left as they are.
        (void)peers.release();

        if (!server.start()) {
            state.SkipWithError(server.error().c_str());
            return;
        }
        peers = std::make_unique<CPeers>();
        const auto restarted = Clock::now();
        int opened = 0;
        runFor(device, 10000, &stall, &watch, [&](int bits) {
            opened |= bits & (PORT_INPUT_BACK | PORT_OUTPUT_BACK);
            return opened == (PORT_INPUT_BACK | PORT_OUTPUT_BACK);
        });
        if (opened == (PORT_INPUT_BACK | PORT_OUTPUT_BACK)) {
            back++;
            reconnect = std::max(reconnect, std::chrono::duration<double>(Clock::now() - restarted).count());
        }
        owned.reset();
        peers.reset();
        server.stop();
    }
    state.counters["longestGapMs"] = stall;
    state.counters["longestWatchMs"] = watch;
    state.counters["reconnectS"] = reconnect;
    state.counters["reconnected"] = back;
}

} // namespace

BENCHMARK(BM_ServerLoss)->Iterations(5)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
