#!/usr/bin/env bash
# Cold start of the client to the login screen, with a fresh profile and no
# stored session: prints the time until "/login" shows and the peak memory.
# Usage: bench/cold_start.sh [runs]   (the optimised client of scripts/run.sh, RELEASE_BUILD_DIR as there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${RELEASE_BUILD_DIR:-$root/build-release}"
runs="${1:-5}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${KARVO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target karvo >/dev/null
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export KARVO_EXIT_AT_ROUTE=/login
# Nothing listens here: the start must not depend on the network.
export KARVO_API_BASE_URL=http://127.0.0.1:9/api KARVO_WS_URL=ws://127.0.0.1:9/ws

for run in $(seq 1 "$runs"); do
  profile="$(mktemp -d)"
  report="$(mktemp)"
  KARVO_DATA_ROOT="$profile" /usr/bin/time -f 'wall %e s, peak memory %M KiB' -o "$report" \
    "$build/src/karvo" 2>&1 | sed -n 's/.*\[Startup\] //p' | sed "s/^/run $run: /"
  sed "s/^/run $run: /" "$report"
  rm -rf "$profile" "$report"
done
