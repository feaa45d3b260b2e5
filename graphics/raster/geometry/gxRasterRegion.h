// The rasteriser's set of pixels: empty, one rectangle, or a shared run list
// of horizontal bands (copy on write), with the set operations between two
// regions, translation, point tests, the flattened form, the iterators and
// the region of a path under a clip. A value; UI thread.
//
// Run list: top, then per band its bottom, pairs left/right and the end word,
// then one more end word where the next bottom would stand.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"

class gxPath;

constexpr int32_t gx_RegionRunEnd = 0x7fffffff;

// The shared run block: reference count, word count, then the words.
struct gxRegionRuns {
  int32_t refCount;
  int32_t count;
  int32_t* Words() { return reinterpret_cast<int32_t*>(this + 1); }
  const int32_t* Words() const { return reinterpret_cast<const int32_t*>(this + 1); }
};

enum gxRegionOp : int {
  GX_REGION_DIFFERENCE = 0,
  GX_REGION_INTERSECT = 1,
  GX_REGION_UNION = 2,
  GX_REGION_XOR = 3,
  GX_REGION_REVERSE_DIFFERENCE = 4,
  GX_REGION_REPLACE = 5,
};

// A block of n words (count 1); null without memory.
gxRegionRuns* gx_AllocRegionRuns(int32_t n);
// The block itself when nobody else holds it, else a private copy (the
// shared one loses a reference); null without memory (the block untouched).
gxRegionRuns* gx_UniqueRegionRuns(gxRegionRuns* block);
// Bounds of a run list; true when it is the 6-word rectangle.
bool gx_RunsBounds(const int32_t* list, int32_t n, gxIRect* out);
bool gx_RectContainsRect(const gxIRect& a, const gxIRect& b);

// The work buffer of a set operation: inline for small lists, grown on the
// engine heap.
struct gxRegionWork {
  int32_t inlineWords[32];
  int32_t* words = inlineWords;
  int32_t capacity = 32;
  int32_t used = 0;
  gxRegionWork() = default;
  gxRegionWork(const gxRegionWork&) = delete;
  gxRegionWork& operator=(const gxRegionWork&) = delete;
  ~gxRegionWork();
  // Room for `more` words after the used ones; false without memory.
  bool Reserve(int32_t more);
  bool OnHeap() const { return m_block != nullptr; }
  // Hands the heap block over as a run block of `count` words.
  gxRegionRuns* Release(int32_t count);

 private:
  gxRegionRuns* m_block = nullptr;
};

class gxRasterRegion {
 public:
  gxRasterRegion() = default;
  gxRasterRegion(const gxRasterRegion& other) { Assign(other); }
  gxRasterRegion& operator=(const gxRasterRegion& other) {
    Set(other);
    return *this;
  }
  ~gxRasterRegion() { FreeRuns(); }

  void Assign(const gxRasterRegion& other);
  bool Set(const gxRasterRegion& other);
  void FreeRuns();
  bool SetEmpty();
  bool SetRectLTRB(int32_t l, int32_t t, int32_t r, int32_t b);
  bool SetRect(const gxIRect& r) { return SetRectLTRB(r.left, r.top, r.right, r.bottom); }
  // Sets the region from a caller's list of n words; the list may be
  // trimmed in place (an empty first or last band).
  bool SetRuns(int32_t* list, int32_t n);
  // The run list: a 6-word buffer holds it for the empty and rectangle
  // forms; otherwise the block's own words.
  const int32_t* GetRuns(int32_t buffer[6], int32_t* count) const;

  bool IsEmpty() const { return m_runs == -1; }
  bool IsRect() const { return m_runs == 0; }
  bool IsComplex() const { return m_runs != 0 && m_runs != -1; }
  const gxIRect& Bounds() const { return m_bounds; }
  const gxRegionRuns* Runs() const { return IsComplex() ? reinterpret_cast<const gxRegionRuns*>(m_runs) : nullptr; }

  bool Contains(int32_t x, int32_t y) const;
  // The region is one rectangle holding the non-empty rectangle.
  bool FastContains(const gxIRect& r) const;

  static bool Combine(gxRasterRegion* result, const gxRasterRegion& a, const gxRasterRegion& b, int op);
  static bool CombineRect(gxRasterRegion* result, const gxRasterRegion& a, const gxIRect& rect, int op);
  static void Translate(const gxRasterRegion& src, int32_t dx, int32_t dy, gxRasterRegion* result);
  // Little-endian words: count, then (count >= 0) bounds and count words.
  // Returns the bytes read; 0 when the bytes cannot be taken (too short, or
  // no memory), the region unchanged.
  size_t Unflatten(const uint8_t* bytes, size_t length);
  // The pixels whose centres a path covers under a clip.
  static bool SetPath(gxRasterRegion* result, const gxPath& path, const gxRasterRegion& clip);
  // The band sweep: writes the combined list into work (grown as needed),
  // returns its words; -1 without memory.
  static int32_t Operate(const int32_t* a, const int32_t* b, gxRegionWork* work, int op);

 private:
  void Release();
  // Takes a block of its own (one reference) with its bounds.
  void TakeBlock(gxRegionRuns* block, const gxIRect& bounds);

  gxIRect m_bounds = {0, 0, 0, 0};
  intptr_t m_runs = -1;  // -1 empty, 0 the bounds, else a gxRegionRuns*
};

// The widest band in words (pairs plus end; 2 for a rectangle) and the
// region's rows.
int32_t gx_RegionSpanStats(const gxRasterRegion& region, int32_t* top, int32_t* bottom);

// Rectangles of a region, band by band, left to right.
struct gxRegionIterator {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool done = true;
  void Start(const gxRasterRegion& region);
  void Next();

 private:
  const int32_t* m_pair = nullptr;  // the current pair (block form)
};

// The rectangles that meet a clip, cut to it.
struct gxRegionClipIterator {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool done = true;
  void Start(const gxRasterRegion& region, const gxIRect& clip);
  void Next();

 private:
  void Settle();
  gxRegionIterator m_it;
  gxIRect m_clip = {0, 0, 0, 0};
};

// The intervals of one row of a region within [x0, x1).
struct gxRegionSpanIterator {
  bool done = true;
  bool Start(const gxRasterRegion& region, int32_t y, int32_t x0, int32_t x1);
  // The next interval, cut to [x0, x1); false at the end.
  bool Next(int32_t* left, int32_t* right);

 private:
  const int32_t* m_pair = nullptr;  // null: the single interval below
  int32_t m_x0 = 0, m_x1 = 0;
  int32_t m_left = 0, m_right = 0;
};
