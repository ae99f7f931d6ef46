// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupOptions.h"

#include "Log.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Checks the command line in two ways: by calling the parser and its helpers in-process, and by
// starting the built program as a child process. The table tests hand one argument list at a time
// to parseArguments and compare both the outcome and the options it filled in. The process tests
// then look at exit code, standard error and standard output. Both halves compare against the same
// usage and version texts, so a changed flag or wording shows up in either. The log test changes
// the program-wide options and has to put them back.
const QString usage = "Usage: keyvane [flags] [FILE]\n"
                      "       FILE: a MIDI file to open; its folder becomes the book\n"
                      "       -d: Increase the debug level\n"
                      "       -s: Small screen display\n"
                      "       -q: Quick start\n"
                      "       -h: --help: Displays this help message\n"
                      "       -v: --version: Displays version number and then exits\n";
const QString version = "keyvane Version " KEYVANE_VERSION KEYVANE_VERSION_SUFFIX "\n";
// The full error text is the line naming the argument followed directly by the usage, so
// unknown("--d") starts with "ERROR: Unknown argument: --d" and ends like -h does.
QString unknown(const QString &argument)
{
    return "ERROR: Unknown argument: " + argument + "\n" + usage;
}

// One command line with the outcome and the option values it must leave behind. Options set before
// an ending argument stay set, which is why rows with start false still list them.
struct Case
{
    QStringList arguments; // after the program path
    bool start;
    int exitCode;
    QString errorText;
    QString songFile; // as given; the options hold it absolute
    // Starts at 1, and each argument beginning with -d adds one: "-d", "-d" gives 3, while "-dd"
    // is a single argument and gives 2.
    int debugLevel;
    bool smallScreen, quickStart, experimental1, experimental2;
};

} // namespace

// A prefix is enough for the single-dash flags, so "-debug" counts as -d and "-X1abc" as -X1, but
// "--d" matches nothing. The first argument that ends the walk decides: in "-d -s -v -q" the level
// is 2 and the small screen is set, while -q is no longer reached.
TEST(StartupOptions, ArgumentsAreMatchedByPrefixInOrder)
{
    // clang-format off
    const Case cases[] = {
        {{}, true, 0, "", "", 1, false, false, false, false},
        {{"-d"}, true, 0, "", "", 2, false, false, false, false},
        {{"-dd"}, true, 0, "", "", 2, false, false, false, false},
        {{"-d", "-d"}, true, 0, "", "", 3, false, false, false, false},
        {{"-debug"}, true, 0, "", "", 2, false, false, false, false},
        {{"-s"}, true, 0, "", "", 1, true, false, false, false},
        {{"-s2"}, true, 0, "", "", 1, true, false, false, false},
        {{"-q"}, true, 0, "", "", 1, false, true, false, false},
        {{"-X1abc"}, true, 0, "", "", 1, false, false, true, false},
        {{"-X2"}, true, 0, "", "", 1, false, false, false, true},
        {{"-d", "-s", "-q", "-X1", "-X2"}, true, 0, "", "", 2, true, true, true, true},
        // The first file is the song; the flags around it still count.
        {{"song.mid"}, true, 0, "", "song.mid", 1, false, false, false, false},
        {{"-d", "/books/a/song.mid", "-s"}, true, 0, "", "/books/a/song.mid", 2, true, false, false, false},
        {{"song.mid", "other"}, true, 0, "keyvane: one song at a time; left: other\n", "song.mid", 1, false, false,
         false, false},
        {{"--", "-d.mid"}, true, 0, "", "-d.mid", 1, false, false, false, false},
        {{"-h"}, false, 0, usage, "", 1, false, false, false, false},
        {{"-?"}, false, 0, usage, "", 1, false, false, false, false},
        {{"-help"}, false, 0, usage, "", 1, false, false, false, false},
        {{"-h", "-v"}, false, 0, usage, "", 1, false, false, false, false},
        {{"-v"}, false, 0, version, "", 1, false, false, false, false},
        {{"-version"}, false, 0, version, "", 1, false, false, false, false},
        {{"-d", "-s", "-v", "-q"}, false, 0, version, "", 2, true, false, false, false},
        // An unknown argument is an error that names it, and the first one ends the walk.
        {{"--d"}, false, 2, unknown("--d"), "", 1, false, false, false, false},
        {{"-"}, false, 2, unknown("-"), "", 1, false, false, false, false},
        {{"-D"}, false, 2, unknown("-D"), "", 1, false, false, false, false},
        {{"-X3"}, false, 2, unknown("-X3"), "", 1, false, false, false, false},
        {{"--verbose"}, false, 2, unknown("--verbose"), "", 1, false, false, false, false},
        {{"--d", "-v"}, false, 2, unknown("--d"), "", 1, false, false, false, false},
        {{"-s", "-x", "-h"}, false, 2, unknown("-x"), "", 1, true, false, false, false},
    };
    // clang-format on
    for (const Case &c : cases) {
        // The parser expects the program path in front, as in argv, so the row's own arguments
        // start at index 1.
        const QStringList arguments = QStringList{"/usr/bin/keyvane"} + c.arguments;
        const QString name = c.arguments.join(' ');
        // Fresh options for each row; otherwise the debug level would keep adding up from one row
        // to the next.
        CStartupOptions options;
        const CCommandLineOutcome outcome = parseArguments(arguments, options);
        EXPECT_EQ(outcome.start, c.start) << name.toStdString();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << name.toStdString();
        EXPECT_EQ(outcome.errorText, c.errorText) << name.toStdString();
        // Holds for -h and -v too: the short forms answer through errorText, and outputText is
        // left to the long forms.
        EXPECT_TRUE(outcome.outputText.isEmpty()) << name.toStdString();
        // A relative name is resolved against the working directory, so "song.mid" given in /tmp
        // is expected as /tmp/song.mid. Rows without a song expect an empty string.
        EXPECT_EQ(options.songFile,
                  c.songFile.isEmpty() ? QString() : QFileInfo(c.songFile).absoluteFilePath())
            << name.toStdString();
        EXPECT_EQ(options.debugLevel, c.debugLevel) << name.toStdString();
        EXPECT_EQ(options.smallScreen, c.smallScreen) << name.toStdString();
        EXPECT_EQ(options.quickStart, c.quickStart) << name.toStdString();
        EXPECT_EQ(options.experimental1, c.experimental1) << name.toStdString();
        EXPECT_EQ(options.experimental2, c.experimental2) << name.toStdString();
    }
    EXPECT_EQ(usageText(), usage);
}

// As GNU programs answer them: on standard output, and nothing else.
TEST(StartupOptions, LongHelpAndVersionAnswerOnStandardOutput)
{
    // In the second list --version comes before -h and ends the walk, so the version text is
    // expected and not the usage.
    for (const QStringList &arguments : {QStringList{"--help"}, QStringList{"-d", "--version", "-h"}}) {
        CStartupOptions options;
        const CCommandLineOutcome outcome = parseArguments(QStringList{"keyvane"} + arguments, options);
        EXPECT_FALSE(outcome.start);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.errorText, "");
        EXPECT_EQ(outcome.outputText, arguments.contains("--help") ? usage : gnuVersionText());
    }
    // The text needs at least three lines, because the licence is looked up at index 2.
    const QStringList lines = gnuVersionText().split('\n');
    EXPECT_EQ(lines.first(), "keyvane " KEYVANE_VERSION KEYVANE_VERSION_SUFFIX);
    EXPECT_TRUE(lines.at(2).startsWith("License GPLv3+")) << lines.at(2).toStdString();
    EXPECT_FALSE(QString(KEYVANE_VERSION KEYVANE_VERSION_SUFFIX).contains("svn"));
}

TEST(StartupOptions, ASongThatCannotBeReadIsNamedWithTheReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString song = folder.filePath("song.mid");
    const QString locked = folder.filePath("locked.mid");
    for (const QString &path : {song, locked}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Four bytes are enough here: the row for this file expects no problem, so the check does
        // not ask for a complete MIDI file.
        file.write("MThd");
    }
    // Replaces the whole permission set, so even the owner loses the right to read.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    // Permission bits do not stop root, so the expected answer for the locked file is found by
    // trying, not assumed.
    const bool root = QFile(locked).open(QIODevice::ReadOnly); // root reads it anyway
    const struct
    {
        QString path;
        QString problem;
    } cases[] = {
        {song, ""},
        {folder.filePath("gone.mid"), "no such file"},
        {folder.path(), "it is a folder, not a MIDI file"},
        {"/dev/null", "it is not a regular file"},
        {locked, root ? "" : "it cannot be read (Permission denied)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(songFileProblem(c.path), c.problem) << c.path.toStdString();
    }
    EXPECT_EQ(songFileProblemText("/b/x.mid", "no such file"), "Cannot open \"/b/x.mid\": no such file");
}

TEST(StartupOptions, LogLinesAreGatedByTheDebugLevel)
{
    // The options are shared by the whole test program, so the level is restored at the end. The
    // loop uses EXPECT, which does not leave the function, and the restore is reached after a
    // mismatch too.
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
        // On Linux /proc/self/exe links to the running test binary. The program is expected one
        // folder above it, so a changed build layout breaks this path.
        m_program = QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).absolutePath() + "/../keyvane";
        // A fatal failure in SetUp keeps the test body from running, so no test tries to start a
        // program that is not there.
        ASSERT_TRUE(QFileInfo::exists(m_program)) << m_program.toStdString();
    }

    // Runs the program to its end; false if it does not end within a minute.
    bool run(const QStringList &arguments)
    {
        m_process.start(m_program, arguments);
        // Also false when the program could not be started. After the kill the second wait lets
        // the process end, so that m_process can be started again.
        if (!m_process.waitForFinished(60000)) {
            m_process.kill();
            m_process.waitForFinished();
            return false;
        }
        // A crash gives false as well; an exit code means something only after a normal exit.
        return m_process.exitStatus() == QProcess::NormalExit;
    }

    // Reading empties the buffer, so call it once per run and keep the result.
    QString standardError() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    QString m_program;
    QProcess m_process;
};

TEST_F(KeyvaneProcess, HelpVersionAndUnknownArgumentsEndTheProgram)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display";
    const struct
    {
        QStringList arguments;
        int exitCode;
        QString text;
    } cases[] = {
        {{"-h"}, 0, usage},
        {{"song.mid", "-help", "-v"}, 0, usage},
        {{"-v"}, 0, version},
        {{"-d", "--d"}, 2, unknown("--d")},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(run(c.arguments)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(m_process.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
        const QString text = standardError();
        // Only the end is compared, which tolerates other lines printed before it when a display
        // is in use.
        EXPECT_TRUE(text.endsWith(c.text)) << text.toStdString();
        // For "song.mid -help -v" this shows that -help ended the walk before -v could answer.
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
        // The number in ":4711" stands for a display that must not exist on the machine running
        // the test.
        const char *display; // null: unset
        QStringList arguments;
        int exitCode;
        QString text;
    } cases[] = {
        {nullptr, {"-v"}, 0, version},
        {nullptr, {"-h"}, 0, usage},
        {nullptr, {"-d", "--d"}, 2, unknown("--d")},
        {nullptr, {"-x"}, 2, unknown("-x")},
        {nullptr, {"--help"}, 0, ""},
        {nullptr, {"--version"}, 0, ""},
        {nullptr, {}, EXIT_NO_DISPLAY, noDisplay},
        // A song is checked before the display is looked for.
        {nullptr,
         {"/nonexistent/song.mid"},
         EXIT_NO_DISPLAY,
         "keyvane: Cannot open \"/nonexistent/song.mid\": no such file\n" + noDisplay},
        {nullptr,
         {"/tmp"},
         EXIT_NO_DISPLAY,
         "keyvane: Cannot open \"/tmp\": it is a folder, not a MIDI file\n" + noDisplay},
        {":4711", {}, EXIT_NO_DISPLAY, noDisplay},
    };
    for (const auto &c : cases) {
        // The parentheses build a std::string first; two plain character pointers could not be
        // added.
        const std::string name =
            (c.display ? c.display : "unset") + (" " + c.arguments.join(' ').toStdString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Qt also chooses its platform from the last two, so a value inherited from the caller
        // could let the window start without DISPLAY.
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(variable);
        if (c.display)
            environment.insert("DISPLAY", c.display);
        // Takes effect at the next start, so it must come before run(). Each row begins with a new
        // copy of the system environment, and no DISPLAY is left over from an earlier row.
        m_process.setProcessEnvironment(environment);
        ASSERT_TRUE(run(c.arguments)) << name << " did not end by itself";
        EXPECT_EQ(m_process.exitCode(), c.exitCode) << name;
        // Compared in full, so for --help and --version standard error must stay empty.
        EXPECT_EQ(standardError(), c.text) << name;
        const QString output = QString::fromLocal8Bit(m_process.readAllStandardOutput());
        if (c.arguments == QStringList{"--help"}) {
            EXPECT_EQ(output, usage) << name;
        } else if (c.arguments == QStringList{"--version"}) {
            EXPECT_EQ(output, gnuVersionText()) << name;
        }
    }
}

TEST_F(KeyvaneProcess, StartsAndKeepsRunning)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display";
    // Started directly, not through run(), because here the program is expected not to end.
    m_process.start(m_program, {"-X2"});
    ASSERT_TRUE(m_process.waitForStarted(30000));
    QByteArray output;
    // At most 300 waits of 100 ms, about 30 seconds. The pipe may deliver a line in pieces, so
    // they are collected until a newline arrives.
    for (int i = 0; i < 300 && !output.contains("\n"); ++i) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
    }
    EXPECT_EQ(output, "Info: Open GL Swap Interval 100\n");
    // A false result is the good one: the program was still running after two more seconds.
    EXPECT_FALSE(m_process.waitForFinished(2000)) << standardError().toStdString();
    EXPECT_EQ(m_process.state(), QProcess::Running);
    // Ended by force and waited for, so that QProcess is not destroyed while its child still runs.
    m_process.kill();
    m_process.waitForFinished(30000);
}
