// Blitter selection: the blitter of every row of the choice table, the
// shaders installed for the call and the paint's own shader back after it,
// a shader that cannot be set up, and three-plane masks through the
// lit-mask wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/blit/gxBlitter4444.h"
#include "graphics/raster/blit/gxBlitter565.h"
#include "graphics/raster/blit/gxBlitter8888.h"
#include "graphics/raster/blit/gxBlitterA8.h"
#include "graphics/raster/shade/gxColorShader.h"
#include "graphics/raster/scan/gxLitMask.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/blit/gxSpriteBlitters.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "tests/common/net/engine_fixture.h"

namespace {

struct Target {
  std::vector<uint8_t> bytes;
  gxRasterBitmap bitmap;
  Target(gxBitmapConfig config, uint32_t w, uint32_t h) {
    bitmap.SetConfig(config, w, h);
    bytes.assign(size_t(bitmap.RowBytes() ? bitmap.RowBytes() : 4) * h, 0);
    if (config != GX_CONFIG_NONE) bitmap.SetPixels(bytes.data());
  }
};

// Chooses and disposes as the drawing core does: in place when built in
// the storage, deleted when on the heap.
struct Chosen {
  gxBlitterStorage storage;
  gxBlitter* blitter;
  Chosen(const gxRasterBitmap& target, const gxMatrix& matrix, gxPaint& paint)
      : blitter(gxBlitter::Choose(target, matrix, paint, storage.bytes, sizeof storage.bytes)) {}
  bool InStorage() const { return static_cast<void*>(blitter) == storage.bytes; }
  ~Chosen() {
    if (InStorage())
      blitter->~gxBlitter();
    else
      delete blitter;
  }
};

class Invert : public gxColorFilter {
 public:
  void ApplyToSpan(const uint32_t* src, int count, uint32_t* dst) override {
    for (int i = 0; i < count; ++i) dst[i] = src[i] ^ 0x00ffffff;
  }
  void ApplyToSpan16(const uint16_t* src, int count, uint16_t* dst) override {
    for (int i = 0; i < count; ++i) dst[i] = uint16_t(~src[i]);
  }
};

// A mask filter that makes three-plane masks.
// A mask filter whose masks have three planes.
class LitFilter : public gxMaskFilter {
 public:
  uint8_t GetFormat() override { return gxMask::kLit; }
  bool ProcessMask(gxMask*, const gxMask&, const gxMatrix&, gxMaskMargin*) override { return false; }
};

class GxChoose : public engine::EngineTest {};

enum ShaderKind { kNone, kColor, kBitmap565, kBitmap8888 };

TEST_F(GxChoose, EveryRowOfTheTable) {
  gxTransferMode* mode = gxTransferMode::Create(GX_MODE_SCREEN);
  Invert* filter = new Invert;
  LitFilter* lit = new LitFilter;
  std::vector<uint8_t> pixels(64, 0x5a);
  struct Case {
    const char* name;
    gxBitmapConfig config;
    ShaderKind shader;
    uint32_t color, flags;
    bool withMode, withFilter, withLit;
    const std::type_info& want;
    const std::type_info* inner;  // of a lit-mask wrapper
  } cases[] = {
      {"no pixels", GX_CONFIG_NONE, kColor, 0xff102030, 0, false, false, false, typeid(gxNullBlitter), nullptr},
      {"A1", GX_CONFIG_A1, kColor, 0xff102030, 0, false, false, false, typeid(gxBlitterA1), nullptr},
      {"A8 shader", GX_CONFIG_A8, kColor, 0xff102030, 0, false, false, false, typeid(gxShaderBlitterA8), nullptr},
      {"A8 colour", GX_CONFIG_A8, kNone, 0x80102030, 0, false, false, false, typeid(gxColorBlitterA8), nullptr},
      {"index", GX_CONFIG_INDEX8, kColor, 0xff102030, 0, false, false, false, typeid(gxNullBlitter), nullptr},
      {"565 shader and mode", GX_CONFIG_RGB565, kBitmap565, 0xff000000, 0, true, false, false,
       typeid(gxShaderModeBlitter565), nullptr},
      {"565 mode, colour shader installed", GX_CONFIG_RGB565, kNone, 0xff102030, 0, true, false, false,
       typeid(gxShaderModeBlitter565), nullptr},
      {"565 16-bit shader", GX_CONFIG_RGB565, kColor, 0xff102030, 0, false, false, false,
       typeid(gxShader16Blitter565), nullptr},
      {"565 16-bit shader dithered", GX_CONFIG_RGB565, kColor, 0xff102030, GX_PAINT_DITHER, false, false, false,
       typeid(gxShaderBlitter565), nullptr},
      {"565 bitmap needs no dither", GX_CONFIG_RGB565, kBitmap565, 0xff000000, GX_PAINT_DITHER, false, false, false,
       typeid(gxShader16Blitter565), nullptr},
      {"565 32-bit shader", GX_CONFIG_RGB565, kBitmap8888, 0xff000000, 0, false, false, false,
       typeid(gxShaderBlitter565), nullptr},
      {"565 colour filter", GX_CONFIG_RGB565, kNone, 0xff102030, 0, false, true, false, typeid(gxShaderBlitter565),
       nullptr},
      {"565 black", GX_CONFIG_RGB565, kNone, 0xff000000, 0, false, false, false, typeid(gxBlackBlitter565), nullptr},
      {"565 colour", GX_CONFIG_RGB565, kNone, 0xff000001, 0, false, false, false, typeid(gxColorBlitter565), nullptr},
      {"4444 shader", GX_CONFIG_ARGB4444, kColor, 0xff102030, 0, false, false, false, typeid(gxShaderBlitter4444),
       nullptr},
      {"4444 colour", GX_CONFIG_ARGB4444, kNone, 0xff102030, 0, false, false, false, typeid(gxColorBlitter4444),
       nullptr},
      {"8888 shader", GX_CONFIG_ARGB8888, kBitmap8888, 0xff000000, 0, false, false, false,
       typeid(gxShaderBlitter8888), nullptr},
      {"8888 black", GX_CONFIG_ARGB8888, kNone, 0xff000000, 0, false, false, false, typeid(gxBlackBlitter8888),
       nullptr},
      {"8888 opaque", GX_CONFIG_ARGB8888, kNone, 0xff102030, 0, false, false, false,
       typeid(gxOpaqueColorBlitter8888), nullptr},
      {"8888 alpha 254", GX_CONFIG_ARGB8888, kNone, 0xfe102030, 0, false, false, false, typeid(gxColorBlitter8888),
       nullptr},
      {"run-length", GX_CONFIG_RLE_INDEX8, kNone, 0xff102030, 0, false, false, false, typeid(gxNullBlitter), nullptr},
      {"lit mask, colour", GX_CONFIG_ARGB8888, kNone, 0xff102030, 0, false, false, true, typeid(gxLitMaskBlitter),
       &typeid(gxShaderBlitter8888)},
      {"lit mask, shader", GX_CONFIG_RGB565, kBitmap565, 0xff000000, 0, false, false, true,
       typeid(gxLitMaskBlitter), &typeid(gxShaderBlitter565)},
  };
  for (const Case& c : cases) {
    Target target(c.config, 8, 4);
    gxPaint paint;
    paint.color = c.color;
    paint.SetFlags(c.flags);
    gxShader* own = nullptr;
    gxRasterBitmap source;
    if (c.shader == kColor) own = new gxColorShader();
    if (c.shader == kBitmap565 || c.shader == kBitmap8888) {
      source.SetConfig(c.shader == kBitmap565 ? GX_CONFIG_RGB565 : GX_CONFIG_ARGB8888, 4, 2);
      source.SetPixels(pixels.data());
      source.SetOpaqueFlag(c.shader == kBitmap565);  // a translucent 8888 bitmap has 32-bit spans only
      own = gx_CreateBitmapShader(source, GX_TILE_CLAMP, GX_TILE_CLAMP);
    }
    if (own) {
      paint.SetShader(own);
      own->Unref();
    }
    if (c.withMode) paint.SetTransferMode(mode);
    if (c.withFilter) paint.SetColorFilter(filter);
    if (c.withLit) paint.SetMaskFilter(lit);
    const int32_t ownCount = own ? own->RefCount() : 0;
    {
      Chosen chosen(target.bitmap, gxMatrix(), paint);
      ASSERT_NE(chosen.blitter, nullptr) << c.name;
      EXPECT_EQ(typeid(*chosen.blitter), c.want) << c.name;
      EXPECT_EQ(chosen.InStorage(), !c.withLit) << c.name;
      if (c.inner) {
        gxBlitter* inner = static_cast<gxLitMaskBlitter*>(chosen.blitter)->Inner();
        EXPECT_EQ(typeid(*inner), *c.inner) << c.name;
      }
      EXPECT_EQ(paint.shader, own) << c.name;  // the paint's own shader is back
    }
    if (own) {
      EXPECT_EQ(own->RefCount(), ownCount) << c.name;  // and nothing keeps it once disposed
    }
  }
  // The sprite blitters are there for every drawing.
  Target t565(GX_CONFIG_RGB565, 4, 4);
  gxPaint plain;
  gxBlitterStorage storage;
  gxSpriteBlitter* sprite = gx_ChooseSpriteBlitter(t565.bitmap, plain, t565.bitmap, 0, 0, storage.bytes);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(typeid(*sprite), typeid(gxSprite565To565Copy));
  sprite->~gxSpriteBlitter();
  mode->Unref();
  filter->Unref();
  lit->Unref();
}

// A shader that cannot be set up (a matrix without inverse) gives a null
// blitter on the heap, which writes nothing; the paint keeps its shader.
TEST_F(GxChoose, FailedShaderSetUpDrawsNothing) {
  Target target(GX_CONFIG_ARGB8888, 8, 2);
  gxPaint paint;
  gxShader* own = new gxColorShader();
  paint.SetShader(own);
  gxTransferMode* mode = gxTransferMode::Create(GX_MODE_SCREEN);
  paint.SetTransferMode(mode);
  gxMatrix singular;
  singular.SetScale(0, 0x10000);
  {
    Chosen chosen(target.bitmap, singular, paint);
    EXPECT_EQ(typeid(*chosen.blitter), typeid(gxNullBlitter));
    EXPECT_FALSE(chosen.InStorage());
    chosen.blitter->FillRect(0, 0, 8, 2);
    chosen.blitter->FillSpan(0, 1, 8);
  }
  for (uint8_t b : target.bytes) EXPECT_EQ(b, 0);
  EXPECT_EQ(paint.shader, own);
  EXPECT_EQ(own->RefCount(), 2);
  own->Unref();
  mode->Unref();
}

// Three-plane masks: coverage 0 leaves the pixel; elsewhere each colour
// channel is lit (c x m + a) and never exceeds the pixel's alpha.
TEST_F(GxChoose, ThreePlaneMasksLightTheColour) {
  Target target(GX_CONFIG_ARGB8888, 4, 1);
  uint32_t* px = reinterpret_cast<uint32_t*>(target.bytes.data());
  for (int i = 0; i < 4; ++i) px[i] = 0xff204060;
  gxPaint paint;
  paint.color = 0xffff0000;
  LitFilter* lit = new LitFilter;
  paint.SetMaskFilter(lit);
  uint8_t planes[12] = {0, 255, 128, 255, /* multiply */ 255, 128, 255, 0, /* add */ 0, 10, 200, 50};
  gxMask mask{planes, gxIRect{0, 0, 4, 1}, 4, gxMask::kLit};
  {
    Chosen chosen(target.bitmap, gxMatrix(), paint);
    ASSERT_EQ(typeid(*chosen.blitter), typeid(gxLitMaskBlitter));
    chosen.blitter->FillMask(mask, gxIRect{0, 0, 4, 1});
  }
  EXPECT_EQ(mask.format, gxMask::kLit);  // handed back as it came
  EXPECT_EQ(px[0], 0xff204060u);         // coverage 0
  EXPECT_EQ(px[1], 0xff8a0a0au);         // 255 x 129 >> 8 = 128, + 10
  EXPECT_EQ(px[3], 0xff323232u);         // multiply 0: the add plane alone
  EXPECT_NE(px[2], 0xff204060u);
  for (int i = 0; i < 4; ++i)
    for (int ch = 0; ch < 24; ch += 8) EXPECT_LE((px[i] >> ch) & 0xff, px[i] >> 24) << i;

  // The shader alone: a translucent paint colour caps channels at alpha.
  gxLitMaskShader shader(nullptr);
  gxPaint half;
  half.color = 0x80ffffff;
  ASSERT_TRUE(shader.PrepareToDraw(target.bitmap, half, gxMatrix()));
  EXPECT_EQ(shader.Color(), 0x80808080u);
  uint8_t bright[3] = {255, 255, 255};
  gxMask one{bright, gxIRect{2, 0, 3, 1}, 1, gxMask::kLit};
  shader.SetMask(&one);
  uint32_t out = 0;
  shader.ComputeSpan(2, 0, &out, 1);
  EXPECT_EQ(out, 0x80808080u);  // 128 + 255 capped at the alpha 128
  shader.SetMask(nullptr);
  lit->Unref();
}

// A bitmap drawn taller than it is: a rectangle filled by the chosen 565
// blitter is what a span per row writes, for translucent, opaque, 4444 and
// 565 sources, nearest and filtered, dithered or not, at full and half
// paint alpha, scaled, shrunk and rotated. Under a scale the shader keys
// rows by their source row; under a rotation it keys none.
TEST_F(GxChoose, RectanglesOfAStretchedBitmapAreTheirRows) {
  constexpr uint32_t SW = 5, SH = 4;
  constexpr int W = 26, H = 21;
  std::mt19937 rng(11);
  std::vector<uint32_t> translucent(SW * SH), opaque(SW * SH);
  std::vector<uint16_t> argb4444(SW * SH), rgb565(SW * SH);
  for (size_t i = 0; i < SW * SH; ++i) {
    const uint32_t a = rng() % 256;
    translucent[i] = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
    opaque[i] = 0xff000000u | (rng() & 0xffffffu);
    argb4444[i] = uint16_t(0xf000u | (rng() & 0x0fffu));
    rgb565[i] = uint16_t(rng());
  }
  struct Source {
    gxBitmapConfig config;
    void* pixels;
    bool opaque;
  } sources[] = {{GX_CONFIG_ARGB8888, translucent.data(), false},
                 {GX_CONFIG_ARGB8888, opaque.data(), true},
                 {GX_CONFIG_ARGB4444, argb4444.data(), true},
                 {GX_CONFIG_RGB565, rgb565.data(), true}};
  gxMatrix tall, shrunk, rotated;
  tall.SetScale(0x30000, 0x48000);  // 3 x 4.5
  tall.PostTranslate(0x18000, 0x8000);
  shrunk.SetScale(0x2c000, 0x8000);  // 2.75 x 0.5
  rotated.SetRotationSinCos(0x5794, 0xf08b, 0, 0);  // 20 degrees
  rotated.PostScale(0x30000, 0x40000);
  const gxMatrix* matrices[] = {&tall, &shrunk, &rotated};
  std::set<std::type_index> kinds;
  bool converted = false;
  for (const Source& src : sources) {
    gxRasterBitmap source;
    source.SetConfig(src.config, SW, SH);
    source.SetPixels(src.pixels);
    source.SetOpaqueFlag(src.opaque);
    gxBitmapShader* shader = gx_CreateBitmapShader(source, GX_TILE_CLAMP, GX_TILE_REPEAT);
    ASSERT_NE(shader, nullptr);
    for (const gxMatrix* m : matrices) {
      for (uint32_t flags : {0u, uint32_t(GX_PAINT_FILTER_BITMAP), uint32_t(GX_PAINT_DITHER),
                             uint32_t(GX_PAINT_FILTER_BITMAP | GX_PAINT_DITHER)}) {
        for (uint32_t colour : {0xff000000u, 0x80000000u}) {
          SCOPED_TRACE(testing::Message() << "config " << int(src.config) << " matrix " << (m - &tall) << " flags "
                                          << flags << " colour " << std::hex << colour);
          gxPaint paint;
          paint.color = colour;
          paint.SetFlags(flags);
          paint.SetShader(shader);
          Target byRect(GX_CONFIG_RGB565, W, H), byRow(GX_CONFIG_RGB565, W, H);
          for (size_t i = 0; i < byRect.bytes.size(); ++i) byRect.bytes[i] = byRow.bytes[i] = uint8_t(rng());
          {
            Chosen chosen(byRect.bitmap, *m, paint);
            ASSERT_TRUE(chosen.InStorage());
            kinds.insert(typeid(*chosen.blitter));
            if (typeid(*chosen.blitter) == typeid(gxShaderBlitter565))
              converted |= static_cast<gxShaderBlitter565*>(chosen.blitter)->FullProc() == gx_Row565Procs[0];
            chosen.blitter->FillRect(1, 2, W - 3, H - 3);
            uint32_t first = 0, second = 0;
            const bool keyed = shader->SpanRowKey(1, &first);
            EXPECT_EQ(keyed, m != &rotated);
            if (m == &tall && keyed) {
              // Rows 1 and 2 lie in the first source row (4.5 device rows
              // each, from row 0.5); row 6 in the second.
              ASSERT_TRUE(shader->SpanRowKey(2, &second));
              EXPECT_EQ(first == second, !(flags & GX_PAINT_FILTER_BITMAP));
              ASSERT_TRUE(shader->SpanRowKey(6, &second));
              EXPECT_NE(first, second);
            }
          }
          {
            Chosen chosen(byRow.bitmap, *m, paint);
            for (int y = 2; y < H - 1; ++y) chosen.blitter->FillSpan(1, y, W - 3);
          }
          ASSERT_EQ(byRect.bytes, byRow.bytes);
        }
      }
    }
    shader->Unref();
  }
  EXPECT_EQ(kinds, (std::set<std::type_index>{typeid(gxShaderBlitter565), typeid(gxShader16Blitter565)}));
  EXPECT_TRUE(converted);  // the opaque 4444 source: rows copied, not converted again
}

}  // namespace
