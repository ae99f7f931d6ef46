// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a MusicXML score or its compressed container.
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    readMusicXmlInput(data, size);
    return 0;
}
