// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupOptions.h"

CStartupOptions &startupOptions()
{
    static CStartupOptions options;
    return options;
}
