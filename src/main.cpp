// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupOptions.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!openGLAvailable()) {
        QMessageBox::information(nullptr, QObject::tr("OpenGL support"),
                                 QObject::tr("This system does not support OpenGL which is needed to run Keyvane."),
                                 QMessageBox::Ok);
        return -1;
    }

    int result = 0;
    {
        parseCommandLine();
        applySwapIntervalOption();
        QMainWindow window;
        window.setWindowTitle("Keyvane");
        window.resize(800, 600);
        window.show();
        result = app.exec();
    }
    return result;
}
