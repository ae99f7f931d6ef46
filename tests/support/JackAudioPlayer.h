// SPDX-License-Identifier: GPL-3.0-or-later
// A JACK client that plays samples into its output port "NAME:out", from start() on, as a
// microphone's sound would arrive: for the tests of the microphone on a private server.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

class CJackAudioPlayer
{
public:
    // The samples are kept by reference and must outlive the player.
    CJackAudioPlayer(const std::string &name, const std::vector<float> &samples);
    ~CJackAudioPlayer();
    CJackAudioPlayer(const CJackAudioPlayer &) = delete;
    CJackAudioPlayer &operator=(const CJackAudioPlayer &) = delete;

    bool isReady() const { return m_client != nullptr; }
    bool connectTo(const char *port);
    bool hasPort(const char *name) const;
    void start() { m_playing.store(true, std::memory_order_release); }
    // Where the samples are, in samples played.
    size_t position() const { return m_position.load(std::memory_order_acquire); }
    bool finished() const { return position() >= m_samples.size(); }

private:
    static int process(jack_nframes_t frames, void *player);

    const std::vector<float> &m_samples;
    jack_client_t *m_client = nullptr;
    jack_port_t *m_port = nullptr;
    std::atomic<bool> m_playing{false};
    std::atomic<size_t> m_position{0};
};
