// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackAudioPlayer.h"

// Feeds a block of samples to JACK through one output port, with silence before start() and after
// the last sample. JACK calls process() on its own thread, so the playing flag and the position
// are atomics shared with the test's thread. When any step of the setup fails, m_client ends up
// null, and isReady(), connectTo() and hasPort() answer false.
CJackAudioPlayer::CJackAudioPlayer(const std::string &name, const std::vector<float> &samples)
    : m_samples(samples)
{
    jack_status_t status;
    m_client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!m_client)
        return;
    m_port = jack_port_register(m_client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!m_port || jack_set_process_callback(m_client, &CJackAudioPlayer::process, this) != 0 ||
        jack_activate(m_client) != 0) {
        jack_client_close(m_client);
        m_client = nullptr;
    }
}

CJackAudioPlayer::~CJackAudioPlayer()
{
    if (m_client)
        jack_client_close(m_client);
}

bool CJackAudioPlayer::connectTo(const char *port)
{
    return m_client && jack_connect(m_client, jack_port_name(m_port), port) == 0;
}

bool CJackAudioPlayer::hasPort(const char *name) const
{
    return m_client && jack_port_by_name(m_client, name) != nullptr;
}

int CJackAudioPlayer::process(jack_nframes_t frames, void *player)
{
    auto *self = static_cast<CJackAudioPlayer *>(player);
    auto *out = static_cast<float *>(jack_port_get_buffer(self->m_port, frames));
    size_t at = self->m_position.load(std::memory_order_relaxed);
    const bool playing = self->m_playing.load(std::memory_order_acquire);
    // The buffer is filled to its end every time: with 100 samples left and 256 frames, 100
    // samples and then 156 zeros are written.
    for (jack_nframes_t i = 0; i < frames; ++i)
        out[i] = playing && at < self->m_samples.size() ? self->m_samples[at++] : 0.0f;
    self->m_position.store(at, std::memory_order_release);
    return 0;
}
