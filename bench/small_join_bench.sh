#!/usr/bin/env bash
# The side-by-side joins s1-s5 run many times each, free and pinned to one core
# (`taskset -c 0`), beside the floor program (side_by_side/floor.c) and Pillow in the
# same run: a join of a few milliseconds shows the process's fixed costs and the
# scheduling of its two threads, whose slow modes appear only in some runs, so every
# figure is a median with its spread (10th and 90th percentiles) and the slowest run.
# Targets: s1-s3 <= 1.5x the floor in every run (the 90th percentile and the slowest
# run of tessera against the floor's median); s4 and s5 >= 20x faster than Pillow;
# pinned never faster than free.
# On demand only; nothing here runs in the test suite.
#
# usage: bench/small_join_bench.sh [BUILD_DIR] [SCENARIO ...]   (default: build s1 s2 s3 s4 s5)
# env:   RUNS=30                         timed runs per command (after 3 warm-up runs)
#        PILLOW_RUNS=5                   timed runs of Pillow
#        BENCH_ROOT=/tmp/tessera-bench   corpus and outputs
#        CALLGRIND=1                     0 leaves out callgrind's instructions per output
#                                        pixel of the whole tessera process
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
shift || true
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(s1 s2 s3 s4 s5)
runs=${RUNS:-30}
pillow_runs=${PILLOW_RUNS:-5}
cli=$(tessera_cli "$build")
root=${BENCH_ROOT:-/tmp/tessera-bench}
py=/usr/bin/python3
mkdir -p "$root/bin" "$root/out"
for s in "${scenarios[@]}"; do
  [ -f "$root/$s/scenario.env" ] || "$py" "$here/side_by_side/make-corpus.py" --root "$root" "$s" >/dev/null
done
floor=$root/bin/floor
[ "$floor" -nt "$here/side_by_side/floor.c" ] || cc -O2 -Wall -o "$floor" "$here/side_by_side/floor.c"
out=$root/out/small-join.bmp
json=$root/out/small-join.json

echo "targets: s1-s3 p90 and slowest <= 1.5x floor; s4, s5 >= 20x faster than Pillow; 1 core / free >= 1.0"
printf '%-4s %-7s %8s %8s %8s %8s %8s %9s\n' scen command median p10 p90 slowest "x floor" "1c / free"
for s in "${scenarios[@]}"; do
  # shellcheck disable=SC1090
  . "$root/$s/scenario.env"
  inputs=("$root/$s"/img*.bmp)
  wrapped=()
  [ -n "$WRAP" ] && wrapped=(--wrap "$WRAP")
  tessera="$cli join ${wrapped[*]} --depth $DEPTH --yes -o $out ${inputs[*]}"
  hyperfine -N -w 3 -r "$runs" --prepare "rm -f $out" --export-json "$json" \
    "$floor ${wrapped[*]} --depth $DEPTH -o $out ${inputs[*]}" "$tessera" "taskset -c 0 $tessera" >/dev/null 2>&1
  cp "$json" "$json.own"
  hyperfine -N -w 1 -r "$pillow_runs" --prepare "rm -f $out" --export-json "$json" \
    "$py $here/side_by_side/pillow_join.py ${wrapped[*]} --depth $DEPTH -o $out ${inputs[*]}" >/dev/null 2>&1
  instructions=-
  if [ "${CALLGRIND:-1}" = 1 ] && command -v valgrind >/dev/null; then
    rm -f "$out"
    # shellcheck disable=SC2086
    valgrind --tool=callgrind --callgrind-out-file="$root/out/small-join.callgrind" $tessera \
      >/dev/null 2>"$root/out/small-join.callgrind.log"
    instructions=$(awk '/Collected/ { print $4 }' "$root/out/small-join.callgrind.log")
    rm -f "$root/out/small-join.callgrind"
  fi
  "$py" - "$json.own" "$json" "$s" "$instructions" "$out" <<'PY'
import json, statistics, sys
def runs(path):
    return [sorted(x["times"]) for x in json.load(open(path))["results"]]
def pct(t, p):
    return t[min(len(t) - 1, int(p * (len(t) - 1) + 0.5))]
floor, free, pinned = runs(sys.argv[1])
pillow, = runs(sys.argv[2])
base = statistics.median(floor)
for name, t in (("floor", floor), ("tessera", free), ("1 core", pinned), ("pillow", pillow)):
    m = statistics.median(t)
    extra = "%9.2f" % (m / statistics.median(free)) if name == "1 core" else ""
    print("%-4s %-7s %8.4f %8.4f %8.4f %8.4f %8.2f %s" % (sys.argv[3], name, m, pct(t, .1), pct(t, .9), t[-1], m / base, extra))
m = statistics.median(free)
print("%-4s tessera: p90 %.2fx and slowest %.2fx the floor's median; Pillow / tessera %.1fx, Pillow / floor %.1fx"
      % (sys.argv[3], pct(free, .9) / base, free[-1] / base, statistics.median(pillow) / m, statistics.median(pillow) / base))
if sys.argv[4] != "-":
    import struct
    with open(sys.argv[5], "rb") as f:
        head = f.read(26)
    width, height = struct.unpack("<ii", head[18:26])
    print("%-4s tessera: %.1f instructions per output pixel (callgrind, whole process)"
          % (sys.argv[3], int(sys.argv[4].replace(",", "")) / (width * abs(height))))
PY
done
rm -f "$out" "$json" "$json.own"
