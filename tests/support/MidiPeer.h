// SPDX-License-Identifier: GPL-3.0-or-later
// The other end of real MIDI ports in tests: a process of its own (tests/helpers/MidiPeer)
// with virtual JACK ports that play as a MIDI keyboard ("keys") and record as a sound
// generator ("sound"). Needs a running CJackServer; a test can kill it mid-note.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class QProcess;

// One message that reached a sound port: the port's number and its bytes as lowercase
// hex pairs separated by blanks, e.g. {0, "90 3c 40"}.
struct CPeerMessage
{
    int port;
    std::string hex;
    long long frame = -1; // the server's frame time, from a timed peer only
    bool operator==(const CPeerMessage &other) const { return port == other.port && hex == other.hex; }
};

inline std::ostream &operator<<(std::ostream &out, const CPeerMessage &message)
{
    return out << message.port << ": " << message.hex;
}

class CMidiPeer
{
public:
    CMidiPeer() = default;
    ~CMidiPeer();
    CMidiPeer(const CMidiPeer &) = delete;
    CMidiPeer &operator=(const CMidiPeer &) = delete;

    // Starts the peer with ports named "client:port" and waits for its ready line (up to
    // 20 s). False, with the reason in error(), when it does not come.
    // A timed peer (one plain JACK client) gives every message its server frame time and
    // reports each message it sent (sent()).
    bool start(const std::vector<std::string> &keys, const std::vector<std::string> &sounds,
               bool timed = false);
    // Plays bytes given as hex pairs ("90 3c 40") out of keys port `port`.
    void send(int port, const std::string &hex);
    // A timed peer's next period that brings it a message waits `ms` (at most 100) before
    // reading it: a sound generator late for its period.
    void stallNextArrival(int ms);
    // Waits until `count` messages have arrived in all, or `timeoutMs` has passed, and
    // returns every message arrived so far.
    std::vector<CPeerMessage> waitForReceived(size_t count, int timeoutMs = 10000);
    void clearReceived() { m_received.clear(); }
    void clearSent() { m_sent.clear(); }
    // A timed peer's messages as they left its keys ports, in order.
    const std::vector<CPeerMessage> &sent() const { return m_sent; }
    // The server frames about which a timed peer heard of an xrun (a client late for its
    // period), since the start; read as messages are.
    const std::vector<long long> &xruns() const { return m_xruns; }
    // Waits until `count` messages were sent in all, or `timeoutMs` has passed.
    bool waitForSent(size_t count, int timeoutMs = 10000);
    // Ends the peer at once (SIGKILL) and waits until the process is gone.
    void kill();
    // Asks the peer to close its ports and end.
    void quit();
    bool isRunning() const;
    const std::string &error() const { return m_error; }

private:
    void readLines();

    QProcess *m_process = nullptr;
    std::string m_pending;
    std::vector<CPeerMessage> m_received;
    std::vector<CPeerMessage> m_sent;
    std::vector<long long> m_xruns;
    bool m_timed = false;
    bool m_ready = false;
    std::string m_error;
};
