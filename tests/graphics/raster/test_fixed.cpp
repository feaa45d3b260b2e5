// The rasteriser's numbers against exact 128-bit arithmetic: rounding toward
// zero, saturation, the Newton reciprocal, the table sine and the 64-bit
// helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "graphics/raster/geometry/gxFixed.h"

namespace {

typedef __int128 i128;

// Exact references.
int32_t RefDivBits(int32_t a, int32_t b, int bits) {
  // A zero divisor saturates by the sign of a alone, and 0/0 counts as positive, so it gives
  // 0x7fffffff.
  if (b == 0) return a < 0 ? -0x7fffffff : 0x7fffffff;
  i128 q = (i128(a) << bits) / b;  // truncates toward zero
  if (q > 0x7fffffff) return 0x7fffffff;
  // The range is symmetric: INT32_MIN is not a possible result. INT32_MIN / 1 with no extra bits
  // comes back as -0x7fffffff.
  if (q < -0x7fffffff) return -0x7fffffff;
  return int32_t(q);
}
int32_t RefShiftedProduct(int32_t a, int32_t b, int shift) {
  i128 p = i128(a) * b;
  // The magnitude is shifted, not the signed product, because an arithmetic shift would round
  // down. For -3 * 0x8000 = -98304, shifting 98304 by 16 gives 1 and so -1, where shifting the
  // negative value would give -2.
  i128 m = (p < 0 ? -p : p) >> shift;
  i128 r = p < 0 ? -m : m;
  // Unlike the division there is no saturation here: 0x40000000 squared, shifted by 16, is 2^44,
  // whose low 32 bits are 0.
  return int32_t(uint32_t(uint64_t(r)));  // wraps like the primitive
}
int32_t RefMulShift(int32_t a, int32_t b, int shift) {
  int64_t p = int64_t(a) * b;
  // Shift 0 needs its own branch, as the rounding term below would otherwise shift by -1.
  if (shift == 0) return int32_t(uint32_t(p));
  // Half a unit is added before a shift that rounds down, so ties move toward positive infinity:
  // (-3 + 1) >> 1 is -1, while (3 + 1) >> 1 is 2.
  if (shift < 32) return int32_t(uint32_t(uint64_t((i128(p) + (i128(1) << (shift - 1))) >> shift)));
  // From 32 on only the high word counts, and its low bits are dropped without rounding.
  if (shift < 64) return int32_t(p >> 32) >> (shift - 32);
  // With 64 or more places every product bit is shifted out and just the sign remains.
  return p < 0 ? -1 : 0;
}

// Values on both sides of one half and one in 16.16, and both ends of the 32-bit range. INT32_MIN
// matters most, because its magnitude does not fit in int32_t. Callers pair the list with itself,
// so zero divisors and overflowing products are covered too.
std::vector<int32_t> EdgeValues() {
  return {0, 1, -1, 2, -2, 3, 0x7fff, 0x8000, -0x8000, 0xffff, 0x10000, -0x10000, 0x10001, 0x7fffffff, -0x7fffffff,
          INT32_MIN, 0x40000000, -0x40000000, 12345678, -987654, 0x3fffffff};
}

TEST(GxFixed, CountLeadingZeros) {
  EXPECT_EQ(gx_CountLeadingZeros(0), 32);
  EXPECT_EQ(gx_CountLeadingZeros(1), 31);
  EXPECT_EQ(gx_CountLeadingZeros(0x80000000u), 0);
  EXPECT_EQ(gx_CountLeadingZeros(0x00010000u), 15);
}

TEST(GxFixed, ProductsTruncateTowardZero) {
  EXPECT_EQ(gx_FixedMul(-1, 0x8000), 0);
  EXPECT_EQ(gx_FixedMul(0x8000, -1), 0);
  EXPECT_EQ(gx_FixedMul(-3, 0x8000), -1);  // -1.5 units toward zero
  EXPECT_EQ(gx_FractMul(-1, 0x20000000), 0);
  EXPECT_EQ(gx_FixedMul(0x10000, 0x10000), 0x10000);
  EXPECT_EQ(gx_FractMul(GX_FRACT_ONE, -12345), -12345);
  for (int32_t a : EdgeValues())
    for (int32_t b : EdgeValues()) {
      // Many of these pairs overflow 32 bits, so this holds the primitives to the wrapped result
      // as well as to the truncation.
      EXPECT_EQ(gx_FixedMul(a, b), RefShiftedProduct(a, b, 16)) << a << " * " << b;
      EXPECT_EQ(gx_FractMul(a, b), RefShiftedProduct(a, b, 30)) << a << " * " << b;
    }
}

TEST(GxFixed, DivBitsEdges) {
  // The extra bits scale the dividend: 0x10000 / 3 with 16 bits is 2^32 / 3, or 0x55555555. With 0
  // bits it is a plain integer division, so -7 / 2 gives -3.
  struct Case {
    int32_t a, b;
    int bits;
    int32_t expected;
  } cases[] = {
      {5, 0, 16, 0x7fffffff},        {-5, 0, 16, -0x7fffffff},     {0, 7, 16, 0},
      {0, -7, 16, 0},                {1, 0x10000, 16, 1},          {1, 0x10001, 16, 0},
      {-1, 0x10001, 16, 0},          {0x10000, 3, 16, 0x55555555}, {0x30000, 0x20000, 16, 0x18000},
      {INT32_MIN, 1, 0, -0x7fffffff}, {INT32_MIN, -1, 0, 0x7fffffff}, {INT32_MIN, 2, 0, -0x40000000},
      {0x7fffffff, 0x7fffffff, 30, 0x40000000}, {0x40000000, 0x7fffffff, 30, 0x20000000},
      {0, 0, 16, 0x7fffffff},        {-7, 2, 0, -3},
  };
  for (const Case& c : cases) EXPECT_EQ(gx_DivBits(c.a, c.b, c.bits), c.expected) << c.a << "/" << c.b;
  for (int32_t a : EdgeValues())
    for (int32_t b : EdgeValues())
      for (int bits : {0, 16, 30}) EXPECT_EQ(gx_DivBits(a, b, bits), RefDivBits(a, b, bits)) << a << "/" << b;
}

TEST(GxFixed, RandomPairsMatchExactArithmetic) {
  std::mt19937_64 rng(20261212);
  auto value = [&]() -> int32_t {
    // One draw supplies three independent fields: the low five bits pick the width, bit 8 the sign
    // and the upper half the digits.
    uint64_t r = rng();
    int width = int(r & 31) + 1;  // spread over every magnitude
    int32_t v = int32_t(uint32_t(r >> 32) >> (32 - width));
    return (r & 0x100) ? -v : v;
  };
  // Mismatches are counted and checked once at the end, so a broken primitive gives one failure
  // rather than up to millions of messages.
  int mismatches = 0;
  for (int i = 0; i < 1000000; ++i) {
    const int32_t a = value(), b = value();
    // The range 0 to 69 reaches all four branches of RefMulShift, including shifts past the width
    // of the product.
    const int shift = int(rng() % 70);
    const int bits = int(rng() % 31);
    mismatches += gx_FixedMul(a, b) != RefShiftedProduct(a, b, 16);
    mismatches += gx_FractMul(a, b) != RefShiftedProduct(a, b, 30);
    mismatches += gx_DivBits(a, b, bits) != RefDivBits(a, b, bits);
    mismatches += gx_MulShift(a, b, shift) != RefMulShift(a, b, shift);
    gxInt64 p;
    gxInt64::Multiply(&p, a, b);
    mismatches += p.Value() != int64_t(a) * b;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(GxFixed, MulShiftRoundsHalfUpBelow32) {
  EXPECT_EQ(gx_MulShift(3, 1, 1), 2);     // 1.5 -> 2
  EXPECT_EQ(gx_MulShift(-3, 1, 1), -1);   // -1.5 -> -1 (half up)
  EXPECT_EQ(gx_MulShift(7, 9, 0), 63);
  EXPECT_EQ(gx_MulShift(0x40000000, 8, 32), 2);
  EXPECT_EQ(gx_MulShift(0x40000000, 12, 32), 3);
  EXPECT_EQ(gx_MulShift(0x40000000, 12, 33), 1);  // 1.5: no rounding bit from 32 on
  EXPECT_EQ(gx_MulShift(5, 5, 64), 0);
  EXPECT_EQ(gx_MulShift(-5, 5, 70), -1);
}

TEST(GxFixed, InvertByNewtonSteps) {
  EXPECT_EQ(gx_FixedInvert(0x10000), 0x10000);
  // The exact reciprocal, 2^32 / 2 = 2^31, is one more than int32_t can hold, so it saturates.
  EXPECT_EQ(gx_FixedInvert(2), 0x7fffffff);
  EXPECT_EQ(gx_FixedInvert(-2), -0x7fffffff);
  EXPECT_EQ(gx_FixedInvert(0), 0x7fffffff);
  // Two Newton steps from the linear seed (first error at most 0.094, so
  // 0.094^4 after two): within 100 parts per million of
  // 2^32 / x everywhere.
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    int32_t x = int32_t(rng() >> (rng() % 29));
    // The reciprocals of 1 and 2 do not fit in 32 bits. The test also drops draws that turned
    // negative in the conversion; negative inputs come from the next line instead.
    if (x < 3) continue;
    if (i & 1) x = -x;
    double exact = 4294967296.0 / x;
    double got = gx_FixedInvert(x);
    // The constant 2 covers large x, where the result is only a few units and a relative bound
    // would be tighter than one unit.
    ASSERT_LE(std::fabs(got - exact), std::fabs(exact) * 1e-4 + 2) << x;
  }
}

TEST(GxFixed, ModKeepsTheSignOfTheDividend) {
  EXPECT_EQ(gx_FixedMod(0x8000, 0x10000), 0x8000);     // |a| < |b|: unchanged
  EXPECT_EQ(gx_FixedMod(-0x10000, 0x10000), 0);        // equal magnitudes
  EXPECT_EQ(gx_FixedMod(0x28000, 0x10000), 0x8000);    // 2.5 mod 1
  EXPECT_EQ(gx_FixedMod(-0x28000, 0x10000), -0x8000);
  EXPECT_EQ(gx_FixedMod(0x38000, 0x20000), 0x18000);   // 3.5 mod 2
}

TEST(GxFixed, SinCosFromTheQuarterWave) {
  gxFixed c = 1;
  EXPECT_EQ(gx_FixedSinCos(0, &c), 0);
  EXPECT_EQ(c, 65536);
  // 102944 is pi/2 in 16.16, rounded; the quarter turn must give exactly one and exactly zero
  // despite that rounding.
  EXPECT_EQ(gx_FixedSinCos(102944, &c), 65536);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(gx_FixedSinCos(102944, nullptr), 65536);
  EXPECT_EQ(gx_FixedSinCos(-102944, &c), -65536);
  EXPECT_EQ(c, 0);
  // Elsewhere close to the real functions, in every quadrant and sign.
  double worst = 0;
  // 205887 is pi in 16.16, so the sweep covers two full turns each way and also tests the
  // reduction of angles beyond one turn.
  for (int32_t angle = -4 * 205887; angle <= 4 * 205887; angle += 1237) {
    gxFixed s = gx_FixedSinCos(angle, &c);
    double r = angle / 65536.0;
    worst = std::max(worst, std::fabs(s - 65536.0 * std::sin(r)));
    worst = std::max(worst, std::fabs(c - 65536.0 * std::cos(r)));
  }
  EXPECT_LT(worst, 12.0);
}

TEST(GxFixed, SqrtBitsAndVectorLength) {
  EXPECT_EQ(gx_SqrtBits(0, 15), 0);
  EXPECT_EQ(gx_SqrtBits(1000000, 15), 1000);
  EXPECT_EQ(gx_SqrtBits(999999, 15), 999);
  // The root is rounded down: 46340 squared is 2147395600, and 46341 squared already exceeds
  // 0x7fffffff.
  EXPECT_EQ(gx_SqrtBits(0x7fffffff, 15), 46340);
  EXPECT_EQ(gx_SqrtBits(0x40000, 23), 0x20000);  // sqrt(4.0) in 16.16
  EXPECT_EQ(gx_VectorLength(3 << 16, 4 << 16), 5 << 16);
  // The length, 2^31 times sqrt(2), passes INT32_MAX but fits in 32 unsigned bits. The returned
  // int32_t is therefore negative, and such a result has to be read as unsigned.
  EXPECT_EQ(gx_VectorLength(INT32_MIN, INT32_MIN), int32_t(3037000499u));
  EXPECT_EQ(gx_VectorLength(-3, 4), 5);
}

TEST(GxFixed, Int64Helpers) {
  struct ShiftCase {
    int64_t value;
    int shift;
    int32_t expected;
  } shifts[] = {
      {0x123456789abcdefLL, 0, int32_t(0x89abcdef)}, {0x123456789abcdefLL, 4, int32_t(0x789abcde)},
      {-0x100000000LL, 32, -1}, {-0x100000000LL, 33, -1}, {0x700000000LL, 33, 3}, {-2, 1, -1},
  };
  // The shift rounds down and then keeps the low 32 bits, so -2^32 shifted by 33 gives -1, not 0.
  for (const ShiftCase& c : shifts) EXPECT_EQ(gxInt64::ShiftRight(gxInt64::From(c.value), c.shift), c.expected);

  gxInt64 v = gxInt64::From(7);
  gxInt64::RoundShiftRight(&v, 1);
  EXPECT_EQ(v.Value(), 4);
  // Ties round up here as well: (-7 + 1) >> 1 is -3.
  v = gxInt64::From(-7);
  gxInt64::RoundShiftRight(&v, 1);
  EXPECT_EQ(v.Value(), -3);

  // The low word is full, so adding 1 must carry into hi.
  v = gxInt64::From(0xffffffffLL);
  gxInt64::Add(&v, gxInt64::From(1));
  EXPECT_EQ(v.hi, 1);
  EXPECT_EQ(v.lo, 0u);
  // v holds 2^32 on entry, yet the expected value is just 2^62 - 15: the call overwrites v with
  // the sum of the two products and does not accumulate.
  gxInt64::AddProducts(&v, INT32_MIN, INT32_MIN, -3, 5);
  EXPECT_EQ(v.Value(), (int64_t(1) << 62) - 15);

  // Mode 0 truncates toward zero; mode 1 rounds to nearest with ties away from zero. So -7 / 2
  // gives -3 or -4, which differs from RoundShiftRight, where the same tie gives -3.
  struct DivCase {
    int64_t value;
    int32_t divisor;
    int mode;
    int64_t expected;
  } divs[] = {
      {7, 2, 0, 3}, {7, 2, 1, 4}, {-7, 2, 0, -3}, {-7, 2, 1, -4}, {5, 7, 0, 0}, {5, 7, 1, 1},
      {int64_t(1) << 46, 0x30000, 1, 357913941}, {0x123456789abLL, -16, 0, -0x123456789aLL},
      {INT64_MIN, INT32_MIN, 0, int64_t(1) << 32},
  };
  for (const DivCase& c : divs) {
    gxInt64 q = gxInt64::From(c.value);
    gxInt64::Divide(&q, c.divisor, c.mode);
    EXPECT_EQ(q.Value(), c.expected) << c.value << "/" << c.divisor;
  }

  // Read as unsigned, -1 is 2^64 - 1, whose root rounded down is 2^32 - 1.
  EXPECT_EQ(gxInt64::Sqrt(gxInt64::From(-1)), 0xffffffffu);  // read as unsigned
  EXPECT_EQ(gxInt64::Sqrt(gxInt64::From(1000000000000LL)), 1000000u);
  EXPECT_EQ(gxInt64::Sqrt(gxInt64::From(999999999999LL)), 999999u);
}

TEST(GxFixed, DivideToFixed) {
  EXPECT_EQ(gxInt64::DivideToFixed(gxInt64::From(5), gxInt64::From(0)), 0x7fffffff);
  EXPECT_EQ(gxInt64::DivideToFixed(gxInt64::From(0), gxInt64::From(0)), 0x7fffffff);
  EXPECT_EQ(gxInt64::DivideToFixed(gxInt64::From(-5), gxInt64::From(0)), int32_t(0x80000001));
  EXPECT_EQ(gxInt64::DivideToFixed(gxInt64::From(1), gxInt64::From(2)), 0x8000);
  EXPECT_EQ(gxInt64::DivideToFixed(gxInt64::From(-3), gxInt64::From(4)), -0xc000);
  // The scaled quotient would be 2^66, so it saturates.
  EXPECT_EQ(gxInt64::DivideToFixed(gxInt64::From(int64_t(1) << 50), gxInt64::From(1)), 0x7fffffff);
  // Wide operands: within the rounding of the shifted divisor.
  std::mt19937_64 rng(3);
  for (int i = 0; i < 100000; ++i) {
    // Shifting by at least 1 clears the top bit, so the draw fits in int64_t before the sign is
    // applied.
    int64_t a = int64_t(rng() >> (1 + rng() % 40)) * ((i & 1) ? -1 : 1);
    int64_t b = int64_t(rng() >> (1 + rng() % 40));
    if (b == 0) continue;
    long double exact = (long double)a * 65536.0L / (long double)b;
    // Quotients near or beyond the 32-bit limit are skipped, since saturation would break the
    // comparison.
    if (std::fabs((double)exact) > 2.0e9) continue;
    double got = gxInt64::DivideToFixed(gxInt64::From(a), gxInt64::From(b));
    ASSERT_LE(std::fabs(got - (double)exact), std::fabs((double)exact) * 1e-8 + 1.0) << a << "/" << b;
  }
}

TEST(GxFixed, Fills) {
  alignas(8) uint16_t halves[80];
  // Starting at index 1 puts the destination 2 bytes past an 8-byte boundary, so both aligned and
  // unaligned starts are tested.
  for (int start : {0, 1}) {
    for (int n : {0, 1, 7, 8, 9, 64, 65, 70}) {
      std::fill(std::begin(halves), std::end(halves), 0xaaaa);
      uint16_t* end = gx_FillU16(halves + start, 0x1234, n);
      EXPECT_EQ(end, halves + start + n);
      // The fill ends at index 71 at the latest, so the untouched elements on either side reveal a
      // write outside the range.
      for (int i = 0; i < 80; ++i) {
        bool inside = i >= start && i < start + n;
        ASSERT_EQ(halves[i], inside ? 0x1234 : 0xaaaa) << "start " << start << " n " << n << " at " << i;
      }
    }
  }
  uint32_t words[40];
  for (int n : {0, 1, 15, 16, 17, 33}) {
    std::fill(std::begin(words), std::end(words), 7u);
    EXPECT_EQ(gx_FillU32(words, 0xdeadbeef, n), words + n);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(words[i], i < n ? 0xdeadbeefu : 7u);
  }
}

TEST(GxFixed, DotAndCross) {
  // The points are (2, 1) and (1, 3): dot 2*1 + 1*3 = 5 and cross 2*3 - 1*1 = 5. As the two agree,
  // only the swapped cross product, with its negative sign, tells them apart.
  gxPoint a = {0x20000, 0x10000}, b = {0x10000, 0x30000};
  EXPECT_EQ(gx_PointDot(a, b), 0x50000);
  EXPECT_EQ(gx_PointCross(a, b), 0x50000);
  EXPECT_EQ(gx_PointCross(b, a), -0x50000);
}

}  // namespace
