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
#include "graphics/raster/gxDescriptor.h"
#include "graphics/raster/gxMatrix.h"
#include "graphics/raster/gxPaint.h"
#include "tests/fonts/font_fixture.h"
#include "tests/fonts/freetype_ref.h"

namespace fonts_test {

// Every cache a test takes through Cache stays in held_ until TearDown, so glyph pointers and
// images are compared while their cache is still held.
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
    // Teardown runs in reverse of SetUp: caches, then typefaces, then the engine. A cache acquired
    // twice is listed twice and so released twice. The null checks matter because gtest still
    // calls TearDown after a failed ASSERT in SetUp.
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
    // The descriptor arrives only as a callback argument, so its bytes are copied out there; the
    // lambda captures nothing and reaches the vector through ctx.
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
    // A cache of another type yields null here, yet is already in held_ and still gets released.
    return dynamic_cast<gxScalerCache*>(c);
  }
  static RefBitmap ImageOf(gxGlyphCache* cache, gxGlyph* g) {
    RefBitmap r;
    r.width = g->width;
    r.rows = g->height;
    r.top = g->top;
    r.left = g->left;
    // The shift drops the low 16 bits: 0xA8000 gives 10.
    r.advance = g->advanceX >> 16;
    const auto* image = static_cast<const uint8_t*>(cache->GetGlyphImage(g));
    if (!image) return r;
    const uint32_t rowBytes = gx_GlyphRowBytes(g->width, g->maskFormat);
    // Rows start rowBytes apart but only width bytes are kept, one per pixel: with width 10 and
    // rowBytes 12, row 1 starts at byte 12.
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
  RefBitmap r;
  FT_Face face = ref.face();
  if (FT_Load_Glyph(face, ref.Index(c), 0x10028) != 0) return r;
  FT_Outline* o = &face->glyph->outline;
  FT_Outline_Transform(o, &m);
  FT_BBox b;
  FT_Outline_Get_CBox(o, &b);
  // Masking rounds down for negatives too: xMin -70 becomes -128 and xMax 130 becomes 192, a width
  // of 5 pixels.
  const long x0 = b.xMin & ~63L, y0 = b.yMin & ~63L, x1 = (b.xMax + 63) & ~63L, y1 = (b.yMax + 63) & ~63L;
  r.width = int((x1 - x0) / 64);
  r.rows = int((y1 - y0) / 64);
  // Negated because the outline's y grows upward: y1 = 640 gives -10.
  r.top = int(-y1 / 64);
  r.left = int(x0 / 64);
  // Rounded up from 64ths (641 gives 11), and untouched by the matrix, which was applied to the
  // outline alone.
  r.advance = int((face->glyph->advance.x + 63) / 64);
  // Moves the box's lower left corner to the origin, where the bitmap begins; parts left at
  // negative coordinates would be clipped.
  FT_Outline_Translate(o, -x0, -y0);
  r.pixels.assign(size_t(r.width) * size_t(r.rows), 0);
  if (r.width > 0 && r.rows > 0) {
    FT_Bitmap t;
    std::memset(&t, 0, sizeof t);
    t.rows = unsigned(r.rows);
    t.width = unsigned(r.width);
    // A positive pitch stores the top row first, with no gap between rows.
    t.pitch = r.width;
    t.buffer = r.pixels.data();
    t.num_grays = 256;
    t.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(face->glyph->library, o, &t);
  }
  return r;
}

}  // namespace fonts_test
