// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QStandardPaths>

#include <vector>

QApplication &testApplication(const QStringList &arguments)
{
    // The argument strings must outlive the application.
    static std::vector<QByteArray> storage;
    static std::vector<char *> argv;
    static int argc = 0;
    static QApplication *application = nullptr;
    if (!application && QCoreApplication::instance())
        application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application) {
        for (const QString &argument : arguments)
            storage.push_back(argument.toLocal8Bit());
        for (QByteArray &argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(storage.size());
        QStandardPaths::setTestModeEnabled(true);
        // The window opens MIDI ports; it must never start a JACK server of its own.
        qputenv("JACK_NO_START_SERVER", "1");
        application = new QApplication(argc, argv.data());
    }
    return *application;
}

TestSettingsFolder::TestSettingsFolder()
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

TestSettingsFolder::~TestSettingsFolder()
{
    // Nothing written after the test may land anywhere but a temporary folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::TempLocation));
}

ModalDialogCloser::ModalDialogCloser()
{
    testApplication(); // a timer needs the application's event loop
    m_timer.setInterval(50);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { closeActiveModal(); });
    m_timer.start();
}

void ModalDialogCloser::closeActiveModal()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    m_closed << QString::fromLatin1(modal->metaObject()->className());
    if (m_handler && m_handler(modal))
        return;
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}
