#!/usr/bin/env bash
# Builds the library and engine tests with ThreadSanitizer in a build folder
# of its own and runs them: the library cipher's chunk helper thread, the
# library reader's parts and the record codec's block helper thread run
# there under the race detector. Each test runs in a process of its own
# (ctest starts one per test), so that the tests that start an outside
# program (the LHA checks call lhasa) do not hide races of the others.
# TSAN_BUILD_DIR names the folder (default build-tsan), TSAN_JOBS how many
# jobs build and test (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TSAN_BUILD_DIR:-build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
jobs=${TSAN_JOBS:-$(nproc)}
cmake --build "$build" --parallel "$jobs" --target test_library test_engine
# Qt is not built with the race detector: its own worker threads (the
# raster painter's image helpers among them) hand memory over through
# synchronisation the detector cannot see. Calls made from such libraries
# are not judged; every access made by this project's code (Qt's inline
# parts compiled into it included) still is.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1"
cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 900 -L '^(library|engine)$'
