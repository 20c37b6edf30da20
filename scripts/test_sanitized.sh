#!/usr/bin/env bash
# Builds the test programs of platform, realtime and services with the address and
# undefined-behaviour sanitizers and runs each program whole, the three side by side: one
# process per program keeps the run short, and the leak check at its exit covers every test
# of the program (`KARVO_CMAKE_ARGS=-DKARVO_SANITIZE=ON scripts/test.sh` runs the whole suite,
# one process per test suite). BUILD_DIR picks the build folder (default: build-san); extra CMake
# options go in KARVO_CMAKE_ARGS.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-san}"
areas=(platform realtime services)

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DKARVO_SANITIZE=ON ${KARVO_CMAKE_ARGS:-}
cmake --build "$build" --target "${areas[@]/#/karvo_tests_}"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
pids=()
for area in "${areas[@]}"; do
  "$build/tests/karvo_tests_$area" >"$logs/$area.log" 2>&1 &
  pids+=("$!")
done
failed=0
for i in "${!areas[@]}"; do
  if wait "${pids[$i]}"; then
    echo "sanitized ${areas[$i]}: $(grep -a 'PASSED' "$logs/${areas[$i]}.log" | tail -1)"
  else
    failed=1
    echo "sanitized ${areas[$i]}: FAILED"
    cat "$logs/${areas[$i]}.log"
  fi
done
exit "$failed"
