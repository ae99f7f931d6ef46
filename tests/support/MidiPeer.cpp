// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiPeer.h"

#include "JackServer.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

// Runs a helper process and talks to it in lines of text: commands go to its standard input, and
// its reports come back on standard output. start() launches it and waits for "ready"; after that
// readLines() sorts the reports into lists, but only when a waiting call or quit() runs it. The
// lists outlive the process until the next start(). quit() ends the peer in order and keeps its
// last reports, while kill() drops what was not yet read.
CMidiPeer::~CMidiPeer()
{
    quit();
}

bool CMidiPeer::start(const std::vector<std::string> &keys, const std::vector<std::string> &sounds,
                      bool timed)
{
    // Comes before the clearing, since quit() still reads the old peer's last lines into these
    // same lists.
    quit();
    m_error.clear();
    m_pending.clear();
    m_received.clear();
    m_sent.clear();
    m_xruns.clear();
    m_ready = false;
    m_timed = timed;
    QStringList arguments;
    if (timed)
        arguments << "--timed";
    for (const std::string &name : keys)
        arguments << "--keys" << QString::fromStdString(name);
    for (const std::string &name : sounds)
        arguments << "--sound" << QString::fromStdString(name);
    m_process = new QProcess;
    m_process->setChildProcessModifier(endWithParent);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(KEYVANE_MIDI_PEER, arguments);
    if (!m_process->waitForStarted(10000)) {
        m_error = "the MIDI peer does not start: " + m_process->errorString().toStdString();
        kill();
        return false;
    }
    const QDeadlineTimer deadline(20000);
    // One deadline covers the whole wait, however many lines arrive; an "error" line before
    // "ready" ends it early.
    while (!m_ready && m_error.empty() && !deadline.hasExpired()) {
        if (!m_process->waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
            m_process->state() != QProcess::Running)
            break;
        readLines();
    }
    if (!m_ready) {
        if (m_error.empty())
            m_error = "the MIDI peer is not ready";
        kill();
    }
    return m_ready;
}

void CMidiPeer::readLines()
{
    // A read may stop in the middle of a line, so the unfinished rest stays in m_pending until its
    // newline arrives.
    m_pending += m_process->readAllStandardOutput().toStdString();
    size_t end;
    while ((end = m_pending.find('\n')) != std::string::npos) {
        const std::string line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        if (line == "ready") {
            m_ready = true;
        } else if (line.compare(0, 5, "recv ") == 0 || line.compare(0, 5, "sent ") == 0) {
            size_t blank = line.find(' ', 5);
            CPeerMessage message;
            message.port = std::atoi(line.c_str() + 5);
            // Timed lines carry a frame before the bytes: "recv 1 4800 903c64" gives port 1 and
            // frame 4800, then blank moves from 6 to 11 and hex is "903c64". Untimed, the bytes
            // follow the port directly.
            if (m_timed && blank != std::string::npos) {
                message.frame = std::atoll(line.c_str() + blank + 1);
                blank = line.find(' ', blank + 1);
            }
            message.hex = blank == std::string::npos ? std::string() : line.substr(blank + 1);
            (line[0] == 'r' ? m_received : m_sent).push_back(message);
        } else if (line.compare(0, 5, "xrun ") == 0) {
            m_xruns.push_back(std::atoll(line.c_str() + 5));
        } else if (line.compare(0, 6, "error ") == 0) {
            std::fprintf(stderr, "MIDI peer: %s\n", line.c_str());
            // Once the peer is ready, its errors are only printed and m_error stays as it is.
            if (!m_ready)
                m_error = line.substr(6);
        }
    }
}

void CMidiPeer::send(int port, const std::string &hex)
{
    if (!isRunning())
        return;
    const std::string line = "send " + std::to_string(port) + " " + hex + "\n";
    m_process->write(line.data(), static_cast<qint64>(line.size()));
    // Waits until the line has left this process, which does not mean that the peer has acted on
    // it.
    m_process->waitForBytesWritten(10000);
}

void CMidiPeer::stallNextArrival(int ms)
{
    if (!isRunning())
        return;
    const std::string line = "stall " + std::to_string(ms) + "\n";
    m_process->write(line.data(), static_cast<qint64>(line.size()));
    m_process->waitForBytesWritten(10000);
}

// The count is taken from start(), not from this call: with 3 messages already in, waiting for 2
// more needs a count of 5. On a timeout the list returned is shorter than count.
std::vector<CPeerMessage> CMidiPeer::waitForReceived(size_t count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Output that QProcess has already buffered is taken first, because waitForReadyRead() waits
    // for new data only.
    if (m_process)
        readLines();
    while (m_process && m_received.size() < count && !deadline.hasExpired()) {
        if (!m_process->waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
            m_process->state() != QProcess::Running)
            break;
        readLines();
    }
    return m_received;
}

bool CMidiPeer::waitForSent(size_t count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    if (m_process)
        readLines();
    while (m_process && m_sent.size() < count && !deadline.hasExpired()) {
        if (!m_process->waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
            m_process->state() != QProcess::Running)
            break;
        readLines();
    }
    return m_sent.size() >= count;
}

void CMidiPeer::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(-1);
    delete m_process;
    m_process = nullptr;
}

void CMidiPeer::quit()
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::Running) {
        m_process->write("quit\n");
        m_process->waitForBytesWritten(5000);
        // The end of its input reaches the peer as well as the "quit" line.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(10000))
            m_process->kill();
    }
    // Collects a peer that was just killed; for one that has already ended it returns at once.
    m_process->waitForFinished(-1);
    readLines();
    delete m_process;
    m_process = nullptr;
}

bool CMidiPeer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}
