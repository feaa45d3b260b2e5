// JPEG decode rates: the JPEG decoder beside libjpeg-turbo called directly
// (the same library, rows into one buffer) on a 2048x1536 photograph-like
// file made at start: full size into an RGB888 and an RGB565 bitmap (beside
// the library's RGB and RGB565 output), and
// sampled by 4 (the library's 1/4 scale with the fast integer transform,
// then the dithered RGB565 sampler) beside the library's own 1/4 decode.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_rates.h"
#include "bench/images/bench_decode.h"
#include "graphics/images/gxJpegDecoder.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/common/net/engine.h"

namespace {

// Full size of the test image, 2048 * 1536 = 3,145,728 pixels. The sampled runs count these source
// pixels too.
constexpr int kW = 2048, kH = 1536;
std::vector<uint8_t> g_jpeg;

// Smooth gradients with some noise, quality 85, 4:2:0.
std::vector<uint8_t> MakeJpeg() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 3);
  std::mt19937 rng(3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kW + x) * 3];
      const uint32_t n = rng() & 15;
      // Red and green wrap when noise passes 255: 254 + 15 = 269 is stored as 13. Blue cannot
      // wrap, as x ^ y stays below 2048 and so gives at most 127 + 15 = 142.
      p[0] = static_cast<uint8_t>(x * 255 / kW + n);
      p[1] = static_cast<uint8_t>(y * 255 / kH + n);
      p[2] = static_cast<uint8_t>(((x ^ y) >> 4) + n);
    }
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The standard error manager ends the process on a fatal error, so the calls below have no
  // failure paths. It must be in place before the compressor is created.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // Starting from null and 0 makes jpeg_mem_dest allocate the buffer itself and grow it as needed.
  // It then belongs to this function, which frees it below.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Picks its settings from in_color_space, so that is set first. The defaults include 4:2:0
  // chroma and a quality of their own, which is why the quality call follows.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline, which drives the loop.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &pixels[static_cast<size_t>(c.next_scanline) * kW * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  // Flushes the last bytes and updates `out` and `size`, so the copy into `file` has to come after
  // it.
  jpeg_finish_compress(&c);
  std::vector<uint8_t> file(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return file;
}

// The RGB888 and RGB565 runs share this function and differ just in the bitmap format passed at
// registration.
void OursFull(benchmark::State& state, int32_t format) {
  DecodeWhole<gxJpegDecoder>(state, g_jpeg, format, int64_t(kW) * kH);
}

// Has its own loop because DecodeSampled returns success and hands the bitmap back through a
// pointer, which DecodeWhole does not handle.
void OursSampled(benchmark::State& state) {
  gxJpegDecoder decoder;
  mwMemoryStream* stream = StreamOver(g_jpeg);
  for (auto _ : state) {
    gxBitmap* b = nullptr;
    if (!decoder.DecodeSampled(stream, 2, 4, &b)) {
      state.SkipWithError("sampled decode failed");
      break;
    }
    benchmark::DoNotOptimize(b->Pixels());
    delete b;
  }
  stream->Release();
  // Counts source pixels, as Direct does at every scale, so the two quarter-size rates can be
  // compared.
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// libjpeg-turbo from memory: all rows into one buffer (RGB, or RGB565 with
// `denominator` 0), at 1/denominator.
void Direct(benchmark::State& state, unsigned denominator) {
  // 0 is a marker for RGB565 at full size. It becomes 1 right away, so libjpeg is never given a
  // zero denominator.
  const bool rgb565 = denominator == 0;
  if (rgb565) denominator = 1;
  // Sized for the largest case, full-size RGB at three bytes a pixel. RGB565 and quarter-size
  // output use just the front of it.
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 3);
  for (auto _ : state) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, g_jpeg.data(), g_jpeg.size());
    jpeg_read_header(&c, TRUE);
    // jpeg_read_header resets the decompression settings to defaults, so the scale, transform,
    // colour space and dithering are chosen after it and before jpeg_start_decompress.
    c.scale_num = 1;
    c.scale_denom = denominator;
    if (denominator > 1) c.dct_method = JDCT_IFAST;
    if (rgb565) {
      c.out_color_space = JCS_RGB565;
      // Plain RGB565 conversion, as the library would dither by default.
      c.dither_mode = JDITHER_NONE;
    }
    jpeg_start_decompress(&c);
    // output_width is final once decompression has started. A row takes 2048 * 3 = 6144 bytes in
    // RGB, 4096 in RGB565, and 512 * 3 = 1536 at quarter size.
    const size_t stride = static_cast<size_t>(c.output_width) * (rgb565 ? 2 : 3);
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = &out[c.output_scanline * stride];
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

}  // namespace

int main(int argc, char** argv) {
  auto engine = std::make_unique<engine::Engine>();
  if (!engine->started()) {
    std::fprintf(stderr, "bench_images_jpeg: the engine did not start\n");
    return 1;
  }
  // Made before the benchmarks are registered and left unchanged afterwards, since both sides read
  // it in place.
  g_jpeg = MakeJpeg();
  if (g_jpeg.empty()) {
    std::fprintf(stderr, "bench_images_jpeg: the test image could not be made\n");
    return 1;
  }
  benchmark::RegisterBenchmark("BM_JpegDecodeRgb888", OursFull, GX_PIXEL_RGB888)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_JpegDecodeRgb565", OursFull, GX_PIXEL_RGB565)->Unit(benchmark::kMillisecond);
  // The last argument is Direct's denominator: 1 for full RGB, 0 for RGB565 and 4 for the quarter
  // scale.
  benchmark::RegisterBenchmark("BM_LibjpegFull", Direct, 1u)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LibjpegFull565", Direct, 0u)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_JpegDecodeSampled4", OursSampled)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LibjpegQuarter", Direct, 4u)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Pairs each of our runs with the library run of the same output kind, so that a ratio compares
  // like with like.
  const DecodePair pairs[] = {{"JPEG 2048x1536 RGB888", "BM_JpegDecodeRgb888", "BM_LibjpegFull"},
                              {"JPEG 2048x1536 RGB565", "BM_JpegDecodeRgb565", "BM_LibjpegFull565"},
                              {"JPEG 2048x1536 by 4", "BM_JpegDecodeSampled4", "BM_LibjpegQuarter"}};
  std::printf("\n");
  PrintDecodeRatios(reporter, pairs, std::size(pairs), "libjpeg-turbo", 1.2);
  std::fflush(stdout);
  benchmark::Shutdown();
  engine.reset();
  return 0;
}
