// Text drawing of the drawing core: the glyph-blit procedures that write a
// glyph's coverage image through the blitter under the clip, and the
// morphing of glyph outlines along a path. The entry points are members of
// gxDraw (gxDraw.h); their bodies live in gxDrawText.cpp. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/draw/gxGlyph.h"

class gxBlitter;
class gxBoundsObserver;
class gxContourLength;
class gxDraw;
class gxMatrix;
class gxPath;
class gxRasterRegion;
struct gxGlyphBlitContext;

// Writes one glyph whose origin lies on device pixel (x, y).
typedef void (*gxGlyphBlitProc)(gxGlyphBlitContext* context, gxGlyph* glyph, int x, int y);

// A draw object may carry (in gxDraw::extra) a record whose first member
// is a glyph-blit procedure that replaces the chosen one.
struct gxGlyphBlitOverride {
  gxGlyphBlitProc blit;
};

// One text drawing's blit state, on the stack.
struct gxGlyphBlitContext {
  const gxDraw* draw;
  gxBoundsObserver* boundsObserver;
  const gxRasterRegion* clip;
  gxIRect clipBounds;
  gxBlitter* blitter;
  gxGlyphCache* cache;
};

// Fills the context and picks the procedure: the draw's override, else
// bounded (an observer), rectangular clip or region clip.
gxGlyphBlitProc gx_ChooseGlyphBlitProc(gxGlyphBlitContext* context, const gxDraw& draw, gxBlitter* blitter,
                                       gxGlyphCache* cache);
void gx_BlitGlyphRectClip(gxGlyphBlitContext* context, gxGlyph* glyph, int x, int y);
void gx_BlitGlyphRegionClip(gxGlyphBlitContext* context, gxGlyph* glyph, int x, int y);
void gx_BlitGlyphBounded(gxGlyphBlitContext* context, gxGlyph* glyph, int x, int y);

// The kerning of two neighbours from their hinting deltas (1/64 pixel), in
// whole pixels as 16.16.
inline gxFixed gx_TextKerning(int lsbDelta, int previousRsbDelta) {
  return gxFixed((uint32_t(lsbDelta - previousRsbDelta + 32) << 10) & 0xffff0000u);
}

// `src` bent along the measured contour: each point is mapped by `matrix`,
// its x taken as the distance along the contour and its y as the offset
// along the normal; lines become quadratics. False (dst empty) when the
// contour has no length.
bool gx_MorphPath(gxPath* dst, const gxPath& src, gxContourLength& measure, const gxMatrix& matrix);
