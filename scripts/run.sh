#!/usr/bin/env bash
# Builds Keyvane and starts it with settings and data folders of its own inside build/,
# so that the user's own settings are never touched. Its first start is the installed
# program's: the MIDI setup dialog comes with the computer keyboard and (when it can
# sound) the built-in synthesizer chosen, and the demo songbook's first song is open.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(bash scripts/build.sh keyvane | tail -n 1)
export XDG_CONFIG_HOME="$PWD/$dir/run-config" XDG_DATA_HOME="$PWD/$dir/run-data"
exec "$dir/keyvane" "$@"
