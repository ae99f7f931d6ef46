// SPDX-License-Identifier: GPL-3.0-or-later
#include "PcKeyboard.h"

namespace {

// Maps typed characters to piano notes and back through one table, and turns key events into note
// messages. The event functions at the end filter Qt key events and reduce them to a character,
// which the song or the table then interprets. The only state is the chord remembered between a
// Tab press and its release.
struct PcKey
{
    int character;
    int note;
};

// The lower row z x c v b n m , . / gives the white keys B3 to D5, the row above the
// black keys between them; "a" adds A#3 below.
// clang-format off
const PcKey PC_KEY_MAP[] = {
    {'a', 58}, {'z', 59}, {'x', 60}, {'d', 61}, {'c', 62}, {'f', 63}, {'v', 64}, {'b', 65}, {'h', 66},
    {'n', 67}, {'j', 68}, {'m', 69}, {'k', 70}, {',', 71}, {'.', 72}, {';', 73}, {'/', 74}, {'\'', 75},
};
// clang-format on

const int PC_KEY_VELOCITY = 64;

void pianistNote(CMidiMessage &message, bool pressed, int note)
{
    if (pressed)
        message.noteOnEvent(0, 0, note, PC_KEY_VELOCITY);
    else
        message.noteOffEvent(0, 0, note, PC_KEY_VELOCITY);
}

} // namespace

int CPcKeyboard::noteOf(int character)
{
    for (const PcKey &key : PC_KEY_MAP) {
        if (key.character == character)
            return key.note;
    }
    return -1;
}

int CPcKeyboard::characterOf(int note)
{
    for (const PcKey &key : PC_KEY_MAP) {
        if (key.note == note)
            return key.character;
    }
    return 0;
}

// Only the Tab chord is transposed; a piano key plays its table note as it stands.
int CPcKeyboard::keyMessages(int character, bool pressed, const CNoteChord &wantedChord, int transposition,
                             CMidiMessage *out)
{
    if (character == KEY_TAB) {
        // Stored only on the press, because the wanted chord may have moved on by the time Tab is
        // released.
        if (pressed)
            m_keyChord = wantedChord;
        for (int i = 0; i < m_keyChord.length(); ++i)
            pianistNote(out[i], pressed, m_keyChord.noteAt(i).pitch + transposition);
        // May be 0 when the chord is empty, unlike the -1 for a character that plays nothing.
        return m_keyChord.length();
    }
    const int note = noteOf(character);
    if (note < 0)
        return -1;
    pianistNote(out[0], pressed, note);
    return 1;
}
