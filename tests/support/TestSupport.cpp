// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include <cstdlib>

std::string sourceDir()
{
    const char *dir = std::getenv("KEYVANE_SOURCE_DIR");
    return dir ? dir : KEYVANE_SOURCE_DIR;
}
