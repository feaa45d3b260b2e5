#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest:
# first the normal build, then the libFuzzer harnesses (tests/fuzz, built
# with clang in build-fuzz and run a few seconds each), then the
# AddressSanitizer/UBSan build. CORVANE_SKIP_SANITIZE=1 skips the sanitizer
# pass, CORVANE_SKIP_FUZZ=1 the harnesses; CORVANE_FUZZ_SECONDS sets their
# time (default 3 each).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

JOBS=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

# Every build-fuzz/bin/fuzz_* harness over its corpus (kept in the build
# folder, started from tests/fuzz/seeds/<name> when there are seeds).
run_fuzz() {
  local dir=build-fuzz
  local seconds=${CORVANE_FUZZ_SECONDS:-3}
  cmake -S tests/fuzz -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$dir" -j "$JOBS"
  mkdir -p "$dir/artifacts"
  local bin name
  for bin in "$dir"/bin/fuzz_*; do
    name=$(basename "$bin")
    mkdir -p "$dir/corpus/$name"
    local seeds=()
    if [ -d "tests/fuzz/seeds/$name" ]; then seeds=("tests/fuzz/seeds/$name"); fi
    echo "fuzz: $name for ${seconds}s"
    if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$dir/artifacts/$name-" "$dir/corpus/$name" "${seeds[@]}" >"$dir/$name.log" 2>&1; then
      tail -n 40 "$dir/$name.log"
      echo "fuzz: $name failed (input in $dir/artifacts/)"
      return 1
    fi
  done
}

# Line tables are enough debug information for the test runs (a stack in a
# failure or a sanitizer report); full debug information made most of the
# build's time.
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
if [ "${CORVANE_SKIP_FUZZ:-0}" != "1" ]; then
  run_fuzz
fi
if [ "${CORVANE_SKIP_SANITIZE:-0}" != "1" ]; then
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
fi
