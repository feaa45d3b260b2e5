// The glyph store's hot paths beside FreeType called directly, in the same
// run, at 16 px in NanumGothic with load flags 0x10028:
// - cold: the 11172 Hangul syllables in turn, more than the caches hold, so
//   every glyph misses, is loaded and rendered through FreeType and stored
//   in the outline and bitmap caches (goal: within 1.1x of FreeType);
// - warm: 512 syllables that the bitmap cache holds, beside FreeType's own
//   cache (FTC_CMapCache and FTC_SBitCache, the same glyphs at the same
//   size and load flags) holding them too, checked to load no glyph while
//   timed.
// FreeType direct, the cold yardstick: FT_Get_Char_Index, FT_Load_Glyph,
// the control box rounded outward, FT_Outline_Get_Bitmap into an 8-bit
// buffer.
// And text drawing: a 1,000-character paragraph (Latin with some Hangul) in
// 20 lines into a 480x800 RGB565 bitmap at 16 px, beside cairo show_text
// of the same lines with the same FreeType face (load flags 0x10028, grey
// anti-aliasing, slight hinting) on a CAIRO_FORMAT_RGB16_565 surface:
// - warm: the glyph cache of the paint (and cairo's scaled font) kept
//   between passes (goal: within 1.5x of cairo);
// - cold: every pass starts with new glyph caches (the descriptor's cache
//   made again; cairo's font face made again from a new FreeType face); the
//   glyph store's own caches stay as they are.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <cairo-ft.h>
#include <cairo.h>

#include "bench/bench_ft_cache.h"
#include "bench/bench_rates.h"
#include "graphics/raster/draw/gxDraw.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxFontManager.h"
#include "graphics/fonts/gxGlyphStore.h"
#include "tests/common/net/engine.h"
#include "tests/common/testhost/testhost.h"

namespace {

// The size used by every glyph benchmark: the store through SelectSize, Direct through
// FT_Set_Char_Size and FreeType's cache through its constructor. The rates compare only while all
// three agree.
constexpr unsigned kPixels = 16;
// The syllables run without gaps from U+AC00 to U+D7A3 (0xAC00 + 11171), so adding an index to
// kFirst reaches each one; the warm set is the first 512, up to U+ADFF.
constexpr uint32_t kFirst = 0xAC00, kCount = 11172, kWarm = 512;
constexpr const char* kNanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

// Set by main before any benchmark is registered and used only while the engine is up; nothing
// here releases it.
gxGlyphStore* g_store = nullptr;

void StoreCold(benchmark::State& state) {
  uint32_t i = 0;
  for (auto _ : state) {
    const gxGlyphBitmap* b = g_store->GetGlyphBitmap(kFirst + i);
    benchmark::DoNotOptimize(b);
    // Wrapping at kCount means a syllable comes round again only after the 11171 others, which is
    // what pushes it out of the caches in between.
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void StoreWarm(benchmark::State& state) {
  // Fills the bitmap cache before the timed loop starts. The loop must stay within these same
  // kWarm syllables, or it would time misses too.
  for (uint32_t i = 0; i < kWarm; ++i) g_store->GetGlyphBitmap(kFirst + i);
  uint32_t i = 0;
  for (auto _ : state) {
    const gxGlyphBitmap* b = g_store->GetGlyphBitmap(kFirst + i);
    benchmark::DoNotOptimize(b);
    i = (i + 1) % kWarm;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// Owns a FreeType library and face apart from the engine's, so that its glyphs pass through none
// of the store's caches. The face must go before the library, which frees whatever faces it still
// holds.
struct Direct {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // One buffer reused for every glyph, so no allocation is timed. Glyph does not check its size:
  // it must hold (pitch + 1) * (rows + 1) bytes, which for a 16x16 glyph is 289.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(40000);
  Direct() {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, kNanum, 0, &face);
    // Sizes are in 1/64 point; at 72 dpi a point is a pixel, so 16 * 64 = 1024 gives 16 pixels per
    // em.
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
    // Outline units are 1/64 pixel. Minima round down and maxima up to whole pixels, negative
    // values included: xMin 70 becomes 64 and xMax 900 becomes 960, so the width is 896 / 64 = 14
    // pixels and the pitch, rounded up to a multiple of 8, is 16.
    const FT_Pos x0 = b.xMin & ~63L, y0 = b.yMin & ~63L, x1 = (b.xMax + 63) & ~63L, y1 = (b.yMax + 63) & ~63L;
    const unsigned width = unsigned((x1 - x0) / 64), rows = unsigned((y1 - y0) / 64), pitch = (width + 7) & ~7u;
    // FreeType draws into the bitmap without clearing it first, so pixels of the glyph before
    // would show through.
    std::memset(buffer.data(), 0, size_t(pitch + 1) * (rows + 1));
    // The bitmap covers the area from the origin up, so the box's lower left corner is moved
    // there. This changes the outline in the face's glyph slot, which the next FT_Load_Glyph
    // replaces.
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
    // Makes the compiler treat the rendered pixels as read, so that it cannot drop the writes to
    // the buffer.
    benchmark::ClobberMemory();
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void FreeTypeCacheWarm(benchmark::State& state) {
  FreeTypeCache c(kNanum, kPixels, 0x10028);
  if (!c.ok()) {
    state.SkipWithError("FreeType's cache did not start");
    return;
  }
  // Both caches hold the warm set, and each glyph has the same size in both.
  for (uint32_t i = 0; i < kWarm; ++i) {
    FTC_SBit sbit = c.Glyph(kFirst + i);
    const gxGlyphBitmap* ours = g_store->GetGlyphBitmap(kFirst + i);
    // The cache may reuse an entry on a later lookup, so each one is compared at once, before the
    // next call to Glyph. Equal sizes show that both sides hand out comparable bitmaps.
    if (!sbit || !sbit->buffer || !ours || ours->width != sbit->width || ours->rows != sbit->height) {
      state.SkipWithError("FreeType's cache gave no bitmap, or one of another size than the glyph store's");
      return;
    }
  }
  // Taken after the fill, so the loads that warmed the cache are not counted; any rise by the end
  // of the loop means that a timed lookup missed.
  const uint64_t reads = c.Reads();
  uint32_t i = 0;
  for (auto _ : state) {
    FTC_SBit b = c.Glyph(kFirst + i);
    benchmark::DoNotOptimize(b);
    i = (i + 1) % kWarm;
  }
  if (c.Reads() != reads) state.SkipWithError("FreeType's cache loaded glyphs in timed lookups: not warm");
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// ------------------------------------------------------------ paragraph

constexpr int kWidth = 480, kHeight = 800, kLines = 20, kLineChars = 50;
constexpr unsigned kTextPixels = 16;

// The same 1000 characters in two encodings: UTF-16 for gxDraw and UTF-8 for cairo_show_text, line
// by line, so both sides draw the same text.
struct Paragraph {
  std::vector<std::u16string> lines;
  std::vector<std::string> utf8;
  Paragraph() {
    // The 14 in the loop below is this array's length; change them together. Every character here
    // is a single UTF-16 unit, so a line can be cut at any index without splitting one.
    const std::u16string words[] = {u"The ", u"quick ", u"brown ", u"fox ", u"jumps ", u"over ", u"the ",
                                    u"lazy ", u"dog, ", u"\uD55C\uAE00 ", u"and ", u"writes ", u"42 ", u"lines. "};
    std::u16string all;
    for (size_t i = 0; all.size() < size_t(kLines * kLineChars); ++i) all += words[i % 14];
    all.resize(size_t(kLines * kLineChars));
    for (int l = 0; l < kLines; ++l) lines.push_back(all.substr(size_t(l * kLineChars), kLineChars));
    for (const auto& line : lines) {
      std::string u;
      for (char16_t c : line) {
        if (c < 0x80) {
          u += char(c);
        } else {
          // Everything from 0x80 up is written as three bytes, which is right only for U+0800 to
          // U+FFFF outside the surrogates; new words must keep to ASCII or that range. U+D55C
          // gives ED 95 9C.
          u += char(0xe0 | (c >> 12));
          u += char(0x80 | ((c >> 6) & 0x3f));
          u += char(0x80 | (c & 0x3f));
        }
      }
      utf8.push_back(u);
    }
  }
};

// A white RGB565 bitmap with the drawing state around it. The bitmap points into pixels, and draw
// points at the other members, so an object must not be copied or moved once it is built.
struct Target {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t(kWidth) * kHeight, 0xffff);
  gxRasterBitmap bitmap;
  gxRasterRegion clip;
  gxMatrix matrix;
  gxDraw draw;
  Target() {
    bitmap.SetConfig(GX_CONFIG_RGB565, kWidth, kHeight, kWidth * 2);
    bitmap.SetPixels(pixels.data());
    clip.SetRectLTRB(0, 0, kWidth, kHeight);
    draw.target = &bitmap;
    draw.matrix = &matrix;
    draw.clip = &clip;
  }
};

// Created in main, which registers the text benchmarks only if it is not null and drops its
// reference before the engine stops.
gxTypeface* g_typeface = nullptr;

gxPaint TextPaint() {
  gxPaint paint;
  paint.SetTypeface(g_typeface);
  // Text size is 16.16 fixed point, as are the positions passed to DrawText.
  paint.textSize = kTextPixels << 16;
  paint.SetFlags(GX_PAINT_ANTI_ALIAS);
  paint.SetTextEncoding(GX_TEXT_UTF16);
  return paint;
}

// The length goes to DrawText in bytes, 100 for a line of 50 UTF-16 units. Baselines run from 24
// to 24 + 19 * 38 = 746, inside the 800 rows; CairoText::Draw uses the same positions and must be
// changed with this.
void DrawParagraph(Target& t, const Paragraph& p, gxPaint& paint) {
  for (int l = 0; l < kLines; ++l)
    t.draw.DrawText(p.lines[size_t(l)].data(), p.lines[size_t(l)].size() * 2, 4 << 16, (24 + l * 38) << 16, paint);
}

void TextWarm(benchmark::State& state) {
  Paragraph p;
  Target t;
  gxPaint paint = TextPaint();
  // An untimed pass that fills the glyph cache, so the timed ones find their glyphs there.
  DrawParagraph(t, p, paint);
  for (auto _ : state) {
    DrawParagraph(t, p, paint);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kLineChars);
}

void TextCold(benchmark::State& state) {
  Paragraph p;
  Target t;
  gxPaint paint = TextPaint();
  for (auto _ : state) {
    // Inside the timed loop, so the cost of the purge counts as part of each cold pass.
    gxGlyphCacheRegistry::GetInstance()->PurgeAll();
    DrawParagraph(t, p, paint);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kLineChars);
}

struct CairoText {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_font_face_t* font = nullptr;
  cairo_font_options_t* options = nullptr;
  CairoText() {
    FT_Init_FreeType(&lib);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kWidth, kHeight);
    cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    NewFace();
  }
  // A new FreeType face and cairo font face: cairo's glyph cache starts
  // empty.
  void NewFace() {
    // Cairo only borrows the FT_Face. The context and this object therefore give up the cairo font
    // before the FreeType face under it is closed; on the first call there is nothing to release.
    if (font) {
      cairo_set_font_face(cr, nullptr);
      cairo_font_face_destroy(font);
    }
    if (face) FT_Done_Face(face);
    face = nullptr;
    FT_New_Face(lib, kNanum, 0, &face);
    font = cairo_ft_font_face_create_for_ft_face(face, 0x10028);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, kTextPixels);
  }
  ~CairoText() {
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    if (font) cairo_font_face_destroy(font);
    cairo_surface_destroy(surface);
    // Drops the fonts cairo keeps in its own static caches, which may still refer to the FT_Face
    // closed next. It needs every cairo object to be destroyed already, so it must follow the
    // calls above.
    cairo_debug_reset_static_data();
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  void Draw(const Paragraph& p) {
    for (int l = 0; l < kLines; ++l) {
      cairo_move_to(cr, 4, 24 + l * 38);
      cairo_show_text(cr, p.utf8[size_t(l)].c_str());
    }
    cairo_surface_flush(surface);
  }
};

void CairoWarm(benchmark::State& state) {
  Paragraph p;
  CairoText c;
  // Untimed, as in TextWarm: cairo's scaled font has its glyphs before the clock starts.
  c.Draw(p);
  for (auto _ : state) c.Draw(p);
  state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kLineChars);
}

void CairoCold(benchmark::State& state) {
  Paragraph p;
  CairoText c;
  for (auto _ : state) {
    // Timed like the purge in TextCold, so opening the font file again is part of cairo's cold
    // figure.
    c.NewFace();
    c.Draw(p);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kLineChars);
}

}  // namespace

int main(int argc, char** argv) {
  // Declared before the engine so that it outlives it on every return path, as the engine runs on
  // this directory.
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
  // GetGlyphBitmap is given only a character; the face and size come from this selection, so it
  // has to succeed before any store benchmark runs.
  if (!g_store || !face || !g_store->SelectSize(face, kPixels, 0, nullptr)) {
    std::fprintf(stderr, "bench_fonts: no glyph store over NanumGothic\n");
    return 1;
  }
  benchmark::RegisterBenchmark("BM_StoreCold", StoreCold);
  benchmark::RegisterBenchmark("BM_StoreWarm", StoreWarm);
  benchmark::RegisterBenchmark("BM_FreeTypeDirect", FreeTypeDirect);
  benchmark::RegisterBenchmark("BM_FreeTypeCacheWarm", FreeTypeCacheWarm);
  gx_InstallFontHost();
  g_typeface = gx_CreateTypeface("NanumGothic", 0);
  // Without a typeface the glyph benchmarks still run, and the paragraph lines are left out of the
  // report.
  if (g_typeface) {
    benchmark::RegisterBenchmark("BM_TextWarm", TextWarm);
    benchmark::RegisterBenchmark("BM_CairoWarm", CairoWarm);
    benchmark::RegisterBenchmark("BM_TextCold", TextCold);
    benchmark::RegisterBenchmark("BM_CairoCold", CairoCold);
  }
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
    const double cached = reporter.rates["BM_FreeTypeCacheWarm"];
    // A ratio of rates, not times: above 1 the store is the faster one.
    if (cached > 0) std::printf("warm: store/FreeType cache rate = %.2fx\n", warm / cached);
  }
  const double tw = reporter.rates["BM_TextWarm"], cw = reporter.rates["BM_CairoWarm"];
  const double tc = reporter.rates["BM_TextCold"], cc = reporter.rates["BM_CairoCold"];
  if (tw > 0 && cw > 0) {
    std::printf("paragraph of %d characters at %u px into 480x800 RGB565: warm %.0f chars/s, cairo %.0f chars/s\n",
                kLines * kLineChars, kTextPixels, tw, cw);
    // Time per character is the inverse of the rate, so cairo's rate goes on top: 3 million
    // against our 2 million chars/s gives 1.50x, ours taking half as long again.
    std::printf("warm: ours/cairo time = %.2fx (goal: within 1.5x)\n", cw / tw);
    std::printf("cold: ours %.0f chars/s, cairo %.0f chars/s, ours/cairo time = %.2fx\n", tc, cc, tc > 0 ? cc / tc : 0);
  }
  // Read while the engine is still up, since the store is not to be used after the reset below.
  const uint32_t decoded = g_store->BitmapCache() ? g_store->BitmapCache()->DecodedBytes() : 0;
  std::printf("glyph cache memory: %u bytes and %u of decoded bitmaps (%.2f MiB) of the 40 MiB engine heap\n",
              g_store->CacheMemoryBytes(), decoded, (g_store->CacheMemoryBytes() + decoded) / 1048576.0);
  std::fflush(stdout);
  // The typeface reference is dropped before the engine it was created under goes away.
  if (g_typeface) g_typeface->Unref();
  engine.reset();
  benchmark::Shutdown();
  return 0;
}
