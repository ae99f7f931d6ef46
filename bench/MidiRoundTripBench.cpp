// SPDX-License-Identifier: GPL-3.0-or-later
// Round trip of a note through real JACK ports: a peer in this process plays it into the
// device's input, the device reads it (pollInput/readInput) and plays it back
// (playMessage) to the peer's sound port. The argument is the server's period in frames
// at 48 kHz; each iteration is one note, timed from the peer's send to its arrival.
// Counters: median and 99th percentile in milliseconds, and notes lost (xruns).
#include "JackServer.h"
#include "MidiDevice.h"

#include <rtmidi/RtMidi.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> s_arrival{0}; // steady_clock ticks of the last note at the sound port

void onSound(double, std::vector<unsigned char> *, void *)
{
    s_arrival.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
}

// Plays `bytes` from the keyboard and returns the round trip in seconds, or a negative
// value when the note does not come back within 100 ms.
double roundTrip(RtMidiOut &keys, CMidiDevice &device, const std::vector<unsigned char> &bytes)
{
    s_arrival.store(0, std::memory_order_relaxed);
    const Clock::time_point sent = Clock::now();
    keys.sendMessage(&bytes);
    const Clock::time_point deadline = sent + std::chrono::milliseconds(100);
    bool played = false;
    while (Clock::now() < deadline) {
        if (!played && device.pollInput() > 0) {
            device.playMessage(device.readInput());
            played = true;
        }
        const long long arrival = s_arrival.load(std::memory_order_acquire);
        if (arrival)
            return std::chrono::duration<double>(Clock::duration(arrival) - sent.time_since_epoch()).count();
        std::this_thread::yield();
    }
    while (device.pollInput() > 0) // a late note must not answer the next one
        device.readInput();
    return -1.0;
}

void BM_MidiRoundTrip(benchmark::State &state)
{
    CJackServer server("bench", static_cast<int>(state.range(0)));
    if (!server.start()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    std::vector<double> times;
    int lost = 0;
    {
        // The peer's clients first, each ready before the next; nothing polls the server.
        RtMidiOut keys(RtMidi::UNIX_JACK, "kvbench-keys");
        keys.openVirtualPort("out");
        RtMidiIn sound(RtMidi::UNIX_JACK, "kvbench-sound");
        sound.setCallback(onSound);
        sound.openVirtualPort("in");
        CMidiDevice device;
        if (!device.openPortByName(0, "kvbench-keys") || !device.openPortByName(1, "kvbench-sound")) {
            state.SkipWithError("the device does not find the peer's ports");
            return;
        }
        // New connections go live at a later period.
        int attempts = 0;
        while (roundTrip(keys, device, {0x90, 0x00, 0x01}) < 0 && ++attempts < 100)
            continue;

        int note = 0;
        for (auto _ : state) {
            const std::vector<unsigned char> bytes = {static_cast<unsigned char>(note % 2 ? 0x80 : 0x90),
                                                      static_cast<unsigned char>(48 + note / 2 % 24), 80};
            ++note;
            const double seconds = roundTrip(keys, device, bytes);
            if (seconds < 0) {
                ++lost;
                state.SetIterationTime(0.1);
                continue;
            }
            times.push_back(seconds);
            state.SetIterationTime(seconds);
        }
    }
    server.stop();
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1000.0;
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)] * 1000.0;
    state.counters["max_ms"] = times.back() * 1000.0;
    state.counters["period_ms"] = static_cast<double>(state.range(0)) * 1000.0 / 48000.0;
    state.counters["lost"] = lost;
}

} // namespace

BENCHMARK(BM_MidiRoundTrip)
    ->Arg(64)
    ->Arg(32)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
