// The colour and bitmap shaders (colours, flags, spans in chunks, the
// flattened form) and the sprite blitters: the choosers' picks, every
// member against pixman's SRC and OVER within 1 per channel, their edge
// rules, a filtered sprite without its row buffer, and the ARGB4444 row
// procs against their rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <typeinfo>
#include <vector>

#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/blit/gxBlitRow.h"
#include "graphics/raster/shade/gxColorShader.h"
#include "graphics/raster/shade/gxColorTable.h"
#include "graphics/raster/shade/gxFetchProcs.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/blit/gxSpriteBlitters.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "tests/common/net/engine_fixture.h"

#ifdef CORVANE_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// A bitmap over its own pixels.
struct Pixels {
  // The bitmap borrows the address of these bytes, so the vector must keep its size for the life
  // of the struct. The bitmap's row pitch decides the length, not width times pixel size.
  std::vector<uint8_t> bytes;
  gxRasterBitmap bitmap;
  Pixels(gxBitmapConfig config, uint32_t w, uint32_t h, gxColorTable* table = nullptr) {
    bitmap.SetConfig(config, w, h);
    bytes.assign(size_t(bitmap.RowBytes()) * h, 0);
    bitmap.SetPixels(bytes.data(), table);
  }
  // T has to be as wide as one pixel of the configuration, since x counts in T while y steps by
  // the row pitch. Nothing checks the coordinates.
  template <class T>
  T& At(int x, int y) {
    return reinterpret_cast<T*>(bytes.data() + size_t(y) * bitmap.RowBytes())[x];
  }
};

// Multiplies each colour by alpha / 255 with rounding and keeps alpha, so no colour ends above its
// alpha: 0x80ff0000 becomes 0x80800000.
uint32_t Premultiply(uint32_t c) {
  const uint32_t a = c >> 24;
  return a << 24 | gx_MulDiv255Round((c >> 16) & 0xff, a) << 16 | gx_MulDiv255Round((c >> 8) & 0xff, a) << 8 |
         gx_MulDiv255Round(c & 0xff, a);
}

class GxShaders : public engine::EngineTest {};

// ------------------------------------------------------- colour shader

TEST_F(GxShaders, ColourShaderColoursAndFlags) {
  // The 565 value comes from the colour before premultiplying: half-transparent red still gives
  // 0xf800, and 0xff336699 gives 6, 25 and 19 in its fields, which is 0x3333. In these cases flag
  // bit 0 is present just where the resulting alpha is 255.
  struct Case {
    const char* name;
    bool inherit;
    uint32_t own, paintColor;
    uint32_t premultiplied;
    uint16_t c565;
    uint32_t flags;
  } cases[] = {
      {"inherits half red", true, 0, 0x80ff0000, 0x80800000, 0xf800, 2},
      {"own white, paint alpha 128", false, 0xffffffff, 0x80000000, 0x80808080, 0xffff, 2},
      {"own opaque, paint opaque", false, 0xff336699, 0xff000000, 0xff336699, 0x3333, 3},
      {"inherits opaque", true, 0, 0xff00ff00, 0xff00ff00, 0x07e0, 3},
  };
  Pixels target(GX_CONFIG_RGB565, 4, 1);
  for (const Case& c : cases) {
    // The default constructor makes a shader that takes its colour from the paint. With a colour
    // of its own the paint adds just its alpha. The shader is counted by reference, and the Unref
    // at the end of the loop gives this one back.
    gxColorShader* s = c.inherit ? new gxColorShader() : new gxColorShader(c.own);
    gxPaint paint;
    paint.color = c.paintColor;
    ASSERT_TRUE(s->PrepareToDraw(target.bitmap, paint, gxMatrix()));
    EXPECT_EQ(s->Premultiplied(), c.premultiplied) << c.name;
    EXPECT_EQ(s->Color565(), c.c565) << c.name;
    EXPECT_EQ(s->GetFlags(), c.flags) << c.name;
    EXPECT_EQ(s->GetSpan16Alpha(), c.premultiplied >> 24) << c.name;
    // One element longer than the count passed below, so a write past the end of the span shows up
    // as a changed last element.
    uint32_t span[5] = {};
    uint16_t span16[5] = {};
    uint8_t alphas[5] = {};
    s->ComputeSpan(3, 7, span, 4);
    s->ComputeSpan16(3, 7, span16, 4);
    s->ComputeSpanAlpha(3, 7, alphas, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(span[i], c.premultiplied);
      EXPECT_EQ(span16[i], c.c565);
      EXPECT_EQ(alphas[i], c.premultiplied >> 24);
    }
    EXPECT_EQ(span[4], 0u);  // nothing past the count
    // The flattened form keeps the inherit flag and the own colour.
    gxFlattenWriter writer;
    ASSERT_TRUE(writer.WriteStoredObject(s));
    std::vector<uint8_t> bytes(writer.TotalBytes());
    writer.CopyTo(bytes.data());
    // The reader works on the copied bytes, so the vector has to outlive it. What comes back is a
    // new object with its own reference, released separately from s.
    gxFlattenReader reader(bytes.data(), bytes.size());
    gxStorableObject* back = reader.ReadStoredObject();
    ASSERT_NE(back, nullptr) << c.name;
    gxColorShader* copy = dynamic_cast<gxColorShader*>(back);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Inherits(), c.inherit);
    // The copy is set up again with the same paint before its colour is compared. An inheriting
    // copy can match only if it picks the paint's colour up anew.
    ASSERT_TRUE(copy->PrepareToDraw(target.bitmap, paint, gxMatrix()));
    EXPECT_EQ(copy->Premultiplied(), c.premultiplied);
    back->Unref();
    s->Unref();
  }
}

// ------------------------------------------------------- bitmap shader

std::vector<int> g_chunks;
// The sampler's real fetch proc, saved by the test before CountingFetch takes its place. It is a
// global, like g_chunks, because a plain function has nowhere else to keep state.
gxFetchProc g_fetch = nullptr;
// Stands in for the sampler's fetch proc: it notes the size of each request and passes it on
// unchanged, so the colours stay those of the real proc.
void CountingFetch(const gxSamplerState& s, const uint32_t* idx, int count, uint32_t* out) {
  g_chunks.push_back(count);
  g_fetch(s, idx, count, out);
}

TEST_F(GxShaders, BitmapShaderFlagsSpansAndChunks) {
  struct Case {
    const char* name;
    gxBitmapConfig config;
    bool opaqueFlag;
    // In this table flag bit 0 needs an opaque bitmap, paint alpha 255 and no filtering all at
    // once, and bit 2 appears for RGB565 alone. Filtering costs the 8888 bitmap both its flags (3
    // to 0) but the 565 bitmap only bit 0 (7 to 6).
    uint32_t paintColor, paintFlags, flags;
  } cases[] = {
      {"opaque 565 at 255", GX_CONFIG_RGB565, true, 0xff000000, 0, 7},
      {"565 at 128", GX_CONFIG_RGB565, true, 0x80000000, 0, 6},
      {"565 filtered", GX_CONFIG_RGB565, true, 0xff000000, GX_PAINT_FILTER_BITMAP, 6},
      {"opaque 8888", GX_CONFIG_ARGB8888, true, 0xff000000, 0, 3},
      {"translucent 8888", GX_CONFIG_ARGB8888, false, 0xff000000, 0, 0},
      {"opaque 8888 filtered", GX_CONFIG_ARGB8888, true, 0xff000000, GX_PAINT_FILTER_BITMAP, 0},
      {"opaque 4444", GX_CONFIG_ARGB4444, true, 0xff000000, 0, 1},
  };
  gxMatrix scale;
  // The factors are 16.16 fixed point, so 0x20000 doubles both axes. A real scale is needed here
  // for the filter flag to have an effect.
  scale.SetScale(0x20000, 0x20000);
  Pixels target(GX_CONFIG_ARGB8888, 8, 8);
  for (const Case& c : cases) {
    Pixels source(c.config, 4, 4);
    source.bitmap.SetOpaqueFlag(c.opaqueFlag);
    gxBitmapShader* s = gx_CreateBitmapShader(source.bitmap, GX_TILE_CLAMP, GX_TILE_CLAMP);
    ASSERT_NE(s, nullptr);
    gxPaint paint;
    paint.color = c.paintColor;
    paint.SetFlags(c.paintFlags);
    ASSERT_TRUE(s->PrepareToDraw(target.bitmap, paint, scale)) << c.name;
    EXPECT_EQ(s->GetFlags(), c.flags) << c.name;
    // Of the three configurations in the table only ARGB4444 is left without a 16-bit fetch.
    EXPECT_EQ(s->Sampler().fetch16 == nullptr, c.config == GX_CONFIG_ARGB4444) << c.name;
    s->Unref();
  }

  // Over a pixel storage: the sampler's copy holds the storage locked until
  // the next set-up or the shader's end; BeginShading and EndShading lock
  // and unlock the shader's own bitmap around a drawing.
  {
    gxRasterBitmap stored;
    stored.SetConfig(GX_CONFIG_ARGB8888, 4, 4);
    ASSERT_TRUE(stored.AllocPixels());
    const int32_t base = stored.PixelStorage()->LockCount();  // the allocation leaves it locked
    gxBitmapShader* s = gx_CreateBitmapShader(stored, GX_TILE_MIRROR, GX_TILE_REPEAT);
    gxPaint p;
    ASSERT_TRUE(s->PrepareToDraw(target.bitmap, p, scale));
    EXPECT_EQ(s->Sampler().bitmap.LockCount(), 1);
    EXPECT_EQ(stored.PixelStorage()->LockCount(), base + 1);
    s->BeginShading(target.bitmap, p);
    EXPECT_EQ(s->Bitmap().LockCount(), 1);
    s->EndShading();
    EXPECT_EQ(s->Bitmap().LockCount(), 0);
    // A second set-up with no Unref between them. If the sampler kept its earlier lock as well,
    // the count would reach base + 2.
    ASSERT_TRUE(s->PrepareToDraw(target.bitmap, p, scale));
    EXPECT_EQ(stored.PixelStorage()->LockCount(), base + 1);  // the earlier copy let go
    s->Unref();
    EXPECT_EQ(stored.PixelStorage()->LockCount(), base);
  }

  // A bitmap without pixels fails.
  gxRasterBitmap empty;
  // Dimensions and configuration are set but no pixels are attached. Creating the shader still
  // succeeds, and the failure shows only when it is prepared.
  empty.SetConfig(GX_CONFIG_ARGB8888, 4, 4);
  gxBitmapShader* none = gx_CreateBitmapShader(empty, GX_TILE_CLAMP, GX_TILE_CLAMP);
  gxPaint paint;
  EXPECT_FALSE(none->PrepareToDraw(target.bitmap, paint, scale));
  none->Unref();

  // A 300-pixel span in chunks of 128, 128 and 44 (64s when filtering),
  // the same colours as sampling pixel by pixel; 16-bit spans of an RGB565
  // bitmap are its pixels.
  Pixels wide(GX_CONFIG_RGB565, 200, 3);
  // Gives each of the 200 columns a different value, so a wrong column cannot pass. The product
  // outgrows 16 bits at x = 198 and wraps to 2, then to 333, neither of which occurs elsewhere in
  // the row. Only row 1 is filled, the row sampled below.
  for (int x = 0; x < 200; ++x) wide.At<uint16_t>(x, 1) = uint16_t(x * 331);
  for (int filter = 0; filter < 2; ++filter) {
    gxBitmapShader* s = gx_CreateBitmapShader(wide.bitmap, GX_TILE_REPEAT, GX_TILE_CLAMP);
    gxPaint p;
    p.SetFlags(filter ? uint32_t(GX_PAINT_FILTER_BITMAP) : 0u);
    gxMatrix m;
    m.SetScale(0x10000, 0x10000);
    m.PostTranslate(-0x30000, 0);
    m.PostScale(0x10000, 0x10001);  // a scale, so filtering is allowed
    ASSERT_TRUE(s->PrepareToDraw(target.bitmap, p, m));
    // The swap has to follow PrepareToDraw, which sets up the sampler, and the real proc has to be
    // saved before it is overwritten. The cast is needed because Sampler() gives const access.
    g_fetch = s->Sampler().fetch;
    const_cast<gxSamplerState&>(s->Sampler()).fetch = &CountingFetch;
    g_chunks.clear();
    std::vector<uint32_t> span(300), single(1);
    s->BeginShading(target.bitmap, p);
    s->ComputeSpan(0, 1, span.data(), 300);
    // Checked before the loop below, whose one-pixel spans also pass through CountingFetch and add
    // to the list.
    EXPECT_EQ(g_chunks, filter ? (std::vector<int>{64, 64, 64, 64, 44}) : (std::vector<int>{128, 128, 44}));
    // Steps of 7 land in every chunk, for example at 133 and 259 in the second and third
    // unfiltered ones. A chunk that started from the wrong coordinate would differ from the
    // single-pixel result there.
    for (int x = 0; x < 300; x += 7) {
      s->ComputeSpan(x, 1, single.data(), 1);
      EXPECT_EQ(span[x], single[0]) << x;
    }
    if (!filter) {
      std::vector<uint16_t> span16(300);
      s->ComputeSpan16(0, 1, span16.data(), 300);
      // Repeat tiling wraps after the shift of three: x = 0 reads column 3, x = 197 reads column
      // 0, and x = 299 reads column 102.
      for (int x = 0; x < 300; ++x) ASSERT_EQ(span16[x], wide.At<uint16_t>((x + 3) % 200, 1)) << x;
    }
    s->EndShading();
    s->Unref();
  }
}

// ------------------------------------------------------------ sprites

struct Sprite {
  // The chooser is handed these bytes to build the blitter in, so they have to live as long as the
  // blitter does.
  gxBlitterStorage storage;
  gxSpriteBlitter* blitter = nullptr;
  Sprite(const gxRasterBitmap& target, const gxPaint& paint, const gxRasterBitmap& source, int left, int top) {
    blitter = gx_ChooseSpriteBlitter(target, paint, source, left, top, storage.bytes);
  }
  ~Sprite() {
    // The blitter sits in the storage member, not on the heap, so its destructor is called
    // directly and nothing is deleted. A null blitter means the chooser had no member for the
    // combination.
    if (blitter) blitter->~gxSpriteBlitter();
  }
};

TEST_F(GxShaders, SpriteChoosersPickTheirMembers) {
  const uint32_t opaqueColors[2] = {0xff102030, 0xff405060};
  const uint32_t colors[2] = {0, 0x80402010};
  gxColorTable* opaqueTable = gxColorTable::Create(opaqueColors, 2, gxColorTable::kOpaque);
  gxColorTable* table = gxColorTable::Create(colors, 2, 0);
  gxTransferMode* mode = gxTransferMode::Create(GX_MODE_SCREEN);
  struct Case {
    gxBitmapConfig target, source;
    bool opaque;
    gxColorTable* table;
    uint32_t alpha;
    bool withMode;
    // Compared with the dynamic type of the blitter, so the test tells sibling classes apart and
    // not just null from non-null.
    const std::type_info* want;  // null: no sprite blitter
  } cases[] = {
      {GX_CONFIG_ARGB8888, GX_CONFIG_ARGB8888, true, nullptr, 255, false, &typeid(gxSprite8888To8888Copy)},
      {GX_CONFIG_ARGB8888, GX_CONFIG_ARGB8888, false, nullptr, 255, false, &typeid(gxSprite8888To8888Over)},
      {GX_CONFIG_ARGB8888, GX_CONFIG_ARGB8888, true, nullptr, 255, true, &typeid(gxSprite8888To8888Filtered)},
      {GX_CONFIG_ARGB8888, GX_CONFIG_ARGB8888, true, nullptr, 254, false, nullptr},
      {GX_CONFIG_ARGB8888, GX_CONFIG_ARGB4444, true, nullptr, 255, false, &typeid(gxSprite4444To8888Copy)},
      {GX_CONFIG_ARGB8888, GX_CONFIG_ARGB4444, false, nullptr, 255, false, &typeid(gxSprite4444To8888Over)},
      {GX_CONFIG_ARGB8888, GX_CONFIG_ARGB4444, false, nullptr, 255, true, &typeid(gxSprite4444To8888Filtered)},
      {GX_CONFIG_ARGB8888, GX_CONFIG_RGB565, true, nullptr, 255, false, nullptr},
      {GX_CONFIG_RGB565, GX_CONFIG_RGB565, true, nullptr, 255, false, &typeid(gxSprite565To565Copy)},
      {GX_CONFIG_RGB565, GX_CONFIG_RGB565, true, nullptr, 128, false, &typeid(gxSprite565To565Alpha)},
      {GX_CONFIG_RGB565, GX_CONFIG_RGB565, true, nullptr, 255, true, nullptr},
      {GX_CONFIG_RGB565, GX_CONFIG_ARGB4444, false, nullptr, 255, false, &typeid(gxSprite4444To565Over)},
      {GX_CONFIG_RGB565, GX_CONFIG_ARGB4444, false, nullptr, 200, false, &typeid(gxSprite4444To565Alpha)},
      {GX_CONFIG_RGB565, GX_CONFIG_INDEX8, true, opaqueTable, 255, false, &typeid(gxSpriteIndex8To565Copy)},
      {GX_CONFIG_RGB565, GX_CONFIG_INDEX8, true, opaqueTable, 100, false, &typeid(gxSpriteIndex8To565OpaqueAlpha)},
      {GX_CONFIG_RGB565, GX_CONFIG_INDEX8, false, table, 255, false, &typeid(gxSpriteIndex8To565Over)},
      {GX_CONFIG_RGB565, GX_CONFIG_INDEX8, false, table, 100, false, &typeid(gxSpriteIndex8To565Alpha)},
      {GX_CONFIG_RGB565, GX_CONFIG_ARGB8888, false, nullptr, 100, false, &typeid(gxSprite8888To565)},
      {GX_CONFIG_RGB565, GX_CONFIG_A8, false, nullptr, 255, false, nullptr},
      {GX_CONFIG_A8, GX_CONFIG_A8, false, nullptr, 255, false, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    Pixels target(c.target, 8, 8), source(c.source, 4, 4, c.table);
    source.bitmap.SetOpaqueFlag(c.opaque);
    gxPaint paint;
    // Only the alpha matters to these picks, so the colour stays black. At 254 an 8888 target
    // already gets no sprite blitter, while a 565 target has members for partial alpha.
    paint.color = c.alpha << 24;
    if (c.withMode) paint.SetTransferMode(mode);
    Sprite s(target.bitmap, paint, source.bitmap, 1, 1);
    if (!c.want) {
      EXPECT_EQ(s.blitter, nullptr) << "case " << n;
    } else {
      ASSERT_NE(s.blitter, nullptr) << "case " << n;
      EXPECT_EQ(typeid(*s.blitter), *c.want) << "case " << n;
      EXPECT_EQ(source.bitmap.LockCount(), 0);  // borrowed pixels: nothing to lock
    }
    ++n;
  }
  // 8888 onto 565: the row proc by paint alpha, source opacity and dither.
  struct RowCase {
    // The index adds up three choices: 1 for paint alpha below 255, 2 for a source that is not
    // opaque, 4 for dithering. Alpha 128, translucent and dithered gives 1 + 2 + 4 = 7.
    uint32_t alpha;
    bool opaque, dither;
    int index;
  } rows[] = {{255, true, false, 0}, {128, true, false, 1}, {255, false, false, 2}, {128, false, true, 7}};
  for (const RowCase& r : rows) {
    Pixels target(GX_CONFIG_RGB565, 8, 8), source(GX_CONFIG_ARGB8888, 4, 4);
    source.bitmap.SetOpaqueFlag(r.opaque);
    gxPaint paint;
    paint.color = r.alpha << 24;
    if (r.dither) paint.SetFlags(GX_PAINT_DITHER);
    Sprite s(target.bitmap, paint, source.bitmap, 0, 0);
    ASSERT_NE(s.blitter, nullptr);
    // The downcast relies on an 8888 source over 565 always getting this class in these rows, as
    // the table above checks for one such pair.
    EXPECT_EQ(static_cast<gxSprite8888To565*>(s.blitter)->RowProc(), gx_Row565Procs[r.index]) << r.index;
  }
  mode->Unref();
  opaqueTable->Unref();
  table->Unref();
}

TEST_F(GxShaders, SpriteEdgeRules) {
  // Source-over leaves pixels under a fully transparent source alone, even
  // over a translucent target.
  {
    // The source starts out as zeros, so pixels 0 and 3 are the transparent ones without being
    // written.
    Pixels target(GX_CONFIG_ARGB8888, 4, 1), source(GX_CONFIG_ARGB8888, 4, 1);
    for (int x = 0; x < 4; ++x) target.At<uint32_t>(x, 0) = 0x40102030;
    source.At<uint32_t>(1, 0) = 0xff00ff00;
    source.At<uint32_t>(2, 0) = 0x80400000;
    gxPaint paint;
    Sprite s(target.bitmap, paint, source.bitmap, 0, 0);
    s.blitter->FillRect(0, 0, 4, 1);
    EXPECT_EQ(target.At<uint32_t>(0, 0), 0x40102030u);
    EXPECT_EQ(target.At<uint32_t>(1, 0), 0xff00ff00u);
    // The source is already premultiplied and is added whole. Only the target is scaled, by what
    // source alpha 0x80 leaves over, 255 - 128 = 127.
    EXPECT_EQ(target.At<uint32_t>(2, 0), 0x80400000u + gx_ScaleColor(0x40102030, gx_AlphaToScale(255 - 0x80)));
    EXPECT_EQ(target.At<uint32_t>(3, 0), 0x40102030u);
  }
  // RGB565 at paint alpha 128 moves each pixel halfway (k5 = 16 of 32).
  {
    Pixels target(GX_CONFIG_RGB565, 1, 1), source(GX_CONFIG_RGB565, 1, 1);
    target.At<uint16_t>(0, 0) = 0x0000;
    // Even channel values over black, so halving is exact: 30, 60 and 20 become 15, 30 and 10 with
    // no rounding to hide an error.
    source.At<uint16_t>(0, 0) = uint16_t(30 << 11 | 60 << 5 | 20);
    gxPaint paint;
    paint.color = 0x80000000;
    Sprite s(target.bitmap, paint, source.bitmap, 0, 0);
    s.blitter->FillRect(0, 0, 1, 1);
    EXPECT_EQ(target.At<uint16_t>(0, 0), uint16_t(15 << 11 | 30 << 5 | 10));
  }
  // An Index8 entry of 0 in a table not flagged opaque leaves the target.
  {
    const uint32_t colors[2] = {0, 0xff0000ff};
    gxColorTable* table = gxColorTable::Create(colors, 2, 0);
    Pixels target(GX_CONFIG_RGB565, 2, 1), source(GX_CONFIG_INDEX8, 2, 1, table);
    target.At<uint16_t>(0, 0) = target.At<uint16_t>(1, 0) = 0x1234;
    // Pixel 0 keeps index 0 from the zeroed bytes and meets the transparent entry. Pixel 1 takes
    // the opaque blue entry, which is 0x001f in 565.
    source.At<uint8_t>(1, 0) = 1;
    gxPaint paint;
    Sprite s(target.bitmap, paint, source.bitmap, 0, 0);
    s.blitter->FillRect(0, 0, 2, 1);
    EXPECT_EQ(target.At<uint16_t>(0, 0), 0x1234);
    EXPECT_EQ(target.At<uint16_t>(1, 0), 0x001f);
    table->Unref();
  }
  // The source pixel of target (x, y) is (x - left, y - top).
  {
    Pixels target(GX_CONFIG_RGB565, 6, 6), source(GX_CONFIG_RGB565, 3, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) source.At<uint16_t>(x, y) = uint16_t(1 + x + 3 * y);
    gxPaint paint;
    Sprite s(target.bitmap, paint, source.bitmap, 2, 1);
    // Covers x 3 to 4 and y 2 to 3. Target (3, 2) reads source (1, 1), which is 1 + 1 + 3 = 5, and
    // (4, 3) reads (2, 2), which is 9. Target (2, 2) lies under the sprite but outside the
    // rectangle, so it must stay 0.
    s.blitter->FillRect(3, 2, 2, 2);
    EXPECT_EQ(target.At<uint16_t>(3, 2), 5);
    EXPECT_EQ(target.At<uint16_t>(4, 3), 9);
    EXPECT_EQ(target.At<uint16_t>(2, 2), 0);
    EXPECT_EQ(target.At<uint16_t>(5, 3), 0);
  }
}

// A filtered sprite whose row buffer cannot be had draws nothing (and
// writes through no null buffer).
TEST_F(GxShaders, FilteredSpriteWithoutItsRowBufferDrawsNothing) {
  gxTransferMode* mode = gxTransferMode::Create(GX_MODE_SCREEN);
  const gxBitmapConfig sources[] = {GX_CONFIG_ARGB8888, GX_CONFIG_ARGB4444};
  for (gxBitmapConfig config : sources) {
    Pixels target(GX_CONFIG_ARGB8888, 64, 2), source(config, 64, 2);
    // Gives every channel of either format the same non-zero value, so colours do not exceed alpha
    // and the screen mode has something visible to draw in the second half.
    std::memset(source.bytes.data(), 0x77, source.bytes.size());
    gxPaint paint;
    paint.SetTransferMode(mode);
    // The budget is zero only while the sprite is constructed, which is when the row buffer is
    // requested. It is lifted again before any assertion, so a failing test does not leave later
    // allocations starved.
    gx_SetAllocationBudget(0);
    {
      Sprite s(target.bitmap, paint, source.bitmap, 0, 0);
      gx_SetAllocationBudget(-1);
      // The chooser still returns a blitter when the buffer is lacking, so it is FillRect that has
      // to cope.
      ASSERT_NE(s.blitter, nullptr);
      s.blitter->FillRect(0, 0, 64, 2);
    }
    for (uint8_t b : target.bytes) ASSERT_EQ(b, 0);
    Sprite s(target.bitmap, paint, source.bitmap, 0, 0);
    s.blitter->FillRect(0, 0, 64, 2);  // with the buffer it draws
    EXPECT_NE(target.At<uint32_t>(5, 1), 0u);
  }
  mode->Unref();
}

// ------------------------------------------------------ ARGB4444 rows

// The rules of the row procs, channel by channel (alpha, red, green, blue).
uint16_t Row4444Rule(int proc, uint32_t s, uint16_t d, uint32_t k, int x, int y) {
  const uint32_t sb[4] = {s >> 24, (s >> 16) & 0xff, (s >> 8) & 0xff, s & 0xff};
  const uint32_t dn[4] = {uint32_t(d & 15), uint32_t(d >> 12), uint32_t((d >> 8) & 15), uint32_t((d >> 4) & 15)};
  // Maps coverage 0 to 255 onto weights 0 to 16. Adding the top bit first lets 255 reach 256 and
  // so the full 16, while 128 gives 129 >> 4 = 8.
  const uint32_t k16 = (k + (k >> 7)) >> 4;
  auto pack = [](const uint32_t n[4]) { return uint16_t(n[1] << 12 | n[2] << 8 | n[3] << 4 | n[0]); };
  // The proc number is a set of bits: 1 for coverage, 2 for source-over, 4 for dithering.
  const bool blend = proc & 2, coverage = proc & 1, dithered = proc & 4;
  // Needed as a case of its own because repacking with dithering would not return the same pixel:
  // a red of 5 would become 80 - 5 = 75, and 75 >> 4 is 4.
  if (blend && s == 0) return d;
  uint32_t v[4];  // before the final shift by 4
  for (int c = 0; c < 4; ++c) {
    // Dithering keeps all eight source bits, since the low four decide whether a channel rounds
    // up. Without it they are dropped at once.
    if (!blend && !coverage) v[c] = dithered ? sb[c] : (sb[c] >> 4) << 4;
    // The undithered form is signed because the source can be below the target. Source 3 over
    // target 10 at weight 8 gives -56 >> 4 = -4, rounding downwards, and so 6.
    if (!blend && coverage)
      v[c] = dithered ? (16 - k16) * dn[c] + (sb[c] >> 4) * k16
                      : uint32_t(int32_t(dn[c]) + ((int32_t(sb[c] >> 4) - int32_t(dn[c])) * int32_t(k16) >> 4)) << 4;
    // The target weight is 0 to 16, taken from 255 minus source alpha. The sum fits in eight bits
    // only for a premultiplied source; a colour above its alpha could spill into the next nibble
    // in pack, which does not mask.
    if (blend && !coverage) v[c] = sb[c] + dn[c] * ((255 - sb[0] + ((255 - sb[0]) >> 7)) >> 4);
    // Even an opaque source at full coverage leaves the target a weight of 1, since 255 * 16 >> 8
    // is 15. The target then adds at most 15 to a source part of at most 240, so the total stays
    // within 255.
    if (blend && coverage) v[c] = (16 - ((sb[0] * k16) >> 8)) * dn[c] + (sb[c] >> 4) * k16;
  }
  uint32_t n[4];
  if (!dithered) {
    for (int c = 0; c < 4; ++c) n[c] = v[c] >> 4;
    return pack(n);
  }
  static const uint32_t D[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const uint32_t m = D[y & 3][x & 3];
  auto scale = [](uint32_t a) { return a + (a >> 7); };
  // The threshold shrinks with the resulting alpha, and with the source alpha too when blending,
  // so faint pixels get little noise. Threshold 15 stays 15 at alpha 255 but becomes 15 * 129 >> 8
  // = 7 at alpha 128.
  const uint32_t dith = blend ? (((m * scale(sb[0])) >> 8) * scale(v[0])) >> 8 : (m * scale(v[0])) >> 8;
  // Alpha rounds up with a constant 15 while colours add at most 15, so a colour no higher than
  // alpha stays so after packing. Subtracting v >> 4 first keeps 255 in range: 255 - 15 + 15
  // shifts to 15, where 270 would shift to 16.
  n[0] = (v[0] - (v[0] >> 4) + 15) >> 4;
  for (int c = 1; c < 4; ++c) n[c] = (v[c] - (v[c] >> 4) + dith) >> 4;
  return pack(n);
}

TEST(GxSprite4444Rows, EveryProcAgainstItsRule) {
  uint16_t one = 0;
  const uint32_t white = 0xff102030;
  // Without blending or dithering just the high nibbles survive: 0x10, 0x20, 0x30 and alpha 0xff
  // pack to 0x123f.
  gx_Row4444Opaque(&one, &white, 1, 255, 0, 0);
  EXPECT_EQ(one, 0x123f);
  std::mt19937 rng(124);
  for (int proc = 0; proc < 8; ++proc) {
    for (int n = 0; n < 200; ++n) {
      uint32_t src[16];
      uint16_t dst[16], want[16];
      const uint32_t k = rng() & 0xff;
      // Random starting positions run through the phases of the 4 by 4 dither pattern, so a proc
      // that ignored its x or y would be caught.
      const int x = int(rng() % 9), y = int(rng() % 9);
      for (int i = 0; i < 16; ++i) {
        // Every fifth source pixel is zero, so the rule that a transparent source leaves the
        // target alone is met in each row. The others are premultiplied, as the blending rules
        // require.
        src[i] = (i % 5 == 0) ? 0 : Premultiply(uint32_t(rng()));
        dst[i] = uint16_t(rng());
        // Worked out before the proc runs, because the proc overwrites dst in place. The rule gets
        // x + i, the pixel's own column, to find its dither threshold.
        want[i] = Row4444Rule(proc, src[i], dst[i], k, x + i, y);
      }
      gx_Row4444Procs[proc](dst, src, 16, uint8_t(k), x, y);
      for (int i = 0; i < 16; ++i) ASSERT_EQ(dst[i], want[i]) << "proc " << proc << " pixel " << i;
    }
  }
}

// ------------------------------------------------------------ pixman

#ifdef CORVANE_HAVE_PIXMAN
// Every member against pixman: SRC for the copies, OVER (with the paint
// alpha as a solid mask) for the others. Within 1 per channel of the target
// format where the rules blend with 8-bit weights; the RGB565 members that
// blend with 5-bit weights (k5, the alpha scale >> 3) lose up to 2 levels
// of green, Index8 source-over one more for its truncated packing, and
// ARGB4444 sources blend with 4-bit alpha (the paint alpha kept as alpha >>
// 4 costs up to 7 levels of green).
TEST_F(GxShaders, SpritesAgainstPixman) {
  const int W = 38, H = 11;  // 565 rows of whole words for pixman
  std::mt19937 rng(6124);
  uint32_t colors[256];
  // About half the entries are forced opaque, so the source-over table mixes solid and translucent
  // colours. Entry 0 is then cleared to give a fully transparent one.
  for (uint32_t& c : colors) c = Premultiply(uint32_t(rng()) | ((rng() & 1) ? 0xff000000u : 0));
  colors[0] = 0;
  gxColorTable* table = gxColorTable::Create(colors, 256, 0);
  uint32_t opaqueColors[256];
  for (uint32_t& c : opaqueColors) c = uint32_t(rng()) | 0xff000000u;
  gxColorTable* opaqueTable = gxColorTable::Create(opaqueColors, 256, gxColorTable::kOpaque);
  struct Case {
    const char* name;
    gxBitmapConfig target, source;
    bool opaque;
    gxColorTable* table;
    uint32_t alpha;
    int levels;  // of the target format
  } cases[] = {
      {"8888 copy", GX_CONFIG_ARGB8888, GX_CONFIG_ARGB8888, true, nullptr, 255, 1},
      {"8888 over", GX_CONFIG_ARGB8888, GX_CONFIG_ARGB8888, false, nullptr, 255, 1},
      {"4444 to 8888 copy", GX_CONFIG_ARGB8888, GX_CONFIG_ARGB4444, true, nullptr, 255, 1},
      {"4444 to 8888 over", GX_CONFIG_ARGB8888, GX_CONFIG_ARGB4444, false, nullptr, 255, 1},
      {"565 copy", GX_CONFIG_RGB565, GX_CONFIG_RGB565, true, nullptr, 255, 1},
      {"565 alpha", GX_CONFIG_RGB565, GX_CONFIG_RGB565, true, nullptr, 100, 2},
      {"4444 to 565 over", GX_CONFIG_RGB565, GX_CONFIG_ARGB4444, false, nullptr, 255, 3},
      {"4444 to 565 alpha", GX_CONFIG_RGB565, GX_CONFIG_ARGB4444, false, nullptr, 160, 7},
      {"index8 copy", GX_CONFIG_RGB565, GX_CONFIG_INDEX8, true, opaqueTable, 255, 1},
      {"index8 opaque alpha", GX_CONFIG_RGB565, GX_CONFIG_INDEX8, true, opaqueTable, 90, 2},
      {"index8 over", GX_CONFIG_RGB565, GX_CONFIG_INDEX8, false, table, 255, 3},
      {"index8 alpha", GX_CONFIG_RGB565, GX_CONFIG_INDEX8, false, table, 90, 2},
      {"8888 to 565", GX_CONFIG_RGB565, GX_CONFIG_ARGB8888, false, nullptr, 255, 1},
      {"8888 to 565 alpha", GX_CONFIG_RGB565, GX_CONFIG_ARGB8888, false, nullptr, 128, 2},
  };
  for (const Case& c : cases) {
    Pixels target(c.target, W, H), source(c.source, W, H, c.table);
    source.bitmap.SetOpaqueFlag(c.opaque);
    for (uint8_t& b : target.bytes) b = uint8_t(rng());
    for (uint8_t& b : source.bytes) b = uint8_t(rng());
    // Premultiplied sources; 4444 alpha kept at or above its colours.
    std::vector<uint32_t> theirsSource(size_t(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint32_t argb = 0;
        if (c.source == GX_CONFIG_ARGB8888) {
          uint32_t& p = source.At<uint32_t>(x, y);
          // Alpha is settled before premultiplying, since the colours are scaled by it. The result
          // is stored back through the reference, so the sprite and pixman read the same pixel.
          if (c.opaque) p |= 0xff000000u;
          if (x % 7 == 3) p = 0;
          p = Premultiply(p);
          argb = p;
        } else if (c.source == GX_CONFIG_ARGB4444) {
          uint16_t& p = source.At<uint16_t>(x, y);
          // Each colour is cut down to alpha to make a valid premultiplied pixel: 0xa3f5 has red
          // 10, green 3, blue 15 and alpha 5, and becomes 5, 3, 5 with alpha 5.
          uint32_t a = c.opaque ? 15 : (p & 15), r = std::min<uint32_t>(p >> 12, a), g = std::min<uint32_t>((p >> 8) & 15, a),
                   b = std::min<uint32_t>((p >> 4) & 15, a);
          if (x % 7 == 3 && !c.opaque) a = r = g = b = 0;
          p = uint16_t(r << 12 | g << 8 | b << 4 | a);
          // Multiplying by 17 repeats the nibble, so 15 becomes 255 and 5 becomes 0x55.
          argb = a * 17 << 24 | r * 17 << 16 | g * 17 << 8 | b * 17;
        } else if (c.source == GX_CONFIG_RGB565) {
          const uint32_t p = source.At<uint16_t>(x, y), r = p >> 11, g = (p >> 5) & 63, b = p & 31;
          // Repeats the top bits in the low ones so full fields reach 255: red 31 gives 248 | 7
          // and green 63 gives 252 | 3.
          argb = 0xff000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        } else {
          // A random byte is always a valid index here because both tables have 256 entries.
          argb = c.table->Colors()[source.At<uint8_t>(x, y)];
        }
        theirsSource[size_t(y) * W + x] = argb;
      }
    std::vector<uint32_t> theirs(size_t(W) * H);
    std::vector<uint16_t> theirs16(size_t(W) * H + 2);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (c.target == GX_CONFIG_ARGB8888) {
          uint32_t& p = target.At<uint32_t>(x, y);
          // Random target bytes are made premultiplied in place before pixman's copy is taken, so
          // both sides start from identical pixels.
          p = Premultiply(p);
          theirs[size_t(y) * W + x] = p;
        } else {
          theirs16[size_t(y) * W + x] = target.At<uint16_t>(x, y);
        }
      }
    const bool to565 = c.target == GX_CONFIG_RGB565;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, theirsSource.data(), W * 4);
    pixman_image_t* dst =
        to565 ? pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(theirs16.data()), W * 2)
              : pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, theirs.data(), W * 4);
    // Pixman's solid colours have 16 bits per channel. Multiplying by 257 widens exactly: 255
    // becomes 65535 and 128 becomes 0x8080.
    pixman_color_t maskColor = {0, 0, 0, uint16_t(c.alpha * 257)};
    pixman_image_t* mask = c.alpha < 255 ? pixman_image_create_solid_fill(&maskColor) : nullptr;
    // SRC is right only when the source is opaque and the paint does not fade it. An opaque source
    // at partial alpha needs OVER, with the mask bringing in the paint alpha.
    const bool copy = c.alpha == 255 && c.opaque;
    pixman_image_composite32(copy ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, W, H);
    // The images only wrap the vectors' memory, so pixman's result can still be read below after
    // they are released.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    if (mask) pixman_image_unref(mask);

    gxPaint paint;
    paint.color = c.alpha << 24;
    Sprite s(target.bitmap, paint, source.bitmap, 0, 0);
    ASSERT_NE(s.blitter, nullptr) << c.name;
    s.blitter->FillRect(0, 0, W, H);
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint32_t t = theirs[size_t(y) * W + x];
        int d = 0;
        (void)t;
        if (c.target == GX_CONFIG_ARGB8888) {
          const uint32_t o = target.At<uint32_t>(x, y);
          for (int ch = 0; ch < 32; ch += 8) d = std::max(d, std::abs(int((o >> ch) & 0xff) - int((t >> ch) & 0xff)));
        } else {
          const uint32_t o = target.At<uint16_t>(x, y), q = theirs16[size_t(y) * W + x];
          // Differences are counted in the 565 fields themselves, so one level of green is about
          // half a level of red or blue in brightness.
          d = std::max({std::abs(int(o >> 11) - int(q >> 11)), std::abs(int((o >> 5) & 63) - int((q >> 5) & 63)),
                        std::abs(int(o & 31) - int(q & 31))});
        }
        worst = std::max(worst, d);
      }
    // Printed for passing cases too, so a change that stays within the tolerance can still be
    // noticed.
    std::printf("[pixman] sprite %-20s worst channel difference %d\n", c.name, worst);
    EXPECT_LE(worst, c.levels) << c.name;
  }
  table->Unref();
  opaqueTable->Unref();
}
#endif

}  // namespace
