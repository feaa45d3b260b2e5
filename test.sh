#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests through CTest, in three
# phases, each timed:
#   1. the normal build (build/): the library, the host program, the stand-ins,
#      the tools and the benchmarks, and the smoke set run there (the loaded
#      library's end-to-end test and the browser started as run.sh starts it);
#   2. the libFuzzer harnesses of tests/fuzz, built with clang in build-fuzz
#      and run a few seconds each;
#   3. the AddressSanitizer/UBSan build (build-asan/, compiled by clang, which
#      builds the instrumented tree in well under half of g++'s time) with
#      every test program, where the whole suite runs.
# CORVANE_SKIP_SANITIZE=1 skips the third phase, CORVANE_SKIP_FUZZ=1 the
# second; CORVANE_FUZZ_SECONDS sets the harnesses' time (default 2 each).
# CMAKE_BUILD_PARALLEL_LEVEL (default: the core count) sets the build's jobs;
# CTest runs two more than twice as many tests as there are jobs, since most
# of them wait on sockets, timers and child processes part of the time (a
# screen's test about half of it, a journey of the whole program on its X
# server about four fifths: on two cores, six at once keep both busy).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh test

JOBS=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
TEST_JOBS=$((JOBS * 2 + 2))

phase_start=0
phase() {
  phase_start=$(date +%s)
  echo "== $1"
}
phase_end() {
  echo "== $1 took $(($(date +%s) - phase_start)) s"
}

# g++ now and then cannot map a precompiled header at the address it was
# made for ("PCH allocation failure", a matter of where the kernel places
# the mapping, gone on the next try): such a build goes on once more.
build_tree() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  mkdir -p "$dir"
  if ! cmake --build "$dir" -j "$JOBS" 2>&1 | tee "$dir/build.log"; then
    grep -q "PCH allocation failure" "$dir/build.log" || return 1
    echo "== the build goes on after a precompiled header could not be mapped"
    cmake --build "$dir" -j "$JOBS"
  fi
}

# What the failed runs of test programs said (a failed expectation with the
# lines after it, a sanitizer's report, an abort), from CTest's log: a
# program's output can run to thousands of lines, most of them its
# children's log, and this part at the end still shows where a log cut in
# the middle does not.
failure_summary() {
  [ -f "$1/Testing/Temporary/LastTest.log" ] || return 0
  awk '
    / Testing: / { name = $3; n = 0; left = 0 }
    /: Failure$|^\[  FAILED  \]|ERROR: [A-Za-z]+Sanitizer|runtime error:/ { left = 7 }
    /env guard:|Exception: |exited with/ { left = 7 }
    /^<end of output>/ { left = 0 }
    left > 0 && n < 40 { line[++n] = $0; left-- }
    /^Test Failed/ {
      print "-- " name
      for (i = 1; i <= n; i++) print line[i]
      if (n == 0) print "(no failed check in its output: ended by a signal or the time limit)"
    }
  ' "$1/Testing/Temporary/LastTest.log" | head -n 150 || true
}

# A test program that fails runs once more: most of the suite's programs
# drive real servers, X screens and child processes, and a run on a loaded
# machine now and then misses a deadline. A program that fails twice fails
# the run; one that passed the second time is named at the end with what
# its first run said, so that nothing it met goes unseen.
run_tests() {
  local dir=$1 status=0
  (cd "$dir" && ctest --output-on-failure -j "$TEST_JOBS" --timeout 1500 --repeat until-pass:2) || status=$?
  local summary
  summary=$(failure_summary "$dir")
  if [ -n "$summary" ]; then
    if [ "$status" -eq 0 ]; then echo "== failed once, passed when run again"; else echo "== what the failed runs reported"; fi
    echo "$summary"
  fi
  return "$status"
}

# One harness over its corpus (kept in the build folder, started from
# tests/fuzz/seeds/<name> when there are seeds) for the given seconds.
fuzz_one() {
  local dir=$1 bin=$2 seconds=$3
  local name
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
}

# Every build-fuzz/bin/fuzz_* harness, as many at once as there are jobs
# (each harness runs on one core).
run_fuzz() {
  local dir=build-fuzz
  local seconds=${CORVANE_FUZZ_SECONDS:-2}
  # -O1 and line tables: the harnesses run seconds, not hours, and their
  # reports need only lines.
  cmake -S tests/fuzz -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  mkdir -p "$dir/artifacts"
  local bin failed=0 running=0
  for bin in "$dir"/bin/fuzz_*; do
    fuzz_one "$dir" "$bin" "$seconds" &
    running=$((running + 1))
    if [ "$running" -ge "$JOBS" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return "$failed"
}

# Line tables are enough debug information for the test runs (a stack in a
# failure or a sanitizer report); full debug information made most of the
# build's time. The test code itself is compiled without them, and in the
# sanitizer build without the undefined-behaviour checks (the product's code
# keeps both): together a third of the test code's compile time.
phase "normal build"
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=SMOKE -DCORVANE_BUILD_BENCH=ON -DCORVANE_TEST_LINE_TABLES=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
phase_end "normal build"
phase "smoke set"
run_tests build
phase_end "smoke set"
if [ "${CORVANE_SKIP_FUZZ:-0}" != "1" ]; then
  phase "fuzz harnesses"
  run_fuzz
  phase_end "fuzz harnesses"
fi
if [ "${CORVANE_SKIP_SANITIZE:-0}" != "1" ]; then
  phase "sanitizer build"
  build_tree build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCH=OFF -DCORVANE_TESTS=ALL -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DCORVANE_TEST_LINE_TABLES=OFF -DCORVANE_TEST_UBSAN=OFF
  phase_end "sanitizer build"
  phase "suite"
  run_tests build-asan
  phase_end "suite"
fi
