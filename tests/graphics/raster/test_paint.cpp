// The paint: defaults, shared references, setters, the flattened form, the
// fill outline, the fake-bold factor, and the text operations against a
// small glyph cache of fixed advances and hinting deltas installed as the
// glyph-cache host.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxStroke.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/graphics/raster/fixed_unit.h"

namespace {

// Advance: (code % 7 + 1) pixels; deltas: lsb = code % 5 - 2, rsb = code % 3
// * 20 - 20 (1/64 pixel); a space has no width.
class TestCache : public gxGlyphCache {
 public:
  gxGlyph scratch = {};
  gxGlyph cached = {};
  std::vector<uint32_t> codes;
  gxFixed lastFx = -1, lastFy = -1;
  gxPath outline;
  static gxFixed Advance(uint32_t c) { return gxFixed((c % 7 + 1) << 16); }
  gxGlyph* ScratchGlyph() override { return &scratch; }
  void Fill(gxGlyph* g) {
    codes.push_back(g->code);
    g->advanceX = Advance(g->code);
    g->lsbDelta = int8_t(int(g->code % 5) - 2);
    g->rsbDelta = int8_t(int(g->code % 3) * 20 - 20);
    g->width = g->code == ' ' ? 0 : 5;
  }
  void FillMetrics(gxGlyph* g) override {
    g->metrics = 1;
    Fill(g);
  }
  void FillAdvance(gxGlyph* g) override { Fill(g); }
  gxGlyph* LookupGlyph(uint32_t c, gxFixed fx, gxFixed fy) override {
    lastFx = fx, lastFy = fy;
    cached.code = c;
    return &cached;
  }
  gxGlyph* LookupGlyphById(uint16_t id, gxFixed fx, gxFixed fy) override { return LookupGlyph(0x10000u + id, fx, fy); }
  const gxPath* GetGlyphPath(gxGlyph*) override { return &outline; }
  void GetFontMetrics(gxFixed out[5]) override {
    const gxFixed m[5] = {-20 * U, -16 * U, 4 * U, 6 * U, 2 * U};
    for (int i = 0; i < 5; ++i) out[i] = m[i];
  }
};

TestCache* g_cache = nullptr;
int g_acquired = 0, g_released = 0;
gxFixed g_sizeAtAcquire = 0;
int g_styleAtAcquire = -1;
bool g_hadMatrix = false;
gxFixed g_matrixScale = 0;

gxGlyphCache* Acquire(const gxPaint& paint, const gxMatrix* m) {
  ++g_acquired;
  g_sizeAtAcquire = paint.textSize;
  g_styleAtAcquire = paint.Style();
  g_hadMatrix = m != nullptr;
  g_matrixScale = m ? m->Get(gxMatrix::kScaleX) : 0;
  return g_cache;
}
void Release(gxGlyphCache*) { ++g_released; }
const gxGlyphCacheHost kHost = {Acquire, Release};

class Paint : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    g_cache = &cache_;
    g_acquired = g_released = 0;
    gx_SetGlyphCacheHost(&kHost);
  }
  void TearDown() override {
    gx_SetGlyphCacheHost(nullptr);
    engine::EngineTest::TearDown();
  }
  TestCache cache_;
};

// A shader that counts its destruction.
int g_shadersGone = 0;
class CountedShader : public gxShader {
 public:
  ~CountedShader() override { ++g_shadersGone; }
  gxFactory GetFactory() const override { return nullptr; }
  void ComputeSpan(int, int, uint32_t* out, int count) override {
    for (int i = 0; i < count; ++i) out[i] = 0;
  }
};

TEST_F(Paint, DefaultsAndReferences) {
  gxPaint p;
  EXPECT_EQ(p.color, 0xff000000u);
  EXPECT_EQ(p.textSize, 0xc0000);
  EXPECT_EQ(p.textScaleX, 0x10000);
  EXPECT_EQ(p.miterLimit, 0x40000);
  EXPECT_EQ(p.strokeWidth, 0);
  EXPECT_EQ(p.Style(), GX_STYLE_FILL);
  EXPECT_EQ(p.TextAlign(), GX_ALIGN_LEFT);
  EXPECT_EQ(p.StrokeCap(), GX_CAP_BUTT);
  EXPECT_EQ(p.StrokeJoin(), GX_JOIN_MITER);
  EXPECT_EQ(p.TextEncoding(), GX_TEXT_UTF8);
  EXPECT_EQ(p.Flags(), 0u);
  EXPECT_EQ(p.typeface, nullptr);
  EXPECT_EQ(p.shader, nullptr);

  p.SetFlags(GX_PAINT_DITHER | GX_PAINT_LINEAR_TEXT);
  p.SetAntiAlias(true);
  EXPECT_EQ(p.Flags(), uint32_t(GX_PAINT_DITHER | GX_PAINT_LINEAR_TEXT | GX_PAINT_ANTI_ALIAS));
  p.SetAntiAlias(false);
  EXPECT_EQ(p.Flags(), uint32_t(GX_PAINT_DITHER | GX_PAINT_LINEAR_TEXT));
  p.SetStyle(GX_STYLE_STROKE);
  p.SetStrokeJoin(GX_JOIN_BEVEL);
  EXPECT_EQ(p.Style(), GX_STYLE_STROKE);
  EXPECT_EQ(p.StrokeJoin(), GX_JOIN_BEVEL);
  EXPECT_EQ(p.Flags(), uint32_t(GX_PAINT_DITHER | GX_PAINT_LINEAR_TEXT));

  g_shadersGone = 0;
  CountedShader* s = new CountedShader();
  EXPECT_EQ(p.SetShader(s), s);
  EXPECT_EQ(s->RefCount(), 2);
  s->Unref();
  gxTransferMode* mode = gxTransferMode::Create(GX_MODE_XOR);
  p.SetTransferMode(mode);
  mode->Unref();
  {
    gxPaint copy(p);
    EXPECT_EQ(s->RefCount(), 2);
    EXPECT_EQ(mode->RefCount(), 2);
    gxPaint other;
    other = p;
    EXPECT_EQ(s->RefCount(), 3);
  }
  EXPECT_EQ(s->RefCount(), 1);
  auto& same = p;
  p = same;  // self-assignment keeps every object
  EXPECT_EQ(s->RefCount(), 1);
  EXPECT_EQ(g_shadersGone, 0);
  p.SetShader(s);  // the same object again
  EXPECT_EQ(s->RefCount(), 1);
  p.Reset();
  EXPECT_EQ(g_shadersGone, 1);
  EXPECT_EQ(p.transferMode, nullptr);
  EXPECT_EQ(p.Style(), GX_STYLE_FILL);
}

TEST_F(Paint, Unflatten) {
  gxTypeface* face = new gxTypeface();
  gxFlattenWriter w;
  gxTransferMode* mode = gxTransferMode::Create(GX_MODE_SCREEN);
  const uint32_t head[4] = {1, uint32_t(-5), 0x18000, 0x4000};
  for (uint32_t v : head) w.Write32(v);
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(w.WriteStoredObject(i == 2 ? mode : nullptr));
  const uint32_t tail[] = {0x80112233, uint32_t(-1), 0x50000, 0x12345 | 0x10000, 2, 1, 7, 2, 0x101};
  for (uint32_t v : tail) w.Write32(v);
  mode->Unref();
  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  gxFlattenReader r(bytes.data(), bytes.size());
  gxRefCounted* faces[1] = {face};
  r.SetTypefaces(faces, 1);
  gxPaint p;
  p.strokeWidth = 3 * U;
  p.SetStrokeJoin(GX_JOIN_ROUND);
  p.Unflatten(r);
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(p.typeface, face);
  EXPECT_EQ(face->RefCount(), 2);
  EXPECT_EQ(p.textSize, 0xc0000);  // -5 rejected
  EXPECT_EQ(p.textScaleX, 0x18000);
  EXPECT_EQ(p.textSkewX, 0x4000);
  ASSERT_NE(p.transferMode, nullptr);
  EXPECT_EQ(p.transferMode->Proc(), gxTransferModeTable[GX_MODE_SCREEN].proc);
  EXPECT_EQ(p.color, 0x80112233u);
  EXPECT_EQ(p.strokeWidth, 3 * U);  // negative rejected
  EXPECT_EQ(p.miterLimit, 0x50000);
  EXPECT_EQ(p.Flags(), 0x145u);      // the low nine of the low 16 bits
  EXPECT_EQ(p.TextAlign(), 2);
  EXPECT_EQ(p.StrokeCap(), 1);
  EXPECT_EQ(p.StrokeJoin(), GX_JOIN_ROUND);  // 7 rejected
  EXPECT_EQ(p.Style(), 2);
  EXPECT_EQ(p.TextEncoding(), 1);  // low byte of 0x101
  // An index beyond the table gives none.
  gxFlattenReader again(bytes.data(), bytes.size());
  p.Unflatten(again);
  EXPECT_EQ(p.typeface, nullptr);
  EXPECT_EQ(face->RefCount(), 1);
  face->Unref();
}

int g_strokes = 0;
gxFixed g_radius = 0;
bool g_fillInside = false;
bool Stroke(const gxPath& src, gxPath* dst, gxFixed radius, gxFixed, int, int, bool fillInside) {
  ++g_strokes;
  g_radius = radius;
  g_fillInside = fillInside;
  gxRect b;
  gxPath copy(src);
  copy.ComputeBounds(&b);
  return dst->AddRect(b.left - radius, b.top - radius, b.right + radius, b.bottom + radius);
}

class Doubler : public gxPathEffect {
 public:
  bool Filter(gxPath* dst, const gxPath& src, gxFixed* width) override {
    seenWidth = *width;
    dst->Assign(src);
    dst->AddRect(0, 0, U, U);
    return true;
  }
  gxFixed seenWidth = 0;
};

TEST_F(Paint, FillOutline) {
  gxPath line;
  line.MoveTo(0, 0);
  line.LineTo(10 * U, 0);
  gxPath out;
  gxPaint p;
  p.SetStyle(GX_STYLE_STROKE);
  EXPECT_FALSE(p.BuildFillOutline(line, &out));  // width 0: a hairline, the path as it is
  EXPECT_EQ(out.PointCount(), 2);
  g_strokes = 0;
  p.SetStyle(GX_STYLE_FILL);
  p.strokeWidth = 4 * U;
  EXPECT_TRUE(p.BuildFillOutline(line, &out, Stroke));  // fill: never stroked
  EXPECT_EQ(g_strokes, 0);
  p.SetStyle(GX_STYLE_STROKE);
  EXPECT_TRUE(p.BuildFillOutline(line, &out, Stroke));
  EXPECT_EQ(g_strokes, 1);
  EXPECT_EQ(g_radius, 2 * U);
  EXPECT_FALSE(g_fillInside);
  EXPECT_EQ(out.PointCount(), 4);
  p.SetStyle(GX_STYLE_STROKE_AND_FILL);
  EXPECT_TRUE(p.BuildFillOutline(line, &out, Stroke));
  EXPECT_TRUE(g_fillInside);
  // A lone move is not stroked.
  gxPath move;
  move.MoveTo(U, U);
  EXPECT_TRUE(p.BuildFillOutline(move, &out, Stroke));
  EXPECT_EQ(g_strokes, 2);
  // Without a stroker a stroke is drawn as a hairline of the path.
  p.SetStyle(GX_STYLE_STROKE);
  EXPECT_FALSE(p.BuildFillOutline(line, &out, nullptr));
  EXPECT_EQ(out.PointCount(), 2);
  // A path effect runs first; stroke-and-fill hands it a fill width.
  Doubler* effect = new Doubler();
  p.SetPathEffect(effect);
  effect->Unref();
  p.SetStyle(GX_STYLE_STROKE_AND_FILL);
  EXPECT_TRUE(p.BuildFillOutline(line, &out, Stroke));
  EXPECT_EQ(effect->seenWidth, -1);
  EXPECT_EQ(g_strokes, 3);
  // In place: destination = source.
  p.SetPathEffect(nullptr);
  p.SetStyle(GX_STYLE_FILL);
  gxPath same(line);
  EXPECT_TRUE(p.BuildFillOutline(same, &same, Stroke));
  EXPECT_EQ(same.PointCount(), 2);
}

TEST(GxPaintStatic, FakeBoldAndSlots) {
  EXPECT_EQ(gxPaint::FakeBoldScale(0x50000), 2730);
  EXPECT_EQ(gxPaint::FakeBoldScale(0x90000), 2730);
  EXPECT_EQ(gxPaint::FakeBoldScale(0x240001), 2048);
  EXPECT_EQ(gxPaint::FakeBoldScale(0x168000), 2730 + gx_FixedMul(-682, 0x8000));  // halfway: 22.5
  for (uint32_t h : {0u, 1u, 0x12345678u, 0xffffffffu, 0xdeadbeefu}) {
    uint32_t a = h ^ (h >> 6);
    for (int i = 0; i < 3; ++i) a = h ^ (a >> 8);
    EXPECT_EQ(gx_GlyphCacheSlot(h), a & 63);
    EXPECT_LT(gx_GlyphCacheSlot(h), 64u);
  }
  // Each round starts again from h: only the last shifted value is kept.
  EXPECT_EQ(gx_GlyphCacheSlot(0x40), 0u);
  EXPECT_EQ(gx_GlyphCacheSlot(0x4100), (0x4100u ^ 0x41u) & 63);
}

TEST_F(Paint, GlyphProcedures) {
  gxPaint p;
  const uint8_t text[] = "A";
  const uint8_t* t = text;
  p.ChooseGlyphMetricsProc(true, false)(&cache_, &t, text + 1, 0, 0);
  EXPECT_EQ(cache_.advanceLookups, 1u);
  EXPECT_EQ(cache_.scratch.metrics, -1);
  t = text;
  p.ChooseGlyphMetricsProc(true, true)(&cache_, &t, text + 1, 0, 0);
  EXPECT_EQ(cache_.metricsLookups, 1u);
  p.SetFlags(GX_PAINT_DELTA_KERNING);  // kerning needs full metrics
  t = text;
  p.ChooseGlyphMetricsProc(true, false)(&cache_, &t, text + 1, 0, 0);
  EXPECT_EQ(cache_.metricsLookups, 2u);
  p.SetFlags(GX_PAINT_SUBPIXEL_TEXT);
  t = text;
  gxGlyph* g = p.ChooseGlyphCacheProc()(&cache_, &t, text + 1, 0x4000, 0xc000);
  EXPECT_EQ(g, &cache_.cached);
  EXPECT_EQ(g->code, uint32_t('A'));
  EXPECT_EQ(cache_.lastFx, 0x4000);
  EXPECT_EQ(cache_.lastFy, 0xc000);
  p.SetTextEncoding(GX_TEXT_GLYPH_ID);
  const uint16_t ids[1] = {77};
  t = reinterpret_cast<const uint8_t*>(ids);
  g = p.ChooseGlyphCacheProc()(&cache_, &t, t + 2, 0, 0);
  EXPECT_EQ(g->code, 0x10000u + 77);
  p.SetFlags(0);
  t = reinterpret_cast<const uint8_t*>(ids);
  g = p.ChooseGlyphCacheProc()(&cache_, &t, t + 2, 0, 0);
  EXPECT_EQ(g, &cache_.scratch);
  EXPECT_EQ(g->code, 77u);
}

TEST_F(Paint, AdvancesAndMeasuring) {
  gxPaint p;
  int count = -1;
  EXPECT_EQ(p.SumAdvances(&cache_, "", 0, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(p.SumAdvances(&cache_, "b", 1, &count), TestCache::Advance('b'));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(p.SumAdvances(&cache_, "bc", 2, &count), TestCache::Advance('b') + TestCache::Advance('c'));
  // Hinting-delta kerning: + floor((lsb(c) - rsb(b) + 32) / 64) whole pixels.
  p.SetFlags(GX_PAINT_DELTA_KERNING);
  const int lsbC = int('c' % 5) - 2, rsbB = int('b' % 3) * 20 - 20;
  const int kern = (lsbC - rsbB + 32) >> 6;
  EXPECT_EQ(p.SumAdvances(&cache_, "bc", 2, &count),
            TestCache::Advance('b') + TestCache::Advance('c') + kern * U);
  // 'd' after 'c': lsb 0, rsb of 'c' (99 % 3 = 0) is -20: +52 -> 0 pixels;
  // 'a' (97) after 'b' (98 % 3 = 2, rsb 20): lsb 0: 12 -> 0; (-x): a rsb
  // of 20 and lsb of -2 gives -22 + 32 = 10 -> 0.
  p.SetFlags(0);

  // Measuring: fill style for the duration, linear text at 64, scaled back.
  p.SetStyle(GX_STYLE_STROKE);
  p.textSize = 24 * U;
  p.SetFlags(GX_PAINT_LINEAR_TEXT);
  const gxFixed w = p.MeasureText("bc", 2, 0);
  EXPECT_EQ(g_sizeAtAcquire, 64 * U);
  EXPECT_EQ(g_styleAtAcquire, GX_STYLE_FILL);
  EXPECT_FALSE(g_hadMatrix);
  EXPECT_EQ(w, gx_FixedMul(TestCache::Advance('b') + TestCache::Advance('c'), 0x6000));  // 24 / 64 = 0.375
  EXPECT_EQ(p.textSize, 24 * U);
  EXPECT_EQ(p.Style(), GX_STYLE_STROKE);
  EXPECT_EQ(g_released, g_acquired);
  p.SetFlags(0);
  EXPECT_EQ(p.MeasureText("bc", 2, 2 * U), TestCache::Advance('b') + TestCache::Advance('c'));
  EXPECT_TRUE(g_hadMatrix);
  EXPECT_EQ(g_matrixScale, 2 * U);
  EXPECT_EQ(p.MeasureText("", 0, 0), 0);

  gxFixed m[5];
  p.SetFlags(GX_PAINT_LINEAR_TEXT);
  p.textSize = 32 * U;
  p.GetFontMetrics(m);
  EXPECT_EQ(m[0], -10 * U);  // halved: 32 / 64
  EXPECT_EQ(m[4], U);
  EXPECT_EQ(p.textSize, 32 * U);

  // Without a glyph-cache host text measures nothing.
  gx_SetGlyphCacheHost(nullptr);
  EXPECT_EQ(p.MeasureText("bc", 2, 0), 0);
  p.GetFontMetrics(m);
  EXPECT_EQ(m[1], 0);
}

// Text is never read past its byte length: cut or malformed sequences and
// lone or cut surrogates give U+FFFD and the walk stops at the end.
TEST_F(Paint, DecodingStaysInsideTheText) {
  gxPaint p;
  struct Case {
    std::string bytes;
    int encoding;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"a\xE2\x82", GX_TEXT_UTF8, {'a', 0xfffd, 0xfffd}},
      {"\xE2\x82\xAC", GX_TEXT_UTF8, {0x20ac}},
      {"\xC3(", GX_TEXT_UTF8, {0xfffd, '('}},
      {"\xF0\x9F\x98\x80", GX_TEXT_UTF8, {0x1f600}},
      {std::string("\x41\x00\x3D\xD8", 4), GX_TEXT_UTF16, {'A', 0xfffd}},              // cut surrogate pair
      {std::string("\x3D\xD8\x41\x00", 4), GX_TEXT_UTF16, {0xfffd, 'A'}},              // lone high
      {std::string("\x00\xDC\x41\x00", 4), GX_TEXT_UTF16, {0xfffd, 'A'}},              // lone low
      {std::string("\x3D\xD8\x00\xDE", 4), GX_TEXT_UTF16, {0x1f600}},
      {std::string("\x41\x00\x42", 3), GX_TEXT_UTF16, {'A', 0xfffd}},                  // odd byte length
      {std::string("\x05\x00\x07", 3), GX_TEXT_GLYPH_ID, {5, 0}},
  };
  for (const Case& c : cases) {
    // The text sits at the very end of a heap block, so a read past it would
    // be caught by the sanitizer build.
    std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.end());
    cache_.codes.clear();
    p.SetTextEncoding(c.encoding);
    int count = 0;
    p.SumAdvances(&cache_, exact.data(), uint32_t(exact.size()), &count);
    EXPECT_EQ(cache_.codes, c.codes) << c.encoding << " " << c.bytes.size();
    EXPECT_EQ(count, int(c.codes.size()));
  }
}

TEST_F(Paint, TextOutlines) {
  gxPaint p;
  p.textSize = 32 * U;
  {
    gxTextOutlineIter it("b c", 3, p);
    EXPECT_EQ(it.Scale(), U / 2);  // 32 / 64
    EXPECT_EQ(it.Paint().textSize, 64 * U);
    EXPECT_TRUE(it.Paint().Flags() & GX_PAINT_LINEAR_TEXT);
    gxFixed x = -1;
    ASSERT_EQ(it.Next(&x), &cache_.outline);
    const int lsbB = int('b' % 5) - 2;
    EXPECT_EQ(x, gx_FixedMul(U / 2, ((lsbB + 32) >> 6) << 16));
    ASSERT_EQ(it.Next(&x), &cache_.outline);  // the space has no width: skipped
    int d1 = int(' ' % 5) - 2 - (int('b' % 3) * 20 - 20);
    int d2 = int('c' % 5) - 2 - (int(' ' % 3) * 20 - 20);
    gxFixed expected = gx_FixedMul(U / 2, ((lsbB + 32) >> 6) << 16);
    expected += gx_FixedMul(U / 2, TestCache::Advance('b') + (((d1 + 32) >> 6) << 16));
    expected += gx_FixedMul(U / 2, TestCache::Advance(' ') + (((d2 + 32) >> 6) << 16));
    EXPECT_EQ(x, expected);
    EXPECT_EQ(it.Next(&x), nullptr);
  }
  EXPECT_EQ(g_released, g_acquired);
  // Right alignment starts at minus the scaled width.
  p.SetTextAlign(GX_ALIGN_RIGHT);
  gxTextOutlineIter right("b", 1, p);
  gxFixed x = 0;
  right.Next(&x);
  const int lsbB = int('b' % 5) - 2;
  EXPECT_EQ(x, -gx_FixedMul(TestCache::Advance('b'), U / 2) + gx_FixedMul(U / 2, ((lsbB + 32) >> 6) << 16));

  // 'b' advances 1 unit; at 20000 px each step is 312.5 px: the glyphs past
  // 32767 px have no place and are not reported (no wrap to the far left),
  // and right-aligned text reports only those that come back into range.
  p.textSize = 20000 * U;
  const std::string line(200, 'b');
  for (int align : {GX_ALIGN_LEFT, GX_ALIGN_RIGHT}) {
    p.SetTextAlign(align);
    gxTextOutlineIter big(line.data(), uint32_t(line.size()), p);
    gxFixed at = 0;
    int count = 0;
    int64_t previous = INT64_MIN;
    while (big.Next(&at)) {
      EXPECT_GT(int64_t(at), previous) << align;
      previous = at;
      ++count;
    }
    EXPECT_GT(count, 95) << align;
    EXPECT_LT(count, 115) << align;
  }
}

}  // namespace
