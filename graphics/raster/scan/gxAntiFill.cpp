// The supersampled fill and its coverage accumulators. UI thread.
#include "graphics/raster/scan/gxAntiFill.h"

#include <algorithm>
#include <cstring>

#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/scan/gxScan.h"

namespace {

// Fills paths with soft edges by rasterising them at four times the size and summing sample
// coverage per pixel. gx_FillAntiPath works out the bounds and clip, picks a mask or a run
// accumulator, and passes it to the scan converter as if it were an ordinary blitter. The
// accumulator gathers four fine rows into one pixel row and passes the result to the real blitter,
// finishing in its destructor. It must therefore be destroyed while that blitter is still alive.
constexpr int kShift = 2;
constexpr int kScale = 1 << kShift;
constexpr int kMaskBytes = 1024;

// The weight of a partial pixel covered by k of its four sample columns.
inline int RunPartial(int k) { return 16 * k - ((16 * k) >> 5); }
// Gives 16, 31 and 47 for one, two and three columns, the same values as RunPartial.
inline int MaskPartial(int k) { return 16 * k - (k >> 1); }
// A whole pixel's share of one fine row: 64, 64, 64, then 63.
inline int MaxRow(int y) { return 64 - (((y & 3) + 1) >> 2); }
// Folds a sum of 256 back to 255 so that it fits a byte; sums up to 255 pass unchanged.
inline uint8_t Saturate(int sum) { return uint8_t(sum - (sum >> 8)); }
int AddCoverageFrom(gxCoverageRuns* r, int from, int x, int start, int middle, int stop, int maxValue);

// Spans of the fine grid; the coverage writes of the base write nothing.
class gxCoverageAccumulator : public gxBlitter {
 public:
  gxCoverageAccumulator(gxBlitter* real, int left, int width)
      : m_real(real), m_width(width), m_left(left), m_superLeft(left * kScale) {}
  void FillCoverageRuns(int, int, const uint8_t*, const int16_t*) override {}
  void FillColumn(int, int, int, uint8_t) override {}
  void FillRect(int x, int y, int width, int height) override {
    for (int i = 0; i < height; ++i) FillSpan(x, y + i, width);
  }
  void FillMask(const gxMask&, const gxIRect&) override {}

 protected:
  // The span relative to `left`, kept inside [0, limit) fine columns.
  static bool Relative(int* x, int* w, int superLeft, int limit) {
    *x -= superLeft;
    // A span starting left of the origin loses its hidden part: x = -3, w = 10 becomes x = 0, w =
    // 7.
    if (*x < 0) {
      *w += *x;
      *x = 0;
    }
    if (*x + *w > limit) *w = limit - *x;
    return *w > 0;
  }

  gxBlitter* m_real;
  int m_row = -1;
  int m_width;
  int m_left;
  int m_superLeft;
};

// Collects one pixel row as a run list and sends it on when a span of another row arrives or the
// object is destroyed.
class gxRunCoverageAccumulator : public gxCoverageAccumulator {
 public:
  gxRunCoverageAccumulator(gxBlitter* real, int left, int width) : gxCoverageAccumulator(real, left, width) {
    // One block holds both arrays, width + 1 entries each. The 16-bit runs come first so that they
    // stay aligned; the coverage bytes follow.
    m_block = gx_Alloc(size_t(width + 1) * (sizeof(int16_t) + 1));
    if (!m_block) return;
    m_runs.runs = static_cast<int16_t*>(m_block);
    m_runs.coverage = reinterpret_cast<uint8_t*>(m_runs.runs + width + 1);
    Reset();
  }
  ~gxRunCoverageAccumulator() override {
    Flush();
    gx_Free(m_block);
  }
  bool Ok() const { return m_block != nullptr; }

  void FillSpan(int x, int y, int w) override {
    if (!Relative(&x, &w, m_superLeft, m_width * kScale)) return;
    const int row = y >> kShift;
    if (row != m_row) {
      Flush();
      m_row = row;
    }
    if (y != m_fineRow) {  // spans of one fine row come left to right
      m_fineRow = y;
      m_hint = 0;
    }
    // The span is split into a left partial pixel, whole pixels and a right partial pixel. With x
    // = 5 and w = 9, s = 1 and e = 2, so pixel 1 gets 47, pixel 2 gets the whole-row share and
    // pixel 3 gets 31.
    const int s = x & 3, e = (x + w) & 3;
    const int first = x >> kShift, last = (x + w) >> kShift;
    if (first == last) {
      m_hint = AddCoverageFrom(&m_runs, m_hint, first, RunPartial(e - s), 0, 0, 0);
      return;
    }
    const int middle = last - first - (s != 0);
    m_hint = AddCoverageFrom(&m_runs, m_hint, first, s ? RunPartial(4 - s) : 0, middle, e ? RunPartial(e) : 0,
                             MaxRow(y));
  }

 private:
  void Reset() {
    m_runs.runs[0] = int16_t(m_width);
    m_runs.coverage[0] = 0;
    // The zero length ends the list; BreakAt and the real blitter stop on it.
    m_runs.runs[m_width] = 0;
  }
  void Flush() {
    // After a flush the row is a single run again, so a kept hint could point at a place where no
    // run starts. Clearing the fine row makes the next span restart from 0.
    m_fineRow = -1;
    if (m_row < 0 || !m_block) return;
    // A row still made of one zero run received no coverage and is not sent.
    if (m_runs.coverage[0] != 0 || m_runs.runs[0] != m_width) {
      m_real->FillCoverageRuns(m_left, m_row, m_runs.coverage, m_runs.runs);
      Reset();
    }
    m_row = -1;
  }

  void* m_block = nullptr;
  gxCoverageRuns m_runs = {nullptr, nullptr};
  int m_fineRow = -1;
  int m_hint = 0;  // a run start at or before the last span of the fine row
};

// Small paths: one coverage byte per pixel of the path's bounds, addressed
// from the mask's own bounds, written with one FillMask.
class gxMaskCoverageAccumulator : public gxCoverageAccumulator {
 public:
  gxMaskCoverageAccumulator(gxBlitter* real, const gxIRect& bounds, const gxIRect& writeClip)
      : gxCoverageAccumulator(real, bounds.left, bounds.right - bounds.left), m_clip(writeClip) {
    m_mask.image = m_image;
    m_mask.bounds = bounds;
    m_mask.rowBytes = uint16_t(bounds.right - bounds.left);
    m_mask.format = gxMask::kA8;
    std::memset(m_image, 0, size_t(m_mask.Height()) * m_mask.rowBytes + 1);
  }
  ~gxMaskCoverageAccumulator() override {
    // The whole mask goes out once, at destruction, limited to the part of the bounds that lies
    // inside the clip.
    if (m_clip.left < m_clip.right && m_clip.top < m_clip.bottom) m_real->FillMask(m_mask, m_clip);
  }

  void FillSpan(int x, int y, int w) override {
    if (!Relative(&x, &w, m_superLeft, m_width * kScale)) return;
    const int row = (y >> kShift) - m_mask.bounds.top;
    // Rows outside the mask are dropped, since they would index outside m_image.
    if (row < 0 || row >= m_mask.Height()) return;
    uint8_t* p = m_image + size_t(row) * m_mask.rowBytes + (x >> kShift);
    const int s = x & 3, e = (x + w) & 3;
    const int first = x >> kShift, last = (x + w) >> kShift;
    if (first == last) {
      *p = Saturate(*p + MaskPartial(e - s));
      return;
    }
    if (s) {
      *p = Saturate(*p + MaskPartial(4 - s));
      ++p;
    }
    const int maxRow = MaxRow(y);
    for (int n = last - first - (s != 0); n > 0; --n, ++p) *p = Saturate(*p + maxRow);
    if (e) *p = Saturate(*p + MaskPartial(e));
  }

 private:
  gxMask m_mask;
  gxIRect m_clip;
  uint8_t m_image[kMaskBytes + 1];
};

bool Fits16(int64_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

namespace {

// Splits the run holding x so that one starts there, walking from `from`
// (a run start at or before x); false past the end of the list.
inline bool BreakAt(gxCoverageRuns* r, int from, int x) {
  int16_t* runs = r->runs;
  for (int i = from;;) {
    const int n = runs[i];
    if (n <= 0) return false;
    // Splitting a run of 10 at x = 3 leaves runs of 3 and 7, and the new run copies the old
    // coverage. If a run already starts at x, nothing changes.
    if (x < i + n) {
      if (x > i) {
        runs[i] = int16_t(x - i);
        runs[x] = int16_t(n - (x - i));
        r->coverage[x] = r->coverage[i];
      }
      return true;
    }
    i += n;
  }
}

// gx_AddCoverage from a run start at or before x; returns where the next
// call of the same row may start.
int AddCoverageFrom(gxCoverageRuns* r, int from, int x, int start, int middle, int stop, int maxValue) {
  if (start) {
    // The two breaks isolate pixel x in a run of its own, so the addition cannot spill onto its
    // neighbours.
    BreakAt(r, from, x);
    BreakAt(r, x, x + 1);
    r->coverage[x] = Saturate(r->coverage[x] + start);
    from = x;
    ++x;
  }
  if (middle > 0) {
    BreakAt(r, from, x);
    BreakAt(r, x, x + middle);
    // Steps from run to run, adding once for each. The breaks above guarantee that the last run
    // ends exactly at x + middle.
    for (int i = x, end = x + middle; i < end; i += r->runs[i]) r->coverage[i] = Saturate(r->coverage[i] + maxValue);
    from = x;
    x += middle;
  }
  if (stop) {
    BreakAt(r, from, x);
    BreakAt(r, x, x + 1);
    r->coverage[x] = Saturate(r->coverage[x] + stop);
    // The start of the last touched piece is returned rather than its end, because the next span
    // may begin inside the same pixel.
    from = x;
  }
  return from;
}

}  // namespace

void gx_BreakCoverageRuns(gxCoverageRuns* r, int x, int count) {
  if (BreakAt(r, 0, x)) BreakAt(r, x, x + count);
}

void gx_AddCoverage(gxCoverageRuns* r, int x, int start, int middle, int stop, int maxValue) {
  AddCoverageFrom(r, 0, x, start, middle, stop, maxValue);
}

void gx_FillAntiPath(const gxPath& path, const gxRasterRegion& clip, gxBlitter* blitter) {
  if (clip.IsEmpty()) return;
  const bool inverse = (path.FillType() & GX_FILL_INVERSE) != 0;
  gxIRect ir = {0, 0, 0, 0};
  if (path.PointCount() > 1) {
    gxRect r;
    gx_PointsBounds(&r, path.Points(), path.PointCount());
    // Rounds outward to whole pixels: 1.25 to 3.5 becomes 1 to 4. The 64-bit sums keep large
    // coordinates from overflowing.
    ir = gxIRect{r.left >> 16, r.top >> 16, int32_t((int64_t(r.right) + 0xffff) >> 16),
                 int32_t((int64_t(r.bottom) + 0xffff) >> 16)};
  }
  if (ir.left >= ir.right || ir.top >= ir.bottom) {
    // An inverse fill of an empty shape covers the whole clip.
    if (inverse) gx_FillRegion(blitter, clip);
    return;
  }
  const int64_t w = int64_t(ir.right) - ir.left, h = int64_t(ir.bottom) - ir.top;
  // Fine coordinates must fit 16 bits, which limits pixel coordinates to -8192 through 8191.
  // Larger paths are drawn by gx_RasterizePath, without the accumulators.
  if (!Fits16(int64_t(ir.left) * kScale) || !Fits16(int64_t(ir.right) * kScale) || !Fits16(w * kScale) ||
      !Fits16(int64_t(ir.top) * kScale) || !Fits16(int64_t(ir.bottom) * kScale) || !Fits16(h * kScale)) {
    gx_RasterizePath(path, clip, blitter);
    return;
  }
  gxClipperSet set;
  set.Init(blitter, &clip, ir);
  if (!set.blitter) {
    if (inverse) gx_FillRegion(blitter, clip);
    return;
  }
  const gxIRect& cb = clip.Bounds();
  gxIRect fineClip;
  const gxIRect* clipToHand = nullptr;
  if (inverse) set.InitInverse(blitter, clip);
  if (set.clip) {
    // The scan converter works in fine units, so its clip is scaled by four as well.
    fineClip = gxIRect{set.clip->left * kScale, set.clip->top * kScale, set.clip->right * kScale,
                       set.clip->bottom * kScale};
    clipToHand = &fineClip;
  }
  // The accumulator spans the path's columns; an inverse fill also writes
  // the gaps out to the clip's sides. (Spanning the clip for every fill
  // would let a wide clip overflow the 16-bit run lengths.)
  int left = ir.left, right = ir.right;
  if (inverse) {
    left = std::min(left, cb.left);
    right = std::max(right, cb.right);
    // Widening to the clip's sides can push the range past 16 bits, so the test is repeated before
    // anything is drawn.
    if (!Fits16(int64_t(left) * kScale) || !Fits16(int64_t(right) * kScale) ||
        !Fits16((int64_t(right) - left) * kScale)) {
      gx_RasterizePath(path, clip, blitter);
      return;
    }
  }
  const int width = right - left;
  if (inverse) gx_FillOutsideBounds(blitter, ir, clip);
  const int startRow = ir.top * kScale;
  // The mask is used when the width is at most 32 and the rows, rounded up to 4 bytes, fit 1024
  // bytes: 30 by 32 counts as 1024 and passes, 30 by 33 does not.
  if (!inverse && w <= 32 && ((w + 3) & ~int64_t(3)) * h <= kMaskBytes) {
    const gxIRect writeClip = {std::max(ir.left, cb.left), std::max(ir.top, cb.top), std::min(ir.right, cb.right),
                               std::min(ir.bottom, cb.bottom)};
    gxMaskCoverageAccumulator acc(set.blitter, ir, writeClip);
    gx_RasterizePathShifted(path, clipToHand, &acc, ir.bottom, kShift, clip, startRow);
    return;
  }
  // Declared after `set`, so it is destroyed first and its final flush still finds set.blitter
  // alive.
  gxRunCoverageAccumulator acc(set.blitter, left, width);
  if (!acc.Ok()) return;
  gx_RasterizePathShifted(path, clipToHand, &acc, ir.bottom, kShift, clip, startRow);
}

void gx_FillRectClipped(const gxIRect& rect, const gxRasterRegion* clip, gxBlitter* blitter) {
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  if (!clip) {
    blitter->FillRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return;
  }
  if (clip->IsComplex()) {
    gxRegionClipIterator it;
    // A complex region is walked rectangle by rectangle, with one fill for each piece of the rect.
    for (it.Start(*clip, rect); !it.done; it.Next())
      blitter->FillRect(it.left, it.top, it.right - it.left, it.bottom - it.top);
    return;
  }
  if (clip->IsEmpty()) return;
  const gxIRect& b = clip->Bounds();
  if (gx_RectContainsRect(b, rect)) {
    blitter->FillRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return;
  }
  // The clip is one rectangle here, so a plain intersection is enough; an empty one draws nothing.
  const gxIRect m = {std::max(b.left, rect.left), std::max(b.top, rect.top), std::min(b.right, rect.right),
                     std::min(b.bottom, rect.bottom)};
  if (m.left < m.right && m.top < m.bottom) blitter->FillRect(m.left, m.top, m.right - m.left, m.bottom - m.top);
}
