// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the main window on a song with a settings folder of its own, plays it in
// "Play Along" (the music keeps time, the accuracy bar moves) for a while and saves a
// picture of the window:
//   keyvane-screenshot SONG.mid OUT.png [MILLISECONDS] [WIDTHxHEIGHT] [WORD...] [loop=FROM-TO]
// with the words "optimise" (the display optimisation of the preferences on), "follow"
// ("Follow you" instead of "Play Along"), "pc" (the computer keyboard as the input),
// "tab" (Tab, the wanted chord, pressed every 150 ms until the song ends) and "key=C"
// (the character C held down from half-way on); "loop=2-3" drags the mouse over bars
// 2 to 3 of the bar ruler before playing starts.
// Run it under a display (xvfb-run for a headless one). The MIDI setup dialog that
// start-up may open is closed at once.
#include "GLView.h"
#include "GuiBarRuler.h"
#include "RunSummary.h"
#include "Window.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void sendMouse(QWidget *widget, QEvent::Type type, int x, Qt::MouseButtons buttons)
{
    const QPointF at(x, widget->height() / 2);
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A drag over the ruler's bars from..to, as the mouse would make it.
void dragOverBars(QWidget *window, int from, int to)
{
    auto *ruler = window->findChild<GuiBarRuler *>();
    if (!ruler || ruler->barCount() <= to) {
        std::fprintf(stderr, "No bars %d to %d on the ruler\n", from, to);
        return;
    }
    const int half = (ruler->barX(from + 1) - ruler->barX(from)) / 2;
    sendMouse(ruler, QEvent::MouseButtonPress, ruler->barX(from) + half, Qt::LeftButton);
    sendMouse(ruler, QEvent::MouseMove, ruler->barX(to) + half, Qt::LeftButton);
    sendMouse(ruler, QEvent::MouseButtonRelease, ruler->barX(to) + half, Qt::NoButton);
}

} // namespace

int main(int argc, char *argv[])
{
    int loopFrom = -1;
    int loopTo = -1;
    if (argc > 3 && std::sscanf(argv[argc - 1], "loop=%d-%d", &loopFrom, &loopTo) == 2)
        --argc;
    if (argc < 3) {
        std::fprintf(stderr,
                     "Usage: keyvane-screenshot SONG.mid OUT.png [MILLISECONDS] [WIDTHxHEIGHT] [WORD...]\n");
        return 2;
    }
    const QString original = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString out = QString::fromLocal8Bit(argv[2]);
    const int playMs = argc > 3 ? std::atoi(argv[3]) : 3000;
    QSize size(800, 600);
    if (argc > 4) {
        const QStringList parts = QString::fromLocal8Bit(argv[4]).split('x');
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }

    QStringList words;
    for (int i = 5; i < argc; i++)
        words << QString::fromLocal8Bit(argv[i]);
    QString heldKey;
    for (const QString &word : words) {
        if (word.startsWith("key="))
            heldKey = word.mid(4);
    }

    // The window parses the command line itself: give it the program name only.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // A book of its own, so that the book's file (with the runs played) is not written
    // beside the song.
    QDir(settingsDir.path()).mkpath("books/book");
    const QString song = settingsDir.filePath("books/book/" + QFileInfo(original).fileName());
    if (!QFile::copy(original, song)) {
        std::fprintf(stderr, "Cannot copy %s\n", qPrintable(original));
        return 1;
    }
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
        settings.setValue("CurrentSong", song);
        settings.setValue("window/size", size);
        settings.setValue("display/openGlOptimise", words.contains("optimise"));
        if (words.contains("pc"))
            settings.setValue("midi/input", "None (PC Keyboard)");
    }

    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start(20);

    Window window;
    window.show();
    const char *modeRadio = words.contains("follow") ? "followYouRadio" : "playAlongRadio";
    if (auto *mode = window.findChild<QRadioButton *>(modeRadio))
        mode->click();
    QTimer tab;
    bool tabDown = false;
    QObject::connect(&tab, &QTimer::timeout, [&] {
        // A key would close the summary at the end of the song.
        auto *view = window.findChild<CGLView *>();
        if (!tabDown && view && view->runSummary()->isShown()) {
            tab.stop();
            return;
        }
        tabDown = !tabDown;
        QKeyEvent event(tabDown ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, "\t");
        QApplication::sendEvent(&window, &event);
    });
    if (words.contains("tab"))
        QTimer::singleShot(400, [&] { tab.start(75); });
    if (!heldKey.isEmpty()) {
        QTimer::singleShot(300 + playMs / 2, [&] {
            QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, heldKey);
            QApplication::sendEvent(&window, &event);
        });
    }
    if (loopFrom >= 0)
        QTimer::singleShot(200, [&] { dragOverBars(&window, loopFrom, loopTo); });
    if (auto *play = window.findChild<QPushButton *>("playButton"))
        QTimer::singleShot(300, play, &QPushButton::click);
    int result = 1;
    QTimer::singleShot(300 + playMs, [&] {
        // The score is an OpenGL window of its own, which a widget grab leaves empty.
        QPixmap picture = window.grab();
        if (auto *view = window.findChild<CGLView *>()) {
            QImage score = view->grabFramebuffer();
            score.setDevicePixelRatio(picture.devicePixelRatio());
            QPainter painter(&picture);
            painter.drawImage(view->mapTo(&window, QPoint(0, 0)), score);
        }
        result = picture.save(out) ? 0 : 1;
        if (result != 0)
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(out));
        window.close();
        app.quit();
    });
    app.exec();
    return result;
}
