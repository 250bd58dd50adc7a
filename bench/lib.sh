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
