// Blitter selection: the blitter of every row of the choice table, the
// shaders installed for the call and the paint's own shader back after it,
// a shader that cannot be set up, and three-plane masks through the
// lit-mask wrapper.
#include <gtest/gtest.h>

#include <cstring>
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

}  // namespace
