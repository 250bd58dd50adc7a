#!/usr/bin/env bash
# Times `tessera-cli join` beside the peers and the I/O floor on the side-by-side
# join scenarios (s1-s3 at 24 bits, s4 at 8 bits, s5 at 1 bit), with peak memory, and
# checks every output. On demand only; nothing here runs in the test suite.
#
# usage: bench/join_bench.sh [BUILD_DIR] [SCENARIO ...]
#   BUILD_DIR  a Release build holding cli/tessera-cli (default: build)
#   env RUNS, TOOLS, BENCH_ROOT, NO_TIMING: passed on to side_by_side/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=${1:-$here/../build}
shift || true
cli=$(tessera_cli "$build")
bash "$here/../scripts/setup.sh" --bench
TESSERA_JOIN="$cli join" exec "$here/side_by_side/run.sh" "$@"
