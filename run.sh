#!/usr/bin/env bash
# Installs what is missing, builds, lays out the device root and starts the
# browser: the host program CorvaneBrowser (under Xvfb when there is no
# display), or, while the host program is not built, the headless runner,
# which drives the library in a window without a screen and writes a picture
# of it.
#
# The host program starts hidden and waits until a second start shows it, as
# the device suite does: run.sh starts it, then starts it once more with its
# argument (or "show"). Under Xvfb it writes a picture of the screen
# (CORVANE_RUN_PNG, default build/corvane-screen.png) a few seconds
# (CORVANE_RUN_SECONDS) after it was shown, and ends.
#
# CORVANE_BUILD_DIR names the build folder (default build); with
# CORVANE_RUN_BUILT=1 the programs already built there are started as they
# are, without installing or building (the smoke test does so). Only the
# packages of building and running are installed (tools/install-deps.sh's
# run set), and only what runs is built (the target corvane_program): no test
# program, no benchmark. A build folder that run.sh makes is configured
# without them (CORVANE_TESTS=NONE), since their packages are not there; one
# that a test run made keeps its configuration.
set -euo pipefail
cd "$(dirname "$0")"
build="$(realpath -m "${CORVANE_BUILD_DIR:-build}")"
if [ "${CORVANE_RUN_BUILT:-0}" != "1" ]; then
  ./tools/install-deps.sh run
  configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  if [ ! -f "$build/CMakeCache.txt" ]; then configure+=(-DCORVANE_TESTS=NONE -DCORVANE_BUILD_BENCH=OFF); fi
  cmake -S . -B "$build" -G Ninja "${configure[@]}" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target corvane_program
fi

export CORVANE_ROOT="${CORVANE_ROOT:-$build/device}"
./tools/layout-device.sh "$CORVANE_ROOT"

if [ -x "$build/bin/CorvaneBrowser" ]; then
  # The program folder is \NANDFlash\CorvaneWM: the blank page it writes there
  # is the page it loads.
  export CORVANE_PROGRAM_PATH='\NANDFlash\CorvaneWM\CorvaneBrowser.exe'
  export CORVANE_HOST_PROGRAM="$build/bin/CorvaneBrowser"
  start_twice='"$CORVANE_HOST_PROGRAM" & first=$!
    sleep 2
    "$CORVANE_HOST_PROGRAM" "${@:-show}"
    wait "$first"'
  if [ -z "${DISPLAY:-}" ]; then
    export CORVANE_RUN_PNG="${CORVANE_RUN_PNG:-$build/corvane-screen.png}"
    status=0
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$start_twice" run.sh "$@" || status=$?
    if [ -s "$CORVANE_RUN_PNG" ]; then echo "run.sh: the picture of the screen is $CORVANE_RUN_PNG"; fi
    exit "$status"
  fi
  exec bash -c "$start_twice" run.sh "$@"
fi
echo "run.sh: the host program is not built yet; running the headless runner instead"
export CORVANE_RUN_PNG="${CORVANE_RUN_PNG:-$build/corvane-screen.png}"
status=0
"$build/bin/corvane_headless" "$@" || status=$?
if [ -s "$CORVANE_RUN_PNG" ]; then echo "run.sh: the picture of the screen is $CORVANE_RUN_PNG"; fi
exit "$status"
