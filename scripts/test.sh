#!/usr/bin/env bash
# Sets up the machine, builds everything, runs every test, then replays the
# fuzz targets' kept inputs and runs each target briefly (scripts/fuzz.sh),
# then the whole suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize.sh), then the library and
# engine tests built with ThreadSanitizer (scripts/tsan.sh). All four always
# run; the exit status is that of the first that failed. The times of the
# steps are printed at the end.
#
# The builds of this command carry line tables only (-g1): enough for the
# sanitizers' and debuggers' stack traces, at a third less compile time
# than full debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
times=()
step() { times+=("$(printf '%-10s %4ds' "$1" $((SECONDS - $2)))"); }

t=$SECONDS
bash scripts/setup.sh
step setup "$t"

build=${BUILD_DIR:-build}
t=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  >/dev/null
cmake --build "$build" --parallel "$(nproc)"
status=0
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=$?
step suite "$t"

t=$SECONDS
FUZZ_SECONDS=${FUZZ_SECONDS:-12} bash scripts/fuzz.sh || { rc=$?; [ "$status" -ne 0 ] || status=$rc; }
step fuzz "$t"

t=$SECONDS
bash scripts/sanitize.sh || { rc=$?; [ "$status" -ne 0 ] || status=$rc; }
step sanitize "$t"

t=$SECONDS
bash scripts/tsan.sh || { rc=$?; [ "$status" -ne 0 ] || status=$rc; }
step tsan "$t"

echo "test command: $((SECONDS - started))s in all, on $(nproc) cores"
printf '  %s\n' "${times[@]}"
exit "$status"
