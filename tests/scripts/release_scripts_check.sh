#!/usr/bin/env bash
# Runs copies of scripts/run.sh and scripts/bench.sh with a stand-in cmake that
# only records what it is asked to do and leaves stand-in programs behind, and
# checks that both build optimised (Release) in their own folder, apart from the
# tests' build, that bench.sh builds and runs every benchmark, and that run.sh
# starts the client of that folder.
# Usage: release_scripts_check.sh <source root>
set -euo pipefail
source_root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

repo="$work/repo"
mkdir -p "$repo/scripts" "$repo/bench" "$work/bin"
cp "$source_root/scripts/run.sh" "$source_root/scripts/bench.sh" "$repo/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/install-deps.sh"
chmod +x "$repo/scripts/install-deps.sh"
expected_benchmarks=()
for source in "$source_root"/bench/*.cpp; do
  touch "$repo/bench/$(basename "$source")"
  name="$(basename "$source" .cpp)"
  [ "$name" = bench_main ] || expected_benchmarks+=("karvo_bench_$name")
done

cat >"$work/bin/cmake" <<'EOF'
#!/usr/bin/env bash
echo "cmake $*" >>"$CMAKE_LOG"
[ "$1" = --build ] || exit 0
build="$2"
shift 3 # --build <folder> --target
mkdir -p "$build/bench" "$build/src" "$build/tests"
for target in "$@"; do
  case "$target" in
    karvo_bench_*) printf '#!/bin/sh\necho "%s ran with $*"\n' "$target" >"$build/bench/$target" ;;
    karvo) printf '#!/bin/sh\necho "client of %s against $KARVO_API_BASE_URL"\n' "$build" >"$build/src/karvo" ;;
    karvo-fake-backend)
      printf '#!/bin/sh\necho "api http://127.0.0.1:9/api"\necho "ws ws://127.0.0.1:9/ws"\necho "demo demo"\nexec sleep 60\n' \
        >"$build/tests/karvo-fake-backend" ;;
  esac
done
chmod +x "$build"/bench/* "$build"/src/* "$build"/tests/* 2>/dev/null || true
EOF
chmod +x "$work/bin/cmake"

export PATH="$work/bin:$PATH" CMAKE_LOG="$work/cmake.log" QT_QPA_PLATFORM=offscreen
unset BUILD_DIR RELEASE_BUILD_DIR KARVO_CMAKE_ARGS
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
release="$repo/build-release"
configure="cmake -S $repo -B $release -G Ninja -DCMAKE_BUILD_TYPE=Release"

: >"$CMAKE_LOG"
bench_output="$("$repo/scripts/bench.sh" --benchmark_min_time=0.01)" || fail "bench.sh ended with status $?"
[ "$(sed -n 1p "$CMAKE_LOG")" = "$configure" ] || fail "bench.sh configures: $(sed -n 1p "$CMAKE_LOG")"
[ "$(sed -n 2p "$CMAKE_LOG")" = "cmake --build $release --target ${expected_benchmarks[*]}" ] ||
  fail "bench.sh builds: $(sed -n 2p "$CMAKE_LOG")"
for benchmark in "${expected_benchmarks[@]}"; do
  grep -qx "$benchmark ran with --benchmark_min_time=0.01" <<<"$bench_output" || fail "bench.sh did not run $benchmark"
done

: >"$CMAKE_LOG"
run_output="$("$repo/scripts/run.sh")" || fail "run.sh ended with status $?"
[ "$(sed -n 1p "$CMAKE_LOG")" = "$configure" ] || fail "run.sh configures: $(sed -n 1p "$CMAKE_LOG")"
[ "$(sed -n 2p "$CMAKE_LOG")" = "cmake --build $release --target karvo karvo-fake-backend" ] ||
  fail "run.sh builds: $(sed -n 2p "$CMAKE_LOG")"
grep -qx "client of $release against http://127.0.0.1:9/api" <<<"$run_output" || fail "run.sh started: $run_output"

[ "$failures" -eq 0 ] && echo "run.sh and bench.sh build optimised in $release"
exit "$failures"
