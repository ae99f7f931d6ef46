// SPDX-License-Identifier: GPL-3.0-or-later
// Every song of the demo songbook through the engine: it opens as a two-hand piano part
// with its title and key, and a simulated pianist plays it to its end in "Follow you"
// (every wanted chord with both hands, the rating ends high, no note is left sounding),
// and in "Play Along" played on time and not played at all. Simulated time only.
#include "Chord.h"
#include "Conductor.h"
#include "SmfFile.h"
#include "Song.h"
#include "SongTestRig.h"
#include "StavePlacement.h"
#include "TestSupport.h"
#include "TrackList.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const int STEP_MS = 12;            // the view's timer
const int LIMIT_MS = 600000;       // far beyond the longest song, also when it waits at every chord
const int AFTER_THE_END_MS = 2000; // watched after the song stopped
const int FIRST_FREE_CHANNEL = 0;  // the songs leave channels 1 and 2 (from 1) free for the pianist
const int SECOND_FREE_CHANNEL = 1;

// The songs of the songbook, as paths relative to its folder, sorted.
QStringList songbookSongs()
{
    return filesUnder(musicFolder(), QStringLiteral("*.mid"));
}

// What a song's text source declares in its song lines.
struct Declared
{
    QString title;
    QString key;
};

Declared declaredBy(const QString &sourcePath)
{
    Declared declared;
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return declared;
    const QRegularExpression comment(QStringLiteral("(^|\\s)#.*$"));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(comment);
        line = line.trimmed();
        if (line.startsWith(QLatin1String("title:")))
            declared.title = line.mid(6).trimmed();
        else if (line.startsWith(QLatin1String("key:")))
            declared.key = line.mid(4).trimmed();
        else if (line.startsWith(QLatin1String("part:")))
            break;
    }
    if (declared.key.isEmpty())
        declared.key = QStringLiteral("C");
    return declared;
}

// Sharps positive, flats negative; a minor key has the signature of its relative major.
// 99 for a name that is no key.
int signatureOfKey(const QString &key)
{
    // clang-format off
    static const std::map<QString, int> signatures = {
        {"Cb", -7},  {"Gb", -6},  {"Db", -5}, {"Ab", -4}, {"Eb", -3}, {"Bb", -2}, {"F", -1}, {"C", 0},
        {"G", 1},    {"D", 2},    {"A", 3},   {"E", 4},   {"B", 5},   {"F#", 6},  {"C#", 7}, {"Abm", -7},
        {"Ebm", -6}, {"Bbm", -5}, {"Fm", -4}, {"Cm", -3}, {"Gm", -2}, {"Dm", -1}, {"Am", 0}, {"Em", 1},
        {"Bm", 2},   {"F#m", 3},  {"C#m", 4}, {"G#m", 5}, {"D#m", 6}, {"A#m", 7},
    };
    // clang-format on
    const auto found = signatures.find(key);
    return found == signatures.end() ? 99 : found->second;
}

// The chords the two hands play, read from the file itself: the pitches of channels 2 and
// 3 (from 0) that start at the same tick, in time order.
std::vector<std::vector<int>> chordsOfTheHands(const QString &path)
{
    CSmfFile smf;
    smf.load(path);
    std::map<long, std::set<int>> onsets;
    long tick = 0;
    for (;;) {
        const CMidiMessage message = smf.nextMessage();
        if (message.type() == MSG_END_OF_SONG)
            break;
        tick += message.deltaTime();
        if (message.type() == MSG_NOTE_ON && message.velocity() > 0 &&
            (message.channel() == 2 || message.channel() == 3))
            onsets[tick].insert(message.note());
    }
    std::vector<std::vector<int>> chords;
    for (const auto &onset : onsets)
        chords.emplace_back(onset.second.begin(), onset.second.end());
    return chords;
}

std::string describe(const std::vector<int> &chord)
{
    std::string text = "{";
    for (size_t i = 0; i < chord.size(); i++)
        text += (i ? " " : "") + std::to_string(chord[i]);
    return text + "}";
}

// Where the chords the pianist was asked for first differ from the file's, or "".
std::string chordDifference(const std::vector<std::vector<int>> &wanted,
                            const std::vector<std::vector<int>> &file)
{
    for (size_t i = 0; i < wanted.size() && i < file.size(); i++) {
        if (wanted[i] != file[i])
            return "chord " + std::to_string(i) + ": wanted " + describe(wanted[i]) + ", the file has " +
                   describe(file[i]);
    }
    if (wanted.size() != file.size())
        return std::to_string(wanted.size()) + " chords wanted, the file has " + std::to_string(file.size());
    return std::string();
}

enum class Pianist {
    OnTime, // plays each wanted chord as soon as the song's own notes of it sound or the music stops at it
    PlaysNothing,
};

struct Performance
{
    std::vector<std::vector<int>> chords; // as the pianist played them, pitches sorted
    int stoppedTicks = 0;                 // ticks that reported the end of the song
    int accuracyTicks = 0;                // ticks that reported a change of the rating
    bool ended = false;
    std::string fault; // why the pianist could not go on, empty when nothing went wrong
};

// Process-wide values back to their start before the rig is built.
struct StartValues
{
    StartValues()
    {
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
        CConductor::setFollowTempo(true);
    }
};

class SongbookPlay : public ::testing::Test
{
protected:
    // As the main window and the side panel open a song.
    void openSong(const QString &relativePath)
    {
        m_path = musicFolder() + QLatin1Char('/') + relativePath;
        song.openSong(m_path);
        CTrackList *tracks = song.trackList();
        tracks->refresh();
        tracks->selectRow(tracks->defaultRow());
    }

    // Plays the opened song from its start in the chosen mode, ticking simulated time,
    // until it has stopped and AFTER_THE_END_MS more have passed; then the pianist lets go.
    // The keys go through the MIDI input, so each is judged on the tick after it is played.
    // The rating is calculated after each change, as the view does when it redraws its bar.
    Performance perform(int mode, Pianist pianist)
    {
        Performance done;
        song.chooseMode(mode);
        song.takeEventBits(); // the opening's
        song.setPlaying(true);
        std::vector<int> held;
        bool judging = false; // keys were played on the last tick
        int heard = rig.sentCount();
        int endedAt = -1;
        for (int elapsed = 0; elapsed < LIMIT_MS; elapsed += STEP_MS) {
            const int bits = rig.tick(STEP_MS);
            if (bits & EVENT_STOPPED)
                done.stoppedTicks++;
            if (bits & EVENT_ACCURACY) {
                done.accuracyTicks++;
                song.rating().calculate();
            }
            if (!song.isPlaying() && endedAt < 0) {
                done.ended = true;
                endedAt = elapsed;
            }
            if (endedAt >= 0 && elapsed - endedAt >= AFTER_THE_END_MS)
                break;

            const CNoteChord &wanted = song.wantedChord();
            bool play = false;
            if (pianist == Pianist::OnTime) {
                // What sounds on the tick that judged the last chord is that chord's held-back notes.
                for (int i = heard; i < rig.sentCount() && !judging; i++) {
                    const CMidiMessage &m = rig.sent()[i].message;
                    if (m.type() == MSG_NOTE_ON && m.velocity() > 0 &&
                        (m.channel() == 2 || m.channel() == 3) && wanted.containsNote(m.note()))
                        play = true;
                }
                heard = rig.sentCount();
                if (song.followState() == 2 && song.isPlaying()) {
                    if (judging) {
                        done.fault = "the chord " + describe(held) +
                                     " played in full does not let the music go on, at bar " +
                                     std::to_string(song.barPosition());
                        break;
                    }
                    play = true;
                }
            }
            judging = false;
            if (!play || wanted.length() == 0)
                continue;
            for (int note : held)
                rig.keyUp(note);
            held.clear();
            for (int i = 0; i < wanted.length(); i++) {
                rig.keyDown(wanted.noteAt(i).pitch);
                held.push_back(wanted.noteAt(i).pitch);
            }
            std::sort(held.begin(), held.end());
            done.chords.push_back(held);
            judging = true;
        }
        for (int note : held)
            rig.keyUp(note);
        rig.run(100, STEP_MS);
        return done;
    }

    // "channel C note N" for every note on at the output that no note off has ended since.
    std::vector<std::string> notesLeftSounding() const
    {
        std::map<std::pair<int, int>, int> sounding;
        for (const SentMessage &sent : rig.sent()) {
            const CMidiMessage &m = sent.message;
            const std::pair<int, int> key(m.channel(), m.note());
            if (m.type() == MSG_NOTE_ON && m.velocity() > 0)
                sounding[key]++;
            else if ((m.type() == MSG_NOTE_OFF || m.type() == MSG_NOTE_ON) && sounding[key] > 0)
                sounding[key]--;
        }
        std::vector<std::string> left;
        for (const auto &entry : sounding) {
            if (entry.second > 0)
                left.push_back("channel " + std::to_string(entry.first.first) + " note " +
                               std::to_string(entry.first.second) + " (x" + std::to_string(entry.second) +
                               ")");
        }
        return left;
    }

    // A performance on time of a song whose chords are these: the song ended, every chord
    // of both hands was wanted, in order, and each one counted as right, none late; the
    // rating ends high and no note is left sounding.
    void expectPlayedWell(const Performance &played, const std::vector<std::vector<int>> &chords)
    {
        EXPECT_TRUE(played.ended) << "stopped at bar " << song.barPosition();
        EXPECT_EQ(played.stoppedTicks, 1);
        EXPECT_EQ(chordDifference(played.chords, chords), "");
        EXPECT_EQ(played.accuracyTicks, static_cast<int>(chords.size()));
        EXPECT_GE(song.rating().accuracy(), 0.9f);
        EXPECT_TRUE(song.rating().isGood());
        EXPECT_EQ(notesLeftSounding(), std::vector<std::string>());
    }

    StartValues m_startValues;
    SongTestRig rig;
    CSong &song = rig.song();
    QString m_path;
};

// ---- Every song ---------------------------------------------------------------------------

class SongbookSong : public SongbookPlay, public ::testing::WithParamInterface<QString>
{};

TEST(SongbookWalk, FindsSongsInTheBooks)
{
    const QStringList songs = songbookSongs();
    ASSERT_FALSE(songs.empty()) << musicFolder().toStdString();
    for (const QString &song : songs)
        EXPECT_TRUE(QFile::exists(musicFolder() + QLatin1Char('/') + QString(song).replace(".mid", ".txt")))
            << song.toStdString() << " has no source";
}

TEST_P(SongbookSong, OpensAsATwoHandPianoPartWithItsTitleAndKey)
{
    openSong(GetParam());
    const Declared declared = declaredBy(QString(m_path).replace(".mid", ".txt"));
    EXPECT_EQ(song.songTitle().toStdString(), declared.title.toStdString());

    CTrackList *tracks = song.trackList();
    EXPECT_TRUE(tracks->isPianoPartConvention());
    EXPECT_EQ(pianistPart().leftHandChannel(), 2);
    EXPECT_EQ(pianistPart().rightHandChannel(), 3);
    EXPECT_EQ(song.partChannel(), 2);
    ASSERT_GE(tracks->defaultRow(), 0);
    ASSERT_LT(tracks->defaultRow(), tracks->rowCount());
    EXPECT_EQ(tracks->rowChannel(tracks->defaultRow()), 2);
    EXPECT_EQ(tracks->partLabels().at(tracks->defaultRow()).toStdString(), "4 Grand Piano - Right Hand");
    EXPECT_EQ(song.rightChannel(), FIRST_FREE_CHANNEL);
    EXPECT_EQ(song.wrongChannel(), SECOND_FREE_CHANNEL);

    const int declaredKey = signatureOfKey(declared.key);
    EXPECT_EQ(tracks->guessKeySignature(3, 2), declaredKey) << "key: " << declared.key.toStdString();
    EXPECT_EQ(CStavePlacement::getKeySignature(), declaredKey);
}

TEST_P(SongbookSong, FollowYouPlaysToTheEndWithEveryChordPlayed)
{
    openSong(GetParam());
    const std::vector<std::vector<int>> chords = chordsOfTheHands(m_path);
    ASSERT_FALSE(chords.empty());

    const Performance played = perform(MODE_FOLLOW, Pianist::OnTime);
    EXPECT_EQ(played.fault, "");
    expectPlayedWell(played, chords);
}

TEST_P(SongbookSong, PlayAlongOnTimeEndsWithAHighRating)
{
    openSong(GetParam());
    const std::vector<std::vector<int>> chords = chordsOfTheHands(m_path);
    ASSERT_FALSE(chords.empty());

    const Performance played = perform(MODE_PLAY_ALONG, Pianist::OnTime);
    expectPlayedWell(played, chords);
}

TEST_P(SongbookSong, PlayAlongUnplayedMarksEveryChordMissed)
{
    openSong(GetParam());
    const std::vector<std::vector<int>> chords = chordsOfTheHands(m_path);
    ASSERT_FALSE(chords.empty());

    const Performance played = perform(MODE_PLAY_ALONG, Pianist::PlaysNothing);
    EXPECT_TRUE(played.ended) << "stopped at bar " << song.barPosition();
    EXPECT_EQ(played.stoppedTicks, 1);
    // One miss as each chord passes, each a step down of the rating.
    EXPECT_EQ(played.accuracyTicks, static_cast<int>(chords.size()));
    CAccuracyRating missedEveryChord;
    for (size_t i = 0; i < chords.size(); i++) {
        missedEveryChord.addMissed(1);
        missedEveryChord.calculate();
    }
    EXPECT_FLOAT_EQ(song.rating().accuracy(), missedEveryChord.accuracy());
    EXPECT_LT(song.rating().accuracy(), 0.25f);
    EXPECT_FALSE(song.rating().isGood());
    EXPECT_EQ(notesLeftSounding(), std::vector<std::string>());
}

// Test names from the songs' paths: "Folk Songs/Amazing Grace.mid" gives FolkSongs_AmazingGrace,
// accents dropped.
std::string testName(const ::testing::TestParamInfo<QString> &info)
{
    std::string name;
    const QString plain =
        QString(info.param).remove(QStringLiteral(".mid")).normalized(QString::NormalizationForm_D);
    for (const QChar c : plain) {
        if (c == QLatin1Char('/'))
            name += '_';
        else if (c.unicode() < 128 && c.isLetterOrNumber())
            name += static_cast<char>(c.unicode());
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Songbook, SongbookSong, ::testing::ValuesIn(songbookSongs()), testName);

} // namespace
