// SPDX-License-Identifier: GPL-3.0-or-later
#include "Beaming.h"

#include <algorithm>

namespace {

// The beat window an event lies in, as (first q96, end q96).
void beatWindow(const CQuantised &stave, const CNotated &event, long long *from, long long *to)
{
    // Bar numbers in events count from 1, the vector from 0.
    const CBarGrid &bar = stave.bars[event.bar - 1];
    // The integer division drops the part within the beat: with a beat of 96, position 120 gives
    // 120 / 96 * 96 = 96.
    const long long start = bar.start + event.position / bar.beat * bar.beat;
    *from = start;
    *to = std::min(start + bar.beat, bar.start + bar.length);
}

bool beamable(const CNotated &event)
{
    return !event.rest && event.value.readable() && event.value.beams() > 0;
}

} // namespace

namespace Beaming {

void apply(CQuantised &stave)
{
    const int count = static_cast<int>(stave.events.size());
    int previous = -1; // the last beamable event of the open group
    long long windowFrom = -1;
    int tupletFirst = -1;
    long long tupletFrom = -1;
    for (int i = 0; i < count; ++i) {
        CNotated &event = stave.events[i];
        event.beams = beamable(event) ? event.value.beams() : 0;
        event.previousBeams = event.nextBeams = -1;
        event.previousInBeam = event.nextInBeam = -1;
        event.tupletEnd = -1;
        long long from = 0;
        long long to = 0;
        beatWindow(stave, event, &from, &to);
        const bool fits = event.start + event.value.length <= to;

        // An event that sounds past its beat window takes no beam, and it also ends the open
        // group, as a rest does.
        if (beamable(event) && fits) {
            if (previous >= 0 && windowFrom == from) {
                CNotated &before = stave.events[previous];
                before.nextInBeam = i;
                // Each neighbour learns the other's beam count: an eighth followed by a sixteenth
                // in one beat gets nextBeams 2, and the sixteenth gets previousBeams 1.
                before.nextBeams = event.beams;
                event.previousInBeam = previous;
                event.previousBeams = before.beams;
            }
            previous = i;
            windowFrom = from;
        } else {
            previous = -1;
        }

        if (event.value.tuplet == 3 && fits) {
            if (tupletFirst >= 0 && tupletFrom == from) {
                // Only the group's first event carries the end index, moved on with each further
                // member; the later members keep -1.
                stave.events[tupletFirst].tupletEnd = i;
            } else {
                tupletFirst = i;
                tupletFrom = from;
                // Until another member follows, the triplet ends at its own first event.
                event.tupletEnd = i;
            }
        } else {
            tupletFirst = -1;
        }
    }
}

} // namespace Beaming
