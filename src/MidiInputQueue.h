// SPDX-License-Identifier: GPL-3.0-or-later
// Received MIDI messages on their way from RtMidi's input callback to the user-interface
// thread: the only hand-over between those two threads.
//
// Contract:
// - One producer (the callback: RtMidi's own thread, or the JACK server's process thread)
//   calls push; one consumer (the user-interface thread) calls pop, takeDropped and
//   acknowledgeWake. Neither ever waits for the other.
// - push copies plain bytes, takes no lock, allocates nothing and writes only the wake-up
//   descriptor, which never blocks. Messages keep their order.
// - Full (MIDI_INPUT_QUEUE_SIZE messages not yet popped): the new message is dropped, push
//   returns false and the drop is remembered until takeDropped, which the consumer logs.
//   Messages already queued are never overwritten.
// - A message of more than MIDI_INPUT_MESSAGE_BYTES bytes keeps only its first ones: the
//   longer ones are system-exclusive, which the program ignores.
// - Each push counts on an eventfd the consumer may watch; acknowledgeWake empties the
//   count. Without an eventfd the queue works the same and is read on the frame timer.
// - A message the callback judged and echoed already carries its verdict (EchoJudge.h),
//   which the consumer takes in place of judging it again.
#pragma once

#include "EchoJudge.h"

#include <atomic>
#include <cstddef>

enum : int {
    MIDI_INPUT_QUEUE_SIZE = 2048, // received messages; a fast passage with the pedal fits
    MIDI_INPUT_MESSAGE_BYTES = 8,
};

class CMidiInputQueue
{
public:
    CMidiInputQueue();
    ~CMidiInputQueue();
    CMidiInputQueue(const CMidiInputQueue &) = delete;
    CMidiInputQueue &operator=(const CMidiInputQueue &) = delete;

    // False, and the message is dropped, when the queue is full. verdict: the message was
    // judged and echoed (nullptr: not). Producer only.
    bool push(const unsigned char *bytes, std::size_t count, const CEchoVerdict *verdict = nullptr)
    {
        const unsigned head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) >= MIDI_INPUT_QUEUE_SIZE) {
            m_dropped.store(true, std::memory_order_relaxed);
            return false;
        }
        Slot &slot = m_slots[head % MIDI_INPUT_QUEUE_SIZE];
        slot.length = static_cast<unsigned char>(count < sizeof slot.bytes ? count : sizeof slot.bytes);
        for (int i = 0; i < slot.length; ++i)
            slot.bytes[i] = bytes[i];
        slot.judged = verdict != nullptr;
        if (verdict)
            slot.verdict = *verdict;
        m_head.store(head + 1, std::memory_order_release);
        wake();
        return true;
    }

    // Copies the oldest message into `bytes` (room for MIDI_INPUT_MESSAGE_BYTES) and
    // returns its length; 0 when the queue is empty. With verdict, *judged says whether
    // the message came judged, and *verdict is its verdict then. Consumer only.
    int pop(unsigned char *bytes, bool *judged = nullptr, CEchoVerdict *verdict = nullptr)
    {
        const unsigned tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return 0;
        const Slot &slot = m_slots[tail % MIDI_INPUT_QUEUE_SIZE];
        const int length = slot.length;
        for (int i = 0; i < length; ++i)
            bytes[i] = slot.bytes[i];
        if (judged)
            *judged = slot.judged;
        if (verdict && slot.judged)
            *verdict = slot.verdict;
        m_tail.store(tail + 1, std::memory_order_release);
        return length;
    }

    // Whether messages were dropped since the last call. Consumer only.
    bool takeDropped() { return m_dropped.exchange(false, std::memory_order_relaxed); }

    // Readable whenever a message was pushed since the last acknowledgeWake; -1 when the
    // system gives no eventfd. Owned by the queue.
    int wakeDescriptor() const { return m_wakeDescriptor; }
    // Empties the wake-up count; the messages stay queued. Consumer only.
    void acknowledgeWake();

private:
    struct Slot
    {
        unsigned char length;
        unsigned char bytes[MIDI_INPUT_MESSAGE_BYTES];
        bool judged;
        CEchoVerdict verdict;
    };

    void wake();

    int m_wakeDescriptor = -1;
    // A power of two, so that the slot index stays right when the counters wrap.
    static_assert((MIDI_INPUT_QUEUE_SIZE & (MIDI_INPUT_QUEUE_SIZE - 1)) == 0, "a power of two");
    Slot m_slots[MIDI_INPUT_QUEUE_SIZE];
    std::atomic<unsigned> m_head{0}; // written by the producer
    std::atomic<unsigned> m_tail{0}; // written by the consumer
    std::atomic<bool> m_dropped{false};
};
