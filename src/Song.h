// SPDX-License-Identifier: GPL-3.0-or-later
// The song object the rest of the program talks to: it opens MIDI files, surveys them
// for the track list, rewinds, and on every timer tick reads the song ahead into the
// conductor's queues and the score while the conductor plays. One instance lives for the
// whole run, owned by the OpenGL view. User-interface thread only.
#pragma once

#include "ChannelRouter.h"
#include "Chord.h"
#include "Conductor.h"
#include "PartSurvey.h"
#include "PcKeyboard.h"
#include "SpeedUp.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CSmfFile;
class CTrackList;

class CScoreNotation;
struct CMxlScore;

class CSong : public CConductor
{
public:
    CSong();
    ~CSong() override;
    CSong(const CSong &) = delete;
    CSong &operator=(const CSong &) = delete;

    void prepare(CScoreSink *score);
    // Where the options of finding the parts come from; without one, the defaults.
    void setPartOptionsSource(std::function<CPartOptions()> source) { m_partOptions = std::move(source); }
    void openSong(const QString &path);
    // Reads a MusicXML score ahead, so that one that cannot be read is refused before
    // anything changes; the next openSong of that path takes what was read. A MIDI file
    // needs no reading ahead. False with the message for the pianist.
    bool prepareSong(const QString &path, QString &error);
    // Whether a score's repeats and endings play in turn, or its measures straight through.
    void setScoreRepeats(bool play) { m_scoreRepeats = play; }
    // Why the last song opened could not be read as a score; empty when it could.
    const QString &openError() const { return m_openError; }
    void rewind();
    void restartPlaying();
    // The end of the repeated bars was passed: the repetition is judged for the speed-up
    // (which may change the speed) and the passage plays again.
    void repeatLoop();
    CSpeedUp &speedUp() { return m_speedUp; }

    void chooseHand(int hand);
    void choosePartChannel(int channel);
    void chooseMode(int mode);
    void rebuildWantedChords();
    void refreshScore();

    // One timer tick of ms milliseconds; returns the event bits for the view.
    int tick(int ms);
    // The most a tick spends on the way to the start bar before the next tick goes on
    // with it (0: one step per tick).
    void setFastForwardBudget(int ms) { m_fastForwardBudgetMs = ms; }

    // A computer key as a piano key (Tab plays the wanted chord); true when the
    // character is one of those keys.
    bool pcKeyEvent(int character, bool pressed);

    QString songTitle() const { return m_songTitle; }
    CTrackList *trackList() { return m_trackList.get(); }

    // The bar counter, for the view and the panels. The time signature is the one to show:
    // a MusicXML score's own, also in a pickup or other short bar, whose song bar counts
    // by a signature of its own; else the bar counter's.
    void timeSignature(int *numerator, int *denominator) const;
    int barNumber() const;
    // A bar (from 0) as the song's score numbers it: a MusicXML score's own measure
    // numbers, else counted from 1.
    QString barLabel(int bar) const;
    double barPosition() const;
    double startBar() const;
    double endBar() const;
    double repeatBars() const;
    void setStartBar(double bar);
    void setRepeatBars(double bars);
    // The song's length in whole bars (a bar begun counts), at most MAX_BAR_COUNT.
    int barCount() const { return m_barCount; }
    enum : int { MAX_BAR_COUNT = 9999 };
    // Of the view's 12 ms frame, what the way to the start bar may take.
    enum : int { FAST_FORWARD_BUDGET_MS = 6 };

private:
    void surveySong();
    void showLoopMarks();
    void readAhead();
    // The fingers the score writes for a chord of the part whose last note came at tick.
    void addFingers(CNoteChord &chord, long long tick) const;
    // Tells the microphone which notes to listen for.
    void listenForWantedNotes();

    std::unique_ptr<CSmfFile> m_smf;
    std::unique_ptr<CScoreNotation> m_notation;
    CChannelRouter m_router;
    // How parts are found (by track, hands by the music), asked at every song opened.
    std::function<CPartOptions()> m_partOptions;
    QString m_preparedPath; // a score read by prepareSong, as its MIDI file
    QByteArray m_preparedSmf;
    bool m_preparedRepeats = true;
    // A score's notes as written, from its reading until the survey has drawn its staves.
    std::unique_ptr<CMxlScore> m_written;
    std::vector<std::pair<int, int>> m_writtenMeters; // a score's signature for each bar played
    std::unique_ptr<CMxlScore> m_preparedWritten;
    bool m_scoreRepeats = true;
    QString m_openError;
    CChordFinder m_chordFinder;
    bool m_reachedEnd = false;
    long long m_readTick = 0;     // song tick of the last message read ahead
    long long m_partNoteTick = 0; // song tick of the part's last note-on read ahead
    int m_fastForwardBudgetMs = FAST_FORWARD_BUDGET_MS;
    int m_barCount = 0;
    CSpeedUp m_speedUp;
    std::unique_ptr<CTrackList> m_trackList;
    QString m_songTitle;
    CPcKeyboard m_pcKeyboard;
    int m_portWatchMs = 0; // since the ports were last looked at
};
