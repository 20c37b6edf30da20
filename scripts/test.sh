#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# BUILD_DIR picks the build folder (default: build); extra CMake options go in KARVO_CMAKE_ARGS.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja ${KARVO_CMAKE_ARGS:-}
cmake --build "$build"

export QT_QPA_PLATFORM=offscreen
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
