// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI keyboard and sound generator on JACK for the device tests, in a process of its
// own so that a test can kill it while its ports are in use.
//
//   keyvane-midi-peer [--keys CLIENT:PORT]... [--sound CLIENT:PORT]...
//
// Each --keys makes a virtual output port (a keyboard), each --sound a virtual input port
// (a sound generator), numbered from 0 per kind in the order given. Commands on standard
// input, one a line: "send K HEX..." plays the bytes out of keys port K; "quit" ends.
// Lines on standard output: "ready" once every port exists, "recv S HEX..." for each
// message that reaches sound port S, "error TEXT" for a failure of the MIDI library.
#include <rtmidi/RtMidi.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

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

} // namespace

int main(int argc, char **argv)
{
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

    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "quit", 4) == 0)
            break;
        if (std::strncmp(line, "send ", 5) != 0)
            continue;
        char *cursor = line + 5;
        const long port = std::strtol(cursor, &cursor, 10);
        std::vector<unsigned char> bytes;
        for (;;) {
            char *end = nullptr;
            const long value = std::strtol(cursor, &end, 16);
            if (end == cursor)
                break;
            bytes.push_back(static_cast<unsigned char>(value));
            cursor = end;
        }
        if (port >= 0 && port < static_cast<long>(keys.size()) && !bytes.empty())
            keys[static_cast<size_t>(port)]->sendMessage(&bytes);
    }

    for (RtMidiIn *in : sounds)
        delete in;
    for (RtMidiOut *out : keys)
        delete out;
    return 0;
}
