// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiOutputThread.h"

#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstring>

CMidiOutputThread::CMidiOutputThread(RtMidiOut *midiOut)
    : m_midiOut(midiOut), m_thread(&CMidiOutputThread::run, this)
{}

bool CMidiOutputThread::push(const unsigned char *bytes, int count)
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

bool CMidiOutputThread::waitUntilIdle(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_tail.load(std::memory_order_acquire) != m_head.load(std::memory_order_relaxed)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool CMidiOutputThread::finish(int timeoutMs)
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

void CMidiOutputThread::run()
{
    for (;;) {
        const unsigned tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire)) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock,
                        [this, tail] { return m_stop || m_head.load(std::memory_order_acquire) != tail; });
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
