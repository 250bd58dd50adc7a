#!/usr/bin/env bash
# Times `tessera-cli probe` over many small BMP files against the least any probe
# must do: open each file and read its first 2 KiB (xargs head -c 2048).
# On demand only.
#
# usage: bench/probe_bench.sh [BUILD_DIR] [COUNT]     (defaults: build, 10000)
# env:   RUNS=5, BENCH_ROOT=/tmp/tessera-bench
# Needs hyperfine and /usr/bin/python3 with Pillow (to make the files once).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
count=${2:-10000}
runs=${RUNS:-5}
cli=$(tessera_cli "$build")
dir=${BENCH_ROOT:-/tmp/tessera-bench}/probe-$count
if [ ! -f "$dir/.done" ]; then
  mkdir -p "$dir"
  # Small files of every listed depth, 32 x 24 pixels, each with its own content.
  /usr/bin/python3 - "$dir" "$count" <<'PY'
import sys
from PIL import Image
root, count = sys.argv[1], int(sys.argv[2])
modes = ["RGB", "P", "L", "1", "RGB"]
for i in range(count):
    im = Image.new("RGB", (32, 24), (i % 256, (i * 7) % 256, (i * 13) % 256))
    im = im.convert(modes[i % len(modes)])
    im.save(f"{root}/img{i:05d}.bmp")
PY
  touch "$dir/.done"
fi
cd "$dir"
ls img*.bmp >list.txt
hyperfine -N -w 1 -r "$runs" --export-json "$dir/probe.json" \
  -n floor "xargs -a list.txt head -c 2048 -q --" \
  -n tessera "xargs -a list.txt $cli probe --"
