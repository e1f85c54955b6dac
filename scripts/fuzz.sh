#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly on its
# seed corpus. FUZZ_SECONDS sets how long each runs (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALINE_FUZZ=ON -DTESSALINE_BENCH=OFF >/dev/null
# Leaks inside fontconfig, dbus and libX11 are theirs (scripts/lsan.supp).
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
targets=$(cd tests/fuzz && ls *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
cmake --build "$build" --parallel "$(nproc)" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)
failed=0
for t in $targets; do
  corpus=$(mktemp -d)
  [ -d "tests/fuzz/corpus/$t" ] && cp -r "tests/fuzz/corpus/$t/." "$corpus/"
  if "$build/bin/fuzz_$t" -max_total_time="$seconds" -print_final_stats=0 "$corpus" \
       >"$build/fuzz_$t.log" 2>&1; then
    echo "fuzz $t: ok (${seconds}s)"
  else
    echo "fuzz $t: FAILED (see $build/fuzz_$t.log)"; tail -30 "$build/fuzz_$t.log"; failed=1
  fi
  rm -rf "$corpus"
done
exit $failed
