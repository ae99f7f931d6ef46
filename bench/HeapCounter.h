// SPDX-License-Identifier: GPL-3.0-or-later
// The heap counted: every allocation of the program passes through here, so that the
// heap's highest point during a piece of work can be read, not only what is left after it.
// Include it in one source file of a benchmark program only (it replaces malloc and new);
// under AddressSanitizer nothing is counted.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void *counted(void *p)
{
    if (p) {
        const long long now = liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                              static_cast<long long>(malloc_usable_size(p));
        long long peak = peakBytes.load();
        while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}
} // namespace

#ifndef __SANITIZE_ADDRESS__
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);
void __libc_free(void *p);

void *malloc(std::size_t size)
{
    return counted(__libc_malloc(size));
}
void *calloc(std::size_t count, std::size_t size)
{
    return counted(__libc_calloc(count, size));
}
void *realloc(void *p, std::size_t size)
{
    if (p)
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    return counted(__libc_realloc(p, size));
}
void free(void *p)
{
    if (p)
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    __libc_free(p);
}
}
void *operator new(std::size_t size)
{
    void *p = malloc(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void operator delete(void *p) noexcept
{
    free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    free(p);
}
#endif

namespace {
// The most the heap held above its level at the start while work() ran.
template <typename Work> long long heapPeakOf(Work work)
{
    const long long before = liveBytes.load();
    peakBytes.store(before);
    work();
    return peakBytes.load() - before;
}
} // namespace
