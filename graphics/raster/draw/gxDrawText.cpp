// Text drawing: runs at a point, at positions and along a path, with the
// underline and strike-through bars; glyphs come from the paint's glyph
// cache and each one is one FillMask per clip rectangle.
#include "graphics/raster/draw/gxDrawText.h"

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxBounds.h"
#include "graphics/raster/geometry/gxContourLength.h"
#include "graphics/raster/draw/gxDevice.h"
#include "graphics/raster/draw/gxDraw.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/geometry/gxRasterRegion.h"

namespace {

// A transparent colour may be skipped only when there is no transfer mode, because a mode can
// still change the target when the source alpha is 0.
bool Invisible(const gxPaint& paint) { return (paint.color >> 24) == 0 && paint.transferMode == nullptr; }

// The glyph's rectangle and mask at device pixel (x, y).
gxMask GlyphMask(const gxGlyph& g, int x, int y) {
  // The image may still be null here. Callers test the bounds first and fetch the image only for a
  // glyph that meets the clip. A row takes whole bytes for kBW and a multiple of 8 bytes for other
  // formats, so a width of 9 gives 2 and 16.
  gxMask m;
  m.image = static_cast<uint8_t*>(g.image);
  m.bounds = {x + g.left, y + g.top, x + g.left + g.width, y + g.top + g.height};
  m.rowBytes = uint16_t(g.maskFormat == gxMask::kBW ? (g.width + 7) >> 3 : (g.width + 7) & ~7);
  m.format = g.maskFormat;
  return m;
}

// Reuses the image the glyph already holds and asks the cache for one only when it has none. The
// result can be null, and the callers then skip the glyph.
void* GlyphImage(gxGlyphBlitContext* c, gxGlyph* g) {
  if (g->image) return g->image;
  return const_cast<void*>(c->cache->GetGlyphImage(g));
}

// Every clip rectangle that meets the glyph gets one FillMask.
void BlitRegion(gxGlyphBlitContext* c, gxGlyph* g, int x, int y) {
  gxMask mask = GlyphMask(*g, x, y);
  gxRegionClipIterator it;
  it.Start(*c->clip, mask.bounds);
  if (it.done) return;
  mask.image = static_cast<uint8_t*>(GlyphImage(c, g));
  if (!mask.image) return;
  for (; !it.done; it.Next()) c->blitter->FillMask(mask, gxIRect{it.left, it.top, it.right, it.bottom});
}

// The rounding of step 6: y on the baseline for an unskewed matrix, x for a
// quarter turn; without sub-pixel text both to nearest.
void RoundPen(const gxPaint& paint, const gxMatrix& m, gxFixed* fx, gxFixed* fy) {
  // Only half a pixel is added and the fraction stays, since the callers drop it later with >> 16:
  // 10.6 becomes 11.1 and lands on pixel 11. The unsigned sums wrap instead of overflowing a
  // signed value.
  if (!(paint.Flags() & GX_PAINT_SUBPIXEL_TEXT)) {
    *fx = gxFixed(uint32_t(*fx) + 0x8000);
    *fy = gxFixed(uint32_t(*fy) + 0x8000);
    return;
  }
  // The snapped axis loses its fraction while the other keeps it for the glyph lookup. Under any
  // other matrix both fractions stay as they are.
  if (m.Get(gxMatrix::kSkewX) == 0 && m.Get(gxMatrix::kSkewY) == 0)
    *fy = gxFixed((uint32_t(*fy) + 0x8000) & 0xffff0000u);
  else if (m.Get(gxMatrix::kScaleX) == 0 && m.Get(gxMatrix::kScaleY) == 0)
    *fx = gxFixed((uint32_t(*fx) + 0x8000) & 0xffff0000u);
}

// The cache of the paint under the draw's matrix, given back at the end
// (or earlier with Release).
class CacheScope {
 public:
  CacheScope(const gxPaint& paint, const gxMatrix* matrix) : m_cache(paint.AcquireGlyphCache(matrix)) {}
  ~CacheScope() { Release(); }
  CacheScope(const CacheScope&) = delete;
  CacheScope& operator=(const CacheScope&) = delete;
  gxGlyphCache* Get() const { return m_cache; }
  // May be called before the scope ends; the pointer is cleared so that the destructor does not
  // give the same cache back a second time.
  void Release() {
    gxPaint::ReleaseGlyphCache(m_cache);
    m_cache = nullptr;
  }

 private:
  gxGlyphCache* m_cache;
};

// What one text drawing writes with: the glyph procedure, the paint's
// cache, the blitter chosen once and the blit procedure.
class GlyphRun {
 public:
  // Without a cache no blitter is chosen, and without a blitter `blit` stays null, so callers must
  // test Ready() before using Next or blit. Member order matters: the cache is declared before the
  // holder, so the blitter is disposed of before the cache is given back. The context only borrows
  // the draw, blitter and cache.
  GlyphRun(const gxDraw& draw, gxPaint& paint) : proc(paint.ChooseGlyphCacheProc()), cache(paint, draw.matrix) {
    gxBlitter* blitter = cache.Get() ? holder.Choose(*draw.target, *draw.matrix, paint) : nullptr;
    if (blitter) blit = gx_ChooseGlyphBlitProc(&context, draw, blitter, cache.Get());
  }
  bool Ready() const { return blit != nullptr; }
  // Moves *text past the glyph it returns, which is what ends the callers' loops. The position is
  // passed along so that its fraction can take part in the choice of glyph.
  gxGlyph* Next(const uint8_t** text, const uint8_t* end, gxFixed fx, gxFixed fy) {
    return proc(cache.Get(), text, end, fx, fy);
  }

  gxGlyphProc proc;
  CacheScope cache;
  gxBlitterHolder holder;
  gxGlyphBlitContext context = {};
  gxGlyphBlitProc blit = nullptr;
};

// Pen arithmetic goes through unsigned values so that extreme coordinates wrap rather than cause
// signed overflow, which is undefined.
inline gxFixed Add(gxFixed a, gxFixed b) { return gxFixed(uint32_t(a) + uint32_t(b)); }
inline gxFixed Sub(gxFixed a, gxFixed b) { return gxFixed(uint32_t(a) - uint32_t(b)); }

}  // namespace

// ------------------------------------------------------------ glyph blits

void gx_BlitGlyphRectClip(gxGlyphBlitContext* c, gxGlyph* g, int x, int y) {
  gxMask mask = GlyphMask(*g, x, y);
  gxIRect r = mask.bounds;
  // A glyph wholly inside the clip keeps its full bounds; otherwise r becomes the overlap. One
  // that misses the clip returns before its image is requested.
  if (!gx_RectContainsRect(c->clipBounds, mask.bounds) && !gx_IntersectIRect(&r, mask.bounds, c->clipBounds)) return;
  mask.image = static_cast<uint8_t*>(GlyphImage(c, g));
  if (!mask.image) return;
  c->blitter->FillMask(mask, r);
}

void gx_BlitGlyphRegionClip(gxGlyphBlitContext* c, gxGlyph* g, int x, int y) { BlitRegion(c, g, x, y); }

void gx_BlitGlyphBounded(gxGlyphBlitContext* c, gxGlyph* g, int x, int y) {
  const gxMask mask = GlyphMask(*g, x, y);
  gxIRect r;
  // The observer is asked about the overlap with the clip's bounding box, not with the region
  // itself, so it may be asked about a glyph that lies in a gap of the region. When it answers
  // false the glyph is skipped.
  if (!gx_IntersectIRect(&r, mask.bounds, c->clipBounds)) return;
  if (!c->boundsObserver->OnRect(r)) return;
  BlitRegion(c, g, x, y);
}

gxGlyphBlitProc gx_ChooseGlyphBlitProc(gxGlyphBlitContext* c, const gxDraw& draw, gxBlitter* blitter,
                                       gxGlyphCache* cache) {
  c->draw = &draw;
  c->boundsObserver = draw.boundsObserver;
  c->clip = draw.clip;
  c->clipBounds = draw.clip->Bounds();
  c->blitter = blitter;
  c->cache = cache;
  // A non-zero `extra` is read as the address of a gxGlyphBlitOverride, which must outlive the
  // run. Its procedure takes precedence over the observer and clip choices below, and it receives
  // the context already filled in.
  if (draw.extra) {
    const auto* override = reinterpret_cast<const gxGlyphBlitOverride*>(draw.extra);
    if (override->blit) return override->blit;
  }
  if (draw.boundsObserver) return gx_BlitGlyphBounded;
  if (draw.clip->IsRect()) return gx_BlitGlyphRectClip;
  return gx_BlitGlyphRegionClip;
}

// ------------------------------------------------------------ text at a point

void gxDraw::DrawText(const void* text, size_t byteLength, gxFixed x, gxFixed y, gxPaint& paint) const {
  if (!text || byteLength == 0 || !clip || clip->IsEmpty() || !target || !matrix) return;
  if (Invisible(paint)) return;
  const uint32_t length = uint32_t(byteLength);
  const bool bars = (paint.Flags() & (GX_PAINT_UNDERLINE | GX_PAINT_STRIKE_THROUGH)) != 0;
  gxFixed width = 0, barX = x;
  // The bars are placed from the unmapped x, so their width and alignment shift are worked out
  // here, apart from the device pen. With x at 200 and a width of 100, centred bars start at 150.
  if (bars) {
    width = paint.MeasureText(text, length, 0);
    if (paint.TextAlign() == GX_ALIGN_RIGHT) barX = Sub(x, width);
    else if (paint.TextAlign() == GX_ALIGN_CENTER) barX = Sub(x, width >> 1);
  }
  // Glyph masks are only moved to a pen position and cannot follow a perspective, so outlines are
  // drawn instead.
  if (matrix->HasPerspective()) {
    DrawTextAsPaths(text, byteLength, x, y, paint);
    if (bars) DrawTextDecorations(paint, width, barX, y);
    return;
  }
  GlyphRun run(*this, paint);
  if (!run.Ready()) return;
  gxPoint pen;
  // The origin is mapped once. From here the pen is in device space, and the advances are added
  // unmapped because the cache was acquired under the same matrix.
  matrix->MapXY(x, y, &pen);
  gxFixed fx = pen.x, fy = pen.y;
  const uint8_t* p = static_cast<const uint8_t*>(text);
  const uint8_t* const end = p + length;

  // A first pass adds up the advances with the same kerning as the drawing loop; if the two
  // differed, the text would miss its anchor. Advances of 10 and 6 without kerning move the pen
  // back by 16 for right alignment and by 8 for centre.
  if (paint.TextAlign() != GX_ALIGN_LEFT) {
    gxFixed sumX = 0, sumY = 0;
    int previousRsb = 0;
    for (const uint8_t* q = p; q < end;) {
      const gxGlyph* g = run.Next(&q, end, 0, 0);
      sumX = Add(sumX, Add(g->advanceX, gx_TextKerning(g->lsbDelta, previousRsb)));
      sumY = Add(sumY, g->advanceY);
      previousRsb = g->rsbDelta;
    }
    if (paint.TextAlign() == GX_ALIGN_CENTER) {
      sumX >>= 1;
      sumY >>= 1;
    }
    fx = Sub(fx, sumX);
    fy = Sub(fy, sumY);
  }
  // Rounding happens once, before the loop, so errors do not build up. Without sub-pixel text the
  // added half travels with the pen: from 10.3 with an advance of 5.4, the glyphs land on pixels
  // 10 and 16.
  RoundPen(paint, *matrix, &fx, &fy);

  int previousRsb = 0;
  while (p < end) {
    gxGlyph* g = run.Next(&p, end, fx, fy);
    // The correction needs this glyph's own lsbDelta, so the lookup uses the pen before kerning
    // and only the blit and the next advance use kernedX.
    const gxFixed kernedX = Add(fx, gx_TextKerning(g->lsbDelta, previousRsb));
    previousRsb = g->rsbDelta;
    // A glyph of zero width draws nothing but still moves the pen.
    if (g->width != 0) run.blit(&run.context, g, kernedX >> 16, fy >> 16);
    fx = Add(kernedX, g->advanceX);
    fy = Add(fy, g->advanceY);
  }
  if (bars) {
    // The bars need no glyphs, so the cache goes back first. The run's context still points to it,
    // so run.blit must not be called after this.
    run.cache.Release();
    DrawTextDecorations(paint, width, barX, y);
  }
}

void gxDraw::DrawTextDecorations(gxPaint& paint, gxFixed width, gxFixed x, gxFixed y) const {
  const uint32_t flags = paint.Flags();
  if (!(flags & (GX_PAINT_UNDERLINE | GX_PAINT_STRIKE_THROUGH))) return;
  const gxFixed s = paint.textSize;
  // The factors are 16.16 fractions of the text size. At size 18 the bars are about 1 thick, the
  // underline starts about 2 below the baseline and the strike-through about 5.14 above it.
  const gxFixed thickness = gx_FixedMul(s, 3640);
  gxRect r;
  r.left = x;
  r.right = Add(x, width);
  if (flags & GX_PAINT_UNDERLINE) {
    r.top = Add(y, gx_FixedMul(s, 7281));
    r.bottom = Add(r.top, thickness);
    DrawRectScaledStroke(paint, r, s);
  }
  if (flags & GX_PAINT_STRIKE_THROUGH) {
    r.top = Sub(y, gx_FixedMul(s, 18724));
    r.bottom = Add(r.top, thickness);
    DrawRectScaledStroke(paint, r, s);
  }
}

// ------------------------------------------------------------ positioned text

void gxDraw::DrawTextAtPoints(const void* text, size_t byteLength, const gxFixed positions[], gxFixed constY,
                              int scalarsPerPosition, gxPaint& paint) const {
  if (!text || byteLength == 0 || !positions || !clip || clip->IsEmpty() || !target || !matrix) return;
  if (Invisible(paint) || matrix->HasPerspective()) return;
  if (scalarsPerPosition != 1 && scalarsPerPosition != 2) return;
  GlyphRun run(*this, paint);
  if (!run.Ready()) return;

  const uint8_t type = matrix->GetType();
  // With one scalar per position and no affine part, every glyph shares one device y, so mappedY
  // is computed once and only x is mapped in the loop. Otherwise x can affect y and each position
  // goes through the matrix.
  const bool mapEach = scalarsPerPosition == 2 || (type & (GX_MATRIX_AFFINE | GX_MATRIX_PERSPECTIVE)) != 0;
  const gxFixed mappedY =
      Add(gx_FixedMul(constY, matrix->Get(gxMatrix::kScaleY)), matrix->Get(gxMatrix::kTransY));
  const int align = paint.TextAlign();
  const uint8_t* p = static_cast<const uint8_t*>(text);
  const uint8_t* const end = p + uint32_t(byteLength);
  // The index counts glyphs, not bytes, so `positions` must hold one entry of scalarsPerPosition
  // values for each glyph in the text.
  for (size_t i = 0; p < end; ++i) {
    const gxFixed px = positions[i * size_t(scalarsPerPosition)];
    const gxFixed py = scalarsPerPosition == 2 ? positions[i * 2 + 1] : constY;
    gxPoint at;
    if (mapEach) {
      matrix->MapXY(px, py, &at);
    } else {
      at.y = mappedY;
      at.x = (type & GX_MATRIX_SCALE) ? Add(gx_FixedMul(px, matrix->Get(gxMatrix::kScaleX)), matrix->Get(gxMatrix::kTransX))
                                      : Add(px, matrix->Get(gxMatrix::kTransX));
    }
    gxFixed fx = at.x, fy = at.y;
    gxGlyph* g;
    if (align == GX_ALIGN_LEFT) {
      RoundPen(paint, *matrix, &fx, &fy);
      g = run.Next(&p, end, fx, fy);
    } else {
      // The advance first (at the unrounded position), then the glyph at
      // its place.
      const uint8_t* q = p;
      // This lookup walks a copy of the text pointer, so p moves on only once per glyph. Each
      // glyph is aligned on its own position: a centred one with an advance of 12 moves back by 6.
      const gxGlyph* a = run.Next(&q, end, fx, fy);
      gxFixed ax = a->advanceX, ay = a->advanceY;
      if (align == GX_ALIGN_CENTER) {
        ax >>= 1;
        ay >>= 1;
      }
      fx = Sub(fx, ax);
      fy = Sub(fy, ay);
      RoundPen(paint, *matrix, &fx, &fy);
      g = run.Next(&p, end, fx, fy);
    }
    if (g->width != 0) run.blit(&run.context, g, fx >> 16, fy >> 16);
  }
}

// ------------------------------------------------------------ text on a path

namespace {

// Reads the mapped x as a distance along the contour and the mapped y as an offset at right angles
// to it. Where the tangent is (1, 0), a y of -3 lands 3 above the contour. Stops at the first
// point that has no place, leaving dst partly filled.
bool MorphPoints(gxPoint* dst, const gxPoint* src, int n, gxContourLength& measure, const gxMatrix& m) {
  for (int i = 0; i < n; ++i) {
    gxPoint mapped, position, tangent;
    m.MapXY(src[i].x, src[i].y, &mapped);
    if (!measure.PointAndTangentAt(mapped.x, &position, &tangent)) return false;
    dst[i].x = Sub(position.x, gx_FixedMul(mapped.y, tangent.y));
    dst[i].y = Add(position.y, gx_FixedMul(mapped.y, tangent.x));
  }
  return true;
}

// True only when the last verb drew a segment, so a path that is empty, just moved or already
// closed gets no further close.
bool EndsOpen(const gxPath& p) {
  const int n = p.VerbCount();
  if (n == 0) return false;
  const uint8_t v = p.Verbs()[n - 1];
  return v == GX_VERB_LINE || v == GX_VERB_QUAD || v == GX_VERB_CUBIC;
}

}  // namespace

// Bends src along the measured contour. On false, dst may hold part of a path and must not be
// drawn.
bool gx_MorphPath(gxPath* dst, const gxPath& src, gxContourLength& measure, const gxMatrix& matrix) {
  dst->Reset();
  if (measure.Length() <= 0) return false;
  const uint8_t* verbs = src.Verbs();
  const gxPoint* pts = src.Points();
  const int verbCount = src.VerbCount(), pointCount = src.PointCount();
  int at = 0;
  gxPoint last = {0, 0};
  gxPoint out[3];
  for (int i = 0; i < verbCount; ++i) {
    const uint8_t verb = verbs[i];
    const int need = verb == GX_VERB_MOVE || verb == GX_VERB_LINE ? 1 : verb == GX_VERB_QUAD ? 2 : verb == GX_VERB_CUBIC ? 3 : 0;
    // A verb whose points are not all present ends the walk, and what was built so far still
    // counts as a success.
    if (at + need > pointCount) break;
    switch (verb) {
      case GX_VERB_MOVE:
        if (!MorphPoints(out, pts + at, 1, measure, matrix)) return false;
        dst->MoveTo(out[0].x, out[0].y);
        break;
      case GX_VERB_LINE: {
        // A line becomes a quad with its midpoint as control, so that it can curve with the
        // contour: from (0, 0) to (10, 0) the control is (5, 0). The 64-bit sum keeps large
        // coordinates from overflowing.
        const gxPoint chord[2] = {{gxFixed((int64_t(last.x) + pts[at].x) / 2), gxFixed((int64_t(last.y) + pts[at].y) / 2)},
                                  pts[at]};
        if (!MorphPoints(out, chord, 2, measure, matrix)) return false;
        dst->QuadTo(out[0].x, out[0].y, out[1].x, out[1].y);
        break;
      }
      case GX_VERB_QUAD:
        if (!MorphPoints(out, pts + at, 2, measure, matrix)) return false;
        dst->QuadTo(out[0].x, out[0].y, out[1].x, out[1].y);
        break;
      case GX_VERB_CUBIC:
        if (!MorphPoints(out, pts + at, 3, measure, matrix)) return false;
        dst->CubicTo(out[0].x, out[0].y, out[1].x, out[1].y, out[2].x, out[2].y);
        break;
      case GX_VERB_CLOSE:
        if (EndsOpen(*dst)) dst->Close();
        break;
      default:
        break;
    }
    // Kept in source coordinates, since the next chord must be halved before it is bent.
    if (need) last = pts[at + need - 1];
    at += need;
  }
  return true;
}

void gxDraw::DrawTextOnPath(const void* text, size_t byteLength, const gxPath& path, const gxMatrix* extraMatrix,
                            gxPaint& paint) const {
  if (!text || byteLength == 0 || !clip || clip->IsEmpty() || !target || !matrix) return;
  if (Invisible(paint)) return;
  gxContourLength measure(path, false);
  // A path without a segment gives no place to put the glyphs.
  if (measure.Length() <= 0) return;
  gxTextOutlineIter iter(text, uint32_t(byteLength), paint);
  // The distance along the contour that is added to each glyph's x: for a length of 200 it is 0,
  // 100 or 200 for left, centre and right.
  gxFixed offset = 0;
  if (paint.TextAlign() == GX_ALIGN_RIGHT) offset = measure.Length();
  else if (paint.TextAlign() == GX_ALIGN_CENTER) offset = measure.Length() >> 1;
  const gxFixed scale = iter.Scale();
  gxFixed x = 0;
  while (const gxPath* outline = iter.Next(&x)) {
    gxMatrix m;
    m.SetScale(scale, scale);
    m.PostTranslate(Add(x, offset), 0);
    // Combined before bending, so a change in x slides the glyph along the contour and a change in
    // y moves it away from it.
    if (extraMatrix) gxMatrix::SetProduct(&m, *extraMatrix, m);
    gxPath bent;
    // A glyph that does not fit on the contour is left out and the loop goes on with the next.
    if (!gx_MorphPath(&bent, *outline, measure, m)) continue;
    gxPaint glyphPaint(iter.Paint());
    // `bent` is local to this pass, so DrawPath may change it in place.
    DrawPath(bent, glyphPaint, nullptr, true);
  }
}

// ------------------------------------------------------------ device slots

void gxDevice::DrawText(const gxDraw& draw, const void* text, size_t byteLength, gxFixed x, gxFixed y,
                        gxPaint& paint) {
  // The device adds no checks of its own here; null text, an empty clip and the like are handled
  // by the draw.
  draw.DrawText(text, byteLength, x, y, paint);
}

void gxDevice::DrawPosText(const gxDraw& draw, const void* text, size_t byteLength, const gxFixed positions[],
                           gxFixed constY, int scalarsPerPosition, gxPaint& paint) {
  draw.DrawTextAtPoints(text, byteLength, positions, constY, scalarsPerPosition, paint);
}

void gxDevice::DrawTextOnPath(const gxDraw& draw, const void* text, size_t byteLength, const gxPath& path,
                              const gxMatrix* matrix, gxPaint& paint) {
  draw.DrawTextOnPath(text, byteLength, path, matrix, paint);
}
