#!/usr/bin/env bash
# run.sh - performance anchors for Tessera's BMP joins: times each peer on each scenario.
#
# usage: bench/side_by_side/run.sh [SCENARIO ...]                 (default: s1 s2 s3 s4 s5)
# env:   RUNS=5              timed runs per command, after one warm-up run
#        TOOLS='floor cat im vips vips-v pillow pillow-q'   which peers to run (default: all)
#        TESSERA_JOIN='path/to/tessera-cli join'    a candidate, called as
#            $TESSERA_JOIN [--wrap N] --depth D --yes -o OUT IN...   (row "tessera")
#        BENCH_ROOT=/tmp/tessera-bench               corpus, outputs, logs
#        PYTHON=python3      an interpreter with Pillow and numpy (found if unset)
#        NO_TIMING=1         run each command once (outputs, peak, verify) but time nothing
#        NO_VERIFY=1         skip verify.py at the end
#
# Each command first runs once under GNU time (peak RSS; exit status and stderr kept in
# BENCH_ROOT/out/<s>/<tool>.log); if that succeeds, hyperfine times it (no shell, one
# warm-up run, the output removed before each run, JSON in BENCH_ROOT/out/<s>/<tool>.json). Figures are whole-process:
# start-up, reading the inputs and writing the output, with a warm page cache.
# "x floor" is the tool's median over the floor program's median in that scenario.
# Every command run is listed, quoted for a shell, in BENCH_ROOT/out/commands.txt.
# Needs: hyperfine, GNU time (package "time"), cc, python3 with Pillow and numpy.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=${BENCH_ROOT:-/tmp/tessera-bench}
runs=${RUNS:-5}
tools=${TOOLS:-floor cat im vips vips-v pillow pillow-q}
[ -n "${TESSERA_JOIN:-}" ] && tools="$tools tessera"
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(s1 s2 s3 s4 s5)

first_of() { for c in "$@"; do command -v "$c" >/dev/null && { echo "$c"; return 0; }; done; return 0; }
# Debian's real ImageMagick 6 binary by name: a plain `convert` may be a wrapper script.
im=$(first_of convert-im6.q16 magick convert)
vips=$(first_of vips)
py=${PYTHON:-}
if [ -z "$py" ]; then
  for c in $(type -ap python3); do
    "$c" -c 'import PIL, numpy' 2>/dev/null && { py=$c; break; }
  done
fi
[ -n "$py" ] || { echo "run.sh: no python3 with Pillow and numpy (apt-get install python3-pil python3-numpy)" >&2; exit 2; }
gnu_time=$(type -P time || true)
[ -n "${NO_TIMING:-}" ] || command -v hyperfine >/dev/null ||
  { echo "run.sh: hyperfine not found (apt-get install hyperfine)" >&2; exit 2; }

# The corpus, the floor program and a relaxed ImageMagick policy, made when missing.
for s in "${scenarios[@]}"; do
  [ -f "$root/$s/scenario.env" ] || "$py" "$here/make-corpus.py" --root "$root" "$s"
done
mkdir -p "$root/bin"
floor=$root/bin/floor
[ "$floor" -nt "$here/floor.c" ] || cc -O2 -Wall -o "$floor" "$here/floor.c"
# Debian's ImageMagick policy.xml caps memory 256MiB, map 512MiB, disk 1GiB:
# a 10240x10240 join then fails with "cache resources exhausted". A command that fails
# so is run again with MAGICK_CONFIGURE_PATH pointing here, and marked "(relaxed)".
mkdir -p "$root/im-policy"
cat >"$root/im-policy/policy.xml" <<'EOF'
<policymap>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="area" value="2GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
EOF

# cmd_for TOOL: sets the array `cmd` to TOOL's command for the current scenario,
# writing $out; returns 1 when TOOL has no way to make this depth.
cmd_for() {
  local wrap_opt=() row
  [ -n "$WRAP" ] && wrap_opt=(--wrap "$WRAP")
  case $1 in
    floor) cmd=("$floor" "${wrap_opt[@]}" --depth "$DEPTH" -o "$out" "${inputs[@]}") ;;
    cat) cmd=(sh -c 'cat img*.bmp >/dev/null'); out= ;;
    pillow) cmd=("$py" "$here/pillow_join.py" "${wrap_opt[@]}" --depth "$DEPTH" -o "$out" "${inputs[@]}") ;;
    pillow-q) [ "$DEPTH" = 8 ] || return 1  # adaptive 256-colour palette, like ImageMagick's
              cmd=("$py" "$here/pillow_join.py" --palette adaptive "${wrap_opt[@]}" --depth "$DEPTH" -o "$out" "${inputs[@]}") ;;
    tessera) read -r -a cmd <<<"$TESSERA_JOIN"
             cmd+=("${wrap_opt[@]}" --depth "$DEPTH" --yes -o "$out" "${inputs[@]}") ;;
    im)
      [ -n "$im" ] || return 1
      if [ "$cols" -ge "$COUNT" ]; then
        cmd=("$im" "${inputs[@]}" +append)
      else  # append of appends: one +append per grid row, then -append
        cmd=("$im")
        for ((row = 0; row < COUNT; row += cols)); do
          cmd+=("(" "${inputs[@]:row:cols}" +append ")")
        done
        cmd+=(-append)
      fi
      case $DEPTH in
        24) cmd+=(-type TrueColor) ;;
        8) cmd+=(-colors 256 -type Palette -compress None) ;;  # default dither (Riemersma)
        1) cmd+=(-monochrome -compress None) ;;                # grey, dithered, 2 colours
        *) return 1 ;;
      esac
      cmd+=("BMP3:$out") ;;  # BMP3: classic 40-byte header, not IM's default V5
    vips | vips-v)
      [ -n "$vips" ] || return 1
      local fmt
      case $1/$DEPTH in
        vips/24) fmt="[format=bmp3]" ;;
        vips/8 | vips/1) fmt="[format=bmp3,bitdepth=$DEPTH]" ;;  # ImageMagick quantises
        vips-v/24) out=${out%.bmp}.v; fmt= ;;  # vips's own format: the join without IM's save
        *) return 1 ;;
      esac
      cmd=("$vips" arrayjoin "${inputs[*]}" "$out$fmt" --across "$cols") ;;
    *) echo "run.sh: unknown tool $1" >&2; exit 2 ;;
  esac
}

# median JSON: the median wall seconds in a hyperfine JSON export
median() { "$py" -c 'import json, sys; print("%.3f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$1"; }

results=$root/out/results.txt
commands=$root/out/commands.txt
mkdir -p "$root/out"
: >"$commands"
printf '%-4s %-20s %10s %10s %9s\n' scen tool "median s" "peak MiB" "x floor" | tee "$results"
for s in "${scenarios[@]}"; do
  # shellcheck disable=SC1090
  . "$root/$s/scenario.env"
  cd "$root/$s"
  inputs=(img*.bmp)
  cols=${WRAP:-$COUNT}
  outdir=$root/out/$s
  rm -rf "$outdir" && mkdir -p "$outdir"
  floor_median=
  for tool in $tools; do
    out=$outdir/$tool.bmp
    if ! cmd_for "$tool"; then  # variants (vips-v, pillow-q) are left out quietly
      case $tool in vips-v | pillow-q) ;; *) printf '%-4s %-20s %10s\n' "$s" "$tool" "n/a (no $DEPTH-bit)" | tee -a "$results" ;; esac
      continue
    fi
    label=$tool
    env=()
    log=$outdir/$tool.log
    rss=$outdir/$tool.rss
    measured=(${gnu_time:+"$gnu_time" -f %M -o "$rss"})  # peak RSS in KiB, if GNU time is here
    if ! "${measured[@]}" "${cmd[@]}" >"$log" 2>&1; then
      rm -f "${out%.*}"-*.bmp  # IM leaves one file per grid row when the final -append fails
      if grep -q 'cache resources exhausted' "$log"; then
        env=(MAGICK_CONFIGURE_PATH="$root/im-policy")
        label="$tool (relaxed)"
      fi
      if [ ${#env[@]} -eq 0 ] || ! env "${env[@]}" "${measured[@]}" "${cmd[@]}" >>"$log" 2>&1; then
        printf '%-4s %-20s %10s  %s\n' "$s" "$tool" FAILED "$(head -c 70 "$log" | head -n 1)" | tee -a "$results"
        continue
      fi
    fi
    printf '%s\t%s\t%s\n' "$s" "$label" "$(printf '%q ' "${env[@]}" "${cmd[@]}")" >>"$commands"
    peak=-
    [ -z "$gnu_time" ] || peak=$(awk 'END { printf "%.1f", $1 / 1024 }' "$rss")
    [ -z "${NO_TIMING:-}" ] || { printf '%-4s %-20s %10s %10s\n' "$s" "$label" - "$peak" | tee -a "$results"; continue; }
    json=$outdir/$tool.json
    # Each timed run writes a new file, as a first join would: the output is removed before it (untimed).
    env "${env[@]}" hyperfine -N -w 1 -r "$runs" --style none --export-json "$json" \
      --prepare "rm -f $out" -- "$(printf '%q ' "${cmd[@]}")" >"$outdir/$tool.hyperfine" 2>&1
    secs=$(median "$json")
    [ "$tool" != floor ] || floor_median=$secs
    ratio=$(awk -v a="$secs" -v b="$floor_median" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }')
    printf '%-4s %-20s %10s %10s %9s\n' "$s" "$label" "$secs" "$peak" "$ratio" | tee -a "$results"
  done
done

echo "median of $runs runs (after 1 warm-up); peak = max RSS of one run; x floor = median / floor's median" | tee -a "$results"

[ -n "${NO_VERIFY:-}" ] || { echo; "$py" "$here/verify.py" --root "$root" "${scenarios[@]}"; }
