// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyFinder.h"

#include <cmath>

namespace {

// Temperley's key profiles from the Kostka-Payne corpus, from the tonic up.
// clang-format off
const double MAJOR_PROFILE[12] = {0.748, 0.060, 0.488, 0.082, 0.670, 0.460, 0.096, 0.715, 0.104, 0.366, 0.057, 0.400};
const double MINOR_PROFILE[12] = {0.712, 0.084, 0.474, 0.618, 0.049, 0.460, 0.105, 0.747, 0.404, 0.067, 0.133, 0.330};
// A blues or a song of dominant sevenths, written in its major key: the flat third and
// the flat seventh sound beside the major third, and pull the plain profiles towards the
// minor, the relative or the subdominant key.
const double BLUES_PROFILE[12] = {0.748, 0.060, 0.488, 0.300, 0.670, 0.460, 0.096, 0.715, 0.104, 0.366, 0.500, 0.400};
// Key signature of the major key on each pitch class (F sharp rather than G flat).
const int MAJOR_SIGNATURES[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
// clang-format on

// What the final bass note adds to the correlation of a key on its pitch class.
const double FINAL_BASS_HINT = 0.2;
// Between a major key and its relative minor the final bass is a strong hint.
const double FINAL_BASS_MODE_HINT = 0.5;
// The mode the file states wins unless the notes fit the other clearly better.
const double STATED_MODE = 0.1;
// A blues is heard only where both thirds of its tonic sound, each at least this share of
// the tonic's own time.
const double BLUES_THIRDS = 0.3;

double correlation(const double weights[12], const double profile[12], int tonic)
{
    double meanW = 0, meanP = 0;
    for (int i = 0; i < 12; i++) {
        meanW += weights[i];
        meanP += profile[i];
    }
    meanW /= 12;
    meanP /= 12;
    double sum = 0, sumW = 0, sumP = 0;
    for (int pc = 0; pc < 12; pc++) {
        const double w = weights[pc] - meanW;
        const double p = profile[(pc - tonic + 12) % 12] - meanP;
        sum += w * p;
        sumW += w * w;
        sumP += p * p;
    }
    if (sumW <= 0 || sumP <= 0)
        return 0;
    return sum / std::sqrt(sumW * sumP);
}

double fit(const double weights[12], const double profile[12], int tonic, int finalBass,
           double hint = FINAL_BASS_HINT)
{
    double r = correlation(weights, profile, tonic);
    if (finalBass == tonic)
        r += hint;
    return r;
}

double fit(const double weights[12], int tonic, bool minor, int finalBass, double hint = FINAL_BASS_HINT)
{
    return fit(weights, minor ? MINOR_PROFILE : MAJOR_PROFILE, tonic, finalBass, hint);
}

bool bothThirds(const double weights[12], int tonic)
{
    const double least = BLUES_THIRDS * weights[tonic];
    return weights[(tonic + 3) % 12] >= least && weights[(tonic + 4) % 12] >= least && weights[tonic] > 0;
}

CKeyChoice choice(int tonic, bool minor)
{
    CKeyChoice key;
    key.tonic = tonic;
    key.minor = minor;
    key.signature = keySignatureOf(tonic, minor);
    return key;
}

} // namespace

int keySignatureOf(int tonic, bool minor)
{
    const int major = ((minor ? tonic + 3 : tonic) % 12 + 12) % 12;
    return MAJOR_SIGNATURES[major];
}

CKeyChoice keyFromProfile(const double weights[12], int finalBass)
{
    double total = 0;
    for (int i = 0; i < 12; i++)
        total += weights[i];
    if (!(total > 0))
        return choice(0, false);
    // Ties keep the major key and the fewer accidentals (the order of the loop).
    int bestTonic = 0;
    bool bestMinor = false;
    double best = -2;
    const int order[12] = {0, 7, 5, 2, 10, 9, 3, 4, 8, 11, 1, 6};
    for (int minor = 0; minor < 2; minor++) {
        for (int major : order) {
            const int tonic = minor ? (major + 9) % 12 : major;
            const double r = fit(weights, tonic, minor != 0, finalBass);
            if (r > best + 1e-9) {
                best = r;
                bestTonic = tonic;
                bestMinor = minor != 0;
            }
        }
    }
    // A blues is written in its major key.
    for (int tonic : order) {
        if (!bothThirds(weights, tonic))
            continue;
        const double r = fit(weights, BLUES_PROFILE, tonic, finalBass);
        if (r > best + 1e-9) {
            best = r;
            bestTonic = tonic;
            bestMinor = false;
        }
    }
    return choice(bestTonic, bestMinor);
}

CKeyChoice modeForSignature(int signature, bool statedMinor, const double weights[12], int finalBass)
{
    int major = 0;
    for (int pc = 0; pc < 12; pc++) {
        if (MAJOR_SIGNATURES[pc] == signature || (signature == -6 && MAJOR_SIGNATURES[pc] == 6))
            major = pc;
    }
    const int minor = (major + 9) % 12;
    CKeyChoice key = choice(major, false);
    const double minorFit =
        fit(weights, minor, true, finalBass, FINAL_BASS_MODE_HINT) + (statedMinor ? STATED_MODE : 0);
    const double majorFit =
        fit(weights, major, false, finalBass, FINAL_BASS_MODE_HINT) + (statedMinor ? 0 : STATED_MODE);
    if (minorFit > majorFit)
        key = choice(minor, true);
    key.signature = signature; // the file's own accidentals, also for six flats
    return key;
}
