// SPDX-License-Identifier: GPL-3.0-or-later
// keyvane-listen over the rendered test bed: songs built in code, played with slips,
// rendered by FluidSynth and roomed by sox; the notes heard against the notes played.
#include "PianoTestBed.h"
#include "SmfBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class ListenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        QString missing;
        if (!PianoTestBed::available(&missing))
            FAIL() << "the test bed needs " << missing.toStdString()
                   << " (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(m_dir.isValid());
    }

    QTemporaryDir m_dir;
};

struct BedCase
{
    const char *name;
    PianoTestBed::Style style;
    unsigned seed;
    PianoTestBed::Room room;
    double minPrecision, minRecall;
};

// clang-format off
const BedCase BED_CASES[] = {
    {"melody, dry",               PianoTestBed::MELODY, 1, {false, false, false, 48000}, 0.9,  0.85},
    {"chords, dry",               PianoTestBed::CHORDS, 2, {false, false, false, 48000}, 0.85, 0.8},
    {"mixed, noise and reverb",   PianoTestBed::MIXED,  3, {true,  true,  false, 48000}, 0.9,  0.85},
    {"chords, noise and reverb",  PianoTestBed::CHORDS, 4, {true,  true,  false, 48000}, 0.9,  0.85},
    {"melody, clipped",           PianoTestBed::MELODY, 5, {false, true,  true,  48000}, 0.85, 0.8},
    {"chords at 44.1 kHz",        PianoTestBed::CHORDS, 6, {true,  true,  false, 44100}, 0.85, 0.8},
    {"mixed at 22.05 kHz",        PianoTestBed::MIXED,  7, {false, true,  false, 22050}, 0.8,  0.7},
};
// clang-format on

TEST_F(ListenTest, HearsWhatWasPlayed)
{
    PianoTestBed bed(m_dir.path());
    for (const BedCase &c : BED_CASES) {
        SCOPED_TRACE(c.name);
        const PianoTestBed::Song song = bed.makeSong(c.style, c.seed);
        const QString wav = bed.render(song, c.room);
        ASSERT_FALSE(wav.isEmpty()) << bed.lastError().toStdString();
        int exitCode = -1;
        const QStringList lines = PianoTestBed::listen(song.file, wav, &exitCode);
        ASSERT_EQ(exitCode, 0);
        const PianoTestBed::Score score = PianoTestBed::score(song.played, PianoTestBed::notesOf(lines));
        std::printf("%-28s played %3d heard %3d right %3d: precision %.3f recall %.3f\n", c.name,
                    score.played, score.detected, score.matched, score.precision(), score.recall());
        EXPECT_GE(score.precision(), c.minPrecision);
        EXPECT_GE(score.recall(), c.minRecall);
    }
}

// Sound that is no piano: nothing is heard, and every chord is missed.
TEST_F(ListenTest, HearsNoNotesInSilenceOrNoise)
{
    PianoTestBed bed(m_dir.path());
    const PianoTestBed::Song song = bed.makeSong(PianoTestBed::CHORDS, 11, 12);
    struct Source
    {
        const char *name;
        QStringList effects;
    };
    const Source sources[] = {
        {"silence", {"trim", "0", "8"}},
        {"white-noise", {"synth", "8", "whitenoise", "vol", "0.3"}},
        {"pink-noise", {"synth", "8", "pinknoise", "vol", "0.5"}},
        {"hum", {"synth", "8", "sine", "50", "vol", "0.3"}},
    };
    for (const Source &source : sources) {
        SCOPED_TRACE(source.name);
        const QString wav = bed.soxSource(source.name, source.effects);
        ASSERT_FALSE(wav.isEmpty()) << bed.lastError().toStdString();
        for (const QStringList &options : {QStringList{"--in-time"}, QStringList{}}) {
            int exitCode = -1;
            const QStringList lines = PianoTestBed::listen(song.file, wav, &exitCode, nullptr, options);
            EXPECT_EQ(exitCode, 0);
            EXPECT_TRUE(PianoTestBed::notesOf(lines).empty()) << lines.join('\n').toStdString();
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.last().toStdString(),
                      "summary 0 notes, 12 chords: 0 played, 0 partly, 12 missed");
        }
    }
}

// Following chord by chord: a recording that plays the song whole gets every chord.
TEST_F(ListenTest, FollowsAChordAfterAnother)
{
    PianoTestBed bed(m_dir.path());
    PianoTestBed::Song song = bed.makeSong(PianoTestBed::MELODY, 21, 16);
    const QString wav = bed.render(song, PianoTestBed::Room{});
    ASSERT_FALSE(wav.isEmpty()) << bed.lastError().toStdString();
    int exitCode = -1;
    const QStringList lines = PianoTestBed::listen(song.file, wav, &exitCode, nullptr, {});
    ASSERT_EQ(exitCode, 0);
    int chords = 0, played = 0;
    for (const QString &line : lines) {
        if (!line.startsWith("chord "))
            continue;
        ++chords;
        played += line.endsWith(" played") ? 1 : 0;
    }
    EXPECT_EQ(chords, 16);
    EXPECT_GE(played, 11) << lines.join('\n').toStdString();
    // Each verdict about a tenth of a second after its onset.
    for (const PianoTestBed::Detected &note : PianoTestBed::notesOf(lines)) {
        EXPECT_GT(note.latencyMs, 50.0);
        EXPECT_LT(note.latencyMs, 200.0);
        EXPECT_GE(note.velocity, 1);
        EXPECT_LE(note.velocity, 127);
    }
}

struct BadInput
{
    const char *name;
    QByteArray bytes; // of the audio file; empty: no file at all
    const char *message;
};

TEST_F(ListenTest, RefusesWhatItCannotHear)
{
    PianoTestBed bed(m_dir.path());
    const PianoTestBed::Song song = bed.makeSong(PianoTestBed::MELODY, 31, 4);
    const QString slow = bed.soxSource("slow", {"trim", "0", "1"}, 4000);
    ASSERT_FALSE(slow.isEmpty()) << bed.lastError().toStdString();
    const BadInput cases[] = {
        {"missing", QByteArray(), "cannot open"},
        {"empty", QByteArray(""), "not a WAVE file"},
        {"text", QByteArray("RIFF....WAVEnothing but words"), "no format chunk"},
        {"no-data",
         QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0", 36),
         "no sample data"},
        {"a-law",
         QByteArray("RIFF\x2c\0\0\0WAVEfmt "
                    "\x10\0\0\0\x06\0\x01\0\x80\xbb\0\0\x80\xbb\0\0\x01\0\x08\0data\x02\0\0\0\0\0",
                    46),
         "unsupported sample format"},
    };
    for (const BadInput &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QString(c.name) + ".wav");
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(writeBytes(path, SmfBytes(c.bytes.begin(), c.bytes.end())));
        }
        int exitCode = -1;
        QString errors;
        PianoTestBed::listen(song.file, path, &exitCode, &errors);
        EXPECT_EQ(exitCode, 2);
        EXPECT_TRUE(errors.contains(c.message)) << errors.toStdString();
    }
    int exitCode = -1;
    QString errors;
    PianoTestBed::listen(song.file, slow, &exitCode, &errors);
    EXPECT_EQ(exitCode, 2);
    EXPECT_TRUE(errors.contains("a sample rate of 4000 Hz")) << errors.toStdString();
    PianoTestBed::listen(m_dir.filePath("no-song.mid"), slow, &exitCode, &errors);
    EXPECT_EQ(exitCode, 2);
    EXPECT_TRUE(errors.contains("cannot open the song")) << errors.toStdString();
}

} // namespace
