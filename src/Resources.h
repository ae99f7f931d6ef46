// SPDX-License-Identifier: GPL-3.0-or-later
// The images compiled into the program. They live in the static library, so the
// resource data is registered by hand before the first image is loaded. UI thread only.
#pragma once

// Registers src/resources.qrc; calling it again does nothing more.
void initResources();
