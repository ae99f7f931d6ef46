// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackServer.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

std::string serverName(const std::string &purpose)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%08zx", std::hash<std::string>()(sourceDir()) & 0xFFFFFFFFu);
    return "keyvane-" + purpose + suffix;
}

} // namespace

void endWithParent()
{
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
}

void setNoJackServer()
{
    const std::string name = "keyvane-none-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
}

CJackServer::CJackServer(const std::string &purpose, int period)
    : m_name(serverName(purpose)), m_period(period)
{}

CJackServer::~CJackServer()
{
    stop();
}

bool CJackServer::answers() const
{
    QProcess probe;
    probe.setChildProcessModifier(endWithParent);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start("jack_lsp", {});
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
    m_process = new QProcess;
    m_process->setChildProcessModifier(endWithParent);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_logFile->fileName());
    m_process->start("jackd", {"-n", QString::fromStdString(m_name), "-r", "-d", "dummy", "-r", "48000", "-p",
                               QString::number(m_period)});
    if (!m_process->waitForStarted(10000)) {
        m_error = "jackd does not start: " + m_process->errorString().toStdString();
        delete m_process;
        m_process = nullptr;
        return false;
    }
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running) {
            m_error = "jackd ended at start: " + log();
            delete m_process;
            m_process = nullptr;
            return false;
        }
        if (answers())
            return true;
        QThread::msleep(50);
    }
    m_error = "jackd does not answer: " + log();
    stop();
    return false;
}

void CJackServer::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(20000)) {
        m_process->kill();
        m_process->waitForFinished(-1);
    }
    delete m_process;
    m_process = nullptr;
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
    QFile file(m_logFile->fileName());
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}
