// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackList.h"

#include "Chord.h"
#include "KvAssert.h"
#include "Log.h"
#include "Song.h"
#include "StavePlacement.h"

namespace {

// Indexed by the 1-based program number; 0 is the no-sound choice.
// clang-format off
const char *const INSTRUMENT_NAMES[129] = {
    "(None)",
    // Piano
    "Grand Piano", "Bright Piano", "Electric Grand", "Honky-tonk Piano", "Electric Piano 1",
    "Electric Piano 2", "Harpsichord", "Clavi",
    // Chromatic percussion
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells",
    "Dulcimer",
    // Organ
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion",
    "Harmonica", "Tango Accordion",
    // Guitar
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)",
    "Electric Guitar (clean)", "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar",
    "Guitar harmonics",
    // Bass
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass", "Slap Bass 1",
    "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    // Strings
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp",
    "Timpani",
    // Ensemble
    "String Ensemble 1", "String Ensemble 2", "SynthStrings 1", "SynthStrings 2", "Choir Aahs",
    "Voice Oohs", "Synth Voice", "Orchestra Hit",
    // Brass
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section", "SynthBrass 1",
    "SynthBrass 2",
    // Reed
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon",
    "Clarinet",
    // Pipe
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    // Synth lead
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)", "Lead 5 (charang)",
    "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    // Synth pad
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)",
    "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    // Synth effects
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)", "FX 5 (brightness)",
    "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    // Ethnic
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bag pipe", "Fiddle", "Shanai",
    // Percussive
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Tom", "Synth Drum",
    "Reverse Cymbal",
    // Sound effects
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring", "Helicopter",
    "Applause", "Gunshot",
};
// clang-format on

struct KeyCandidate
{
    int tonic; // pitch class, 0 = C
    int signature;
};

// In the order of preference when scores tie: the keys with fewer accidentals first.
// clang-format off
const KeyCandidate KEY_CANDIDATES[] = {
    {0, 0}, {7, 1}, {5, -1}, {2, 2}, {10, -2}, {9, 3}, {3, -3}, {4, 4}, {8, -4}, {11, 5}, {1, -5}, {6, 6},
};
// clang-format on

const int MAJOR_SCALE[7] = {0, 2, 4, 5, 7, 9, 11};

const int LEFT_HAND_PIANO_CHANNEL = 2;
const int RIGHT_HAND_PIANO_CHANNEL = 3;
const int DRUM_CHANNEL = 9;

} // namespace

CTrackList::CTrackList()
{
    clear();
}

void CTrackList::clear()
{
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        m_channelHasNotes[chan] = false;
        m_firstProgram[chan] = -1;
        for (int note = 0; note < 128; note++)
            m_noteCounts[chan][note] = 0;
    }
    m_defaultRow = 0;
    m_parts.clear();
}

void CTrackList::examineMessage(const CMidiMessage &message)
{
    const int chan = message.channel();
    KV_ASSERT(chan < MAX_MIDI_CHANNELS && chan >= 0);
    const int type = message.type();

    if (type == MSG_NOTE_ON) {
        m_channelHasNotes[chan] = true;
        const int note = message.note();
        if (note >= 0 && note < 128)
            m_noteCounts[chan][note]++;
        if (m_firstProgram[chan] == -1)
            m_firstProgram[chan] = 0;
    } else if (type == MSG_PROGRAM_CHANGE && m_firstProgram[chan] == -1) {
        m_firstProgram[chan] = message.program();
    }
}

bool CTrackList::isPianoPartConvention() const
{
    const int left = LEFT_HAND_PIANO_CHANNEL;
    const int right = RIGHT_HAND_PIANO_CHANNEL;
    if (m_firstProgram[left] == 0 && m_channelHasNotes[left] && m_firstProgram[right] <= 0)
        return true;
    if (m_firstProgram[right] == 0 && m_channelHasNotes[right] && m_firstProgram[left] <= 0)
        return true;
    return false;
}

bool CTrackList::channelHasNotes(int channel) const
{
    return channel >= 0 && channel < MAX_MIDI_CHANNELS && m_channelHasNotes[channel];
}

int CTrackList::firstProgram(int channel) const
{
    if (channel < 0 || channel >= MAX_MIDI_CHANNELS)
        return -1;
    return m_firstProgram[channel];
}

QString CTrackList::gmInstrumentName(int number)
{
    if (number < 0 || number > 128)
        return QString();
    return QString::fromLatin1(INSTRUMENT_NAMES[number]);
}

QString CTrackList::instrumentName(int channel) const
{
    if (channel < 0 || channel >= MAX_MIDI_CHANNELS)
        return QString();
    if (channel == DRUM_CHANNEL)
        return QStringLiteral("Drums");
    const QString name = gmInstrumentName(m_firstProgram[channel] + 1);
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

int CTrackList::guessKeySignature(int channelA, int channelB) const
{
    int bins[12] = {};
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        if (channelA != -1 && chan != channelA && chan != channelB)
            continue;
        for (int note = 0; note < 128; note++)
            bins[note % 12] += m_noteCounts[chan][note];
    }

    int best = 0;
    int signature = 0;
    for (const KeyCandidate &key : KEY_CANDIDATES) {
        int score = 0;
        for (int degree : MAJOR_SCALE)
            score += bins[(key.tonic + degree) % 12];
        if (score > best) {
            best = score;
            signature = key.signature;
        }
    }
    return signature;
}

void CTrackList::refresh()
{
    m_parts.clear();
    m_defaultRow = 0;
    const bool convention = isPianoPartConvention();

    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        if (!m_channelHasNotes[chan])
            continue;
        const QString label = QString::number(chan + 1) + QLatin1Char(' ') + instrumentName(chan);
        int rowChannel = chan;
        if (convention && (chan == LEFT_HAND_PIANO_CHANNEL || chan == RIGHT_HAND_PIANO_CHANNEL)) {
            rowChannel = LEFT_HAND_PIANO_CHANNEL;
            m_defaultRow = static_cast<int>(m_parts.size());
        }
        m_parts.append(CPartRow(label, rowChannel));
    }

    if (convention) {
        pianistPart().setHandChannels(LEFT_HAND_PIANO_CHANNEL, RIGHT_HAND_PIANO_CHANNEL);
        if (m_song)
            m_song->choosePartChannel(pianistPart().leftHandChannel());
        logInfo("Active both");
        CStavePlacement::setKeySignature(
            guessKeySignature(pianistPart().rightHandChannel(), pianistPart().leftHandChannel()));
    } else {
        CStavePlacement::setKeySignature(guessKeySignature(-1, -1));
        pianistPart().setHandChannels(-1, -1);
        if (m_song && !m_parts.isEmpty())
            m_song->choosePartChannel(m_parts.first().m_channel);
    }

    int freeChannels[2] = {-1, -1};
    int found = 0;
    for (int chan = 0; chan < MAX_MIDI_CHANNELS && found < 2; chan++) {
        if (!m_channelHasNotes[chan])
            freeChannels[found++] = chan;
    }
    if (found == 2) {
        if (m_song)
            m_song->setPianistChannels(freeChannels[0], freeChannels[1]);
        logInfo("Using Pianist Channels %d + %d", freeChannels[0] + 1, freeChannels[1] + 1);
    }
}

QStringList CTrackList::partLabels() const
{
    QStringList labels;
    for (const CPartRow &row : m_parts)
        labels.append(row.m_label);
    return labels;
}

int CTrackList::rowChannel(int row) const
{
    if (row < 0 || row >= m_parts.size())
        return -1;
    return m_parts.at(row).m_channel;
}

void CTrackList::selectRow(int row)
{
    if (!m_song || row < 0 || row >= m_parts.size())
        return;
    m_song->choosePartChannel(m_parts.at(row).m_channel);
}
