// SPDX-License-Identifier: GPL-3.0-or-later
#include "Song.h"

#include "SongSource.h"

#include "Log.h"
#include "MusicXmlScore.h"
#include "PartSurvey.h"
#include "ScoreLayout.h"
#include "ScoreNotation.h"
#include "SmfFile.h"
#include "StavePlacement.h"
#include "TrackList.h"

#include <QDir>
#include <QElapsedTimer>

#include <cmath>

namespace {

// Room the read-ahead leaves in the queues and the score's lane inputs.
const int QUEUE_RESERVE = 10;
// readAhead stops once the score has this much room or less, and likewise with QUEUE_RESERVE for
// either queue, so one pass of its loop starts with room in hand.
const int SCORE_RESERVE = 100;

// How often the MIDI ports are looked at for a keyboard unplugged or plugged in again.
const int PORT_WATCH_MS = 1000;

} // namespace

CSong::CSong()
    : m_smf(std::make_unique<CSmfFile>()), m_notation(std::make_unique<CScoreNotation>()),
      m_trackList(std::make_unique<CTrackList>())
{
    CStavePlacement::setKeySignature(0);
    m_chordFinder.reset();
}

CSong::~CSong()
{
    // The score was given a plain pointer to m_notation in prepare. It is taken back here because
    // the members are destroyed right after this body.
    if (m_scoreWin)
        m_scoreWin->setNotation(nullptr);
}

// The score is attached before the choices are made, because chooseHand and choosePartChannel pass
// theirs on to m_scoreWin only when there is one.
void CSong::prepare(CScoreSink *score)
{
    pianistPart().setHandChannels(-1, -1);
    attachScore(score);
    if (score)
        score->setNotation(m_notation.get());
    chooseHand(HAND_BOTH);
    choosePartChannel(2);
    chooseMode(MODE_FOLLOW);
    setSpeedFactor(1.0f);
    setFollowSkill(3);
}

// Loads the song, from the bytes prepareSong kept or from the file, then surveys it to its end and
// rewinds it to play from bar 0 without a loop.
void CSong::openSong(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and takes the whole path. This
    // title holds until songTitleOf replaces it at the end.
    m_songTitle = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString nativePath = QDir::toNativeSeparators(path);

    // The gate is process-wide: lines of level 3 and up are printed during the load and the
    // survey, and the 99 set below quiets them again.
    CSmfFile::setTrackLogLevel(3);
    m_openError.clear();
    m_written = std::make_unique<CMxlScore>();
    // The prepared bytes count only for the same path and the same repeat setting. When
    // setScoreRepeats changed in between, the score is converted again.
    if (SongSource::isScorePath(path) && path == m_preparedPath && m_preparedRepeats == m_scoreRepeats) {
        m_smf->loadBytes(m_preparedSmf, nativePath);
        if (m_preparedWritten)
            m_written = std::move(m_preparedWritten);
    } else {
        SongSource::load(*m_smf, nativePath, m_scoreRepeats, m_openError, m_written.get());
    }
    // What was prepared serves one opening at most. It is dropped whichever branch ran, so opening
    // the same score later reads the file again.
    m_preparedPath.clear();
    m_preparedSmf.clear();
    m_preparedWritten.reset();
    logInfo("Opening song %s", qPrintable(nativePath));
    setTransposition(0);
    surveySong();
    CSmfFile::setTrackLogLevel(99);

    setPlaying(false);
    // The survey has read the song to its end, so the file and the router must go back to the
    // start before readAhead uses them.
    rewind();
    // Set on the tracker directly, not through setStartBar and setRepeatBars, so that
    // showLoopMarks runs once for both.
    m_barTracker.setStartBar(0);
    m_barTracker.setRepeatBars(0);
    showLoopMarks();
    m_eventBits |= EVENT_STOPPED;

    m_songTitle = songTitleOf(path, *m_smf);
}

bool CSong::prepareSong(const QString &path, QString &error)
{
    error.clear();
    if (!SongSource::isScorePath(path))
        return true;
    // File > Open reads the score ahead, and the book's selection asks again on the way.
    if (path == m_preparedPath && m_preparedRepeats == m_scoreRepeats)
        return true;
    // Cleared before converting: after a failure m_preparedPath is empty and openSong takes
    // nothing left over from an earlier score.
    m_preparedPath.clear();
    m_preparedSmf.clear();
    m_preparedWritten.reset();
    auto written = std::make_unique<CMxlScore>();
    if (!SongSource::convertScore(path, m_scoreRepeats, m_preparedSmf, error, written.get()))
        return false;
    // The path is stored only after the conversion succeeded. It marks the other prepared members
    // as usable.
    m_preparedWritten = std::move(written);
    m_preparedPath = path;
    m_preparedRepeats = m_scoreRepeats;
    return true;
}

// Finds the parts, then reads the whole song once through the router, feeding presets and notation
// while counting bars. It leaves the song at its end, so the caller has to rewind.
void CSong::surveySong()
{
    const CPartOptions options = m_partOptions ? m_partOptions() : CPartOptions();
    surveyParts(*m_smf, m_router, *m_trackList, options);
    m_notation->clear();
    m_barTracker.setTimeSignature(0, 0);
    // The song's length in bars, counted as the bar counter will count them.
    long long tick = 0;
    long long intoBar = 0;
    // Until the first time signature a bar is four quarter notes: with 96 ticks per quarter, 384
    // ticks.
    long long barTicks = CSmfFile::ppqn() * 4LL;
    int bars = 0;
    int openingTempo = 0;
    CSynthPresets presets;
    for (;;) {
        const CMidiMessage message = m_router.next(*m_smf);
        presets.examine(message);
        m_notation->addMessage(message);
        // The delta is counted before the message itself is looked at, so the time leading up to a
        // time signature still belongs to the old bar length.
        tick += message.deltaTime();
        intoBar += message.deltaTime();
        // One long delta may span several bars: with bars of 384 ticks, 1000 ticks give 2 bars and
        // leave 232. The test for barTicks > 0 keeps the division from a zero bar length.
        if (barTicks > 0 && intoBar >= barTicks) {
            const long long whole = intoBar / barTicks;
            // Compared as room left, not as a sum, so a huge count of bars is capped before it is
            // narrowed to int.
            bars = whole > MAX_BAR_COUNT - bars ? MAX_BAR_COUNT : bars + static_cast<int>(whole);
            intoBar -= whole * barTicks;
        }
        if (message.type() == MSG_TIME_SIGNATURE) {
            m_barTracker.setTimeSignature(message.data1(), message.data2());
            int numerator = 0;
            int denominator = 0;
            // Read back from the tracker, so that the bar length here follows the signature the
            // tracker holds, not the message's raw data.
            m_barTracker.timeSignature(&numerator, &denominator);
            barTicks = static_cast<long long>(numerator) * m_barTracker.ticksPerBeat();
        }
        // Only a tempo at tick 0 is the opening one, and the first that is not 0 wins. If the
        // first tempo comes later, openingTempo stays 0.
        if (message.type() == MSG_TEMPO && tick == 0 && openingTempo == 0)
            openingTempo = message.data1();
        // The loop's only way out, tested last so that the end message's own delta and the
        // notation's share of it are still counted.
        if (message.type() == MSG_END_OF_SONG)
            break;
    }
    // A score's staves as the file writes them, unless notes were moved between channels.
    if (m_written && !m_written->notes.empty()) {
        if (m_router.hasRoutes())
            logInfo("The score's notes were moved between channels: its note values are read from the sound");
        else
            m_notation->setWritten(m_written.get());
    }
    // setWritten was given a plain pointer, so m_written is released only after finish has run.
    m_notation->finish(CSmfFile::ppqn());
    m_writtenMeters.clear();
    if (m_written && !m_written->times.empty()) {
        std::size_t next = 0;
        std::pair<int, int> meter(4, 4);
        // Both lists are walked once, which relies on times and measures being in tick order. With
        // 3/4 at tick 0 and 2/4 at 2880, measures at 0, 1440 and 2880 get 3/4, 3/4 and 2/4.
        // Measures before the first signature get 4/4, and of several at one tick the last counts.
        for (const CMxlMeasure &measure : m_written->measures) {
            for (; next < m_written->times.size() && m_written->times[next].tick <= measure.tick; next++)
                meter = {m_written->times[next].beats, m_written->times[next].beatType};
            m_writtenMeters.push_back(meter);
        }
    }
    m_written.reset();
    // A bar begun is a bar.
    m_barCount = bars + (intoBar > 0 && bars < MAX_BAR_COUNT ? 1 : 0);
    setOpeningTempo(openingTempo);
    setSongPresets(presets);
}

void CSong::rewind()
{
    m_smf->rewind();
    m_router.rewind();
    resetPlayback();
    if (m_scoreWin)
        m_scoreWin->reset();
    // While this is set readAhead reads nothing. The two ticks go back to 0 with it, because
    // fingers are looked up by song tick.
    m_reachedEnd = false;
    m_readTick = 0;
    m_partNoteTick = 0;
    m_chordFinder.reset();
    m_eventBits |= EVENT_REDRAW;
}

void CSong::restartPlaying()
{
    rewind();
    setPlaying(true);
}

void CSong::repeatLoop()
{
    // The speed-up works in whole percent. Rounding, not truncating, keeps a float just below 0.85
    // at 85. If the percentage comes back unchanged, the exact factor is left alone.
    const int speed = qRound(speedFactor() * 100.0f);
    const int next = m_speedUp.repetitionEnded(rating().rightTotal(), rating().missedTotal(), speed);
    if (next != speed) {
        logInfo("Speed up to %d %%", next);
        setSpeedFactor(next / 100.0f);
    }
    restartPlaying();
}

// A value out of range is brought to the nearest end, which relies on HAND_BOTH being the lowest
// code and HAND_LEFT the highest.
void CSong::chooseHand(int hand)
{
    if (hand < HAND_BOTH)
        hand = HAND_BOTH;
    if (hand > HAND_LEFT)
        hand = HAND_LEFT;
    setHandChoice(hand);
    if (m_scoreWin)
        m_scoreWin->setDisplayHand(hand);
}

void CSong::choosePartChannel(int channel)
{
    setPartChannel(channel);
    if (m_scoreWin)
        m_scoreWin->setActiveChannel(channel);
    // The queued chords were found for the former channel.
    rebuildWantedChords();
}

void CSong::chooseMode(int mode)
{
    rebuildWantedChords();
    setSkillMode(mode);
    m_eventBits |= EVENT_REDRAW;
}

// Finds the chords again from the messages already in m_songQueue, without reading the song. The
// finder is shared with readAhead, so a chord still open at the end of the queue is continued by
// the next message read.
void CSong::rebuildWantedChords()
{
    m_chordQueue.clear();
    m_chordFinder.reset();
    for (int i = 0; i < m_songQueue.length(); i++) {
        // add comes first in the test, so the finder sees every queued message even when the chord
        // queue has no room left.
        if (m_chordFinder.add(m_songQueue.index(i), partChannel(), HAND_BOTH) && m_chordQueue.space() > 0)
            m_chordQueue.push(m_chordFinder.takeChord());
    }
    clearWantedChord();
}

void CSong::refreshScore()
{
    if (m_scoreWin)
        m_scoreWin->refreshScroll();
    m_eventBits |= EVENT_REDRAW;
}

// Moves messages from the router to the score and the song queue, and the chords found among them
// to the chord queue. It uses m_scoreWin unchecked, so the caller must make sure there is a score.
void CSong::readAhead()
{
    while (!m_reachedEnd && m_songQueue.space() > QUEUE_RESERVE && m_chordQueue.space() > QUEUE_RESERVE &&
           m_scoreWin->midiEventSpace() > SCORE_RESERVE) {
        const CMidiMessage message = m_router.next(*m_smf);
        m_readTick += message.deltaTime();
        if (m_chordFinder.add(message, partChannel(), HAND_BOTH)) {
            CNoteChord chord = m_chordFinder.takeChord();
            // A chord may be completed by a message that comes after its notes, so its fingers are
            // looked up at the part's last note-on, not at m_readTick.
            addFingers(chord, m_partNoteTick);
            m_chordQueue.push(chord);
        }
        // Must stay below the chord's handling: when a note at tick 480 completes a chord of tick
        // 0, m_partNoteTick has to be 0 still while that chord gets its fingers. A note-on of
        // velocity 0 is a note-off and does not count.
        if (message.type() == MSG_NOTE_ON && message.velocity() > 0 &&
            pianistPart().whichHand(message, partChannel(), HAND_BOTH) != HAND_NONE)
            m_partNoteTick = m_readTick;
        m_scoreWin->midiEventInsert(message);
        m_songQueue.push(message);
        if (message.type() == MSG_END_OF_SONG)
            m_reachedEnd = true;
    }
}

void CSong::addFingers(CNoteChord &chord, long long tick) const
{
    const CPianistPart &part = pianistPart();
    for (int i = 0; i < chord.length(); ++i) {
        const CChordNote note = chord.noteAt(i);
        int channel = partChannel();
        // A hand with a channel of its own is looked up there. -1 means it has none, and the
        // part's channel is used.
        if (note.hand == HAND_RIGHT && part.rightHandChannel() >= 0)
            channel = part.rightHandChannel();
        else if (note.hand == HAND_LEFT && part.leftHandChannel() >= 0)
            channel = part.leftHandChannel();
        chord.setFinger(i, m_notation->fingerAt(channel, note.hand, tick, note.pitch));
    }
}

void CSong::listenForWantedNotes()
{
    // The wanted chord, and the one after it for a pianist a little ahead of the music.
    int pitches[2 * CNoteChord::MAX_CHORD_NOTES];
    int count = 0;
    const CNoteChord &wanted = wantedChord();
    // Pitches are given as the pianist plays them: a written 60 with a transposition of 2 is
    // listened for as 62.
    for (int i = 0; i < wanted.length(); ++i)
        pitches[count++] = wanted.noteAt(i).pitch + transposition();
    if (m_chordQueue.length() > 0) {
        // A copy, so keepPlayable leaves the chord in the queue as it is.
        CNoteChord next = m_chordQueue.index(0);
        next.keepPlayable(transposition());
        for (int i = 0; i < next.length(); ++i)
            pitches[count++] = next.noteAt(i).pitch + transposition();
    }
    listenFor(pitches, count);
}

int CSong::tick(int ms)
{
    // A negative ms does not turn the port timer back.
    if (ms > 0)
        m_portWatchMs += ms;
    if (m_portWatchMs >= PORT_WATCH_MS) {
        // Set to 0, not reduced by the interval, so a long pause leads to one look and not
        // several. With ticks of 12 ms the ports are looked at on every 84th.
        m_portWatchMs = 0;
        portsChanged(watchPorts());
    }
    if (microphoneListens())
        listenForWantedNotes();
    step(ms);
    if (m_scoreWin) {
        readAhead();
        // The way to the start bar is played as fast as it goes, also when the song has
        // been read to its end, but for no more than a share of the frame: a long way
        // goes on in the next ticks and the window stays alive. The end of the song
        // stops playing, and a step that cannot move (waiting for the pianist) ends it.
        QElapsedTimer spent;
        spent.start();
        while (m_barTracker.isSkipping() && m_playing) {
            const double before = m_barTracker.barPosition();
            step(0);
            m_scoreWin->drawScrollingSymbols(false);
            readAhead();
            // Written so that an unchanged position ends the loop too. With a budget of 0 the
            // elapsed time reaches it at once, which gives one step per tick.
            if (!(m_barTracker.barPosition() > before) || spent.elapsed() >= m_fastForwardBudgetMs)
                break;
        }
    }
    return takeEventBits();
}

bool CSong::pcKeyEvent(int character, bool pressed)
{
    CMidiMessage messages[CNoteChord::MAX_CHORD_NOTES];
    // A negative count means the character is no piano key. 0 is a piano key with nothing to send,
    // and still returns true.
    const int count = m_pcKeyboard.keyMessages(character, pressed, wantedChord(), transposition(), messages);
    for (int i = 0; i < count; i++)
        handlePianistMessage(messages[i]);
    return count >= 0;
}

void CSong::timeSignature(int *numerator, int *denominator) const
{
    m_barTracker.timeSignature(numerator, denominator);
    const int bar = m_barTracker.barNumber();
    // A numerator of 0 from the counter is passed on as it is. m_writtenMeters is empty for songs
    // without written signatures, so the counter's values stand there.
    if (*numerator != 0 && bar >= 0 && bar < static_cast<int>(m_writtenMeters.size())) {
        *numerator = m_writtenMeters[bar].first;
        *denominator = m_writtenMeters[bar].second;
    }
}

QString CSong::barLabel(int bar) const
{
    const std::vector<std::string> &labels = m_notation->barLabels();
    // An empty label falls back to counting, where bar 0 shows as 1.
    if (bar >= 0 && bar < static_cast<int>(labels.size()) && !labels[bar].empty())
        return QString::fromStdString(labels[bar]);
    return QString::number(bar + 1);
}

int CSong::barNumber() const
{
    return m_barTracker.barNumber();
}

double CSong::barPosition() const
{
    return m_barTracker.barPosition();
}

double CSong::startBar() const
{
    return m_barTracker.startBar();
}

double CSong::endBar() const
{
    return m_barTracker.endBar();
}

double CSong::repeatBars() const
{
    return m_barTracker.repeatBars();
}

void CSong::setStartBar(double bar)
{
    m_barTracker.setStartBar(bar);
    showLoopMarks();
}

void CSong::setRepeatBars(double bars)
{
    m_barTracker.setRepeatBars(bars);
    showLoopMarks();
}

void CSong::showLoopMarks()
{
    // Another passage: its repetitions count afresh; the ruler shows it.
    m_speedUp.restart();
    m_eventBits |= EVENT_REDRAW;
    // -1 for both means no loop is marked.
    int first = -1;
    int last = -1;
    if (m_barTracker.repeatBars() > 0) {
        first = static_cast<int>(std::lround(m_barTracker.startBar()));
        last = static_cast<int>(std::lround(m_barTracker.endBar()));
    }
    // The marks are kept in CScoreLayout itself, not per song. Refreshing the score is left out
    // when they stay the same, though the speed-up count above has started afresh all the same.
    if (first == CScoreLayout::loopStartBar() && last == CScoreLayout::loopEndBar())
        return;
    CScoreLayout::setLoopBars(first, last);
    refreshScore();
}
