// SPDX-License-Identifier: GPL-3.0-or-later
// The look at the MIDI ports that the song makes once a second: the device with an input
// and an output open on a private JACK server, among as many other ports as the argument
// says (virtual ports of this process, half of them keyboards, half sound generators).
// Each iteration is one watchPorts() that finds nothing changed.
#include "JackServer.h"
#include "MidiDeviceRt.h"

#include <rtmidi/RtMidi.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void BM_WatchPorts(benchmark::State &state)
{
    CJackServer server("bench", 256);
    if (!server.start()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    {
        // The other clients first, each ready before the next; nothing polls the server.
        std::vector<std::unique_ptr<RtMidiOut>> keyboards;
        std::vector<std::unique_ptr<RtMidiIn>> sounds;
        for (int i = 0; i < state.range(0); ++i) {
            const std::string name = "kvbench-" + std::to_string(i);
            if (i % 2) {
                keyboards.push_back(std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, name));
                keyboards.back()->openVirtualPort("out");
            } else {
                sounds.push_back(std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, name));
                sounds.back()->openVirtualPort("in");
            }
        }
        CMidiDeviceRt device;
        if (!device.openPortByName(0, "kvbench-1:out") || !device.openPortByName(1, "kvbench-0:in")) {
            state.SkipWithError("the device does not find the ports");
            return;
        }
        int changes = 0;
        for (auto _ : state)
            changes += device.watchPorts() != 0;
        state.counters["changes"] = changes;
    }
    server.stop();
}

} // namespace

BENCHMARK(BM_WatchPorts)->Arg(4)->Arg(64)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
