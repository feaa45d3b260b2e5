// Gradient shaders. UI thread.
#include "graphics/raster/shade/gxGradientShader.h"

#include <array>
#include <cstring>
#include <new>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxTransferMode.h"

// ------------------------------------------------------------ tables

const uint8_t gx_SweepAtanTable[65] = {
    0,  1,  1,  2,  3,  3,  4,  4,  5,  6,  6,  7,  8,  8,  9,  9,  10, 11, 11, 12, 12, 13,
    13, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21, 22, 22, 23, 23, 24, 24,
    25, 25, 25, 26, 26, 27, 27, 27, 28, 28, 29, 29, 29, 30, 30, 30, 31, 31, 31, 32, 32,
};

namespace {

// Finds the whole-number root by counting up. That is slow, but it runs at compile time with
// inputs up to 32 * 2047 = 65504.
constexpr uint32_t IntSqrt(uint32_t v) {
  uint32_t r = 0;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

constexpr std::array<uint8_t, 2048> MakeRadialTable() {
  std::array<uint8_t, 2048> t{};
  for (uint32_t i = 0; i < 2048; ++i) {
    // Entry i stands for a squared distance of i / 2048, and the value is 256 times the distance:
    // i = 512 is distance 0.5 and gives the root of 16384, 128.
    const uint32_t r = IntSqrt(32 * i);
    t[i] = uint8_t(r > 255 ? 255 : r);
  }
  return t;
}
constexpr std::array<uint8_t, 2048> kRadialTable = MakeRadialTable();

}  // namespace

const uint8_t gx_RadialSqrtTable[2048] = {
#define GX_ROW(i) kRadialTable[i], kRadialTable[i + 1], kRadialTable[i + 2], kRadialTable[i + 3]
#define GX_ROW16(i) GX_ROW(i), GX_ROW(i + 4), GX_ROW(i + 8), GX_ROW(i + 12)
#define GX_ROW64(i) GX_ROW16(i), GX_ROW16(i + 16), GX_ROW16(i + 32), GX_ROW16(i + 48)
#define GX_ROW256(i) GX_ROW64(i), GX_ROW64(i + 64), GX_ROW64(i + 128), GX_ROW64(i + 192)
    GX_ROW256(0),    GX_ROW256(256),  GX_ROW256(512),  GX_ROW256(768),
    GX_ROW256(1024), GX_ROW256(1280), GX_ROW256(1536), GX_ROW256(1792),
#undef GX_ROW256
#undef GX_ROW64
#undef GX_ROW16
#undef GX_ROW
};

// ------------------------------------------------------------ helpers

int32_t gx_GradientTileClamp(gxFixed t) { return t < 0 ? 0 : t > 0xffff ? 0xffff : t; }
// The mask keeps the fraction, for negative values too: -0x4000 (-0.25) becomes 0xc000 (0.75).
int32_t gx_GradientTileRepeat(gxFixed t) { return t & 0xffff; }
// An odd whole part flips every bit, which runs the fraction backwards: 0x14000 (1.25) becomes
// 0xbfff, just under 0.75.
int32_t gx_GradientTileMirror(gxFixed t) { return (t ^ -((t >> 16) & 1)) & 0xffff; }

// Returns the angle with 256 steps to the turn, 64 to a quadrant, starting at positive x and going
// towards positive y. For x = -1 and y = 1 the ratio is 64, the table gives 32 and the quadrant is
// 1, so the result is 96.
uint32_t gx_SweepAngle(gxFixed y, gxFixed x) {
  // The axes are answered first, the origin as 0. Past these two lines both magnitudes are
  // non-zero, so the division by `big` is defined.
  if (y == 0) return x < 0 ? 128 : 0;
  if (x == 0) return y > 0 ? 64 : 192;
  const uint32_t ax = gx_Magnitude(x), ay = gx_Magnitude(y);
  uint32_t p, q;
  // `p` is the size along the axis where the quadrant begins: x when the signs agree, y when they
  // differ. The angle then grows from that axis in each quadrant.
  if ((x < 0) == (y < 0)) {
    p = ax;
    q = ay;
  } else {
    p = ay;
    q = ax;
  }
  const uint32_t small = p < q ? p : q, big = p < q ? q : p;
  // The smaller over the larger in 64ths, from 0 to 64, which is why the table has 65 entries. The
  // 64-bit shift keeps large coordinates from overflowing.
  const uint32_t r = uint32_t((uint64_t(small) << 6) / big);
  uint32_t a = gx_SweepAtanTable[r];
  // The table covers only half a quadrant; beyond the diagonal the angle is taken back from the
  // quadrant's far end.
  if (p < q) a = 64 - a;
  // Turns 64 into 63, so that a point very close to the far axis does not spill into the next
  // quadrant.
  a -= a >> 6;
  // Negative x alone gives 1, both negative 3 ^ 1 = 2, and negative y alone 3.
  const uint32_t quadrant = (y < 0 ? 3u : 0u) ^ (x < 0 ? 1u : 0u);
  return a + quadrant * 64;
}

namespace {

uint32_t Sqrt64(uint64_t v) { return gxInt64::Sqrt(gxInt64::From(int64_t(v))); }

// The same root found from a nearby one (the previous pixel's): Newton
// steps, then exact by at most a step or two either way.
uint32_t Sqrt64Near(uint64_t v, uint32_t guess) {
  // Also covers the first pixel of a row, where the caller passes 0 because no distance is known
  // yet.
  if (guess < 4096) return Sqrt64(v);
  uint64_t g = guess;
  for (int i = 0; i < 4; ++i) {
    const uint64_t next = (g + v / g) >> 1;
    // The steps have settled once one moves the guess by at most 1; only then are the single-step
    // corrections short enough to use.
    const bool settled = next + 1 >= g && next <= g + 1;
    g = next;
    if (g < 4096) return Sqrt64(v);
    if (settled) {
      while (g * g > v) --g;
      while ((g + 1) * (g + 1) <= v) ++g;
      return uint32_t(g);
    }
  }
  return Sqrt64(v);  // too far from the guess
}

// The 16.16 distance of a unit-space point from the origin from a nearby
// distance (gx_VectorLength when none is known).
inline uint64_t SumOfSquares(gxFixed fx, gxFixed fy) {
  // Each square is at most 2^62, so the two together fit in 64 unsigned bits.
  return uint64_t(int64_t(fx) * fx) + uint64_t(int64_t(fy) * fy);
}
// The root of the largest sum is about 1.41 * 2^31, beyond a signed value, so it is held at the
// maximum.
inline int32_t Saturate(uint32_t d) { return d > 0x7fffffff ? 0x7fffffff : int32_t(d); }
inline int32_t DistanceNear(gxFixed fx, gxFixed fy, int32_t near) {
  return Saturate(Sqrt64Near(SumOfSquares(fx, fy), uint32_t(near)));
}

// Adds as unsigned so that a long row wraps instead of overflowing a signed value. A wrap moves by
// whole units and leaves the fraction intact.
inline gxFixed Add(gxFixed a, gxFixed b) { return gxFixed(uint32_t(a) + uint32_t(b)); }
inline gxFixed ToFixed(int v) { return gxFixed(uint32_t(v) << 16); }

inline uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xff; }
inline uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b) {
  return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// The 8-bit value that x becomes after a trip through 5 bits: 100 turns into 96 | 3 = 99. E6 does
// the same for green.
inline uint32_t E5(uint32_t x) { return (x & 0xf8) | (x >> 5); }
inline uint32_t E6(uint32_t x) { return (x & 0xfc) | (x >> 6); }

// Index of a stop position into a cache of 256 (shift 8) or 64 (shift 10)
// entries: 1.0 maps to the last one.
inline int32_t StopIndex(gxFixed position, int shift) { return (position - (position >> 16)) >> shift; }

}  // namespace

void gx_BuildColorRamp32(uint32_t* out, uint32_t c0, uint32_t c1, int n) {
  if (n <= 1) {
    if (n == 1) out[0] = c0;
    return;
  }
  int32_t v[4], step[4];
  for (int k = 0; k < 4; ++k) {
    const int shift = 24 - 8 * k;
    // Channels run in 16.16 with a half added, so taking the top bits rounds to nearest.
    v[k] = int32_t((Channel(c0, shift) << 16) | 0x8000);
    // Dividing by n - 1 makes the last entry land on c1: 0 to 255 over 256 entries steps by
    // exactly 65536. It multiplies rather than shifts because the difference can be negative.
    step[k] = ((int32_t(Channel(c1, shift)) - int32_t(Channel(c0, shift))) * 65536) / (n - 1);
  }
  for (int i = 0; i < n; ++i) {
    out[i] = (uint32_t(v[0] >> 16) << 24) | (uint32_t(v[1] >> 16) << 16) | (uint32_t(v[2] >> 16) << 8) |
             uint32_t(v[3] >> 16);
    for (int k = 0; k < 4; ++k) v[k] += step[k];
  }
}

void gx_BuildColorRamp16(uint16_t* out, uint32_t c0, uint32_t c1, int n) {
  if (n <= 0) return;
  int32_t v[3], step[3];
  for (int k = 0; k < 3; ++k) {
    const int shift = 16 - 8 * k;
    v[k] = int32_t((Channel(c0, shift) << 16) | 0x8000);
    step[k] = n > 1 ? ((int32_t(Channel(c1, shift)) - int32_t(Channel(c0, shift))) * 65536) / (n - 1) : 0;
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t r = uint32_t(v[0] >> 16), g = uint32_t(v[1] >> 16), b = uint32_t(v[2] >> 16);
    out[i] = Pack565(r, g, b);
    // The dithered twin adds the error of the plain entry. A red of 103 packs to 12, which reads
    // back as 99; the twin packs 2 * 103 - 99 = 107, giving 13. Alternating the two approaches the
    // real shade. `out` needs room for both halves.
    out[gxGradientShader::kCache16Entries + i] = Pack565(2 * r - E5(r), 2 * g - E6(g), 2 * b - E5(b));
    for (int k = 0; k < 3; ++k) v[k] += step[k];
  }
}

// ------------------------------------------------------------ the base

bool gxGradientShader::AllocateColors(int32_t count) {
  // A gradient needs two colours, and the upper limit is what the 16-bit m_count can hold.
  if (count < 2 || count > 0xffff) return false;
  if (count <= kInlineColors) {
    m_colors = m_inline.colors;
    m_premul = m_inline.premul;
    m_stops = m_inline.stops;
  } else {
    // One block of 16 bytes a colour: 4 for the colour, 4 for its premultiplied form and 8 for its
    // stop. For 100 colours these parts start at bytes 0, 400 and 800. The destructor frees it all
    // through m_colors.
    uint8_t* block = static_cast<uint8_t*>(gx_Alloc(size_t(count) * 16));
    if (!block) return false;
    m_colors = reinterpret_cast<uint32_t*>(block);
    m_premul = m_colors + count;
    m_stops = reinterpret_cast<Stop*>(m_premul + count);
  }
  m_count = uint16_t(count);
  return true;
}

void gxGradientShader::SetTileMode(int mode) {
  static const gxGradientTileProc kProcs[3] = {&gx_GradientTileClamp, &gx_GradientTileRepeat, &gx_GradientTileMirror};
  // An unknown mode becomes clamp, which keeps the index into kProcs in range.
  m_tileMode = uint8_t(mode >= 0 && mode <= 2 ? mode : 0);
  m_tileProc = kProcs[m_tileMode];
}

gxGradientShader::gxGradientShader(const uint32_t colors[], const gxFixed positions[], int32_t count, int tileMode) {
  SetTileMode(tileMode);
  if (!colors || !AllocateColors(count)) return;
  std::memcpy(m_colors, colors, size_t(count) * sizeof(uint32_t));
  // Two colours need no stops, because the cache is then a single ramp from end to end.
  if (count < 3) return;
  m_stops[0] = Stop{0, 0};
  if (!positions) {
    // Four colours give a step of 21845 and a scale of 3 << 8 = 768, the same value that 0x1000000
    // / 21845 gives in the explicit case.
    const gxFixed step = 0x10000 / (count - 1);
    gxFixed position = 0;
    for (int32_t i = 1; i < count; ++i) {
      position += step;
      m_stops[i] = Stop{position, uint32_t(count - 1) << 8};
    }
    return;
  }
  for (int32_t i = 1; i < count; ++i) {
    gxFixed p = positions[i];
    // Positions are held within 0 to 1.0 since they later become cache indexes. The ends are
    // fixed: the first given position is not read, and the last counts as 1.0.
    p = p < 0 ? 0 : p > 0x10000 ? 0x10000 : p;
    if (i == count - 1) p = 0x10000;
    const gxFixed previous = m_stops[i - 1].position;
    // A gap of 0x8000 gives a scale of 512. A stop that does not advance gets 0, which also avoids
    // dividing by zero.
    m_stops[i] = Stop{p, p > previous ? uint32_t(0x1000000 / (p - previous)) : 0};
  }
}

gxGradientShader::gxGradientShader(gxFlattenReader& reader) : gxShader(reader) {
  gxStorableObject* spare = reader.ReadStoredObject();  // written as null; nothing keeps one
  if (spare) spare->Unref();
  const int32_t count = int32_t(reader.ReadU32() & 0xffff);
  // The count is compared with the bytes left before memory is taken, so a short stream cannot
  // cause a large allocation.
  if (reader.Failed() || count < 2 || size_t(count) > reader.Remaining() / 4 || !AllocateColors(count)) {
    m_colors = nullptr;
    return;
  }
  for (int32_t i = 0; i < count; ++i) m_colors[i] = reader.ReadU32();
  SetTileMode(int(reader.ReadU32() & 0xff));
  if (count >= 3) {
    m_stops[0] = Stop{0, 0};
    for (int32_t i = 1; i < count; ++i) {
      // Stops are stored from the second one on, position then scale, and only with three or more
      // colours. Flatten keeps to the same rule.
      gxFixed p = reader.ReadS32();
      const uint32_t scale = reader.ReadU32();
      p = p < 0 ? 0 : p > 0x10000 ? 0x10000 : p;  // the caches index by it
      m_stops[i] = Stop{p, scale};
    }
  }
  m_pointsToUnit.Unflatten(&reader);
}

gxGradientShader::~gxGradientShader() {
  gx_Free(m_storage16);
  gx_Free(m_storage32);
  // The premultiplied colours and stops share the block of m_colors, so one call frees them all.
  // The inline arrays belong to the object and must not be freed.
  if (m_colors && m_colors != m_inline.colors) gx_Free(m_colors);
}

bool gxGradientShader::Flatten(gxFlattenWriter& writer) const {
  if (!gxShader::Flatten(writer) || !writer.WriteStoredObject(m_spare) || !writer.Write32(m_count)) return false;
  for (int32_t i = 0; i < m_count; ++i)
    if (!writer.Write32(m_colors[i])) return false;
  if (!writer.Write32(m_tileMode)) return false;
  if (m_count >= 3)
    for (int32_t i = 1; i < m_count; ++i)
      if (!writer.Write32(uint32_t(m_stops[i].position)) || !writer.Write32(m_stops[i].scale)) return false;
  return m_pointsToUnit.Flatten(&writer);
}

bool gxGradientShader::PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) {
  if (!IsValid() || !PrepareToDrawBase(target, paint, matrix)) return false;
  // Joins the inverse drawing matrix and the gradient's own mapping, so that one matrix takes
  // device pixels to unit space.
  if (!gxMatrix::SetProduct(&m_deviceToUnit, m_pointsToUnit, TotalInverse())) return false;
  const uint8_t type = m_deviceToUnit.GetType();
  m_mapProc = gxMatrix::MapProcs.one[type & 15];
  m_class = 0;
  // Class 0 has no perspective and one step for the whole draw. Class 1 has almost none along x,
  // so a step fixed for each row will do. Class 2 maps every pixel by itself.
  if (type & GX_MATRIX_PERSPECTIVE) m_class = gx_Abs(m_deviceToUnit.Get(gxMatrix::kPersp0)) < 16 ? 1 : 2;

  const uint32_t p = PaintAlpha();
  uint32_t allAlpha = 0xff;
  for (int32_t i = 0; i < m_count; ++i) {
    const uint32_t c = m_colors[i];
    const uint32_t own = c >> 24;
    // The combined value stays 0xff only if every colour has alpha 0xff, so a single translucent
    // stop clears the opaque flags below.
    allAlpha &= own;
    // The paint alpha goes into the colour's alpha first, and the channels are then scaled by the
    // result: alpha 255 under paint alpha 128 gives 128, and a red of 200 becomes 100.
    const uint32_t a = gx_MulDiv255Round(own, p);
    uint32_t r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
    if (a < 255) {
      r = gx_MulDiv255Round(r, a);
      g = gx_MulDiv255Round(g, a);
      b = gx_MulDiv255Round(b, a);
    }
    m_premul[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  // The opaque flag also needs a full paint alpha, while the 16-bit flag looks at the colours
  // alone, as the 16-bit cache is built from colours without the paint alpha.
  m_flags = uint8_t(((allAlpha & p) >= 255 ? uint32_t(kOpaqueAlpha) : 0u) | (allAlpha >= 255 ? uint32_t(kHasSpan16) : 0u));
  // Of what goes into the caches only the paint alpha changes between draws, so a draw with the
  // same alpha keeps them. Clearing the pointers forces a rebuild but leaves the storage in place.
  if (p != m_cacheAlpha) {
    m_cache16 = nullptr;
    m_cache32 = nullptr;
    m_cacheAlpha = p;
  }
  // The cache blocks are taken here, once, so that no span call finds the
  // heap empty: without them nothing is drawn.
  if (!m_storage32) m_storage32 = static_cast<uint32_t*>(gx_Alloc(kCache32Entries * sizeof(uint32_t)));
  if (!m_storage16) m_storage16 = static_cast<uint16_t*>(gx_Alloc(2 * kCache16Entries * sizeof(uint16_t)));
  return m_storage32 && m_storage16;
}

namespace {
// Fills a cache of `entries` from the colours: one ramp for two colours,
// otherwise a ramp between each pair of neighbouring stops (positions to
// indexes by `shift`; an empty segment writes nothing, and the entry on a
// shared boundary is the later segment's).
template <class T>
void FillCache(T* cache, const uint32_t* colors, const gxGradientShader::Stop* stops, int32_t count, int entries,
               int shift, void (*ramp)(T*, uint32_t, uint32_t, int)) {
  if (count == 2) {
    ramp(cache, colors[0], colors[1], entries);
    return;
  }
  int32_t previous = 0;
  for (int32_t i = 1; i < count; ++i) {
    // With stops at 0, 0x8000 and 0x10000 and a shift of 8 the indexes are 0, 128 and 255. The
    // first ramp writes 129 entries and the second 128, starting again at entry 128.
    const int32_t index = StopIndex(stops[i].position, shift);
    if (index > previous) ramp(cache + previous, colors[i - 1], colors[i], index - previous + 1);
    previous = index;
  }
}
}  // namespace

const uint32_t* gxGradientShader::Get32BitCache() {
  if (m_cache32) return m_cache32;
  if (!m_storage32 || !IsValid()) return nullptr;
  // Built on the first span after a change, from the premultiplied colours. The 16-bit cache uses
  // the plain ones, because its pixels have no alpha.
  FillCache(m_storage32, m_premul, m_stops, m_count, kCache32Entries, 8, &gx_BuildColorRamp32);
  m_cache32 = m_storage32;
  return m_cache32;
}

const uint16_t* gxGradientShader::Get16BitCache() {
  if (m_cache16) return m_cache16;
  if (!m_storage16 || !IsValid()) return nullptr;
  FillCache(m_storage16, m_colors, m_stops, m_count, kCache16Entries, 10, &gx_BuildColorRamp16);
  m_cache16 = m_storage16;
  return m_cache16;
}

void gxGradientShader::StepAlongRow(gxFixed y, gxFixed* dx, gxFixed* dy) const {
  if (m_class == 0) {
    *dx = m_deviceToUnit.Get(gxMatrix::kScaleX);
    *dy = m_deviceToUnit.Get(gxMatrix::kSkewY);
  } else if (!m_deviceToUnit.FixedStepX(y, dx, dy)) {
    *dx = *dy = 0;
  }
}

namespace {

// Where span procedures put their pixels. Every procedure works out an
// 8-bit index into the 256-entry cache; the 16-bit cache has 64 entries,
// indexed by the top six bits of it, and a dithered twin 64 entries on,
// taken on every other pixel in a checkerboard from ((x ^ y) & 1).
struct Sink32 {
  uint32_t* out;
  const uint32_t* cache;
  Sink32(uint32_t* o, const uint32_t* c, int, int) : out(o), cache(c) {}
  void Put(int i, uint32_t index) { out[i] = cache[index]; }
  void Fill(uint32_t index, int count) { gx_FillU32(out, cache[index], count); }
};

struct Sink16 {
  uint16_t* out;
  const uint16_t* cache;
  uint32_t toggle;
  // The start depends on x and y together, so neighbouring rows, and spans that begin at different
  // x, keep one checkerboard.
  Sink16(uint16_t* o, const uint16_t* c, int x, int y) : out(o), cache(c), toggle(((x ^ y) & 1) * 64) {}
  void Put(int i, uint32_t index) {
    out[i] = cache[toggle + (index >> 2)];
    toggle ^= 64;
  }
  // The two values interleaved, pairs of them in 32-bit words (the first
  // of a pair in the low half), as the per-pixel path would write them.
  void Fill(uint32_t index, int count) {
    if (count <= 0) return;
    uint16_t* p = out;
    uint16_t a = cache[toggle + (index >> 2)], b = cache[(toggle ^ 64) + (index >> 2)];
    // Writes one pixel first when the address is not a multiple of four, so that the word writes
    // below are aligned. The two values then swap to keep the alternation going.
    if (reinterpret_cast<uintptr_t>(p) & 2) {
      *p++ = a;
      const uint16_t t = a;
      a = b;
      b = t;
      --count;
    }
    const uint32_t pair = uint32_t(a) | (uint32_t(b) << 16);
    uint32_t* words = reinterpret_cast<uint32_t*>(p);
    for (int i = count >> 1; i > 0; --i) *words++ = pair;
    // After whole pairs the next value in turn is `a`, so it takes the odd last pixel.
    if (count & 1) *reinterpret_cast<uint16_t*>(words) = a;
  }
};

inline uint32_t ClampIndex(int32_t k) { return uint32_t(k < 0 ? 0 : k > 255 ? 255 : k); }
// Flips odd periods as gx_GradientTileMirror does but leaves the upper bits in, so callers mask
// after shifting.
inline int32_t MirrorBits(int32_t d) { return d ^ -((d >> 16) & 1); }
inline int32_t ClampHalf(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }
inline uint32_t RadialTableIndex(int32_t hx, int32_t hy) {
  // Held to 16 bits, each square is at most 2^30 and the sum fits in 32 unsigned bits.
  hx = ClampHalf(hx);
  hy = ClampHalf(hy);
  // Halved coordinates put the unit circle at 32768, whose square shifted by 19 is 2048, one past
  // the table. That and anything farther takes the last entry.
  const uint32_t i = (uint32_t(hx * hx) + uint32_t(hy * hy)) >> 19;
  return i > 2047 ? 2047 : i;
}

}  // namespace

template <class Sink>
void gxLinearGradient::Shade(int x, int y, Sink sink, int count) const {
  gxPoint p;
  // Under real perspective the step changes from pixel to pixel, so each one is mapped and tiled
  // on its own. Only x counts, as the gradient runs along the unit x axis.
  if (m_class == 2) {
    for (int i = 0; i < count; ++i, ++x) {
      MapToUnit(ToFixed(x), ToFixed(y), &p);
      sink.Put(i, uint32_t(m_tileProc(p.x)) >> 8);
    }
    return;
  }
  MapToUnit(ToFixed(x), ToFixed(y), &p);
  gxFixed fx = p.x;
  const gxFixed dx = RowStep(y);
  // A step below 16 / 65536 counts as none, and the whole row takes the colour of its first pixel.
  if (gx_Abs(dx) < 16) {
    sink.Fill(uint32_t(m_tileProc(fx)) >> 8, count);
    return;
  }
  switch (m_tileMode) {
    case 0:
      // The upper 8 fraction bits are the cache index: 0x14000 >> 8 = 320 is held at 255.
      for (int i = 0; i < count; ++i, fx = Add(fx, dx)) sink.Put(i, ClampIndex(fx >> 8));
      break;
    case 1:
      // Masking after the shift repeats the ramp, below zero too: -0x4000 >> 8 is -64, and & 255
      // gives 192.
      for (int i = 0; i < count; ++i, fx = Add(fx, dx)) sink.Put(i, uint32_t(fx >> 8) & 255);
      break;
    default:
      for (int i = 0; i < count; ++i, fx = Add(fx, dx)) sink.Put(i, uint32_t(MirrorBits(fx) >> 8) & 255);
      break;
  }
}

template <class Sink>
void gxRadialGradient::Shade(int x, int y, Sink sink, int count) const {
  gxPoint p;
  if (m_class == 2) {
    for (int i = 0; i < count; ++i, ++x) {
      MapToUnit(ToFixed(x), ToFixed(y), &p);
      sink.Put(i, uint32_t(m_tileProc(gx_VectorLength(p.x, p.y))) >> 8);
    }
    return;
  }
  MapToUnit(ToFixed(x), ToFixed(y), &p);
  gxFixed dx, dy;
  StepAlongRow(ToFixed(y), &dx, &dy);
  gxFixed fx = p.x, fy = p.y;
  if (m_tileMode == 0) {  // the root table, from halved coordinates
    // Clamping needs no distance beyond 1.0, so the table is precise enough and no root is taken
    // per pixel. Halving matches the scale RadialTableIndex expects.
    int32_t hx = fx >> 1, hy = fy >> 1;
    const int32_t hdx = dx >> 1, hdy = dy >> 1;
    for (int i = 0; i < count; ++i, hx = Add(hx, hdx), hy = Add(hy, hdy))
      sink.Put(i, gx_RadialSqrtTable[RadialTableIndex(hx, hy)]);
    return;
  }
  const bool mirror = m_tileMode == 2;
  // `d` carries the distance from pixel to pixel as the guess for the next root. It starts at 0,
  // so the first pixel takes the full root.
  for (int i = 0, d = 0; i < count; ++i, fx = Add(fx, dx), fy = Add(fy, dy)) {
    d = DistanceNear(fx, fy, d);
    sink.Put(i, uint32_t((mirror ? MirrorBits(d) : d) >> 8) & 255);
  }
}

template <class Sink>
void gxSweepGradient::Shade(int x, int y, Sink sink, int count) const {
  // Sets the half-pixel bit, so the angle is taken for y + 0.5; x gets the same below.
  // StepAlongRow receives this value too, so its step belongs to the same line.
  const gxFixed cy = ToFixed(y) | 0x8000;
  gxPoint p;
  if (m_class == 2) {
    for (int i = 0; i < count; ++i, ++x) {
      MapToUnit(ToFixed(x) | 0x8000, cy, &p);
      sink.Put(i, gx_SweepAngle(p.y, p.x));
    }
    return;
  }
  MapToUnit(ToFixed(x) | 0x8000, cy, &p);
  gxFixed dx, dy;
  StepAlongRow(cy, &dx, &dy);
  // Both coordinates advance, as the angle depends on each. The result is already within 0 to 255,
  // so no tile mode is applied.
  for (int i = 0; i < count; ++i, p.x = Add(p.x, dx), p.y = Add(p.y, dy)) sink.Put(i, gx_SweepAngle(p.y, p.x));
}

// The span slots of every gradient: the cache, then the kind's procedure;
// an unprepared shader writes transparent pixels.
template <class G>
void gxGradientShader::Span32(const G& g, int x, int y, uint32_t* out, int count) {
  const uint32_t* cache = Get32BitCache();
  // Get32BitCache returns null until PrepareToDraw has taken the storage, so the order of calls is
  // checked here rather than in each Shade.
  if (!cache || !m_mapProc)
    gx_FillU32(out, 0, count);
  else
    g.Shade(x, y, Sink32(out, cache, x, y), count);
}

template <class G>
void gxGradientShader::Span16(const G& g, int x, int y, uint16_t* out, int count) {
  const uint16_t* cache = Get16BitCache();
  if (!cache || !m_mapProc)
    gx_FillU16(out, 0, count);
  else
    g.Shade(x, y, Sink16(out, cache, x, y), count);
}

// ------------------------------------------------------------ linear

gxLinearGradient::gxLinearGradient(const gxPoint points[2], const uint32_t colors[], const gxFixed positions[],
                                   int32_t count, int tileMode)
    : gxGradientShader(colors, positions, count, tileMode) {
  const gxPoint p0 = points[0], p1 = points[1];
  const gxFixed vx = gxFixed(uint32_t(p1.x) - uint32_t(p0.x)), vy = gxFixed(uint32_t(p1.y) - uint32_t(p0.y));
  const int32_t len = gx_VectorLength(vx, vy);
  // Coincident points have length 0; the zero inverse then sends the whole plane to the origin
  // instead of dividing by zero.
  const gxFixed inv = len != 0 ? gx_DivBits(0x10000, len, 16) : 0;
  const gxFixed ux = gx_FixedMul(vx, inv), uy = gx_FixedMul(vy, inv);
  gxMatrix m;
  // Turns the plane about the first point until the axis lies along x, then moves that point to
  // the origin; the scale brings the second to (1, 0). For (10, 0) and (10, 20) the second goes to
  // (30, 0), (20, 0) and finally (1, 0).
  m.SetRotationSinCos(-uy, ux, p0.x, p0.y);
  m.PostTranslate(-p0.x, -p0.y);
  gxMatrix scale;
  scale.SetScale(inv, inv);
  if (!gxMatrix::SetProduct(&m_pointsToUnit, scale, m)) m_pointsToUnit = m;
}

gxFixed gxLinearGradient::RowStep(int y) const {
  if (m_class == 0) return m_deviceToUnit.Get(gxMatrix::kScaleX);
  gxFixed dx = 0;
  // With slight perspective the step depends on the row, so it is asked for at this y. If none can
  // be had, the row is drawn in one colour.
  if (!m_deviceToUnit.FixedStepX(ToFixed(y), &dx, nullptr)) dx = 0;
  return dx;
}

void gxLinearGradient::ComputeSpan(int x, int y, uint32_t* out, int count) { Span32(*this, x, y, out, count); }
void gxLinearGradient::ComputeSpan16(int x, int y, uint16_t* out, int count) { Span16(*this, x, y, out, count); }

// ------------------------------------------------------------ radial

gxRadialGradient::gxRadialGradient(const gxPoint& center, gxFixed radius, const uint32_t colors[],
                                   const gxFixed positions[], int32_t count, int tileMode)
    : gxGradientShader(colors, positions, count, tileMode) {
  // Scaling by the inverse radius puts the circle at distance 1.0: with centre (50, 50) and radius
  // 25 the point (75, 50) becomes (1, 0).
  const gxFixed inv = gx_DivBits(0x10000, radius, 16);
  gxMatrix m;
  if (center.x != 0 || center.y != 0) m.SetTranslate(-center.x, -center.y);
  gxMatrix scale;
  scale.SetScale(inv, inv);
  if (!gxMatrix::SetProduct(&m_pointsToUnit, scale, m)) m_pointsToUnit = m;
}

void gxRadialGradient::ComputeSpan(int x, int y, uint32_t* out, int count) { Span32(*this, x, y, out, count); }
void gxRadialGradient::ComputeSpan16(int x, int y, uint16_t* out, int count) { Span16(*this, x, y, out, count); }

// ------------------------------------------------------------ sweep

gxSweepGradient::gxSweepGradient(gxFixed cx, gxFixed cy, const uint32_t colors[], const gxFixed positions[],
                                 int32_t count)
    : gxGradientShader(colors, positions, count, 0) {
  // Moving the centre to the origin is enough, since an angle does not depend on scale.
  if (cx != 0 || cy != 0) m_pointsToUnit.SetTranslate(-cx, -cy);
}

void gxSweepGradient::ComputeSpan(int x, int y, uint32_t* out, int count) { Span32(*this, x, y, out, count); }
void gxSweepGradient::ComputeSpan16(int x, int y, uint16_t* out, int count) { Span16(*this, x, y, out, count); }

// ------------------------------------------------------------ factories

namespace {
template <class T>
gxStorableObject* ReadGradient(gxFlattenReader& reader) {
  T* shader = new (std::nothrow) T(reader);
  if (!shader) return nullptr;
  // Catches both a refused count and a stream that ran out later, after the colours were already
  // in place.
  if (!shader->IsValid() || reader.Failed()) {
    shader->Unref();
    return nullptr;
  }
  return shader;
}

template <class T>
gxShader* Valid(T* shader) {
  // The allocation may have returned null, which passes through as null; a shader that is not
  // valid gives up its only reference here.
  if (shader && !shader->IsValid()) {
    shader->Unref();
    return nullptr;
  }
  return shader;
}
}  // namespace

gxStorableObject* gxLinearGradient::CreateFromReader(gxFlattenReader& reader) {
  return ReadGradient<gxLinearGradient>(reader);
}
gxStorableObject* gxRadialGradient::CreateFromReader(gxFlattenReader& reader) {
  return ReadGradient<gxRadialGradient>(reader);
}
gxStorableObject* gxSweepGradient::CreateFromReader(gxFlattenReader& reader) {
  return ReadGradient<gxSweepGradient>(reader);
}

gxShader* gx_CreateLinearGradient(const gxPoint points[2], const uint32_t colors[], const gxFixed positions[],
                                  int32_t count, int tileMode) {
  // Tested before construction because the constructor reads both points at once.
  if (!points) return nullptr;
  return Valid(new (std::nothrow) gxLinearGradient(points, colors, positions, count, tileMode));
}

gxShader* gx_CreateRadialGradient(const gxPoint& center, gxFixed radius, const uint32_t colors[],
                                  const gxFixed positions[], int32_t count, int tileMode) {
  return Valid(new (std::nothrow) gxRadialGradient(center, radius, colors, positions, count, tileMode));
}

gxShader* gx_CreateSweepGradient(gxFixed cx, gxFixed cy, const uint32_t colors[], const gxFixed positions[],
                                 int32_t count) {
  return Valid(new (std::nothrow) gxSweepGradient(cx, cy, colors, positions, count));
}
