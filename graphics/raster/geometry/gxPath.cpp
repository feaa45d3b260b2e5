// Paths: arrays, builders, the iterator, transformation and flattening.
#include "graphics/raster/geometry/gxPath.h"

#include <cstring>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"

namespace {

// The sum is formed in unsigned arithmetic, so an overflowing coordinate wraps modulo 2^32 instead
// of being undefined behaviour: INT32_MAX plus 1 gives INT32_MIN.
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// Points each verb adds.
int PointsOf(uint8_t verb) {
  switch (verb) {
    case GX_VERB_MOVE:
    case GX_VERB_LINE:
      return 1;
    case GX_VERB_QUAD:
      return 2;
    case GX_VERB_CUBIC:
      return 3;
    // A close and any unknown verb carry no points. The iterator relies on this correspondence: it
    // moves through the point array by exactly these counts.
    default:
      return 0;
  }
}

// The range test needs the line, quad and cubic verbs to keep consecutive values in the enum.
inline bool IsSegment(uint8_t verb) { return verb >= GX_VERB_LINE && verb <= GX_VERB_CUBIC; }

// The magnitude product by the cubic circle constant, signed afterwards.
inline int32_t Kappa(int32_t r) { return gx_FixedMul(r, GX_FIXED_CUBIC_CIRCLE); }

}  // namespace

// ---------------------------------------------------------------- arrays

template <class T>
bool gxArray<T>::Reserve(int32_t extra) {
  // `extra` counts from `count`, not from `capacity`. Comparing it with the free room avoids a sum
  // that could overflow.
  if (extra <= capacity - count) return true;
  const int64_t want = int64_t(count) + extra + 4;
  // Growth adds four items and then a quarter, so that repeated single appends rarely reallocate.
  // An empty array asked for 1 wants 5 and gets 6; a full array of 6 asked for 1 more wants 11 and
  // gets 13.
  const int64_t grown = want + want / 4;
  // The limit is on bytes, so both the allocation size and the new capacity fit in an int32_t. The
  // fields change only after the allocation has succeeded.
  if (grown > INT32_MAX / int64_t(sizeof(T))) return false;
  T* p = static_cast<T*>(gx_Realloc(items, size_t(grown) * sizeof(T)));
  if (!p) return false;
  items = p;
  capacity = int32_t(grown);
  return true;
}

// Makes this array a copy with its own storage. It grows to the exact count without slack, and
// keeps a larger buffer it already has. On false the fields are unchanged.
template <class T>
bool gxArray<T>::Assign(const gxArray& other) {
  if (this == &other) return true;
  if (capacity < other.count) {
    T* p = static_cast<T*>(gx_Realloc(items, size_t(other.count) * sizeof(T)));
    if (!p) return false;
    items = p;
    capacity = other.count;
  }
  if (other.count) std::memcpy(items, other.items, size_t(other.count) * sizeof(T));
  count = other.count;
  return true;
}

// Changes the count without setting the items that growth adds; the caller has to fill them.
// Shrinking keeps the storage.
template <class T>
bool gxArray<T>::SetCount(int32_t n) {
  if (n > capacity && !Reserve(n - count)) return false;
  count = n;
  return true;
}

// Returns the fields to the empty state, so the array can be filled again afterwards. An array
// whose buffer was handed to another by struct copy must not be freed as well.
template <class T>
void gxArray<T>::Free() {
  gx_Free(items);
  items = nullptr;
  capacity = 0;
  count = 0;
}

// The member bodies are in this source file, so each element type used elsewhere needs its
// instantiation here.
template struct gxArray<gxPoint>;
template struct gxArray<uint8_t>;

// ------------------------------------------------------- construction

gxPath::gxPath(const gxPath& other) { Assign(other); }

gxPath::~gxPath() {
  m_points.Free();
  m_verbs.Free();
}

bool gxPath::Assign(const gxPath& other) {
  if (this == &other) return true;
  // Both arrays get their room first, so that a refusal changes nothing.
  if (m_points.capacity < other.m_points.count || m_verbs.capacity < other.m_verbs.count) {
    // The copies are built in locals. Once both exist, the old buffers are freed and the struct
    // assignments below hand the new ones over, which is why the locals are not freed on success.
    gxPointArray points;
    gxByteArray verbs;
    if (!points.Assign(other.m_points) || !verbs.Assign(other.m_verbs)) {
      points.Free();
      verbs.Free();
      return false;
    }
    m_points.Free();
    m_verbs.Free();
    m_points = points;
    m_verbs = verbs;
  } else {
    // Both capacities are already large enough here, so neither call can fail and the results need
    // no check.
    m_points.Assign(other.m_points);
    m_verbs.Assign(other.m_verbs);
  }
  m_bounds = other.m_bounds;
  m_boundsStale = other.m_boundsStale;
  m_fillType = other.m_fillType;
  return true;
}

// Exchanges the buffers by pointer, so nothing is allocated and it cannot fail. Bounds, stale flag
// and fill type travel along.
void gxPath::Swap(gxPath& other) {
  gxPath* a = this;
  gxPointArray p = a->m_points;
  gxByteArray v = a->m_verbs;
  gxRect b = a->m_bounds;
  uint8_t s = a->m_boundsStale, f = a->m_fillType;
  a->m_points = other.m_points;
  a->m_verbs = other.m_verbs;
  a->m_bounds = other.m_bounds;
  a->m_boundsStale = other.m_boundsStale;
  a->m_fillType = other.m_fillType;
  other.m_points = p;
  other.m_verbs = v;
  other.m_bounds = b;
  other.m_boundsStale = s;
  other.m_fillType = f;
}

// Releases the storage as well as the contents, but keeps the fill type.
void gxPath::Reset() {
  m_points.Free();
  m_verbs.Free();
  m_boundsStale = 1;
}

// ------------------------------------------------------------ building

bool gxPath::ReserveExtra(int32_t n) {
  // Reserve both before either changes what the path holds (growth keeps the
  // contents, so a refused second growth leaves the path as it was).
  return m_points.Reserve(n) && m_verbs.Reserve(n);
}

// Room for the points and the verb is secured before either array changes, which keeps the two in
// step on failure. `pts` must not point into this path's own points, since Reserve may move them;
// it may be null when `n` is 0.
bool gxPath::Append(uint8_t verb, const gxPoint* pts, int n) {
  if (!m_points.Reserve(n) || !m_verbs.Reserve(1)) return false;
  for (int i = 0; i < n; ++i) m_points.items[m_points.count++] = pts[i];
  m_verbs.items[m_verbs.count++] = verb;
  m_boundsStale = 1;
  return true;
}

// Only an empty path gets a move here. A segment that follows a close is stored without one, and
// the iterator supplies the move when reading.
bool gxPath::EnsureMove() {
  if (m_verbs.count > 0) return true;
  gxPoint origin = {0, 0};
  return Append(GX_VERB_MOVE, &origin, 1);
}

bool gxPath::MoveTo(gxFixed x, gxFixed y) {
  // Consecutive moves collapse into one: MoveTo(1, 1) followed by MoveTo(5, 5) leaves a single
  // verb and the point (5, 5).
  if (m_verbs.count > 0 && m_verbs.items[m_verbs.count - 1] == GX_VERB_MOVE) {
    m_points.items[m_points.count - 1] = gxPoint{x, y};
    m_boundsStale = 1;
    return true;
  }
  gxPoint p = {x, y};
  return Append(GX_VERB_MOVE, &p, 1);
}

bool gxPath::AppendSegment(uint8_t verb, const gxPoint* pts, int n) {
  // This has to be noted before EnsureMove, which makes the verb count nonzero.
  const bool implicitMove = m_verbs.count == 0;
  if (!EnsureMove()) return false;
  if (Append(verb, pts, n)) return true;
  if (implicitMove) {  // take the implicit move back: the path stays as it was
    m_points.count = 0;
    m_verbs.count = 0;
  }
  return false;
}

bool gxPath::LineTo(gxFixed x, gxFixed y) {
  gxPoint p = {x, y};
  return AppendSegment(GX_VERB_LINE, &p, 1);
}

bool gxPath::QuadTo(gxFixed x1, gxFixed y1, gxFixed x2, gxFixed y2) {
  gxPoint p[2] = {{x1, y1}, {x2, y2}};
  return AppendSegment(GX_VERB_QUAD, p, 2);
}

bool gxPath::CubicTo(gxFixed x1, gxFixed y1, gxFixed x2, gxFixed y2, gxFixed x3, gxFixed y3) {
  gxPoint p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
  return AppendSegment(GX_VERB_CUBIC, p, 3);
}

bool gxPath::Close() {
  // An empty path, a lone move or a contour already closed has nothing to close, and this counts
  // as success.
  if (m_verbs.count == 0 || !IsSegment(m_verbs.items[m_verbs.count - 1])) return true;
  return Append(GX_VERB_CLOSE, nullptr, 0);
}

// Adds a verb without points and returns its slot for the caller to overwrite. Until then it is a
// close, which needs no points. The pointer holds only until the verb array next grows or is
// freed.
uint8_t* gxPath::AppendVerb() {
  if (!m_verbs.Reserve(1)) return nullptr;
  uint8_t* v = &m_verbs.items[m_verbs.count++];
  *v = GX_VERB_CLOSE;
  m_boundsStale = 1;
  return v;
}

bool gxPath::AddRect(gxFixed left, gxFixed top, gxFixed right, gxFixed bottom) {
  // Five covers the five verbs (move, three lines, close) and the four points, so the calls below
  // cannot run out of room and their results are ignored. The close supplies the fourth side.
  if (!ReserveExtra(5)) return false;
  MoveTo(left, top);
  LineTo(right, top);
  LineTo(right, bottom);
  LineTo(left, bottom);
  return Close();
}

bool gxPath::AddOval(const gxRect& r) {
  // The shifts round down: for left 0 and right 3, both the radius and the centre are 1. The
  // centre is summed in 64 bits, so two large edges of the same sign do not overflow.
  const int32_t rx = Sub32(r.right, r.left) >> 1, ry = Sub32(r.bottom, r.top) >> 1;
  const int32_t cx = int32_t((int64_t(r.left) + r.right) >> 1), cy = int32_t((int64_t(r.top) + r.bottom) >> 1);
  const int32_t kx = Kappa(rx), ky = Kappa(ry);
  // Thirteen points are one move and four cubics of three points each. The contour starts at the
  // right-hand middle and runs through bottom, left and top, the same direction as AddRect.
  if (!ReserveExtra(13)) return false;
  MoveTo(Add32(cx, rx), cy);
  CubicTo(Add32(cx, rx), Add32(cy, ky), Add32(cx, kx), Add32(cy, ry), cx, Add32(cy, ry));
  CubicTo(Sub32(cx, kx), Add32(cy, ry), Sub32(cx, rx), Add32(cy, ky), Sub32(cx, rx), cy);
  CubicTo(Sub32(cx, rx), Sub32(cy, ky), Sub32(cx, kx), Sub32(cy, ry), cx, Sub32(cy, ry));
  CubicTo(Add32(cx, kx), Sub32(cy, ry), Add32(cx, rx), Sub32(cy, ky), Add32(cx, rx), cy);
  return Close();
}

bool gxPath::AddCircle(gxFixed x, gxFixed y, gxFixed radius) {
  if (radius <= 0) return true;
  return AddOval(gxRect{Sub32(x, radius), Sub32(y, radius), Add32(x, radius), Add32(y, radius)});
}

bool gxPath::AddRoundRect(const gxRect& r, gxFixed rx, gxFixed ry, int) {
  const int32_t hw = Sub32(r.right, r.left) >> 1, hh = Sub32(r.bottom, r.top) >> 1;
  // A rectangle less than two units wide or high, or an inverted one, adds nothing and still
  // succeeds.
  if (hw < 1 || hh < 1) return true;
  if (rx >= hw && ry >= hh) return AddOval(r);
  // At most one radius can reach its half size here, since the case of both went to AddOval. For a
  // 10 by 20 rectangle with radii 8 and 3, rx becomes 5; the top and bottom edges then have no
  // straight part and their lines are left out below.
  if (rx >= hw)
    rx = hw;
  else if (ry >= hh)
    ry = hh;
  const int32_t kx = Kappa(rx), ky = Kappa(ry);
  const int32_t left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  // Seventeen points are one move, four cubics and up to four lines.
  if (!ReserveExtra(17)) return false;
  MoveTo(Sub32(right, rx), top);
  CubicTo(Add32(Sub32(right, rx), kx), top, right, Sub32(Add32(top, ry), ky), right, Add32(top, ry));
  if (ry < hh) LineTo(right, Sub32(bottom, ry));
  CubicTo(right, Add32(Sub32(bottom, ry), ky), Add32(Sub32(right, rx), kx), bottom, Sub32(right, rx), bottom);
  if (rx < hw) LineTo(Add32(left, rx), bottom);
  CubicTo(Sub32(Add32(left, rx), kx), bottom, left, Add32(Sub32(bottom, ry), ky), left, Sub32(bottom, ry));
  if (ry < hh) LineTo(left, Add32(top, ry));
  CubicTo(left, Sub32(Add32(top, ry), ky), Sub32(Add32(left, rx), kx), top, Add32(left, rx), top);
  if (rx < hw) LineTo(Sub32(right, rx), top);
  return Close();
}

// `source` must be a different path, because the iterator holds pointers into its arrays while
// this one grows. On false, part of the source may already have been added.
bool gxPath::AddPathTransformed(const gxPath& source, const gxMatrix& matrix) {
  if (!m_points.Reserve(source.PointCount())) return false;
  Iter it(source, false);
  gxPoint pts[4];
  for (uint8_t verb; (verb = it.Next(pts)) != GX_VERB_DONE;) {
    switch (verb) {
      case GX_VERB_MOVE:
        matrix.MapPoints(pts, pts, 1);
        if (!MoveTo(pts[0].x, pts[0].y)) return false;
        break;
      case GX_VERB_LINE:
      case GX_VERB_QUAD:
      case GX_VERB_CUBIC: {
        const int n = PointsOf(verb);
        // The first entry is the segment's start, which was mapped and added with the previous
        // verb, so just the verb's own points are mapped.
        matrix.MapPoints(pts + 1, pts + 1, n);
        if (!AppendSegment(verb, pts + 1, n)) return false;
        break;
      }
      case GX_VERB_CLOSE:
        if (!Close()) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// Appends the segments of the source's first contour backwards, without a move: the path is
// expected to stand at that contour's last point. For a source of move A, line B, line C it adds
// lines to B and then A.
bool gxPath::AppendReversedContour(const gxPath& source) {
  const int32_t nv = source.VerbCount();
  const uint8_t* verbs = source.Verbs();
  const gxPoint* pts = source.Points();
  if (nv < 2) return true;
  // The segments of the first contour and where each one starts.
  int32_t last = 1, pointIndex = PointsOf(verbs[0]);
  while (last < nv && IsSegment(verbs[last])) pointIndex += PointsOf(verbs[last++]);
  // Both numbers still include the source's opening move, which leaves room for the implicit move
  // that an empty path receives.
  if (!m_points.Reserve(pointIndex) || !m_verbs.Reserve(last)) return false;
  for (int32_t i = last - 1; i >= 1; --i) {
    const int n = PointsOf(verbs[i]);
    // The index now names the segment's first own point, and the point before it is the segment's
    // start. For move A, quad B C it goes from 3 to 1, and the reversed quad is B, A.
    pointIndex -= n;
    const gxPoint start = pts[pointIndex - 1];
    gxPoint seg[3];
    if (verbs[i] == GX_VERB_LINE) {
      seg[0] = start;
    } else if (verbs[i] == GX_VERB_QUAD) {
      seg[0] = pts[pointIndex];
      seg[1] = start;
    } else {
      seg[0] = pts[pointIndex + 1];
      seg[1] = pts[pointIndex];
      seg[2] = start;
    }
    if (!AppendSegment(verbs[i], seg, n)) return false;
  }
  return true;
}

// ------------------------------------------------------------ reading

void gxPath::ComputeBounds(gxRect* out) {
  // A path with fewer than two points has the zero rectangle as its bounds, even when its one
  // point lies elsewhere. Otherwise curve control points count too, so the bounds can be larger
  // than the curve itself.
  if (m_points.count <= 1)
    m_bounds = gxRect{0, 0, 0, 0};
  else
    gx_PointsBounds(&m_bounds, m_points.items, m_points.count);
  m_boundsStale = 0;
  if (out) *out = m_bounds;
}

// After a close this is still the end of the last stored segment, not the start of the contour.
bool gxPath::GetLastPoint(gxPoint* out) const {
  if (m_points.count == 0) return false;
  if (out) *out = m_points.items[m_points.count - 1];
  return true;
}

bool gxPath::SetLastPoint(gxFixed x, gxFixed y) {
  if (m_points.count == 0) return false;
  m_points.items[m_points.count - 1] = gxPoint{x, y};
  m_boundsStale = 1;
  return true;
}

// ------------------------------------------------------- transformation

bool gxPath::Transform(const gxMatrix& matrix, gxPath* destination) {
  // A null destination transforms the path in place.
  gxPath* d = destination ? destination : this;
  if (!matrix.HasPerspective()) {
    if (d != this) {
      gxPointArray points;
      gxByteArray verbs;
      // Both arrays are obtained before the destination gives up its own, so a failed allocation
      // leaves it as it was.
      if (!verbs.Assign(m_verbs) || !points.SetCount(m_points.count)) {
        points.Free();
        verbs.Free();
        return false;
      }
      d->m_points.Free();
      d->m_verbs.Free();
      d->m_points = points;
      d->m_verbs = verbs;
      d->m_fillType = m_fillType;
    }
    // When rectangles stay rectangles, the mapped bounds can be kept instead of being recomputed.
    // The count test excludes the zero rectangle of a one-point path, which a translation would
    // turn into a wrong nonzero one.
    if (!m_boundsStale && matrix.RectStaysRect() && m_points.count > 1) {
      gxRect mapped;
      matrix.MapRect(&mapped, m_bounds);
      d->m_bounds = mapped;
      d->m_boundsStale = 0;
    } else {
      d->m_boundsStale = 1;
    }
    matrix.MapPoints(d->m_points.items, m_points.items, m_points.count);
    return true;
  }
  gxPath temp;
  temp.m_fillType = m_fillType;
  // The iterator writes out the closing line of a contour and drops a trailing move, so the result
  // can differ from the source in its verb and point counts.
  Iter it(*this, false);
  gxPoint p[4];
  for (uint8_t verb; (verb = it.Next(p)) != GX_VERB_DONE;) {
    bool ok = true;
    switch (verb) {
      case GX_VERB_MOVE:
        ok = temp.MoveTo(p[0].x, p[0].y);
        break;
      case GX_VERB_LINE:
        ok = temp.LineTo(p[1].x, p[1].y);
        break;
      case GX_VERB_QUAD: {
        // A perspective image of a curve is not a curve of the same kind, so each one is cut into
        // four shorter pieces to keep the error of mapping control points small. Neighbours share
        // an end point: two quads take 5 points and four take 9, with the second half starting at
        // index 2 of `halves` and 4 of `quarters`.
        gxPoint halves[5], quarters[9];
        gx_SplitQuadInHalf(p, halves);
        gx_SplitQuadInHalf(halves, quarters);
        gx_SplitQuadInHalf(halves + 2, quarters + 4);
        for (int q = 0; q < 4 && ok; ++q) ok = temp.QuadTo(quarters[2 * q + 1].x, quarters[2 * q + 1].y,
                                                           quarters[2 * q + 2].x, quarters[2 * q + 2].y);
        break;
      }
      case GX_VERB_CUBIC: {
        // Seven points hold two cubics and thirteen hold four; piece q starts at index 3q, so the
        // last uses 9 to 12.
        gxPoint halves[7], quarters[13];
        gx_SplitCubicInHalf(p, halves);
        gx_SplitCubicInHalf(halves, quarters);
        gx_SplitCubicInHalf(halves + 3, quarters + 6);
        for (int q = 0; q < 4 && ok; ++q) {
          const gxPoint* c = quarters + 3 * q;
          ok = temp.CubicTo(c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y);
        }
        break;
      }
      case GX_VERB_CLOSE:
        ok = temp.Close();
        break;
      default:
        break;
    }
    if (!ok) return false;  // temp frees what it holds; d is untouched
  }
  // The iteration is over, so the swap also works in place. The destination's old arrays are freed
  // with `temp`, and the points are mapped only now, after the splitting in source space.
  temp.Swap(*d);
  d->m_boundsStale = 1;
  gxMatrix::MapProcs.points[GX_MATRIX_PERSPECTIVE](matrix, d->m_points.items, d->m_points.items, d->m_points.count);
  return true;
}

// ------------------------------------------------------------ flattening

bool gxPath::Flatten(gxFlattenWriter& writer) const {
  // The record is three words (point count, verb count, fill type), the points as little-endian x,
  // y pairs, then the padded verb bytes. A rectangle takes 12 bytes, 32 bytes and 5 bytes before
  // padding. Bounds are not stored.
  if (!writer.Write32(uint32_t(m_points.count)) || !writer.Write32(uint32_t(m_verbs.count)) ||
      !writer.Write32(m_fillType))
    return false;
  uint8_t* p = static_cast<uint8_t*>(writer.Reserve(uint32_t(m_points.count) * 8));
  // With no points, a null result from Reserve is accepted.
  if (!p && m_points.count) return false;
  for (int32_t i = 0; i < m_points.count; ++i) {
    gx_StoreLE32(p + 8 * i, uint32_t(m_points.items[i].x));
    gx_StoreLE32(p + 8 * i + 4, uint32_t(m_points.items[i].y));
  }
  return writer.WritePadded(m_verbs.items, uint32_t(m_verbs.count));
}

bool gxPath::Unflatten(gxFlattenReader& reader) {
  const uint32_t np = reader.ReadU32(), nv = reader.ReadU32(), fill = reader.ReadU32();
  // Dividing the remaining size keeps np * 8 from wrapping: a count of 0x20000001 would otherwise
  // ask for just 8 bytes.
  if (reader.Failed() || np > reader.Remaining() / 8 || nv > reader.Remaining()) return false;
  const uint8_t* pointBytes = reader.ReadBytes(np * 8);
  const uint8_t* verbBytes = reader.ReadBytes(nv);
  if (reader.Failed()) return false;
  // The path keeps its old contents until both arrays have been allocated and filled.
  gxPointArray points;
  gxByteArray verbs;
  if (!points.SetCount(int32_t(np)) || !verbs.SetCount(int32_t(nv))) {
    points.Free();
    verbs.Free();
    return false;
  }
  for (uint32_t i = 0; i < np; ++i)
    points.items[i] = gxPoint{int32_t(gx_LoadLE32(pointBytes + 8 * i)), int32_t(gx_LoadLE32(pointBytes + 8 * i + 4))};
  if (nv) std::memcpy(verbs.items, verbBytes, nv);
  m_points.Free();
  m_verbs.Free();
  m_points = points;
  m_verbs = verbs;
  m_fillType = uint8_t(fill);
  m_boundsStale = 1;
  return true;
}

// -------------------------------------------------------------- iterator

gxPath::Iter::Iter(const gxPath& path, bool forceClose)
    : m_points(path.Points()),
      m_verb(path.Verbs()),
      m_end(path.Verbs() + path.VerbCount()),
      m_forceClose(forceClose) {}

// Closing takes up to two calls. If the contour is not back at its start, the first yields the
// line there and moves m_lastPoint; the next then finds the points equal and yields the close,
// leaving `points` unwritten.
uint8_t gxPath::Iter::AutoClose(gxPoint points[4]) {
  if (m_lastPoint == m_movePoint) return GX_VERB_CLOSE;
  points[0] = m_lastPoint;
  points[1] = m_movePoint;
  m_lastPoint = m_movePoint;
  return GX_VERB_LINE;
}

// Yields one verb per call, with a segment's start in points[0] and its own points after it. The
// path must not change meanwhile, as the iterator reads its arrays directly. With forced closing,
// move A, line B comes out as move, line A-B, line B-A, close, done.
uint8_t gxPath::Iter::Next(gxPoint points[4]) {
  if (!m_verb || m_verb == m_end) {
    if (m_needClose) {
      const uint8_t v = AutoClose(points);
      if (v == GX_VERB_CLOSE) m_needClose = false;
      return v;
    }
    return GX_VERB_DONE;
  }
  const uint8_t verb = *m_verb;
  switch (verb) {
    case GX_VERB_MOVE: {
      if (m_needClose) {
        const uint8_t v = AutoClose(points);  // the move is read again next time
        if (v == GX_VERB_CLOSE) m_needClose = false;
        return v;
      }
      ++m_verb;
      const gxPoint p = *m_points++;
      if (m_verb == m_end) return GX_VERB_DONE;  // a trailing move is not reported
      m_movePoint = p;
      m_lastPoint = p;
      points[0] = p;
      // Forced closing is armed anew for each contour and disarmed once its close has been
      // reported.
      m_needClose = m_forceClose;
      m_segmentState = 1;
      return GX_VERB_MOVE;
    }
    case GX_VERB_LINE:
    case GX_VERB_QUAD:
    case GX_VERB_CUBIC: {
      // State 0 follows a close. A segment there continues from the closed contour's start, so a
      // move to that point is reported first.
      if (m_segmentState == 0) {
        points[0] = m_movePoint;
        m_lastPoint = m_movePoint;
        m_needClose = m_forceClose;
        m_segmentState = 1;
        return GX_VERB_MOVE;  // the segment is read again next time
      }
      ++m_verb;
      const int n = PointsOf(verb);
      points[0] = m_lastPoint;
      for (int i = 0; i < n; ++i) points[i + 1] = m_points[i];
      m_points += n;
      m_lastPoint = points[n];
      m_segmentState = 2;
      return verb;
    }
    case GX_VERB_CLOSE: {
      const uint8_t v = AutoClose(points);
      m_segmentState = 0;
      if (v == GX_VERB_LINE) return v;  // the close is read again next time
      ++m_verb;
      m_needClose = false;
      return GX_VERB_CLOSE;
    }
    // An unknown verb is passed on without consuming points, and the callers in this file ignore
    // it.
    default:
      ++m_verb;
      return verb;
  }
}
