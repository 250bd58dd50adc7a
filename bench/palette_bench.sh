#!/usr/bin/env bash
# Palette outputs beside the quantizers people reach for: tessera-cli join --palette
# adaptive (with and without --dither) against ImageMagick (-colors), Pillow (quantize,
# median cut and libimagequant tables, its own nearest or Floyd-Steinberg mapping) and
# libvips (pngsave --palette, libimagequant inside), on the same inputs in one run:
#  - quality: PSNR against the 24-bit source at 8, 4 and 1 bits (256, 16 and 2 colours),
#    undithered and dithered, the dithered also after a Gaussian blur of radius 1
#    of both; on a photograph-like picture and two pixel-art sheets (200 and 16 colours);
#  - time and peak memory: the photograph and the 200-colour sheet at 8 bits, and three
#    6000 x 6000 photograph-like tiles joined in a row at 8 bits (each peer joins them too).
# Targets: PSNR at least the best peer's (dithered: after the blur) at every depth; the
# sheets written exactly where their colours fit; at least 5x faster than the fastest
# peer; at most 64 MiB peak.
# On demand only; nothing here runs in the test suite.
#
# usage: bench/palette_bench.sh [BUILD_DIR]      (default: build)
# env:   RUNS=5                          timed runs of tessera per case (medians)
#        PEER_RUNS=1                     timed runs of each peer per case
#        WARMUP=3, PEER_WARMUP=1         untimed runs before them
#        BENCH_ROOT=/tmp/tessera-bench   pictures and outputs go to BENCH_ROOT/palette
#        TILES=1                         0 skips the three 6000 x 6000 tiles
#        QUALITY=1                       0 skips the PSNR table
#        CALLGRIND=1                     0 skips the instruction counts
#        FAULTS=1                        0 skips tessera's page faults (perf stat)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
runs=${RUNS:-5}
peer_runs=${PEER_RUNS:-1}
warmup=${WARMUP:-3}
peer_warmup=${PEER_WARMUP:-1}
cli=$(tessera_cli "$build")
dir=${BENCH_ROOT:-/tmp/tessera-bench}/palette
py=/usr/bin/python3
tiles=${TILES:-1}
for tool in convert vips hyperfine; do
  command -v "$tool" >/dev/null || { echo "palette_bench.sh: $tool is missing; run scripts/setup.sh --bench" >&2; exit 2; }
done
mkdir -p "$dir/out"
if [ ! -f "$dir/.done" ] || { [ "$tiles" = 1 ] && [ ! -f "$dir/tile3.bmp" ]; }; then
  extra=()
  [ "$tiles" = 1 ] && extra=(--tiles)
  "$py" "$here/palette/make_pictures.py" "$dir" "${extra[@]}"
  touch "$dir/.done"
fi

export TESSERA_CLI=$cli
quantize=$here/palette/quantize.sh

ext_of() { [ "$1" = vips ] && echo png || echo bmp; }
tools=(tessera tessera-fixed imagemagick pillow-mediancut pillow-liq vips)

echo "== quality: PSNR (dB) against the 24-bit source; 'blurred' after a radius-1 Gaussian blur of both"
printf '%-8s %-5s %-6s %-17s %8s %8s %8s\n' picture depth dither tool psnr blurred colours
pictures=(photo sprites art16)
[ "${QUALITY:-1}" = 0 ] && pictures=()
for picture in "${pictures[@]}"; do
  for depth in 8 4 1; do
    for dither in none fs; do
      outs=()
      for tool in "${tools[@]}"; do
        out=$dir/out/$picture-$depth-$dither-$tool.$(ext_of "$tool")
        rm -f "$out"
        "$quantize" "$tool" "$depth" "$dither" "$out" "$dir/$picture.bmp"
        outs+=("$out")
      done
      "$py" "$here/palette/psnr.py" "$dir/$picture.bmp" "${outs[@]}" | while IFS=$'\t' read -r path psnr blurred colours; do
        name=$(basename "$path"); name=${name%.*}; tool=${name#"$picture-$depth-$dither-"}
        printf '%-8s %-5s %-6s %-17s %8s %8s %8s\n' "$picture" "$depth" "$dither" "$tool" "$psnr" "$blurred" "$colours"
      done
    done
  done
done

# timed LABEL DEPTH DITHER INPUT...: each tool's median wall time, measured on the tool
# itself (hyperfine, without a shell: a wrapper's start would add about 10 ms to every
# tool, as much as the sprite sheet's whole join), the output removed before every run;
# then its peak resident memory in one more run (GNU time). tessera runs RUNS times,
# after WARMUP runs; the peers, which take minutes on the large tiles, PEER_RUNS times,
# after PEER_WARMUP. With valgrind at hand, tessera's instructions for the case
# (callgrind, one run) follow.
timed() {
  local label=$1 depth=$2 dither=$3 own= fastest=
  shift 3
  for tool in tessera imagemagick pillow-mediancut pillow-liq vips; do
    local out=$dir/out/timed.$(ext_of "$tool") n=$peer_runs warm=$peer_warmup status=ok command median kb
    [ "$tool" = tessera ] && n=$runs warm=$warmup
    command=$(QUANTIZE_PRINT=1 "$quantize" "$tool" "$depth" "$dither" "$out" "$@")
    rm -f "$out"
    if hyperfine -N --style none --warmup "$warm" --runs "$n" --prepare "rm -f $out" \
         --export-json "$dir/hyperfine.json" "$command" >/dev/null 2>"$dir/err"; then
      median=$("$py" -c 'import json, sys; print("%.1f" % (1000 * json.load(open(sys.argv[1]))["results"][0]["median"]))' "$dir/hyperfine.json")
    else
      median=-
      status="failed: $(grep -v '^$' "$dir/err" | tail -1 | cut -c1-60)"
    fi
    rm -f "$out"
    kb=0
    eval "/usr/bin/time -f %M -o \"\$dir/time\" $command" >/dev/null 2>&1 && read -r kb < <(tail -1 "$dir/time")
    printf '%-30s %-17s %10s %10d  %s\n' "$label" "$tool" "$median" $((kb / 1024)) "$status"
    if [ "$median" != - ]; then
      if [ "$tool" = tessera ]; then own=$median
      elif [ -z "$fastest" ] || awk -v a="$median" -v b="$fastest" 'BEGIN {exit !(a < b)}'; then fastest=$median; fi
    fi
    if [ "$tool" = tessera ] && [ "$callgrind" = 1 ]; then
      rm -f "$out"
      local flags=(--palette adaptive)
      [ "$dither" = fs ] && flags+=(--dither)
      valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
        "$cli" join --yes "${flags[@]}" --depth "$depth" -o "$out" "$@" 2>"$dir/err" >/dev/null
      printf '%-30s %-17s %10s M instructions (callgrind)\n' "$label" "$tool" \
        "$(awk '/^summary:/ {printf "%.0f", $2 / 1e6}' "$dir/callgrind.out")"
    fi
    if [ "$tool" = tessera ] && [ "$faults" = 1 ]; then
      rm -f "$out"
      eval "perf stat -x, -e page-faults -o \"\$dir/perf\" $command" >/dev/null 2>&1 &&
        printf '%-30s %-17s %10s page faults (perf stat)\n' "$label" "$tool" "$(awk -F, '/page-faults/ {print $1}' "$dir/perf")"
    fi
  done
  [ -n "$own" ] && [ -n "$fastest" ] &&
    printf '%-30s %-17s %10s x faster than the fastest peer\n' "$label" tessera "$(awk -v a="$own" -v b="$fastest" 'BEGIN {printf "%.1f", b / a}')"
}
callgrind=0
[ "${CALLGRIND:-1}" = 1 ] && command -v valgrind >/dev/null && callgrind=1
faults=0
[ "${FAULTS:-1}" = 1 ] && command -v perf >/dev/null && faults=1

echo
echo "== time and peak memory"
printf '%-30s %-17s %10s %10s\n' case tool "median ms" "peak MiB"
timed "photo 8-bit" 8 none "$dir/photo.bmp"
timed "photo 8-bit dithered" 8 fs "$dir/photo.bmp"
timed "sprites 8-bit" 8 none "$dir/sprites.bmp"
timed "sprites 8-bit dithered" 8 fs "$dir/sprites.bmp"
if [ "$tiles" = 1 ]; then
  timed "3 x 6000x6000 8-bit" 8 none "$dir/tile1.bmp" "$dir/tile2.bmp" "$dir/tile3.bmp"
  timed "3 x 6000x6000 8-bit dithered" 8 fs "$dir/tile1.bmp" "$dir/tile2.bmp" "$dir/tile3.bmp"
fi
