// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: a book's kv.cfg and a Keyvane.ini read by the book and settings
// store, as FuzzInputs.h describes the input.
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    loadSettingsInput(data, size);
    return 0;
}
