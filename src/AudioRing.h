// SPDX-License-Identifier: GPL-3.0-or-later
// Samples on their way from an audio device's real-time callback to the analysis thread.
// One producer, one consumer; the capacity is fixed at construction (a power of two).
// push copies what fits and never blocks, locks or allocates: a full ring drops the rest
// of the block and counts the samples lost, which the consumer reads and reports.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

class CAudioRing
{
public:
    // Room for at least `capacity` samples.
    explicit CAudioRing(size_t capacity) : m_buffer(roundUp(capacity)), m_mask(m_buffer.size() - 1) {}
    CAudioRing(const CAudioRing &) = delete;
    CAudioRing &operator=(const CAudioRing &) = delete;

    size_t capacity() const { return m_buffer.size(); }

    // Producer: copies up to `count` samples; returns how many fitted.
    size_t push(const float *samples, size_t count)
    {
        const size_t head = m_head.load(std::memory_order_relaxed);
        const size_t room = m_buffer.size() - (head - m_tail.load(std::memory_order_acquire));
        const size_t n = count < room ? count : room;
        for (size_t i = 0; i < n; ++i)
            m_buffer[(head + i) & m_mask] = samples[i];
        m_head.store(head + n, std::memory_order_release);
        if (n < count)
            m_lost.fetch_add(count - n, std::memory_order_relaxed);
        return n;
    }

    // Consumer: copies up to `count` of the oldest samples; returns how many.
    size_t pop(float *samples, size_t count)
    {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t available = m_head.load(std::memory_order_acquire) - tail;
        const size_t n = count < available ? count : available;
        for (size_t i = 0; i < n; ++i)
            samples[i] = m_buffer[(tail + i) & m_mask];
        m_tail.store(tail + n, std::memory_order_release);
        return n;
    }

    // Consumer: empties the ring (the producer may go on pushing).
    void drain() { m_tail.store(m_head.load(std::memory_order_acquire), std::memory_order_release); }

    // Samples dropped because the ring was full, since the last call.
    size_t takeLost() { return m_lost.exchange(0, std::memory_order_relaxed); }

private:
    static size_t roundUp(size_t capacity)
    {
        size_t size = 2;
        while (size < capacity)
            size *= 2;
        return size;
    }

    std::vector<float> m_buffer;
    const size_t m_mask;
    std::atomic<size_t> m_head{0}; // written by the producer
    std::atomic<size_t> m_tail{0}; // written by the consumer
    std::atomic<size_t> m_lost{0};
};
