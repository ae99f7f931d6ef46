// SPDX-License-Identifier: GPL-3.0-or-later
// The latest value of one writer for one reader, neither of which ever waits: three
// copies, one the writer fills, one the reader holds and one between them, swapped by a
// single atomic exchange. The reader sees whole values only, each newer than or the same
// as the one before; values the reader did not ask for in time are skipped. No lock, no
// allocation after construction. T is copied by assignment.
#pragma once

#include <atomic>

template <typename T> class CTripleBuffer
{
public:
    CTripleBuffer() = default;
    CTripleBuffer(const CTripleBuffer &) = delete;
    CTripleBuffer &operator=(const CTripleBuffer &) = delete;

    // Writer only.
    void publish(const T &value)
    {
        m_slots[m_write] = value;
        const unsigned before = m_middle.exchange(m_write | FRESH, std::memory_order_acq_rel);
        m_write = before & INDEX;
    }

    // The latest value published, or a default T before the first. Reader only; the
    // reference stays valid until the reader's next call.
    const T &latest()
    {
        if (m_middle.load(std::memory_order_relaxed) & FRESH) {
            const unsigned before = m_middle.exchange(m_read, std::memory_order_acq_rel);
            m_read = before & INDEX;
        }
        return m_slots[m_read];
    }

private:
    enum : unsigned { INDEX = 3, FRESH = 4 };

    T m_slots[3] = {};
    unsigned m_write = 0; // the writer's own
    unsigned m_read = 2;  // the reader's own
    std::atomic<unsigned> m_middle{1};
};
