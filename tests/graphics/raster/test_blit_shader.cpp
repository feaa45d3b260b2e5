// The shader base (local matrix, set-up, flattened form), the combined
// shader and the colour-filtered shader, in a started engine whose heap
// serves them.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/shade/gxColorFilteredShader.h"
#include "graphics/raster/shade/gxColorShader.h"
#include "graphics/raster/scan/gxLitMask.h"
#include "graphics/raster/draw/gxFactories.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/shade/gxShader.h"
#include "tests/graphics/raster/test_blit_support.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using blit::ProbeShader;
using blit::SwapFilter;

// Drives the shaders by hand, as a blitter would: PrepareToDraw with a target, paint and matrix,
// then spans written to local arrays and compared with worked values or with a second shader.
// target_ only lends its pixel format and is given no pixel storage. The flattening tests send an
// object through RoundTrip and query the copy, which the caller must Unref. Probe shaders and
// filters count calls and record what they were passed, so a test can also see what a wrapping
// shader hands to its inner ones.
class GxShader : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    target_.SetConfig(GX_CONFIG_ARGB8888, 8, 1);
  }
  void TearDown() override {
    // LocalMatrixCopyAndIdentity leaves the budget at 0, so it goes back to -1 before the engine
    // shuts down; otherwise the limit would outlast that test.
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
  // Flattens and reads back through the library's factories.
  static gxStorableObject* RoundTrip(const gxStorableObject* object) {
    // The writer, the byte buffer and the reader all end with this call, so the returned object
    // must not point into them. The caller owns the one reference it gets.
    gxFlattenWriter writer;
    EXPECT_TRUE(writer.WriteStoredObject(object));
    std::vector<uint8_t> bytes(writer.TotalBytes());
    writer.CopyTo(bytes.data());
    gxFlattenReader reader(bytes.data(), bytes.size());
    gxStorableObject* back = reader.ReadStoredObject();
    // Leftover bytes mean that a Read function took fewer fields than the matching Flatten wrote,
    // even if the object itself looks right.
    EXPECT_EQ(reader.Remaining(), 0u);
    return back;
  }
  gxRasterBitmap target_;
};

TEST_F(GxShader, LocalMatrixCopyAndIdentity) {
  ProbeShader s(0xff000000, 0);
  gxMatrix out;
  // Starts as a translation, so the next two checks prove that GetLocalMatrix resets its output to
  // the identity when it returns false, rather than leaving it alone.
  out.SetTranslate(5 * GX_FIXED_ONE, 0);
  EXPECT_FALSE(s.GetLocalMatrix(&out));
  EXPECT_EQ(out.GetType() & 0x0f, 0);

  gxMatrix m;
  m.SetScale(2 * GX_FIXED_ONE, 3 * GX_FIXED_ONE);
  ASSERT_TRUE(s.SetLocalMatrix(m));
  EXPECT_TRUE(s.GetLocalMatrix(&out));
  EXPECT_TRUE(out == m);
  m.SetTranslate(GX_FIXED_ONE, GX_FIXED_ONE);  // overwrites the stored copy
  ASSERT_TRUE(s.SetLocalMatrix(m));
  EXPECT_TRUE(s.GetLocalMatrix(&out));
  EXPECT_TRUE(out == m);

  gxMatrix identity;
  // Setting the identity drops the stored matrix instead of keeping an identity copy, hence the
  // false results below.
  ASSERT_TRUE(s.SetLocalMatrix(identity));
  EXPECT_FALSE(s.HasLocalMatrix());
  EXPECT_FALSE(s.GetLocalMatrix(&out));
  EXPECT_TRUE(out == identity);

  // A copy the heap cannot hold leaves the shader as it was.
  gx_SetAllocationBudget(0);
  // m is still the translation, and the identity set above removed the stored copy, so this call
  // has to allocate. With a copy still in place it could simply be overwritten.
  EXPECT_FALSE(s.SetLocalMatrix(m));
  EXPECT_FALSE(s.HasLocalMatrix());
}

TEST_F(GxShader, SetupInvertsAndClassifies) {
  struct Case {
    const char* name;
    // In 2.30 a value of 8 is 8/2^30, close to nothing, while 1 << 20 is 2^20/2^30 = 1/1024.
    int32_t persp0;   // x perspective entry of the matrix (2.30)
    gxFixed scale;    // 0: singular
    bool local;       // the scale goes into the local matrix
    bool ok;
    // Not compared in rows where ok is false, because the loop moves on before the class checks.
    gxMatrixClass cls;
  } cases[] = {
      {"affine", 0, 2 * GX_FIXED_ONE, false, true, GX_MATRIX_CLASS_AFFINE},
      {"affine through the local matrix", 0, 2 * GX_FIXED_ONE, true, true, GX_MATRIX_CLASS_AFFINE},
      {"small perspective", 8, GX_FIXED_ONE, false, true, GX_MATRIX_CLASS_FIXED_STEP},
      {"large perspective", 1 << 20, GX_FIXED_ONE, false, true, GX_MATRIX_CLASS_PERSPECTIVE},
      {"singular", 0, 0, false, false, GX_MATRIX_CLASS_AFFINE},
      {"singular local matrix", 0, 0, true, false, GX_MATRIX_CLASS_AFFINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeShader s(0xff000000, 0);
    // m stays the identity when the scale goes into the local matrix, so the two affine rows must
    // end with the same total inverse.
    gxMatrix m, scale;
    scale.SetScale(c.scale, c.scale);
    if (c.local) {
      // A singular matrix is not the identity, so it is kept.
      ASSERT_TRUE(s.SetLocalMatrix(scale));
    } else {
      m = scale;
    }
    if (c.persp0) {
      // With unit scale, inverting only negates this entry: 8 becomes -8, inside the open range
      // -16 to 16, and 1 << 20 falls far outside it.
      m.Set(gxMatrix::kPersp0, c.persp0);
    }
    gxPaint paint;
    paint.color = 0x7f102030;
    EXPECT_EQ(s.PrepareToDraw(target_, paint, m), c.ok);
    // Checked ahead of the ok test on purpose: the alpha (0x7f, the top byte of the paint colour)
    // and the target format are recorded even when the matrix cannot be inverted.
    EXPECT_EQ(s.PaintAlpha(), 0x7f);
    EXPECT_EQ(s.TargetConfig(), GX_CONFIG_ARGB8888);
    if (!c.ok) continue;
    if (c.persp0 == 0) {
      // The inverse maps device (4, 6) back to shader (2, 3).
      gxPoint p;
      s.TotalInverse().MapXY(4 * GX_FIXED_ONE, 6 * GX_FIXED_ONE, &p);
      EXPECT_EQ(p.x, 2 * GX_FIXED_ONE);
      EXPECT_EQ(p.y, 3 * GX_FIXED_ONE);
    }
    // The class follows the inverse's perspective entry.
    const int32_t inv = s.TotalInverse().Get(gxMatrix::kPersp0);
    const gxMatrixClass expected = !(s.TotalInverse().GetType() & GX_MATRIX_PERSPECTIVE)
                                       ? GX_MATRIX_CLASS_AFFINE
                                       : (inv > -16 && inv < 16 ? GX_MATRIX_CLASS_FIXED_STEP : GX_MATRIX_CLASS_PERSPECTIVE);
    // Two separate checks: the class must agree with the inverse the shader actually holds, and
    // then with the table, which would catch a wrong inverse that is classified consistently.
    EXPECT_EQ(s.MatrixClass(), expected);
    EXPECT_EQ(s.MatrixClass(), c.cls);
  }
}

// B over A, the paint alpha applied once; spans longer than the 64-pixel
// chunk keep their column order.
TEST_F(GxShader, CombinedSpans) {
  const uint32_t a = 0xff0000ff, b = 0x80800000, other = 0x40004000;
  struct Case {
    const char* name;
    uint8_t paintAlpha;
    int mode;  // -1: none
    // Source mode takes B alone, so A leaves no trace. At alpha 128 B's 0x80 gives 128 * 129 >> 8
    // = 0x40, and the stripe's 0x40 gives 64 * 129 >> 8 = 0x20.
    uint32_t plain, striped;  // results at columns without and with B's stripe
  } cases[] = {
      // 0x80800000 + Mul(0xff0000ff, S(127) = 127); the stripe 0x40004000 + Mul(a, S(191) = 192).
      {"over, opaque paint", 255, -1, 0xfe80007e, 0x40004000 + 0xbf0000bf},
      // Every channel of those times S(128) = 129, shifted right by 8.
      {"over, alpha 128", 128, -1, 0x7f40003f, 0x80002060},
      {"source mode, opaque paint", 255, GX_MODE_SRC, b, other},
      {"source mode, alpha 128", 128, GX_MODE_SRC, 0x40400000, 0x20002000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeShader* sa = new ProbeShader(a, gxShader::kOpaqueAlpha);
    ProbeShader* sb = new ProbeShader(b, 0, other, 7);
    gxTransferMode* mode = c.mode < 0 ? nullptr : gxTransferMode::Create(c.mode);
    gxCombinedShader* combined = new gxCombinedShader(sa, sb, mode);
    gxPaint paint;
    paint.color = (uint32_t(c.paintAlpha) << 24) | 0x123456;
    ASSERT_TRUE(combined->PrepareToDraw(target_, paint, gxMatrix()));
    EXPECT_EQ(paint.color >> 24, c.paintAlpha);  // the caller's paint as it was
    // Both inner shaders are prepared with an opaque paint even when the caller's alpha is 128. If
    // they saw 128 as well, a shader that applies paint alpha would fade the result twice.
    EXPECT_EQ(sa->seenAlpha, 255u);
    EXPECT_EQ(sb->seenAlpha, 255u);
    // A is flagged opaque but B is not, and the combination claims nothing.
    EXPECT_EQ(combined->GetFlags(), 0u);
    // The fill matches no expected colour, so a pixel the span skips fails the comparison.
    std::vector<uint32_t> out(150, 0xdeadbeef);
    combined->ComputeSpan(3, 0, out.data(), 150);
    // Index i is column 3 + i, so the first stripe is at i = 4. The second chunk starts at i = 64,
    // column 67, with its first stripe at i = 67; restarting the columns at 3 would put it at i =
    // 68.
    for (int i = 0; i < 150; ++i) ASSERT_EQ(out[i], (3 + i) % 7 == 0 ? c.striped : c.plain) << i;
    EXPECT_EQ(sa->spans, 3);  // 64 + 64 + 22
    combined->Unref();
    gx_SafeUnref(mode);
    sa->Unref();
    sb->Unref();
  }
}

TEST_F(GxShader, CombinedFailsOnSingularMatrixAndForwardsBrackets) {
  ProbeShader* sa = new ProbeShader(0xff000000, 0);
  ProbeShader* sb = new ProbeShader(0xff000000, 0);
  gxCombinedShader* combined = new gxCombinedShader(sa, sb, nullptr);
  // One reference from new and one taken by the combined shader, which is why the test still
  // releases its own afterwards.
  EXPECT_EQ(sa->RefCount(), 2);
  gxMatrix singular;
  singular.SetScale(0, 0);
  gxPaint paint;
  EXPECT_FALSE(combined->PrepareToDraw(target_, paint, singular));
  // Each inner shader alone could have been set up.
  EXPECT_TRUE(sa->PrepareToDraw(target_, paint, gxMatrix()));
  combined->BeginShading(target_, paint);
  combined->EndShading();
  EXPECT_EQ(sa->begins, 1);
  EXPECT_EQ(sb->begins, 1);
  EXPECT_EQ(sa->ends, 1);
  EXPECT_EQ(sb->ends, 1);
  combined->Unref();
  // Destroying the combined shader gives back its reference and leaves the test's own.
  EXPECT_EQ(sa->RefCount(), 1);
  sa->Unref();
  sb->Unref();
}

TEST_F(GxShader, FlattenedShadersReadBack) {
  // ProbeShader and SwapFilter exist only in the tests, so their Read functions are registered
  // before the first RoundTrip.
  ASSERT_TRUE(gx_RegisterFactory("ProbeShader", &ProbeShader::Read));
  ASSERT_TRUE(gx_RegisterFactory("SwapFilter", &SwapFilter::Read));
  ProbeShader* sa = new ProbeShader(0xff112233, 1);
  ProbeShader* sb = new ProbeShader(0x80402010, 0);
  gxMatrix local;
  local.SetTranslate(3 * GX_FIXED_ONE, 0);
  // B and the combined shader get a local matrix and A gets none, so the checks below show that
  // each object's matrix state is stored separately.
  ASSERT_TRUE(sb->SetLocalMatrix(local));
  gxTransferMode* mode = gxTransferMode::Create(GX_MODE_SCREEN);
  gxCombinedShader* combined = new gxCombinedShader(sa, sb, mode);
  ASSERT_TRUE(combined->SetLocalMatrix(local));

  gxStorableObject* back = RoundTrip(combined);
  gxCombinedShader* c = dynamic_cast<gxCombinedShader*>(back);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->HasLocalMatrix());
  // Borrowed pointers: the inner copies belong to the combined copy and go with back->Unref(), so
  // they are not released here.
  auto* a2 = dynamic_cast<ProbeShader*>(c->ShaderA());
  auto* b2 = dynamic_cast<ProbeShader*>(c->ShaderB());
  ASSERT_TRUE(a2 && b2);
  EXPECT_EQ(a2->Color(), 0xff112233u);
  EXPECT_EQ(b2->Color(), 0x80402010u);
  EXPECT_FALSE(a2->HasLocalMatrix());
  gxMatrix got;
  EXPECT_TRUE(b2->GetLocalMatrix(&got));
  EXPECT_TRUE(got == local);
  int id = -1;
  ASSERT_NE(c->Mode(), nullptr);
  // A mode read back may not report an id, which is accepted; if it does, the id must be the
  // screen mode. The procedure comparison below holds in both cases.
  EXPECT_TRUE(!gxTransferMode::GetModeId(c->Mode(), &id) || id == GX_MODE_SCREEN);
  EXPECT_EQ(c->Mode()->Proc(), gxTransferModeTable[GX_MODE_SCREEN].proc);
  back->Unref();

  SwapFilter* filter = new SwapFilter(1);
  gxColorFilteredShader* filtered = new gxColorFilteredShader(sa, filter);
  back = RoundTrip(filtered);
  auto* f = dynamic_cast<gxColorFilteredShader*>(back);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(dynamic_cast<ProbeShader*>(f->Inner()), nullptr);
  EXPECT_EQ(static_cast<ProbeShader*>(f->Inner())->Color(), 0xff112233u);
  ASSERT_NE(dynamic_cast<SwapFilter*>(f->Filter()), nullptr);
  EXPECT_EQ(f->Filter()->GetFlags(), 1u);
  back->Unref();

  filtered->Unref();
  filter->Unref();
  combined->Unref();
  mode->Unref();
  sa->Unref();
  sb->Unref();
}

TEST_F(GxShader, BitmapAndLitMaskShadersReadBack) {
  // The bitmap travels by value (pixels without storage), with its tile
  // modes and the local matrix: the copy shades the same span.
  uint32_t pixels[6] = {0xff102030, 0xff405060, 0x80402010, 0xffffffff, 0xff000000, 0x00000000};
  gxRasterBitmap bitmap;
  bitmap.SetConfig(GX_CONFIG_ARGB8888, 3, 2);
  bitmap.SetPixels(pixels);
  // Two different tile modes, so a copy that swapped them would fail the checks on modes[0] and
  // modes[1].
  gxBitmapShader* shader = gx_CreateBitmapShader(bitmap, GX_TILE_REPEAT, GX_TILE_MIRROR);
  ASSERT_NE(shader, nullptr);
  gxMatrix local;
  local.SetTranslate(GX_FIXED_ONE, 0);
  ASSERT_TRUE(shader->SetLocalMatrix(local));
  gxStorableObject* back = RoundTrip(shader);
  auto* copy = dynamic_cast<gxBitmapShader*>(back);
  ASSERT_NE(copy, nullptr);
  gxRasterBitmap got;
  gxTileMode modes[2] = {};
  ASSERT_TRUE(copy->GetSourceBitmap(&got, nullptr, modes));
  EXPECT_EQ(modes[0], GX_TILE_REPEAT);
  EXPECT_EQ(modes[1], GX_TILE_MIRROR);
  EXPECT_EQ(got.Width(), 3u);
  EXPECT_EQ(got.Height(), 2u);
  gxMatrix m;
  EXPECT_TRUE(copy->GetLocalMatrix(&m));
  EXPECT_TRUE(m == local);
  gxPaint paint;
  gxMatrix identity;
  // Eight columns and four rows run past the 3 by 2 bitmap, so the tile modes affect the result.
  // The local shift of one sends column 0 to source column -1, which repeat wraps to 2.
  uint32_t want[8] = {}, have[8] = {};
  ASSERT_TRUE(shader->PrepareToDraw(target_, paint, identity));
  ASSERT_TRUE(copy->PrepareToDraw(target_, paint, identity));
  // y goes beyond the single row of target_, which is harmless here because the spans land in want
  // and have, not in the target.
  for (int y = 0; y < 4; ++y) {
    shader->BeginShading(target_, paint);
    shader->ComputeSpan(0, y, want, 8);
    shader->EndShading();
    copy->BeginShading(target_, paint);
    copy->ComputeSpan(0, y, have, 8);
    copy->EndShading();
    EXPECT_EQ(std::vector<uint32_t>(have, have + 8), std::vector<uint32_t>(want, want + 8)) << y;
  }
  back->Unref();

  // The lit-mask shader keeps its inner shader and colour word.
  gxColorShader* inner = new gxColorShader(0xff336699);
  gxLitMaskShader* lit = new gxLitMaskShader(inner);
  back = RoundTrip(lit);
  auto* litCopy = dynamic_cast<gxLitMaskShader*>(back);
  ASSERT_NE(litCopy, nullptr);
  auto* innerCopy = dynamic_cast<gxColorShader*>(litCopy->Inner());
  ASSERT_NE(innerCopy, nullptr);
  EXPECT_EQ(litCopy->Color(), lit->Color());
  // The inner shader and its copy are each prepared directly with the same paint and matrix, so
  // equal pixels mean the colour survived inside the lit-mask shader.
  ASSERT_TRUE(inner->PrepareToDraw(target_, paint, identity));
  ASSERT_TRUE(innerCopy->PrepareToDraw(target_, paint, identity));
  inner->ComputeSpan(0, 0, want, 1);
  innerCopy->ComputeSpan(0, 0, have, 1);
  EXPECT_EQ(have[0], want[0]);
  back->Unref();
  // Without an inner shader it reads back without one.
  gxLitMaskShader* plain = new gxLitMaskShader(nullptr);
  back = RoundTrip(plain);
  ASSERT_NE(dynamic_cast<gxLitMaskShader*>(back), nullptr);
  EXPECT_EQ(static_cast<gxLitMaskShader*>(back)->Inner(), nullptr);
  back->Unref();
  plain->Unref();
  lit->Unref();
  inner->Unref();
  shader->Unref();
}

TEST_F(GxShader, ColorFilteredFlagsSpansAndBrackets) {
  struct Case {
    // The rows fit one rule: inner bit 4 passes through, bit 1 needs filter bit 1, and bit 2 needs
    // both filter bits. So 7 under 1 gives 5, 3 under 2 gives 0, and 6 under 1 gives 4, as the
    // filter cannot add a bit the inner shader lacks.
    uint32_t inner, filter, expected;
  } cases[] = {
      {1, 0, 0},  // an opaque shader under a filter that may change alpha
      {7, 0, 4}, {7, 1, 5}, {7, 3, 7}, {3, 2, 0}, {6, 1, 4},
  };
  for (const Case& c : cases) {
    ProbeShader* inner = new ProbeShader(0xff102030, c.inner);
    SwapFilter* filter = new SwapFilter(c.filter);
    gxColorFilteredShader* s = new gxColorFilteredShader(inner, filter);
    EXPECT_EQ(s->GetFlags(), c.expected) << c.inner << " " << c.filter;
    s->Unref();
    filter->Unref();
    inner->Unref();
  }

  ProbeShader* inner = new ProbeShader(0xff102030, 3, 0x80400000, 2);
  SwapFilter* filter = new SwapFilter(3);
  gxColorFilteredShader* s = new gxColorFilteredShader(inner, filter);
  gxPaint paint;
  paint.color = 0x40000000;
  gxMatrix singular;
  singular.SetScale(0, 0);
  EXPECT_FALSE(s->PrepareToDraw(target_, paint, singular));
  ASSERT_TRUE(s->PrepareToDraw(target_, paint, gxMatrix()));
  // Still 1 after two calls: the singular matrix is rejected before the inner shader is prepared.
  EXPECT_EQ(inner->prepared, 1);
  // Unlike the combined shader, this one passes the caller's paint alpha on to its inner shader.
  EXPECT_EQ(inner->seenAlpha, 0x40u);
  s->BeginShading(target_, paint);
  uint32_t row[5];
  s->ComputeSpan(1, 0, row, 5);
  uint16_t row16[5];
  s->ComputeSpan16(1, 0, row16, 5);
  s->EndShading();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(row[i], SwapFilter::Swap(inner->At(1 + i)));
    // The 16-bit path filters pixels already reduced to 565, so the expected value converts first
    // and swaps second.
    EXPECT_EQ(row16[i], SwapFilter::Swap16(gx_PixelTo565(inner->At(1 + i))));
  }
  // A literal result, independent of the helpers used in the loop: row[1] is column 2, an even
  // column with the stripe 0x80400000, whose red 0x40 moves to blue while alpha stays.
  EXPECT_EQ(row[1], 0x80000040u);
  EXPECT_EQ(inner->begins, 1);
  EXPECT_EQ(inner->ends, 1);
  s->Unref();
  filter->Unref();
  inner->Unref();
}

}  // namespace
