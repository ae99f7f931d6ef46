// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a large MusicXML score (both hands, a few thousand measures) against the same
// piece as a MIDI file: time to a song that plays (read, converted, decoded, drained), the
// bytes allocated on the way and those still held by the open song.
#include "HeapCounter.h"
#include "MusicXmlScore.h"
#include "SmfFile.h"
#include "SongSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <map>

namespace {

// A piano piece of that many 4/4 measures: eighths in the right hand (a chord on each
// beat), quarters in the left, a dynamic every eight measures and a tie every four.
QByteArray pianoScore(int measures)
{
    static const char *const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
        "<work><work-title>Long Study</work-title></work>\n"
        "<part-list><score-part id=\"P1\"><part-name>Piano</part-name></score-part></part-list>\n"
        "<part id=\"P1\">\n";
    for (int m = 0; m < measures; m++) {
        xml += "<measure number=\"" + QByteArray::number(m + 1) + "\">\n";
        if (m == 0)
            xml += "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                   "<beat-type>4</beat-type></time><staves>2</staves></attributes>\n"
                   "<sound tempo=\"120\"/>\n";
        if (m % 8 == 0)
            xml +=
                m % 16 == 0
                    ? "<direction><direction-type><dynamics><f/></dynamics></direction-type></direction>\n"
                    : "<direction><direction-type><dynamics><p/></dynamics></direction-type></direction>\n";
        for (int i = 0; i < 8; i++) {
            const char *step = steps[(m + i) % 7];
            const bool tie = m % 4 == 3 && i == 7;
            const bool tieStop = m % 4 == 0 && m > 0 && i == 0;
            xml += "<note><pitch><step>" + QByteArray(step) +
                   "</step><octave>5</octave></pitch><duration>1</duration>";
            if (tieStop)
                xml += "<tie type=\"stop\"/>";
            if (tie)
                xml += "<tie type=\"start\"/>";
            xml += "<voice>1</voice><type>eighth</type><staff>1</staff>";
            xml += "<notations><technical><fingering>" + QByteArray::number(i % 5 + 1) +
                   "</fingering></technical></notations></note>\n";
            if (i % 2 == 0)
                xml += "<note><chord/><pitch><step>" + QByteArray(steps[(m + i + 2) % 7]) +
                       "</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice><type>eighth</"
                       "type>"
                       "<staff>1</staff></note>\n";
        }
        xml += "<backup><duration>8</duration></backup>\n";
        for (int i = 0; i < 4; i++)
            xml +=
                "<note><pitch><step>" + QByteArray(steps[(m * 3 + i) % 7]) +
                "</step><octave>3</octave></pitch><duration>2</duration><voice>5</voice><type>quarter</type>"
                "<staff>2</staff></note>\n";
        xml += "</measure>\n";
    }
    xml += "</part>\n</score-partwise>\n";
    return xml;
}

struct Files
{
    QString score, midi;
};

const Files &files(int measures)
{
    static QTemporaryDir dir;
    static std::map<int, Files> made;
    auto found = made.find(measures);
    if (found != made.end())
        return found->second;
    Files f{dir.filePath(QString("study%1.musicxml").arg(measures)),
            dir.filePath(QString("study%1.mid").arg(measures))};
    QFile score(f.score);
    score.open(QIODevice::WriteOnly);
    score.write(pianoScore(measures));
    score.close();
    QByteArray smf;
    QString error;
    SongSource::convertScore(f.score, true, smf, error);
    QFile midi(f.midi);
    midi.open(QIODevice::WriteOnly);
    midi.write(smf);
    midi.close();
    return made[measures] = f;
}

// The heap in use, large blocks that the allocator maps on their own included.
long long heapInUse()
{
    return liveBytes.load();
}

void open(benchmark::State &state, bool score)
{
    CSmfFile::setTrackLogLevel(99);
    const Files &f = files(static_cast<int>(state.range(0)));
    const QString &path = score ? f.score : f.midi;
    long long held = 0;
    int messages = 0;
    for (auto _ : state) {
        const long long before = heapInUse();
        auto reader = std::make_unique<CSmfFile>();
        QString error;
        SongSource::load(*reader, path, true, error);
        messages = 0;
        while (reader->nextMessage().type() != MSG_END_OF_SONG)
            messages++;
        held = heapInUse() - before;
        benchmark::DoNotOptimize(reader);
    }
    state.counters["messages"] = messages;
    state.counters["held_MiB"] = static_cast<double>(held) / (1024.0 * 1024.0);
    state.counters["file_KiB"] = static_cast<double>(QFile(path).size()) / 1024.0;
}

// The most the heap holds at once while the song is opened, above what it held before.
// With written, the score as read is kept beside the song, as the song keeps it until its
// staves are made.
void peak(benchmark::State &state, bool score, bool written = false)
{
    CSmfFile::setTrackLogLevel(99);
    const Files &f = files(static_cast<int>(state.range(0)));
    const QString &path = score ? f.score : f.midi;
    long long most = 0;
    for (auto _ : state) {
        const long long before = liveBytes.load();
        peakBytes.store(before);
        {
            CSmfFile reader;
            CMxlScore kept;
            QString error;
            SongSource::load(reader, path, true, error, written ? &kept : nullptr);
        }
        most = std::max(most, peakBytes.load() - before);
    }
    state.counters["peak_MiB"] = static_cast<double>(most) / (1024.0 * 1024.0);
}

void BM_OpenScore(benchmark::State &state)
{
    open(state, true);
}
void BM_OpenMidi(benchmark::State &state)
{
    open(state, false);
}
void BM_PeakScore(benchmark::State &state)
{
    peak(state, true);
}
void BM_PeakScoreWritten(benchmark::State &state)
{
    peak(state, true, true);
}
void BM_PeakMidi(benchmark::State &state)
{
    peak(state, false);
}

} // namespace

BENCHMARK(BM_OpenScore)->Arg(500)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMidi)->Arg(500)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakScore)->Arg(3000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakScoreWritten)->Arg(3000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMidi)->Arg(3000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
