#!/usr/bin/env bash
# Fuzzes the BMP reader, the join, the join's colour path and the palette file parser
# side by side for DURATION each, starting from what earlier runs on this machine found,
# seeded from the BMP suite in tests/data.
#   bash tests/fuzz/run.sh BUILD_DIR [DURATION]
# DURATION: seconds, or a number with s, m or h (90, 20m, 1h); default 60 s.
# BUILD_DIR was configured with CC=clang CXX=clang++ -DTESSERA_FUZZ=ON. Each target's
# corpus grows in ${TESSERA_FUZZ_CACHE:-${XDG_CACHE_HOME:-~/.cache}/tessera-fuzz}/TARGET,
# outside the repository. Exits non-zero when a fuzzer finds anything; the finding is
# left in BUILD_DIR/fuzz-findings, the fuzzer's log in BUILD_DIR/fuzz-logs.
set -euo pipefail
cd "$(dirname "$0")/../.."

usage="usage: run.sh BUILD_DIR [DURATION]"
build=${1:?$usage}
duration=${2:-60}
case $duration in
  *h) seconds=$((${duration%h} * 3600)) ;;
  *m) seconds=$((${duration%m} * 60)) ;;
  *s) seconds=${duration%s} ;;
  *) seconds=$duration ;;
esac
[[ $seconds =~ ^[0-9]+$ ]] || { echo "run.sh: '$duration' is no duration; $usage" >&2; exit 2; }

seeds=tests/data/bmpsuite
cache=${TESSERA_FUZZ_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessera-fuzz}
targets=(bmp_reader_fuzz join_fuzz colour_join_fuzz palette_file_fuzz)
[[ -d $seeds ]] || { echo "run.sh: no seed corpus at $seeds" >&2; exit 2; }
for target in "${targets[@]}"; do
  [[ -x $build/tests/fuzz/$target ]] ||
    { echo "run.sh: no fuzzer at $build/tests/fuzz/$target (build target $target)" >&2; exit 2; }
done
mkdir -p "$build/fuzz-findings" "$build/fuzz-logs"

# Each fuzzer adds what it finds interesting to its corpus, which therefore lives in
# the cache; the suite's files join it unless a file of that name is there already.
pids=()
for target in "${targets[@]}"; do
  corpus=$cache/$target
  mkdir -p "$corpus"
  find "$seeds/" -type f -name '*.bmp' -exec cp -n {} "$corpus/" \;
  "$build/tests/fuzz/$target" "$corpus" \
    -max_total_time="$seconds" \
    -max_len=65536 \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -artifact_prefix="$build/fuzz-findings/$target-" \
    -print_final_stats=1 \
    >"$build/fuzz-logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "== $target: nothing found"
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$build/fuzz-logs/$target.log" || true
  else
    failed=1
    echo "== $target: FOUND A FAULT (log: $build/fuzz-logs/$target.log)"
    tail -n 60 "$build/fuzz-logs/$target.log"
  fi
done
exit $failed
