// SPDX-License-Identifier: GPL-3.0-or-later
// Sound from a microphone into a ring of mono samples: through a JACK input port
// ("Keyvane Microphone:in") when a JACK server runs, else through PulseAudio's simple
// API (PipeWire answers it too), else through ALSA, whichever opens first.
//
// open() and close() are called on one thread (the user-interface thread). The samples
// arrive on the back end's own thread (JACK's process callback, or a reader thread of
// ours for PulseAudio and ALSA), which only copies them into the ring and keeps the
// peak level: no lock, no allocation, no logging there. A device that fails or goes away
// while open sets failed(); the owner closes the capture.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <jack/types.h>

class CAudioRing;
struct pa_simple;
struct _snd_pcm;

enum AudioBackend : int {
    AUDIO_NONE = 0,
    AUDIO_JACK,
    AUDIO_PULSE,
    AUDIO_ALSA,
};

class CAudioCapture
{
public:
    static const char *const JACK_CLIENT_NAME; // "Keyvane Microphone"
    static const char *const JACK_PORT_NAME;   // "in"
    enum : int {
        SAMPLE_RATE = 48000, // asked of PulseAudio and ALSA; JACK's is the server's
        BLOCK_FRAMES = 256,  // read at a time from PulseAudio and ALSA
    };

    // Samples go into `ring` (not owned, outlives the capture).
    explicit CAudioCapture(CAudioRing *ring);
    ~CAudioCapture();
    CAudioCapture(const CAudioCapture &) = delete;
    CAudioCapture &operator=(const CAudioCapture &) = delete;

    // The back ends open() tries, in order. Unless set: JACK when a server runs, then
    // PulseAudio, then ALSA.
    void setBackends(const std::vector<int> &backends) { m_backends = backends; }
    std::vector<int> backendsToTry() const;
    static const char *backendName(int backend);

    // Opens the first back end that works. `device`: for JACK the capture port to connect
    // to our input (empty: the first physical capture port, if any); for PulseAudio the
    // source; for ALSA the PCM (empty: the default). False, with the reasons in error().
    bool open(const std::string &device);
    void close();
    bool isOpen() const { return m_backend != AUDIO_NONE; }
    int backend() const { return m_backend; }
    int sampleRate() const { return m_rate; }
    const std::string &error() const { return m_error; }

    // The device failed or went away while open (set on the back end's thread).
    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    // The loudest sample (absolute) since the last call, for a level meter.
    float takePeak() { return m_peak.exchange(0.0f, std::memory_order_relaxed); }
    // The samples' root mean square since the last call, for a calibration.
    double takeLevel();

    // What the back ends offer as devices, for a choice: JACK's capture ports while a
    // server runs, else ALSA's capture PCMs.
    static std::vector<std::string> deviceNames();

private:
    bool openJack(const std::string &device, std::string *reason);
    bool openPulse(const std::string &device, std::string *reason);
    bool openAlsa(const std::string &device, std::string *reason);
    void deliver(const float *samples, size_t count);
    void readPulse();
    void readAlsa();
    static int jackProcess(jack_nframes_t frames, void *capture);
    static void jackShutdown(jack_status_t code, const char *reason, void *capture);

    CAudioRing *m_ring;
    std::vector<int> m_backends;
    int m_backend = AUDIO_NONE;
    int m_rate = 0;
    std::string m_error;
    std::atomic<bool> m_failed{false};
    std::atomic<float> m_peak{0.0f};
    std::atomic<double> m_energy{0.0}; // sum of squares since takeLevel
    std::atomic<size_t> m_energyFrames{0};

    jack_client_t *m_jack = nullptr;
    jack_port_t *m_jackPort = nullptr;
    pa_simple *m_pulse = nullptr;
    _snd_pcm *m_alsa = nullptr;
    std::thread m_reader; // PulseAudio and ALSA
    std::atomic<bool> m_stop{false};
};
