// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up options from the command line: filled once, read afterwards. UI thread only.
#pragma once

struct CStartupOptions
{
    int debugLevel = 1;
    bool smallScreen = false;
    bool quickStart = false;
    bool experimental1 = false;
    bool experimental2 = false;
};

// The process-wide instance.
CStartupOptions &startupOptions();
