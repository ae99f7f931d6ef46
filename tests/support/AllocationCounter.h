// SPDX-License-Identifier: GPL-3.0-or-later
// Counts the allocations a test or benchmark program makes while counting is on, and the
// bytes operator new is asked for. It
// replaces the global operator new and delete, so include it in one source file of a
// program only.
//
// With KEYVANE_COUNT_C_ALLOCATOR defined before the include, the C allocator that Qt's
// containers use (malloc, calloc, realloc) is counted too, and operator new through it;
// not in the sanitizer build, whose own allocator stands behind those names, so there
// operator new alone counts.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<bool> countAllocations{false};
inline std::atomic<long> allocations{0};
inline std::atomic<long long> allocatedBytes{0}; // through operator new

inline void countAllocation()
{
    if (countAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

#if defined(KEYVANE_COUNT_C_ALLOCATOR) && !defined(__SANITIZE_ADDRESS__)
#define KEYVANE_COUNTED_IN_MALLOC 1
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);

void *malloc(std::size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size)
{
    countAllocation();
    return __libc_calloc(count, size);
}

void *realloc(void *p, std::size_t size)
{
    countAllocation();
    return __libc_realloc(p, size);
}
}
#endif

void *operator new(std::size_t size)
{
#if !defined(KEYVANE_COUNTED_IN_MALLOC)
    countAllocation();
#endif
    if (countAllocations.load(std::memory_order_relaxed))
        allocatedBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The standard library's temporary buffers (std::stable_sort) take this one; left to
// the runtime, their memory would come from an allocator other than the free below.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
#if !defined(KEYVANE_COUNTED_IN_MALLOC)
    countAllocation();
#endif
    if (countAllocations.load(std::memory_order_relaxed))
        allocatedBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
