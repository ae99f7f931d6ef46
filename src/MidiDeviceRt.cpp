// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiDeviceRt.h"

#include "Log.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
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
};

// Received messages on their way from RtMidi's callback (its own thread, or the JACK
// server's process thread) to the user-interface thread. One producer, one consumer;
// the callback copies plain bytes, takes no lock, allocates nothing and only writes the
// event descriptor, which never blocks.
class CMidiInputQueue
{
public:
    explicit CMidiInputQueue(int wakeDescriptor) : m_wakeDescriptor(wakeDescriptor) {}

    static void received(double, std::vector<unsigned char> *bytes, void *queue)
    {
        static_cast<CMidiInputQueue *>(queue)->push(bytes->data(), bytes->size());
    }

    // False, and the message is dropped, when the queue is full.
    bool push(const unsigned char *bytes, size_t count)
    {
        const unsigned head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) >= MIDI_INPUT_QUEUE_SIZE) {
            m_dropped.store(true, std::memory_order_relaxed);
            return false;
        }
        Slot &slot = m_slots[head % MIDI_INPUT_QUEUE_SIZE];
        slot.length = static_cast<unsigned char>(count < sizeof slot.bytes ? count : sizeof slot.bytes);
        std::memcpy(slot.bytes, bytes, slot.length);
        m_head.store(head + 1, std::memory_order_release);
        if (m_wakeDescriptor >= 0) {
            const uint64_t one = 1;
            // Fails only when the counter is full, and then a wake-up is pending anyway.
            [[maybe_unused]] const ssize_t written = write(m_wakeDescriptor, &one, sizeof one);
        }
        return true;
    }

    // Copies the oldest message into `bytes` (room for 8) and returns its length; 0 when
    // the queue is empty.
    int pop(unsigned char *bytes)
    {
        const unsigned tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return 0;
        const Slot &slot = m_slots[tail % MIDI_INPUT_QUEUE_SIZE];
        const int length = slot.length;
        std::memcpy(bytes, slot.bytes, slot.length);
        m_tail.store(tail + 1, std::memory_order_release);
        return length;
    }

    // Whether messages were dropped since the last call.
    bool takeDropped() { return m_dropped.exchange(false, std::memory_order_relaxed); }

private:
    struct Slot
    {
        unsigned char length;
        unsigned char bytes[8]; // messages longer than this are system-exclusive, which is ignored
    };

    const int m_wakeDescriptor;
    Slot m_slots[MIDI_INPUT_QUEUE_SIZE];
    std::atomic<unsigned> m_head{0}; // written by the callback
    std::atomic<unsigned> m_tail{0}; // written by the user-interface thread
    std::atomic<bool> m_dropped{false};
};

// Hands queued bytes to a JACK output client on a thread of its own, so that RtMidi's
// unbounded wait for room in its buffer never holds up the user-interface thread. One
// producer (the user-interface thread) and one consumer (this thread).
class CMidiOutputThread
{
public:
    explicit CMidiOutputThread(RtMidiOut *midiOut)
        : m_midiOut(midiOut), m_thread(&CMidiOutputThread::run, this)
    {}

    // False when the queue is full: the server has stopped taking messages.
    bool push(const unsigned char *bytes, int count)
    {
        const unsigned head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) >= MIDI_OUTPUT_QUEUE_SIZE)
            return false;
        Slot &slot = m_slots[head % MIDI_OUTPUT_QUEUE_SIZE];
        std::memcpy(slot.bytes, bytes, static_cast<size_t>(count));
        slot.length = count;
        m_head.store(head + 1, std::memory_order_release);
        {
            // Taken only so that the wake-up cannot fall between the thread's check and its wait.
            std::lock_guard<std::mutex> lock(m_mutex);
        }
        m_wake.notify_one();
        return true;
    }

    // Waits until every queued message has been handed to RtMidi, so that the client may
    // be used again on this thread. False when that takes longer than timeoutMs.
    bool waitUntilIdle(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_tail.load(std::memory_order_acquire) != m_head.load(std::memory_order_relaxed)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Ends the thread. False when it is stuck inside RtMidi: it is then left running,
    // detached, and neither this object nor the client may ever be deleted.
    bool finish(int timeoutMs)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_finished.load(std::memory_order_acquire)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                m_thread.detach();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_thread.join();
        return true;
    }

private:
    struct Slot
    {
        int length;
        unsigned char bytes[SYSEX_BUFFER_SIZE];
    };

    void run()
    {
        for (;;) {
            const unsigned tail = m_tail.load(std::memory_order_relaxed);
            if (tail == m_head.load(std::memory_order_acquire)) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(
                    lock, [this, tail] { return m_stop || m_head.load(std::memory_order_acquire) != tail; });
                if (m_stop && m_head.load(std::memory_order_acquire) == tail)
                    break;
                continue;
            }
            const Slot &slot = m_slots[tail % MIDI_OUTPUT_QUEUE_SIZE];
            try {
                m_midiOut->sendMessage(slot.bytes, static_cast<size_t>(slot.length));
            } catch (const RtMidiError &) {
                // With the error callback set RtMidi reports instead of throwing.
            }
            m_tail.store(tail + 1, std::memory_order_release);
        }
        m_finished.store(true, std::memory_order_release);
    }

    RtMidiOut *m_midiOut;
    Slot m_slots[MIDI_OUTPUT_QUEUE_SIZE];
    std::atomic<unsigned> m_head{0}; // written by the user-interface thread
    std::atomic<unsigned> m_tail{0}; // written by this thread, after the message is sent
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false; // guarded by m_mutex
    std::atomic<bool> m_finished{false};
    std::thread m_thread; // last: starts once everything above is built
};

CMidiDeviceRt::CMidiDeviceRt()
{
    m_inputBytes.reserve(64); // short messages only: refilled without allocating
    m_wakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeDescriptor < 0)
        logWarn("MIDI input is read on the frame timer only (no event descriptor: %s)", std::strerror(errno));
    m_inputQueue = new CMidiInputQueue(m_wakeDescriptor);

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
    deleteClients();
    delete m_inputQueue;
    if (m_wakeDescriptor >= 0)
        close(m_wakeDescriptor);
}

bool CMidiDeviceRt::createClients(int api, std::string *reason)
{
    // Before the error callback is set RtMidi writes its warnings to std::cerr. JACK's
    // clients are built even when no server runs, and only warn: that counts as failure.
    std::ostringstream warnings;
    std::streambuf *const standardError = std::cerr.rdbuf(warnings.rdbuf());
    reason->clear();
    try {
        m_midiOut = new RtMidiOut(static_cast<RtMidi::Api>(api), "RtMidi Output Client");
        m_midiOut->setErrorCallback(&CRtMidiErrorHandler::report, this);
        m_midiIn = new RtMidiIn(static_cast<RtMidi::Api>(api), "RtMidi Input Client", MIDI_INPUT_QUEUE_SIZE);
        m_midiIn->setErrorCallback(&CRtMidiErrorHandler::report, this);
        m_midiIn->setCallback(&CMidiInputQueue::received, m_inputQueue);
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
        startJackWatch();
    return true;
}

void CMidiDeviceRt::startJackWatch()
{
    stopJackWatch();
    m_jackGone.store(false);
    jack_client_t *watch = jack_client_open("Keyvane", JackNoStartServer, nullptr);
    if (!watch)
        return;
    jack_on_shutdown(watch, &CMidiDeviceRt::jackShutdown, this);
    if (jack_activate(watch) != 0) {
        jack_client_close(watch);
        return;
    }
    m_jackWatch = watch;
}

void CMidiDeviceRt::stopJackWatch()
{
    if (!m_jackWatch)
        return;
    auto *watch = static_cast<jack_client_t *>(m_jackWatch);
    m_jackWatch = nullptr;
    jack_client_close(watch);
}

void CMidiDeviceRt::jackShutdown(void *device)
{
    static_cast<CMidiDeviceRt *>(device)->m_jackGone.store(true);
}

bool CMidiDeviceRt::findMidiSystem()
{
    if (m_hasMidiSystem)
        return true;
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
    stopJackWatch();
    if (m_outputThread && !m_outputThread->finish(1000)) {
        // Stuck in RtMidi for good (the JACK server is gone): the thread still uses the
        // client, so both are left as they are.
        logError("The MIDI output does not respond; it is left open");
        m_midiOut = nullptr;
    } else {
        delete m_outputThread;
    }
    m_outputThread = nullptr;
    // Each client closes its own open port.
    delete m_midiOut;
    m_midiOut = nullptr;
    delete m_midiIn;
    m_midiIn = nullptr;
}

bool CMidiDeviceRt::outputIsIdle()
{
    return !m_outputThread || m_outputThread->waitUntilIdle(500);
}

RtMidi *CMidiDeviceRt::client(int direction) const
{
    if (direction == MIDI_DIRECTION_INPUT)
        return m_midiIn;
    if (direction == MIDI_DIRECTION_OUTPUT)
        return m_midiOut;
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
    if (m_openPort[MIDI_DIRECTION_INPUT] < 0)
        return 0;
    if (m_inputQueue->takeDropped())
        logWarn("MIDI input came faster than it was read; messages were dropped");
    unsigned char bytes[8];
    const int count = m_inputQueue->pop(bytes);
    m_inputBytes.assign(bytes, bytes + count);
    return count;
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
                m_outputThread = new CMidiOutputThread(m_midiOut);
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
    const int goneBit[2] = {PORT_INPUT_GONE, PORT_OUTPUT_GONE};
    const int backBit[2] = {PORT_INPUT_BACK, PORT_OUTPUT_BACK};
    int bits = 0;
    if (m_jackGone.load() && m_hasMidiSystem) {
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
        deleteClients();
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
