#!/usr/bin/env bash
# Sets up the machine, builds everything, runs every test, then each fuzz
# target briefly, then the whole suite again built with AddressSanitizer
# and UndefinedBehaviorSanitizer (scripts/sanitize.sh). All three always
# run; the exit status is that of the first that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
status=0
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=$?
FUZZ_SECONDS=${FUZZ_SECONDS:-12} bash scripts/fuzz.sh || { rc=$?; [ "$status" -ne 0 ] || status=$rc; }
bash scripts/sanitize.sh || { rc=$?; [ "$status" -ne 0 ] || status=$rc; }
exit "$status"
