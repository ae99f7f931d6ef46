// SPDX-License-Identifier: GPL-3.0-or-later
#include "Log.h"

#include "KvAssert.h"
#include "StartupOptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::FILE *s_logOutput = nullptr; // null: standard output

void logLine(const char *prefix, const char *format, va_list args)
{
    std::FILE *out = logOutput();
    std::fputs(prefix, out);
    std::vfprintf(out, format, args);
    std::fputc('\n', out);
    // Flushed per line, so that lines already logged are not lost in the buffer if the process
    // aborts.
    std::fflush(out);
}

} // namespace

void setLogOutput(std::FILE *stream)
{
    s_logOutput = stream;
}

std::FILE *logOutput()
{
    // The choice is made on each call, so setLogOutput(nullptr) brings standard output back.
    return s_logOutput ? s_logOutput : stdout;
}

// A macro rather than a function, because va_start has to stand in the variadic function itself.
// It relies on the last named parameter being called `format`.
#define KV_LOG_BODY(prefix)                                                                                  \
    va_list args;                                                                                            \
    va_start(args, format);                                                                                  \
    logLine(prefix, format, args);                                                                           \
    va_end(args)

void logInfo(const char *format, ...)
{
    // Returns before anything is formatted, though the caller's arguments have already been
    // evaluated. At level 1 Info lines appear and Warn lines do not; those need level 2.
    if (startupOptions().debugLevel <= 0)
        return;
    KV_LOG_BODY("Info: ");
}

void logWarn(const char *format, ...)
{
    if (startupOptions().debugLevel <= 1)
        return;
    KV_LOG_BODY("Warn: ");
}

void logDebug(const char *format, ...)
{
    KV_LOG_BODY("Debug: ");
}

void logError(const char *format, ...)
{
    KV_LOG_BODY("Error: ");
}

void kvAssertFailed(const char *expression, const char *file, int line)
{
    // Name the unit from src/ on, not the build machine's absolute path.
    const char *unit = std::strstr(file, "src/");
    // Goes straight to standard error, whatever stream setLogOutput chose and whatever the debug
    // level.
    std::fprintf(stderr, "Assertion failed: %s, %s, line %d\n", expression, unit ? unit : file, line);
    std::fflush(stderr);
    std::abort();
}
