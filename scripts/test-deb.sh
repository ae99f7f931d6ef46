#!/usr/bin/env bash
# The Debian package as a user meets it: built (scripts/build-deb.sh into the folder
# given, build/deb by default) or the .deb given; installed with dpkg into a temporary
# root; its keyvane --version and its first run (the demo songbook's first song, the
# settings written at close); then removed again, leaving nothing behind. The first run needs a display: without one the script
# runs itself under xvfb-run. CTest runs it under the label "package".
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fail() { echo "test-deb: FAILED: $*" >&2; exit 1; }

# A package given, or else the folder to build one into.
deb=${1:-build/deb}
case "$deb" in
  *.deb) ;;
  *) deb=$(bash scripts/build-deb.sh "$deb" | tail -1) ;;
esac
[ -f "$deb" ] || fail "no package $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$work/home"
touch "$root/var/lib/dpkg/status"

# The version the sources name, and the package's.
version=$(sed -n 's/^project(Keyvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
suffix=$(sed -n 's/^set(KEYVANE_VERSION_SUFFIX "\(.*\)")/\1/p' CMakeLists.txt)
[ "$(dpkg-deb -f "$deb" Version)" = "$version$suffix" ] ||
  fail "the package is version $(dpkg-deb -f "$deb" Version), the sources $version$suffix"

# Its dependencies are what this machine has (it ran the program's tests).
for dep in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/ //g'); do
  dpkg-query -W -f='${Status}\n' "$dep" 2>/dev/null | grep -q "install ok installed" ||
    fail "dependency $dep is not installed here"
done

# Installed into the temporary root: no maintainer scripts run there, the triggers of
# the desktop, icon and manual databases are left to a real system.
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless \
  --no-triggers --log="$work/dpkg.log" -i "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "dpkg -i"; }
for file in usr/bin/keyvane usr/share/applications/io.github.keyvane.Keyvane.desktop \
            usr/share/man/man1/keyvane.1.gz usr/share/doc/keyvane/copyright \
            usr/share/metainfo/io.github.keyvane.Keyvane.metainfo.xml \
            "usr/share/keyvane/music/Beginners/Au Clair de la Lune.mid"; do
  [ -e "$root/$file" ] || fail "$file is not installed"
done

program="$root/usr/bin/keyvane"
[ "$("$program" --version | head -1)" = "keyvane $version$suffix" ] ||
  fail "keyvane --version says: $("$program" --version 2>&1 | head -1)"

# The first run, with empty settings of its own, as the desktop entry starts it.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_RUNTIME_DIR="$work/home/run" JACK_NO_START_SERVER=1
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
song="$root/usr/share/keyvane/music/Beginners/Au Clair de la Lune.mid"
"$program" >"$work/run.log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  grep -qF "Info: Opening song $song" "$work/run.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -qF "Info: Opening song $song" "$work/run.log" || { kill "$pid" 2>/dev/null; cat "$work/run.log" >&2; fail "first run"; }
sleep 1
kill -TERM "$pid" # as a desktop ends it
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || { cat "$work/run.log" >&2; fail "the first run ended with status $status"; }
grep -q "^CurrentSong=" "$XDG_CONFIG_HOME/Keyvane/Keyvane.ini" ||
  fail "the settings were not written at close"

# Removed, nothing of it is left.
dpkg --root="$root" --force-not-root --force-script-chrootless --no-triggers \
  --log="$work/dpkg.log" --purge keyvane >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; fail "dpkg --purge"; }
left=$( (find "$root/usr" -type f 2>/dev/null || true) | head -5)
[ -z "$left" ] || fail "left after removal: $left"
echo "test-deb: $(basename "$deb") installed, ran and was removed"
