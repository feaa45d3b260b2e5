// Curve geometry.
#include "graphics/raster/geometry/gxGeometry.h"

#include "graphics/raster/geometry/gxMatrix.h"

// Computes vectors, Bezier curves and unit arcs in 16.16 integers, going to 64 or 128 bits where
// roots and quotients need it. The splits at a turning point set the y derivative to zero, turn
// the ratio into a t strictly inside (0, 1) with gx_UnitQuotient, and cut there by de Casteljau; a
// t of 0 means there is none. Arcs come from the table below, whose even entries lie on the circle
// and whose odd entries are control points: gx_BuildUnitArc copies whole octants, trims the last
// one and rotates the result onto the start vector.
const gxPoint gx_UnitCircleQuads[17] = {
    {65536, 0},       {65536, 27146},   {46341, 46341},   {27146, 65536},   {0, 65536},     {-27146, 65536},
    {-46341, 46341},  {-65536, 27146},  {-65536, 0},      {-65536, -27146}, {-46341, -46341}, {-27146, -65536},
    {0, -65536},      {27146, -65536},  {46341, -46341},  {65536, -27146},  {65536, 0},
};

// Indexed by the squared length in gx_SetVectorLength: k = 32 stands for 4.0, and entry 24 holds
// 8192, which is 0.5.
const uint16_t gx_InvSqrtSeeds[56] = {
    16384, 15447, 14654, 13972, 13377, 12853, 12385, 11965, 11585, 11239, 10923, 10631, 10362, 10112,
    9880, 9663, 9459, 9268, 9088, 8918, 8758, 8605, 8461, 8323, 8192, 8067, 7947, 7833,
    7723, 7618, 7517, 7420, 7327, 7237, 7151, 7067, 6986, 6908, 6833, 6760, 6689, 6620,
    6554, 6489, 6426, 6365, 6306, 6249, 6193, 6138, 6085, 6033, 5983, 5933, 5885, 5838,
};

namespace {

typedef __int128 i128;

// Adds through unsigned, so an overflow wraps instead of being undefined.
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
// The 64-bit sum cannot overflow, and the shift rounds down: -3 and 0 give -2.
inline int32_t Half(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) >> 1); }

// Square root rounded down, settled one binary digit at a time while bit walks down the powers of
// four. Zero shifts bit out completely and returns 0.
unsigned __int128 Sqrt128(unsigned __int128 v) {
  unsigned __int128 root = 0;
  unsigned __int128 bit = (unsigned __int128)1 << 126;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= root + bit) {
      v -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

// Lerp of one axis: a + (b - a) * t.
inline int32_t Lerp(int32_t a, int32_t b, gxFixed t) { return Add32(a, gx_FixedMul(Sub32(b, a), t)); }

// Stride-2 view of the points' x or y values.
inline const gxFixed* Xs(const gxPoint* p) { return &p[0].x; }
inline const gxFixed* Ys(const gxPoint* p) { return &p[0].y; }

// Accepts either direction and includes both ends, so a flat run counts as monotonic.
bool Between(int32_t a, int32_t b, int32_t c) { return (a <= b && b <= c) || (a >= b && b >= c); }

void Copy(gxPoint* dst, const gxPoint* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = src[i];
}

}  // namespace

// ------------------------------------------------------------ vectors

void gx_SortRect(gxRect* r) {
  if (r->left > r->right) {
    gxFixed t = r->left;
    r->left = r->right;
    r->right = t;
  }
  if (r->top > r->bottom) {
    gxFixed t = r->top;
    r->top = r->bottom;
    r->bottom = t;
  }
}

void gx_PointsBounds(gxRect* out, const gxPoint points[], int n) {
  // Without points, points[0] must not be read; the result is the zero rectangle.
  if (n < 1) {
    *out = gxRect{0, 0, 0, 0};
    return;
  }
  gxRect r = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < n; ++i) {
    if (points[i].x < r.left) r.left = points[i].x;
    if (points[i].x > r.right) r.right = points[i].x;
    if (points[i].y < r.top) r.top = points[i].y;
    if (points[i].y > r.bottom) r.bottom = points[i].y;
  }
  *out = r;
}

void gx_ScaleVector(const gxPoint& v, gxFixed s, gxPoint* out) {
  *out = gxPoint{gx_FixedMul(v.x, s), gx_FixedMul(v.y, s)};
}

// Returns false and leaves out unwritten for the zero vector. Axis-aligned vectors skip the root
// and come out exact.
bool gx_SetVectorLength(gxPoint* out, gxFixed dx, gxFixed dy, gxFixed length) {
  if (dx == 0 && dy == 0) return false;
  const int32_t negLength = int32_t(0u - uint32_t(length));
  if (dx == 0) {
    *out = gxPoint{0, dy > 0 ? length : negLength};
    return true;
  }
  if (dy == 0) {
    *out = gxPoint{dx > 0 ? length : negLength, 0};
    return true;
  }
  uint32_t mx = gx_Magnitude(dx), my = gx_Magnitude(dy);
  const int z = gx_CountLeadingZeros(mx | my);
  // Shifts both components alike until the larger has its top bit at bit 14. Then s lies in [2^28,
  // 2^31), which keeps the seed index within 0 to 55.
  if (z < 17) {
    mx >>= 17 - z;
    my >>= 17 - z;
  } else {
    mx <<= z - 17;
    my <<= z - 17;
  }
  const int64_t s = int64_t(mx) * mx + int64_t(my) * my;
  int64_t r = gx_InvSqrtSeeds[(s >> 25) - 8];
  // Two Newton steps of r * (3 - s * r * r) / 2 in 2.14, where 49152 is 3.0. For (3.0, 4.0) the
  // seed 13377 becomes 13098, then 13107, close to 0.8, and the unit vector is (39321, 52428).
  for (int step = 0; step < 2; ++step) r = ((49152 - (((r * (s >> 14)) >> 14) * r >> 14)) * (r >> 1)) >> 14;
  int32_t ux = int32_t((r * mx) >> 12);
  int32_t uy = int32_t((r * my) >> 12);
  if (length != GX_FIXED_ONE) {
    ux = gx_FixedMul(ux, length);
    uy = gx_FixedMul(uy, length);
  }
  *out = gxPoint{dx < 0 ? -ux : ux, dy < 0 ? -uy : uy};
  return true;
}

// ------------------------------------------------------------- roots

gxFixed gx_UnitQuotient(int64_t n, int64_t m) {
  // With n made non-negative, a negative m is caught by n >= m below. A ratio under 1/65536
  // truncates to 0 and so also counts as none.
  if (n < 0) {
    n = -n;
    m = -m;
  }
  if (m == 0 || n == 0 || n >= m) return 0;
  return gxFixed((i128(n) << 16) / m);
}

int gx_QuadRootsInUnit(int64_t a, int64_t b, int64_t c, gxFixed roots[2]) {
  if (a == 0) {
    gxFixed r = gx_UnitQuotient(-c, b);
    if (!r) return 0;
    roots[0] = r;
    return 1;
  }
  const i128 d = i128(b) * b - 4 * i128(a) * c;
  if (d < 0) return 0;
  const i128 root = i128(Sqrt128((unsigned __int128)d));
  // The root takes the sign of b, so the two cannot cancel; the solutions are then -q/a and c/-q.
  // For 16, -16, 3: d = 64, q = -12, giving 49152 (0.75) and 16384 (0.25), which are swapped
  // below.
  const i128 q = b < 0 ? (i128(b) - root) / 2 : (i128(b) + root) / 2;
  int count = 0;
  gxFixed r = gx_UnitQuotient(int64_t(-q), a);
  if (r) roots[count++] = r;
  r = gx_UnitQuotient(c, int64_t(-q));
  if (r) roots[count++] = r;
  if (count == 2) {
    if (roots[0] > roots[1]) {
      gxFixed t = roots[0];
      roots[0] = roots[1];
      roots[1] = t;
    } else if (roots[0] == roots[1]) {
      // A double root counts once, or a caller would cut the curve twice at the same t.
      count = 1;
    }
  }
  return count;
}

// -------------------------------------------------------- quadratics

gxFixed gx_QuadValueAt(const gxFixed* v, gxFixed t) {
  const int32_t a = v[0], b = v[2], c = v[4];
  const int32_t A = Add32(Sub32(a, 2 * b), c);
  const int32_t B = 2 * Sub32(b, a);
  return Add32(gx_FixedMul(Add32(gx_FixedMul(A, t), B), t), a);
}

// Either output may be null. The tangent is the full derivative, unlike the cubic one, which is a
// third of it.
void gx_EvalQuad(const gxPoint src[3], gxFixed t, gxPoint* point, gxPoint* tangent) {
  if (point) *point = gxPoint{gx_QuadValueAt(Xs(src), t), gx_QuadValueAt(Ys(src), t)};
  if (tangent) {
    auto axis = [t](const gxFixed* v) {
      const int32_t A = Add32(Sub32(v[0], 2 * v[2]), v[4]);
      return 2 * Add32(gx_FixedMul(A, t), Sub32(v[2], v[0]));
    };
    *tangent = gxPoint{axis(Xs(src)), axis(Ys(src))};
  }
}

// dst[2] is the curve point that both halves share. The source is copied first, so dst may start
// at src.
void gx_SplitQuadAt(const gxPoint src[3], gxPoint dst[5], gxFixed t) {
  const gxPoint a = src[0], b = src[1], c = src[2];
  const gxPoint ab = {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)};
  const gxPoint bc = {Lerp(b.x, c.x, t), Lerp(b.y, c.y, t)};
  dst[0] = a;
  dst[1] = ab;
  dst[2] = gxPoint{Lerp(ab.x, bc.x, t), Lerp(ab.y, bc.y, t)};
  dst[3] = bc;
  dst[4] = c;
}

void gx_SplitQuadInHalf(const gxPoint src[3], gxPoint dst[5]) {
  const gxPoint a = src[0], b = src[1], c = src[2];
  const gxPoint ab = {Half(a.x, b.x), Half(a.y, b.y)};
  const gxPoint bc = {Half(b.x, c.x), Half(b.y, c.y)};
  dst[0] = a;
  dst[1] = ab;
  dst[2] = gxPoint{Half(ab.x, bc.x), Half(ab.y, bc.y)};
  dst[3] = bc;
  dst[4] = c;
}

// Returns the number of splits: 0 leaves three points in dst, 1 leaves five.
int gx_SplitQuadAtYTurn(const gxPoint src[3], gxPoint dst[5]) {
  const int32_t y0 = src[0].y, y1 = src[1].y, y2 = src[2].y;
  if (Between(y0, y1, y2)) {
    Copy(dst, src, 3);
    return 0;
  }
  // The derivative of y vanishes here. For y values 0, 100, 0 the ratio is -100 / -200, so t =
  // 32768.
  const gxFixed t = gx_UnitQuotient(int64_t(y0) - y1, int64_t(y0) - 2 * int64_t(y1) + y2);
  if (t) {
    gx_SplitQuadAt(src, dst, t);
    // The tangent is level at the turn. Rounding in the split could leave the control points
    // slightly beyond it, and the halves would no longer be monotonic.
    dst[1].y = dst[2].y;
    dst[3].y = dst[2].y;
    return 1;
  }
  Copy(dst, src, 3);
  const int64_t d01 = int64_t(y0) - y1, d12 = int64_t(y1) - y2;
  // The turn is too near an end for a 16.16 t. Moving the middle y to the nearer end makes the
  // curve monotonic without a split.
  dst[1].y = (d01 < 0 ? -d01 : d01) < (d12 < 0 ? -d12 : d12) ? y0 : y2;
  return 0;
}

// Returns the number of quadratics, 1 or 2, not of splits. The bend is sharpest where the first
// derivative is perpendicular to the second. For (0,0), (1,1), (2,0): ab = (1,1), A = (0,-2), so t
// = 2/4.
int gx_SplitQuadAtSharpestBend(const gxPoint src[3], gxPoint dst[5]) {
  const int64_t abx = int64_t(src[1].x) - src[0].x, aby = int64_t(src[1].y) - src[0].y;
  const int64_t Ax = int64_t(src[0].x) - 2 * int64_t(src[1].x) + src[2].x;
  const int64_t Ay = int64_t(src[0].y) - 2 * int64_t(src[1].y) + src[2].y;
  const i128 numer = -(i128(abx) * Ax + i128(aby) * Ay);
  const i128 denom = i128(Ax) * Ax + i128(Ay) * Ay;
  if (denom != 0 && numer > 0 && numer < denom) {
    // Both fit in 64 bits for 16.16 points whose differences fit in 32.
    gxFixed t = numer <= INT64_MAX && denom <= INT64_MAX
                    ? gxInt64::DivideToFixed(gxInt64::From(int64_t(numer)), gxInt64::From(int64_t(denom)))
                    : gxFixed((numer << 16) / denom);
    // The quotient can still come out as 0, where a split would leave an empty piece.
    if (t > 0 && t < GX_FIXED_ONE) {
      gx_SplitQuadAt(src, dst, t);
      return 2;
    }
  }
  Copy(dst, src, 3);
  return 1;
}

// ------------------------------------------------------------- cubics

namespace {

struct CubicTerms {
  int32_t A, B2, C;  // d + 3(b - c) - a;  a - 2b + c;  b - a
};

// B2 and C lack their factor 3, so value, tangent and bend can share them: the curve is A*t^3 +
// 3*B2*t^2 + 3*C*t + a.
CubicTerms Terms(const gxFixed* v) {
  const int32_t a = v[0], b = v[2], c = v[4], d = v[6];
  return CubicTerms{Sub32(Add32(d, 3 * Sub32(b, c)), a), Add32(Sub32(a, 2 * b), c), Sub32(b, a)};
}

}  // namespace

gxFixed gx_CubicValueAt(const gxFixed* v, gxFixed t) {
  if (t == 0) return v[0];
  const CubicTerms k = Terms(v);
  int32_t r = Add32(gx_FixedMul(k.A, t), 3 * k.B2);
  r = Add32(gx_FixedMul(r, t), 3 * k.C);
  return Add32(gx_FixedMul(r, t), v[0]);
}

// Gives a third of the derivative: right in direction, but not in length.
gxFixed gx_CubicTangentAt(const gxFixed* v, gxFixed t) {
  const CubicTerms k = Terms(v);
  return Add32(gx_FixedMul(Add32(gx_FixedMul(k.A, t), 2 * k.B2), t), k.C);
}

// Each output may be null. The bend is a sixth of the second derivative.
void gx_EvalCubic(const gxPoint src[4], gxFixed t, gxPoint* point, gxPoint* tangent, gxPoint* bend) {
  if (point) *point = gxPoint{gx_CubicValueAt(Xs(src), t), gx_CubicValueAt(Ys(src), t)};
  if (tangent) *tangent = gxPoint{gx_CubicTangentAt(Xs(src), t), gx_CubicTangentAt(Ys(src), t)};
  if (bend) {
    const CubicTerms kx = Terms(Xs(src)), ky = Terms(Ys(src));
    *bend = gxPoint{Add32(gx_FixedMul(kx.A, t), kx.B2), Add32(gx_FixedMul(ky.A, t), ky.B2)};
  }
}

void gx_SplitCubicAt(const gxPoint src[4], gxPoint dst[7], gxFixed t) {
  const gxPoint a = src[0], b = src[1], c = src[2], d = src[3];
  const gxPoint ab = {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)};
  const gxPoint bc = {Lerp(b.x, c.x, t), Lerp(b.y, c.y, t)};
  const gxPoint cd = {Lerp(c.x, d.x, t), Lerp(c.y, d.y, t)};
  const gxPoint abc = {Lerp(ab.x, bc.x, t), Lerp(ab.y, bc.y, t)};
  const gxPoint bcd = {Lerp(bc.x, cd.x, t), Lerp(bc.y, cd.y, t)};
  dst[0] = a;
  dst[1] = ab;
  dst[2] = abc;
  dst[3] = gxPoint{Lerp(abc.x, bcd.x, t), Lerp(abc.y, bcd.y, t)};
  dst[4] = bcd;
  dst[5] = cd;
  dst[6] = d;
}

// Cuts from the left, with piece holding what remains. Neighbouring cubics share an end point,
// hence the step of 3 in dst.
void gx_SplitCubicAtTValues(const gxPoint src[4], gxPoint dst[], const gxFixed tValues[], int n) {
  if (n <= 0) {
    Copy(dst, src, 4);
    return;
  }
  gxPoint piece[4];
  Copy(piece, src, 4);
  gxFixed t = tValues[0];
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      // The remaining piece starts at the previous t, so the next one is rescaled to it: 0.25 then
      // 0.75 gives 0.5 / 0.75, or 43690.
      gxFixed next = gx_UnitQuotient(int64_t(tValues[i]) - tValues[i - 1], int64_t(GX_FIXED_ONE) - tValues[i - 1]);
      if (next) t = next;
    }
    gx_SplitCubicAt(piece, dst + 3 * i, t);
    Copy(piece, dst + 3 * i + 3, 4);
  }
}

void gx_SplitCubicInHalf(const gxPoint src[4], gxPoint dst[7]) {
  const gxPoint a = src[0], b = src[1], c = src[2], d = src[3];
  const gxPoint ab = {Half(a.x, b.x), Half(a.y, b.y)};
  const gxPoint bc = {Half(b.x, c.x), Half(b.y, c.y)};
  const gxPoint cd = {Half(c.x, d.x), Half(c.y, d.y)};
  const gxPoint abc = {Half(ab.x, bc.x), Half(ab.y, bc.y)};
  const gxPoint bcd = {Half(bc.x, cd.x), Half(bc.y, cd.y)};
  dst[0] = a;
  dst[1] = ab;
  dst[2] = abc;
  dst[3] = gxPoint{Half(abc.x, bcd.x), Half(abc.y, bcd.y)};
  dst[4] = bcd;
  dst[5] = cd;
  dst[6] = d;
}

int gx_SplitCubicAtYTurns(const gxPoint src[4], gxPoint dst[10]) {
  const int32_t y0 = src[0].y, y1 = src[1].y, y2 = src[2].y, y3 = src[3].y;
  const bool monotonic = (y0 <= y1 && y1 <= y2 && y2 <= y3) || (y0 >= y1 && y1 >= y2 && y2 >= y3);
  gxFixed roots[2];
  int count = 0;
  if (!monotonic) {
    // In 64 bits: control points far apart overflow 3 (y1 - y2).
    const int64_t A = int64_t(y3) + 3 * (int64_t(y1) - y2) - y0;
    // A, B and y1 - y0 are the coefficients of a third of the y derivative. For y values 0, 1, 1,
    // 0, A is 0 and B is -2, so the linear case finds t = 0.5.
    const int64_t B = 2 * (int64_t(y0) - 2 * int64_t(y1) + y2);
    count = gx_QuadRootsInUnit(A, B, int64_t(y1) - y0, roots);
  }
  if (count == 0) {
    Copy(dst, src, 4);
    return 0;
  }
  gx_SplitCubicAtTValues(src, dst, roots, count);
  for (int k = 1; k <= count; ++k) {
    // Levels the control points on both sides of each turn, as for quadratics.
    dst[3 * k - 1].y = dst[3 * k].y;
    dst[3 * k + 1].y = dst[3 * k].y;
  }
  return count;
}

// -------------------------------------------------------------- arcs

namespace {

// Appends the part of octant `o` up to the stop vector (dot, cross):
// 0 or 2 points.
int ArcOctantPart(int o, gxFixed dot, gxFixed cross, gxPoint* out) {
  const gxPoint* q = &gx_UnitCircleQuads[2 * o];
  // The stop is sought along the axis of its smaller component: that
  // coordinate changes fastest inside the octant, while the larger one
  // flattens toward the octant's axis-aligned end (where its value would
  // be reached only at t = 1, and the arc would stop short).
  const bool alongX = gx_Magnitude(dot) < gx_Magnitude(cross);
  const gxFixed* v = alongX ? Xs(q) : Ys(q);
  const gxFixed stop = alongX ? dot : cross;
  gxFixed roots[2];
  const int32_t A = Add32(Sub32(v[0], 2 * v[2]), v[4]);
  const int32_t B = 2 * Sub32(v[2], v[0]);
  // Finds the t at which the octant reaches the stop coordinate. In octant 0 a stop at 22.5
  // degrees has y = 25080 and t near 0.498. The stop itself is written instead of split[2], so the
  // arc ends exactly there.
  if (gx_QuadRootsInUnit(A, B, Sub32(v[0], stop), roots) > 0) {
    gxPoint split[5];
    gx_SplitQuadAt(q, split, roots[0]);
    out[0] = split[1];
    out[1] = gxPoint{dot, cross};
    return 2;
  }
  // No root inside: the stop may still lie past the control point (at the
  // octant's end).
  const int64_t travel = int64_t(v[4]) - v[0];
  const int64_t beyond = int64_t(stop) - v[2];
  // A stop beyond the control point in the direction of travel takes the whole octant; one at the
  // octant's start adds nothing.
  if (beyond != 0 && (travel > 0) == (beyond > 0)) {
    out[0] = q[1];
    out[1] = gxPoint{dot, cross};
    return 2;
  }
  return 0;
}

}  // namespace

int gx_BuildUnitArc(const gxPoint& start, const gxPoint& stop, int direction, const gxMatrix* matrix,
                    gxPoint out[17]) {
  // For unit vectors these are the cosine and sine of the turn from start to stop.
  const gxFixed dot = gx_PointDot(start, stop);
  gxFixed cross = gx_PointCross(start, stop);
  int count;
  // Almost no turn gives a single point. The sign of cross matters, because a tiny turn the other
  // way is nearly a full circle.
  if (gx_Magnitude(cross) <= 16 && dot > 0 && (direction == GX_ARC_CLOCKWISE ? cross >= 0 : cross <= 0)) {
    out[0] = gxPoint{GX_FIXED_ONE, 0};
    count = 1;
  } else {
    // The table runs one way only, so the other direction is built mirrored and flipped back by
    // the matrix.
    if (direction == GX_ARC_COUNTER_CLOCKWISE) cross = int32_t(0u - uint32_t(cross));
    int o;
    if (cross == 0) {
      o = 4;
    } else if (dot == 0) {
      o = cross > 0 ? 2 : 6;
    } else {
      const bool steep = gx_Magnitude(dot) < gx_Magnitude(cross);
      if (dot > 0 && cross > 0)
        o = steep ? 1 : 0;
      else if (dot < 0 && cross > 0)
        o = steep ? 2 : 3;
      else if (dot < 0 && cross < 0)
        o = steep ? 5 : 4;
      else
        o = steep ? 6 : 7;
    }
    // Octant o starts at entry 2 * o. From (1,0) to (0,1) clockwise, o is 2 and five points
    // result; counter-clockwise, o is 6 and there are thirteen.
    count = 2 * o + 1;
    Copy(out, gx_UnitCircleQuads, count);
    count += ArcOctantPart(o, dot, cross, out + count);
  }
  gxMatrix rotate;
  const int32_t mirror = direction == GX_ARC_COUNTER_CLOCKWISE ? -1 : 1;
  // The first column is start, so (1,0) lands on it; the second is its perpendicular, negated for
  // a mirrored arc.
  const int32_t entries[gxMatrix::kEntries] = {
      start.x, int32_t(0u - uint32_t(start.y * mirror)), 0, start.y, start.x * mirror, 0, 0, 0, GX_FRACT_ONE};
  rotate.SetAll(entries);
  rotate.MapPoints(out, out, count);
  if (matrix) matrix->MapPoints(out, out, count);
  return count;
}
