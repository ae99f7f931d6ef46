// SPDX-License-Identifier: GPL-3.0-or-later
#include "MicrophoneInput.h"

#include "Log.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

// Turns microphone sound into MIDI note messages. The capture fills the ring; analyse() pops
// blocks from it on its own thread, runs them through the detector and queues the verdicts;
// pollInput() takes one verdict at a time, which readInput() renders as a note on or off. The
// pitches to listen for travel the other way through a sequence lock. The detector exists only
// while the input is open, and is created and destroyed while no analysis thread runs.
const char *const CMicrophoneInput::PORT_NAME = "Microphone (acoustic piano)";

namespace {

const int ANALYSIS_BLOCK = 512;
const int IDLE_SLEEP_MS = 2; // the ring fills by a JACK period or a read block at a time

} // namespace

CMicrophoneInput::CMicrophoneInput(int wakeDescriptor)
    : m_wakeDescriptor(wakeDescriptor), m_ring(RING_SAMPLES), m_capture(&m_ring)
{
    for (std::atomic<int> &pitch : m_listen)
        pitch.store(0, std::memory_order_relaxed);
}

CMicrophoneInput::~CMicrophoneInput()
{
    close();
}

std::string CMicrophoneInput::portNameAt(int direction, int index)
{
    if (direction != MIDI_DIRECTION_INPUT || index != 0)
        return std::string();
    return PORT_NAME;
}

bool CMicrophoneInput::openPortByName(int direction, std::string name)
{
    // An empty name needs its own check, since strncmp over zero characters reports a match.
    // "Microphone" is accepted as a leading part.
    if (direction != MIDI_DIRECTION_INPUT || name.empty() || name.size() > std::strlen(PORT_NAME) ||
        std::strncmp(PORT_NAME, name.c_str(), name.size()) != 0)
        return false;
    return open();
}

bool CMicrophoneInput::open()
{
    close();
    if (!m_capture.open(m_device)) {
        logError("The microphone cannot be opened (%s)", m_capture.error().c_str());
        return false;
    }
    if (!CNoteDetector::isRateSupported(m_capture.sampleRate())) {
        logError("The microphone's sample rate of %d Hz cannot be heard", m_capture.sampleRate());
        m_capture.close();
        return false;
    }
    m_detector.reset(new CNoteDetector(m_capture.sampleRate()));
    m_detector->setNoiseFloor(m_noiseFloor.load(std::memory_order_relaxed));
    // No real count is -1, so the first block hands the pitches to the new detector even when the
    // list is empty or unchanged since the last session.
    m_lastListenCount = -1;
    // Moving the tail up to the head discards verdicts left from an earlier session; the head
    // stands still because no analysis thread runs yet.
    m_verdictTail.store(m_verdictHead.load(std::memory_order_acquire), std::memory_order_release);
    m_ring.drain();
    m_ring.takeLost();
    m_stop.store(false, std::memory_order_relaxed);
    m_analysis = std::thread(&CMicrophoneInput::analyse, this);
    logInfo("%s: through %s at %d Hz", PORT_NAME, backendName(), m_capture.sampleRate());
    return true;
}

void CMicrophoneInput::close()
{
    // The capture first: nothing more enters the ring once it is closed.
    m_capture.close();
    m_stop.store(true, std::memory_order_release);
    // The thread uses the detector without a lock, so it must have ended before the reset below.
    if (m_analysis.joinable())
        m_analysis.join();
    m_detector.reset();
    m_ring.drain();
}

bool CMicrophoneInput::takeVanished()
{
    const bool vanished = m_vanished;
    m_vanished = false;
    return vanished;
}

void CMicrophoneInput::setNoiseFloor(float dbfs)
{
    m_noiseFloor.store(dbfs, std::memory_order_relaxed);
}

void CMicrophoneInput::listenFor(const int *pitches, int count)
{
    count = count < 0 ? 0 : count > MAX_LISTEN ? MAX_LISTEN : count;
    bool same = count == m_listenCount.load(std::memory_order_relaxed);
    for (int i = 0; same && i < count; ++i)
        same = m_listen[i].load(std::memory_order_relaxed) == pitches[i];
    if (same)
        return;
    const unsigned sequence = m_listenSequence.load(std::memory_order_relaxed);
    // The odd value announces a write in progress: 4 becomes 5 here and 6 once the list is
    // complete. The fence keeps the pitch stores from becoming visible ahead of it.
    m_listenSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < count; ++i)
        m_listen[i].store(pitches[i], std::memory_order_relaxed);
    m_listenCount.store(count, std::memory_order_relaxed);
    m_listenSequence.store(sequence + 2, std::memory_order_release);
}

bool CMicrophoneInput::readListening(int *pitches, int *count)
{
    for (;;) {
        const unsigned before = m_listenSequence.load(std::memory_order_acquire);
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        const int n = m_listenCount.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            pitches[i] = m_listen[i].load(std::memory_order_relaxed);
        // Keeps the pitch reads ahead of the second look at the sequence; if that differs from the
        // first, the copy may mix two lists and is made again.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_listenSequence.load(std::memory_order_relaxed) != before)
            continue;
        *count = n;
        return true;
    }
}

void CMicrophoneInput::analyse()
{
    float block[ANALYSIS_BLOCK];
    int pitches[MAX_LISTEN];
    while (!m_stop.load(std::memory_order_acquire)) {
        const size_t count = m_ring.pop(block, ANALYSIS_BLOCK);
        if (count == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_SLEEP_MS));
            continue;
        }
        int listening = 0;
        readListening(pitches, &listening);
        bool changed = listening != m_lastListenCount;
        for (int i = 0; !changed && i < listening; ++i)
            changed = pitches[i] != m_lastListen[i];
        if (changed) {
            m_detector->setExpected(pitches, listening);
            std::memcpy(m_lastListen, pitches, sizeof(int) * size_t(listening));
            m_lastListenCount = listening;
        }
        m_detector->setNoiseFloor(m_noiseFloor.load(std::memory_order_relaxed));
        m_detector->process(block, int(count));
        CDetectedNote note;
        bool woken = false;
        // pushVerdict stands first so that it runs for each event; with woken first, the short
        // circuit would skip queueing after the first success.
        while (m_detector->takeEvent(&note))
            woken = pushVerdict(note) || woken;
        if (woken && m_wakeDescriptor >= 0) {
            const uint64_t one = 1;
            // Fails only when the counter is full, and then a wake-up is pending anyway.
            [[maybe_unused]] const ssize_t written = write(m_wakeDescriptor, &one, sizeof one);
        }
    }
}

bool CMicrophoneInput::pushVerdict(const CDetectedNote &note)
{
    const unsigned head = m_verdictHead.load(std::memory_order_relaxed);
    // The counters are never reduced, and their unsigned difference holds across the wrap: head 2
    // and tail 4294967294 give 4 waiting verdicts. A full queue drops the new verdict and counts
    // it for pollInput() to report.
    if (head - m_verdictTail.load(std::memory_order_acquire) >= unsigned(NOTE_QUEUE_SIZE)) {
        m_verdictsDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    m_verdicts[head % NOTE_QUEUE_SIZE] = Verdict{note.pitch, note.on ? note.velocity : 0};
    m_verdictHead.store(head + 1, std::memory_order_release);
    return true;
}

int CMicrophoneInput::pollInput()
{
    if (!isOpen())
        return 0;
    // Checked before the queue, so verdicts still waiting when the device fails are not delivered.
    if (m_capture.failed()) {
        logError("The microphone went away (%s); its input is closed", backendName());
        close();
        m_vanished = true;
        return 0;
    }
    if (const size_t lost = m_ring.takeLost())
        logWarn("%s: the analysis fell behind, %zu samples were not heard", PORT_NAME, lost);
    if (const int dropped = m_verdictsDropped.exchange(0, std::memory_order_relaxed))
        logWarn("%s: %d notes were lost on their way", PORT_NAME, dropped);
    const unsigned tail = m_verdictTail.load(std::memory_order_relaxed);
    if (tail == m_verdictHead.load(std::memory_order_acquire))
        return 0;
    // Copied out before the tail moves, because the analysis thread may refill the slot once it
    // sees the new tail.
    m_current = m_verdicts[tail % NOTE_QUEUE_SIZE];
    m_verdictTail.store(tail + 1, std::memory_order_release);
    return 3;
}

// Does not consume m_current, so a second call before the next successful poll returns the same
// note.
CMidiMessage CMicrophoneInput::readInput()
{
    CMidiMessage message;
    if (m_current.velocity > 0)
        message.noteOnEvent(0, 0, m_current.pitch, m_current.velocity);
    else
        message.noteOffEvent(0, 0, m_current.pitch, 0);
    return message;
}
