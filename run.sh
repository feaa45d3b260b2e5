#!/usr/bin/env bash
# Installs what is missing, builds, lays out the device root and starts the
# browser: the host program CorvaneBrowser (under Xvfb when there is no
# display), or, while the host program is not built, the headless runner,
# which drives the library in a window without a screen and writes a picture
# of it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

export CORVANE_ROOT="${CORVANE_ROOT:-$PWD/build/device}"
./tools/layout-device.sh "$CORVANE_ROOT"

if [ -x build/bin/CorvaneBrowser ]; then
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 800x800x24" build/bin/CorvaneBrowser "$@"
  fi
  exec build/bin/CorvaneBrowser "$@"
fi
echo "run.sh: the host program is not built yet; running the headless runner instead"
export CORVANE_RUN_PNG="${CORVANE_RUN_PNG:-$PWD/build/corvane-screen.png}"
exec build/bin/corvane_headless "$@"
