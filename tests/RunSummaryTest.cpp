// SPDX-License-Identifier: GPL-3.0-or-later
// The end-of-run summary's texts: the notes played for the pianist beyond the keyboard
// are named under the table, in the singular and the plural, and only when there are some.
#include "RunSummary.h"

#include "Chord.h"

#include <gtest/gtest.h>

namespace {

TEST(RunSummary, NotesPlayedForThePianistAreNamedUnderTheTable)
{
    const struct
    {
        int low, high;
        QStringList notes;
    } cases[] = {
        {0, 0, {}},
        {12, 0, {"12 low notes were played for you: they are below your keyboard's range."}},
        {1,
         1,
         {"1 low note was played for you: it is below your keyboard's range.",
          "1 high note was played for you: it is above your keyboard's range."}},
        {0, 3, {"3 high notes were played for you: they are above your keyboard's range."}},
    };
    for (const auto &c : cases) {
        CRunRecord run;
        run.mode = MODE_FOLLOW;
        run.hand = HAND_BOTH;
        for (int i = 0; i < c.low; i++)
            run.counts.addOutOfRange(true);
        for (int i = 0; i < c.high; i++)
            run.counts.addOutOfRange(false);
        run.counts.hand(HAND_LEFT).right = 11;
        CRunSummary summary;
        summary.show("Song", run, nullptr, nullptr);
        EXPECT_EQ(summary.notes(), c.notes) << c.low << " " << c.high;
        // An earlier run shown beside this one keeps no such counts: nothing more is said.
        CRunSummary again;
        again.show("Song", CRunRecord(), nullptr, &run);
        EXPECT_TRUE(again.notes().isEmpty());
    }
}

} // namespace
