#!/usr/bin/env bash
# Runs a build's whole CTest suite several times in a row while stress-ng
# keeps every core busy, to find tests that depend on timing. Stops at the
# first red run and prints its failures.
# Usage: tools/stress-suite.sh [build folder, default build-asan] [runs, default 10] [stress workers, default 8]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-asan}
runs=${2:-10}
workers=${3:-8}
jobs=$(nproc)
jobs=$((jobs + (jobs + 1) / 2))
stress-ng --cpu "$workers" --timeout 4h --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true' EXIT
for run in $(seq "$runs"); do
  start=$(date +%s)
  if ! (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 1500 >"stress-run-$run.log" 2>&1); then
    echo "run $run: red after $(($(date +%s) - start)) s (log $dir/stress-run-$run.log)"
    grep -E "^\s*[0-9]+ - |\[  FAILED  \]" "$dir/stress-run-$run.log" | sort -u
    exit 1
  fi
  echo "run $run: green in $(($(date +%s) - start)) s"
done
