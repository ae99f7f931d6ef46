// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiOutputThread.h"

#include <rtmidi/RtMidi.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

// Sends queued MIDI bytes through RtMidi from a worker thread. push and pushEcho each fill a slot,
// publish it by raising their head counter, and count on the eventfd. run sends a slot and raises
// the tail counter afterwards, which frees the slot. finish sets m_stop, and run ends once it
// finds both queues empty and reports that through m_finished.
int makeWakeDescriptor()
{
    return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

} // namespace

CMidiOutputThread::CMidiOutputThread(RtMidiOut *midiOut)
    : m_midiOut(midiOut), m_wakeDescriptor(makeWakeDescriptor()), m_thread(&CMidiOutputThread::run, this)
{}

CMidiOutputThread::~CMidiOutputThread()
{
    if (m_thread.joinable())
        finish(1000);
    if (m_wakeDescriptor >= 0)
        close(m_wakeDescriptor);
}

void CMidiOutputThread::wake()
{
    if (m_wakeDescriptor < 0)
        return;
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = write(m_wakeDescriptor, &one, sizeof one);
}

bool CMidiOutputThread::push(const unsigned char *bytes, int count)
{
    const unsigned head = m_head.load(std::memory_order_relaxed);
    // The unsigned difference is the number of messages waiting, and it stays right when the
    // counters wrap.
    if (head - m_tail.load(std::memory_order_acquire) >= MIDI_OUTPUT_QUEUE_SIZE)
        return false;
    Slot &slot = m_slots[head % MIDI_OUTPUT_QUEUE_SIZE];
    // The caller keeps count within 0..SYSEX_BUFFER_SIZE, the room of a slot.
    std::memcpy(slot.bytes, bytes, static_cast<size_t>(count));
    slot.length = count;
    // The release order makes the slot's bytes visible before the new head, which run reads with
    // acquire.
    m_head.store(head + 1, std::memory_order_release);
    wake();
    return true;
}

bool CMidiOutputThread::pushEcho(const unsigned char *bytes)
{
    const unsigned head = m_echoHead.load(std::memory_order_relaxed);
    if (head - m_echoTail.load(std::memory_order_acquire) >= MIDI_ECHO_QUEUE_SIZE)
        return false;
    EchoSlot &slot = m_echoSlots[head % MIDI_ECHO_QUEUE_SIZE];
    slot.bytes[0] = bytes[0];
    slot.bytes[1] = bytes[1];
    slot.bytes[2] = bytes[2];
    m_echoHead.store(head + 1, std::memory_order_release);
    wake();
    return true;
}

bool CMidiOutputThread::waitUntilIdle(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The tails move after sending, so equal counters mean sent and not merely taken. The echo
    // head needs acquire because another thread writes it.
    while (m_tail.load(std::memory_order_acquire) != m_head.load(std::memory_order_relaxed) ||
           m_echoTail.load(std::memory_order_acquire) != m_echoHead.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool CMidiOutputThread::finish(int timeoutMs)
{
    if (!m_thread.joinable())
        return true;
    m_stop.store(true, std::memory_order_release);
    wake();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polled because std::thread::join has no time limit.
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

void CMidiOutputThread::send(const unsigned char *bytes, int count)
{
    try {
        m_midiOut->sendMessage(bytes, static_cast<size_t>(count));
    } catch (const RtMidiError &) {
        // With the error callback set RtMidi reports instead of throwing.
    }
}

void CMidiOutputThread::run()
{
    for (;;) {
        // Echoes first: each is a key the pianist hears.
        const unsigned echoTail = m_echoTail.load(std::memory_order_relaxed);
        if (echoTail != m_echoHead.load(std::memory_order_acquire)) {
            send(m_echoSlots[echoTail % MIDI_ECHO_QUEUE_SIZE].bytes, 3);
            m_echoTail.store(echoTail + 1, std::memory_order_release);
            continue;
        }
        const unsigned tail = m_tail.load(std::memory_order_relaxed);
        if (tail != m_head.load(std::memory_order_acquire)) {
            const Slot &slot = m_slots[tail % MIDI_OUTPUT_QUEUE_SIZE];
            send(slot.bytes, slot.length);
            // Raised after the send, so that push cannot refill the slot while RtMidi still reads
            // it.
            m_tail.store(tail + 1, std::memory_order_release);
            continue;
        }
        // Looked at only when both queues were found empty, so what was queued before the stop is
        // still sent.
        if (m_stop.load(std::memory_order_acquire))
            break;
        // Both queues were empty: whatever comes after that has counted on the eventfd.
        if (m_wakeDescriptor < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        pollfd wakeUp = {m_wakeDescriptor, POLLIN, 0};
        // Waits without limit, which is why finish must call wake. One read clears the count of
        // any number of pushes; the loop then drains the queues.
        if (poll(&wakeUp, 1, -1) > 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(m_wakeDescriptor, &count, sizeof count);
        }
    }
    // The last thing the thread does; finish joins it after seeing this.
    m_finished.store(true, std::memory_order_release);
}
