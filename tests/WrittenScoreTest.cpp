// SPDX-License-Identifier: GPL-3.0-or-later
// The score of a MusicXML song as the file writes it: every note and rest of every fixture
// (the small one-feature scores and the real ones) comes out on its part's stave with the
// file's value, bar number, place in the bar, pitch and finger, read here from the file on
// its own; spelling follows the file's step and alter, not the key; a MIDI song's score
// stays quantised.
#include "MusicXmlScore.h"
#include "MusicXmlToSmf.h"
#include "MxlContainer.h"
#include "Notation.h"
#include "ScoreNotation.h"
#include "SmfFile.h"
#include "Song.h"
#include "SongSource.h"
#include "SongTestRig.h"
#include "StavePlacement.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// One symbol as (part id, staff, bar number, place in the bar in q96, MIDI note or -1 for
// a rest, value "n/d", finger, grace), with how often it comes.
using Symbol = std::tuple<std::string, int, std::string, int, int, std::string, int, bool>;
using Symbols = std::map<Symbol, int>;

// Lowest terms, so that values reached by different arithmetic compare as equal strings: 6/16 and
// 3/8 both give "3/8". A zero numerator gives "0/1", since gcd(0, d) is d. The denominator must
// not be zero.
std::string fraction(long long numerator, long long denominator)
{
    const long long divisor = std::gcd(numerator, denominator);
    return std::to_string(numerator / divisor) + "/" + std::to_string(denominator / divisor);
}

// An unreadable file or a container that will not unpack gives an empty array. fileSymbols then
// finds nothing in it, and the caller's check for an empty result makes that a test failure
// instead of a silent pass.
QByteArray scoreXml(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // The bytes decide whether this is a container, not the file name, so plain and zipped scores
    // go through one path.
    if (!MxlContainer::looksLikeZip(data))
        return data;
    QByteArray xml;
    QString error;
    return MxlContainer::rootFile(data, xml, error) ? xml : QByteArray();
}

// The note type as the n of 1/n of a whole note. A breve is two wholes, which 1/n cannot say, so
// it is kept as a negative: -2 is read as 2/1. An unknown or missing type gives 0, which tells
// fileSymbols to work from the duration instead.
long long typeDenominator(const QString &type)
{
    static const std::map<QString, long long> types = {{"breve", -2},  {"whole", 1},  {"half", 2},
                                                       {"quarter", 4}, {"eighth", 8}, {"16th", 16},
                                                       {"32nd", 32},   {"64th", 64},  {"128th", 128}};
    const auto found = types.find(type);
    return found == types.end() ? 0 : found->second;
}

// What the file says, straight from its elements: measures in the order written.
Symbols fileSymbols(const QByteArray &xml)
{
    Symbols symbols;
    QXmlStreamReader reader(xml);
    std::string part;
    std::string measure;
    // Units to the quarter note. The value holds until the next divisions element, across bars
    // too, so it is not reset with the measure.
    long long divisions = 1;
    // The cursor within the bar, in divisions. Notes and forward move it on, backup moves it back
    // to write another voice or stave over the same time.
    long long at = 0;
    long long lastStart = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("part")) {
            part = reader.attributes().value("id").toString().toStdString();
        } else if (name == QLatin1String("measure")) {
            measure = reader.attributes().value("number").toString().toStdString();
            // Places count from the start of their own bar, so a bar shorter or longer than its
            // time signature does not shift the ones after it.
            at = 0;
        } else if (name == QLatin1String("divisions")) {
            divisions = reader.readElementText().toLongLong();
        } else if (name == QLatin1String("backup") || name == QLatin1String("forward")) {
            const bool back = name == QLatin1String("backup");
            // This stops at the end tag of the backup or forward itself. Any other child has to be
            // skipped whole, or its end tag would end the loop early.
            while (reader.readNextStartElement()) {
                if (reader.name() == QLatin1String("duration"))
                    at += (back ? -1 : 1) * reader.readElementText().toLongLong();
                else
                    reader.skipCurrentElement();
            }
        } else if (name == QLatin1String("note")) {
            bool chord = false, rest = false, grace = false, cue = false, unpitched = false;
            QString step;
            int alter = 0, octave = 4, staff = 1, finger = 0, dots = 0;
            long long duration = 0, actual = 1, normal = 1, typeDen = 0;
            // How many elements are open, the note itself included. Nested elements such as pitch
            // or notations are walked in the same flat loop, which ends when the note's own end
            // tag brings this to 0.
            int depth = 1;
            while (depth > 0 && !reader.atEnd()) {
                reader.readNext();
                if (reader.isEndElement()) {
                    --depth;
                    continue;
                }
                if (!reader.isStartElement())
                    continue;
                ++depth;
                const QStringView n = reader.name();
                // readElementText also consumes the end tag, which the loop then never sees, so
                // the level just counted for this element is taken back here. Without that the
                // loop would run on past the end of the note.
                const auto text = [&]() {
                    --depth;
                    return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                };
                if (n == QLatin1String("chord"))
                    chord = true;
                else if (n == QLatin1String("rest"))
                    rest = true;
                else if (n == QLatin1String("grace"))
                    grace = true;
                else if (n == QLatin1String("cue"))
                    cue = true;
                else if (n == QLatin1String("unpitched"))
                    unpitched = true;
                else if (n == QLatin1String("step"))
                    step = text();
                else if (n == QLatin1String("alter"))
                    alter = qRound(text().toDouble());
                else if (n == QLatin1String("octave"))
                    octave = text().toInt();
                else if (n == QLatin1String("duration"))
                    duration = text().toLongLong();
                else if (n == QLatin1String("staff"))
                    staff = text().toInt();
                else if (n == QLatin1String("type"))
                    typeDen = typeDenominator(text());
                else if (n == QLatin1String("dot"))
                    ++dots;
                else if (n == QLatin1String("actual-notes"))
                    actual = text().toLongLong();
                else if (n == QLatin1String("normal-notes"))
                    normal = text().toLongLong();
                else if (n == QLatin1String("fingering") && finger == 0) {
                    // The first character counts, if it is 1 to 5. Anything else leaves the finger
                    // at 0, so a later fingering of the same note may still supply it; once one is
                    // found, further ones are ignored.
                    const QString digits = text();
                    if (!digits.isEmpty() && digits.at(0) >= '1' && digits.at(0) <= '5')
                        finger = digits.at(0).digitValue();
                }
            }
            // A grace note takes no time: the cursor stays, and the note it leads to gets the same
            // place in the bar.
            if (grace)
                duration = 0;
            // A chord note sounds with the note before it, but the cursor has already moved past
            // that one. With 2 divisions, a quarter at 0 moves the cursor to 2, and its chord
            // notes still start at 0.
            const long long start = chord ? lastStart : at;
            if (!chord) {
                lastStart = at;
                at += duration;
            }
            // Dropped only after their duration has moved the cursor, or the notes that follow
            // would come out too early. An unpitched note also has no step, and semitones.at would
            // throw on an empty one.
            if (cue || unpitched)
                continue;
            std::string value;
            if (typeDen != 0) {
                long long num = typeDen < 0 ? -typeDen : 1, den = typeDen < 0 ? 1 : typeDen;
                // Each dot adds half of what the one before added, so d dots multiply the value by
                // (2^(d+1) - 1) / 2^d. A dotted quarter is 3 / (4 * 2) = 3/8, a double-dotted one
                // 7/16, a dotted breve 2 * 3 / 2 = 3/1.
                num *= (1LL << (dots + 1)) - 1;
                den *= 1LL << dots;
                // A tuplet plays its actual notes in the time of its normal ones: an eighth of a
                // triplet is 1 * 2 / (8 * 3) = 1/12.
                value = fraction(num * normal, den * actual);
            } else {
                // Without a known type, as a whole-bar rest may be written, the length gives the
                // value. There are four quarters to a whole, so a duration of 6 with 2 divisions
                // is 6/8, that is 3/4.
                value = fraction(duration, divisions * 4);
            }
            static const std::map<QString, int> semitones = {{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5},
                                                             {"G", 7}, {"A", 9}, {"B", 11}};
            // C4 is (4 + 1) * 12 = 60, and F4 with an alter of 1 is 60 + 5 + 1 = 66. G4 with an
            // alter of -1 is 66 too, so this key does not tell spellings apart;
            // NotesAreSpelledAsTheFileWritesThem does that.
            const int midi = rest ? -1 : (octave + 1) * 12 + semitones.at(step) + alter;
            // 96 to the quarter: with 2 divisions, a start of 3 is 3 * 96 / 2 = 144. The division
            // drops any remainder, so a start of 1 with 5 divisions is 19.
            const int place = static_cast<int>(start * 96 / divisions);
            // Counted, not just noted: two voices may write the same pitch with the same value at
            // the same place, and both must then be drawn.
            symbols[{part, staff, measure, place, midi, value, rest ? 0 : finger, grace}]++;
        }
    }
    return symbols;
}

// What one opened song needs, filled in this order: loading sets smf and written, the messages
// feed notation, then notation is given the address of written. As notation is declared last it is
// destroyed first, while written still stands. The caller owns it, so the notation can still be
// asked after a helper returns.
struct Opened
{
    CSmfFile smf;
    CMxlScore written;
    CScoreNotation notation;
};

// The staves the score draws of each part, every symbol of them; split, the notes of the
// staves split at middle C (a part drawn on both staves), which must be on their side.
Symbols drawnSymbols(const QString &path, Opened &opened, bool split = false)
{
    Symbols symbols;
    QString error;
    CSmfFile::setTrackLogLevel(99);
    // An ASSERT macro returns without a value and will not compile in a function that returns one,
    // so a failed load is recorded here and the function runs on.
    EXPECT_TRUE(SongSource::load(opened.smf, path, false, error, &opened.written)) << error.toStdString();
    const CMxlScore score = opened.written; // the notation takes the file, not a copy it keeps
    for (;;) {
        const CMidiMessage message = opened.smf.nextMessage();
        // The end message is fed as well, before the loop leaves.
        opened.notation.addMessage(message);
        if (message.type() == MSG_END_OF_SONG)
            break;
    }
    // This step is what makes the staves the file's own. The MIDI test below runs the same steps
    // without it and expects no channel to be written.
    opened.notation.setWritten(&opened.written);
    opened.notation.finish(CSmfFile::ppqn());
    const MusicXmlToSmf::ChannelPlan plan = MusicXmlToSmf::planChannels(score);
    for (size_t p = 0; p < score.parts.size(); ++p) {
        // The plan gives each stave of a part its own channel, in stave order, so index s stands
        // for the file's staff s + 1.
        for (size_t s = 0; s < plan.channels[p].size(); ++s) {
            const int channel = plan.channels[p][s];
            if (score.parts[p].percussion)
                continue;
            EXPECT_TRUE(opened.notation.written(channel)) << "channel " << channel;
            for (const int layout :
                 {CScoreNotation::WHOLE, CScoreNotation::SPLIT_RIGHT, CScoreNotation::SPLIT_LEFT}) {
                // Keeps the layouts that fit the mode. With split false, WHOLE compares true with
                // false and stays, while the two halves compare false with false and are skipped;
                // with split true it is the other way round.
                if ((layout == CScoreNotation::WHOLE) == split)
                    continue;
                const CQuantised &stave = opened.notation.stave(channel, layout);
                for (const CNotated &event : stave.events) {
                    if (event.voice == 0 || (split && event.rest))
                        continue; // a rest of the score's own where the file leaves a gap
                    // The file's own bar name, not a running number, since the expected symbols
                    // are keyed by the measure's number attribute.
                    const std::string bar = opened.notation.barLabel(event.bar);
                    const std::string value = fraction(event.valueNumerator, event.valueDenominator);
                    if (event.rest) {
                        // Finger 0, as fileSymbols gives each rest, so that the two keys meet.
                        symbols[{score.parts[p].id.toStdString(), int(s) + 1, bar, event.position, -1, value,
                                 0, false}]++;
                        continue;
                    }
                    // An event holds a whole chord. Its pitches lie together in the stave's list
                    // from firstPitch on, and the written details run parallel under the same
                    // index. Each pitch counts as a symbol of its own, as the file has a note
                    // element for each.
                    for (int i = 0; i < event.pitchCount; ++i) {
                        const int pitch = stave.pitches[event.firstPitch + i];
                        if (layout != CScoreNotation::WHOLE) {
                            // Middle C itself, 60, belongs to the right.
                            EXPECT_EQ(pitch >= 60, layout == CScoreNotation::SPLIT_RIGHT) << pitch;
                        }
                        symbols[{score.parts[p].id.toStdString(), int(s) + 1, bar, event.position, pitch,
                                 value, stave.written[event.firstPitch + i].fingering, event.grace}]++;
                    }
                }
            }
        }
    }
    return symbols;
}

// The small scores first, then the real ones, each group by name, so that failures come in a
// steady order. A missing folder gives an empty list and no error; the caller checks the number of
// paths.
QStringList fixtures()
{
    const QString data = QString::fromStdString(sourceDir()) + "/tests/data/musicxml/";
    QStringList paths;
    for (const QString &name : QDir(data).entryList({"*.musicxml"}, QDir::Files, QDir::Name))
        paths << data + name;
    // The filter also keeps out the MIDI file in the same folder, which has a test of its own
    // below.
    for (const QString &name : QDir(data + "real").entryList({"*.mxl"}, QDir::Files, QDir::Name))
        paths << data + "real/" + name;
    return paths;
}

// Reads the tuple by index, so this has to follow any change in the order of Symbol's fields.
std::string describe(const Symbol &s)
{
    return std::get<0>(s) + " staff " + std::to_string(std::get<1>(s)) + " bar " + std::get<2>(s) + " at " +
           std::to_string(std::get<3>(s)) + " note " + std::to_string(std::get<4>(s)) + " " + std::get<5>(s) +
           " finger " + std::to_string(std::get<6>(s)) + (std::get<7>(s) ? " grace" : "");
}

// Compares both ways for each fixture: what the file has must be drawn as often as it is written,
// and what is drawn must be in the file. The split staves are then held against the same notes.
TEST(WrittenScoreTest, EverySymbolOfEveryFixtureIsTheFilesOwn)
{
    const QStringList paths = fixtures();
    // Without this floor, a wrong data path would leave the loop with nothing to do and the test
    // would pass.
    ASSERT_GE(paths.size(), 10);
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const Symbols expected = fileSymbols(scoreXml(path));
        ASSERT_FALSE(expected.empty());
        Opened opened;
        const Symbols drawn = drawnSymbols(path, opened);
        int missing = 0;
        for (const auto &[symbol, count] : expected) {
            const auto found = drawn.find(symbol);
            const int got = found == drawn.end() ? 0 : found->second;
            // The count goes up for every mismatch, but only the first five are described, which
            // keeps a broken score from flooding the log. The check after both loops sees the full
            // number.
            if (got != count && ++missing <= 5)
                ADD_FAILURE() << describe(symbol) << ": the file has " << count << ", the score " << got;
        }
        for (const auto &[symbol, count] : drawn) {
            // Wrong counts were caught above, so this looks just for symbols the file lacks. The
            // counter carries on from the first loop, so at most ten descriptions appear for a
            // fixture.
            if (expected.count(symbol) == 0 && ++missing <= 10)
                ADD_FAILURE() << describe(symbol) << " is not in the file";
        }
        EXPECT_EQ(missing, 0);

        // Split at middle C, the same notes (the rests are the split staves' own).
        Symbols notes = expected;
        // Rests have -1 for their pitch. Erasing makes the iterator invalid, so the loop goes on
        // from the one erase returns.
        for (auto it = notes.begin(); it != notes.end();)
            it = std::get<4>(it->first) < 0 ? notes.erase(it) : std::next(it);
        // A fresh song, since the first one's messages have been read to the end.
        Opened again;
        EXPECT_EQ(drawnSymbols(path, again, true), notes);
    }
}

} // namespace

namespace {

// C major, four quarters: F sharp, G flat (the same key), B flat, and B natural after it.
const char *const SPELLED = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <part-list><score-part id="P1"><part-name>Flute</part-name></score-part></part-list>
  <part id="P1">
    <measure number="7">
      <attributes><divisions>1</divisions><key><fifths>0</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time></attributes>
      <note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration><type>quarter</type><notations><technical><fingering>2</fingering></technical></notations></note>
      <note><pitch><step>G</step><alter>-1</alter><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
      <note><pitch><step>B</step><alter>-1</alter><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
      <note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
    </measure>
  </part>
</score-partwise>
)";

// The notes a notation builder draws of the song's first channel, in order.
std::vector<CScoreSymbol> drawnNotes(const QString &path, Opened &opened)
{
    QString error;
    CSmfFile::setTrackLogLevel(99);
    EXPECT_TRUE(SongSource::load(opened.smf, path, false, error, &opened.written));
    // The song is read once but its messages are needed twice: first to finish the notation, then
    // for the builder, which draws from that finished notation.
    std::vector<CMidiMessage> messages;
    for (;;) {
        const CMidiMessage message = opened.smf.nextMessage();
        messages.push_back(message);
        opened.notation.addMessage(message);
        if (message.type() == MSG_END_OF_SONG)
            break;
    }
    opened.notation.setWritten(&opened.written);
    opened.notation.finish(CSmfFile::ppqn());
    CNotationBuilder builder;
    builder.setChannel(0);
    builder.setNotation(&opened.notation);
    // Fed in one go without asking the builder for room, which suits a song as short as this one.
    for (const CMidiMessage &message : messages)
        builder.midiEventInsert(message);
    std::vector<CScoreSymbol> notes;
    // The bound ends the loop even if the builder never gives an empty slot or the end of the
    // song.
    for (int i = 0; i < 200; ++i) {
        const CSlot slot = builder.nextSlot();
        if (slot.length() == 0 || slot.getSymbolType(0) == SYMBOL_END_OF_SONG)
            break;
        for (int s = 0; s < slot.length(); ++s)
            if (slot.getSymbolType(s) == SYMBOL_NOTE)
                notes.push_back(slot.getSymbol(s));
    }
    return notes;
}

TEST(WrittenScoreTest, NotesAreSpelledAsTheFileWritesThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("spelled.musicxml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SPELLED);
    // Closed before loading, so that what was written is flushed and the loader, which opens the
    // file by its path, finds it whole.
    file.close();
    // The key is static state that other tests share and that decides which accidentals show. It
    // is set before any note is placed, and put back to 0 after the six-flat part.
    CStavePlacement::setKeySignature(0);
    pianistPart().setHandChannels(-1, -1);
    Opened opened;
    const std::vector<CScoreSymbol> notes = drawnNotes(path, opened);
    // Has to stop the test on failure, since the loop below indexes the four expected entries by
    // the number of notes found.
    ASSERT_EQ(notes.size(), 4u);
    // B4 is the middle line, offset 0. Going down, A4 is -1, G4 -2 and F4 -3, so the two notes of
    // pitch 66 differ in offset as well as in accidental.
    struct Expected
    {
        int midi;
        int offset; // steps from the treble's middle line
        int accidental;
        int fingering;
    };
    const Expected expected[] = {
        {66, -3, CStavePlacement::ACCIDENTAL_SHARP, 2}, // F#4 on the F space
        {66, -2, CStavePlacement::ACCIDENTAL_FLAT, 0},  // Gb4 on the G line, not as F#
        {70, 0, CStavePlacement::ACCIDENTAL_FLAT, 0},   // Bb4
        {71, 0, CStavePlacement::ACCIDENTAL_NONE, 0},   // B4
    };
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].getNote(), expected[i].midi);
        EXPECT_EQ(notes[i].getStavePos().getOffset(), expected[i].offset);
        EXPECT_EQ(notes[i].getStavePos().getAccidental(), expected[i].accidental);
        EXPECT_EQ(notes[i].fingering(), expected[i].fingering);
    }
    // Transposed, the key spells the notes: G flat a semitone up is a plain G.
    CScoreSymbol gFlat = notes[1];
    // Done on a copy, so notes[1] is still the file's G flat for the six-flat check below.
    gFlat.transpose(1);
    EXPECT_EQ(gFlat.getStavePos().getOffset(), -2);
    EXPECT_EQ(gFlat.getStavePos().getAccidental(), CStavePlacement::ACCIDENTAL_NONE);
    // In the key of six flats an F sharp written needs its sharp, a G flat none.
    CStavePlacement::setKeySignature(-6);
    CScoreSymbol sharp = notes[0];
    // Moving by 0 semitones keeps the file's spelling but takes in the new key. Six flats cover B,
    // E, A, D, G and C, not F, so G flat needs no sign while F sharp does.
    sharp.transpose(0);
    CScoreSymbol flat = notes[1];
    flat.transpose(0);
    EXPECT_EQ(sharp.getStavePos().getAccidental(), CStavePlacement::ACCIDENTAL_SHARP);
    EXPECT_EQ(flat.getStavePos().getAccidental(), CStavePlacement::ACCIDENTAL_NONE);
    CStavePlacement::setKeySignature(0);
    // The bar is called as the file calls it.
    EXPECT_EQ(opened.notation.barLabel(1), "7");
}

TEST(WrittenScoreTest, AMidiSongKeepsItsQuantisedStaves)
{
    Opened opened;
    const QString path = QString::fromStdString(sourceDir()) + "/tests/data/musicxml/real/Reunion.mid";
    QString error;
    CSmfFile::setTrackLogLevel(99);
    ASSERT_TRUE(SongSource::load(opened.smf, path, false, error, &opened.written));
    // Loading a MIDI file leaves the written score empty, and setWritten is not called in this
    // test.
    EXPECT_TRUE(opened.written.notes.empty());
    for (;;) {
        const CMidiMessage message = opened.smf.nextMessage();
        opened.notation.addMessage(message);
        if (message.type() == MSG_END_OF_SONG)
            break;
    }
    opened.notation.finish(CSmfFile::ppqn());
    EXPECT_FALSE(opened.notation.empty());
    // Goes through each channel, those without notes included.
    for (int channel = 0; channel < CScoreNotation::CHANNELS; ++channel) {
        EXPECT_FALSE(opened.notation.written(channel));
        EXPECT_TRUE(opened.notation.stave(channel, CScoreNotation::WHOLE).written.empty());
    }
    EXPECT_EQ(opened.notation.barLabel(3), "3");
}

// Eight eighths in a bar of 4/4, as a file beams them (four and four) and as one that
// gives no beams leaves them (in twos, by the beat).
QByteArray eighths(bool beams)
{
    // With 2 divisions a duration of 1 is an eighth, and eight of them fill the four quarters of
    // the bar.
    QByteArray xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\">"
        "<part-name>Flute</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\">"
        "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
        "</attributes>";
    // Indexed by i % 4, so notes 0 to 3 make one group and 4 to 7 the next.
    const char *const marks[] = {"begin", "continue", "continue", "end"};
    for (int i = 0; i < 8; ++i) {
        xml +=
            "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>eighth</type>";
        if (beams)
            xml += QByteArray("<beam number=\"1\">") + marks[i % 4] + "</beam>";
        xml += "</note>";
    }
    return xml + "</measure></part></score-partwise>";
}

TEST(WrittenScoreTest, BeamsAreTheFilesWhereItGivesThemElseByTheBeat)
{
    struct Case
    {
        bool beams;
        // Given as the index of the event, -1 for the last of a group. Without beams in the file
        // each quarter holds two eighths, so 0 joins 1, 2 joins 3, and so on.
        int next[8]; // each note's next in its beam
    };
    const Case cases[] = {
        {true, {1, 2, 3, -1, 5, 6, 7, -1}},
        {false, {1, -1, 3, -1, 5, -1, 7, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.beams);
        QTemporaryDir dir;
        const QString path = dir.filePath("eighths.musicxml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(eighths(c.beams));
        file.close();
        Opened opened;
        QString error;
        CSmfFile::setTrackLogLevel(99);
        ASSERT_TRUE(SongSource::load(opened.smf, path, false, error, &opened.written));
        // No message was fed to the notation here, so these staves come from the written score
        // alone.
        opened.notation.setWritten(&opened.written);
        opened.notation.finish(CSmfFile::ppqn());
        const CQuantised &stave = opened.notation.stave(0, CScoreNotation::WHOLE);
        ASSERT_EQ(stave.events.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(stave.events[i].nextInBeam, c.next[i]) << i;
            // One beam for an eighth either way, whether or not the file gives beam elements.
            EXPECT_EQ(stave.events[i].beams, 1) << i;
        }
    }
}

// Eight 16ths in one beamed group of a 2/4 bar; the file's second beam either broken after
// the fourth (four and four under one beam), or not given at all.
QByteArray sixteenths(bool secondBeams)
{
    // With 4 divisions a duration of 1 is a 16th, and eight of them fill the two quarters of the
    // bar.
    QByteArray xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\">"
        "<part-name>Flute</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\">"
        "<attributes><divisions>4</divisions><time><beats>2</beats><beat-type>4</beat-type></time>"
        "</attributes>";
    const char *const first[] = {"begin",    "continue", "continue", "continue",
                                 "continue", "continue", "continue", "end"};
    // Ends at the fourth note and begins anew at the fifth, while the first beam runs through all
    // eight.
    const char *const second[] = {"begin", "continue", "continue", "end",
                                  "begin", "continue", "continue", "end"};
    for (int i = 0; i < 8; ++i) {
        xml += "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>16th</type>";
        xml += QByteArray("<beam number=\"1\">") + first[i] + "</beam>";
        if (secondBeams)
            xml += QByteArray("<beam number=\"2\">") + second[i] + "</beam>";
        xml += "</note>";
    }
    return xml + "</measure></part></score-partwise>";
}

TEST(WrittenScoreTest, AFilesBrokenSecondBeamIsKept)
{
    // Between the fourth and fifth notes just the first beam goes on where the file breaks the
    // second, hence the 1 at index 3. Where the file gives no second beam, both run through, even
    // over the beat.
    const struct
    {
        bool secondBeams;
        int nextBeams[8]; // the beams each note shares with the next, -1 for the last
    } cases[] = {
        {true, {2, 2, 2, 1, 2, 2, 2, -1}},
        {false, {2, 2, 2, 2, 2, 2, 2, -1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.secondBeams);
        QTemporaryDir dir;
        const QString path = dir.filePath("sixteenths.musicxml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sixteenths(c.secondBeams));
        file.close();
        Opened opened;
        QString error;
        CSmfFile::setTrackLogLevel(99);
        ASSERT_TRUE(SongSource::load(opened.smf, path, false, error, &opened.written));
        opened.notation.setWritten(&opened.written);
        opened.notation.finish(CSmfFile::ppqn());
        const CQuantised &stave = opened.notation.stave(0, CScoreNotation::WHOLE);
        ASSERT_EQ(stave.events.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(stave.events[i].beams, 2);
            EXPECT_EQ(stave.events[i].nextInBeam, i < 7 ? i + 1 : -1) << "one group under the first beam";
            EXPECT_EQ(stave.events[i].nextBeams, c.nextBeams[i]);
            // The same link seen from its other end: the fifth note shares one beam backwards
            // because the fourth shares one forwards. The first note has nothing before it, so -1.
            EXPECT_EQ(stave.events[i].previousBeams, i == 0 ? -1 : c.nextBeams[i - 1]);
        }
    }
}

// Three quarters in 3/4 after a pickup of one quarter the file numbers 0.
const char *const PICKUP = R"(<?xml version="1.0"?>
<score-partwise version="3.1">
  <part-list><score-part id="P1"><part-name>Flute</part-name></score-part></part-list>
  <part id="P1">
    <measure number="0" implicit="yes">
      <attributes><divisions>1</divisions><time><beats>3</beats><beat-type>4</beat-type></time></attributes>
      <note><pitch><step>G</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
    </measure>
    <measure number="1">
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type></note>
      <note><pitch><step>D</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type></note>
      <note><pitch><step>E</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type></note>
    </measure>
    <measure number="2">
      <note><pitch><step>F</step><octave>5</octave></pitch><duration>3</duration><type>half</type><dot/></note>
    </measure>
  </part>
</score-partwise>
)";

TEST(WrittenScoreTest, APickupIsABarOfItsOwnCalledAsTheFileCallsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pickup.musicxml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PICKUP);
    file.close();
    // The song's time signatures: the pickup's quarter, then the file's 3/4.
    Opened opened;
    QString error;
    CSmfFile::setTrackLogLevel(99);
    ASSERT_TRUE(SongSource::load(opened.smf, path, false, error, &opened.written));
    // Each time signature as its tick, numerator and denominator.
    std::vector<std::tuple<long long, int, int>> meters;
    long long tick = 0;
    for (;;) {
        const CMidiMessage message = opened.smf.nextMessage();
        // Messages carry the time since the one before, so the sum has to take in every message,
        // not just the time signatures.
        tick += message.deltaTime();
        // Scaled to 480 ticks a quarter, so the expected numbers do not depend on the song's own
        // resolution.
        if (message.type() == MSG_TIME_SIGNATURE)
            meters.emplace_back(tick * 480 / CSmfFile::ppqn(), message.data1(), message.data2());
        if (message.type() == MSG_END_OF_SONG)
            break;
    }
    // The pickup lasts one quarter, so 3/4 starts at 480. The last bar keeps the signature and
    // adds no entry.
    const std::vector<std::tuple<long long, int, int>> expected = {{0, 1, 4}, {480, 3, 4}};
    EXPECT_EQ(meters, expected);

    SongTestRig rig;
    rig.openFile(path);
    EXPECT_EQ(rig.song().barCount(), 3);
    // The song counts its bars from 0, so the pickup is bar 0 here, while the notation's barLabel
    // counts from 1.
    EXPECT_EQ(rig.song().barLabel(0), "0");
    EXPECT_EQ(rig.song().barLabel(2), "2");
    EXPECT_EQ(rig.song().barLabel(3), "4") << "past the score's bars, counted on";

    // Shown while playing: the file's 3/4 from the first bar on, as the page shows it,
    // although the pickup counts as a bar of a quarter.
    rig.song().chooseMode(MODE_LISTEN);
    rig.song().restartPlaying();
    std::vector<std::pair<int, int>> shown;
    // Runs on until the song reports bar 2 or later, noting the time signature at each check on
    // the way.
    rig.runUntil([&] {
        int numerator = 0;
        int denominator = 0;
        rig.song().timeSignature(&numerator, &denominator);
        // A numerator of 0 means no signature is given yet. A value equal to the last one is not
        // added again, so a change to 1/4 and back would leave extra entries and fail the
        // comparison.
        if (numerator != 0 && (shown.empty() || shown.back() != std::make_pair(numerator, denominator)))
            shown.emplace_back(numerator, denominator);
        return rig.song().barNumber() >= 2;
    });
    const std::vector<std::pair<int, int>> threeFour = {{3, 4}};
    EXPECT_EQ(shown, threeFour);
}

} // namespace
