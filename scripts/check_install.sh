#!/usr/bin/env bash
# Installs the built client into a temporary prefix and checks what a desktop
# needs from it: the executable, the icon in every size, and a desktop entry and
# AppStream metadata that pass their validators; and the toolkit's SVG image plugin
# the icons are drawn with. BUILD_DIR picks the build
# folder (default: build), which must hold a full build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

shopt -s nullglob
entries=("$prefix"/share/applications/*.desktop)
metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
if [ ${#entries[@]} -ne 1 ] || [ ${#metainfo[@]} -ne 1 ]; then
  echo "check_install: expected one desktop entry and one metainfo file" >&2
  exit 1
fi
id="$(basename "${entries[0]}" .desktop)"

expected=(
  "$prefix/bin/karvo"
  "$prefix/share/metainfo/$id.metainfo.xml"
  "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
)
for size in 48 128 256; do
  expected+=("$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
# The modules the client loads from its library folder on first use: the media module on the first
# video or sound, the network module on the first request.
for module in media network; do
  modules=("$prefix"/lib*/karvo/libkarvo_$module.so "$prefix"/lib/*/karvo/libkarvo_$module.so)
  if [ ${#modules[@]} -ne 1 ]; then
    echo "check_install: expected one $module module below lib/, found ${#modules[@]}" >&2
    exit 1
  fi
  expected+=("${modules[0]}")
done
for file in "${expected[@]}"; do
  if [ ! -s "$file" ]; then
    echo "check_install: missing ${file#"$prefix"/}" >&2
    exit 1
  fi
done

# Every icon is read through the toolkit's SVG image plugin, which lies in Qt's plugin folder, not in the
# prefix: without it the client starts with every icon blank.
svg_plugin="$(qtpaths6 --query QT_INSTALL_PLUGINS)/imageformats/libqsvg.so"
if [ ! -s "$svg_plugin" ]; then
  echo "check_install: the SVG image plugin $svg_plugin is missing (Debian package libqt6svg6)" >&2
  exit 1
fi

# The bitmaps carry the size their folder names.
for size in 48 128 256; do
  python3 - "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" "$size" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as png:
    header = png.read(24)
size = int(sys.argv[2])
if header[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", header[16:24]) != (size, size):
    sys.exit(f"check_install: {sys.argv[1]} is not a {size} px PNG")
PY
done

desktop-file-validate "${entries[0]}"
appstreamcli validate --no-net "${metainfo[0]}"
echo "check_install: $id installs and validates"
