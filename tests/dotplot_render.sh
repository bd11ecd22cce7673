#!/usr/bin/env bash
# Renders an SVG with headless Chromium to a PNG and checks that the PNG is a picture of the
# SVG's size that is not blank. Skips (exit 0, with a message) without chromium.
# Usage: dotplot_render.sh <file.svg> <file.png>
set -u
svg=$(realpath "$1") png=$2
if ! command -v chromium >/dev/null; then
  echo "SKIP: chromium not installed"
  exit 0
fi
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$profile")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
size=$(python3 -c 'import sys,xml.etree.ElementTree as E; r=E.parse(sys.argv[1]).getroot(); print("%s,%s" % (r.get("width"), r.get("height")))' "$svg")
timeout 120 chromium "${flags[@]}" --hide-scrollbars --window-size="$size" \
  --screenshot="$(realpath -m "$png")" "file://$svg" >/dev/null 2>&1
python3 - "$png" "$size" <<'PY'
import struct, sys, zlib
png, size = sys.argv[1], sys.argv[2]
data = open(png, "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h = struct.unpack(">II", data[16:24])
assert "%d,%d" % (w, h) == size, "PNG %dx%d for an SVG of %s" % (w, h, size)
# Decompress the image and look for coloured pixels (the segments are blue and red).
pos, idat = 8, b""
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        idat += data[pos + 8:pos + 8 + n]
    pos += 12 + n
raw = zlib.decompress(idat)
colour_bytes = sum(1 for i in range(0, len(raw), 97) if raw[i] not in (0, 255))
assert colour_bytes > 0, "blank picture"
print("%s: %dx%d PNG rendered" % (png.rsplit("/", 1)[-1], w, h))
PY
