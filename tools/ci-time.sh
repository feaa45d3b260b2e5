#!/usr/bin/env bash
# Times ./test.sh as CI meets it: a fresh clone of the committed HEAD, an
# empty compiler cache, and (by default) two cores (taskset) with two build
# jobs. Prints each phase's time as test.sh reports it, and the whole.
# Usage: tools/ci-time.sh [cores, default 2] [folder for the clone]
set -euo pipefail
cd "$(dirname "$0")/.."
cores=${1:-2}
work=${2:-$(mktemp -d /tmp/corvane-ci-time.XXXXXX)}
last=$((cores - 1))
git clone -q --no-hardlinks . "$work/tree"
if [ -d ../shared ] && [ ! -e "$work/shared" ]; then ln -s "$(realpath ../shared)" "$work/shared"; fi
export CCACHE_DIR="$work/ccache"
export CMAKE_BUILD_PARALLEL_LEVEL=$cores
log="$work/test.log"
start=$(date +%s)
status=0
(cd "$work/tree" && taskset -c "0-$last" ./test.sh) >"$log" 2>&1 || status=$?
total=$(($(date +%s) - start))
grep -E '^== .* took [0-9]+ s$' "$log" || true
grep -E '^[0-9]+% tests passed|tests failed out of' "$log" || true
echo "whole test.sh on $cores cores: $total s (exit $status; log $log)"
exit "$status"
