// SPDX-License-Identifier: GPL-3.0-or-later
// Real MIDI files from free packages (tests/data/midi, origins in its README): each opens
// with the part, the hands, the key and the title a pianist would choose. The choices
// were written down once, by looking at each file's tracks, channels, programs, ranges
// and key signatures. Where the program knowingly chooses otherwise, the row says what
// it does instead and why, so that a change in either direction shows up here.
#include "Chord.h"
#include "Song.h"
#include "SongTestRig.h"
#include "StavePlacement.h"
#include "TestSupport.h"
#include "KeyFinder.h"
#include "SmfFile.h"
#include "TrackList.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Channels are counted from 1, as the part list shows them; 0 = none.
struct Choice
{
    int part;  // the one channel of a one-channel part, 0 for a two-hand part
    int right; // the two-hand part's channels
    int left;
    int key; // sharps (positive) or flats (negative) on the score
    bool minor;

    bool operator==(const Choice &other) const
    {
        return part == other.part && right == other.right && left == other.left && key == other.key &&
               minor == other.minor;
    }
    bool samePart(const Choice &other) const
    {
        return part == other.part && right == other.right && left == other.left;
    }
    bool sameKey(const Choice &other) const { return key == other.key && minor == other.minor; }
};

Choice one(int channel, int key, bool minor = false)
{
    return {channel, 0, 0, key, minor};
}

Choice hands(int right, int left, int key, bool minor = false)
{
    return {0, right, left, key, minor};
}

struct RealFile
{
    const char *file;
    const char *title;
    Choice pianist;
    // What the program chooses where it differs from the pianist, and why.
    const char *differs = nullptr;
    Choice program = {};
};

std::string describe(const Choice &c)
{
    char text[80];
    if (c.part)
        std::snprintf(text, sizeof text, "channel %d, key %d%s", c.part, c.key, c.minor ? " minor" : "");
    else
        std::snprintf(text, sizeof text, "right %d left %d, key %d%s", c.right, c.left, c.key,
                      c.minor ? " minor" : "");
    return text;
}

// clang-format off
const std::vector<RealFile> &realFiles()
{
    static const std::vector<RealFile> files = {
        // Band pieces with a two-hand piano: right hand on 1, left on 2, in one track.
        {"mosey_along_redfarn.mid", "Mosey Along", hands(1, 2, 0)},
        {"careless_perc_redfarn.mid", "Careless Love", hands(1, 2, 0)},
        {"say_what_redfarn.mid", "Say What", hands(1, 2, -1)},
        // The piano sounds on 4 and 5 (the tracks' names belong to other channels); C minor.
        {"be_sharp_bw_redfarn.mid", "Be Sharp Boogie", hands(4, 5, -3, true)},
        // Right hand on 1, left on 2, and the left hand doubled an octave lower on 3.
        {"moo_redfarn.mid", "StateSt", hands(1, 2, 1),
         "three piano channels: no two of them are taken for the hands without names", one(1, 1)},
        // The only piano sound of the band plays the bass line on 3.
        {"5432gone_redfarn.mid", "5432Gone", one(3, 1)},
        // Tracks named "Piano RH RH" and "Piano RH LH" on 5, "Piano LH" on 6; C with E flat and B flat.
        {"keep_on_rolling.mid", "keep_on_rolling.mid", hands(5, 6, -2)},
        // Two pianos in the same range (12 has the most notes); G major.
        {"ttsong_iv_imuh3.mid", "ttsong_iv_imuh3.mid", one(12, 1)},
        // No piano at all; title "Track 1". No key stated: E, G and B carry the tunes, E
        // minor (a blues with the blue B flat in the second).
        {"chemistry_lab.mid", "chemistry_lab.mid", one(1, 1, true)},
        {"coconut_run2.mid", "coconut_run2.mid", one(3, 1, true)},
        // Debussy's Reverie (F major) for piano in three tracks of one channel: the upper
        // track is the right hand, the two lower ones the left.
        {"105.mid", "105.mid", hands(1, 2, -1)},
        // A piano with both hands on one channel: the left hand is told apart.
        {"lively.mid", "Lively", hands(1, 4, 0)},
        {"love.mid", "love.mid", hands(1, 5, 0)},
        // Pachelbel's canon: organ, D major.
        {"13.mid", "13.mid", one(1, 2)},
        {"12.mid", "12.mid", one(1, 1)},
        // Accompaniments of a band: the piano part.
        {"marine-hymn.mid", "marine-hymn", one(15, 0)},
        {"fella1.mid", "fella1", hands(16, 1, -1)},
        {"barb.mid", "barb", hands(16, 1, -1)},
        {"twinkle.mid", "twinkle", one(16, 1)},
        {"lullaby2.mid", "lullaby2", one(16, 0)},
        // "Chord-Piano" and "Bass-Piano": the piano's two hands.
        {"frankie.mid", "frankie", hands(13, 14, 0),
         "the piano bass climbs into the chords' range: no clear split", one(13, 0)},
        // No piano: the melody.
        {"girl.mid", "girl", one(15, -3), "the busiest channel is the guitar's", one(16, -3)},
        {"solo.mid", "solo", one(15, -1), "the busiest channel is the arpeggio's", one(14, -1)},
        // Folk tunes made of ABC: the melody on 1, chords and bass on 2 and 3.
        {"araber.mid", "Araber tants  [D]", one(1, -2),
         "the bass has the piano's program; D Phrygian has no mode of its own: G minor's", one(2, -2, true)},
        {"baym_rebin.mid", "At the Rabbi's Table", one(1, 0), "the chords have the piano's program", one(3, 0)},
        {"boys.mid", "The Boys of Carrigallen", one(1, 0, true)},
        {"coleraine.mid", "Coleraine", one(1, 0, true), "the chords have a piano's program", one(3, 0, true)},
        {"demo.mid", "Horses Branle", one(1, 1)},
        {"dergasn.mid", "the Street Tune", one(1, -1, true), "the chords have a piano's program", one(3, -1, true)},
        {"drums.mid", "drums", one(10, 0)},
        // Piano pieces of MuseScore's demos: the hands on two tracks of channel 1, and a
        // melody on one track.
        {"reunion.mid", "reunion.mid", hands(1, 2, -1), "the notes fit D minor better than the F major stated",
         hands(1, 2, -1, true)},
        {"unclaimed_gift.mid", "unclaimed_gift.mid", one(1, -3)},
        // Blues for piano and band: right hand on 1, left on 2.
        {"city_blues_redfarn.mid", "If You're Going to the City", hands(1, 2, 1)},
        {"slow_neasy_redfarn.mid", "Slow and Easy Blues", hands(1, 2, -1)},
        {"boogi_marabi_redfarn.mid", "Boogi Marabi", hands(1, 2, 0)},
        {"the_hobo_redfarn.mid", "The Hobo", hands(1, 2, 1)},
        // A grand piano's chords and bass under an electric grand's tune, no key stated:
        // the two keyboards are the hands; A minor as the notes give it.
        {"the_fast_route.mid", "the_fast_route.mid", hands(2, 1, 0, true)},
        // Two-voice piano music of abcm2ps's examples made with abc2midi: a voice each.
        {"abc_voices1.mid", "Song for a guy", hands(1, 2, 0)},
        {"abc_voices2.mid", "8th Sonata for piano", hands(1, 2, -3, true)},
        {"abc_voices3.mid", "Praeludium II (WT II)", hands(1, 2, -3, true)},
        // The sonata's two voices written to channel 1: tracks of one channel.
        {"abc_sonata_one_channel.mid", "8th Sonata for piano", hands(1, 2, -3, true)},
        // Both hands of a piano on two staves, a few bars of chords.
        {"abc_deco2.mid", "Decorations with abcm2ps 4.x.x", hands(1, 2, 0)},
        // Piano pieces of LilyPond's documentation, a track per staff, the staves named
        // for the hands.
        {"lilypond/beethoven_op31_3.mid", "beethoven_op31_3.mid", hands(1, 2, -4),
         "the excerpt, E natural leading on to F, fits F minor better than the A flat major stated",
         hands(1, 2, -4, true)},
        {"lilypond/beethoven_op49_1.mid", "beethoven_op49_1.mid", hands(1, 2, 1)},
        {"lilypond/beethoven_op57.mid", "beethoven_op57.mid", hands(1, 2, -5)},
        {"lilypond/beethoven_op81a.mid", "beethoven_op81a.mid", hands(1, 2, -3, true)},
        {"lilypond/beethoven_op110.mid", "beethoven_op110.mid", hands(1, 2, -4)},
        {"lilypond/beethoven_op111.mid", "beethoven_op111.mid", hands(1, 2, 0)},
        // The chorale of the Waldstein sonata's first movement, in E major; no key stated.
        {"lilypond/beethoven_pitches.mid", "beethoven_pitches.mid", hands(1, 2, 4)},
        {"lilypond/ravel_sonatine.mid", "ravel_sonatine.mid", hands(1, 2, 6)},
        {"lilypond/gray_nereides.mid", "LES N\u00c9R\u00c9IDES", hands(1, 2, 3)},
        // A song: the voice's staff above the piano's two.
        {"lilypond/schubert_morgenlied.mid", "S\u00e4ngers Morgenlied", hands(2, 3, 0)},
    };
    return files;
}
// clang-format on

Choice chosen(CSong &song)
{
    Choice c = {};
    const CPianistPart &part = pianistPart();
    if (part.leftHandChannel() >= 0 && song.partChannel() == part.leftHandChannel()) {
        c.right = part.rightHandChannel() + 1;
        c.left = part.leftHandChannel() + 1;
    } else {
        c.part = song.partChannel() + 1;
    }
    c.key = CStavePlacement::getKeySignature();
    c.minor = song.trackList()->keyIsMinor();
    return c;
}

TEST(RealMidiFiles, EachOpensWithThePartHandsKeyAndTitleAPianistWouldChoose)
{
    const QDir folder(QString::fromStdString(sourceDir()) + QStringLiteral("/tests/data/midi"));
    int rightPart = 0, rightKey = 0, rightTitle = 0, rightAll = 0;
    for (const RealFile &file : realFiles()) {
        SCOPED_TRACE(file.file);
        const QString path = folder.filePath(QString::fromLatin1(file.file));
        ASSERT_TRUE(QFileInfo::exists(path));
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
        SongTestRig rig;
        rig.openFile(path);
        const Choice got = chosen(rig.song());
        const QString title = rig.song().songTitle();

        const Choice &expected = file.differs ? file.program : file.pianist;
        EXPECT_EQ(describe(got), describe(expected)) << (file.differs ? file.differs : "");
        EXPECT_EQ(title.toStdString(), file.title);

        rightPart += got.samePart(file.pianist);
        rightKey += got.sameKey(file.pianist);
        rightTitle += title == QString::fromUtf8(file.title);
        rightAll += got == file.pianist && title == QString::fromUtf8(file.title);
    }
    const int count = static_cast<int>(realFiles().size());
    std::printf("Real files: %d of %d with the pianist's part and hands, %d with the key, %d with the "
                "title, %d with all of them\n",
                rightPart, count, rightKey, rightTitle, rightAll);
}

// LilyPond's piano pieces again with both staves on channel 1 (tracks of one channel, as
// the big free collections have them): the tracks become the hands, and the part, the
// hands and the key are those of the same piece with a channel per staff.
TEST(RealMidiFiles, StavesOnOneChannelGiveEachHandItsOwnChannel)
{
    const QDir folder(QString::fromStdString(sourceDir()) + QStringLiteral("/tests/data/midi/lilypond"));
    const QDir oneChannel(folder.filePath(QStringLiteral("one-channel")));
    const QStringList files = oneChannel.entryList({QStringLiteral("*.mid")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        Choice choices[2];
        // The tracks behind each hand: a staff each, not the notes told apart by pitch.
        quint64 handTracks[2][2] = {};
        for (int twin = 0; twin < 2; twin++) {
            pianistPart().reset();
            CStavePlacement::setKeySignature(0);
            SongTestRig rig;
            rig.openFile((twin ? oneChannel : folder).filePath(name));
            choices[twin] = chosen(rig.song());
            const CTrackList &tracks = *rig.song().trackList();
            for (int row = 0; row < tracks.rowCount(); row++) {
                const int channel = tracks.rowOwnChannel(row) + 1;
                if (channel == choices[twin].right || channel == choices[twin].left)
                    handTracks[twin][channel == choices[twin].left] |= tracks.rowTracks(row);
            }
        }
        ASSERT_NE(choices[1].left, 0) << "both hands offered";
        EXPECT_EQ(describe(choices[1]), describe(choices[0]));
        EXPECT_EQ(handTracks[1][0], handTracks[0][0]) << "right hand";
        EXPECT_EQ(handTracks[1][1], handTracks[0][1]) << "left hand";
        EXPECT_EQ(handTracks[1][0] & handTracks[1][1], 0u);
    }
}

// Files whose stated key is no major or minor key: the modes of folk tunes.
const char *const MODAL_FILES[] = {"araber.mid", "baym_rebin.mid"};

bool isModal(const QString &file)
{
    for (const char *name : MODAL_FILES) {
        if (file == QLatin1String(name))
            return true;
    }
    return false;
}

// Files made by a notation program that stores no mode with its key signatures: the
// file's major is the program's default, not the score's word (MuseScore's demos).
const char *const NO_MODE_STATED[] = {"reunion.mid", "unclaimed_gift.mid"};

bool modeStated(const QString &file)
{
    for (const char *name : NO_MODE_STATED) {
        if (file == QLatin1String(name))
            return false;
    }
    return true;
}

// The share of the file's note-ons (drums left out) in the major scale of a signature.
double scaleShare(const QString &path, int signature)
{
    CSmfFile smf;
    smf.load(path);
    int tonic = 0;
    while (keySignatureOf(tonic, false) != signature && tonic < 11)
        tonic++;
    const int scale[7] = {0, 2, 4, 5, 7, 9, 11};
    int inScale = 0, all = 0;
    for (CMidiMessage m = smf.nextMessage(); m.type() != MSG_END_OF_SONG; m = smf.nextMessage()) {
        if (m.type() != MSG_NOTE_ON || m.channel() == 9)
            continue;
        all++;
        for (int degree : scale)
            inScale += (m.note() - tonic - degree + 120) % 12 == 0;
    }
    return all ? static_cast<double>(inScale) / all : 0;
}

// Every real file that states its key, with the key signature taken out: the key found
// from the notes alone against the stated one, and the major-scale count it replaces.
// A stated key whose scale holds less than half of the notes is a sequencer's default,
// not the song's key: such files are left out.
TEST(RealMidiFiles, TheKeyFromTheNotesIsTheStatedKey)
{
    const QString data = QString::fromStdString(sourceDir()) + QStringLiteral("/tests/data/midi");
    // The MIDI files of Debian's packages, and LilyPond's piano examples.
    const QString sets[] = {data, data + QStringLiteral("/lilypond")};
    int files = 0, rightSignature = 0, rightKey = 0, rightOldGuess = 0, rightStated = 0;
    int debianFiles = 0, debianKey = 0;
    for (const QString &set : sets) {
        const QDir folder(set);
        int setFiles = 0, setSignature = 0, setKey = 0, setOldGuess = 0, setStated = 0;
        for (const QString &name : folder.entryList({QStringLiteral("*.mid")}, QDir::Files, QDir::Name)) {
            if (isModal(name))
                continue;
            pianistPart().reset();
            CStavePlacement::setKeySignature(0);
            SongTestRig rig;
            rig.openFile(folder.filePath(name));
            CTrackList &tracks = *rig.song().trackList();
            if (!tracks.hasFileKeySignature())
                continue;
            const int stated = CStavePlacement::getKeySignature();
            if (scaleShare(folder.filePath(name), stated) < 0.5) {
                std::printf("  %s: left out, its notes deny the stated key %d\n", qPrintable(name), stated);
                continue;
            }
            const bool statedMinor = tracks.fileKeyIsMinor();
            const CPianistPart &part = pianistPart();
            const bool twoHands = part.leftHandChannel() >= 0;
            const int partA = twoHands ? part.rightHandChannel() : rig.song().partChannel();
            const int partB = twoHands ? part.leftHandChannel() : -1;
            const CKeyChoice found = tracks.keyFromNotes(partA, partB, false);
            const int oldGuess =
                twoHands ? tracks.guessKeySignature(partA, partB) : tracks.guessKeySignature(-1, -1);
            setFiles++;
            setSignature += found.signature == stated;
            setKey += found.signature == stated && found.minor == statedMinor;
            setStated += found.signature == stated && (found.minor == statedMinor || !modeStated(name));
            setOldGuess += oldGuess == stated;
            if (found.signature != stated || found.minor != statedMinor)
                std::printf("  %s: stated %d%s, found %d%s, old guess %d\n", qPrintable(name), stated,
                            statedMinor ? " minor" : "", found.signature, found.minor ? " minor" : "",
                            oldGuess);
        }
        std::printf("Key from the notes on %d files of %s that state one: signature %d, signature and mode "
                    "%d (%d with the mode counted where the file stores one); the major-scale count: %d\n",
                    setFiles, qPrintable(folder.dirName()), setSignature, setKey, setStated, setOldGuess);
        if (debianFiles == 0) {
            debianFiles = setFiles;
            debianKey = setKey;
        }
        files += setFiles;
        rightStated += setStated;
        rightSignature += setSignature;
        rightKey += setKey;
        rightOldGuess += setOldGuess;
    }
    std::printf("Key from the notes on all %d files that state one: signature %d, signature and mode %d "
                "(%d with the mode counted where the file stores one); the major-scale count: %d\n",
                files, rightSignature, rightKey, rightStated, rightOldGuess);
    ASSERT_GT(debianFiles, 0);
    // As measured on Debian's MIDI files (39 of 45; 36 of 42 before the blues profile),
    // and over all never below the major-scale count.
    EXPECT_GE(debianKey * 100, debianFiles * 85);
    EXPECT_GT(rightKey, rightOldGuess);
}

} // namespace
