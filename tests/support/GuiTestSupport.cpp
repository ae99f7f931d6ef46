// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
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
    if (!modal || modal == m_closing)
        return;
    m_closing = modal;
    // A dialog still open after its handler had it is closed: a handler that failed to
    // close it would otherwise be offered it for ever.
    const bool offered = m_offered.contains(modal);
    if (!offered) {
        m_offered << modal;
        m_closed << QString::fromLatin1(modal->metaObject()->className());
    }
    // Closed from a queued call, not from inside the timer: accepting a dialog may open a
    // nested modal box (QFileDialog does) whose event loop needs this timer to fire again,
    // and Qt never re-enters a timer whose slot has not returned.
    QMetaObject::invokeMethod(
        this,
        [this, dialog = QPointer<QWidget>(modal), offered] {
            if (dialog && !(!offered && m_handler && m_handler(dialog))) {
                if (auto *box = qobject_cast<QDialog *>(dialog.data()))
                    box->reject();
                else
                    dialog->close();
            }
            m_closing = nullptr;
        },
        Qt::QueuedConnection);
}

int countPixels(const QImage &image, QRect rect, bool (*match)(QRgb))
{
    int n = 0;
    rect = rect.intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += match(image.pixel(x, y));
    return n;
}
