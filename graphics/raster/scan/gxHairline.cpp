// Hairlines and anti-aliased rectangles. UI thread.
#include "graphics/raster/scan/gxHairline.h"

#include <algorithm>

#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/scan/gxScan.h"

namespace {

// Draws one-pixel lines, rectangles and curves, plus rectangles with soft edges. The public
// functions first compare pixel bounds with the clip, to skip hidden shapes and to drop the clip
// when it holds them entirely. Lines then move from 16.16 to 26.6 and are walked along their
// longer axis, one step per pixel centre crossed, with the other coordinate kept in 16.16. Curves
// are halved into chords, which go to the line function the caller supplies.
constexpr int kAntiSplit = 32705;  // 26.6: a longer segment is halved
constexpr int kRunPiece = 100;

// Adds through unsigned so that running past the 32-bit range wraps instead of being undefined.
inline int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// From a 26.6 start to the first pixel centre it crosses (a start on a
// centre belongs to the pixel before).
inline int32_t FirstCentreDistance(int32_t v) { return 64 - ((v + 32) & 63); }

// a * b >> 16 truncated toward zero.
inline int32_t MulTrunc16(int32_t a, int32_t b) {
  const int64_t p = int64_t(a) * b;
  // Negative products are shifted as positives: -3 times 0x8000 gives -1, where a plain shift
  // would give -2.
  return int32_t(p < 0 ? -((-p) >> 16) : p >> 16);
}

bool Meets(const gxIRect& a, const gxIRect& b) {
  // Edges are half open, so rectangles that only touch do not meet.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The blitter for drawing `bounds` under a clip: the blitter itself when
// the clip is absent or one rectangle holding them, a clipper from `set`
// otherwise; null when nothing can be drawn.
gxBlitter* ClipFor(const gxIRect& bounds, const gxRasterRegion* clip, gxBlitter* blitter, gxLineClipperSet* set) {
  if (!clip) return blitter;
  if (clip->IsEmpty() || !Meets(bounds, clip->Bounds())) return nullptr;
  if (clip->FastContains(bounds)) return blitter;
  return gxLineClipperSet::Init(set, blitter, clip);
}

void HairLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, gxBlitter* b) {
  const int32_t dx = x1 - x0, dy = y1 - y0;
  if (gx_Abs(dx) <= gx_Abs(dy)) {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    // Covers the rows whose centres the line crosses, leaving out the last bound: y from 10 to 200
    // gives rows 0, 1 and 2. Equal bounds return early, which also keeps a zero height away from
    // the division.
    const int r0 = (y0 + 32) >> 6, r1 = (y1 + 32) >> 6;
    if (r0 == r1) return;
    const int32_t slope = gx_DivBits(x1 - x0, y1 - y0, 16);
    // Moves x along to the first row centre before stepping, then turns 26.6 into 16.16. A start
    // at y = 10 is 22 units from the centre at 32.
    int32_t x = int32_t(uint32_t(x0 + MulTrunc16(FirstCentreDistance(y0), slope)) << 10);
    for (int r = r0; r < r1; ++r, x = Add(x, slope)) b->FillSpan(x >> 16, r, 1);
  } else {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int c0 = (x0 + 32) >> 6, c1 = (x1 + 32) >> 6;
    if (c0 == c1) return;
    const int32_t slope = gx_DivBits(y1 - y0, x1 - x0, 16);
    int32_t y = int32_t(uint32_t(y0 + MulTrunc16(FirstCentreDistance(x0), slope)) << 10);
    for (int c = c0; c < c1; ++c, y = Add(y, slope)) b->FillSpan(c, y >> 16, 1);
  }
}

// Coverage runs of one value over a row, in pieces of at most 100 pixels.
void CoverageRow(gxBlitter* b, int x, int y, int count, uint8_t value) {
  // The buffers hold one piece plus its terminator, so a row of 250 pixels goes out as 100, 100
  // and 50.
  uint8_t coverage[kRunPiece + 1];
  int16_t runs[kRunPiece + 1];
  while (count > 0) {
    const int n = std::min(count, kRunPiece);
    coverage[0] = value;
    runs[0] = int16_t(n);
    runs[n] = 0;
    b->FillCoverageRuns(x, y, coverage, runs);
    x += n;
    count -= n;
  }
}

void OnePixel(gxBlitter* b, int x, int y, uint8_t a) {
  const uint8_t coverage[2] = {a, 0};
  const int16_t runs[2] = {1, 0};
  b->FillCoverageRuns(x, y, coverage, runs);
}

// One anti-aliased segment in 26.6, optionally cut to a rectangle.
void AntiSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const gxIRect* clip, gxBlitter* blitter) {
  // Either extent reaching the limit, about 511 pixels, splits the segment at its midpoint. The
  // halves share that point, and since the end row or column is left out, it is not drawn twice
  // when both walk the same axis.
  if (gx_Abs(x1 - x0) >= kAntiSplit || gx_Abs(y1 - y0) >= kAntiSplit) {
    const int32_t mx = int32_t((int64_t(x0) + x1) >> 1), my = int32_t((int64_t(y0) + y1) >> 1);
    AntiSegment(x0, y0, mx, my, clip, blitter);
    AntiSegment(mx, my, x1, y1, clip, blitter);
    return;
  }
  const bool byRows = gx_Abs(x1 - x0) <= gx_Abs(y1 - y0);
  // Row-major as written; column-major with the axes exchanged.
  if (!byRows) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  // Walking upward in y makes the divisor of the slope positive; a hairline has no direction, so
  // swapping the ends is harmless.
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  int first = (y0 + 32) >> 6, last = (y1 + 32) >> 6;
  if (first == last) return;
  int32_t slope = 0, x;
  if (x1 != x0) {
    slope = int32_t((int64_t(x1 - x0) << 16) / (y1 - y0));
    x = int32_t(uint32_t(x0 + int32_t((int64_t(FirstCentreDistance(y0)) * slope + 0x8000) >> 16)) << 10);
  } else {
    x = int32_t(uint32_t(x0) << 10);
  }
  gxRectClipper clipper;
  gxBlitter* b = blitter;
  if (clip) {
    // In the walking axes: rows are y (or x when column-major).
    const int lo = byRows ? clip->top : clip->left, hi = byRows ? clip->bottom : clip->right;
    // Jumps to the first visible row and moves x by the same number of steps, so the line keeps
    // its exact course.
    if (first < lo) {
      x = Add(x, int32_t(uint32_t(lo - first) * uint32_t(slope)));
      first = lo;
    }
    last = std::min(last, hi);
    if (first >= last) return;
    const int32_t xLast = Add(x, int32_t(uint32_t(last - 1 - first) * uint32_t(slope)));
    // The range of pixels touched across the walk. A position of 5.25 touches pixels 4 and 5,
    // giving 4 and an exclusive 6; the odd 0x17fff leaves out a neighbour with zero coverage.
    const int across0 = int(((int64_t(std::min(x, xLast)) - 0x8000) >> 16));
    const int across1 = int(((int64_t(std::max(x, xLast)) + 0x17fff) >> 16));
    const int cLo = byRows ? clip->left : clip->top, cHi = byRows ? clip->right : clip->bottom;
    if (across1 <= cLo || across0 >= cHi) return;
    // The clipper is added only when the line crosses a side of the clip; the walking axis has
    // already been cut.
    if (across0 < cLo || across1 > cHi) {
      clipper.Init(blitter, *clip);
      b = &clipper;
    }
  }
  const int n = last - first;
  if (byRows) {
    if (slope == 0) {
      // The line is one pixel wide and centred on x, so its coverage is shared by two columns. At
      // x = 5.25, column 5 gets 192 and column 4 gets 63.
      const int32_t p = x + 0x8000;
      const int c = p >> 16, a = (p >> 8) & 255;
      if (a) b->FillColumn(c, first, n, uint8_t(a));
      if (a < 255) b->FillColumn(c - 1, first, n, uint8_t(255 - a));
      return;
    }
    for (int r = first; r < last; ++r, x = Add(x, slope)) {
      const int32_t p = x + 0x8000;
      const int c = p >> 16, a = (p >> 8) & 255;
      const uint8_t coverage[3] = {uint8_t(255 - a), uint8_t(a), 0};
      const int16_t runs[3] = {1, 1, 0};
      b->FillCoverageRuns(c - 1, r, coverage, runs);
    }
    return;
  }
  if (slope == 0) {  // horizontal
    const int32_t p = x + 0x8000;
    const int r = p >> 16, a = (p >> 8) & 255;
    if (a) CoverageRow(b, first, r, n, uint8_t(a));
    if (a < 255) CoverageRow(b, first, r - 1, n, uint8_t(255 - a));
    return;
  }
  // The two shared pixels lie in different rows here, so they cannot go out in one run list as in
  // the row walk.
  for (int c = first; c < last; ++c, x = Add(x, slope)) {
    const int32_t p = x + 0x8000;
    const int r = p >> 16, a = (p >> 8) & 255;
    if (a) OnePixel(b, c, r, uint8_t(a));
    if (a < 255) OnePixel(b, c, r - 1, uint8_t(255 - a));
  }
}

// Halves a curve at its parameter midpoint `levels` times and draws the
// chords.
void QuadChords(const gxPoint q[3], int levels, const gxRasterRegion* clip, gxBlitter* b, gxHairLineProc proc) {
  if (levels == 0) {
    proc(q[0], q[2], clip, b);
    return;
  }
  // Five points hold both halves; h[2] ends the first and starts the second, so the chords join.
  gxPoint h[5];
  gx_SplitQuadInHalf(q, h);
  QuadChords(h, levels - 1, clip, b, proc);
  QuadChords(h + 2, levels - 1, clip, b, proc);
}

void CubicChords(const gxPoint c[4], int levels, const gxRasterRegion* clip, gxBlitter* b, gxHairLineProc proc) {
  if (levels == 0) {
    proc(c[0], c[3], clip, b);
    return;
  }
  // Seven points, with h[3] shared by the halves.
  gxPoint h[7];
  gx_SplitCubicInHalf(c, h);
  CubicChords(h, levels - 1, clip, b, proc);
  CubicChords(h + 3, levels - 1, clip, b, proc);
}

// 24.8 rounding of a 16.16 value.
inline int32_t To248(gxFixed v) { return int32_t((int64_t(v) + 128) >> 8); }

void AntiRow(gxBlitter* b, int32_t l, int32_t r, int y, int v) {
  // r is exclusive, so r - 1 names the last pixel touched. When both ends lie in one pixel, its
  // width scales v: a width of 128 with v = 128 gives 64.
  if ((l >> 8) == ((r - 1) >> 8)) {
    b->FillColumn(l >> 8, y, 1, uint8_t((((r - l) * v) >> 8) & 255));
    return;
  }
  int x = l >> 8;
  if (l & 255) {
    OnePixel(b, x, y, uint8_t(((256 - (l & 255)) * v) >> 8));
    ++x;
  }
  // For l = 1.5 and r = 4.25, pixel 1 gets half of v, pixels 2 and 3 all of it, and pixel 4 a
  // quarter.
  const int whole = (r >> 8) - x;
  if (whole > 0) CoverageRow(b, x, y, whole, uint8_t(v));
  if (r & 255) OnePixel(b, r >> 8, y, uint8_t(((r & 255) * v) >> 8));
}

void AntiRectDirect(const gxRect& rect, gxBlitter* b) {
  const int32_t l = To248(rect.left), t = To248(rect.top), r = To248(rect.right), bo = To248(rect.bottom);
  if (l >= r || t >= bo) return;
  if ((t >> 8) == ((bo - 1) >> 8)) {
    // A full row is 256 units high; taking one off keeps it at 255, within a byte.
    AntiRow(b, l, r, t >> 8, bo - t - 1);
    return;
  }
  int row = t >> 8;
  if (t & 255) {
    AntiRow(b, l, r, row, 256 - (t & 255));
    ++row;
  }
  // Counts the full rows between the partial top and bottom ones.
  const int n = (bo >> 8) - row;
  if (n > 0) {
    int x = l >> 8;
    if (l & 255) {
      b->FillColumn(x, row, n, uint8_t((-l) & 255));
      ++x;
    }
    const int w = (r >> 8) - x;
    if (w > 0) b->FillRect(x, row, w, n);
    if (r & 255) b->FillColumn(r >> 8, row, n, uint8_t(r & 255));
  }
  if (bo & 255) AntiRow(b, l, r, bo >> 8, bo & 255);
}

}  // namespace

void gx_StrokeHairLine(const gxPoint& p0, const gxPoint& p1, const gxRasterRegion* clip, gxBlitter* blitter) {
  const gxIRect bounds = {std::min(p0.x, p1.x) >> 16, std::min(p0.y, p1.y) >> 16, (std::max(p0.x, p1.x) >> 16) + 1,
                          (std::max(p0.y, p1.y) >> 16) + 1};
  gxLineClipperSet set;
  // `set` provides the clipper that ClipFor may return, so it has to stay in scope until the line
  // is drawn.
  gxBlitter* b = ClipFor(bounds, clip, blitter, &set);
  if (b) HairLine(p0.x >> 10, p0.y >> 10, p1.x >> 10, p1.y >> 10, b);
}

void gx_StrokeHairRect(const gxRect& rect, const gxRasterRegion* clip, gxBlitter* blitter) {
  const int l = rect.left >> 16, t = rect.top >> 16, r = (rect.right >> 16) + 1, bo = (rect.bottom >> 16) + 1;
  const int w = r - l, h = bo - t;
  if (w <= 0 || h <= 0) return;
  gxLineClipperSet set;
  gxBlitter* b = ClipFor(gxIRect{l, t, r, bo}, clip, blitter, &set);
  if (!b) return;
  // The sides skip the first and last rows, so no corner is painted twice, which would show with a
  // translucent blitter. Below three pixels either way there is no interior, and one fill covers
  // it all.
  if (w >= 3 && h >= 3) {
    b->FillSpan(l, t, w);
    b->FillRect(l, t + 1, 1, h - 2);
    b->FillRect(r - 1, t + 1, 1, h - 2);
    b->FillSpan(l, bo - 1, w);
  } else {
    b->FillRect(l, t, w, h);
  }
}

void gx_StrokeHairPath(const gxPath& path, const gxRasterRegion* clip, gxBlitter* blitter, gxHairLineProc lineProc) {
  if (path.PointCount() <= 1) return;
  if (clip) {
    if (clip->IsEmpty()) return;
    gxRect r;
    gx_PointsBounds(&r, path.Points(), path.PointCount());
    // Grown by a pixel on each side, because an anti-aliased line also writes the pixels next to
    // it.
    const gxIRect bounds = {(r.left >> 16) - 1, (r.top >> 16) - 1, int32_t((int64_t(r.right) + 0xffff) >> 16) + 1,
                            int32_t((int64_t(r.bottom) + 0xffff) >> 16) + 1};
    if (!Meets(bounds, clip->Bounds())) return;
    // Dropping the clip here spares every chord its own clip test.
    if (clip->FastContains(bounds)) clip = nullptr;
  }
  gxPath::Iter it(path, false);
  gxPoint pts[4];
  for (uint8_t verb; (verb = it.Next(pts)) != GX_VERB_DONE;) {
    if (verb == GX_VERB_LINE) {
      lineProc(pts[0], pts[1], clip, blitter);
    } else if (verb == GX_VERB_QUAD) {
      gxPoint h[5];
      // One split here and four levels below make 32 chords for a quad; a cubic, with five levels,
      // gets 64.
      gx_SplitQuadAt(pts, h, GX_FIXED_HALF);
      QuadChords(h, 4, clip, blitter, lineProc);
      QuadChords(h + 2, 4, clip, blitter, lineProc);
    } else if (verb == GX_VERB_CUBIC) {
      gxPoint h[7];
      gx_SplitCubicAt(pts, h, GX_FIXED_HALF);
      CubicChords(h, 5, clip, blitter, lineProc);
      CubicChords(h + 3, 5, clip, blitter, lineProc);
    }
  }
}

void gx_StrokeAntiHairLine(const gxPoint& p0, const gxPoint& p1, const gxRasterRegion* clip, gxBlitter* blitter) {
  if (clip && clip->IsEmpty()) return;
  const int32_t x0 = p0.x >> 10, y0 = p0.y >> 10, x1 = p1.x >> 10, y1 = p1.y >> 10;
  if (!clip) {
    AntiSegment(x0, y0, x1, y1, nullptr, blitter);
    return;
  }
  const gxIRect bounds = {((std::min(x0, x1) + 32) >> 6) - 1, ((std::min(y0, y1) + 32) >> 6) - 1,
                          ((std::max(x0, x1) + 32) >> 6) + 1, ((std::max(y0, y1) + 32) >> 6) + 1};
  if (!Meets(bounds, clip->Bounds())) return;
  if (clip->FastContains(bounds)) {
    AntiSegment(x0, y0, x1, y1, nullptr, blitter);
    return;
  }
  gxRegionClipIterator it;
  // Each piece receives the original end points, not cut ones, so slope and subpixel position
  // agree where pieces join.
  for (it.Start(*clip, bounds); !it.done; it.Next()) {
    const gxIRect piece = {it.left, it.top, it.right, it.bottom};
    AntiSegment(x0, y0, x1, y1, &piece, blitter);
  }
}

void gx_StrokeAntiHairRect(const gxRect& rect, const gxRasterRegion* clip, gxBlitter* blitter) {
  if (clip) {
    if (clip->IsEmpty()) return;
    // Reaches half a pixel beyond the edges, since each hairline is centred on its edge.
    const gxIRect bounds = {(rect.left - 0x8000) >> 16, (rect.top - 0x8000) >> 16,
                            int32_t((int64_t(rect.right) + 0x17fff) >> 16),
                            int32_t((int64_t(rect.bottom) + 0x17fff) >> 16)};
    if (!Meets(bounds, clip->Bounds())) return;
    if (clip->FastContains(bounds)) clip = nullptr;
  }
  const gxPoint tl = {rect.left, rect.top}, tr = {rect.right, rect.top};
  const gxPoint br = {rect.right, rect.bottom}, bl = {rect.left, rect.bottom};
  gx_StrokeAntiHairLine(tl, tr, clip, blitter);
  gx_StrokeAntiHairLine(tr, br, clip, blitter);
  gx_StrokeAntiHairLine(br, bl, clip, blitter);
  gx_StrokeAntiHairLine(bl, tl, clip, blitter);
}

void gx_FillAntiRect(const gxRect& rect, const gxRasterRegion* clip, gxBlitter* blitter) {
  if (!clip) {
    AntiRectDirect(rect, blitter);
    return;
  }
  if (clip->IsEmpty()) return;
  const gxIRect bounds = {rect.left >> 16, rect.top >> 16, int32_t((int64_t(rect.right) + 0xffff) >> 16),
                          int32_t((int64_t(rect.bottom) + 0xffff) >> 16)};
  auto cut = [&](const gxIRect& piece) {
    // Cuts in 16.16, so edges inside the piece keep their fraction: 1.5 to 9.5 cut to 0 to 4
    // becomes 1.5 to 4, soft on the left and sharp on the right.
    const gxRect c = {std::max(rect.left, piece.left << 16), std::max(rect.top, piece.top << 16),
                      std::min(rect.right, piece.right << 16), std::min(rect.bottom, piece.bottom << 16)};
    if (c.left < c.right && c.top < c.bottom) AntiRectDirect(c, blitter);
  };
  if (clip->IsComplex()) {
    gxRegionClipIterator it;
    for (it.Start(*clip, bounds); !it.done; it.Next()) cut(gxIRect{it.left, it.top, it.right, it.bottom});
    return;
  }
  if (gx_RectContainsRect(clip->Bounds(), bounds)) AntiRectDirect(rect, blitter);
  else cut(clip->Bounds());
}
