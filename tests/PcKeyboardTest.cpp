// SPDX-License-Identifier: GPL-3.0-or-later
#include "PcKeyEvents.h"
#include "PcKeyboard.h"

#include "DialogTestSupport.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "SongTestRig.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

CNoteChord chordOf(std::initializer_list<int> pitches)
{
    CNoteChord chord;
    for (int pitch : pitches)
        chord.addNote(HAND_RIGHT, pitch);
    return chord;
}

struct Played
{
    int count;
    CMidiMessage messages[CNoteChord::MAX_CHORD_NOTES];
};

Played play(CPcKeyboard &keyboard, int character, bool pressed, const CNoteChord &wanted = CNoteChord(),
            int transposition = 0)
{
    Played played;
    played.count = keyboard.keyMessages(character, pressed, wanted, transposition, played.messages);
    return played;
}

void expectNote(const CMidiMessage &message, int type, int note)
{
    EXPECT_EQ(message.type(), type);
    EXPECT_EQ(message.note(), note);
    EXPECT_EQ(message.channel(), 0);
    EXPECT_EQ(message.velocity(), 64);
    EXPECT_EQ(message.deltaTime(), 0);
}

TEST(PcKeyboardTest, EighteenKeysPlayOneAndAHalfOctavesFromASharp3)
{
    const struct
    {
        char key;
        int note;
    } map[] = {
        {'a', 58}, {'z', 59}, {'x', 60}, {'d', 61}, {'c', 62}, {'f', 63}, {'v', 64}, {'b', 65}, {'h', 66},
        {'n', 67}, {'j', 68}, {'m', 69}, {'k', 70}, {',', 71}, {'.', 72}, {';', 73}, {'/', 74}, {'\'', 75},
    };
    for (const auto &entry : map)
        EXPECT_EQ(CPcKeyboard::noteOf(entry.key), entry.note) << entry.key;
}

TEST(PcKeyboardTest, KeyPressAndReleaseGiveNoteOnAndOffWithoutTransposition)
{
    CPcKeyboard keyboard;
    const CNoteChord wanted = chordOf({60});

    Played on = play(keyboard, 'x', true, wanted, 5);
    ASSERT_EQ(on.count, 1);
    expectNote(on.messages[0], MSG_NOTE_ON, 60);

    Played off = play(keyboard, 'x', false, wanted, 5);
    ASSERT_EQ(off.count, 1);
    expectNote(off.messages[0], MSG_NOTE_OFF, 60);
}

TEST(PcKeyboardTest, OtherCharactersPlayNothing)
{
    // Upper case (Shift, Caps Lock), the gaps between the black keys, the other rows,
    // control characters, and a character without an 8-bit form (widened as signed).
    const int others[] = {'X', 'A', 's', 'g', 'l', 'q', '1', ' ', 27, 13, 0, -23, 256};
    CPcKeyboard keyboard;
    for (int character : others) {
        EXPECT_EQ(CPcKeyboard::noteOf(character), -1) << character;
        EXPECT_EQ(play(keyboard, character, true, chordOf({60})).count, -1) << character;
        EXPECT_EQ(play(keyboard, character, false, chordOf({60})).count, -1) << character;
    }
}

TEST(PcKeyboardTest, TabReleasesTheNotesItPressedWhenTheWantedChordHasChanged)
{
    CPcKeyboard keyboard;

    Played on = play(keyboard, '\t', true, chordOf({60, 64}), 2);
    ASSERT_EQ(on.count, 2);
    expectNote(on.messages[0], MSG_NOTE_ON, 62);
    expectNote(on.messages[1], MSG_NOTE_ON, 66);

    // Playing the chord made the next one wanted before Tab came up.
    Played off = play(keyboard, '\t', false, chordOf({67, 71, 74}), 2);
    ASSERT_EQ(off.count, 2);
    expectNote(off.messages[0], MSG_NOTE_OFF, 62);
    expectNote(off.messages[1], MSG_NOTE_OFF, 66);
}

TEST(PcKeyboardTest, TabWithoutAWantedChordIsAKeyThatPlaysNothing)
{
    CPcKeyboard keyboard;
    EXPECT_EQ(play(keyboard, '\t', false, chordOf({60})).count, 0) << "release before any press";
    EXPECT_EQ(play(keyboard, '\t', true, CNoteChord()).count, 0);
    EXPECT_EQ(play(keyboard, '\t', false, chordOf({60})).count, 0);
}

// The computer keyboard played into a real song whose output is recorded, through the
// entry that the main window's and the keyboard setup dialog's key handlers call.
class PcKeyboardSongTest : public RecordedSongTest
{
protected:
    // A key event as the window system delivers it; false when the key was not played.
    bool key(QEvent::Type type, int code, const QString &text,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        const QKeyEvent event(type, code, modifiers, text, autoRepeat);
        return pcKeyboardEvent(&song(), &event, true);
    }
    void press(int code, const QString &text, bool autoRepeat = false)
    {
        key(QEvent::KeyPress, code, text, Qt::NoModifier, autoRepeat);
    }
    void release(int code, const QString &text, bool autoRepeat = false)
    {
        key(QEvent::KeyRelease, code, text, Qt::NoModifier, autoRepeat);
    }

    // The pianist's notes that reached the output since `from`, as (type, note) on the
    // right-note channel; anything else that was sent is ignored.
    std::vector<std::pair<int, int>> notesSince(int from)
    {
        std::vector<std::pair<int, int>> notes;
        for (int i = from; i < m_rig->sentCount(); ++i) {
            const CMidiMessage &m = m_rig->sent()[i].message;
            if ((m.type() == MSG_NOTE_ON || m.type() == MSG_NOTE_OFF) &&
                m.channel() == song().rightChannel()) {
                EXPECT_EQ(m.velocity(), 64);
                notes.emplace_back(m.type(), m.note());
            }
        }
        return notes;
    }
};

using Notes = std::vector<std::pair<int, int>>;

TEST_F(PcKeyboardSongTest, XPlaysMiddleCOnceHoweverLongItIsHeld)
{
    const int from = m_rig->sentCount();
    press(Qt::Key_X, "x");
    press(Qt::Key_X, "x", true);
    release(Qt::Key_X, "x", true);
    press(Qt::Key_X, "x", true);
    release(Qt::Key_X, "x");
    EXPECT_EQ(notesSince(from), (Notes{{MSG_NOTE_ON, 60}, {MSG_NOTE_OFF, 60}}));
}

TEST_F(PcKeyboardSongTest, KeysOutsideTheMapPlayNothing)
{
    const struct
    {
        int code;
        const char *text;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {Qt::Key_X, "X", Qt::ShiftModifier}, // or Caps Lock
        {Qt::Key_F1, "", Qt::NoModifier},
        {Qt::Key_S, "s", Qt::NoModifier},
        {Qt::Key_G, "g", Qt::NoModifier},
        {Qt::Key_L, "l", Qt::NoModifier},
        {Qt::Key_Shift, "", Qt::ShiftModifier},
        {Qt::Key_unknown, "\u00e9", Qt::NoModifier},
        {Qt::Key_unknown, "\u20ac", Qt::NoModifier},
    };
    const int from = m_rig->sentCount();
    for (const auto &k : keys) {
        EXPECT_FALSE(key(QEvent::KeyPress, k.code, QString::fromUtf8(k.text), k.modifiers)) << k.text;
        EXPECT_FALSE(key(QEvent::KeyRelease, k.code, QString::fromUtf8(k.text), k.modifiers)) << k.text;
    }
    // F1 is the main window's (Shift+F1, Alt+F1) even if it came with text.
    EXPECT_FALSE(key(QEvent::KeyPress, Qt::Key_F1, "x"));
    EXPECT_EQ(m_rig->sentCount(), from);
}

TEST_F(PcKeyboardSongTest, TabPlaysTheWantedChordTransposedAndReleasesTheSameNotes)
{
    SongTimeline part;
    part.tempo(0, 500000).timeSignature(0, 4, 2);
    part.chord(192, 0, {60, 64}, 48).chord(384, 0, {67, 71}, 48);
    SmfBuilder smf(96);
    part.writeTo(smf.addTrack());
    m_rig->open(smf);
    song().chooseMode(MODE_FOLLOW);
    song().setTransposition(2);
    song().setPlaying(true);
    ASSERT_TRUE(m_rig->runUntil([this] { return song().followState() == 2; }, 5000));

    int from = m_rig->sentCount();
    press(Qt::Key_Tab, "\t");
    EXPECT_EQ(notesSince(from), (Notes{{MSG_NOTE_ON, 62}, {MSG_NOTE_ON, 66}}));
    // The chord was right: the next one is wanted before Tab comes up.
    ASSERT_GT(song().wantedChord().length(), 0);
    EXPECT_EQ(song().wantedChord().noteAt(0).pitch, 67);

    from = m_rig->sentCount();
    release(Qt::Key_Tab, "\t");
    EXPECT_EQ(notesSince(from), (Notes{{MSG_NOTE_OFF, 62}, {MSG_NOTE_OFF, 66}}));
}

} // namespace
