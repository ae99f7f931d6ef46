// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of a song as the pianist chooses them: which channels play notes, the
// instrument each starts with, the two-hand piano layout, the guessed key and two
// free channels for the pianist's own notes. Filled by the song while it surveys a
// newly opened file, read by the side panel. User-interface thread only.
#pragma once

#include "MidiMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

class CSong;

class CPartRow
{
public:
    CPartRow() = default;
    CPartRow(const QString &label, int channel) : m_label(label), m_channel(channel) {}

    QString m_label;
    int m_channel = 0;
};

class CTrackList
{
public:
    CTrackList();

    void setSong(CSong *song) { m_song = song; }
    void clear();
    void examineMessage(const CMidiMessage &message);

    // Builds the rows, assigns the hands, guesses the key and hands the pianist two
    // free channels; call after the survey of a song.
    void refresh();

    QStringList partLabels() const;
    int defaultRow() const { return m_defaultRow; }
    int rowCount() const { return static_cast<int>(m_parts.size()); }
    int rowChannel(int row) const;
    void selectRow(int row);

    bool isPianoPartConvention() const;
    bool channelHasNotes(int channel) const;
    int firstProgram(int channel) const;
    QString instrumentName(int channel) const;
    static QString gmInstrumentName(int number);

    // Key signature (sharps positive, flats negative) whose major scale covers most of
    // the notes of channelA and channelB, or of every channel when channelA is -1.
    int guessKeySignature(int channelA, int channelB) const;

private:
    CSong *m_song = nullptr;
    QList<CPartRow> m_parts;
    bool m_channelHasNotes[MAX_MIDI_CHANNELS];
    int m_firstProgram[MAX_MIDI_CHANNELS];
    int m_noteCounts[MAX_MIDI_CHANNELS][128];
    int m_defaultRow = 0;
};
