// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in synthesizer: an output device that sounds through FluidSynth and a General
// MIDI SoundFont, for a pianist with no sound generator of their own. It is the one output
// port "Keyvane Synthesizer", listed after the RtMidi ports by the facade.
//
// Called on the user-interface thread. Opening it checks the SoundFont and starts the
// audio output at once, then loads the SoundFont on a thread of its own, which can take
// a second for a large file; only the finished synthesizer is handed over, on this
// thread, at the next played message (messages played meanwhile wait in a fixed queue).
// FluidSynth's audio driver renders on its own thread.
//
// Only the samples of the presets in use are in memory: FluidSynth loads a preset's
// samples when a channel selects it and frees them when none does. The presets a song
// will use are kept loaded (keepPresets) from when it opens, so a program change in the
// song does not read the SoundFont file while it plays. The percussion channel holds no
// kit unless one is kept.
#pragma once

#include "MidiDeviceBase.h"
#include "MidiOutputEncoder.h"
#include "Queue.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

enum : int {
    SYNTH_SAMPLE_RATE = 48000,
    SYNTH_PERIOD_SIZE = 256, // two periods of 256 frames at 48 kHz: 10.7 ms of buffering
    SYNTH_PERIODS = 2,
    SYNTH_PENDING_SIZE = 4096, // messages played while the SoundFont loads
};

// Why the synthesizer cannot sound, for the pianist to mend.
enum SynthProblem : int {
    SYNTH_SOUNDS = 0,
    SYNTH_NO_SOUND_FONT,  // none of Debian's General MIDI SoundFonts is installed
    SYNTH_BAD_SOUND_FONT, // the chosen file is missing or no SoundFont
    SYNTH_NO_AUDIO,       // no audio driver opens
};

class CMidiDeviceSynth : public CMidiDeviceBase
{
public:
    static const char *const PORT_NAME; // "Keyvane Synthesizer"
    static constexpr double GAIN = 0.6; // FluidSynth's 0.2 is too quiet for a song

    CMidiDeviceSynth();
    ~CMidiDeviceSynth() override;

    void initDevice() override {}
    // Plays into the synthesizer while it is open: every type the RtMidi device sends,
    // with the same meaning. Dropped while closed.
    void playMessage(const CMidiMessage &message) override;
    int pollInput() override { return 0; }
    CMidiMessage readInput() override { return CMidiMessage(); }
    // PORT_NAME for output index 0, else empty.
    std::string portNameAt(int direction, int index) override;
    // open() when `name` is a non-empty leading part of PORT_NAME and the direction is
    // the output; false otherwise.
    bool openPortByName(int direction, std::string name) override;

    // The SoundFont file to load; empty: the first of Debian's standard General MIDI
    // SoundFonts that exists (see defaultSoundFont). Takes effect at the next open().
    void setSoundFontPath(const std::string &path) { m_soundFontPath = path; }
    const std::string &soundFontPath() const { return m_soundFontPath; }
    // The FluidSynth audio drivers to try, in order. Unless set: jack when a JACK server
    // runs, then pipewire, pulseaudio and alsa. An empty list opens no audio output: the
    // owner renders with render(), as tests and benchmarks do.
    void setAudioDrivers(const std::vector<std::string> &drivers)
    {
        m_audioDrivers = drivers;
        m_jackFirst = false;
    }
    // The presets (CSynthPresets numbers: bank * 128 + program) to hold in memory from
    // now on, besides those the channels select; the ones held before and not named are
    // let go. Kept for the next open() while closed or loading.
    void keepPresets(const std::vector<int> &presets);
    // The presets held: those asked for, or where the SoundFont lacks one, the preset
    // FluidSynth plays instead (the drum bank's first kit, the bank 0 program, the piano).
    const std::vector<int> &heldPresets() const { return m_heldPresets; }

    // The drivers the next open() tries.
    std::vector<std::string> audioDriversToTry() const;
    static bool jackServerRuns();

    // Starts the synthesizer. False, with the reason logged, when no SoundFont or no
    // audio output can be had. Opening it again while it is open keeps the loaded
    // SoundFont (unless another file is set) and silences every channel.
    bool open();
    // Stops the audio output and frees the synthesizer; waits for a load under way.
    void close();
    bool isOpen() const { return m_settings != nullptr; }
    // Why the last open() failed; SYNTH_SOUNDS after one that succeeded, or before any.
    int problem() const { return m_problem; }
    // Whether an open() now would sound: SYNTH_SOUNDS while open; otherwise the SoundFont
    // is checked and the audio drivers are tried and closed again, opening nothing.
    int checkSound();
    // Waits until the SoundFont is loaded and handed over (up to timeoutMs); false when
    // the synthesizer is closed, the load failed or it takes longer.
    bool waitUntilReady(int timeoutMs);

    // Renders stereo audio into the two buffers: only while open without an audio driver,
    // silence before the SoundFont is handed over.
    void render(float *left, float *right, int frames);

    // The SoundFont file and the audio driver in use (empty when none).
    const std::string &soundFontFile() const { return m_soundFontFile; }
    const std::string &audioDriver() const { return m_audioDriver; }
    // The audio output's buffering, in milliseconds.
    static double bufferMilliseconds()
    {
        return 1000.0 * SYNTH_PERIODS * SYNTH_PERIOD_SIZE / SYNTH_SAMPLE_RATE;
    }
    // The first existing file of Debian's standard General MIDI SoundFonts, or empty.
    static std::string defaultSoundFont();

private:
    enum LoadState { LOAD_NONE, LOAD_RUNNING, LOAD_DONE, LOAD_FAILED };

    static int renderAudio(void *device, int frames, int effectCount, float *effects[], int outCount,
                           float *out[]);
    bool startAudio();
    // Tries the drivers in turn on these settings; the first that opens, with its name.
    fluid_audio_driver_t *openAudioDriver(fluid_settings_t *settings, std::string *name,
                                          std::string *reasons);
    static void applyAudioSettings(fluid_settings_t *settings);
    std::string chosenSoundFont() const;
    void load();
    bool takeLoadedSynth();
    void send(const CMidiMessage &message);
    void holdPresets(fluid_synth_t *synth, int soundFont, const std::vector<int> &wanted,
                     std::vector<int> &held);

    std::string m_soundFontPath;
    std::vector<std::string> m_audioDrivers;
    bool m_jackFirst = true;
    int m_problem = SYNTH_SOUNDS;
    std::string m_soundFontFile;
    std::string m_audioDriver;

    fluid_settings_t *m_settings = nullptr;
    fluid_audio_driver_t *m_driver = nullptr;
    fluid_synth_t *m_synth = nullptr;                   // handed over: played into on this thread
    std::atomic<fluid_synth_t *> m_audioSynth{nullptr}; // what the audio thread renders
    std::thread m_loader;
    std::atomic<int> m_loadState{LOAD_NONE};
    fluid_synth_t *m_loadedSynth = nullptr; // written by the loader before LOAD_DONE
    int m_soundFontId = -1;                 // the same
    std::vector<int> m_wantedPresets;
    std::vector<int> m_loaderPresets; // what the loader holds, copied before it starts
    std::vector<int> m_heldPresets;   // written by the loader before LOAD_DONE
    // With no drum kit held, the percussion channel selects none, so that FluidSynth
    // keeps no kit's samples; its first note selects the channel's program again.
    bool m_drumsUnset = false; // the same
    int m_drumProgram = 0;
    CQueue<CMidiMessage> m_pending;
    bool m_pendingOverflow = false;
    CMidiOutputEncoder m_encoder;
};
