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
        {"keep_on_rolling.mid", "keep_on_rolling.mid", hands(5, 6, -2),
         "the guess counts E and E flat alike as the scale of F", hands(5, 6, -1)},
        // Two pianos in the same range (12 has the most notes); G major.
        {"ttsong_iv_imuh3.mid", "ttsong_iv_imuh3.mid", one(12, 1)},
        // No piano at all; title "Track 1".
        {"chemistry_lab.mid", "chemistry_lab.mid", one(1, 1)},
        {"coconut_run2.mid", "coconut_run2.mid", one(3, 1)},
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
        {"araber.mid", "Araber tants  [D]", one(1, -2), "the bass has the piano's program", one(2, -2)},
        {"baym_rebin.mid", "At the Rabbi's Table", one(1, 0), "the chords have the piano's program", one(3, 0)},
        {"boys.mid", "The Boys of Carrigallen", one(1, 0, true)},
        {"coleraine.mid", "Coleraine", one(1, 0, true), "the chords have a piano's program", one(3, 0, true)},
        {"demo.mid", "Horses Branle", one(1, 1)},
        {"dergasn.mid", "the Street Tune", one(1, -1, true), "the chords have a piano's program", one(3, -1, true)},
        {"drums.mid", "drums", one(10, 0)},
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
        rightTitle += title == QString::fromLatin1(file.title);
        rightAll += got == file.pianist && title == QString::fromLatin1(file.title);
    }
    const int count = static_cast<int>(realFiles().size());
    std::printf("Real files: %d of %d with the pianist's part and hands, %d with the key, %d with the "
                "title, %d with all of them\n",
                rightPart, count, rightKey, rightTitle, rightAll);
}

} // namespace
