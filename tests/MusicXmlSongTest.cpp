// SPDX-License-Identifier: GPL-3.0-or-later
// A MusicXML score as a song: it plays the notes the same piece plays as a MIDI file, its
// piano staves are the two hands, a book lists it, and a score that cannot be read is
// refused with its fault while the song before it stays.
#include "Chord.h"
#include "Settings.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "SongTestRig.h"
#include "TestMessages.h"
#include "TestSupport.h"
#include "TrackList.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Two bars of a piano piece at 120 a minute: a melody over a held fifth, forte then piano.
const char *const PIANO_SCORE = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <work><work-title>Little Piece</work-title></work>
  <part-list><score-part id="P1"><part-name>Piano</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>2</divisions><staves>2</staves><time><beats>4</beats><beat-type>4</beat-type></time></attributes>
      <direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>120</per-minute></metronome></direction-type><sound tempo="120"/></direction>
      <direction><direction-type><dynamics><f/></dynamics></direction-type></direction>
      <note><pitch><step>E</step><octave>5</octave></pitch><duration>2</duration><type>quarter</type><staff>1</staff></note>
      <note><pitch><step>D</step><octave>5</octave></pitch><duration>1</duration><type>eighth</type><staff>1</staff></note>
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>eighth</type><staff>1</staff></note>
      <note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration><type>half</type><staff>1</staff></note>
      <backup><duration>8</duration></backup>
      <note><pitch><step>C</step><octave>3</octave></pitch><duration>8</duration><type>whole</type><staff>2</staff></note>
      <note><chord/><pitch><step>G</step><octave>3</octave></pitch><duration>8</duration><type>whole</type><staff>2</staff></note>
    </measure>
    <measure number="2">
      <direction><direction-type><dynamics><p/></dynamics></direction-type></direction>
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>8</duration><type>whole</type><staff>1</staff></note>
      <backup><duration>8</duration></backup>
      <note><pitch><step>C</step><octave>3</octave></pitch><duration>8</duration><type>whole</type><staff>2</staff></note>
    </measure>
  </part>
</score-partwise>
)";

// The same piece written as a MIDI file by hand.
SmfBuilder pianoMidi()
{
    const int q = 480;
    SmfBuilder smf(q);
    SongTimeline conductor;
    conductor.name("Little Piece").tempo(0, 500000).timeSignature(0, 4, 2).end(8 * q);
    conductor.writeTo(smf.addTrack());
    SongTimeline right;
    right.name("Piano right hand").program(0, 0, 0);
    right.note(0, 0, 76, q, 90)
        .note(q, 0, 74, q / 2, 90)
        .note(3 * q / 2, 0, 72, q / 2, 90)
        .note(2 * q, 0, 74, 2 * q, 90);
    right.note(4 * q, 0, 72, 4 * q, 49).end(8 * q);
    right.writeTo(smf.addTrack());
    SongTimeline left;
    left.name("Piano left hand").program(0, 1, 0);
    left.note(0, 1, 48, 4 * q, 90).note(0, 1, 55, 4 * q, 90).note(4 * q, 1, 48, 4 * q, 49).end(8 * q);
    left.writeTo(smf.addTrack());
    return smf;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The notes the song sent in a few seconds of Listen: (ms, on or off, channel, note, velocity).
std::vector<std::tuple<int, int, int, int, int>> listen(SongTestRig &rig)
{
    rig.song().chooseMode(MODE_LISTEN);
    rig.song().setPlaying(true);
    rig.run(5000);
    std::vector<std::tuple<int, int, int, int, int>> notes;
    for (const SentMessage &s : rig.sent()) {
        const CMidiMessage &m = s.message;
        const bool on = m.type() == MSG_NOTE_ON && m.velocity() > 0;
        if (m.type() == MSG_NOTE_ON || m.type() == MSG_NOTE_OFF)
            notes.emplace_back(s.ms, on, m.channel(), m.note(), on ? m.velocity() : 0);
    }
    return notes;
}

TEST(MusicXmlSong, PlaysTheNotesOfTheSamePieceAsMidiWithTheHandsOnItsStaves)
{
    SongTestRig midiRig;
    midiRig.open(pianoMidi());
    const auto midiNotes = listen(midiRig);

    SongTestRig scoreRig;
    scoreRig.openFile(writeFile(QDir(scoreRig.folder()).filePath("piece.musicxml"), PIANO_SCORE));
    EXPECT_EQ(scoreRig.song().songTitle(), "Little Piece");
    EXPECT_EQ(scoreRig.song().openError(), QString());
    // The staves are the two hands of one part.
    EXPECT_EQ(pianistPart().rightHandChannel(), 0);
    EXPECT_EQ(pianistPart().leftHandChannel(), 1);
    const auto scoreNotes = listen(scoreRig);

    ASSERT_FALSE(midiNotes.empty());
    EXPECT_EQ(scoreNotes, midiNotes);
}

TEST(MusicXmlSong, ABookListsScoresAndABadOneIsRefusedWhileTheSongStays)
{
    SongTestRig rig;
    const QString book = rig.folder() + "/books/Scores";
    ASSERT_TRUE(QDir().mkpath(book));
    const QString good = writeFile(book + "/a-piece.musicxml", PIANO_SCORE);
    const QString bad = writeFile(book + "/broken.musicxml", QByteArray(PIANO_SCORE).left(700));
    writeFile(book + "/c.mid", QByteArray());

    CSettings settings(nullptr);
    settings.setSong(&rig.song());
    QSignalSpy refused(&settings, &CSettings::songRefused);
    settings.openSongPath(good);
    EXPECT_EQ(settings.songPath(), good);
    EXPECT_EQ(settings.songFileNames(), (QStringList{"a-piece.musicxml", "broken.musicxml", "c.mid"}));
    EXPECT_EQ(rig.song().songTitle(), "Little Piece");
    EXPECT_EQ(refused.count(), 0);

    settings.openSongPath(bad);
    ASSERT_EQ(refused.count(), 1);
    const QString message = refused.at(0).at(1).toString();
    EXPECT_TRUE(message.contains(bad)) << qPrintable(message);
    EXPECT_TRUE(message.contains("not well-formed")) << qPrintable(message);
    EXPECT_EQ(settings.songPath(), good);
    EXPECT_EQ(rig.song().songTitle(), "Little Piece");
}

} // namespace
