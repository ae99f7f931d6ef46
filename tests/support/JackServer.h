// SPDX-License-Identifier: GPL-3.0-or-later
// A private JACK server with the dummy back end (no sound hardware, no realtime
// scheduling) for tests and benchmarks of real MIDI ports.
//
// start() points this process, and every process it starts afterwards, at the server
// (JACK_DEFAULT_SERVER) and forbids libjack to start servers of its own
// (JACK_NO_START_SERVER). jackd keeps 8 servers per machine in a table, and a server that
// dies unregistered keeps its place until a server of the same name starts: so every
// source tree and purpose shares a pool of JACK_SERVER_POOL fixed names, each taken by
// one process at a time through a lock file in /tmp, and reused. The construction takes
// the first free name, waiting for one when all are taken. Test programs using it carry
// "Jack" in their name, so CTest never runs two of them at once.
//
// The pool holds one name: libjack names a client's socket after the client and the user
// alone (/dev/shm/jack_NAME_UID_0), whatever its server, so clients of one name on two
// servers at once take each other's socket and fail to open ("Cannot connect to client
// name" in the server's log). The program's clients have fixed names ("Keyvane probe",
// "RtMidi Input Client"), so two test programs on two servers would disturb each other.
//
// Order matters: start each client process and wait for its own ready line before the
// next, and never poll the server with other clients (jack_lsp) while a process holding
// both an input and an output client starts; stop the clients before the server.
#pragma once

#include <memory>
#include <string>

#include <QStringList>

class QProcess;
class QTemporaryFile;

inline constexpr int JACK_SERVER_POOL = 1;

class CJackServer
{
public:
    // purpose is kept for the log; the server's name comes from the pool, waited for up to
    // waitMs while other processes hold every name (then start() fails, error() says so).
    explicit CJackServer(const std::string &purpose = "test", int period = 256, int waitMs = 600000);
    ~CJackServer();
    CJackServer(const CJackServer &) = delete;
    CJackServer &operator=(const CJackServer &) = delete;

    // Starts jackd and waits until it answers (up to 20 s). False, with the reason in
    // error(), when it does not; a full server table is said to be one.
    bool start();
    // Before start(): each period waits for every client to finish the one before (jackd
    // -S), so a client late for its period holds the server up instead of missing what its
    // ports carried (an asynchronous server goes on without it).
    void setSynchronous(bool synchronous) { m_synchronous = synchronous; }
    // Ends the server (about 2 s); clients still connected see it vanish. When the test
    // program has a failure, the server's log is written to standard error first.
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
    void takeName(int waitMs);
    std::string verboseStart() const;
    QStringList arguments(bool verbose) const;

    std::string m_purpose;
    std::string m_name;
    int m_lock = -1; // the lock file of the name taken
    int m_period;
    bool m_synchronous = false;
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
