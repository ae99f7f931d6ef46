// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiDeviceRt.h"

#include "Log.h"

#include <rtmidi/RtMidi.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

const char *const PORT_NAME = "RtMidi"; // our own port, where the MIDI system names one

std::string trimmed(const std::string &text)
{
    const char *space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

const char *directionName(int direction)
{
    return direction == MIDI_DIRECTION_INPUT ? "input" : "output";
}

} // namespace

// RtMidi reports failures after construction through this callback instead of throwing.
class CRtMidiErrorHandler
{
public:
    static void report(RtMidiError::Type type, const std::string &text, void *device)
    {
        if (type == RtMidiError::DEBUG_WARNING)
            return;
        static_cast<CMidiDeviceRt *>(device)->libraryError(type == RtMidiError::WARNING, trimmed(text));
    }
    // For clients that no longer belong to a device: without a callback RtMidi would throw.
    static void ignore(RtMidiError::Type, const std::string &, void *) {}
};

CMidiDeviceRt::CMidiDeviceRt()
{
    m_inputBytes.reserve(64); // short messages only: refilled without allocating

    std::string defaultReason;
    if (createClients(RtMidi::UNSPECIFIED, &defaultReason)) {
        m_hasMidiSystem = true;
        return;
    }
    std::string jackReason;
    if (createClients(RtMidi::UNIX_JACK, &jackReason)) {
        m_hasMidiSystem = true;
        logWarn("MIDI through JACK; the default MIDI system is not available (%s)", defaultReason.c_str());
        return;
    }
    logWarn("No MIDI system is available (%s; %s)", defaultReason.c_str(), jackReason.c_str());
    m_lastSearch = std::chrono::steady_clock::now();
}

CMidiDeviceRt::~CMidiDeviceRt()
{
    // The clients first: the input callback fills the queue until its client is gone.
    deleteClients();
}

void CMidiDeviceRt::received(double, std::vector<unsigned char> *bytes, void *device)
{
    static_cast<CMidiDeviceRt *>(device)->receive(bytes->data(), bytes->size(), echoClockNow());
}

// The callback's thread: copies, one look at the snapshot, a queued echo and two eventfd
// writes; never a lock, an allocation or a wait.
void CMidiDeviceRt::receive(const unsigned char *bytes, std::size_t count, std::int64_t now)
{
    const int length = count < MIDI_INPUT_MESSAGE_BYTES ? static_cast<int>(count) : MIDI_INPUT_MESSAGE_BYTES;
    // Announced before the output is looked at: setEchoOutput waits for it to pass.
    m_echoBusy.store(true, std::memory_order_seq_cst);
    CMidiOutputThread *output = m_echoOutput.load(std::memory_order_seq_cst);
    CEchoVerdict verdict;
    bool judged = false;
    if (output) {
        const CEchoSnapshot &snapshot = m_snapshots.latest();
        unsigned char echo[3];
        if (snapshot.generation != 0 && m_echoJudge.judge(snapshot, bytes, length, now, &verdict, echo))
            judged = verdict.channel < 0 || output->pushEcho(echo);
    }
    if (!judged)
        m_echoJudge.leave(bytes, length);
    m_echoBusy.store(false, std::memory_order_release);
    m_inputQueue.push(bytes, count, judged ? &verdict : nullptr);
}

void CMidiDeviceRt::setEchoOutput(CMidiOutputThread *output)
{
    m_echoOutput.store(output, std::memory_order_seq_cst);
    while (m_echoBusy.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

void CMidiDeviceRt::refreshEcho()
{
    const bool open = m_openPort[MIDI_DIRECTION_INPUT] >= 0 && m_openPort[MIDI_DIRECTION_OUTPUT] >= 0;
    CMidiOutputThread *output = m_echoRoute && open ? m_outputThread.get() : nullptr;
    if (output != m_echoOutput.load(std::memory_order_relaxed))
        setEchoOutput(output);
}

void CMidiDeviceRt::setEchoRoute(bool route)
{
    m_echoRoute = route;
    refreshEcho();
}

bool CMidiDeviceRt::createClients(int api, std::string *reason)
{
    // Before the error callback is set RtMidi writes its warnings to std::cerr. JACK's
    // clients are built even when no server runs, and only warn: that counts as failure.
    std::ostringstream warnings;
    std::streambuf *const standardError = std::cerr.rdbuf(warnings.rdbuf());
    reason->clear();
    try {
        m_midiOut = std::make_unique<RtMidiOut>(static_cast<RtMidi::Api>(api), "RtMidi Output Client");
        m_midiOut->setErrorCallback(&CRtMidiErrorHandler::report, this);
        m_midiIn = std::make_unique<RtMidiIn>(static_cast<RtMidi::Api>(api), "RtMidi Input Client",
                                              MIDI_INPUT_QUEUE_SIZE);
        m_midiIn->setErrorCallback(&CRtMidiErrorHandler::report, this);
        m_midiIn->setCallback(&CMidiDeviceRt::received, this);
    } catch (const RtMidiError &error) {
        *reason = trimmed(error.getMessage());
    }
    std::cerr.rdbuf(standardError);

    if (reason->empty()) {
        const std::string text = trimmed(warnings.str());
        *reason = text.substr(0, text.find('\n'));
    }
    if (!reason->empty()) {
        // Unused clients without a server would also leak a buffer at every listing.
        deleteClients();
        return false;
    }
    if (m_midiOut->getCurrentApi() == RtMidi::UNIX_JACK)
        m_jackWatch.start();
    return true;
}

bool CMidiDeviceRt::findMidiSystem()
{
    if (m_hasMidiSystem)
        return true;
    // libjack is left to one thing at a time: the old clients are closed first, unless
    // that never ends.
    if (m_retired && !m_retired->load() &&
        std::chrono::steady_clock::now() - m_retiredAt < std::chrono::seconds(5))
        return false;
    // A listing asks several times in a row; building clients costs a few milliseconds.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastSearch < std::chrono::milliseconds(500))
        return false;
    m_lastSearch = now;
    std::string reason;
    if (!createClients(RtMidi::UNIX_JACK, &reason))
        return false;
    m_hasMidiSystem = true;
    logWarn("MIDI through JACK: a JACK server answers now");
    return true;
}

void CMidiDeviceRt::deleteClients()
{
    setEchoOutput(nullptr);
    m_jackWatch.stop();
    if (m_outputThread && !m_outputThread->finish(1000)) {
        // Stuck in RtMidi for good (the JACK server is gone): the thread still uses the
        // client, so both are left as they are, never to be deleted.
        logError("The MIDI output does not respond; it is left open");
        (void)m_outputThread.release();
        (void)m_midiOut.release();
    }
    m_outputThread.reset();
    // Each client closes its own open port.
    m_midiOut.reset();
    m_midiIn.reset();
}

// A server that went away leaves clients that take up to a second each to close, as
// libjack waits for the server: that is done on a thread of its own, so that the window
// goes on drawing and answering. Their callbacks are stopped first, so nothing of theirs
// reaches this device afterwards.
void CMidiDeviceRt::retireClients()
{
    setEchoOutput(nullptr);
    if (m_midiIn) {
        m_midiIn->cancelCallback();
        m_midiIn->setErrorCallback(&CRtMidiErrorHandler::ignore, nullptr);
    }
    if (m_midiOut)
        m_midiOut->setErrorCallback(&CRtMidiErrorHandler::ignore, nullptr);
    auto retired = std::make_shared<std::atomic<bool>>(false);
    m_retired = retired;
    m_retiredAt = std::chrono::steady_clock::now();
    std::thread([watch = m_jackWatch.release(), output = std::move(m_outputThread),
                 out = std::move(m_midiOut), in = std::move(m_midiIn), retired]() mutable {
        CJackWatch::closeClient(watch);
        if (output && !output->finish(1000)) {
            // Stuck in RtMidi for good: the thread still uses the client, so both stay.
            (void)output.release();
            (void)out.release();
        }
        output.reset();
        out.reset();
        in.reset();
        retired->store(true);
    }).detach();
}

bool CMidiDeviceRt::outputIsIdle()
{
    return !m_outputThread || m_outputThread->waitUntilIdle(500);
}

RtMidi *CMidiDeviceRt::client(int direction) const
{
    if (direction == MIDI_DIRECTION_INPUT)
        return m_midiIn.get();
    if (direction == MIDI_DIRECTION_OUTPUT)
        return m_midiOut.get();
    return nullptr;
}

void CMidiDeviceRt::libraryError(bool warning, const std::string &text)
{
    m_libraryReported = true;
    if (text == m_lastReport)
        return;
    m_lastReport = text;
    if (warning)
        logWarn("MIDI: %s", text.c_str());
    else
        logError("MIDI: %s", text.c_str());
}

void CMidiDeviceRt::playMessage(const CMidiMessage &message)
{
    if (m_openPort[MIDI_DIRECTION_OUTPUT] < 0)
        return;
    unsigned char bytes[SYSEX_BUFFER_SIZE];
    const int count = m_encoder.encode(message, bytes);
    if (count <= 0)
        return;
    if (m_outputThread) {
        const bool queued = m_outputThread->push(bytes, count);
        if (!queued && !m_outputBlocked)
            logError("The MIDI output takes no more messages; they are dropped");
        m_outputBlocked = !queued;
        return;
    }
    try {
        m_midiOut->sendMessage(bytes, static_cast<size_t>(count));
    } catch (const RtMidiError &error) {
        libraryError(false, trimmed(error.getMessage()));
    }
}

int CMidiDeviceRt::pollInput()
{
    m_lastJudged = false;
    if (m_openPort[MIDI_DIRECTION_INPUT] < 0)
        return 0;
    if (m_inputQueue.takeDropped())
        logWarn("MIDI input came faster than it was read; messages were dropped");
    unsigned char bytes[MIDI_INPUT_MESSAGE_BYTES];
    const int count = m_inputQueue.pop(bytes, &m_lastJudged, &m_lastVerdict);
    m_inputBytes.assign(bytes, bytes + count);
    return count;
}

bool CMidiDeviceRt::takeInputVerdict(CEchoVerdict *verdict)
{
    if (!m_lastJudged)
        return false;
    *verdict = m_lastVerdict;
    return true;
}

CMidiMessage CMidiDeviceRt::readInput()
{
    const CMidiMessage message = messageFromBytes(m_inputBytes.data(), static_cast<int>(m_inputBytes.size()));
    m_inputBytes.clear();
    return message;
}

CMidiMessage CMidiDeviceRt::messageFromBytes(const unsigned char *bytes, int count)
{
    CMidiMessage message;
    if (count < 3)
        return message; // note on, note off and control change all have two data bytes
    const int channel = bytes[0] & 0x0F;
    switch (bytes[0] & 0xF0) {
    case 0x90:
        if (bytes[2] != 0)
            message.noteOnEvent(0, channel, bytes[1], bytes[2]);
        else
            message.noteOffEvent(0, channel, bytes[1], 0);
        break;
    case 0x80:
        message.noteOffEvent(0, channel, bytes[1], bytes[2]);
        break;
    case 0xB0:
        message.controlChangeEvent(0, channel, bytes[1], bytes[2]);
        break;
    default:
        break;
    }
    return message;
}

std::string CMidiDeviceRt::portNameAt(int direction, int index)
{
    if (index == 0 && !findMidiSystem()) // every listing begins at 0
        return std::string();
    RtMidi *midi = client(direction);
    if (!midi || index < 0)
        return std::string();
    try {
        if (static_cast<unsigned>(index) >= midi->getPortCount())
            return std::string();
        return midi->getPortName(static_cast<unsigned>(index));
    } catch (const RtMidiError &error) {
        libraryError(false, trimmed(error.getMessage()));
        return std::string();
    }
}

namespace {

// The index of the first port named `name` (whole) or beginning with it, with its full
// name; -1 when none is listed. RtMidi's errors go to the caller.
int listedPort(RtMidi *midi, const std::string &name, bool whole, std::string *portName)
{
    const unsigned count = midi->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string listed = midi->getPortName(i);
        if (whole ? listed == name : listed.compare(0, name.size(), name) == 0) {
            if (portName)
                *portName = listed;
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

bool CMidiDeviceRt::openPortByName(int direction, std::string name)
{
    if ((direction != MIDI_DIRECTION_INPUT && direction != MIDI_DIRECTION_OUTPUT) || name.empty())
        return false;
    // No echo goes to a port being closed; the echo comes back with the ports.
    setEchoOutput(nullptr);
    const bool opened = openPort(direction, name);
    refreshEcho();
    return opened;
}

bool CMidiDeviceRt::openPort(int direction, const std::string &name)
{
    // Also without a MIDI system yet: the watch opens the port once one answers.
    m_wanted[direction] = name;
    m_wantedListed[direction] = false;
    if (!findMidiSystem())
        return false;
    RtMidi *midi = client(direction);
    if (!midi)
        return false;
    try {
        std::string portName;
        const int i = listedPort(midi, name, false, &portName);
        if (i >= 0) {
            if (direction == MIDI_DIRECTION_OUTPUT && !outputIsIdle()) {
                logError("The MIDI output does not respond; \"%s\" is not opened", portName.c_str());
                return false;
            }
            if (m_openPort[direction] >= 0)
                midi->closePort();
            m_openPort[direction] = -1;
            m_openName[direction].clear();
            m_wantedListed[direction] = true; // refused now: tried again only once it went away
            // A port that vanished since the listing only gives a warning, and no connection.
            m_libraryReported = false;
            midi->openPort(static_cast<unsigned>(i), PORT_NAME);
            if (m_libraryReported || !midi->isPortOpen()) {
                logError("Could not open the MIDI %s port \"%s\"", directionName(direction),
                         portName.c_str());
                if (midi->isPortOpen())
                    midi->closePort();
                return false;
            }
            m_openPort[direction] = i;
            m_openName[direction] = portName;
            if (direction == MIDI_DIRECTION_OUTPUT && !m_outputThread &&
                m_midiOut->getCurrentApi() == RtMidi::UNIX_JACK)
                m_outputThread = std::make_unique<CMidiOutputThread>(m_midiOut.get());
            return true;
        }
    } catch (const RtMidiError &error) {
        libraryError(false, trimmed(error.getMessage()));
        logError("Could not open a MIDI %s port named \"%s\"", directionName(direction), name.c_str());
    }
    return false;
}

void CMidiDeviceRt::forgetPort(int direction)
{
    if (direction == MIDI_DIRECTION_INPUT || direction == MIDI_DIRECTION_OUTPUT)
        m_wanted[direction].clear();
}

bool CMidiDeviceRt::isListed(int direction, const std::string &name, bool whole)
{
    RtMidi *midi = client(direction);
    if (!midi)
        return false;
    try {
        return listedPort(midi, name, whole, nullptr) >= 0;
    } catch (const RtMidiError &error) {
        libraryError(false, trimmed(error.getMessage()));
    }
    return false;
}

int CMidiDeviceRt::watchPorts()
{
    const int bits = watchPortsOnce();
    if (bits != 0)
        refreshEcho();
    return bits;
}

int CMidiDeviceRt::watchPortsOnce()
{
    const int goneBit[2] = {PORT_INPUT_GONE, PORT_OUTPUT_GONE};
    const int backBit[2] = {PORT_INPUT_BACK, PORT_OUTPUT_BACK};
    int bits = 0;
    if (m_jackWatch.serverGone() && m_hasMidiSystem) {
        logError("The JACK server has gone away; its MIDI ports are looked for until it is back");
        for (int direction : {MIDI_DIRECTION_INPUT, MIDI_DIRECTION_OUTPUT}) {
            if (m_openPort[direction] >= 0) {
                logInfo("The MIDI %s port \"%s\" is gone", directionName(direction),
                        m_openName[direction].c_str());
                bits |= goneBit[direction];
            }
            m_openPort[direction] = -1;
            m_openName[direction].clear();
            m_wantedListed[direction] = false;
        }
        retireClients();
        m_hasMidiSystem = false;
        m_lastSearch = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        return bits;
    }
    if (m_wanted[MIDI_DIRECTION_INPUT].empty() && m_wanted[MIDI_DIRECTION_OUTPUT].empty() &&
        m_openPort[MIDI_DIRECTION_INPUT] < 0 && m_openPort[MIDI_DIRECTION_OUTPUT] < 0)
        return bits;
    if (!findMidiSystem())
        return bits;
    for (int direction : {MIDI_DIRECTION_INPUT, MIDI_DIRECTION_OUTPUT}) {
        RtMidi *midi = client(direction);
        if (m_openPort[direction] >= 0) {
            if (isListed(direction, m_openName[direction], true))
                continue;
            logInfo("The MIDI %s port \"%s\" is gone", directionName(direction),
                    m_openName[direction].c_str());
            setEchoOutput(nullptr);
            if (direction == MIDI_DIRECTION_INPUT || outputIsIdle())
                midi->closePort();
            m_openPort[direction] = -1;
            m_openName[direction].clear();
            m_wantedListed[direction] = false;
            bits |= goneBit[direction];
            continue;
        }
        if (m_wanted[direction].empty())
            continue;
        const bool listed = isListed(direction, m_wanted[direction], false);
        const bool came = listed && !m_wantedListed[direction];
        m_wantedListed[direction] = listed;
        if (!came)
            continue;
        const std::string wanted = m_wanted[direction];
        if (openPortByName(direction, wanted)) {
            logInfo("The MIDI %s port \"%s\" is back", directionName(direction),
                    m_openName[direction].c_str());
            bits |= backBit[direction];
        }
        m_wantedListed[direction] = true;
    }
    return bits;
}
