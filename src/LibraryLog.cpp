// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryLog.h"

#include "Log.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Library lines end with a newline of their own; the log adds one.
void logLibraryLine(const char *library, const char *text)
{
    // The trimmed length becomes the precision of "%.*s", so the library's text is left
    // unmodified: "abc\r\n" has length 5 and prints as its first 3 characters. Text made only of
    // line ends leaves just the library name.
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    logWarn("%s: %.*s", library, static_cast<int>(length), text);
}

void jackMessage(const char *text)
{
    logLibraryLine("JACK", text);
}

void alsaMessage(const char *file, int line, const char *function, int error, const char *format, ...)
{
    // Longer text is cut to 511 characters plus the terminator, since vsnprintf never writes past
    // the size given.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char full[700];
    // A non-zero error code is spelled out after the text; 0 means there is no code to explain.
    if (error != 0)
        std::snprintf(full, sizeof full, "%s:%d:(%s) %s: %s", file, line, function, text,
                      snd_strerror(error));
    else
        std::snprintf(full, sizeof full, "%s:%d:(%s) %s", file, line, function, text);
    logLibraryLine("ALSA", full);
}

// The level is ignored, so even a FluidSynth panic is logged as a warning.
void fluidMessage(int, const char *text, void *)
{
    logLibraryLine("FluidSynth", text);
}

} // namespace

void routeLibraryMessagesToLog()
{
    static bool routed = false;
    if (routed)
        return;
    routed = true;
    jack_set_error_function(jackMessage);
    jack_set_info_function(jackMessage);
    snd_lib_error_set_handler(alsaMessage);
    // FluidSynth keeps one log function per level, so each level is registered separately.
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, fluidMessage, nullptr);
}
