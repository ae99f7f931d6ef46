#!/usr/bin/env bash
# Renders the PNG icons from the SVG one. The PNGs are committed, so only a change of the
# SVG needs this; it uses rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/icons/hicolor"
svg=scalable/apps/io.github.keyvane.Keyvane.svg
for size in 48 64 128 256; do
  mkdir -p "${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "${size}x${size}/apps/io.github.keyvane.Keyvane.png"
done
