// SPDX-License-Identifier: GPL-3.0-or-later
// Keyvane as a desktop program: its desktop entry and AppStream metadata pass Debian's
// validators, and installing the build puts the program, the songbook, the desktop entry,
// the icons and the metadata where desktops look for them.
#include "TestSupport.h"

#include <QDomDocument>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef KEYVANE_BINARY_DIR
#error "data/CMakeLists.txt gives this test the build folder and the cmake program"
#endif

namespace {

const QString APP_ID = QStringLiteral("io.github.keyvane.Keyvane");

struct Result
{
    int exitCode;
    QString output; // standard output and error together
};

Result run(const QString &program, const QStringList &arguments)
{
    ensureCoreApplication();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(240000))
        return {-1, program + " did not finish: " + process.errorString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

QString dataFolder()
{
    return QString::fromStdString(sourceDir()) + "/data";
}

// The value of a key of a desktop entry.
QString keyOf(const QString &entry, const QString &key)
{
    for (const QString &line : entry.split('\n'))
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1).trimmed();
    return QString();
}

// The width and height a PNG file's header declares; 0 x 0 if it is no PNG.
QSize pngSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSize();
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return QSize(0, 0);
    auto word = [&](int at) {
        const auto *b = reinterpret_cast<const unsigned char *>(head.constData()) + at;
        return int(b[0]) << 24 | int(b[1]) << 16 | int(b[2]) << 8 | int(b[3]);
    };
    return QSize(word(16), word(20));
}

TEST(DesktopFiles, PassDebiansValidators)
{
    const Result entry = run("desktop-file-validate", {dataFolder() + "/" + APP_ID + ".desktop"});
    EXPECT_EQ(entry.exitCode, 0) << entry.output.toStdString();
    EXPECT_EQ(entry.output.trimmed().toStdString(), "") << "no warnings either";

    const Result metadata = run("appstreamcli", {"validate", "--no-net", QStringLiteral(KEYVANE_METAINFO)});
    EXPECT_EQ(metadata.exitCode, 0) << metadata.output.toStdString();
}

TEST(DesktopFiles, MetadataNamesThisVersionAndTheDesktopEntry)
{
    QFile file(QStringLiteral(KEYVANE_METAINFO));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&file));
    const QDomElement component = document.documentElement();
    EXPECT_EQ(component.firstChildElement("id").text(), APP_ID);
    EXPECT_EQ(component.firstChildElement("launchable").text(), APP_ID + ".desktop");
    EXPECT_EQ(component.firstChildElement("provides").firstChildElement("binary").text(), "keyvane");
    EXPECT_EQ(component.firstChildElement("releases").firstChildElement("release").attribute("version"),
              KEYVANE_VERSION)
        << "the newest release is the version being built";
}

TEST(DesktopFiles, InstallPutsEverythingInItsPlace)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const Result install =
        run(KEYVANE_CMAKE_COMMAND, {"--install", KEYVANE_BINARY_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    const QString root = prefix.path();
    EXPECT_TRUE(QFileInfo(root + "/bin/keyvane").isExecutable());

    // The songbook goes where the program looks for it, without its text sources.
    const QStringList songs = filesUnder(musicFolder(), "*.mid");
    ASSERT_FALSE(songs.isEmpty());
    EXPECT_EQ(filesUnder(root + "/share/keyvane/music", "*"), songs);

    // The desktop entry starts the installed program with an installed icon.
    const QString entryPath = root + "/share/applications/" + APP_ID + ".desktop";
    ASSERT_TRUE(QFile::exists(entryPath));
    EXPECT_EQ(fileContents(entryPath), fileContents(dataFolder() + "/" + APP_ID + ".desktop"));
    const QString entry = QString::fromUtf8(fileContents(entryPath));
    // A file manager hands it the MIDI file double-clicked.
    EXPECT_EQ(keyOf(entry, "Exec"), "keyvane %f");
    const QStringList types = keyOf(entry, "MimeType").split(';', Qt::SkipEmptyParts);
    EXPECT_TRUE(types.contains("audio/midi") && types.contains("audio/x-midi"))
        << types.join(';').toStdString();
    // And the MusicXML score, whose types come with the program where the desktop lacks them.
    EXPECT_TRUE(types.contains("application/vnd.recordare.musicxml+xml") &&
                types.contains("application/vnd.recordare.musicxml"))
        << types.join(';').toStdString();
    const QString mime = QString::fromUtf8(fileContents(root + "/share/mime/packages/" + APP_ID + ".xml"));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.musicxml\"/>") && mime.contains("<glob pattern=\"*.mxl\"/>"))
        << mime.toStdString();
    // The manual page, for "man keyvane".
    EXPECT_TRUE(QFile::exists(root + "/share/man/man1/keyvane.1")) << "manual page";
    const QString icon = keyOf(entry, "Icon");
    EXPECT_EQ(icon, APP_ID);
    const QString icons = root + "/share/icons/hicolor/";
    EXPECT_TRUE(QFile::exists(icons + "scalable/apps/" + icon + ".svg"));
    for (int size : {48, 64, 128, 256}) {
        const QString png = icons + QString("%1x%1/apps/").arg(size) + icon + ".png";
        EXPECT_EQ(pngSize(png), QSize(size, size)) << png.toStdString();
    }

    // AppStream finds the metadata and the desktop entry it names in the installed tree.
    EXPECT_TRUE(QFile::exists(root + "/share/metainfo/" + APP_ID + ".metainfo.xml"));
    const Result tree = run("appstreamcli", {"validate-tree", "--no-net", root});
    EXPECT_EQ(tree.exitCode, 0) << tree.output.toStdString();
    EXPECT_TRUE(tree.output.contains(APP_ID + ".metainfo.xml")) << tree.output.toStdString();
}

// The installed program started as from its desktop entry, twice, with empty settings and
// data folders of its own: the first run opens the installed songbook's first song, and
// what it keeps of the book goes to the user's data folder, from where the next run reads it.
TEST(DesktopFiles, TheInstalledProgramsFirstRunOpensTheSongbookAndKeepsItsMemoryApart)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display";
    QTemporaryDir prefix;
    QTemporaryDir user;
    ASSERT_TRUE(prefix.isValid() && user.isValid());
    const Result install =
        run(KEYVANE_CMAKE_COMMAND, {"--install", KEYVANE_BINARY_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", user.filePath("config"));
    environment.insert("XDG_DATA_HOME", user.filePath("data"));
    environment.insert("JACK_NO_START_SERVER", "1");
    // Under the sanitizers: Qt unloads its platform plugins at exit, and what they leave
    // cannot be named for the suppressions; the window's own leaks are checked in process.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    const QString book = prefix.path() + "/share/keyvane/music/Beginners";
    const QString kept = user.filePath("data/keyvane/books/Beginners/kv.cfg");

    // Runs the program until a line of its log begins with `line`, then ends it as a
    // desktop does; the log up to then.
    auto runUntil = [&](const QStringList &arguments, const QString &line) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(prefix.path() + "/bin/keyvane", arguments);
        QString log;
        QElapsedTimer timer;
        timer.start();
        while (!log.contains(line) && timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            log += QString::fromLocal8Bit(process.readAll());
        }
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(30000)) << log.toStdString();
        log += QString::fromLocal8Bit(process.readAll());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << log.toStdString();
        return log;
    };

    const QString first = runUntil({}, "Info: Opening song " + book + "/Au Clair de la Lune.mid");
    EXPECT_TRUE(first.contains("Info: Opening song " + book + "/Au Clair de la Lune.mid"))
        << first.toStdString();
    EXPECT_FALSE(first.contains("JACK") || first.contains("ALSA"))
        << "library lines stay out of a normal start";
    const QByteArray memory = fileContents(kept);
    EXPECT_TRUE(memory.contains("lastsong=\"Au Clair de la Lune.mid\"")) << kept.toStdString();
    EXPECT_FALSE(QFile::exists(book + "/kv.cfg")) << "nothing written into the installed songbook";

    // The next run reads the book's memory back from there.
    QByteArray changed = memory;
    changed.replace("speed=\"100\"", "speed=\"fast\"");
    ASSERT_NE(changed, memory) << memory.toStdString();
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(changed);
    }
    const QString warning = "Warn: Speed \"fast\" of " + book + "/Au Clair de la Lune.mid is not a number";
    const QString second = runUntil({"-d"}, warning);
    EXPECT_TRUE(second.contains(warning)) << second.toStdString();

    // Started from the desktop entry with a song of another book: that song, in its book.
    QString exec =
        keyOf(QString::fromUtf8(fileContents(prefix.path() + "/share/applications/" + APP_ID + ".desktop")),
              "Exec");
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString song = other.filePath("Mine/Frère Jacques.mid");
    QDir().mkpath(other.filePath("Mine"));
    ASSERT_TRUE(QFile::copy(book + "/Frère Jacques.mid", song));
    QStringList arguments = exec.split(' ').mid(1);
    arguments.replaceInStrings("%f", song);
    const QString third = runUntil(arguments, "Info: Opening song " + song);
    EXPECT_TRUE(third.contains("Info: Opening song " + song)) << third.toStdString();
    EXPECT_FALSE(third.contains("Au Clair")) << "the last song is not loaded first";
}

} // namespace
