// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiMessage.h"

#include <gtest/gtest.h>

// Checks how a message record is filled and edited: the event setters replace everything a former
// event left behind, while the edit methods change one field and apply no limits of their own.
TEST(MidiMessage, NewRecordIsTheEmptyMessage)
{
    CMidiMessage msg;
    EXPECT_EQ(msg.type(), MSG_NONE);
    EXPECT_EQ(msg.deltaTime(), 0);
    EXPECT_EQ(msg.channel(), 0);
    EXPECT_EQ(msg.data1(), 0);
    EXPECT_EQ(msg.data2(), 0);
}

TEST(MidiMessage, SettersOverwriteTheWholeRecord)
{
    CMidiMessage msg;
    // Velocity 100 is left in data2 on purpose: a setter that forgot to clear it would show 100
    // below, not 0.
    msg.noteOnEvent(5, 3, 60, 100);
    msg.programChangeEvent(7, 2, 40);
    EXPECT_EQ(msg.type(), MSG_PROGRAM_CHANGE);
    EXPECT_EQ(msg.deltaTime(), 7);
    EXPECT_EQ(msg.channel(), 2);
    EXPECT_EQ(msg.program(), 40);
    EXPECT_EQ(msg.data2(), 0);

    msg.noteOnEvent(5, 3, 60, 100);
    msg.channelPressureEvent(1, 4, 90);
    EXPECT_EQ(msg.data1(), 90);
    EXPECT_EQ(msg.data2(), 0);

    msg.noteOnEvent(5, 3, 60, 100);
    msg.metaEvent(9, MSG_TEMPO, 500000, 0);
    EXPECT_EQ(msg.type(), MSG_TEMPO);
    EXPECT_EQ(msg.channel(), 0);
    EXPECT_EQ(msg.data1(), 500000);

    // Only the channel is taken over from the note; its delta time 12 and pitch 64 must not reach
    // the marker.
    CMidiMessage note;
    note.noteOnEvent(12, 5, 64, 80);
    msg.chordMarkerEvent(note);
    EXPECT_EQ(msg.type(), MSG_CHORD_MARKER);
    EXPECT_EQ(msg.channel(), 5);
    EXPECT_EQ(msg.deltaTime(), 0);
    EXPECT_EQ(msg.data1(), 0);
}

TEST(MidiMessage, EditsChangeOneField)
{
    CMidiMessage msg;
    msg.noteOnEvent(10, 0, 60, 90);
    msg.transpose(-12);
    EXPECT_EQ(msg.note(), 48);
    // 10 - 15 gives -5: a negative time is kept, not cut off at 0.
    msg.addDeltaTime(-15);
    EXPECT_EQ(msg.deltaTime(), -5);
    msg.setVelocity(0);
    msg.setType(MSG_NOTE_OFF);
    EXPECT_EQ(msg.type(), MSG_NOTE_OFF);
    EXPECT_EQ(msg.velocity(), 0);
    msg.transpose(200); // the range is the caller's business
    EXPECT_EQ(msg.note(), 248);
}
