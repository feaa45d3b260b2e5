#!/usr/bin/env bash
# The browser as ./run.sh starts it, with the programs of a build folder: a
# page served on 127.0.0.1 is loaded through the whole stack and shown in the
# host program's window under Xvfb. The picture of the screen must hold the
# page's background colour over a large area, with the page's text drawn on
# it.
# Usage: run_picture.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site" "$work/root"
cat > "$work/site/page.html" <<'PAGE'
<html><head><title>Smoke page</title></head>
<body bgcolor="#2080e0"><p>Served through the whole stack</p><p>Second line of text</p></body></html>
PAGE
timeout 300 /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" > "$work/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the page server did not start"; cat "$work/server.log"; exit 1; }

env -u DISPLAY CORVANE_RUN_BUILT=1 CORVANE_BUILD_DIR="$build_dir" CORVANE_ROOT="$work/root" \
  CORVANE_RUN_PNG="$work/screen.png" LSAN_OPTIONS="suppressions=$source_dir/tests/host/lsan.supp" \
  timeout 240 "$source_dir/run.sh" "http://127.0.0.1:$port/page.html" > "$work/run.log" 2>&1 || {
  echo "run.sh failed"; tail -n 40 "$work/run.log"; exit 1; }
grep -q "run.sh: the picture of the screen is $work/screen.png" "$work/run.log" || { echo "run.sh did not say where the picture went"; tail -n 20 "$work/run.log"; exit 1; }
grep -q "GET /page.html" "$work/server.log" || { echo "the page was not requested"; cat "$work/server.log"; exit 1; }

/usr/bin/python3 - "$work/screen.png" <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert('RGB')
width, height = image.size
pixels = image.load()
def page(p):
    return abs(p[0] - 0x20) <= 8 and abs(p[1] - 0x80) <= 8 and abs(p[2] - 0xe0) <= 8
points = [(x, y) for y in range(height) for x in range(width) if page(pixels[x, y])]
if len(points) < 40000:
    sys.exit('the page background covers only %d pixels' % len(points))
left = min(x for x, _ in points); right = max(x for x, _ in points)
top = min(y for _, y in points); bottom = max(y for _, y in points)
text = sum(1 for y in range(top, bottom + 1) for x in range(left, right + 1) if not page(pixels[x, y]))
if text < 200:
    sys.exit('no text on the page: %d other pixels in its area' % text)
print('page area %dx%d at %d,%d with %d background and %d text pixels' %
      (right - left + 1, bottom - top + 1, left, top, len(points), text))
PY
