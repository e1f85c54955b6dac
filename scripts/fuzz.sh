#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, replays every kept input of
# tests/fuzz/regressions/<target>/ once, then runs the targets side by side
# (FUZZ_JOBS at a time, default one per core), each FUZZ_SECONDS (default
# 20) on its seed corpus. An input that ends a run is copied into the
# target's regressions folder, so that every later run replays it: commit
# it with the fix. FUZZ_TARGETS names a subset (blank-separated).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DTESSALINE_FUZZ=ON -DTESSALINE_BENCH=OFF >/dev/null
# Leaks that fontconfig, dbus and libxdo keep are theirs (scripts/lsan.supp).
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
targets=${FUZZ_TARGETS:-$(cd tests/fuzz && ls *_fuzz.cpp | sed 's/_fuzz\.cpp$//')}
cmake --build "$build" --parallel "$(nproc)" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)

logs="$build/fuzz-logs"
rm -rf "$logs"
mkdir -p "$logs"

# One target: the kept inputs first, then the timed run on a copy of the
# seeds. Writes "ok" or "FAILED" into the target's status file.
run_target() {
  local t=$1 bin="$build/bin/fuzz_$1" kept="tests/fuzz/regressions/$1" status=ok
  local log="$logs/$t.log" artifacts="$logs/$t.artifacts"
  mkdir -p "$artifacts"
  if [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ]; then
    if ! "$bin" -runs=1 "$kept"/* >"$log.replay" 2>&1; then
      status=FAILED
      echo "fuzz $t: a kept input fails again (see $log.replay)"
      tail -30 "$log.replay"
    fi
  fi
  local corpus
  corpus=$(mktemp -d)
  [ -d "tests/fuzz/corpus/$t" ] && cp -r "tests/fuzz/corpus/$t/." "$corpus/"
  if "$bin" -max_total_time="$seconds" -print_final_stats=0 -rss_limit_mb=2048 \
       -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
    [ "$status" = FAILED ] || echo "fuzz $t: ok (${seconds}s)"
  else
    status=FAILED
    mkdir -p "$kept"
    for a in "$artifacts"/*; do
      [ -f "$a" ] || continue
      cp "$a" "$kept/$(basename "$a")"
      echo "fuzz $t: kept $(basename "$a") in $kept (commit it with the fix)"
    done
    echo "fuzz $t: FAILED (see $log)"
    tail -30 "$log"
  fi
  rm -rf "$corpus"
  echo "$status" >"$logs/$t.status"
}
export -f run_target
export build logs seconds

printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_target "$1"' _ {}

failed=0
for t in $targets; do
  [ "$(cat "$logs/$t.status" 2>/dev/null)" = ok ] || failed=1
done
exit $failed
