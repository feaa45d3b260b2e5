// The 24 transfer procedures, the mode classes and their span entry points.
#include "graphics/raster/shade/gxTransferMode.h"

#include <cstring>
#include <new>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/blit/gxSpanProcs.h"

namespace {

// The channel helpers treat a pixel as one word with alpha in the top byte, then red, green and
// blue. Pack does no masking, so each value given to it must already lie in 0..255 or it spills
// into the channel above.
inline uint32_t A(uint32_t c) { return c >> 24; }
inline uint32_t Ch(uint32_t c, int shift) { return (c >> shift) & 0xff; }
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// v / 255 on the 0..65025 scale, clamped to 0..255.
inline uint32_t ClampDiv(int32_t v) {
  // Both ends are settled before the division, so negative sums from the blend formulas become 0
  // and the rounding step sees 1..65024. For v = 32640, adding 128 gives 32768, its high part adds
  // another 128, and the shift yields 128.
  if (v < 1) return 0;
  if (v >= 65025) return 255;
  return uint32_t((v + 128 + ((v + 128) >> 8)) >> 8);
}
// x / 255 rounded as gx_MulDiv255Round.
inline int32_t Round255(int32_t x) {
  // Nothing is clamped here; callers whose sum can leave 0..255 limit the result themselves.
  int32_t t = x + 128;
  return (t + (t >> 8)) >> 8;
}
// Coverage of two layers together: 128 with 128 gives 256 - 64 = 192, and an opaque layer on
// either side gives 255.
inline uint32_t UnionAlpha(uint32_t sa, uint32_t da) { return sa + da - gx_MulDiv255Round(sa, da); }

// Applies a per-channel function to the three colour channels; alpha given.
template <class F>
inline uint32_t Colors(uint32_t s, uint32_t d, uint32_t alpha, F f) {
  // Alpha comes from the caller because it follows another formula than the colours. f must return
  // 0..255, since Pack would let a larger value change the neighbouring channel.
  return Pack(alpha, f(Ch(s, 16), Ch(d, 16)), f(Ch(s, 8), Ch(d, 8)), f(Ch(s, 0), Ch(d, 0)));
}
// The same over all four channels.
template <class F>
inline uint32_t All(uint32_t s, uint32_t d, F f) {
  // For modes whose alpha obeys the same formula as their colours.
  return Pack(f(Ch(s, 24), Ch(d, 24)), f(Ch(s, 16), Ch(d, 16)), f(Ch(s, 8), Ch(d, 8)), f(Ch(s, 0), Ch(d, 0)));
}

uint32_t ClearProc(uint32_t, uint32_t) { return 0; }
uint32_t SrcProc(uint32_t s, uint32_t) { return s; }
uint32_t DstProc(uint32_t, uint32_t d) { return d; }
// The factor 256 - sa needs no rounding: sa = 0 keeps d exactly, and sa = 255 leaves d * 1 >> 8 =
// 0. While s is premultiplied, no channel sum exceeds 255, so the plain addition carries nothing
// into the next channel.
uint32_t SrcOverProc(uint32_t s, uint32_t d) { return s + gx_ScaleColor(d, 256 - A(s)); }
uint32_t DstOverProc(uint32_t s, uint32_t d) { return d + gx_ScaleColor(s, 256 - A(d)); }
// gx_AlphaToScale maps 255 to 256, so an opaque destination returns the source unchanged instead
// of one step darker.
uint32_t SrcInProc(uint32_t s, uint32_t d) { return gx_ScaleColor(s, gx_AlphaToScale(A(d))); }
uint32_t DstInProc(uint32_t s, uint32_t d) { return gx_ScaleColor(d, gx_AlphaToScale(A(s))); }
// The inverted alpha goes through the same scale: over an empty destination the factor is 256 and
// s is kept, over an opaque one it is 0.
uint32_t SrcOutProc(uint32_t s, uint32_t d) { return gx_ScaleColor(s, gx_AlphaToScale(255 - A(d))); }
uint32_t DstOutProc(uint32_t s, uint32_t d) { return gx_ScaleColor(d, gx_AlphaToScale(255 - A(s))); }

uint32_t SrcAtopProc(uint32_t s, uint32_t d) {
  // The result keeps the destination's alpha, so the mode paints inside the existing shape. With
  // sa = 128, da = 255, sc = 100 and dc = 200 the terms are 100 and 100, giving 200.
  const uint32_t sa = A(s), da = A(d);
  return Colors(s, d, da, [=](uint32_t sc, uint32_t dc) {
    return gx_MulDiv255Round(dc, 255 - sa) + gx_MulDiv255Round(sc, da);
  });
}
uint32_t DstAtopProc(uint32_t s, uint32_t d) {
  // SrcAtopProc with the roles exchanged: the source's alpha is kept and the destination shows
  // inside it.
  const uint32_t sa = A(s), da = A(d);
  return Colors(s, d, sa, [=](uint32_t sc, uint32_t dc) {
    return gx_MulDiv255Round(dc, sa) + gx_MulDiv255Round(sc, 255 - da);
  });
}
// gx_MulDiv255Round of all four channels by one factor, two channels per
// multiplication (each lane stays below 2^16, so lanes never carry).
inline uint32_t MulDiv255Packed(uint32_t c, uint32_t k) {
  // The constant adds the rounding 128 to both lanes at once. The largest lane is 255 * 255 + 128
  // + 254 = 65407, which still fits 16 bits.
  uint32_t rb = (c & 0xff00ff) * k + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
  // Alpha and green were moved down a byte before multiplying, so their quotients already stand in
  // the upper byte of each lane, where they belong; a mask replaces the final shift.
  uint32_t ag = ((c >> 8) & 0xff00ff) * k + 0x800080;
  ag = (ag + ((ag >> 8) & 0xff00ff)) & 0xff00ff00;
  return rb | ag;
}

uint32_t XorProc(uint32_t s, uint32_t d) {
  const uint32_t sa = A(s), da = A(d);
  // The packed products also fill the alpha byte, but xor alpha has its own formula, so that byte
  // is masked off. Two opaque pixels cancel to 0 in colour and alpha alike.
  const uint32_t colour = (MulDiv255Packed(d, 255 - sa) + MulDiv255Packed(s, 255 - da)) & 0xffffff;
  return ((sa + da - 2 * gx_MulDiv255Round(sa, da)) << 24) | colour;
}
uint32_t PlusProc(uint32_t s, uint32_t d) {
  // Each channel stops at 255; without the limit a bright sum would carry into the channel above.
  return All(s, d, [](uint32_t a, uint32_t b) { return a + b > 255 ? 255u : a + b; });
}
uint32_t ModulateProc(uint32_t s, uint32_t d) { return All(s, d, gx_MulDiv255Round); }
uint32_t ScreenProc(uint32_t s, uint32_t d) {
  // The product is taken off the sum, so the result cannot pass 255: 128 with 128 gives 192.
  return All(s, d, [](uint32_t a, uint32_t b) { return a + b - gx_MulDiv255Round(a, b); });
}

template <bool kHard>
uint32_t OverlayLike(uint32_t s, uint32_t d) {
  // The template flag picks the layer that chooses between multiplying and screening: the source
  // for hard light, the destination for overlay. With opaque pixels, sc = 64 and dc = 200, overlay
  // screens to 173 while hard light multiplies to 100.
  const int32_t sa = int32_t(A(s)), da = int32_t(A(d));
  return Colors(s, d, UnionAlpha(uint32_t(sa), uint32_t(da)), [=](uint32_t scu, uint32_t dcu) {
    const int32_t sc = int32_t(scu), dc = int32_t(dcu);
    const bool upper = kHard ? sa < 2 * sc : da < 2 * dc;
    // The first two products are the parts of each colour that the other layer does not cover; the
    // last is the blend where both overlap. All are on the 0..65025 scale until ClampDiv.
    int32_t v = (255 - sa) * dc + (255 - da) * sc + (upper ? sa * da - 2 * (sa - sc) * (da - dc) : 2 * sc * dc);
    return ClampDiv(v);
  });
}
uint32_t OverlayProc(uint32_t s, uint32_t d) { return OverlayLike<false>(s, d); }
uint32_t HardLightProc(uint32_t s, uint32_t d) { return OverlayLike<true>(s, d); }

template <bool kDarken>
uint32_t DarkenLike(uint32_t s, uint32_t d) {
  const int32_t sa = int32_t(A(s)), da = int32_t(A(d));
  return Colors(s, d, UnionAlpha(uint32_t(sa), uint32_t(da)), [=](uint32_t scu, uint32_t dcu) {
    const int32_t sc = int32_t(scu), dc = int32_t(dcu);
    const int32_t x = sc * da, y = dc * sa;
    // The colour taken off the sum is the one that loses. For opaque sc = 50 and dc = 200, darken
    // removes 200 and leaves 50, lighten removes 50 and leaves 200. Cross-multiplying by the
    // alphas compares the unpremultiplied colours without a division.
    const int32_t m = kDarken ? (x > y ? x : y) : (x < y ? x : y);
    int32_t v = sc + dc - Round255(m);
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
  });
}
uint32_t DarkenProc(uint32_t s, uint32_t d) { return DarkenLike<true>(s, d); }
uint32_t LightenProc(uint32_t s, uint32_t d) { return DarkenLike<false>(s, d); }

// Colour dodge: where the source is not saturated the blend term is
// sa*da*min(1, (dc/da) / (1 - sc/sa)), and the parts of each colour that the
// other does not cover are added as for every separable mode. (The blend
// term alone, scaled by sa*da/255 and not capped before scaling, darkens a
// bright destination under a faint source to nearly black.) A channel the
// destination lacks (dc = 0) gets no blend term.
uint32_t ColorDodgeProc(uint32_t s, uint32_t d) {
  // With no destination at all there is nothing to blend, so the source passes through.
  if (d == 0) return s;
  const int32_t sa = int32_t(A(s)), da = int32_t(A(d));
  const int32_t ra = int32_t(UnionAlpha(uint32_t(sa), uint32_t(da)));
  return Colors(s, d, uint32_t(ra), [=](uint32_t scu, uint32_t dcu) {
    const int32_t sc = int32_t(scu), dc = int32_t(dcu);
    int32_t v;
    // Taken apart because sa - sc is the divisor in the other branch.
    if (sc == sa) {
      // A saturated source lights every channel the destination has at all.
      v = Round255((255 - da) * sc + (255 - sa) * dc + (dc ? sa * da : 0));
    } else {
      int64_t blend = int64_t(dc) * sa * sa / (sa - sc);
      // The cap stands before the uncovered parts are added. For opaque sc = 128 and dc = 64 the
      // term is 32768, below the cap of 65025, and the channel brightens from 64 to 129.
      if (blend > int64_t(sa) * da) blend = int64_t(sa) * da;
      v = int32_t(ClampDiv(int32_t((255 - da) * sc + (255 - sa) * dc + blend)));
    }
    // A colour above the result's alpha would not be a valid premultiplied pixel, so the alpha is
    // the upper limit.
    return uint32_t(v < ra ? v : ra);
  });
}

uint32_t ColorBurnProc(uint32_t s, uint32_t d) {
  if (d == 0) return s;
  const int32_t sa = int32_t(A(s)), da = int32_t(A(d));
  return Colors(s, d, UnionAlpha(uint32_t(sa), uint32_t(da)), [=](uint32_t scu, uint32_t dcu) {
    const int32_t sc = int32_t(scu), dc = int32_t(dcu);
    const int32_t t = (255 - sa) * dc;
    int32_t v;
    // A zero source channel would divide by zero. Its limit is used instead: a full destination
    // channel stays full and any other falls to its uncovered part t, so over opaque layers 255
    // stays 255 and 254 becomes 0.
    if (sc == 0) {
      v = Round255(t + (dc == da ? sa * da : 0));
    } else {
      const int32_t den = sc * da;
      // q is (1 - dc/da) / (sc/sa) on a 0..256 scale, and the cap at 256 makes the blend term
      // vanish rather than turn negative. For opaque sc = 128 and dc = 192, q is 126 and the
      // channel burns down to 129.
      int32_t q = den == 0 ? 256 : (((da - dc) * sa) << 8) / den;
      if (q > 256) q = 256;
      v = Round255((255 - da) * sc + t + sa * da - ((sa * da * q) >> 8));
    }
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
  });
}

// Integer square root of a small value.
constexpr int32_t ISqrt(int32_t v) {
  int32_t r = 0;
  // Finds the root one binary digit at a time from the top, rounding down. The first bit is large
  // enough for 65536, the largest value the table asks for, whose root is 256.
  for (int32_t bit = 1 << 16; bit; bit >>= 2) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

// isqrt(m << 8) for m = 0..256, the soft light's square root.
struct SqrtTable {
  // 257 entries, because a full channel (dc equal to da) gives m = 256 and needs its own slot.
  uint16_t root[257];
  constexpr SqrtTable() : root() {
    for (int32_t m = 0; m <= 256; ++m) root[m] = uint16_t(ISqrt(m << 8));
  }
};
constexpr SqrtTable kSoftLightRoots;

uint32_t SoftLightChannel(int32_t sc, int32_t dc, int32_t sa, int32_t da) {
  // The unpremultiplied destination on a 0..256 scale; a zero alpha gives 0 and avoids the
  // division.
  const int32_t m = da != 0 ? (dc << 8) / da : 0;
  int64_t u;
  // A source channel above half its alpha lightens, one at or below half darkens.
  if (2 * sc > sa) {
    int64_t w;
    // Above a quarter the lift follows the square root. The table serves m from dc <= da; other
    // values are computed.
    if (4 * dc > da) {
      const int32_t r = m >= 0 && m <= 256 ? kSoftLightRoots.root[m] : ISqrt(m << 8);
      w = (int64_t(2 * sc - sa) * (r - m) * da) >> 8;
    } else {
      // Near black a cubic replaces the steep square root, and the two meet at a quarter: for m =
      // 64 it gives 448 - 384 = 64, the same as root 128 minus 64. At m = 0 it is 0, so black gets
      // no lift.
      const int64_t poly = 7 * int64_t(m) + ((int64_t(m - 256) * (m + 64) * m) >> 12);
      w = (poly * (2 * sc - sa) * da) >> 8;
    }
    u = w + int64_t(dc) * sa;
  } else {
    // At exactly half (2 * sc == sa) the added part is 0 and u is sa * dc, which leaves the
    // destination's own colour.
    u = int64_t(sa + (((2 * sc - sa) * (256 - m)) >> 8)) * dc;
  }
  int64_t v = int64_t(255 - da) * sc + int64_t(255 - sa) * dc + u;
  // v is 64 bits wide, so it is limited before narrowing; a plain cast could wrap to the other
  // sign.
  return ClampDiv(int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v));
}

uint32_t SoftLightProc(uint32_t s, uint32_t d) {
  const int32_t sa = int32_t(A(s)), da = int32_t(A(d));
  return Colors(s, d, UnionAlpha(uint32_t(sa), uint32_t(da)), [=](uint32_t sc, uint32_t dc) {
    return SoftLightChannel(int32_t(sc), int32_t(dc), sa, da);
  });
}

uint32_t DifferenceProc(uint32_t s, uint32_t d) {
  const int32_t sa = int32_t(A(s)), da = int32_t(A(d));
  return Colors(s, d, UnionAlpha(uint32_t(sa), uint32_t(da)), [=](uint32_t scu, uint32_t dcu) {
    const int32_t sc = int32_t(scu), dc = int32_t(dcu);
    const int32_t x = sc * da, y = dc * sa;
    // The smaller product is taken off twice, where LightenProc takes it once, so equal opaque
    // colours give 0.
    int32_t v = sc + dc - 2 * Round255(x < y ? x : y);
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
  });
}

uint32_t ExclusionProc(uint32_t s, uint32_t d) {
  const int32_t sa = int32_t(A(s)), da = int32_t(A(d));
  return Colors(s, d, UnionAlpha(uint32_t(sa), uint32_t(da)), [=](uint32_t scu, uint32_t dcu) {
    const int32_t sc = int32_t(scu), dc = int32_t(dcu);
    // The terms add up to 255 * (sc + dc) - 2 * sc * dc, independent of the alphas. Opaque white
    // on white gives 0, and 128 on 128 gives 127.
    return ClampDiv((255 - sa) * dc + (255 - da) * sc - 2 * sc * dc + sc * da + dc * sa);
  });
}

// The old pixel moved toward the combined one by a 0..256 scale, per
// channel (alpha too).
inline uint32_t Blend(uint32_t c, uint32_t d, uint32_t scale) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t cc = int32_t((c >> shift) & 0xff), dd = int32_t((d >> shift) & 0xff);
    // The difference is signed so that a channel can move either way. Scale 256 lands exactly on
    // the combined value and 0 leaves the old one.
    out |= uint32_t(dd + (((cc - dd) * int32_t(scale)) >> 8)) << shift;
  }
  return out;
}

inline uint32_t Expand565(uint16_t p) {
  const uint32_t r = p >> 11, g = (p >> 5) & 0x3f, b = p & 0x1f;
  // The top bits are repeated in the low ones so that full stays full: 31 becomes 248 | 7 = 255.
  // The format stores no alpha, so the pixel counts as opaque.
  return Pack(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}
inline uint32_t Expand4444(uint16_t p) {
  // Red is in the top four bits and alpha in the lowest. Times 17 repeats the digit, so 15 becomes
  // 255.
  return Pack((p & 0xf) * 17, ((p >> 12) & 0xf) * 17, ((p >> 8) & 0xf) * 17, ((p >> 4) & 0xf) * 17);
}
inline uint16_t Pack4444(uint32_t c) {
  // Low bits are cut, not rounded. An expanded pixel that was not changed packs back to itself, as
  // (n * 17) >> 4 is n.
  return uint16_t(((Ch(c, 16) >> 4) << 12) | ((Ch(c, 8) >> 4) << 8) | ((Ch(c, 0) >> 4) << 4) | (A(c) >> 4));
}

int ProcIndex(gxTransferProc proc) {
  // A procedure outside the table gives -1, which Flatten writes as 0xFFFFFFFF and ReadProc later
  // rejects as out of range.
  for (int i = 0; i < GX_MODE_COUNT; ++i)
    if (gxTransferModeTable[i].proc == proc) return i;
  return -1;
}

}  // namespace

// Rows stand in the order of gxTransferModeId, because Create indexes by mode number and Flatten
// stores the row number. Moving a row changes what flattened bytes mean.
const gxTransferModeEntry gxTransferModeTable[GX_MODE_COUNT] = {
    {ClearProc, GX_COEFF_ZERO, GX_COEFF_ZERO},   {SrcProc, GX_COEFF_ONE, GX_COEFF_ZERO},
    {DstProc, GX_COEFF_ZERO, GX_COEFF_ONE},      {SrcOverProc, GX_COEFF_ONE, GX_COEFF_ISA},
    {DstOverProc, GX_COEFF_IDA, GX_COEFF_ONE},   {SrcInProc, GX_COEFF_DA, GX_COEFF_ZERO},
    {DstInProc, GX_COEFF_ZERO, GX_COEFF_SA},     {SrcOutProc, GX_COEFF_IDA, GX_COEFF_ZERO},
    {DstOutProc, GX_COEFF_ZERO, GX_COEFF_ISA},   {SrcAtopProc, GX_COEFF_DA, GX_COEFF_ISA},
    {DstAtopProc, GX_COEFF_IDA, GX_COEFF_SA},    {XorProc, GX_COEFF_IDA, GX_COEFF_ISA},
    {PlusProc, GX_COEFF_NONE, GX_COEFF_NONE},    {ModulateProc, GX_COEFF_NONE, GX_COEFF_NONE},
    {ScreenProc, GX_COEFF_NONE, GX_COEFF_NONE},  {OverlayProc, GX_COEFF_NONE, GX_COEFF_NONE},
    {DarkenProc, GX_COEFF_NONE, GX_COEFF_NONE},  {LightenProc, GX_COEFF_NONE, GX_COEFF_NONE},
    {ColorDodgeProc, GX_COEFF_NONE, GX_COEFF_NONE}, {ColorBurnProc, GX_COEFF_NONE, GX_COEFF_NONE},
    {HardLightProc, GX_COEFF_NONE, GX_COEFF_NONE}, {SoftLightProc, GX_COEFF_NONE, GX_COEFF_NONE},
    {DifferenceProc, GX_COEFF_NONE, GX_COEFF_NONE}, {ExclusionProc, GX_COEFF_NONE, GX_COEFF_NONE},
};

// ------------------------------------------------------------ creation

gxTransferMode* gxTransferMode::Create(int mode) {
  if (mode < 0 || mode >= GX_MODE_COUNT || mode == GX_MODE_SRC_OVER) return nullptr;
  // These four have classes with their own span loops; the rest share the generic loops.
  switch (mode) {
    case GX_MODE_CLEAR:
      return new (std::nothrow) gxClearTransferMode();
    case GX_MODE_SRC:
      return new (std::nothrow) gxSrcTransferMode();
    case GX_MODE_DST_IN:
      return new (std::nothrow) gxDstInTransferMode();
    case GX_MODE_DST_OUT:
      return new (std::nothrow) gxDstOutTransferMode();
    default:
      break;
  }
  const gxTransferModeEntry& e = gxTransferModeTable[mode];
  // The unsigned comparison turns GX_COEFF_NONE (-1) into a huge number, so modes without a pair
  // fall through to the procedure-only class.
  if (uint32_t(e.srcCoeff) < 10 && uint32_t(e.dstCoeff) < 10)
    return new (std::nothrow) gxCoeffTransferMode(e.proc, e.srcCoeff, e.dstCoeff);
  return new (std::nothrow) gxProcTransferMode(e.proc);
}

bool gxTransferMode::GetModeId(const gxTransferMode* mode, int* out) {
  if (!mode) {
    if (out) *out = GX_MODE_SRC_OVER;
    return true;
  }
  int32_t src = 0, dst = 0;
  // A mode without coefficients cannot be identified, and out is then left as it was.
  if (!mode->GetCoefficients(&src, &dst)) return false;
  for (int i = 0; i < GX_MODE_COUNT; ++i) {
    // The first twelve rows have pairs that all differ, so a pair from one of them finds its own
    // row.
    if (gxTransferModeTable[i].srcCoeff == src && gxTransferModeTable[i].dstCoeff == dst) {
      if (out) *out = i;
      return true;
    }
  }
  return false;
}

// The default for modes without a pair; the outputs are not written.
bool gxTransferMode::GetCoefficients(int32_t*, int32_t*) const { return false; }

bool gxCoeffTransferMode::GetCoefficients(int32_t* src, int32_t* dst) const {
  if (src) *src = m_src;
  if (dst) *dst = m_dst;
  return true;
}

// ---------------------------------------------------------- flattening

// The procedure is written as its index in the table.
bool gxTransferMode::Flatten(gxFlattenWriter& writer) const { return writer.Write32(uint32_t(ProcIndex(m_proc))); }

bool gxCoeffTransferMode::Flatten(gxFlattenWriter& writer) const {
  // The order index, source, destination is what ReadCoeffMode and ReadSpecialised expect; a
  // change here must be made in both.
  return gxTransferMode::Flatten(writer) && writer.Write32(uint32_t(m_src)) && writer.Write32(uint32_t(m_dst));
}

namespace {

// The table procedure of a flattened index, null when out of range.
gxTransferProc ReadProc(gxFlattenReader& reader) {
  const uint32_t index = reader.ReadU32();
  // Failure is tested first because the index means nothing after a short read; the range test
  // keeps the table lookup in bounds.
  if (reader.Failed() || index >= uint32_t(GX_MODE_COUNT)) return nullptr;
  return gxTransferModeTable[index].proc;
}

template <class T>
gxStorableObject* ReadSpecialised(gxFlattenReader& reader) {
  gxTransferProc proc = ReadProc(reader);
  // The two coefficients are read and dropped: T's constructor sets its own pair, but the reader
  // must still move past the whole record for whatever follows it.
  reader.ReadU32();
  reader.ReadU32();
  if (!proc || reader.Failed()) return nullptr;
  return new (std::nothrow) T();
}

}  // namespace

gxStorableObject* gxTransferMode::ReadProcMode(gxFlattenReader& reader) {
  gxTransferProc proc = ReadProc(reader);
  return proc ? new (std::nothrow) gxProcTransferMode(proc) : nullptr;
}

gxStorableObject* gxTransferMode::ReadCoeffMode(gxFlattenReader& reader) {
  gxTransferProc proc = ReadProc(reader);
  // Both values are consumed before the checks, so one test of Failed covers the whole record.
  const int32_t src = reader.ReadS32();
  const int32_t dst = reader.ReadS32();
  if (!proc || reader.Failed()) return nullptr;
  return new (std::nothrow) gxCoeffTransferMode(proc, src, dst);
}

gxStorableObject* gxTransferMode::ReadClearMode(gxFlattenReader& r) { return ReadSpecialised<gxClearTransferMode>(r); }
gxStorableObject* gxTransferMode::ReadSrcMode(gxFlattenReader& r) { return ReadSpecialised<gxSrcTransferMode>(r); }
gxStorableObject* gxTransferMode::ReadDstInMode(gxFlattenReader& r) { return ReadSpecialised<gxDstInTransferMode>(r); }
gxStorableObject* gxTransferMode::ReadDstOutMode(gxFlattenReader& r) {
  return ReadSpecialised<gxDstOutTransferMode>(r);
}

// ------------------------------------------------------ generic spans

void gxTransferMode::Transfer32(uint32_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const {
  const gxTransferProc proc = m_proc;
  if (!coverage) {
    // Xor without coverage goes to the span procedure table instead of one indirect call per
    // pixel.
    if (proc == XorProc) {
      gx_SpanProcs().xor32(dst, src, count);
      return;
    }
    for (int i = count - 1; i >= 0; --i) dst[i] = proc(src[i], dst[i]);
    return;
  }
  for (int i = count - 1; i >= 0; --i) {
    const uint32_t a = coverage[i];
    // Uncovered pixels skip the procedure entirely and keep their value.
    if (a == 0) continue;
    const uint32_t c = proc(src[i], dst[i]);
    // A partly covered pixel moves from its old value toward the result; full coverage stores it
    // directly, which equals blending with scale 256.
    dst[i] = a < 255 ? Blend(c, dst[i], gx_AlphaToScale(a)) : c;
  }
}

namespace {

// The 16-bit targets: each pixel expanded to 32 bits, combined, blended by
// its coverage and packed back.
template <uint32_t (*kExpand)(uint16_t), uint16_t (*kPack)(uint32_t)>
void TransferExpanded(gxTransferProc proc, uint16_t* dst, const uint32_t* src, int count, const uint8_t* coverage) {
  for (int i = count - 1; i >= 0; --i) {
    // Null coverage counts as full for the whole span.
    const uint32_t a = coverage ? coverage[i] : 255;
    if (a == 0) continue;
    const uint32_t d = kExpand(dst[i]);
    uint32_t c = proc(src[i], d);
    if (a < 255) c = Blend(c, d, gx_AlphaToScale(a));
    dst[i] = kPack(c);
  }
}

}  // namespace

void gxTransferMode::Transfer16(uint16_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const {
  TransferExpanded<Expand565, gx_PixelTo565>(m_proc, dst, src, count, coverage);
}

void gxTransferMode::Transfer4444(uint16_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const {
  TransferExpanded<Expand4444, Pack4444>(m_proc, dst, src, count, coverage);
}

void gxTransferMode::TransferA8(uint8_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const {
  for (int i = count - 1; i >= 0; --i) {
    const uint32_t a = coverage ? coverage[i] : 255;
    if (a == 0) continue;
    const int32_t b = dst[i];
    // The stored alpha becomes a pixel with black colour channels, and the result's alpha alone is
    // kept.
    int32_t c = int32_t(A(m_proc(src[i], uint32_t(b) << 24)));
    if (a < 255) c = b + (((c - b) * int32_t(gx_AlphaToScale(a))) >> 8);
    dst[i] = uint8_t(c);
  }
}

// ------------------------------------------------- specialised modes

gxClearTransferMode::gxClearTransferMode() : gxCoeffTransferMode(ClearProc, GX_COEFF_ZERO, GX_COEFF_ZERO) {}

void gxClearTransferMode::Transfer32(uint32_t* dst, const uint32_t*, int count, const uint8_t* coverage) const {
  // A negative count would turn into a huge size in memset.
  if (count <= 0) return;
  if (!coverage) {
    std::memset(dst, 0, size_t(count) * 4);
    return;
  }
  for (int i = count - 1; i >= 0; --i) {
    // Partial clearing scales the pixel by what is left uncovered: coverage 64 leaves 191, scale
    // 192, so three quarters of each channel remain.
    const uint32_t a = coverage[i];
    if (a >= 255)
      dst[i] = 0;
    else if (a)
      dst[i] = gx_ScaleColor(dst[i], gx_AlphaToScale(255 - a));
  }
}

void gxClearTransferMode::TransferA8(uint8_t* dst, const uint32_t*, int count, const uint8_t* coverage) const {
  if (count <= 0) return;
  if (!coverage) {
    std::memset(dst, 0, size_t(count));
    return;
  }
  for (int i = count - 1; i >= 0; --i) {
    const uint32_t a = coverage[i];
    if (a >= 255)
      dst[i] = 0;
    else if (a)
      dst[i] = uint8_t(gx_MulDiv255Round(255 - a, dst[i]));
  }
}

gxSrcTransferMode::gxSrcTransferMode() : gxCoeffTransferMode(SrcProc, GX_COEFF_ONE, GX_COEFF_ZERO) {}

void gxSrcTransferMode::Transfer32(uint32_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const {
  if (count <= 0) return;
  if (!coverage) {
    // The old pixels have no influence without coverage, so the span is a byte copy.
    gx_SpanProcs().copy(dst, src, size_t(count) * 4);
    return;
  }
  for (int i = count - 1; i >= 0; --i) {
    const uint32_t a = coverage[i];
    if (a >= 255)
      dst[i] = src[i];
    else if (a)
      dst[i] = Blend(src[i], dst[i], gx_AlphaToScale(a));
  }
}

void gxSrcTransferMode::TransferA8(uint8_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const {
  for (int i = count - 1; i >= 0; --i) {
    const uint32_t a = coverage ? coverage[i] : 255;
    const int32_t sa = int32_t(A(src[i]));
    // Full coverage needs its own branch: through the formula below, 255 over 0 would end at 254.
    if (a >= 255) {
      dst[i] = uint8_t(sa);
    } else if (a) {
      const int32_t b = dst[i];
      dst[i] = uint8_t(b + (((sa - b) * int32_t(a)) >> 8));  // the raw coverage
    }
  }
}

gxDstInTransferMode::gxDstInTransferMode() : gxCoeffTransferMode(DstInProc, GX_COEFF_ZERO, GX_COEFF_SA) {}

void gxDstInTransferMode::Transfer32(uint32_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const {
  // The span procedure takes no coverage, so masked spans use the generic loop with DstInProc.
  if (coverage) {
    gxTransferMode::Transfer32(dst, src, count, coverage);
    return;
  }
  if (count > 0) gx_SpanProcs().dstIn32(dst, src, count);
}

gxDstOutTransferMode::gxDstOutTransferMode() : gxCoeffTransferMode(DstOutProc, GX_COEFF_ZERO, GX_COEFF_ISA) {}

void gxDstOutTransferMode::Transfer32(uint32_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const {
  if (coverage) {
    gxTransferMode::Transfer32(dst, src, count, coverage);
    return;
  }
  // The same arithmetic as DstOutProc, written out to avoid a call through the pointer for each
  // pixel.
  for (int i = count - 1; i >= 0; --i) dst[i] = gx_ScaleColor(dst[i], gx_AlphaToScale(255 - A(src[i])));
}
