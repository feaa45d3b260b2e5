// A started engine with the two font families and the font host installed,
// with helpers that make paints, descriptors and scaler caches, and the
// FreeType yardstick for glyphs under a matrix.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxScalerCache.h"
#include "graphics/raster/draw/gxDescriptor.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/graphics/fonts/freetype_ref.h"

namespace fonts_test {

class ScalerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<FontEngine>(TwoFamilies(true, false));
    ASSERT_TRUE(engine_->ready());
    gx_InstallFontHost();
    nanum_ = gx_CreateTypeface("NanumGothic", 0);
    dejavu_ = gx_CreateTypeface("DejaVuSans", 0);
    ASSERT_NE(nanum_, nullptr);
    ASSERT_NE(dejavu_, nullptr);
  }
  void TearDown() override {
    for (gxGlyphCache* c : held_) gxPaint::ReleaseGlyphCache(c);
    held_.clear();
    if (nanum_) nanum_->Unref();
    if (dejavu_) dejavu_->Unref();
    engine_.reset();
  }
  gxPaint Paint(gxTypeface* face, gxFixed size, uint32_t flags = GX_PAINT_ANTI_ALIAS) {
    gxPaint p;
    p.SetTypeface(face);
    p.textSize = size;
    p.SetFlags(flags);
    p.SetTextEncoding(GX_TEXT_UTF16);
    return p;
  }
  // The descriptor bytes of a paint under a matrix.
  static std::vector<uint8_t> DescriptorOf(const gxPaint& paint, const gxMatrix* m) {
    std::vector<uint8_t> out;
    gxDescriptor::Make(
        paint, m,
        [](const gxDescriptor* d, void* ctx) {
          static_cast<std::vector<uint8_t>*>(ctx)->assign(d->Bytes(), d->Bytes() + d->Length());
        },
        &out);
    return out;
  }
  // The paint's cache (held until the test ends).
  gxScalerCache* Cache(const gxPaint& paint, const gxMatrix* m = nullptr) {
    gxGlyphCache* c = paint.AcquireGlyphCache(m);
    if (c) held_.push_back(c);
    return dynamic_cast<gxScalerCache*>(c);
  }
  static RefBitmap ImageOf(gxGlyphCache* cache, gxGlyph* g) {
    RefBitmap r;
    r.width = g->width;
    r.rows = g->height;
    r.top = g->top;
    r.left = g->left;
    r.advance = g->advanceX >> 16;
    const auto* image = static_cast<const uint8_t*>(cache->GetGlyphImage(g));
    if (!image) return r;
    const uint32_t rowBytes = gx_GlyphRowBytes(g->width, g->maskFormat);
    for (int y = 0; y < r.rows; ++y) r.pixels.insert(r.pixels.end(), image + y * rowBytes, image + y * rowBytes + r.width);
    return r;
  }

  std::unique_ptr<FontEngine> engine_;
  gxTypeface* nanum_ = nullptr;
  gxTypeface* dejavu_ = nullptr;
  std::vector<gxGlyphCache*> held_;
};

// FreeType's glyph at a size under a 2x2 matrix (FreeType's y-up
// convention), rendered by the control box rounded outward.
inline RefBitmap RenderTransformed(FreeTypeRef& ref, uint32_t c, unsigned px, const FT_Matrix& m) {
  ref.SetSize(px);
  FT_Face face = ref.face();
  if (FT_Load_Glyph(face, ref.Index(c), 0x10028) != 0) return RefBitmap();
  FT_Outline* o = &face->glyph->outline;
  FT_Outline_Transform(o, &m);
  const long advance = face->glyph->advance.x;
  RefBitmap r = ref.Rasterize(o);
  r.advance = int((advance + 63) / 64);
  return r;
}

// Same geometry and coverage (the advance is compared on its own); with
// `packedToo`, coverage cut to 4 bits by the packed bitmap cache passes.
inline ::testing::AssertionResult SameMask(const RefBitmap& got, const RefBitmap& want, bool packedToo = false) {
  if (got.width != want.width || got.rows != want.rows || got.top != want.top || got.left != want.left)
    return ::testing::AssertionFailure() << "geometry " << got.width << "x" << got.rows << "@" << got.left << ","
                                         << got.top << " want " << want.width << "x" << want.rows << "@" << want.left
                                         << "," << want.top;
  if (got.pixels != want.pixels && !(packedToo && got.pixels == Packed(want).pixels))
    return ::testing::AssertionFailure() << "pixels differ";
  return ::testing::AssertionSuccess();
}

}  // namespace fonts_test
