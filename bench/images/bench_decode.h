// What the image decoder benchmarks share: a memory stream over a file made
// at start, and the loop that decodes it whole on every iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwMemoryStream.h"

// A memory stream over `file`, held once: the caller releases it.
inline mwMemoryStream* StreamOver(const std::vector<uint8_t>& file) {
  mwMemoryStream* stream = mw_NewMemoryStream();
  stream->AddRef();
  stream->Attach(file.data(), static_cast<int32_t>(file.size()));
  return stream;
}

// Decodes `file` into a bitmap of `format` with one `Decoder` on every
// iteration (reset after each image), `pixels` items an image.
template <class Decoder>
void DecodeWhole(benchmark::State& state, const std::vector<uint8_t>& file, int32_t format, int64_t pixels) {
  Decoder decoder;
  mwMemoryStream* stream = StreamOver(file);
  for (auto _ : state) {
    int32_t frames = 0;
    gxBitmap* b = decoder.Decode(stream, format, stream->Size(), &frames);
    if (!b) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(b->Pixels());
    delete b;
    decoder.Reset();
  }
  stream->Release();
  state.SetItemsProcessed(state.iterations() * pixels);
}
