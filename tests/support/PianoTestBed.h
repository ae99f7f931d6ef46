// SPDX-License-Identifier: GPL-3.0-or-later
// Songs for the microphone built in code, a "played" version of each (notes left out,
// some replaced by a neighbour a semitone or two away, timing jitter, chords of up to four
// notes in both hands), rendered to WAV with FluidSynth's command line and a piano
// SoundFont, and roomed with sox (noise, reverb, clipping, another sample rate). Every
// random choice comes from a fixed seed, so a song renders the same each time.
//
//   PianoTestBed bed(dir.path());
//   const PianoTestBed::Song song = bed.makeSong(PianoTestBed::CHORDS, 7);
//   QString wav = bed.render(song, PianoTestBed::Room{true, true});
//   PianoTestBed::Score score = PianoTestBed::score(song.played, PianoTestBed::listen(song.file, wav));
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class PianoTestBed
{
public:
    enum Style {
        MELODY, // one note in each hand
        CHORDS, // chords of two to four notes across both hands
        MIXED,  // melody with chords and octaves now and then
    };

    struct Note
    {
        double seconds;
        int pitch;
        int velocity;
    };

    struct Song
    {
        QString file;              // the song: right hand on channel 1, left hand on channel 2
        QString playedFile;        // what the "pianist" played
        std::vector<Note> written; // the song's notes
        std::vector<Note> played;  // the played notes, in time order
        double seconds = 0.0;
    };

    struct Room
    {
        bool noise = false;  // white noise 35 dB below the playing
        bool reverb = false; // a living room's reverb
        bool clip = false;   // 20 dB too loud, clipped
        int sampleRate = 48000;
    };

    struct Detected
    {
        double seconds;
        int pitch;
        int velocity;
        double latencyMs;
    };

    struct Score
    {
        int played = 0, detected = 0, matched = 0;
        std::vector<double> verdictMs; // of each matched note, after the played note's onset
        double precision() const { return detected ? double(matched) / detected : 1.0; }
        double recall() const { return played ? double(matched) / played : 1.0; }
    };

    explicit PianoTestBed(const QString &folder);

    // The SoundFont used, and whether the tools are there (fluidsynth, sox, a SoundFont).
    static QString soundFont();
    static bool available(QString *missing);

    // Without slips every note is played as written, in time.
    Song makeSong(Style style, unsigned seed, int chords = 48, bool slips = true);
    // Microseconds a quarter note for the songs made from now on (600000: 100 a minute).
    void setTempo(int microsecondsPerQuarter) { m_tempo = microsecondsPerQuarter; }
    // The played version rendered and roomed; empty when a tool failed (the reason in lastError()).
    QString render(const Song &song, const Room &room);
    // A WAV of sox's making from its arguments after "-n" (e.g. "synth 3 whitenoise").
    QString soxSource(const QString &name, const QStringList &effects, int sampleRate = 48000);
    const QString &lastError() const { return m_error; }

    // keyvane-listen's output for a song and a recording; exit code in *exitCode.
    static QStringList listen(const QString &song, const QString &wav, int *exitCode = nullptr,
                              QString *errors = nullptr, const QStringList &options = {"--in-time"});
    static std::vector<Detected> notesOf(const QStringList &lines);
    // Detected notes matched one to one with played ones of the same pitch, 80 ms apart at most.
    static Score score(const std::vector<Note> &played, const std::vector<Detected> &detected);

private:
    bool run(const QString &program, const QStringList &arguments);

    QString m_folder;
    QString m_error;
    int m_count = 0;
    int m_tempo = 600000;
};
