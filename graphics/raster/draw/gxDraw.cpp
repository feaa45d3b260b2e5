// The drawing core: the roads of paths, rectangles, points, the paint,
// bitmaps, sprites and masks into a target bitmap. UI thread.
#include "graphics/raster/draw/gxDraw.h"

#include <cstring>

#include "graphics/raster/scan/gxAntiFill.h"
#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/geometry/gxBounds.h"
#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/scan/gxHairline.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/raster/scan/gxScan.h"

namespace {

// Draws shapes, points, bitmaps and masks through a blitter chosen for the target, matrix and
// paint. Simple cases go straight to the scan routines, and the others are turned into paths,
// masks or a bitmap shader and come back through DrawRect, DrawPath or DrawDeviceMask. Later steps
// rely on Rejects having checked the clip, matrix and target pixels. Some operations change the
// caller's paint while they run and put it back through scope objects, so a paint must not be used
// by two drawings at once. A bounds observer is told of the area before pixels are written and can
// stop the drawing.
constexpr int kPointBatch = 32;
// The largest side whose 16.16 form stays positive: 32767 << 16 is 0x7fff0000, while 32768 << 16
// would be negative.
constexpr uint32_t kMaxBitmapSide = 32767;

inline int32_t RoundFixed(gxFixed v) { return int32_t((int64_t(v) + 0x8000) >> 16); }
inline int32_t CeilFixed(gxFixed v) { return int32_t((int64_t(v) + 0xffff) >> 16); }
inline gxFixed IntToFixed(int32_t v) { return gxFixed(uint32_t(v) << 16); }

// The smallest pixel rectangle that holds r: the shift floors left and top, also for negative
// values, and right and bottom go up. Edges at 0.5 and 1.25 become 0 and 2.
gxIRect RoundOut(const gxRect& r) { return gxIRect{r.left >> 16, r.top >> 16, CeilFixed(r.right), CeilFixed(r.bottom)}; }
gxIRect RoundNearest(const gxRect& r) {
  return gxIRect{RoundFixed(r.left), RoundFixed(r.top), RoundFixed(r.right), RoundFixed(r.bottom)};
}

// The square of half size `half` around a point, its sides kept inside the
// 16.16 range (a point near the range's ends does not wrap to the other).
gxRect SquareAround(const gxPoint& p, gxFixed half) {
  auto side = [](gxFixed at, int64_t by) {
    const int64_t v = int64_t(at) + by;
    return gxFixed(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  };
  return gxRect{side(p.x, -int64_t(half)), side(p.y, -int64_t(half)), side(p.x, half), side(p.y, half)};
}

// Maps a path into another one (the source is only read).
inline bool MapPath(const gxPath& source, const gxMatrix& matrix, gxPath* destination) {
  return const_cast<gxPath&>(source).Transform(matrix, destination);
}

// The matrix moves points by a translation at most.
inline bool OnlyTranslates(const gxMatrix& m) {
  return (m.GetType() & (GX_MATRIX_SCALE | GX_MATRIX_AFFINE | GX_MATRIX_PERSPECTIVE)) == 0;
}

// Puts the paint's colour and stroke width back at the end of a scope.
class ColorWidthRestore {
 public:
  explicit ColorWidthRestore(gxPaint& paint) : m_paint(paint), m_color(paint.color), m_width(paint.strokeWidth) {}
  ~ColorWidthRestore() {
    m_paint.color = m_color;
    if (m_width >= 0) m_paint.strokeWidth = m_width;
  }
  ColorWidthRestore(const ColorWidthRestore&) = delete;
  ColorWidthRestore& operator=(const ColorWidthRestore&) = delete;

 private:
  gxPaint& m_paint;
  uint32_t m_color;
  gxFixed m_width;
};

// Sets the paint's style for a scope.
class StyleRestore {
 public:
  // The old style is read in the initialiser list, before the body sets the new one.
  StyleRestore(gxPaint& paint, int style) : m_paint(paint), m_style(paint.Style()) { paint.SetStyle(style); }
  ~StyleRestore() { m_paint.SetStyle(m_style); }
  StyleRestore(const StyleRestore&) = delete;
  StyleRestore& operator=(const StyleRestore&) = delete;

 private:
  gxPaint& m_paint;
  int m_style;
};

// Filters a mask: 1 filtered into dst, 0 the filter declines (draw the
// source as it is), -1 the filter would take the mask but could not make
// the result (no memory): nothing is drawn then.
int FilterMask(gxMaskFilter* filter, const gxMask& src, const gxMatrix& matrix, gxMask* dst) {
  *dst = gxMask{nullptr, {0, 0, 0, 0}, 0, gxMask::kA8};
  if (filter->ProcessMask(dst, src, matrix, nullptr)) return 1;
  // A failed call may have left an image behind, so it is released before the second question.
  gx_FreeMaskImage(dst->image);
  dst->image = nullptr;
  // The same mask without its image asks for the bounds alone. If the filter accepts that after
  // refusing the full mask, the first failure is put down to memory.
  const gxMask probe = {nullptr, src.bounds, src.rowBytes, src.format};
  gxMask bounds = {nullptr, {0, 0, 0, 0}, 0, gxMask::kA8};
  return filter->ProcessMask(&bounds, probe, matrix, nullptr) ? -1 : 0;
}

// ------------------------------------------------------------ point procs

struct PointState {
  const gxRasterRegion* clip;
  gxBlitter* blitter;
  gxFixed half;  // half size of a point square
};
typedef void (*PointProc)(const PointState& s, const gxPoint* pts, int n);

void AntiSquares(const PointState& s, const gxPoint* pts, int n) {
  for (int i = 0; i < n; ++i) {
    gx_FillAntiRect(SquareAround(pts[i], s.half), s.clip, s.blitter);
  }
}

void AliasedSquares(const PointState& s, const gxPoint* pts, int n) {
  for (int i = 0; i < n; ++i) {
    gx_FillRectClipped(RoundNearest(SquareAround(pts[i], s.half)), s.clip, s.blitter);
  }
}

void AntiLinePairs(const PointState& s, const gxPoint* pts, int n) {
  for (int i = 0; i + 1 < n; i += 2) gx_StrokeAntiHairLine(pts[i], pts[i + 1], s.clip, s.blitter);
}

void AntiPolyline(const PointState& s, const gxPoint* pts, int n) {
  // Neighbouring lines share a point: four points make three lines here, against two in
  // AntiLinePairs.
  for (int i = 0; i + 1 < n; ++i) gx_StrokeAntiHairLine(pts[i], pts[i + 1], s.clip, s.blitter);
}

void LinePairs(const PointState& s, const gxPoint* pts, int n) {
  for (int i = 0; i + 1 < n; i += 2) gx_StrokeHairLine(pts[i], pts[i + 1], s.clip, s.blitter);
}

void Polyline(const PointState& s, const gxPoint* pts, int n) {
  for (int i = 0; i + 1 < n; ++i) gx_StrokeHairLine(pts[i], pts[i + 1], s.clip, s.blitter);
}

// Single pixels in a rectangular clip: RGB565 stored directly when the
// blitter has one value for every covered pixel.
void RectClipPoints(const PointState& s, const gxPoint* pts, int n) {
  // The bounds are the whole clip here, because ChoosePointProc picks this procedure only when the
  // clip is a rectangle.
  const gxIRect& c = s.clip->Bounds();
  uint32_t value = 0;
  const gxRasterBitmap* solid = s.blitter->GetSolidTarget(&value);
  if (solid && solid->Config() == GX_CONFIG_RGB565 && solid->Pixels()) {
    for (int i = 0; i < n; ++i) {
      // The shift floors, so a point at x = -0.5 belongs to pixel -1 and is clipped at a left edge
      // of 0. Division would have moved it into pixel 0.
      const int32_t x = pts[i].x >> 16, y = pts[i].y >> 16;
      if (x >= c.left && x < c.right && y >= c.top && y < c.bottom)
        *static_cast<uint16_t*>(solid->GetAddr(x, y)) = uint16_t(value);
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const int32_t x = pts[i].x >> 16, y = pts[i].y >> 16;
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) s.blitter->FillSpan(x, y, 1);
  }
}

void RegionPoints(const PointState& s, const gxPoint* pts, int n) {
  for (int i = 0; i < n; ++i) {
    const int32_t x = pts[i].x >> 16, y = pts[i].y >> 16;
    if (s.clip->Contains(x, y)) s.blitter->FillSpan(x, y, 1);
  }
}

// The procedure for mode, paint and clip (gx_ChoosePointProc).
PointProc ChoosePointProc(int mode, bool antiAlias, bool fromWidth, const gxRasterRegion& clip) {
  // Tested before the mode, which is not needed here: DrawPoints asks for squares of a given width
  // only in points mode.
  if (fromWidth) return antiAlias ? AntiSquares : AliasedSquares;
  if (antiAlias) {
    static const PointProc kAnti[3] = {AntiSquares, AntiLinePairs, AntiPolyline};
    // The mode is the table index, so the table order has to follow the mode values. DrawPoints
    // has already turned away modes outside the range.
    return kAnti[mode];
  }
  if (mode == GX_POINTS_POINTS) return clip.IsRect() ? RectClipPoints : RegionPoints;
  return mode == GX_POINTS_LINES ? LinePairs : Polyline;
}

// ---------------------------------------------------------- direct fills

void FillZero(void* row, uint32_t, int bytes) { std::memset(row, 0, size_t(bytes)); }
void Fill8(void* row, uint32_t value, int bytes) { std::memset(row, int(value & 0xff), size_t(bytes)); }
void Fill16(void* row, uint32_t value, int bytes) { gx_FillU16(static_cast<uint16_t*>(row), uint16_t(value), bytes >> 1); }
void Fill32(void* row, uint32_t value, int bytes) { gx_FillU32(static_cast<uint32_t*>(row), value, bytes >> 2); }

// The power of two of a pixel's size in bytes, or -1 for a format the direct fills do not handle.
int PixelShift(gxBitmapConfig config) {
  switch (config) {
    case GX_CONFIG_A8:
      return 0;
    case GX_CONFIG_RGB565:
    case GX_CONFIG_ARGB4444:
      return 1;
    case GX_CONFIG_ARGB8888:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

// ------------------------------------------------------------- holders

gxBlitter* gxBlitterHolder::Choose(const gxRasterBitmap& target, const gxMatrix& matrix, gxPaint& paint) {
  // The inline storage may still hold the previous blitter, which has to be destroyed before a new
  // one is built over it.
  Reset();
  m_blitter = gxBlitter::Choose(target, matrix, paint, m_storage.bytes, sizeof(m_storage.bytes));
  return m_blitter;
}

void gxBlitterHolder::Reset() {
  if (!m_blitter) return;
  // A blitter built in the inline storage gets its destructor call only. Deleting it would free
  // memory that did not come from the heap.
  if (static_cast<void*>(m_blitter) == static_cast<void*>(m_storage.bytes))
    m_blitter->~gxBlitter();
  else
    delete m_blitter;
  m_blitter = nullptr;
}

gxShaderSwap::gxShaderSwap(gxPaint& paint, gxShader* shader) : m_paint(paint), m_saved(paint.shader) {
  // The swap takes its own reference, so a caller can drop its own right after constructing the
  // swap, as DrawBitmap does.
  gx_SafeRef(shader);
  paint.shader = shader;
}

gxShaderSwap::~gxShaderSwap() {
  // Releases whatever shader the paint holds at this moment, so paint.shader must not be replaced
  // during the scope. The saved shader's count is left alone.
  gxShader* installed = m_paint.shader;
  m_paint.shader = m_saved;
  gx_SafeUnref(installed);
}

// ---------------------------------------------------------------- helpers

bool gx_IntersectIRect(gxIRect* out, const gxIRect& a, const gxIRect& b) {
  // Right and bottom are exclusive, so rectangles that only touch, such as 0..10 and 10..20, do
  // not intersect. On false the output is left unchanged.
  if (a.left >= b.right || b.left >= a.right || a.top >= b.bottom || b.top >= a.bottom) return false;
  if (out) {
    *out = gxIRect{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                   a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  }
  return true;
}

void gx_DirectFillNothing(void*, uint32_t, int) {}

// Finds a way to fill by storing one value, without reading the target. Null means that a blitter
// is needed, while gx_DirectFillNothing means that the result is known to leave the target as it
// is. Callers have to keep these two apart.
gxDirectFillProc gx_ChooseDirectFill(const gxRasterBitmap& target, const gxPaint& paint, uint32_t* value) {
  if (paint.shader || paint.colorFilter || !value) return nullptr;
  int mode = GX_MODE_SRC_OVER;
  if (paint.transferMode && (!gxTransferMode::GetModeId(paint.transferMode, &mode) || mode > GX_MODE_XOR))
    return nullptr;
  const uint32_t alpha = paint.color >> 24;
  switch (mode) {
    case GX_MODE_CLEAR:
      // The format is checked here because this case returns before the switch on formats below.
      if (PixelShift(target.Config()) < 0) return nullptr;
      *value = 0;
      return FillZero;
    case GX_MODE_DST:
      *value = 0;
      return gx_DirectFillNothing;
    case GX_MODE_SRC_OVER:
      if (alpha == 0) {
        *value = 0;
        return gx_DirectFillNothing;
      }
      // An opaque source-over simply replaces the pixel, so it can share the stores of
      // GX_MODE_SRC. A partial alpha has to be blended with the target.
      if (alpha != 0xff) return nullptr;
      break;
    case GX_MODE_SRC:
      break;
    default:
      return nullptr;
  }
  const uint32_t c = gx_PremultiplyColor(paint.color);
  switch (target.Config()) {
    case GX_CONFIG_A8:
      *value = c >> 24;
      return Fill8;
    case GX_CONFIG_RGB565:
      *value = gx_PixelTo565(c);
      return Fill16;
    // Keeps the top four bits of each channel, with alpha in the lowest place: the premultiplied
    // colour 0xff804020 becomes 0x842f.
    case GX_CONFIG_ARGB4444:
      *value = (((c >> 20) & 0xf) << 12) | (((c >> 12) & 0xf) << 8) | (((c >> 4) & 0xf) << 4) | (c >> 28);
      return Fill16;
    case GX_CONFIG_ARGB8888:
      *value = c;
      return Fill32;
    default:
      return nullptr;
  }
}

void gx_FillRowsDirect(const gxRasterBitmap& target, const gxIRect& rect, gxDirectFillProc proc, uint32_t value) {
  const int shift = PixelShift(target.Config());
  // There is no clipping to the bitmap here, so the caller must pass a rectangle that lies inside
  // it. DrawPaint does so by walking the clip within the device rectangle.
  if (!proc || shift < 0 || !target.Pixels() || rect.left >= rect.right || rect.top >= rect.bottom) return;
  uint8_t* row = static_cast<uint8_t*>(target.Pixels()) + ptrdiff_t(rect.top) * ptrdiff_t(target.RowBytes()) +
                 (ptrdiff_t(rect.left) << shift);
  // The fill procedures take bytes, not pixels: ten RGB565 pixels are 10 << 1 = 20 bytes.
  const int bytes = (rect.right - rect.left) << shift;
  for (int32_t y = rect.top; y < rect.bottom; ++y, row += target.RowBytes()) proc(row, value, bytes);
}

void gx_DrawPathInto(const gxRasterBitmap& bitmap, const gxMatrix& matrix, const gxIRect& clip, const gxPath& path,
                     const gxPaint& paint) {
  gxRasterRegion region;
  if (!region.SetRect(clip) || region.IsEmpty()) return;
  gxDraw draw;
  draw.target = &bitmap;
  draw.matrix = &matrix;
  draw.clip = &region;
  // DrawPath changes the paint while it works, so the caller's const paint is copied first.
  gxPaint working(paint);
  draw.DrawPath(path, working);
}

// ------------------------------------------------------------------ gxDraw

namespace {

// The common entry test: an empty clip draws nothing, nor does a paint of
// alpha 0 without a transfer mode; neither does a draw without a target
// that has pixels (nothing is written through null).
bool Rejects(const gxDraw& d, const gxPaint& paint) {
  if (!d.clip || d.clip->IsEmpty() || !d.matrix || !d.target || !d.target->Pixels()) return true;
  // With a transfer mode even alpha 0 can change the target, as GX_MODE_CLEAR does, so such a
  // paint goes on.
  return (paint.color >> 24) == 0 && !paint.transferMode;
}

}  // namespace

void gxDraw::DrawPath(const gxPath& path, gxPaint& paint, const gxMatrix* prePathMatrix, bool pathIsMutable) const {
  if (Rejects(*this, paint)) return;
  gxPath temp;
  const gxPath* src = &path;
  gxMatrix product;
  const gxMatrix* m = matrix;
  if (prePathMatrix) {
    // For a plain fill it makes no difference when the path is mapped, so the two matrices are
    // joined. Path effects, strokes and rasterizers work on the path's own geometry, which
    // therefore has to be mapped by the first matrix beforehand.
    if (!paint.pathEffect && paint.Style() == GX_STYLE_FILL && !paint.rasterizer) {
      if (!gxMatrix::SetProduct(&product, *matrix, *prePathMatrix)) return;
      m = &product;
    } else if (pathIsMutable) {
      if (!const_cast<gxPath&>(path).Transform(*prePathMatrix)) return;
    } else {
      if (!MapPath(path, *prePathMatrix, &temp)) return;
      src = &temp;
      // The mapped copy is local, so later steps may overwrite it even though the caller's path
      // had to stay intact.
      pathIsMutable = true;
    }
  }

  ColorWidthRestore restore(paint);
  // A stroke no wider than one device pixel is a hairline with its alpha
  // scaled by the width.
  if (paint.Style() == GX_STYLE_STROKE && !paint.transferMode && !m->HasPerspective() && paint.strokeWidth > 0) {
    const gxFixed w = m->MapRadius(paint.strokeWidth);
    if (w <= GX_FIXED_ONE) {
      // For a width of half a pixel (0x8000) and alpha 255 this is 255 * 128 >> 8 = 127. At
      // exactly one pixel the factor is 256 and the alpha stays 255.
      const uint32_t alpha = ((paint.color >> 24) * (gx_Magnitude(w) >> 8)) >> 8;
      paint.strokeWidth = 0;
      paint.color = (paint.color & 0xffffff) | (alpha << 24);
    }
  }

  bool fill = true;
  if (paint.pathEffect || paint.Style() != GX_STYLE_FILL) {
    // The result tells whether the outline is to be filled or drawn as a hairline. Source and
    // destination are the same path when a pre-path matrix was applied through temp.
    fill = paint.BuildFillOutline(*src, &temp);
    src = &temp;
    pathIsMutable = true;
  }

  if (paint.rasterizer) {
    const gxIRect* bounds = &clip->Bounds();
    gxIRect grown;
    if (paint.maskFilter) {
      const gxMask none = {nullptr, {0, 0, 0, 0}, 0, gxMask::kA8};
      gxMask out = {nullptr, {0, 0, 0, 0}, 0, gxMask::kA8};
      gxMaskMargin margin = {0, 0};
      if (!paint.maskFilter->ProcessMask(&out, none, *m, &margin)) return;
      gx_FreeMaskImage(out.image);
      // Coverage just outside the clip can spread into it through the filter, so the rasterizer is
      // given more room. A clip of 0..100 with a margin of 5 becomes -5..105.
      grown = gxIRect{bounds->left - margin.x, bounds->top - margin.y, bounds->right + margin.x,
                      bounds->bottom + margin.y};
      bounds = &grown;
    }
    gxMask mask = {nullptr, {0, 0, 0, 0}, 0, gxMask::kA8};
    if (paint.rasterizer->Rasterize(*src, *m, bounds, &mask, gxRasterizer::kBoundsAndImage)) {
      // Owns the image until the mask is drawn. DrawDeviceMask applies the mask filter, so it must
      // not be applied here as well.
      gxMaskImageHolder image(mask.image);
      if (mask.image) DrawDeviceMask(mask, paint);
    } else {
      gx_FreeMaskImage(mask.image);
    }
    return;
  }

  // Into device space.
  gxPath* device;
  if (src == &temp) {
    if (!temp.Transform(*m)) return;
    device = &temp;
  } else if (pathIsMutable) {
    // The caller's own path is transformed in place and stays in device coordinates, so a caller
    // that passes pathIsMutable cannot reuse it as it was.
    device = const_cast<gxPath*>(src);
    if (!device->Transform(*m)) return;
  } else {
    if (!MapPath(*src, *m, &temp)) return;
    device = &temp;
  }

  gxBlitterHolder holder;
  // Chosen only now, so that the blitter sees the reduced alpha of a thin stroke.
  gxBlitter* blitter = holder.Choose(*target, *m, paint);
  if (!blitter) return;
  // True means that the drawing is settled, even if nothing was drawn. Only false goes on to the
  // unfiltered fill.
  if (paint.maskFilter && DrawMaskFiltered(paint.maskFilter, *device, *m, *clip, boundsObserver, blitter)) return;
  if (boundsObserver && !gxBoundsObserver::ReportPath(boundsObserver, *device, paint, fill)) return;
  const bool antiAlias = (paint.Flags() & GX_PAINT_ANTI_ALIAS) != 0;
  if (fill) {
    if (antiAlias)
      gx_FillAntiPath(*device, *clip, blitter);
    else
      gx_RasterizePath(*device, *clip, blitter);
  } else {
    gx_StrokeHairPath(*device, clip, blitter, antiAlias ? gx_StrokeAntiHairLine : gx_StrokeHairLine);
  }
}

bool gxDraw::DrawMaskFiltered(gxMaskFilter* filter, gxPath& devicePath, const gxMatrix& matrix,
                              const gxRasterRegion& clip, gxBoundsObserver* observer, gxBlitter* blitter) {
  if (!filter || !blitter) return false;
  gxIRect bounds;
  if (!gx_ComputeMaskBounds(devicePath, &clip.Bounds(), filter, matrix, &bounds)) return false;
  const int64_t width = int64_t(bounds.right) - bounds.left;
  const int64_t height = int64_t(bounds.bottom) - bounds.top;
  if (width <= 0 || height <= 0) return true;  // nothing of the mask is left to draw
  // The row size of a mask is a 16-bit field, so 65535 bytes is the widest row it can describe.
  if (width > 0xffff) return false;
  gxMask source = {nullptr, bounds, uint16_t(width), gxMask::kA8};
  // No room for the mask: the drawing is skipped (never drawn unfiltered).
  gxMaskImageHolder sourceImage(gx_AllocMaskImage(size_t(width) * size_t(height)));
  if (!sourceImage.Get()) return true;
  source.image = sourceImage.Get();
  std::memset(source.image, 0, size_t(width) * size_t(height));
  gx_DrawPathIntoMask(source, devicePath);

  gxMask filtered;
  const int result = FilterMask(filter, source, matrix, &filtered);
  if (result == 0) return false;
  if (result < 0) return true;  // the filter took the bounds but had no memory for the mask
  gxMaskImageHolder filteredImage(filtered.image);
  if (!filtered.image) return true;
  // The filtered bounds are reported, since these and not the path's own are the pixels about to
  // be touched.
  if (observer && !gxBoundsObserver::ReportRect(observer, filtered.bounds)) return true;
  gx_FillMaskClipped(blitter, filtered, clip);
  return true;
}

void gxDraw::DrawDeviceMask(const gxMask& mask, gxPaint& paint) const {
  if (Rejects(*this, paint) || !mask.image) return;
  if (mask.bounds.left >= mask.bounds.right || mask.bounds.top >= mask.bounds.bottom) return;
  const gxMask* use = &mask;
  gxMask filtered;
  // Declared outside the filter branch so that the filtered image lives until the fill at the end.
  // If the filter declines, the source mask is used and the holder stays empty.
  gxMaskImageHolder filteredImage;
  if (paint.maskFilter) {
    const int result = FilterMask(paint.maskFilter, mask, *matrix, &filtered);
    if (result < 0) return;  // no memory for the filtered mask: skipped
    if (result > 0) {
      filteredImage.Reset(filtered.image);
      if (!filtered.image) return;
      use = &filtered;
    }
  }
  if (boundsObserver && !gxBoundsObserver::ReportRect(boundsObserver, use->bounds)) return;
  gxBlitterHolder holder;
  gxBlitter* blitter = holder.Choose(*target, *matrix, paint);
  if (blitter) gx_FillMaskClipped(blitter, *use, *clip);
}

void gxDraw::DrawRect(const gxRect& rect, gxPaint& paint) const {
  if (Rejects(*this, paint)) return;
  const int style = paint.Style();
  // A stroke takes the short road only with a raw width of 0 or 1, that is at most 1/65536 of a
  // unit, and is then drawn as a hairline.
  if (!paint.pathEffect && !paint.maskFilter && !paint.rasterizer && matrix->RectStaysRect() &&
      (style != GX_STYLE_STROKE || (paint.strokeWidth & ~1) == 0)) {
    gxPoint corners[2];
    matrix->MapXY(rect.left, rect.top, &corners[0]);
    matrix->MapXY(rect.right, rect.bottom, &corners[1]);
    gxRect device = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // A negative scale or a quarter turn can swap the corners: x from 10 to 20 under a scale of -1
    // maps to -10 and -20, sorted here to -20..-10.
    gx_SortRect(&device);
    if (boundsObserver && !gxBoundsObserver::ReportFixedRect(boundsObserver, device, paint)) return;
    const gxIRect ir = RoundOut(device);
    if (!gx_IRectIntersects(ir, clip->Bounds())) return;
    gxBlitterHolder holder;
    gxBlitter* blitter = holder.Choose(*target, *matrix, paint);
    if (!blitter) return;
    const bool antiAlias = (paint.Flags() & GX_PAINT_ANTI_ALIAS) != 0;
    if (style == GX_STYLE_STROKE) {
      if (antiAlias)
        gx_StrokeAntiHairRect(device, clip, blitter);
      else
        gx_StrokeHairRect(device, clip, blitter);
    } else if (antiAlias) {
      gx_FillAntiRect(device, clip, blitter);
    } else {
      // Without anti-aliasing the edges go to the nearest pixel boundary: 0.4 to 2.6 fills pixels
      // 0 to 2.
      gx_FillRectClipped(RoundNearest(device), clip, blitter);
    }
    return;
  }
  gxPath path;
  if (!path.AddRect(rect.left, rect.top, rect.right, rect.bottom)) return;
  // The path is local, so it may be transformed in place, which saves a copy.
  DrawPath(path, paint, nullptr, true);
}

void gxDraw::DrawPoints(int mode, size_t count, const gxPoint points[], gxPaint& paint) const {
  if (mode < GX_POINTS_POINTS || mode > GX_POINTS_POLYGON || !points) return;
  // Lines need pairs, so a last odd point is dropped. This comes before the test of the count, so
  // that a single point becomes 0 and draws nothing.
  if (mode == GX_POINTS_LINES) count &= ~size_t(1);
  if (count < 1 || Rejects(*this, paint)) return;

  // The scale a point square takes: a matrix that keeps rectangles either
  // scales (entries 0 and 4) or turns by a quarter (entries 1 and 3).
  gxFixed sx = matrix->Get(gxMatrix::kScaleX), sy = matrix->Get(gxMatrix::kScaleY);
  if (sx == 0 && sy == 0) {
    sx = matrix->Get(gxMatrix::kSkewX);
    sy = matrix->Get(gxMatrix::kSkewY);
  }
  const bool hairline = paint.strokeWidth == 0;
  // Squares only for square-ended points: round caps make discs below.
  const bool squares = mode == GX_POINTS_POINTS && paint.StrokeCap() != GX_CAP_ROUND && matrix->RectStaysRect() &&
                       gx_Abs(int32_t(uint32_t(gx_Abs(sx)) - uint32_t(gx_Abs(sy)))) < 16;
  if (!paint.pathEffect && (hairline || squares)) {
    PointState state;
    state.clip = clip;
    // One half size serves both axes, which is why squares require scales that differ by less than
    // 16 raw units. A scale of 2.0 and a width of 3.0 give 6.0 >> 1 = 3.0 device pixels.
    state.half = hairline ? GX_FIXED_HALF : gx_FixedMul(gx_Abs(sx), paint.strokeWidth) >> 1;
    const bool antiAlias = (paint.Flags() & GX_PAINT_ANTI_ALIAS) != 0;
    gxBlitterHolder holder;
    state.blitter = holder.Choose(*target, *matrix, paint);
    if (!state.blitter) return;
    const PointProc proc = ChoosePointProc(mode, antiAlias, !hairline, *clip);
    gxPoint mapped[kPointBatch];
    size_t i = 0;
    while (i < count) {
      const int n = int(count - i < size_t(kPointBatch) ? count - i : size_t(kPointBatch));
      matrix->MapPoints(mapped, points + i, n);
      proc(state, mapped, n);
      // Needed for the loop to end: after a polyline's last batch the step of n - 1 would leave
      // one point, and a batch of one would then advance by 0 for ever. With 40 points the batches
      // are 0..31 and 31..39.
      if (i + size_t(n) >= count) break;
      // A polyline's next batch starts at this batch's last point.
      i += size_t(mode == GX_POINTS_POLYGON ? n - 1 : n);
    }
    return;
  }

  if (mode == GX_POINTS_POINTS) {
    // The squares and discs below stand for the stroke itself, so they have to be filled whatever
    // the paint's style is.
    StyleRestore style(paint, GX_STYLE_FILL);
    const gxFixed radius = paint.strokeWidth >> 1;
    if (paint.StrokeCap() != GX_CAP_ROUND) {
      for (size_t i = 0; i < count; ++i) {
        DrawRect(SquareAround(points[i], radius), paint);
      }
      return;
    }
    gxPath circle;
    // The circle is built once around the origin and moved to each point by the pre-path matrix.
    if (!circle.AddCircle(0, 0, radius)) return;
    gxMatrix at;
    for (size_t i = 0; i < count; ++i) {
      at.SetTranslate(points[i].x, points[i].y);
      // Only the last drawing may overwrite the circle. Earlier ones must leave it intact for the
      // points that follow.
      DrawPath(circle, paint, &at, i + 1 == count);
    }
    return;
  }

  gxPaint stroke(paint);
  stroke.SetStyle(GX_STYLE_STROKE);
  const size_t step = mode == GX_POINTS_LINES ? 2 : 1;
  gxPath segment;
  for (size_t i = 0; i + 1 < count; i += step) {
    // Rebuilt for each segment, because DrawPath may have left the last one in device coordinates.
    // Segments are stroked one by one, so a polygon gets no joins between them.
    segment.Reset();
    if (!segment.MoveTo(points[i].x, points[i].y) || !segment.LineTo(points[i + 1].x, points[i + 1].y)) return;
    DrawPath(segment, stroke, nullptr, true);
  }
}

void gxDraw::DrawPaint(gxPaint& paint) const {
  if (Rejects(*this, paint)) return;
  const gxIRect device = {0, 0, int32_t(target->Width()), int32_t(target->Height())};
  if (boundsObserver && !gxBoundsObserver::ReportRect(boundsObserver, device)) return;
  uint32_t value = 0;
  const gxDirectFillProc proc = gx_ChooseDirectFill(*target, paint, &value);
  if (proc) {
    // The mode leaves the target unchanged, so there is no need to walk the clip.
    if (proc == gx_DirectFillNothing) return;
    gxRegionClipIterator it;
    // Visits the parts of the clip inside the device rectangle, which keeps the unclipped row fill
    // within the bitmap.
    for (it.Start(*clip, device); !it.done; it.Next())
      gx_FillRowsDirect(*target, gxIRect{it.left, it.top, it.right, it.bottom}, proc, value);
    return;
  }
  gxBlitterHolder holder;
  gxBlitter* blitter = holder.Choose(*target, *matrix, paint);
  if (blitter) gx_FillRegionRect(blitter, device, *clip);
}

bool gxDraw::FastRejectBitmap(const gxMatrix& matrix, const gxRasterRegion& clip, const gxRasterBitmap& bitmap) {
  if (clip.IsEmpty()) return true;
  // The sides must not exceed kMaxBitmapSide or the shift would change their sign. DrawBitmap
  // checks this before it calls.
  const gxRect bounds = {0, 0, IntToFixed(int32_t(bitmap.Width())), IntToFixed(int32_t(bitmap.Height()))};
  gxRect mapped;
  matrix.MapRect(&mapped, bounds);
  // Rounded outward so that a bitmap covering only part of a pixel at the clip's edge is not
  // rejected.
  const gxIRect r = RoundOut(mapped);
  if (gx_IRectIsEmpty(r)) return true;
  return !gx_IRectIntersects(r, clip.Bounds());
}

namespace {

// The checks every bitmap road starts with.
bool BitmapRejected(const gxDraw& d, const gxRasterBitmap& bitmap, const gxPaint& paint) {
  if (bitmap.Width() == 0 || bitmap.Height() == 0 || bitmap.Config() == GX_CONFIG_NONE) return true;
  if (bitmap.Width() > kMaxBitmapSide || bitmap.Height() > kMaxBitmapSide) return true;
  return Rejects(d, paint);
}

// Draws the bitmap with a sprite blitter at (x, y) when one exists for
// target, paint and bitmap; false when none does.
bool DrawBySprite(const gxDraw& d, const gxRasterBitmap& bitmap, int32_t x, int32_t y, gxPaint& paint) {
  gxSpriteBlitterHolder holder;
  holder.Reset(gx_ChooseSpriteBlitter(*d.target, paint, bitmap, x, y, holder.Storage()));
  gxSpriteBlitter* sprite = holder.Get();
  if (!sprite) return false;
  const gxIRect rect = {x, y, x + int32_t(bitmap.Width()), y + int32_t(bitmap.Height())};
  // A refusal by the observer counts as handled. Returning false would send the caller on to draw
  // the same bitmap through a shader.
  if (d.boundsObserver && !gxBoundsObserver::ReportRect(d.boundsObserver, rect)) return true;
  gxRegionClipIterator it;
  for (it.Start(*d.clip, rect); !it.done; it.Next()) sprite->FillRect(it.left, it.top, it.right - it.left, it.bottom - it.top);
  return true;
}

}  // namespace

void gxDraw::DrawBitmap(const gxRasterBitmap& bitmap, const gxMatrix& bitmapMatrix, gxPaint& paint) const {
  if (BitmapRejected(*this, bitmap, paint)) return;
  // The bitmap ends up as a filled rectangle, and a stroking paint would otherwise draw only its
  // outline.
  StyleRestore style(paint, GX_STYLE_FILL);
  gxMatrix working;
  // A point goes through the bitmap's matrix first and then through the device matrix.
  if (!gxMatrix::SetProduct(&working, *matrix, bitmapMatrix)) return;
  if (FastRejectBitmap(working, *clip, bitmap)) return;

  // A copy of its own, since the lock and the smaller levels change the bitmap object and the
  // caller's is const.
  gxRasterBitmap source(bitmap);
  gxPixelLockScope lock(source);
  if (!source.Pixels()) return;

  // Eight-bit alpha bitmaps are left out because they act as a mask for the paint and take the
  // mask road below. The others land on whole pixels, with the translation rounded to the nearest.
  if (source.Config() != GX_CONFIG_A8 && OnlyTranslates(working)) {
    const int32_t x = RoundFixed(working.Get(gxMatrix::kTransX));
    const int32_t y = RoundFixed(working.Get(gxMatrix::kTransY));
    if (DrawBySprite(*this, source, x, y, paint)) return;
  }

  // Drawn at half its size or less in both directions: the shader samples
  // a smaller copy (built here, up to the level the less shrunk direction
  // allows, and freed with the last copy of `source` when the drawing
  // ends). A bitmap squeezed in one direction only keeps its full
  // resolution in the other.
  gxMatrix inverse;
  if (working.Invert(&inverse)) {
    const int alongX = gx_MipLevelForScale(inverse.Get(gxMatrix::kScaleX), inverse.Get(gxMatrix::kSkewY));
    const int alongY = gx_MipLevelForScale(inverse.Get(gxMatrix::kScaleY), inverse.Get(gxMatrix::kSkewX));
    // The inverse gives the bitmap steps per device pixel along each axis. With levels 2 and 0 the
    // smaller one is taken, so the direction that is not shrunk loses no detail.
    const int level = alongX < alongY ? alongX : alongY;
    if (level > 0) source.BuildMipLevels(level);
  }

  // Keeps the target, clip and observer and replaces only the matrix, so that the rectangle below
  // can be given in bitmap coordinates.
  gxDraw draw(*this);
  draw.matrix = &working;
  if (source.Config() == GX_CONFIG_A8) {
    draw.DrawBitmapAsMask(source, paint);
    return;
  }
  gxBitmapShader* shader = gx_CreateBitmapShader(source, GX_TILE_CLAMP, GX_TILE_CLAMP);
  if (!shader) return;
  gxShaderSwap swap(paint, shader);
  // The swap holds a reference by now, so the one from creation is given up. The shader is
  // released while the pixels are still locked, because the swap was declared after the lock and
  // is destroyed first.
  shader->Unref();
  draw.DrawRect(gxRect{0, 0, IntToFixed(int32_t(source.Width())), IntToFixed(int32_t(source.Height()))}, paint);
}

void gxDraw::DrawBitmapAsMask(const gxRasterBitmap& bitmap, gxPaint& paint) const {
  if (bitmap.Config() != GX_CONFIG_A8 || BitmapRejected(*this, bitmap, paint) || !bitmap.Pixels()) return;
  if (OnlyTranslates(*matrix)) {
    // The bitmap is the mask, used in place.
    const int32_t x = RoundFixed(matrix->Get(gxMatrix::kTransX));
    const int32_t y = RoundFixed(matrix->Get(gxMatrix::kTransY));
    // The mask points straight at the bitmap's rows, so its 16-bit row size has to hold the
    // bitmap's.
    if (bitmap.RowBytes() > 0xffff) return;
    const gxMask mask = {static_cast<uint8_t*>(bitmap.Pixels()),
                         {x, y, x + int32_t(bitmap.Width()), y + int32_t(bitmap.Height())},
                         uint16_t(bitmap.RowBytes()),
                         gxMask::kA8};
    DrawDeviceMask(mask, paint);
    return;
  }
  gxRect mapped;
  matrix->MapRect(&mapped,
                  gxRect{0, 0, IntToFixed(int32_t(bitmap.Width())), IntToFixed(int32_t(bitmap.Height()))});
  gxIRect bounds = RoundNearest(mapped);
  // Limits the mask to the target, so that a strongly enlarged bitmap does not ask for an image of
  // its full mapped size.
  if (!gx_IRectIntersect(&bounds, bounds, gxIRect{0, 0, int32_t(target->Width()), int32_t(target->Height())}))
    return;
  const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  // Rows are rounded up to a multiple of four: a width of 13 takes 16 bytes.
  const uint32_t rowBytes = (uint32_t(width) + 3) & ~3u;
  if (rowBytes > 0xffff) return;
  // No room for the mask image: the drawing is skipped.
  gxMaskImageHolder image(gx_AllocMaskImage(size_t(rowBytes) * size_t(height)));
  if (!image.Get()) return;
  std::memset(image.Get(), 0, size_t(rowBytes) * size_t(height));
  {
    gxRasterBitmap maskBitmap;
    maskBitmap.SetConfig(GX_CONFIG_A8, uint32_t(width), uint32_t(height), rowBytes);
    maskBitmap.SetPixels(image.Get());
    gxMatrix toMask;
    // Moves the top left corner of the bounds to the mask's origin: with bounds.left at 40, device
    // column 40 becomes mask column 0.
    toMask.SetTranslate(IntToFixed(-bounds.left), IntToFixed(-bounds.top));
    gxMatrix total;
    if (!gxMatrix::SetProduct(&total, toMask, *matrix)) return;
    gxRasterRegion maskClip;
    if (!maskClip.SetRectLTRB(0, 0, width, height)) return;
    gxBitmapShader* shader = gx_CreateBitmapShader(bitmap, GX_TILE_CLAMP, GX_TILE_CLAMP);
    if (!shader) return;
    gxPaint coverage;
    // The fresh paint takes only the caller's flags. Colour and mask filter come in once, when
    // DrawDeviceMask draws the finished mask.
    coverage.SetFlags(paint.Flags());
    coverage.SetShader(shader);
    shader->Unref();
    gxDraw draw;
    draw.target = &maskBitmap;
    draw.matrix = &total;
    draw.clip = &maskClip;
    draw.DrawRect(gxRect{0, 0, IntToFixed(int32_t(bitmap.Width())), IntToFixed(int32_t(bitmap.Height()))}, coverage);
  }
  const gxMask mask = {image.Get(), bounds, uint16_t(rowBytes), gxMask::kA8};
  DrawDeviceMask(mask, paint);
}

void gxDraw::DrawSprite(const gxRasterBitmap& bitmap, int x, int y, gxPaint& paint) const {
  if (BitmapRejected(*this, bitmap, paint)) return;
  const gxIRect rect = {x, y, x + int32_t(bitmap.Width()), y + int32_t(bitmap.Height())};
  if (!gx_IRectIntersects(rect, clip->Bounds())) return;
  StyleRestore style(paint, GX_STYLE_FILL);
  gxRasterBitmap source(bitmap);
  gxPixelLockScope lock(source);
  if (!source.Pixels()) return;
  // With a colour filter the sprite road is skipped, and the shader road below draws the bitmap.
  if (!paint.colorFilter && DrawBySprite(*this, source, x, y, paint)) return;

  gxBitmapShader* shader = gx_CreateBitmapShader(source, GX_TILE_CLAMP, GX_TILE_CLAMP);
  if (!shader) return;
  gxMatrix at;
  // The rectangle below is in device pixels under an identity matrix, so the shader has to be
  // moved to (x, y) itself. The current matrix plays no part in a sprite's position.
  at.SetTranslate(IntToFixed(x), IntToFixed(y));
  const bool placed = shader->SetLocalMatrix(at);
  gxShaderSwap swap(paint, shader);
  shader->Unref();
  // Tested only after the swap owns the shader and the first reference is dropped, so a failed
  // placement releases it too.
  if (!placed) return;
  gxMatrix identity;
  gxDraw draw(*this);
  draw.matrix = &identity;
  draw.DrawRect(gxRect{IntToFixed(rect.left), IntToFixed(rect.top), IntToFixed(rect.right), IntToFixed(rect.bottom)},
                paint);
}

void gxDraw::DrawTextAsPaths(const void* text, size_t byteLength, gxFixed x, gxFixed y, gxPaint& paint) const {
  // The outline iterator takes a 32-bit length, so longer text is refused and not cut short by the
  // cast.
  if (!text || byteLength == 0 || byteLength > 0xffffffffu || Rejects(*this, paint)) return;
  gxTextOutlineIter iter(text, uint32_t(byteLength), paint);
  gxPaint glyphPaint(iter.Paint());
  gxMatrix m;
  m.SetScale(iter.Scale(), iter.Scale());
  // Scale first, then move, so that x and y are not scaled along with the outlines.
  m.PostTranslate(x, y);
  gxFixed previous = 0;
  gxFixed at = 0;
  while (const gxPath* outline = iter.Next(&at)) {
    // The iterator gives positions from the start of the text, while the matrix accumulates, so
    // only the difference is added. Positions 10 and 25 move it by 10 and then by 15.
    m.PostTranslate(at - previous, 0);
    previous = at;
    // The outline belongs to the iterator, so it is passed as not mutable.
    DrawPath(*outline, glyphPaint, &m, false);
  }
}

void gxDraw::DrawRectScaledStroke(gxPaint& paint, const gxRect& rect, gxFixed factor) const {
  if (paint.Style() == GX_STYLE_FILL) {
    DrawRect(rect, paint);
    return;
  }
  gxPaint scaled(paint);
  const gxFixed width = gx_FixedMul(paint.strokeWidth, factor);
  // A negative product is ignored and the paint's own width stays. Width 2.0 with factor 1.5 gives
  // 3.0, set on a copy so that the caller's paint is unchanged.
  if (width >= 0) scaled.strokeWidth = width;
  DrawRect(rect, scaled);
}
