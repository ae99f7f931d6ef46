// SPDX-License-Identifier: GPL-3.0-or-later
#include "MusicXmlToSmf.h"

#include "Log.h"
#include "SmfFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int DRUM_CHANNEL = 9;

// One event of a track in eight bytes, as a long score has a hundred thousand of them: a
// channel message's bytes in place, or a meta event's index into the track's own list of
// them (few, and of any length) in those bytes.
struct Event
{
    std::int32_t tick = 0;
    std::uint8_t bytes[3] = {};
    // The place at one tick (note-offs, then controls, then programs, then note-ons) in
    // the low bits, the message's length above, and the top bit for a meta event.
    std::uint8_t info = 0;

    enum : std::uint8_t { ORDER_MASK = 0x07, LENGTH_SHIFT = 3, META = 0x80 };
    int order() const { return info & ORDER_MASK; }
    int length() const { return (info >> LENGTH_SHIFT) & 0x03; }
    bool isMeta() const { return info & META; }
    std::size_t metaIndex() const
    {
        return static_cast<std::size_t>(bytes[0]) | static_cast<std::size_t>(bytes[1]) << 8 |
               static_cast<std::size_t>(bytes[2]) << 16;
    }
};
static_assert(sizeof(Event) == 8, "an event stays small");
// The meta events of a track are counted in three bytes; a file holds far fewer.
constexpr std::size_t MAX_METAS = 0xFFFFFF;

enum : int {
    ORDER_META = 0,
    ORDER_OFF = 1,
    ORDER_CONTROL_OFF = 2,
    ORDER_PROGRAM = 3,
    ORDER_ON = 4,
    ORDER_CONTROL_ON = 5
};

void putVariable(QByteArray &out, std::uint32_t value)
{
    char bytes[5];
    int count = 0;
    bytes[count++] = static_cast<char>(value & 0x7F);
    while ((value >>= 7) != 0)
        bytes[count++] = static_cast<char>((value & 0x7F) | 0x80);
    while (count > 0)
        out.append(bytes[--count]);
}

void put32(QByteArray &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

QByteArray meta(int type, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(0xFF));
    bytes.append(static_cast<char>(type));
    putVariable(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.append(data);
    return bytes;
}

Event channelEvent(std::int64_t tick, int order, int status, int channel, int data1, int data2 = -1)
{
    Event e;
    e.tick = static_cast<std::int32_t>(tick);
    e.bytes[0] = static_cast<std::uint8_t>(status | channel);
    e.bytes[1] = static_cast<std::uint8_t>(data1 & 0x7F);
    int length = 2;
    if (data2 >= 0)
        e.bytes[length++] = static_cast<std::uint8_t>(data2 & 0x7F);
    e.info = static_cast<std::uint8_t>(order | length << Event::LENGTH_SHIFT);
    return e;
}

// A meta event at tick, its bytes kept in metas.
Event metaEvent(std::int64_t tick, std::vector<QByteArray> &metas, int type, const QByteArray &data)
{
    Event e;
    e.tick = static_cast<std::int32_t>(tick);
    const std::size_t index = std::min(metas.size(), MAX_METAS);
    e.bytes[0] = static_cast<std::uint8_t>(index & 0xFF);
    e.bytes[1] = static_cast<std::uint8_t>((index >> 8) & 0xFF);
    e.bytes[2] = static_cast<std::uint8_t>((index >> 16) & 0xFF);
    e.info = ORDER_META | Event::META;
    metas.push_back(meta(type, data));
    return e;
}

// At one tick: note-offs, then controls, then programs, then note-ons; which of two
// events that agree in both comes first does not change what sounds.
bool earlier(const Event &a, const Event &b)
{
    return a.tick != b.tick ? a.tick < b.tick : a.order() < b.order();
}

// The track's chunk written straight onto the end of the file.
void appendTrack(QByteArray &smf, std::vector<Event> &events, const std::vector<QByteArray> &metas,
                 std::int64_t endTick)
{
    std::sort(events.begin(), events.end(), earlier);
    smf.append("MTrk", 4);
    const qsizetype lengthAt = smf.size();
    put32(smf, 0);
    std::int64_t now = 0;
    for (const Event &e : events) {
        putVariable(smf, static_cast<std::uint32_t>(e.tick - now));
        if (e.isMeta())
            smf.append(metas[e.metaIndex()]);
        else
            smf.append(reinterpret_cast<const char *>(e.bytes), e.length());
        now = e.tick;
    }
    putVariable(smf, static_cast<std::uint32_t>(std::max<std::int64_t>(0, endTick - now)));
    smf.append(meta(0x2F, QByteArray()));
    const std::uint32_t length = static_cast<std::uint32_t>(smf.size() - lengthAt - 4);
    for (int i = 0; i < 4; i++)
        smf[lengthAt + i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
}

// The chunk of one stave's track written straight onto the end of the file, its events
// made in time order as they are written, so that none is held but the notes still
// sounding: the track's opening events, the notes of the score for which isOurs holds,
// their ends, and the controls of the part. A note struck again while it still sounds
// ends the first one there, so that each note-on has its own note-off and no note is cut
// short by another's end. False when the track has more messages than a song can hold.
template <typename NoteTest, typename ControlTest>
bool appendNoteTrack(QByteArray &smf, const CMxlScore &score, int channel, std::vector<Event> opening,
                     const std::vector<QByteArray> &metas, const NoteTest &isOurs,
                     const ControlTest &isOursControl)
{
    std::sort(opening.begin(), opening.end(), earlier);
    smf.append("MTrk", 4);
    const qsizetype lengthAt = smf.size();
    put32(smf, 0);
    std::int64_t now = 0;
    int written = 0;
    const auto put = [&](const Event &e) {
        putVariable(smf, static_cast<std::uint32_t>(e.tick - now));
        if (e.isMeta())
            smf.append(metas[e.metaIndex()]);
        else
            smf.append(reinterpret_cast<const char *>(e.bytes), e.length());
        now = e.tick;
        written++;
    };

    // The ends of the notes struck, soonest first.
    std::vector<Event> ends;
    const auto later = [](const Event &a, const Event &b) { return a.tick > b.tick; };
    int sounding[128] = {};
    const auto putEnd = [&](const Event &off) {
        int &count = sounding[off.bytes[1]];
        // No note to end, or the later strike's own end closes it.
        if (count == 0 || --count > 0)
            return;
        put(off);
    };
    const auto putStrike = [&](const Event &on) {
        if (sounding[on.bytes[1]]++ > 0)
            put(channelEvent(on.tick, ORDER_OFF, 0x80, channel, on.bytes[1], 64));
        put(on);
    };

    std::size_t o = 0, n = 0, c = 0;
    const std::size_t notes = score.notes.size(), controls = score.controls.size();
    for (;;) {
        while (n < notes && !isOurs(score.notes[n]))
            n++;
        while (c < controls && !isOursControl(score.controls[c]))
            c++;
        // The earliest of the four, by time and then by their place at one time.
        const Event *best = nullptr;
        Event note, control;
        int source = -1;
        const auto consider = [&](const Event &e, int from) {
            if (!best || earlier(e, *best)) {
                best = &e;
                source = from;
            }
        };
        if (o < opening.size())
            consider(opening[o], 0);
        if (!ends.empty())
            consider(ends.front(), 1);
        if (n < notes) {
            const CMxlNote &m = score.notes[n];
            note = channelEvent(m.tick, ORDER_ON, 0x90, channel, m.midiNote, m.velocity);
            consider(note, 2);
        }
        if (c < controls) {
            const CMxlControl &m = score.controls[c];
            control = channelEvent(m.tick, m.value > 0 ? ORDER_CONTROL_ON : ORDER_CONTROL_OFF, 0xB0, channel,
                                   m.controller, m.value);
            consider(control, 3);
        }
        if (!best)
            break;
        if (source == 0) {
            put(opening[o++]);
        } else if (source == 1) {
            std::pop_heap(ends.begin(), ends.end(), later);
            const Event off = ends.back();
            ends.pop_back();
            putEnd(off);
        } else if (source == 2) {
            const CMxlNote &m = score.notes[n++];
            putStrike(note);
            ends.push_back(
                channelEvent(std::int64_t(m.tick) + m.soundLength, ORDER_OFF, 0x80, channel, m.midiNote, 64));
            std::push_heap(ends.begin(), ends.end(), later);
        } else {
            put(control);
            c++;
        }
        if (written >= MAX_TRACK_MESSAGES)
            return false;
    }
    putVariable(smf, static_cast<std::uint32_t>(std::max<std::int64_t>(0, score.endTick - now)));
    smf.append(meta(0x2F, QByteArray()));
    const std::uint32_t length = static_cast<std::uint32_t>(smf.size() - lengthAt - 4);
    for (int i = 0; i < 4; i++)
        smf[lengthAt + i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
    return true;
}

} // namespace

namespace MusicXmlToSmf {

ChannelPlan planChannels(const CMxlScore &score)
{
    ChannelPlan plan;
    bool used[16] = {};
    used[DRUM_CHANNEL] = true; // only percussion goes there
    const auto take = [&used](int wanted) {
        if (wanted >= 0 && wanted < 16 && !used[wanted]) {
            used[wanted] = true;
            return wanted;
        }
        for (int c = 0; c < 16; c++)
            if (!used[c]) {
                used[c] = true;
                return c;
            }
        return -1;
    };
    // The file's own channels first, so that parts that name them keep them.
    std::vector<int> first(score.parts.size(), -1);
    for (std::size_t p = 0; p < score.parts.size(); p++) {
        const CMxlPart &part = score.parts[p];
        if (!part.percussion && part.midiChannel >= 0 && part.midiChannel != DRUM_CHANNEL &&
            !used[part.midiChannel])
            first[p] = take(part.midiChannel);
    }
    for (std::size_t p = 0; p < score.parts.size(); p++) {
        const CMxlPart &part = score.parts[p];
        std::vector<int> staves;
        if (part.percussion) {
            staves.push_back(DRUM_CHANNEL);
        } else {
            const int upper = first[p] >= 0 ? first[p] : take(-1);
            staves.push_back(upper);
            if (part.staves >= 2)
                staves.push_back(take(-1));
        }
        for (int &c : staves)
            if (c < 0) {
                // Out of channels: the part sounds on the last one taken, and says so.
                c = 15;
                logWarn("MusicXML: no free channel for part \"%s\", it shares channel 16",
                        qPrintable(part.name));
            }
        plan.channels.push_back(staves);
    }
    return plan;
}

bool write(const CMxlScore &score, QByteArray &smf, QString &error)
{
    smf.clear();
    const ChannelPlan plan = planChannels(score);

    // The conductor track: the title as the song's name, the composer, tempo, time, key.
    std::vector<Event> conductor;
    std::vector<QByteArray> conductorMetas;
    conductor.push_back(metaEvent(0, conductorMetas, 0x03, score.title.toUtf8()));
    if (!score.composer.isEmpty())
        conductor.push_back(metaEvent(0, conductorMetas, 0x02, score.composer.toUtf8()));
    std::int64_t lastTempoTick = -1;
    int lastTempo = -1;
    for (const CMxlTempo &t : score.tempos) {
        if (t.tick == lastTempoTick || t.microsPerQuarter == lastTempo)
            continue;
        lastTempoTick = t.tick;
        lastTempo = t.microsPerQuarter;
        const int us = std::clamp(t.microsPerQuarter, 1, 0xFFFFFF);
        QByteArray data;
        data.append(static_cast<char>((us >> 16) & 0xFF));
        data.append(static_cast<char>((us >> 8) & 0xFF));
        data.append(static_cast<char>(us & 0xFF));
        conductor.push_back(metaEvent(t.tick, conductorMetas, 0x51, data));
    }
    // The file's time signatures, and one for each measure that is not as long as its
    // signature's bar (a pickup, a shortened last bar), so that the song counts and draws
    // the bars the file has.
    struct Meter
    {
        std::int64_t tick;
        int beats;
        int beatType;
    };
    std::vector<Meter> meters;
    std::size_t next = 0;
    int beats = 4, beatType = 4;
    const std::int64_t whole = 4LL * std::max(1, score.ticksPerQuarter);
    const auto addMeter = [&meters](std::int64_t tick, int n, int d) {
        if (!meters.empty() && meters.back().beats == n && meters.back().beatType == d)
            return;
        if (!meters.empty() && meters.back().tick == tick)
            meters.back() = {tick, n, d};
        else
            meters.push_back({tick, n, d});
    };
    for (const CMxlMeasure &measure : score.measures) {
        while (next < score.times.size() && score.times[next].tick <= measure.tick) {
            beats = score.times[next].beats;
            beatType = score.times[next].beatType;
            next++;
        }
        int n = beats, d = beatType;
        if (beatType > 0 && measure.length > 0 && measure.length * beatType != beats * whole) {
            for (int unit = std::max(1, beatType); unit <= 64; unit *= 2) {
                if ((measure.length * unit) % whole == 0) {
                    const std::int64_t count = measure.length * unit / whole;
                    if (count >= 1 && count <= 64) {
                        n = static_cast<int>(count);
                        d = unit;
                    }
                    break;
                }
            }
        }
        addMeter(measure.tick, n, d);
    }
    if (score.measures.empty())
        for (const CMxlTimeSignature &t : score.times)
            addMeter(t.tick, t.beats, t.beatType);
    for (const Meter &t : meters) {
        int power = 0;
        while ((1 << power) < t.beatType)
            power++;
        QByteArray data;
        data.append(static_cast<char>(t.beats));
        data.append(static_cast<char>(power));
        data.append(static_cast<char>(24));
        data.append(static_cast<char>(8));
        conductor.push_back(metaEvent(t.tick, conductorMetas, 0x58, data));
    }
    for (std::size_t i = 0; i < score.keys.size(); i++) {
        const CMxlKey &k = score.keys[i];
        if (i > 0 && k.fifths == score.keys[i - 1].fifths && k.minor == score.keys[i - 1].minor)
            continue;
        QByteArray data;
        data.append(static_cast<char>(static_cast<signed char>(k.fifths)));
        data.append(static_cast<char>(k.minor ? 1 : 0));
        conductor.push_back(metaEvent(k.tick, conductorMetas, 0x59, data));
    }

    if (conductorMetas.size() > MAX_METAS) {
        error = "it changes tempo, time or key more often than a song can hold";
        return false;
    }

    // One track per stave's channel, named after its part (and its hand on a piano).
    struct Track
    {
        int channel;
        QString name;
        std::vector<Event> events;
        std::vector<QByteArray> metas;
    };
    std::vector<Track> tracks;
    std::vector<std::vector<int>> trackOf(score.parts.size());
    for (std::size_t p = 0; p < score.parts.size(); p++) {
        const CMxlPart &part = score.parts[p];
        const std::vector<int> &channels = plan.channels[p];
        for (std::size_t s = 0; s < channels.size(); s++) {
            Track track;
            track.channel = channels[s];
            track.name =
                channels.size() < 2 ? part.name : part.name + (s == 0 ? " right hand" : " left hand");
            const int c = track.channel;
            track.events.push_back(metaEvent(0, track.metas, 0x03, track.name.toUtf8()));
            if (!part.percussion)
                track.events.push_back(channelEvent(0, ORDER_PROGRAM, 0xC0, c, part.program));
            if (part.volume >= 0)
                track.events.push_back(channelEvent(0, ORDER_CONTROL_OFF, 0xB0, c, 7, part.volume));
            if (part.pan >= 0)
                track.events.push_back(channelEvent(0, ORDER_CONTROL_OFF, 0xB0, c, 10, part.pan));
            trackOf[p].push_back(static_cast<int>(tracks.size()));
            tracks.push_back(std::move(track));
        }
    }
    if (tracks.size() + 1 > static_cast<std::size_t>(MAX_SMF_TRACKS)) {
        error = QString("it has more staves than a song can hold (%1)").arg(MAX_SMF_TRACKS - 1);
        return false;
    }
    const auto trackOfNote = [&](const CMxlNote &note) {
        const std::vector<int> &staves = trackOf[static_cast<std::size_t>(note.part)];
        return staves[std::min<std::size_t>(staves.size() - 1, note.staff >= 2 ? 1 : 0)];
    };

    // Up to five bytes a message with its time, two messages a note: the file is sized once
    // rather than grown (a growth would hold the old and the new bytes at once).
    smf.reserve(static_cast<qsizetype>(score.notes.size()) * 10 +
                static_cast<qsizetype>(score.controls.size()) * 5 +
                static_cast<qsizetype>(tracks.size()) * 256 + 1024);
    smf.append("MThd", 4);
    put32(smf, 6);
    const int trackCount = static_cast<int>(tracks.size()) + 1;
    const char header[] = {0,
                           1,
                           static_cast<char>(trackCount >> 8),
                           static_cast<char>(trackCount & 0xFF),
                           static_cast<char>(score.ticksPerQuarter >> 8),
                           static_cast<char>(score.ticksPerQuarter & 0xFF)};
    smf.append(header, sizeof header);
    appendTrack(smf, conductor, conductorMetas, score.endTick);
    for (std::size_t t = 0; t < tracks.size(); t++) {
        Track &track = tracks[t];
        const int ours = static_cast<int>(t);
        const auto isOurs = [&](const CMxlNote &note) {
            return !note.rest && note.soundLength > 0 && note.midiNote >= 0 && trackOfNote(note) == ours;
        };
        const auto isOursControl = [&](const CMxlControl &control) {
            const std::vector<int> &staves = trackOf[static_cast<std::size_t>(control.part)];
            return std::find(staves.begin(), staves.end(), ours) != staves.end();
        };
        if (!appendNoteTrack(smf, score, track.channel, std::move(track.events), track.metas, isOurs,
                             isOursControl)) {
            error = QString("the stave \"%1\" has more notes than a song can hold").arg(track.name);
            smf.clear();
            return false;
        }
    }
    return true;
}

} // namespace MusicXmlToSmf
