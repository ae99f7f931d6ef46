#!/bin/sh
# Runs a test program in a home of its own that starts empty on every run, so nothing a
# run before left behind (Qt's file-dialog history, settings) reaches this one; and ALSA
# with an empty configuration, which knows none of the machine's devices.
# Usage: fresh-home.sh HOME PROGRAM [ARGUMENTS...]
set -e
home=$1
shift
rm -rf "$home"
mkdir -p "$home/config" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" KEYVANE_TEST_HOME="$home" ALSA_CONFIG_PATH=/dev/null
exec "$@"
