// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupOptions.h"

#include "Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

// Turns the command line into one shared set of options and supplies the texts for help, version
// and start-up problems. parseArguments fills the options it is given and returns an outcome
// without writing anything; parseCommandLine prints that outcome and may end the process. The
// checks of the song file and of the display stand apart from parsing and hand their result back
// to the caller.
CStartupOptions &startupOptions()
{
    // Built on the first call, so it is ready however early in the process that comes.
    static CStartupOptions options;
    return options;
}

QString usageText()
{
    return QStringLiteral("Usage: keyvane [flags] [FILE]\n"
                          "       FILE: a MIDI file to open; its folder becomes the book\n"
                          "       -d: Increase the debug level\n"
                          "       -s: Small screen display\n"
                          "       -q: Quick start\n"
                          "       -h: --help: Displays this help message\n"
                          "       -v: --version: Displays version number and then exits\n");
}

QString versionLine()
{
    return QStringLiteral("keyvane Version " KEYVANE_VERSION KEYVANE_VERSION_SUFFIX "\n");
}

QString gnuVersionText()
{
    return QStringLiteral("keyvane " KEYVANE_VERSION KEYVANE_VERSION_SUFFIX "\n"
                          "Copyright (C) the Keyvane developers.\n"
                          "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n");
}

void printUsage()
{
    // The temporary byte array lives until the end of the statement, so the pointer from
    // constData() stays valid during the call.
    std::fputs(usageText().toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

QString songFileProblem(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo follows symbolic links, so a link whose target is gone is reported here as
    // missing.
    if (!info.exists())
        return QCoreApplication::translate("StartupOptions", "no such file");
    if (info.isDir())
        return QCoreApplication::translate("StartupOptions", "it is a folder, not a MIDI file");
    if (!info.isFile())
        return QCoreApplication::translate("StartupOptions", "it is not a regular file");
    // Opening the file is the real test of whether it can be read; the QFile closes it again on
    // return.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QCoreApplication::translate("StartupOptions", "it cannot be read (%1)")
            .arg(file.errorString());
    return QString();
}

QString songFileProblemText(const QString &path, const QString &problem)
{
    // Both values go in with one arg() call, so a "%2" inside the path is not taken for the place
    // of the problem text.
    return QCoreApplication::translate("StartupOptions", "Cannot open \"%1\": %2").arg(path, problem);
}

CCommandLineOutcome parseArguments(const QStringList &arguments, CStartupOptions &options)
{
    CCommandLineOutcome outcome;
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith('-')) {
            // An empty songFile means none has been named yet. A relative name is resolved here,
            // against the folder the process is in now.
            if (options.songFile.isEmpty())
                options.songFile = QFileInfo(argument).absoluteFilePath();
            else
                outcome.errorText += QStringLiteral("keyvane: one song at a time; left: %1\n").arg(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument.startsWith("-d")) {
            // A prefix counts once per argument: "-dd" raises the level from 1 to 2, "-d -d"
            // raises it to 3.
            ++options.debugLevel;
        } else if (argument.startsWith("-s")) {
            options.smallScreen = true;
        } else if (argument.startsWith("-q")) {
            options.quickStart = true;
        } else if (argument.startsWith("-X1")) {
            options.experimental1 = true;
        } else if (argument.startsWith("-X2")) {
            options.experimental2 = true;
        } else if (argument == "--help") {
            // The exact spelling has to be tested before the "--help" prefix below, which would
            // send the text to standard error instead. The options set by earlier arguments stay
            // set.
            return CCommandLineOutcome{false, 0, usageText(), QString()};
        } else if (argument == "--version") {
            return CCommandLineOutcome{false, 0, gnuVersionText(), QString()};
        } else if (argument.startsWith("-h") || argument.startsWith("-?") || argument.startsWith("--help")) {
            return CCommandLineOutcome{false, 0, QString(), usageText()};
        } else if (argument.startsWith("-v")) {
            return CCommandLineOutcome{false, 0, QString(), versionLine()};
        } else {
            // A mistyped flag must not look like success to a script that starts us.
            return CCommandLineOutcome{false, EXIT_BAD_ARGUMENTS, QString(),
                                       QStringLiteral("ERROR: Unknown argument: %1\n").arg(argument) +
                                           usageText()};
        }
    }
    return outcome;
}

void parseCommandLine()
{
    // The list comes from the application object, so that has to exist by now, unlike for the
    // overload that takes the arguments.
    parseCommandLine(QCoreApplication::arguments());
}

void parseCommandLine(const QStringList &arguments)
{
    static bool parsed = false;
    // A second pass over the same arguments would raise the debug level again and repeat the
    // warnings.
    if (parsed)
        return;
    parsed = true;
    const CCommandLineOutcome outcome = parseArguments(arguments, startupOptions());
    std::fputs(outcome.outputText.toLocal8Bit().constData(), stdout);
    // Flushed before the error text is written, so the two keep their order on a shared terminal.
    std::fflush(stdout);
    std::fputs(outcome.errorText.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Reached after both texts are out. std::exit does not unwind the stack, so local objects of
    // the callers are not destroyed.
    if (!outcome.start)
        std::exit(outcome.exitCode);
}

bool environmentNamesDisplay()
{
    // A variable that is set but empty does not count, and one with a value is enough:
    // QT_QPA_PLATFORM=offscreen passes without a display server.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

QString noDisplayText()
{
    return QStringLiteral("keyvane: no display to open the window on (DISPLAY is not set, or the display "
                          "cannot be reached)\n");
}
