// The rasteriser's fixed-point primitives and 64-bit helpers. Every result
// is computed in unsigned or wider arithmetic so that wrap-around and
// negative shifts are defined and equal the documented rounding.
#include "graphics/raster/geometry/gxFixed.h"

#include <bit>
#include <cstring>

namespace {

// Quarter wave: entry i = floor(65536 * sin(i * pi / 512)).
const uint16_t kQuarterSine[256] = {
    0, 402, 804, 1206, 1608, 2010, 2412, 2814, 3215, 3617, 4018, 4420,
    4821, 5222, 5622, 6023, 6423, 6823, 7223, 7623, 8022, 8421, 8819, 9218,
    9616, 10013, 10410, 10807, 11204, 11600, 11995, 12390, 12785, 13179, 13573, 13966,
    14359, 14751, 15142, 15533, 15923, 16313, 16702, 17091, 17479, 17866, 18253, 18638,
    19024, 19408, 19792, 20175, 20557, 20938, 21319, 21699, 22078, 22456, 22833, 23210,
    23586, 23960, 24334, 24707, 25079, 25450, 25820, 26189, 26557, 26925, 27291, 27656,
    28020, 28383, 28745, 29105, 29465, 29824, 30181, 30538, 30893, 31247, 31600, 31952,
    32302, 32651, 32999, 33346, 33692, 34036, 34379, 34721, 35061, 35400, 35738, 36074,
    36409, 36743, 37075, 37406, 37736, 38064, 38390, 38716, 39039, 39362, 39682, 40002,
    40319, 40636, 40950, 41263, 41575, 41885, 42194, 42501, 42806, 43110, 43412, 43712,
    44011, 44308, 44603, 44897, 45189, 45480, 45768, 46055, 46340, 46624, 46906, 47186,
    47464, 47740, 48015, 48288, 48558, 48828, 49095, 49360, 49624, 49886, 50146, 50403,
    50660, 50914, 51166, 51416, 51665, 51911, 52155, 52398, 52639, 52877, 53114, 53348,
    53581, 53811, 54040, 54266, 54491, 54713, 54933, 55152, 55368, 55582, 55794, 56004,
    56212, 56417, 56621, 56822, 57022, 57219, 57414, 57606, 57797, 57986, 58172, 58356,
    58538, 58718, 58895, 59070, 59243, 59414, 59583, 59749, 59913, 60075, 60235, 60392,
    60547, 60700, 60850, 60998, 61144, 61288, 61429, 61568, 61705, 61839, 61971, 62100,
    62228, 62353, 62475, 62596, 62714, 62829, 62942, 63053, 63162, 63268, 63371, 63473,
    63571, 63668, 63762, 63854, 63943, 64030, 64115, 64197, 64276, 64353, 64428, 64501,
    64571, 64638, 64703, 64766, 64826, 64884, 64939, 64992, 65043, 65091, 65136, 65179,
    65220, 65258, 65294, 65327, 65358, 65386, 65412, 65436, 65457, 65475, 65491, 65505,
    65516, 65524, 65531, 65534,
};

// Value of the quarter wave at a 16-bit position, the entry after the last
// taken as 65536.
int32_t QuarterWave(uint32_t p) {
  uint32_t i = p >> 8;
  uint32_t f = p & 255;
  // The interpolation runs from this entry towards the next; the last entry has no successor, so
  // 65536 (1.0) stands in for it.
  int32_t a = kQuarterSine[i];
  int32_t b = i < 255 ? int32_t(kQuarterSine[i + 1]) : 65536;
  // f + (f >> 7) stretches 0..255 to 0..256, so the last position of a step reaches the next entry
  // in full. For p = 65535: i = 255, f = 255, the weight is 256 and 65534 + (256 * 2 >> 8) =
  // 65536, exactly 1.0.
  return a + int32_t((int32_t(f + (f >> 7)) * (b - a)) >> 8);
}

// The negation is done in unsigned arithmetic, so INT64_MIN yields 2^63 without signed overflow.
uint64_t Magnitude64(int64_t v) { return v < 0 ? 0ull - uint64_t(v) : uint64_t(v); }
int64_t ApplySign64(uint64_t m, bool negative) { return int64_t(negative ? 0ull - m : m); }

}  // namespace

int gx_CountLeadingZeros(uint32_t word) { return std::countl_zero(word); }
int gx_CountLeadingZeros64(uint64_t word) { return std::countl_zero(word); }

// ------------------------------------------------------------ gxInt64

void gxInt64::Multiply(gxInt64* out, int32_t a, int32_t b) { *out = From(int64_t(a) * int64_t(b)); }

void gxInt64::Add(gxInt64* inout, const gxInt64& other) {
  *inout = From(int64_t(uint64_t(inout->Value()) + uint64_t(other.Value())));
}

void gxInt64::AddProducts(gxInt64* out, int32_t a, int32_t b, int32_t c, int32_t d) {
  *out = From(int64_t(uint64_t(int64_t(a) * b) + uint64_t(int64_t(c) * d)));
}

int32_t gxInt64::ShiftRight(const gxInt64& value, int shift) {
  // Shift 0 has to leave here: the next case would shift hi left by 32, which is undefined for a
  // 32-bit word.
  if (shift <= 0) return int32_t(value.lo);
  if (shift < 32) return int32_t((uint32_t(value.hi) << (32 - shift)) | (value.lo >> shift));
  if (shift >= 64) return value.hi < 0 ? -1 : 0;
  return value.hi >> (shift - 32);
}

void gxInt64::RoundShiftRight(gxInt64* inout, int shift) {
  if (shift <= 0) return;
  if (shift > 63) shift = 63;
  // Half a unit is added before an arithmetic shift, so ties move up, towards positive infinity:
  // with shift 1, 5 becomes 3 and -3 becomes -1.
  uint64_t v = uint64_t(inout->Value()) + (uint64_t(1) << (shift - 1));
  *inout = From(int64_t(v) >> shift);
}

void gxInt64::Divide(gxInt64* inout, int32_t divisor, int mode) {
  int64_t value = inout->Value();
  bool negative = (value < 0) != (divisor < 0);
  uint64_t n = Magnitude64(value);
  uint64_t d = gx_Magnitude(divisor);
  if (d == 0) {
    *inout = From(value < 0 ? -INT64_MAX : INT64_MAX);
    return;
  }
  // Works on the magnitudes, so ties move away from zero for both signs: -7 / 2 takes (7 + 1) / 2
  // = 4 and returns -4, where truncation would return -3.
  if (mode == 1) n += d / 2;
  *inout = From(ApplySign64(n / d, negative));
}

uint32_t gxInt64::Sqrt(const gxInt64& value) {
  uint64_t rem = uint64_t(value.Value());
  uint64_t root = 0;
  // Finds one bit of the root per step, from the top; `bit` walks the even powers of two from 2^62
  // down to 1, and 32 steps fill the 32-bit result. For 10, bit 4 leaves rem 6 and root 4; then
  // bit 1 gives trial 5, leaving rem 1 and root (4 >> 1) + 1 = 3.
  uint64_t bit = uint64_t(1) << 62;
  for (int step = 0; step < 32; ++step) {
    uint64_t trial = root + bit;
    if (rem >= trial) {
      rem -= trial;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return uint32_t(root);
}

gxFixed gxInt64::DivideToFixed(gxInt64 a, gxInt64 b) {
  // The sign comes from the high words alone; a zero b has high word 0, so the saturated result
  // then follows the sign of a.
  bool negative = (a.hi ^ b.hi) < 0;
  uint64_t ma = Magnitude64(a.Value());
  uint64_t mb = Magnitude64(b.Value());
  uint32_t ahi = uint32_t(ma >> 32);
  uint32_t bhi = uint32_t(mb >> 32);
  int la = ahi ? gx_CountLeadingZeros(ahi) : 32;
  int lb = bhi ? gx_CountLeadingZeros(bhi) : 33 - int(uint32_t(mb) >> 31);
  // The room in the dividend: shifting ma left by s brings its top bit to bit 62 when the high
  // word is in use.
  int s = la - 1;
  int right = 33 - lb;  // the shift that brings b into 31 bits
  gxInt64 sb = From(int64_t(mb));
  // The quotient needs 16 extra bits in total. When a has too little room for them, it takes s and
  // b gives up the other 16 - s; otherwise b is only cut to 31 bits and a makes up the difference.
  // For 3 / 2, right is 0 and shift is 16, so 196608 / 2 = 98304, which is 1.5.
  if (right + s < 16) {
    RoundShiftRight(&sb, 16 - s);
    ma <<= s;
  } else {
    RoundShiftRight(&sb, right);
    int shift = 16 - right;
    if (shift >= 0)
      ma <<= shift;
    else
      ma >>= -shift;
  }
  uint32_t divisor = sb.lo;
  // Besides b = 0, this catches a tiny b that the rounding shift reduced to 0 against a huge a,
  // where the true quotient is far out of range anyway.
  if (sb.hi != 0 || divisor == 0) return negative ? -0x7fffffff : 0x7fffffff;
  uint64_t q = ma / divisor;
  if (q > 0x7fffffff) q = 0x7fffffff;
  return negative ? -int32_t(q) : int32_t(q);
}

// ------------------------------------------------------- 32-bit numbers

int32_t gx_MulShift(int32_t a, int32_t b, int shift) {
  int64_t p = int64_t(a) * int64_t(b);
  if (shift <= 0) return int32_t(uint32_t(uint64_t(p)));
  if (shift < 32) {
    // The last bit shifted out is added after the shift, which rounds half up without the sum ever
    // overflowing 64 bits: with shift 1, 3 gives 1 + 1 = 2 and -3 gives -2 + 1 = -1. Shifts of 32
    // and more do not round.
    uint64_t r = uint64_t(p >> shift) + ((uint64_t(p) >> (shift - 1)) & 1);
    return int32_t(uint32_t(r));
  }
  if (shift < 64) return int32_t(uint32_t(uint64_t(p >> 32))) >> (shift - 32);
  return p < 0 ? -1 : 0;
}

int32_t gx_DivBits(int32_t a, int32_t b, int bits) {
  bool negative = (a ^ b) < 0;
  uint64_t ma = gx_Magnitude(a);
  uint64_t mb = gx_Magnitude(b);
  // Tested before the zero dividend, so 0 / 0 gives +0x7fffffff and not 0. For b = 0 the sign is
  // that of a.
  if (mb == 0) return negative ? -0x7fffffff : 0x7fffffff;
  if (ma == 0) return 0;
  if (bits < 0) bits = 0;
  // The quotient of the magnitudes needs at most 32 + bits bits.
  unsigned __int128 q = ((unsigned __int128)ma << bits) / mb;
  // Saturates the magnitude before the sign goes on, so -2^31 is never returned. An ordinary case:
  // 1 / 3 with 16 bits is 65536 / 3 = 21845.
  uint32_t m = q > 0x7fffffff ? 0x7fffffffu : uint32_t(q);
  return negative ? -int32_t(m) : int32_t(m);
}

gxFixed gx_FixedInvert(gxFixed x) {
  // The steps below truncate and would return 65535 for 1.0, so the exact answer is given here.
  if (x == GX_FIXED_ONE) return GX_FIXED_ONE;
  uint32_t ax = gx_Magnitude(x);
  // The reciprocals of 1 and 2 units are 2^32 and 2^31, beyond the type; 3 is the first magnitude
  // whose result fits.
  if (ax < 3) return x < 0 ? -0x7fffffff : 0x7fffffff;
  int c = gx_CountLeadingZeros(ax);
  // Normalises the magnitude to m in 0.5..1 (32768..65535 in 16.16). The y values approximate 1 /
  // (2m), each step being y' = 2y(1 - ym), and the last shift also undoes the normalisation. For
  // 2.0: c = 14, m = 32768, y0 = 62464, y1 = 65392 and the result is 32767, one unit below 0.5.
  int64_t m = int64_t((uint64_t(ax) << c) >> 16) & 0xffff;
  int64_t y0 = 95232 - m;
  int64_t y1 = ((0x10000 - ((y0 * m) >> 16)) * y0) >> 15;
  int64_t y2 = ((0x10000 - ((y1 * m) >> 16)) * y1) >> (30 - c);
  uint32_t r = uint32_t(y2);
  return x < 0 ? int32_t(0u - r) : int32_t(r);
}

gxFixed gx_FixedMod(gxFixed a, gxFixed b) {
  uint32_t ma = gx_Magnitude(a);
  uint32_t mb = gx_Magnitude(b);
  if (ma < mb) return a;
  if (ma == mb) return 0;
  // Keeps the fraction of the 16.16 quotient and multiplies it by b, so the remainder carries the
  // truncation of both steps: 5.0 mod 3.0 has q = 109226, fraction 43690 and result 131070, two
  // units below 2.0. The result has the sign of a.
  int32_t q = gx_DivBits(int32_t(ma), int32_t(mb), 16);
  int32_t r = gx_FixedMul(q & 0xffff, int32_t(mb));
  return a < 0 ? -r : r;
}

int32_t gx_SqrtBits(int32_t x, int n) {
  uint32_t root = 0;
  uint32_t remHi = 0;
  uint32_t remLo = uint32_t(x);
  for (int step = 0; step <= n; ++step) {
    root <<= 1;
    // Moves the next two bits of x into the remainder. After 16 steps x is used up and zeros
    // follow, so each further step adds a fraction bit to the root: n = 23 turns 0x40000 (4.0 in
    // 16.16) into 0x20000 (2.0).
    remHi = (remHi << 2) | (remLo >> 30);
    remLo <<= 2;
    uint32_t trial = (root << 1) + 1;
    if (remHi >= trial) {
      remHi -= trial;
      root += 1;
    }
  }
  return int32_t(root);
}

gxFixed gx_FixedSinCos(gxFixed angle, gxFixed* cosOut) {
  // |angle| * 2^17 fits in 49 bits, also for an angle of -2^31.
  gxInt64 t64 = gxInt64::From(int64_t(gx_Magnitude(angle)) * 0x20000);
  // Turns the angle into quarter turns in 16.16: the low 16 bits are the place within a quarter
  // and the two above them the quadrant. Whole turns lie higher still and drop out.
  gxInt64::Divide(&t64, GX_FIXED_PI, 0);
  uint32_t t = t64.lo;
  uint32_t q = (t >> 16) & 3;
  uint32_t p = t & 0xffff;
  int32_t s = QuarterWave(p);
  // The cosine is the same wave read backwards. At angle 0 this reads position 65535, which gives
  // exactly 65536.
  int32_t c = QuarterWave(65535 - p);
  if (q & 1) {
    int32_t swap = s;
    s = c;
    c = swap;
  }
  // A negative angle was measured by its magnitude; sine is odd and flips with it, while cosine is
  // even and depends on the quadrant only.
  if ((q >= 2) != (angle < 0)) s = -s;
  if (q == 1 || q == 2) c = -c;
  if (cosOut) *cosOut = c;
  return s;
}

int32_t gx_VectorLength(int32_t dx, int32_t dy) {
  // Summed unsigned: two components of -2^31 give 2^63, which a signed sum cannot hold but Sqrt
  // reads correctly.
  uint64_t sum = uint64_t(int64_t(dx) * dx) + uint64_t(int64_t(dy) * dy);
  return int32_t(gxInt64::Sqrt(gxInt64::From(int64_t(sum))));
}

uint16_t* gx_FillU16(uint16_t* dst, uint16_t value, int n) {
  if (n <= 0) return dst;
  if (n >= 8) {
    // One leading element brings dst to a 4-byte boundary for the pair writes; n is at least 8
    // here, so it cannot run out.
    if (reinterpret_cast<uintptr_t>(dst) & 2) {
      *dst++ = value;
      --n;
    }
    uint32_t pair = uint32_t(value) | (uint32_t(value) << 16);
    int pairs = n >> 1;
    while (pairs >= 32) {
      for (int i = 0; i < 32; ++i) std::memcpy(dst + 2 * i, &pair, 4);
      dst += 64;
      pairs -= 32;
    }
    for (; pairs > 0; --pairs, dst += 2) std::memcpy(dst, &pair, 4);
    // The pairs leave an odd element over: 8 values from an address with bit 1 set go out as 1,
    // then 3 pairs, then this one.
    if (n & 1) *dst++ = value;
    return dst;
  }
  while (n-- > 0) *dst++ = value;
  return dst;
}

uint32_t* gx_FillU32(uint32_t* dst, uint32_t value, int n) {
  if (n <= 0) return dst;
  // Blocks of 16, then the rest singly; like the 16-bit fill, it returns the position just past
  // the last element written.
  while (n >= 16) {
    for (int i = 0; i < 16; ++i) dst[i] = value;
    dst += 16;
    n -= 16;
  }
  while (n-- > 0) *dst++ = value;
  return dst;
}
