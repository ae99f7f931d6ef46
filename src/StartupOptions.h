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
};

// The process-wide instance.
CStartupOptions &startupOptions();

// What the command line asks for: start the program, or end the process at once with
// exitCode after writing errorText (usage, version or error) to standard error.
struct CCommandLineOutcome
{
    bool start = true;
    int exitCode = 0;
    QString errorText;
};

enum : int {
    EXIT_BAD_ARGUMENTS = 2,
};

// Fills options from arguments (the program path first, as the application gives them).
// Each argument beginning with "-" is matched by prefix; the first help, version or
// unknown argument decides the outcome and ends the walk.
CCommandLineOutcome parseArguments(const QStringList &arguments, CStartupOptions &options);

// parseArguments on the application's arguments into startupOptions(); writes the text
// and ends the process when the outcome says so. Needs the application object.
void parseCommandLine();

QString usageText();
void printUsage(); // usageText() to standard error
