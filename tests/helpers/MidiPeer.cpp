// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI keyboard and sound generator on JACK for the device tests, in a process of its
// own so that a test can kill it while its ports are in use.
//
//   keyvane-midi-peer [--timed] [--keys CLIENT:PORT]... [--sound CLIENT:PORT]...
//
// Each --keys makes a virtual output port (a keyboard), each --sound a virtual input port
// (a sound generator), numbered from 0 per kind in the order given. Commands on standard
// input, one a line: "send K HEX..." plays the bytes out of keys port K; "quit" ends.
// "stall MS" (timed only) makes the next period in which a message reaches a sound port
// wait MS ms (at most 100) before reading it, as a client late for its period.
// Lines on standard output: "ready" once every port exists, "recv S HEX..." for each
// message that reaches sound port S, "error TEXT" for a failure of the MIDI library.
//
// With --timed the ports belong to one plain JACK client (named by the first port's
// client) and every message carries the server's frame time: "send" plays the bytes at
// the start of the next period and answers "sent K FRAME HEX...", and a message that
// reaches sound port S is "recv S FRAME HEX...", its frame being the period's first
// frame plus the message's offset in it. "xrun FRAME" says the server found a client late
// about then: what a late client's ports carried in that period may be lost or doubled.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The most bytes one "send" line of standard input can carry.
const int SEND_LINE_BYTES = 4096 / 3 + 1;

// Reads standard input until "quit" or its end; each "send PORT HH HH ..." line gives the
// port and its bytes, at most `capacity` of them, to `send`; each "stall MS" line gives
// MS to `stall`.
template <typename Send, typename Stall> void readSendCommands(int capacity, Send send, Stall stall)
{
    char line[4096];
    unsigned char bytes[SEND_LINE_BYTES];
    capacity = std::min(capacity, SEND_LINE_BYTES);
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "quit", 4) == 0)
            break;
        if (std::strncmp(line, "stall ", 6) == 0) {
            stall(static_cast<int>(std::strtol(line + 6, nullptr, 10)));
            continue;
        }
        if (std::strncmp(line, "send ", 5) != 0)
            continue;
        char *cursor = line + 5;
        const long port = std::strtol(cursor, &cursor, 10);
        int count = 0;
        for (;;) {
            char *end = nullptr;
            const long value = std::strtol(cursor, &end, 16);
            if (end == cursor || count >= capacity)
                break;
            bytes[count++] = static_cast<unsigned char>(value);
            cursor = end;
        }
        send(port, bytes, count);
    }
}

// One write per line, so lines from the MIDI thread and the main thread never mix.
void writeLine(const std::string &line)
{
    const std::string text = line + "\n";
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0)
        std::_Exit(1);
}

void onError(RtMidiError::Type type, const std::string &text, void *)
{
    if (type != RtMidiError::DEBUG_WARNING)
        writeLine("error " + text);
}

void onMessage(double, std::vector<unsigned char> *bytes, void *port)
{
    char line[16 + 3 * 256];
    int length =
        std::snprintf(line, sizeof line, "recv %d", static_cast<int>(reinterpret_cast<intptr_t>(port)));
    for (size_t i = 0; i < bytes->size() && length < static_cast<int>(sizeof line) - 4; ++i)
        length += std::snprintf(line + length, sizeof line - length, " %02x", (*bytes)[i]);
    line[length++] = '\n';
    if (write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0)
        std::_Exit(1);
}

bool splitName(const char *full, std::string *client, std::string *port)
{
    const char *colon = std::strchr(full, ':');
    if (!colon || colon == full || !colon[1])
        return false;
    client->assign(full, colon);
    port->assign(colon + 1);
    return true;
}

// ---- The timed peer: plain JACK, frame times on every line ----

struct TimedEvent
{
    int kind; // 0 sent, 1 received
    int port;
    jack_nframes_t frame;
    int length;
    unsigned char bytes[16];
};

struct TimedPeer
{
    jack_client_t *client = nullptr;
    std::vector<jack_port_t *> keys;
    std::vector<jack_port_t *> sounds;
    jack_ringbuffer_t *outgoing = nullptr; // main thread -> process callback
    jack_ringbuffer_t *log = nullptr;      // process callback -> printer thread
    std::atomic<bool> stop{false};
    std::atomic<int> stallMs{0}; // the next period that brings a message waits this long
};

int timedProcess(jack_nframes_t frames, void *arg)
{
    auto *peer = static_cast<TimedPeer *>(arg);
    const jack_nframes_t start = jack_last_frame_time(peer->client);
    for (size_t i = 0; i < peer->keys.size(); ++i) {
        void *buffer = jack_port_get_buffer(peer->keys[i], frames);
        jack_midi_clear_buffer(buffer);
    }
    TimedEvent event;
    while (jack_ringbuffer_read_space(peer->outgoing) >= sizeof event) {
        jack_ringbuffer_read(peer->outgoing, reinterpret_cast<char *>(&event), sizeof event);
        if (event.port < 0 || event.port >= static_cast<int>(peer->keys.size()))
            continue;
        void *buffer = jack_port_get_buffer(peer->keys[static_cast<size_t>(event.port)], frames);
        jack_midi_event_write(buffer, 0, event.bytes, static_cast<size_t>(event.length));
        event.kind = 0;
        event.frame = start;
        if (jack_ringbuffer_write_space(peer->log) >= sizeof event)
            jack_ringbuffer_write(peer->log, reinterpret_cast<const char *>(&event), sizeof event);
    }
    // A sound generator late for its period, on purpose: the server's later periods may
    // run meanwhile (an xrun), and what the messages seen now become is what a late client
    // reads.
    if (peer->stallMs.load(std::memory_order_relaxed) > 0) {
        bool arrived = false;
        for (jack_port_t *sound : peer->sounds)
            arrived = arrived || jack_midi_get_event_count(jack_port_get_buffer(sound, frames)) > 0;
        if (arrived)
            std::this_thread::sleep_for(std::chrono::milliseconds(peer->stallMs.exchange(0)));
    }
    for (size_t i = 0; i < peer->sounds.size(); ++i) {
        void *buffer = jack_port_get_buffer(peer->sounds[i], frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t n = 0; n < count; ++n) {
            jack_midi_event_t in;
            if (jack_midi_event_get(&in, buffer, n) != 0)
                continue;
            event.kind = 1;
            event.port = static_cast<int>(i);
            event.frame = start + in.time;
            event.length = static_cast<int>(in.size < sizeof event.bytes ? in.size : sizeof event.bytes);
            std::memcpy(event.bytes, in.buffer, static_cast<size_t>(event.length));
            if (jack_ringbuffer_write_space(peer->log) >= sizeof event)
                jack_ringbuffer_write(peer->log, reinterpret_cast<const char *>(&event), sizeof event);
        }
    }
    return 0;
}

// The notification thread, not the process callback: it may write.
int onXrun(void *arg)
{
    auto *peer = static_cast<TimedPeer *>(arg);
    writeLine("xrun " + std::to_string(jack_frame_time(peer->client)));
    return 0;
}

void printTimedEvents(TimedPeer *peer)
{
    TimedEvent event;
    for (;;) {
        if (jack_ringbuffer_read_space(peer->log) < sizeof event) {
            if (peer->stop.load())
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        jack_ringbuffer_read(peer->log, reinterpret_cast<char *>(&event), sizeof event);
        char line[64 + 3 * sizeof event.bytes];
        int length = std::snprintf(line, sizeof line, "%s %d %u", event.kind == 0 ? "sent" : "recv",
                                   event.port, static_cast<unsigned>(event.frame));
        for (int i = 0; i < event.length; ++i)
            length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " %02x",
                                    event.bytes[i]);
        line[length++] = '\n';
        if (write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0)
            std::_Exit(1);
    }
}

int runTimed(int argc, char **argv)
{
    TimedPeer peer;
    std::vector<std::pair<bool, std::string>> ports; // (keys, port name)
    std::string clientName;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string client, port;
        if (!splitName(argv[i + 1], &client, &port)) {
            writeLine(std::string("error bad port name ") + argv[i + 1]);
            return 2;
        }
        const bool keys = std::strcmp(argv[i], "--keys") == 0;
        if (!keys && std::strcmp(argv[i], "--sound") != 0) {
            writeLine(std::string("error unknown option ") + argv[i]);
            return 2;
        }
        if (clientName.empty())
            clientName = client;
        ports.emplace_back(keys, port);
    }
    jack_status_t status;
    peer.client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!peer.client) {
        writeLine("error no JACK server");
        return 1;
    }
    for (const auto &port : ports) {
        jack_port_t *p = jack_port_register(peer.client, port.second.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                            port.first ? JackPortIsOutput : JackPortIsInput, 0);
        if (!p) {
            writeLine("error cannot register port " + port.second);
            return 1;
        }
        (port.first ? peer.keys : peer.sounds).push_back(p);
    }
    peer.outgoing = jack_ringbuffer_create(4096 * sizeof(TimedEvent));
    peer.log = jack_ringbuffer_create(65536 * sizeof(TimedEvent));
    jack_set_process_callback(peer.client, timedProcess, &peer);
    jack_set_xrun_callback(peer.client, onXrun, &peer);
    if (jack_activate(peer.client) != 0) {
        writeLine("error cannot activate the client");
        return 1;
    }
    std::thread printer(printTimedEvents, &peer);
    writeLine("ready");

    readSendCommands(
        sizeof(TimedEvent::bytes),
        [&](long port, const unsigned char *bytes, int count) {
            TimedEvent event{};
            event.port = static_cast<int>(port);
            std::memcpy(event.bytes, bytes, static_cast<size_t>(count));
            event.length = count;
            if (count > 0 && jack_ringbuffer_write_space(peer.outgoing) >= sizeof event)
                jack_ringbuffer_write(peer.outgoing, reinterpret_cast<const char *>(&event), sizeof event);
        },
        [&](int ms) { peer.stallMs.store(std::max(0, std::min(ms, 100))); });
    jack_deactivate(peer.client);
    peer.stop.store(true);
    printer.join();
    jack_client_close(peer.client);
    jack_ringbuffer_free(peer.outgoing);
    jack_ringbuffer_free(peer.log);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--timed") == 0)
        return runTimed(argc, argv);
    std::vector<RtMidiOut *> keys;
    std::vector<RtMidiIn *> sounds;
    try {
        for (int i = 1; i + 1 < argc; i += 2) {
            std::string client, port;
            if (!splitName(argv[i + 1], &client, &port)) {
                writeLine(std::string("error bad port name ") + argv[i + 1]);
                return 2;
            }
            if (std::strcmp(argv[i], "--keys") == 0) {
                RtMidiOut *out = new RtMidiOut(RtMidi::UNIX_JACK, client);
                out->setErrorCallback(onError);
                out->openVirtualPort(port);
                keys.push_back(out);
            } else if (std::strcmp(argv[i], "--sound") == 0) {
                RtMidiIn *in = new RtMidiIn(RtMidi::UNIX_JACK, client, 4096);
                in->setErrorCallback(onError);
                in->ignoreTypes(false, false, false);
                in->setCallback(onMessage, reinterpret_cast<void *>(static_cast<intptr_t>(sounds.size())));
                in->openVirtualPort(port);
                sounds.push_back(in);
            } else {
                writeLine(std::string("error unknown option ") + argv[i]);
                return 2;
            }
        }
    } catch (const RtMidiError &error) {
        writeLine("error " + error.getMessage());
        return 1;
    }
    writeLine("ready");

    readSendCommands(
        SEND_LINE_BYTES,
        [&](long port, const unsigned char *bytes, int count) {
            if (port >= 0 && port < static_cast<long>(keys.size()) && count > 0)
                keys[static_cast<size_t>(port)]->sendMessage(bytes, static_cast<size_t>(count));
        },
        [](int) {});

    for (RtMidiIn *in : sounds)
        delete in;
    for (RtMidiOut *out : keys)
        delete out;
    return 0;
}
