// Scan conversion: device paths and triangles into horizontal spans handed
// to a gxBlitter. Edge records in 26.6 with incremental curve stepping, the
// sweep with the winding and even-odd rules and their inverse forms, and
// the clippers between the sweep and the real blitter (rectangle, region,
// and the routines that write a region or a mask through a blitter).
// Integer arithmetic only; the one allocation is the edge block of a call.
// UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxRasterRegion.h"

class gxPath;

// One Y-monotonic segment of the sweep. Quadratic and cubic records extend
// it with their stepping state.
struct gxEdge {
  gxEdge* next;
  gxEdge* prev;
  gxFixed x;   // at the centre of the current row
  gxFixed dx;  // per row
  int16_t firstY;
  int16_t lastY;      // inclusive
  int16_t curveCount;  // 0 line; > 0 quadratic steps left; < 0 cubic steps left
  uint8_t curveShift;
  int8_t winding;  // +1 downward, -1 reversed

  bool InitLine(const gxPoint& p0, const gxPoint& p1, const gxIRect* clip, int shift);
  // 16.16 end points of one step; false when it crosses no row centre.
  bool SetSegment(gxFixed x0, gxFixed y0, gxFixed x1, gxFixed y1);
  bool ReachesClipTop(const gxIRect& clip) const { return lastY >= clip.top; }
  // Moves the edge's start down to the clip's top.
  void ClipTop(const gxIRect& clip);
};

struct gxQuadEdge : gxEdge {
  gxFixed qx, qy, qdx, qdy, qddx, qddy, qLastX, qLastY;
  bool InitQuad(const gxPoint pts[3], const gxIRect* clip, int shift);
  bool NextQuadSegment();
};

struct gxCubicEdge : gxEdge {
  gxFixed cx, cy, cdx, cdy, cddx, cddy, cdddx, cdddy, cLastX, cLastY;
  bool InitCubic(const gxPoint pts[4], const gxIRect* clip, int shift);
  bool NextCubicSegment();
};

// The subdivision shift for a curve's deviation from its chord.
int gx_DeviationToSteps(int32_t dx, int32_t dy);

// The most edges the path's walk can make (closing lines included, curves
// split at their y turns); -1 when too many to count in an int.
int32_t gx_CountEdgeSlots(const gxPath& path);
// The pointers of a built edge list live before the records: one slot of
// each per edge the walk can make.
size_t gx_EdgeBlockBytes(int32_t slots);
int gx_MakeEdgeList(void* storage, int32_t slots, const gxPath& path, const gxIRect* clip, gxEdge** list,
                    int shift);
gxEdge* gx_OrderEdges(gxEdge** list, int count, gxEdge** last);

typedef void (*gxRowProc)(gxBlitter* blitter, int y, bool start);
void gx_SweepEdges(gxEdge* head, int fillType, gxBlitter* blitter, int stop, gxRowProc rowProc);

// The aliased fill of a device path under a clip region.
void gx_RasterizePath(const gxPath& path, const gxRasterRegion& clip, gxBlitter* blitter);
// Builds, sorts and sweeps with a supersampling shift; `stop` is in pixels.
// `startRow` (shifted space) is the first row an inverse fill writes.
void gx_RasterizePathShifted(const gxPath& path, const gxIRect* clip, gxBlitter* blitter, int stop, int shift,
                             const gxRasterRegion& region, int startRow);
void gx_RasterizeTriangle(const gxPoint pts[3], const gxRasterRegion* clip, gxBlitter* blitter);

// Clips to a rectangle.
class gxRectClipper : public gxBlitter {
 public:
  void Init(gxBlitter* target, const gxIRect& clip) {
    m_target = target;
    m_clip = clip;
  }
  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  void FillColumn(int x, int y, int height, uint8_t alpha) override;
  void FillRect(int x, int y, int width, int height) override;
  void FillMask(const gxMask& mask, const gxIRect& clip) override;
  const gxRasterBitmap* GetSolidTarget(uint32_t* value) override { return m_target->GetSolidTarget(value); }

 private:
  gxBlitter* m_target = nullptr;
  gxIRect m_clip = {0, 0, 0, 0};
};

// Clips to a region with runs.
class gxRegionClipper : public gxBlitter {
 public:
  void Init(gxBlitter* target, const gxRasterRegion* clip) {
    m_target = target;
    m_clip = clip;
  }
  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  void FillColumn(int x, int y, int height, uint8_t alpha) override;
  void FillRect(int x, int y, int width, int height) override;
  void FillMask(const gxMask& mask, const gxIRect& clip) override;
  const gxRasterBitmap* GetSolidTarget(uint32_t* value) override { return m_target->GetSolidTarget(value); }

 private:
  gxBlitter* m_target = nullptr;
  const gxRasterRegion* m_clip = nullptr;
};

// The clipper of one fill: the blitter to draw through (null: nothing to
// draw) and the clip bounds the sweep keeps to (null: none needed).
struct gxClipperSet {
  gxRectClipper rectClipper;
  gxRegionClipper regionClipper;
  gxBlitter* blitter = nullptr;
  const gxIRect* clip = nullptr;
  gxClipperSet* Init(gxBlitter* target, const gxRasterRegion* region, const gxIRect& bounds);
  // An inverse fill's gaps span the clip's width: only a clip with runs
  // needs a clipper for them; the sweep keeps to the clip's rows.
  void InitInverse(gxBlitter* target, const gxRasterRegion& region);
};

// The hairline variant: a null blitter for an empty clip.
struct gxLineClipperSet {
  gxNullBlitter nullBlitter;
  gxRectClipper rectClipper;
  gxRegionClipper regionClipper;
  static gxBlitter* Init(gxLineClipperSet* set, gxBlitter* target, const gxRasterRegion* region);
};

void gx_FillRegionRect(gxBlitter* blitter, const gxIRect& rect, const gxRasterRegion& region);
void gx_FillRegion(gxBlitter* blitter, const gxRasterRegion& region);
void gx_FillMaskClipped(gxBlitter* blitter, const gxMask& mask, const gxRasterRegion& region);
void gx_FillOutsideBounds(gxBlitter* blitter, const gxIRect& bounds, const gxRasterRegion& region);
// Splits the run holding `offset` so that a run starts there.
void gx_SplitCoverageRun(int16_t* runs, uint8_t* coverage, int offset);
