// SPDX-License-Identifier: GPL-3.0-or-later
#include "PianoTestBed.h"

#include "SmfBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#ifndef KEYVANE_LISTEN
#define KEYVANE_LISTEN "keyvane-listen"
#endif

namespace {

// ticksOf() and both SmfBuilder files share this division; ticks computed with another one would
// shift every note in time.
const int DIVISION = 480;
// The limit is inclusive: score() skips only distances greater than this.
const double MATCH_SECONDS = 0.08;

// Ticks are absolute here; writeTrack() turns them into deltas. A note off's velocity is not
// written.
struct Event
{
    long long tick;
    bool on;
    int channel;
    int pitch;
    int velocity;
};

// Takes a copy, so it can sort without touching the caller's list. Ticks must not be negative,
// which ticksOf() ensures.
void writeTrack(SmfTrackBuilder &track, std::vector<Event> events)
{
    // Note offs before note ons at the same tick, so a repeated note sounds again.
    std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        return std::make_tuple(a.tick, a.on, a.pitch) < std::make_tuple(b.tick, b.on, b.pitch);
    });
    long long last = 0;
    for (const Event &event : events) {
        // Never negative after the sort. Events at ticks 400 and 832 give deltas of 400 and 432.
        const auto delta = static_cast<std::uint32_t>(event.tick - last);
        if (event.on)
            track.noteOn(delta, event.channel, event.pitch, event.velocity);
        else
            track.noteOff(delta, event.channel, event.pitch);
        last = event.tick;
    }
    track.endOfTrack();
}

// At a tempo of 600000 a tick lasts 0.6 / 480 = 0.00125 s, so 0.5 s becomes tick 400. Times before
// zero become tick 0.
long long ticksOf(double seconds, int tempo)
{
    const double secondsPerTick = tempo / 1e6 / DIVISION;
    return std::max(0LL, static_cast<long long>(std::lround(seconds / secondsPerTick)));
}

} // namespace

PianoTestBed::PianoTestBed(const QString &folder) : m_folder(folder) {}

QString PianoTestBed::soundFont()
{
    // The General MIDI SoundFont with sampled piano that the package script installs.
    for (const char *file : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                             "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (QFileInfo::exists(file))
            return file;
    return QString();
}

// `missing` must not be null: it is written even when everything is there, and is then empty.
bool PianoTestBed::available(QString *missing)
{
    QStringList absent;
    for (const char *tool : {"fluidsynth", "sox"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            absent << tool;
    if (soundFont().isEmpty())
        absent << "a General MIDI SoundFont";
    *missing = absent.join(", ");
    return absent.isEmpty();
}

// Walks through `chords` steps of an eighth or a quarter, building the written hands and the
// performance side by side, then saves both as MIDI files with the same tempo.
PianoTestBed::Song PianoTestBed::makeSong(Style style, unsigned seed, int chords, bool slips)
{
    // All choices draw from this one generator, so adding, removing or reordering a draw changes
    // every later choice for the same seed.
    std::mt19937 random(seed);
    auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    auto chance = [&random](double p) {
        return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p;
    };
    auto jitter = [&random](double range) {
        return std::uniform_real_distribution<double>(-range, range)(random);
    };

    Song song;
    std::vector<Event> right, left, played;
    double at = 0.5;
    int melody = uniform(64, 76);
    int bass = uniform(40, 50);
    for (int c = 0; c < chords; ++c) {
        const double quarter = m_tempo / 1e6;
        const double length = chance(0.3) ? quarter / 2 : quarter; // an eighth or a quarter
        std::vector<int> upper, lower;
        // Melody and bass wander from step to step, each held within its own range.
        melody = std::max(60, std::min(84, melody + uniform(-4, 4)));
        bass = std::max(36, std::min(55, bass + uniform(-5, 5)));
        // In MIXED, steps 0, 4, 8 and so on are chords.
        const bool chordHere = style == CHORDS || (style == MIXED && c % 4 == 0);
        if (!chordHere) {
            upper.push_back(melody);
            // MELODY adds the bass on even steps. MIXED adds it on odd ones, so step 2 of each
            // four has the right hand alone.
            if (style == MELODY ? c % 2 == 0 : c % 2 == 1)
                lower.push_back(bass);
        } else {
            static const int SHAPES[][3] = {{0, 4, 7}, {0, 3, 7}, {0, 5, 9}, {0, 4, 9}, {0, 3, 8}};
            const int *shape = SHAPES[uniform(0, 4)];
            const int upperCount = uniform(2, 3);
            // The shape starts nine semitones below the melody and never rises above it: melody 72
            // with {0, 4, 7} gives 63, 67 and 70.
            for (int i = 0; i < upperCount; ++i)
                upper.push_back(melody - 9 + shape[i]);
            lower.push_back(bass);
            // The left hand gets a second note only beside two upper ones, so a chord is written
            // with three or four notes.
            if (style == MIXED && upperCount == 2)
                lower.push_back(bass + 12); // an octave in the left hand
            else if (upperCount == 2 && chance(0.5))
                lower.push_back(bass + 7);
        }
        // One shift for the whole step, both hands, so a chord moves together. Without slips
        // nothing is drawn here, so the same seed can give a different song with slips and
        // without.
        const double chordJitter = slips ? jitter(0.025) : 0.0;
        for (int hand = 0; hand < 2; ++hand) {
            const std::vector<int> &notes = hand == 0 ? upper : lower;
            for (int pitch : notes) {
                // Sounding for nine tenths of the step leaves a gap before the next: a quarter
                // from tick 400 ends at 832, and the next step starts at 880.
                const long long start = ticksOf(at, m_tempo), end = ticksOf(at + length * 0.9, m_tempo);
                (hand == 0 ? right : left).push_back(Event{start, true, hand, pitch, 80});
                (hand == 0 ? right : left).push_back(Event{end, false, hand, pitch, 0});
                song.written.push_back(Note{at, pitch, 80});
                // The note is already in the song and in `written`; only the performance lacks it,
                // so score() against `played` does not expect it.
                if (chance(0.08) && slips)
                    continue; // left out
                int sounding = pitch;
                // If all eight tries hit a pitch written in this step, the right note is played
                // after all.
                if (chance(0.09) && slips) {
                    // A neighbour that is not in the chord already.
                    for (int tries = 0; tries < 8; ++tries) {
                        const int candidate = pitch + (chance(0.5) ? 1 : -1) * uniform(1, 2);
                        const bool taken = std::count(upper.begin(), upper.end(), candidate) +
                                               std::count(lower.begin(), lower.end(), candidate) >
                                           0;
                        if (!taken) {
                            sounding = candidate;
                            break;
                        }
                    }
                }
                // The shared shift and the note's own add up to at most 31 ms either way.
                const double time = std::max(0.05, at + chordJitter + (slips ? jitter(0.006) : 0.0));
                // Drawn without slips too, so played velocities differ from the written 80 even
                // then.
                const int velocity = uniform(55, 105);
                played.push_back(Event{ticksOf(time, m_tempo), true, 0, sounding, velocity});
                played.push_back(Event{ticksOf(time + length * 0.9, m_tempo), false, 0, sounding, 0});
                song.played.push_back(Note{time, sounding, velocity});
            }
        }
        at += length;
    }
    song.seconds = at + 1.0;
    // Notes were added hand by hand, each with its own jitter, so they can be out of time order.
    std::sort(song.played.begin(), song.played.end(),
              [](const Note &a, const Note &b) { return a.seconds < b.seconds; });

    // The counter gives each song of this bed its own file names.
    const QString stem = QDir(m_folder).filePath(QString("song%1").arg(++m_count));
    SmfBuilder smf(DIVISION);
    smf.addTrack().trackName(0, "Song").tempo(0, m_tempo).timeSignature(0, 4, 2).endOfTrack();
    SmfTrackBuilder &rightTrack = smf.addTrack();
    rightTrack.trackName(0, "Right hand");
    writeTrack(rightTrack, right);
    SmfTrackBuilder &leftTrack = smf.addTrack();
    leftTrack.trackName(0, "Left hand");
    writeTrack(leftTrack, left);
    song.file = stem + ".mid";
    smf.writeTo(song.file);

    SmfBuilder performance(DIVISION);
    SmfTrackBuilder &track = performance.addTrack();
    track.tempo(0, m_tempo).programChange(0, 0, 0);
    writeTrack(track, played);
    song.playedFile = stem + "-played.mid";
    performance.writeTo(song.playedFile);
    QFile list(stem + "-played.txt");
    if (list.open(QIODevice::WriteOnly | QIODevice::Text))
        for (const Note &note : song.played)
            list.write(QString("%1 %2 %3\n")
                           .arg(note.seconds, 0, 'f', 3)
                           .arg(note.pitch)
                           .arg(note.velocity)
                           .toUtf8());
    return song;
}

// Waits up to two minutes. A failure, including a program that does not start, leaves the command
// line and its error output in m_error; a success does not clear an older error.
bool PianoTestBed::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = program + " " + arguments.join(' ') + ": " +
                  QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

// Each stage reads the file the one before wrote: dry piano, then room effects, then noise. The
// first failure ends it with an empty path.
QString PianoTestBed::render(const Song &song, const Room &room)
{
    // Cuts off ".mid" and adds the room's switches as 0 or 1, so different rooms do not overwrite
    // each other: noise and reverb at 48000 give "song1-played-110-48000".
    const QString stem =
        song.playedFile.left(song.playedFile.size() - 4) +
        QString("-%1%2%3-%4").arg(room.noise).arg(room.reverb).arg(room.clip).arg(room.sampleRate);
    const QString dry = stem + "-dry.wav";
    if (!run("fluidsynth", {"-ni", "-q", "-g", "0.5", "-r", QString::number(room.sampleRate), "-F", dry,
                            soundFont(), song.playedFile}))
        return QString();
    // Mono, as one microphone hears it.
    QStringList effects = {"remix", "-"};
    if (room.reverb)
        effects << "reverb"
                << "40"
                << "50"
                << "60";
    // 20 dB is ten times the amplitude. It comes after the reverb, so the reverb is clipped too,
    // while the noise is mixed in later and is not.
    if (room.clip)
        effects << "gain"
                << "20";
    const QString roomed = stem + "-room.wav";
    if (!run("sox", QStringList{"-q", "-R", dry, roomed} + effects))
        return QString();
    if (!room.noise)
        return roomed;
    const QString noise = soxSource(
        QFileInfo(stem).fileName() + "-noise",
        {"synth", QString::number(song.seconds + 1.0), "whitenoise", "vol", "0.004"}, room.sampleRate);
    if (noise.isEmpty())
        return QString();
    const QString mixed = stem + ".wav";
    // The explicit volumes of 1 keep sox from turning each input down as it mixes.
    if (!run("sox", {"-q", "-m", "-v", "1", roomed, "-v", "1", noise, mixed}))
        return QString();
    return mixed;
}

// With no input file, `effects` must begin with something that makes sound, such as "synth". A
// second call with the same name overwrites the file.
QString PianoTestBed::soxSource(const QString &name, const QStringList &effects, int sampleRate)
{
    const QString file = QDir(m_folder).filePath(name + ".wav");
    if (!run("sox",
             QStringList{"-q", "-R", "-n", "-r", QString::number(sampleRate), "-c", "1", "-b", "16", file} +
                 effects))
        return QString();
    return file;
}

QStringList PianoTestBed::listen(const QString &song, const QString &wav, int *exitCode, QString *errors,
                                 const QStringList &options)
{
    QProcess process;
    process.start(KEYVANE_LISTEN, QStringList{song, wav} + options);
    const bool finished = process.waitForFinished(120000);
    // -1 stands for a listener that did not start, crashed or ran out of time.
    if (exitCode)
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Takes only lines of six fields that start with "note"; the field after the pitch is passed over.
std::vector<PianoTestBed::Detected> PianoTestBed::notesOf(const QStringList &lines)
{
    std::vector<Detected> notes;
    for (const QString &line : lines) {
        const QStringList fields = line.split(' ');
        if (fields.size() == 6 && fields[0] == "note")
            notes.push_back(
                Detected{fields[1].toDouble(), fields[2].toInt(), fields[4].toInt(), fields[5].toDouble()});
    }
    return notes;
}

// Each detected note, in the order given, takes the nearest unused played note of its pitch and
// keeps it. With one note played at 1.00 s and detections at 1.05 and 1.07, the first matches and
// the second lowers precision to 0.5.
PianoTestBed::Score PianoTestBed::score(const std::vector<Note> &played,
                                        const std::vector<Detected> &detected)
{
    Score result;
    result.played = int(played.size());
    result.detected = int(detected.size());
    std::vector<bool> used(played.size(), false);
    for (const Detected &note : detected) {
        int best = -1;
        for (size_t i = 0; i < played.size(); ++i) {
            const double distance = std::fabs(played[i].seconds - note.seconds);
            if (used[i] || played[i].pitch != note.pitch || distance > MATCH_SECONDS)
                continue;
            // On a tie the earlier played note stays.
            if (best < 0 || distance < std::fabs(played[size_t(best)].seconds - note.seconds))
                best = int(i);
        }
        if (best >= 0) {
            used[size_t(best)] = true;
            ++result.matched;
            // Onset error plus latency: played at 1.000 s, detected at 1.020 with 35 ms latency,
            // gives 55 ms.
            result.verdictMs.push_back(1000.0 * (note.seconds - played[size_t(best)].seconds) +
                                       note.latencyMs);
        }
    }
    return result;
}
