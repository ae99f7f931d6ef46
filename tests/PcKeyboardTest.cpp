// SPDX-License-Identifier: GPL-3.0-or-later
#include "PcKeyboard.h"

#include <gtest/gtest.h>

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
    const struct {
        char key;
        int note;
    } map[] = {
        {'a', 58}, {'z', 59}, {'x', 60}, {'d', 61}, {'c', 62}, {'f', 63},  {'v', 64},  {'b', 65}, {'h', 66},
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

} // namespace
