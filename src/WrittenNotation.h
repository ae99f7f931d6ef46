// SPDX-License-Identifier: GPL-3.0-or-later
// The staves of a written score (a MusicXML song) in the form the notation reads: the
// file's own values, rests, ties, grace notes, spelling and fingering on the file's
// measures, each voice beamed by the beat as a quantised stave is. Nothing is guessed but
// the rests of a stave made by splitting a part at middle C, which fill what the other
// side holds. Runs when the song is loaded.
#pragma once

#include "MusicXmlScore.h"
#include "Quantiser.h"

#include <cstdint>
#include <vector>

namespace WrittenNotation {

// The measures as played, in q96 from the song's start, each with the time signature in
// force at its start.
void buildBars(const CMxlScore &score, std::vector<CBarGrid> &bars);

// One stave of the chosen notes (indices into score.notes, in the score's order). With
// fileRests the file's rests are kept; without, gaps become rests of readable values.
void buildStave(const CMxlScore &score, const std::vector<CBarGrid> &bars,
                const std::vector<std::uint32_t> &notes, bool fileRests, CQuantised &out);

} // namespace WrittenNotation
