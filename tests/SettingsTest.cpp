// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include "BookFolders.h"
#include "GuiTestSupport.h" // readable texts in failure messages

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

namespace {

// Each case gets its own empty configuration folder; the user's settings are never read.
class SettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }

    QString iniPath() const { return m_dir.filePath("Keyvane/Keyvane.ini"); }

    void writeIni(const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(iniPath()).path());
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray readIni()
    {
        QFile file(iniPath());
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

    // Points the next stores at a copy of the file in a folder of its own, so that they
    // read what reached the disk, not what this process still holds in memory.
    void moveToFreshFolder()
    {
        const QString from = iniPath();
        m_dir.swap(m_previousDir);
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(QFileInfo(iniPath()).path());
        ASSERT_TRUE(QFile::copy(from, iniPath()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_previousDir;
};

// One key of the table: its name and default as the program has them, what a store
// reads for it, and what the table says they must be.
struct KeyRow
{
    QString name;
    QVariant defaultValue;
    QVariant read;
    QString expectedName;
    QVariant expectedDefault;
};

template <typename T>
KeyRow row(const CSettings &store, const CSettingsKey<T> &key, const char *expectedName,
           const T &expectedDefault)
{
    return {key.name, QVariant::fromValue(key.defaultValue), QVariant::fromValue(store.value(key)),
            expectedName, QVariant::fromValue(expectedDefault)};
}

} // namespace

TEST_F(SettingsTest, FirstRunYieldsEveryDefaultAndCreatesNoFile)
{
    auto store = std::make_unique<CSettings>(nullptr);
    EXPECT_EQ(QFileInfo(store->fileName()).absoluteFilePath(), QFileInfo(iniPath()).absoluteFilePath());
    EXPECT_EQ(store->format(), QSettings::IniFormat);
    EXPECT_EQ(store->organizationName(), "Keyvane");
    EXPECT_EQ(store->applicationName(), "Keyvane");

    // clang-format off
    const KeyRow rows[] = {
        row(*store, KEY_CURRENT_SONG, "CurrentSong", QString()),
        row(*store, KEY_WINDOW_POS, "window/pos", QPoint(25, 25)),
        row(*store, KEY_WINDOW_SIZE, "window/size", QSize(800, 600)),
        row(*store, KEY_MIDI_INPUT, "midi/input", QString()),
        row(*store, KEY_MIDI_OUTPUT, "midi/output", QString()),
        row(*store, KEY_MIDI_LATENCY, "midi/latency", 0),
        row(*store, KEY_RIGHT_SOUND, "Keyboard/RightSound", 1),
        row(*store, KEY_RIGHT_SOUND_PREVIOUS, "Keyboard/RightSoundPrevious", 1),
        row(*store, KEY_WRONG_SOUND, "Keyboard/WrongSound", 7),
        row(*store, KEY_LOWEST_NOTE, "Keyboard/lowestNote", 0),
        row(*store, KEY_HIGHEST_NOTE, "Keyboard/highestNote", 127),
        row(*store, KEY_OPENGL_OPTIMISE, "display/openGlOptimise", false),
        row(*store, KEY_TIMING_MARKERS, "score/timingMarkers", false),
        row(*store, KEY_STOP_POINT_MODE, "score/stopPointMode", 0),
        row(*store, KEY_NOTE_NAMES, "score/noteNames", false),
    };
    // clang-format on
    for (const KeyRow &r : rows) {
        EXPECT_EQ(r.name, r.expectedName);
        EXPECT_EQ(r.defaultValue, r.expectedDefault) << r.expectedName.toStdString();
        EXPECT_EQ(r.read, r.expectedDefault) << r.expectedName.toStdString();
    }
    EXPECT_FALSE(store->noteNamesShown());
    EXPECT_TRUE(store->allKeys().isEmpty());

    store.reset();
    EXPECT_FALSE(QFile::exists(iniPath())) << "reading alone must not create the file";
}

TEST_F(SettingsTest, WrittenKeysSurviveANewStore)
{
    const QString portName = QString::fromUtf8("Ünïversal Kéyboard 音 Port-0");
    {
        CSettings store(nullptr);
        store.setNoteNames(true);
        EXPECT_TRUE(store.noteNamesShown());
        store.setValue(KEY_MIDI_INPUT, portName);
        store.setValue(KEY_MIDI_LATENCY, 150);
        store.setValue(KEY_WINDOW_POS, QPoint(-8, 40));
        store.setValue(KEY_WINDOW_SIZE, QSize(1024, 700));
        store.setValue(KEY_CURRENT_SONG, QString("/home/pianist/books/Book 1/tune, op. 2.mid"));
        store.setValue(KEY_TIMING_MARKERS, true);
    }
    ASSERT_TRUE(QFile::exists(iniPath()));
    moveToFreshFolder();

    CSettings store(nullptr);
    EXPECT_TRUE(store.noteNamesShown());
    EXPECT_EQ(store.value(KEY_MIDI_INPUT), portName);
    EXPECT_EQ(store.value(KEY_MIDI_LATENCY), 150);
    EXPECT_EQ(store.value(KEY_WINDOW_POS), QPoint(-8, 40));
    EXPECT_EQ(store.value(KEY_WINDOW_SIZE), QSize(1024, 700));
    EXPECT_EQ(store.value(KEY_CURRENT_SONG), "/home/pianist/books/Book 1/tune, op. 2.mid");
    EXPECT_TRUE(store.value(KEY_TIMING_MARKERS));
    EXPECT_EQ(store.value(KEY_WRONG_SOUND), 7); // untouched keys keep their defaults

    // Groups come from the keys; the current song has none.
    const QByteArray ini = readIni();
    EXPECT_TRUE(ini.contains("[General]\nCurrentSong=")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("[score]\nnoteNames=true\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("[midi]\n")) << ini.toStdString();
}

TEST_F(SettingsTest, SetNoteNamesIsStoredAtOnce)
{
    CSettings store(nullptr);
    store.setNoteNames(true);
    EXPECT_TRUE(store.value(KEY_NOTE_NAMES));
    store.setNoteNames(false);
    EXPECT_FALSE(store.noteNamesShown());
    EXPECT_FALSE(store.value(KEY_NOTE_NAMES));
}

TEST_F(SettingsTest, ValuesOfTheWrongTypeConvertAsQVariantDoes)
{
    writeIni("[midi]\n"
             "latency=abc\n"
             "input=None\n"
             "[Keyboard]\n"
             "lowestNote=21\n"
             "highestNote=108.7\n"
             "RightSound=\n"
             "[keyboard]\n"
             "WrongSound=3\n"
             "[score]\n"
             "noteNames=1\n"
             "timingMarkers=no\n"
             "stopPointMode=2\n"
             "[display]\n"
             "openGlOptimise=false\n"
             "[window]\n"
             "pos=@Point(10 20)\n");
    CSettings store(nullptr);
    EXPECT_EQ(store.value(KEY_MIDI_LATENCY), 0);
    EXPECT_EQ(store.value(KEY_MIDI_INPUT), "None");
    EXPECT_EQ(store.value(KEY_LOWEST_NOTE), 21);
    EXPECT_EQ(store.value(KEY_HIGHEST_NOTE), 0); // not an integer
    EXPECT_EQ(store.value(KEY_RIGHT_SOUND), 0);  // present but empty
    EXPECT_EQ(store.value(KEY_WRONG_SOUND), 7);  // keys are case-sensitive: another group
    EXPECT_TRUE(store.noteNamesShown());
    EXPECT_TRUE(store.value(KEY_TIMING_MARKERS)); // any text but "false" and "0" is true
    EXPECT_EQ(store.value(KEY_STOP_POINT_MODE), 2);
    EXPECT_FALSE(store.value(KEY_OPENGL_OPTIMISE));
    EXPECT_EQ(store.value(KEY_WINDOW_POS), QPoint(10, 20));
}

TEST_F(SettingsTest, AnUnreadableFileYieldsTheDefaults)
{
    static const char garbage[] = "\x00\xff\xfe[[[=\n\x01\x02";
    writeIni(QByteArray(garbage, sizeof(garbage) - 1));
    CSettings store(nullptr);
    EXPECT_EQ(store.value(KEY_HIGHEST_NOTE), 127);
    EXPECT_EQ(store.value(KEY_WINDOW_SIZE), QSize(800, 600));
    EXPECT_FALSE(store.noteNamesShown());
}

// A file Qt cannot read is kept aside before the first save replaces it.
TEST_F(SettingsTest, AnUnreadableFileIsKeptAsideBeforeItIsWritten)
{
    const QByteArray garbage("[General\nwindow/pos=@Point(10 10)\nno equals sign\n");
    writeIni(garbage);
    CCapturedLog log;
    {
        CSettings store(nullptr);
        store.setValue(KEY_MIDI_LATENCY, 150);
    }
    QFile copy(iniPath() + ".bak");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), garbage);
    EXPECT_TRUE(readIni().contains("latency=150")) << readIni().toStdString();
    EXPECT_EQ(log.lines("Error: "), QStringList{"Error: The settings file " + iniPath() +
                                                " cannot be read; it is kept as " + iniPath() + ".bak"});

    // The file written is readable: the copy stays the one kept.
    {
        CSettings store(nullptr);
        EXPECT_EQ(store.value(KEY_MIDI_LATENCY), 150);
    }
    ASSERT_TRUE(copy.seek(0));
    EXPECT_EQ(copy.readAll(), garbage);
    EXPECT_EQ(log.lines("Error: ").size(), 1);
}

// Qt reads past lines it does not understand and would drop them, and what the damage
// ran into, at the next save: such a file is kept aside once, and the file written next
// holds only what the store understood.
TEST_F(SettingsTest, AFileNotAllUnderstoodIsKeptAsideOnce)
{
    struct Case
    {
        const char *what;
        QByteArray content;
        bool kept;
        QString output; // "midi/output" as read afterwards
        int latency;
    };
    // clang-format off
    const Case cases[] = {
        {"zero bytes", QByteArray("[midi]\noutput=Synth\nlat\0\0\0\0\x13\x99" "ency=10\n", 31), true, "Synth", 0},
        {"random bytes", "[midi]\n\x93\xfa\x11\x07=x\noutput=Synth\nlatency=20\n", true, "Synth", 20},
        {"an unknown key", "[midi]\noutptu=Synth\nlatency=20\n", true, "", 20},
        {"out of range", "[midi]\noutput=Synth\nlatency=5000\n", true, "Synth", 1000},
        {"of the wrong kind", "[midi]\nlatency=fast\n[score]\nnoteNames=maybe\n", true, "", 0},
        {"a control character", "[midi]\noutput=Syn\x01th\n", true, "Synth", 0},
        {"all understood", "[General]\nCurrentSong=\"/books/a/b, c.mid\"\n\n; a note\n[midi]\nlatency=150\n"
                           "output=Synth\n\n[window]\npos=@Point(10 20)\n[file]\nrecentSongs=/books/a/b.mid\n",
         false, "Synth", 150},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(c.content);
        QFile::remove(iniPath() + ".bak");
        CCapturedLog log;
        {
            CSettings store(nullptr);
            EXPECT_EQ(store.value(KEY_MIDI_OUTPUT), c.output);
            EXPECT_EQ(store.value(KEY_MIDI_LATENCY), c.latency);
            store.setValue(KEY_NOTE_NAMES, true); // the file is written
        }
        EXPECT_EQ(QFileInfo::exists(iniPath() + ".bak"), c.kept);
        EXPECT_EQ(log.lines("Error: ").size(), c.kept ? 1 : 0) << log.text().toStdString();
        if (!c.kept)
            continue;
        QFile copy(iniPath() + ".bak");
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.content);
        EXPECT_TRUE(log.text().contains("it is kept as " + iniPath() + ".bak")) << log.text().toStdString();

        // What was written is understood: nothing more is kept, the copy stays the first.
        {
            CSettings store(nullptr);
            EXPECT_EQ(store.value(KEY_MIDI_OUTPUT), c.output);
            EXPECT_EQ(store.value(KEY_MIDI_LATENCY), c.latency);
            EXPECT_TRUE(store.noteNamesShown());
        }
        EXPECT_EQ(log.lines("Error: ").size(), 1) << readIni().toStdString();
        ASSERT_TRUE(copy.seek(0));
        EXPECT_EQ(copy.readAll(), c.content);
    }
}

TEST_F(SettingsTest, AFailedSaveIsLoggedAsAnError)
{
    // A folder where the file should be: no one can write it, root neither.
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    CCapturedLog log;
    {
        CSettings store(nullptr);
        store.setValue(KEY_MIDI_LATENCY, 150);
    }
    EXPECT_EQ(log.lines("Error: "), QStringList{"Error: The settings cannot be saved in " + iniPath()});
}

// Stored values are checked where they are read: the latency within what the MIDI setup
// offers, the keyboard range on the keyboard and the lowest note first.
TEST_F(SettingsTest, LatencyAndKeyboardRangeAreReadWithinTheirLimits)
{
    struct Case
    {
        QVariant latency;
        int latencyRead;
        int lowest, highest;
        int lowestRead, highestRead;
    };
    // clang-format off
    const Case cases[] = {
        {150, 150, 21, 108, 21, 108},
        {INT_MIN, 0, 108, 21, 21, 108},
        {-1, 0, -5, 300, 0, 127},
        {1000, 1000, 60, 60, 60, 60},
        {INT_MAX, 1000, 200, -200, 0, 127},
        {"text", 0, 127, 0, 0, 127},
    };
    // clang-format on
    CSettings store(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.latency.toString().toStdString());
        store.setValue(KEY_MIDI_LATENCY.name, c.latency);
        store.setValue(KEY_LOWEST_NOTE, c.lowest);
        store.setValue(KEY_HIGHEST_NOTE, c.highest);
        EXPECT_EQ(store.midiLatency(), c.latencyRead);
        int lowest = -1, highest = -1;
        store.keyboardRange(&lowest, &highest);
        EXPECT_EQ(lowest, c.lowestRead);
        EXPECT_EQ(highest, c.highestRead);
    }
}
