// SPDX-License-Identifier: GPL-3.0-or-later
// One MIDI file reader, built once per reader so that each process holds only its own
// library. "FILE REPEATS": loads FILE and visits every event the way the library's
// documentation reads a whole file, REPEATS times, and prints "events best-milliseconds";
// "FILE 0" prints the number of events only. keyvane-reader-table starts it and takes the
// peak memory from the finished process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(READER_KEYVANE)
#include "SmfFile.h"
#include "StartupOptions.h"

// The log reads the start-up options only; the rest of their unit is not the reader's.
CStartupOptions &startupOptions()
{
    static CStartupOptions options;
    return options;
}

static long readOnce(const char *path)
{
    CSmfFile file;
    file.load(QString::fromLocal8Bit(path));
    long events = 0;
    for (CMidiMessage m = file.nextMessage(); m.type() != MSG_END_OF_SONG; m = file.nextMessage())
        ++events;
    return events;
}

static void prepare()
{
    startupOptions().debugLevel = 0;
    CSmfFile::setTrackLogLevel(99);
}

#elif defined(READER_LIBSMF)
#include <smf.h>

static long readOnce(const char *path)
{
    smf_t *smf = smf_load(path);
    if (!smf)
        return -1;
    long events = 0;
    for (smf_event_t *event = smf_get_next_event(smf); event; event = smf_get_next_event(smf))
        ++events;
    smf_delete(smf);
    return events;
}

static void prepare()
{
    // libsmf reports through GLib's log; it says nothing for a good file.
}

#elif defined(READER_PORTSMF)
#include <allegro.h>

#include <fstream>

static long readOnce(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    Alg_seq seq(in, true);
    if (seq.get_read_error() != alg_no_error)
        return -1;
    // With note-offs, each note is visited at its start and at its end.
    Alg_iterator iterator(&seq, true);
    iterator.begin();
    long events = 0;
    while (iterator.next())
        ++events;
    iterator.end();
    return events;
}

static void prepare() {}

#elif defined(READER_WILDMIDI)
#include <wildmidi_lib.h>

#include <unistd.h>

// WildMidi keeps no count of its events; they are counted in the file it writes back out.
static long countEvents(const unsigned char *data, unsigned long size)
{
    long events = 0;
    unsigned long at = 14;
    while (at + 8 <= size) {
        const unsigned long length = (static_cast<unsigned long>(data[at + 4]) << 24) | (data[at + 5] << 16) |
                                     (data[at + 6] << 8) | data[at + 7];
        unsigned long p = at + 8;
        const unsigned long end = at + 8 + length < size ? at + 8 + length : size;
        int running = 0;
        while (p < end) {
            while (p < end && (data[p++] & 0x80)) {
            }
            if (p >= end)
                break;
            int status = data[p];
            if (status & 0x80)
                ++p;
            else
                status = running;
            if (status == 0xFF || status == 0xF0 || status == 0xF7) {
                if (status == 0xFF)
                    ++p;
                unsigned long body = 0;
                while (p < end) {
                    const int c = data[p++];
                    body = (body << 7) | (c & 0x7F);
                    if (!(c & 0x80))
                        break;
                }
                p += body;
            } else {
                running = status;
                const int type = status & 0xF0;
                p += (type == 0xC0 || type == 0xD0) ? 1 : 2;
            }
            ++events;
        }
        at += 8 + length;
    }
    return events;
}

static long readOnce(const char *path)
{
    midi *song = WildMidi_Open(path);
    if (!song)
        return -1;
    // Seeking to the end runs every event without rendering sound.
    unsigned long end = WildMidi_GetInfo(song)->approx_total_samples;
    WildMidi_FastSeek(song, &end);
    WildMidi_Close(song);
    return 0;
}

static long countOnce(const char *path)
{
    midi *song = WildMidi_Open(path);
    if (!song)
        return -1;
    int8_t *out = nullptr;
    uint32_t size = 0;
    long events = -1;
    if (WildMidi_GetMidiOutput(song, &out, &size) == 0 && out) {
        events = countEvents(reinterpret_cast<const unsigned char *>(out), size);
        std::free(out);
    }
    WildMidi_Close(song);
    return events;
}

static void prepare()
{
    // WildMidi wants a patch set; an empty one is enough to read files.
    char config[] = "/tmp/keyvane-wildmidi-XXXXXX";
    const int fd = mkstemp(config);
    if (fd < 0 || write(fd, "\n", 1) != 1 || WildMidi_Init(config, 44100, 0) != 0) {
        std::fprintf(stderr, "WildMidi cannot start\n");
        std::exit(1);
    }
    close(fd);
    unlink(config);
}

#elif defined(READER_FLUIDSYNTH)
#include <fluidsynth.h>

static int countEvent(void *data, fluid_midi_event_t *)
{
    ++*static_cast<long *>(data);
    return FLUID_OK;
}

static long readOnce(const char *path)
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.polyphony", 16);
    fluid_synth_t *synth = new_fluid_synth(settings);
    fluid_player_t *player = new_fluid_player(synth);
    long events = 0;
    fluid_player_set_playback_callback(player, countEvent, &events);
    if (fluid_player_add(player, path) != FLUID_OK)
        return -1;
    // The player is driven by the synthesizer's clock: a tempo far above the song's lets
    // every event come due in a few blocks of silence.
    fluid_player_set_tempo(player, FLUID_PLAYER_TEMPO_EXTERNAL_MIDI, 1);
    fluid_player_play(player);
    static float left[4096], right[4096];
    while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING)
        fluid_synth_write_float(synth, 4096, left, 0, 1, right, 0, 1);
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return events;
}

static void prepare()
{
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}
#else
#error "which reader?"
#endif

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE REPEATS\n", argv[0]);
        return 2;
    }
    const char *path = argv[1];
    const int repeats = std::atoi(argv[2]);
    prepare();
    if (repeats <= 0) {
#if defined(READER_WILDMIDI)
        std::printf("%ld\n", countOnce(path));
#else
        std::printf("%ld\n", readOnce(path));
#endif
        return 0;
    }
    long events = 0;
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        events = readOnce(path);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (events < 0) {
            std::fprintf(stderr, "cannot read %s\n", path);
            return 1;
        }
        if (took.count() < best)
            best = took.count();
    }
    std::printf("%ld %.4f\n", events, best);
    return 0;
}
