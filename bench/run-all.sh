#!/usr/bin/env bash
# Builds the benchmark programs (when needed), runs every one of them and
# prints one table: the hot path, our figure, the anchor measured beside it in
# the same run, and the ratio of the two speeds (ours over the anchor's:
# above 1 ours is faster; for memory, above 1 ours needs less).
#
#   bench/run-all.sh [--build-dir=DIR] [--only=NAME,...] [Google Benchmark flags...]
#
# DIR defaults to build/ beside bench/. NAME is a folder under bench/ (net,
# heap, ...). Flags such as --benchmark_min_time=0.1 go to every program.
# Each program's output and JSON results are kept in DIR/bench-results/.
# The programs need no environment and run from a folder of their own.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build="$root/build"
only=""
flags=()
for arg in "$@"; do
  case "$arg" in
    --build-dir=*) build=${arg#--build-dir=} ;;
    --only=*) only=${arg#--only=} ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) flags+=("$arg") ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)

# The programs: one per folder of bench/ with a CMakeLists.txt.
names=()
for dir in "$here"/*/; do
  name=$(basename "$dir")
  [ -f "$dir/CMakeLists.txt" ] || continue
  if [ -n "$only" ] && [[ ",$only," != *",$name,"* ]]; then continue; fi
  names+=("$name")
done
[ ${#names[@]} -gt 0 ] || { echo "run-all: no benchmark folder chosen" >&2; exit 1; }

# Configure when there is no build yet or it leaves the benchmarks out.
if [ ! -f "$build/build.ninja" ] || ! grep -q '^CORVANE_BUILD_BENCH:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "run-all: configuring $build" >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_BENCH=ON >/dev/null
fi
known=$(cmake --build "$build" --target help 2>/dev/null | sed -n 's/^\(bench_[A-Za-z0-9_]*\):.*/\1/p' | sort -u)
targets=()
for name in "${names[@]}"; do
  if grep -qx "bench_$name" <<<"$known"; then
    targets+=("bench_$name")
  else
    echo "run-all: bench_$name is not part of this build (a dependency is missing); left out" >&2
  fi
done
[ ${#targets[@]} -gt 0 ] || { echo "run-all: nothing to run" >&2; exit 1; }
echo "run-all: building ${targets[*]}" >&2
cmake --build "$build" -j3 --target "${targets[@]}" >&2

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
          "$build/bin/$target" "${extra[@]}" "${flags[@]}" \
          --benchmark_out="$results/$target.json" --benchmark_out_format=json) \
        >"$results/$target.log" 2>&1; then
    failed+=("$target")
    echo "run-all: $target failed; see $results/$target.log" >&2
    tail -5 "$results/$target.log" >&2 || true
  fi
  echo "run-all: $target took $(( $(date +%s) - start )) s" >&2
done
rmdir "$results/work" 2>/dev/null || true

/usr/bin/python3 - "$results" "${targets[@]}" <<'PY'
import json, math, os, re, sys

results, targets = sys.argv[1], sys.argv[2:]

# Pairs: program, our benchmark (a regular expression over the name without
# its run options), the anchor's name and the hot path (templates over the
# groups of the expression).
PAIRS = [
    ("bench_charset", r"BM_Utf8Decode", "BM_Utf8DecodeIconv", "UTF-8 to UTF-16 decode (glibc iconv)"),
    ("bench_charset", r"BM_Utf8DecodeWithLength", "BM_Utf8DecodeIconv", "UTF-8 length + decode (glibc iconv)"),
    ("bench_charset", r"BM_Cp949Decode", "BM_Cp949DecodeIconv", "CP949 to UTF-16 decode (glibc iconv)"),
    ("bench_crypto_cipher", r"RunOurs/(.+)", r"RunOpenSsl/\1", r"cipher \1, 16 KiB records (OpenSSL)"),
    ("bench_crypto_hash", r"ours/(.+)/(.+)", r"openssl/\1/\2", r"digest \1, \2 (OpenSSL)"),
    ("bench_crypto_pk", r"BM_Ours_(Public|Private)/bits:(\d+)/dw:1", r"BM_OpenSsl_\1/\2", r"RSA-\2 \1 (OpenSSL)"),
    ("bench_crypto_pk", r"BM_Ours_(Public|Private)/bits:(\d+)/dw:0", r"BM_OpenSsl_\1/\2",
     r"RSA-\2 \1, single-word kernel (OpenSSL)"),
    ("bench_heap", r"BM_Heap_Pair/(\d+)", r"BM_Malloc_Pair/\1", r"heap alloc+free \1 B (malloc)"),
    ("bench_heap", r"BM_Heap_Mixed/sizes:(\d)", r"BM_Malloc_Mixed/sizes:\1", r"heap mixed workload \1 (malloc)"),
    ("bench_net", r"BM_SocketObjectHttpGet", "BM_CurlHttpGet", "50 MB loopback GET, socket object (curl)"),
    ("bench_net", r"BM_ReadinessLatency", "BM_ReadinessLatencySelect",
     "readiness latency, peer to handler (thread in select)"),
    ("bench_http_download", r"BM_StackHttpGet", "BM_CurlHttpGet", "50 MB nginx GET through the HTTP stack (curl)"),
    ("bench_http_download", r"BM_StackHttpGet", "BM_SocketObjectHttpGet",
     "50 MB nginx GET through the HTTP stack (socket object GET)"),
    ("bench_http_download", r"BM_GzipBodyDecoder", "BM_ZlibInflateLoop",
     "gzip body decoding, 23 MB of text in 16 KB pieces (zlib inflate loop)"),
    ("bench_url", r"BM_UrlParseCompose", "BM_CurlUrlParseCompose",
     "URL parse + compose, 2,000 page links (libcurl curl_url)"),
    ("bench_url", r"BM_UrlResolve", "BM_CurlUrlResolve", "relative link resolve + compose (libcurl curl_url)"),
    ("bench_http_parser", r"BM_ResponseParserHead", "BM_HttpParserHead",
     "nginx response head 406 B, every value read (http_parser)"),
    ("bench_raster", r"BM_MapPoints(\w+)", r"BM_PixmanTransformPoint\1",
     r"matrix MapPoints, \1 (pixman_transform_point)"),
    ("bench_raster", r"BM_Transfer32(\w+)", r"BM_PixmanComposite\1",
     r"transfer mode \1 over 1 Mpix (pixman composite, as shipped)"),
    ("bench_storage", r"BM_StorageWriteAndFlush", "BM_PlainFwriteFsync",
     "1,000 x 10 KB files written + flushed (stdio + fsync)"),
    ("bench_storage_timing", r"BM_FileSequence/(\d+)", r"BM_StdioSequence/\1",
     r"timing kit file sequence \1 B x100 (stdio)"),
    ("bench_storage_timing", r"BM_RangeSequence/(\d+)", r"BM_StdioRangeSequence/\1",
     r"timing kit range writes at \1 x100 (stdio)"),
    ("bench_storage_timing", r"BM_CopyTimer/(\d+)", r"BM_MallocCopy/\1",
     r"timing kit alloc/fill/copy/free \1 B x1000 (malloc)"),
    ("bench_uisettings", r"BM_OneSave", "BM_OneSaveStdio", "settings file save, 2.7 KB (stdio write + rename)"),
    ("bench_uisettings", r"BM_FirstStart", "BM_OneSave", "UI settings first start with its save (one file save)"),
]
HEAP_NAMES = {"0": "log-uniform 16-4080", "1": "uniform 16-4080", "2": "uniform 16-256"}
RUN_OPTIONS = re.compile(r"/(iterations:\d+|real_time|manual_time|process_time|min_time:[\d.]+s?|"
                         r"repeats:\d+|threads:\d+)$")
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def base_name(name):
    while True:
        stripped = RUN_OPTIONS.sub("", name)
        if stripped == name:
            return name
        name = stripped


def load(target):
    path = os.path.join(results, target + ".json")
    runs = {}
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return runs
    for b in data.get("benchmarks", []):
        if b.get("error_occurred") or b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        runs[base_name(b.get("run_name", b["name"]))] = b
    return runs


def figure(b):
    """(value, unit text, higher is better) of a benchmark run."""
    for key, scale, unit in (("bytes_per_second", 1e6, "MB/s"), ("items_per_second", 1e6, "M/s"),
                             ("ops/s", 1.0, "op/s")):
        if key in b:
            return b[key] / scale, unit, True
    seconds = b["real_time"] * UNIT_SECONDS.get(b.get("time_unit", "ns"), 1e-9)
    if seconds < 1e-3:
        return seconds * 1e6, "us", False
    return seconds * 1e3, "ms", False


def text(value, unit):
    digits = 0 if value >= 1000 else 1 if value >= 10 else 3
    return f"{value:,.{digits}f} {unit}"


rows = []
for target in targets:
    runs = load(target)
    used = set()
    for program, ours_re, anchor_tpl, path_tpl in PAIRS:
        if program != target:
            continue
        pattern = re.compile(ours_re + r"\Z")
        for name, run in runs.items():
            m = pattern.match(name)
            if not m:
                continue
            used.add(name)
            path = m.expand(path_tpl)
            if target == "bench_heap" and "mixed" in path:
                path = re.sub(r"workload (\d)", lambda k: "workload " + HEAP_NAMES.get(k.group(1), k.group(1)), path)
            anchor = runs.get(m.expand(anchor_tpl))
            if anchor is not None:
                used.add(m.expand(anchor_tpl))
            ours_v, unit, higher = figure(run)
            if anchor is None:
                rows.append((target, path, text(ours_v, unit), "-", "-"))
                continue
            anchor_v, anchor_unit, _ = figure(anchor)
            if anchor_unit != unit:  # times in different units
                scale = {"us": 1e-3, "ms": 1.0}
                anchor_v *= scale[anchor_unit] / scale[unit]
            ratio = ours_v / anchor_v if higher else anchor_v / ours_v
            rows.append((target, path, text(ours_v, unit), text(anchor_v, unit), f"{ratio:.2f}x"))
    # The heap program's peak memory lines: engine heap beside malloc.
    if target == "bench_heap":
        try:
            log = open(os.path.join(results, target + ".log")).read()
        except OSError:
            log = ""
        for m in re.finditer(r"peak memory, (.+?) \(about .*?\): malloc (-?\d+) KiB, engine heap (-?\d+) KiB", log):
            ours_kib, malloc_kib = int(m.group(3)), int(m.group(2))
            ratio = f"{malloc_kib / ours_kib:.2f}x" if ours_kib > 0 and malloc_kib > 0 else "-"
            rows.append((target, f"heap peak memory, {m.group(1)} (malloc)", f"{ours_kib:,} KiB",
                         f"{malloc_kib:,} KiB", ratio))
    for name, run in runs.items():
        if name not in used:
            value, unit, _ = figure(run)
            rows.append((target, name, text(value, unit), "-", "-"))

head = ("program", "hot path (anchor)", "ours", "anchor", "ours/anchor")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(5)]
line = "  ".join("-" * w for w in widths)
print()
print("  ".join(h.ljust(w) if i < 2 else h.rjust(w) for i, (h, w) in enumerate(zip(head, widths))))
print(line)
previous = None
for r in rows:
    cells = [r[0] if r[0] != previous else "", r[1], r[2], r[3], r[4]]
    previous = r[0]
    print("  ".join(c.ljust(w) if i < 2 else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths))))
print(line)
print("ours/anchor: our speed over the anchor's (throughput ratio, or the anchor's time over ours);"
      " above 1 ours is faster.")
print(f"Outputs and JSON results: {results}")
PY

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-all: failed: ${failed[*]}" >&2
  exit 1
fi
