// The matrix: type computation, setters, exact 64-bit concatenation and
// inversion, point and rectangle mapping through the procedure table, and
// the perspective span iterator.
#include "graphics/raster/geometry/gxMatrix.h"

#include <cstring>

#include "graphics/raster/geometry/gxFlatten.h"

namespace {

// Holds a 3x3 matrix whose bottom row is 2.30 and whose other entries are 16.16, and maps points
// through procedures chosen by kind of matrix. Setters write entries and either state the type or
// mark it stale; GetType then computes it on demand, so code that writes m_ directly must also
// update m_type. Products and inverses are worked out in wide integers in a local matrix and
// stored only on success, so the output may be an operand. The perspective iterator maps exactly
// once per run of up to 16 points and interpolates between.
typedef __int128 i128;

constexpr int32_t kOne = GX_FIXED_ONE;
constexpr int32_t kFractOne = GX_FRACT_ONE;

// Wraps on overflow through unsigned arithmetic; the mapping code relies on this instead of
// checking ranges.
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline bool Fits32(i128 v) { return v >= INT32_MIN && v <= INT32_MAX; }
inline bool Fits64(i128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

// (sum + 0.5) >> 16 of an exact sum of two 16.16 products.
inline int32_t RoundedSum(int32_t a, int32_t b, int32_t c, int32_t d) {
  // The products are added as unsigned, so the sum may wrap, and the cast back to signed makes the
  // shift keep the sign.
  uint64_t sum = uint64_t(int64_t(a) * b) + uint64_t(int64_t(c) * d) + 0x8000;
  return int32_t(uint32_t(uint64_t(int64_t(sum) >> 16)));
}

// ------------------------------------------------------ map procedures

void MapIdentity(const gxMatrix&, gxPoint* dst, const gxPoint* src, int n) {
  // memmove, because dst and src may overlap.
  if (dst != src && n > 0) std::memmove(dst, src, size_t(n) * sizeof(gxPoint));
}

void MapTranslate(const gxMatrix& m, gxPoint* dst, const gxPoint* src, int n) {
  const int32_t tx = m.Get(gxMatrix::kTransX), ty = m.Get(gxMatrix::kTransY);
  for (int i = 0; i < n; ++i) {
    dst[i].x = Add32(src[i].x, tx);
    dst[i].y = Add32(src[i].y, ty);
  }
}

void MapScale(const gxMatrix& m, gxPoint* dst, const gxPoint* src, int n) {
  const int32_t sx = m.Get(gxMatrix::kScaleX), sy = m.Get(gxMatrix::kScaleY);
  for (int i = 0; i < n; ++i) {
    dst[i].x = gx_FixedMul(src[i].x, sx);
    dst[i].y = gx_FixedMul(src[i].y, sy);
  }
}

void MapScaleTranslate(const gxMatrix& m, gxPoint* dst, const gxPoint* src, int n) {
  const int32_t sx = m.Get(gxMatrix::kScaleX), sy = m.Get(gxMatrix::kScaleY);
  const int32_t tx = m.Get(gxMatrix::kTransX), ty = m.Get(gxMatrix::kTransY);
  for (int i = 0; i < n; ++i) {
    dst[i].x = Add32(gx_FixedMul(src[i].x, sx), tx);
    dst[i].y = Add32(gx_FixedMul(src[i].y, sy), ty);
  }
}

// Lists of points truncate each product.
template <bool kTranslate>
void MapAffine(const gxMatrix& m, gxPoint* dst, const gxPoint* src, int n) {
  const int32_t sx = m.Get(gxMatrix::kScaleX), kx = m.Get(gxMatrix::kSkewX);
  const int32_t ky = m.Get(gxMatrix::kSkewY), sy = m.Get(gxMatrix::kScaleY);
  const int32_t tx = kTranslate ? m.Get(gxMatrix::kTransX) : 0;
  const int32_t ty = kTranslate ? m.Get(gxMatrix::kTransY) : 0;
  for (int i = 0; i < n; ++i) {
    // Both coordinates are read before either is written, so dst may be src; each result needs
    // both.
    const int32_t x = src[i].x, y = src[i].y;
    int32_t nx = Add32(gx_FixedMul(x, sx), gx_FixedMul(y, kx));
    int32_t ny = Add32(gx_FixedMul(x, ky), gx_FixedMul(y, sy));
    if (kTranslate) {
      nx = Add32(nx, tx);
      ny = Add32(ny, ty);
    }
    dst[i].x = nx;
    dst[i].y = ny;
  }
}

void MapPerspective(const gxMatrix& m, gxPoint* dst, const gxPoint* src, int n) {
  for (int i = 0; i < n; ++i) {
    gxPoint p = src[i];
    gxMatrix::MapXYPerspective(m, p.x, p.y, &dst[i]);
  }
}

void MapXYIdentity(const gxMatrix&, gxFixed x, gxFixed y, gxPoint* out) { *out = gxPoint{x, y}; }

void MapXYTranslate(const gxMatrix& m, gxFixed x, gxFixed y, gxPoint* out) {
  *out = gxPoint{Add32(x, m.Get(gxMatrix::kTransX)), Add32(y, m.Get(gxMatrix::kTransY))};
}

void MapXYScale(const gxMatrix& m, gxFixed x, gxFixed y, gxPoint* out) {
  *out = gxPoint{gx_FixedMul(x, m.Get(gxMatrix::kScaleX)), gx_FixedMul(y, m.Get(gxMatrix::kScaleY))};
}

void MapXYScaleTranslate(const gxMatrix& m, gxFixed x, gxFixed y, gxPoint* out) {
  *out = gxPoint{Add32(gx_FixedMul(x, m.Get(gxMatrix::kScaleX)), m.Get(gxMatrix::kTransX)),
                 Add32(gx_FixedMul(y, m.Get(gxMatrix::kScaleY)), m.Get(gxMatrix::kTransY))};
}

// One point rounds the exact sum once.
template <bool kTranslate>
void MapXYAffine(const gxMatrix& m, gxFixed x, gxFixed y, gxPoint* out) {
  // Unlike the list version, this keeps the low bits until the end. With x = y = 1 and both
  // factors 32768, the sum is 65536 and rounds to 1, whereas two truncated products give 0.
  int32_t nx = RoundedSum(x, m.Get(gxMatrix::kScaleX), y, m.Get(gxMatrix::kSkewX));
  int32_t ny = RoundedSum(x, m.Get(gxMatrix::kSkewY), y, m.Get(gxMatrix::kScaleY));
  if (kTranslate) {
    nx = Add32(nx, m.Get(gxMatrix::kTransX));
    ny = Add32(ny, m.Get(gxMatrix::kTransY));
  }
  *out = gxPoint{nx, ny};
}

// One entry of a product: r0*c0 + r1*c1 + (r2*c2 >> 14), rounded >> 16.
bool RowColumn(int32_t r0, int32_t c0, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t* out) {
  // The third product carries 14 more fractional bits than the other two, since one more of its
  // factors is 2.30. Shifting them off first lines up the sum, and the final shift by 16 leaves
  // 16.16 in the upper rows and 2.30 in the bottom row.
  i128 p = i128(r0) * c0 + i128(r1) * c1 + ((i128(r2) * c2 + 0x2000) >> 14);
  p = (p + 0x8000) >> 16;
  if (!Fits32(p)) return false;
  *out = int32_t(p);
  return true;
}

// Affine product sum (a*b + c*d + 0.5) >> 16, failing outside 32 bits.
bool ProductSum(int32_t a, int32_t b, int32_t c, int32_t d, int32_t* out) {
  i128 p = (i128(a) * b + i128(c) * d + 0x8000) >> 16;
  if (!Fits32(p)) return false;
  *out = int32_t(p);
  return true;
}

// (|e| + |d|/2) / |d| with the sign of e xor d.
int32_t RoundedDivide(int32_t e, int32_t d) {
  // Rounds halves away from zero by working on magnitudes: -5 / 2 becomes (5 + 1) / 2 = 3, then
  // -3. The divisor must not be 0; PostIntDivide checks that.
  uint64_t me = gx_Magnitude(e), md = gx_Magnitude(d);
  uint32_t q = uint32_t((me + md / 2) / md);
  return (e ^ d) < 0 ? int32_t(0u - q) : int32_t(q);
}

// A quotient by a basis length: 0 for a zero numerator.
inline int32_t BasisQuotient(int32_t n, int32_t d) { return n == 0 ? 0 : gx_DivBits(n, d, 16); }

// The 2.30 perspective term of a four-point basis (see SetPointMapping).
bool PerspectiveTerm(int64_t a0, int64_t b0, int64_t a1, int64_t b1, int64_t a2, int64_t b2, int32_t* out) {
  int64_t t, u, num, den;
  // Divides by the larger of a1 and b1, which avoids a zero divisor unless both are 0. Either
  // branch yields (a0*b1 - b0*a1) / (a2*b1 - b2*a1) - 1. That is 0 for a parallelogram, so such a
  // basis has no perspective; parallel edges a1, b1 and a2, b2 leave no denominator and fail.
  if ((a1 < 0 ? -a1 : a1) >= (b1 < 0 ? -b1 : b1)) {
    if (a1 == 0) return false;
    t = a2 * b1 / a1;
    u = (a0 - a2) * b1 / a1;
    if (t == b2) return false;
    num = u - b0 + b2;
    den = t - b2;
  } else {
    t = b2 * a1 / b1;
    u = (b0 - b2) * a1 / b1;
    if (a2 == t) return false;
    num = a0 - u - a2;
    den = a2 - t;
  }
  // gx_DivBits takes 32-bit operands, so wider terms are refused instead of being cut.
  if (num < INT32_MIN || num > INT32_MAX || den < INT32_MIN || den > INT32_MAX) return false;
  *out = num == 0 ? 0 : gx_DivBits(int32_t(num), int32_t(den), 30);
  return true;
}

// Builds the matrix that sends the origin to p[0] and (0, len) to p[1]. With three points (h, 0)
// goes to p[2]; with four it goes to p[3], and (h, len) to p[2]. SetPointMapping passes the same h
// and len for both point sets, so they cancel in the product.
bool PointBasis(const gxPoint* p, int count, int32_t h, int32_t len, gxMatrix* out) {
  int32_t e[gxMatrix::kEntries] = {0, 0, p[0].x, 0, 0, p[0].y, 0, 0, kFractOne};
  if (count == 2) {
    // Two points leave the other axis open; it is set to the edge turned by a right angle, with
    // equal length, so the final mapping only rotates, scales evenly and moves. h is not used
    // here.
    e[gxMatrix::kScaleX] = BasisQuotient(Sub32(p[1].y, p[0].y), len);
    e[gxMatrix::kSkewX] = BasisQuotient(Sub32(p[1].x, p[0].x), len);
    e[gxMatrix::kSkewY] = BasisQuotient(Sub32(p[0].x, p[1].x), len);
    e[gxMatrix::kScaleY] = BasisQuotient(Sub32(p[1].y, p[0].y), len);
  } else if (count == 3) {
    e[gxMatrix::kScaleX] = BasisQuotient(Sub32(p[2].x, p[0].x), h);
    e[gxMatrix::kSkewY] = BasisQuotient(Sub32(p[2].y, p[0].y), h);
    e[gxMatrix::kSkewX] = BasisQuotient(Sub32(p[1].x, p[0].x), len);
    e[gxMatrix::kScaleY] = BasisQuotient(Sub32(p[1].y, p[0].y), len);
  } else {
    // The points run around the quadrilateral, so p[2] is opposite p[0]. The vectors go from the
    // other three points to p[2], in 64 bits because coordinate differences can exceed 32.
    int64_t a0 = int64_t(p[2].x) - p[0].x, b0 = int64_t(p[2].y) - p[0].y;
    int64_t a1 = int64_t(p[2].x) - p[3].x, b1 = int64_t(p[2].y) - p[3].y;
    int64_t a2 = int64_t(p[2].x) - p[1].x, b2 = int64_t(p[2].y) - p[1].y;
    int32_t qx = 0, qy = 0;
    if (!PerspectiveTerm(a0, b0, a1, b1, a2, b2, &qx)) return false;
    if (!PerspectiveTerm(a0, b0, a2, b2, a1, b1, &qy)) return false;
    // Adding qy * p[3] makes up for the later division by w: at (h, 0), w is 1 + qy, and the
    // quotient is p[3] again.
    e[gxMatrix::kScaleX] = BasisQuotient(Add32(Sub32(p[3].x, p[0].x), gx_FractMul(qy, p[3].x)), h);
    e[gxMatrix::kSkewY] = BasisQuotient(Add32(Sub32(p[3].y, p[0].y), gx_FractMul(qy, p[3].y)), h);
    e[gxMatrix::kPersp0] = BasisQuotient(qy, h);
    e[gxMatrix::kSkewX] = BasisQuotient(Add32(Sub32(p[1].x, p[0].x), gx_FractMul(qx, p[1].x)), len);
    e[gxMatrix::kScaleY] = BasisQuotient(Add32(Sub32(p[1].y, p[0].y), gx_FractMul(qx, p[1].y)), len);
    e[gxMatrix::kPersp1] = BasisQuotient(qx, len);
  }
  out->SetAll(e);
  return true;
}

}  // namespace

// In each row entry 1 translates, 2 scales and 3 does both; 4 to 7 are affine and 8 to 15
// perspective. Affine procedures read the scale entries anyway, so 6 and 7 repeat 4 and 5. Both
// rows must keep the same order.
const gxMatrix::MapProcTable gxMatrix::MapProcs = {
    {MapIdentity, MapTranslate, MapScale, MapScaleTranslate, MapAffine<false>, MapAffine<true>, MapAffine<false>,
     MapAffine<true>, MapPerspective, MapPerspective, MapPerspective, MapPerspective, MapPerspective,
     MapPerspective, MapPerspective, MapPerspective},
    {MapXYIdentity, MapXYTranslate, MapXYScale, MapXYScaleTranslate, MapXYAffine<false>, MapXYAffine<true>,
     MapXYAffine<false>, MapXYAffine<true>, gxMatrix::MapXYPerspective, gxMatrix::MapXYPerspective,
     gxMatrix::MapXYPerspective, gxMatrix::MapXYPerspective, gxMatrix::MapXYPerspective,
     gxMatrix::MapXYPerspective, gxMatrix::MapXYPerspective, gxMatrix::MapXYPerspective},
};

// -------------------------------------------------------------- type

void gxMatrix::SetAll(const int32_t entries[kEntries]) {
  std::memcpy(m_, entries, sizeof m_);
  m_type = GX_MATRIX_STALE;
}

// Derives the type from the entries alone. Perspective matrices return early and so never get the
// rectangle bit.
uint8_t gxMatrix::ComputeType() const {
  uint8_t type = 0;
  if (m_[kPersp0] != 0 || m_[kPersp1] != 0 || m_[kPersp2] != kFractOne) type |= GX_MATRIX_PERSPECTIVE;
  if (m_[kTransX] != 0 || m_[kTransY] != 0) type |= GX_MATRIX_TRANSLATE;
  if (m_[kSkewX] != 0 || m_[kSkewY] != 0) type |= GX_MATRIX_AFFINE;
  if (m_[kScaleX] != kOne || m_[kScaleY] != kOne) type |= GX_MATRIX_SCALE;
  if (type & GX_MATRIX_PERSPECTIVE) return type;
  bool noSkew = m_[kSkewX] == 0 && m_[kSkewY] == 0;
  bool noScale = m_[kScaleX] == 0 && m_[kScaleY] == 0;
  // Rectangles stay rectangles under a pure scale with no zero factor, or when only the skews are
  // set, as in a quarter turn with scales 0, 0 and skews -1, 1.
  if ((noSkew && m_[kScaleX] != 0 && m_[kScaleY] != 0) || (noScale && m_[kSkewX] != 0 && m_[kSkewY] != 0))
    type |= GX_MATRIX_RECT_STAYS_RECT;
  return type;
}

uint8_t gxMatrix::GetType() const {
  // Even a const call can write m_type here, once after each change that left it stale.
  if (m_type & GX_MATRIX_STALE) m_type = ComputeType();
  return m_type;
}

// Compares entries only; whether the cached type is stale makes no difference.
bool gxMatrix::operator==(const gxMatrix& o) const { return std::memcmp(m_, o.m_, sizeof m_) == 0; }

// ------------------------------------------------------------ setters

void gxMatrix::Reset() {
  static const int32_t kIdentity[kEntries] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kFractOne};
  std::memcpy(m_, kIdentity, sizeof m_);
  m_type = GX_MATRIX_RECT_STAYS_RECT;
}

void gxMatrix::SetTranslate(gxFixed dx, gxFixed dy) {
  Reset();
  m_[kTransX] = dx;
  m_[kTransY] = dy;
  m_type = (dx || dy) ? (GX_MATRIX_RECT_STAYS_RECT | GX_MATRIX_TRANSLATE) : GX_MATRIX_RECT_STAYS_RECT;
}

void gxMatrix::SetScale(gxFixed sx, gxFixed sy) {
  Reset();
  m_[kScaleX] = sx;
  m_[kScaleY] = sy;
  // The factors may be 1.0 or 0, which changes the type, so it is worked out later from the
  // entries.
  m_type = GX_MATRIX_STALE;
}

// Translates before the matrix is applied, so the offset passes through the linear part: with a
// scale of 2, dx = 3 moves the result by 6. Only the perspective case can fail.
bool gxMatrix::PreTranslate(gxFixed dx, gxFixed dy) {
  if (HasPerspective()) {
    gxMatrix t;
    t.SetTranslate(dx, dy);
    return SetProduct(this, *this, t);
  }
  if (dx == 0 && dy == 0) return true;
  m_[kTransX] = Add32(m_[kTransX], Add32(gx_FixedMul(m_[kScaleX], dx), gx_FixedMul(m_[kSkewX], dy)));
  m_[kTransY] = Add32(m_[kTransY], Add32(gx_FixedMul(m_[kSkewY], dx), gx_FixedMul(m_[kScaleY], dy)));
  m_type = GX_MATRIX_STALE;
  return true;
}

// Translates after the matrix is applied, so without perspective the offset is simply added. With
// perspective it has to be weighted by the bottom row, which the full product does.
bool gxMatrix::PostTranslate(gxFixed dx, gxFixed dy) {
  if (HasPerspective()) {
    gxMatrix t;
    t.SetTranslate(dx, dy);
    return SetProduct(this, t, *this);
  }
  if (dx == 0 && dy == 0) return true;
  m_[kTransX] = Add32(m_[kTransX], dx);
  m_[kTransY] = Add32(m_[kTransY], dy);
  m_type = GX_MATRIX_STALE;
  return true;
}

bool gxMatrix::PostScale(gxFixed sx, gxFixed sy) {
  gxMatrix s;
  // Only the diagonal is written; the rest of s must already be the identity from its constructor.
  s.m_[kScaleX] = sx;
  s.m_[kScaleY] = sy;
  s.m_type = GX_MATRIX_SCALE | GX_MATRIX_RECT_STAYS_RECT;
  return SetProduct(this, s, *this);
}

// Applied after the matrix, this adds a third of the resulting y to x.
bool gxMatrix::PostSkewThird() {
  gxMatrix k;
  k.Set(kSkewX, GX_FIXED_ONE_THIRD);
  return SetProduct(this, k, *this);
}

bool gxMatrix::PostIntDivide(int32_t dx, int32_t dy) {
  // A zero divisor returns false before any entry is changed.
  if (dx == 0 || dy == 0) return false;
  // Dividing the two upper rows scales the mapped x and y, even under perspective, because w comes
  // from the bottom row alone. A scale of 65536 divided by 3 becomes 21845.
  m_[kScaleX] = RoundedDivide(m_[kScaleX], dx);
  m_[kSkewX] = RoundedDivide(m_[kSkewX], dx);
  m_[kTransX] = RoundedDivide(m_[kTransX], dx);
  m_[kSkewY] = RoundedDivide(m_[kSkewY], dy);
  m_[kScaleY] = RoundedDivide(m_[kScaleY], dy);
  m_[kTransY] = RoundedDivide(m_[kTransY], dy);
  m_type = GX_MATRIX_STALE;
  return true;
}

// Takes degrees, maps (1, 0) to (cosine, sine), and returns the sine.
gxFixed gxMatrix::SetRotate(gxFixed degrees) {
  gxFixed c = 0;
  gxFixed s = gx_FixedSinCos(gx_FractMul(degrees, GX_FRACT_DEGREES_TO_RADIANS), &c);
  Reset();
  m_[kScaleX] = c;
  m_[kSkewX] = int32_t(0u - uint32_t(s));
  m_[kSkewY] = s;
  m_[kScaleY] = c;
  m_type = GX_MATRIX_STALE;
  return s;
}

void gxMatrix::SetRotationSinCos(gxFixed s, gxFixed c, gxFixed px, gxFixed py) {
  const int32_t oneMinusC = Sub32(kOne, c);
  const int32_t minusS = int32_t(0u - uint32_t(s));
  m_[kScaleX] = c;
  m_[kSkewX] = minusS;
  // The translation is the pivot minus its rotated image, which keeps the pivot in place. For a
  // quarter turn (s = 1, c = 0) about (10, 0) it is (10, -10), and (10, 0) maps to itself.
  m_[kTransX] = Add32(gx_FixedMul(oneMinusC, px), gx_FixedMul(s, py));
  m_[kSkewY] = s;
  m_[kScaleY] = c;
  m_[kTransY] = Add32(gx_FixedMul(minusS, px), gx_FixedMul(oneMinusC, py));
  m_[kPersp0] = 0;
  m_[kPersp1] = 0;
  m_[kPersp2] = kFractOne;
  m_type = GX_MATRIX_STALE;
}

bool gxMatrix::SetRectMapping(const gxRect& src, const gxRect& dst) {
  auto empty = [](const gxRect& r) { return !(r.left < r.right && r.top < r.bottom); };
  // An empty source has no width to divide by, so the matrix becomes the identity and the call
  // fails.
  if (empty(src)) {
    Reset();
    return false;
  }
  std::memset(m_, 0, sizeof m_);
  m_[kPersp2] = kFractOne;
  // An empty destination counts as success: the scales stay 0 and every point maps to the origin.
  if (empty(dst)) {
    m_type = GX_MATRIX_SCALE | GX_MATRIX_RECT_STAYS_RECT;
    return true;
  }
  const int32_t sx = gx_DivBits(Sub32(dst.right, dst.left), Sub32(src.right, src.left), 16);
  const int32_t sy = gx_DivBits(Sub32(dst.bottom, dst.top), Sub32(src.bottom, src.top), 16);
  m_[kScaleX] = sx;
  m_[kScaleY] = sy;
  // The source edge is scaled before it is subtracted. Mapping 10..20 to 0..40 gives a scale of 4
  // and a translation of -40, so 15 lands on 20.
  m_[kTransX] = Sub32(dst.left, gx_FixedMul(src.left, sx));
  m_[kTransY] = Sub32(dst.top, gx_FixedMul(src.top, sy));
  m_type = GX_MATRIX_TRANSLATE | GX_MATRIX_SCALE | GX_MATRIX_RECT_STAYS_RECT;
  return true;
}

// Maps through a common frame: the inverse of the source basis, followed by the destination basis.
// From two points on, the matrix is assigned only at the end, so a failure leaves it as it was.
bool gxMatrix::SetPointMapping(const gxPoint src[], const gxPoint dst[], int count) {
  if (count < 0 || count > 4) return false;
  if (count == 0) {
    Reset();
    return true;
  }
  if (count == 1) {
    SetTranslate(Sub32(dst[0].x, src[0].x), Sub32(dst[0].y, src[0].y));
    return true;
  }
  const int32_t dx = Sub32(src[1].x, src[0].x), dy = Sub32(src[1].y, src[0].y);
  const int32_t len = gx_VectorLength(dx, dy);
  // Source points less than 16/65536 apart are too close to give a direction.
  if (len == 0 || gx_Abs(len) < 16) return false;
  int32_t h = 0;
  if (count >= 3) {
    // Cross product over edge length gives h, the distance of src[2] from the line through the
    // first two points. For (0,0), (0,2), (3,5) it is 6 / 2 = 3. A tiny h means the three are
    // nearly in line and is refused below.
    int64_t cross = int64_t(dx) * (int64_t(src[0].y) - src[2].y) + int64_t(dy) * (int64_t(src[2].x) - src[0].x);
    gxInt64 q = gxInt64::From(cross);
    gxInt64::Divide(&q, len, 1);
    int64_t hv = q.Value();
    if (hv < INT32_MIN || hv > INT32_MAX) return false;
    h = int32_t(hv);
    if (gx_Abs(h) < 16) return false;
  }
  gxMatrix srcBasis, dstBasis, inverse, result;
  if (!PointBasis(src, count, h, len, &srcBasis) || !PointBasis(dst, count, h, len, &dstBasis)) return false;
  if (!srcBasis.Invert(&inverse)) return false;
  if (!SetProduct(&result, dstBasis, inverse)) return false;
  *this = result;
  return true;
}

// ------------------------------------------------------- concatenation

bool gxMatrix::SetProduct(gxMatrix* out, const gxMatrix& a, const gxMatrix& b) {
  const uint8_t ta = a.GetType(), tb = b.GetType();
  gxMatrix r;
  // The low four type bits are clear only for the identity, so the other operand is the product
  // without rounding.
  if ((ta & 15) == 0) {
    r = b;
  } else if ((tb & 15) == 0) {
    r = a;
  } else if ((ta | tb) & GX_MATRIX_PERSPECTIVE) {
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        if (!RowColumn(a.m_[3 * row], b.m_[col], a.m_[3 * row + 1], b.m_[3 + col], a.m_[3 * row + 2],
                       b.m_[6 + col], &r.m_[3 * row + col]))
          return false;
      }
    }
    // Halves every entry when the last one exceeds 1.0. Mapping divides by w, so a common factor
    // changes no mapped point apart from rounding.
    if (gx_Magnitude(r.m_[kPersp2]) > uint32_t(kFractOne)) {
      for (int32_t& e : r.m_) e >>= 1;
    }
  } else {
    const int32_t* x = a.m_;
    const int32_t* y = b.m_;
    int32_t tx = 0, ty = 0;
    if (!ProductSum(x[kScaleX], y[kScaleX], x[kSkewX], y[kSkewY], &r.m_[kScaleX]) ||
        !ProductSum(x[kScaleX], y[kSkewX], x[kSkewX], y[kScaleY], &r.m_[kSkewX]) ||
        !ProductSum(x[kScaleX], y[kTransX], x[kSkewX], y[kTransY], &tx) ||
        !ProductSum(x[kSkewY], y[kScaleX], x[kScaleY], y[kSkewY], &r.m_[kSkewY]) ||
        !ProductSum(x[kSkewY], y[kSkewX], x[kScaleY], y[kScaleY], &r.m_[kScaleY]) ||
        !ProductSum(x[kSkewY], y[kTransX], x[kScaleY], y[kTransY], &ty))
      return false;
    // The translation of a is added after rounding, in 64 bits, so the sum can be range-checked
    // instead of wrapping.
    int64_t sumX = int64_t(tx) + x[kTransX];
    int64_t sumY = int64_t(ty) + x[kTransY];
    if (sumX < INT32_MIN || sumX > INT32_MAX || sumY < INT32_MIN || sumY > INT32_MAX) return false;
    r.m_[kTransX] = int32_t(sumX);
    r.m_[kTransY] = int32_t(sumY);
    r.m_[kPersp0] = 0;
    r.m_[kPersp1] = 0;
    r.m_[kPersp2] = kFractOne;
  }
  r.m_type = GX_MATRIX_STALE;
  *out = r;
  return true;
}

// Multiplies the cofactors by the reciprocal of the determinant. out may be this matrix, since it
// is written last.
bool gxMatrix::Invert(gxMatrix* out) const {
  const uint8_t type = GetType();
  const int32_t* m = m_;
  const bool perspective = (type & GX_MATRIX_PERSPECTIVE) != 0;
  i128 det;
  if (!perspective) {
    det = i128(m[kScaleX]) * m[kScaleY] - i128(m[kSkewX]) * m[kSkewY];
  } else {
    auto P = [](int32_t a, int32_t b, int32_t c, int32_t d) -> i128 {
      // Brings a 16.16 by 2.30 product back to 16.16, so that this determinant has 32 fractional
      // bits like the affine one.
      return (i128(a) * b + i128(c) * d + 0x20000000) >> 30;
    };
    const int32_t mty = int32_t(0u - uint32_t(m[kTransY]));
    const int32_t mky = int32_t(0u - uint32_t(m[kSkewY]));
    const int32_t msy = int32_t(0u - uint32_t(m[kScaleY]));
    det = i128(m[kScaleX]) * P(m[kScaleY], m[kPersp2], mty, m[kPersp1]) +
          i128(m[kSkewX]) * P(m[kTransY], m[kPersp0], mky, m[kPersp2]) +
          i128(m[kTransX]) * P(m[kSkewY], m[kPersp1], msy, m[kPersp0]);
  }
  if (!Fits64(det)) return false;
  const int64_t d = int64_t(det);
  const uint64_t magnitude = d < 0 ? 0ull - uint64_t(d) : uint64_t(d);
  if (magnitude == 0) return false;
  const int s = gx_CountLeadingZeros64(magnitude);
  // Moves the determinant's top bit to bit 62, so its upper word keeps 31 significant bits however
  // small it is. The shift by 61 - s below restores the scale. For a scale of 2 on both axes the
  // determinant is 2^34, s is 29 and inv is 2^30, so 131072 * 2^30 >> 32 gives 32768, or 0.5.
  const uint64_t normal = s >= 1 ? uint64_t(d) << (s - 1) : uint64_t(d >> 1);
  const int32_t dn = int32_t(uint32_t(normal >> 32));
  if (dn == 0) return false;
  const int32_t inv = gx_DivBits(GX_FRACT_ONE, dn, 30);
  // With a null out the call only tests the determinant; the range checks below are not run.
  if (!out) return true;
  if (61 - s < 0) return false;  // the inverse would overflow

  gxMatrix r;
  const int shift = 61 - s;
  if (perspective) {
    // Transposed cofactors. Products with a bottom-row entry use the 2.30 multiplication in the
    // upper rows, so those stay 16.16. The last cofactor is also 16.16, unlike a stored kPersp2.
    int32_t cof[kEntries] = {
        Sub32(gx_FractMul(m[kScaleY], m[kPersp2]), gx_FractMul(m[kTransY], m[kPersp1])),
        Sub32(gx_FractMul(m[kTransX], m[kPersp1]), gx_FractMul(m[kSkewX], m[kPersp2])),
        Sub32(gx_FixedMul(m[kSkewX], m[kTransY]), gx_FixedMul(m[kScaleY], m[kTransX])),
        Sub32(gx_FractMul(m[kTransY], m[kPersp0]), gx_FractMul(m[kSkewY], m[kPersp2])),
        Sub32(gx_FractMul(m[kScaleX], m[kPersp2]), gx_FractMul(m[kTransX], m[kPersp0])),
        Sub32(gx_FixedMul(m[kSkewY], m[kTransX]), gx_FixedMul(m[kTransY], m[kScaleX])),
        Sub32(gx_FixedMul(m[kPersp1], m[kSkewY]), gx_FixedMul(m[kPersp0], m[kScaleY])),
        Sub32(gx_FixedMul(m[kPersp0], m[kSkewX]), gx_FixedMul(m[kPersp1], m[kScaleX])),
        Sub32(gx_FixedMul(m[kScaleY], m[kScaleX]), gx_FixedMul(m[kSkewY], m[kSkewX])),
    };
    for (int i = 0; i < kEntries; ++i) r.m_[i] = gx_MulShift(cof[i], inv, shift);
    if (gx_Magnitude(r.m_[kPersp2]) > uint32_t(kOne)) {
      // 2^46 over a 16.16 value is its reciprocal in 2.30. For 4.0 (262144) k is 2^28, or 0.25,
      // and the last entry becomes 1.0. Without this the shift to 2.30 below could overflow.
      gxInt64 k = gxInt64::From(int64_t(1) << 46);
      gxInt64::Divide(&k, r.m_[kPersp2], 1);
      const int32_t k32 = int32_t(k.Value());
      for (int32_t& e : r.m_) e = gx_FractMul(e, k32);
    }
    r.m_[kPersp2] = int32_t(uint32_t(r.m_[kPersp2]) << 14);
  } else {
    const int mz = gx_CountLeadingZeros(gx_Magnitude(m[kScaleY]) | gx_Magnitude(m[kSkewY]) |
                                        gx_Magnitude(m[kScaleX]) | gx_Magnitude(m[kSkewX]));
    // Compares bit lengths before multiplying: beyond 31 the largest linear entry of the inverse
    // would not fit in 32 bits.
    if (s - mz > 31) return false;
    const i128 x = i128(m[kSkewX]) * m[kTransY] - i128(m[kScaleY]) * m[kTransX];
    const i128 y = i128(m[kSkewY]) * m[kTransX] - i128(m[kScaleX]) * m[kTransY];
    if (!Fits64(x) || !Fits64(y)) return false;
    const gxInt64 X = gxInt64::From(int64_t(x)), Y = gxInt64::From(int64_t(y));
    // The translation terms are 64 bits wide. Shifting by 33 - n leaves at most 31 bits for
    // gx_MulShift, and n in the final shift makes up for it.
    const int n = gx_CountLeadingZeros(gx_Magnitude(X.hi) | gx_Magnitude(Y.hi));
    if (s - n > 14) return false;
    r.m_[kScaleX] = gx_MulShift(m[kScaleY], inv, shift);
    r.m_[kSkewX] = gx_MulShift(int32_t(0u - uint32_t(m[kSkewX])), inv, shift);
    r.m_[kSkewY] = gx_MulShift(int32_t(0u - uint32_t(m[kSkewY])), inv, shift);
    r.m_[kScaleY] = gx_MulShift(m[kScaleX], inv, shift);
    r.m_[kTransX] = gx_MulShift(gxInt64::ShiftRight(X, 33 - n), inv, n - s + 44);
    r.m_[kTransY] = gx_MulShift(gxInt64::ShiftRight(Y, 33 - n), inv, n - s + 44);
    r.m_[kPersp0] = 0;
    r.m_[kPersp1] = 0;
    r.m_[kPersp2] = kFractOne;
  }
  r.m_type = GX_MATRIX_STALE;
  *out = r;
  return true;
}

// ------------------------------------------------------------ mapping

void gxMatrix::MapXYPerspective(const gxMatrix& m, gxFixed x, gxFixed y, gxPoint* out) {
  const int32_t* e = m.m_;
  int32_t nx = Add32(Add32(gx_FixedMul(x, e[kScaleX]), gx_FixedMul(y, e[kSkewX])), e[kTransX]);
  int32_t ny = Add32(Add32(gx_FixedMul(x, e[kSkewY]), gx_FixedMul(y, e[kScaleY])), e[kTransY]);
  // Both products and the shifted last entry are 16.16, so w is too.
  int32_t w = Add32(Add32(gx_FractMul(x, e[kPersp0]), gx_FractMul(y, e[kPersp1])), e[kPersp2] >> 14);
  // A point with w = 0 has no finite image; it is sent to the origin instead of being divided.
  if (w == 0) {
    *out = gxPoint{0, 0};
    return;
  }
  const gxFixed r = gx_FixedInvert(w);
  *out = gxPoint{gx_FixedMul(nx, r), gx_FixedMul(ny, r)};
}

// Maps differences, not positions, so the translation must not count. Under perspective it cannot
// just be cleared, and the image of the origin is subtracted instead.
void gxMatrix::MapVectors(gxPoint dst[], const gxPoint src[], int n) const {
  if (!HasPerspective()) {
    gxMatrix linear = *this;
    linear.m_[kTransX] = 0;
    linear.m_[kTransY] = 0;
    linear.m_type = GX_MATRIX_STALE;
    linear.MapPoints(dst, src, n);
    return;
  }
  gxPoint origin;
  MapXYPerspective(*this, 0, 0, &origin);
  for (int i = 0; i < n; ++i) {
    gxPoint p;
    MapXYPerspective(*this, src[i].x, src[i].y, &p);
    dst[i] = gxPoint{Sub32(p.x, origin.x), Sub32(p.y, origin.y)};
  }
}

// Returns true when the image is itself a rectangle, false when dst only bounds it.
bool gxMatrix::MapRect(gxRect* dst, const gxRect& src) const {
  if (RectStaysRect()) {
    gxPoint corners[2] = {{src.left, src.top}, {src.right, src.bottom}};
    MapPoints(corners, corners, 2);
    // Negative scales and quarter turns swap the corners' order, so the edges are sorted again.
    dst->left = corners[0].x < corners[1].x ? corners[0].x : corners[1].x;
    dst->right = corners[0].x < corners[1].x ? corners[1].x : corners[0].x;
    dst->top = corners[0].y < corners[1].y ? corners[0].y : corners[1].y;
    dst->bottom = corners[0].y < corners[1].y ? corners[1].y : corners[0].y;
    return true;
  }
  gxPoint corners[4] = {{src.left, src.top}, {src.right, src.top}, {src.right, src.bottom}, {src.left, src.bottom}};
  MapPoints(corners, corners, 4);
  gxRect r = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const gxPoint& p : corners) {
    if (p.x < r.left) r.left = p.x;
    if (p.x > r.right) r.right = p.x;
    if (p.y < r.top) r.top = p.y;
    if (p.y > r.bottom) r.bottom = p.y;
  }
  *dst = r;
  return false;
}

// Takes the geometric mean of the lengths of the two mapped axes: a radius of 1 under scales 2 and
// 8 becomes 4. The product has 32 fractional bits, so its root is 16.16 again.
gxFixed gxMatrix::MapRadius(gxFixed r) const {
  gxPoint v[2] = {{r, 0}, {0, r}};
  MapVectors(v, v, 2);
  const int32_t a = gx_VectorLength(v[0].x, v[0].y);
  const int32_t b = gx_VectorLength(v[1].x, v[1].y);
  return int32_t(gxInt64::Sqrt(gxInt64::From(int64_t(uint64_t(uint32_t(a)) * uint32_t(b)))));
}

// Tells whether source coordinates advance evenly along a row. They do when kPersp0 is nearly 0,
// because w then depends on y alone. With both outputs null it only answers the question.
bool gxMatrix::FixedStepX(gxFixed y, gxFixed* dx, gxFixed* dy) const {
  if (gx_Abs(m_[kPersp0]) >= 16) return false;
  if (!dx && !dy) return true;
  gxFixed sx = m_[kScaleX], ky = m_[kSkewY];
  if (gx_Abs(m_[kPersp1]) < 16 && gx_Abs(Sub32(m_[kPersp2], kFractOne)) < 16) {
    if (dx) *dx = sx;
    if (dy) *dy = ky;
    return true;
  }
  // w is constant along the row, so one division serves all of it: a scale of 1.0 with w = 2.0
  // gives steps of 0.5. Zero entries skip the division.
  const int32_t w = Add32(gx_FractMul(y, m_[kPersp1]), m_[kPersp2] >> 14);
  if (dx) *dx = sx == 0 ? 0 : gx_DivBits(sx, w, 16);
  if (dy) *dy = ky == 0 ? 0 : gx_DivBits(ky, w, 16);
  return true;
}

// --------------------------------------------------------- flattening

bool gxMatrix::Flatten(gxFlattenWriter* writer) const {
  uint8_t* p = static_cast<uint8_t*>(writer->Reserve(kFlattenedBytes));
  if (!p) return false;
  for (int i = 0; i < kEntries; ++i) gx_StoreLE32(p + 4 * i, uint32_t(m_[i]));
  // GetType resolves a stale type first, so the byte describes the entries just written.
  p[36] = GetType();
  p[37] = p[38] = p[39] = 0;
  return true;
}

// Reads ten words, matching what Flatten writes; the last must be consumed so that the reader
// stands at the next object. Failure is left for the caller to ask the reader about.
void gxMatrix::Unflatten(gxFlattenReader* reader) {
  for (int i = 0; i < kEntries; ++i) m_[i] = int32_t(reader->ReadU32());
  reader->ReadU32();  // the type byte and its filler: recomputed on first use
  m_type = GX_MATRIX_STALE;
}

// --------------------------------------------------- perspective spans

gxPerspectiveIter::gxPerspectiveIter(const gxMatrix& m, gxFixed x, gxFixed y, int count)
    : m_matrix(m), m_x(x), m_y(y), m_count(count) {
  gxPoint p;
  // Maps the first point now, since Next needs both ends of a run.
  gxMatrix::MapXYPerspective(m, x, y, &p);
  m_fx = p.x;
  m_fy = p.y;
}

// Fills m_points with the next run and returns its length, 0 at the end. A count of 40 yields 16,
// 16, 8 and then 0.
int gxPerspectiveIter::Next() {
  if (m_count <= 0) return 0;
  const int n = m_count < 16 ? m_count : 16;
  m_x = Add32(m_x, int32_t(uint32_t(n) << 16));
  gxPoint next;
  gxMatrix::MapXYPerspective(m_matrix, m_x, m_y, &next);
  const int64_t ddx = int64_t(next.x) - m_fx, ddy = int64_t(next.y) - m_fy;
  // Full runs shift, which rounds down; a shorter last run divides, which rounds toward zero.
  const int32_t stepX = int32_t(n < 16 ? ddx / n : ddx >> 4);
  const int32_t stepY = int32_t(n < 16 ? ddy / n : ddy >> 4);
  int32_t px = m_fx, py = m_fy;
  for (int i = 0; i < n; ++i) {
    m_points[i] = gxPoint{px, py};
    px = Add32(px, stepX);
    py = Add32(py, stepY);
  }
  // The next run starts from the exactly mapped point, not from the stepped px and py, so step
  // rounding does not build up along the span.
  m_fx = next.x;
  m_fy = next.y;
  m_count -= n;
  return n;
}
