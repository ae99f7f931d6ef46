// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackServer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

const char TABLE_FULL[] = "Too many servers already active";
// What jackd says when a server of its name is still registered.
const char ALREADY_ACTIVE[] = "server already active";

std::string poolName(int slot)
{
    return "keyvane-jack-" + std::to_string(slot);
}

// The servers in JACK's table, as their shared-memory files name them.
std::string serversInTable()
{
    const QStringList files = QDir("/dev/shm").entryList({"jack_sem.*_system"}, QDir::System | QDir::Files);
    std::string names;
    for (QString file : files) {
        file.remove(0, int(std::strlen("jack_sem.")));
        file.remove(0, file.indexOf('_') + 1);
        file.chop(int(std::strlen("_system")));
        names += (names.empty() ? "" : ", ") + file.toStdString();
    }
    return names;
}

std::string startFailure(const std::string &log, const std::string &verboseLog)
{
    if (verboseLog.find(TABLE_FULL) == std::string::npos)
        return "jackd ended at start: " + log;
    return "JACK's table of servers is full (8 per machine; a server that died keeps its place until one of "
           "its name starts); in it: " +
           serversInTable() + ". jackd said: " + TABLE_FULL;
}

// Kills the jackd processes serving under the name; how many there were.
int killServersNamed(const std::string &name)
{
    int killed = 0;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile file("/proc/" + entry + "/cmdline");
        if (!number || pid == getpid() || !file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = file.readAll().split('\0');
        if (words.isEmpty() || !words[0].endsWith("jackd"))
            continue;
        for (int i = 0; i + 1 < words.size(); ++i) {
            if (words[i] == "-n" && words[i + 1] == QByteArray::fromStdString(name)) {
                killed += ::kill(pid, SIGKILL) == 0;
                break;
            }
        }
    }
    return killed;
}

} // namespace

// Runs in the child between fork and exec, and the setting survives the exec. Linux sends the
// signal when the thread that started the child ends, so children belong to a thread that lives as
// long as they should. On other platforms this does nothing.
void endWithParent()
{
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
}

void setNoJackServer()
{
    // The process id keeps the name different from that of any other test program running at the
    // same time.
    const std::string name = "keyvane-none-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
}

CJackServer::CJackServer(const std::string &purpose, int period, int waitMs)
    : m_purpose(purpose), m_period(period)
{
    takeName(waitMs);
}

CJackServer::~CJackServer()
{
    stop();
    if (m_lock >= 0)
        ::close(m_lock);
}

void CJackServer::takeName(int waitMs)
{
    const QDeadlineTimer deadline(waitMs); // others' whole test programs may come first
    std::string holders;
    for (int round = 0;; ++round) {
        holders.clear();
        for (int slot = 0; slot < JACK_SERVER_POOL; ++slot) {
            const std::string lockPath = "/tmp/" + poolName(slot) + ".lock";
            const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                m_name = poolName(slot);
                m_lock = fd;
                // Who holds the name, for those who wait for it.
                const std::string holder = std::to_string(getpid()) + " (" + m_purpose + ") in " +
                                           QDir::currentPath().toStdString() + "\n";
                if (ftruncate(fd, 0) != 0 || pwrite(fd, holder.data(), holder.size(), 0) < 0)
                    std::fprintf(stderr, "JACK server (%s): cannot name itself in %s\n", m_purpose.c_str(),
                                 lockPath.c_str());
                return;
            }
            char text[512] = {};
            const ssize_t length = pread(fd, text, sizeof text - 1, 0);
            holders += poolName(slot) + ": process " +
                       (length > 0 ? std::string(text, std::strcspn(text, "\n")) : std::string("?")) + "; ";
            ::close(fd);
        }
        if (deadline.hasExpired())
            break;
        if (round == 0)
            std::fprintf(stderr, "JACK server (%s): every name of the pool is taken (%s); waiting\n",
                         m_purpose.c_str(), holders.c_str());
        QThread::msleep(200);
    }
    m_name = poolName(0);
    m_error = "every JACK server name of the pool is taken by other processes: " + holders;
}

bool CJackServer::answers() const
{
    QProcess probe;
    probe.setChildProcessModifier(endWithParent);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start("jack_lsp", {});
    // A timeout and a jack_lsp that cannot be started both count as no answer. The second wait
    // reaps the killed probe before its QProcess is destroyed.
    if (!probe.waitForFinished(10000)) {
        probe.kill();
        probe.waitForFinished(-1);
        return false;
    }
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool CJackServer::start()
{
    if (m_process)
        return true;
    if (m_lock < 0)
        return false; // error() says why
    m_error.clear();
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    if (answers()) {
        m_error = "a JACK server named " + m_name + " runs already";
        return false;
    }

    // jackd writes a line per xrun; into a pipe that nobody drains it would stall once the
    // pipe is full, so its output goes to a file.
    m_logFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/keyvane-jackd-XXXXXX.log");
    if (!m_logFile->open()) {
        m_error = "no file for the server's log";
        return false;
    }
    // The name is ours, so a server of it still registered is one ending with the process
    // that held the name before (a crashed test's server ends with it): it is waited for.
    const QDeadlineTimer endingDeadline(10000);
    for (;;) {
        m_process = new QProcess;
        m_process->setChildProcessModifier(endWithParent);
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setStandardOutputFile(m_logFile->fileName());
        m_process->start("jackd", arguments(false));
        if (!m_process->waitForStarted(10000)) {
            m_error = "jackd does not start: " + m_process->errorString().toStdString();
            delete m_process;
            m_process = nullptr;
            return false;
        }
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            // Waiting for the end also lets QProcess see it.
            if (m_process->waitForFinished(50) || m_process->state() != QProcess::Running)
                break;
            if (answers())
                return true;
        }
        if (m_process->state() == QProcess::Running)
            break;
        const std::string said = log();
        delete m_process;
        m_process = nullptr;
        if (said.find(ALREADY_ACTIVE) == std::string::npos || endingDeadline.hasExpired()) {
            m_error = startFailure(said, verboseStart());
            return false;
        }
        // One that does not end in a few seconds (it can wait long for clients that died
        // with its holder) is ended.
        if (endingDeadline.remainingTime() < 7000 && killServersNamed(m_name) > 0)
            std::fprintf(stderr, "JACK server (%s): ended a server named %s that an earlier holder left\n",
                         m_purpose.c_str(), m_name.c_str());
        QThread::msleep(200);
    }
    m_error = "jackd does not answer: " + log();
    stop();
    return false;
}

void CJackServer::stop()
{
    if (!m_process)
        return;
    // A failure may come from the server: its log is shown before it goes with the server.
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    if (testing::Test::HasFailure() || unit.failed_test_count() > 0)
        std::fprintf(stderr, "---- log of the JACK server %s (%s) ----\n%s---- end of the log ----\n",
                     m_name.c_str(), m_purpose.c_str(), log().c_str());
    m_process->terminate();
    if (!m_process->waitForFinished(20000)) {
        m_process->kill();
        m_process->waitForFinished(-1);
    }
    delete m_process;
    m_process = nullptr;
}

QStringList CJackServer::arguments(bool verbose) const
{
    QStringList list;
    if (verbose)
        list << "-v";
    list << "-n" << QString::fromStdString(m_name) << "-r";
    if (m_synchronous)
        list << "-S";
    list << "-d"
         << "dummy"
         << "-r"
         << "48000"
         << "-p" << QString::number(m_period);
    return list;
}

// jackd says why it ends at once only when verbose, which would fill every client's
// output for the whole run: it is asked again, verbose, only when it has ended.
std::string CJackServer::verboseStart() const
{
    QProcess again;
    again.setChildProcessModifier(endWithParent);
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start("jackd", arguments(true));
    if (!again.waitForFinished(2000)) {
        again.kill(); // it runs this time: whatever stopped it has gone
        again.waitForFinished(-1);
    }
    return again.readAll().toStdString();
}

void CJackServer::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(-1);
    delete m_process;
    m_process = nullptr;
}

bool CJackServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

std::string CJackServer::log()
{
    if (!m_logFile)
        return std::string();
    // Reads through a second handle opened by name, so each call starts at the beginning of the
    // file.
    QFile file(m_logFile->fileName());
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}
