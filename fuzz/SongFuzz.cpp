// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: a song opened, started from a bar and played through its first
// seconds with the pianist's notes, as FuzzInputs.h describes the input.
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    playSongInput(data, size);
    return 0;
}
