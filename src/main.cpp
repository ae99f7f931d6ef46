// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenGLCheck.h"
#include "StartupOptions.h"
#include "Window.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler s_qtHandler = nullptr;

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

    int result = 0;
    {
        Window window;
        window.show();
        result = app.exec();
    }
    return result;
}
