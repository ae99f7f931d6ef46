// SPDX-License-Identifier: GPL-3.0-or-later
// The key of a song from its notes: the duration-weighted profile of its twelve pitch
// classes is correlated with the profiles of the 24 major and minor keys, as in the
// Krumhansl-Schmuckler key-finding algorithm, with Temperley's profiles from the
// Kostka-Payne corpus (D. Temperley, "Music and Probability", 2007), which fitted the
// real files better than Krumhansl and Kessler's and Albrecht and Shanahan's; the lowest
// note sounding when the last note is struck counts as a hint for the tonic. Where both
// thirds of a tonic sound, a blues profile (the major one with the flat third and seventh
// raised) is tried too, and a blues is given its major key. Where the file states a key signature, only the
// choice between the major key and its relative minor is made from the notes.
#pragma once

struct CKeyChoice
{
    int tonic = 0; // pitch class, 0 = C
    bool minor = false;
    int signature = 0; // sharps positive, flats negative, -5 .. 6 (F sharp major, D sharp minor: 6)
};

// The key signature the score uses for a key.
int keySignatureOf(int tonic, bool minor);

// weights: the time each pitch class sounds (any unit); finalBass: pitch class of the
// lowest note sounding at the last note-on, or -1. With no weight at all: C major.
CKeyChoice keyFromProfile(const double weights[12], int finalBass);
// The major key of the signature or its relative minor, whichever the notes fit better;
// the mode the file states wins unless the notes fit the other clearly better.
CKeyChoice modeForSignature(int signature, bool statedMinor, const double weights[12], int finalBass);
