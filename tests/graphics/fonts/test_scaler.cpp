// The glyph scaler context and the glyph cache of a descriptor against
// FreeType on the same files: the matrix rule and the engine size, font
// metrics, advances, outlines in 16.16 with y down, glyph masks (plain and
// under a matrix), the cache's one record and its two hashes, the image
// buffer, the registry's memory figure, effects, and the typeface holder
// with the font metrics at size 2000.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "graphics/fonts/gxFontManager.h"
#include "graphics/fonts/gxFontMetrics.h"
#include "graphics/fonts/gxGlyphStore.h"
#include "graphics/fonts/gxTypefaceHolder.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/geometry/gxPath.h"
#include "tests/graphics/fonts/scaler_fixture.h"

namespace {

using fonts_test::FreeTypeRef;
using fonts_test::RefBitmap;
using fonts_test::SameMask;
using fonts_test::ScalerTest;

// 1.0 in 16.16 fixed point; sizes, scales and angles below are written as multiples of it, so 14 *
// kOne is 14.0.
constexpr gxFixed kOne = 0x10000;

struct Scaler : ScalerTest {
  // A scaler context made straight from the paint's descriptor.
  std::unique_ptr<gxFreeTypeScaler> Make(const gxPaint& paint, const gxMatrix* m) {
    // The descriptor bytes go into a member because the scaler is created from a pointer into them
    // and is used after this returns. The next call overwrites them, so the tests finish with one
    // scaler before making another.
    bytes_ = DescriptorOf(paint, m);
    if (bytes_.empty()) return nullptr;
    return std::unique_ptr<gxFreeTypeScaler>(gxFreeTypeScaler::Create(reinterpret_cast<const gxDescriptor*>(bytes_.data())));
  }
  std::vector<uint8_t> bytes_;
};


TEST_F(Scaler, MatrixRuleAndEngineSize) {
  // A uniform scale of 1 or more is folded into the engine size; a uneven scale, a skew or a
  // shrink leaves the size alone and goes through the matrix. The requested size is in 64ths of a
  // pixel. At 12.4 doubled the result is 24, not 25: the size becomes 12 before it is multiplied,
  // where 24.8 would have rounded up. Size 0.4 gives pixel size 0, yet one whole pixel (64) is
  // requested, so FreeType ends at 1.
  struct Case {
    const char* what;
    gxFixed size, xx, xy, yx, yy;
    bool usesMatrix;
    int32_t pixelSize, requested;
    unsigned ppem;  // FreeType's size after construction
  } const cases[] = {
      {"uniform 2.0 at 12.4", 0xc6666, 2 * kOne, 0, 0, 2 * kOne, false, 24, 24 * 64, 24},
      {"identity at 12.5 rounds up", 0xc8000, kOne, 0, 0, kOne, false, 13, 13 * 64, 13},
      {"x 1.0, y 1.5", 14 * kOne, kOne, 0, 0, 0x18000, true, 14, 14 * 64, 14},
      {"uniform below 1", 20 * kOne, 0x8000, 0, 0, 0x8000, true, 20, 20 * 64, 20},
      {"skew", 16 * kOne, kOne, 0x4000, 0, kOne, true, 16, 16 * 64, 16},
      {"size 0.4", 0x6666, kOne, 0, 0, kOne, false, 0, 64, 1},
  };
  for (const Case& c : cases) {
    gxMatrix m;
    m.Set(gxMatrix::kScaleX, c.xx);
    m.Set(gxMatrix::kSkewX, c.xy);
    m.Set(gxMatrix::kSkewY, c.yx);
    m.Set(gxMatrix::kScaleY, c.yy);
    auto s = Make(Paint(dejavu_, c.size), &m);
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_EQ(s->UsesMatrix(), c.usesMatrix) << c.what;
    EXPECT_EQ(s->PixelSize(), c.pixelSize) << c.what;
    EXPECT_EQ(s->RequestedSize(), c.requested) << c.what;
    ASSERT_NE(s->Face(), nullptr) << c.what;
    EXPECT_EQ(s->Face()->fontId, dejavu_->fontId);
    EXPECT_EQ(s->Face()->face->size->metrics.x_ppem, c.ppem) << c.what;
    if (c.usesMatrix) {
      // The off-diagonal terms change sign because FreeType's y axis points up and the paint's
      // points down: a skew of 0x4000 is stored as -0x4000.
      const int32_t want[4] = {c.xx, -c.xy, -c.yx, c.yy};
      EXPECT_EQ(std::memcmp(s->Matrix(), want, sizeof want), 0) << c.what;
    }
  }
}

TEST_F(Scaler, DescriptorWithoutScalerRecordIsRefused) {
  // A well-formed descriptor with no entries at all.
  alignas(4) uint8_t bytes[12] = {};
  // Byte 4 holds the length, equal to the array size; everything else stays zero, so no entry is
  // announced.
  bytes[4] = 12;
  // The sum is taken while bytes 0 to 3 are still zero and is stored there afterwards, so these
  // two steps must keep their order.
  const uint32_t sum = gxDescriptor::ComputeChecksum(bytes, 12);
  std::memcpy(bytes, &sum, 4);
  const auto* d = reinterpret_cast<const gxDescriptor*>(bytes);
  // Each maker answers with null instead of a half-built object, so their callers have to test the
  // result.
  EXPECT_EQ(gxFreeTypeScaler::Create(d), nullptr);
  EXPECT_EQ(gxScalerCache::Create(d), nullptr);
  EXPECT_EQ(gx_ScalerCacheMaker(d), nullptr);
  EXPECT_EQ(gxFreeTypeScaler::Create(nullptr), nullptr);
}

TEST_F(Scaler, FontMetricsAreSixAndOneSeventhOfTheEm) {
  FreeTypeRef dejavu(fonts_test::kDejaVu), nanum(fonts_test::kNanum);
  struct Case {
    gxTypeface* face;
    FreeTypeRef* ref;
  } const cases[] = {{dejavu_, &dejavu}, {nanum_, &nanum}};
  for (const Case& c : cases) {
    gxPaint p = Paint(c.face, 14 * kOne);
    gxFixed m[5];
    p.GetFontMetrics(m);
    const FT_Face f = c.ref->face();
    // 64-bit arithmetic matters here: a font value above 2340 times 65536 x 14 no longer fits in
    // 31 bits.
    const int64_t em = f->units_per_EM;
    // The division by 7 truncates to whole font units before scaling. For an em of 2048: 12288 / 7
    // = 1755, then 1755 x 65536 x 14 / 2048 = 786240, about 11.997 pixels. Dividing last would
    // give a slightly different value and fail the exact comparison.
    EXPECT_EQ(m[1], gxFixed((em * 6 / 7) * 65536 * 14 / em)) << "six sevenths of the em in font units";
    EXPECT_EQ(m[2], gxFixed((em / 7) * 65536 * 14 / em));
    EXPECT_EQ((m[1] + 0x8000) >> 16, 12) << "ascent 6 x 14 / 7, not the font's own";
    EXPECT_EQ((m[2] + 0x8000) >> 16, 2);
    // The outer limits come from the font's bounding box and keep its upward sign, unlike the
    // outlines, whose y is turned over.
    EXPECT_EQ(m[0], gxFixed(int64_t(f->bbox.yMax) * 65536 * 14 / f->units_per_EM));
    EXPECT_EQ(m[3], gxFixed(int64_t(f->bbox.yMin) * 65536 * 14 / f->units_per_EM));
    EXPECT_EQ(m[4], 0);
    // Proves that the two rules give different numbers for these fonts; if they agreed, the ascent
    // check above could not tell which one was in use.
    EXPECT_NE(m[1], gxFixed(int64_t(f->ascender) * 65536 * 14 / f->units_per_EM));
    auto s = Make(p, nullptr);
    gxPoint emAscent[2] = {};
    s->GetEmAscent(emAscent);
    // This value ignores the text size: whole font units shifted into 16.16, so 1755 << 16 for an
    // em of 2048 although the paint asks for 14 pixels.
    EXPECT_EQ(emAscent[0].y, gxFixed(uint32_t(f->units_per_EM * 6 / 7) << 16));
    EXPECT_EQ(emAscent[1].y, emAscent[0].y);
  }
}

TEST_F(Scaler, AdvancesWithAndWithoutMatrix) {
  FreeTypeRef ref(fonts_test::kDejaVu);
  // Plain: the advance is FreeType's, the space has no image.
  auto plain = Make(Paint(dejavu_, 16 * kOne), nullptr);
  gxGlyph g = {};
  g.code = ' ';
  plain->GetMetrics(&g);
  EXPECT_EQ(g.width, 0);
  EXPECT_EQ(g.height, 0);
  EXPECT_EQ(g.maskFormat, 0);
  const RefBitmap space = ref.Render(' ', 16);
  // The reference advance is in whole pixels, hence the shift into 16.16.
  EXPECT_EQ(g.advanceX, space.advance << 16);
  gxGlyph a = {};
  a.code = 'W';
  plain->ComputeAdvance(&a);
  EXPECT_EQ(a.advanceX, ref.Render('W', 16).advance << 16);

  // Under x 1.0, y 1.5: no advance from ComputeAdvance, the whole-pixel
  // hinted advance times xx from the metrics.
  gxMatrix m;
  // Unequal scales force the matrix path, as in the table of the matrix rule; an equal 1.5 would
  // not serve here.
  m.SetScale(kOne, 0x18000);
  auto scaled = Make(Paint(dejavu_, 16 * kOne), &m);
  ASSERT_TRUE(scaled->UsesMatrix());
  gxGlyph w = {};
  w.code = 'W';
  scaled->ComputeAdvance(&w);
  // The record was zeroed, so under a matrix the caller gets no usable advance from this call and
  // must go on to the full metrics, which fill the same record next.
  EXPECT_EQ(w.advanceX, 0);
  scaled->ComputeGlyphMetrics(&w);
  ref.SetSize(16);
  ASSERT_EQ(FT_Load_Glyph(ref.face(), ref.Index('W'), 0x10028), 0);
  // Rounds the 26.6 advance up to whole pixels: 961, just over 15 pixels, becomes (961 + 63) / 64
  // = 16. The x scale is 1.0, so no further factor appears in the expected value.
  const long pixels = (ref.face()->glyph->advance.x + 63) / 64;
  EXPECT_EQ(w.advanceX, gxFixed(pixels << 16));
  EXPECT_EQ(w.advanceY, 0);
  EXPECT_GT(w.height, 0);
}

TEST_F(Scaler, OutlinesAreSixteenSixteenWithYDown) {
  FreeTypeRef ref(fonts_test::kDejaVu);
  // 'g' reaches below the baseline, which exercises the sign of the bottom edge, and the others
  // have several contours.
  for (uint32_t c : {uint32_t('g'), uint32_t('O'), uint32_t('%')}) {
    for (unsigned px : {12u, 30u}) {
      auto s = Make(Paint(dejavu_, gxFixed(px << 16)), nullptr);
      gxGlyph g = {};
      g.code = c;
      gxPath path;
      s->BuildGlyphOutline(&g, &path);
      ref.SetSize(px);
      ASSERT_EQ(FT_Load_Glyph(ref.face(), ref.Index(c), 0x10028), 0);
      FT_BBox box;
      // The control box covers off-curve points too, so the path's bounds must likewise span its
      // control points for the edges to match exactly.
      FT_Outline_Get_CBox(&ref.face()->glyph->outline, &box);
      gxRect r;
      path.ComputeBounds(&r);
      // FreeType's units are 1/64 pixel and the path's 1/65536, so the factor is 1024: 7.5 pixels
      // are 480 there and 480 x 1024 = 0x78000 here.
      EXPECT_EQ(r.left, box.xMin * 1024) << c << " " << px;
      EXPECT_EQ(r.right, box.xMax * 1024);
      EXPECT_EQ(r.top, -box.yMax * 1024) << "y turned downward";
      EXPECT_EQ(r.bottom, -box.yMin * 1024);
      // Every contour ends closed.
      int moves = 0, closes = 0;
      for (int i = 0; i < path.VerbCount(); ++i) {
        moves += path.Verbs()[i] == GX_VERB_MOVE;
        closes += path.Verbs()[i] == GX_VERB_CLOSE;
      }
      // One move per contour, matched by one close: a contour left open would show up as a
      // shortfall in the closes.
      EXPECT_EQ(moves, ref.face()->glyph->outline.n_contours);
      EXPECT_EQ(closes, moves);
    }
  }
  // A space has no outline.
  auto s = Make(Paint(dejavu_, 12 * kOne), nullptr);
  gxGlyph space = {};
  space.code = ' ';
  gxPath path;
  // Gives the path a verb beforehand, so the zero count below shows that building an empty outline
  // clears the old content instead of merely adding nothing.
  path.MoveTo(0, 0);
  s->BuildGlyphOutline(&space, &path);
  EXPECT_EQ(path.VerbCount(), 0);
}

TEST_F(Scaler, GlyphMasksEqualFreeTypes) {
  FreeTypeRef dejavu(fonts_test::kDejaVu), nanum(fonts_test::kNanum);
  struct Case {
    const char* what;
    gxTypeface** face;
    std::u16string text;
  } const cases[] = {
      {"Latin in DejaVu", &dejavu_, u"Wax gym,{Q}"},
      {"Hangul in Nanum", &nanum_, u"\uD55C\uAE00\uAC00\uD7A3"},
      {"mixed in Nanum", &nanum_, u"A\uD55Cg\uAE00!"},
      {"Hangul from DejaVu falls back to Nanum", &dejavu_, u"x\uD55C"},
  };
  // Tallies of the two accepted outcomes: equal to FreeType's mask, or equal to its packed form.
  int packed = 0, exact = 0;
  for (const Case& c : cases) {
    for (unsigned px : {9u, 13u, 16u, 24u, 40u}) {
      for (bool subpixel : {false, true}) {
        const uint32_t flags = GX_PAINT_ANTI_ALIAS | (subpixel ? uint32_t(GX_PAINT_SUBPIXEL_TEXT) : 0u);
        gxScalerCache* cache = Cache(Paint(*c.face, gxFixed(px << 16), flags));
        ASSERT_NE(cache, nullptr);
        // The second pass asks for x fraction 0.25, a different key when subpixel text is on. The
        // expected mask is the same unshifted one in both passes, so the fraction must not move
        // the ink.
        for (int pass = 0; pass < 2; ++pass) {
          for (char16_t ch : c.text) {
            // Mirrors the fallback rule: FreeType returns index 0 for a character the font lacks,
            // and then the glyph must come from Nanum even though the paint names DejaVu.
            const bool inDejaVu = *c.face == dejavu_ && dejavu.Index(ch) != 0;
            FreeTypeRef& ref = inDejaVu ? dejavu : nanum;
            gxGlyph* g = cache->LookupGlyph(ch, pass * 0x4000, 0);
            const RefBitmap got = ImageOf(cache, g);
            const RefBitmap want = ref.Render(ch, px);
            EXPECT_EQ(g->advanceX, want.advance << 16) << c.what << " " << px;
            // The exact match is tried first; the packed form is accepted just below the bitmap
            // cache's size limit, so a packed mask at a larger size fails.
            if (SameMask(got, want)) {
              ++exact;
            } else {
              EXPECT_TRUE(SameMask(got, fonts_test::Packed(want))) << c.what << " U+" << std::hex << int(ch) << std::dec
                                                                   << " at " << px;
              EXPECT_LT(px, gxGlyphStore::kBitmapCacheLimit) << "only the bitmap cache packs";
              ++packed;
            }
          }
        }
      }
    }
  }
  // Without this, a run in which every glyph matched through the packed alternative would still
  // pass.
  EXPECT_GT(exact, 0);
  std::printf("glyph masks: %d exact, %d from the packed bitmap cache\n", exact, packed);
}

TEST_F(Scaler, RotatedGlyphsEqualTransformedFreeTypeOutlines) {
  FreeTypeRef ref(fonts_test::kDejaVu);
  for (gxFixed degrees : {30 * kOne, 90 * kOne, -45 * kOne}) {
    gxMatrix m;
    m.SetRotate(degrees);
    gxScalerCache* cache = Cache(Paint(dejavu_, 20 * kOne), &m);
    ASSERT_NE(cache, nullptr);
    // An unchecked downcast: it relies on the cache having been built over the FreeType scaler.
    auto* s = static_cast<gxFreeTypeScaler*>(cache->Scaler());
    ASSERT_TRUE(s->UsesMatrix());
    // Taking the scaler's own four values gives the reference the same fixed-point rounding, so
    // the masks can be compared byte for byte. Their signs are checked separately by the matrix
    // rule test.
    const FT_Matrix fm = {s->Matrix()[0], s->Matrix()[1], s->Matrix()[2], s->Matrix()[3]};
    for (char16_t ch : std::u16string(u"Rg&")) {
      gxGlyph* g = cache->LookupGlyph(ch, 0, 0);
      const RefBitmap want = fonts_test::RenderTransformed(ref, ch, 20, fm);
      EXPECT_TRUE(SameMask(ImageOf(cache, g), want)) << degrees / kOne << " " << char(ch);
      // The pen follows the rotated baseline.
      EXPECT_EQ(g->advanceX, gx_FixedMul(gxFixed(want.advance << 16), m.Get(gxMatrix::kScaleX)));
      EXPECT_EQ(g->advanceY, gx_FixedMul(gxFixed(want.advance << 16), m.Get(gxMatrix::kSkewY)));
    }
  }
}

TEST_F(Scaler, OneRecordTwoHashesQuarterPixelKeys) {
  gxScalerCache* cache = Cache(Paint(dejavu_, 16 * kOne, GX_PAINT_ANTI_ALIAS | GX_PAINT_SUBPIXEL_TEXT));
  ASSERT_NE(cache, nullptr);
  // The load counter is compared by difference, so whatever was loaded before this point does not
  // matter.
  const uint32_t start = cache->Loads();
  gxGlyph* a = cache->LookupGlyph('a', 0x4000, 0);
  EXPECT_EQ(a->code, 'a' | (1u << 26)) << "x quarter in bits 26-27";
  cache->LookupGlyph('b', 0x8000, 0);
  gxGlyph* again = cache->LookupGlyph('a', 0x4000, 0);
  // Each hash may still lead to the single record, but its key must match too; a pointer from an
  // earlier lookup therefore describes whichever glyph was loaded last.
  EXPECT_EQ(cache->Loads() - start, 3u) << "'a', 'b', 'a': the record held 'b', so 'a' is loaded again";
  EXPECT_EQ(again, a) << "one record";
  // The same key right after is a hit.
  cache->LookupGlyph('a', 0x4000, 0);
  EXPECT_EQ(cache->Loads() - start, 3u);
  // Fractions 0.1 and 0.3 fall in quarters 0 and 1: two keys.
  const uint32_t before = cache->Loads();
  // 0x1999 is below a quarter (0x4000) and keeps key bits 0, while 0x4ccc lies between one and two
  // quarters and gets 1.
  cache->LookupGlyph('c', 0x1999, 0);
  EXPECT_EQ(cache->ScratchGlyph()->code, uint32_t('c'));
  cache->LookupGlyph('c', 0x4ccc, 0);
  EXPECT_EQ(cache->ScratchGlyph()->code, 'c' | (1u << 26));
  EXPECT_EQ(cache->Loads() - before, 2u);
  // y quarters are bits 24-25; ids go through their own hash.
  EXPECT_EQ(cache->LookupGlyph('d', 0, 0xc000)->code, 'd' | (3u << 24));
  const uint32_t ids = cache->Loads();
  // Here 'e' is just the number 101 used as a glyph id, not the letter. The first call loads, the
  // second finds the record still in place.
  cache->LookupGlyphById('e', 0, 0);
  cache->LookupGlyphById('e', 0, 0);
  EXPECT_EQ(cache->Loads() - ids, 1u);
  // An advance-only fill of the record is measured again on a hit.
  gxGlyph* scratch = cache->ScratchGlyph();
  // The code repeats the key of the lookup just made, so the next lookup by id still matches this
  // record and reaches the remeasure mark instead of reloading for a different key.
  scratch->code = 'e';
  scratch->metrics = -1;
  cache->FillAdvance(scratch);
  EXPECT_EQ(scratch->maskFormat, GX_GLYPH_REMEASURE);
  gxGlyph* e = cache->LookupGlyphById('e', 0, 0);
  EXPECT_EQ(e->maskFormat, GX_GLYPH_A8);
  EXPECT_GT(e->width, 0);
}

TEST_F(Scaler, ImageBufferAndMemoryFigure) {
  gxGlyphCacheRegistry* registry = gxGlyphCacheRegistry::GetInstance();
  ASSERT_NE(registry, nullptr);
  const uint32_t total = registry->MemoryTotal();
  gxPaint p = Paint(dejavu_, 16 * kOne);
  // Acquired directly, not through the fixture's helper, because the release at the end is part of
  // what is measured.
  gxGlyphCache* raw = p.AcquireGlyphCache(nullptr);
  auto* cache = dynamic_cast<gxScalerCache*>(raw);
  ASSERT_NE(cache, nullptr);
  // Read before an image exists. The same figure is added to the registry at the end, after an
  // image buffer was allocated, so the buffer is not counted in it.
  EXPECT_EQ(cache->MemoryUsed(), 941u);
  gxGlyph* dot = cache->LookupGlyph('.', 0, 0);
  ASSERT_GT(dot->width, 0);
  ASSERT_NE(cache->GetGlyphImage(dot), nullptr);
  EXPECT_GE(cache->ImageBufferBytes(), 256u) << "at least 16 x 16 for the first image";
  // Confirms that the dot needs less than 256 bytes, so the buffer size above comes from the lower
  // bound and not from the glyph.
  EXPECT_LT(size_t(dot->height) * gx_GlyphRowBytes(dot->width, dot->maskFormat), 256u);
  // A glyph larger than the buffer gets exactly its size.
  gxMatrix big;
  big.SetScale(8 * kOne, 8 * kOne);
  gxScalerCache* large = Cache(p, &big);
  gxGlyph* w = large->LookupGlyph('W', 0, 0);
  ASSERT_NE(large->GetGlyphImage(w), nullptr);
  const uint32_t first = large->ImageBufferBytes();
  // Text size 16 under scale 8 gives a side of 128, so the first buffer is 128 x 128 = 16384 bytes
  // and 'W' fits within it.
  EXPECT_EQ(first, 128u * 128u) << "s = 16 x 8 pixels";
  gxMatrix huge;
  huge.SetScale(10 * kOne, 10 * kOne);
  gxPaint hp = Paint(dejavu_, 16 * kOne);
  gxScalerCache* h = Cache(hp, &huge);
  gxGlyph* m = h->LookupGlyph('M', 0, 0);
  ASSERT_NE(h->GetGlyphImage(m), nullptr);
  gxGlyph* at = h->LookupGlyph('@', 0, 0);
  ASSERT_NE(h->GetGlyphImage(at), nullptr);
  const uint32_t need = at->height * gx_GlyphRowBytes(at->width, at->maskFormat);
  // With side 16 x 10 = 160 the buffer starts at 25600 bytes. Whether '@' exceeds that depends on
  // its mask, so both results are allowed: the first buffer kept, or one of exactly the needed
  // size.
  EXPECT_TRUE(h->ImageBufferBytes() == 160u * 160u || h->ImageBufferBytes() == need);
  gxPaint::ReleaseGlyphCache(raw);
  // The total rises on release by this one cache; the two larger ones taken through the helper
  // have added nothing yet.
  EXPECT_EQ(registry->MemoryTotal() - total, 941u);
}

TEST_F(Scaler, FrameAndBlurChangeTheGlyph) {
  gxScalerCache* plain = Cache(Paint(dejavu_, 24 * kOne));
  // Copied by value because the cache has one glyph record, which a later lookup would overwrite.
  const gxGlyph o = *plain->LookupGlyph('o', 0, 0);
  // A frame of 2 pixels: bounds from the stroked outline.
  gxPaint framed = Paint(dejavu_, 24 * kOne);
  framed.SetStyle(GX_STYLE_STROKE);
  framed.strokeWidth = 2 * kOne;
  gxScalerCache* fc = Cache(framed);
  ASSERT_NE(fc, nullptr);
  gxGlyph* f = fc->LookupGlyph('o', 0, 0);
  // A stroke centred on the outline adds about one pixel on each side; asking for one in total
  // leaves room for rounding of the bounds.
  EXPECT_GE(f->width, o.width + 1);
  EXPECT_LE(f->left, o.left);
  const auto* fi = static_cast<const uint8_t*>(fc->GetGlyphImage(f));
  ASSERT_NE(fi, nullptr);
  // A ring: the centre of the 'o' stays empty, its edge is covered.
  const uint32_t rb = gx_GlyphRowBytes(f->width, f->maskFormat);
  EXPECT_EQ(fi[(f->height / 2) * rb + f->width / 2], 0);
  int covered = 0;
  // Counts well-covered pixels along the middle row, where the row crosses the left and right
  // walls of the letter.
  for (int x = 0; x < f->width; ++x) covered += fi[(f->height / 2) * rb + x] > 128;
  EXPECT_GE(covered, 4);
  // A blur widens the bounds by its margin and keeps coverage inside.
  gxPaint blurred = Paint(dejavu_, 24 * kOne);
  gxMaskFilter* blur = new gxBlurMaskFilter(3 * kOne, GX_BLUR_NORMAL);
  ASSERT_NE(blur, nullptr);
  blurred.SetMaskFilter(blur);
  // Drops the creator's reference; from here the paint has to hold the one that keeps the filter
  // alive.
  blur->Unref();
  gxScalerCache* bc = Cache(blurred);
  ASSERT_NE(bc, nullptr);
  ASSERT_NE(bc->Scaler()->MaskFilter(), nullptr) << "the filter is rebuilt from the descriptor";
  gxGlyph* b = bc->LookupGlyph('o', 0, 0);
  EXPECT_GT(b->width, o.width);
  EXPECT_LT(b->left, o.left);
  const auto* bi = static_cast<const uint8_t*>(bc->GetGlyphImage(b));
  ASSERT_NE(bi, nullptr);
  const uint32_t brb = gx_GlyphRowBytes(b->width, b->maskFormat);
  uint32_t sum = 0;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) sum += bi[y * brb + x];
  EXPECT_GT(sum, 0u);
  EXPECT_EQ(bi[0], 0) << "the corner of the blurred ring stays clear";
}

TEST_F(Scaler, TypefaceHolderStylesAndRelease) {
  // On creation bold (1) begins at weight 6, so 5 is still regular, and italic (2) needs the byte
  // to be exactly 1: weight 7 with italic 2 yields plain bold. The bits add up to 3 for bold
  // italic.
  struct Case {
    int32_t weight;
    uint8_t italic;
    uint8_t style;
  } const cases[] = {{5, 1, 2}, {6, 0, 1}, {7, 1, 3}, {7, 2, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    gxTypefaceHolder* h = nullptr;
    ASSERT_EQ(gx_CreateFontTypeface("DejaVuSans", c.weight, c.italic, &h), FW_PORT_OK);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Typeface()->style, c.style) << c.weight << " " << int(c.italic);
    EXPECT_EQ(h->Typeface()->fontId, gx_FontId("DejaVuSans", c.style));
    EXPECT_EQ(h->FaceName(), nullptr) << "the holder's own fields stay cleared";
    delete h;
  }
  gxTypefaceHolder* h = nullptr;
  EXPECT_EQ(gx_CreateFontTypeface(nullptr, 0, 0, &h), FW_PORT_FAIL);
  EXPECT_EQ(gx_CreateFontTypeface("DejaVuSans", 0, 0, nullptr), FW_PORT_FAIL);
  // Recreate from a stored description: weight above 1 is bold here.
  ASSERT_EQ(gx_CreateFontTypeface("DejaVuSans", 0, 0, &h), FW_PORT_OK);
  // Describing a face just marks the holder as changed; the typeface is replaced by Recreate,
  // which also clears the mark. Weight 2 with italic gives style 3 here, though creation with
  // weight 2 would not be bold.
  h->SetFaceDescription("NanumGothic", 2, 1);
  EXPECT_TRUE(h->Changed());
  EXPECT_EQ(h->Recreate(), FW_PORT_OK);
  EXPECT_FALSE(h->Changed());
  EXPECT_EQ(h->Typeface()->fontId, gx_FontId("NanumGothic", 3));
  // Release: count 2 leaves the object alive with 1.
  gxTypeface* t = h->Typeface();
  t->Ref();
  gx_ReleaseTypeface(t);
  EXPECT_EQ(t->RefCount(), 1);
  gx_ReleaseTypeface(nullptr);
  delete h;
}

TEST_F(Scaler, FontMetricsAtTwoThousand) {
  struct Case {
    const char* family;
    int32_t descent;  // one seventh of the em in font units, at 2000
  } const cases[] = {{"NanumGothic", 284}, {"DejaVuSans", 285}};
  for (const Case& c : cases) {
    const char* family = c.family;
    gxTypefaceHolder* h = nullptr;
    ASSERT_EQ(gx_CreateFontTypeface(family, 0, 0, &h), FW_PORT_OK);
    gxFontMetricsRec a = {}, b = {};
    EXPECT_EQ(gx_GetFontMetrics(h, 12, &a), FW_PORT_OK);
    EXPECT_EQ(gx_GetFontMetrics(h, 7777, &b), FW_PORT_OK);
    EXPECT_EQ(a.ascent, 1714) << family;
    // In an em of 1000, 1000 / 7 = 142 units give 284 at size 2000; in 2048, 292 units give
    // 285.16, so 285. The ascents are 857 x 2 = 1714 and 1755 x 2000 / 2048 = 1713.87, which shows
    // rounding to nearest and not truncation.
    EXPECT_EQ(a.descent, c.descent) << family;
    EXPECT_EQ(a.leading, 0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the second argument is not used";
    // Measuring borrows the typeface through a paint; a count above 1 would mean the typeface
    // outlives its holder.
    EXPECT_EQ(h->Typeface()->RefCount(), 1) << "the paint's reference is dropped";
    EXPECT_EQ(gx_GetFontMetrics(h, 0, nullptr), FW_PORT_FAIL);
    delete h;
  }
}

}  // namespace

namespace {

struct AdvanceCacheFile : ::testing::Test {
  void SetUp() override {
    engine_ = std::make_unique<fonts_test::FontEngine>(fonts_test::TwoFamilies(false, false));
    ASSERT_TRUE(engine_->ready());
  }
  void TearDown() override { engine_.reset(); }
  // Reads the whole file in binary mode; a file that cannot be opened yields an empty vector, just
  // as an empty one does.
  std::vector<uint8_t> FileBytes() const {
    std::ifstream in(engine_->ProgramFile("ftglyphoptioncache.dat"), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<fonts_test::FontEngine> engine_;
};

TEST_F(AdvanceCacheFile, RecordsRingAndFile) {
  // 1280 bytes at 20 per slot make 64 slots, of which 63 hold records.
  constexpr uint32_t kBytes = 20 * 64;  // N = 63
  gxAdvanceCache cache;
  ASSERT_TRUE(cache.Init(kBytes, nullptr));
  EXPECT_EQ(cache.EntryCount(), 63u);
  cache.SelectFace(0x1234, 16, 1);
  // Key layout: face and option in the top byte, size in the next, character in the low 16 bits.
  // Here 0x1234 + 2 keeps just its low byte 0x36, so the key is 0x36100061. Face ids that agree in
  // the low byte are not told apart, and a character above 0xFFFF would spill into the size, which
  // is why it is refused below.
  EXPECT_EQ(cache.Key('a'), (uint32_t((0x1234 + 2) & 0xff) << 24) | (16u << 16) | 'a');
  ASSERT_TRUE(cache.Store('a', 1, 2, 0x00090000));
  EXPECT_FALSE(cache.Store('a', 1, 2, 3)) << "present already";
  EXPECT_FALSE(cache.Store(0x1F600, 1, 2, 3)) << "above 0xFFFF";
  uint32_t r[3] = {};
  ASSERT_TRUE(cache.Lookup('a', r));
  EXPECT_EQ(r[2], 0x00090000u);
  cache.SelectFace(0x1234, 16, 0);
  EXPECT_FALSE(cache.Lookup('a', r)) << "another option is another key";
  // Back to the option under which 'a' was stored; otherwise its later absence would prove nothing
  // about the ring.
  cache.SelectFace(0x1234, 16, 1);
  // The ring: 63 more records push the first one out.
  for (uint32_t c = 0x100; c < 0x100 + 63; ++c) cache.Store(c, c, 0, 0);
  EXPECT_FALSE(cache.Lookup('a', r));
  ASSERT_TRUE(cache.Lookup(0x100 + 62, r));
  EXPECT_EQ(r[0], 0x100u + 62);

  gxCacheFile file;
  cache.Save(&file);
  const std::vector<uint8_t> bytes = FileBytes();
  // The file is a 16-byte header, two encoded fields of 8 bytes each (block size, then cursor),
  // followed by the raw block: 1296 bytes in all.
  ASSERT_EQ(bytes.size(), 16u + kBytes);
  uint8_t field[8];
  gxCacheFile::EncodeField(kBytes, 4, field);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), std::vector<uint8_t>(field, field + 8));
  gxCacheFile::EncodeField(cache.Cursor(), 2, field);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16), std::vector<uint8_t>(field, field + 8));
  EXPECT_TRUE(std::equal(bytes.begin() + 16, bytes.end(), cache.Block()));

  // The next run keeps the records and the cursor, not the keys.
  gxAdvanceCache again;
  ASSERT_TRUE(again.Init(kBytes, &file));
  EXPECT_EQ(again.Cursor(), cache.Cursor());
  // The 64 + 63 four-byte words before the records, 508 bytes, are left out of the comparison
  // because the keys are not carried over.
  const size_t records = size_t(4 * 64 + 4 * 63);
  EXPECT_TRUE(std::equal(again.Block() + records, again.Block() + kBytes, cache.Block() + records));
  again.SelectFace(0x1234, 16, 1);
  // The record bytes are back but no key leads to them, so a lookup misses until the character is
  // stored again.
  EXPECT_FALSE(again.Lookup(0x100 + 62, r));
  // Another block size ignores the file.
  gxAdvanceCache other;
  ASSERT_TRUE(other.Init(kBytes * 2, &file));
  // A cache that took nothing from the file starts with its cursor on the last entry, which tells
  // it apart from a restored one.
  EXPECT_EQ(other.Cursor(), other.EntryCount() - 1);
  // A failed save leaves an empty file.
  file.TruncateAdvanceFile();
  EXPECT_TRUE(FileBytes().empty());
}

}  // namespace
