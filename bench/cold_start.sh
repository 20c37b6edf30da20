#!/usr/bin/env bash
# Cold start of the optimised client with a fresh profile and no stored session, on
# a real X server (Xvfb), against its limit measured in the same run: a bare Qt
# Widgets program showing one label (bench/first_window/), built beside it.
#  - first window: from the start of the program until it maps its first window,
#    and its resident memory 3 s after the start; client and bare program take
#    turns, after one unrecorded start of each; the ratio of their medians;
#  - route: the client's own report of the time until "/login" shows.
# Usage: bench/cold_start.sh [runs]   (default 5; the optimised build of scripts/run.sh,
#        RELEASE_BUILD_DIR as there; the X display in COLD_START_DISPLAY, default :77)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${RELEASE_BUILD_DIR:-$root/build-release}"
runs="${1:-5}"
display="${COLD_START_DISPLAY:-:77}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${KARVO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target karvo karvo_bare_window karvo_first_window_probe >/dev/null
client="$build/src/karvo"
bare="$build/bench/karvo_bare_window"
probe="$build/bench/karvo_first_window_probe"

work="$(mktemp -d)"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
for _ in $(seq 1 100); do
  xwininfo -root >/dev/null 2>&1 && break
  sleep 0.05
done
# Nothing listens here: the start must not depend on the network.
export KARVO_API_BASE_URL=http://127.0.0.1:9/api KARVO_WS_URL=ws://127.0.0.1:9/ws

# One start of a program on a fresh profile: "<first window ms> <RSS MiB>".
start_once() {
  local profile
  profile="$(mktemp -d -p "$work")"
  KARVO_DATA_ROOT="$profile" "$probe" 3 -- "$@" 2>/dev/null |
    sed -n 's/^first window \([0-9.]*\) ms, RSS after 3 s \([0-9.]*\) MiB$/\1 \2/p'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

start_once "$bare" >/dev/null
start_once "$client" >/dev/null
: >"$work/bare" && : >"$work/client"
for run in $(seq 1 "$runs"); do
  for who in bare client; do
    program="$bare"
    [ "$who" = client ] && program="$client"
    result="$(start_once "$program")"
    [ -n "$result" ] || { echo "run $run: $who showed no window" >&2; exit 1; }
    echo "$result" >>"$work/$who"
    read -r ms mib <<<"$result"
    printf 'run %d: %-6s first window %7.1f ms, RSS after 3 s %5.1f MiB\n' "$run" "$who" "$ms" "$mib"
  done
done
bare_ms="$(cut -d' ' -f1 "$work/bare" | median)"
client_ms="$(cut -d' ' -f1 "$work/client" | median)"
printf 'median first window: bare %.1f ms, client %.1f ms; ratio %.2f (goal <= 1.20)\n' \
  "$bare_ms" "$client_ms" "$(awk -v c="$client_ms" -v b="$bare_ms" 'BEGIN { print c / b }')"
printf 'median RSS after 3 s: bare %.1f MiB, client %.1f MiB\n' \
  "$(cut -d' ' -f2 "$work/bare" | median)" "$(cut -d' ' -f2 "$work/client" | median)"

for run in $(seq 1 "$runs"); do
  profile="$(mktemp -d -p "$work")"
  KARVO_DATA_ROOT="$profile" KARVO_EXIT_AT_ROUTE=/login timeout 30 "$client" 2>&1 |
    sed -n 's/.*\[Startup\] //p' | sed "s/^/route run $run: /"
done
