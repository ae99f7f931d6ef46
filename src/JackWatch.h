// SPDX-License-Identifier: GPL-3.0-or-later
// A JACK client of our own that only hears when the JACK server goes away, which RtMidi's
// clients never tell: they go on listing the ports the server had. Started and stopped on
// the user-interface thread; JACK's thread only sets the flag.
#pragma once

#include <atomic>

class CJackWatch
{
public:
    CJackWatch() = default;
    ~CJackWatch() { stop(); }
    CJackWatch(const CJackWatch &) = delete;
    CJackWatch &operator=(const CJackWatch &) = delete;

    // Opens the watch client on a running server (never starts one) and clears the flag;
    // false when no server answers.
    bool start();
    void stop();
    // Hands the client over, the watch stopped, for closeClient() on another thread: a
    // client of a server that went away takes up to a second to close.
    void *release();
    static void closeClient(void *client);
    bool isWatching() const { return m_client != nullptr; }
    // True from the server's shutdown until the next start.
    bool serverGone() const { return m_gone.load(); }

private:
    static void shutdown(void *watch);
    static void ignoreShutdown(void *);

    void *m_client = nullptr; // jack_client_t
    std::atomic<bool> m_gone{false};
};
