// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteValue.h"

namespace {

// clang-format off
const CNoteValue VALUES[] = {
    {672, 0, 2, 0}, {576, 0, 1, 0}, {384, 0, 0, 0}, {336, 1, 2, 0}, {288, 1, 1, 0},
    {256, 0, 0, 3}, {192, 1, 0, 0}, {168, 2, 2, 0}, {144, 2, 1, 0}, {128, 1, 0, 3},
    {96, 2, 0, 0},  {84, 3, 2, 0},  {72, 3, 1, 0},  {64, 2, 0, 3},  {48, 3, 0, 0},
    {42, 4, 2, 0},  {36, 4, 1, 0},  {32, 3, 0, 3},  {24, 4, 0, 0},  {18, 5, 1, 0},
    {16, 4, 0, 3},  {12, 5, 0, 0},  {8, 5, 0, 3},
};
// clang-format on

constexpr int VALUE_COUNT = sizeof VALUES / sizeof VALUES[0];

// Euclid's algorithm: the pair shrinks to its remainder until nothing is left over. For 144 and
// 384 it passes through 96 and ends at 48, which reduces 144/384 to 3/8.
int gcd(int a, int b)
{
    while (b != 0) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

} // namespace

namespace NoteValues {

CNoteValue of(int length)
{
    for (const CNoteValue &value : VALUES) {
        if (value.length == length)
            return value;
    }
    // Only the length is set, so base keeps its -1 and readable() is false.
    CNoteValue none;
    none.length = length;
    return none;
}

int count()
{
    return VALUE_COUNT;
}

const CNoteValue &at(int index)
{
    // The index is not checked: it must lie within 0 .. count() - 1.
    return VALUES[index];
}

void wholeFraction(int length, int *numerator, int *denominator)
{
    // A length of zero or less skips the gcd, so 0 comes out as 0/384.
    const int divisor = length > 0 ? gcd(length, Q96_WHOLE) : 1;
    *numerator = length / divisor;
    *denominator = Q96_WHOLE / divisor;
}

int smallestPart(const CNoteValue &value)
{
    // One dot makes three equal parts: 144 is 96 + 48, so its part is 48.
    if (value.dots == 1)
        return value.length / 3;
    // Two dots make seven: 168 is 96 + 48 + 24, so its part is 24.
    if (value.dots == 2)
        return value.length / 7;
    return value.length;
}

} // namespace NoteValues
