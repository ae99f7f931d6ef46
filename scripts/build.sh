#!/usr/bin/env bash
# Configures and builds Keyvane into build/ (build-asan/ with KEYVANE_SANITIZE=1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
if [ "${KEYVANE_SANITIZE:-0}" = 1 ]; then
  dir=build-asan; extra=(-DKEYVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
else
  dir=build; extra=()
fi
cmake -S . -B "$dir" -G Ninja "${extra[@]}" >&2
cmake --build "$dir" -j "$(nproc)" >&2
echo "$dir"
