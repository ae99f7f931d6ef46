// SPDX-License-Identifier: GPL-3.0-or-later
// The OpenGL check and the swap-interval option that precede the main window. UI thread only.
#pragma once

// Whether an OpenGL context can be created on this system. Needs the application object.
bool openGLAvailable();

// With "-X2": make a format with swap interval 100 the default of every OpenGL widget
// created afterwards, and log the interval the format reports. Call before any view exists.
void applySwapIntervalOption();
