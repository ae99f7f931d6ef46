// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up options from the command line: filled once, read afterwards; the command-line
// parser and the usage text that precede the main window. UI thread only.
#pragma once

#include <QString>
#include <QStringList>

struct CStartupOptions
{
    int debugLevel = 1;
    bool smallScreen = false;
    bool quickStart = false;
    bool experimental1 = false;
    bool experimental2 = false;
    // The song named on the command line (absolute, or empty): opened instead of the
    // last one, as File > Open would open it.
    QString songFile;
};

// The process-wide instance.
CStartupOptions &startupOptions();

// What the command line asks for: start the program, or end the process at once with
// exitCode. outputText goes to standard output (--help, --version), errorText to
// standard error (usage, version or error; also a warning when the program starts).
struct CCommandLineOutcome
{
    bool start = true;
    int exitCode = 0;
    QString outputText;
    QString errorText;
};

enum : int {
    EXIT_BAD_ARGUMENTS = 2,
    EXIT_NO_DISPLAY = 3,
};

// Fills options from arguments (the program path first, as the application gives them).
// Each argument beginning with "-" is matched by prefix, except the exact "--help",
// "--version" and "--" (after which every argument is a file); the first help, version
// or unknown argument decides the outcome and ends the walk. The first other argument
// is the song file; further ones are named in a warning and left.
CCommandLineOutcome parseArguments(const QStringList &arguments, CStartupOptions &options);

// parseArguments on the given arguments, or else on the application's, into
// startupOptions(); writes the text and ends the process when the outcome says so.
// Only the first call in a process parses: main parses before the application exists,
// and the window's call then changes nothing.
void parseCommandLine();
void parseCommandLine(const QStringList &arguments);

// Whether the environment names a display for the window: X11's DISPLAY, Wayland's
// WAYLAND_DISPLAY, or a platform chosen with QT_QPA_PLATFORM.
bool environmentNamesDisplay();
// The one line written when the window has no display to open on.
QString noDisplayText();

// Why a song named on the command line cannot be opened ("no such file", "is a
// folder", ...), or empty when it can be read.
QString songFileProblem(const QString &path);
// The line that says so, for standard error and the window.
QString songFileProblemText(const QString &path, const QString &problem);

// "keyvane Version 0.6.3" and the GNU-style version text of --version.
QString versionLine();
QString gnuVersionText();
QString usageText();
void printUsage(); // usageText() to standard error
