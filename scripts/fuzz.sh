#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) into build-fuzz/ and
# runs each for SECONDS (default 60) on the seed corpus, the corpus grown by earlier runs
# and every input kept in fuzz/regressions/. A finding stops the run and is left in
# build-fuzz/findings/ (the program's own log is not shown); keep it in fuzz/regressions/TARGET/ with its fix.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: smf, song (default both)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(smf song)
bash scripts/install-deps.sh >&2
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYVANE_FUZZ=ON \
  -DKEYVANE_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >&2
cmake --build build-fuzz -j "${KEYVANE_JOBS:-4}" --target SmfFileFuzz SongFuzz >&2
python3 scripts/make-fuzz-corpus.py build-fuzz/seeds
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
home=$PWD/build-fuzz/home
mkdir -p "$home/config" "$home/runtime" && chmod 700 "$home/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime
for target in "${targets[@]}"; do
  case $target in
    smf) program=SmfFileFuzz ;;
    song) program=SongFuzz ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target" "fuzz/regressions/$target"
  echo "== $program for $seconds s" >&2
  "build-fuzz/fuzz/$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="build-fuzz/findings/$target/" \
    "build-fuzz/corpus/$target" "build-fuzz/seeds/$target" "fuzz/regressions/$target"
done
