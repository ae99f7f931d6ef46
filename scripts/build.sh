#!/usr/bin/env bash
# Configures and builds Keyvane into build/ (build-asan/ with KEYVANE_SANITIZE=1): the
# targets named as arguments, or everything. Prints the build folder last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
if [ "${KEYVANE_SANITIZE:-0}" = 1 ]; then
  dir=build-asan; extra=(-DKEYVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
else
  dir=build; extra=()
fi
# Qt's generated form and moc files can go stale when units are added or removed
# between builds; start them afresh whenever the set of units changed.
units=$(ls src | sha1sum)
if [ -f "$dir/.units" ] && [ "$(cat "$dir/.units")" != "$units" ]; then
  rm -rf "$dir/src/keyvane_core_autogen" "$dir/src/CMakeFiles/keyvane_core_autogen.dir"
fi
cmake -S . -B "$dir" -G Ninja "${extra[@]}" >&2
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j "${KEYVANE_JOBS:-$(nproc)}" "${targets[@]}" >&2
echo "$units" >"$dir/.units"
echo "$dir"
