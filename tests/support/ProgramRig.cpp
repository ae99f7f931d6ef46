// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramRig.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QSettings>
#include <QSize>
#include <QThread>

namespace {

const char *const KEYS_PORT = "kvpianist:keys";
const char *const SOUND_PORT = "kvpianist:sound";
const char *const BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher";
// pyatspi is a package of the system's own Python.
const char *const SYSTEM_PYTHON = "/usr/bin/python3";

// Ends a helper process of the rig: politely, then for good.
void endProcess(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() == QProcess::Running) {
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
    }
    process->waitForFinished(-1);
    process.reset();
}

} // namespace

// Runs xdotool on the rig's display; false when it fails. Its output goes to `output`.
bool CProgramRig::xdotool(const QStringList &arguments, QString *output)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DISPLAY is changed in the tool's environment only; the test process keeps its own.
    environment.insert("DISPLAY", m_displayName);
    tool.setProcessEnvironment(environment);
    tool.start("xdotool", arguments);
    // On failure `output` is left untouched, which windowFound() relies on.
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    return true;
}

bool CProgramRig::startDisplay()
{
    m_display = std::make_unique<QProcess>();
    m_display->setChildProcessModifier(endWithParent);
    // Only its display number is read; what else it says must not fill a pipe.
    m_display->setStandardErrorFile(m_dir.filePath("xvfb.log"));
    // -displayfd: the server picks a free display and writes its number when it is ready.
    m_display->start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (!m_display->waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(20000);
    QByteArray number;
    while (!number.endsWith('\n') && !deadline.hasExpired()) {
        m_display->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        number += m_display->readAllStandardOutput();
        if (m_display->state() != QProcess::Running)
            return false;
    }
    m_displayName = ":" + QString::fromLatin1(number.trimmed());
    return number.endsWith('\n');
}

// A D-Bus session of the rig's own, with AT-SPI's bus launcher on it: the program and
// the finder reach each other there, and nothing reaches the user's session.
bool CProgramRig::startAccessibilityBus()
{
    m_sessionBus = std::make_unique<QProcess>();
    m_sessionBus->setChildProcessModifier(endWithParent);
    m_sessionBus->setStandardErrorFile(QProcess::nullDevice());
    m_sessionBus->start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!m_sessionBus->waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(20000);
    QByteArray address;
    while (!address.endsWith('\n') && !deadline.hasExpired()) {
        m_sessionBus->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        address += m_sessionBus->readAllStandardOutput();
        if (m_sessionBus->state() != QProcess::Running)
            return false;
    }
    m_busAddress = QString::fromLatin1(address.trimmed());
    if (m_busAddress.isEmpty())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    environment.insert("DISPLAY", m_displayName);
    m_busLauncher = std::make_unique<QProcess>();
    m_busLauncher->setProcessEnvironment(environment);
    m_busLauncher->setChildProcessModifier(endWithParent);
    // Its bus says what it activates on every start; the rig says what fails.
    m_busLauncher->setStandardOutputFile(QProcess::nullDevice());
    m_busLauncher->setStandardErrorFile(QProcess::nullDevice());
    m_busLauncher->start(BUS_LAUNCHER, {"--launch-immediately"});
    if (!m_busLauncher->waitForStarted(10000))
        return false;
    // The program asks for the accessibility bus as it starts: the launcher must be there.
    while (!deadline.hasExpired() && m_busLauncher->state() == QProcess::Running) {
        QProcess ask;
        ask.setProcessEnvironment(environment);
        ask.start("dbus-send",
                  {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                   "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"});
        if (ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

CProgramRig::CProgramRig(int period, const std::string &purpose) : m_server(purpose, period)
{
    // On a busy machine without realtime threads a client is now and then late for its
    // period; an asynchronous server would then lose what its ports carried.
    m_server.setSynchronous(true);
    QDir().mkpath(m_dir.filePath("books/Tests"));
}

CProgramRig::~CProgramRig()
{
    // The destructor's body runs before the members are destroyed, so the processes have ended
    // before m_dir removes the folders they use.
    stop();
}

QString CProgramRig::songPath(const QString &fileName) const
{
    return m_dir.filePath("books/Tests/" + fileName);
}

QString CProgramRig::settingsFile() const
{
    return m_dir.filePath("config/Keyvane/Keyvane.ini");
}

qint64 CProgramRig::programPid() const
{
    return m_program ? m_program->processId() : 0;
}

QString CProgramRig::output()
{
    QFile log(m_dir.filePath("program.log"));
    if (log.open(QIODevice::ReadOnly))
        m_output = QString::fromLocal8Bit(log.readAll());
    return m_output;
}

bool CProgramRig::start(const std::map<QString, QVariant> &settings, const QString &program)
{
    m_error.clear();
    QDir().mkpath(m_dir.filePath("config/Keyvane"));
    QDir().mkpath(m_dir.filePath("runtime"));
    QFile::setPermissions(m_dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QSettings ini(settingsFile(), QSettings::IniFormat);
        ini.setValue("midi/input", KEYS_PORT);
        ini.setValue("midi/output", SOUND_PORT);
        ini.setValue("CurrentSong", songPath());
        ini.setValue("window/pos", QPoint(0, 0));
        ini.setValue("window/size", QSize(900, 600));
        for (const auto &entry : settings)
            ini.setValue(entry.first, entry.second);
    }
    if (!startDisplay()) {
        m_error = "no display of its own (Xvfb)";
        return false;
    }
    if (m_accessible && !startAccessibilityBus()) {
        m_error = "no accessibility bus of its own (dbus-daemon, at-spi-bus-launcher)";
        return false;
    }
    if (!m_server.start()) {
        m_error = "JACK: " + m_server.error();
        return false;
    }
    if (!m_peer.start({KEYS_PORT}, {SOUND_PORT}, true)) {
        m_error = "peer: " + m_peer.error();
        return false;
    }
    m_program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", m_dir.path());
    environment.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    environment.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    environment.insert("DISPLAY", m_displayName);
    environment.remove("QT_QPA_PLATFORM");
    if (m_accessible) {
        environment.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    } else {
        environment.remove("DBUS_SESSION_BUS_ADDRESS"); // never the user's session
    }
    m_program->setProcessEnvironment(environment);
    // Into a file, not a pipe: a pipe that nobody drains while the test waits or plays
    // would stop the program at its next line once full.
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->setStandardOutputFile(m_dir.filePath("program.log"), QIODevice::Append);
    m_program->setChildProcessModifier(endWithParent);
    // KEYVANE_PROGRAM_UNDER_TEST runs another build (an older one, to compare).
    QString executable = program;
    if (executable.isEmpty())
        executable = qEnvironmentVariable("KEYVANE_PROGRAM_UNDER_TEST", QString(KEYVANE_PROGRAM));
    m_program->start(executable, QStringList());
    if (!m_program->waitForStarted(10000)) {
        m_error = "the program does not start: " + m_program->errorString().toStdString();
        return false;
    }
    const QDeadlineTimer deadline(30000);
    while (!windowFound()) {
        if (deadline.hasExpired() || m_program->state() != QProcess::Running) {
            m_error = "the program's window does not appear: " + windowDiagnosis() + output().toStdString();
            return false;
        }
        QThread::msleep(100);
    }
    // Sounding elsewhere (the built-in synthesizer), or hearing through the microphone, it
    // answers the peer with nothing: it is ready once it names that device.
    auto chosen = settings.find("midi/output");
    if (chosen == settings.end() || chosen->second.toString() == SOUND_PORT)
        chosen = settings.find("midi/input");
    const QString peerPort =
        chosen != settings.end() && chosen->first == "midi/input" ? KEYS_PORT : SOUND_PORT;
    if (chosen != settings.end() && chosen->second.toString() != peerPort) {
        const QString ready = chosen->second.toString() + ":";
        while (!output().contains(ready)) {
            if (deadline.hasExpired() || m_program->state() != QProcess::Running) {
                m_error = "the program's output does not start: " + output().toStdString();
                return false;
            }
            QThread::msleep(100);
        }
        QThread::msleep(500);
        m_peer.clearReceived();
        m_peer.clearSent();
        return true;
    }
    // The program's connections go live at a later period: a note on the keys comes
    // back from the program once they do.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const size_t before = m_peer.waitForReceived(0, 0).size();
        m_peer.send(0, "90 15 01");
        m_peer.send(0, "80 15 00");
        if (m_peer.waitForReceived(before + 2, 200).size() >= before + 2) {
            QThread::msleep(200);
            m_peer.clearReceived();
            m_peer.clearSent();
            return true;
        }
    }
    m_error = "the program does not answer the keys: " + output().toStdString();
    return false;
}

bool CProgramRig::windowFound()
{
    // The main window's title begins with the program's name; no dialog is open over it.
    QString found;
    // The result is not checked: a failed search leaves `found` empty, and that is what decides
    // below.
    xdotool({"search", "--onlyvisible", "--pid", QString::number(programPid()), "--name", "^Keyvane"},
            &found);
    // xdotool prints one window id per line, and the first is used if there are several.
    m_window = found.section('\n', 0, 0);
    return !m_window.isEmpty();
}

// Why no window was found: whether the program still runs, the windows on the display,
// and where each of its threads waits.
std::string CProgramRig::windowDiagnosis()
{
    std::string text = m_program->state() == QProcess::Running ? "the program runs" : "the program ended";
    QString windows;
    xdotool({"search", "--name", "."}, &windows);
    QString names;
    for (const QString &window : windows.split('\n', Qt::SkipEmptyParts)) {
        QString name;
        xdotool({"getwindowname", window}, &name);
        names += (names.isEmpty() ? "" : ", ") + window + " \"" + name + "\"";
    }
    text += "; windows on the display: " + (names.isEmpty() ? QString("none") : names).toStdString();
    if (m_program->state() == QProcess::Running) {
        QProcess debugger;
        debugger.start("gdb",
                       {"-batch", "-p", QString::number(programPid()), "-ex", "thread apply all bt 12"});
        if (debugger.waitForFinished(30000))
            text += "\nits threads:\n" + debugger.readAllStandardOutput().toStdString();
        else
            debugger.kill();
    }
    return text + "\nits output:\n";
}

bool CProgramRig::atspiFind(const QString &role, const QString &name, bool checked, double timeoutS,
                            QString *output)
{
    QProcess finder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    environment.insert("DISPLAY", m_displayName);
    finder.setProcessEnvironment(environment);
    QStringList arguments = {QString(KEYVANE_SOURCE_DIR) + "/tests/helpers/atspi-find.py",
                             QString::number(programPid()),
                             role,
                             name,
                             "--timeout",
                             QString::number(timeoutS)};
    if (checked)
        arguments << "--checked";
    finder.start(SYSTEM_PYTHON, arguments);
    if (!finder.waitForFinished(int(timeoutS * 1000) + 20000)) {
        finder.kill();
        finder.waitForFinished(-1);
        *output = "the AT-SPI finder does not end";
        return false;
    }
    const bool found = finder.exitStatus() == QProcess::NormalExit && finder.exitCode() == 0;
    *output = QString::fromLocal8Bit(found ? finder.readAllStandardOutput() : finder.readAllStandardError())
                  .trimmed();
    return found;
}

bool CProgramRig::chooseNamed(const QString &role, const QString &name)
{
    if (!m_accessible || m_window.isEmpty()) {
        m_error = "no program with accessibility on";
        return false;
    }
    QString found;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!atspiFind(role, name, false, 10, &found)) {
            m_error = "AT-SPI: " + found.toStdString();
            return false;
        }
        const QStringList centre = found.split(' ');
        // As click(): the pointer first, then the button.
        bool clicked = centre.size() == 2 && xdotool({"mousemove", centre[0], centre[1]});
        QThread::msleep(150);
        clicked = clicked && xdotool({"click", "1"});
        if (!clicked) {
            m_error = "xdotool cannot click at " + found.toStdString();
            return false;
        }
        if (atspiFind(role, name, true, 3, &found))
            return true;
    }
    m_error = "AT-SPI: " + found.toStdString();
    return false;
}

bool CProgramRig::key(const QString &keys)
{
    if (m_window.isEmpty())
        return false;
    // There is no window manager: the program's window is given the focus directly.
    xdotool({"windowfocus", "--sync", m_window});
    // No window is named, so xdotool produces real key events for the focused window. With a
    // window it would send synthetic ones, which programs may ignore. Modifiers that are held down
    // are released for the stroke.
    return xdotool({"key", "--clearmodifiers", keys});
}

bool CProgramRig::click(int x, int y)
{
    if (m_window.isEmpty())
        return false;
    // The pointer first, then the button: a click at once after the move can land before
    // the window has seen the pointer arrive.
    // (--sync can wait for ever for a pointer that is already where it is sent.)
    if (!xdotool({"mousemove", "--window", m_window, QString::number(x), QString::number(y)}))
        return false;
    QThread::msleep(150);
    // The click goes to whatever lies under the pointer, so it depends on the move above.
    return xdotool({"click", "1"});
}

bool CProgramRig::waitForExit(int ms)
{
    if (!m_program)
        return true;
    const bool ended = m_program->waitForFinished(ms);
    // Called for its side effect of saving the program's last output in m_output.
    output();
    return ended;
}

void CProgramRig::stop()
{
    if (m_program) {
        if (m_program->state() == QProcess::Running) {
            m_program->terminate();
            if (!m_program->waitForFinished(5000))
                m_program->kill();
        }
        m_program->waitForFinished(-1);
        output();
        m_program.reset();
    }
    m_peer.quit();
    m_server.stop();
    endProcess(m_busLauncher);
    endProcess(m_sessionBus);
    endProcess(m_display);
}
