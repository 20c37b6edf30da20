#!/usr/bin/env bash
# Measures what a newcomer's first build costs: clones the committed tree (HEAD) into a
# fresh folder, builds it with the compiler cache switched off and nothing built before,
# runs every test, and prints the build's wall time, its user and system CPU time and
# the test run's wall time. The packages must be installed (scripts/install-deps.sh).
#
#   scripts/bench_build.sh                 all cores
#   CORES=0,1 scripts/bench_build.sh       pinned to the given cores (taskset), e.g. a 2-core CI machine
#   KEEP=1 scripts/bench_build.sh          leaves the clone and its build folder behind
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/karvo-bench-build.XXXXXX")"
[[ "${KEEP:-}" == 1 ]] || trap 'rm -rf "$work"' EXIT

pin=()
jobs="$(nproc)"
if [[ -n "${CORES:-}" ]]; then
  pin=(taskset -c "$CORES")
  jobs="$("${pin[@]}" nproc)"
fi

git clone --quiet --no-hardlinks "$root" "$work/src"
export CCACHE_DISABLE=1
cd "$work"
timed() { # label, command...: runs the command and appends "label wall user system" to times
  local label="$1" status=0
  shift
  /usr/bin/time -o "$work/time" -f "%e %U %S" "$@" || status=$?
  echo "$label $(tail -n 1 "$work/time")" >>"$work/times"
  return "$status"
}
timed configure "${pin[@]}" cmake -S src -B build -G Ninja ${KARVO_CMAKE_ARGS:-} >"$work/configure.log"
timed build "${pin[@]}" cmake --build build -j "$jobs" >"$work/build.log"
export QT_QPA_PLATFORM=offscreen
tests_passed=1
timed tests "${pin[@]}" ctest --test-dir build -j "$jobs" --output-on-failure >"$work/tests.log" || tests_passed=0

echo "fresh clone of $(git -C "$work/src" rev-parse --short HEAD), $jobs cores, no compiler cache:"
awk '{ printf "  %-9s %8.0f s wall %8.0f s user %8.0f s system\n", $1, $2, $3, $4 }' "$work/times"
awk '$1 == "configure" || $1 == "build" { cpu += $3 + $4; wall += $2 }
     END { printf "  cold build: %.0f s wall, %.0f s of CPU (user + system)\n", wall, cpu }' "$work/times"
grep -E 'tests passed|tests failed' "$work/tests.log" | sed 's/^/  /'
if [[ "$tests_passed" == 0 ]]; then
  sed -n '/The following tests FAILED/,$p' "$work/tests.log"
  exit 1
fi
