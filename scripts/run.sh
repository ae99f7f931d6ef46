#!/usr/bin/env bash
# Builds Keyvane and starts it with a settings folder of its own inside build/,
# so that the user's own settings are never touched. On first use that folder is
# seeded to open the demo songbook with the computer keyboard as the piano, playing
# through the built-in synthesizer.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(bash scripts/build.sh keyvane | tail -n 1)
export XDG_CONFIG_HOME="$PWD/$dir/run-config"
ini="$XDG_CONFIG_HOME/Keyvane/Keyvane.ini"
if [ ! -f "$ini" ]; then
  mkdir -p "$(dirname "$ini")"
  song="$PWD/music/Beginners/Ode to Joy.mid"
  {
    echo "[General]"
    [ -f "$song" ] && echo "CurrentSong=\"$song\""
    echo "[midi]"
    echo "input=None (PC Keyboard)"
    echo "output=Keyvane Synthesizer"
  } > "$ini"
fi
exec "$dir/keyvane" "$@"
