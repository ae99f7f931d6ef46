// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in synthesizer, rendered offline with the default SoundFont:
// - BM_SynthFirstSound: audio from playMessage(note on) to the first non-silent sample,
//   and the audio output's buffering on top of it with the default settings;
// - BM_SynthSoundFontLoad: open() until the SoundFont is handed over, per SoundFont;
// - BM_SynthDensePassage: CPU time of rendering a dense passage, in percent of one core;
// - BM_SynthFirstNoteOfEachInstrument: a song's instruments (piano, strings, bass, a drum
//   kit) each taken up by a program change and a note: how long the two messages hold
//   the caller (the program's thread, which waits while a preset's samples are read) and
//   the audio until the note sounds, worst of the four; kept:1 with the song's presets
//   kept from its opening, kept:0 loaded when the program change comes;
// - BM_SynthSongFirstNotes: a song whose instruments come in one after the other (piano
//   from the start, then strings, bass, a drum kit, each by its program change a beat
//   before its first note), played into the synthesizer at its scheduled sample times
//   with the presets CSynthPresets finds in it kept, as the program keeps them at the
//   song's opening. Each instrument's first note is found in the rendered audio (a pass
//   per instrument in which only its own notes sound) against its scheduled time:
//   late_ms is the worst of the instruments, the time the messages held the caller
//   included (the audio thread would wait for it); kept:0 keeps no presets.
#include "MidiDeviceSynth.h"
#include "SynthPresets.h"
#include "TestMessages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <vector>

namespace {

// Above the synthesizer's idle output (FluidSynth's filters leave values near 1e-8 where
// nothing plays): -80 dBFS.
bool audible(float left, float right)
{
    return std::fabs(left) > 1e-4f || std::fabs(right) > 1e-4f;
}

void silence(CMidiDeviceSynth &synth)
{
    for (int channel = 0; channel < MAX_MIDI_CHANNELS; ++channel)
        synth.playMessage(msg(MSG_CONTROL_CHANGE, channel, 120, 0));
    std::vector<float> left(SYNTH_SAMPLE_RATE), right(SYNTH_SAMPLE_RATE);
    synth.render(left.data(), right.data(), SYNTH_SAMPLE_RATE);
}

// Opens the synthesizer with no audio output (the benchmark renders) and waits for the
// default SoundFont; without one the benchmark is skipped and false returned.
bool openWithoutAudio(CMidiDeviceSynth &synth, benchmark::State &state)
{
    synth.setAudioDrivers({});
    if (synth.open() && synth.waitUntilReady(60000))
        return true;
    state.SkipWithError("no SoundFont");
    return false;
}

void BM_SynthFirstSound(benchmark::State &state)
{
    CMidiDeviceSynth synth;
    if (!openWithoutAudio(synth, state))
        return;
    const int block = 64; // FluidSynth's own rendering block
    float left[block], right[block];
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        silence(synth);
        state.ResumeTiming();
        synth.playMessage(msg(MSG_NOTE_ON, 0, 60, 100));
        int rendered = 0;
        for (bool sounding = false; !sounding && rendered < SYNTH_SAMPLE_RATE; rendered += block) {
            synth.render(left, right, block);
            for (int i = 0; i < block && !sounding; ++i)
                if (audible(left[i], right[i])) {
                    sounding = true;
                    rendered += i - block;
                }
        }
        frames += rendered;
        state.PauseTiming();
        synth.playMessage(msg(MSG_NOTE_OFF, 0, 60, 0));
        state.ResumeTiming();
    }
    const double firstSoundMs = 1000.0 * frames / static_cast<double>(state.iterations()) / SYNTH_SAMPLE_RATE;
    state.counters["first_sound_ms"] = firstSoundMs;
    state.counters["buffer_ms"] = CMidiDeviceSynth::bufferMilliseconds();
    state.counters["total_ms"] = firstSoundMs + CMidiDeviceSynth::bufferMilliseconds();
}

void BM_SynthSoundFontLoad(benchmark::State &state)
{
    static const char *const files[] = {"", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
    const char *file = files[state.range(0)];
    state.SetLabel(*file ? file : CMidiDeviceSynth::defaultSoundFont().c_str());
    for (auto _ : state) {
        CMidiDeviceSynth synth;
        synth.setAudioDrivers({});
        synth.setSoundFontPath(file);
        const auto start = std::chrono::steady_clock::now();
        const bool opened = synth.open();
        const auto opening = std::chrono::steady_clock::now();
        if (!opened || !synth.waitUntilReady(60000)) {
            state.SkipWithError("the SoundFont does not load");
            return;
        }
        const auto ready = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(ready - start).count());
        // What the window waits for: open() returns before the SoundFont is loaded.
        state.counters["open_returns_ms"] =
            std::chrono::duration<double, std::milli>(opening - start).count();
        state.PauseTiming();
        synth.close();
        state.ResumeTiming();
    }
}

double threadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// One second of a dense passage with the pedal down: sixteenths in the right hand,
// four-note chords on every beat in the left, a string pad and a bass line.
void playDenseSecond(CMidiDeviceSynth &synth, int second, std::vector<float> &left, std::vector<float> &right)
{
    const int step = SYNTH_SAMPLE_RATE / 8; // sixteenths at 120 beats a minute
    for (int sixteenth = 0; sixteenth < 8; ++sixteenth) {
        const int n = second * 8 + sixteenth;
        synth.playMessage(msg(MSG_NOTE_ON, 0, 72 + (n * 5) % 17, 90));
        if (sixteenth % 4 == 0) {
            for (int note : {48, 52, 55, 60})
                synth.playMessage(msg(MSG_NOTE_ON, 0, note + n % 5, 80));
            synth.playMessage(msg(MSG_NOTE_ON, 2, 36 + n % 7, 100));
        }
        if (sixteenth == 0)
            for (int note : {60, 64, 67, 71})
                synth.playMessage(msg(MSG_NOTE_ON, 1, note, 70));
        synth.render(left.data() + sixteenth * step, right.data() + sixteenth * step, step);
        if (sixteenth % 4 == 3)
            synth.playMessage(msg(MSG_NOTE_OFF, 2, 36 + n % 7, 0));
    }
    for (int note : {60, 64, 67, 71})
        synth.playMessage(msg(MSG_NOTE_OFF, 1, note, 0));
}

void BM_SynthDensePassage(benchmark::State &state)
{
    CMidiDeviceSynth synth;
    if (!openWithoutAudio(synth, state))
        return;
    synth.playMessage(msg(MSG_PROGRAM_CHANGE, 1, 48, 0)); // strings
    synth.playMessage(msg(MSG_PROGRAM_CHANGE, 2, 32, 0)); // acoustic bass
    synth.playMessage(msg(MSG_CONTROL_CHANGE, 0, 64, 127));
    std::vector<float> left(SYNTH_SAMPLE_RATE), right(SYNTH_SAMPLE_RATE);
    int second = 0;
    double cpu = 0;
    for (auto _ : state) {
        if (second % 4 == 0) { // the pedal changes every four seconds
            synth.playMessage(msg(MSG_CONTROL_CHANGE, 0, 64, 0));
            synth.playMessage(msg(MSG_CONTROL_CHANGE, 0, 64, 127));
        }
        const double start = threadSeconds();
        playDenseSecond(synth, second++, left, right);
        cpu += threadSeconds() - start;
    }
    state.counters["core_percent"] = 100.0 * cpu / second;
    state.counters["notes_per_second"] = 8 + 2 * 5 + 4;
}

void BM_SynthFirstNoteOfEachInstrument(benchmark::State &state)
{
    const bool kept = state.range(0) != 0;
    struct Instrument
    {
        int channel, program, note;
    };
    const Instrument instruments[] = {{0, 0, 60}, {1, 48, 64}, {2, 32, 36}, {9, 25, 38}};
    std::vector<int> presets;
    for (const Instrument &i : instruments)
        presets.push_back(CSynthPresets::preset(
            i.channel == CSynthPresets::DRUM_CHANNEL ? CSynthPresets::DRUM_BANK : 0, i.program));
    const int block = 64;
    float left[block], right[block];
    double worstHeld = 0, worstSound = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CMidiDeviceSynth synth;
        synth.keepPresets(kept ? presets : std::vector<int>());
        if (!openWithoutAudio(synth, state))
            return;
        state.ResumeTiming();
        for (const Instrument &i : instruments) {
            const auto start = std::chrono::steady_clock::now();
            synth.playMessage(msg(MSG_PROGRAM_CHANGE, i.channel, i.program, 0));
            synth.playMessage(msg(MSG_NOTE_ON, i.channel, i.note, 100));
            const double held =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            int rendered = 0;
            for (bool sounding = false; !sounding && rendered < SYNTH_SAMPLE_RATE; rendered += block) {
                synth.render(left, right, block);
                for (int f = 0; f < block && !sounding; ++f)
                    if (audible(left[f], right[f])) {
                        sounding = true;
                        rendered += f - block;
                    }
            }
            worstHeld = std::max(worstHeld, held);
            worstSound = std::max(worstSound, 1000.0 * rendered / SYNTH_SAMPLE_RATE);
        }
        state.PauseTiming();
        synth.close();
        state.ResumeTiming();
    }
    state.counters["held_ms"] = worstHeld;
    state.counters["first_sound_ms"] = worstSound;
    state.counters["late_ms"] = worstHeld + worstSound;
}

// One message of a song at its time from the start, in samples.
struct CTimedMessage
{
    int sample;
    CMidiMessage message;
};

struct CSongInstrument
{
    int channel, program, note;
    double entry; // seconds from the start to its first note
};

const CSongInstrument SONG_INSTRUMENTS[] = {
    {0, 0, 60, 0.0}, {1, 48, 64, 2.0}, {2, 32, 36, 3.5}, {CSynthPresets::DRUM_CHANNEL, 0, 38, 5.0}};

// Each instrument's program change half a second before its first note, then a note every
// quarter second until the end at seven seconds.
std::vector<CTimedMessage> songMessages()
{
    std::vector<CTimedMessage> song;
    for (const CSongInstrument &i : SONG_INSTRUMENTS) {
        const int entry = static_cast<int>(i.entry * SYNTH_SAMPLE_RATE);
        song.push_back(
            {std::max(0, entry - SYNTH_SAMPLE_RATE / 2), msg(MSG_PROGRAM_CHANGE, i.channel, i.program, 0)});
        for (int at = entry, n = 0; at < 7 * SYNTH_SAMPLE_RATE; at += SYNTH_SAMPLE_RATE / 4, ++n) {
            song.push_back({at, msg(MSG_NOTE_ON, i.channel, i.note + (n % 3) * 2, 96)});
            song.push_back(
                {at + SYNTH_SAMPLE_RATE / 5, msg(MSG_NOTE_OFF, i.channel, i.note + (n % 3) * 2, 0)});
        }
    }
    std::stable_sort(song.begin(), song.end(),
                     [](const CTimedMessage &a, const CTimedMessage &b) { return a.sample < b.sample; });
    return song;
}

void BM_SynthSongFirstNotes(benchmark::State &state)
{
    const bool kept = state.range(0) != 0;
    const std::vector<CTimedMessage> song = songMessages();
    CSynthPresets survey;
    for (const CTimedMessage &m : song)
        survey.examine(m.message);
    const int end = song.back().sample + SYNTH_SAMPLE_RATE / 2;
    std::vector<float> left(static_cast<size_t>(end)), right(static_cast<size_t>(end));
    double worstLate = 0, worstHeld = 0, worstOnset = 0;
    for (auto _ : state) {
        for (const CSongInstrument &solo : SONG_INSTRUMENTS) {
            state.PauseTiming();
            CMidiDeviceSynth synth;
            synth.keepPresets(kept ? survey.presets() : std::vector<int>());
            if (!openWithoutAudio(synth, state))
                return;
            state.ResumeTiming();
            // Rendered up to each message's sample, so that it takes effect where the
            // song has it (FluidSynth applies it at its next block of 64).
            int rendered = 0;
            double held = 0;
            for (const CTimedMessage &m : song) {
                if (m.message.type() == MSG_NOTE_ON && m.message.channel() != solo.channel)
                    continue;
                if (m.sample > rendered) {
                    synth.render(left.data() + rendered, right.data() + rendered, m.sample - rendered);
                    rendered = m.sample;
                }
                const auto start = std::chrono::steady_clock::now();
                synth.playMessage(m.message);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count();
                if (m.message.channel() == solo.channel && m.sample <= solo.entry * SYNTH_SAMPLE_RATE)
                    held += ms; // its program change and first note
            }
            synth.render(left.data() + rendered, right.data() + rendered, end - rendered);
            int onset = 0;
            while (onset < end &&
                   !audible(left[static_cast<size_t>(onset)], right[static_cast<size_t>(onset)]))
                ++onset;
            const double late = 1000.0 * (onset - solo.entry * SYNTH_SAMPLE_RATE) / SYNTH_SAMPLE_RATE;
            if (std::getenv("KEYVANE_BENCH_VERBOSE"))
                std::fprintf(stderr, "channel %d: first sound %.2f ms after its time, %.2f ms held\n",
                             solo.channel, late, held);
            worstOnset = std::max(worstOnset, late);
            worstHeld = std::max(worstHeld, held);
            worstLate = std::max(worstLate, late + held);
            state.PauseTiming();
            synth.close();
            state.ResumeTiming();
        }
    }
    state.counters["instruments"] = static_cast<double>(std::size(SONG_INSTRUMENTS));
    state.counters["onset_late_ms"] = worstOnset;
    state.counters["held_ms"] = worstHeld;
    state.counters["late_ms"] = worstLate;
}

} // namespace

BENCHMARK(BM_SynthFirstNoteOfEachInstrument)->ArgName("kept")->Arg(1)->Arg(0)->Iterations(5);
BENCHMARK(BM_SynthSongFirstNotes)->ArgName("kept")->Arg(1)->Arg(0)->Iterations(3);
BENCHMARK(BM_SynthFirstSound)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthSoundFontLoad)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthDensePassage)->Iterations(30)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
