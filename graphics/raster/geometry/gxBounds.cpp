// Bounds reporting and path masks. UI thread.
#include "graphics/raster/geometry/gxBounds.h"

#include "graphics/raster/draw/gxDraw.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"

namespace {

// The sum is taken in 64 bits so that a coordinate near the top of the 32-bit range cannot
// overflow. Halves go up, towards the larger number: 1.5 gives 2 and -1.5 gives -1.
inline int32_t Round(gxFixed v) { return int32_t((int64_t(v) + 0x8000) >> 16); }
inline int32_t Floor(gxFixed v) { return v >> 16; }
inline int32_t Ceil(gxFixed v) { return int32_t((int64_t(v) + 0xffff) >> 16); }

void Outset(gxIRect* r, int32_t by) {
  r->left -= by;
  r->top -= by;
  r->right += by;
  r->bottom += by;
}

}  // namespace

bool gxBoundsObserver::ReportRect(gxBoundsObserver* observer, const gxIRect& rect) {
  if (!observer) return false;
  gxIRect r = rect;
  // With a clip, the intersection both cuts r and tells whether anything is left; without one, r
  // is only tested for being empty. Either way OnRect does not see an empty rectangle.
  if (observer->m_clipBounds ? !gx_IRectIntersect(&r, rect, *observer->m_clipBounds) : gx_IRectIsEmpty(r))
    return false;
  return observer->OnRect(r);
}

bool gxBoundsObserver::ReportFixedRect(gxBoundsObserver* observer, const gxRect& rect, const gxPaint& paint) {
  gxIRect r;
  if (paint.Style() == GX_STYLE_FILL) {
    r = gxIRect{Round(rect.left), Round(rect.top), Round(rect.right), Round(rect.bottom)};
  } else {
    r = gxIRect{Floor(rect.left), Floor(rect.top), Ceil(rect.right), Ceil(rect.bottom)};
    // With anti-alias, a left edge at 10.25 is floored to 10 and then moved out to 8.
    Outset(&r, (paint.Flags() & GX_PAINT_ANTI_ALIAS) ? 2 : 1);
  }
  return ReportRect(observer, r);
}

bool gxBoundsObserver::ReportPath(gxBoundsObserver* observer, gxPath& path, const gxPaint& paint, bool fill) {
  gxRect b;
  path.ComputeBounds(&b);
  gxIRect r;
  if (fill)
    r = gxIRect{Round(b.left), Round(b.top), Round(b.right), Round(b.bottom)};
  else
    r = gxIRect{Floor(b.left), Floor(b.top), Ceil(b.right), Ceil(b.bottom)};
  // A hairline along a whole coordinate still lights one row (column).
  if (!fill) {
    // A hairline at y = 5.0 has 5 for both top and bottom. Bottom becomes 6, or without anti-alias
    // ReportRect would find the rectangle empty and answer false.
    if (r.right == r.left) ++r.right;
    if (r.bottom == r.top) ++r.bottom;
  }
  if (paint.Flags() & GX_PAINT_ANTI_ALIAS) Outset(&r, 1);
  return ReportRect(observer, r);
}

bool gx_ComputeMaskBounds(gxPath& devicePath, const gxIRect* clipBounds, gxMaskFilter* filter,
                          const gxMatrix& matrix, gxIRect* out) {
  if (!out) return false;
  gxRect b;
  devicePath.ComputeBounds(&b);
  // 0x17fff is the half pixel of slack plus the 0xffff that rounds up. An extent from 2.25 to 4.75
  // widens to 1.75 and 5.25, so it becomes 1 to 6.
  gxIRect r = {int32_t((int64_t(b.left) - 0x8000) >> 16), int32_t((int64_t(b.top) - 0x8000) >> 16),
               int32_t((int64_t(b.right) + 0x17fff) >> 16), int32_t((int64_t(b.bottom) + 0x17fff) >> 16)};
  gxMaskMargin margin = {0, 0};
  if (filter) {
    // Both masks have a null image: this call is made for the resulting bounds and the margin, not
    // for pixels.
    gxMask source = {nullptr, r, 0, gxMask::kA8};
    gxMask filtered = {nullptr, {0, 0, 0, 0}, 0, gxMask::kA8};
    if (!filter->ProcessMask(&filtered, source, matrix, &margin)) return false;
    r = filtered.bounds;
  }
  if (clipBounds) {
    gxIRect met;
    if (!gx_IRectIntersect(&met, *clipBounds, r)) return false;
    if (!(met == r)) {  // the clip cuts the mask: keep what the filter's margin can reach
      // Pixels just outside the clip can still affect filtered ones inside it, so the margin is
      // added back, then limited to the mask. With a mask from 0 to 100, a clip from 40 to 60 and
      // a margin of 5, the result is 35 to 65.
      met.left -= margin.x;
      met.right += margin.x;
      met.top -= margin.y;
      met.bottom += margin.y;
      gx_IRectIntersect(&r, r, met);
    }
  }
  *out = r;
  return true;
}

void gx_DrawPathIntoMask(const gxMask& mask, const gxPath& path) {
  const int32_t width = mask.bounds.right - mask.bounds.left;
  const int32_t height = mask.bounds.bottom - mask.bounds.top;
  if (!mask.image) return;
  gxRasterBitmap bitmap;
  // A rowBytes of 0 stands for tightly packed rows, one byte per pixel of width.
  bitmap.SetConfig(GX_CONFIG_A8, uint32_t(width > 0 ? width : 0), uint32_t(height > 0 ? height : 0),
                   mask.rowBytes ? mask.rowBytes : uint32_t(width > 0 ? width : 0));
  bitmap.SetPixels(mask.image);
  const gxIRect clip = width > 0 && height > 0 ? gxIRect{0, 0, width, height} : gxIRect{0, 0, 0, 0};
  gxMatrix matrix;
  // Moves the mask's top left corner to the bitmap's origin: with bounds.left at 100, the path
  // shifts by -100. The shift is done unsigned because the negated value may be negative.
  if (mask.bounds.left != 0 || mask.bounds.top != 0)
    matrix.SetTranslate(gxFixed(uint32_t(-mask.bounds.left) << 16), gxFixed(uint32_t(-mask.bounds.top) << 16));
  gxPaint paint;
  paint.SetAntiAlias(true);
  if (gx_IRectIsEmpty(clip)) return;  // an empty clip draws nothing
  gx_DrawPathInto(bitmap, matrix, clip, path, paint);
}
