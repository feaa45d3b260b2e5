// Anti-aliased path filling by 4x4 supersampling: the scan converter walks
// the path at four times the resolution and writes full spans of the fine
// grid into a coverage accumulator, which hands coverage runs to the real
// blitter row by row, or, for small paths, fills an 8-bit mask written with
// one FillMask at the end. Also the aliased fill of an integer rectangle
// under a clip region. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxRasterRegion.h"

class gxPath;

void gx_FillAntiPath(const gxPath& path, const gxRasterRegion& clip, gxBlitter* blitter);

// A run list: width + 1 run lengths, then the coverage bytes beside them.
struct gxCoverageRuns {
  int16_t* runs;
  uint8_t* coverage;
};
// Adds coverage from pixel x: `start` to x (then x moves on), `maxValue` to
// the `middle` pixels after it, `stop` to the pixel after those.
void gx_AddCoverage(gxCoverageRuns* runs, int x, int start, int middle, int stop, int maxValue);
// Splits runs so that runs start at x and at x + count.
void gx_BreakCoverageRuns(gxCoverageRuns* runs, int x, int count);

void gx_FillRectClipped(const gxIRect& rect, const gxRasterRegion* clip, gxBlitter* blitter);
