// SPDX-License-Identifier: GPL-3.0-or-later
// The resolution the whole engine counts in is that of the last MIDI file read.
#pragma once

// Makes CSmfFile::ppqn() this many ticks per quarter note by reading an empty file that
// has it; a test failure if that does not work.
void usePpqn(int ppqn);
