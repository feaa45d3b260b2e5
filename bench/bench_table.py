#!/usr/bin/env python3
"""The table of bench/run-all.sh: one row per pair of our benchmark and its
anchor (the same work by an independent library, measured in the same run),
and a row for every other benchmark, read from the programs' JSON results.

    bench_table.py RESULTS --missing NAME... --failed NAME... -- PROGRAM...

The ratio is our time over the anchor's: above 1 ours is slower. For rates
(bytes or items per second) that is the anchor's rate over ours; for memory
rows it is our memory over the anchor's.
"""
import json
import os
import re
import sys

# Pairs: program, our benchmark (a regular expression over the name without
# its run options), the anchor's name and the hot path (templates over the
# groups of the expression), and what is compared: "wall" (the benchmark's
# figure) or "cpu" (CPU time per iteration of this process).
PAIRS = [
    ("bench_blit", r"BM_FillRect565", "BM_PixmanFill565", "solid fill RGB565 (pixman_fill)", "wall"),
    ("bench_blit", r"BM_GdiFillRect8888", "BM_PixmanFill8888", "GDI FillRect, 32-bit DIB section (pixman_fill)", "wall"),
    ("bench_blit", r"BM_CoverageRuns565", "BM_PixmanOver565", "coverage runs onto RGB565 (pixman OVER, a8 mask)", "wall"),
    ("bench_blit", r"BM_CoverageRuns8888", "BM_PixmanOver8888", "coverage runs onto ARGB8888 (pixman OVER, a8 mask)",
     "wall"),
    ("bench_blit", r"BM_SpriteCopy565", "BM_PixmanSrc565", "RGB565 rectangles copied, rows of 2-2000 bytes (pixman SRC)",
     "wall"),
    ("bench_cache_index", r"BM_IndexAddRecord/(\d+)", r"BM_SqliteInsert/\1",
     r"cache index add record, \1 records, no sync (SQLite insert, no sync)", "wall"),
    ("bench_cache_index", r"BM_IndexFindRecord/(\d+)", r"BM_SqliteLookup/\1", r"cache index find record, \1 records (SQLite lookup)",
     "wall"),
    ("bench_canvas", r"BM_CanvasFillRect565", "BM_PixmanFill565", "canvas FillRect RGB565 (pixman_fill)", "wall"),
    ("bench_canvas", r"BM_CanvasDrawImage565", "BM_PixmanCompositeSrc565", "canvas DrawImage RGB565 (pixman SRC)",
     "wall"),
    ("bench_canvas", r"BM_CanvasMeasureWideText", "BM_FreeTypeAdvances",
     "MeasureWideText, 200 characters, warm (FreeType's cache, advances summed)", "wall"),
    ("bench_charset", r"BM_Utf8Decode", "BM_Utf8DecodeIconv", "UTF-8 to UTF-16 decode (glibc iconv)", "wall"),
    ("bench_charset", r"BM_Utf8DecodeWithLength", "BM_Utf8DecodeIconv", "UTF-8 length + decode (glibc iconv)", "wall"),
    ("bench_charset", r"BM_Cp949Decode", "BM_Cp949DecodeIconv", "CP949 to UTF-16 decode (glibc iconv)", "wall"),
    ("bench_charset", r"BM_PageBytesRead", "BM_PageBytesReadIconv",
     "text page of 1 MB checked and read as UTF-8 (glibc iconv UTF-8 to UTF-8)", "wall"),
    ("bench_charset", r"BM_PageTextUtf16", "BM_PageTextUtf16Iconv", "text page of 1 MB to UTF-16 (glibc iconv)", "wall"),
    ("bench_content_decoder", r"BM_ContentDecoderGzip", "BM_ZlibInflateGzip", "gzip body decoding (zlib inflate)",
     "wall"),
    ("bench_crypto_cipher", r"RunOurs/(.+)", r"RunOpenSsl/\1", r"cipher \1, 16 KiB records (OpenSSL)", "wall"),
    ("bench_crypto_hash", r"ours/(.+)/(.+)", r"openssl/\1/\2", r"digest \1, \2 (OpenSSL)", "wall"),
    ("bench_crypto_pk", r"BM_Ours_(Public|Private)/bits:(\d+)/kernel:2", r"BM_OpenSsl_\1/\2", r"RSA-\2 \1 (OpenSSL)",
     "wall"),
    ("bench_crypto_pk", r"BM_Ours_(Public|Private)/bits:(\d+)/kernel:1", r"BM_OpenSsl_\1/\2",
     r"RSA-\2 \1, double-word kernel (OpenSSL)", "wall"),
    ("bench_crypto_pk", r"BM_Ours_(Public|Private)/bits:(\d+)/kernel:0", r"BM_OpenSsl_\1/\2",
     r"RSA-\2 \1, single-word kernel (OpenSSL)", "wall"),
    ("bench_crypto_pk", r"BM_Ours_CertVerify", "BM_OpenSsl_CertVerify", "X.509 parse + verify (OpenSSL)", "wall"),
    ("bench_draw", r"BM_OursUiFrame", "BM_CairoUiFrame", "UI frame into RGB565 (cairo RGB16_565)", "wall"),
    ("bench_effects", r"BM_Gradient(\w+)", r"BM_PixmanGradient\1", r"gradient spans, \1 (pixman gradient)", "wall"),
    ("bench_feeds", r"BM_FeedParse1MB", "BM_ExpatSameBytes", "RSS parse into feed records, 1,000 items, 1 MB (libexpat)",
     "wall"),
    ("bench_feeds", r"BM_FeedParseItems/(\d+)", r"BM_ExpatItems/\1", r"RSS parse into feed records, \1 items (libexpat)",
     "wall"),
    ("bench_feeds", r"BM_FeedRefetchItems/(\d+)", r"BM_ExpatItems/\1",
     r"RSS refetch into a feed full of its items, \1 items (libexpat)", "wall"),
    ("bench_first_paint", r"BM_FirstPaintOurs", "BM_FirstPaintNetsurf",
     "simple page, start to painted (netsurf-gtk, same server, own Xvfb)", "wall"),
    ("bench_first_paint", r"BM_FirstPaintOurs", "BM_FirstPaintDillo",
     "simple page, start to painted (dillo, same server, own Xvfb)", "wall"),
    ("bench_first_paint", r"BM_SheetPageOurs", "BM_SheetPageDillo",
     "page with a sheet and 10 pictures, start to painted (dillo, same server, own Xvfb)", "wall"),
    ("bench_first_paint", r"BM_TextPageOurs", "BM_TextPageDillo",
     "1 MB text page, start to its first lines painted (dillo, same server, own Xvfb)", "wall"),
    ("bench_fonts", r"BM_StoreCold", "BM_FreeTypeDirect", "glyph store, cold (FreeType load + render)", "wall"),
    ("bench_fonts", r"BM_StoreWarm", "BM_FreeTypeCacheWarm", "glyph store, warm (FreeType's sbit cache, warm)",
     "wall"),
    ("bench_fonts", r"BM_TextWarm", "BM_CairoWarm", "paragraph text, warm caches (cairo show_text, warm)", "wall"),
    ("bench_fonts", r"BM_TextCold", "BM_CairoCold", "paragraph text, new caches (cairo show_text, new face)", "wall"),
    ("bench_gif", r"BM_GifDecode100Frames", "BM_Giflib100Frames", "GIF decode, 100 frames (giflib)", "wall"),
    ("bench_gredraw", r"BM_RedrawOurs", "BM_RedrawCairo", "screen redraw, 50 gradient boxes (cairo RGB16_565)",
     "wall"),
    ("bench_grid", r"BM_GridPaint1000", "BM_QPainterTiles", "tile grid paint, visible tiles (QPainter)", "wall"),
    ("bench_grid", r"BM_GridAddRow1000", "BM_QtModelRows1000", "1,000 tiles added in rows (Qt item model)", "wall"),
    ("bench_gservice", r"BM_Present", "BM_PixmanSrc565To8888",
     "Present 480x800, 565 to 32 bits (pixman SRC r5g6b5 to x8r8g8b8)", "wall"),
    ("bench_heap", r"BM_Heap_Pair/(\d+)", r"BM_Malloc_Pair/\1", r"heap alloc+free \1 B (glibc malloc)", "wall"),
    ("bench_heap", r"BM_Heap_Pair/(\d+)", r"BM_Mimalloc_Pair/\1", r"heap alloc+free \1 B (mimalloc)", "wall"),
    ("bench_heap", r"BM_Heap_Mixed/sizes:(\d)", r"BM_Malloc_Mixed/sizes:\1", r"heap mixed \1 (glibc malloc)", "wall"),
    ("bench_heap", r"BM_Heap_Mixed/sizes:(\d)", r"BM_Mimalloc_Mixed/sizes:\1", r"heap mixed \1 (mimalloc)", "wall"),
    ("bench_http_download", r"BM_StackHttpGet", "BM_CurlHttpGet",
     "50 MB nginx GET through the HTTP stack (libcurl easy)", "wall"),
    ("bench_http_download", r"BM_DownloadTransferFile", "BM_CurlHttpGet",
     "50 MB nginx GET by the download transfer to a file (libcurl easy)", "wall"),
    ("bench_http_download", r"BM_DownloadTransferFile", "BM_CurlHttpGetToFile",
     "50 MB nginx GET by the download transfer to a file (libcurl to a file, as curl -o)", "wall"),
    ("bench_http_download", r"BM_GzipBodyDecoder", "BM_ZlibInflateLoop",
     "gzip body decoding, 23 MB of text in 16 KB pieces (zlib inflate loop)", "wall"),
    ("bench_http_parser", r"BM_ResponseParserHead", "BM_HttpParserHead",
     "nginx response head 406 B, every value read (http_parser)", "wall"),
    ("bench_http_pipeline", r"BM_StackPipelined", "BM_CurlMultiOneConnection",
     "50 nginx GETs at once, pipelined (libcurl multi, one connection)", "wall"),
    ("bench_http_pipeline", r"BM_StackPage/(\d+)", r"BM_CurlEasyPage/\1",
     r"page of \1 resources, one after another on one kept connection (libcurl easy)", "wall"),
    ("bench_http_pipeline", r"BM_StackPage/(\d+)", r"BM_CurlEasyPage/\1",
     r"page of \1 resources, one after another on one kept connection (libcurl easy), CPU", "cpu"),
    ("bench_http_pipeline", r"BM_StackRequest/(\d+)", r"BM_CurlEasyRequest/\1",
     r"one request of \1 bytes on a kept connection (libcurl easy)", "wall"),
    ("bench_http_pipeline", r"BM_StackRequest/(\d+)", r"BM_CurlEasyRequest/\1",
     r"one request of \1 bytes on a kept connection (libcurl easy), CPU", "cpu"),
    ("bench_http_pipeline", r"BM_StackPageSixConnections", "BM_CurlMultiPageSixConnections",
     "page of 30 resources at once on six connections (libcurl multi, six connections)", "wall"),
    ("bench_http_pipeline", r"BM_StackPageSixConnections", "BM_CurlMultiPageSixConnections",
     "page of 30 resources at once on six connections (libcurl multi, six connections), CPU", "cpu"),
    ("bench_images", r"BM_PngEncodeRgba", "BM_LibpngEncodeRgba", "PNG encode RGBA (libpng)", "wall"),
    ("bench_images", r"BM_PngDecodeRgb", "BM_LibpngSimplifiedRgb", "PNG decode 1920x1080 RGB (libpng simplified)",
     "wall"),
    ("bench_images", r"BM_PngDecodeRgba", "BM_LibpngSimplifiedRgba", "PNG decode 1920x1080 RGBA (libpng simplified)",
     "wall"),
    ("bench_images_jpeg", r"BM_JpegDecodeRgb888", "BM_LibjpegFull", "JPEG decode 2048x1536 to RGB (libjpeg-turbo)",
     "wall"),
    ("bench_images_jpeg", r"BM_JpegDecodeRgb565", "BM_LibjpegFull565",
     "JPEG decode 2048x1536 to RGB565 (libjpeg-turbo)", "wall"),
    ("bench_images_jpeg", r"BM_JpegDecodeSampled4", "BM_LibjpegQuarter", "JPEG decode sampled by 4 (libjpeg-turbo)",
     "wall"),
    ("bench_listview", r"BM_ListViewPaint10000", "BM_QPainterRows", "list view paint, visible rows (QPainter)", "wall"),
    ("bench_net", r"BM_SocketObjectHttpGet", "BM_CurlHttpGet",
     "50 MB nginx GET in HTTP/1.0, socket object (libcurl easy)", "wall"),
    ("bench_net", r"BM_ReadinessLatency", "BM_ReadinessLatencySelect",
     "readiness latency, peer to handler (thread in select)", "wall"),
    ("bench_pages", r"BM_WriteList10k", "BM_Libxml2WriteSameItems", "page list write, 10,000 items (libxml2 writer)",
     "wall"),
    ("bench_pages", r"BM_ReadList/(\d+)", r"BM_Libxml2ReadSameBytes/\1", r"page list parse, \1 items (libxml2 parser)",
     "wall"),
    ("bench_pages", r"BM_SaveList1k", "BM_Libxml2Save1k", "list file save, 1,000 items, synced (libxml2 writer)",
     "wall"),
    ("bench_pages", r"BM_LoadList/(\d+)", r"BM_Libxml2Load/\1", r"list file load, \1 items (libxml2 parser)", "wall"),
    ("bench_pages", r"BM_SortedQuery5k", "BM_StableSort5k", "sorted query, 5,000 bookmarks (std::stable_sort)",
     "wall"),
    ("bench_raster", r"BM_MapPoints(\w+)", r"BM_PixmanTransformPoint\1",
     r"matrix MapPoints, \1 (pixman_transform_point)", "wall"),
    ("bench_raster", r"BM_Transfer32(\w+)", r"BM_PixmanComposite\1",
     r"transfer mode \1 over 1 Mpix (pixman composite)", "wall"),
    ("bench_resources", r"BM_GetImageHit", "BM_StdLruHit", "resource image, cache hit (std LRU map, warm)", "wall"),
    ("bench_resources", r"BM_GetImageMiss", "BM_LibpngMiss", "resource image, miss: read + decode (libpng)", "wall"),
    ("bench_rtp", r"BM_RtpReceive(InOrder|Reordered)", r"BM_OrtpReceive\1",
     r"RTP packets received and listed, \1, loopback (oRTP session)", "wall"),
    ("bench_sampling", r"BM_Sprite8888To565", "BM_PixmanOver8888To565", "ARGB8888 sprite onto RGB565 (pixman OVER)",
     "wall"),
    ("bench_sampling", r"BM_BitmapShaderBilinear2x565", "BM_PixmanBilinear2x565",
     "bilinear 2x upscale RGB565 (pixman BILINEAR)", "wall"),
    ("bench_scan", r"BM_Ours(\w+)", r"BM_Pixman\1", r"scan / region \1 (pixman)", "wall"),
    ("bench_scan", r"BM_Ours(\w+)", r"BM_Cairo\1", r"scan / stroke \1 (cairo)", "wall"),
    ("bench_secure_handshake", r"BM_OurHandshake", "BM_GnutlsHandshake",
     "TLS 1.0 RSA-2048 handshake, 3DES-SHA (GnuTLS client), wall", "wall"),
    ("bench_secure_handshake", r"BM_OurHandshake", "BM_GnutlsHandshake",
     "TLS 1.0 RSA-2048 handshake, 3DES-SHA (GnuTLS client), CPU", "cpu"),
    ("bench_secure_handshake", r"BM_OurBulk/suite:(\d)", r"BM_GnutlsBulk/suite:\1",
     "TLS 1.0 10 MB response, {label} (GnuTLS client), wall", "wall"),
    ("bench_secure_handshake", r"BM_OurBulk/suite:(\d)", r"BM_GnutlsBulk/suite:\1",
     "TLS 1.0 10 MB response, {label} (GnuTLS client), CPU", "cpu"),
    ("bench_storage", r"BM_StorageWriteAndFlush/(\d+)", r"BM_PlainFwrite/\1",
     r"\1 x 10 KB files written + flushed, no sync (stdio fwrite + fflush)", "wall"),
    ("bench_storage", r"BM_StorageWriteAndFlush/(\d+)", r"BM_PlainFwrite/\1",
     r"\1 x 10 KB files written + flushed, no sync (stdio fwrite + fflush), CPU", "cpu"),
    ("bench_storage_timing", r"BM_FileSequence/(\d+)", r"BM_StdioSequence/\1",
     r"timing kit file sequence \1 B x100 (stdio)", "wall"),
    ("bench_storage_timing", r"BM_RangeSequence/(\d+)", r"BM_StdioRangeSequence/\1",
     r"timing kit range writes at \1 x100 (stdio)", "wall"),
    ("bench_storage_timing", r"BM_CopyTimer/(\d+)", r"BM_MallocCopy/\1",
     r"timing kit alloc/fill/copy/free \1 B x1000 (malloc)", "wall"),
    ("bench_textlines", r"BM_TextLinesWordBreak", "BM_FreeTypeWordBreak",
     "word breaking, 4,000 characters (break loop over FreeType's cache)", "wall"),
    ("bench_transitions", r"BM_EngineFrames", "BM_QPainterFrames", "transition frames 480x800 (QPainter)", "wall"),
    ("bench_url", r"BM_UrlParseCompose", "BM_CurlUrlParseCompose",
     "URL parse + compose, 2,000 page links (libcurl curl_url)", "wall"),
    ("bench_url", r"BM_UrlResolve", "BM_CurlUrlResolve", "relative link resolve + compose (libcurl curl_url)", "wall"),
    ("bench_viewport", r"BM_ViewportScrollStep/(\d+)/(\d+)", r"BM_QtDrawImagePart/\1/\2",
     r"viewport scroll step, \1x\2 (QPainter drawImage)", "wall"),
    ("bench_windows", r"BM_RegistryLookup", "BM_StdSetLookup", "window registry lookup (std::set)", "wall"),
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


def load(results, target):
    runs = {}
    try:
        with open(os.path.join(results, target + ".json")) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        runs[base_name(b.get("run_name", b["name"]))] = b
    return runs


def seconds(b, key):
    return b[key] * UNIT_SECONDS.get(b.get("time_unit", "ns"), 1e-9)


def figure(b, kind):
    """(value in base units, kind of unit, higher is better)."""
    if kind == "wall":
        if "bytes_per_second" in b:
            return b["bytes_per_second"], "B/s", True
        if "items_per_second" in b:
            return b["items_per_second"], "/s", True
        return seconds(b, "real_time"), "s", False
    return seconds(b, "cpu_time"), "s", False


def scaled(value, unit, like=None):
    """A value in a unit that shows it (three significant digits); `like` a
    value whose scale to use, so that a pair is shown in one unit."""
    ref = abs(like if like is not None else value)
    if unit == "s":
        steps = [(1.0, "s"), (1e-3, "ms"), (1e-6, "us"), (1e-9, "ns")]
        factor, name = next(((f, n) for f, n in steps if ref >= f), steps[-1])
    elif unit == "KiB":
        steps = [(1024.0 ** 2, "GiB"), (1024.0, "MiB"), (1.0, "KiB")]
        factor, name = next(((f, n) for f, n in steps if ref >= f), steps[-1])
    else:
        prefix = "B" if unit == "B/s" else ""
        steps = [(1e9, "G"), (1e6, "M"), (1e3, "k"), (1.0, "")]
        factor, p = next(((f, n) for f, n in steps if ref >= f), steps[-1])
        name = (p + "B/s") if unit == "B/s" else (p + "/s" if p else "/s")
        if not prefix and not p:
            name = "/s"
    v = value / factor
    digits = 0 if abs(v) >= 100 else 1 if abs(v) >= 10 else 2 if abs(v) >= 1 else 3
    return f"{v:,.{digits}f} {name}"


def natural(name):
    """A sort key that puts numbers in their order (16 before 256)."""
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]


def rows_of(results, target, runs, log):
    rows = []
    used = set()
    for program, ours_re, anchor_tpl, path_tpl, kind in PAIRS:
        if program != target:
            continue
        pattern = re.compile(ours_re + r"\Z")
        for name in sorted(runs, key=natural):
            m = pattern.match(name)
            if not m:
                continue
            anchor_name = m.expand(anchor_tpl)
            anchor = runs.get(anchor_name)
            if anchor is None:
                continue
            run = runs[name]
            used.update((name, anchor_name))
            path = m.expand(path_tpl).replace("{label}", run.get("label", ""))
            if target == "bench_heap":
                path = re.sub(r"mixed (\d)", lambda k: "mixed workload " + HEAP_NAMES.get(k.group(1), k.group(1)), path)
            ours_v, unit, higher = figure(run, kind)
            anchor_v, _, _ = figure(anchor, kind)
            ratio = (anchor_v / ours_v if higher else ours_v / anchor_v) if ours_v > 0 and anchor_v > 0 else None
            rows.append((target, path, scaled(ours_v, unit), scaled(anchor_v, unit, ours_v),
                         f"{ratio:.2f}" if ratio is not None else "-"))
    # The heap program's peak memory lines: engine heap beside each allocator.
    if target == "bench_heap":
        pattern = (r"peak memory, (.+?) \(about .*?\): malloc (-?\d+) KiB, mimalloc (-?\d+) KiB, "
                   r"engine heap (-?\d+) KiB")
        for m in re.finditer(pattern, log):
            ours = int(m.group(4))
            for anchor, kib in (("glibc malloc", int(m.group(2))), ("mimalloc", int(m.group(3)))):
                ratio = f"{ours / kib:.2f}" if ours > 0 and kib > 0 else "-"
                rows.append((target, f"heap peak memory, {m.group(1)} ({anchor})", scaled(ours, "KiB"),
                             scaled(kib, "KiB", ours), ratio + " (memory)"))
    # The first-paint program's memory line: each browser's peak at its first paint.
    if target == "bench_first_paint":
        m = re.search(r"peak memory at first paint: ours (-?\d+) KiB, netsurf-gtk (-?\d+) KiB, dillo (-?\d+) KiB", log)
        if m:
            ours = int(m.group(1))
            for anchor, kib in (("netsurf-gtk", int(m.group(2))), ("dillo", int(m.group(3)))):
                ratio = f"{ours / kib:.2f}" if ours > 0 and kib > 0 else "-"
                rows.append((target, f"peak memory, simple page painted ({anchor})", scaled(ours, "KiB"),
                             scaled(kib, "KiB", ours), ratio + " (memory)"))
        m = re.search(r"peak memory at first paint, page with a sheet and 10 pictures: ours (-?\d+) KiB, "
                      r"dillo (-?\d+) KiB", log)
        if m:
            ours, kib = int(m.group(1)), int(m.group(2))
            ratio = f"{ours / kib:.2f}" if ours > 0 and kib > 0 else "-"
            rows.append((target, "peak memory, page with a sheet and 10 pictures painted (dillo)",
                         scaled(ours, "KiB"), scaled(kib, "KiB", ours), ratio + " (memory)"))
    # The first-paint program's text page line: peak memory per byte of page.
    if target == "bench_first_paint":
        m = re.search(r"peak memory per byte of page, 1 MB text page: ours (-?[\d.]+) B .*?, dillo (-?[\d.]+) B", log)
        if m:
            ours, dillo = float(m.group(1)), float(m.group(2))
            ratio = f"{ours / dillo:.2f}" if ours > 0 and dillo > 0 else "-"
            rows.append((target, "peak memory per byte of page, 1 MB text page (dillo)", f"{ours:.1f} B/B",
                         f"{dillo:.1f} B/B", ratio + " (memory)"))
    # The RTP program's memory line: the packets nobody collected.
    if target == "bench_rtp":
        m = re.search(r"uncollected memory, (\d+) packets: ours (-?\d+) KiB \((\d+) listed\), oRTP (-?\d+) KiB "
                      r"\((\d+) listed\)", log)
        if m:
            ours, kib = int(m.group(2)), int(m.group(4))
            ratio = f"{ours / kib:.2f}" if ours > 0 and kib > 0 else "-"
            rows.append((target, f"RTP memory, {int(m.group(1)):,} packets uncollected (oRTP session; "
                         f"{m.group(3)} and {m.group(5)} kept)", scaled(ours, "KiB"), scaled(kib, "KiB", ours),
                         ratio + " (memory)"))
    for name in sorted(runs, key=natural):
        if name in used:
            continue
        value, unit, _ = figure(runs[name], "wall")
        rows.append((target, name + " (no anchor)", scaled(value, unit), "-", "-"))
    return rows


def main(argv):
    results = argv[1]
    missing, failed, targets = [], [], []
    where = None
    for arg in argv[2:]:
        if arg in ("--missing", "--failed", "--"):
            where = {"--missing": missing, "--failed": failed, "--": targets}[arg]
        elif where is not None:
            where.append(arg)
    rows = []
    for target in sorted(set(targets) | set(missing)):
        if target in missing:
            rows.append((target, "not built: a dependency is missing", "-", "-", "-"))
            continue
        runs = load(results, target)
        try:
            with open(os.path.join(results, target + ".log")) as f:
                log = f.read()
        except OSError:
            log = ""
        program_rows = rows_of(results, target, runs or {}, log) if runs is not None else []
        if target in failed or not program_rows:
            program_rows.append((target, "failed: see " + target + ".log", "-", "-", "-"))
        rows.extend(program_rows)

    head = ("program", "hot path (anchor)", "ours", "anchor", "ours/anchor")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(5)]
    line = "  ".join("-" * w for w in widths)

    def show(cells):
        print("  ".join(c.ljust(w) if i < 2 else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths))))

    print()
    show(head)
    print(line)
    previous = None
    for r in rows:
        show([r[0] if r[0] != previous else "", r[1], r[2], r[3], r[4]])
        previous = r[0]
    print(line)
    print("ours/anchor: our time over the anchor's (for rates, the anchor's rate over ours); above 1 ours is"
          " slower. Memory rows: our memory over the anchor's.")
    print(f"Outputs and JSON results: {results}")


if __name__ == "__main__":
    main(sys.argv)
