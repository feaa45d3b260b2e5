// The matrix: the type byte, the 16 list and 16 single-point procedures
// against exact references, exact concatenation and inversion with their
// overflow failures, rectangle and point mappings, and the perspective
// span iterator. Inverses are checked against exact rational fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/raster/geometry/gxMatrix.h"

namespace {

// Two 32-bit products can each reach 2^62, so their sum with a rounding term can pass the 64-bit
// range. 128 bits keep the references exact.
typedef __int128 i128;

gxMatrix Make(std::initializer_list<int32_t> words) {
  int32_t e[gxMatrix::kEntries] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  int i = 0;
  for (int32_t w : words) e[i++] = w;
  gxMatrix m;
  m.SetAll(e);
  return m;
}

// Exact truncated product (the primitive's rule).
int32_t Trunc(int32_t a, int32_t b) {
  // The shift works on the magnitude, so the result rounds toward zero. A plain shift of a
  // negative product would round down: -1 times 0x8000 would give -1 where this gives 0.
  i128 p = i128(a) * b;
  i128 m = (p < 0 ? -p : p) >> 16;
  return int32_t(p < 0 ? -m : m);
}

// The expected bytes combine bit 1 for translation, 2 for a scale other than 1.0, 4 for skew, 8
// for perspective and 0x10 for a matrix that keeps rectangles as rectangles. A quarter turn
// carries 2 as well as 4, because its zero scales differ from 1.0.
TEST(GxMatrix, TypeByte) {
  struct Case {
    gxMatrix m;
    uint8_t type;
  } cases[] = {
      {Make({}), 0x10},
      {Make({0x10000, 0, 5}), 0x11},
      {Make({0x20000, 0, 0, 0, 0x10000}), 0x12},
      {Make({0x20000, 0, 7, 0, 0x8000, 9}), 0x13},
      {Make({0x10000, 0x100, 0, 0, 0x10000}), 0x04},
      {Make({0, 0x10000, 0, -0x10000, 0}), 0x16},         // 90 degrees: rect stays rect
      {Make({0, 0x10000, 0, 0, 0x10000}), 0x06},          // a zero scale and one skew
      {Make({0x10000, 0, 0, 0, 0x10000, 0, 1}), 0x08},    // perspective never keeps 0x10
      {Make({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x20000000}), 0x08},
      {Make({0x10000, 0, 3, 0, 0x10000, 0, 0, 5}), 0x09},
  };
  for (Case& c : cases) {
    // The raw byte has to be read first: SetAll leaves it stale, and GetType works out the type
    // and stores it.
    EXPECT_EQ(c.m.RawType(), GX_MATRIX_STALE);
    EXPECT_EQ(c.m.GetType(), c.type);
    EXPECT_EQ(c.m.RawType(), c.type);  // stored back
  }
  // The default constructor and SetTranslate know their type and write it at once, without the
  // stale marker. A translation by zero still counts as the identity.
  gxMatrix m;
  EXPECT_EQ(m.RawType(), 0x10);
  m.SetTranslate(0, 0);
  EXPECT_EQ(m.RawType(), 0x10);
  m.SetTranslate(1, 0);
  EXPECT_EQ(m.RawType(), 0x11);
}

TEST(GxMatrix, NinetyDegreesMapsRectsSorted) {
  // This matrix gives x' = -y and y' = x, so the top edge 2 and bottom edge 5 become -2 and -5.
  // The result must be reordered so that left is less than right.
  gxMatrix m = Make({0, -0x10000, 0, 0x10000, 0});
  gxRect r;
  EXPECT_TRUE(m.MapRect(&r, gxRect{0x10000, 0x20000, 0x30000, 0x50000}));
  EXPECT_EQ(r, (gxRect{-0x50000, 0x10000, -0x20000, 0x30000}));
  // With x' = x + y the unit square becomes a parallelogram. MapRect then returns false but still
  // writes the bounding box, here two wide and one high.
  gxMatrix skew = Make({0x10000, 0x10000});
  EXPECT_FALSE(skew.MapRect(&r, gxRect{0, 0, 0x10000, 0x10000}));
  EXPECT_EQ(r, (gxRect{0, 0, 0x20000, 0x10000}));
}

// Every procedure of the table against its reference: lists truncate each
// product, single points round the exact sum once.
TEST(GxMatrix, ProceduresPerTypeMatchTheirReferences) {
  // The fixed seed makes a failing trial repeatable.
  std::mt19937 rng(11);
  // Yields values from -2^(bits-1) to 2^(bits-1) - 1. Coordinates of 26 bits stay within 512
  // units, scales of 20 bits within 8 and skews of 18 bits within 2, so the affine sums below stay
  // far from the 32-bit limit.
  auto word = [&](int bits) { return int32_t(rng() % (1u << bits)) - int32_t(1u << (bits - 1)); };
  for (int type = 0; type < 16; ++type) {
    for (int trial = 0; trial < 50; ++trial) {
      int32_t e[gxMatrix::kEntries] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
      if (type & 1) e[2] = word(24), e[5] = word(24);
      if (type & 2) e[0] = word(20), e[4] = word(20);
      // Setting the low bit keeps both skews nonzero, so the skew bit is sure to appear in the
      // type. The first perspective entry below is treated the same way.
      if (type & 4) e[1] = word(18) | 1, e[3] = word(18) | 1;
      if (type & 8) e[6] = word(12) | 1, e[7] = word(12), e[8] = 0x40000000 + word(20);
      gxMatrix m;
      m.SetAll(e);
      // Confirms that the random words really select the procedure under test. The mask drops the
      // 0x10 bit, which depends on the values and does not number a procedure here.
      ASSERT_EQ(m.GetType() & 15, type) << trial;
      gxPoint src[8], dst[8];
      for (gxPoint& p : src) p = gxPoint{word(26), word(26)};
      m.MapPoints(dst, src, 8);
      for (int i = 0; i < 8; ++i) {
        const int32_t x = src[i].x, y = src[i].y;
        gxPoint one;
        m.MapXY(x, y, &one);
        gxPoint list, single;
        if (type & 8) {
          // The sums are taken unsigned so that an overflow would wrap instead of being undefined.
          int32_t nx = int32_t(uint32_t(Trunc(x, e[0])) + uint32_t(Trunc(y, e[1])) + uint32_t(e[2]));
          int32_t ny = int32_t(uint32_t(Trunc(x, e[3])) + uint32_t(Trunc(y, e[4])) + uint32_t(e[5]));
          i128 p0 = i128(x) * e[6], p1 = i128(y) * e[7];
          // A 16.16 coordinate times a 2.30 entry has 46 fraction bits, and dropping 30 leaves
          // 16.16. The last entry goes from 2.30 to 16.16 by a shift of 14, so 0x40000000 becomes
          // 0x10000. Both products are truncated toward zero separately.
          int32_t w = int32_t(((p0 < 0 ? -((-p0) >> 30) : p0 >> 30)) + (p1 < 0 ? -((-p1) >> 30) : p1 >> 30) +
                              (e[8] >> 14));
          if (w == 0) {
            list = single = gxPoint{0, 0};
          } else {
            // The reference multiplies by a rounded reciprocal instead of dividing, because the
            // results are compared bit for bit and a true quotient could differ in the last bits.
            gxFixed r = gx_FixedInvert(w);
            list = single = gxPoint{Trunc(nx, r), Trunc(ny, r)};
          }
        } else if (type & 4) {
          list = gxPoint{Trunc(x, e[0]) + Trunc(y, e[1]) + e[2], Trunc(x, e[3]) + Trunc(y, e[4]) + e[5]};
          // The exact sum of both products gets half a unit before the shift, and the translation
          // is added afterwards, where it needs no rounding.
          single = gxPoint{int32_t(((i128(x) * e[0] + i128(y) * e[1] + 0x8000) >> 16) + e[2]),
                           int32_t(((i128(x) * e[3] + i128(y) * e[4] + 0x8000) >> 16) + e[5])};
        } else {
          // Without skew there is one product per coordinate, and both paths truncate it, so lists
          // and single points agree.
          list = single = gxPoint{Trunc(x, e[0]) + e[2], Trunc(y, e[4]) + e[5]};
        }
        ASSERT_EQ(dst[i], list) << "type " << type << " point " << i;
        ASSERT_EQ(one, single) << "type " << type << " point " << i;
      }
    }
  }
  // The two affine paths really differ: 1.5 + 0.5 units truncated per
  // product gives 1, the one rounding of the sum gives 2.
  gxMatrix m = Make({0x18000, 0x8000, 0, 0, 0x10000});
  gxPoint p = {1, 1}, list, one;
  m.MapPoints(&list, &p, 1);
  m.MapXY(1, 1, &one);
  EXPECT_EQ(list.x, 1);
  EXPECT_EQ(one.x, 2);
  // In place and empty lists.
  gxPoint pts[2] = {{1, 2}, {3, 4}};
  Make({}).MapPoints(pts, pts, 2);
  EXPECT_EQ(pts[1], (gxPoint{3, 4}));
  // A count of zero must leave the points alone, even though this matrix would shift x by 10.
  Make({0x10000, 0, 10}).MapPoints(pts, pts, 0);
  EXPECT_EQ(pts[0], (gxPoint{1, 2}));
}

TEST(GxMatrix, PerspectiveDivisorZeroMapsToOrigin) {
  // w = x * 1.0 + 0: the point x = 0 divides by zero.
  gxMatrix m = Make({0x10000, 0, 0x50000, 0, 0x10000, 0x30000, 0x40000000, 0, 0});
  gxPoint p;
  m.MapXY(0, 0x20000, &p);
  EXPECT_EQ(p, (gxPoint{0, 0}));
  m.MapXY(0x20000, 0x20000, &p);  // w = 2: (7, 5) / 2
  const gxFixed r = gx_FixedInvert(0x20000);  // the reciprocal's own rounding
  EXPECT_EQ(p, (gxPoint{gx_FixedMul(0x70000, r), gx_FixedMul(0x50000, r)}));
  // The expectation above uses the same fixed-point helpers as the mapping would, so this check
  // ties the result to the true 7 / 2 = 3.5.
  EXPECT_NEAR(p.x, 0x38000, 16);
}

TEST(GxMatrix, ProductsAndTheirFailures) {
  gxMatrix a = Make({0x20000, 0, 0x10000, 0, 0x30000, 0});
  gxMatrix b = Make({0x10000, 0, 0x50000, 0, 0x10000, 0x20000});
  gxMatrix out;
  // The x translation is 2 * 5 + 1 = 11 and the y translation 3 * 2 + 0 = 6. In the opposite order
  // x would give 1 + 5 = 6, so the check also settles the operand order.
  ASSERT_TRUE(gxMatrix::SetProduct(&out, a, b));
  EXPECT_EQ(out.RawType(), GX_MATRIX_STALE);
  EXPECT_EQ(out, Make({0x20000, 0, 0xb0000, 0, 0x30000, 0x60000}));  // a applied after b

  // Identity shortcuts copy the other operand.
  ASSERT_TRUE(gxMatrix::SetProduct(&out, Make({}), b));
  EXPECT_EQ(out, b);
  EXPECT_EQ(out.RawType(), GX_MATRIX_STALE);

  // Overflow fails and leaves the target as it was.
  gxMatrix big = Make({0x7fff0000, 0, 0, 0, 0x7fff0000});
  gxMatrix keep = Make({0x12345, 0, 7, 0, 0x10000, 9});
  gxMatrix target = keep;
  EXPECT_FALSE(gxMatrix::SetProduct(&target, big, big));
  EXPECT_EQ(target, keep);
  gxMatrix bigTranslate = Make({0x10000, 0, 0x7fff0000, 0, 0x10000, 0});
  gxMatrix shift = Make({0x10000, 0, 0x7fff0000, 0, 0x10000, 0});
  // Both scales are 1.0, so no product is too large: it is 32767 + 32767 that leaves the signed
  // 16.16 range.
  EXPECT_FALSE(gxMatrix::SetProduct(&target, bigTranslate, shift));  // the translation sum overflows
  EXPECT_EQ(target, keep);
  gxMatrix persp = Make({0x7fff0000, 0, 0, 0, 0x10000, 0, 0x100, 0, 0x40000000});
  EXPECT_FALSE(gxMatrix::SetProduct(&target, persp, big));
  EXPECT_EQ(target, keep);

  // In place: out may be an operand.
  gxMatrix c = a;
  // Holds only if no entry of the target is overwritten while it is still needed as an operand.
  ASSERT_TRUE(gxMatrix::SetProduct(&c, c, b));
  EXPECT_EQ(c, Make({0x20000, 0, 0xb0000, 0, 0x30000, 0x60000}));

  // Perspective products keep |persp 2| at most 1.0 by halving.
  gxMatrix p = Make({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000});
  p.Set(gxMatrix::kPersp0, 0x10000);
  gxMatrix twice = Make({0x20000, 0, 0, 0, 0x20000, 0, 0, 0, 0x40000000});
  twice.Set(gxMatrix::kPersp2, 0x40000000);
  gxMatrix q = Make({0x10000, 0, 0, 0, 0x10000, 0, 0, 0x10000, 0x40000000});
  // q has no translation, so the last entry is 1.0 * 1.0, exactly at the bound, and must come out
  // unhalved.
  ASSERT_TRUE(gxMatrix::SetProduct(&out, p, q));
  EXPECT_EQ(out.Get(gxMatrix::kPersp2), 0x40000000);
}

TEST(GxMatrix, TranslationsAndScales) {
  gxMatrix m = Make({0x20000, 0x10000, 0, 0, 0x30000, 0});
  // A translation applied first passes through the linear part: x gains 2 * 1 + 1 * 1 = 3 and y
  // gains 3 * 1 = 3. PostTranslate below adds its offsets directly, giving 4 and 2.
  ASSERT_TRUE(m.PreTranslate(0x10000, 0x10000));
  EXPECT_EQ(m.Get(gxMatrix::kTransX), 0x30000);
  EXPECT_EQ(m.Get(gxMatrix::kTransY), 0x30000);
  EXPECT_EQ(m.RawType(), GX_MATRIX_STALE);
  ASSERT_TRUE(m.PostTranslate(0x10000, -0x10000));
  EXPECT_EQ(m.Get(gxMatrix::kTransX), 0x40000);
  EXPECT_EQ(m.Get(gxMatrix::kTransY), 0x20000);

  // With perspective both go through the full concatenation.
  gxMatrix p = Make({0x10000, 0, 0, 0, 0x10000, 0, 0x1000, 0, 0x40000000});
  gxMatrix expected, t;
  t.SetTranslate(0x50000, 0x60000);
  // The operand order gives the reference: t on the left is applied last, as in PostTranslate, and
  // t on the right is applied first, as in PreTranslate.
  ASSERT_TRUE(gxMatrix::SetProduct(&expected, t, p));
  gxMatrix post = p;
  ASSERT_TRUE(post.PostTranslate(0x50000, 0x60000));
  EXPECT_EQ(post, expected);
  // The weight 0x1000 in 2.30 is a quarter of a 16.16 unit. Times the translation of 5 that is
  // 1.25 units, which lands as one.
  EXPECT_EQ(post.Get(gxMatrix::kScaleX), 0x10001);  // x' gained the translation times w's x weight
  ASSERT_TRUE(gxMatrix::SetProduct(&expected, p, t));
  gxMatrix pre = p;
  ASSERT_TRUE(pre.PreTranslate(0x50000, 0x60000));
  EXPECT_EQ(pre, expected);

  gxMatrix s = Make({0x10000, 0, 0x10000, 0, 0x10000, 0x20000});
  // Scaling afterwards also scales the translation, so (1, 2) becomes (2, 1).
  ASSERT_TRUE(s.PostScale(0x20000, 0x8000));
  EXPECT_EQ(s, Make({0x20000, 0, 0x20000, 0, 0x8000, 0x10000}));
  gxMatrix k;
  ASSERT_TRUE(k.PostSkewThird());
  // One third in 16.16 is 21845.33, stored as 21845.
  EXPECT_EQ(k.Get(gxMatrix::kSkewX), 21845);

  gxMatrix d = Make({0x30000, -5, 7, 0x10001, 0x50000, -9});
  EXPECT_FALSE(d.PostIntDivide(0, 2));
  // The x row is divided by 2 and the y row by -4, rounding to nearest with halves away from zero:
  // -5 / 2 gives -3, 7 / 2 gives 4 and -9 / -4 gives 2. These values also show that the refused
  // zero divisor changed nothing.
  ASSERT_TRUE(d.PostIntDivide(2, -4));
  EXPECT_EQ(d, Make({0x18000, -3, 4, -0x4000, -0x14000, 2}));
}

TEST(GxMatrix, Rotations) {
  gxMatrix m;
  // The angle is in degrees as 16.16.
  EXPECT_EQ(m.SetRotate(90 << 16), 65536);
  gxPoint p;
  m.MapXY(0x10000, 0, &p);
  EXPECT_NEAR(p.x, 0, 4);
  EXPECT_EQ(p.y, 0x10000);
  // Sine and cosine are passed in exactly, so no tolerance is needed: the point one unit right of
  // the pivot must land one unit along y from it.
  m.SetRotationSinCos(0x10000, 0, 0x10000, 0x10000);  // 90 degrees about (1, 1)
  m.MapXY(0x20000, 0x10000, &p);
  EXPECT_EQ(p, (gxPoint{0x10000, 0x20000}));
}

TEST(GxMatrix, InvertEdges) {
  gxMatrix m;
  // With a null target, Invert just answers whether an inverse exists.
  EXPECT_TRUE(m.Invert(nullptr));
  gxMatrix singular = Make({0, 0, 5, 0x10000, 0x10000});
  // Recognisable entries, so that a failed inversion writing to its target would show.
  gxMatrix out = Make({1, 2, 3});
  EXPECT_FALSE(singular.Invert(&out));
  EXPECT_EQ(out, Make({1, 2, 3}));
  EXPECT_FALSE(singular.Invert(nullptr));

  gxMatrix two = Make({0x20000, 0, 0, 0, 0x20000});
  ASSERT_TRUE(two.Invert(&out));
  EXPECT_EQ(out, Make({0x8000, 0, 0, 0, 0x8000}));
  EXPECT_EQ(out.RawType(), GX_MATRIX_STALE);
  EXPECT_EQ(out.GetType(), 0x12);

  // In place.
  gxMatrix t = Make({0x10000, 0, 0x30000, 0, 0x10000, -0x20000});
  ASSERT_TRUE(t.Invert(&t));
  EXPECT_EQ(t, Make({0x10000, 0, -0x30000, 0, 0x10000, 0x20000}));

  // A tiny determinant with a large translation would overflow: refused.
  gxMatrix tiny = Make({1, 0, 0x7fff0000, 0, 1, 0x7fff0000});
  // A scale of one 16.16 unit has the inverse 65536, which is already beyond the format, and the
  // translation would be multiplied by it too.
  EXPECT_FALSE(tiny.Invert(&out));
}

// One line of script output: the matrix as raw fixed-point words in SetAll's order, and its
// inverse as real numbers scaled so that the last entry is 1.
struct Fixture {
  std::string kind;
  int32_t words[9];
  double inverse[9];
};

// Runs the script through a shell pipe and parses one fixture per line. If the pipe cannot be
// opened or the script prints nothing, the list comes back empty, so callers must check its size.
std::vector<Fixture> LoadFixtures(int seed, int count) {
  std::string cmd = std::string("/usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/graphics/raster/fixtures.py ") +
                    std::to_string(seed) + " " + std::to_string(count);
  std::vector<Fixture> out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return out;
  char line[2048];
  while (fgets(line, sizeof line, pipe)) {
    std::istringstream in(line);
    Fixture f;
    std::string bar;
    in >> f.kind;
    for (int32_t& w : f.words) in >> w;
    in >> bar;
    for (double& v : f.inverse) in >> v;
    // A line that lacks a field or holds a malformed number sets the stream's fail state and is
    // skipped, which shows up later as a short count.
    if (in) out.push_back(f);
  }
  pclose(pipe);
  return out;
}

// The real value of entry i (16.16 or 2.30).
double Real(const gxMatrix& m, int i) { return m.Get(gxMatrix::Entry(i)) / (i < 6 ? 65536.0 : 1073741824.0); }

TEST(GxMatrix, InversesMatchExactRationals) {
  std::vector<Fixture> fixtures = LoadFixtures(20261212, 400);
  // Must stop the test here: with an empty list the loop below would check nothing and the error
  // limits would pass.
  ASSERT_EQ(fixtures.size(), 400u);
  double worstLinear = 0, worstTranslate = 0, worstIdentity = 0;
  for (const Fixture& f : fixtures) {
    gxMatrix m;
    m.SetAll(f.words);
    gxMatrix inv;
    ASSERT_TRUE(m.Invert(&inv)) << f.kind;
    // Projective: compare after bringing the last entry to 1.
    const double w = Real(inv, 8);
    // The entries are divided by w next, and a small w would magnify their rounding errors.
    ASSERT_GT(std::fabs(w), 0.25);
    // Errors in units of the entry's format beyond a relative 1e-4 (the
    // normalised perspective entries in units of 2^-24).
    for (int i = 0; i < 9; ++i) {
      const double got = Real(inv, i) / w;
      const double exact = f.inverse[i];
      const double unit = i < 6 ? 1.0 / 65536 : 1.0 / 16777216;
      // The tolerance mixes a relative and an absolute part. For a translation of 2000 pixels one
      // step of err is about 0.2 pixel, so the limit of 4 allows about 0.8 pixel; for entries near
      // zero the format's unit decides.
      const double err = std::fabs(got - exact) / (std::fabs(exact) * 1e-4 + unit);
      if (i == 2 || i == 5)
        worstTranslate = std::max(worstTranslate, err);
      else
        worstLinear = std::max(worstLinear, err);
    }
    // M * M^-1 maps points back where they were.
    gxMatrix product;
    ASSERT_TRUE(gxMatrix::SetProduct(&product, m, inv));
    for (gxPoint p : {gxPoint{0, 0}, gxPoint{100 << 16, -50 << 16}, gxPoint{-30 << 16, 70 << 16}}) {
      gxPoint back;
      product.MapXY(p.x, p.y, &back);
      worstIdentity = std::max(worstIdentity, std::hypot(back.x - p.x, back.y - p.y) / 65536.0);
    }
  }
  EXPECT_LT(worstLinear, 4) << "units off in the linear and perspective entries";
  EXPECT_LT(worstTranslate, 4) << "units off in the translations";
  // Translations reach 2000 pixels and scales 6: 16.16 entries leave about
  // a pixel of slack on the round trip.
  EXPECT_LT(worstIdentity, 1.0) << "pixels off after M * M^-1";
  std::printf("inverse: worst linear %.3g, translate %.3g, round trip %.3g px\n", worstLinear, worstTranslate,
              worstIdentity);
}

TEST(GxMatrix, RectMapping) {
  gxMatrix m = Make({5, 6, 7});
  // A source without width cannot be scaled, so the call fails. Unlike a failed Invert or
  // SetPointMapping, it resets the matrix to the identity.
  EXPECT_FALSE(m.SetRectMapping(gxRect{0, 0, 0, 0x10000}, gxRect{0, 0, 0x10000, 0x10000}));
  EXPECT_EQ(m, gxMatrix());
  EXPECT_EQ(m.RawType(), 0x10);
  // An empty destination is accepted and collapses everything to zero scales and no translation,
  // even though the destination lies at 5.
  EXPECT_TRUE(m.SetRectMapping(gxRect{0, 0, 0x10000, 0x10000}, gxRect{5, 5, 5, 9}));
  EXPECT_EQ(m, Make({0, 0, 0, 0, 0}));
  EXPECT_EQ(m.RawType(), 0x12);
  // A 2 by 4 source onto an 8 by 2 target needs the scales 4 and 0.5, so the proportions are not
  // kept.
  ASSERT_TRUE(m.SetRectMapping(gxRect{0x10000, 0x20000, 0x30000, 0x60000}, gxRect{0, 0, 0x80000, 0x20000}));
  EXPECT_EQ(m.RawType(), 0x13);
  gxPoint corners[2] = {{0x10000, 0x20000}, {0x30000, 0x60000}};
  m.MapPoints(corners, corners, 2);
  EXPECT_EQ(corners[0], (gxPoint{0, 0}));
  EXPECT_EQ(corners[1], (gxPoint{0x80000, 0x20000}));  // filled, not fitted
}

TEST(GxMatrix, PointMappingLandsItsPoints) {
  gxMatrix m;
  // No points give the identity, and the arrays may then be null.
  ASSERT_TRUE(m.SetPointMapping(nullptr, nullptr, 0));
  EXPECT_EQ(m.GetType(), 0x10);
  gxPoint s1 = {0x10000, 0x20000}, d1 = {0x50000, 0x10000};
  // A single pair fixes just a translation, here 5 - 1 = 4 and 1 - 2 = -1.
  ASSERT_TRUE(m.SetPointMapping(&s1, &d1, 1));
  EXPECT_EQ(m, Make({0x10000, 0, 0x40000, 0, 0x10000, -0x10000}));

  std::mt19937 rng(5);
  auto coord = [&]() { return int32_t(rng() % (400 << 16)) - (200 << 16); };
  int mapped = 0;
  for (int trial = 0; trial < 300; ++trial) {
    // Trials alternate between two and three points.
    const int count = 2 + trial % 2;
    gxPoint src[3], dst[3];
    for (int i = 0; i < 3; ++i) src[i] = gxPoint{coord(), coord()}, dst[i] = gxPoint{coord(), coord()};
    if (count == 2) {
      // Two points fix a similarity: the destination keeps the source's length.
      double len = std::hypot(src[1].x - src[0].x, src[1].y - src[0].y);
      double ang = (rng() % 6283) / 1000.0;
      dst[1] = gxPoint{dst[0].x + int32_t(len * std::cos(ang)), dst[0].y + int32_t(len * std::sin(ang))};
    }
    // Random points may come too close to degenerate and be refused. Such trials are skipped, and
    // the count after the loop makes sure that enough were really mapped.
    if (!m.SetPointMapping(src, dst, count)) continue;
    ++mapped;
    for (int i = 0; i < count; ++i) {
      gxPoint p;
      m.MapXY(src[i].x, src[i].y, &p);
      ASSERT_LE(std::abs(p.x - dst[i].x), 2 * 65536) << trial << " point " << i;
      ASSERT_LE(std::abs(p.y - dst[i].y), 2 * 65536) << trial << " point " << i;
    }
  }
  EXPECT_GT(mapped, 250);

  // Degenerate sources fail and leave the matrix alone.
  gxMatrix keep = Make({0x10000, 0, 3});
  m = keep;
  gxPoint same[3] = {{0x10000, 0x10000}, {0x10000, 0x10000}, {0x50000, 0}};
  // The first two points coincide, so they give no direction or length to map from.
  EXPECT_FALSE(m.SetPointMapping(same, same, 2));
  gxPoint line[3] = {{0, 0}, {0x10000, 0}, {0x20000, 0}};  // h = 0
  EXPECT_FALSE(m.SetPointMapping(line, line, 3));
  EXPECT_EQ(m, keep);
}

TEST(GxMatrix, VectorsRadiusAndSteps) {
  gxMatrix m = Make({0x20000, 0, 0x70000, 0, 0x80000, 0x90000});
  gxPoint v[2] = {{0x10000, 0}, {0, 0x10000}};
  // Vectors ignore the translation, so 7 and 9 do not appear in the results.
  m.MapVectors(v, v, 2);
  EXPECT_EQ(v[0], (gxPoint{0x20000, 0}));
  EXPECT_EQ(v[1], (gxPoint{0, 0x80000}));
  EXPECT_EQ(m.MapRadius(0x10000), 0x40000);  // sqrt(2 * 8)

  gxFixed dx = 0, dy = 0;
  EXPECT_TRUE(m.FixedStepX(0, &dx, &dy));
  EXPECT_EQ(dx, 0x20000);
  EXPECT_EQ(dy, 0);
  EXPECT_TRUE(m.FixedStepX(0, nullptr, nullptr));
  gxMatrix p = Make({0x20000, 0, 0, 0x10000, 0x10000, 0, 0x100, 0, 0x40000000});
  // With an x weight in the divisor the step changes from pixel to pixel along a row, so no fixed
  // step exists.
  EXPECT_FALSE(p.FixedStepX(0, &dx, &dy));
  gxMatrix q = Make({0x20000, 0, 0, 0, 0x10000, 0, 0, 0x40000000, 0x40000000});
  // A divisor that depends on y alone is constant along a row, so the step exists: the x scale 2
  // divided by w = 2 gives 1.
  ASSERT_TRUE(q.FixedStepX(0x10000, &dx, &dy));  // w = 1 * 1 + 1 = 2
  EXPECT_EQ(dx, 0x10000);
  EXPECT_EQ(dy, 0);
}

TEST(GxMatrix, PerspectiveIteratorIsExactEverySixteenPixels) {
  gxMatrix m = Make({0x10000, 0x2000, 0x30000, 0x1000, 0x10000, 0x10000, 0x80000, 0x40000, 0x40000000});
  gxPerspectiveIter it(m, 0x8000, 0x48000, 20);
  // Twenty pixels come out as a run of 16 and a run of 4, then zero for as long as Next is called.
  EXPECT_EQ(it.Next(), 16);
  gxPoint exact;
  gxMatrix::MapXYPerspective(m, 0x8000, 0x48000, &exact);
  EXPECT_EQ(it.Points()[0], exact);
  gxPoint second0;
  gxMatrix::MapXYPerspective(m, 0x8000 + (16 << 16), 0x48000, &second0);
  EXPECT_EQ(it.Next(), 4);
  EXPECT_EQ(it.Points()[0], second0);
  // The run of four steps linearly toward the exact point four pixels on.
  gxPoint end;
  gxMatrix::MapXYPerspective(m, 0x8000 + (20 << 16), 0x48000, &end);
  // The step is divided first and then multiplied, because the run adds a truncated step
  // repeatedly. For a distance of 10 the third point is at 3 * 2 = 6, while 3 * 10 / 4 would give
  // 7.
  EXPECT_EQ(it.Points()[3].x, second0.x + 3 * ((end.x - second0.x) / 4));
  EXPECT_EQ(it.Next(), 0);
  EXPECT_EQ(it.Next(), 0);
}

}  // namespace
