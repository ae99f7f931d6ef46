// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of a song as the pianist chooses them: which channels play notes, the
// instrument each starts with, the tracks' names, the two-hand piano part, the key
// (the file's own, else guessed) and two free channels for the pianist's own notes. Filled by the song while
// it surveys a newly opened file, read by the side panel. User-interface thread only.
#pragma once

#include "KeyFinder.h"
#include "MidiMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

class CSong;

class CPartRow
{
public:
    CPartRow() = default;
    CPartRow(const QString &label, int channel, int ownChannel)
        : m_label(label), m_channel(channel), m_ownChannel(ownChannel)
    {}

    QString m_label;
    int m_channel = 0;    // the part that choosing the row makes active
    int m_ownChannel = 0; // the channel whose notes the row names
};

class CTrackList
{
public:
    CTrackList();

    void setSong(CSong *song) { m_song = song; }
    void clear();
    void examineMessage(const CMidiMessage &message);
    // What the file says beside its messages: the name of a track that plays on the
    // channel alone, and the key of the song's opening.
    void addTrackName(int channel, const QString &name);
    // A track (slot of the file, from 0) plays notes on the channel.
    void addNoteTrack(int channel, int slot);
    // Channels (one bit each) whose notes are one of several tracks the file put on one
    // channel: their rows name the track.
    void setSharedChannels(unsigned channels) { m_sharedChannels = channels; }
    // The hands of one piano channel were told apart and the left hand moved to a
    // channel of its own: the two make the two-hand part.
    void setSeparatedHands(int rightHand, int leftHand);
    bool hasSeparatedHands() const { return m_separatedRight >= 0; }
    void setFileKeySignature(int sharps, bool minor);
    bool hasFileKeySignature() const { return m_fileKeyKnown; }
    // Chooses the key of the song from what the survey saw (refresh() does it too).
    void chooseKey();
    // The key chosen is minor: the file's signature, or the notes' key, in the
    // mode the notes fit.
    bool keyIsMinor() const { return m_keyMinor; }
    // The mode the file states with its signature.
    bool fileKeyIsMinor() const { return m_fileKeyKnown && m_fileKeyMinor; }

    // Builds the rows, assigns the hands, guesses the key and hands the pianist two
    // free channels; call after the survey of a song.
    void refresh();

    QStringList partLabels() const;
    int defaultRow() const { return m_defaultRow; }
    int rowCount() const { return static_cast<int>(m_parts.size()); }
    int rowChannel(int row) const;
    // The channel whose notes the row names, and the file's tracks (slots, one bit each)
    // that play them; -1 and 0 for a row that does not exist.
    int rowOwnChannel(int row) const;
    quint64 rowTracks(int row) const;
    void selectRow(int row);

    // The song has a two-hand piano part (its hands are then set by refresh).
    bool isPianoPartConvention() const;
    // The two channels of the two-hand piano part; false when there is none.
    bool findTwoHandPart(int &rightHand, int &leftHand) const;
    bool channelHasNotes(int channel) const;
    // A piano of General MIDI's piano family plays notes on the channel (never the drums).
    bool isPianoChannel(int channel) const;
    int firstProgram(int channel) const;
    QString instrumentName(int channel) const;
    static QString gmInstrumentName(int number);
    // HAND_RIGHT or HAND_LEFT when a track's name says which hand it is, else HAND_NONE.
    static int handOfName(const QString &name);
    // A name that says nothing of the song: empty, "untitled", "Track 3", "Sequence",
    // an instrument's name, "Piano" with a hand.
    static bool isPlaceholderName(const QString &name);

    // The key of the notes (how long each pitch class sounds, drums left out, the
    // channels partA and partB counted twice; -1 for none), in the mode they fit; with
    // fileSignature and a signature in the file, that signature in the mode the notes fit.
    CKeyChoice keyFromNotes(int partA, int partB, bool fileSignature) const;

    // Key signature (sharps positive, flats negative) whose major scale covers most of
    // the notes of channelA and channelB, or of every channel when channelA is -1; the
    // drum channel never counts.
    int guessKeySignature(int channelA, int channelB) const;

private:
    void endNote(int channel, int note);
    static bool isGenericName(const QString &name);
    bool isPiano(int channel) const;
    int channelHand(int channel) const;
    bool splitsClearly(int a, int b, int &upper, int &lower) const;
    int percentile(int channel, int percent) const;
    int noteCount(int channel) const;
    int defaultChannel() const;
    QString partLabel(int channel) const;

    CSong *m_song = nullptr;
    QList<CPartRow> m_parts;
    bool m_channelHasNotes[MAX_MIDI_CHANNELS];
    int m_firstProgram[MAX_MIDI_CHANNELS];
    int m_noteCounts[MAX_MIDI_CHANNELS][128];
    int m_defaultRow = 0;
    QStringList m_trackNames[MAX_MIDI_CHANNELS];
    quint64 m_channelTracks[MAX_MIDI_CHANNELS];
    unsigned m_sharedChannels = 0;
    int m_separatedRight = -1;
    int m_separatedLeft = -1;
    bool m_fileKeyKnown = false;
    int m_fileKey = 0;
    bool m_fileKeyMinor = false;
    int m_keySignature = 0;
    bool m_keyMinor = false;
    // The time each pitch class sounds per channel, for the key.
    long long m_now = 0;
    long long m_noteStart[MAX_MIDI_CHANNELS][128];
    double m_pitchTime[MAX_MIDI_CHANNELS][12];
    int m_sounding[128];  // notes sounding per pitch, drums left out
    int m_finalBass = -1; // pitch class of the lowest note sounding at the last note-on
};
