// SPDX-License-Identifier: GPL-3.0-or-later
// Assertions for violated internal preconditions: they stay in release builds,
// report the expression and the source unit, and end the process.
#pragma once

[[noreturn]] void kvAssertFailed(const char *expression, const char *file, int line);

#define KV_ASSERT(expr) ((expr) ? static_cast<void>(0) : kvAssertFailed(#expr, __FILE__, __LINE__))
