// SPDX-License-Identifier: GPL-3.0-or-later
// The real keyvane executable, driven as a pianist would: a private JACK dummy server, a
// timed MIDI peer that is the keyboard ("kvpianist:keys") and the sound generator
// ("kvpianist:sound") and records every byte with its server frame time, and the
// program's own window on a display of its own (an Xvfb the rig starts, so that no
// other window takes its keys or clicks), with a settings folder of its own that names
// those ports and the song to open. Keys and clicks reach the window through xdotool;
// with accessibility on, widgets are found by their names over AT-SPI, on a D-Bus session
// and accessibility bus of the rig's own (never the user's).
#pragma once

#include "JackServer.h"
#include "MidiPeer.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <map>
#include <memory>
#include <string>

class QProcess;

class CProgramRig
{
public:
    // `period` is the JACK server's, in frames at 48 kHz.
    explicit CProgramRig(int period = 256, const std::string &purpose = "system");
    ~CProgramRig();
    CProgramRig(const CProgramRig &) = delete;
    CProgramRig &operator=(const CProgramRig &) = delete;

    // Where the song for start() goes: a book folder of its own.
    QString songPath(const QString &fileName = "song.mid") const;
    // Starts the server, the peer and the program (`program`, or the one built with the
    // tests) on the song at songPath(), with these settings beside the ports; waits until
    // the program's window exists and a note played on the keys comes back (with another
    // "midi/output", or another "midi/input", in the settings: until the program logs that
    // device's name). False,
    // with the reason in error(), when any of it fails.
    bool start(const std::map<QString, QVariant> &settings = {}, const QString &program = QString());
    // Keys for the program's window in xdotool's names ("space", "ctrl+q").
    bool key(const QString &keys);
    // A click of the left button at (x, y) of the program's window.
    bool click(int x, int y);
    // Before start(): the program shows its widgets over AT-SPI, for chooseNamed().
    void enableAccessibility() { m_accessible = true; }
    // Clicks the widget of that AT-SPI role ("radio button", "check box") and accessible
    // name where it is shown, until it is checked (a second time when the first click
    // came before the window took clicks). False, with the reason in error(), when it is
    // not found or does not become checked.
    bool chooseNamed(const QString &role, const QString &name);
    // Waits for the program to end by itself; false when it still runs after `ms`.
    bool waitForExit(int ms = 10000);
    // Ends the program, the peer and the server, in this order.
    void stop();

    CMidiPeer &peer() { return m_peer; }
    CJackServer &server() { return m_server; }
    qint64 programPid() const;
    QString settingsFile() const;
    // What the program wrote so far, standard output and error.
    QString output();
    const std::string &error() const { return m_error; }

    // Sample rate of the server; frames to milliseconds.
    static constexpr double FRAMES_PER_MS = 48.0;

private:
    bool windowFound();

    CJackServer m_server;
    CMidiPeer m_peer;
    QTemporaryDir m_dir;
    bool startDisplay();
    bool startAccessibilityBus();
    bool xdotool(const QStringList &arguments, QString *output = nullptr);
    bool atspiFind(const QString &role, const QString &name, bool checked, double timeoutS, QString *output);
    std::string windowDiagnosis();

    std::unique_ptr<QProcess> m_display;
    QString m_displayName;
    bool m_accessible = false;
    std::unique_ptr<QProcess> m_sessionBus;
    std::unique_ptr<QProcess> m_busLauncher;
    QString m_busAddress;
    std::unique_ptr<QProcess> m_program;
    QString m_window; // the X window id of the program's main window
    QString m_output;
    std::string m_error;
};
