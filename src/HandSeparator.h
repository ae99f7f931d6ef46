// SPDX-License-Identifier: GPL-3.0-or-later
// Tells the right hand from the left among the notes of a piano part that has both on
// one channel, by the music rather than by a fixed pitch. The notes struck together form
// a chord, which one split point divides into a lower (left) and an upper (right) share;
// a dynamic programme over the chords chooses the split points that cost least, where
// a hand costs for stretching past its span of about an octave and a half, for more
// than five notes, for leaping away from its recent notes (less after a rest), for a
// note that goes on from the other hand's recent notes rather than its own, for striking
// while it still holds a note (or letting go of held notes it cannot reach past), for
// crossing the other hand, and a little for straying far from its own side of the
// keyboard. Works on the whole part at load time.
#pragma once

#include <vector>

struct CHandNote
{
    long long onset; // ticks
    long long end;   // ticks of its note off
    int pitch;
};

// For each note, in the order given, whether the left hand plays it. ppqn is the song's
// ticks per quarter note.
std::vector<bool> separateHands(const std::vector<CHandNote> &notes, int ppqn);
