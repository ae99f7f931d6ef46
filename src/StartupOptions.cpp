// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupOptions.h"

#include "Log.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

// Turns the command line into process-wide options and decides whether the program goes on.
// parseArguments does the matching and touches nothing but the options it is handed and the
// outcome it returns; parseCommandLine runs it once on the shared instance, then prints and ends
// the process if the outcome asks for that. The remaining functions supply the texts and look for
// a display in the environment.
CStartupOptions &startupOptions()
{
    static CStartupOptions options;
    return options;
}

QString usageText()
{
    return QStringLiteral("Usage: keyvane [flags]\n"
                          "       -d: Increase the debug level\n"
                          "       -s: Small screen display\n"
                          "       -q: Quick start\n"
                          "       -h: --help: Displays this help message\n"
                          "       -v: Displays version number and then exits\n");
}

void printUsage()
{
    // The converted bytes live until the end of this statement, long enough for fputs; a pointer
    // kept for a later line would dangle.
    std::fputs(usageText().toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

CCommandLineOutcome parseArguments(const QStringList &arguments, CStartupOptions &options)
{
    CCommandLineOutcome outcome;
    for (const QString &argument : arguments) {
        if (!argument.startsWith('-'))
            continue;
        // Matching by prefix means flags do not combine: "-dd" raises the level by one, not two,
        // and "-sq" sets only the small screen.
        if (argument.startsWith("-d")) {
            ++options.debugLevel;
        } else if (argument.startsWith("-s")) {
            options.smallScreen = true;
        } else if (argument.startsWith("-q")) {
            options.quickStart = true;
        } else if (argument.startsWith("-X1")) {
            options.experimental1 = true;
        } else if (argument.startsWith("-X2")) {
            options.experimental2 = true;
        } else if (argument.startsWith("-h") || argument.startsWith("-?") || argument.startsWith("--help")) {
            // Options met earlier in the walk stay set: "-d -h" leaves debugLevel at 2 though the
            // program does not start.
            outcome.start = false;
            outcome.errorText = usageText();
            return outcome;
        } else if (argument.startsWith("-v")) {
            outcome.start = false;
            outcome.errorText =
                QStringLiteral("keyvane Version " KEYVANE_VERSION KEYVANE_VERSION_SUFFIX "\n");
            return outcome;
        } else {
            // A mistyped flag must not look like success to a script that starts us.
            outcome.start = false;
            outcome.exitCode = EXIT_BAD_ARGUMENTS;
            outcome.errorText = QStringLiteral("ERROR: Unknown arguments \n") + usageText();
            return outcome;
        }
    }
    return outcome;
}

void parseCommandLine()
{
    // The argument list comes from the application object, so this form needs one to exist;
    // earlier callers pass the list themselves.
    parseCommandLine(QCoreApplication::arguments());
}

void parseCommandLine(const QStringList &arguments)
{
    static bool parsed = false;
    if (parsed)
        return;
    parsed = true;
    const CCommandLineOutcome outcome = parseArguments(arguments, startupOptions());
    if (outcome.start)
        return;
    std::fputs(outcome.errorText.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::exit(outcome.exitCode);
}

bool environmentNamesDisplay()
{
    // One variable is enough, and one that is set but empty counts as missing. No display is
    // opened here, so a true result does not prove it can be reached.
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
