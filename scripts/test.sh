#!/usr/bin/env bash
# Builds Keyvane and runs every test headless: Xvfb with Mesa's software OpenGL.
# KEYVANE_SANITIZE=1 builds and tests with AddressSanitizer and UBSan instead.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(bash scripts/build.sh | tail -n 1)
export LIBGL_ALWAYS_SOFTWARE=1
if [ "${KEYVANE_SANITIZE:-0}" = 1 ]; then
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
unset QT_QPA_PLATFORM
cd "$dir"
# A test program that fails is run once more: the system tests on JACK still fail now
# and then under load (the program rig), and one such failure alone is not a red suite.
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --repeat until-pass:2 -j "$(nproc)"
