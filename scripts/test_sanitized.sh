#!/usr/bin/env bash
# Builds every test program with the address and undefined-behaviour sanitizers and runs each
# program whole, as many side by side as there are cores, the longest first: one process per
# program keeps the run short (a sanitized start costs seconds), and the leak check at its exit
# covers every test of the program. A program far longer than the others runs in GoogleTest
# shards, each its own process with its own leak check, so that the cores stay busy to the end.
# BUILD_DIR picks the build folder (default: build-san); extra CMake options go in
# KARVO_CMAKE_ARGS; JOBS sets how many processes run at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-san}"

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DKARVO_SANITIZE=ON -DKARVO_BUILD_BENCH=OFF ${KARVO_CMAKE_ARGS:-}
cmake --build "$build"

export QT_QPA_PLATFORM=offscreen
export KARVO_SCREENSHOT_DIR="$build/screenshots"
export LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
# How many shards a program runs in: screens alone lasts about as long as all the others together.
declare -A shards=([karvo_tests_screens]=4)
# A program's size stands for its length, a shard's for its share: the longest start first, so
# that none is left alone at the end. Each line: program, shard index, shard count.
mapfile -t runs < <(find "$build/tests" -maxdepth 1 -type f -perm -u+x -name 'karvo_tests_*' -printf '%s %f\n' |
  while read -r size program; do
    count="${shards[$program]:-1}"
    for ((index = 0; index < count; ++index)); do
      echo "$((size / count)) $program $index $count"
    done
  done | sort -k1,1nr -s | cut -d' ' -f2-)

# Runs a program, or one shard of it, and prints its result as it ends.
run_one() {
  local program="$1" index="$2" count="$3" name="${1#karvo_tests_}" status=0
  local log="$logs/$program.$index.log"
  ((count == 1)) || name+=" shard $((index + 1))/$count"
  GTEST_TOTAL_SHARDS="$count" GTEST_SHARD_INDEX="$index" "$build/tests/$program" >"$log" 2>&1 || status=$?
  if ((status == 0)); then
    echo "sanitized $name: $(grep -a 'PASSED' "$log" | tail -1)"
  else
    echo "sanitized $name: FAILED (exit $status)"
    mv "$log" "$log.failed"
    return 1
  fi
}
export -f run_one
export build logs

failed=0
printf '%s\n' "${runs[@]}" | xargs -P "${JOBS:-$(nproc)}" -L 1 bash -c 'run_one "$@"' run_one || failed=1
for log in "$logs"/*.failed; do
  [[ -e "$log" ]] && cat "$log"
done
exit "$failed"
