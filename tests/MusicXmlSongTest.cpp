// SPDX-License-Identifier: GPL-3.0-or-later
// A MusicXML score as a song: it plays the notes the same piece plays as a MIDI file, its
// piano staves are the two hands, a book lists it, and a score that cannot be read is
// refused with its fault while the song before it stays.
#include "BookConfig.h"
#include "Chord.h"
#include "GuiSidePanel.h"
#include "GuiTestSupport.h"
#include "Settings.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "SongTestRig.h"
#include "TestMessages.h"
#include "TestSupport.h"
#include "TrackList.h"
#include "Window.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The side panel needs the widget application before any rig makes a core one.
class WidgetApplication : public testing::Environment
{
public:
    void SetUp() override { testApplication(); }
};
const testing::Environment *const widgetApplication =
    testing::AddGlobalTestEnvironment(new WidgetApplication);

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

// What a pianist's choice in a combo does: select the entry and activate it.
void choose(QComboBox &combo, const QString &text)
{
    const int index = combo.findText(text);
    ASSERT_GE(index, 0) << qPrintable(text);
    combo.setCurrentIndex(index);
    emit combo.activated(index);
}

TEST(MusicXmlSong, ABadScoreChosenInTheSidePanelIsRefusedAndTheSelectionStays)
{
    SongTestRig rig;
    const QString books = rig.folder() + "/books/";
    ASSERT_TRUE(QDir().mkpath(books + "Scores"));
    ASSERT_TRUE(QDir().mkpath(books + "Worn"));
    const QString good = writeFile(books + "Scores/a-piece.musicxml", PIANO_SCORE);
    const QString bad = writeFile(books + "Scores/broken.musicxml", QByteArray(PIANO_SCORE).left(700));
    // Not a MIDI file at all: as the MIDI reader has it, an empty song, not a refusal.
    writeFile(books + "Scores/c.mid", "not a MIDI file");
    // A book whose last song has since been damaged.
    const QString worn = writeFile(books + "Worn/worn.mxl", "PK\x03\x04 cut short");
    writeFile(books + "Worn/z.musicxml", PIANO_SCORE);
    writeFile(books + "Worn/" + BOOK_CONFIG_FILE_NAME,
              "<keyvane><book name=\"Worn\" lastsong=\"worn.mxl\"/></keyvane>");

    CSettings settings(nullptr);
    settings.setSong(&rig.song());
    GuiSidePanel panel(nullptr, &settings);
    panel.attachSong(&rig.song(), rig.song().trackList());
    Window::connectStore(settings, &panel, nullptr, nullptr);
    QComboBox &bookCombo = *panel.findChild<QComboBox *>("bookCombo");
    QComboBox &songCombo = *panel.findChild<QComboBox *>("songCombo");
    QSignalSpy refused(&settings, &CSettings::songRefused);
    ASSERT_TRUE(settings.openSongPath(good));
    ASSERT_EQ(songCombo.currentText(), "a-piece.musicxml");
    const int bars = rig.song().barCount();
    ASSERT_GT(bars, 0);

    struct Choice
    {
        const char *what;
        QComboBox &combo;
        QString text;
        QString path;
    };
    for (const Choice &c : {Choice{"the song combo", songCombo, "broken.musicxml", bad},
                            Choice{"the book combo", bookCombo, "Worn", worn}}) {
        SCOPED_TRACE(c.what);
        refused.clear();
        choose(c.combo, c.text);
        ASSERT_EQ(refused.count(), 1);
        EXPECT_EQ(refused.at(0).at(0).toString(), c.path);
        const QString message = refused.at(0).at(1).toString();
        EXPECT_TRUE(message.contains(c.path)) << qPrintable(message);
        // The song that played plays on, and the store and the panel still show it.
        EXPECT_EQ(rig.song().songTitle(), "Little Piece");
        EXPECT_EQ(rig.song().barCount(), bars);
        EXPECT_EQ(settings.songPath(), good);
        EXPECT_EQ(bookCombo.currentText(), "Scores");
        EXPECT_EQ(songCombo.currentText(), "a-piece.musicxml");
        EXPECT_EQ(songCombo.count(), 3);
    }

    // The selection still works: the good score of the worn book, and back.
    ASSERT_TRUE(settings.openSongPath(books + "Worn/z.musicxml"));
    EXPECT_EQ(bookCombo.currentText(), "Worn");
    choose(bookCombo, "Scores");
    EXPECT_EQ(settings.songPath(), good);

    refused.clear();
    choose(songCombo, "c.mid");
    EXPECT_EQ(refused.count(), 0);
    EXPECT_EQ(settings.songPath(), books + "Scores/c.mid");
    EXPECT_EQ(rig.song().barCount(), 0);
}

} // namespace
