// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenGLCheck.h"
#include "StartupOptions.h"
#include "Window.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

QtMessageHandler s_qtHandler = nullptr;

// A desktop that logs out, or a script, ends the program with SIGTERM (or SIGINT from a
// terminal): the window is closed as by the user, so that nothing chosen is lost.
int s_signalPipe[2] = {-1, -1};
bool s_terminated = false;

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(s_signalPipe[0], &byte, 1);
}

void closeOnTerminationSignal(QApplication &app)
{
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t bytes = read(s_signalPipe[1], &byte, 1);
        notifier->setEnabled(false);
        s_terminated = true;
        // Also while the window is still being built (its start-up dialog is open).
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<Window *>(widget))
                window->close();
        QCoreApplication::exit(0); // every event loop, a dialog's too
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// While the application connects to the display, Qt's complaints about a display it
// cannot reach end in an abort; they become one line and a plain exit instead.
void displayMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool platform = context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
    if (type == QtFatalMsg || (platform && type != QtDebugMsg && type != QtInfoMsg)) {
        if (type != QtFatalMsg && !message.contains("display"))
            return;
        std::fputs(noDisplayText().toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        std::_Exit(EXIT_NO_DISPLAY);
    }
    if (s_qtHandler)
        s_qtHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the application: help, version and a mistyped flag need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    parseCommandLine(arguments);
    // Said at once, also where there is no window to say it in; the window says it again.
    const QString song = startupOptions().songFile;
    const QString problem = song.isEmpty() ? QString() : songFileProblem(song);
    if (!problem.isEmpty()) {
        std::fputs(("keyvane: " + songFileProblemText(song, problem) + "\n").toLocal8Bit().constData(),
                   stderr);
        std::fflush(stderr);
    }
    if (!environmentNamesDisplay()) {
        std::fputs(noDisplayText().toLocal8Bit().constData(), stderr);
        return EXIT_NO_DISPLAY;
    }

    s_qtHandler = qInstallMessageHandler(displayMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(s_qtHandler);
    // Lets the desktop match the window to its installed entry and icon.
    QGuiApplication::setDesktopFileName("io.github.keyvane.Keyvane");
    if (!openGLAvailable()) {
        QMessageBox::information(
            nullptr, QObject::tr("OpenGL support"),
            QObject::tr("This system does not support OpenGL which is needed to run Keyvane."),
            QMessageBox::Ok);
        return -1;
    }

    closeOnTerminationSignal(app);
    int result = 0;
    {
        Window window;
        if (s_terminated)
            return 0;
        window.show();
        result = app.exec();
    }
    return result;
}
