// The region of a path under a clip: the scan converter writes its spans
// into a gxRegionBuilder, whose row records become the run list. UI thread.
#include <algorithm>
#include <cstring>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/raster/scan/gxScan.h"

namespace {

constexpr int32_t END = gx_RegionRunEnd;

// Row records {last row y, n, n x words} in a store sized by the caller;
// equal adjacent rows share one record. Rows arrive in increasing y.
class gxRegionBuilder : public gxBlitter {
 public:
  gxRegionBuilder(int32_t* store, size_t words, int32_t rowWords)
      : m_store(store), m_limit(store + words), m_rowWords(rowWords) {}

  void FillSpan(int x, int y, int width) override {
    if (!m_current) {
      m_top = y;
      m_current = m_store;
      m_current[0] = y;
      m_current[1] = 0;
    } else if (y > m_current[0]) {
      int32_t* next = CloseRow();
      if (y - 1 > m_closedY) {  // skipped rows
        next[0] = y - 1;
        next[1] = 0;
        m_prev = next;
        next += 2;
      }
      m_current = next;
      m_current[0] = y;
      m_current[1] = 0;
    } else if (y < m_current[0]) {
      return;  // rows only go down
    }
    int32_t* xs = m_current + 2;
    const int32_t n = m_current[1];
    if (n > 0 && xs[n - 1] == x) {
      xs[n - 1] = x + width;
    } else if (n + 2 <= m_rowWords && xs + n + 2 + 4 <= m_limit) {
      xs[n] = x;
      xs[n + 1] = x + width;
      m_current[1] = n + 2;
    }
  }
  // The words used; 0 when no row was recorded.
  size_t Finish() {
    if (!m_current) return 0;
    return size_t(CloseRow() - m_store);
  }
  int32_t Top() const { return m_top; }

 private:
  // Closes the current row; returns where the next record starts.
  int32_t* CloseRow() {
    int32_t* cur = m_current;
    const int32_t n = cur[1];
    m_closedY = cur[0];
    if (m_prev && m_prev[0] + 1 == cur[0] && m_prev[1] == n &&
        std::memcmp(m_prev + 2, cur + 2, size_t(n) * sizeof(int32_t)) == 0) {
      m_prev[0] = cur[0];
      return cur;
    }
    m_prev = cur;
    return cur + 2 + n;
  }

  int32_t* m_store;
  int32_t* m_limit;
  int32_t m_rowWords;
  int32_t* m_current = nullptr;
  int32_t* m_prev = nullptr;
  int32_t m_top = 0;
  int32_t m_closedY = 0;
};

// Points the segments add (a move none) and the rounded rows of every
// point; top 32767 and bottom -32767 for none.
int32_t PathYBounds(const gxPath& path, int32_t* top, int32_t* bottom) {
  int32_t count = 0, lo = INT32_MAX, hi = INT32_MIN;
  gxPath::Iter it(path, false);
  gxPoint pts[4];
  for (uint8_t verb; (verb = it.Next(pts)) != GX_VERB_DONE;) {
    int n = 0, first = 1;
    switch (verb) {
      case GX_VERB_MOVE: first = 0, n = 1; break;
      case GX_VERB_LINE: n = 1; break;
      case GX_VERB_QUAD: n = 2; break;
      case GX_VERB_CUBIC: n = 3; break;
      default: break;
    }
    if (verb != GX_VERB_MOVE) count += n;
    for (int i = first; i < first + n; ++i) {
      lo = std::min(lo, pts[i].y);
      hi = std::max(hi, pts[i].y);
    }
  }
  if (lo > hi) {
    *top = 32767;
    *bottom = -32767;
  } else {
    *top = int32_t((int64_t(lo) + 0x8000) >> 16);
    *bottom = int32_t((int64_t(hi) + 0x8000) >> 16);
  }
  return count;
}

}  // namespace

bool gxRasterRegion::SetPath(gxRasterRegion* result, const gxPath& path, const gxRasterRegion& clip) {
  if (clip.IsEmpty()) return result->SetEmpty();
  const bool inverse = (path.FillType() & GX_FILL_INVERSE) != 0;
  const bool emptyPath = path.PointCount() == 0 || (path.VerbCount() == 1 && path.Verbs()[0] == GX_VERB_MOVE);
  if (emptyPath) return inverse ? result->Set(clip) : result->SetEmpty();
  if (inverse) {
    // The clip without the path's own region: the scan converter's rows of
    // an inverse fill do not arrive in order for a builder.
    gxPath plain;
    if (!plain.Assign(path)) return !result->IsEmpty();
    plain.SetFillType(path.FillType() & ~GX_FILL_INVERSE);
    gxRasterRegion inside;
    SetPath(&inside, plain, clip);
    return Combine(result, clip, inside, GX_REGION_DIFFERENCE);
  }
  int32_t top, bottom, clipTop, clipBottom;
  PathYBounds(path, &top, &bottom);
  const int32_t widest = gx_RegionSpanStats(clip, &clipTop, &clipBottom);
  const int32_t rows = std::min(bottom, clipBottom) - std::max(top, clipTop);
  if (rows <= 0) return result->SetEmpty();
  // A row holds at most one pair per two edges (closing lines included)
  // plus one pair per clip interval that cuts them.
  const int32_t edges = gx_CountEdgeSlots(path);
  if (edges < 0 || edges > INT32_MAX / 2 - widest) return !result->IsEmpty();
  const int32_t rowWords = edges + widest + 3;
  const size_t words = size_t(rows) * size_t(rowWords + 4) + 8;
  int32_t* store = static_cast<int32_t*>(gx_Alloc(words * sizeof(int32_t)));
  if (!store) return !result->IsEmpty();
  gxRegionBuilder builder(store, words, rowWords);
  gx_RasterizePath(path, clip, &builder);
  const size_t used = builder.Finish();
  if (used == 0) {
    gx_Free(store);
    return result->SetEmpty();
  }
  const size_t total = used + 2;
  if (total == 6) {
    const bool ok = result->SetRectLTRB(store[2], builder.Top(), store[3], store[0] + 1);
    gx_Free(store);
    return ok;
  }
  gxRegionRuns* block = gx_AllocRegionRuns(int32_t(total));
  if (!block) {
    gx_Free(store);
    return !result->IsEmpty();
  }
  int32_t* out = block->Words();
  *out++ = builder.Top();
  for (size_t i = 0; i < used;) {
    const int32_t n = store[i + 1];
    *out++ = store[i] + 1;
    std::memcpy(out, store + i + 2, size_t(n) * sizeof(int32_t));
    out += n;
    *out++ = END;
    i += size_t(2 + n);
  }
  *out++ = END;
  gx_Free(store);
  gxIRect bounds;
  gx_RunsBounds(block->Words(), block->count, &bounds);
  result->TakeBlock(block, bounds);
  return true;
}
