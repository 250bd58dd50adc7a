#!/usr/bin/env bash
# Fuzzes the BMP reader for about SECONDS, starting from the public BMP suite.
#   bash tests/fuzz/run.sh BUILD_DIR SECONDS
# BUILD_DIR was configured with CC=clang CXX=clang++ -DTESSERA_FUZZ=ON. Exits non-zero
# when the fuzzer finds anything; the finding is left in BUILD_DIR/fuzz-findings.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:?usage: run.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run.sh BUILD_DIR SECONDS}
fuzzer=$build/tests/fuzz/bmp_reader_fuzz
seeds=tests/data/bmpsuite
[[ -x $fuzzer ]] || { echo "run.sh: no fuzzer at $fuzzer (build target bmp_reader_fuzz)" >&2; exit 2; }
[[ -d $seeds ]] || { echo "run.sh: no seed corpus at $seeds" >&2; exit 2; }

# The fuzzer adds what it finds interesting to its working corpus: keep the shared
# seeds untouched by copying them into a scratch folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/fuzz-findings"
find "$seeds" -type f -name '*.bmp' -exec cp {} "$work/corpus/" \;

"$fuzzer" "$work/corpus" \
  -max_total_time="$seconds" \
  -max_len=65536 \
  -timeout=10 \
  -rss_limit_mb=2048 \
  -artifact_prefix="$build/fuzz-findings/" \
  -print_final_stats=1
