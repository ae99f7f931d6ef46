// SPDX-License-Identifier: GPL-3.0-or-later
// keyvane-songbook: builds the demo songbook's Standard MIDI Files from their text
// sources. The notation is described in music/README.md.
//
//   keyvane-songbook [--check] SONG.txt SONG.mid
//   keyvane-songbook [--check] BOOKS_FOLDER OUTPUT_FOLDER
//
// With folders, every BOOKS_FOLDER/<book>/<song>.txt becomes OUTPUT_FOLDER/<book>/<song>.mid.
// Bad input is reported as "file:line: message" and nothing is written for that song;
// --check reads and checks without writing. The files depend on the sources alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every position and length in this program counts ticks of this size, as whole numbers. WHOLE is
// 1920, which divides exactly by every note value up to 64, so a /64 note is 30 ticks.
constexpr long PPQN = 480;
constexpr long WHOLE = 4 * PPQN;
constexpr int DEFAULT_VELOCITY = 80; // mf
// Added to the velocity of the current dynamic by '^', then capped at 127 in note().
constexpr int ACCENT = 16;
constexpr std::size_t MAX_TEXT = 99; // some MIDI file readers refuse text events of 100 bytes or more

// One sounding note, in ticks from the start of the song. The end is exclusive: another note of
// the same pitch may start on that very tick. A chain of tied notes is a single span, and its line
// is that of the first note in the chain.
struct NoteSpan
{
    long start;
    long end;
    int pitch;
    int velocity;
    int line;
};

// The reading state of one voice together with its result. pos only moves forward, so notes come
// out ordered by start. Duration and velocity belong to the voice, so a new voice begins again
// with quarter notes at mf, whatever the previous voice used last.
struct Voice
{
    std::string label; // for messages: "Left Hand" or "Left Hand" voice 2
    int line = 0;      // where the voice starts
    int lastLine = 0;  // where its music was last seen
    long pos = 0;
    // Where the open bar began. pos minus barStart is what the bar holds so far, and bars counts
    // only those already closed.
    long barStart = 0;
    int bars = 0;
    long duration = PPQN; // a note without a duration takes the previous one
    int velocity = DEFAULT_VELOCITY;
    // Holds indexes, not pointers, because `notes` may move its elements when it grows.
    std::map<int, std::size_t> ties; // tied pitch -> its note in `notes`
    int tieLine = 0;
    std::vector<NoteSpan> notes;
};

// The value -1 means "not given". A missing channel is an error in finish(), while a missing
// program or volume just leaves that message out of the file, so a volume of 0 stays distinct from
// none.
struct Part
{
    std::string name;
    int line = 0;
    int channel = -1; // 0-based
    int program = -1; // 0-based
    int volume = -1;
    std::vector<Voice> voices;
};

// Filled by SongReader and complete only when read() returns true. A zero tempo or denominator
// means that the directive has not been read. The key has no such mark: a source without "key:" is
// written as C major.
struct Song
{
    std::string title;
    std::string composer;
    long usPerQuarter = 0;
    int numerator = 0;
    int denominator = 0;
    int sharps = 0;
    bool minor = false;
    std::vector<Part> parts;
    // The common length of all voices, set by finish() once it has found them equal.
    long length = 0;
    int bars = 0;

    // Needs a denominator, so callers run only after "time:" has been read. 6/8 gives 6 * (1920 /
    // 8) = 1440 ticks, the same as 3/4.
    long barTicks() const { return numerator * (WHOLE / denominator); }
    // With 7680 ticks at 600000 microseconds per quarter: 16 quarters, so 9.6 seconds.
    double seconds() const { return double(length) / PPQN * double(usPerQuarter) / 1e6; }
};

std::string trim(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A duration as a fraction of a whole note: 240 ticks is "1/8".
std::string fraction(long ticks)
{
    // Reducing by the greatest common divisor turns 720 ticks into 720/240 over 1920/240, which is
    // "3/8".
    const long divisor = std::gcd(ticks, WHOLE);
    return std::to_string(ticks / divisor) + "/" + std::to_string(WHOLE / divisor);
}

std::string bars(int count)
{
    return std::to_string(count) + (count == 1 ? " bar" : " bars");
}

// Names a MIDI pitch for messages: 60 gives 60 % 12 = 0 and 60 / 12 - 1 = 4, so "C4". Black keys
// are named as sharps, so a Bb in the source is reported as A#.
std::string pitchName(int pitch)
{
    static const char *const NAMES[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return NAMES[pitch % 12] + std::to_string(pitch / 12 - 1);
}

// Accepts plain digits only, without sign or spaces. When a number parses but lies out of range,
// `value` has changed although the result is false, so callers must not use it then.
bool parseInt(const std::string &text, int lowest, int highest, int &value)
{
    // At most six digits keeps std::stoi from throwing on an overflow.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return value >= lowest && value <= highest;
}

bool validUtf8(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t follow;
        // The lead byte tells how many continuation bytes must follow. C0 and C1 could only begin
        // overlong forms, and nothing above F4 is a lead byte, so these end in the last branch.
        if (c < 0x80)
            follow = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            follow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            follow = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            follow = 3;
        else
            return false;
        // Checked before the loop below, which would otherwise index past the end of a text cut
        // off inside a character.
        if (text.size() - i - 1 < follow)
            return false;
        for (std::size_t k = 1; k <= follow; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += follow + 1;
    }
    return true;
}

// "/4", "/8.", "/2+8": a sum of note values, each with up to two dots. Reads from text[i].
bool parseDuration(const std::string &text, std::size_t &i, long &ticks)
{
    // On success, i stands at the first character after the duration, so the caller can go on with
    // marks such as '~' or reject what is left. On failure, both i and ticks may hold partial
    // results.
    ticks = 0;
    if (i >= text.size() || text[i] != '/')
        return false;
    ++i;
    while (true) {
        const std::size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        int value = 0;
        // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8, so
        // 12 is refused. An empty run of digits, as in "/2+", fails in parseInt.
        if (!parseInt(text.substr(digits, i - digits), 1, 64, value) || (value & (value - 1)))
            return false;
        long length = WHOLE / value;
        long added = length;
        for (int dots = 0; i < text.size() && text[i] == '.'; ++dots, ++i) {
            // Each dot adds half of what was added before: /4.. is 480 + 240 + 120 = 840. An odd
            // amount cannot be halved in whole ticks, so /64. is 30 + 15 = 45, but a second dot on
            // it is refused.
            if (dots == 2 || added % 2)
                return false;
            added /= 2;
            length += added;
        }
        ticks += length;
        if (i >= text.size() || text[i] != '+')
            return true;
        ++i;
    }
}

// Reads one song source. Every check reports the first fault with its line and stops.
class SongReader
{
public:
    // One reader serves one song: the error text and the lines of the directives already seen stay
    // in the object, and nothing resets them.
    explicit SongReader(std::string fileName) : m_fileName(std::move(fileName)) {}

    bool read(std::istream &input, Song &song);
    const std::string &error() const { return m_error; }

private:
    bool fail(int line, const std::string &message);
    bool again(int line, const std::string &key, int firstLine);
    bool directive(int line, const std::string &key, const std::string &value);
    bool music(int line, const std::string &text);
    bool note(int line, const std::vector<int> &pitches, const std::string &suffix, bool rest);
    bool pitch(int line, const std::string &text, std::size_t &i, int &value);
    bool barLine(int line);
    bool finishVoice(Voice &voice);
    bool finish(int lastLine);
    bool hasMusic(const Part &part) const;
    Voice &currentVoice(int line);

    std::string m_fileName;
    std::string m_error;
    // The caller's song, set at the start of read(). The other methods write through it, so they
    // may run only from there.
    Song *m_song = nullptr;
    // Line numbers start at 1, so 0 doubles as "not seen yet". Otherwise the number is quoted when
    // the directive comes a second time.
    int m_titleLine = 0, m_tempoLine = 0, m_timeLine = 0, m_keyLine = 0;
};

// Returns false in every case, so that a check can report and leave in one statement. A message
// that is already there is kept, which makes the first fault the one reported.
bool SongReader::fail(int line, const std::string &message)
{
    if (m_error.empty())
        m_error = m_fileName + ":" + std::to_string(line) + ": " + message;
    return false;
}

bool SongReader::again(int line, const std::string &key, int firstLine)
{
    return fail(line, "a second \"" + key + ":\" (the first is on line " + std::to_string(firstLine) + ")");
}

// Sends each line to directive() or music() and ends with the checks that need the whole song.
// After a false result the song is partly filled and must not be used.
bool SongReader::read(std::istream &input, Song &song)
{
    m_song = &song;
    std::string text;
    int line = 0;
    while (std::getline(input, text)) {
        ++line;
        // The source is opened in binary mode, so the carriage return of a CR LF line end is still
        // there.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        const std::string body = trim(text);
        if (body.empty() || body[0] == '#')
            continue;
        std::size_t i = 0;
        while (i < body.size() && body[i] >= 'a' && body[i] <= 'z')
            ++i;
        // Only lower-case letters with a colon right behind them make a directive. "r/4" or "mf
        // C4" stops at another character and is read as music.
        if (i > 0 && i < body.size() && body[i] == ':') {
            if (!directive(line, body.substr(0, i), trim(body.substr(i + 1))))
                return false;
        } else if (!music(line, body)) {
            return false;
        }
    }
    return finish(line);
}

bool SongReader::directive(int line, const std::string &key, const std::string &value)
{
    Song &song = *m_song;
    static const std::set<std::string> HEADER = {"title", "composer", "tempo", "time", "key"};
    // A song therefore has one tempo, metre and key for its whole length, and all are settled
    // before the first note is read.
    if (HEADER.count(key) && !song.parts.empty())
        return fail(line, "\"" + key + ":\" belongs before the first part");

    if (key == "title" || key == "composer") {
        if (value.empty())
            return fail(line, "\"" + key + ":\" needs a text");
        if (value.size() > MAX_TEXT)
            return fail(line, "the " + key + " is " + std::to_string(value.size()) + " bytes long; at most " +
                                  std::to_string(MAX_TEXT) + " fit");
        if (!validUtf8(value))
            return fail(line, "the " + key + " is not valid UTF-8");
        if (key == "title") {
            if (m_titleLine)
                return again(line, key, m_titleLine);
            song.title = value;
            m_titleLine = line;
        } else {
            song.composer = value;
        }
        return true;
    }
    if (key == "tempo") {
        // "100" counts quarter notes per minute; "4.=60" names the beat.
        if (m_tempoLine)
            return again(line, key, m_tempoLine);
        // Without a beat before the number, the tempo counts quarter notes.
        long unit = PPQN;
        std::string count = value;
        const auto equals = value.find('=');
        if (equals != std::string::npos) {
            const std::string beat = trim(value.substr(0, equals));
            std::size_t i = 0;
            // The slash is put in front so that parseDuration can read the beat. The comparison
            // with the full size rejects anything left over behind the note value.
            const std::string written = "/" + beat;
            if (!parseDuration(written, i, unit) || i != written.size())
                return fail(line, "the tempo's beat \"" + beat + "\" is no note value (such as 4 or 4.)");
            count = trim(value.substr(equals + 1));
        }
        int perMinute = 0;
        if (!parseInt(count, 10, 400, perMinute))
            return fail(line, "the tempo \"" + value +
                                  "\" is not a number of beats per minute "
                                  "from 10 to 400");
        // Ticks per minute. The division below adds half the divisor first, to round to the
        // nearest microsecond. "100" gives 48000 and so 600000 per quarter; "4.=60" gives 60 * 720
        // = 43200 and so 666667. The product is 28800000000, too large for 32 bits.
        const std::int64_t perMinuteTicks = std::int64_t(perMinute) * unit;
        song.usPerQuarter = long((std::int64_t(60000000) * PPQN + perMinuteTicks / 2) / perMinuteTicks);
        m_tempoLine = line;
        return true;
    }
    if (key == "time") {
        if (m_timeLine)
            return again(line, key, m_timeLine);
        const auto slash = value.find('/');
        int numerator = 0, denominator = 0;
        // The denominator must be a power of two: a time signature event stores it as an exponent,
        // and WHOLE has to divide by it exactly.
        if (slash == std::string::npos || !parseInt(trim(value.substr(0, slash)), 1, 20, numerator) ||
            !parseInt(trim(value.substr(slash + 1)), 1, 16, denominator) || (denominator & (denominator - 1)))
            return fail(line, "the time signature \"" + value +
                                  "\" is not N/D with N from 1 to 20 and D one of 1, 2, 4, 8, 16");
        song.numerator = numerator;
        song.denominator = denominator;
        m_timeLine = line;
        return true;
    }
    if (key == "key") {
        // clang-format off
        static const std::map<std::string, int> MAJOR = {
            {"Cb", -7}, {"Gb", -6}, {"Db", -5}, {"Ab", -4}, {"Eb", -3}, {"Bb", -2}, {"F", -1}, {"C", 0},
            {"G", 1},   {"D", 2},   {"A", 3},   {"E", 4},   {"B", 5},   {"F#", 6},  {"C#", 7}};
        // clang-format on
        // clang-format off
        static const std::map<std::string, int> MINOR = {
            {"Abm", -7}, {"Ebm", -6}, {"Bbm", -5}, {"Fm", -4}, {"Cm", -3}, {"Gm", -2}, {"Dm", -1}, {"Am", 0},
            {"Em", 1},   {"Bm", 2},   {"F#m", 3},  {"C#m", 4}, {"G#m", 5}, {"D#m", 6}, {"A#m", 7}};
        // clang-format on
        if (m_keyLine)
            return again(line, key, m_keyLine);
        if (MAJOR.count(value)) {
            song.sharps = MAJOR.at(value);
            song.minor = false;
        } else if (MINOR.count(value)) {
            song.sharps = MINOR.at(value);
            song.minor = true;
        } else {
            return fail(line, "unknown key \"" + value + "\" (write, for example, C, Bb, F#, Am or C#m)");
        }
        m_keyLine = line;
        return true;
    }
    if (key == "part") {
        if (value.empty())
            return fail(line, "\"part:\" needs a name");
        if (value.size() > MAX_TEXT || !validUtf8(value))
            return fail(line, "the part's name must be UTF-8 text of at most " + std::to_string(MAX_TEXT) +
                                  " bytes");
        for (const Part &other : song.parts)
            if (other.name == value)
                return fail(line, "a second part named \"" + value + "\" (the first is on line " +
                                      std::to_string(other.line) + ")");
        // Checks the part that ends here. The last part has no successor, so finish() makes the
        // same check for it.
        if (!song.parts.empty() && !hasMusic(song.parts.back()))
            return fail(line, "the part \"" + song.parts.back().name + "\" has no music");
        Part part;
        part.name = value;
        part.line = line;
        song.parts.push_back(part);
        return true;
    }
    // These apply to the part started last, so they may stand before or after its music.
    if (key == "channel" || key == "program" || key == "volume" || key == "voice") {
        if (song.parts.empty())
            return fail(line, "\"" + key + ":\" belongs to a part; start one with \"part:\"");
        Part &part = song.parts.back();
        if (key == "voice") {
            // Two "voice:" lines in a row would leave an empty voice. Rests move pos as well, so a
            // voice made only of rests passes.
            if (!part.voices.empty() && part.voices.back().pos == 0)
                return fail(line, part.voices.back().label + " has no music");
            // Music written before the first "voice:" line has already created a voice labelled
            // with the part's name alone. Now that there is a second one, the first needs its
            // number in messages.
            if (part.voices.size() == 1)
                part.voices[0].label = "\"" + part.name + "\" voice 1";
            Voice voice;
            voice.line = line;
            voice.label = "\"" + part.name + "\" voice " + std::to_string(part.voices.size() + 1);
            part.voices.push_back(voice);
            return true;
        }
        int number = 0;
        if (key == "channel") {
            if (!parseInt(value, 1, 16, number))
                return fail(line, "the channel \"" + value + "\" is not a number from 1 to 16");
            // The part itself is left out, so it may name its channel again. Across parts a
            // channel must be unique, since two parts sharing one could cut off each other's
            // notes.
            for (const Part &other : song.parts)
                if (&other != &part && other.channel == number - 1)
                    return fail(line,
                                "channel " + value + " is already the channel of \"" + other.name + "\"");
            // Sources count channels and programs from 1, MIDI messages from 0: channel 10 is
            // stored as 9.
            part.channel = number - 1;
        } else if (key == "program") {
            if (!parseInt(value, 1, 128, number))
                return fail(line, "the program \"" + value + "\" is not a number from 1 to 128");
            part.program = number - 1;
        } else {
            if (!parseInt(value, 0, 127, number))
                return fail(line, "the volume \"" + value + "\" is not a number from 0 to 127");
            part.volume = number;
        }
        return true;
    }
    return fail(line, "unknown directive \"" + key + ":\"");
}

// Goes by the position, not by the notes, so rests count as music.
bool SongReader::hasMusic(const Part &part) const
{
    for (const Voice &voice : part.voices)
        if (voice.pos > 0)
            return true;
    return false;
}

// Creates the voice of a part that has no "voice:" line. There must be a part already; music()
// makes sure of that. The reference becomes invalid when another voice is added, so it is fetched
// anew and not kept.
Voice &SongReader::currentVoice(int line)
{
    Part &part = m_song->parts.back();
    if (part.voices.empty()) {
        Voice voice;
        voice.line = line;
        voice.label = "\"" + part.name + "\"";
        part.voices.push_back(voice);
    }
    return part.voices.back();
}

bool SongReader::music(int line, const std::string &text)
{
    if (m_song->parts.empty())
        return fail(line, "music before the first \"part:\"");
    // Remembered so that a voice ending inside a bar is reported at its last music, not at the end
    // of the source.
    currentVoice(line).lastLine = line;
    static const std::map<std::string, int> DYNAMICS = {{"ppp", 24}, {"pp", 36}, {"p", 50},   {"mp", 64},
                                                        {"mf", 80},  {"f", 96},  {"ff", 112}, {"fff", 124}};
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        // Reached only where a new item would start. The '#' of F#3 lies inside a word, which is
        // taken as a whole further down.
        if (c == '#')
            break; // a comment to the end of the line
        if (c == '|') {
            ++i;
            if (!barLine(line))
                return false;
            continue;
        }
        if (c == '<') {
            const auto close = text.find('>', i);
            if (close == std::string::npos)
                return fail(line, "a chord without its closing '>'");
            std::vector<int> pitches;
            std::size_t k = i + 1;
            while (k < close) {
                if (text[k] == ' ' || text[k] == '\t') {
                    ++k;
                    continue;
                }
                int value = 0;
                // The text is cut at the '>' so that a pitch cannot read beyond the chord, but it
                // still starts at 0, which keeps k a valid index into both strings.
                if (!pitch(line, text.substr(0, close), k, value))
                    return false;
                // Compares MIDI numbers, so C#4 and Db4 in one chord count as the same pitch.
                if (std::find(pitches.begin(), pitches.end(), value) != pitches.end())
                    return fail(line, "the chord holds " + pitchName(value) + " twice");
                pitches.push_back(value);
            }
            if (pitches.empty())
                return fail(line, "an empty chord");
            i = close + 1;
            // Everything attached to the '>' belongs to the whole chord: in "<C4 E4>/2~" the
            // suffix "/2~" gives both pitches their length and tie.
            const std::size_t end = text.find_first_of(" \t|", i);
            const std::string suffix = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i += suffix.size();
            if (!note(line, pitches, suffix, false))
                return false;
            continue;
        }
        std::size_t end = text.find_first_of(" \t|<", i);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(i, end - i);
        i = end;
        // Looked up before notes and rests, and only as a whole word. The dynamic holds for this
        // voice until the next one and leaves notes already read as they are.
        if (DYNAMICS.count(word)) {
            currentVoice(line).velocity = DYNAMICS.at(word);
            continue;
        }
        if (word[0] == 'r') {
            // A rest is a note without pitches: it advances the position and fails if a tie is
            // still open.
            if (!note(line, {}, word.substr(1), true))
                return false;
            continue;
        }
        if (word[0] >= 'A' && word[0] <= 'G') {
            std::size_t k = 0;
            int value = 0;
            // Leaves k behind the octave, so the rest of the word is the suffix: "F#3/8^" splits
            // into F#3 and "/8^".
            if (!pitch(line, word, k, value))
                return false;
            if (!note(line, {value}, word.substr(k), false))
                return false;
            continue;
        }
        return fail(line, "\"" + word + "\" is no note, rest, chord, bar line or dynamic");
    }
    return true;
}

// Reads a letter, up to two accidentals and an octave, and moves i past them. Bb2 gives 12 * (2 +
// 1) + 11 - 1 = 46. The octave goes with the letter, so Cb4 is 59, one below C4, and B#3 is 60.
bool SongReader::pitch(int line, const std::string &text, std::size_t &i, int &value)
{
    // Semitones above the C of the same octave, which is why A and B hold the largest values.
    static const int STEPS[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const std::size_t start = i;
    if (i >= text.size() || text[i] < 'A' || text[i] > 'G')
        return fail(line, "\"" + text.substr(start) + "\" is no pitch (such as C4, F#3 or Bb2)");
    int semitone = STEPS[text[i] - 'A'];
    ++i;
    int accidentals = 0;
    while (i < text.size() && (text[i] == '#' || text[i] == 'b') && accidentals < 2) {
        semitone += text[i] == '#' ? 1 : -1;
        ++i;
        ++accidentals;
    }
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    const std::string name = text.substr(start, i - start);
    // Two digits are read as one octave, so "C10" is reported as out of range rather than as C1
    // with a stray 0.
    if (i == digits || i - digits > 2)
        return fail(line, "\"" + name + "\" has no octave (write, for example, C4 for middle C)");
    value = 12 * (std::stoi(text.substr(digits, i - digits)) + 1) + semitone;
    if (value < 0 || value > 127)
        return fail(line, "the pitch " + name + " lies outside MIDI's range (C-1 to G9)");
    return true;
}

// Adds one note, chord or rest to the current voice: first the duration, then the marks, then the
// ties left open by the item before, and last the spans themselves. Only then does the position
// move.
bool SongReader::note(int line, const std::vector<int> &pitches, const std::string &suffix, bool rest)
{
    Voice &voice = currentVoice(line);
    std::size_t i = 0;
    if (!suffix.empty() && suffix[0] == '/') {
        long length = 0;
        if (!parseDuration(suffix, i, length))
            return fail(line, "\"" + suffix +
                                  "\" has no valid duration (write /1, /2, /4, /8, /16, /32 or "
                                  "/64, with up to two dots, or a sum such as /2+8)");
        // Kept for the following items, rests included: in "C4/8 D4 r E4" each item is an eighth.
        voice.duration = length;
    }
    bool tied = false, accent = false;
    for (; i < suffix.size(); ++i) {
        // The marks may come in either order, each once. A rest takes neither, and anything else
        // is an error.
        if (suffix[i] == '~' && !tied && !rest)
            tied = true;
        else if (suffix[i] == '^' && !accent && !rest)
            accent = true;
        else
            return fail(line, "unexpected \"" + suffix.substr(i) + "\" after a " + (rest ? "rest" : "note"));
    }
    const long length = voice.duration;

    // Each tied pitch must come again at once. A rest has no pitches, so it always fails here
    // while a tie is open.
    for (const auto &tie : voice.ties)
        if (std::find(pitches.begin(), pitches.end(), tie.first) == pitches.end())
            return fail(line, pitchName(tie.first) + " is tied on line " + std::to_string(voice.tieLine) +
                                  " but the next note or chord has no " + pitchName(tie.first));
    std::map<int, std::size_t> ties;
    for (int value : pitches) {
        std::size_t index;
        const auto held = voice.ties.find(value);
        if (held != voice.ties.end()) {
            // A continued note is not struck again; its span just grows. "C4/2~ C4/4" is one note
            // from 0 to 1440, with the velocity of the first, so an accent on the second has no
            // effect on it.
            index = held->second;
            voice.notes[index].end = voice.pos + length;
        } else {
            // At fff an accent would reach 124 + 16 = 140, above the largest MIDI velocity.
            const int velocity = std::min(127, voice.velocity + (accent ? ACCENT : 0));
            voice.notes.push_back({voice.pos, voice.pos + length, value, velocity, line});
            index = voice.notes.size() - 1;
        }
        // The old index is passed on, so a chain of any number of ties keeps extending the same
        // span.
        if (tied)
            ties[value] = index;
    }
    // Replaces the old set. Every former tie was met above, and those that go on were entered
    // again.
    voice.ties = ties;
    if (tied)
        voice.tieLine = line;
    voice.pos += length;
    return true;
}

// Closes a bar only if it is exactly full. This holds for the first bar too, so an upbeat has to
// be filled up with rests. Open ties are left alone, which lets a note sound across the bar line.
bool SongReader::barLine(int line)
{
    // Without this check barTicks() would divide by zero.
    if (!m_timeLine)
        return fail(line, "a bar line before \"time:\"");
    Voice &voice = currentVoice(line);
    const long length = voice.pos - voice.barStart;
    if (length == 0)
        return true; // a bar line at the start of a line that repeats the one before
    const long bar = m_song->barTicks();
    const std::string name = "bar " + std::to_string(voice.bars + 1) + " of " + voice.label;
    if (length > bar)
        return fail(line, name + " is " + fraction(length - bar) + " too long");
    if (length < bar)
        return fail(line, name + " is " + fraction(bar - length) + " too short");
    ++voice.bars;
    voice.barStart = voice.pos;
    return true;
}

// The final bar line may be left out: a full last bar is counted here, and after a written bar
// line nothing remains to count. Unlike barLine(), this also refuses a tie that nothing follows.
bool SongReader::finishVoice(Voice &voice)
{
    const int line = voice.lastLine ? voice.lastLine : voice.line;
    if (!voice.ties.empty())
        return fail(voice.tieLine,
                    pitchName(voice.ties.begin()->first) + " is tied past the end of " + voice.label);
    const long rest = voice.pos - voice.barStart;
    if (rest != 0) {
        const long bar = m_song->barTicks();
        if (rest != bar)
            return fail(line, voice.label + " ends inside bar " + std::to_string(voice.bars + 1) + ", " +
                                  fraction(rest < bar ? bar - rest : rest - bar) +
                                  (rest < bar ? " short" : " too long"));
        ++voice.bars;
        voice.barStart = voice.pos;
    }
    return true;
}

// The order matters. The time signature has to be known before finishVoice() measures bars, and
// every voice has to be closed before the lengths are compared.
bool SongReader::finish(int lastLine)
{
    Song &song = *m_song;
    const int line = std::max(1, lastLine);
    if (!m_titleLine)
        return fail(line, "the song has no \"title:\"");
    if (!m_tempoLine)
        return fail(line, "the song has no \"tempo:\"");
    if (!m_timeLine)
        return fail(line, "the song has no \"time:\"");
    if (song.parts.empty())
        return fail(line, "the song has no \"part:\"");
    const Voice *first = nullptr;
    for (Part &part : song.parts) {
        if (part.channel < 0)
            return fail(part.line, "the part \"" + part.name + "\" has no \"channel:\"");
        if (!hasMusic(part))
            return fail(part.line, "the part \"" + part.name + "\" has no music");
        for (Voice &voice : part.voices) {
            if (voice.pos == 0)
                return fail(voice.line, voice.label + " has no music");
            if (!finishVoice(voice))
                return false;
            // Every voice in the song must last as long as the first one, so shorter voices have
            // to be filled up with rests.
            if (!first)
                first = &voice;
            else if (voice.pos != first->pos)
                return fail(voice.line, voice.label + " lasts " + bars(voice.bars) + ", " + first->label +
                                            " " + bars(first->bars));
        }
        // Two voices of one part sounding the same pitch at once would share one MIDI note.
        std::vector<NoteSpan> notes;
        for (const Voice &voice : part.voices)
            notes.insert(notes.end(), voice.notes.begin(), voice.notes.end());
        // Sorting by pitch and then start brings possible clashes together. Comparing neighbours
        // is enough: if a note reaches past the start of a later one, it also reaches past the
        // start of the one in between.
        std::sort(notes.begin(), notes.end(), [](const NoteSpan &a, const NoteSpan &b) {
            return a.pitch != b.pitch ? a.pitch < b.pitch : a.start < b.start;
        });
        // A note may start on the tick where the one before it ends. C4 from 0 to 480 and C4 from
        // 480 to 960 pass; a second one starting at 479 does not.
        for (std::size_t k = 1; k < notes.size(); ++k)
            if (notes[k].pitch == notes[k - 1].pitch && notes[k].start < notes[k - 1].end)
                return fail(notes[k].line, pitchName(notes[k].pitch) + " of \"" + part.name +
                                               "\" sounds already (from line " +
                                               std::to_string(notes[k - 1].line) + ")");
    }
    // Not null here: there is at least one part, and each has at least one voice with music.
    song.length = first->pos;
    song.bars = first->bars;
    return true;
}

// ---- Standard MIDI File output -------------------------------------------------------------

struct TrackEvent
{
    long tick;
    // Without note-offs ahead of note-ons, a repeated pitch would be silenced at once by the end
    // of the note before it.
    int rank; // at one tick: settings first, then note-offs, note-ons, the end of the track
    // The complete message with its status byte, but without the delta time, which putTrack()
    // works out after sorting.
    std::vector<uint8_t> bytes;
};

// Writes seven bits per byte, highest group first, with the top bit set on all but the last byte.
// The groups are collected from the low end and then copied out backwards: 480 gives 0x60 and
// 0x83, written as 83 60.
void putVarLength(std::vector<uint8_t> &out, unsigned long value)
{
    uint8_t buffer[5];
    int count = 0;
    buffer[count++] = value & 0x7F;
    while (value >>= 7)
        buffer[count++] = 0x80 | (value & 0x7F);
    while (count > 0)
        out.push_back(buffer[--count]);
}

// Writes the lowest `bytes` bytes of the value: 600000 in three bytes is 09 27 C0. Higher bits are
// dropped, so the value has to fit.
void putBigEndian(std::vector<uint8_t> &out, unsigned long value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back((value >> shift) & 0xFF);
}

std::vector<uint8_t> metaEvent(uint8_t type, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> bytes = {0xFF, type};
    putVarLength(bytes, data.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<uint8_t> textEvent(uint8_t type, const std::string &text)
{
    return metaEvent(type, std::vector<uint8_t>(text.begin(), text.end()));
}

// Takes the events in any order, as its own copy, and appends one finished track chunk. No event
// may lie past `length`, or it would follow the end of the track.
void putTrack(std::vector<uint8_t> &out, std::vector<TrackEvent> events, long length)
{
    // Placed at the song's length, not at the last note, so closing rests keep their time and all
    // tracks end together.
    events.push_back({length, 3, {0xFF, 0x2F, 0x00}});
    // Stable, so events with the same tick and rank keep the order in which they were added, such
    // as the track name before the volume and the program.
    std::stable_sort(events.begin(), events.end(), [](const TrackEvent &a, const TrackEvent &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.rank < b.rank;
    });
    std::vector<uint8_t> body;
    long now = 0;
    for (const TrackEvent &event : events) {
        // The time since the event before. Sorting keeps it from being negative, which would turn
        // into a huge number as an unsigned value.
        putVarLength(body, event.tick - now);
        now = event.tick;
        body.insert(body.end(), event.bytes.begin(), event.bytes.end());
    }
    // The body is built first because its size must stand ahead of it in the chunk header.
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
}

// Format 1: a first track named after the song with its tempo, time and key, then one track
// per part, on the part's channel.
std::vector<uint8_t> midiFile(const Song &song)
{
    // The header chunk: its data is 6 bytes long, and the format is 1. The track count, which
    // includes the extra first track, and the ticks per quarter follow.
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    putBigEndian(out, song.parts.size() + 1, 2);
    putBigEndian(out, PPQN, 2);

    std::vector<TrackEvent> first;
    first.push_back({0, 0, textEvent(0x03, song.title)});
    if (!song.composer.empty())
        first.push_back({0, 0, textEvent(0x01, song.composer)});
    // The event stores the denominator as a power of two: 8 becomes 3.
    int power = 0;
    while ((1 << power) < song.denominator)
        ++power;
    // Metres such as 6/8, 9/8 and 12/8 are felt in groups of three, so their beat is a dotted
    // note. 3/8 is left out and keeps the eighth as its beat.
    const bool compound = song.denominator >= 8 && song.numerator > 3 && song.numerator % 3 == 0;
    const long beat = (compound ? 3 : 1) * WHOLE / song.denominator;
    // MIDI counts 24 clocks to a quarter note. 4/4 has a beat of 480 ticks and gives 24; 6/8 has 3
    // * 1920 / 8 = 720 ticks and gives 36; 3/8 gives 12.
    const uint8_t clocksPerBeat = uint8_t(beat * 24 / PPQN);
    first.push_back({0, 0, metaEvent(0x58, {uint8_t(song.numerator), uint8_t(power), clocksPerBeat, 8})});
    // Flats are negative and go out as a signed byte: three flats, -3, becomes 0xFD.
    first.push_back({0, 0, metaEvent(0x59, {uint8_t(int8_t(song.sharps)), uint8_t(song.minor ? 1 : 0)})});
    std::vector<uint8_t> tempo;
    putBigEndian(tempo, song.usPerQuarter, 3);
    first.push_back({0, 0, metaEvent(0x51, tempo)});
    putTrack(out, first, song.length);

    for (const Part &part : song.parts) {
        std::vector<TrackEvent> events;
        const uint8_t channel = uint8_t(part.channel);
        events.push_back({0, 0, textEvent(0x03, part.name)});
        if (part.volume >= 0)
            events.push_back({0, 0, {uint8_t(0xB0 | channel), 7, uint8_t(part.volume)}});
        if (part.program >= 0)
            events.push_back({0, 0, {uint8_t(0xC0 | channel), uint8_t(part.program)}});
        // The voices of a part share its track and channel, so the file no longer tells them
        // apart. finish() has already ruled out that two of them hold the same pitch at once.
        std::vector<NoteSpan> notes;
        for (const Voice &voice : part.voices)
            notes.insert(notes.end(), voice.notes.begin(), voice.notes.end());
        std::stable_sort(notes.begin(), notes.end(), [](const NoteSpan &a, const NoteSpan &b) {
            return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
        });
        for (const NoteSpan &n : notes) {
            // The velocity is never 0, which MIDI would take as a note-off: the softest dynamic is
            // 24.
            events.push_back({n.start, 2, {uint8_t(0x90 | channel), uint8_t(n.pitch), uint8_t(n.velocity)}});
            events.push_back({n.end, 1, {uint8_t(0x80 | channel), uint8_t(n.pitch), 0x40}});
        }
        putTrack(out, events, song.length);
    }
    return out;
}

// ---- Files -----------------------------------------------------------------------------------

bool writeFile(const fs::path &path, const std::vector<uint8_t> &bytes, std::string &error)
{
    std::error_code code;
    // The result is not checked here. If the folder is missing after this, opening the file below
    // fails and is reported there.
    fs::create_directories(path.parent_path(), code);
    // The bytes go to a neighbouring file that takes the target's name only when complete, so a
    // failed write leaves an existing target as it was. Being in the same folder, the rename does
    // not cross file systems.
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        // Closed before the check, because buffered bytes may be written only now and fail only
        // now.
        out.close();
        if (!out) {
            error = path.string() + ": cannot be written";
            fs::remove(temporary, code);
            return false;
        }
    }
    fs::rename(temporary, path, code);
    if (code) {
        error = path.string() + ": cannot be written: " + code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

// Converts one source; `shown` is the name used in messages.
bool convert(const fs::path &source, const fs::path &target, const std::string &shown, bool check)
{
    std::ifstream input(source, std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "%s: cannot be read\n", source.string().c_str());
        return false;
    }
    Song song;
    // A fresh reader and song for each source, so nothing carries over from the one before.
    SongReader reader(source.string());
    if (!reader.read(input, song)) {
        std::fprintf(stderr, "%s\n", reader.error().c_str());
        return false;
    }
    // The reader has made all its checks by now, so a check run differs from a real one only in
    // leaving out the file.
    if (!check) {
        std::string error;
        if (!writeFile(target, midiFile(song), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
    }
    std::printf("%s: %d bars, %.1f s\n", shown.c_str(), song.bars, song.seconds());
    return true;
}

// Lists either the subfolders or the .txt files of a folder, without names that begin with a dot.
// A folder that cannot be opened gives an empty list, not an exception.
std::vector<fs::path> sortedEntries(const fs::path &folder, bool folders)
{
    std::vector<fs::path> entries;
    std::error_code code;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, code)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        const bool wanted = folders ? entry.is_directory(code)
                                    : entry.is_regular_file(code) && entry.path().extension() == ".txt";
        if (wanted)
            entries.push_back(entry.path());
    }
    // Directories are listed in no fixed order; sorting gives the same order of messages on every
    // run.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Returns the exit status for a wrong command line, 2, which sets it apart from the 1 for songs
// that failed.
int usage()
{
    std::fprintf(stderr, "Usage: keyvane-songbook [--check] SONG.txt SONG.mid\n"
                         "       keyvane-songbook [--check] BOOKS_FOLDER OUTPUT_FOLDER\n"
                         "Builds Standard MIDI Files from the songbook's text sources; with folders,\n"
                         "every BOOKS_FOLDER/<book>/<song>.txt becomes OUTPUT_FOLDER/<book>/<song>.mid.\n"
                         "--check reads and checks the sources without writing.\n");
    return 2;
}

} // namespace

// The type of the first path chooses the mode: a folder is walked as books of songs, a regular
// file is converted alone. Both paths are required even with --check, which is recognised only as
// the first argument.
int main(int argc, char *argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    bool check = false;
    if (!args.empty() && args[0] == "--check") {
        check = true;
        args.erase(args.begin());
    }
    // A leading '-' here is an unknown or misplaced option, not a path.
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty())
        return usage();
    const fs::path source = args[0];
    const fs::path target = args[1];
    std::error_code code;
    if (!fs::is_directory(source, code)) {
        if (!fs::is_regular_file(source, code)) {
            std::fprintf(stderr, "%s: no such file or folder\n", source.string().c_str());
            return 1;
        }
        return convert(source, target, target.string(), check) ? 0 : 1;
    }

    int songs = 0, failed = 0;
    for (const fs::path &book : sortedEntries(source, true)) {
        for (const fs::path &song : sortedEntries(book, false)) {
            // "tune.txt" in the folder "first" becomes first/tune.mid. The same relative path is
            // used below the output folder and in the messages.
            const fs::path name = fs::path(song.filename()).replace_extension(".mid");
            const fs::path shown = book.filename() / name;
            // A faulty song is counted and the rest are still converted, so one run reports the
            // first fault of every bad source.
            if (convert(song, target / shown, shown.string(), check))
                ++songs;
            else
                ++failed;
        }
    }
    // Finding nothing counts as a failure, so that a wrong folder does not pass for a successful
    // run.
    if (songs + failed == 0) {
        std::fprintf(stderr, "%s: no song sources (<book>/<song>.txt) found\n", source.string().c_str());
        return 1;
    }
    std::printf("%d songs %s, %d failed\n", songs, check ? "checked" : "written", failed);
    return failed ? 1 : 0;
}
