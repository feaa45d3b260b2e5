// Strokes of width 0 (hairlines), one pixel wide, aliased and
// anti-aliased: lines, rectangle frames and whole paths with curves cut
// into chords; and the anti-aliased fill of rectangles with fractional
// edges. Every routine takes a clip region or none and writes through a
// gxBlitter. UI thread.
#pragma once

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxRasterRegion.h"

class gxPath;

typedef void (*gxHairLineProc)(const gxPoint& p0, const gxPoint& p1, const gxRasterRegion* clip,
                               gxBlitter* blitter);

void gx_StrokeHairLine(const gxPoint& p0, const gxPoint& p1, const gxRasterRegion* clip, gxBlitter* blitter);
void gx_StrokeHairRect(const gxRect& rect, const gxRasterRegion* clip, gxBlitter* blitter);
void gx_StrokeHairPath(const gxPath& path, const gxRasterRegion* clip, gxBlitter* blitter, gxHairLineProc lineProc);
void gx_StrokeAntiHairLine(const gxPoint& p0, const gxPoint& p1, const gxRasterRegion* clip,
                           gxBlitter* blitter);
void gx_StrokeAntiHairRect(const gxRect& rect, const gxRasterRegion* clip, gxBlitter* blitter);
void gx_FillAntiRect(const gxRect& rect, const gxRasterRegion* clip, gxBlitter* blitter);
