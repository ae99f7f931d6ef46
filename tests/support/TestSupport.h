// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the tests.
#pragma once

#include <string>

// The project's source folder, for tests that read files of the repository.
std::string sourceDir();
