#!/usr/bin/env bash
# Sets up the machine, builds everything, runs each fuzz target briefly and
# then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
FUZZ_SECONDS=${FUZZ_SECONDS:-15} bash scripts/fuzz.sh
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
