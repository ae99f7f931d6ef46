// SPDX-License-Identifier: GPL-3.0-or-later
// The score of a large MusicXML song (both hands, a few thousand measures, fingering on
// every right-hand note) made as the song makes it when it opens: read and converted,
// then every channel's staves built, from the file's own notes (written) or quantised
// from the MIDI notes of the same piece (quantised), beside the conversion alone.
#include "HeapCounter.h"
#include "MusicXmlScore.h"
#include "ScoreNotation.h"
#include "SmfFile.h"
#include "SongSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// 4/4 measures: eighths with a chord on each beat and a finger on each note on the right,
// quarters on the left, a tie every four measures.
QByteArray pianoScore(int measures)
{
    static const char *const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
        "<part-list><score-part id=\"P1\"><part-name>Piano</part-name></score-part></part-list>\n"
        "<part id=\"P1\">\n";
    for (int m = 0; m < measures; m++) {
        xml += "<measure number=\"" + QByteArray::number(m + 1) + "\">\n";
        if (m == 0)
            xml += "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                   "<beat-type>4</beat-type></time><staves>2</staves></attributes>\n";
        for (int i = 0; i < 8; i++) {
            xml += "<note><pitch><step>" + QByteArray(steps[(m + i) % 7]) +
                   "</step><octave>5</octave></pitch><duration>1</duration>";
            if (m % 4 == 0 && m > 0 && i == 0)
                xml += "<tie type=\"stop\"/>";
            if (m % 4 == 3 && i == 7)
                xml += "<tie type=\"start\"/>";
            xml += "<voice>1</voice><type>eighth</type><staff>1</staff><notations><technical><fingering>" +
                   QByteArray::number(i % 5 + 1) + "</fingering></technical></notations></note>\n";
            if (i % 2 == 0)
                xml += "<note><chord/><pitch><step>" + QByteArray(steps[(m + i + 2) % 7]) +
                       "</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice>"
                       "<type>eighth</type><staff>1</staff></note>\n";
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

const QString &scoreFile(int measures)
{
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    auto found = made.find(measures);
    if (found != made.end())
        return found->second;
    const QString path = dir.filePath(QString("study%1.musicxml").arg(measures));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(pianoScore(measures));
    file.close();
    return made[measures] = path;
}

// Reads the score and, unless convertOnly, makes its notation, written or quantised.
void open(benchmark::State &state, bool convertOnly, bool written)
{
    CSmfFile::setTrackLogLevel(99);
    const QString &path = scoreFile(static_cast<int>(state.range(0)));
    size_t events = 0;
    for (auto _ : state) {
        CSmfFile reader;
        CMxlScore score;
        CScoreNotation notation;
        QString error;
        SongSource::load(reader, path, true, error, &score);
        if (convertOnly)
            continue;
        for (;;) {
            const CMidiMessage message = reader.nextMessage();
            notation.addMessage(message);
            if (message.type() == MSG_END_OF_SONG)
                break;
        }
        if (written)
            notation.setWritten(&score);
        notation.finish(CSmfFile::ppqn());
        events = notation.stave(0, CScoreNotation::WHOLE).events.size() +
                 notation.stave(1, CScoreNotation::WHOLE).events.size();
        benchmark::DoNotOptimize(events);
    }
    state.counters["stave_events"] = static_cast<double>(events);
}

// The same piece as the MIDI file the score converts to.
const QString &midiFile(int measures)
{
    static std::map<int, QString> made;
    auto found = made.find(measures);
    if (found != made.end())
        return found->second;
    const QString &score = scoreFile(measures);
    QString path = score;
    path.replace(".musicxml", ".mid");
    QByteArray smf;
    QString error;
    SongSource::convertScore(score, true, smf, error);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(smf);
    file.close();
    return made[measures] = path;
}

// The heap's highest point while a song is opened as the song opens it, its staves made:
// the score from its own notes, kept beside the song until then; the MIDI file quantised.
void peak(benchmark::State &state, bool score)
{
    CSmfFile::setTrackLogLevel(99);
    const int measures = static_cast<int>(state.range(0));
    const QString &path = score ? scoreFile(measures) : midiFile(measures);
    long long most = 0;
    for (auto _ : state) {
        most = std::max(most, heapPeakOf([&] {
                            CSmfFile reader;
                            auto written = std::make_unique<CMxlScore>();
                            CScoreNotation notation;
                            QString error;
                            SongSource::load(reader, path, true, error, written.get());
                            for (;;) {
                                const CMidiMessage message = reader.nextMessage();
                                notation.addMessage(message);
                                if (message.type() == MSG_END_OF_SONG)
                                    break;
                            }
                            if (score)
                                notation.setWritten(written.get());
                            notation.finish(CSmfFile::ppqn());
                            written.reset();
                            benchmark::DoNotOptimize(notation);
                        }));
    }
    state.counters["peak_MiB"] = static_cast<double>(most) / (1024.0 * 1024.0);
}

void BM_PeakScoreSong(benchmark::State &state)
{
    peak(state, true);
}
void BM_PeakMidiSong(benchmark::State &state)
{
    peak(state, false);
}

void BM_ConvertOnly(benchmark::State &state)
{
    open(state, true, false);
}
void BM_WrittenScore(benchmark::State &state)
{
    open(state, false, true);
}
void BM_QuantisedScore(benchmark::State &state)
{
    open(state, false, false);
}

} // namespace

BENCHMARK(BM_ConvertOnly)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrittenScore)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantisedScore)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakScoreSong)->Arg(3000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMidiSong)->Arg(3000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
