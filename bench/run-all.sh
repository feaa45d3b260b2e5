#!/usr/bin/env bash
# Builds the benchmark programs (when needed), runs every one of them and
# prints one table: the hot path, our figure, the anchor measured beside it
# in the same run (the same work by an independent library), and the ratio
# of our time to the anchor's (above 1 ours is slower; for memory rows, our
# memory over the anchor's). A benchmark without an anchor that does the
# same work gets a row of its own with no ratio.
#
#   bench/run-all.sh [--build-dir=DIR] [--only=NAME,...] [--cpu=N] [Google Benchmark flags...]
#
# DIR defaults to build/ beside bench/. The programs are every target named
# bench_* of the build, and every bench_* program a CMakeLists.txt under
# bench/ declares (one that is not built appears in the table as such).
# NAME is a program (bench_net or net). --cpu=N pins each program (and the
# peers it starts) to core N. Flags such as --benchmark_min_time=0.1 go to
# every program. Each program's output and JSON results are kept in
# DIR/bench-results/. Programs that want a network namespace of their own
# make one when they may, and otherwise stay on the machine's loopback.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build="$root/build"
only=""
cpu=""
flags=()
for arg in "$@"; do
  case "$arg" in
    --build-dir=*) build=${arg#--build-dir=} ;;
    --only=*) only=${arg#--only=} ;;
    --cpu=*) cpu=${arg#--cpu=} ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) flags+=("$arg") ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)

chosen() {
  [ -z "$only" ] && return 0
  [[ ",$only," == *",$1,"* || ",$only," == *",${1#bench_},"* ]]
}

# The packages of the benchmarks, their anchors among them.
"$root/tools/install-deps.sh" bench

# Configure when there is no build yet or it leaves the benchmarks out (as
# a build folder that only ./run.sh made does: no benchmark, no test helper).
if [ ! -f "$build/build.ninja" ] || ! grep -q '^CORVANE_BUILD_BENCH:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null ||
    grep -q '^CORVANE_TESTS:STRING=NONE' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "run-all: configuring $build" >&2
  tests=()
  if grep -q '^CORVANE_TESTS:STRING=NONE' "$build/CMakeCache.txt" 2>/dev/null; then tests=(-DCORVANE_TESTS=SMOKE); fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_BENCH=ON "${tests[@]}" >/dev/null
fi

# The programs: what the build knows by the pattern, and what bench/ declares.
built=$(cmake --build "$build" --target help 2>/dev/null | sed -n 's/^\(bench_[A-Za-z0-9_]*\):.*/\1/p' | sort -u)
declared=$(grep -ho 'add_executable(bench_[A-Za-z0-9_]*' "$here"/*/CMakeLists.txt | sed 's/add_executable(//' | sort -u)
targets=()
missing=()
for name in $(printf '%s\n%s\n' "$built" "$declared" | sort -u); do
  [ -n "$name" ] || continue
  chosen "$name" || continue
  if grep -qx "$name" <<<"$built"; then
    targets+=("$name")
  else
    missing+=("$name")
    echo "run-all: $name is not part of this build (a dependency is missing)" >&2
  fi
done
[ ${#targets[@]} -gt 0 ] || { echo "run-all: nothing to run" >&2; exit 1; }
echo "run-all: building ${targets[*]}" >&2
cmake --build "$build" -j3 --target "${targets[@]}" >&2

pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")
results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results/work"
failed=()
for target in "${targets[@]}"; do
  extra=()
  # The storage timing kit's own profile is a report, not a comparison.
  [ "$target" = bench_storage_timing ] && extra+=(--skip-profile)
  echo "run-all: running $target" >&2
  start=$(date +%s)
  if ! (cd "$results/work" && env -u CORVANE_ROOT -u CORVANE_BIN_DIR -u CORVANE_LIB_DIR \
          "${pin[@]}" "$build/bin/$target" "${extra[@]}" "${flags[@]}" \
          --benchmark_out="$results/$target.json" --benchmark_out_format=json) \
        >"$results/$target.log" 2>&1; then
    failed+=("$target")
    echo "run-all: $target failed; see $results/$target.log" >&2
    tail -5 "$results/$target.log" >&2 || true
  fi
  echo "run-all: $target took $(( $(date +%s) - start )) s" >&2
done
rm -rf "$results/work"

/usr/bin/python3 "$here/bench_table.py" "$results" --missing "${missing[@]}" --failed "${failed[@]}" -- "${targets[@]}"

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-all: failed: ${failed[*]}" >&2
  exit 1
fi
