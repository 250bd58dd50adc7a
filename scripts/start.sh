#!/usr/bin/env bash
# Installs what is missing, builds Tessera and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSERA_TESTS=OFF
cmake --build build -j "$(nproc)"
exec build/app/tessera "$@"
