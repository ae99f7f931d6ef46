// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioCapture.h"

#include "AudioRing.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <cstring>

// Brings mono float samples from JACK, PulseAudio or ALSA into one ring. open() closes what was
// open, then goes through the list from backendsToTry() until one opener succeeds. JACK then calls
// jackProcess() on a thread of its own, while PulseAudio and ALSA are read in a loop on m_reader;
// both ways end in deliver(), which updates the meter atomics and pushes into the ring. A failure
// there sets m_failed and leaves the handles alone: close() first ends the callbacks or joins the
// reader, and then releases what they were using.
const char *const CAudioCapture::JACK_CLIENT_NAME = "Keyvane Microphone";
const char *const CAudioCapture::JACK_PORT_NAME = "in";

namespace {

bool jackServerRuns()
{
    jack_status_t status;
    // JackNoStartServer keeps the probe from launching a server just by asking whether one is
    // there.
    jack_client_t *client = jack_client_open("Keyvane probe", JackNoStartServer, &status);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

} // namespace

CAudioCapture::CAudioCapture(CAudioRing *ring) : m_ring(ring) {}

CAudioCapture::~CAudioCapture()
{
    // A std::thread destroyed while still joinable ends the program, so the reader has to be
    // joined here even if the owner never called close().
    close();
}

const char *CAudioCapture::backendName(int backend)
{
    switch (backend) {
    case AUDIO_JACK:
        return "JACK";
    case AUDIO_PULSE:
        return "PulseAudio";
    case AUDIO_ALSA:
        return "ALSA";
    default:
        return "none";
    }
}

std::vector<int> CAudioCapture::backendsToTry() const
{
    // A list that was set is used as it stands, without probing for a server.
    if (!m_backends.empty())
        return m_backends;
    // A JACK server holds the sound card: the desktop's own inputs would wait for it.
    std::vector<int> backends;
    if (jackServerRuns())
        backends.push_back(AUDIO_JACK);
    backends.push_back(AUDIO_PULSE);
    backends.push_back(AUDIO_ALSA);
    return backends;
}

bool CAudioCapture::open(const std::string &device)
{
    // Also needed before openPulse() or openAlsa() assigns m_reader: assigning to a thread that is
    // still joinable would end the program.
    close();
    m_error.clear();
    // Cleared after close(), when no reader of the previous device is left to set it again.
    m_failed.store(false, std::memory_order_relaxed);
    m_peak.store(0.0f, std::memory_order_relaxed);
    for (int backend : backendsToTry()) {
        std::string reason;
        bool opened = false;
        if (backend == AUDIO_JACK)
            opened = openJack(device, &reason);
        else if (backend == AUDIO_PULSE)
            opened = openPulse(device, &reason);
        else if (backend == AUDIO_ALSA)
            opened = openAlsa(device, &reason);
        if (opened) {
            m_backend = backend;
            return true;
        }
        // Each failure adds its own part, giving for example "JACK: no server; ALSA: ..." when
        // both were tried. A number that is no known back end adds "none: " with an empty reason.
        m_error += std::string(m_error.empty() ? "" : "; ") + backendName(backend) + ": " + reason;
    }
    if (m_error.empty())
        m_error = "no sound system to try";
    return false;
}

void CAudioCapture::close()
{
    if (m_jack) {
        jack_client_close(m_jack); // no more process callbacks after this
        m_jack = nullptr;
        m_jackPort = nullptr;
    }
    m_stop.store(true, std::memory_order_release);
    // A reader that returned by itself after a failure is still joinable and is joined here too.
    // The join comes before the handles are released because the loop reads from them.
    if (m_reader.joinable())
        m_reader.join();
    // Lowered again only after the join; otherwise the next reader would leave its loop before the
    // first block.
    m_stop.store(false, std::memory_order_relaxed);
    if (m_pulse) {
        pa_simple_free(m_pulse);
        m_pulse = nullptr;
    }
    if (m_alsa) {
        snd_pcm_close(m_alsa);
        m_alsa = nullptr;
    }
    m_backend = AUDIO_NONE;
    m_rate = 0;
}

void CAudioCapture::deliver(const float *samples, size_t count)
{
    float peak = m_peak.load(std::memory_order_relaxed);
    const float before = peak;
    double energy = 0.0;
    for (size_t i = 0; i < count; ++i) {
        // fmax returns its other operand when one is not a number, so such a sample leaves the
        // peak as it was.
        peak = std::fmax(peak, std::fabs(samples[i]));
        energy += double(samples[i]) * samples[i];
    }
    // The only writer; a reset by the reader in between is lost, which a meter can bear.
    if (peak > before)
        m_peak.store(peak, std::memory_order_relaxed);
    m_energy.store(m_energy.load(std::memory_order_relaxed) + energy, std::memory_order_relaxed);
    m_energyFrames.store(m_energyFrames.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    // The count that push() returns is not needed: the ring itself keeps the number of samples it
    // had to drop.
    m_ring->push(samples, count);
}

bool CAudioCapture::openJack(const std::string &device, std::string *reason)
{
    jack_status_t status;
    m_jack = jack_client_open(JACK_CLIENT_NAME, JackNoStartServer, &status);
    if (!m_jack) {
        *reason = "no server";
        return false;
    }
    m_jackPort = jack_port_register(m_jack, JACK_PORT_NAME, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!m_jackPort || jack_set_process_callback(m_jack, &CAudioCapture::jackProcess, this) != 0) {
        *reason = "the input port cannot be made";
        jack_client_close(m_jack);
        m_jack = nullptr;
        return false;
    }
    // Both callbacks are registered before jack_activate(), as JACK requires; from activation on,
    // jackProcess() may run at any moment, so m_jackPort must be set by then.
    jack_on_info_shutdown(m_jack, &CAudioCapture::jackShutdown, this);
    if (jack_activate(m_jack) != 0) {
        *reason = "the client cannot be started";
        jack_client_close(m_jack);
        m_jack = nullptr;
        return false;
    }
    m_rate = int(jack_get_sample_rate(m_jack));
    // Connected to the microphone chosen, or to the sound card's first input.
    const char *ourPort = jack_port_name(m_jackPort);
    // Ports can only be connected once the client is active. A microphone's port is an output in
    // JACK's terms, since it gives samples to the graph, hence the output flag in the search.
    if (!device.empty()) {
        jack_connect(m_jack, device.c_str(), ourPort);
    } else if (const char **ports = jack_get_ports(m_jack, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                   JackPortIsPhysical | JackPortIsOutput)) {
        if (ports[0])
            jack_connect(m_jack, ports[0], ourPort);
        jack_free(ports);
    }
    // True even when nothing was connected: the input then reads as silence until something is
    // connected to it.
    return true;
}

int CAudioCapture::jackProcess(jack_nframes_t frames, void *capture)
{
    auto *self = static_cast<CAudioCapture *>(capture);
    const auto *samples = static_cast<const float *>(jack_port_get_buffer(self->m_jackPort, frames));
    if (samples)
        self->deliver(samples, frames);
    // Zero tells JACK to keep the client running.
    return 0;
}

void CAudioCapture::jackShutdown(jack_status_t, const char *, void *capture)
{
    static_cast<CAudioCapture *>(capture)->m_failed.store(true, std::memory_order_release);
}

bool CAudioCapture::openPulse(const std::string &device, std::string *reason)
{
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = SAMPLE_RATE;
    spec.channels = 1;
    pa_buffer_attr attributes;
    std::memset(&attributes, 0xFF, sizeof attributes);  // the server's defaults ...
    // 256 frames of 4 bytes make 1024 bytes, about 5.3 ms at 48000 Hz.
    attributes.fragsize = BLOCK_FRAMES * sizeof(float); // ... but short fragments, for a prompt verdict
    int error = 0;
    m_pulse = pa_simple_new(nullptr, "Keyvane", PA_STREAM_RECORD, device.empty() ? nullptr : device.c_str(),
                            "Microphone", &spec, nullptr, &attributes, &error);
    if (!m_pulse) {
        *reason = pa_strerror(error);
        return false;
    }
    m_rate = SAMPLE_RATE;
    // Started last, since readPulse() uses m_pulse from its first step.
    m_reader = std::thread(&CAudioCapture::readPulse, this);
    return true;
}

void CAudioCapture::readPulse()
{
    float block[BLOCK_FRAMES];
    while (!m_stop.load(std::memory_order_acquire)) {
        int error = 0;
        // Blocks until the whole block is filled, so BLOCK_FRAMES samples are valid after a
        // success, and a stop request is noticed only between two reads.
        if (pa_simple_read(m_pulse, block, sizeof block, &error) < 0) {
            m_failed.store(true, std::memory_order_release);
            return;
        }
        deliver(block, BLOCK_FRAMES);
    }
}

bool CAudioCapture::openAlsa(const std::string &device, std::string *reason)
{
    const std::string name = device.empty() ? "default" : device;
    int result = snd_pcm_open(&m_alsa, name.c_str(), SND_PCM_STREAM_CAPTURE, 0);
    if (result < 0) {
        m_alsa = nullptr;
        *reason = snd_strerror(result);
        return false;
    }
    // 50 ms of buffering: the reader wakes at least every 12 ms.
    result = snd_pcm_set_params(m_alsa, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                SAMPLE_RATE, 1, 50000);
    if (result < 0) {
        *reason = snd_strerror(result);
        snd_pcm_close(m_alsa);
        m_alsa = nullptr;
        return false;
    }
    m_rate = SAMPLE_RATE;
    m_reader = std::thread(&CAudioCapture::readAlsa, this);
    return true;
}

void CAudioCapture::readAlsa()
{
    float block[BLOCK_FRAMES];
    while (!m_stop.load(std::memory_order_acquire)) {
        snd_pcm_sframes_t frames = snd_pcm_readi(m_alsa, block, BLOCK_FRAMES);
        // An overrun, a suspended device or an interrupted call can be repaired. snd_pcm_recover()
        // returns 0 when it succeeds, so deliver() gets an empty block and the loop reads again;
        // other errors come back negative and end the reader.
        if (frames == -EPIPE || frames == -ESTRPIPE || frames == -EINTR)
            frames = snd_pcm_recover(m_alsa, int(frames), 1);
        if (frames < 0) {
            m_failed.store(true, std::memory_order_release);
            return;
        }
        deliver(block, size_t(frames));
    }
}

// Takes the sum of squares and the frame count, leaving both at zero. For 512 samples of 0.5 the
// sum is 128, and sqrt(128 / 512) gives 0.5; with no samples the result is 0 instead of a division
// by zero.
double CAudioCapture::takeLevel()
{
    const double energy = m_energy.exchange(0.0, std::memory_order_relaxed);
    const size_t frames = m_energyFrames.exchange(0, std::memory_order_relaxed);
    return frames > 0 ? std::sqrt(energy / double(frames)) : 0.0;
}

std::vector<std::string> CAudioCapture::deviceNames()
{
    std::vector<std::string> names;
    jack_status_t status;
    // With a server running, only its ports are listed, even if there are none. The physical flag
    // is not asked for, so outputs of other programs appear as well.
    if (jack_client_t *client = jack_client_open("Keyvane probe", JackNoStartServer, &status)) {
        if (const char **ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
            for (int i = 0; ports[i]; ++i)
                names.push_back(ports[i]);
            jack_free(ports);
        }
        jack_client_close(client);
        return names;
    }
    void **hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return names;
    for (void **hint = hints; *hint; ++hint) {
        char *name = snd_device_name_get_hint(*hint, "NAME");
        char *direction = snd_device_name_get_hint(*hint, "IOID");
        // ALSA gives no direction for a PCM that works both ways, so a missing one counts as an
        // input.
        if (name && (!direction || std::strcmp(direction, "Input") == 0) && std::strcmp(name, "null") != 0)
            names.push_back(name);
        // The hint strings are allocated for the caller; free() accepts the null ones.
        std::free(name);
        std::free(direction);
    }
    snd_device_name_free_hint(hints);
    return names;
}
