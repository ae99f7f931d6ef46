// SPDX-License-Identifier: GPL-3.0-or-later
#include "MusicXmlReader.h"

#include "Log.h"
#include "MxlContainer.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <numeric>

namespace {

// Bounds that no real score comes near: past them the file is refused, not read.
constexpr qint64 MAX_XML_BYTES = 64 * 1024 * 1024;
constexpr int MAX_DEPTH = 64; // a score nests about ten levels deep
constexpr int MAX_PARTS = 64;
constexpr int MAX_MEASURES = 100000;
// Repeats multiply the written measures, and one sign may ask for up to 16 times, so what is
// played has a bound of its own. playOrder stops there and layOut refuses the score.
constexpr int MAX_PLAYED_MEASURES = 200000;
// Also caps what expectNotes reserves, whatever the count taken from the raw text says.
constexpr std::size_t MAX_NOTES = 2000000;
constexpr int MAX_DIVISIONS = 1000000;
// The notes hold their ticks in 32 signed bits, so a song may end no later than this. Times inside
// a measure are held to the same bound while still in divisions, which keeps a 64-bit product such
// as value * ppq far from overflow: 2^31 * 30000 is below 2^46.
constexpr std::int64_t MAX_TICKS = 0x7FFFFFFF;
constexpr int MAX_TICKS_PER_QUARTER = 30000; // a Standard MIDI File's division holds 15 bits
// layOut multiplies a coarser grid up until it reaches this: 24 becomes 480, 7 becomes 483.
constexpr int MIN_TICKS_PER_QUARTER = 480;
// In force in each part until its first dynamics mark or its first sound element with dynamics.
constexpr int DEFAULT_VELOCITY = 80;

// A time inside a measure in the divisions that were in force.
struct Position
{
    // value / divisions is the time in quarter notes: 3 at 2 divisions is one and a half quarters.
    std::int64_t value = 0;
    int divisions = 1;
};

// A controller change inside a measure. The reader makes these for controller 64, the damper
// pedal, with 127 for down and 0 for up.
struct RawControl
{
    Position at;
    int controller = 0;
    int value = 0;
};

// Held in quarter notes per minute; layOut turns it into microseconds per quarter, 120 giving
// 500000.
struct RawTempo
{
    Position at;
    double quartersPerMinute = 120;
};

// The two flags tell a signature the file wrote from the defaults in time and key, so that layOut
// passes on only the written ones.
struct RawAttributes
{
    Position at;
    bool hasTime = false, hasKey = false;
    CMxlTimeSignature time;
    CMxlKey key;
};

// One written measure of one part. layOut may place it several times when repeats ask for it, so
// its times count from its own start and not from the start of the song.
struct RawMeasure
{
    QString number;
    Position length; // the furthest any voice reached
    bool forwardRepeat = false;
    bool backwardRepeat = false;
    // The number of plays in all, not of extra ones: 2 is the plain repeat.
    int repeatTimes = 2;
    QList<int> ending; // the passes this measure plays in; empty: every pass
    // Its notes, one after the other in the parser's notes as read.
    std::uint32_t firstNote = 0;
    // Together with firstNote a position in m_notes and not a pointer, so it stays right when
    // m_notes grows and moves.
    std::uint32_t noteCount = 0;
    std::vector<RawControl> controls;
    std::vector<RawTempo> tempos;
    std::vector<RawAttributes> attributes;
};

struct RawPart
{
    std::deque<RawMeasure> measures; // grows without moving what it holds
};

// The signs and jumps of one measure, from the sound elements of any part. A sign marks
// the measure's start; a jump is taken at its end, where the words stand in print.
struct RawJumps
{
    QString segno, coda;      // the signs a jump may go to, by name
    QString dalsegno, tocoda; // the jumps, by the name of the sign they go to
    bool dacapo = false;
    bool fine = false;
    // The times through the measure a jump or the end is taken in (time-only); empty: as
    // the format has it, a da capo or dal segno the first time, a to coda or fine after one.
    QList<int> backTimes, codaTimes, fineTimes;
};

// Gives 0 for C up to 6 for B, in upper or lower case, and -1 for anything but a single such
// letter.
int stepIndex(QStringView step)
{
    static const char steps[] = "CDEFGAB";
    if (step.size() != 1)
        return -1;
    // A character outside Latin-1 turns into 0, and strchr finds 0 at the string's own end. The
    // test of *found keeps that from counting as an eighth step.
    const char *found = std::strchr(steps, step.at(0).toUpper().toLatin1());
    return found && *found ? static_cast<int>(found - steps) : -1;
}

// Semitones above C, indexed by what stepIndex returns: F has index 3 and lies 5 semitones up.
const int STEP_SEMITONES[7] = {0, 2, 4, 5, 7, 9, 11};

// The written note types as fractions of a whole note (denominator).
int typeDenominator(QStringView type)
{
    // A negative number is a multiple of the whole note instead of a fraction: -2, the breve, is
    // two whole notes.
    static const std::pair<const char *, int> types[] = {
        {"maxima", -8}, {"long", -4}, {"breve", -2}, {"whole", 1}, {"half", 2},    {"quarter", 4},
        {"eighth", 8},  {"16th", 16}, {"32nd", 32},  {"64th", 64}, {"128th", 128}, {"256th", 256},
    };
    for (const auto &t : types)
        if (type == QLatin1String(t.first))
            return t.second;
    // No known type: readNote then derives the written value from the duration, and readDirection
    // takes no tempo from the metronome mark.
    return 0;
}

// Dynamics marks as velocities, on the scale the format's own default forte (90) sets.
int dynamicsVelocity(QStringView mark)
{
    static const std::pair<const char *, int> marks[] = {
        {"pppppp", 5}, {"ppppp", 8},  {"pppp", 10},   {"ppp", 23},     {"pp", 36},
        {"p", 49},     {"mp", 62},    {"mf", 75},     {"f", 90},       {"ff", 101},
        {"fff", 114},  {"ffff", 121}, {"fffff", 125}, {"ffffff", 127}, {"sf", 100},
        {"sfz", 100},  {"sffz", 110}, {"fz", 100},    {"rf", 95},      {"rfz", 95},
        {"fp", 90},    {"sfp", 100},  {"pf", 49},     {"sfpp", 100},   {"n", 1},
    };
    for (const auto &m : marks)
        if (mark == QLatin1String(m.first))
            return m.second;
    // No mark in the table has the value 0, so readDirection can tell an unknown name by it and
    // keep the velocity it had.
    return 0;
}

// A number from the file as an int within low..high: the file may write anything, and a
// value out of an int's range may not even be converted.
int clampedInt(double value, int low, int high)
{
    if (!(value >= low)) // NaN too
        return low;
    if (value > high)
        return high;
    // Both limits are whole numbers, so rounding cannot leave the range. 63.5 becomes 64 and 101.6
    // becomes 102.
    return static_cast<int>(std::lround(value));
}

// The lowest result is 1, because in MIDI a note-on with velocity 0 means note-off.
int clampVelocity(double v)
{
    return clampedInt(v, 1, 127);
}

std::int64_t gcd64(std::int64_t a, std::int64_t b)
{
    return std::gcd(a, b);
}

// A note's written value as a fraction, when it fits the note's fields.
void setValue(CMxlNote &note, std::int64_t numerator, std::int64_t denominator)
{
    // The two fields hold 16 bits each. A fraction that does not fit is left out whole, and the
    // note keeps the value it had.
    if (numerator > 0 && numerator <= INT16_MAX && denominator > 0 && denominator <= INT16_MAX) {
        note.valueNumerator = static_cast<std::int16_t>(numerator);
        note.valueDenominator = static_cast<std::int16_t>(denominator);
    }
}

// The note elements in a stretch of the file: "<note" followed by a space, "/" or ">"
// ("<notehead" and "<notations" are others). A few in comments count too.
std::size_t countNotes(const char *begin, const char *end)
{
    std::size_t count = 0;
    const char *p = begin;
    while (end - p > 5) {
        // Searches only where five more bytes follow, so that p[5] lies inside the stretch. A "<"
        // among the last five bytes is not looked at here; the reader in pieces carries those
        // bytes over.
        p = static_cast<const char *>(std::memchr(p, '<', static_cast<std::size_t>(end - p - 5)));
        if (!p)
            break;
        if (std::memcmp(p + 1, "note", 4) == 0) {
            const char next = p[5];
            if (next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r')
                count++;
        }
        // Steps off the "<" just examined, or the next search would find it again.
        p++;
    }
    return count;
}

std::size_t countNotes(const QByteArray &xml)
{
    return countNotes(xml.constData(), xml.constData() + xml.size());
}

// The same for a file read in pieces, left where it was.
std::size_t countNotes(QIODevice &file)
{
    const qint64 at = file.pos();
    constexpr qint64 PIECE = 256 * 1024;
    constexpr int OVERLAP = 5; // a "<note" cut by a piece's end is counted in the next one
    QByteArray buffer(PIECE + OVERLAP, Qt::Uninitialized);
    std::size_t count = 0;
    qint64 kept = 0;
    for (;;) {
        // New bytes go behind the ones kept from the piece before, so a tag cut in two is whole
        // again in the buffer.
        const qint64 got = file.read(buffer.data() + kept, PIECE);
        if (got <= 0)
            break;
        const qint64 filled = kept + got;
        count += countNotes(buffer.constData(), buffer.constData() + filled);
        // These are just the bytes in which the search did not look for a "<", so no note is
        // missed and none is counted twice.
        kept = std::min<qint64>(OVERLAP, filled);
        // memmove and not memcpy, since the two ranges overlap when a read brought only a few
        // bytes.
        std::memmove(buffer.data(), buffer.constData() + filled - kept, static_cast<std::size_t>(kept));
    }
    // The parser streams from the same device afterwards and would otherwise start at the end of
    // the file.
    file.seek(at);
    return count;
}

// Works in two phases. run walks the elements with nextChild and lets the read methods gather
// measures, notes and jumps as written, with times in divisions from the start of their measure.
// Then layOut asks playOrder for the order of the measures and places them on one grid of ticks. A
// fault anywhere is kept in m_error and ends the walk.
class Parser
{
public:
    Parser(const QByteArray &xml, const QString &name, const CMusicXmlReader::Options &options)
        : m_xml(xml), m_name(name), m_options(options)
    {}
    // Read as it streams from the device, so that a large score is never held whole.
    Parser(QIODevice *device, const QString &name, const CMusicXmlReader::Options &options)
        : m_xml(device), m_name(name), m_options(options)
    {}

    bool run(CMxlScore &score, QString &error);
    // Room for about that many notes, so that the notes as read grow at most once.
    void expectNotes(std::size_t count) { m_notes.reserve(std::min(count, MAX_NOTES)); }

private:
    // Keeps the first fault, since later ones may only follow from it, and returns false so that a
    // caller can return the call itself. From then on nextChild returns false too, so the loops
    // over child elements end and the reading unwinds without further checks.
    bool fail(const QString &fault)
    {
        if (m_error.isEmpty())
            m_error = fault;
        return false;
    }
    bool failed() const { return !m_error.isEmpty(); }
    // The current element's text, its child elements skipped, trimmed; valid until the next
    // call. Gathered in one buffer kept from call to call: a score has millions of these.
    QStringView text();
    // Consumes the element as text() does. Text that is no finite number gives 0, and *ok tells
    // that from a written 0.
    double number(bool *ok = nullptr)
    {
        bool good = false;
        const double value = text().toDouble(&good);
        if (ok)
            *ok = good && std::isfinite(value);
        return good && std::isfinite(value) ? value : 0;
    }
    // Passes over an element this reader has no use for, counting its kind once.
    void passOver();
    // Steps into the next child element of the current one; false at its end.
    bool nextChild();

    void readHeaderElement(QStringView name);
    void readPartList();
    void readScorePart(CMxlPart &part);
    void readPart();
    void readMeasure(RawPart &part, int &divisions, Position &at, Position &furthest, int &velocity,
                     QList<int> &ending, int partIndex);
    void readNote(RawMeasure &measure, int divisions, Position &at, Position &furthest, int &velocity,
                  std::int64_t &lastStart, int partIndex);
    void readAttributes(RawMeasure &measure, int &divisions, Position &at, int partIndex);
    void readDirection(RawMeasure &measure, const Position &at, int &velocity, int partIndex);
    void readSound(RawMeasure &measure, const Position &at, int &velocity);
    void readJumps(const QXmlStreamAttributes &attributes);
    void readBarline(RawMeasure &measure, QList<int> &ending, bool &endingEnds);
    bool readDuration(int divisions, std::int64_t &duration);

    bool layOut(CMxlScore &score);
    std::vector<int> playOrder();

    QXmlStreamReader m_xml;
    QString m_name;
    CMusicXmlReader::Options m_options;
    QString m_error;
    // How many elements are open, kept by hand. nextChild raises it for the child it enters and
    // lowers it at the end tag of the element being read; passOver lowers it for the element it
    // consumes. text(), number() and skipCurrentElement consume the end tag without touching it,
    // so after those the caller must lower it.
    int m_depth = 0;
    QHash<QString, int> m_passedOver;
    QString m_text; // what text() gathers
    CMxlScore m_score;
    // m_parts, m_transpose and m_score.parts grow together in readPartList, so one index means the
    // same part in all three.
    std::vector<RawPart> m_parts;
    std::map<int, RawJumps> m_jumps; // by the measure's index in its part
    int m_measureIndex = 0;          // of the measure being read
    std::vector<int> m_transpose;    // per part, semitones from written to sounding
    QHash<QString, int> m_partIndex;
    QString m_workTitle, m_movementTitle;
    // Becomes -1 when no common grid within MAX_TICKS_PER_QUARTER exists, and stays so for the
    // rest of the file.
    std::int64_t m_lcm = 1; // of every divisions value met
    std::size_t m_noteCount = 0;
    // Every note as read, measure after measure, its tick and duration still in the
    // divisions of its measure, which its sound length holds until the layout. One block,
    // sized by a count of the file's note elements, which the layout turns in place into
    // the score's notes when the measures play once each.
    std::vector<CMxlNote> m_notes;
};

// Made for loops. Each child must have been consumed up to its end tag before the next call, or
// that tag would be taken for the end of the parent. Text between the children is skipped. After a
// fault and at the end of the file the answer is false, so a loop cannot hang.
bool Parser::nextChild()
{
    if (failed())
        return false;
    while (!m_xml.atEnd()) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++m_depth > MAX_DEPTH)
                return fail(QString("elements are nested more than %1 levels deep").arg(MAX_DEPTH));
            return true;
        }
        if (token == QXmlStreamReader::EndElement) {
            --m_depth;
            return false;
        }
    }
    return false;
}

// Reads up to the element's own end tag. level counts the children open inside it, and only text
// at level 0 is kept: "a<b>c</b>d" gives "ad". An end tag met at level 0 is the element's own and
// ends the loop.
QStringView Parser::text()
{
    m_text.resize(0); // keeps its room
    int level = 0;
    while (!m_xml.atEnd()) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
            if (level == 0)
                m_text.append(m_xml.text());
        } else if (token == QXmlStreamReader::StartElement) {
            level++;
        } else if (token == QXmlStreamReader::EndElement) {
            if (level-- == 0)
                break;
        }
    }
    return QStringView(m_text).trimmed();
}

// Lowers m_depth itself, so the caller must not do it again. That is why loops with a shared
// --m_depth at their foot continue right after calling this.
void Parser::passOver()
{
    // Counted first, because name() speaks of the token the reader stands on and the loop below
    // moves it on.
    m_passedOver[m_xml.name().toString()]++;
    // Counted by hand rather than skipCurrentElement, so that depth stays bounded here too.
    int level = 1;
    while (level > 0 && !m_xml.atEnd() && !failed()) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            level++;
            if (m_depth + level > MAX_DEPTH)
                fail(QString("elements are nested more than %1 levels deep").arg(MAX_DEPTH));
        } else if (token == QXmlStreamReader::EndElement) {
            level--;
        }
    }
    --m_depth;
}

// Clears the caller's score first, gathers everything in m_score and moves it out at the very end,
// so a failed read leaves the caller an empty score. The members are not reset, so a Parser is
// good for one run.
bool Parser::run(CMxlScore &score, QString &error)
{
    score.clear();
    bool rootSeen = false;
    while (!m_xml.atEnd() && !failed()) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            // Entities are where the expansion attacks live; no score needs one.
            if (!m_xml.entityDeclarations().isEmpty())
                fail("the file declares entities, which a score never needs");
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++m_depth;
        rootSeen = true;
        const QStringView root = m_xml.name();
        if (root == QLatin1String("score-timewise")) {
            fail("it is a timewise score; save it from the notation program as a partwise MusicXML score");
            break;
        }
        if (root != QLatin1String("score-partwise")) {
            fail(QString("it is not a MusicXML score (its root element is <%1>)").arg(root.toString()));
            break;
        }
        // The part list has to come before the parts, because readPart looks each part's id up in
        // what readPartList stored.
        while (nextChild()) {
            const QStringView name = m_xml.name();
            if (name == QLatin1String("part-list"))
                readPartList();
            else if (name == QLatin1String("part"))
                readPart();
            else
                readHeaderElement(name);
        }
        // One root element is all there is to read; what follows its end tag is not looked at.
        break;
    }
    // A fault of the XML itself explains any other that followed from it.
    if (m_xml.hasError() && rootSeen) {
        // fail keeps the first fault, so an earlier one has to go to let this one in. A file cut
        // off right after a <duration> tag would otherwise be reported as having a bad duration.
        m_error.clear();
        fail(QString("it is not well-formed XML (line %1: %2)")
                 .arg(m_xml.lineNumber())
                 .arg(m_xml.errorString()));
    }
    if (!failed() && !rootSeen)
        fail("it is not well-formed XML: no element in it");
    if (!failed() && m_parts.empty())
        fail("it has no parts");
    // Every listed part needs measures; above all the first, from which playOrder takes the
    // repeats and layOut the measure numbers.
    if (!failed())
        for (std::size_t i = 0; i < m_parts.size(); i++)
            if (m_parts[i].measures.empty())
                fail(QString("part \"%1\" has no measures").arg(m_score.parts[i].name));
    // The result need not be looked at, as a failure is in m_error, which is checked next.
    if (!failed())
        layOut(m_score);
    if (failed()) {
        error = QString("Cannot open \"%1\": %2").arg(m_name, m_error);
        return false;
    }
    // One line for each kind of element with its count, so that a large score does not flood the
    // log.
    for (auto it = m_passedOver.constBegin(); it != m_passedOver.constEnd(); ++it)
        logWarn("MusicXML: passed over <%s> (%d times)", qPrintable(it.key()), it.value());
    score = std::move(m_score);
    return true;
}

// Takes the titles and the composer; the two titles wait in members until layOut joins them. Any
// other header element goes through passOver and so appears in the log.
void Parser::readHeaderElement(QStringView name)
{
    if (name == QLatin1String("movement-title")) {
        m_movementTitle = text().toString();
        --m_depth;
        return;
    }
    if (name != QLatin1String("work") && name != QLatin1String("identification")) {
        passOver();
        return;
    }
    // Settled before nextChild moves the reader on, because name is a view of the element the
    // reader stands on.
    const bool work = name == QLatin1String("work");
    while (nextChild()) {
        const QStringView child = m_xml.name();
        if (work && child == QLatin1String("work-title")) {
            m_workTitle = text().toString();
            --m_depth;
        } else if (!work && child == QLatin1String("creator")) {
            // Copied before text() reads on, for the same reason.
            const QString type = m_xml.attributes().value("type").toString();
            const QString who = text().toString();
            --m_depth;
            // The first composer stays. A creator without a type counts as a composer, one with
            // another type does not.
            if ((type == QLatin1String("composer") || type.isEmpty()) && m_score.composer.isEmpty())
                m_score.composer = who;
        } else {
            passOver();
        }
    }
}

void Parser::readPartList()
{
    while (nextChild()) {
        if (m_xml.name() != QLatin1String("score-part")) {
            passOver();
            continue;
        }
        if (static_cast<int>(m_score.parts.size()) >= MAX_PARTS) {
            fail(QString("it has more than %1 parts").arg(MAX_PARTS));
            return;
        }
        CMxlPart part;
        part.id = m_xml.attributes().value("id").toString();
        readScorePart(part);
        // Parts are found by id from here on. An id given twice leads to its last entry.
        m_partIndex.insert(part.id, static_cast<int>(m_score.parts.size()));
        m_score.parts.push_back(part);
        m_parts.emplace_back();
        m_transpose.push_back(0);
    }
}

// The first midi-instrument alone sets channel, program, volume and pan; a further one is passed
// over. The part keeps the defaults of CMxlPart for what the file leaves out.
void Parser::readScorePart(CMxlPart &part)
{
    bool instrumentSeen = false;
    while (nextChild()) {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("part-name")) {
            part.name = text().toString();
            --m_depth;
        } else if (name == QLatin1String("midi-instrument") && !instrumentSeen) {
            instrumentSeen = true;
            while (nextChild()) {
                const QStringView child = m_xml.name();
                bool ok = false;
                if (child == QLatin1String("midi-channel")) {
                    // The limits reach one past each end of 1..16 on purpose: a bad number stays
                    // outside and is ignored, where clamping to 1..16 would turn 99 into channel
                    // 16. The file counts from 1, the part from 0.
                    const int channel = clampedInt(number(&ok), 0, 17);
                    if (ok && channel >= 1 && channel <= 16)
                        part.midiChannel = channel - 1;
                    // Channel 10 in the file, 9 here, is the percussion channel of General MIDI.
                    part.percussion = part.midiChannel == 9;
                } else if (child == QLatin1String("midi-program")) {
                    // The same device as for the channel: 0 and 129 stand for anything out of
                    // range, and program 1 in the file becomes 0.
                    const int program = clampedInt(number(&ok), 0, 129);
                    if (ok && program >= 1 && program <= 128)
                        part.program = program - 1;
                } else if (child == QLatin1String("midi-unpitched")) {
                    number(&ok);
                    part.percussion = true;
                } else if (child == QLatin1String("volume")) {
                    // A percentage brought to 0..127: 80 gives 101.6, rounded to 102.
                    const double v = number(&ok);
                    if (ok)
                        part.volume = clampedInt(v * 127 / 100, 0, 127);
                } else if (child == QLatin1String("pan")) {
                    // Degrees from -90 (left) to 90 (right) brought to 0..127: -90 gives 0, 0
                    // gives 64 and 90 gives 127.
                    const double v = number(&ok);
                    if (ok)
                        part.pan = clampedInt((v + 90) * 127 / 180, 0, 127);
                } else {
                    passOver();
                    continue;
                }
                --m_depth;
            }
        } else {
            passOver();
        }
    }
    // Lets run name the part in its message about missing measures.
    if (part.name.isEmpty())
        part.name = part.id;
}

// divisions, velocity and ending live here and go to readMeasure by reference, because each stays
// in force across barlines until the part changes it. A second part element with the same id adds
// its measures after those of the first.
void Parser::readPart()
{
    const QString id = m_xml.attributes().value("id").toString();
    const auto found = m_partIndex.constFind(id);
    if (found == m_partIndex.constEnd()) {
        logWarn("MusicXML: part \"%s\" is not in the part list, passed over", qPrintable(id));
        passOver();
        return;
    }
    RawPart &part = m_parts[static_cast<std::size_t>(found.value())];
    // One division to a quarter until the part's first attributes say otherwise.
    int divisions = 1;
    int velocity = DEFAULT_VELOCITY;
    QList<int> ending;
    while (nextChild()) {
        if (m_xml.name() != QLatin1String("measure")) {
            passOver();
            continue;
        }
        if (static_cast<int>(part.measures.size()) >= MAX_MEASURES) {
            fail(QString("it has more than %1 measures").arg(MAX_MEASURES));
            return;
        }
        // Every measure counts its time from 0 again, in the divisions the measure before left
        // behind.
        Position at{0, divisions}, furthest{0, divisions};
        readMeasure(part, divisions, at, furthest, velocity, ending, found.value());
    }
}

// Brings a position into other divisions; exact whenever the new divisions are a multiple.
Position convert(const Position &p, int divisions)
{
    if (p.divisions == divisions)
        return p;
    // Multiplied before dividing, to lose as little as possible: 3 at 2 divisions becomes 36 at
    // 24. Toward fewer divisions the fraction is cut off, 3 at 2 becoming 1 at 1.
    return {p.value * divisions / p.divisions, divisions};
}

// Compares the two times without dividing, by cross-multiplying: 3 at 2 divisions is later than 5
// at 4, since 12 > 10. Equal times are not later.
bool later(const Position &a, const Position &b)
{
    return a.value * b.divisions > b.value * a.divisions;
}

// Reads a measure with a running clock. at is where the next note starts: notes and forward move
// it on, backup moves it back so that another voice can be written from an earlier time. furthest
// is the latest time any voice reached and becomes the measure's length.
void Parser::readMeasure(RawPart &part, int &divisions, Position &at, Position &furthest, int &velocity,
                         QList<int> &ending, int partIndex)
{
    part.measures.emplace_back();
    RawMeasure &measure = part.measures.back();
    m_measureIndex = static_cast<int>(part.measures.size()) - 1;
    measure.number = m_xml.attributes().value("number").toString();
    // An ending that began in an earlier measure and has not stopped covers this one too.
    measure.ending = ending;
    // A measure is read to its end before another begins, so its notes lie together in m_notes
    // from here on.
    measure.firstNote = static_cast<std::uint32_t>(m_notes.size());
    bool endingEnds = false;
    // Where the last note outside a chord began, for the chord notes that may follow it.
    std::int64_t lastStart = 0;
    while (nextChild()) {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("note")) {
            readNote(measure, divisions, at, furthest, velocity, lastStart, partIndex);
        } else if (name == QLatin1String("backup") || name == QLatin1String("forward")) {
            const bool back = name == QLatin1String("backup");
            std::int64_t duration = 0;
            while (nextChild()) {
                if (m_xml.name() == QLatin1String("duration")) {
                    readDuration(divisions, duration);
                    --m_depth;
                } else {
                    passOver();
                }
            }
            at.value += back ? -duration : duration;
            if (at.value > MAX_TICKS)
                fail("a measure is longer than a song can be");
            if (at.value < 0)
                at.value = 0; // a backup past the measure's start means its start
            // A forward counts into the length even when no note comes after it.
            if (later(at, furthest))
                furthest = at;
        } else if (name == QLatin1String("attributes")) {
            const int before = divisions;
            readAttributes(measure, divisions, at, partIndex);
            // The clock changes over at once, because the notes to come add durations in the new
            // divisions to it. At 6 of 4 divisions it becomes 12 of 8.
            if (divisions != before) {
                at = convert(at, divisions);
                furthest = convert(furthest, divisions);
            }
        } else if (name == QLatin1String("direction")) {
            readDirection(measure, at, velocity, partIndex);
        } else if (name == QLatin1String("sound")) {
            readSound(measure, at, velocity);
        } else if (name == QLatin1String("barline")) {
            readBarline(measure, ending, endingEnds);
        } else {
            passOver();
        }
    }
    // An ending that starts here plays in this measure; one that stops here ends after it.
    if (measure.ending.isEmpty() && !ending.isEmpty())
        measure.ending = ending;
    if (endingEnds)
        ending.clear();
    measure.length = furthest;
}

// A missing, negative or oversized duration refuses the whole file instead of being bent into
// range, because all that follows in the measure would stand at the wrong time. Zero is accepted.
bool Parser::readDuration(int divisions, std::int64_t &duration)
{
    bool ok = false;
    const double value = number(&ok);
    if (!ok || value < 0 || value > static_cast<double>(MAX_TICKS)) {
        fail(QString("line %1 has a duration that is no number of divisions").arg(m_xml.lineNumber()));
        return false;
    }
    // Positions are whole numbers, so a fraction of a division is rounded: 2.5 becomes 3.
    duration = std::llround(value);
    (void)divisions;
    return true;
}

// The children first fill local values and fields of the note. Start, pitch and written value are
// worked out after the last child, since each depends on several of them. The finished note goes
// to the end of m_notes and the measure counts it.
void Parser::readNote(RawMeasure &measure, int divisions, Position &at, Position &furthest, int &velocity,
                      std::int64_t &lastStart, int partIndex)
{
    if (++m_noteCount > MAX_NOTES) {
        fail(QString("it has more than %1 notes").arg(MAX_NOTES));
        return;
    }
    CMxlNote note;
    bool soundTieStart = false, soundTieStop = false;
    note.part = partIndex;
    note.velocity = velocity;
    const QStringView dynamics = m_xml.attributes().value("dynamics");
    if (!dynamics.isEmpty()) {
        bool ok = false;
        // A percentage of the default forte, velocity 90: 100 gives 90 and 50 gives 45. It
        // replaces the running velocity for this note alone.
        const double percent = dynamics.toDouble(&ok);
        if (ok && std::isfinite(percent))
            note.velocity = clampVelocity(percent * 90 / 100);
    }
    std::int64_t duration = 0;
    int dots = 0, typeDen = 0, actual = 1, normal = 1;
    bool cue = false, unpitched = false;
    while (nextChild()) {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("pitch") || name == QLatin1String("unpitched")) {
            unpitched = name == QLatin1String("unpitched");
            // An unpitched note tells only its place on the staff. That place is read as step and
            // octave and gives midiNote in the same way as a pitch, but without transposition.
            const QLatin1String stepName(unpitched ? "display-step" : "step");
            const QLatin1String octaveName(unpitched ? "display-octave" : "octave");
            while (nextChild()) {
                const QStringView child = m_xml.name();
                if (child == stepName) {
                    // An unknown step counts as C, since the step is used as an index below and -1
                    // would lie outside the table.
                    note.step = std::max(0, stepIndex(text()));
                } else if (child == octaveName) {
                    // Cut off and not rounded: 4.9 stays in octave 4.
                    note.octave = clampedInt(std::trunc(number()), 0, 9);
                } else if (child == QLatin1String("alter")) {
                    // Rounded to whole semitones, a quarter-tone sharp of 0.5 becoming 1.
                    note.alter = clampedInt(number(), -3, 3);
                } else {
                    passOver();
                    continue;
                }
                --m_depth;
            }
        } else if (name == QLatin1String("rest")) {
            note.rest = true;
            m_xml.skipCurrentElement();
            --m_depth;
        } else if (name == QLatin1String("chord") || name == QLatin1String("grace") ||
                   name == QLatin1String("cue") || name == QLatin1String("dot")) {
            // At most four dots count, which keeps the shifts in the written value small: the
            // largest factor is 31 / 16.
            if (name == QLatin1String("chord"))
                note.chord = true;
            else if (name == QLatin1String("grace"))
                note.grace = true;
            else if (name == QLatin1String("cue"))
                cue = true;
            else
                dots = std::min(dots + 1, 4);
            m_xml.skipCurrentElement();
            --m_depth;
        } else if (name == QLatin1String("duration")) {
            readDuration(divisions, duration);
            --m_depth;
        } else if (name == QLatin1String("tie")) {
            const QStringView type = m_xml.attributes().value("type");
            if (type == QLatin1String("start"))
                soundTieStart = true;
            else if (type == QLatin1String("stop"))
                soundTieStop = true;
            m_xml.skipCurrentElement();
            --m_depth;
        } else if (name == QLatin1String("voice")) {
            note.voice = clampedInt(std::trunc(number()), 1, 64);
            --m_depth;
        } else if (name == QLatin1String("staff")) {
            note.staff = clampedInt(std::trunc(number()), 1, 16);
            --m_depth;
        } else if (name == QLatin1String("type")) {
            typeDen = typeDenominator(text());
            --m_depth;
        } else if (name == QLatin1String("time-modification")) {
            // For three notes in the time of two, actual becomes 3 and normal 2.
            while (nextChild()) {
                const QStringView child = m_xml.name();
                if (child == QLatin1String("actual-notes"))
                    actual = clampedInt(std::trunc(number()), 1, 64);
                else if (child == QLatin1String("normal-notes"))
                    normal = clampedInt(std::trunc(number()), 1, 64);
                else {
                    passOver();
                    continue;
                }
                --m_depth;
            }
        } else if (name == QLatin1String("notations")) {
            while (nextChild()) {
                const QStringView child = m_xml.name();
                if (child == QLatin1String("tied")) {
                    const QStringView type = m_xml.attributes().value("type");
                    // The flags do not exclude each other: a note in the middle of a chain of ties
                    // has one tied element of each kind and ends up with both.
                    if (type == QLatin1String("start"))
                        note.tieStart = true;
                    else if (type == QLatin1String("stop"))
                        note.tieStop = true;
                    m_xml.skipCurrentElement();
                    --m_depth;
                } else if (child == QLatin1String("technical")) {
                    while (nextChild()) {
                        if (m_xml.name() == QLatin1String("fingering")) {
                            const QStringView finger = text();
                            --m_depth;
                            // The first usable fingering stays, and of a longer text the first
                            // character counts: "2-3" gives 2. The value 0 stands for none.
                            if (note.fingering == 0 && !finger.isEmpty() && finger.at(0) >= '1' &&
                                finger.at(0) <= '5')
                                note.fingering = finger.at(0).digitValue();
                        } else {
                            passOver();
                        }
                    }
                } else {
                    passOver();
                }
            }
        } else if (name == QLatin1String("beam")) {
            // The first beam joins the notes of a group; the others say where a group's
            // further beams break.
            const QStringView number = m_xml.attributes().value("number");
            // A beam without a number is the first one. Both values are worked out before text()
            // moves the reader off the beam element.
            const bool first = number.isEmpty() || number == QLatin1String("1");
            const int level = first ? 1 : number.toInt();
            const QStringView kind = text();
            --m_depth;
            // Level 2 has bit 0, level 3 bit 1, up to level 7 with bit 5. BEAM_LEVELS_GIVEN is set
            // for an end or a hook as well, so that "no further beam goes on here" can be told
            // from "the file says nothing about further beams".
            if (level >= 2 && level <= 7) {
                note.beamLinks |= CMxlNote::BEAM_LEVELS_GIVEN;
                if (kind == QLatin1String("begin") || kind == QLatin1String("continue"))
                    note.beamLinks |= static_cast<std::uint8_t>(1u << (level - 2));
            }
            if (first && kind == QLatin1String("begin"))
                note.beam = CMxlNote::BEAM_BEGIN;
            else if (first && kind == QLatin1String("continue"))
                note.beam = CMxlNote::BEAM_CONTINUE;
            else if (first && kind == QLatin1String("end"))
                note.beam = CMxlNote::BEAM_END;
        } else if (name == QLatin1String("instrument") || name == QLatin1String("notehead") ||
                   name == QLatin1String("stem") || name == QLatin1String("accidental") ||
                   name == QLatin1String("lyric")) {
            // Drawn from the notes' own values by the score; known, and not needed here.
            m_xml.skipCurrentElement();
            --m_depth;
        } else {
            passOver();
        }
    }
    if (failed() || cue)
        return;
    // Written ties and sounding ones both join the notes' sound.
    note.tieStart = note.tieStart || soundTieStart;
    note.tieStop = note.tieStop || soundTieStop;

    // A grace note takes none of the measure's time, so the clock stays where it is. layOut gives
    // it a short sound later.
    if (note.grace)
        duration = 0;
    Position start = at;
    // A chord note starts together with the note before it. The clock already stands at that
    // note's end and must not move a second time.
    if (note.chord) {
        start = {lastStart, divisions};
    } else {
        lastStart = at.value;
        at.value += duration;
        if (at.value > MAX_TICKS)
            fail("a measure is longer than a song can be");
    }
    // Kept with each note because divisions may change in the middle of a measure, so no single
    // value would do for all its notes.
    note.soundLength = divisions;
    note.tick = static_cast<std::int32_t>(start.value);
    note.duration = static_cast<std::int32_t>(duration);
    if (!note.rest) {
        // The written pitch plus the transposition is what sounds: C4 is (4 + 1) * 12 + 0 = 60,
        // and in a part transposed by -2 it sounds as 58. step, octave and alter stay as written.
        const int transpose = unpitched ? 0 : m_transpose[static_cast<std::size_t>(partIndex)];
        const int midi = (note.octave + 1) * 12 + STEP_SEMITONES[note.step] + note.alter + transpose;
        note.midiNote = std::clamp(midi, 0, 127);
        if (unpitched)
            note.alter = 0;
    }
    // Done for chord notes too, which may last longer than the note that moved the clock.
    Position end{start.value + duration, divisions};
    if (later(end, furthest))
        furthest = end;

    // The written value: from the type, else from the duration as a share of a whole.
    if (typeDen != 0) {
        // A dotted quarter: 1/4 times 3/2 is 3/8. A breve has typeDen -2 and starts as 2/1.
        std::int64_t num = typeDen < 0 ? -typeDen : 1, den = typeDen < 0 ? 1 : typeDen;
        // Each dot adds half of what came before: value x (2^(d+1) - 1) / 2^d.
        num *= (std::int64_t(1) << (dots + 1)) - 1;
        den *= std::int64_t(1) << dots;
        // A triplet eighth: 1 * 2 over 8 * 3 is 2/24, reduced to 1/12 of a whole note.
        num *= normal;
        den *= actual;
        // Both numbers are positive here, so g is at least 1. Reducing also helps the fraction fit
        // setValue's 16 bits.
        const std::int64_t g = gcd64(num, den);
        setValue(note, num / g, den / g);
        if (actual != normal)
            note.tuplet = static_cast<std::uint8_t>(actual);
    } else if (duration > 0) {
        // A whole note has 4 * divisions units: a duration of 3 at 2 divisions is 3/8, a dotted
        // quarter.
        const std::int64_t num = duration, den = std::int64_t(divisions) * 4;
        const std::int64_t g = gcd64(num, den);
        setValue(note, num / g, den / g);
    }
    m_notes.push_back(note);
    measure.noteCount++;
}

// Each child takes effect in its own place: divisions goes back through the reference for the
// notes to come, staves and transposition go to the part, and key and time are kept in the measure
// with their position.
void Parser::readAttributes(RawMeasure &measure, int &divisions, Position &at, int partIndex)
{
    RawAttributes attributes;
    while (nextChild()) {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("divisions")) {
            bool ok = false;
            const double value = number(&ok);
            --m_depth;
            // Times are divided by this number later, so it must not be 0, and a common grid can
            // only be built from whole numbers.
            if (!ok || value < 1 || value > MAX_DIVISIONS || value != std::floor(value)) {
                fail(QString("line %1 gives %2 divisions to a quarter note")
                         .arg(m_xml.lineNumber())
                         .arg(value));
                return;
            }
            divisions = static_cast<int>(value);
            if (m_lcm > 0) {
                // The smallest grid on which all divisions met so far fall on whole ticks: 4 and 6
                // give 12.
                const std::int64_t lcm = std::lcm(m_lcm, static_cast<std::int64_t>(divisions));
                // No common grid: times are rounded to the finest one allowed.
                m_lcm = lcm <= MAX_TICKS_PER_QUARTER ? lcm : -1;
            }
        } else if (name == QLatin1String("key")) {
            while (nextChild()) {
                const QStringView child = m_xml.name();
                if (child == QLatin1String("fifths")) {
                    // Sharps count up and flats down: -3 is three flats.
                    attributes.key.fifths = clampedInt(std::trunc(number()), -7, 7);
                    attributes.hasKey = true;
                } else if (child == QLatin1String("mode")) {
                    const QStringView mode = text();
                    // Aeolian is the natural minor scale. The other modes are kept as major, with
                    // the key signature the file gives.
                    attributes.key.minor = mode == QLatin1String("minor") || mode == QLatin1String("aeolian");
                } else {
                    passOver();
                    continue;
                }
                --m_depth;
            }
        } else if (name == QLatin1String("time")) {
            int beats = 0, beatType = 0;
            while (nextChild()) {
                const QStringView child = m_xml.name();
                if (child == QLatin1String("beats")) {
                    // "3+2" adds up to five beats.
                    const QList<QStringView> terms = text().split(QLatin1Char('+'));
                    // Each term and the running sum are bounded, so no row of numbers can
                    // overflow. A text that is no number adds 0.
                    for (const QStringView term : terms)
                        beats = std::min(beats + std::clamp(term.trimmed().toInt(), 0, 64), 1000);
                } else if (child == QLatin1String("beat-type")) {
                    beatType = text().toInt();
                } else {
                    passOver();
                    continue;
                }
                --m_depth;
            }
            // x & (x - 1) clears the lowest set bit and so is 0 just for a power of two: 8 & 7 is
            // 0, 6 & 5 is 4. Any other signature is ignored, and the one before stays in force.
            const bool powerOfTwo = beatType > 0 && beatType <= 64 && (beatType & (beatType - 1)) == 0;
            if (beats > 0 && beats <= 64 && powerOfTwo) {
                attributes.time.beats = beats;
                attributes.time.beatType = beatType;
                attributes.hasTime = true;
            }
        } else if (name == QLatin1String("staves")) {
            const int staves = clampedInt(std::trunc(number()), 1, 16);
            --m_depth;
            m_score.parts[static_cast<std::size_t>(partIndex)].staves = staves;
        } else if (name == QLatin1String("transpose")) {
            // A transposing part is written away from what it sounds.
            int chromatic = 0, octaves = 0;
            while (nextChild()) {
                const QStringView child = m_xml.name();
                if (child == QLatin1String("chromatic"))
                    chromatic = clampedInt(number(), -24, 24);
                else if (child == QLatin1String("octave-change"))
                    octaves = clampedInt(std::trunc(number()), -3, 3);
                else {
                    passOver();
                    continue;
                }
                --m_depth;
            }
            // Holds from here on, since readNote looks it up for each note: chromatic -2 with
            // octave-change -1 gives -14.
            m_transpose[static_cast<std::size_t>(partIndex)] = chromatic + 12 * octaves;
        } else if (name == QLatin1String("clef") || name == QLatin1String("staff-details") ||
                   name == QLatin1String("measure-style")) {
            // The score draws its own two clefs.
            m_xml.skipCurrentElement();
            --m_depth;
        } else {
            passOver();
        }
    }
    // at still counts in the divisions from before this element. The position carries them along,
    // so layOut converts it rightly.
    attributes.at = at;
    if (attributes.hasKey || attributes.hasTime)
        measure.attributes.push_back(attributes);
}

// "1, 3": the times through; nothing when the text names none.
QList<int> timesThrough(QStringView text)
{
    // Repeated numbers and those outside 1..16 are left out: "2, 2, x" gives just 2.
    QList<int> times;
    for (const QStringView n : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int time = n.trimmed().toInt(&ok);
        if (ok && time >= 1 && time <= 16 && !times.contains(time))
            times.append(time);
    }
    return times;
}

// Files what one sound element says about jumps under the measure being read. The elements of one
// measure, in whichever part, share one RawJumps, where a later name replaces an earlier one.
void Parser::readJumps(const QXmlStreamAttributes &attributes)
{
    const QStringView segno = attributes.value("segno"), coda = attributes.value("coda");
    const QStringView dalsegno = attributes.value("dalsegno"), tocoda = attributes.value("tocoda");
    const bool dacapo = attributes.value("dacapo") == QLatin1String("yes");
    const QStringView fine = attributes.value("fine");
    // Any text but "no" marks the end, as the attribute need not be a plain "yes".
    const bool isFine = !fine.isEmpty() && fine != QLatin1String("no");
    // Leaves before the [] below, which would make an entry for a measure without any jump.
    if (segno.isEmpty() && coda.isEmpty() && dalsegno.isEmpty() && tocoda.isEmpty() && !dacapo && !isFine)
        return;
    RawJumps &jumps = m_jumps[m_measureIndex];
    const QList<int> times = timesThrough(attributes.value("time-only"));
    if (!segno.isEmpty())
        jumps.segno = segno.toString();
    if (!coda.isEmpty())
        jumps.coda = coda.toString();
    if (!dalsegno.isEmpty() || dacapo) {
        if (!dalsegno.isEmpty())
            jumps.dalsegno = dalsegno.toString();
        // When one element names both, the dal segno goes before the da capo.
        jumps.dacapo = jumps.dacapo || (dacapo && dalsegno.isEmpty());
        jumps.backTimes = times;
    }
    if (!tocoda.isEmpty()) {
        jumps.tocoda = tocoda.toString();
        jumps.codaTimes = times;
    }
    if (isFine) {
        jumps.fine = true;
        jumps.fineTimes = times;
    }
}

// Its tempo and pedal are kept in the measure at the position given, while its dynamics change the
// running velocity for the part's notes to come.
void Parser::readSound(RawMeasure &measure, const Position &at, int &velocity)
{
    const QXmlStreamAttributes attributes = m_xml.attributes();
    bool ok = false;
    const double tempo = attributes.value("tempo").toDouble(&ok);
    if (ok && std::isfinite(tempo) && tempo > 0)
        measure.tempos.push_back({at, std::clamp(tempo, 4.0, 1000.0)});
    const double dynamics = attributes.value("dynamics").toDouble(&ok);
    if (ok && std::isfinite(dynamics) && dynamics >= 0)
        velocity = clampVelocity(dynamics * 90 / 100);
    const QStringView damper = attributes.value("damper-pedal");
    if (damper == QLatin1String("yes") || damper == QLatin1String("no"))
        measure.controls.push_back({at, 64, damper == QLatin1String("yes") ? 127 : 0});
    readJumps(attributes);
    m_xml.skipCurrentElement();
    --m_depth;
}

// Reads the dynamics, pedal and metronome marks of one direction. The metronome is kept back until
// all children are read, since a sound element after it may give the tempo to be played.
void Parser::readDirection(RawMeasure &measure, const Position &at, int &velocity, int partIndex)
{
    (void)partIndex;
    Position when = at;
    double metronome = 0;
    bool soundTempo = false;
    // Lets the end of the method see whether a sound element inside has added a tempo.
    const std::size_t temposBefore = measure.tempos.size();
    while (nextChild()) {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("direction-type")) {
            while (nextChild()) {
                const QStringView child = m_xml.name();
                if (child == QLatin1String("dynamics")) {
                    while (nextChild()) {
                        // The mark is the child's own name, as in <mf/>. An unknown one gives 0
                        // and leaves the velocity alone.
                        const int v = dynamicsVelocity(m_xml.name());
                        if (v > 0)
                            velocity = v;
                        m_xml.skipCurrentElement();
                        --m_depth;
                    }
                } else if (child == QLatin1String("pedal")) {
                    const QStringView type = m_xml.attributes().value("type");
                    if (type == QLatin1String("start") || type == QLatin1String("resume")) {
                        measure.controls.push_back({when, 64, 127});
                    } else if (type == QLatin1String("stop") || type == QLatin1String("discontinue")) {
                        measure.controls.push_back({when, 64, 0});
                    } else if (type == QLatin1String("change")) {
                        // Up and then down at the same tick. layOut sorts the controls with a
                        // stable sort, which keeps this order; the other way round the pedal would
                        // stay up.
                        measure.controls.push_back({when, 64, 0});
                        measure.controls.push_back({when, 64, 127});
                    }
                    m_xml.skipCurrentElement();
                    --m_depth;
                } else if (child == QLatin1String("metronome")) {
                    double unit = 0;
                    while (nextChild()) {
                        const QStringView part = m_xml.name();
                        if (part == QLatin1String("beat-unit")) {
                            const int den = typeDenominator(text());
                            // The beat's length in quarter notes: a half gives 2, an eighth 0.5, a
                            // breve 8. An unknown unit gives 0 and so sets no tempo.
                            unit = den > 0 ? 4.0 / den : den < 0 ? -4.0 * den : 0;
                            --m_depth;
                        } else if (part == QLatin1String("beat-unit-dot")) {
                            // A dotted quarter is 1.5 quarters, so 60 of them a minute make 90
                            // quarters a minute.
                            unit *= 1.5;
                            m_xml.skipCurrentElement();
                            --m_depth;
                        } else if (part == QLatin1String("per-minute")) {
                            bool ok = false;
                            // The beat unit must have been read by now, as its length goes into
                            // the product. A text such as "c. 120" is no number and sets no tempo.
                            const double perMinute = text().toDouble(&ok);
                            --m_depth;
                            if (ok && std::isfinite(perMinute) && perMinute > 0)
                                metronome = perMinute * unit;
                        } else {
                            passOver();
                        }
                    }
                } else if (child == QLatin1String("words") || child == QLatin1String("wedge") ||
                           child == QLatin1String("rehearsal") || child == QLatin1String("dashes") ||
                           child == QLatin1String("bracket") || child == QLatin1String("octave-shift")) {
                    m_xml.skipCurrentElement();
                    --m_depth;
                } else {
                    passOver();
                }
            }
        } else if (name == QLatin1String("offset")) {
            bool ok = false;
            const double offset = number(&ok);
            --m_depth;
            // Only a sounding offset moves the direction's time.
            if (ok && m_xml.attributes().value("sound") == QLatin1String("yes"))
                when.value =
                    std::max<std::int64_t>(0, when.value + clampedInt(offset, -static_cast<int>(MAX_TICKS),
                                                                      static_cast<int>(MAX_TICKS)));
        } else if (name == QLatin1String("sound")) {
            // Looked up first, because readSound consumes the element and its attributes with it.
            soundTempo = soundTempo || !m_xml.attributes().value("tempo").isEmpty();
            readSound(measure, when, velocity);
        } else if (name == QLatin1String("staff") || name == QLatin1String("voice")) {
            m_xml.skipCurrentElement();
            --m_depth;
        } else {
            passOver();
        }
    }
    // A metronome mark sets the tempo when no sound element says otherwise.
    if (!soundTempo && metronome > 0 && measure.tempos.size() == temposBefore)
        measure.tempos.push_back({when, std::clamp(metronome, 4.0, 1000.0)});
}

// ending is the part's running ending, which readMeasure hands on to the measures that follow. A
// stop is only reported through endingEnds and not carried out here, because the measure it stands
// in still belongs to the ending.
void Parser::readBarline(RawMeasure &measure, QList<int> &ending, bool &endingEnds)
{
    while (nextChild()) {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("repeat")) {
            const QXmlStreamAttributes attributes = m_xml.attributes();
            if (attributes.value("direction") == QLatin1String("forward")) {
                measure.forwardRepeat = true;
            } else if (attributes.value("direction") == QLatin1String("backward")) {
                measure.backwardRepeat = true;
                bool ok = false;
                const int times = attributes.value("times").toInt(&ok);
                // Without a times attribute toInt fails and the section plays twice.
                measure.repeatTimes = ok ? std::clamp(times, 1, 16) : 2;
            }
            m_xml.skipCurrentElement();
            --m_depth;
        } else if (name == QLatin1String("ending")) {
            const QXmlStreamAttributes attributes = m_xml.attributes();
            const QStringView type = attributes.value("type");
            if (type == QLatin1String("start")) {
                QList<int> passes;
                const QString numbers = attributes.value("number").toString();
                // Commas and white space both separate, so "1,2" and "1 2" name the same passes.
                for (const QString &n : numbers.split(QRegularExpression("[,\\s]+"), Qt::SkipEmptyParts)) {
                    bool ok = false;
                    const int pass = n.toInt(&ok);
                    if (ok && pass >= 1 && pass <= 16)
                        passes.append(pass);
                }
                // An empty list would mean that the measure plays in every pass, so an ending
                // without a usable number counts as the first.
                if (passes.isEmpty())
                    passes.append(1);
                ending = passes;
                measure.ending = passes;
            } else if (type == QLatin1String("stop") || type == QLatin1String("discontinue")) {
                endingEnds = true;
            }
            m_xml.skipCurrentElement();
            --m_depth;
        } else {
            m_xml.skipCurrentElement();
            --m_depth;
        }
    }
}

// The measures in the order they play: each repeat taken its number of times, each ending
// only in the passes it names, and each jump of the sound elements (da capo, dal segno, to
// coda, fine) taken once. After a da capo or dal segno the repeats already played are
// played once, with their last ending, as is the custom.
std::vector<int> Parser::playOrder()
{
    // The first part speaks for all: its repeats and endings alone are followed. The jumps in
    // m_jumps come from any part.
    const std::deque<RawMeasure> &measures = m_parts.front().measures;
    const int count = static_cast<int>(measures.size());
    const auto slot = [](int index) { return static_cast<std::size_t>(index); };
    std::vector<int> order;
    if (!m_options.playRepeats) {
        for (int i = 0; i < count; i++)
            order.push_back(i);
        return order;
    }

    // The endings in a row form a set; after a jump back only its last ending plays.
    std::vector<int> endingSet(slot(count), -1);
    std::vector<int> setLastPass;
    // Endings 1 and 2 side by side share one set, whose last pass is 2. A measure without an
    // ending closes the set, so the next ending opens a new one.
    for (int i = 0, set = -1; i < count; i++) {
        const RawMeasure &m = measures[slot(i)];
        if (m.ending.isEmpty()) {
            set = -1;
            continue;
        }
        if (set < 0) {
            set = static_cast<int>(setLastPass.size());
            setLastPass.push_back(0);
        }
        endingSet[slot(i)] = set;
        for (const int n : m.ending)
            setLastPass[slot(set)] = std::max(setLastPass[slot(set)], n);
    }
    // The signs by name, in measure order.
    QHash<QString, std::vector<int>> segnos, codas;
    std::vector<int> anySegno, anyCoda;
    for (const auto &[index, jumps] : m_jumps) {
        // Another part may be longer than the first and hold signs past its end. The map is
        // ordered, so the rest can be left out at once, and the lists of signs come out sorted for
        // the searches below.
        if (index >= count)
            break;
        if (!jumps.segno.isEmpty()) {
            segnos[jumps.segno].push_back(index);
            anySegno.push_back(index);
        }
        if (!jumps.coda.isEmpty()) {
            codas[jumps.coda].push_back(index);
            anyCoda.push_back(index);
        }
    }
    // The sign of that name at or before the measure, else any sign there.
    const auto segnoAtOrBefore = [&](int at, const QString &name) {
        // An unknown name gives an empty list, so the search goes on to the signs of any name.
        for (const std::vector<int> *signs : {&segnos[name], &anySegno}) {
            // With signs at 3 and 10, a jump from 7 finds 3, and one from 10 finds 10 itself.
            const auto after = std::upper_bound(signs->begin(), signs->end(), at);
            if (after != signs->begin())
                return *(after - 1);
        }
        return -1;
    };
    // The sign of that name after the measure, else any sign after it.
    const auto codaAfter = [&](int at, const QString &name) {
        for (const std::vector<int> *signs : {&codas[name], &anyCoda}) {
            // Strictly after: with signs at 3 and 10, a jump from 3 goes to 10. Going to the
            // measure itself would lead nowhere new.
            const auto after = std::upper_bound(signs->begin(), signs->end(), at);
            if (after != signs->end())
                return *after;
        }
        return -1;
    };

    // For each repeat sign the play its section is in, counted from 1 and set back to 1 when the
    // section is done.
    std::vector<int> taken(slot(count), 1);
    std::vector<int> visits(slot(count), 0);
    std::vector<int> firstPlayed(slot(count), -1); // where in the order a measure first played
    // For each set of endings, where in the order an ending with a repeat sign first played; -1
    // while none has.
    std::vector<int> setFirstRepeat(setLastPass.size(), -1);
    std::vector<char> backTaken(slot(count), 0), codaTaken(slot(count), 0);
    int lastJumpBack = -1; // where in the order the last da capo or dal segno was taken
    // True for what first played before the last da capo or dal segno, whose repeats are not taken
    // again. Before any such jump lastJumpBack is -1, and this is false.
    const auto playedOut = [&](int first) { return first >= 0 && first < lastJumpBack; };
    bool noSegno = false, noCoda = false;

    // The measure a backward repeat returns to. A forward repeat, the end of a repeated section
    // and a jump each move it.
    int sectionStart = 0;
    int pass = 1;
    int jumpFrom = -1; // the repeat sign the current pass came back from
    int i = 0;
    // Leaves the section being played, so its repeat count and the pass start afresh, and the
    // target becomes the start of a section of its own.
    const auto jumpTo = [&](int target) {
        if (jumpFrom >= 0)
            taken[slot(jumpFrom)] = 1;
        jumpFrom = -1;
        pass = 1;
        sectionStart = target;
        i = target;
    };
    // Take measure 0, measure 1 with ending 1 and a backward repeat, measure 2 with ending 2, and
    // measure 3. The first pass plays 0 and 1, the sign leads back to 0 with pass 2, measure 1 is
    // skipped, 2 plays, and at 3 the section is closed: 0 1 0 2 3.
    while (i < count && static_cast<int>(order.size()) < MAX_PLAYED_MEASURES) {
        const RawMeasure &m = measures[slot(i)];
        // Past the repeat sign and its endings, the section is done.
        if (jumpFrom >= 0 && i > jumpFrom && m.ending.isEmpty()) {
            taken[slot(jumpFrom)] = 1;
            jumpFrom = -1;
            pass = 1;
            sectionStart = i;
        }
        // Coming back to the section's own start must not count as a new section: pass would be 1
        // again, and the second ending would never be chosen.
        if (m.forwardRepeat && i != sectionStart) {
            sectionStart = i;
            pass = 1;
        }
        if (!m.ending.isEmpty()) {
            const int set = endingSet[slot(i)];
            // After a jump back, a set whose repeat has been played takes its last ending at once:
            // the order above, played again from the start, is 0 2 3.
            const int wanted = playedOut(setFirstRepeat[slot(set)]) ? setLastPass[slot(set)] : pass;
            if (!m.ending.contains(wanted)) {
                // A skipped measure is not counted as a visit, and its jumps are not looked at.
                i++;
                continue;
            }
        }
        if (firstPlayed[slot(i)] < 0) {
            firstPlayed[slot(i)] = static_cast<int>(order.size());
            if (m.backwardRepeat && endingSet[slot(i)] >= 0 && setFirstRepeat[slot(endingSet[slot(i)])] < 0)
                setFirstRepeat[slot(endingSet[slot(i)])] = firstPlayed[slot(i)];
        }
        order.push_back(i);
        // Which time through this measure it is, for jumps that name their times.
        const int time = ++visits[slot(i)];
        if (m.backwardRepeat && !playedOut(firstPlayed[slot(i)])) {
            // An ending "1, 2" that repeats is taken once for each of its passes.
            int times = m.repeatTimes;
            for (int n : m.ending)
                times = std::max(times, n + 1);
            // With ending "1, 2" times is 3: the sign leads back after pass 1 and after pass 2,
            // and pass 3 then skips this measure for the ending that follows.
            int &done = taken[slot(i)];
            if (done < times) {
                done++;
                pass++;
                jumpFrom = i;
                // Goes back before the jumps are looked at, so a jump in a measure with a repeat
                // sign waits until the repeat has run out.
                i = sectionStart;
                continue;
            }
            done = 1;
        }
        // Without a forward sign of its own, the next section starts right after this one.
        if (m.backwardRepeat) {
            pass = 1;
            jumpFrom = -1;
            sectionStart = i + 1;
        }

        const auto found = m_jumps.find(i);
        if (found == m_jumps.end()) {
            i++;
            continue;
        }
        const RawJumps &jumps = found->second;
        const bool jumpedBack = lastJumpBack >= 0;
        // Times named in the file decide alone: with times 2 the jump is due at the second visit
        // only. Without them the caller's default holds.
        const auto due = [time](const QList<int> &times, bool byDefault) {
            return times.isEmpty() ? byDefault : times.contains(time);
        };
        // The measure is already in the order, so the fine ends the song after it and not before.
        if (jumps.fine && due(jumps.fineTimes, jumpedBack))
            break;
        // Looked at before the jump back, so a measure with both goes to the coda once that is
        // due. Each to coda is taken once, which keeps the walk from circling.
        if (!jumps.tocoda.isEmpty() && !codaTaken[slot(i)] && due(jumps.codaTimes, jumpedBack)) {
            const int target = codaAfter(i, jumps.tocoda);
            if (target >= 0) {
                codaTaken[slot(i)] = 1;
                jumpTo(target);
                continue;
            }
            noCoda = true;
        }
        if ((jumps.dacapo || !jumps.dalsegno.isEmpty()) && !backTaken[slot(i)] &&
            due(jumps.backTimes, true)) {
            const int target = jumps.dacapo ? 0 : segnoAtOrBefore(i, jumps.dalsegno);
            if (target >= 0) {
                backTaken[slot(i)] = 1;
                // What plays from this place in the order on belongs to the round after the jump;
                // playedOut compares with it.
                lastJumpBack = static_cast<int>(order.size());
                jumpTo(target);
                continue;
            }
            noSegno = true;
        }
        // Reached too when a jump found no sign to go to: the music then simply goes on with the
        // next measure.
        i++;
    }
    if (noSegno)
        logWarn("MusicXML: passed over a dal segno with no segno before it");
    if (noCoda)
        logWarn("MusicXML: passed over a to coda with no coda after it");
    return order;
}

// Builds the score in steps whose order matters. The measures get their start and the notes their
// ticks; then the grace notes move forward in time; then ties are joined, which needs the notes in
// time order with their final start and length. m_notes and m_parts are emptied on the way, so it
// can run only once.
bool Parser::layOut(CMxlScore &score)
{
    // One grid for every divisions value the file uses, fine enough for the engine's
    // shortest waits; rounded to the finest one allowed when no common grid fits.
    std::int64_t ppq = m_lcm > 0 ? m_lcm : MAX_TICKS_PER_QUARTER;
    // The smallest multiple of the common grid that reaches the minimum, found by rounding the
    // quotient up: for 7 it is (480 + 6) / 7 = 69, and 69 * 7 = 483.
    if (ppq < MIN_TICKS_PER_QUARTER)
        ppq *= (MIN_TICKS_PER_QUARTER + ppq - 1) / ppq;
    if (ppq > MAX_TICKS_PER_QUARTER)
        ppq = m_lcm > 0 ? m_lcm : MAX_TICKS_PER_QUARTER;
    score.ticksPerQuarter = static_cast<int>(ppq);
    // Exact when ppq is a multiple of the position's divisions, as it is when a common grid was
    // found: 3 at 2 divisions is 720 at 480 to the quarter. Otherwise the fraction of a tick is
    // cut off.
    const auto ticks = [ppq](const Position &p) { return p.value * ppq / p.divisions; };
    const auto ticksOf = [ppq](std::int64_t value, int divisions) { return value * ppq / divisions; };

    const std::vector<int> order = playOrder();
    // A full order means that playOrder stopped at its bound, perhaps in the middle of the song,
    // so it is not used.
    if (static_cast<int>(order.size()) >= MAX_PLAYED_MEASURES)
        return fail(QString("its repeats play more than %1 measures").arg(MAX_PLAYED_MEASURES));

    // Measures that play once each, in the order written, of a score of one part: its notes
    // as read become the score's notes where they are. Otherwise exactly the notes the
    // played measures hold are copied out of them.
    const std::deque<RawMeasure> &written = m_parts.front().measures;
    // The same number of measures is not enough, as a skipped ending and a repeated measure can
    // balance out. The loop below therefore checks that each measure plays in its own place.
    bool inPlace = m_parts.size() == 1 && order.size() == written.size();
    for (std::size_t played = 0; inPlace && played < order.size(); played++)
        inPlace = order[played] == static_cast<int>(played);
    // Counted beforehand, so that the copies need one allocation. A part shorter than the first
    // has nothing to add for its missing measures.
    if (!inPlace) {
        std::size_t noteCount = 0;
        for (const int index : order)
            for (const RawPart &part : m_parts)
                if (static_cast<std::size_t>(index) < part.measures.size())
                    noteCount += part.measures[static_cast<std::size_t>(index)].noteCount;
        score.notes.reserve(noteCount);
    }
    score.measures.reserve(order.size());
    // A note as read: its ticks from the measure's start and its divisions into the grid.
    const auto placed = [&ticksOf](CMxlNote note, std::int64_t start, std::size_t played) {
        // Taken before soundLength gets its real meaning below. note is a copy, so a measure that
        // plays twice finds its notes still as read.
        const int divisions = note.soundLength;
        note.tick = static_cast<std::int32_t>(start + ticksOf(note.tick, divisions));
        note.duration = static_cast<std::int32_t>(ticksOf(note.duration, divisions));
        note.soundLength = note.rest ? 0 : note.duration;
        note.measure = static_cast<std::int32_t>(played);
        return note;
    };

    std::int64_t start = 0;
    // The signature in force, carried from measure to measure in playing order and followed in the
    // first part only; 4/4 until one is given.
    int currentBeats = 4, currentBeatType = 4;
    for (std::size_t played = 0; played < order.size(); played++) {
        const std::size_t index = static_cast<std::size_t>(order[played]);
        std::int64_t length = 0;
        for (const RawPart &part : m_parts) {
            if (index >= part.measures.size())
                continue;
            const RawMeasure &m = part.measures[index];
            // The longest part sets the length, so that all parts begin the next measure together.
            length = std::max(length, ticks(m.length));
            for (const RawAttributes &a : m.attributes)
                if (a.hasTime && &part == &m_parts.front()) {
                    currentBeats = a.time.beats;
                    currentBeatType = a.time.beatType;
                }
        }
        // In 3/4 at 480 to the quarter that is 480 * 4 * 3 / 4 = 1440 ticks.
        if (length == 0) // an empty measure lasts what its time signature says
            length = ppq * 4 * currentBeats / currentBeatType;
        CMxlMeasure measure;
        measure.tick = start;
        measure.length = length;
        measure.number = written[index].number;
        score.measures.push_back(measure);

        std::vector<CMxlNote>::iterator first, last;
        if (inPlace) {
            const RawMeasure &m = written[index];
            first = m_notes.begin() + static_cast<std::ptrdiff_t>(m.firstNote);
            last = first + static_cast<std::ptrdiff_t>(m.noteCount);
            for (auto note = first; note != last; ++note)
                *note = placed(*note, start, played);
        } else {
            // The notes added from here on are this measure's, so the sort below leaves the
            // earlier measures alone.
            const std::size_t firstNote = score.notes.size();
            for (const RawPart &part : m_parts)
                if (index < part.measures.size()) {
                    const RawMeasure &m = part.measures[index];
                    for (std::uint32_t n = 0; n < m.noteCount; n++)
                        score.notes.push_back(placed(m_notes[m.firstNote + n], start, played));
                }
            first = score.notes.begin() + static_cast<std::ptrdiff_t>(firstNote);
            last = score.notes.end();
        }
        // In time order measure by measure: the parts and voices of one measure interleave.
        std::stable_sort(first, last, [](const CMxlNote &a, const CMxlNote &b) { return a.tick < b.tick; });

        for (std::size_t p = 0; p < m_parts.size(); p++) {
            const RawPart &part = m_parts[p];
            if (index >= part.measures.size())
                continue;
            const RawMeasure &m = part.measures[index];
            // p is kept with each control, so the pedal of one part stays apart from that of
            // another. Tempos hold for the whole score and carry no part.
            for (const RawControl &c : m.controls)
                score.controls.push_back({start + ticks(c.at), static_cast<int>(p), c.controller, c.value});
            // The microseconds in a minute over the quarters in a minute: 120 gives 500000
            // microseconds per quarter.
            for (const RawTempo &t : m.tempos)
                score.tempos.push_back(
                    {start + ticks(t.at), static_cast<int>(std::lround(60000000.0 / t.quartersPerMinute))});
            // Key and time come from the first part, the same one that sets the length of empty
            // measures.
            if (p == 0)
                for (const RawAttributes &a : m.attributes) {
                    if (a.hasTime)
                        score.times.push_back({start + ticks(a.at), a.time.beats, a.time.beatType});
                    if (a.hasKey)
                        score.keys.push_back({start + ticks(a.at), a.key.fifths, a.key.minor});
                }
        }
        // Measures follow each other without a gap, so after the loop start is the end of the
        // song.
        start += length;
        if (start > MAX_TICKS)
            return fail("it is longer than a song can be");
    }
    if (inPlace) {
        score.notes = std::move(m_notes);
        if (score.notes.capacity() > score.notes.size() + score.notes.size() / 8)
            score.notes.shrink_to_fit(); // far fewer notes than the count foresaw
    }
    // Swapping with an empty vector gives the memory back, where clear would keep it.
    std::vector<CMxlNote>().swap(m_notes);
    m_parts.clear(); // what was read is let go before the score is written out
    score.endTick = start;

    const auto byTick = [](const auto &a, const auto &b) { return a.tick < b.tick; };
    // The lists were filled measure by measure and part by part, so times may stand out of order
    // inside a measure. Stable, so that entries at the same tick keep the order in which they were
    // read.
    std::stable_sort(score.controls.begin(), score.controls.end(), byTick);
    std::stable_sort(score.tempos.begin(), score.tempos.end(), byTick);
    std::stable_sort(score.times.begin(), score.times.end(), byTick);
    std::stable_sort(score.keys.begin(), score.keys.end(), byTick);

    // Grace notes take their time from the note before the one they lead to.
    const std::int64_t graceLength = std::max<std::int64_t>(1, ppq / 8);
    for (std::size_t i = 0; i < score.notes.size(); i++) {
        CMxlNote &grace = score.notes[i];
        if (!grace.grace || grace.rest)
            continue;
        // A grace note at the very start of the song has nothing before it to take time from and
        // stays at 0.
        grace.tick = std::max<std::int64_t>(0, grace.tick - graceLength);
        grace.soundLength = graceLength;
    }
    // Back into time order: a grace note moves only past the few notes just before it, so
    // it is put in place by hand rather than with a sort's buffer of the whole score.
    std::size_t moves = 0;
    // Only a neighbour with a strictly later tick is swapped, so notes at the same tick keep their
    // order. The count of moves allows eight for each note on average, which keeps an unusual
    // score from taking quadratic time.
    for (std::size_t i = 1; i < score.notes.size() && moves <= 8 * score.notes.size(); i++)
        for (std::size_t j = i; j > 0 && score.notes[j - 1].tick > score.notes[j].tick; j--, moves++)
            std::swap(score.notes[j - 1], score.notes[j]);
    // The swaps so far kept equal ticks in order, so a stable sort can take over from the
    // half-sorted list with the same result.
    if (moves > 8 * score.notes.size())
        std::stable_sort(score.notes.begin(), score.notes.end(), byTick);

    // Tied notes sound as one: the first carries the whole length, the others none.
    std::map<std::tuple<int, int, int>, std::size_t> open; // (part, staff, note) -> first note
    for (std::size_t i = 0; i < score.notes.size(); i++) {
        CMxlNote &note = score.notes[i];
        if (note.rest)
            continue;
        // The voice is not in the key, so a tie may go on in another voice of the same staff. The
        // same pitch on another staff or in another part is not joined.
        const auto key = std::make_tuple(note.part, note.staff, note.midiNote);
        const auto found = open.find(key);
        if (note.tieStop && found != open.end()) {
            CMxlNote &first = score.notes[found->second];
            // The first note must reach up to this one, with one tick allowed for rounding. Across
            // a longer gap the note is treated as a new one.
            if (first.tick + first.soundLength >= note.tick - 1) {
                // A quarter at 0 tied to a quarter at 480 gets 480 + 480 - 0 = 960, and the second
                // gets 0. duration is left alone in both.
                first.soundLength = note.tick + note.soundLength - first.tick;
                note.soundLength = 0;
                // When the tie goes on, the entry stays and still names the first note of the
                // chain, which then grows with each further one.
                if (!note.tieStart)
                    open.erase(found);
                continue;
            }
        }
        // A note that joined nothing opens a chain of its own or, without a tie, ends the one
        // waiting at this pitch.
        if (note.tieStart)
            open[key] = i;
        else if (found != open.end())
            open.erase(found);
    }

    // Joins the two titles when both are there and differ, as in "work: movement". Equal ones are
    // not written twice.
    if (m_workTitle.isEmpty())
        score.title = m_movementTitle;
    else if (m_movementTitle.isEmpty() || m_movementTitle == m_workTitle)
        score.title = m_workTitle;
    else
        score.title = m_workTitle + ": " + m_movementTitle;
    return true;
}

} // namespace

// Judges by the ending alone, in upper or lower case, and does not open the file. "xml" may be any
// XML; the root element decides that later, in Parser::run.
bool CMusicXmlReader::isMusicXmlPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "musicxml" || suffix == "mxl" || suffix == "xml";
}

// Reads a score held in memory, whether it came from a container, from a pipe or straight from the
// caller. The size is checked here because readFile's own check sees only the packed size of a
// container.
bool CMusicXmlReader::readXml(const QByteArray &xml, const QString &name, CMxlScore &score, QString &error,
                              const Options &options)
{
    score.clear();
    if (xml.size() > MAX_XML_BYTES) {
        error = QString("Cannot open \"%1\": it is larger than a score can be (%2 bytes)")
                    .arg(name)
                    .arg(xml.size());
        return false;
    }
    Parser parser(xml, name, options);
    // Must come before run, since the room has to be there when the first note is added. It costs
    // one more pass over the text.
    parser.expectNotes(countNotes(xml));
    return parser.run(score, error);
}

// Picks one of three ways: a plain file is streamed, plain XML from a pipe is read whole, and a
// container is read whole and its root file unpacked. The last two end in readXml. On failure the
// score is empty and error names the file.
bool CMusicXmlReader::readFile(const QString &path, CMxlScore &score, QString &error, const Options &options)
{
    score.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QString("Cannot open \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > MAX_XML_BYTES) {
        error = QString("Cannot open \"%1\": it is larger than a score can be (%2 bytes)")
                    .arg(path)
                    .arg(file.size());
        return false;
    }
    // A pipe tells no size: it is read into memory, within the bound, like a container.
    if (!file.isSequential() && !MxlContainer::looksLikeZip(file.peek(4))) {
        // Neither peek nor countNotes leaves the file moved on, so the parser starts at its first
        // byte.
        Parser parser(&file, path, options);
        parser.expectNotes(countNotes(file));
        return parser.run(score, error);
    }
    // One byte more than allowed tells a file that is too large from one of just the largest size,
    // without reading the rest of it.
    const QByteArray data = file.read(MAX_XML_BYTES + 1);
    if (data.size() > MAX_XML_BYTES) {
        error = QString("Cannot open \"%1\": it is larger than a score can be").arg(path);
        return false;
    }
    // Reached for data from a pipe, which the peek above did not look at.
    if (!MxlContainer::looksLikeZip(data))
        return readXml(data, path, score, error, options);
    QByteArray xml;
    QString fault;
    if (!MxlContainer::rootFile(data, xml, fault)) {
        error = QString("Cannot open \"%1\": %2").arg(path, fault);
        return false;
    }
    return readXml(xml, path, score, error, options);
}
