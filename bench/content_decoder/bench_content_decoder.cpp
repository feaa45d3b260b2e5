// Gzip body decoding: a 4 MiB text-like body (made the same way every run,
// compressed here by zlib at level 6) decoded through nwContentDecoder in
// 32 KiB output pieces, as the body receiver draws it, beside a plain zlib
// inflate loop (inflateInit2 with 31, the same 32 KiB output buffer) over
// the same compressed bytes in the same run.
//
// What to read from it: both benchmarks give MB/s of decoded bytes; the
// decoder's figure includes its own gzip header reader and the CRC-32 and
// length check of the trailer (zlib's loop checks the same trailer inside
// inflate). The compressed body is given as input in 16 KiB pieces to both,
// as a connection delivers it. At the end the program prints both rates and
// the decoder's time over zlib's (goal: at most 1.2).
//
// It needs no environment: no engine is started.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_rates.h"
#include "network/http/wire/nwContentDecoder.h"

namespace {

constexpr size_t kBodySize = 4u << 20;
constexpr int32_t kOutPiece = 32768;
constexpr size_t kInPiece = 16384;

const std::vector<uint8_t>& Plain() {
  static const std::vector<uint8_t> text = [] {
    static const char* const kWords[] = {"the ",    "network ", "response ", "body ",  "<div class=\"item\">",
                                         "</div>\n", "cache ",  "header ",   "table ", "<a href=\"/page/",
                                         "\">",      "</a> ",   "of ",       "and ",   "a "};
    std::vector<uint8_t> out;
    out.reserve(kBodySize + 64);
    uint32_t x = 12345;
    while (out.size() < kBodySize) {
      x = x * 1103515245u + 12345u;
      const char* w = kWords[(x >> 16) % (sizeof kWords / sizeof kWords[0])];
      out.insert(out.end(), w, w + std::strlen(w));
      if (((x >> 8) & 7) == 0) {
        std::string n = std::to_string(x % 1000000);
        out.insert(out.end(), n.begin(), n.end());
      }
    }
    out.resize(kBodySize);
    return out;
  }();
  return text;
}

const std::vector<uint8_t>& Gzip() {
  static const std::vector<uint8_t> body = [] {
    const std::vector<uint8_t>& in = Plain();
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }();
  return body;
}

void BM_ContentDecoderGzip(benchmark::State& state) {
  const std::vector<uint8_t>& body = Gzip();
  std::vector<uint8_t> out(kOutPiece);
  int64_t bad = 0;
  for (auto _ : state) {
    nwContentDecoder* d = nullptr;
    nwContentDecoder::Create(&d, body.data(), int32_t(body.size()));
    size_t produced = 0;
    uint8_t sum = 0;
    bool ok = d != nullptr;
    for (size_t at = 0; ok && at < body.size(); at += kInPiece) {
      size_t n = std::min(kInPiece, body.size() - at);
      ok = fw_Succeeded(d->SetInput(body.data() + at, int32_t(n)));
      for (;;) {
        int32_t length = kOutPiece;
        if (!ok || !fw_Succeeded(d->Decode(out.data(), &length))) {
          ok = false;
          break;
        }
        if (length == 0) break;
        produced += size_t(length);
        sum ^= out[size_t(length) - 1];
      }
    }
    if (!ok || produced != kBodySize || !d->Finished()) ++bad;
    benchmark::DoNotOptimize(sum);
    delete d;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(kBodySize));
  state.counters["wrong"] = double(bad);
}
BENCHMARK(BM_ContentDecoderGzip)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateGzip(benchmark::State& state) {
  const std::vector<uint8_t>& body = Gzip();
  std::vector<uint8_t> out(kOutPiece);
  int64_t bad = 0;
  for (auto _ : state) {
    z_stream z{};
    int r = inflateInit2(&z, 31);
    size_t produced = 0;
    uint8_t sum = 0;
    for (size_t at = 0; r == Z_OK && at < body.size(); at += kInPiece) {
      z.next_in = const_cast<Bytef*>(body.data() + at);
      z.avail_in = uInt(std::min(kInPiece, body.size() - at));
      do {
        z.next_out = out.data();
        z.avail_out = kOutPiece;
        r = inflate(&z, Z_NO_FLUSH);
        size_t n = size_t(kOutPiece) - z.avail_out;
        produced += n;
        if (n) sum ^= out[n - 1];
      } while (r == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
      if (r == Z_BUF_ERROR) r = Z_OK;
    }
    if (r != Z_STREAM_END || produced != kBodySize) ++bad;
    benchmark::DoNotOptimize(sum);
    inflateEnd(&z);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(kBodySize));
  state.counters["wrong"] = double(bad);
}
BENCHMARK(BM_ZlibInflateGzip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("body: %zu bytes decoded, %zu bytes gzip\n", Plain().size(), Gzip().size());
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double a = 0, b = 0;
  if (reporter.Rates("BM_ContentDecoderGzip", "BM_ZlibInflateGzip", &a, &b)) {
    const double mb = double(kBodySize) / 1e6;
    std::printf("nwContentDecoder: %.1f MB/s, zlib inflate: %.1f MB/s, time ours/zlib = %.2fx (goal: at most 1.2x)\n",
                a * mb, b * mb, b / a);
  }
  benchmark::Shutdown();
  return 0;
}
