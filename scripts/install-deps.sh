#!/usr/bin/env bash
# Installs the Debian 12 packages Keyvane needs to build, test and run, if any are missing.
# Nothing is fetched from anywhere but the system's own package sources.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build pkg-config g++ clang-format
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  # the translations: lupdate and lrelease, and Qt's own for its standard buttons
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  # jackd2's headers in the same line as RtMidi and FluidSynth, or apt picks JACK 1
  librtmidi-dev libjack-jackd2-dev libfluidsynth-dev libasound2-dev
  # the microphone: its spectra and the desktop's sound server
  libkissfft-dev libpulse-dev
  # the compressed MusicXML container
  libzip-dev
  libgl-dev libgl1-mesa-dri
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth jackd2 sox python3 python3-mido xdotool
  # the system tests find widgets by name over AT-SPI, on a D-Bus session of their own
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # the microphone's test bed renders its recordings with FluidSynth's command line
  fluidsynth
  desktop-file-utils appstream
  # the Debian package (scripts/build-deb.sh, scripts/test-deb.sh)
  debhelper dpkg-dev fakeroot lintian
  # the fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizers' runtime
  clang-14 libclang-rt-14-dev
  # the built-in synthesizer's sound
  fluid-soundfont-gm
)
# The other MIDI file readers, for scripts/bench-readers.sh only
if [ "${KEYVANE_BENCH_PACKAGES:-0}" = 1 ]; then
  PACKAGES+=(libwildmidi-dev libsmf-dev libportsmf-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
