// SPDX-License-Identifier: GPL-3.0-or-later
// keyvane-songinfo on built songs: the summary names the rows, their channels and
// tracks, the part chosen first, the hands and the key as the program chooses them, and
// --notes lists the chosen part's notes with their hands.
#include "SmfBuilder.h"
#include "SongTestRig.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Found from the test's own executable through Linux's /proc link, with symbolic links resolved,
// then one folder up. The current directory therefore doesn't matter.
QString buildDir()
{
    return QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).absolutePath() + "/..";
}

// Runs the real tool as a separate process on files in a temporary folder. run() leaves the two
// output streams in m_output and m_error, and the next run that ends replaces them.
class SongInfoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(m_dir.isValid());
        m_tool = buildDir() + "/tools/keyvane-songinfo";
        // A tool that was not built fails here with its path, instead of as a puzzling -1 in every
        // test.
        ASSERT_TRUE(QFileInfo::exists(m_tool)) << m_tool.toStdString();
    }

    // Runs the tool to its end; its exit code, or -1 if it crashed or did not end.
    int run(const QStringList &arguments)
    {
        QProcess process;
        process.start(m_tool, arguments);
        // The limit is one minute. After kill() the second wait lets the process really end before
        // its QProcess is destroyed. On this way out the texts of the previous run stay in
        // m_output and m_error.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        m_output = QString::fromUtf8(process.readAllStandardOutput());
        m_error = QString::fromUtf8(process.readAllStandardError());
        // An exit code means something only after a normal exit; a crash is turned into -1, which
        // no test expects.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The tracks are written in the order given, so the first is track 1 in the tool's summary. A
    // second song under the same name would take the first one's place.
    QString write(const std::vector<SongTimeline> &tracks, const QString &name = QStringLiteral("song.mid"))
    {
        SmfBuilder smf(96);
        for (const SongTimeline &track : tracks)
            track.writeTo(smf.addTrack());
        const QString path = m_dir.filePath(name);
        // Not an assert, because gtest allows those only in functions that return nothing.
        EXPECT_TRUE(smf.writeTo(path));
        return path;
    }

    // Drops the empty piece after the last line break. Blank lines in the output vanish too, so
    // these tests don't notice them.
    QStringList lines() const { return m_output.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    QTemporaryDir m_dir;
    QString m_tool;
    QString m_output;
    QString m_error;
};

// A right hand above middle C on one channel and a left hand below it on another, each
// in a named track, and a flute.
std::vector<SongTimeline> twoHandSong()
{
    // The conductor has no notes: it gives the title and takes track 1 without becoming a part.
    // That is why the parts in the summary begin with track 2.
    SongTimeline conductor, right, left, flute;
    conductor.name("Little Waltz").tempo(0, 500000).timeSignature(0, 3, 2);
    right.name("Right hand");
    left.name("Left hand");
    // Channels and programs count from 0 here and channels from 1 in the summary, so channel 5 is
    // shown as channel 6.
    flute.program(0, 5, 73);
    // Four melody notes against three bass notes go round together once in twelve beats, four bars
    // of 3/4. All are white keys, which suits the expected C major.
    const int melody[4] = {72, 76, 79, 74};
    const int bass[3] = {48, 55, 52};
    for (int beat = 0; beat < 12; beat++) {
        right.note(beat * 96, 0, melody[beat % 4], 90);
        left.note(beat * 96, 1, bass[beat % 3], 90);
        flute.note(beat * 96, 5, 79, 90);
    }
    return {conductor, right, left, flute};
}

TEST_F(SongInfoTest, SummaryNamesTheRowsTheirChannelsAndTracksTheDefaultPartAndTheHands)
{
    ASSERT_EQ(run({write(twoHandSong())}), 0) << m_error.toStdString();
    const QStringList expected = {
        "Title: Little Waltz",
        "Key: C major, 0, from the notes",
        "Part 1: channel 1, tracks 2: 1 Grand Piano - Right hand",
        "Part 2: channel 2, tracks 3: 2 Grand Piano - Left hand",
        "Part 3: channel 6, tracks 4: 6 Flute",
        "Default part: 2",
        "Hands: right channel 1, left channel 2",
    };
    // The whole output is compared as one text, so an extra, missing or moved line fails as well.
    EXPECT_EQ(lines().join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST_F(SongInfoTest, NotesListTheChosenPartWithHandAndStave)
{
    SongTimeline piano;
    // Both hands lie on one channel and start together, so the tool has to tell them apart by the
    // notes and not by channel or track.
    piano.note(0, 0, 72, 48).note(0, 0, 48, 48).note(96, 0, 76, 48);
    SongTimeline band;
    // A second part sounding at the same tick. Its note 60 must not turn up in the listing.
    band.program(0, 3, 40).note(0, 3, 60, 96);
    const QString path = write({piano, band});
    struct Case
    {
        const char *option;
        const char *hands;
    };
    // The first case merely repeats --notes, so it stands for no further option. The notes lie
    // well to either side of middle C, so both ways of splitting must give the same list and only
    // the line about the hands differs.
    const Case cases[] = {
        {"--notes", "Hands: right channel 1, left channel 2, told apart by the music"},
        {"--fixed-split", "Hands: both on channel 1, split at middle C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_EQ(run({"--notes", QString::fromLatin1(c.option), path}), 0) << m_error.toStdString();
        const QStringList all = lines();
        const int first = all.indexOf(QString::fromLatin1(c.hands));
        ASSERT_GE(first, 0) << m_output.toStdString();
        // Everything after the line about the hands is compared, so the list must end with these
        // three notes.
        EXPECT_EQ(all.mid(first + 1).join('\n').toStdString(), "0 72 R treble\n0 48 L bass\n96 76 R treble");
    }
}

TEST_F(SongInfoTest, AMusicXmlScoreShowsItsPartsAndItsStavesAsTheHands)
{
    const QString score =
        QString::fromStdString(sourceDir()) + "/tests/data/musicxml/piano-and-violin.musicxml";
    ASSERT_EQ(run({score}), 0) << m_error.toStdString();
    // The two staves of the piano come out as parts 2 and 3 on channels of their own, and these
    // are the hands; the violin takes no part in them.
    EXPECT_EQ(lines().join('\n').toStdString(),
              "Title: Sonatina: Allegro\n"
              "Key: C major, 0, from the notes\n"
              "Part 1: channel 1, tracks 2: 1 Violin\n"
              "Part 2: channel 2, tracks 3: 2 Grand Piano - Piano right hand\n"
              "Part 3: channel 3, tracks 4: 3 Grand Piano - Piano left hand\n"
              "Default part: 3\n"
              "Hands: right channel 2, left channel 3");
    const QString broken = m_dir.filePath("broken.musicxml");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The root element is never closed. The message has to name both the failure and its reason.
    file.write("<score-partwise><part-list>");
    file.close();
    EXPECT_EQ(run({broken}), 1);
    EXPECT_TRUE(m_error.contains("keyvane-songinfo: Cannot open")) << m_error.toStdString();
    EXPECT_TRUE(m_error.contains("not well-formed")) << m_error.toStdString();
}

TEST_F(SongInfoTest, AScoresListingHasTheFilesValuesBarNumbersAndFingers)
{
    struct Case
    {
        const char *file;
        const char *firstLines;
    };
    // After the bar number comes the place in the bar, counted in quarters: in the second score a
    // 1/8 rest at 0 is followed by a note at 0.5.
    const Case cases[] = {
        {"fingering-dynamics-pedal.musicxml",
         "1 0 R note 1/4 60 fingers 1\n1 0 L note 1/1 48 fingers 5\n1 1 R note 1/4 62 fingers 2\n"
         "1 2 R note 1/2 64 fingers 3"},
        // A pickup the file numbers 0, its rests as the file writes them.
        {"real/Reunion.mxl", "0 0 R rest 1/8\n0 0 L rest 1/2\n0 0.5 R note 1/16 60"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString score = QString::fromStdString(sourceDir()) + "/tests/data/musicxml/" + c.file;
        ASSERT_EQ(run({"--score", score}), 0) << m_error.toStdString();
        const QStringList all = lines();
        // The line about the hands differs from score to score, so it is found by its beginning;
        // the listing starts right after it.
        const int first = all.indexOf(QRegularExpression("^Hands: .*"));
        ASSERT_GE(first, 0) << m_output.toStdString();
        // Only as many lines as the case gives are compared: three line breaks make four lines.
        // The rest of the score is not checked.
        const int count = static_cast<int>(QString(c.firstLines).count('\n')) + 1;
        EXPECT_EQ(all.mid(first + 1, count).join('\n').toStdString(), c.firstLines);
    }
}

TEST_F(SongInfoTest, BadInputGivesAMessageAndAnExitCode)
{
    const QString garbage = m_dir.filePath("garbage.mid");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a MIDI file at all");
    file.close();

    // Both kinds of failure exit with 1, so the message tells them apart: a file that can't be
    // read, or arguments that are not understood.
    struct Case
    {
        QStringList arguments;
        int exitCode;
        const char *error;
    };
    // No file, an unknown option and two files are all refused with the usage text, even where the
    // file named exists.
    const Case cases[] = {
        {{garbage}, 1, "keyvane-songinfo: cannot read"},
        {{m_dir.filePath("missing.mid")}, 1, "keyvane-songinfo: cannot read"},
        {{}, 1, "Usage: keyvane-songinfo"},
        {{"--frobnicate", garbage}, 1, "Usage: keyvane-songinfo"},
        {{garbage, garbage}, 1, "Usage: keyvane-songinfo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(run(c.arguments), c.exitCode);
        EXPECT_TRUE(m_error.contains(QString::fromLatin1(c.error))) << m_error.toStdString();
        // Messages belong on the error stream alone, so a script that reads the output never takes
        // one for a summary.
        EXPECT_TRUE(m_output.isEmpty()) << m_output.toStdString();
    }
}

} // namespace
