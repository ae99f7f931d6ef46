#!/usr/bin/env bash
# Builds in release mode and prints one table: Keyvane's MIDI file reader beside the readers
# of Debian's packages (WildMidi, libsmf, portsmf, FluidSynth's player) on generated songs.
# Optional argument: one song size in messages instead of 10^3 .. 10^6.
set -euo pipefail
cd "$(dirname "$0")/.."
KEYVANE_BENCH_PACKAGES=1 bash scripts/install-deps.sh >&2
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYVANE_BENCH_READERS=ON >&2
cmake --build build-release -j "${KEYVANE_JOBS:-4}" --target keyvane-reader-table >&2
echo "load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
exec build-release/bench/readers/keyvane-reader-table "$@"
