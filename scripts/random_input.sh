#!/usr/bin/env bash
# Runs the seeded random-input test of the whole client again and again, each run with a new seed, and
# stops at the first run that finds a fault, printing its seed and how to replay it.
#   scripts/random_input.sh [runs] [actions]     (or RUNS, ACTIONS; default 10 runs of 5000 actions)
#   SEED=1234 scripts/random_input.sh 1          replays one seed
# BUILD_DIR picks the build folder (default: build); a folder configured with -DKARVO_SANITIZE=ON also
# finds the memory faults that do not crash.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
runs="${1:-${RUNS:-10}}"
actions="${2:-${ACTIONS:-5000}}"
program="$build/tests/karvo_tests_random_input"

cmake --build "$build" --target karvo_tests_random_input

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
for ((run = 1; run <= runs; ++run)); do
  seed="${SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
  echo "run $run of $runs: seed $seed, $actions actions"
  started=$SECONDS
  if ! KARVO_RANDOM_SEED="$seed" KARVO_RANDOM_ACTIONS="$actions" "$program" >"$log" 2>&1; then
    tail -60 "$log"
    echo "FAILED with seed $seed after $((SECONDS - started)) s; replay it with:"
    echo "  KARVO_RANDOM_SEED=$seed KARVO_RANDOM_ACTIONS=$actions QT_QPA_PLATFORM=offscreen $program"
    exit 1
  fi
  echo "  no fault ($((SECONDS - started)) s)"
done
echo "no fault in $runs runs"
