#!/usr/bin/env bash
# Builds Keyvane and regenerates the demo songbook's MIDI files (music/<book>/<song>.mid)
# from their text sources (music/<book>/<song>.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(bash scripts/build.sh | tail -n 1)
cmake --build "$dir" --target songbook
