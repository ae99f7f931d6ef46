// SPDX-License-Identifier: GPL-3.0-or-later
// Included first in every source of the engine layer (src/CMakeLists.txt): the engine
// draws nothing, so OpenGL's functions are names it may not use, and GL/gl.h, which
// declares them, does not compile there.
#pragma once

#pragma GCC poison glBegin glEnd glVertex2f glColor3f glNewList glEndList glCallList glClear glViewport
