#!/usr/bin/env bash
# Builds Keyvane and starts it with a settings folder of its own inside build/,
# so that the user's own settings are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(bash scripts/build.sh | tail -n 1)
export XDG_CONFIG_HOME="$PWD/$dir/run-config"
mkdir -p "$XDG_CONFIG_HOME"
# A first start plays through the built-in synthesizer.
settings="$XDG_CONFIG_HOME/Keyvane/Keyvane.ini"
if [ ! -e "$settings" ]; then
  mkdir -p "$(dirname "$settings")"
  printf '[midi]\noutput=Keyvane Synthesizer\n' > "$settings"
fi
exec "$dir/keyvane" "$@"
