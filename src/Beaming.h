// SPDX-License-Identifier: GPL-3.0-or-later
// Beams and tuplets of a quantised stave: eighths and shorter notes that follow each
// other within one beat (a dotted quarter in 6/8, 9/8 and 12/8) share beams; a note
// alone in its beat keeps its flags. Consecutive triplet values of one beat form one
// triplet. Runs after the quantiser, at song load.
#pragma once

#include "Quantiser.h"

namespace Beaming {

// Fills the beam and tuplet members of every event.
void apply(CQuantised &stave);

} // namespace Beaming
