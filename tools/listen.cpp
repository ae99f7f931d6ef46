// SPDX-License-Identifier: GPL-3.0-or-later
// keyvane-listen SONG AUDIO.wav: runs the microphone's note detector over a recording of
// a song's part and follows the part as "Follow you" does, chord by chord. Prints one line
// per note heard and one verdict per wanted chord:
//
//   note TIME PITCH NAME VELOCITY LATENCY_MS
//   chord INDEX SONG_TIME HEARD/SIZE NAMES played|partly|missed
//   summary NOTES notes, CHORDS chords: PLAYED played, PARTLY partly, MISSED missed
//
// TIME is the onset in the recording and LATENCY_MS how long after it the verdict came,
// in seconds and milliseconds of the recording; SONG_TIME is the chord's place in the file
// at its own tempo.
#include "MidiMessage.h"
#include "NoteDetector.h"
#include "SmfFile.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

const int EXIT_USAGE = 1;
const int EXIT_INPUT = 2;
const int PERCUSSION_CHANNEL = 9;
const size_t LOOK_AHEAD = 3;
// Listening in time: for a chord from a little before its time until a while after.
const double IN_TIME_AHEAD = 0.05;
const double IN_TIME_BEHIND = 0.35;
const double IN_TIME_MATCH = 0.2;

struct Chord
{
    double seconds = 0.0;
    std::vector<int> pitches;
};

std::string noteName(int pitch)
{
    static const char *const NAMES[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(NAMES[pitch % 12]) + std::to_string(pitch / 12 - 1);
}

std::string names(const std::vector<int> &pitches)
{
    std::string text;
    for (int pitch : pitches)
        text += (text.empty() ? "" : ",") + noteName(pitch);
    return text.empty() ? "-" : text;
}

void usage()
{
    std::fprintf(stderr,
                 "Usage: keyvane-listen SONG AUDIO.wav [--part CHANNELS] [--noise-floor DB] [--in-time]\n"
                 "  --part CHANNELS    the pianist's channels, counted from 1 (\"1,2\"); default:\n"
                 "                     every channel with notes but the percussion channel 10\n"
                 "  --noise-floor DB   the room's noise in dB below full scale (default -75)\n"
                 "  --in-time          the recording keeps the song's time, as in Play Along: each\n"
                 "                     chord is listened for around its own time; without it the\n"
                 "                     chords are followed one after the other, as in Follow you\n");
}

// The part's note-ons grouped into chords: notes within a 32nd of a quarter note of the
// chord's first one sound together.
std::vector<Chord> readChords(const QString &path, unsigned channels, int *error)
{
    CSmfFile smf;
    smf.load(path);
    std::vector<Chord> chords;
    *error = smf.trackCount() == 0 ? 1 : 0;
    const double ppqn = std::max(1, CSmfFile::ppqn());
    const long long together = std::max(1, CSmfFile::ppqn() / 32);
    double seconds = 0.0;
    double secondsPerTick = 0.5 / ppqn;
    long long tick = 0, chordTick = -1000000;
    for (;;) {
        const CMidiMessage message = smf.nextMessage();
        if (message.type() == MSG_END_OF_SONG)
            break;
        tick += message.deltaTime();
        seconds += message.deltaTime() * secondsPerTick;
        if (message.type() == MSG_TEMPO && message.data1() > 0)
            secondsPerTick = message.data1() / 1e6 / ppqn;
        if (message.type() != MSG_NOTE_ON || message.velocity() == 0)
            continue;
        const int channel = message.channel() & 0x0F;
        const bool wanted = channels ? (channels >> channel & 1u) : channel != PERCUSSION_CHANNEL;
        if (!wanted)
            continue;
        if (chords.empty() || tick - chordTick > together) {
            chords.push_back(Chord{seconds, {}});
            chordTick = tick;
        }
        std::vector<int> &pitches = chords.back().pitches;
        if (std::find(pitches.begin(), pitches.end(), message.note()) == pitches.end())
            pitches.push_back(message.note());
    }
    for (Chord &chord : chords)
        std::sort(chord.pitches.begin(), chord.pitches.end());
    return chords;
}

class Follower
{
public:
    Follower(const std::vector<Chord> &chords, bool inTime) : m_chords(chords), m_inTime(inTime) {}

    // The notes of the wanted chord and of the two after it, in case the pianist left
    // one out.
    // In time: the chords whose time is near.
    std::vector<int> expected(double now) const
    {
        std::vector<int> pitches;
        for (size_t i = m_current; i < m_chords.size() && (m_inTime || i < m_current + LOOK_AHEAD); ++i) {
            if (m_inTime && m_chords[i].seconds > now + IN_TIME_AHEAD)
                break;
            if (!m_inTime || m_chords[i].seconds >= now - IN_TIME_BEHIND)
                pitches.insert(pitches.end(), m_chords[i].pitches.begin(), m_chords[i].pitches.end());
        }
        return pitches;
    }

    // In time: chords long past get their verdict.
    void passTime(double now)
    {
        while (m_inTime && m_current < m_chords.size() &&
               m_chords[m_current].seconds < now - IN_TIME_BEHIND) {
            verdict();
            m_heard.clear();
        }
    }

    // One onset's notes: they belong to the chord among those expected that they match
    // best, the nearest on a tie; chords passed over get their verdict.
    void heard(const std::vector<int> &notes, double onset)
    {
        size_t best = m_current;
        int bestCount = 0;
        if (m_inTime) {
            // The nearest chord in time; notes near none are wrong notes.
            bestCount = -1;
            for (size_t i = m_current; i < m_chords.size(); ++i) {
                const double distance = std::fabs(m_chords[i].seconds - onset);
                if (distance <= IN_TIME_MATCH &&
                    (bestCount < 0 || distance < std::fabs(m_chords[best].seconds - onset))) {
                    best = i;
                    bestCount = 0;
                }
            }
            if (bestCount < 0)
                return;
        }
        for (size_t i = m_current; !m_inTime && i < m_chords.size() && i < m_current + LOOK_AHEAD; ++i) {
            const int count = common(notes, i);
            if (count > bestCount) {
                best = i;
                bestCount = count;
            }
        }
        while (m_current < best) {
            verdict();
            m_heard.clear();
        }
        if (m_current >= m_chords.size())
            return;
        for (int pitch : notes)
            if (contains(m_current, pitch))
                m_heard.insert(pitch);
        if (m_heard.size() == m_chords[m_current].pitches.size()) {
            verdict();
            m_heard.clear();
        }
    }

    void finish()
    {
        while (m_current < m_chords.size()) {
            verdict();
            m_heard.clear();
        }
        std::printf("summary %d notes, %zu chords: %d played, %d partly, %d missed\n", m_notes,
                    m_chords.size(), m_played, m_partly, m_missed);
    }

    void countNote() { ++m_notes; }

private:
    bool contains(size_t chord, int pitch) const
    {
        const std::vector<int> &pitches = m_chords[chord].pitches;
        return std::find(pitches.begin(), pitches.end(), pitch) != pitches.end();
    }

    int common(const std::vector<int> &notes, size_t chord) const
    {
        int count = 0;
        for (int pitch : notes)
            count += contains(chord, pitch) ? 1 : 0;
        return count;
    }

    void verdict()
    {
        const Chord &chord = m_chords[m_current];
        const size_t heard = m_heard.size();
        const char *word = heard == chord.pitches.size() ? "played" : heard > 0 ? "partly" : "missed";
        (heard == chord.pitches.size() ? m_played : heard > 0 ? m_partly : m_missed)++;
        std::printf("chord %zu %.3f %zu/%zu %s %s\n", m_current, chord.seconds, heard, chord.pitches.size(),
                    names(chord.pitches).c_str(), word);
        ++m_current;
    }

    const std::vector<Chord> &m_chords;
    const bool m_inTime;
    size_t m_current = 0;
    std::set<int> m_heard;
    int m_notes = 0, m_played = 0, m_partly = 0, m_missed = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    unsigned channels = 0;
    float noiseFloor = -75.0f;
    bool inTime = false;
    QStringList files;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if ((argument == "--part" || argument == "--noise-floor") && i + 1 < arguments.size()) {
            const QString value = arguments[++i];
            bool ok = true;
            if (argument == "--noise-floor") {
                noiseFloor = value.toFloat(&ok);
                ok = ok && noiseFloor >= -90.0f && noiseFloor <= 0.0f;
            } else {
                for (const QString &part : value.split(',')) {
                    const int channel = part.toInt(&ok);
                    if (!ok || channel < 1 || channel > 16)
                        break;
                    channels |= 1u << (channel - 1);
                }
            }
            if (!ok) {
                std::fprintf(stderr, "keyvane-listen: bad value for %s: %s\n", qPrintable(argument),
                             qPrintable(value));
                return EXIT_USAGE;
            }
        } else if (argument == "--in-time") {
            inTime = true;
        } else if (argument == "-h" || argument == "--help") {
            usage();
            return 0;
        } else if (argument.startsWith("--")) {
            std::fprintf(stderr, "keyvane-listen: unknown option %s\n", qPrintable(argument));
            usage();
            return EXIT_USAGE;
        } else {
            files << argument;
        }
    }
    if (files.size() != 2) {
        usage();
        return EXIT_USAGE;
    }

    if (!QFileInfo(files[0]).isFile()) {
        std::fprintf(stderr, "keyvane-listen: cannot open the song %s\n", qPrintable(files[0]));
        return EXIT_INPUT;
    }
    int songError = 0;
    const std::vector<Chord> chords = readChords(files[0], channels, &songError);
    if (songError) {
        std::fprintf(stderr, "keyvane-listen: %s is no MIDI song\n", qPrintable(files[0]));
        return EXIT_INPUT;
    }
    CWavFile wav;
    std::string error;
    if (!wav.read(files[1].toStdString(), &error)) {
        std::fprintf(stderr, "keyvane-listen: %s: %s\n", qPrintable(files[1]), error.c_str());
        return EXIT_INPUT;
    }
    if (!CNoteDetector::isRateSupported(wav.sampleRate())) {
        std::fprintf(stderr, "keyvane-listen: %s: a sample rate of %d Hz (%d to %d Hz are heard)\n",
                     qPrintable(files[1]), wav.sampleRate(), int(CNoteDetector::MIN_SAMPLE_RATE),
                     int(CNoteDetector::MAX_SAMPLE_RATE));
        return EXIT_INPUT;
    }

    CNoteDetector detector(wav.sampleRate());
    detector.setNoiseFloor(noiseFloor);
    Follower follower(chords, inTime);
    const std::vector<float> &samples = wav.samples();
    const int block = 256; // about what an audio device hands over at a time
    std::vector<int> onsetNotes;
    long long onset = -1;
    const double rate = wav.sampleRate();
    auto finishOnset = [&] {
        if (onset >= 0)
            follower.heard(onsetNotes, onset / rate);
        onsetNotes.clear();
        onset = -1;
    };
    for (size_t at = 0; at < samples.size() + size_t(rate); at += block) {
        const double now = double(at) / rate;
        follower.passTime(now);
        const std::vector<int> expected = follower.expected(now);
        detector.setExpected(expected.data(), int(expected.size()));
        // A second of silence after the recording lets the last notes be decided.
        static const std::vector<float> silence(block, 0.0f);
        const float *data = at < samples.size() ? samples.data() + at : silence.data();
        const int count = at < samples.size() ? int(std::min<size_t>(block, samples.size() - at)) : block;
        detector.process(data, count);
        CDetectedNote note;
        while (detector.takeEvent(&note)) {
            if (!note.on)
                continue;
            if (note.frame != onset)
                finishOnset();
            onset = note.frame;
            onsetNotes.push_back(note.pitch);
            follower.countNote();
            std::printf("note %.3f %d %s %d %.0f\n", note.frame / rate, note.pitch,
                        noteName(note.pitch).c_str(), note.velocity,
                        1000.0 * (note.verdictFrame - note.frame) / rate);
        }
        finishOnset();
    }
    follower.finish();
    return 0;
}
