// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupOptions.h"

#include "Log.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Spelled out here rather than taken from usageText(), so a change to the program's text has to be
// made in both places on purpose.
const QString usage = "Usage: keyvane [flags]\n"
                      "       -d: Increase the debug level\n"
                      "       -s: Small screen display\n"
                      "       -q: Quick start\n"
                      "       -h: --help: Displays this help message\n"
                      "       -v: Displays version number and then exits\n";
// The two macros must be string literals, as the compiler joins them with the text around them.
const QString version = "keyvane Version " KEYVANE_VERSION KEYVANE_VERSION_SUFFIX "\n";
// Built from usage at program start, so it has to stay below it: constants in one file are set up
// from top to bottom.
const QString unknown = "ERROR: Unknown arguments \n" + usage;

// One command line with the outcome and the options expected from it. The options are checked even
// when the program is not to start, because those read before the end of the walk stay set.
struct Case
{
    QStringList arguments; // after the program path
    bool start;
    int exitCode;
    // Also carries the help and version texts, which come with exit code 0.
    QString errorText;
    int debugLevel;
    bool smallScreen, quickStart, experimental1, experimental2;
};

} // namespace

// Only the start of an argument counts, so "-dd" raises the level once, to 2, while "-d" given
// twice makes it 3. Arguments without a leading dash are passed over. In "-d -s -v -q" the walk
// ends at -v, so the first two take effect and quickStart stays false.
TEST(StartupOptions, ArgumentsAreMatchedByPrefixInOrder)
{
    // clang-format off
    const Case cases[] = {
        {{}, true, 0, "", 1, false, false, false, false},
        {{"-d"}, true, 0, "", 2, false, false, false, false},
        {{"-dd"}, true, 0, "", 2, false, false, false, false},
        {{"-d", "-d"}, true, 0, "", 3, false, false, false, false},
        {{"-debug"}, true, 0, "", 2, false, false, false, false},
        {{"-s"}, true, 0, "", 1, true, false, false, false},
        {{"-s2"}, true, 0, "", 1, true, false, false, false},
        {{"-q"}, true, 0, "", 1, false, true, false, false},
        {{"-X1abc"}, true, 0, "", 1, false, false, true, false},
        {{"-X2"}, true, 0, "", 1, false, false, false, true},
        {{"song.mid", "other"}, true, 0, "", 1, false, false, false, false},
        {{"-d", "-s", "-q", "-X1", "-X2"}, true, 0, "", 2, true, true, true, true},
        {{"-h"}, false, 0, usage, 1, false, false, false, false},
        {{"-?"}, false, 0, usage, 1, false, false, false, false},
        {{"--help"}, false, 0, usage, 1, false, false, false, false},
        {{"-help"}, false, 0, usage, 1, false, false, false, false},
        {{"-h", "-v"}, false, 0, usage, 1, false, false, false, false},
        {{"-v"}, false, 0, version, 1, false, false, false, false},
        {{"-version"}, false, 0, version, 1, false, false, false, false},
        {{"-d", "-s", "-v", "-q"}, false, 0, version, 2, true, false, false, false},
        // An unknown argument is an error, and the first one ends the walk.
        {{"--d"}, false, 2, unknown, 1, false, false, false, false},
        {{"-"}, false, 2, unknown, 1, false, false, false, false},
        {{"-D"}, false, 2, unknown, 1, false, false, false, false},
        {{"-X3"}, false, 2, unknown, 1, false, false, false, false},
        {{"--version"}, false, 2, unknown, 1, false, false, false, false},
        {{"--d", "-v"}, false, 2, unknown, 1, false, false, false, false},
        {{"-s", "-x", "-h"}, false, 2, unknown, 1, true, false, false, false},
    };
    // clang-format on
    for (const Case &c : cases) {
        // parseArguments() expects the program path in front, as in argv.
        const QStringList arguments = QStringList{"/usr/bin/keyvane"} + c.arguments;
        const QString name = c.arguments.join(' ');
        // Made anew for each case, since parsing adds to the values it finds and a raised debug
        // level would carry over.
        CStartupOptions options;
        const CCommandLineOutcome outcome = parseArguments(arguments, options);
        EXPECT_EQ(outcome.start, c.start) << name.toStdString();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << name.toStdString();
        EXPECT_EQ(outcome.errorText, c.errorText) << name.toStdString();
        EXPECT_EQ(options.debugLevel, c.debugLevel) << name.toStdString();
        EXPECT_EQ(options.smallScreen, c.smallScreen) << name.toStdString();
        EXPECT_EQ(options.quickStart, c.quickStart) << name.toStdString();
        EXPECT_EQ(options.experimental1, c.experimental1) << name.toStdString();
        EXPECT_EQ(options.experimental2, c.experimental2) << name.toStdString();
    }
    EXPECT_EQ(usageText(), usage);
}

// Debug and error lines appear at each level tested, info lines from level 1 and warnings from
// level 2.
TEST(StartupOptions, LogLinesAreGatedByTheDebugLevel)
{
    // The options are shared by the whole process, so the level is put back for tests that run
    // later. The checks in the loop are EXPECT, not ASSERT, so a failure still reaches the line
    // that restores it.
    const int saved = startupOptions().debugLevel;
    const struct
    {
        int level;
        std::string lines;
    } cases[] = {
        {0, "Debug: d 0\nError: e 0\n"},
        {1, "Info: i 1\nDebug: d 1\nError: e 1\n"},
        {2, "Info: i 2\nWarn: w 2\nDebug: d 2\nError: e 2\n"},
    };
    for (const auto &c : cases) {
        startupOptions().debugLevel = c.level;
        // GoogleTest allows one capture at a time; GetCapturedStdout() below ends this one before
        // the next round starts another.
        CaptureStdout();
        logInfo("i %d", c.level);
        logWarn("w %d", c.level);
        logDebug("d %d", c.level);
        logError("e %d", c.level);
        EXPECT_EQ(GetCapturedStdout(), c.lines);
    }
    startupOptions().debugLevel = saved;
}

// The program itself, as a script or a desktop starts it.
class KeyvaneProcess : public testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        // Resolves the link to the running test binary and looks for the program one folder above
        // the test's own. This does not depend on the working directory, but it needs Linux's
        // /proc.
        m_program = QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).absolutePath() + "/../keyvane";
        // A fatal failure in SetUp() keeps the test body from running, so no test tries to start a
        // program that is not there.
        ASSERT_TRUE(QFileInfo::exists(m_program)) << m_program.toStdString();
    }

    // Runs the program to its end; false if it does not end within a minute.
    bool run(const QStringList &arguments)
    {
        m_process.start(m_program, arguments);
        if (!m_process.waitForFinished(60000)) {
            // Waits once more after the kill, so the process is gone before m_process is used
            // again or destroyed.
            m_process.kill();
            m_process.waitForFinished();
            return false;
        }
        // A crash counts as a failed run too, so the exit code read afterwards is one the program
        // chose.
        return m_process.exitStatus() == QProcess::NormalExit;
    }

    // Reading empties the buffer, so a second call does not return the same text again. Callers
    // that need it twice keep a copy.
    QString standardError() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    QString m_program;
    QProcess m_process;
};

TEST_F(KeyvaneProcess, HelpVersionAndUnknownArgumentsEndTheProgram)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display";
    // Each row ends at the first argument that decides the outcome: in the second one --help wins
    // and -v is not reached.
    const struct
    {
        QStringList arguments;
        int exitCode;
        QString text;
    } cases[] = {
        {{"-h"}, 0, usage},
        {{"song.mid", "--help", "-v"}, 0, usage},
        {{"-v"}, 0, version},
        {{"-d", "--d"}, 2, unknown},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(run(c.arguments)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(m_process.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
        const QString text = standardError();
        // Compares the end only, which leaves room for other lines on standard error before the
        // expected text.
        EXPECT_TRUE(text.endsWith(c.text)) << text.toStdString();
        // Help and errors must not bring the version line along.
        if (c.text != version) {
            EXPECT_FALSE(text.contains(version)) << text.toStdString();
        }
    }
}

// Over ssh, in scripts and in packaging: the command line works without a display, and
// starting the window without one is one line and an error status, not an abort.
TEST_F(KeyvaneProcess, WithoutADisplayTheCommandLineStillWorks)
{
    const QString noDisplay = noDisplayText();
    const struct
    {
        // ":4711" stands for a display that is named but cannot be opened; the result must be the
        // same as with none at all.
        const char *display; // null: unset
        QStringList arguments;
        int exitCode;
        QString text;
    } cases[] = {
        {nullptr, {"-v"}, 0, version},
        {nullptr, {"-h"}, 0, usage},
        {nullptr, {"-d", "--d"}, 2, unknown},
        {nullptr, {}, EXIT_NO_DISPLAY, noDisplay},
        {":4711", {}, EXIT_NO_DISPLAY, noDisplay},
    };
    for (const auto &c : cases) {
        const std::string name =
            (c.display ? c.display : "unset") + (" " + c.arguments.join(' ').toStdString());
        // Copied from the test's own environment for each case, so a DISPLAY set for one case does
        // not reach the next.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing DISPLAY alone is not enough, since Qt could still open a window through Wayland
        // or a platform named in QT_QPA_PLATFORM.
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(variable);
        if (c.display)
            environment.insert("DISPLAY", c.display);
        m_process.setProcessEnvironment(environment);
        ASSERT_TRUE(run(c.arguments)) << name << " did not end by itself";
        EXPECT_EQ(m_process.exitCode(), c.exitCode) << name;
        // Compared in full, unlike in the test above: nothing else may appear on standard error
        // here.
        EXPECT_EQ(standardError(), c.text) << name;
    }
}

TEST_F(KeyvaneProcess, StartsAndKeepsRunning)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display";
    m_process.start(m_program, {"-X2"});
    ASSERT_TRUE(m_process.waitForStarted(30000));
    QByteArray output;
    // Output can arrive in pieces, so it is gathered until the first line is complete, for at most
    // 300 * 100 ms = 30 seconds.
    for (int i = 0; i < 300 && !output.contains("\n"); ++i) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
    }
    // Info lines show at the default debug level of 1, and this has to be the only output so far.
    EXPECT_EQ(output, "Info: Open GL Swap Interval 100\n");
    // Here a timeout is the success: the program must still be running two seconds later.
    EXPECT_FALSE(m_process.waitForFinished(2000)) << standardError().toStdString();
    EXPECT_EQ(m_process.state(), QProcess::Running);
    // The program does not end by itself, so it is killed, and the wait lets it finish before
    // QProcess is destroyed.
    m_process.kill();
    m_process.waitForFinished(30000);
}
