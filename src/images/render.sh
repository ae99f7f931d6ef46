#!/usr/bin/env bash
# Renders the SVG sources beside this script into the 32 x 32 PNGs compiled into the
# program's resources. Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for svg in *.svg; do
  rsvg-convert -w 32 -h 32 -o "${svg%.svg}.png" "$svg"
done
