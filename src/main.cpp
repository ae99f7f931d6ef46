// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenGLCheck.h"
#include "StartupOptions.h"
#include "Window.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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
        // The window parses the command line itself, before anything else exists.
        Window window;
        window.show();
        result = app.exec();
    }
    return result;
}
