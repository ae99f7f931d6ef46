// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScoreStartValues.h"

#include "Chord.h"
#include "ScoreLayout.h"
#include "StavePlacement.h"

// Restores process-wide score state, with the key signature last because setting it acts on the
// layout.
void resetScoreStartValues()
{
    pianistPart().reset();
    CScoreLayout::resetToStartValues();
    CStavePlacement::setKeySignature(0);
}
