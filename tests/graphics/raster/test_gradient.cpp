// Gradient shaders in a started engine (their caches come from the engine
// heap): tile procedures, the sweep angle and radial tables against their
// definitions, the 32-bit and dithered 16-bit caches and when they are
// rebuilt, spans against pixman's gradients and against direct evaluation,
// the flattened form and refused memory.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/shade/gxGradientShader.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "tests/common/net/engine_fixture.h"

#ifdef CORVANE_HAVE_PIXMAN
#include <pixman.h>
#include "tests/graphics/raster/fixed_unit.h"
#endif

namespace {

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xff); }
int MaxChannelDiff(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(Channel(a, s) - Channel(b, s)));
  return worst;
}

class Gradient : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    target.SetConfig(GX_CONFIG_ARGB8888, 64, 64);
  }
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
  bool Prepare(gxShader* s, uint8_t alpha = 255, const gxMatrix& m = gxMatrix()) {
    gxPaint paint;
    paint.color = (uint32_t(alpha) << 24) | 0x123456;
    return s->PrepareToDraw(target, paint, m);
  }
  std::vector<uint32_t> Span(gxShader* s, int x, int y, int n) {
    std::vector<uint32_t> out(n);
    s->ComputeSpan(x, y, out.data(), n);
    return out;
  }
  gxRasterBitmap target;
};

TEST_F(Gradient, TileProceduresAndTables) {
  struct Case {
    gxGradientTileProc proc;
    gxFixed t;
    int32_t want;
  } cases[] = {
      {gx_GradientTileClamp, -1, 0},          {gx_GradientTileClamp, 0x10000, 0xffff}, {gx_GradientTileClamp, 0x8000, 0x8000},
      {gx_GradientTileRepeat, 0x14000, 0x4000}, {gx_GradientTileRepeat, -0x4000, 0xc000},
      {gx_GradientTileMirror, 0x14000, 0xbfff}, {gx_GradientTileMirror, 0x24000, 0x4000}, {gx_GradientTileMirror, 0x8000, 0x8000},
      {gx_GradientTileMirror, -0x4000, 0x3fff},
  };
  for (const Case& c : cases) EXPECT_EQ(c.proc(c.t), c.want) << c.t;

  for (int i = 0; i < 2048; ++i)
    ASSERT_EQ(gx_RadialSqrtTable[i], std::min(255, int(std::floor(std::sqrt(32.0 * i))))) << i;
  for (int i = 0; i <= 64; ++i)
    ASSERT_EQ(gx_SweepAtanTable[i], int(std::lround(std::atan(i / 64.0) * 128 / M_PI))) << i;

  struct Angle {
    gxFixed y, x;
    uint32_t want;
  } angles[] = {{0, 0, 0}, {1, 1, 32}, {1, -1, 96}, {-1, -1, 160}, {-1, 1, 224}, {0, 5, 0},
                {0, -5, 128}, {7, 0, 64}, {-7, 0, 192}, {U, 2 * U, 19}, {2 * U, U, 45}};
  for (const Angle& a : angles) EXPECT_EQ(gx_SweepAngle(a.y, a.x), a.want) << a.y << "," << a.x;
  // Everywhere within one step of the true angle, and never 256.
  for (int y = -40; y <= 40; y += 3)
    for (int x = -40; x <= 40; x += 3) {
      if (x == 0 && y == 0) continue;
      double turn = std::atan2(double(y), double(x)) / (2 * M_PI) * 256;
      if (turn < 0) turn += 256;
      const uint32_t got = gx_SweepAngle(y * U, x * U);
      ASSERT_LT(got, 256u);
      double diff = std::fabs(got - turn);
      diff = std::min(diff, 256 - diff);
      EXPECT_LE(diff, 1.5) << y << "," << x;
    }
}

TEST_F(Gradient, ThirtyTwoBitCacheFromStops) {
  const gxPoint pts[2] = {{0, 0}, {256 * U, 0}};
  {
    const uint32_t two[2] = {0xff000000, 0xffffffff};
    gxShader* s = gx_CreateLinearGradient(pts, two, nullptr, 2, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(Prepare(s));
    auto* g = static_cast<gxGradientShader*>(s);
    const uint32_t* cache = g->Get32BitCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache[0], 0xff000000u);
    EXPECT_EQ(cache[255], 0xffffffffu);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(cache[i], 0xff000000u | uint32_t(i) * 0x010101u) << i;
    EXPECT_EQ(g->GetFlags(), uint32_t(gxShader::kOpaqueAlpha | gxShader::kHasSpan16));
    s->Unref();
  }
  {
    // {0, 0.5, 0.5, 1}: the second segment is empty, entry 128 is colour 2.
    const uint32_t colors[4] = {0xff000000, 0xffff0000, 0xff00ff00, 0xff0000ff};
    const gxFixed pos[4] = {0, 0x8000, 0x8000, 0x10000};
    gxShader* s = gx_CreateLinearGradient(pts, colors, pos, 4, 0);
    ASSERT_NE(s, nullptr);
    auto* g = static_cast<gxGradientShader*>(s);
    ASSERT_NE(g->Stops(), nullptr);
    EXPECT_EQ(g->Stops()[1].position, 0x8000);
    EXPECT_EQ(g->Stops()[1].scale, 0x1000000u / 0x8000);
    EXPECT_EQ(g->Stops()[2].scale, 0u);
    ASSERT_TRUE(Prepare(s));
    const uint32_t* cache = g->Get32BitCache();
    EXPECT_EQ(cache[0], colors[0]);
    EXPECT_EQ(cache[128], colors[2]);
    EXPECT_EQ(cache[255], colors[3]);
    for (int i = 1; i < 128; ++i) {
      EXPECT_GT(Channel(cache[i], 16), Channel(cache[i - 1], 16)) << i;  // toward red
      EXPECT_NE(cache[i], colors[1]);
    }
    for (int i = 129; i < 256; ++i) EXPECT_NE(cache[i], colors[1]);
    s->Unref();
  }
  {
    // Evenly spaced without positions; five colours live on the heap.
    const uint32_t colors[5] = {0xff000000, 0xff404040, 0xff808080, 0xffc0c0c0, 0xffffffff};
    gxShader* s = gx_CreateLinearGradient(pts, colors, nullptr, 5, 0);
    ASSERT_NE(s, nullptr);
    auto* g = static_cast<gxGradientShader*>(s);
    EXPECT_EQ(g->Stops()[1].position, 0x4000);
    EXPECT_EQ(g->Stops()[4].position, 0x10000);
    EXPECT_EQ(g->Stops()[3].scale, 4u << 8);
    ASSERT_TRUE(Prepare(s));
    const uint32_t* cache = g->Get32BitCache();
    EXPECT_EQ(cache[64], colors[1]);
    EXPECT_EQ(cache[128], colors[2]);
    EXPECT_EQ(cache[255], colors[4]);
    s->Unref();
  }
}

TEST_F(Gradient, CachesFollowThePaintAlpha) {
  const gxPoint pts[2] = {{0, 0}, {100 * U, 0}};
  const uint32_t colors[2] = {0xffff0000, 0x800000ff};
  gxShader* s = gx_CreateLinearGradient(pts, colors, nullptr, 2, 0);
  ASSERT_NE(s, nullptr);
  auto* g = static_cast<gxGradientShader*>(s);
  EXPECT_EQ(g->CacheAlpha(), 256u);

  struct Case {
    uint8_t alpha;
    bool rebuilt;
    uint32_t premul0, premul1, flags;
  } cases[] = {
      {255, true, 0xffff0000, 0x80000080, 0},  // a colour of alpha 128: no 16-bit spans
      {255, false, 0xffff0000, 0x80000080, 0},
      {128, true, 0x80800000, 0x40000040, 0},
      {128, false, 0x80800000, 0x40000040, 0},
      {255, true, 0xffff0000, 0x80000080, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Prepare(s, c.alpha));
    EXPECT_EQ(g->PremultipliedColors()[0], c.premul0);
    EXPECT_EQ(g->PremultipliedColors()[1], c.premul1);
    EXPECT_EQ(g->GetFlags(), c.flags);
    uint32_t* cache = const_cast<uint32_t*>(g->Get32BitCache());
    ASSERT_NE(cache, nullptr);
    // A marker left in the cache survives exactly when it is not rebuilt.
    EXPECT_EQ(cache[7] == 0x12345678u, !c.rebuilt) << int(c.alpha);
    EXPECT_EQ(cache[0], c.premul0);
    cache[7] = 0x12345678u;
  }
  s->Unref();

  // Opaque colours under a translucent paint: 16-bit spans stay exact.
  const uint32_t opaque[2] = {0xffff0000, 0xff0000ff};
  s = gx_CreateLinearGradient(pts, opaque, nullptr, 2, 0);
  ASSERT_TRUE(Prepare(s, 128));
  EXPECT_EQ(s->GetFlags(), uint32_t(gxShader::kHasSpan16));
  EXPECT_EQ(s->GetSpan16Alpha(), 128);
  s->Unref();
}

TEST_F(Gradient, SixteenBitCacheAndDither) {
  const gxPoint pts[2] = {{0, 0}, {64 * U, 0}};
  const uint32_t colors[2] = {0xff000000, 0xffffffff};
  gxShader* s = gx_CreateLinearGradient(pts, colors, nullptr, 2, 0);
  ASSERT_TRUE(Prepare(s));
  auto* g = static_cast<gxGradientShader*>(s);
  const uint16_t* cache = g->Get16BitCache();
  ASSERT_NE(cache, nullptr);
  auto e5 = [](int x) { return (x & 0xf8) | (x >> 5); };
  auto e6 = [](int x) { return (x & 0xfc) | (x >> 6); };
  const int32_t step = (255 << 16) / 63;
  for (int k = 0; k < 64; ++k) {
    const int c = (0x8000 + k * step) >> 16;  // the ramp's grey
    const int t5 = 2 * c - e5(c), t6 = 2 * c - e6(c);
    EXPECT_EQ(cache[k], ((c >> 3) << 11) | ((c >> 2) << 5) | (c >> 3)) << k;
    EXPECT_EQ(cache[64 + k], ((t5 >> 3) << 11) | ((t6 >> 2) << 5) | (t5 >> 3)) << k;
    // Plain and twin stand, on average, for the grey within a 5-bit step.
    const int r5 = cache[k] >> 11, tr = cache[64 + k] >> 11;
    EXPECT_NEAR((e5(r5 << 3) + e5(tr << 3)) / 2.0, c, 8) << k;
  }
  EXPECT_EQ(cache[0], 0);
  EXPECT_EQ(cache[63], 0xffff);
  EXPECT_EQ(cache[64 + 63], 0xffff);
  // The twin formula on its own: 2c - e(c).
  for (int c = 0; c < 256; ++c) {
    EXPECT_GE(2 * c - e5(c), 0);
    EXPECT_LE(2 * c - e5(c), 255);
    EXPECT_LE(2 * c - e6(c), 255);
  }

  // Per-pixel spans alternate plain and twin from ((x ^ y) & 1); a constant
  // span (a vertical gradient) interleaves the same way from any alignment.
  uint16_t row[41];
  s->ComputeSpan16(3, 0, row, 40);
  for (int i = 0; i < 40; ++i) {
    const int k = std::min(63, ((3 + i) * U) >> 10 >> 6);
    const int toggle = ((3 + i) & 1) * 64;
    EXPECT_EQ(row[i], cache[toggle + std::min(63, ((3 + i) << 16) / 64 >> 10)]) << i;
    (void)k;
  }
  s->Unref();

  const gxPoint vertical[2] = {{0, 0}, {0, 64 * U}};
  s = gx_CreateLinearGradient(vertical, colors, nullptr, 2, 0);
  ASSERT_TRUE(Prepare(s));
  cache = static_cast<gxGradientShader*>(s)->Get16BitCache();
  for (int start = 0; start < 2; ++start)
    for (int y : {5, 6}) {
      uint16_t* out = row + start;
      s->ComputeSpan16(10, y, out, 39);
      const int index = ((y << 16) / 64) >> 10;
      for (int i = 0; i < 39; ++i) EXPECT_EQ(out[i], cache[(((10 + i) ^ y) & 1) * 64 + index]) << start << " " << i;
    }
  // Each row of the 32-bit span is one colour.
  for (int y = 0; y < 64; y += 9) {
    const std::vector<uint32_t> span = Span(s, -5, y, 70);
    for (uint32_t c : span) EXPECT_EQ(c, span[0]);
  }
  s->Unref();
}

// Spans against the gradient's own definition evaluated in doubles: the
// parameter at the pixel's corner (centre for sweeps) mapped through the
// inverse of the drawing matrix, tiled, looked up in the 256-entry cache.
TEST_F(Gradient, SpansFollowTheirDefinition) {
  const uint32_t colors[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};
  struct Case {
    const char* name;
    int kind;  // 0 linear, 1 radial, 2 sweep
    int tile;
    gxMatrix matrix;
  };
  gxMatrix rotate;
  rotate.SetRotate(30 * U);
  rotate.PostTranslate(10 * U, -5 * U);
  gxMatrix scaled;
  scaled.SetScale(U + U / 2, U / 2);
  std::vector<Case> cases;
  for (int kind = 0; kind < 3; ++kind)
    for (int tile = 0; tile < (kind == 2 ? 1 : 3); ++tile)
      for (const gxMatrix* m : {&rotate, &scaled}) cases.push_back(Case{"", kind, tile, *m});
  for (const Case& c : cases) {
    gxShader* s = nullptr;
    if (c.kind == 0) {
      const gxPoint pts[2] = {{5 * U, 3 * U}, {25 * U, 13 * U}};
      s = gx_CreateLinearGradient(pts, colors, nullptr, 3, c.tile);
    } else if (c.kind == 1) {
      s = gx_CreateRadialGradient(gxPoint{20 * U, 20 * U}, 15 * U, colors, nullptr, 3, c.tile);
    } else {
      s = gx_CreateSweepGradient(20 * U, 20 * U, colors, nullptr, 3);
    }
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(Prepare(s, 255, c.matrix));
    auto* g = static_cast<gxGradientShader*>(s);
    const uint32_t* cache = g->Get32BitCache();
    gxMatrix inverse;
    ASSERT_TRUE(c.matrix.Invert(&inverse));
    const int32_t* e = inverse.Entries();
    int mismatches = 0, worst = 0;
    for (int y = 0; y < 48; y += 5) {
      const std::vector<uint32_t> span = Span(s, 0, y, 48);
      for (int x = 0; x < 48; ++x) {
        const double off = c.kind == 2 ? 0.5 : 0;
        const double dx = x + off, dy = y + off;
        const double sx = (e[0] * dx + e[1] * dy) / U + e[2] / double(U);
        const double sy = (e[3] * dx + e[4] * dy) / U + e[5] / double(U);
        double t;
        if (c.kind == 0) {
          t = ((sx - 5) * 20 + (sy - 3) * 10) / (20.0 * 20 + 10 * 10);
        } else if (c.kind == 1) {
          t = std::hypot(sx - 20, sy - 20) / 15;
        } else {
          double a = std::atan2(sy - 20, sx - 20) / (2 * M_PI);
          t = a < 0 ? a + 1 : a;
        }
        if (c.tile == 0) t = std::clamp(t, 0.0, 1.0 - 1e-9);
        if (c.tile == 1) t -= std::floor(t);
        if (c.tile == 2) {
          const double f = t - 2 * std::floor(t / 2);
          t = f <= 1 ? f : 2 - f;
        }
        const int index = std::clamp(int(t * 256), 0, 255);
        // Within two cache entries of the exact parameter.
        int best = 255;
        for (int k = std::max(0, index - 2); k <= std::min(255, index + 2); ++k)
          best = std::min(best, MaxChannelDiff(span[x], cache[k]));
        // Repeat and mirror change period between neighbouring entries:
        // close to a period's edge either side will do.
        if (c.tile != 0 && std::fabs(t * 256 - std::round(t) * 256) < 3)
          for (int k : {0, 1, 254, 255}) best = std::min(best, MaxChannelDiff(span[x], cache[k]));
        mismatches += best > 0;
        worst = std::max(worst, best);
      }
    }
    EXPECT_EQ(mismatches, 0) << "kind " << c.kind << " tile " << c.tile << " worst " << worst;
    s->Unref();
  }
}

// The dithered 16-bit spans index the 64-entry cache by the top six bits
// of the 32-bit span's index, for every kind and tile mode (a black to
// white ramp makes the 32-bit index readable from the colour).
TEST_F(Gradient, SixteenBitSpansFollowTheThirtyTwoBitIndex) {
  const uint32_t colors[2] = {0xff000000, 0xffffffff};
  gxMatrix m;
  m.SetRotate(-35 * U);
  m.PostTranslate(7 * U, 3 * U);
  for (int kind = 0; kind < 3; ++kind)
    for (int tile = 0; tile < (kind == 2 ? 1 : 3); ++tile) {
      gxShader* s;
      const gxPoint pts[2] = {{-5 * U, 2 * U}, {20 * U, 12 * U}};
      if (kind == 0)
        s = gx_CreateLinearGradient(pts, colors, nullptr, 2, tile);
      else if (kind == 1)
        s = gx_CreateRadialGradient(gxPoint{10 * U, 10 * U}, 13 * U, colors, nullptr, 2, tile);
      else
        s = gx_CreateSweepGradient(10 * U, 10 * U, colors, nullptr, 2);
      ASSERT_TRUE(Prepare(s, 255, m));
      ASSERT_TRUE(s->GetFlags() & gxShader::kHasSpan16);
      const uint16_t* cache16 = static_cast<gxGradientShader*>(s)->Get16BitCache();
      for (int y = -8; y < 40; y += 5) {
        const std::vector<uint32_t> span = Span(s, -9, y, 61);
        uint16_t row[61];
        s->ComputeSpan16(-9, y, row, 61);
        for (int i = 0; i < 61; ++i) {
          const int index = int(span[i] & 0xff);
          const int toggle = ((-9 + i) ^ y) & 1 ? 64 : 0;
          ASSERT_EQ(row[i], cache16[toggle + (index >> 2)]) << kind << " " << tile << " " << y << " " << i;
        }
      }
      s->Unref();
    }
}

// Repeated and mirrored radials take the exact integer root of the stepped
// point's squared distance at every pixel, also across many periods.
TEST_F(Gradient, RadialRootsAreExact) {
  const uint32_t colors[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};
  auto exactRoot = [](uint64_t v) {
    uint64_t r = uint64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return int64_t(r);
  };
  for (int tile : {1, 2})
    for (gxFixed radius : {3 * U, 40 * U + 123}) {
      gxShader* s = gx_CreateRadialGradient(gxPoint{17 * U, 9 * U}, radius, colors, nullptr, 3, tile);
      gxMatrix m;
      m.SetRotate(20 * U);
      ASSERT_TRUE(Prepare(s, 255, m));
      auto* g = static_cast<gxGradientShader*>(s);
      const uint32_t* cache = g->Get32BitCache();
      const gxMatrix& d2u = g->DeviceToUnit();
      for (int y = -30; y < 60; y += 7) {
        const std::vector<uint32_t> span = Span(s, -40, y, 120);
        gxPoint p;
        d2u.MapXY(-40 * U, y * U, &p);
        int64_t fx = p.x, fy = p.y;
        for (int i = 0; i < 120; ++i) {
          int64_t d = exactRoot(uint64_t(fx * fx) + uint64_t(fy * fy));
          if (tile == 2) d ^= -((d >> 16) & 1);
          ASSERT_EQ(span[i], cache[(d >> 8) & 255]) << tile << " " << radius << " " << y << " " << i;
          fx += d2u.Get(gxMatrix::kScaleX);
          fy += d2u.Get(gxMatrix::kSkewY);
        }
      }
      s->Unref();
    }
}

#ifdef CORVANE_HAVE_PIXMAN
// Linear and concentric radial gradients against pixman's, clamp (pad),
// repeat (normal) and mirror (reflect), sampled where ours samples (pixman
// samples pixel centres, so its geometry moves by half a pixel).
TEST_F(Gradient, MatchesPixman) {
  const uint32_t colors[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};
  const pixman_repeat_t repeats[3] = {PIXMAN_REPEAT_PAD, PIXMAN_REPEAT_NORMAL, PIXMAN_REPEAT_REFLECT};
  constexpr int W = 96, H = 40;
  for (int kind = 0; kind < 2; ++kind)
    for (int tile = 0; tile < 3; ++tile) {
      pixman_gradient_stop_t stops[3];
      for (int i = 0; i < 3; ++i) {
        stops[i].x = pixman_fixed_t(i * 0x8000);
        stops[i].color.alpha = 0xffff;
        stops[i].color.red = uint16_t(Channel(colors[i], 16) * 257);
        stops[i].color.green = uint16_t(Channel(colors[i], 8) * 257);
        stops[i].color.blue = uint16_t(Channel(colors[i], 0) * 257);
      }
      gxShader* s;
      pixman_image_t* src;
      if (kind == 0) {
        const gxPoint pts[2] = {{10 * U, 4 * U}, {50 * U, 24 * U}};
        s = gx_CreateLinearGradient(pts, colors, nullptr, 3, tile);
        pixman_point_fixed_t p1 = {10 * U + U / 2, 4 * U + U / 2}, p2 = {50 * U + U / 2, 24 * U + U / 2};
        src = pixman_image_create_linear_gradient(&p1, &p2, stops, 3);
      } else {
        s = gx_CreateRadialGradient(gxPoint{40 * U, 20 * U}, 25 * U, colors, nullptr, 3, tile);
        pixman_point_fixed_t c = {40 * U + U / 2, 20 * U + U / 2};
        src = pixman_image_create_radial_gradient(&c, &c, 0, 25 * U, stops, 3);
      }
      ASSERT_NE(s, nullptr);
      pixman_image_set_repeat(src, repeats[tile]);
      std::vector<uint32_t> ref(W * H);
      pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, ref.data(), W * 4);
      pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
      pixman_image_unref(dst);
      pixman_image_unref(src);
      ASSERT_TRUE(Prepare(s));
      int worst = 0, over = 0;
      for (int y = 0; y < H; ++y) {
        const std::vector<uint32_t> span = Span(s, 0, y, W);
        for (int x = 0; x < W; ++x) {
          const int d = MaxChannelDiff(span[x], ref[y * W + x]);
          worst = std::max(worst, d);
          over += d > 6;
        }
      }
      // A 256-entry ramp is within 2 steps of 255/128 per channel; the
      // mirror's inverted fraction and radial wrap pixels may land one
      // period-edge entry away.
      EXPECT_LE(over, tile == 0 ? 0 : W * H / 100) << "kind " << kind << " tile " << tile << " worst " << worst;
      s->Unref();
    }
}
#endif

TEST_F(Gradient, PerspectiveMapsEveryPixel) {
  const uint32_t colors[2] = {0xff000000, 0xffffffff};
  const gxPoint pts[2] = {{0, 0}, {64 * U, 0}};
  gxShader* s = gx_CreateLinearGradient(pts, colors, nullptr, 2, 0);
  gxMatrix m;
  m.Set(gxMatrix::kPersp0, 0x100000);  // x perspective: class 2
  ASSERT_TRUE(Prepare(s, 255, m));
  auto* g = static_cast<gxGradientShader*>(s);
  EXPECT_EQ(g->GradientMatrixClass(), 2);
  gxMatrix inverse;
  ASSERT_TRUE(m.Invert(&inverse));
  const std::vector<uint32_t> span = Span(s, 0, 3, 32);
  for (int x = 0; x < 32; ++x) {
    gxPoint p;
    inverse.MapXY(x * U, 3 * U, &p);
    const int index = std::clamp(p.x >> 14, 0, 255);  // t = x / 64 in 16.16, >> 8
    EXPECT_EQ(span[x], g->Get32BitCache()[index]) << x;
  }
  s->Unref();
}

TEST_F(Gradient, FlattenedFormRoundTrips) {
  const uint32_t colors[5] = {0xffff0000, 0x80808000, 0xff00ff00, 0x400000ff, 0xff123456};
  const gxFixed pos[5] = {0, 0x3000, 0x9000, 0xc000, 0x10000};
  const gxPoint pts[2] = {{3 * U, 4 * U}, {40 * U, 9 * U}};
  gxShader* shaders[3] = {gx_CreateLinearGradient(pts, colors, pos, 5, 2),
                          gx_CreateRadialGradient(gxPoint{9 * U, 9 * U}, 21 * U, colors, pos, 5, 1),
                          gx_CreateSweepGradient(9 * U, 9 * U, colors, nullptr, 3)};
  gxFactory factories[3] = {&gxLinearGradient::CreateFromReader, &gxRadialGradient::CreateFromReader,
                            &gxSweepGradient::CreateFromReader};
  gxMatrix local;
  local.SetScale(2 * U, U);
  shaders[1]->SetLocalMatrix(local);
  for (int k = 0; k < 3; ++k) {
    gxShader* s = shaders[k];
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetFactory(), factories[k]);
    gxFlattenWriter w;
    ASSERT_TRUE(s->Flatten(w));
    std::vector<uint8_t> bytes(w.TotalBytes());
    w.CopyTo(bytes.data());
    // Local-matrix flag (and matrix), the null spare object, the count, the
    // colours, the tile mode, two words per stop after the first, 40 bytes.
    const int n = k == 2 ? 3 : 5;
    const size_t local = k == 1 ? 40 : 0;
    ASSERT_EQ(bytes.size(), 4 + local + 4 + 4 + 4 * n + 4 + 8 * (n - 1) + 40) << k;
    const uint8_t* p = bytes.data() + 4 + local;
    EXPECT_EQ(gx_LoadLE32(p), 0u);
    EXPECT_EQ(gx_LoadLE32(p + 4), uint32_t(n));
    EXPECT_EQ(gx_LoadLE32(p + 8), colors[0]);
    EXPECT_EQ(gx_LoadLE32(p + 8 + 4 * n), uint32_t(k == 0 ? 2 : k == 1 ? 1 : 0));

    gxFlattenReader r(bytes.data(), bytes.size());
    gxStorableObject* o = factories[k](r);
    ASSERT_NE(o, nullptr);
    auto* back = static_cast<gxShader*>(o);
    EXPECT_EQ(back->HasLocalMatrix(), k == 1);
    ASSERT_TRUE(Prepare(s));
    ASSERT_TRUE(Prepare(back));
    for (int y = 0; y < 40; y += 7) EXPECT_EQ(Span(back, -3, y, 50), Span(s, -3, y, 50)) << k << " " << y;

    // Cut short: no object.
    gxFlattenReader cut(bytes.data(), bytes.size() - 8);
    EXPECT_EQ(factories[k](cut), nullptr);
    o->Unref();
    s->Unref();
  }
  // A count word beyond the data, and positions beyond 1.0 read clamped.
  std::vector<uint8_t> bad(64, 0);
  gx_StoreLE32(&bad[8], 0xffff);
  gxFlattenReader r(bad.data(), bad.size());
  EXPECT_EQ(gxLinearGradient::CreateFromReader(r), nullptr);
}

TEST_F(Gradient, RefusedMemory) {
  const uint32_t colors[5] = {0xff000000, 0xff111111, 0xff222222, 0xff333333, 0xff444444};
  const gxPoint pts[2] = {{0, 0}, {10 * U, 0}};
  gx_SetAllocationBudget(0);  // no colour block
  EXPECT_EQ(gx_CreateLinearGradient(pts, colors, nullptr, 5, 0), nullptr);
  gx_SetAllocationBudget(-1);
  EXPECT_EQ(gx_CreateLinearGradient(pts, colors, nullptr, 1, 0), nullptr);  // one colour is no ramp

  gxShader* s = gx_CreateLinearGradient(pts, colors, nullptr, 4, 0);  // inline colours
  ASSERT_NE(s, nullptr);
  gx_SetAllocationBudget(0);
  EXPECT_FALSE(Prepare(s));  // no cache blocks: nothing is drawn
  gx_SetAllocationBudget(-1);
  EXPECT_TRUE(Prepare(s));
  EXPECT_NE(static_cast<gxGradientShader*>(s)->Get32BitCache(), nullptr);
  // A singular drawing matrix refuses the drawing.
  gxMatrix singular;
  singular.SetScale(0, U);
  EXPECT_FALSE(Prepare(s, 255, singular));
  s->Unref();
}

}  // namespace
