// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: the one application object, a settings folder of each
// test's own, and a closer for the modal dialogs that the window opens by itself
// (the MIDI setup dialog at start-up when no output can be opened).
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <ostream>

class QApplication;

// Readable failure messages for Qt's strings.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '(' << list.join(", ").toStdString() << ')';
}

// Creates the application on first use with these arguments (the program name first);
// later calls return the same object whatever they pass.
QApplication &testApplication(const QStringList &arguments = {"keyvane"});

// Lets the event loop (and so the view's frame timer) run until the condition holds;
// false when timeoutMs passed first.
template <typename F> bool waitFor(F condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Points the per-user settings store at a fresh temporary folder while it lives.
class TestSettingsFolder
{
public:
    TestSettingsFolder();
    ~TestSettingsFolder();
    QString path() const { return m_dir.path(); }
    QString iniPath() const { return m_dir.filePath("Keyvane/Keyvane.ini"); }

private:
    QTemporaryDir m_dir;
};

// While it lives, every modal dialog that opens is closed (rejected) a moment later, and
// its class name is remembered, so a test never hangs on one, nor on a modal box that
// opens while another is being closed. Creates the application if there is none yet.
// A handler may deal with a dialog first (fill it in and accept it); it returns true
// when it did.
class ModalDialogCloser : public QObject
{
public:
    ModalDialogCloser();
    const QStringList &closed() const { return m_closed; }
    void setHandler(std::function<bool(QWidget *)> handler) { m_handler = std::move(handler); }

private:
    void closeActiveModal();

    QTimer m_timer;
    QStringList m_closed;
    QPointer<QWidget> m_closing;        // being closed by a queued call
    QList<QPointer<QWidget>> m_offered; // given to the handler once already
    std::function<bool(QWidget *)> m_handler;
};

// How many pixels of the rectangle (cut to the image) match.
int countPixels(const QImage &image, QRect rect, bool (*match)(QRgb));
