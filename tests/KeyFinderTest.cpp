// SPDX-License-Identifier: GPL-3.0-or-later
// The key from the notes: scales and cadences in major and minor keys, and the choice
// between a stated signature's major key and its relative minor.
#include "KeyFinder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *const NAMES[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

std::string name(const CKeyChoice &key)
{
    return std::string(NAMES[key.tonic]) + (key.minor ? " minor " : " major ") +
           std::to_string(key.signature);
}

// A scale up and down in quarters, then a cadence of whole-note chords: tonic,
// subdominant, dominant (with its leading note), tonic.
void scaleAndCadence(int tonic, bool minor, double weights[12], int &finalBass)
{
    const int major[7] = {0, 2, 4, 5, 7, 9, 11};
    const int harmonic[7] = {0, 2, 3, 5, 7, 8, 11};
    const int *scale = minor ? harmonic : major;
    for (int i = 0; i < 7; i++)
        weights[(tonic + scale[i]) % 12] += 2;
    const int third = minor ? 3 : 4;
    const int chords[4][3] = {{0, third, 7}, {5, 5 + (minor ? 3 : 4), 12}, {7, 11, 14}, {0, third, 7}};
    for (const auto &chord : chords) {
        for (int interval : chord)
            weights[(tonic + interval) % 12] += 4;
    }
    finalBass = tonic;
}

TEST(KeyFinder, ScalesAndCadencesGiveTheirKey)
{
    for (int minor = 0; minor < 2; minor++) {
        for (int tonic = 0; tonic < 12; tonic++) {
            double weights[12] = {};
            int finalBass = -1;
            scaleAndCadence(tonic, minor != 0, weights, finalBass);
            CKeyChoice expected;
            expected.tonic = tonic;
            expected.minor = minor != 0;
            expected.signature = keySignatureOf(tonic, minor != 0);
            EXPECT_EQ(name(keyFromProfile(weights, finalBass)), name(expected));
            // Without the hint of the final bass the notes alone tell.
            EXPECT_EQ(name(keyFromProfile(weights, -1)), name(expected));
        }
    }
}

// Twelve bars of blues: the tonic's, the subdominant's and the dominant's seventh chords
// under a melody of the blue notes (the flat third beside the major one, the flat
// seventh, the flat fifth) with the sixth and the second.
void twelveBarBlues(int tonic, double weights[12])
{
    const int bars[12] = {0, 5, 0, 0, 5, 5, 0, 0, 7, 5, 0, 7};
    for (int root : bars) {
        for (int interval : {0, 4, 7, 10})
            weights[(tonic + root + interval) % 12] += 2;
    }
    for (int interval : {0, 3, 4, 7, 10, 3, 10, 0, 9, 2, 6})
        weights[(tonic + interval) % 12] += 3;
}

TEST(KeyFinder, ABluesIsWrittenInItsMajorKey)
{
    for (int tonic = 0; tonic < 12; tonic++) {
        double weights[12] = {};
        twelveBarBlues(tonic, weights);
        CKeyChoice expected;
        expected.tonic = tonic;
        expected.signature = keySignatureOf(tonic, false);
        // Ending on the dominant: the notes alone tell.
        EXPECT_EQ(name(keyFromProfile(weights, (tonic + 7) % 12)), name(expected));
    }
    // Without the major third it is no blues but the minor key, flat seventh and all.
    double dorian[12] = {};
    int bass = -1;
    scaleAndCadence(9, true, dorian, bass);
    dorian[7] += 6;
    EXPECT_EQ(name(keyFromProfile(dorian, bass)), "A minor 0");
}

TEST(KeyFinder, SignaturesOfTheKeys)
{
    struct Case
    {
        int tonic;
        bool minor;
        int signature;
    };
    const Case cases[] = {{0, false, 0},  {9, true, 0},   {7, false, 1},  {4, true, 1},  {5, false, -1},
                          {2, true, -1},  {3, false, -3}, {0, true, -3},  {6, false, 6}, {3, true, 6},
                          {1, false, -5}, {10, true, -5}, {11, false, 5}, {8, true, 5}};
    for (const Case &c : cases)
        EXPECT_EQ(keySignatureOf(c.tonic, c.minor), c.signature)
            << NAMES[c.tonic] << (c.minor ? " minor" : "");
}

TEST(KeyFinder, AStatedSignatureKeepsItsAccidentalsAndTakesTheModeOfTheNotes)
{
    // A prelude in C minor written with three flats and "major".
    double cMinor[12] = {};
    int bass = -1;
    scaleAndCadence(0, true, cMinor, bass);
    EXPECT_EQ(name(modeForSignature(-3, false, cMinor, bass)), "C minor -3");
    // The same signature over music in E flat major stays major.
    double eFlat[12] = {};
    scaleAndCadence(3, false, eFlat, bass);
    EXPECT_EQ(name(modeForSignature(-3, true, eFlat, bass)), "Eb major -3");
    // Only the white keys: the final bass decides between C major and A minor, also
    // against the stated mode.
    const double white[12] = {4, 0, 3, 0, 4, 3, 0, 4, 0, 4, 0, 3};
    EXPECT_EQ(name(modeForSignature(0, false, white, 9)), "A minor 0");
    EXPECT_EQ(name(modeForSignature(0, true, white, 0)), "C major 0");
    // Six flats stay six flats, in either mode.
    double eFlatMinor[12] = {};
    scaleAndCadence(3, true, eFlatMinor, bass);
    EXPECT_EQ(modeForSignature(-6, false, eFlatMinor, bass).signature, -6);
    EXPECT_TRUE(modeForSignature(-6, false, eFlatMinor, bass).minor);
}

TEST(KeyFinder, NoNotesIsCMajor)
{
    const double none[12] = {};
    EXPECT_EQ(name(keyFromProfile(none, -1)), "C major 0");
}

} // namespace
