#!/usr/bin/env bash
# Builds the Debian package keyvane_VERSION_ARCH.deb with dpkg-buildpackage from the
# files git knows in this tree (committed or not, ignored ones left out) in a folder of
# its own so that nothing is written beside the tree; checks it with lintian, which must
# find no error and no warning (debian/keyvane.lintian-overrides explains the ones left).
# The package, the build log and lintian's report go to OUTDIR (default build/deb); the
# package's path is printed last.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/deb}")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
src="$work/keyvane-$version"
mkdir -p "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$src" -xf -
else # an unpacked source archive: all of it but the build folders
  tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$src" -xf -
fi

echo "build-deb: building keyvane $version in $src" >&2
if ! (cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=${KEYVANE_JOBS:-4}" \
      dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1; then
  tail -40 "$out/build.log" >&2
  echo "build-deb: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
fi
deb=$(ls "$work"/keyvane_"$version"_*.deb)
rm -f "$out"/keyvane_*.deb
cp "$deb" "$out/"

if ! lintian --fail-on error,warning --info "$work"/keyvane_"$version"_*.changes >"$out/lintian.txt" 2>&1; then
  cat "$out/lintian.txt" >&2
  echo "build-deb: lintian found errors or warnings (above)" >&2
  exit 1
fi
echo "$out/$(basename "$deb")"
