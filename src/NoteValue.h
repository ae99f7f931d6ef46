// SPDX-License-Identifier: GPL-3.0-or-later
// The readable note values. Lengths are counted in 96ths of a quarter note ("q96"): the
// smallest grid on which every value from the whole note to the 32nd, dotted, double
// dotted and in triplets falls on whole numbers. Plain functions over a constant table.
#pragma once

enum : int {
    Q96_QUARTER = 96,
    Q96_WHOLE = 4 * Q96_QUARTER,
};

// How a length is written: the undotted value (0 whole, 1 half, 2 quarter, 3 eighth,
// 4 16th, 5 32nd), its dots and its tuplet (3 for a triplet, 0 for none).
struct CNoteValue
{
    int length = 0;
    int base = -1; // -1: no single readable value has this length
    int dots = 0;
    int tuplet = 0;

    bool readable() const { return base >= 0; }
    // Beams or flags a stem carries: 1 for an eighth, 2 for a 16th, 3 for a 32nd.
    int beams() const { return base >= 3 ? base - 2 : 0; }
    bool hollow() const { return base >= 0 && base <= 1; }
    bool hasStem() const { return base >= 1; }
};

namespace NoteValues {

// The value of a length, or an unreadable value of that length.
CNoteValue of(int length);
// The readable values, longest first.
int count();
const CNoteValue &at(int index);
// The length as a reduced fraction of a whole note: 96 gives 1/4, 144 gives 3/8.
void wholeFraction(int length, int *numerator, int *denominator);
// The shortest part a value is made of (a dotted quarter of a quarter and an eighth
// and a 16th for two dots): where it may start without hiding a beat.
int smallestPart(const CNoteValue &value);

} // namespace NoteValues
