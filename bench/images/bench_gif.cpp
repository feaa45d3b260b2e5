// GIF decode rates: a 100-frame 320x240 animation (256 colours, a moving
// pattern with some noise, written at start by giflib's encoder) decoded
// whole by the GIF decoder (Decode, which also counts the frames, then
// DecodeNextFrame for frames 1-99, into ARGB8888 frame bitmaps) beside
// giflib (DGifSlurp, then every frame's indices through its colour map
// into ARGB words) in the same run, in Mpix/s of frame pixels, with the
// ratio. Before timing, every frame of both is compared pixel for pixel.
// Runs in a started engine, whose heap serves the decoder.
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_rates.h"
#include "bench/images/bench_decode.h"
#include "graphics/images/gxGifDecoder.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/common/net/engine.h"

namespace {

// The three constants describe the animation MakeGif writes, and both timers, the pixel check and
// the item counts use them, so one pass counts 320 * 240 * 100 = 7,680,000 pixels.
constexpr int kW = 320, kH = 240, kFrames = 100;
// Filled once in main before anything reads it. Streams and cursors point into its bytes, so it
// must not be resized while one is in use.
std::vector<uint8_t> g_gif;

// Read position over a vector that it borrows. Each giflib read needs a new one starting at 0.
struct Cursor {
  const std::vector<uint8_t>* data;
  size_t at;
};

// giflib's output callback, with the target vector in UserData. Returning `n` reports that the
// whole block was written.
int WriteToVector(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// giflib's input callback. Near the end it hands over just what is left and returns that smaller
// count: with 10 bytes left and 255 asked for, it copies 10 and returns 10.
int ReadFromVector(GifFileType* gif, GifByteType* into, int n) {
  auto* c = static_cast<Cursor*>(gif->UserData);
  const size_t left = c->data->size() - c->at;
  const size_t take = std::min(left, static_cast<size_t>(n));
  std::memcpy(into, c->data->data() + c->at, take);
  c->at += take;
  return static_cast<int>(take);
}

// Encodes the frames in order through WriteToVector. A failed step clears `ok`, which ends both
// loops but still reaches the cleanup, and the result is then an empty vector, which main takes as
// failure.
std::vector<uint8_t> MakeGif() {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (!gif) return {};
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) {
    // Red equals the index, so no two palette entries share a colour and a wrong index shows up in
    // SamePixels. Index 100 gives red 100, green 700 & 0xff = 188 and blue 155.
    colours[i].Red = static_cast<GifByteType>(i);
    colours[i].Green = static_cast<GifByteType>((i * 7) & 0xff);
    colours[i].Blue = static_cast<GifByteType>(255 - i);
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  EGifSetGifVersion(gif, true);
  bool ok = map && EGifPutScreenDesc(gif, kW, kH, 8, 0, map) == GIF_OK;
  // A fixed seed gives the same noise, and so the same pixels, on each run.
  std::mt19937 rng(7);
  std::vector<GifPixelType> line(kW);
  for (int f = 0; f < kFrames && ok; ++f) {
    // No local colour map is passed, so the frames use the global one from the screen descriptor.
    // Each covers the full screen at 0,0, which lets both sides treat a frame as kW * kH pixels.
    ok = EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr) == GIF_OK;
    for (int y = 0; y < kH && ok; ++y) {
      for (int x = 0; x < kW; ++x) {
        // About one pixel in sixteen gets noise of 0 to 7. The rest follow the pattern exactly.
        const uint32_t n = (rng() & 15) == 0 ? rng() & 7 : 0;
        // The pattern shifts by two pixels across and one up per frame. The mask keeps the index
        // inside the palette: x 319, y 239, frame 99 and noise 7 give 64 + 21 * 9 + 7 = 260, which
        // wraps to 4.
        line[x] = static_cast<GifPixelType>((((x + 2 * f) >> 3) + ((y + f) >> 4) * 9 + n) & 0xff);
      }
      ok = EGifPutLine(gif, line.data(), kW) == GIF_OK;
    }
  }
  // Closing writes the GIF trailer through the callback, so `out` is complete after this call and
  // not before.
  EGifCloseFile(gif, &error);
  // The screen descriptor took its own copy of the map, so this one is still ours to free.
  GifFreeMapObject(map);
  return ok ? out : std::vector<uint8_t>{};
}

// Times the engine's decoder. Decode returns frame 0 and the frame count, and DecodeNextFrame
// supplies the others, each as a bitmap deleted here.
void Ours(benchmark::State& state) {
  gxGifDecoder decoder;
  mwMemoryStream* stream = StreamOver(g_gif);
  for (auto _ : state) {
    int32_t frames = 0;
    gxBitmap* b = decoder.Decode(stream, GX_PIXEL_ARGB8888, stream->Size(), &frames);
    if (!b || frames != kFrames) {
      state.SkipWithError("decode failed");
      // Also reached with a bitmap in hand when the frame count is wrong. Deleting null does
      // nothing.
      delete b;
      break;
    }
    benchmark::DoNotOptimize(b->Pixels());
    delete b;
    for (int k = 1; k < frames; ++k) {
      gxBitmap* next = decoder.DecodeNextFrame(0);
      if (!next) {
        state.SkipWithError("a frame failed");
        break;
      }
      benchmark::DoNotOptimize(next->Pixels());
      delete next;
    }
    decoder.Reset();
  }
  stream->Release();
  // The cast comes before the multiplications, so they run in 64 bits.
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH * kFrames);
}

void Giflib(benchmark::State& state) {
  std::vector<uint32_t> argb(static_cast<size_t>(kW) * kH);
  for (auto _ : state) {
    // Rewinds the input for this pass, since the previous one read it to the end.
    Cursor cursor{&g_gif, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, ReadFromVector, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != kFrames) {
      state.SkipWithError("giflib could not read");
      if (gif) DGifCloseFile(gif, &error);
      break;
    }
    // DGifSlurp leaves palette indices, while our decoder delivers ARGB words. This loop adds the
    // missing conversion inside the timed part so both sides do the same work.
    for (int k = 0; k < gif->ImageCount; ++k) {
      const SavedImage& image = gif->SavedImages[k];
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      // Indices past the end of a short colour map read as 0. A raster byte cannot exceed 255, so
      // the lookup stays inside the table.
      uint32_t lut[256] = {};
      // Entry 1 of the palette, with red 1, green 7 and blue 254, becomes 0xff0107fe.
      for (int i = 0; i < map->ColorCount && i < 256; ++i)
        lut[i] = 0xff000000u | uint32_t(map->Colors[i].Red) << 16 | uint32_t(map->Colors[i].Green) << 8 |
                 map->Colors[i].Blue;
      const size_t n = static_cast<size_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
      for (size_t i = 0; i < n; ++i) argb[i] = lut[image.RasterBits[i]];
      benchmark::DoNotOptimize(argb.data());
    }
    DGifCloseFile(gif, &error);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH * kFrames);
}

// The work both sides claim: every frame of ours holds, pixel for pixel, the
// ARGB words giflib's indices give through the colour map.
bool SamePixels() {
  Cursor cursor{&g_gif, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, ReadFromVector, &error);
  if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != kFrames) {
    if (gif) DGifCloseFile(gif, &error);
    return false;
  }
  gxGifDecoder decoder;
  mwMemoryStream* stream = StreamOver(g_gif);
  int32_t frames = 0;
  gxBitmap* b = decoder.Decode(stream, GX_PIXEL_ARGB8888, stream->Size(), &frames);
  bool same = b != nullptr && frames == kFrames;
  // `same` guards both loops, so the first difference ends the comparison and the code below still
  // releases everything.
  for (int k = 0; same && k < kFrames; ++k) {
    // Frame 0 came from Decode above, so the first pass keeps that bitmap.
    if (k > 0) b = decoder.DecodeNextFrame(0);
    const SavedImage& image = gif->SavedImages[k];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    same = b != nullptr && b->Width() == kW && b->Height() == kH && map != nullptr;
    for (int i = 0; same && i < kW * kH; ++i) {
      const GifColorType& c = map->Colors[image.RasterBits[i]];
      const uint32_t want = 0xff000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
      uint32_t got;
      // Reads pixel `i` at byte 4 * i, taking the rows as packed with no padding. Copying the
      // bytes avoids an unaligned or wrongly typed read.
      std::memcpy(&got, b->Pixels() + 4 * size_t(i), 4);
      same = got == want;
    }
    delete b;
    b = nullptr;
  }
  // The loop sets `b` to null after each pass, so this frees a bitmap just when the loop never
  // ran, as when Decode reports the wrong number of frames.
  delete b;
  decoder.Reset();
  stream->Release();
  DGifCloseFile(gif, &error);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come up before the first decode, which SamePixels makes, because the decoder allocates
  // from the engine's heap.
  auto engine = std::make_unique<engine::Engine>();
  if (!engine->started()) {
    std::fprintf(stderr, "bench_gif: the engine did not start\n");
    return 1;
  }
  g_gif = MakeGif();
  if (g_gif.empty()) {
    std::fprintf(stderr, "bench_gif: the animation could not be made\n");
    return 1;
  }
  if (!SamePixels()) {
    std::fprintf(stderr, "bench_gif: the decoder's frames differ from giflib's\n");
    return 1;
  }
  // The names registered here must match those in `pair` below, which is how the two rates are
  // found for the ratio.
  benchmark::RegisterBenchmark("BM_GifDecode100Frames", Ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Giflib100Frames", Giflib)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so whatever is left is an unknown
  // argument and ends the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const DecodePair pair = {"GIF 100 x 320x240", "BM_GifDecode100Frames", "BM_Giflib100Frames"};
  std::printf("\n");
  PrintDecodeRatios(reporter, &pair, 1, "giflib", 1.5);
  std::fflush(stdout);
  benchmark::Shutdown();
  // The engine goes last, after the benchmarks and the report are finished.
  engine.reset();
  return 0;
}
