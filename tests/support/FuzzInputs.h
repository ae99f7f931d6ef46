// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets (fuzz/) do with one input, shared with the test that replays every
// input they ever found at fault (tests/FuzzRegressionTest.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes as a MIDI file: loaded, drained, rewound and drained again.
void readSmfInput(const std::uint8_t *data, std::size_t size);

// Four bytes of choices (start bar, mode and hand, the pianist's notes, tick length), then
// a MIDI file: the song is opened, started from that bar and ticked through its first
// seconds while the pianist plays.
void playSongInput(const std::uint8_t *data, std::size_t size);

// A book's kv.cfg, then optionally "\n%%\n" and a Keyvane.ini: the book read, looked up
// and written back, which must read back as itself; the settings read by the store,
// which must write a file the next store understands.
void loadSettingsInput(const std::uint8_t *data, std::size_t size);

// The bytes as a MusicXML score, or as its compressed container when they start as a zip
// archive does: read, turned into a MIDI file, that loaded and drained, the score's
// staves built and the slots of its first part made.
void readMusicXmlInput(const std::uint8_t *data, std::size_t size);
