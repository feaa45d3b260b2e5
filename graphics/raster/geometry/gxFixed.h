// The rasteriser's numbers: 16.16 positions (gxFixed), 2.30 fractions
// (gxFract), the signed 64-bit value held as two words (gxInt64) and the
// primitives with their exact rounding and saturation rules. Pure functions,
// callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t gxFixed;  // 16.16, 1.0 = 0x10000
typedef int32_t gxFract;  // 2.30, 1.0 = GX_FRACT_ONE

constexpr gxFixed GX_FIXED_ONE = 0x10000;
constexpr gxFixed GX_FIXED_HALF = 0x8000;
constexpr gxFract GX_FRACT_ONE = 1 << 30;
constexpr int32_t GX_FIXED_MAX = 0x7fffffff;
constexpr gxFixed GX_FIXED_PI = 205887;
constexpr gxFract GX_FRACT_DEGREES_TO_RADIANS = 18740330;  // pi/180 in 2.30
constexpr gxFixed GX_FIXED_CUBIC_CIRCLE = 36194;           // 0.55228
constexpr gxFixed GX_FIXED_ONE_THIRD = 21845;

struct gxPoint {
  gxFixed x;
  gxFixed y;
  bool operator==(const gxPoint&) const = default;
};

struct gxRect {
  gxFixed left;
  gxFixed top;
  gxFixed right;
  gxFixed bottom;
  bool operator==(const gxRect&) const = default;
};

struct gxIRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  bool operator==(const gxIRect&) const = default;
};

// A signed 64-bit value as {high word, low word}.
struct gxInt64 {
  int32_t hi;
  uint32_t lo;

  static gxInt64 From(int64_t v) { return gxInt64{int32_t(uint32_t(uint64_t(v) >> 32)), uint32_t(uint64_t(v))}; }
  int64_t Value() const { return int64_t((uint64_t(uint32_t(hi)) << 32) | lo); }
  bool operator==(const gxInt64&) const = default;

  // Exact signed 32x32 product.
  static void Multiply(gxInt64* out, int32_t a, int32_t b);
  // inout += other, with carry (wraps like two's complement).
  static void Add(gxInt64* inout, const gxInt64& other);
  // out = a*b + c*d, exact (wraps only beyond 64 bits).
  static void AddProducts(gxInt64* out, int32_t a, int32_t b, int32_t c, int32_t d);
  // Shift 0 gives lo; below 32 the 32 bits starting at `shift`; else
  // hi >> (shift - 32), arithmetic.
  static int32_t ShiftRight(const gxInt64& value, int shift);
  // Adds 2^(shift-1) and shifts right arithmetically, in place.
  static void RoundShiftRight(gxInt64* inout, int shift);
  // Quotient by a 32-bit divisor in place; mode 1 rounds half away from
  // zero, any other mode truncates. A divisor of 0 gives the largest
  // magnitude with the dividend's sign.
  static void Divide(gxInt64* inout, int32_t divisor, int mode);
  // Integer square root of the value read as unsigned.
  static uint32_t Sqrt(const gxInt64& value);
  // a / b as 16.16.
  static gxFixed DivideToFixed(gxInt64 a, gxInt64 b);
};

int gx_CountLeadingZeros(uint32_t word);
int gx_CountLeadingZeros64(uint64_t word);

// a*b >> 16 on the magnitudes, sign after: truncates toward zero, wraps on
// overflow.
inline gxFixed gx_FixedMul(gxFixed a, gxFixed b) {
  uint32_t ma = a < 0 ? 0u - uint32_t(a) : uint32_t(a);
  uint32_t mb = b < 0 ? 0u - uint32_t(b) : uint32_t(b);
  uint32_t m = uint32_t((uint64_t(ma) * mb) >> 16);
  return int32_t((a ^ b) < 0 ? 0u - m : m);
}

// a*b >> 30 on the magnitudes, sign after; no saturation.
inline gxFract gx_FractMul(int32_t a, int32_t b) {
  uint32_t ma = a < 0 ? 0u - uint32_t(a) : uint32_t(a);
  uint32_t mb = b < 0 ? 0u - uint32_t(b) : uint32_t(b);
  uint32_t m = uint32_t((uint64_t(ma) * mb) >> 30);
  return int32_t((a ^ b) < 0 ? 0u - m : m);
}

// The signed 64-bit product shifted right with round half up (shift 1-31),
// its low word (0), its high word shifted (32-63), or its sign (above 63).
int32_t gx_MulShift(int32_t a, int32_t b, int shift);
// (a << bits) / b truncated, saturating to +-0x7fffffff (also for b = 0).
int32_t gx_DivBits(int32_t a, int32_t b, int bits);
inline gxFixed gx_FixedDiv(gxFixed a, gxFixed b) { return gx_DivBits(a, b, 16); }
// 1/x in 16.16 by two Newton steps from 95232 - m.
gxFixed gx_FixedInvert(gxFixed x);
gxFixed gx_FixedMod(gxFixed a, gxFixed b);
// Integer square root taking two bits of x per step, n + 1 steps.
int32_t gx_SqrtBits(int32_t x, int n);
// Sine of a 16.16 angle in radians from the quarter-wave table; the cosine
// into `cosOut` when given.
gxFixed gx_FixedSinCos(gxFixed angle, gxFixed* cosOut);
// sqrt(dx^2 + dy^2) with exact 64-bit squares.
int32_t gx_VectorLength(int32_t dx, int32_t dy);

uint16_t* gx_FillU16(uint16_t* dst, uint16_t value, int n);
uint32_t* gx_FillU32(uint32_t* dst, uint32_t value, int n);

inline gxFixed gx_PointDot(const gxPoint& a, const gxPoint& b) {
  return int32_t(uint32_t(gx_FixedMul(a.x, b.x)) + uint32_t(gx_FixedMul(a.y, b.y)));
}
inline gxFixed gx_PointCross(const gxPoint& a, const gxPoint& b) {
  return int32_t(uint32_t(gx_FixedMul(a.x, b.y)) - uint32_t(gx_FixedMul(b.x, a.y)));
}

inline int32_t gx_Abs(int32_t v) { return v < 0 ? int32_t(0u - uint32_t(v)) : v; }
inline uint32_t gx_Magnitude(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }
