// Contour length measure. UI thread.
#include "graphics/raster/geometry/gxContourLength.h"

#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPath.h"

namespace {

constexpr gxFixed kMinPiece = 16;        // shorter chords add no piece
// A span of 1024 may still be halved and one of 512 may not, which bounds the recursion of
// MeasureCurve however wild the curve is.
constexpr uint32_t kMinParamSpan = 1023;  // pieces are not halved below this
constexpr int64_t kHalfPixel = 0x8000;
constexpr int32_t kMaxPoints = 0x8000;  // point indexes have 15 bits

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// How far a quadratic's middle strays from its chord's middle, per axis.
bool QuadTooCurvy(const gxPoint p[3]) {
  // The curve's middle is (p0 + 2 p1 + p2) / 4 and the chord's is (p0 + p2) / 2, so their
  // difference reduces to this. Heights 0, 2, 0 give 1, which is over half a pixel.
  const int64_t dx = Abs64(int64_t(p[1].x) / 2 - (int64_t(p[0].x) + p[2].x) / 4);
  const int64_t dy = Abs64(int64_t(p[1].y) / 2 - (int64_t(p[0].y) + p[2].y) / 4);
  return (dx > dy ? dx : dy) > kHalfPixel;
}

// Whether a control point lies further than half a pixel from the chord's
// one-third or two-thirds point, per axis.
bool CubicTooCurvy(const gxPoint p[4]) {
  auto strays = [](int64_t a, int64_t d, int64_t c, int64_t third) {
    // The factors 21845 and 43690 are one and two thirds in 16.16. A cubic with its control points
    // exactly there is a straight, evenly paced line.
    const int64_t on = a + (((d - a) * third) >> 16);
    return Abs64(c - on) > kHalfPixel;
  };
  return strays(p[0].x, p[3].x, p[1].x, 21845) || strays(p[0].y, p[3].y, p[1].y, 21845) ||
         strays(p[0].x, p[3].x, p[2].x, 43690) || strays(p[0].y, p[3].y, p[2].y, 43690);
}

gxFixed Lerp(gxFixed a, gxFixed b, gxFixed t) { return gxFixed(a + ((int64_t(b) - a) * t >> 16)); }

// Counts the points a verb adds after the current one. Zero covers moves, closes and unknown
// verbs.
int PointsOf(uint8_t verb) { return verb == GX_VERB_LINE ? 1 : verb == GX_VERB_QUAD ? 2 : verb == GX_VERB_CUBIC ? 3 : 0; }

}  // namespace

// The two arrays are owned here, but the path is borrowed and must outlive the last BuildNext.
gxContourLength::~gxContourLength() {
  gx_Free(m_points);
  gx_Free(m_segments);
}

void gxContourLength::Init(const gxPath* path, bool forceClosed) {
  m_path = path;
  m_forceClosed = forceClosed;
  m_verb = 0;
  m_point = 0;
  m_lastMove = gxPoint{0, 0};
  // Minus one marks a contour not yet measured, which makes Length() build it. The arrays keep
  // their capacity for the next path.
  m_length = -1;
  m_closed = false;
  m_pointCount = 0;
  m_segmentCount = 0;
}

bool gxContourLength::AddPoint(const gxPoint& p) {
  if (m_pointCount >= kMaxPoints) return false;
  if (m_pointCount == m_pointCapacity) {
    const int32_t capacity = m_pointCapacity ? m_pointCapacity * 2 : 16;
    // The result goes to a local first: if the heap refuses, m_points still holds the old block
    // and the destructor can free it.
    void* grown = gx_Realloc(m_points, size_t(capacity) * sizeof(gxPoint));
    if (!grown) return false;
    m_points = static_cast<gxPoint*>(grown);
    m_pointCapacity = capacity;
  }
  m_points[m_pointCount++] = p;
  return true;
}

bool gxContourLength::AddSegment(gxFixed distance, uint32_t index, uint32_t param, uint32_t kind) {
  if (m_segmentCount == m_segmentCapacity) {
    // Grows by a quarter plus a few: capacities run 6, 13 and so on.
    const int32_t capacity = (m_segmentCount + 5) + (m_segmentCount + 5) / 4;
    void* grown = gx_Realloc(m_segments, size_t(capacity) * sizeof(Segment));
    if (!grown) {
      // The flag stops both the recursion in MeasureCurve and the verb loop in BuildNext, so no
      // later piece is recorded after a gap.
      m_failed = true;
      return false;
    }
    m_segments = static_cast<Segment*>(grown);
    m_segmentCapacity = capacity;
  }
  // The distance is the running length at the piece's end, not its own length. The word packs the
  // start point's index in bits 0-14, the end parameter in bits 15-29 and the kind in the top two.
  m_segments[m_segmentCount++] = Segment{distance, (index & 0x7fff) | ((param & 0x7fff) << 15) | (kind << 30)};
  return true;
}

// Quadratics (N = 3 points) and cubics (N = 4): halved while the span of
// parameters allows and the piece strays from its chord, then measured by
// the chord.
template <int N>
gxFixed gxContourLength::MeasureCurve(const gxPoint pts[N], gxFixed distance, uint32_t t0, uint32_t t1,
                                      uint32_t index) {
  if (m_failed) return distance;
  if (t1 - t0 > kMinParamSpan && (N == 3 ? QuadTooCurvy(pts) : CubicTooCurvy(pts))) {
    gxPoint halves[2 * N - 1];
    if constexpr (N == 3)
      gx_SplitQuadInHalf(pts, halves);
    else
      gx_SplitCubicInHalf(pts, halves);
    const uint32_t mid = (t0 + t1) >> 1;
    distance = MeasureCurve<N>(halves, distance, t0, mid, index);
    // The halves share their middle point, hence the step of N - 1. The left half goes first so
    // that distances are stored in rising order, which FindSegment's binary search relies on.
    return MeasureCurve<N>(halves + N - 1, distance, mid, t1, index);
  }
  const gxFixed d = gx_VectorLength(pts[N - 1].x - pts[0].x, pts[N - 1].y - pts[0].y);
  if (d < kMinPiece) return distance;
  const gxFixed next = gxFixed(uint32_t(distance) + uint32_t(d));
  return AddSegment(next, index, t1, N == 3 ? kQuad : kCubic) ? next : distance;
}

// Measures one contour per call and leaves m_verb and m_point at the start of the next. It answers
// false at the end of the path, and also for a contour with no measurable length, which has then
// been passed.
bool gxContourLength::BuildNext() {
  m_segmentCount = 0;
  m_pointCount = 0;
  m_closed = false;
  m_failed = false;
  m_length = 0;
  if (!m_path) return false;
  const uint8_t* verbs = m_path->Verbs();
  const gxPoint* points = m_path->Points();
  const int32_t verbCount = m_path->VerbCount();
  if (m_verb >= verbCount) return false;

  // The contour starts at its move, or (a segment after a close) where the
  // last move was.
  if (verbs[m_verb] == GX_VERB_MOVE) {
    m_lastMove = points[m_point++];
    ++m_verb;
  }
  if (!AddPoint(m_lastMove)) return false;
  gxFixed distance = 0;
  bool segments = false;
  while (m_verb < verbCount && !m_failed) {
    const uint8_t verb = verbs[m_verb];
    if (verb == GX_VERB_MOVE) break;  // the next contour's
    if (verb == GX_VERB_CLOSE) {
      ++m_verb;
      m_closed = true;
      break;
    }
    const int n = PointsOf(verb);
    if (n == 0 || m_point + n > m_path->PointCount()) {  // not a verb of a path: the walk ends
      m_verb = verbCount;
      break;
    }
    // A segment starts at the last stored point and its other points follow directly, so one index
    // is enough to find them all. After a line (points 0 and 1), a quadratic has index 1 and uses
    // points 1 to 3.
    const uint32_t index = uint32_t(m_pointCount - 1);
    gxPoint seg[4];
    seg[0] = m_points[index];
    bool added = true;
    for (int i = 0; i < n; ++i) {
      seg[i + 1] = points[m_point + i];
      added = added && AddPoint(seg[i + 1]);
    }
    if (!added) {  // beyond 32767 points or without memory: measured up to here
      m_failed = true;
      break;
    }
    m_point += n;
    ++m_verb;
    segments = true;
    if (verb == GX_VERB_LINE) {
      const gxFixed d = gx_VectorLength(seg[1].x - seg[0].x, seg[1].y - seg[0].y);
      // The running distance moves on only when the piece was stored, so it stays equal to the
      // last segment's distance.
      if (d >= kMinPiece && AddSegment(gxFixed(uint32_t(distance) + uint32_t(d)), index, kParamEnd, kLine))
        distance = gxFixed(uint32_t(distance) + uint32_t(d));
    } else if (verb == GX_VERB_QUAD) {
      distance = MeasureCurve<3>(seg, distance, 0, kParamEnd, index);
    } else {
      distance = MeasureCurve<4>(seg, distance, 0, kParamEnd, index);
    }
  }
  if (m_failed) {  // skip what was not measured of this contour
    // Verbs and points must advance together here, or the next contour would read its coordinates
    // from the wrong place.
    while (m_verb < verbCount && verbs[m_verb] != GX_VERB_MOVE) {
      m_point += PointsOf(verbs[m_verb]);
      ++m_verb;
    }
  }
  if (segments && !m_failed && (m_closed || m_forceClosed)) {
    const gxPoint last = m_points[m_pointCount - 1];
    const gxPoint first = m_points[0];
    const gxFixed d = gx_VectorLength(first.x - last.x, first.y - last.y);
    // The closing line adds no point: kCloseLine tells the readers to take point 0 as its end. Its
    // index, that of the last point, differs from the index of the segment before it. If the
    // contour already ends at its start, no piece is added but it still counts as closed.
    if (d >= kMinPiece &&
        AddSegment(gxFixed(uint32_t(distance) + uint32_t(d)), uint32_t(m_pointCount - 1), kParamEnd, kCloseLine))
      distance = gxFixed(uint32_t(distance) + uint32_t(d));
    m_closed = true;
  }
  m_length = distance;
  return distance > 0;
}

gxFixed gxContourLength::Length() {
  if (m_length < 0) BuildNext();
  return m_length;
}

// Finds the first piece whose end distance is not below the one asked for, and the parameter
// within its whole segment. There must be at least one piece; the callers check this.
const gxContourLength::Segment* gxContourLength::FindSegment(gxFixed distance, gxFixed* t) const {
  int32_t lo = 0, hi = m_segmentCount - 1;
  while (lo < hi) {
    const int32_t mid = (lo + hi) >> 1;
    if (m_segments[mid].distance < distance)
      lo = mid + 1;
    else
      hi = mid;
  }
  const Segment& s = m_segments[lo];
  gxFixed startDistance = 0, startT = 0;
  if (lo > 0) {
    const Segment& previous = m_segments[lo - 1];
    startDistance = previous.distance;
    // The same index means an earlier piece of the same curve, so this piece starts at that
    // piece's parameter rather than at 0.
    if (previous.PointIndex() == s.PointIndex()) startT = ParamToFixed(previous.Param());
  }
  const gxFixed endT = ParamToFixed(s.Param());
  // Within a piece the parameter is taken as proportional to length. If pieces of one curve end at
  // distances 10 and 30 with parameters 0.5 and 1, distance 15 gives 0.5 + 0.5 * 5 / 20 = 0.625.
  const int64_t span = int64_t(s.distance) - startDistance;
  *t = span > 0 ? gxFixed(startT + (int64_t(endT) - startT) * (int64_t(distance) - startDistance) / span) : endT;
  return &s;
}

void gxContourLength::EvalSegment(const Segment& s, gxFixed t, gxPoint* position, gxPoint* tangent) const {
  const gxPoint* p = m_points + s.PointIndex();
  gxPoint tan = {0, 0};
  switch (s.Kind()) {
    case kLine:
    case kCloseLine: {
      const gxPoint a = p[0];
      const gxPoint b = s.Kind() == kLine ? p[1] : m_points[0];
      if (position) *position = gxPoint{Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)};
      tan = gxPoint{b.x - a.x, b.y - a.y};
      break;
    }
    case kQuad:
      gx_EvalQuad(p, t, position, &tan);
      break;
    default:
      gx_EvalCubic(p, t, position, &tan, nullptr);
      break;
  }
  // The tangent is scaled to length one; where the direction has no length to scale, it becomes
  // (0, 0).
  if (tangent && !gx_SetVectorLength(tangent, tan.x, tan.y, GX_FIXED_ONE)) *tangent = gxPoint{0, 0};
}

bool gxContourLength::PointAndTangentAt(gxFixed distance, gxPoint* position, gxPoint* tangent) {
  // Length() must run before the clamping below, since it may be what builds the contour and sets
  // m_length.
  if (!m_path || Length() <= 0 || m_segmentCount == 0) return false;
  if (distance < 0) distance = 0;
  if (distance > m_length) distance = m_length;
  gxFixed t;
  const Segment* s = FindSegment(distance, &t);
  EvalSegment(*s, t, position, tangent);
  return true;
}

void gxContourLength::CopySegmentPart(const Segment& s, gxFixed t0, gxFixed t1, gxPath* destination) const {
  // Appends the part from t0 to t1 without its start point, so the destination must already stand
  // there. Parts shorter than 16/65536 of the parameter range are left out.
  if (gx_Abs(t1 - t0) < 16) return;
  const gxPoint* p = m_points + s.PointIndex();
  switch (s.Kind()) {
    case kLine:
    case kCloseLine: {
      const gxPoint a = p[0];
      const gxPoint b = s.Kind() == kLine ? p[1] : m_points[0];
      destination->LineTo(Lerp(a.x, b.x, t1), Lerp(a.y, b.y, t1));
      break;
    }
    case kQuad: {
      gxPoint part[5] = {p[0], p[1], p[2]};
      gxPoint* q = part;
      if (t0 == 0) {
        if (t1 < GX_FIXED_ONE) gx_SplitQuadAt(p, part, t1);
      } else {
        gxPoint tail[5];
        gx_SplitQuadAt(p, tail, t0);
        // Entries 2 to 4 of the split are the curve from t0 to its end.
        part[0] = tail[2];
        part[1] = tail[3];
        part[2] = tail[4];
        if (t1 < GX_FIXED_ONE) {
          const gxPoint whole[3] = {part[0], part[1], part[2]};
          // The remaining curve has its own range from 0 to 1, so t1 is rescaled to it: t0 = 0.25
          // and t1 = 0.75 give 0.5 / 0.75, about 0.667.
          gx_SplitQuadAt(whole, part, gx_DivBits(t1 - t0, GX_FIXED_ONE - t0, 16));
        }
      }
      destination->QuadTo(q[1].x, q[1].y, q[2].x, q[2].y);
      break;
    }
    default: {
      gxPoint part[7] = {p[0], p[1], p[2], p[3]};
      if (t0 == 0) {
        if (t1 < GX_FIXED_ONE) gx_SplitCubicAt(p, part, t1);
      } else {
        gxPoint tail[7];
        gx_SplitCubicAt(p, tail, t0);
        // As for the quadratic, the part after t0 is kept, here entries 3 to 6, and then cut at
        // the rescaled t1.
        for (int i = 0; i < 4; ++i) part[i] = tail[3 + i];
        if (t1 < GX_FIXED_ONE) {
          const gxPoint whole[4] = {part[0], part[1], part[2], part[3]};
          gx_SplitCubicAt(whole, part, gx_DivBits(t1 - t0, GX_FIXED_ONE - t0, 16));
        }
      }
      destination->CubicTo(part[1].x, part[1].y, part[2].x, part[2].y, part[3].x, part[3].y);
      break;
    }
  }
}

bool gxContourLength::CopyPart(gxFixed start, gxFixed stop, gxPath* destination, bool startWithMove) {
  if (!m_path || !destination || Length() <= 0 || m_segmentCount == 0) return false;
  if (start < 0) start = 0;
  if (stop > m_length) stop = m_length;
  if (start >= stop) return false;
  gxFixed startT, stopT;
  const Segment* first = FindSegment(start, &startT);
  const Segment* last = FindSegment(stop, &stopT);
  // Without the move, the part continues from wherever the destination's last contour ended.
  if (startWithMove) {
    gxPoint p;
    EvalSegment(*first, startT, &p, nullptr);
    destination->MoveTo(p.x, p.y);
  }
  // Both ends lie on one line or curve, perhaps in different pieces of it, so a single cut from
  // startT to stopT covers them.
  if (first->PointIndex() == last->PointIndex()) {
    CopySegmentPart(*first, startT, stopT, destination);
    return true;
  }
  // Copies the rest of the whole curve, not just of this piece, which is why the loop skips
  // further pieces with the same index.
  CopySegmentPart(*first, startT, GX_FIXED_ONE, destination);
  uint32_t done = first->PointIndex();
  // Indexes rise along the array and last lies beyond first, so the loop stops at last's segment
  // at the latest.
  for (const Segment* s = first + 1; s->PointIndex() != last->PointIndex(); ++s) {
    if (s->PointIndex() == done) continue;  // a later piece of a curve already copied
    CopySegmentPart(*s, 0, GX_FIXED_ONE, destination);
    done = s->PointIndex();
  }
  // FindSegment gives stopT relative to the whole segment, so starting from 0 is right even when
  // last is a later piece of a curve.
  CopySegmentPart(*last, 0, stopT, destination);
  return true;
}
