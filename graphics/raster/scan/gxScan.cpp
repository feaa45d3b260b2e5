// Edge set-up and stepping, the sweep, the path and triangle fills and the
// clippers. UI thread.
#include "graphics/raster/scan/gxScan.h"

#include <algorithm>
#include <climits>
#include <new>

#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPath.h"

namespace {

// Keeps the low 32 bits. Like Add and Mul below it goes through unsigned types, so coordinates out
// of range wrap instead of being undefined behaviour.
inline int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// slope * d >> 16 on magnitudes, the sign restored.
inline int32_t MulShift16(int32_t slope, int32_t d) {
  // Works on the magnitude, so the result is rounded towards zero for both signs: slope -0x8000
  // over d 64 gives -32. d must not be negative; SetupLine passes 1 to 64.
  const uint32_t m = uint32_t((uint64_t(gx_Magnitude(slope)) * uint32_t(d)) >> 16);
  return slope < 0 ? int32_t(0u - m) : int32_t(m);
}

// Quotient of two 26.6 distances as 16.16: dx 32 over dy 64 is 0x8000. dy must be above 0, which
// SetupLine ensures by refusing lines that cross no row centre. The range test picks the values
// whose shifted form still fits 32 bits.
inline int32_t Slope(int32_t dx, int32_t dy) {
  if (dx == 0) return 0;
  if (dx >= -32768 && dx <= 32767) return int32_t((int64_t(dx) << 16) / dy);
  return gx_DivBits(dx, dy, 16);
}

// The limits are symmetric, and the upper one equals the firstY of the tail sentinel.
inline int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32767, 32767)); }

// Line set-up after the ordering: rows, slope, the first row's x.
bool SetupLine(gxEdge* e, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const gxIRect* clip, bool clamp) {
  // Rows are taken by their centres: a line from y 32 to y 96 (0.5 to 1.5) gives top 1 and bot 2,
  // so it covers row 1 alone. Equal values mean no centre is crossed and there is no edge.
  const int32_t top = (y0 + 32) >> 6, bot = (y1 + 32) >> 6;
  if (top >= bot) return false;
  if (clip && (top >= clip->bottom || bot <= clip->top)) return false;
  const int32_t slope = Slope(Wrap(int64_t(x1) - x0), y1 - y0);
  // From y0 to the first row centre the segment crosses: a start exactly
  // on a centre belongs to the row above (ends are taken, starts are not),
  // so the first crossed centre is a whole row further, not 0 away.
  const int32_t d = 64 - ((y0 + 32) & 63);
  // x is moved along the slope to the first row's centre, then turned from 26.6 into 16.16.
  e->x = int32_t(uint32_t(Add(x0, MulShift16(slope, d))) << 10);
  e->dx = slope;
  if (!clamp) {
    e->firstY = int16_t(top);
    e->lastY = int16_t(bot - 1);
    return true;
  }
  // Rows are stored in 16 bits. When the start is cut, x must follow the slope by the same number
  // of rows: top -40000 becomes -32767, and x moves on by 7233 slopes.
  const int16_t first = Clamp16(top);
  e->x = Add(e->x, -Mul(top - first, slope));
  e->firstY = first;
  e->lastY = Clamp16(bot - 1);
  return true;
}

// Far to the left, so that the walk in Backward stops at the head sentinel.
const int32_t kHeadX = -0x7fffffff;

}  // namespace

// Turns a curve's deviation from straight into the power of two of its segment count. The length
// is estimated as the longer side plus half the shorter. Each doubling of the segments cuts the
// deviation by four, hence half the bit count: 64 (one pixel) gives 2 >> 1 = 1, and 256 gives 4 >>
// 1 = 2. The result is at most 13, so the segment counts of both curve kinds fit the 16-bit
// curveCount.
int gx_DeviationToSteps(int32_t dx, int32_t dy) {
  const uint32_t a = gx_Magnitude(dx), b = gx_Magnitude(dy);
  uint32_t dist = a > b ? a + (b >> 1) : b + (a >> 1);
  dist >>= 5;
  if (dist == 0) return 0;
  return (32 - gx_CountLeadingZeros(dist)) >> 1;
}

// ------------------------------------------------------------ edges

bool gxEdge::InitLine(const gxPoint& p0, const gxPoint& p1, const gxIRect* clip, int shift) {
  // From 16.16 to 26.6, with the coordinates enlarged by 2^shift for supersampling; the clip must
  // be given in the same enlarged units.
  const int s = 10 - shift;
  int32_t x0 = p0.x >> s, y0 = p0.y >> s, x1 = p1.x >> s, y1 = p1.y >> s;
  winding = 1;
  // Edges run downwards, as the sweep steps row by row; winding remembers the direction the path
  // had.
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    winding = -1;
  }
  if (!SetupLine(this, x0, y0, x1, y1, clip, true)) return false;
  // A count of 0 tells the sweep that no further segment follows once lastY is done.
  curveCount = 0;
  curveShift = 0;
  if (clip && clip->top > firstY) ClipTop(*clip);
  return true;
}

void gxEdge::ClipTop(const gxIRect& clip) {
  // Moves x by one slope per skipped row, so it must run before firstY changes.
  x = Add(x, Mul(clip.top - firstY, dx));
  firstY = Clamp16(clip.top);
}

bool gxEdge::SetSegment(gxFixed x0, gxFixed y0, gxFixed x1, gxFixed y1) {
  // Curve points are held in 16.16 and go back to 26.6 here. No clip is passed, because SkipToClip
  // deals with the segments above it.
  return SetupLine(this, x0 >> 10, y0 >> 10, x1 >> 10, y1 >> 10, nullptr, false);
}

namespace {

// After the first segment: skip to the clip's top.
template <class E, class Next>
bool SkipToClip(E* e, const gxIRect* clip, Next next) {
  bool ok = next(e);
  if (!clip) return ok;
  // Segments that do not reach the clip are used up one by one. If the curve runs out first, the
  // edge is dropped.
  while (ok && !e->ReachesClipTop(*clip)) {
    if (e->curveCount == 0) return false;
    ok = next(e);
  }
  if (!ok) return false;
  // The first segment kept may still start above the clip, so its top is cut like that of a line.
  if (e->firstY < clip->top) e->ClipTop(*clip);
  return true;
}

}  // namespace

// Expects a piece that does not turn in y, as gx_MakeEdgeList provides. It sets up forward
// differences, so that each further point costs only additions and shifts.
bool gxQuadEdge::InitQuad(const gxPoint pts[3], const gxIRect* clip, int shift) {
  const int sh = 10 - shift;
  // 64 bits, so that the sums of three points and the shifts below cannot overflow before Wrap
  // cuts them.
  int64_t x0 = pts[0].x >> sh, y0 = pts[0].y >> sh, x1 = pts[1].x >> sh, y1 = pts[1].y >> sh;
  int64_t x2 = pts[2].x >> sh, y2 = pts[2].y >> sh;
  winding = 1;
  if (y0 > y2) {
    std::swap(x0, x2);
    std::swap(y0, y2);
    winding = -1;
  }
  const int64_t top = (y0 + 32) >> 6, bot = (y2 + 32) >> 6;
  if (top == bot) return false;
  if (clip && (top >= clip->bottom || bot <= clip->top)) return false;
  // A quarter of 2 p1 - p0 - p2 is the distance between the middle of the curve and the middle of
  // its chord.
  const int32_t ddx = Wrap((2 * x1 - x0 - x2) >> 2), ddy = Wrap((2 * y1 - y0 - y2) >> 2);
  int s = gx_DeviationToSteps(ddx, ddy);
  // At least two segments, because the second differences below shift by s - 1.
  if (s == 0) s = 1;
  curveCount = int16_t(1 << s);
  curveShift = uint8_t(s);
  const int64_t ax = x0 - 2 * x1 + x2, bx = x1 - x0, ay = y0 - 2 * y1 + y2, by = y1 - y0;
  qx = Wrap(x0 << 10);
  qy = Wrap(y0 << 10);
  // The differences are kept 2^s times too large to save precision, and NextQuadSegment shifts
  // them down at each step. For x points 0, 0, 64 and s 1, qdx is 32768 and the first step 16384,
  // a quarter pixel, which is the curve's place at its middle.
  qdx = Wrap((bx << 11) + ((ax << 10) >> s));
  qdy = Wrap((by << 11) + ((ay << 10) >> s));
  qddx = Wrap((ax << 10) >> (s - 1));
  qddy = Wrap((ay << 10) >> (s - 1));
  // The true end point is kept aside for the last segment, so rounding in the steps cannot leave a
  // gap to the next edge.
  qLastX = Wrap(x2 << 10);
  qLastY = Wrap(y2 << 10);
  return SkipToClip(this, clip, [](gxQuadEdge* e) { return e->NextQuadSegment(); });
}

// Steps on until a segment crosses a row centre, as shorter ones give no edge, or until the curve
// is used up. False means nothing is left, and the sweep then removes the edge.
bool gxQuadEdge::NextQuadSegment() {
  int count = curveCount;
  const int s = curveShift;
  int32_t x = qx, y = qy, dx0 = qdx, dy0 = qdy;
  bool ok;
  do {
    int32_t nx, ny;
    if (--count > 0) {
      nx = Add(x, dx0 >> s);
      dx0 = Add(dx0, qddx);
      ny = Add(y, dy0 >> s);
      dy0 = Add(dy0, qddy);
    } else {
      nx = qLastX;
      ny = qLastY;
    }
    if (ny < y) ny = y;  // rounding never steps upward
    ok = SetSegment(x, y, nx, ny);
    x = nx;
    y = ny;
  } while (count > 0 && !ok);
  // The point and differences are stored back so that the next call goes on from here.
  qx = x;
  qy = y;
  qdx = dx0;
  qdy = dy0;
  curveCount = int16_t(count);
  return ok;
}

bool gxCubicEdge::InitCubic(const gxPoint pts[4], const gxIRect* clip, int shift) {
  const int sh = 10 - shift;
  int64_t x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = pts[i].x >> sh;
    y[i] = pts[i].y >> sh;
  }
  winding = 1;
  if (y[0] > y[3]) {
    // Reversing all four points gives the same curve run the other way.
    std::reverse(x, x + 4);
    std::reverse(y, y + 4);
    winding = -1;
  }
  const int64_t top = (y[0] + 32) >> 6, bot = (y[3] + 32) >> 6;
  if (top == bot) return false;
  if (clip && (top >= clip->bottom || bot <= clip->top)) return false;
  auto deviation = [](const int64_t* v) {
    // 19 / 512 stands in for 1 / 27. The first value is then the distance from the curve at t =
    // 1/3 to the first control point, the second that from t = 2/3 to the second one; the larger
    // decides.
    const int64_t a = (8 * v[0] - 15 * v[1] + 6 * v[2] + v[3]) * 19 >> 9;
    const int64_t b = (v[0] + 6 * v[1] - 15 * v[2] + 8 * v[3]) * 19 >> 9;
    const int64_t m = std::max(a < 0 ? -a : a, b < 0 ? -b : b);
    return int32_t(std::min<int64_t>(m, INT32_MAX));
  };
  const int s = gx_DeviationToSteps(deviation(x), deviation(y));
  // One doubling more than estimated, so a cubic has at least two segments. Its count is negative
  // and climbs to 0, which is how the sweep tells it from a quadratic edge.
  const int u = s + 1;
  curveCount = int16_t(-(1 << u));
  curveShift = uint8_t(u);
  auto setup = [&](const int64_t* v, gxFixed* c, gxFixed* cd, gxFixed* cdd, gxFixed* cddd, gxFixed* last) {
    // Coefficients of the cubic v0 + 3 b t + 3 c2 t^2 + d t^3. From them come the first
    // difference, held 2^u times too large, and the second and third, held 2^(2u) times too large,
    // to match the shifts in NextCubicSegment.
    const int64_t b = v[1] - v[0], c2 = v[0] - 2 * v[1] + v[2], d = v[3] + 3 * (v[1] - v[2]) - v[0];
    *c = Wrap(v[0] << 10);
    *cd = Wrap(3 * (b << 10) + ((3 * (c2 << 10)) >> u) + ((d << 10) >> (2 * u)));
    *cdd = Wrap(6 * (c2 << 10) + ((3 * (d << 10)) >> s));
    *cddd = Wrap((3 * (d << 10)) >> s);
    *last = Wrap(v[3] << 10);
  };
  setup(x, &cx, &cdx, &cddx, &cdddx, &cLastX);
  setup(y, &cy, &cdy, &cddy, &cdddy, &cLastY);
  return SkipToClip(this, clip, [](gxCubicEdge* e) { return e->NextCubicSegment(); });
}

bool gxCubicEdge::NextCubicSegment() {
  int count = curveCount;
  const int s = curveShift;
  int32_t x = cx, y = cy;
  bool ok;
  do {
    int32_t nx, ny;
    // Counts up towards 0; the step that reaches it takes the exact end point instead of the
    // summed one.
    if (++count < 0) {
      nx = Add(x, cdx >> s);
      cdx = Add(cdx, cddx >> s);
      // The order matters: x uses the old first difference, which then takes the old second, which
      // last takes the third.
      cddx = Add(cddx, cdddx);
      ny = Add(y, cdy >> s);
      cdy = Add(cdy, cddy >> s);
      cddy = Add(cddy, cdddy);
    } else {
      nx = cLastX;
      ny = cLastY;
    }
    if (ny < y) ny = y;  // rounding never steps upward
    ok = SetSegment(x, y, nx, ny);
    x = nx;
    y = ny;
  } while (count < 0 && !ok);
  cx = x;
  cy = y;
  curveCount = int16_t(count);
  return ok;
}

// ------------------------------------------------------------ edge list

int32_t gx_CountEdgeSlots(const gxPath& path) {
  // The same walk as the list's: a contour that goes on after a close
  // without a move adds a closing line the points do not account for.
  gxPath::Iter it(path, true);
  gxPoint pts[4];
  int64_t slots = 0;
  for (uint8_t verb; (verb = it.Next(pts)) != GX_VERB_DONE;) {
    if (verb == GX_VERB_LINE) slots += 1;
    else if (verb == GX_VERB_QUAD) slots += 2;  // split at its y turn
    else if (verb == GX_VERB_CUBIC) slots += 3;  // split at its two y turns
  }
  // Too many edges give -1, and gx_RasterizePathShifted then draws nothing.
  return slots > INT32_MAX / 2 ? -1 : int32_t(slots);
}

size_t gx_EdgeBlockBytes(int32_t slots) {
  // Room for the pointer list and, behind it, one cubic record per slot, whatever kind of edge
  // ends up there.
  return size_t(slots) * (sizeof(gxEdge*) + sizeof(gxCubicEdge));
}

int gx_MakeEdgeList(void* storage, int32_t slots, const gxPath& path, const gxIRect* clip, gxEdge** list,
                    int shift) {
  char* records = static_cast<char*>(storage) + size_t(slots) * sizeof(gxEdge*);
  int count = 0;
  // Only an accepted edge moves the record pointer on; the memory of a refused one is used again
  // by the next edge.
  auto take = [&](gxEdge* e, size_t bytes) {
    if (count >= slots) return;  // never: the block holds every edge of the walk
    list[count++] = e;
    records += bytes;
  };
  gxPath::Iter it(path, true);
  gxPoint pts[4];
  for (uint8_t verb; (verb = it.Next(pts)) != GX_VERB_DONE;) {
    switch (verb) {
      case GX_VERB_LINE: {
        auto* e = new (records) gxEdge;
        if (e->InitLine(pts[0], pts[1], clip, shift)) take(e, sizeof(gxEdge));
        break;
      }
      case GX_VERB_QUAD: {
        // Up to two pieces sharing their middle point, so piece i starts at point 2 i. The split
        // is needed because an edge can only run down.
        gxPoint mono[5];
        const int n = gx_SplitQuadAtYTurn(pts, mono) + 1;
        for (int i = 0; i < n; ++i) {
          auto* e = new (records) gxQuadEdge;
          if (e->InitQuad(mono + 2 * i, clip, shift)) take(e, sizeof(gxQuadEdge));
        }
        break;
      }
      case GX_VERB_CUBIC: {
        // Up to three pieces with shared end points: 10 points, piece i starting at point 3 i.
        gxPoint mono[10];
        const int n = gx_SplitCubicAtYTurns(pts, mono) + 1;
        for (int i = 0; i < n; ++i) {
          auto* e = new (records) gxCubicEdge;
          if (e->InitCubic(mono + 3 * i, clip, shift)) take(e, sizeof(gxCubicEdge));
        }
        break;
      }
      default:
        break;
    }
  }
  return count;
}

// Sorts by first row, then by x, and links the list. count must be at least 1, since the first and
// last entries are read. The outer links stay null until the caller ties in its head and tail
// sentinels.
gxEdge* gx_OrderEdges(gxEdge** list, int count, gxEdge** last) {
  auto before = [](const gxEdge* a, const gxEdge* b) {
    return a->firstY != b->firstY ? a->firstY < b->firstY : a->x < b->x;
  };
  if (count <= 16) {  // a few edges: insertion
    for (int i = 1; i < count; ++i) {
      gxEdge* e = list[i];
      int j = i;
      for (; j > 0 && before(e, list[j - 1]); --j) list[j] = list[j - 1];
      list[j] = e;
    }
  } else {
    std::sort(list, list + count, before);
  }
  for (int i = 0; i < count; ++i) {
    list[i]->prev = i > 0 ? list[i - 1] : nullptr;
    list[i]->next = i + 1 < count ? list[i + 1] : nullptr;
  }
  *last = list[count - 1];
  return list[0];
}

// --------------------------------------------------------------- sweep

namespace {

// Needs no null tests, because the sentinels give every edge in the sweep a neighbour on both
// sides.
inline void Unlink(gxEdge* e) {
  e->prev->next = e->next;
  e->next->prev = e->prev;
}

// Moves e backwards until its predecessor's x is not greater.
inline void Backward(gxEdge* e) {
  gxEdge* p = e->prev;
  // Equal x counts as in order, so edges that meet are not moved past each other.
  if (p->x <= e->x) return;
  Unlink(e);
  do p = p->prev;
  while (p->x > e->x);
  e->prev = p;
  e->next = p->next;
  p->next->prev = e;
  p->next = e;
}

}  // namespace

void gx_SweepEdges(gxEdge* head, int fillType, gxBlitter* blitter, int stop, gxRowProc rowProc) {
  // Selects the winding bits that mean inside: only the lowest for an odd fill type, which is
  // even-odd, and all of them otherwise, which is non-zero.
  const int32_t mask = (fillType & 1) ? 1 : -1;
  int y = head->next->firstY;
  for (; y < stop; ++y) {
    if (rowProc) rowProc(blitter, y, true);
    int w = 0, left = 0;
    bool inside = false;
    int32_t prevX = head->x;
    gxEdge* e = head->next;
    // The edges active on this row form the front of the list. The tail's firstY of INT16_MAX ends
    // the loop as long as y stays below it.
    while (e->firstY <= y) {
      // Taken first, because e may be unlinked or moved further forward below.
      gxEdge* next = e->next;
      w += e->winding;
      // Rounded to the nearest pixel border: edges at 2.25 and 5.75 give 2 and 6, so pixels 2 to 5
      // are filled.
      const int x = (e->x + 0x8000) >> 16;
      if (w & mask) {
        if (!inside) {
          left = x;
          inside = true;
        }
      } else {
        // The span is written once the winding is back outside; edges that round to the same
        // column write nothing.
        if (x != left) blitter->FillSpan(left, y, x - left);
        inside = false;
      }
      // On an edge's last row a curve loads its next segment, whose x already belongs to its own
      // first row, so dx is added only in the other branch. Lines and finished curves leave the
      // list.
      if (e->lastY == y) {
        bool more = false;
        if (e->curveCount < 0) more = static_cast<gxCubicEdge*>(e)->NextCubicSegment();
        else if (e->curveCount > 0) more = static_cast<gxQuadEdge*>(e)->NextQuadSegment();
        if (!more) {
          Unlink(e);
          e = next;
          continue;
        }
      } else {
        e->x = Add(e->x, e->dx);
      }
      // Restores the x order for the next row when edges cross. prevX stays the largest x seen, so
      // a later edge is compared with the right one.
      if (e->x < prevX) Backward(e);
      else prevX = e->x;
      e = next;
    }
    if (rowProc) rowProc(blitter, y, false);
    // Edges starting on the next row join in x order.
    for (gxEdge* n = e; n->firstY == y + 1;) {
      // Saved before Backward relinks n.
      gxEdge* after = n->next;
      Backward(n);
      n = after;
    }
    // With a row callback the loop goes on to stop, since rows without edges still have to be
    // written for an inverse fill.
    if (!rowProc && head->next->firstY == INT16_MAX) break;  // nothing left to draw
  }
}

namespace {

// Writes the gaps between the spans of an inverse fill.
class gxInverseSpanBlitter : public gxBlitter {
 public:
  gxInverseSpanBlitter(gxBlitter* target, int left, int right) : m_target(target), m_left(left), m_right(right) {}
  // The gaps stay inside [left, right) also where the path reaches past.
  void FillSpan(int x, int y, int width) override {
    // Writes the gap up to the new span. With limits 0 and 10, a span over 3 to 5 writes 0 to 3
    // here, and Row writes 5 to 10 when the row ends.
    const int end = std::min(x, m_right);
    if (end > m_next) m_target->FillSpan(m_next, y, end - m_next);
    // The larger value wins, so a span ending left of what is already covered does not open it
    // again.
    m_next = std::max(m_next, x + width);
  }
  // Must be called at both ends of a row: the start resets the position, the end writes what
  // remains on the right.
  void Row(int y, bool start) {
    if (start) {
      m_next = m_left;
    } else if (m_right > m_next) {
      m_target->FillSpan(m_next, y, m_right - m_next);
    }
  }

 private:
  gxBlitter* m_target;
  int m_left, m_right, m_next = 0;
};

void InverseRowProc(gxBlitter* blitter, int y, bool start) { static_cast<gxInverseSpanBlitter*>(blitter)->Row(y, start); }

// The path's points' bounds rounded to pixels; empty for a path without
// segments.
gxIRect RoundedBounds(const gxPath& path) {
  if (path.PointCount() <= 1) return gxIRect{0, 0, 0, 0};
  gxRect r;
  gx_PointsBounds(&r, path.Points(), path.PointCount());
  // Adds the half in 64 bits, so coordinates near the limit do not overflow.
  auto round = [](gxFixed v) { return int32_t((int64_t(v) + 0x8000) >> 16); };
  return gxIRect{round(r.left), round(r.top), round(r.right), round(r.bottom)};
}

}  // namespace

void gx_RasterizePathShifted(const gxPath& path, const gxIRect* clip, gxBlitter* blitter, int stop, int shift,
                             const gxRasterRegion& region, int startRow) {
  if (path.PointCount() <= 0) return;
  const int32_t slots = gx_CountEdgeSlots(path);
  if (slots < 0) return;
  // A block the heap cannot supply draws nothing.
  void* block = gx_Alloc(gx_EdgeBlockBytes(std::max<int32_t>(slots, 1)));
  if (!block) return;
  gxEdge** list = static_cast<gxEdge**>(block);
  const int count = gx_MakeEdgeList(block, slots, path, clip, list, shift);
  const bool inverse = (path.FillType() & GX_FILL_INVERSE) != 0;
  // Without edges a normal fill has nothing to draw, while an inverse one still has to write its
  // rows.
  if (count == 0 && !inverse) {
    gx_Free(block);
    return;
  }
  gxEdge head{}, tail{};
  // The sentinels frame the list: the head takes the place before the first edge, and the tail's
  // row is the largest a 16-bit field can hold.
  head.firstY = -32767;
  head.x = kHeadX;
  tail.firstY = INT16_MAX;
  tail.x = INT32_MAX;
  if (count > 0) {
    gxEdge* last;
    gxEdge* first = gx_OrderEdges(list, count, &last);
    head.next = first;
    first->prev = &head;
    last->next = &tail;
    tail.prev = last;
  } else {
    head.next = &tail;
    tail.prev = &head;
  }
  // stop comes in pixel rows and is enlarged here; the clip is compared as it stands, so it must
  // already be in enlarged rows.
  stop <<= shift;
  if (clip && clip->bottom < stop) stop = clip->bottom;
  if (inverse) {
    gxInverseSpanBlitter gaps(blitter, region.Bounds().left << shift, region.Bounds().right << shift);
    // The rows of the path's bounds above its first edge are all outside.
    int y = startRow;
    if (clip) y = std::max(y, clip->top);
    // With no edges, firstY is that of the tail, so the loop below writes all rows up to stop as
    // outside.
    const int firstEdge = std::min<int>(head.next->firstY, stop);
    for (; y < firstEdge; ++y) {
      // Start and end with no span between them write the full width from left to right.
      InverseRowProc(&gaps, y, true);
      InverseRowProc(&gaps, y, false);
    }
    if (count > 0) gx_SweepEdges(&head, path.FillType(), &gaps, stop, InverseRowProc);
  } else {
    gx_SweepEdges(&head, path.FillType(), blitter, stop, nullptr);
  }
  gx_Free(block);
}

void gx_RasterizePath(const gxPath& path, const gxRasterRegion& clip, gxBlitter* blitter) {
  if (clip.IsEmpty()) return;
  const gxIRect ir = RoundedBounds(path);
  const bool inverse = (path.FillType() & GX_FILL_INVERSE) != 0;
  // A path whose rounded bounds are empty covers no pixel, so its inverse is the whole clip.
  if (ir.left >= ir.right || ir.top >= ir.bottom) {
    if (inverse) gx_FillRegion(blitter, clip);
    return;
  }
  gxClipperSet set;
  set.Init(blitter, &clip, ir);
  // No blitter means the bounds miss the clip; again the inverse is the whole clip.
  if (!set.blitter) {
    if (inverse) gx_FillRegion(blitter, clip);
    return;
  }
  const gxIRect& cb = clip.Bounds();
  if (inverse) {
    // The clip above the bounds, the rows of the bounds, then the clip below
    // them: rows reach the blitter in increasing order.
    if (cb.top < ir.top) gx_FillRegionRect(blitter, gxIRect{cb.left, cb.top, cb.right, ir.top}, clip);
    // Replaces the choice made by Init, which was based on the path's bounds: the gaps of an
    // inverse fill reach out to the sides of the clip.
    set.InitInverse(blitter, clip);
  }
  gx_RasterizePathShifted(path, set.clip, set.blitter, ir.bottom, 0, clip, ir.top);
  if (inverse && ir.bottom < cb.bottom)
    gx_FillRegionRect(blitter, gxIRect{cb.left, std::max(ir.bottom, cb.top), cb.right, cb.bottom}, clip);
}

void gx_RasterizeTriangle(const gxPoint pts[3], const gxRasterRegion* clip, gxBlitter* blitter) {
  gxRect r;
  gx_PointsBounds(&r, pts, 3);
  auto round = [](gxFixed v) { return int32_t((int64_t(v) + 0x8000) >> 16); };
  const gxIRect ir = {round(r.left), round(r.top), round(r.right), round(r.bottom)};
  if (ir.left >= ir.right || ir.top >= ir.bottom) return;
  if (clip && clip->IsEmpty()) return;
  gxClipperSet set;
  set.Init(blitter, clip, ir);
  if (!set.blitter) return;
  // Three lines need no heap, so the edges live on the stack. A refused edge leaves its slot to
  // the next.
  gxEdge edges[3];
  gxEdge* list[3];
  int count = 0;
  for (int i = 0; i < 3; ++i)
    if (edges[count].InitLine(pts[i], pts[(i + 1) % 3], set.clip, 0)) {
      list[count] = &edges[count];
      ++count;
    }
  // A span needs a left and a right edge.
  if (count < 2) return;
  gxEdge head{}, tail{};
  head.firstY = -32767;
  head.x = kHeadX;
  tail.firstY = INT16_MAX;
  tail.x = INT32_MAX;
  gxEdge* last;
  head.next = gx_OrderEdges(list, count, &last);
  head.next->prev = &head;
  last->next = &tail;
  tail.prev = last;
  int stop = ir.bottom;
  if (set.clip && set.clip->bottom < stop) stop = set.clip->bottom;
  // Fill type 1 is even-odd; for a triangle it covers the same pixels as non-zero, whichever way
  // the points run.
  gx_SweepEdges(&head, 1, set.blitter, stop, nullptr);
}

// ------------------------------------------------------------ clippers

gxClipperSet* gxClipperSet::Init(gxBlitter* target, const gxRasterRegion* region, const gxIRect& bounds) {
  // A blitter still null on return tells the caller that nothing is visible. clip, when set,
  // points at the region's own bounds, so the region must outlive the set.
  blitter = nullptr;
  clip = nullptr;
  if (!region) {
    blitter = target;
    return this;
  }
  const gxIRect& rb = region->Bounds();
  if (region->IsEmpty() || rb.left >= bounds.right || bounds.left >= rb.right || rb.top >= bounds.bottom ||
      bounds.top >= rb.bottom)
    return this;
  if (region->IsRect()) {
    if (gx_RectContainsRect(rb, bounds)) {
      blitter = target;
    } else if (rb.left <= bounds.left && rb.right >= bounds.right) {
      // Only rows stick out, and the edge set-up and stop already cut those through clip, so spans
      // can go straight to the target.
      blitter = target;
      clip = &rb;
    } else {
      // The sides stick out as well, so each span has to be cut in x.
      rectClipper.Init(target, rb);
      blitter = &rectClipper;
      clip = &rb;
    }
    return this;
  }
  regionClipper.Init(target, region);
  blitter = &regionClipper;
  clip = &rb;
  return this;
}

void gxClipperSet::InitInverse(gxBlitter* target, const gxRasterRegion& region) {
  if (region.IsComplex()) {
    regionClipper.Init(target, &region);
    blitter = &regionClipper;
  } else {
    // A rectangular region needs no clipper, as the gap writer already stays within its left and
    // right bounds and clip limits the rows.
    blitter = target;
  }
  clip = &region.Bounds();
}

gxBlitter* gxLineClipperSet::Init(gxLineClipperSet* set, gxBlitter* target, const gxRasterRegion* region) {
  if (!region) return target;
  // Callers get a blitter in every case and need no test for an empty region.
  if (region->IsEmpty()) return &set->nullBlitter;
  if (region->IsRect()) {
    set->rectClipper.Init(target, region->Bounds());
    return &set->rectClipper;
  }
  set->regionClipper.Init(target, region);
  return &set->regionClipper;
}

// Makes a run start at offset. One run of 8 split at 3 becomes a run of 3 at index 0 and one of 5
// at index 3, both with the same coverage. An offset at or past the end, or already on a run
// start, changes nothing.
void gx_SplitCoverageRun(int16_t* runs, uint8_t* coverage, int offset) {
  int i = 0;
  while (i + runs[i] <= offset) {
    if (runs[i] <= 0) return;
    i += runs[i];
  }
  if (i == offset) return;
  const int n = runs[i];
  coverage[offset] = coverage[i];
  runs[i] = int16_t(offset - i);
  runs[offset] = int16_t(n - (offset - i));
}

namespace {

// A private copy of a run list for a clipper to cut (a run list is indexed
// by pixel offset: width + 1 entries).
class RunCopy {
 public:
  RunCopy(const uint8_t* coverage, const int16_t* runs) {
    int total = 0;
    while (runs[total] > 0) total += runs[total];
    m_total = total;
    // Three bytes per entry, so runs up to 255 pixels wide fit the inline buffer and wider ones go
    // to the heap.
    const size_t bytes = size_t(total + 1) * (sizeof(int16_t) + 1);
    if (bytes <= sizeof(m_inline)) {
      m_runs = reinterpret_cast<int16_t*>(m_inline);
    } else {
      m_heap = gx_Alloc(bytes);
      // m_runs stays null, Ok reports it, and the clippers skip the row.
      if (!m_heap) return;
      m_runs = static_cast<int16_t*>(m_heap);
    }
    m_coverage = reinterpret_cast<uint8_t*>(m_runs + total + 1);
    // Only the entries at run starts are copied. The rest stay unset until gx_SplitCoverageRun
    // writes one, as a reader hops from start to start.
    for (int i = 0; i < total; i += runs[i]) {
      m_runs[i] = runs[i];
      m_coverage[i] = coverage[i];
    }
    m_runs[total] = 0;
  }
  ~RunCopy() { gx_Free(m_heap); }
  bool Ok() const { return m_runs != nullptr; }
  int Total() const { return m_total; }
  int16_t* Runs() { return m_runs; }
  uint8_t* Coverage() { return m_coverage; }

 private:
  alignas(int16_t) unsigned char m_inline[3 * 256];
  void* m_heap = nullptr;
  int16_t* m_runs = nullptr;
  uint8_t* m_coverage = nullptr;
  int m_total = 0;
};

int RunTotal(const int16_t* runs) {
  int total = 0;
  while (runs[total] > 0) total += runs[total];
  return total;
}

// The result may be inside out when the two do not meet, so callers test it with Empty.
gxIRect Meet(const gxIRect& a, const gxIRect& b) {
  return gxIRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}
bool Empty(const gxIRect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

void gxRectClipper::FillSpan(int x, int y, int width) {
  if (y < m_clip.top || y >= m_clip.bottom) return;
  const int x0 = std::max(x, m_clip.left);
  const int w = std::min(x + width, m_clip.right) - x0;
  if (w > 0) m_target->FillSpan(x0, y, w);
}

void gxRectClipper::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (y < m_clip.top || y >= m_clip.bottom || x >= m_clip.right || runs[0] <= 0) return;
  const int total = RunTotal(runs);
  if (x + total <= m_clip.left) return;
  // Runs wholly inside pass through without a copy.
  if (x >= m_clip.left && x + total <= m_clip.right) {
    m_target->FillCoverageRuns(x, y, coverage, runs);
    return;
  }
  RunCopy copy(coverage, runs);
  if (!copy.Ok()) return;
  int start = 0;
  if (x < m_clip.left) {
    // For x 10, 20 pixels and a clip of 15 to 25, start is 5 and end 15. A run is made to begin at
    // each, the entry at 15 becomes the end mark, and the target is called at x 15.
    start = m_clip.left - x;
    gx_SplitCoverageRun(copy.Runs(), copy.Coverage(), start);
  }
  if (x + total > m_clip.right) {
    const int end = m_clip.right - x;
    gx_SplitCoverageRun(copy.Runs(), copy.Coverage(), end);
    copy.Runs()[end] = 0;
  }
  m_target->FillCoverageRuns(x + start, y, copy.Coverage() + start, copy.Runs() + start);
}

void gxRectClipper::FillColumn(int x, int y, int height, uint8_t alpha) {
  if (x < m_clip.left || x >= m_clip.right) return;
  const int y0 = std::max(y, m_clip.top), y1 = std::min(y + height, m_clip.bottom);
  if (y0 < y1) m_target->FillColumn(x, y0, y1 - y0, alpha);
}

void gxRectClipper::FillRect(int x, int y, int width, int height) {
  const gxIRect r = Meet(gxIRect{x, y, x + width, y + height}, m_clip);
  if (!Empty(r)) m_target->FillRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void gxRectClipper::FillMask(const gxMask& mask, const gxIRect& clip) {
  const gxIRect r = Meet(clip, m_clip);
  // The mask is passed on whole; only the rectangle to be written shrinks.
  if (!Empty(r)) m_target->FillMask(mask, r);
}

void gxRegionClipper::FillSpan(int x, int y, int width) {
  gxRegionSpanIterator it;
  it.Start(*m_clip, y, x, x + width);
  int32_t l, r;
  while (it.Next(&l, &r)) m_target->FillSpan(l, y, r - l);
}

void gxRegionClipper::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (runs[0] <= 0) return;
  const int total = RunTotal(runs);
  gxRegionSpanIterator it;
  if (!it.Start(*m_clip, y, x, x + total)) return;
  RunCopy copy(coverage, runs);
  if (!copy.Ok()) return;
  int16_t* rr = copy.Runs();
  uint8_t* cc = copy.Coverage();
  // first is the offset where the visible part begins, -1 while none was found; end is where the
  // latest interval stopped.
  int32_t l, r, first = -1, end = 0;
  while (it.Next(&l, &r)) {
    const int a = l - x, b = r - x;
    // Runs are split at both borders of the interval, so a gap consists of whole runs and can be
    // set to 0 without touching visible pixels.
    gx_SplitCoverageRun(rr, cc, a);
    if (b < total) gx_SplitCoverageRun(rr, cc, b);
    // The gap before this interval writes nothing.
    if (first < 0) first = a;
    else
      for (int i = end; i < a; i += rr[i]) cc[i] = 0;
    end = b;
  }
  if (first < 0) return;
  // Ends the list after the last interval, so one call to the target covers the whole row.
  rr[end] = 0;
  m_target->FillCoverageRuns(x + first, y, cc + first, rr + first);
}

void gxRegionClipper::FillColumn(int x, int y, int height, uint8_t alpha) {
  // The column is handled as a rectangle one pixel wide and cut into the pieces the region leaves.
  gxRegionClipIterator it;
  for (it.Start(*m_clip, gxIRect{x, y, x + 1, y + height}); !it.done; it.Next())
    m_target->FillColumn(x, it.top, it.bottom - it.top, alpha);
}

void gxRegionClipper::FillRect(int x, int y, int width, int height) {
  gxRegionClipIterator it;
  for (it.Start(*m_clip, gxIRect{x, y, x + width, y + height}); !it.done; it.Next())
    m_target->FillRect(it.left, it.top, it.right - it.left, it.bottom - it.top);
}

void gxRegionClipper::FillMask(const gxMask& mask, const gxIRect& clip) {
  gxRegionClipIterator it;
  for (it.Start(*m_clip, clip); !it.done; it.Next())
    m_target->FillMask(mask, gxIRect{it.left, it.top, it.right, it.bottom});
}

// ------------------------------------------------------ region writers

void gx_FillRegionRect(gxBlitter* blitter, const gxIRect& rect, const gxRasterRegion& region) {
  gxRegionClipIterator it;
  for (it.Start(region, rect); !it.done; it.Next())
    blitter->FillRect(it.left, it.top, it.right - it.left, it.bottom - it.top);
}

void gx_FillRegion(gxBlitter* blitter, const gxRasterRegion& region) {
  gxRegionIterator it;
  for (it.Start(region); !it.done; it.Next())
    blitter->FillRect(it.left, it.top, it.right - it.left, it.bottom - it.top);
}

void gx_FillMaskClipped(gxBlitter* blitter, const gxMask& mask, const gxRasterRegion& region) {
  if (region.IsEmpty() || Empty(mask.bounds)) return;
  gxRegionClipIterator it;
  // The mask goes out once per visible rectangle, each time with that rectangle as its clip.
  for (it.Start(region, mask.bounds); !it.done; it.Next())
    blitter->FillMask(mask, gxIRect{it.left, it.top, it.right, it.bottom});
}

void gx_FillOutsideBounds(gxBlitter* blitter, const gxIRect& bounds, const gxRasterRegion& region) {
  // Fills only the bands above and below the bounds, over the region's full width; the parts left
  // and right of the bounds are not written here.
  const gxIRect& rb = region.Bounds();
  if (rb.top < bounds.top) gx_FillRegionRect(blitter, gxIRect{rb.left, rb.top, rb.right, bounds.top}, region);
  if (bounds.bottom < rb.bottom)
    gx_FillRegionRect(blitter, gxIRect{rb.left, bounds.bottom, rb.right, rb.bottom}, region);
}
