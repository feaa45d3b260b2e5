// The glyph store's hot paths beside FreeType called directly, in the same
// run, at 16 px in NanumGothic with load flags 0x10028:
// - cold: the 11172 Hangul syllables in turn, more than the caches hold, so
//   every glyph misses, is loaded and rendered through FreeType and stored
//   in the outline and bitmap caches (goal: within 1.1x of FreeType);
// - warm: 512 syllables that the bitmap cache holds (goal: at least 10x
//   FreeType's rate).
// FreeType direct: FT_Get_Char_Index, FT_Load_Glyph, the control box
// rounded outward, FT_Outline_Get_Bitmap into an 8-bit buffer.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rates.h"
#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxFontManager.h"
#include "graphics/fonts/gxGlyphStore.h"
#include "tests/net/engine.h"
#include "tests/testhost/testhost.h"

namespace {

constexpr unsigned kPixels = 16;
constexpr uint32_t kFirst = 0xAC00, kCount = 11172, kWarm = 512;
constexpr const char* kNanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

gxGlyphStore* g_store = nullptr;

void StoreCold(benchmark::State& state) {
  uint32_t i = 0;
  for (auto _ : state) {
    const gxGlyphBitmap* b = g_store->GetGlyphBitmap(kFirst + i);
    benchmark::DoNotOptimize(b);
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void StoreWarm(benchmark::State& state) {
  for (uint32_t i = 0; i < kWarm; ++i) g_store->GetGlyphBitmap(kFirst + i);
  uint32_t i = 0;
  for (auto _ : state) {
    const gxGlyphBitmap* b = g_store->GetGlyphBitmap(kFirst + i);
    benchmark::DoNotOptimize(b);
    i = (i + 1) % kWarm;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

struct Direct {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(40000);
  Direct() {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, kNanum, 0, &face);
    if (face) FT_Set_Char_Size(face, kPixels * 64, kPixels * 64, 72, 72);
  }
  ~Direct() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  void Glyph(uint32_t c) {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (FT_Load_Glyph(face, index, 0x10028) != 0) return;
    FT_Outline* o = &face->glyph->outline;
    FT_BBox b;
    FT_Outline_Get_CBox(o, &b);
    const FT_Pos x0 = b.xMin & ~63L, y0 = b.yMin & ~63L, x1 = (b.xMax + 63) & ~63L, y1 = (b.yMax + 63) & ~63L;
    const unsigned width = unsigned((x1 - x0) / 64), rows = unsigned((y1 - y0) / 64), pitch = (width + 7) & ~7u;
    std::memset(buffer.data(), 0, size_t(pitch + 1) * (rows + 1));
    FT_Outline_Translate(o, -x0, -y0);
    FT_Bitmap t;
    std::memset(&t, 0, sizeof t);
    t.rows = rows;
    t.width = width;
    t.pitch = int(pitch);
    t.buffer = buffer.data();
    t.num_grays = 256;
    t.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(lib, o, &t);
    benchmark::DoNotOptimize(face->glyph->advance.x);
  }
};

void FreeTypeDirect(benchmark::State& state) {
  Direct d;
  if (!d.face) {
    state.SkipWithError("no NanumGothic");
    return;
  }
  uint32_t i = 0;
  for (auto _ : state) {
    d.Glyph(kFirst + i);
    benchmark::ClobberMemory();
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  corvane::testhost::DeviceRoot root;
  if (!root.Layout()) {
    std::fprintf(stderr, "bench_fonts: the device root could not be laid out\n");
    return 1;
  }
  auto engine = std::make_unique<engine::Engine>(root.path());
  gxFontManager* manager = engine->started() ? gx_GetFontManager() : nullptr;
  g_store = manager ? gx_GetGlyphStore() : nullptr;
  int32_t found = 0;
  gxFontFace* face = manager ? manager->FindFace("NanumGothic", 0, &found) : nullptr;
  if (!g_store || !face || !g_store->SelectSize(face, kPixels, 0, nullptr)) {
    std::fprintf(stderr, "bench_fonts: no glyph store over NanumGothic\n");
    return 1;
  }
  benchmark::RegisterBenchmark("BM_StoreCold", StoreCold);
  benchmark::RegisterBenchmark("BM_StoreWarm", StoreWarm);
  benchmark::RegisterBenchmark("BM_FreeTypeDirect", FreeTypeDirect);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double cold = reporter.rates["BM_StoreCold"], warm = reporter.rates["BM_StoreWarm"];
  const double direct = reporter.rates["BM_FreeTypeDirect"];
  if (direct > 0) {
    std::printf("\nglyphs at %u px: store cold %.0f/s, store warm %.0f/s, FreeType direct %.0f/s\n", kPixels, cold,
                warm, direct);
    std::printf("cold: FreeType/store time = %.2fx (goal: within 1.1x)\n", direct > 0 && cold > 0 ? direct / cold : 0);
    std::printf("warm: store/FreeType rate = %.1fx (goal: at least 10x)\n", warm / direct);
  }
  std::printf("glyph cache memory: %u bytes (%.2f MiB) of the 40 MiB engine heap\n", g_store->CacheMemoryBytes(),
              g_store->CacheMemoryBytes() / 1048576.0);
  std::fflush(stdout);
  engine.reset();
  benchmark::Shutdown();
  return 0;
}
