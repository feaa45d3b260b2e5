// The stroker: offset curves on both sides of each contour, joins at the
// corners, caps at open ends, cusp circles. UI thread.
#include "graphics/raster/geometry/gxStroke.h"

#include <utility>

#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/geometry/gxMatrix.h"

namespace {

constexpr gxFixed kRoundCapK = GX_FIXED_CUBIC_CIRCLE;  // 0.5523
constexpr gxFixed kCos36 = 52895;                       // quadratic pieces split above ~36 degrees
constexpr gxFixed kDoubleBack = -65470;                 // the curve turns back on itself
constexpr gxFixed kInvSqrt2 = 46341;

inline gxFixed Add(gxFixed a, gxFixed b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline gxFixed Sub(gxFixed a, gxFixed b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline gxPoint operator+(const gxPoint& a, const gxPoint& b) { return gxPoint{Add(a.x, b.x), Add(a.y, b.y)}; }
inline gxPoint operator-(const gxPoint& a, const gxPoint& b) { return gxPoint{Sub(a.x, b.x), Sub(a.y, b.y)}; }
inline gxPoint operator-(const gxPoint& a) { return gxPoint{Sub(0, a.x), Sub(0, a.y)}; }
inline gxPoint Scale(const gxPoint& v, gxFixed s) { return gxPoint{gx_FixedMul(v.x, s), gx_FixedMul(v.y, s)}; }

// Both components below 16/65536.
inline bool Tiny(const gxPoint& d) { return gx_Magnitude(d.x) < 16 && gx_Magnitude(d.y) < 16; }

// The unit normal (uy, -ux) of a direction; false for a zero vector.
bool UnitNormal(const gxPoint& d, gxPoint* out) {
  gxPoint u;
  if (!gx_SetVectorLength(&u, d.x, d.y, GX_FIXED_ONE)) return false;
  *out = gxPoint{u.y, Sub(0, u.x)};
  return true;
}

// sqrt((1 + d) / 2) for a dot product d of unit vectors.
gxFixed HalfAngleCos(gxFixed dot) { return gx_SqrtBits(Add(GX_FIXED_ONE, dot) >> 1, 23); }

void MoveOrSetLast(gxPath* path, const gxPoint& p) {
  if (!path->SetLastPoint(p.x, p.y)) path->MoveTo(p.x, p.y);
}

class gxStroker {
 public:
  gxStroker(const gxStrokeParams& params, gxPath* outer) : m_outer(outer) {
    m_radius = params.width >> 1;
    int join = params.join < 3 ? params.join : 0;
    if (join == 0) {
      if (params.miterLimit > GX_FIXED_ONE) m_invMiterLimit = gx_DivBits(GX_FIXED_ONE, params.miterLimit, 16);
      else join = 2;
    }
    m_join = gx_StrokeJoinProcs[join];
    m_cap = gx_StrokeCapProcs[params.cap < 3 ? params.cap : 0];
  }

  gxFixed Radius() const { return m_radius; }
  gxPath& Extra() { return m_extra; }

  void MoveTo(const gxPoint& p) {
    if (m_segments > 0) FinishContour(false, false);
    m_segments = 0;
    m_firstPoint = m_prevPoint = p;
  }

  void LineTo(const gxPoint& p) {
    if (m_segments < 0 || Tiny(p - m_prevPoint)) return;
    gxPoint normal, unit;
    PreJoin(p, &normal, &unit, true);
    m_outer->LineTo(Add(p.x, normal.x), Add(p.y, normal.y));
    m_inner.LineTo(Sub(p.x, normal.x), Sub(p.y, normal.y));
    Advance(p, normal, unit);
  }

  void QuadTo(const gxPoint& p1, const gxPoint& p2) {
    if (m_segments < 0) return;
    const gxPoint p0 = m_prevPoint;
    const bool tiny01 = Tiny(p1 - p0), tiny12 = Tiny(p2 - p1);
    if (tiny01 && tiny12) return;
    if (tiny01 || tiny12) {
      LineTo(p2);
      return;
    }
    gxPoint normal, unit;
    PreJoin(p1, &normal, &unit, false);
    const gxPoint src[3] = {p0, p1, p2};
    gxPoint pieces[5];
    gxPoint endNormal = normal, endUnit = unit;
    if (gx_SplitQuadAtSharpestBend(src, pieces) == 1) {
      StrokeQuadPiece(pieces, normal, unit, &endNormal, &endUnit, 5);
    } else {
      UnitNormal(p2 - p1, &endUnit);
      if (gx_PointDot(unit, endUnit) > kDoubleBack) {
        gxPoint midNormal, midUnit;
        StrokeQuadPiece(pieces, normal, unit, &midNormal, &midUnit, 5);
        StrokeQuadPiece(pieces + 2, midNormal, midUnit, &endNormal, &endUnit, 5);
      } else {  // a cusp at the split point
        const gxPoint m = pieces[2];
        const gxPoint ne = Scale(endUnit, m_radius);
        LineOuter(m + normal);
        LineOuter(m + ne);
        LineOuter(p2 + ne);
        LineInner(m - normal);
        LineInner(m - ne);
        LineInner(p2 - ne);
        if (m_radius > 0) m_extra.AddCircle(m.x, m.y, m_radius);
        endNormal = ne;
      }
    }
    Advance(p2, endNormal, endUnit);
  }

  void CubicTo(const gxPoint& p1, const gxPoint& p2, const gxPoint& p3) {
    if (m_segments < 0) return;
    const gxPoint p0 = m_prevPoint;
    const bool t01 = Tiny(p1 - p0), t12 = Tiny(p2 - p1), t23 = Tiny(p3 - p2);
    if (int(t01) + int(t12) + int(t23) >= 2) {
      LineTo(p3);
      return;
    }
    gxPoint normal, unit;
    PreJoin(t01 ? p2 : p1, &normal, &unit, false);
    const gxPoint src[4] = {p0, p1, p2, p3};
    gxPoint endNormal = normal, endUnit = unit;
    StrokeCubicPiece(src, normal, unit, &endNormal, &endUnit, 4);
    Advance(p3, endNormal, endUnit);
  }

  void FinishContour(bool closed, bool currIsLine) {
    if (m_segments > 0) {
      if (closed) {
        m_join(m_outer, &m_inner, m_prevUnit, m_prevPoint, m_firstUnit, m_radius, m_invMiterLimit, m_prevIsLine,
               currIsLine);
        m_outer->Close();
        gxPoint last;
        m_inner.GetLastPoint(&last);
        m_outer->MoveTo(last.x, last.y);
        m_outer->AppendReversedContour(m_inner);
        m_outer->Close();
      } else {
        gxPoint stop;
        m_inner.GetLastPoint(&stop);
        m_cap(m_outer, m_prevPoint, m_prevNormal, stop, currIsLine ? &m_inner : nullptr);
        m_outer->AppendReversedContour(m_inner);
        // The start cap extends the end of the reversed inner side only when
        // that side is a line: the first segment's kind decides.
        m_cap(m_outer, m_firstPoint, -m_firstNormal, m_firstOuter, m_firstIsLine ? &m_inner : nullptr);
        m_outer->Close();
      }
    }
    m_inner.Reset();
    m_segments = -1;
  }

 private:
  void LineOuter(const gxPoint& p) { m_outer->LineTo(p.x, p.y); }
  void LineInner(const gxPoint& p) { m_inner.LineTo(p.x, p.y); }

  void Advance(const gxPoint& p, const gxPoint& normal, const gxPoint& unit) {
    m_prevPoint = p;
    m_prevNormal = normal;
    m_prevUnit = unit;
    ++m_segments;
  }

  void PreJoin(const gxPoint& p, gxPoint* normal, gxPoint* unit, bool isLine) {
    *normal = m_prevNormal;
    *unit = m_prevUnit;
    if (UnitNormal(p - m_prevPoint, unit)) *normal = Scale(*unit, m_radius);
    if (m_segments > 0) {
      m_join(m_outer, &m_inner, m_prevUnit, m_prevPoint, *unit, m_radius, m_invMiterLimit, m_prevIsLine, isLine);
    } else {
      m_firstNormal = *normal;
      m_firstUnit = *unit;
      m_firstIsLine = isLine;
      m_firstOuter = m_prevPoint + *normal;
      m_outer->MoveTo(m_firstOuter.x, m_firstOuter.y);
      const gxPoint in = m_prevPoint - *normal;
      m_inner.MoveTo(in.x, in.y);
    }
    m_prevIsLine = isLine;
  }

  void StrokeQuadPiece(const gxPoint q[3], const gxPoint& nA, const gxPoint& uA, gxPoint* nOut, gxPoint* uOut,
                       int depth) {
    gxPoint uC;
    if (!UnitNormal(q[2] - q[1], &uC)) {
      LineOuter(q[2] + nA);
      LineInner(q[2] - nA);
      *nOut = nA;
      *uOut = uA;
      return;
    }
    if (depth > 0 && gx_PointDot(uA, uC) < kCos36) {
      gxPoint halves[5], nM, uM;
      gx_SplitQuadInHalf(q, halves);
      StrokeQuadPiece(halves, nA, uA, &nM, &uM, depth - 1);
      StrokeQuadPiece(halves + 2, nM, uM, nOut, uOut, depth - 1);
      return;
    }
    gxPoint uB = uA;
    UnitNormal(q[2] - q[0], &uB);
    const gxPoint nB = Scale(uB, m_radius), nC = Scale(uC, m_radius);
    const gxPoint o1 = q[1] + nB, o2 = q[2] + nC, i1 = q[1] - nB, i2 = q[2] - nC;
    m_outer->QuadTo(o1.x, o1.y, o2.x, o2.y);
    m_inner.QuadTo(i1.x, i1.y, i2.x, i2.y);
    *nOut = nC;
    *uOut = uC;
  }

  // The offset of a control point: along the bisector of two unit normals,
  // long enough to reach both offset lines.
  gxPoint Bisector(const gxPoint& u, const gxPoint& v) const {
    const gxFixed c = HalfAngleCos(gx_PointDot(u, v));
    const gxFixed length = c == 0 ? 0 : gx_DivBits(m_radius, c, 16);
    gxPoint out = {0, 0};
    if (!gx_SetVectorLength(&out, Add(u.x, v.x), Add(u.y, v.y), length)) out = Scale(u, m_radius);
    return out;
  }

  void StrokeCubicPiece(const gxPoint c[4], const gxPoint& nA, const gxPoint& uA, gxPoint* nOut, gxPoint* uOut,
                        int depth) {
    const bool t01 = Tiny(c[1] - c[0]), t23 = Tiny(c[3] - c[2]);
    const bool degenerate = (t01 && t23) || (t01 && Tiny(c[2] - c[0])) || (t23 && Tiny(c[3] - c[1]));
    gxPoint uD = uA;
    if (degenerate || !UnitNormal(t23 ? c[3] - c[1] : c[3] - c[2], &uD)) {
      LineOuter(c[3] + nA);
      LineInner(c[3] - nA);
      *nOut = nA;
      *uOut = uA;
      return;
    }
    const gxPoint nD = Scale(uD, m_radius);
    gxPoint uB;
    const bool haveB = UnitNormal(c[2] - c[1], &uB);
    if (depth > 0 && (!haveB || gx_PointDot(uA, uB) <= kCos36 - 1 || gx_PointDot(uB, uD) <= kCos36 - 1)) {
      gxPoint halves[7], nM, uM;
      gx_SplitCubicInHalf(c, halves);
      StrokeCubicPiece(halves, nA, uA, &nM, &uM, depth - 1);
      StrokeCubicPiece(halves + 3, nM, uM, nOut, uOut, depth - 1);
      return;
    }
    if (!haveB || gx_PointDot(uA, uB) <= 0 || gx_PointDot(uB, uD) <= 0) {
      // Still turning by a right angle or more after every halving: a cusp.
      // Bisector control points would reach far out (their length grows as
      // 1/cos of half the turn); lines to the end and a circle of the
      // radius at the piece's middle cover it instead.
      gxPoint halves[7];
      gx_SplitCubicInHalf(c, halves);
      LineOuter(c[3] + nD);
      LineInner(c[3] - nD);
      if (m_radius > 0) m_extra.AddCircle(halves[3].x, halves[3].y, m_radius);
      *nOut = nD;
      *uOut = uD;
      return;
    }
    const gxPoint uM = uB;
    const gxPoint vB = Bisector(uA, uM), vC = Bisector(uD, uM);
    const gxPoint o1 = c[1] + vB, o2 = c[2] + vC, o3 = c[3] + nD;
    const gxPoint i1 = c[1] - vB, i2 = c[2] - vC, i3 = c[3] - nD;
    m_outer->CubicTo(o1.x, o1.y, o2.x, o2.y, o3.x, o3.y);
    m_inner.CubicTo(i1.x, i1.y, i2.x, i2.y, i3.x, i3.y);
    *nOut = nD;
    *uOut = uD;
  }

  gxFixed m_radius = 0;
  gxFixed m_invMiterLimit = 0;
  gxPoint m_firstNormal = {0, 0}, m_prevNormal = {0, 0};
  gxPoint m_firstUnit = {0, 0}, m_prevUnit = {0, 0};
  gxPoint m_firstPoint = {0, 0}, m_prevPoint = {0, 0};
  gxPoint m_firstOuter = {0, 0};
  int m_segments = -1;
  bool m_prevIsLine = false;
  bool m_firstIsLine = false;
  gxCapProc m_cap;
  gxJoinProc m_join;
  gxPath m_inner;
  gxPath* m_outer;
  gxPath m_extra;
};

}  // namespace

bool gx_TurnsClockwise(const gxPoint& before, const gxPoint& after) { return gx_PointCross(before, after) > 0; }

// ------------------------------------------------------------------ caps

void gx_CapButt(gxPath* path, const gxPoint&, const gxPoint&, const gxPoint& stop, gxPath*) {
  path->LineTo(stop.x, stop.y);
}

void gx_CapRound(gxPath* path, const gxPoint& pivot, const gxPoint& normal, const gxPoint& stop, gxPath*) {
  const gxPoint t = {Sub(0, normal.y), normal.x};
  const gxPoint kt = Scale(t, kRoundCapK), kn = Scale(normal, kRoundCapK);
  const gxPoint a1 = pivot + normal + kt, a2 = pivot + kn + t, a3 = pivot + t;
  const gxPoint b1 = pivot + t - kn, b2 = pivot - normal + kt;
  path->CubicTo(a1.x, a1.y, a2.x, a2.y, a3.x, a3.y);
  path->CubicTo(b1.x, b1.y, b2.x, b2.y, stop.x, stop.y);
}

void gx_CapSquare(gxPath* path, const gxPoint& pivot, const gxPoint& normal, const gxPoint& stop, gxPath* other) {
  const gxPoint t = {Sub(0, normal.y), normal.x};
  const gxPoint a = pivot + normal + t, b = pivot - normal + t;
  if (other) {  // the line itself grows by the radius
    MoveOrSetLast(path, a);
    path->LineTo(b.x, b.y);
    return;
  }
  path->LineTo(a.x, a.y);
  path->LineTo(b.x, b.y);
  path->LineTo(stop.x, stop.y);
}

// ----------------------------------------------------------------- joins

namespace {

// Outer and inner exchange roles (and the normals their signs) when the
// corner turns counter-clockwise.
bool OrientJoin(gxPath*& outer, gxPath*& inner, gxPoint& before, gxPoint& after) {
  if (gx_TurnsClockwise(before, after)) return false;
  std::swap(outer, inner);
  before = -before;
  after = -after;
  return true;
}

void InnerToPivot(gxPath* inner, const gxPoint& pivot, const gxPoint& after) {
  inner->LineTo(pivot.x, pivot.y);
  inner->LineTo(Sub(pivot.x, after.x), Sub(pivot.y, after.y));
}

bool SameDirection(gxFixed dot) { return dot >= 0 && gx_Magnitude(Sub(GX_FIXED_ONE, dot)) < 16; }

}  // namespace

void gx_JoinBevel(gxPath* outer, gxPath* inner, const gxPoint& beforeUnit, const gxPoint& pivot,
                  const gxPoint& afterUnit, gxFixed radius, gxFixed, bool, bool) {
  gxPoint before = beforeUnit, after = afterUnit;
  OrientJoin(outer, inner, before, after);
  const gxPoint a = Scale(after, radius), p = pivot + a;
  outer->LineTo(p.x, p.y);
  InnerToPivot(inner, pivot, a);
}

void gx_JoinRound(gxPath* outer, gxPath* inner, const gxPoint& beforeUnit, const gxPoint& pivot,
                  const gxPoint& afterUnit, gxFixed radius, gxFixed, bool, bool) {
  if (SameDirection(gx_PointDot(beforeUnit, afterUnit))) return;
  gxPoint before = beforeUnit, after = afterUnit;
  const bool swapped = OrientJoin(outer, inner, before, after);
  gxPoint arc[17];
  const int n = gx_BuildUnitArc(before, after, swapped ? GX_ARC_COUNTER_CLOCKWISE : GX_ARC_CLOCKWISE, nullptr, arc);
  for (int i = 1; i + 1 < n; i += 2) {
    const gxPoint c = pivot + Scale(arc[i], radius), e = pivot + Scale(arc[i + 1], radius);
    outer->QuadTo(c.x, c.y, e.x, e.y);
  }
  InnerToPivot(inner, pivot, Scale(after, radius));
}

void gx_JoinMiter(gxPath* outer, gxPath* inner, const gxPoint& beforeUnit, const gxPoint& pivot,
                  const gxPoint& afterUnit, gxFixed radius, gxFixed invMiterLimit, bool prevIsLine,
                  bool currIsLine) {
  const gxFixed d = gx_PointDot(beforeUnit, afterUnit);
  if (SameDirection(d)) return;
  gxPoint before = beforeUnit, after = afterUnit;
  bool blunt = d < 0 && gx_Magnitude(Add(d, GX_FIXED_ONE)) < 16;  // a reversal
  if (!blunt) {
    OrientJoin(outer, inner, before, after);
    gxPoint miter;
    if (d != 0 || invMiterLimit > kInvSqrt2) {
      const gxFixed s = HalfAngleCos(d);
      if (s < invMiterLimit) {
        blunt = true;
      } else {
        gxPoint dir = {Add(before.x, after.x), Add(before.y, after.y)};
        if (d < 0) {
          // The sum is short at an obtuse corner: its perpendicular from the
          // difference, turned toward the sum.
          gxPoint perp = {Sub(after.y, before.y), Sub(before.x, after.x)};
          if (int64_t(perp.x) * dir.x + int64_t(perp.y) * dir.y < 0) perp = -perp;
          dir = perp;
        }
        if (!gx_SetVectorLength(&miter, dir.x, dir.y, gx_DivBits(radius, s, 16))) blunt = true;
      }
    } else {
      miter = Scale(gxPoint{Add(before.x, after.x), Add(before.y, after.y)}, radius);
    }
    if (!blunt) {
      const gxPoint m = pivot + miter;
      if (prevIsLine) MoveOrSetLast(outer, m);
      else outer->LineTo(m.x, m.y);
      const gxPoint a = Scale(after, radius);
      if (!currIsLine) {
        const gxPoint p = pivot + a;
        outer->LineTo(p.x, p.y);
      }
      InnerToPivot(inner, pivot, a);
      return;
    }
  }
  const gxPoint a = Scale(after, radius), p = pivot + a;
  outer->LineTo(p.x, p.y);
  InnerToPivot(inner, pivot, a);
}

const gxCapProc gx_StrokeCapProcs[3] = {gx_CapButt, gx_CapRound, gx_CapSquare};
const gxJoinProc gx_StrokeJoinProcs[3] = {gx_JoinMiter, gx_JoinRound, gx_JoinBevel};

// ---------------------------------------------------------------- stroke

void gxStroke::StrokePath(const gxStrokeParams& params, const gxPath& source, gxPath* destination) {
  destination->Reset();
  if ((params.width >> 1) < 1) return;
  gxPath outer;
  gxStroker stroker(params, &outer);
  gxPath::Iter it(source, false);
  gxPoint pts[4];
  bool lastWasLine = false;
  for (uint8_t verb; (verb = it.Next(pts)) != GX_VERB_DONE;) {
    switch (verb) {
      case GX_VERB_MOVE:
        stroker.MoveTo(pts[0]);
        break;
      case GX_VERB_LINE:
        stroker.LineTo(pts[1]);
        lastWasLine = true;
        break;
      case GX_VERB_QUAD:
        stroker.QuadTo(pts[1], pts[2]);
        lastWasLine = false;
        break;
      case GX_VERB_CUBIC:
        stroker.CubicTo(pts[1], pts[2], pts[3]);
        lastWasLine = false;
        break;
      case GX_VERB_CLOSE:
        stroker.FinishContour(true, lastWasLine);
        break;
      default:
        break;
    }
  }
  stroker.FinishContour(false, lastWasLine);
  gxMatrix identity;
  identity.Reset();
  if (stroker.Extra().VerbCount() > 0) outer.AddPathTransformed(stroker.Extra(), identity);
  destination->Swap(outer);
  if (params.strokeAndFill) destination->AddPathTransformed(source, identity);
}

bool gx_StrokeOutline(const gxPath& source, gxPath* destination, gxFixed radius, gxFixed miterLimit, int cap,
                      int join, bool fillInside) {
  const gxStrokeParams params = {int32_t(uint32_t(radius) << 1), miterLimit, uint8_t(cap), uint8_t(join),
                                 uint8_t(fillInside ? 1 : 0)};
  gxStroke::StrokePath(params, source, destination);
  return true;
}
