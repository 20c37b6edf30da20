#!/usr/bin/env bash
# Builds the client and starts it. Without a display it runs under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja ${KARVO_CMAKE_ARGS:-}
cmake --build "$build" --target karvo

client=("$build/src/karvo" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "${client[@]}"
  fi
  export QT_QPA_PLATFORM=offscreen
fi
exec "${client[@]}"
