#!/usr/bin/env bash
# Builds the client (optimised) and the fake backend, starts the backend with the
# demo data and opens the client pointed at it. Without a display the client runs
# under Xvfb. The optimised build has its own folder, RELEASE_BUILD_DIR (default:
# build-release), apart from the tests' build; extra CMake options go in KARVO_CMAKE_ARGS.
# KARVO_DEMO_FAULTS=1 lets a developer make the backend lose answers and pushes while the
# client runs (curl against the printed "faults" address; `karvo-fake-backend --help` lists how).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${RELEASE_BUILD_DIR:-$root/build-release}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${KARVO_CMAKE_ARGS:-}
cmake --build "$build" --target karvo karvo-fake-backend

backend_out="$(mktemp)"
"$build/tests/karvo-fake-backend" --demo ${KARVO_DEMO_FAULTS:+--faults} --port "${KARVO_DEMO_PORT:-0}" >"$backend_out" &
backend_pid=$!
trap 'kill "$backend_pid" 2>/dev/null || true; rm -f "$backend_out"' EXIT

for _ in $(seq 1 100); do
  grep -q '^demo ' "$backend_out" && break
  kill -0 "$backend_pid" 2>/dev/null || { cat "$backend_out"; echo "the fake backend did not start" >&2; exit 1; }
  sleep 0.1
done
export KARVO_API_BASE_URL="$(sed -n 's/^api //p' "$backend_out")"
export KARVO_WS_URL="$(sed -n 's/^ws //p' "$backend_out")"
# A profile of its own, so the demo never touches a real session.
export KARVO_DATA_ROOT="${KARVO_DATA_ROOT:-$build/demo-profile}"

echo "fake backend: $KARVO_API_BASE_URL (real-time: $KARVO_WS_URL)"
sed -n 's/^demo //p' "$backend_out"
sed -n 's/^faults /fault switch: /p' "$backend_out"

client=("$build/src/karvo" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x800x24" "${client[@]}"
    exit $?
  fi
  export QT_QPA_PLATFORM=offscreen
fi
"${client[@]}"
