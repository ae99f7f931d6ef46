// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a MIDI file for the reader.
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    readSmfInput(data, size);
    return 0;
}
