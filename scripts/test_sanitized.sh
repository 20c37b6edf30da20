#!/usr/bin/env bash
# Builds the test programs of platform, realtime and services with the address and
# undefined-behaviour sanitizers and runs their tests (the whole suite under the sanitizers
# takes too long for CI; `KARVO_CMAKE_ARGS=-DKARVO_SANITIZE=ON scripts/test.sh` runs it all).
# BUILD_DIR picks the build folder (default: build-san); extra CMake options go in KARVO_CMAKE_ARGS.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-san}"
areas=(platform realtime services)

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DKARVO_SANITIZE=ON ${KARVO_CMAKE_ARGS:-}
cmake --build "$build" --target "${areas[@]/#/karvo_tests_}"

export QT_QPA_PLATFORM=offscreen
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
labels="$(IFS='|'; echo "${areas[*]}")"
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L "^(${labels})\$"
