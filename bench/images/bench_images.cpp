// PNG decode rates: the PNG decoder beside libpng's simplified API on the
// same 1920x1080 RGB and RGBA files, made at start (smooth gradients with
// some noise, so the files compress like photographs rather than noise).
// PNG encode rates: the PNG encoder on a 1920x1080 premultiplied ARGB
// bitmap of the same kind of content, beside libpng writing the same
// straight RGBA rows with the same settings (bKGD, pHYs, default
// compression and filters) into a memory buffer grown the same way.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_rates.h"
#include "bench/images/bench_decode.h"
#include "graphics/images/gxImageEncoder.h"
#include "graphics/images/gxPngDecoder.h"
#include "graphics/images/gxRowConverters.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/common/net/engine.h"

namespace {

// Size of the images for both decoding and encoding. One image is 1920 * 1080 = 2,073,600 pixels,
// the item count behind the rates.
constexpr int kW = 1920, kH = 1080;
// Filled in main before the benchmarks run, which receive their addresses, so both must keep their
// contents until the run ends.
std::vector<uint8_t> g_rgb, g_rgba;

// Paints the pixels in memory and compresses them with libpng's simplified writer. Returns an
// empty vector when libpng fails.
std::vector<uint8_t> MakePng(bool alpha) {
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * channels);
  // Fixed seeds make the files repeatable, and the RGB and RGBA images get different noise.
  std::mt19937 rng(alpha ? 2 : 1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kW + x) * channels];
      const uint32_t n = rng() & 7;
      // The cast wraps sums above 255: at x 1919 the gradient is 254, and noise of 7 makes 261,
      // stored as 5.
      p[0] = static_cast<uint8_t>(x * 255 / kW + n);
      p[1] = static_cast<uint8_t>(y * 255 / kH + n);
      p[2] = static_cast<uint8_t>(((x + y) >> 3) + n);
      // A checkerboard of 64-pixel squares, alternately opaque and of varying alpha, so the file
      // holds both cases. At x 10, y 5 the square is a varying one and alpha is 75.
      if (alpha) p[3] = static_cast<uint8_t>(((x / 64 + y / 64) & 1) ? 255 : (x * 7 + y) & 0xff);
    }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = kW;
  image.height = kH;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer libpng just reports the size needed. The second call writes the file and
  // sets `size` to the bytes used, to which `out` is then cut. A row stride of 0 means packed
  // rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// Takes a pointer so that registering the benchmark stores an address and not a copy of the file.
void Ours(benchmark::State& state, const std::vector<uint8_t>* file) {
  DecodeWhole<gxPngDecoder>(state, *file, GX_PIXEL_ARGB8888, int64_t(kW) * kH);
}

// The yardstick for both files. The output buffer is allocated once, outside the timed loop.
void Libpng(benchmark::State& state, const std::vector<uint8_t>* file) {
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file->data(), file->size())) {
      state.SkipWithError("libpng could not read");
      break;
    }
    // Set between begin and finish, because begin fills in the file's own format. Asking for RGBA
    // makes libpng expand RGB files to four bytes a pixel with opaque alpha, matching the 32-bit
    // output of our side.
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
      state.SkipWithError("libpng could not finish");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// The encode input: premultiplied ARGB words, and the straight RGBA rows
// they stand for (what libpng is given).
std::vector<uint32_t> g_argb;
// Four bytes a pixel with rows packed, so row y starts at y * 7680.
std::vector<uint8_t> g_straight;

// Builds both encoder inputs from one set of pixels, so the two encoders compress the same
// picture. Must run before the encode benchmarks, which read these vectors.
void MakeEncodeInput() {
  g_argb.resize(static_cast<size_t>(kW) * kH);
  std::mt19937 rng(3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t n = rng() & 7;
      const uint32_t a = ((x / 64 + y / 64) & 1) ? 255 : (x * 7 + y) & 0xff;
      // Each channel is masked before it is shifted into the word. Without the mask a red of 254 +
      // 7 = 261 would spill into the lowest alpha bit.
      const uint32_t c = a << 24 | ((x * 255 / kW + n) & 0xff) << 16 | ((y * 255 / kH + n) & 0xff) << 8 |
                         ((((x + y) >> 3) + n) & 0xff);
      g_argb[static_cast<size_t>(y) * kW + x] = gx_PremultiplyArgb(c);
    }
  g_straight.resize(g_argb.size() * 4);
  // The straight rows are derived from the premultiplied words and not from `c`, since
  // premultiplying rounds and loses detail at low alpha. The image is converted as one long row of
  // 2,073,600 pixels, which fits an int32_t.
  gx_UnpremultiplyRow(g_argb.data(), g_straight.data(), static_cast<int32_t>(g_argb.size()), true);
}

// Times gx_EncodeImage into a memory stream. The bitmap is filled once before the loop, so copying
// the pixels is not measured.
void OursEncode(benchmark::State& state) {
  gxBitmap bitmap(GX_PIXEL_ARGB8888);
  if (bitmap.Allocate(kW, kH, GX_PIXEL_ARGB8888, GX_ALLOC_UNLIMITED) != GX_OK) {
    state.SkipWithError("no bitmap");
    return;
  }
  // Copies the image as one block, which takes the bitmap's rows as packed at kW * 4 bytes.
  std::memcpy(bitmap.Pixels(), g_argb.data(), g_argb.size() * 4);
  mwMemoryStream* stream = mw_NewMemoryStream();
  stream->AddRef();
  size_t bytes = 0;
  for (auto _ : state) {
    if (gx_EncodeImage(&bitmap, GX_ENCODE_PNG, 0, stream) != FW_OK) {
      state.SkipWithError("encode failed");
      break;
    }
    // Read before the stream is freed for the next image. The counter below then shows the file
    // size of the last encode, to set beside libpng's.
    bytes = static_cast<size_t>(stream->Size());
    stream->Free();
  }
  stream->Release();
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// Buffer that libpng's output grows in. LibpngEncode allocates `data` and frees it, and
// WriteToMemory may move it in between.
struct MemoryOut {
  uint8_t* data = nullptr;
  size_t used = 0, capacity = 0;
};

// libpng's write callback, with the MemoryOut as its io pointer.
void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
  MemoryOut* out = static_cast<MemoryOut*>(png_get_io_ptr(png));
  if (out->used + length > out->capacity) {
    // Grows to the bytes used plus twice the new block: with 500 used of 512, a block of 100
    // raises the capacity to 700. realloc keeps the bytes already written.
    out->capacity = out->used + 2 * length;
    out->data = static_cast<uint8_t*>(std::realloc(out->data, out->capacity));
  }
  std::memcpy(out->data + out->used, data, length);
  out->used += length;
}

// One libpng write of the straight rows into `out`; false when libpng
// gave up. Nothing here is changed between setjmp and a longjmp.
bool LibpngWriteOnce(MemoryOut* out) {
  // With no error handlers given, libpng's default one jumps back to the setjmp below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Reached a second time, with a nonzero result, when a later libpng call fails. Both structs are
  // then destroyed here, while the output buffer stays with the caller.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, WriteToMemory, nullptr);
  png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color_16 white = {};
  white.red = white.green = white.blue = 255;
  // bKGD and pHYs must stand ahead of the image data in a PNG, so they are set before
  // png_write_info writes the header chunks.
  png_set_bKGD(png, info, &white);
  png_set_pHYs(png, info, 72, 72, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < kH; ++y) png_write_row(png, &g_straight[static_cast<size_t>(y) * kW * 4]);
  // Finishes the compressed stream and writes the end chunk. Before this the output is not a
  // complete file.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Starts each pass with a fresh 512-byte buffer, so the cost of growing it is timed along with the
// compression.
void LibpngEncode(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    MemoryOut out;
    out.capacity = 512;
    out.data = static_cast<uint8_t*>(std::malloc(out.capacity));
    const bool ok = LibpngWriteOnce(&out);
    bytes = out.used;
    // Freed before `ok` is tested, so a failed write does not leak the buffer.
    std::free(out.data);
    if (!ok) {
      state.SkipWithError("libpng could not write");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

}  // namespace

int main(int argc, char** argv) {
  auto engine = std::make_unique<engine::Engine>();
  if (!engine->started()) {
    std::fprintf(stderr, "bench_images: the engine did not start\n");
    return 1;
  }
  g_rgb = MakePng(false);
  g_rgba = MakePng(true);
  // Stops here when either file is missing, so the decoders are not timed on empty input.
  if (g_rgb.empty() || g_rgba.empty()) {
    std::fprintf(stderr, "bench_images: the test images could not be made\n");
    return 1;
  }
  MakeEncodeInput();
  benchmark::RegisterBenchmark("BM_PngEncodeRgba", OursEncode)->Unit(benchmark::kMillisecond);
  // Encoding has one case, RGBA, while decoding is measured for both files, each with its libpng
  // partner.
  benchmark::RegisterBenchmark("BM_LibpngEncodeRgba", LibpngEncode)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PngDecodeRgb", Ours, &g_rgb)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LibpngSimplifiedRgb", Libpng, &g_rgb)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PngDecodeRgba", Ours, &g_rgba)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LibpngSimplifiedRgba", Libpng, &g_rgba)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each row names a label, our benchmark and the yardstick. The names must equal the registered
  // ones, so rename both together.
  const DecodePair pairs[] = {{"PNG 1920x1080 RGB", "BM_PngDecodeRgb", "BM_LibpngSimplifiedRgb"},
                              {"PNG 1920x1080 RGBA", "BM_PngDecodeRgba", "BM_LibpngSimplifiedRgba"},
                              {"PNG encode RGBA", "BM_PngEncodeRgba", "BM_LibpngEncodeRgba"}};
  std::printf("\n");
  PrintDecodeRatios(reporter, pairs, std::size(pairs), "libpng", 1.2);
  std::fflush(stdout);
  benchmark::Shutdown();
  engine.reset();
  return 0;
}
