// SPDX-License-Identifier: GPL-3.0-or-later
// The demo songbook and the tool that makes it: the committed MIDI files are what the tool
// makes of their sources, every song is laid out as a two-hand piano part, and the tool
// writes notes at their times and refuses bad sources with the line at fault.
#include "SmfFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#ifndef KEYVANE_SONGBOOK_TOOL
#error "data/CMakeLists.txt gives this test the path of keyvane-songbook"
#endif

namespace {

// ---- A small reader of what the tool writes ------------------------------------------------

struct Note
{
    // Times are ticks counted from the start of the track, not deltas. While a note still sounds,
    // end holds -1, and readSmf() fills it in at the note-off.
    long start;
    long end;
    int channel;
    int pitch;
    int velocity;
    // EXPECT_EQ on two vectors of notes needs this. The velocity compared is that of the note-on;
    // the release velocity is not kept.
    bool operator==(const Note &o) const
    {
        return start == o.start && end == o.end && channel == o.channel && pitch == o.pitch &&
               velocity == o.velocity;
    }
};

struct Smf
{
    // Callers check this first, because the other fields hold just what was read before the
    // problem was met.
    std::string problem; // empty when the file could be read
    int format = -1;
    int division = 0;
    std::vector<std::string> trackNames; // one per track, empty if unnamed
    // The tick of each track's end-of-track event, in the same order as trackNames.
    std::vector<long> trackEnds;
    // Stays 0 without a tempo event; with several, the last one read wins.
    long usPerQuarter = 0;
    int numerator = 0, denominator = 0;
    int sharps = 0;
    bool minor = false, hasKey = false;
    std::vector<Note> notes; // in order of their note-off
    int firstProgram[16];    // program before the channel's first note, -1 for none
    int leftSounding = 0;    // note-ons that no note-off ends
};

// Walks the chunks with one cursor, at, and turns the delta times of each track into absolute
// ticks. The tests use it as a second opinion that does not depend on CSmfFile. It knows the
// events it needs and reports a status it does not handle instead of skipping it.
Smf readSmf(const QByteArray &bytes)
{
    Smf smf;
    std::fill(std::begin(smf.firstProgram), std::end(smf.firstProgram), -1);
    // Shared by all tracks, so "before the first note" means earlier in the file, not earlier in
    // time, if two tracks use one channel.
    bool noteSeen[16] = {};
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const long size = bytes.size();
    long at = 0;
    // MIDI files store numbers with the highest byte first: the bytes 01 E0 give 1 << 8 | 0xE0 =
    // 480. At the end of the data it stops early and returns what it has.
    auto big = [&](int count) {
        long value = 0;
        for (int i = 0; i < count && at < size; ++i)
            value = value << 8 | data[at++];
        return value;
    };
    // The comma expression moves the cursor past "MThd" before big(4) reads the length. It runs
    // only if the first four bytes matched; afterwards the cursor stands on the format.
    if (bytes.left(4) != "MThd" || (at = 4, big(4)) != 6) {
        smf.problem = "no MThd header of length 6";
        return smf;
    }
    smf.format = int(big(2));
    const int tracks = int(big(2));
    smf.division = int(big(2));
    for (int t = 0; t < tracks; ++t) {
        // A chunk header takes eight bytes, four for the name and four for the length.
        if (at + 8 > size || bytes.mid(at, 4) != "MTrk") {
            smf.problem = "track " + std::to_string(t) + " has no MTrk header";
            return smf;
        }
        at += 4;
        const long end = at + 4 + big(4);
        if (end > size) {
            smf.problem = "track " + std::to_string(t) + " runs past the end of the file";
            return smf;
        }
        // Added before any event is read, so an unnamed track keeps its place with an empty name
        // and the indexes still match the tracks.
        smf.trackNames.emplace_back();
        // Each key holds a queue, since a pitch can be struck again before its first note-off. The
        // map is made anew for each track, so a note-off cannot end a note of another track.
        // Channel 3 with pitch 60 has the key 444.
        std::map<int, std::vector<Note>> sounding; // channel * 128 + pitch
        long now = 0;
        // Outlives the single event because of running status: an event may leave out its status
        // byte when it equals the one before.
        int status = 0;
        bool ended = false;
        // Reads a variable-length number: seven bits per byte, highest first, with the top bit set
        // on all but the last byte. The bytes 83 60 give 3 << 7 | 0x60 = 480. It takes at most
        // four bytes, the limit MIDI files set.
        auto varLength = [&]() {
            long value = 0;
            for (int i = 0; i < 4 && at < end; ++i) {
                const int byte = data[at++];
                value = value << 7 | (byte & 0x7F);
                if (!(byte & 0x80))
                    break;
            }
            return value;
        };
        while (at < end && !ended) {
            now += varLength();
            // A byte with its top bit clear is already the first data byte, so it is left in place
            // and the previous status applies.
            if (data[at] & 0x80)
                status = data[at++];
            const int channel = status & 0x0F;
            switch (status & 0xF0) {
            case 0x80:
            case 0x90: {
                const int pitch = data[at], velocity = data[at + 1];
                at += 2;
                auto &held = sounding[channel * 128 + pitch];
                // A note-on with velocity 0 means note-off in MIDI, so it takes the other branch
                // together with 0x80.
                if ((status & 0xF0) == 0x90 && velocity > 0) {
                    held.push_back({now, -1, channel, pitch, velocity});
                    // From here on program changes no longer count for this channel. If none came
                    // before, the channel plays program 0, so -1 remains just for channels with
                    // neither a note nor a program change.
                    if (!noteSeen[channel]) {
                        noteSeen[channel] = true;
                        if (smf.firstProgram[channel] < 0)
                            smf.firstProgram[channel] = 0;
                    }
                } else if (!held.empty()) {
                    // The oldest note of this pitch ends first. A note-off with nothing sounding
                    // is passed over by the condition above and leaves no trace in the result.
                    Note note = held.front();
                    held.erase(held.begin());
                    note.end = now;
                    smf.notes.push_back(note);
                }
                break;
            }
            case 0xA0:
            case 0xB0:
            case 0xE0:
                at += 2;
                break;
            case 0xC0:
                // Takes the first program change and ignores later ones, even if they also come
                // before the first note.
                if (!noteSeen[channel] && smf.firstProgram[channel] < 0)
                    smf.firstProgram[channel] = data[at];
                at += 1;
                break;
            case 0xD0:
                at += 1;
                break;
            default:
                // Of the statuses that reach this branch, only meta events are understood. System
                // exclusive messages, or data bytes before any status, are reported as a problem.
                if (status == 0xFF) {
                    const int type = data[at++];
                    const long length = varLength();
                    const QByteArray body = bytes.mid(at, length);
                    const auto *b = reinterpret_cast<const unsigned char *>(body.constData());
                    if (type == 0x03)
                        smf.trackNames.back() = body.toStdString();
                    else if (type == 0x51 && length == 3)
                        smf.usPerQuarter = b[0] << 16 | b[1] << 8 | b[2];
                    else if (type == 0x58 && length == 4) {
                        smf.numerator = b[0];
                        // The file holds the denominator as a power of two: a stored 3 means 1 <<
                        // 3 = 8.
                        smf.denominator = 1 << b[1];
                    } else if (type == 0x59 && length == 2) {
                        // The count is signed, with flats below zero: the byte FD is -3, three
                        // flats. Without the cast it would read as 253.
                        smf.sharps = static_cast<signed char>(b[0]);
                        smf.minor = b[1] != 0;
                        smf.hasKey = true;
                    } else if (type == 0x2F)
                        ended = true;
                    // Done for all meta types, so those not handled above are skipped by their
                    // length.
                    at += length;
                } else {
                    smf.problem = "unexpected status " + std::to_string(status);
                    return smf;
                }
            }
        }
        if (!ended)
            smf.problem = "track " + std::to_string(t) + " has no end-of-track event";
        // The delta time of the end-of-track event is already added, so this may lie after the
        // last note-off, as when a track closes with a rest.
        smf.trackEnds.push_back(now);
        // These notes never reach smf.notes, so this count is the one sign of them.
        for (const auto &held : sounding)
            smf.leftSounding += int(held.second.size());
        // Continues at the length given in the track header, whatever bytes follow the
        // end-of-track event.
        at = end;
    }
    return smf;
}

// ---- Running the tool ------------------------------------------------------------------------

struct ToolRun
{
    // The tool's own status, or -1 if it could not be started, crashed or ran out of time.
    int exitCode;
    QString out;
    QString err;
};

// Runs the tool to its end and collects both output streams. It does not judge the exit code,
// because many tests expect a failure.
ToolRun runTool(const QStringList &arguments)
{
    ensureCoreApplication();
    QProcess tool;
    tool.start(QStringLiteral(KEYVANE_SONGBOOK_TOOL), arguments);
    // Also false when the program could not be started, in which case errorString() tells why. The
    // two-minute limit keeps a stuck tool from blocking the whole test run.
    if (!tool.waitForFinished(120000))
        return {-1, QString(), "the tool did not finish: " + tool.errorString()};
    // A crash must not pass for one of the expected codes 0, 1 or 2, so its exit code is replaced
    // by -1.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

// Writes UTF-8 and leaves the line ends as they are. The file is closed on return, so a tool
// started afterwards finds the whole text.
bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.toUtf8()) >= 0;
}

// ---- The songbook --------------------------------------------------------------------------

TEST(Songbook, FilesAreWhatTheToolMakesOfTheirSources)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // Given two folders, the tool converts the sources below the first into the second. The fresh
    // output folder leaves the committed files untouched for the comparison.
    const ToolRun run = runTool({musicFolder(), out.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // Each source name becomes the name of the MIDI file it should yield, so the lists can be
    // compared directly. A missing song and a MIDI file without a source both show up as a
    // difference.
    QStringList sources = filesUnder(musicFolder(), "*.txt");
    for (QString &source : sources)
        source.replace(QRegularExpression("\\.txt$"), ".mid");
    const QStringList made = filesUnder(out.path(), "*.mid");
    EXPECT_EQ(made, sources);
    EXPECT_EQ(filesUnder(musicFolder(), "*.mid"), made)
        << "every committed song needs its source; regenerate with scripts/make-songbook.sh";
    // The bytes are compared inside EXPECT_TRUE, so a failure names the song instead of printing
    // two binary files.
    for (const QString &song : made)
        EXPECT_TRUE(fileContents(out.filePath(song)) == fileContents(musicFolder() + "/" + song))
            << song.toStdString() << " differs from what its source makes; run scripts/make-songbook.sh";
}

TEST(Songbook, EverySongIsATwoHandPianoPart)
{
    // The first folder of a song's path is its book: "Book/good.mid" belongs to "Book".
    const QStringList songs = filesUnder(musicFolder(), "*.mid");
    QStringList books;
    for (const QString &song : songs)
        if (!books.contains(song.section('/', 0, 0)))
            books << song.section('/', 0, 0);
    // Without these lower limits an empty or misplaced music folder would pass, as the loop below
    // would have nothing to check.
    EXPECT_GE(books.size(), 2);
    EXPECT_GE(songs.size(), 8);

    for (const QString &song : songs) {
        SCOPED_TRACE(song.toStdString());
        const Smf smf = readSmf(fileContents(musicFolder() + "/" + song));
        ASSERT_EQ(smf.problem, "");
        EXPECT_EQ(smf.format, 1);
        // Stops here if tracks are missing, since trackNames[0] and trackEnds[0] are read below.
        // Three tracks are the title track and one for each hand.
        ASSERT_GE(smf.trackNames.size(), 3u);
        EXPECT_LE(smf.trackNames.size(), 40u) << "Keyvane reads up to 40 tracks";

        // The title is the first track's name, as written in the source.
        const QString source =
            QString::fromUtf8(fileContents(musicFolder() + "/" + QString(song).replace(".mid", ".txt")));
        // The newline in the search text makes "title:" count only at the start of a line, so the
        // source needs at least one line above it. From "# x\ntitle: Timing\ntempo: 90" this takes
        // "Timing".
        const QString title = source.section("\ntitle:", 1, 1).section('\n', 0, 0).trimmed();
        // If the title were missing from both the source and the track, the comparison below would
        // still hold; this catches that case.
        EXPECT_FALSE(smf.trackNames[0].empty());
        EXPECT_EQ(smf.trackNames[0], title.toStdString());
        EXPECT_GT(smf.usPerQuarter, 0);
        EXPECT_GT(smf.numerator, 0);
        EXPECT_GT(smf.denominator, 0);
        EXPECT_TRUE(smf.hasKey);

        // Left hand on channel 3 and right hand on channel 4 (2 and 3 counted from 0), both
        // piano, so Keyvane takes them as the two hands of one part.
        long count[16] = {}, pitchSum[16] = {};
        // Collects the number of notes and the sum of pitches per channel for the averages
        // compared below.
        for (const Note &note : smf.notes) {
            ++count[note.channel];
            pitchSum[note.channel] += note.pitch;
            EXPECT_LT(note.start, note.end);
        }
        // The averages divide by these counts, so a hand without notes has to stop the test here.
        ASSERT_GT(count[2], 0);
        ASSERT_GT(count[3], 0);
        // Program 0 is the piano. readSmf() also gives 0 for a channel that starts to play without
        // a program change.
        EXPECT_EQ(smf.firstProgram[2], 0);
        EXPECT_EQ(smf.firstProgram[3], 0);
        EXPECT_GT(double(pitchSum[3]) / count[3], double(pitchSum[2]) / count[2])
            << "the right hand (channel 4) plays higher than the left (channel 3)";
        EXPECT_EQ(smf.leftSounding, 0) << "every note ends";

        // Every track ends with the song, at a whole bar.
        const long bar = smf.numerator * 4L * smf.division / smf.denominator;
        // In 6/8 at 480 ticks to the quarter, a bar has 6 * 4 * 480 / 8 = 1440 ticks, so an end at
        // 4320 fits and one at 4000 does not.
        for (long end : smf.trackEnds) {
            EXPECT_EQ(end, smf.trackEnds[0]);
            EXPECT_EQ(end % bar, 0);
        }
    }
}

// What readSmf() finds serves as the yardstick for what CSmfFile delivers, message by message.
TEST(Songbook, EverySongReadsWhole)
{
    // Keyvane's own reader takes every song without an error, with its title, tempo and
    // time signature, and every note it starts ends.
    CSmfFile::setTrackLogLevel(99);
    for (const QString &song : filesUnder(musicFolder(), "*.mid")) {
        SCOPED_TRACE(song.toStdString());
        const QString path = musicFolder() + "/" + song;
        const Smf smf = readSmf(fileContents(path));
        ASSERT_EQ(smf.problem, "");

        CSmfFile file;
        file.load(path);
        EXPECT_EQ(file.trackCount(), int(smf.trackNames.size()));
        EXPECT_EQ(file.trackError(), SMF_NO_ERROR);
        EXPECT_EQ(file.songTitle().toStdString(), smf.trackNames[0]);
        EXPECT_EQ(CSmfFile::ppqn(), smf.division);

        // Running time in ticks, summed from the delta times of the messages.
        long now = 0;
        int tempos = 0, timeSignatures = 0, notes = 0;
        std::map<int, int> sounding; // channel * 128 + note
        // The limit keeps the test from hanging if the reader should never report the end of the
        // song.
        for (int read = 0; read < 1000000; ++read) {
            const CMidiMessage message = file.nextMessage();
            // Leaves before the delta time of this last message is added, so now stands at the
            // message before it. That is why it may be smaller than the track end when compared
            // below.
            if (message.type() == MSG_END_OF_SONG)
                break;
            now += message.deltaTime();
            if (message.type() == MSG_TEMPO) {
                ++tempos;
                EXPECT_EQ(message.data1(), smf.usPerQuarter);
            } else if (message.type() == MSG_TIME_SIGNATURE) {
                ++timeSignatures;
                EXPECT_EQ(message.data1(), smf.numerator);
                EXPECT_EQ(message.data2(), smf.denominator);
            } else if (message.type() == MSG_NOTE_ON) {
                // Counts note-ons here, while smf.notes holds completed notes. The two agree only
                // if each note that starts also ends.
                ++notes;
                ++sounding[message.channel() * 128 + message.note()];
            } else if (message.type() == MSG_NOTE_OFF) {
                --sounding[message.channel() * 128 + message.note()];
            }
        }
        // Exactly one of each for the whole song, so neither may be lost, repeated for each track
        // or changed midway.
        EXPECT_EQ(tempos, 1);
        EXPECT_EQ(timeSignatures, 1);
        EXPECT_EQ(notes, int(smf.notes.size()));
        // A count above 0 is a note left hanging; one below 0 is a note-off too many.
        for (const auto &held : sounding)
            EXPECT_EQ(held.second, 0) << "note " << held.first % 128 << " on channel " << held.first / 128;
        EXPECT_LE(now, smf.trackEnds[0]);
    }
}

// ---- The tool --------------------------------------------------------------------------------

TEST(SongbookTool, WritesNotesAtTheirTimes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath("timing.txt");
    // At 480 ticks to the quarter, C4/4. lasts 720 and D4/8+16 lasts 240 + 120 = 360, ending at
    // 1080. The tied chord starts at 1440 and lasts 1440 + 480, up to 3360, as one pair of notes.
    // The rest then puts D4 at 3600. In the left hand, C3 without a length repeats the 2. before
    // it, and the second voice starts again at the first bar.
    ASSERT_TRUE(writeText(source, "# every kind of note value\n"
                                  "title: Timing\n"
                                  "tempo: 4.=60\n"
                                  "time: 6/8\n"
                                  "key: Eb\n"
                                  "part: Right Hand\n"
                                  "channel: 4\n"
                                  "program: 1\n"
                                  "C4/4. D4/8+16 E4/16 F4/8^ | <C4 G4>/2.~ |\n"
                                  "<C4 G4>/4 r/8 p D4/4. |  # the tie goes over the bar line\n"
                                  "part: Left Hand\n"
                                  "channel: 3\n"
                                  "program: 41\n"
                                  "voice:\n"
                                  "C3/2. | C3 | C3 |\n"
                                  "voice:\n"
                                  "r/8 E3/4 G3/4. | r/2. | r/2. |\n"));
    const ToolRun run = runTool({source, dir.filePath("timing.mid")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Three bars of 6/8 hold six dotted quarters, and at 60 a minute these last 6.0 seconds.
    EXPECT_EQ(run.out.trimmed().toStdString(), dir.filePath("timing.mid").toStdString() + ": 3 bars, 6.0 s");

    const Smf smf = readSmf(fileContents(dir.filePath("timing.mid")));
    ASSERT_EQ(smf.problem, "");
    EXPECT_EQ(smf.division, 480);
    // The title has a track of its own, followed by the parts in source order. The two voices of
    // the left hand share one track.
    EXPECT_EQ(smf.trackNames, (std::vector<std::string>{"Timing", "Right Hand", "Left Hand"}));
    EXPECT_EQ(smf.usPerQuarter, 666667); // a dotted quarter at 60 is a quarter at 90
    EXPECT_EQ(smf.numerator, 6);
    EXPECT_EQ(smf.denominator, 8);
    // E flat major has three flats, which count as negative.
    EXPECT_EQ(smf.sharps, -3);
    EXPECT_FALSE(smf.minor);
    // Sources count programs and channels from 1, the file from 0: "program: 41" on "channel: 3"
    // becomes program 40 on channel 2.
    EXPECT_EQ(smf.firstProgram[3], 0);
    EXPECT_EQ(smf.firstProgram[2], 40);
    // Three bars of 1440 ticks. All tracks end there, including the title track, which has no
    // notes.
    EXPECT_EQ(smf.trackEnds, (std::vector<long>{4320, 4320, 4320}));

    // The reader lists notes by their note-off within each track, so they are sorted to compare:
    // right hand (channel 3) first, then by start, then by pitch. No two expected notes agree in
    // all three, so the order is definite.
    std::vector<Note> notes = smf.notes;
    std::sort(notes.begin(), notes.end(), [](const Note &a, const Note &b) {
        return a.channel != b.channel ? a.channel > b.channel
                                      : (a.start != b.start ? a.start < b.start : a.pitch < b.pitch);
    });
    // clang-format off
    const std::vector<Note> expected = {
        {0, 720, 3, 60, 80},     {720, 1080, 3, 62, 80},  {1080, 1200, 3, 64, 80}, {1200, 1440, 3, 65, 96},
        {1440, 3360, 3, 60, 80}, {1440, 3360, 3, 67, 80}, {3600, 4320, 3, 62, 50},
        {0, 1440, 2, 48, 80},    {240, 720, 2, 52, 80},   {720, 1440, 2, 55, 80},  {1440, 2880, 2, 48, 80},
        {2880, 4320, 2, 48, 80},
    };
    // clang-format on
    EXPECT_EQ(notes, expected);
}

TEST(SongbookTool, RefusesBadSourcesWithTheLineAtFault)
{
    const QString header = "title: Bad\ntempo: 90\ntime: 3/4\npart: P\nchannel: 4\n"; // lines 1-5
    struct Case
    {
        // The whole text of the file; its line count decides the number expected in the message.
        QString source;
        QString message; // after "file:"
    };
    // clang-format off
    const Case cases[] = {
        {header + "C4/4 D4 E4 | F4/2 G4/4 A4 |\n", "6: bar 2 of \"P\" is 1/4 too long"},
        {header + "C4/2. |\nD4/2. | E4/2 |\n", "7: bar 3 of \"P\" is 1/4 too short"},
        {header + "C4/2. | D4/2 \n", "6: \"P\" ends inside bar 2, 1/4 short"},
        {header + "C4/2. | C4 |\npart: Q\nchannel: 3\nC3/2. |\n", "9: \"Q\" lasts 1 bar, \"P\" 2 bars"},
        {header + "voice:\nC4/2. |\nvoice:\nE4/4 C4/2 |\n", "9: C4 of \"P\" sounds already (from line 7)"},
        {header + "C4/2.~ | D4/2. |\n", "6: C4 is tied on line 6 but the next note or chord has no C4"},
        {header + "C4/2. | E4/2.~ |\n", "6: E4 is tied past the end of \"P\""},
        {header + "H4/2. |\n", "6: \"H4/2.\" is no note, rest, chord, bar line or dynamic"},
        {header + "C/2. |\n", "6: \"C\" has no octave"},
        {header + "G#9/2. |\n", "6: the pitch G#9 lies outside MIDI's range"},
        {header + "C4/3 |\n", "6: \"/3\" has no valid duration"},
        {header + "C4/64.. r/2 |\n", "6: \"/64..\" has no valid duration"},
        {header + "<C4 E4/2. |\n", "6: a chord without its closing '>'"},
        {header + "<C4 E4 C4>/2. |\n", "6: the chord holds C4 twice"},
        {header + "C4/2.~~ |\n", "6: unexpected \"~\" after a note"},
        {header + "channel: 17\n", "6: the channel \"17\" is not a number from 1 to 16"},
        {header + "C4/2. |\npart: R\nchannel: 4\n", "8: channel 4 is already the channel of \"P\""},
        {header + "C4/2. |\ntempo: 100\n", "7: \"tempo:\" belongs before the first part"},
        {"title: Bad\ntempi: 90\n", "2: unknown directive \"tempi:\""},
        {"title: Bad\ntempo: 90\ntempo: 4.=60\n", "3: a second \"tempo:\" (the first is on line 2)"},
        {"title: Bad\ntempo: 3=60\n", "2: the tempo's beat \"3\" is no note value"},
        {"title: Bad\ntempo: 90\ntime: 3/5\n", "3: the time signature \"3/5\" is not N/D"},
        {"title: Bad\ntempo: 0\n", "2: the tempo \"0\" is not a number"},
        {"title: Bad\nkey: H\n", "2: unknown key \"H\""},
        {"title: " + QString(100, 'x') + "\n", "1: the title is 100 bytes long; at most 99 fit"},
        {"title: Bad\ntempo: 90\ntime: 3/4\nC4/2. |\n", "4: music before the first \"part:\""},
        {"tempo: 90\ntime: 3/4\npart: P\nchannel: 4\nC4/2. |\n", "5: the song has no \"title:\""},
        {header + "# nothing but a comment\n", "4: the part \"P\" has no music"},
    };
    // clang-format on
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Gives each case files of its own, so the check that no target exists cannot be upset by
    // another case. It is raised for the source name and then used unchanged for the target.
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QString source = dir.filePath(QString("bad%1.txt").arg(++number));
        const QString target = dir.filePath(QString("bad%1.mid").arg(number));
        ASSERT_TRUE(writeText(source, c.source));
        const ToolRun run = runTool({source, target});
        EXPECT_EQ(run.exitCode, 1);
        // The error must come first on standard error and start with the path as it was passed in.
        // Text after the expected message is allowed.
        EXPECT_TRUE(run.err.startsWith(source + ":" + c.message)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(target)) << "nothing is written for a bad source";
    }
}

TEST(SongbookTool, ConvertsTheGoodSongsOfABookAndNamesTheBadOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("books/Book"));
    const QString song = "title: %1\ntempo: 90\ntime: 2/4\npart: P\nchannel: 4\nC4/4 D4 | %2 |\n";
    ASSERT_TRUE(writeText(dir.filePath("books/Book/good.txt"), song.arg("Good", "E4/2")));
    ASSERT_TRUE(writeText(dir.filePath("books/Book/bad.txt"), song.arg("Bad", "E4/4.")));
    // Is neither converted nor counted as a failure, since it does not end in .txt.
    ASSERT_TRUE(writeText(dir.filePath("books/Book/notes.md"), "not a song"));

    const ToolRun run = runTool({dir.filePath("books"), dir.filePath("out")});
    // One bad song makes the whole run fail, although the good one is still written.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("bad.txt:6: bar 2 of \"P\" is 1/8 too short")) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("1 songs written, 1 failed")) << run.out.toStdString();
    // The folder below the source folder is kept in the output, and the bad song leaves no file
    // behind.
    EXPECT_EQ(filesUnder(dir.filePath("out"), "*"), QStringList{"Book/good.mid"});
    EXPECT_EQ(readSmf(fileContents(dir.filePath("out/Book/good.mid"))).trackNames[0], "Good");
}

TEST(SongbookTool, RefusesAMissingSourceAndBadArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A source that cannot be read gives 1, like a bad song; a wrong number of arguments gives 2,
    // so scripts can tell the two apart.
    EXPECT_EQ(runTool({dir.filePath("missing.txt"), dir.filePath("out.mid")}).exitCode, 1);
    EXPECT_EQ(runTool({dir.path()}).exitCode, 2);
    EXPECT_EQ(runTool({}).exitCode, 2);
    // The folder exists but holds no sources. That counts as an error, so a mistyped folder does
    // not look like a finished run.
    const ToolRun empty = runTool({dir.path(), dir.filePath("out")});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_TRUE(empty.err.contains("no song sources")) << empty.err.toStdString();
}

} // namespace
