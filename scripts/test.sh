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
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)"
