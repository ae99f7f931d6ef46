// SPDX-License-Identifier: GPL-3.0-or-later
// What the conductor and the song tell the score through the seam, on a recording
// stand-in: the engine alone, with no OpenGL and no settings store. At 96 ticks per
// quarter and 500000 us per quarter one tick of the song is 5 ms.
#include "Chord.h"
#include "Conductor.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "SongTestRig.h"
#include "StavePlacement.h"

#include <gtest/gtest.h>

namespace {

class ScoreSeamTest : public ::testing::Test
{
protected:
    ScoreSeamTest()
    {
        pianistPart().reset();
        CStavePlacement::setKeySignature(0);
    }

    // Two chords of the part on channel 0, a quarter note apart: C4+E4, then G4.
    void open(int mode)
    {
        SongTimeline conductor;
        conductor.tempo(0, 500000).timeSignature(0, 4, 2);
        SongTimeline part;
        part.chord(96, 0, {60, 64}, 48).note(192, 0, 67, 48).end(400);
        SmfBuilder smf(96);
        conductor.writeTo(smf.addTrack());
        part.writeTo(smf.addTrack());
        rig.open(smf);
        song.chooseMode(mode);
        song.setFollowSkill(3);
        song.setPlaying(true);
    }
    bool waiting()
    {
        return rig.runUntil([this] { return song.followState() == 2; }, 5000);
    }
    // The last mark the note got, or -1 for none.
    int markOf(int note)
    {
        const RecordingScore::Mark *mark = rig.recording().lastMark(note);
        return mark ? static_cast<int>(mark->mark) : -1;
    }

    SongTestRig rig;
    CSong &song = rig.song();
};

} // namespace

TEST_F(ScoreSeamTest, TheScoreIsFedAndShownTheHeldKeys)
{
    open(MODE_FOLLOW);
    const RecordingScore &score = rig.recording();
    EXPECT_EQ(score.m_heldKeys, &song.heldKeys());
    EXPECT_EQ(score.m_activeChannel, song.partChannel());
    const long long before = score.m_scrolled;
    rig.run(100);
    EXPECT_GT(score.m_inserted, 0);      // the song read ahead into the score
    EXPECT_GT(score.m_scrolled, before); // the clocks move the score

    song.setTransposition(2);
    EXPECT_EQ(score.m_transposition, 2);
    song.chooseHand(HAND_LEFT);
    EXPECT_EQ(score.m_displayHand, HAND_LEFT);
    const int resets = score.m_resets;
    song.rewind();
    EXPECT_EQ(score.m_resets, resets + 1);
}

TEST_F(ScoreSeamTest, PlayedNotesAreMarkedRightLatePendingAndPlain)
{
    open(MODE_FOLLOW);
    ASSERT_TRUE(waiting());
    rig.press(60); // in time
    EXPECT_EQ(markOf(60), static_cast<int>(CNoteMark::RIGHT));
    rig.release(60); // let go before the music waited for it: as the file has it
    EXPECT_EQ(markOf(60), static_cast<int>(CNoteMark::PLAIN));
    rig.run(1000); // waited for: what comes now is late, and what is missing pending
    EXPECT_EQ(markOf(64), static_cast<int>(CNoteMark::PENDING));
    rig.press(60);
    EXPECT_EQ(markOf(60), static_cast<int>(CNoteMark::LATE));
    rig.press(64); // the chord is complete
    EXPECT_EQ(markOf(64), static_cast<int>(CNoteMark::LATE));
    EXPECT_EQ(song.heldKeys().count(), 2);
    rig.release(60); // the chord is done with: its marks stay
    EXPECT_EQ(markOf(60), static_cast<int>(CNoteMark::LATE));
    rig.press(61); // wrong: held, never marked on the score
    EXPECT_EQ(markOf(61), -1);
    EXPECT_EQ(song.heldKeys().verdict(61), CHeldKeys::WRONG);
}
