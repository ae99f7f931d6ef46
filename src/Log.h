// SPDX-License-Identifier: GPL-3.0-or-later
// The four log functions. Each writes one line to standard output: a prefix, the
// formatted text and a newline, gated by the start-up debug level. UI thread only.
#pragma once

#include <cstdio>

#define KV_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

void logInfo(const char *format, ...) KV_PRINTF_FORMAT(1, 2);  // debug level > 0
void logWarn(const char *format, ...) KV_PRINTF_FORMAT(1, 2);  // debug level > 1
void logDebug(const char *format, ...) KV_PRINTF_FORMAT(1, 2); // always
void logError(const char *format, ...) KV_PRINTF_FORMAT(1, 2); // always

// Where the log lines go: standard output unless a program chooses another stream
// (a tool whose standard output carries its results sends them to standard error).
void setLogOutput(std::FILE *stream);
std::FILE *logOutput();
