# shellcheck shell=bash
# What the command-line benchmarks share; sourced by them, never run on its own.

# tessera_cli BUILD_DIR: the full path of the build's tessera-cli. Ends the benchmark
# with status 2 when it is not built, since there would be nothing to time.
tessera_cli() {
  local cli
  cli=$(cd "$1" 2>/dev/null && pwd)/cli/tessera-cli
  if [ ! -x "$cli" ]; then
    echo "$(basename "$0"): no $1/cli/tessera-cli; build the target tessera-cli first" >&2
    exit 2
  fi
  echo "$cli"
}

# hyperfine_median JSON: the median time of the first command in hyperfine's export, in seconds.
hyperfine_median() {
  /usr/bin/python3 -c 'import json, sys; print("%.3f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$1"
}

# The tally of two builds' outputs compared case by case: `tally NAME COMMAND...` runs
# COMMAND (cmp -s OLD NEW, say) and counts the case as the same where it succeeds, as
# differing where it fails, naming it either way; `tally_end` prints the counts and
# fails where any case differed.
same=0
differ=0
tally() {
  local name=$1
  shift
  if "$@"; then
    same=$((same + 1))
    echo "same    $name"
  else
    differ=$((differ + 1))
    echo "DIFFERS $name"
  fi
}
tally_end() {
  echo "$same cases the same, $differ different"
  [ "$differ" = 0 ]
}
