// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI file readers side by side: writes songs of 10^3 .. 10^6 messages of two kinds
// ("band": 16 tracks, running status, tempo and time-signature events; "piano": a
// conductor track and two hands, chords, the sustain pedal, note offs as their own
// status, no running status), runs each reader on each song in a
// process of its own (keyvane-read-NAME beside this program) and prints one table: best
// load + drain time, messages per second, the process's peak memory, and the ratio to the
// fastest of the other readers. KEYVANE_READER_BEFORE=PROGRAM adds a row for another build's
// keyvane-read-keyvane (the reader before a change), measured in turn with the others and
// compared with the peers only; KEYVANE_READER_SONGS=DIR writes the songs there and keeps them.
#include "SmfBuilder.h"

#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Each song goes through every reader twice by way of measure(), once timed and once only to count
// its events. Rows are printed after all the readers of a size are done, because each ratio needs
// the other readers' times. A reader that does not start, exits with an error or prints something
// unreadable leaves ok false and becomes a failed row, while the rest carry on.
constexpr int TRACKS = 16;

QString writeSong(const QString &dir, int messages)
{
    SmfBuilder smf(480);
    std::mt19937 random(static_cast<unsigned>(messages));
    for (int t = 0; t < TRACKS; ++t) {
        SmfTrackBuilder &track = smf.addTrack().setRunningStatus(SmfTrackBuilder::RunningStatus::On);
        int count = messages / TRACKS + (t < messages % TRACKS ? 1 : 0);
        if (t == 0) {
            track.tempo(0, 500000).timeSignature(0, 4, 2);
            count -= 2;
        }
        int note = 60;
        for (int i = 0; i < count; ++i) {
            if (t == 0 && i > 0 && i % 200 == 0 && i + 2 < count) {
                // A tempo and a time-signature change now and then, as in real songs.
                track.tempo(0, 400000 + random() % 200000).timeSignature(0, 3 + random() % 2, 2);
                i += 1;
                continue;
            }
            if (i % 2 == 0) {
                note = 36 + static_cast<int>(random() % 48);
                track.noteOn(random() % 4 == 0 ? 0 : 120, t, note, 80);
            } else {
                track.noteOn(60, t, note, 0);
            }
        }
        track.endOfTrack();
    }
    const QString path = QString("%1/song%2.mid").arg(dir).arg(messages);
    smf.writeTo(path);
    return path;
}

// A pianist's file: the right hand in chords and runs, the left in broken chords, the
// pedal changed every bar, as a notation program writes it.
QString writePianoSong(const QString &dir, int messages)
{
    SmfBuilder smf(480);
    std::mt19937 random(static_cast<unsigned>(messages) + 1);
    SmfTrackBuilder &conductor = smf.addTrack();
    conductor.trackName(0, "Piano").tempo(0, 600000).timeSignature(0, 3, 2).endOfTrack();
    // Long works come as movements, a track per hand each: a track holds at most
    // 100000 messages in the reader.
    const int movements = 1 + (messages - 1) / 180000;
    const int perTrack = (messages - 3 - 2 * movements) / (2 * movements);
    int rest = (messages - 3 - 2 * movements) % (2 * movements);
    for (int t = 0; t < 2 * movements; ++t) {
        const int hand = t % 2;
        SmfTrackBuilder &track = smf.addTrack();
        int count = perTrack + (rest > 0 ? 1 : 0);
        rest -= rest > 0 ? 1 : 0;
        const int low = hand == 0 ? 60 : 36;
        while (count > 0) {
            if (hand == 1 && count >= 2 && random() % 8 == 0) {
                track.controlChange(0, hand, 64, 0).controlChange(0, hand, 64, 127);
                count -= 2;
                continue;
            }
            // A chord of up to three notes or a single note, then their note offs.
            const int notes = std::min(count / 2, hand == 0 && random() % 3 == 0 ? 3 : 1);
            if (notes == 0) {
                track.controlChange(0, hand, 64, 0);
                --count;
                continue;
            }
            const int root = low + static_cast<int>(random() % 24);
            for (int n = 0; n < notes; ++n)
                track.noteOn(n == 0 ? 240 : 0, hand, root + 4 * n, 70);
            for (int n = 0; n < notes; ++n)
                track.noteOff(n == 0 ? 220 : 0, hand, root + 4 * n, 0);
            count -= 2 * notes;
        }
        track.endOfTrack();
    }
    const QString path = QString("%1/piano%2.mid").arg(dir).arg(messages);
    smf.writeTo(path);
    return path;
}

// The other fields may be partly filled when ok is false, so check it first.
struct Result
{
    bool ok = false;
    long events = 0;
    double ms = 0;
    double peakMiB = 0;
};

// Runs "program path repeats" and returns its output's first line and the peak memory.
bool runReader(const std::string &program, const QString &path, int repeats, std::string &output,
               double &peakMiB)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    const QByteArray file = path.toLocal8Bit();
    const std::string count = std::to_string(repeats);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(program.c_str(), program.c_str(), file.constData(), count.c_str(),
              static_cast<char *>(nullptr));
        // Reached only if execl fails; _exit leaves the stdio buffers copied from the parent
        // unflushed, and 127 tells the parent of the failure.
        _exit(127);
    }
    // While the parent held this write end open, the read loop below would never see the end of
    // the output.
    close(pipeFds[1]);
    output.clear();
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so an earlier reader's peak cannot leak in.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return true;
}

Result measure(const std::string &program, const QString &path, int repeats)
{
    Result result;
    std::string output;
    double peak = 0;
    if (!runReader(program, path, repeats, output, peak))
        return result;
    // Parsed only to reach the time: the timed WildMidi run returns 0 events, so the count comes
    // from the second run.
    long timedEvents = 0;
    if (std::sscanf(output.c_str(), "%ld %lf", &timedEvents, &result.ms) != 2)
        return result;
    // Saved now because the counting run overwrites peak.
    result.peakMiB = peak;
    if (!runReader(program, path, 0, output, peak) || std::sscanf(output.c_str(), "%ld", &result.events) != 1)
        return result;
    result.ok = true;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    std::string here = argv[0];
    here = here.substr(0, here.find_last_of('/') + 1);
    std::vector<std::string> readers = {"keyvane", "wildmidi", "libsmf", "portsmf", "fluidsynth"};
    std::vector<std::string> programs;
    for (const std::string &name : readers)
        programs.push_back(here + "keyvane-read-" + name);
    // Rows past the peers are our own builds: never the fastest other.
    size_t peersEnd = readers.size();
    if (const char *before = std::getenv("KEYVANE_READER_BEFORE")) {
        readers.push_back("keyvane before");
        programs.push_back(before);
    }
    std::vector<int> sizes = {1000, 10000, 100000, 1000000};
    if (argc > 1)
        sizes = {std::atoi(argv[1])};
    QTemporaryDir temporary;
    const char *keep = std::getenv("KEYVANE_READER_SONGS");
    const QString dir = keep ? QString::fromLocal8Bit(keep) : temporary.path();
    if (!temporary.isValid() && !keep)
        return 1;

    std::printf("| song | messages | reader | events | load + drain | messages/s | peak memory | vs fastest "
                "other |\n");
    std::printf("|---|---:|---|---:|---:|---:|---:|---:|\n");
    for (int kind = 0; kind < 2; ++kind)
        for (const int messages : sizes) {
            const char *song = kind == 0 ? "band" : "piano";
            const QString path = kind == 0 ? writeSong(dir, messages) : writePianoSong(dir, messages);
            const int repeats = messages <= 1000 ? 200 : messages <= 10000 ? 50 : messages <= 100000 ? 10 : 3;
            std::vector<Result> results;
            for (const std::string &program : programs)
                results.push_back(measure(program, path, repeats));
            for (size_t r = 0; r < readers.size(); ++r) {
                const Result &it = results[r];
                if (!it.ok) {
                    std::printf("| %s | %d | %s | failed | | | | |\n", song, messages, readers[r].c_str());
                    continue;
                }
                double fastestOther = 0;
                for (size_t o = 0; o < peersEnd; ++o)
                    if (o != r && (r < peersEnd || o != 0) && results[o].ok &&
                        (fastestOther == 0 || results[o].ms < fastestOther))
                        fastestOther = results[o].ms;
                std::printf("| %s | %d | %s | %ld | %.3f ms | %.3g | %.1f MB | %.2f |\n", song, messages,
                            readers[r].c_str(), it.events, it.ms, messages / (it.ms / 1000.0), it.peakMiB,
                            fastestOther > 0 ? it.ms / fastestOther : 0.0);
            }
            std::fflush(stdout);
        }
    return 0;
}
