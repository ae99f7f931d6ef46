// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed-capacity first-in-first-out ring queue. The array is allocated once, at
// construction; elements are copied in and out. Callers test space() before push()
// and length() before pop() and index(): a violated precondition ends the process.
// Only the elements queued are constructed: the memory of a large queue that is never
// filled (the score keeps one per channel) is not touched, so it takes no pages.
#pragma once

#include "KvAssert.h"

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <typename T> class CQueue
{
public:
    explicit CQueue(int size)
        : m_size(size > 0 ? size : 1),
          m_buffer(std::allocator<T>().allocate(static_cast<std::size_t>(m_size)))
    {}
    ~CQueue()
    {
        clear();
        std::allocator<T>().deallocate(m_buffer, static_cast<std::size_t>(m_size));
    }
    CQueue(const CQueue &) = delete;
    CQueue &operator=(const CQueue &) = delete;

    void clear()
    {
        if (!std::is_trivially_destructible<T>::value)
            while (m_count > 0)
                drop();
        m_count = 0;
        m_readIndex = 0;
        m_writeIndex = 0;
    }

    void push(const T &item)
    {
        KV_ASSERT(space() > 0);
        ::new (static_cast<void *>(m_buffer + m_writeIndex)) T(item);
        if (++m_writeIndex >= m_size)
            m_writeIndex = 0;
        ++m_count;
    }

    T pop()
    {
        KV_ASSERT(length() > 0);
        T item = std::move(m_buffer[m_readIndex]);
        drop();
        return item;
    }

    // The i-th oldest element, left in place.
    T index(int i) const { return m_buffer[slotOf(i)]; }
    // The i-th oldest element, to be changed in place.
    T &at(int i) { return m_buffer[slotOf(i)]; }

    int length() const { return m_count; }
    int space() const { return m_size - m_count; }

private:
    // Where the i-th oldest element stands in the array.
    int slotOf(int i) const
    {
        KV_ASSERT(i >= 0 && i < length());
        int slot = m_readIndex + i;
        if (slot >= m_size)
            slot -= m_size;
        return slot;
    }

    // Ends the oldest element's life.
    void drop()
    {
        m_buffer[m_readIndex].~T();
        if (++m_readIndex >= m_size)
            m_readIndex = 0;
        --m_count;
    }

    int m_size;
    T *m_buffer;
    int m_writeIndex = 0;
    int m_readIndex = 0;
    int m_count = 0;
};
