#!/usr/bin/env bash
# Installs what is missing, builds Tessera and runs the whole test suite:
#   1. the Release build: unit, CLI and window tests (the window ones headless);
#   2. the same code under AddressSanitizer and UndefinedBehaviorSanitizer (no window);
#   3. the palette, core and command-line tests under ThreadSanitizer (the join runs on
#      two threads);
#   4. a short libFuzzer run of the BMP reader, the join and the join's colour path,
#      seeded from the public test suite, its corpus kept between runs in the user's cache;
#   5. a smoke run of the real window under Xvfb;
#   6. the Debian package: built from the Release build, checked, unpacked and run;
#   7. the Windows build (scripts/windows.sh): its suites, the same bytes as the Linux
#      build, and the installer, under Wine.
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

echo "== ThreadSanitizer build and tests (palette, core and command line)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSERA_GUI=OFF -DTESSERA_SANITIZE_THREAD=ON
cmake --build build-tsan -j "$jobs" --target palette_test core_test cli_test tessera-cli
# The command line's fault tests (JoinOutput, and JoinOutputOn on every file system that
# mounts: kills and stops under strace) test the file system, not threads, and take
# minutes under this sanitizer; the other stages run them.
for suite in build-tsan/tests/palette/palette_test build-tsan/tests/core/core_test build-tsan/tests/cli/cli_test; do
  TSAN_OPTIONS=halt_on_error=1 "$suite" --gtest_filter='-JoinOutput.*:FileSystems/JoinOutputOn.*'
done

echo "== Fuzzing the BMP reader, the join, its colour path and the palette file parser"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSERA_GUI=OFF -DTESSERA_TESTS=OFF -DTESSERA_FUZZ=ON
cmake --build build-fuzz -j "$jobs"
bash tests/fuzz/run.sh build-fuzz "${TESSERA_FUZZ_SECONDS:-60}"

echo "== Window smoke test under Xvfb"
bash tests/ui/smoke.sh build

echo "== Debian package"
rm -f build/tessera_*.deb
cmake --build build --target package
bash tests/package/check.sh build/tessera_*_amd64.deb

# Last, once every file-system test's mount is gone: Wine looks at every mount point,
# and a stalled FUSE mount would leave it stuck.
echo "== Windows build under Wine"
bash scripts/windows.sh test

echo "All test stages passed."
