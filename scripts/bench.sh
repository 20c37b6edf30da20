#!/usr/bin/env bash
# Builds every benchmark optimised, in the folder of scripts/run.sh, runs them one
# after the other and prints their figures (Google Benchmark's console output).
# RELEASE_BUILD_DIR picks the folder (default: build-release); extra CMake options go
# in KARVO_CMAKE_ARGS; arguments are handed to every benchmark, for example
# scripts/bench.sh --benchmark_filter=Insert
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${RELEASE_BUILD_DIR:-$root/build-release}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${KARVO_CMAKE_ARGS:-}

# One program per source of bench/ (bench/sql_batch_insert.cpp -> karvo_bench_sql_batch_insert).
benchmarks=()
for source in "$root"/bench/*.cpp; do
  name="$(basename "$source" .cpp)"
  [ "$name" = bench_main ] || benchmarks+=("karvo_bench_$name")
done
cmake --build "$build" --target "${benchmarks[@]}"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for benchmark in "${benchmarks[@]}"; do
  echo "== $benchmark"
  "$build/bench/$benchmark" "$@"
done
