#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) into build-fuzz/ and
# runs each for SECONDS (default 60) on the corpus kept in fuzz/corpus/TARGET/, the corpus
# grown by earlier runs and every input kept in fuzz/regressions/. A finding stops the run
# and is left in build-fuzz/findings/ (the program's own log is not shown); keep it in
# fuzz/regressions/TARGET/ with its fix. FUZZ_WORKERS runs that many processes per target
# (default 1); FUZZ_NICE lowers their priority (default 10).
#   scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: smf, song, settings, musicxml (default all)
#   scripts/fuzz.sh --minimise                rebuild fuzz/corpus/ from the seeds and it
set -euo pipefail
cd "$(dirname "$0")/.."
minimise=0
if [ "${1:-}" = --minimise ]; then minimise=1; shift; fi
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(smf song settings musicxml)
bash scripts/install-deps.sh >&2
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYVANE_FUZZ=ON \
  -DKEYVANE_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >&2
cmake --build build-fuzz -j "${KEYVANE_JOBS:-4}" --target SmfFileFuzz SongFuzz SettingsFuzz MusicXmlFuzz >&2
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
    settings) program=SettingsFuzz ;;
    musicxml) program=MusicXmlFuzz ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target" "fuzz/regressions/$target" \
    "fuzz/corpus/$target"
  if [ $minimise = 1 ]; then
    # The smallest set of inputs that covers what the seeds and the kept corpus cover.
    rm -rf "build-fuzz/minimised/$target" && mkdir -p "build-fuzz/minimised/$target"
    "build-fuzz/fuzz/$program" -merge=1 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 \
      "build-fuzz/minimised/$target" "fuzz/corpus/$target" "build-fuzz/seeds/$target" \
      "build-fuzz/corpus/$target" >&2
    rm -f "fuzz/corpus/$target"/* && cp "build-fuzz/minimised/$target"/* "fuzz/corpus/$target/"
    echo "== fuzz/corpus/$target: $(ls "fuzz/corpus/$target" | wc -l) inputs" >&2
    continue
  fi
  echo "== $program for $seconds s" >&2
  workers=${FUZZ_WORKERS:-1}
  nice -n "${FUZZ_NICE:-10}" "build-fuzz/fuzz/$program" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="build-fuzz/findings/$target/" \
    $([ "$workers" -gt 1 ] && echo "-fork=$workers -ignore_crashes=0") \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" "fuzz/regressions/$target"
done
