// SPDX-License-Identifier: GPL-3.0-or-later
// Several voices on one stave of a MusicXML score, as the notation builders hand them to
// the painter: every note of every voice with its own value, dots, stem and finger (the
// file's, read here from its elements on their own), the upper voice's stems up and the
// lower's down, each voice's rests on its side, heads of voices a second apart or in
// unison with another value moved clear; a slot of two voices drawn and read back; and
// tuplets other than triplets, with their own number.
#include "GLDrawingTest.h"
#include "MusicXmlScore.h"
#include "MusicXmlToSmf.h"
#include "MxlContainer.h"
#include "Notation.h"
#include "ScoreLayout.h"
#include "ScoreNotation.h"
#include "ScorePainter.h"
#include "SmfFile.h"
#include "SongSource.h"
#include "StavePlacement.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

QString fixture(const char *name)
{
    return QString::fromStdString(sourceDir()) + "/tests/data/musicxml/" + name;
}

QByteArray scoreXml(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (!MxlContainer::looksLikeZip(data))
        return data;
    QByteArray xml;
    QString error;
    return MxlContainer::rootFile(data, xml, error) ? xml : QByteArray();
}

// Where a note or rest stands: part, stave (0 upper), measure number, place in q96, MIDI
// note (-1 a rest).
using Place = std::tuple<std::string, int, std::string, int, int>;

struct FileNote
{
    Place place;
    int voice = 1;
    int base = -1; // 0 whole ... 5 32nd
    int dots = 0;
    int stem = 0; // the file's <stem>: +1 up, -1 down, 0 none
    int finger = 0;
    bool further = false; // not the lowest-numbered voice of its stave in its measure
    bool multi = false;   // its stave holds more than one voice in the measure
};

// Every note and rest of the file, straight from its elements.
std::vector<FileNote> fileNotes(const QByteArray &xml)
{
    static const std::map<QString, int> bases = {{"whole", 0},  {"half", 1}, {"quarter", 2},
                                                 {"eighth", 3}, {"16th", 4}, {"32nd", 5}};
    static const std::map<QString, int> semitones = {{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5},
                                                     {"G", 7}, {"A", 9}, {"B", 11}};
    std::vector<FileNote> notes;
    std::map<std::tuple<std::string, std::string, int>, std::set<int>> voicesOf; // part, measure, stave
    QXmlStreamReader reader(xml);
    std::string part, measure;
    long long divisions = 1, at = 0, lastStart = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("part")) {
            part = reader.attributes().value("id").toString().toStdString();
        } else if (name == QLatin1String("measure")) {
            measure = reader.attributes().value("number").toString().toStdString();
            at = 0;
        } else if (name == QLatin1String("divisions")) {
            divisions = reader.readElementText().toLongLong();
        } else if (name == QLatin1String("backup") || name == QLatin1String("forward")) {
            const bool back = name == QLatin1String("backup");
            while (reader.readNextStartElement()) {
                if (reader.name() == QLatin1String("duration"))
                    at += (back ? -1 : 1) * reader.readElementText().toLongLong();
                else
                    reader.skipCurrentElement();
            }
        } else if (name == QLatin1String("note")) {
            // Cue notes take their time and are not drawn, nor are grace notes.
            bool chord = false, rest = false, skip = false, grace = false;
            QString step;
            int alter = 0, octave = 4, staff = 1;
            long long duration = 0;
            FileNote note;
            for (int depth = 1; depth > 0 && !reader.atEnd();) {
                reader.readNext();
                if (reader.isEndElement()) {
                    --depth;
                    continue;
                }
                if (!reader.isStartElement())
                    continue;
                ++depth;
                const QStringView n = reader.name();
                const auto text = [&]() {
                    --depth;
                    return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                };
                if (n == QLatin1String("chord"))
                    chord = true;
                else if (n == QLatin1String("rest"))
                    rest = true;
                else if (n == QLatin1String("grace"))
                    grace = skip = true;
                else if (n == QLatin1String("cue") || n == QLatin1String("unpitched"))
                    skip = true;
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
                else if (n == QLatin1String("voice"))
                    note.voice = text().toInt();
                else if (n == QLatin1String("type")) {
                    const auto found = bases.find(text());
                    note.base = found == bases.end() ? -1 : found->second;
                } else if (n == QLatin1String("dot"))
                    ++note.dots;
                else if (n == QLatin1String("stem"))
                    note.stem = text() == QLatin1String("up") ? 1 : -1;
                else if (n == QLatin1String("fingering") && note.finger == 0) {
                    const QString digits = text();
                    if (!digits.isEmpty() && digits.at(0) >= '1' && digits.at(0) <= '5')
                        note.finger = digits.at(0).digitValue();
                }
            }
            const long long start = chord ? lastStart : at;
            if (!chord && !grace) {
                lastStart = at;
                at += duration;
            }
            if (skip)
                continue;
            const int midi = rest ? -1 : (octave + 1) * 12 + semitones.at(step) + alter;
            note.place = {part, staff - 1, measure, static_cast<int>(start * 96 / divisions), midi};
            voicesOf[{part, measure, staff - 1}].insert(note.voice);
            notes.push_back(note);
        }
    }
    for (FileNote &note : notes) {
        const std::set<int> &voices =
            voicesOf[{std::get<0>(note.place), std::get<2>(note.place), std::get<1>(note.place)}];
        note.multi = voices.size() > 1;
        note.further = note.voice != *voices.begin();
    }
    return notes;
}

// One head or rest as drawn, with the value its voice's stem, flags and dots are drawn by.
struct Drawn
{
    int voice = 0;
    int column = 0;
    int headBase = -1;
    int offset = 0; // stave steps from the middle line
    CStaveValue value;
    int finger = 0;
};

struct Opened
{
    CSmfFile smf;
    CMxlScore written;
    CScoreNotation notation;
};

// A slot as the score gets it, at its song tick.
struct TimedSlot
{
    long long tick;
    CSlot slot;
};

// Opens a fixture as a song does: its MIDI stream and the staves of its score.
std::vector<CMidiMessage> open(const QString &path, Opened &opened)
{
    QString error;
    CSmfFile::setTrackLogLevel(99);
    CStavePlacement::setKeySignature(0);
    EXPECT_TRUE(SongSource::load(opened.smf, path, false, error, &opened.written)) << error.toStdString();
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
    return messages;
}

// The note and rest slots the score gets of a part: a piano's staves as the hands, any
// other part whole on the upper stave.
std::vector<TimedSlot> partSlots(const Opened &opened, const std::vector<CMidiMessage> &messages, size_t part)
{
    const std::vector<int> channels = MusicXmlToSmf::planChannels(opened.written).channels[part];
    if (channels.size() >= 2)
        pianistPart().setHandChannels(channels[1], channels[0]);
    else
        pianistPart().setHandChannels(-1, channels[0]);
    CNotationBuilder builder;
    builder.setChannel(channels.back());
    builder.setNotation(&opened.notation);
    std::vector<TimedSlot> moments;
    size_t fed = 0;
    long long tick = 0;
    for (int i = 0; i < 1000000; ++i) {
        // As the song feeds it: as much as the builder has room for.
        while (fed < messages.size() && builder.midiEventSpace() > 2)
            builder.midiEventInsert(messages[fed++]);
        const CSlot slot = builder.nextSlot();
        if (slot.length() == 0 && fed < messages.size())
            continue;
        if (slot.length() == 0 || slot.getSymbolType(0) == SYMBOL_END_OF_SONG)
            break;
        tick += slot.getDeltaTime();
        const int type = slot.getSymbolType(0);
        if (type != SYMBOL_BAR_LINE && type != SYMBOL_BAR_MARKER && type != SYMBOL_BEAT_MARKER)
            moments.push_back({tick, slot});
    }
    pianistPart().setHandChannels(-1, -1);
    return moments;
}

// Everything the notation builders give the score of every part, by place.
std::multimap<Place, Drawn> drawnNotes(const QString &path, Opened &opened)
{
    std::multimap<Place, Drawn> drawn;
    const std::vector<CMidiMessage> messages = open(path, opened);
    const CMxlScore &score = opened.written;
    const int ppqn = CSmfFile::ppqn();
    for (size_t p = 0; p < score.parts.size(); ++p) {
        const int channel = MusicXmlToSmf::planChannels(score).channels[p][0];
        const std::vector<CBarGrid> &bars = opened.notation.stave(channel, CScoreNotation::WHOLE).bars;
        for (const TimedSlot &timed : partSlots(opened, messages, p)) {
            const CSlot &slot = timed.slot;
            const long long q96 = (timed.tick * Q96_QUARTER + ppqn / 2) / ppqn;
            int bar = 0;
            while (bar + 1 < static_cast<int>(bars.size()) && bars[bar + 1].start <= q96)
                ++bar;
            for (int s = 0; s < slot.length(); ++s) {
                const CScoreSymbol &symbol = slot.symbolAt(s);
                const int type = symbol.getType();
                if (type != SYMBOL_NOTE && type != SYMBOL_TIED_NOTE && type != SYMBOL_REST)
                    continue;
                const int stave = CSlot::staveIndex(symbol.getHand());
                const CStaveValue *value = slot.voiceValue(stave, symbol.voice());
                if (value == nullptr)
                    continue;
                Drawn d;
                d.voice = symbol.voice();
                d.column = symbol.column();
                d.headBase = symbol.valueBase();
                d.offset = symbol.getStavePos().getOffset();
                d.value = *value;
                d.finger = symbol.fingering();
                const int position = symbol.wholeBarRest() ? 0 : static_cast<int>(q96 - bars[bar].start);
                drawn.insert({{score.parts[p].id.toStdString(), stave, opened.notation.barLabel(bar + 1),
                               position, type == SYMBOL_REST ? -1 : symbol.getNote()},
                              d});
            }
        }
    }
    return drawn;
}

std::string describe(const FileNote &note)
{
    const Place &p = note.place;
    return std::get<0>(p) + " stave " + std::to_string(std::get<1>(p)) + " bar " + std::get<2>(p) + " at " +
           std::to_string(std::get<3>(p)) + " note " + std::to_string(std::get<4>(p)) + " voice " +
           std::to_string(note.voice);
}

TEST(WrittenVoicesTest, EveryVoiceIsDrawnWithItsOwnValueStemAndFinger)
{
    const struct
    {
        const char *file;
        int furtherNotes; // notes and rests of the further voices of a stave
        int furtherRests;
        int notes; // every note and rest
    } cases[] = {
        {"voices-backup.musicxml", 3, 0, 5},    {"voices-meet.musicxml", 6, 1, 16},
        {"real/Reunion.mxl", 50, 6, 341}, // and 20 cue notes of a glissando
        {"real/Unclaimed_Gift.mxl", 0, 0, 166}, {"real/Fugue_1.mxl", 0, 0, 977},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<FileNote> notes = fileNotes(scoreXml(fixture(c.file)));
        Opened opened;
        const std::multimap<Place, Drawn> drawn = drawnNotes(fixture(c.file), opened);
        int further = 0, furtherRests = 0, matched = 0, furtherMatched = 0, failures = 0;
        for (const FileNote &note : notes) {
            const bool rest = std::get<4>(note.place) < 0;
            further += note.further && !rest ? 1 : 0;
            furtherRests += note.further && rest ? 1 : 0;
            // Its voice as the slot keeps it: by number where the bar has several.
            const int key = note.multi ? note.voice : 0;
            const Drawn *found = nullptr;
            const auto range = drawn.equal_range(note.place);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second.voice == key)
                    found = &it->second;
            bool ok = found != nullptr;
            if (ok && rest) {
                // The upper voice's rests above the middle line, a lower one's below.
                ok =
                    !note.multi ? found->offset == 0 : (note.further ? found->offset < 0 : found->offset > 0);
            } else if (ok) {
                const int stem = !note.multi ? found->value.stem : note.further ? -1 : 1;
                ok = found->headBase == note.base && found->value.value.base == note.base &&
                     found->value.value.dots == note.dots && found->finger == note.finger &&
                     found->value.stem == stem && (!note.further || note.stem == 0 || note.stem == stem);
            }
            matched += ok ? 1 : 0;
            furtherMatched += ok && note.further ? 1 : 0;
            if (!ok && ++failures <= 5)
                ADD_FAILURE() << describe(note) << (found ? " drawn otherwise" : " not drawn");
        }
        EXPECT_EQ(further, c.furtherNotes);
        EXPECT_EQ(furtherRests, c.furtherRests);
        EXPECT_EQ(static_cast<int>(notes.size()), c.notes);
        EXPECT_EQ(furtherMatched, c.furtherNotes + c.furtherRests)
            << "further voices drawn as the file has them";
        EXPECT_EQ(matched, c.notes) << "notes drawn as the file has them";
    }
}

// The moments of voices-meet.musicxml where its two voices meet on the treble stave.
TEST(WrittenVoicesTest, HeadsOfVoicesThatMeetMoveClearAndRestsKeepToTheirSide)
{
    Opened opened;
    const std::multimap<Place, Drawn> drawn = drawnNotes(fixture("voices-meet.musicxml"), opened);
    const struct
    {
        const char *what;
        const char *bar;
        int position;
        int note; // -1 a rest
        int voice;
        int column;
        int offset; // of a rest, from the middle line
    } cases[] = {
        {"the upper of a second", "1", 0, 76, 1, 0, 0},
        {"the lower of a second moves right", "1", 0, 74, 2, 1, 0},
        {"a half in unison with a quarter", "1", 96, 72, 1, 0, 0},
        {"the quarter moves right of it", "1", 96, 72, 2, 1, 0},
        {"two quarters in unison share the place", "1", 288, 67, 1, 0, 0},
        {"", "1", 288, 67, 2, 0, 0},
        {"a third apart stay", "2", 192, 77, 1, 0, 0},
        {"", "2", 192, 74, 2, 0, 0},
        {"the lower voice's rest below the upper's G4", "2", 0, -1, 2, 0, -6},
        {"the upper voice's rest high", "2", 96, -1, 1, 0, 4},
        {"a lone voice's rest in the middle", "3", 192, -1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " bar " + c.bar + " at " + std::to_string(c.position));
        const Drawn *found = nullptr;
        const auto range = drawn.equal_range({"P1", 0, c.bar, c.position, c.note});
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.voice == c.voice)
                found = &it->second;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->column, c.column);
        EXPECT_EQ(found->value.column, c.column) << "the stem moves with its heads";
        if (c.note < 0) {
            EXPECT_EQ(found->offset, c.offset);
        }
    }
}

constexpr int X = 400;      // where the slot is drawn
constexpr int MIDDLE = 280; // the upper stave's middle line

class WrittenVoicesDrawingTest : public CGLDrawingTest
{
protected:
    // The first slot of a fixture's notes, drawn as a scroll draws it.
    void drawFirstChord(const char *file)
    {
        Opened opened;
        const std::vector<CMidiMessage> messages = open(fixture(file), opened);
        const std::vector<TimedSlot> moments = partSlots(opened, messages, 0);
        CSlot slot;
        for (const TimedSlot &timed : moments)
            if (slot.length() == 0 && timed.slot.getSymbolType(0) == SYMBOL_NOTE)
                slot = timed.slot;
        ASSERT_GT(slot.length(), 0);
        s_gl->clear();
        CScorePainter painter(nullptr);
        glPushMatrix();
        glTranslatef(X, CScoreLayout::staveCentreY(), 0);
        for (int i = 0; i < slot.length(); ++i) {
            CScoreSymbol symbol = slot.getSymbol(i);
            symbol.placeOnStave();
            painter.drawSymbol(symbol, 0, symbol.getStavePos().getPosYRelative());
        }
        painter.drawNoteValues(slot, 0.75f * 96 / CSmfFile::ppqn());
        glPopMatrix();
        s_gl->finish();
        s_gl->readBack();
    }

    static bool green(int x, int y) { return pixelIs(s_gl->pixel(x, y), CScoreLayout::noteColour()); }
    static bool greenNear(int x, int y) { return green(x, y) || green(x - 1, y) || green(x + 1, y); }
};

TEST_F(WrittenVoicesDrawingTest, EachVoiceStemsItsOwnHeadsItsOwnWay)
{
    if (!ready())
        return;
    // voices-backup's first beat: the upper voice's half E5 over the lower's quarters C5
    // and A4.
    drawFirstChord("voices-backup.musicxml");
    const int e5 = MIDDLE + 21;
    const int a4 = MIDDLE - 7;
    EXPECT_FALSE(green(X, e5)) << "E5 a hollow half";
    EXPECT_TRUE(green(X, a4)) << "A4 a filled quarter";
    EXPECT_TRUE(greenNear(X + 6, e5 + 30)) << "E5's stem up, on the right";
    EXPECT_FALSE(greenNear(X + 6, MIDDLE)) << "from E5, not from the lower voice's heads";
    EXPECT_TRUE(greenNear(X - 8, a4 - 30)) << "the quarters' stem down, on the left";
    EXPECT_FALSE(greenNear(X - 8, e5 + 30));
}

TEST_F(WrittenVoicesDrawingTest, TheLowerOfTwoHeadsASecondApartStandsRight)
{
    if (!ready())
        return;
    // voices-meet's first beat: E5 in the upper voice over D5 in the lower.
    drawFirstChord("voices-meet.musicxml");
    const int e5 = MIDDLE + 21;
    const int d5 = MIDDLE + 14;
    EXPECT_TRUE(green(X, e5 + 2)) << "E5 in its place";
    EXPECT_TRUE(green(X + 14, d5 - 2)) << "D5 a head width right";
    EXPECT_FALSE(green(X - 4, d5 - 4)) << "not under E5";
    EXPECT_TRUE(greenNear(X + 6, e5 + 30)) << "E5's stem up";
    EXPECT_TRUE(greenNear(X + 6, d5 - 30)) << "D5's stem down, in one line with it";
}

// A bar of 4/4, 420 divisions to the quarter (which five, six and seven divide): five 16ths
// in the time of four, six in the time of four, seven in the time of four, a quarter.
QByteArray tuplets()
{
    QByteArray xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\">"
        "<part-name>Flute</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\">"
        "<attributes><divisions>420</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
        "</attributes>";
    for (const int actual : {5, 6, 7}) {
        for (int i = 0; i < actual; ++i)
            xml += "<note><pitch><step>E</step><octave>4</octave></pitch><duration>" +
                   QByteArray::number(420 / actual) +
                   "</duration><type>16th</type><time-modification><actual-notes>" +
                   QByteArray::number(actual) +
                   "</actual-notes><normal-notes>4</normal-notes></time-modification></note>";
    }
    xml += "<note><pitch><step>E</step><octave>4</octave></pitch><duration>420</duration><type>quarter</"
           "type></note>";
    return xml + "</measure></part></score-partwise>";
}

TEST(WrittenVoicesTest, TupletsOtherThanTripletsKeepTheirValueAndNumber)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tuplets.musicxml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tuplets());
    file.close();
    Opened opened;
    const std::vector<CMidiMessage> messages = open(path, opened);
    std::vector<TimedSlot> notes;
    for (const TimedSlot &timed : partSlots(opened, messages, 0))
        if (timed.slot.getSymbolType(0) == SYMBOL_NOTE)
            notes.push_back(timed);
    ASSERT_EQ(notes.size(), 19u);
    const int ppqn = CSmfFile::ppqn();
    const struct
    {
        int first; // the group's first note, of the 19
        int count;
        int tuplet;
    } groups[] = {{0, 5, 5}, {5, 6, 6}, {11, 7, 7}, {18, 1, 0}};
    for (const auto &g : groups) {
        SCOPED_TRACE(g.tuplet);
        for (int i = g.first; i < g.first + g.count; ++i) {
            const CStaveValue &value = notes[i].slot.staveValue(0);
            EXPECT_EQ(notes[i].slot.symbolAt(0).valueBase(), g.tuplet ? 4 : 2);
            EXPECT_EQ(value.value.base, g.tuplet ? 4 : 2);
            EXPECT_EQ(value.value.tuplet, g.tuplet);
            EXPECT_EQ(value.beams, g.tuplet ? 2 : 0) << "a 16th's two beams";
            // The first note reaches the last of its group for the number; the others none.
            const long long last = notes[g.first + g.count - 1].tick;
            EXPECT_EQ(value.tupletTicks, i == g.first && g.tuplet ? last - notes[i].tick : -1) << i;
        }
        EXPECT_EQ(notes[g.first].tick, (g.first == 0 ? 0 : g.first == 5 ? 1 : g.first == 11 ? 2 : 3) * ppqn);
    }
}

TEST_F(WrittenVoicesDrawingTest, AQuintupletIsMarkedFiveAndATripletThree)
{
    if (!ready())
        return;
    // Five E4 16ths beamed, stems up: the beam's top at MIDDLE + 21, the number above its
    // middle. A 5 has the upright on its left that a 3 has not.
    CSlot slot;
    CScoreSymbol head(SYMBOL_NOTE, HAND_RIGHT, 64);
    head.setColour(CScoreLayout::noteColour());
    head.setValue(4, false);
    slot.addSymbol(head);
    const float pxPerTick = 0.75f;
    for (const int tuplet : {5, 3}) {
        SCOPED_TRACE(tuplet);
        CStaveValue value;
        value.set = true;
        value.value = NoteValues::of(tuplet == 5 ? 19 : 16);
        value.value.base = 4;
        value.value.tuplet = tuplet;
        value.stem = 1;
        value.stemSteps = 7;
        value.beams = 2;
        value.nextBeams = 2;
        value.beamTicks = 19;
        value.tupletTicks = 76; // 57 pixels to the group's last stem
        slot.setStaveValue(0, value);
        s_gl->clear();
        CScorePainter painter(nullptr);
        glPushMatrix();
        glTranslatef(X, CScoreLayout::staveCentreY(), 0);
        CScoreSymbol placed = slot.getSymbol(0);
        placed.placeOnStave();
        painter.drawSymbol(placed, 0, placed.getStavePos().getPosYRelative());
        painter.drawNoteValues(slot, pxPerTick);
        glPopMatrix();
        s_gl->finish();
        s_gl->readBack();
        const int midX = X + 28;                     // half of 57 pixels
        const int centre = MIDDLE - 28 + 7 * 7 + 10; // E4, an octave of stem, 10 above
        int number = 0;
        for (int x = midX - 4; x <= midX + 4; ++x)
            for (int y = centre - 6; y <= centre + 6; ++y)
                number += green(x, y) ? 1 : 0;
        EXPECT_GT(number, 4) << "a number over the group";
        bool upright = false;
        for (int y = centre + 1; y <= centre + 3; ++y)
            upright = upright || green(midX - 3, y) || green(midX - 4, y);
        EXPECT_EQ(upright, tuplet == 5);
    }
}

} // namespace
