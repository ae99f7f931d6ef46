// SPDX-License-Identifier: GPL-3.0-or-later
// keyvane-smfdump against another MIDI reader: Debian's python3-mido writes a song and
// reads it back, and the dump of the same file must hold the same messages at the
// same ticks.
#include "SmfBuilder.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Writes argv[1] and prints every message it reads back from it: absolute tick, type,
// channel, data1, data2, in the dump's terms (pitch bend as its two data bytes, a note
// on with velocity 0 as a note off).
const char *const moduleScript = R"PY(
import random, sys
import mido
from mido import Message, MetaMessage, MidiFile, MidiTrack, UnknownMetaMessage

path = sys.argv[1]
song = MidiFile(type=1, ticks_per_beat=384)
conductor = MidiTrack()
song.tracks.append(conductor)
conductor.append(MetaMessage('track_name', name='Mido song'))
conductor.append(MetaMessage('copyright', text='(c) ' + 'x' * 150))
conductor.append(MetaMessage('set_tempo', tempo=600000))
conductor.append(MetaMessage('time_signature', numerator=25, denominator=8))
conductor.append(MetaMessage('key_signature', key='Eb', time=10))
conductor.append(MetaMessage('time_signature', numerator=3, denominator=32, time=3000))
conductor.append(MetaMessage('set_tempo', tempo=450000, time=7))

rng = random.Random(7)
for channel, low in ((2, 60), (3, 36), (9, 35)):
    track = MidiTrack()
    song.tracks.append(track)
    track.append(MetaMessage('track_name', name='Part %d' % channel))
    track.append(MetaMessage('device_name', name='Port B'))
    track.append(UnknownMetaMessage(type_byte=0x08, data=b'Grand Piano'))
    track.append(MetaMessage('lyrics', text='la ' * 60))
    track.append(Message('sysex', data=[0x7E] * 300))
    track.append(Message('program_change', channel=channel, program=channel * 5))
    for i in range(400):
        note = low + rng.randrange(24)
        track.append(Message('note_on', channel=channel, note=note, velocity=rng.randrange(1, 128),
                             time=rng.choice([0, 0, 48, 96, 192, 1000])))
        if i % 50 == 7:
            track.append(MetaMessage('marker', text='bar %d' % i))
        if i % 30 == 3:
            track.append(Message('control_change', channel=channel, control=64, value=rng.randrange(128)))
        if i % 40 == 5:
            track.append(Message('pitchwheel', channel=channel, pitch=rng.randrange(-8192, 8192), time=3))
            track.append(Message('polytouch', channel=channel, note=note, value=rng.randrange(128)))
            track.append(Message('aftertouch', channel=channel, value=rng.randrange(128)))
        off = 'note_off' if i % 2 else 'note_on'
        track.append(Message(off, channel=channel, note=note, velocity=0, time=rng.choice([24, 96, 300])))
song.save(path)

back = MidiFile(path)
print('PPQN', back.ticks_per_beat)
for track in back.tracks:
    tick = 0
    for m in track:
        tick += m.time
        if m.type == 'note_on' and m.velocity > 0:
            print(tick, 'note_on', m.channel, m.note, m.velocity)
        elif m.type in ('note_on', 'note_off'):
            print(tick, 'note_off', m.channel, m.note, m.velocity)
        elif m.type == 'control_change':
            print(tick, 'control_change', m.channel, m.control, m.value)
        elif m.type == 'program_change':
            print(tick, 'program_change', m.channel, m.program, 0)
        elif m.type == 'pitchwheel':
            value = m.pitch + 8192
            print(tick, 'pitch_bend', m.channel, value & 0x7F, value >> 7)
        elif m.type == 'polytouch':
            print(tick, 'key_pressure', m.channel, m.note, m.value)
        elif m.type == 'aftertouch':
            print(tick, 'channel_pressure', m.channel, m.value, 0)
        elif m.type == 'set_tempo':
            print(tick, 'tempo', 0, m.tempo, 0)
        elif m.type == 'time_signature':
            print(tick, 'time_signature', 0, m.numerator, m.denominator)
)PY";

// /proc/self/exe is the Linux link to the running program, so the result depends on where the test
// binary lies and not on the working directory. The binary must be one folder below the build root
// for the tool's path to resolve.
QString buildDir()
{
    return QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).absolutePath() + "/..";
}

// Runs the dump tool as a separate process, so the tests see what a user sees: exit code, standard
// output and standard error. Each call of run() stores both streams in the fixture, and the next
// call overwrites them, so a test must copy or check them before it runs another program.
class SmfDumpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its folder or the tool.
        ASSERT_TRUE(m_dir.isValid());
        m_dump = buildDir() + "/tools/keyvane-smfdump";
        ASSERT_TRUE(QFileInfo::exists(m_dump)) << m_dump.toStdString();
    }

    // Runs program to its end; its exit code, or -1 if it crashed or did not end.
    int run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // This also returns false when the program cannot be started, so a missing executable
        // gives -1 like a timeout does. The limit is two minutes.
        if (!process.waitForFinished(120000)) {
            process.kill();
            // Waits for the killed process to be gone before the QProcess object is destroyed. On
            // this path m_output and m_error keep the text of the run before.
            process.waitForFinished();
            return -1;
        }
        m_output = QString::fromUtf8(process.readAllStandardOutput());
        m_error = QString::fromUtf8(process.readAllStandardError());
        // The exit code has no meaning after a crash, so the exit status is checked first.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The Python interpreter that has mido, or an empty string.
    QString python()
    {
        // The fixed system path is tried first, then whatever python3 the search path gives. A
        // candidate counts only if the import succeeds, so an interpreter without mido is passed
        // over.
        for (const QString &candidate : {QString("/usr/bin/python3"), QString("python3")}) {
            if (run(candidate, {"-c", "import mido"}) == 0)
                return candidate;
        }
        return QString();
    }

    QTemporaryDir m_dir;
    QString m_dump;
    // Output of the latest run that ended, decoded as UTF-8.
    QString m_output;
    QString m_error;
};

// Gives two dumps one common order so that they can be compared line by line. The sort is by text
// and not by tick, so "10 ..." comes before "2 ..."; that is enough as both sides are sorted
// alike. Empty parts are skipped because the final newline would add one.
QStringList sortedLines(const QString &text)
{
    QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

TEST_F(SmfDumpTest, ReadsWhatMidoReadsFromAFileMidoWrote)
{
    const QString interpreter = python();
    // The skip leaves the test at once, so a machine without mido reports it as skipped and not as
    // failed.
    if (interpreter.isEmpty())
        GTEST_SKIP() << "python3 with mido is not installed";
    const QString path = m_dir.filePath("mido.mid");
    // With -c, Python puts the following argument in sys.argv[1], which the script takes as the
    // path to write and read back.
    ASSERT_EQ(run(interpreter, {"-c", moduleScript, path}), 0) << m_error.toStdString();
    QStringList expected = m_output.split('\n', Qt::SkipEmptyParts);
    // Three tracks of 400 rounds with two note messages each make 2400 lines. The PPQN line and
    // the other events must push the count above that, which shows that the script ran to its end.
    ASSERT_GT(expected.size(), 2400);
    ASSERT_EQ(expected.takeFirst(), "PPQN 384");

    ASSERT_EQ(run(m_dump, {path}), 0) << m_error.toStdString();
    QStringList dumped = m_output.split('\n', Qt::SkipEmptyParts);
    // The three lines taken off below must exist, since taking from an empty list is not allowed.
    // They go because the expected list has no title or end line, and its own PPQN line was
    // removed above.
    ASSERT_GE(dumped.size(), 3);
    EXPECT_EQ(dumped.takeFirst(), "PPQN 384");
    EXPECT_EQ(dumped.takeFirst(), "Title Mido song");
    EXPECT_TRUE(dumped.takeLast().endsWith(" end_of_song 0 0 0"));

    // Messages at the same tick may come in another order from mido's tracks.
    const QStringList want = sortedLines(expected.join('\n'));
    const QStringList got = sortedLines(dumped.join('\n'));
    // Not fatal, so that when the sizes differ the loop still runs and shows the first line that
    // is not the same.
    EXPECT_EQ(got.size(), want.size());
    for (int i = 0; i < std::min(got.size(), want.size()); ++i) {
        // Fatal, because one extra or missing line shifts all that follow and would flood the
        // report.
        ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i;
    }
    // The stream is in time order.
    long long previous = 0;
    // Sorting hid the order, so it is checked on the unsorted dump. Equal ticks are allowed.
    for (const QString &line : dumped) {
        const long long tick = line.section(' ', 0, 0).toLongLong();
        EXPECT_GE(tick, previous) << line.toStdString();
        previous = tick;
    }
}

TEST_F(SmfDumpTest, PrintsTheMergedStream)
{
    SmfBuilder smf(120);
    smf.addTrack().trackName(0, "Duet").tempo(0, 500000).endOfTrack();
    // The deltas add up within a track: this one plays at ticks 10 and 30, the next at 15 twice.
    // The dump prints absolute ticks, so the third track's events appear between the two of this
    // one.
    smf.addTrack().noteOn(10, 2, 60, 80).noteOff(20, 2, 60, 0).endOfTrack();
    smf.addTrack().noteOn(15, 3, 48, 70).pitchBend(0, 3, 1, 64).endOfTrack();
    const QString path = m_dir.filePath("duet.mid");
    ASSERT_TRUE(smf.writeTo(path));
    ASSERT_EQ(run(m_dump, {path}), 0) << m_error.toStdString();
    EXPECT_EQ(m_output, "PPQN 120\n"
                        "Title Duet\n"
                        "0 tempo 0 500000 0\n"
                        "10 note_on 2 60 80\n"
                        "15 note_on 3 48 70\n"
                        "15 pitch_bend 3 1 64\n"
                        "30 note_off 2 60 0\n"
                        "30 end_of_song 0 0 0\n");
}

TEST_F(SmfDumpTest, UnreadableAndBrokenFilesEndWithAnError)
{
    const QString missing = m_dir.filePath("missing.mid");
    EXPECT_EQ(run(m_dump, {missing}), 1);
    // An unreadable file must print nothing on standard output, so a caller never takes a partial
    // dump for a song.
    EXPECT_TRUE(m_output.isEmpty()) << m_output.toStdString();
    EXPECT_TRUE(m_error.contains("Error: Cannot open \"" + missing + "\"")) << m_error.toStdString();
    EXPECT_TRUE(m_error.contains("keyvane-smfdump: cannot read")) << m_error.toStdString();

    const QString text = m_dir.filePath("text.mid");
    // The file opens, but does not start with a MIDI header, so the reader reports no tracks and
    // the exit code is 1 as for a missing file.
    ASSERT_TRUE(writeBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'}));
    EXPECT_EQ(run(m_dump, {text}), 1);
    EXPECT_TRUE(m_error.contains("Error: Zero tracks in SMF file")) << m_error.toStdString();

    SmfBuilder broken;
    // After a good note come a delta of 0 and the status 0xF4, which the reader does not accept in
    // a track. What was decoded before it is still printed, and exit code 2 tells this partial
    // dump from a file that gave nothing.
    broken.addTrack().noteOn(0, 0, 60, 1).raw({0x00, 0xF4, 0x00});
    const QString brokenPath = m_dir.filePath("broken.mid");
    ASSERT_TRUE(broken.writeTo(brokenPath));
    EXPECT_EQ(run(m_dump, {brokenPath}), 2);
    // The song has no track name, so the title line ends after its space. 96 is the builder's
    // default resolution.
    EXPECT_EQ(m_output, "PPQN 96\nTitle \n0 note_on 0 60 1\n0 end_of_song 0 0 0\n");
    EXPECT_TRUE(m_error.contains("stopped at a broken track (error 3)")) << m_error.toStdString();

    EXPECT_EQ(run(m_dump, {}), 1);
    EXPECT_TRUE(m_error.startsWith("Usage: keyvane-smfdump")) << m_error.toStdString();
}
