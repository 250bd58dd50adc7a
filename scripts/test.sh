#!/usr/bin/env bash
# Installs what is missing, builds Tessera and runs the whole test suite:
#   1. the Release build: unit, CLI and window tests (the window ones headless);
#   2. the same code under AddressSanitizer and UndefinedBehaviorSanitizer (no window);
#   3. a short libFuzzer run of the BMP reader and of the join, seeded from the public
#      test suite, its corpus kept between runs in the user's cache;
#   4. a smoke run of the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/setup.sh

echo "== Release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSERA_BENCH=ON
cmake --build build -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Sanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSERA_GUI=OFF -DTESSERA_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== Fuzzing the BMP reader and the join"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSERA_GUI=OFF -DTESSERA_TESTS=OFF -DTESSERA_FUZZ=ON
cmake --build build-fuzz -j "$jobs"
bash tests/fuzz/run.sh build-fuzz "${TESSERA_FUZZ_SECONDS:-60}"

echo "== Window smoke test under Xvfb"
bash tests/ui/smoke.sh build

echo "All test stages passed."
