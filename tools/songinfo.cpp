// SPDX-License-Identifier: GPL-3.0-or-later
// keyvane-songinfo: opens a MIDI file the way Keyvane opens a song and prints what the
// pianist will be offered: the title, the key and its mode, the parts list with the
// channel and the file's tracks behind each row, the part chosen first and its hands.
// With --notes, one line per note of that part: tick, note, hand (R or L), stave.
// With --score, one line per symbol of that part's two staves as the score writes them:
// bar (from 1, or the number a MusicXML score gives it), position in the bar in quarters,
// stave (R treble, L bass), note or rest, its value as a fraction of a whole note, the
// notes of a chord, the grace and tie flags and the fingers the score writes.
// Log lines go to standard error.
//
// Exit status: 0 read whole; 1 unreadable or a bad command line; 2 reading stopped at a
// broken track (what was read before it is shown).

#include "ChannelRouter.h"
#include "Chord.h"
#include "Log.h"
#include "MidiMessage.h"
#include "MusicXmlScore.h"
#include "PartSurvey.h"
#include "ScoreNotation.h"
#include "SmfFile.h"
#include "SongSource.h"
#include "StavePlacement.h"
#include "TrackList.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

// The song as the program holds it once it is opened and its part chosen.
struct OpenedSong
{
    QString path;
    CSmfFile smf;
    CChannelRouter router;
    CTrackList tracks;
    int partChannel = -1;
    CMxlScore written; // a score's notes as written; empty for a MIDI file
};

const char *const MAJOR_NAMES[13] = {"Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#"};
const char *const MINOR_NAMES[13] = {"Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#", "G#", "D#"};

QByteArray text(const QString &value)
{
    return value.toUtf8();
}

QString trackList(quint64 trackBits)
{
    QStringList numbers;
    for (int slot = 0; slot < 64; slot++) {
        if ((trackBits >> slot) & 1u)
            numbers.append(QString::number(slot + 1));
    }
    return numbers.isEmpty() ? QStringLiteral("-") : numbers.join(QLatin1Char(','));
}

void printSummary(const OpenedSong &song)
{
    std::printf("Title: %s\n", text(songTitleOf(song.path, song.smf)).constData());

    const int key = CStavePlacement::getKeySignature();
    const bool minor = song.tracks.keyIsMinor();
    const char *name = key >= -6 && key <= 6 ? (minor ? MINOR_NAMES : MAJOR_NAMES)[key + 6] : "?";
    const char *source = !song.tracks.hasFileKeySignature()      ? "from the notes"
                         : song.tracks.fileKeyIsMinor() == minor ? "from the file"
                                                                 : "from the file, mode from the notes";
    std::printf("Key: %s %s, %d, %s\n", name, minor ? "minor" : "major", key, source);

    for (int row = 0; row < song.tracks.rowCount(); row++) {
        std::printf("Part %d: channel %d, tracks %s: %s\n", row + 1, song.tracks.rowOwnChannel(row) + 1,
                    text(trackList(song.tracks.rowTracks(row))).constData(),
                    text(song.tracks.partLabels().at(row)).constData());
    }
    if (song.tracks.rowCount() == 0)
        std::printf("Default part: none\n");
    else
        std::printf("Default part: %d\n", song.tracks.defaultRow() + 1);

    const CPianistPart &part = pianistPart();
    if (part.rightHandChannel() >= 0 && part.leftHandChannel() >= 0)
        std::printf("Hands: right channel %d, left channel %d%s\n", part.rightHandChannel() + 1,
                    part.leftHandChannel() + 1,
                    song.tracks.hasSeparatedHands() ? ", told apart by the music" : "");
    else if (song.partChannel >= 0)
        std::printf("Hands: both on channel %d, split at middle C\n", song.partChannel + 1);
    else
        std::printf("Hands: none\n");
}

// Every note-on of the chosen part, in the order of the stream.
void printNotes(OpenedSong &song)
{
    song.smf.rewind();
    song.router.rewind();
    long long tick = 0;
    for (;;) {
        const CMidiMessage message = song.router.next(song.smf);
        tick += message.deltaTime();
        if (message.type() == MSG_END_OF_SONG)
            break;
        if (message.type() != MSG_NOTE_ON || song.partChannel < 0)
            continue;
        const int hand = pianistPart().whichHand(message, song.partChannel, HAND_BOTH);
        if (hand == HAND_NONE)
            continue;
        const bool right = hand == HAND_RIGHT;
        std::printf("%lld %d %c %s\n", tick, message.note(), right ? 'R' : 'L', right ? "treble" : "bass");
    }
}

// The chosen part's two staves with their note values, in time order, the upper stave
// first where both have a symbol at the same moment.
void printScore(OpenedSong &song)
{
    if (song.partChannel < 0)
        return;
    song.smf.rewind();
    CScoreNotation notation;
    for (;;) {
        const CMidiMessage message = song.smf.nextMessage();
        notation.addMessage(message);
        if (message.type() == MSG_END_OF_SONG)
            break;
    }
    if (!song.written.notes.empty() && !song.router.hasRoutes())
        notation.setWritten(&song.written);
    notation.finish(CSmfFile::ppqn());
    const std::vector<std::string> *labels = notation.barLabels().empty() ? nullptr : &notation.barLabels();
    const CQuantised *right = notation.voiceFor(song.partChannel, HAND_RIGHT);
    const CQuantised *left = notation.voiceFor(song.partChannel, HAND_LEFT);
    size_t r = 0;
    size_t l = 0;
    const size_t rightCount = right ? right->events.size() : 0;
    const size_t leftCount = left ? left->events.size() : 0;
    while (r < rightCount || l < leftCount) {
        const bool upper =
            l >= leftCount || (r < rightCount && right->events[r].start <= left->events[l].start);
        const std::string line = upper
                                     ? CScoreNotation::listingLine(*right, static_cast<int>(r++), 'R', labels)
                                     : CScoreNotation::listingLine(*left, static_cast<int>(l++), 'L', labels);
        std::printf("%s\n", line.c_str());
    }
}

// The listings beyond the summary, printed in this order after it when asked for.
struct Listing
{
    const char *option;
    const char *help;
    void (*print)(OpenedSong &song);
    bool wanted;
};

Listing listings[] = {
    {"--notes", "every note of the chosen part: tick, note, hand (R or L), stave", printNotes, false},
    {"--score",
     "the chosen part's staves as written: bar, quarters into it, stave, note or rest, value, notes, ties",
     printScore, false},
};

// How the song is opened, as the settings of the same names choose it.
struct Switch
{
    const char *option;
    const char *help;
    bool CPartOptions::*value;
};

const Switch switches[] = {
    {"--by-channel", "tracks that share a channel stay one part (parts/byTrack false)",
     &CPartOptions::partsByTrack},
    {"--fixed-split", "a piano's hands on one channel split at middle C (parts/handsByMusic false)",
     &CPartOptions::separateHands},
};

int usage()
{
    std::fputs("Usage: keyvane-songinfo [OPTION]... FILE\n", stderr);
    for (const Listing &listing : listings)
        std::fprintf(stderr, "       %s: %s\n", listing.option, listing.help);
    for (const Switch &option : switches)
        std::fprintf(stderr, "       %s: %s\n", option.option, option.help);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const char *path = nullptr;
    CPartOptions options;
    for (int i = 1; i < argc; ++i) {
        bool known = false;
        for (Listing &listing : listings) {
            if (std::strcmp(argv[i], listing.option) == 0) {
                listing.wanted = true;
                known = true;
            }
        }
        for (const Switch &option : switches) {
            if (std::strcmp(argv[i], option.option) == 0) {
                options.*option.value = false;
                known = true;
            }
        }
        if (known)
            continue;
        if (path || argv[i][0] == '-')
            return usage();
        path = argv[i];
    }
    if (!path)
        return usage();

    setLogOutput(stderr);
    OpenedSong song;
    song.path = QString::fromLocal8Bit(path);
    CSmfFile::setTrackLogLevel(99);
    QString error;
    if (!SongSource::load(song.smf, song.path, true, error, &song.written)) {
        std::fprintf(stderr, "keyvane-songinfo: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    if (song.smf.trackCount() == 0) {
        std::fprintf(stderr, "keyvane-songinfo: cannot read \"%s\" as a MIDI file\n", path);
        return 1;
    }
    surveyParts(song.smf, song.router, song.tracks, options);
    song.tracks.refresh();
    song.partChannel = song.tracks.rowChannel(song.tracks.defaultRow());

    printSummary(song);
    for (Listing &listing : listings) {
        if (listing.wanted)
            listing.print(song);
    }
    std::fflush(stdout);

    if (song.smf.trackError() != SMF_NO_ERROR) {
        std::fprintf(stderr, "keyvane-songinfo: reading of \"%s\" stopped at a broken track (error %d)\n",
                     path, song.smf.trackError());
        return 2;
    }
    return 0;
}
