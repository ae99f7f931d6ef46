// SPDX-License-Identifier: GPL-3.0-or-later
// The score is drawn from process-wide values; every score test starts from theirs.
#pragma once

// The pianist's part, the score layout and the key signature (C major) back to their
// start values, in that order: setting the key asks the layout for a full redraw.
void resetScoreStartValues();
