// SPDX-License-Identifier: GPL-3.0-or-later
// A private JACK server with the dummy back end (no sound hardware, no realtime
// scheduling) for tests and benchmarks of real MIDI ports.
//
// start() points this process, and every process it starts afterwards, at the server
// (JACK_DEFAULT_SERVER) and forbids libjack to start servers of its own
// (JACK_NO_START_SERVER). The server's name is fixed per source tree and purpose: jackd
// reclaims a slot left by an unclean stop only for the same name, and two source trees on
// one machine get different servers. Test programs using it carry "Jack" in their name, so
// CTest never runs two of them at once.
//
// Order matters: start each client process and wait for its own ready line before the
// next, and never poll the server with other clients (jack_lsp) while a process holding
// both an input and an output client starts; stop the clients before the server.
#pragma once

#include <memory>
#include <string>

class QProcess;
class QTemporaryFile;

class CJackServer
{
public:
    explicit CJackServer(const std::string &purpose = "test", int period = 256);
    ~CJackServer();
    CJackServer(const CJackServer &) = delete;
    CJackServer &operator=(const CJackServer &) = delete;

    // Starts jackd and waits until it answers (up to 20 s). False, with the reason in
    // error(), when it does not.
    bool start();
    // Ends the server (about 2 s); clients still connected see it vanish.
    void stop();
    // Kills the server at once, as a crash would: it leaves its slot in JACK's table,
    // which the next start of the same name takes back.
    void kill();
    bool isRunning() const;

    const std::string &name() const { return m_name; }
    int period() const { return m_period; }
    const std::string &error() const { return m_error; }
    // Everything the server has written so far (kept until the next start).
    std::string log();

private:
    bool answers() const;

    std::string m_name;
    int m_period;
    QProcess *m_process = nullptr;
    std::unique_ptr<QTemporaryFile> m_logFile;
    std::string m_error;
};

// Points libjack at a server name that nobody runs and forbids it to start one, so that a
// test sees a machine without any MIDI system.
void setNoJackServer();

// Makes a child process end with the test program, even when the program crashes, so no
// server or peer outlives it. For QProcess::setChildProcessModifier.
void endWithParent();
