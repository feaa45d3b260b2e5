// The canvas's drawing operations: pen and brush, lines, points, rectangles,
// borders, triangles, polygons and curves, images, pixel reads, scrolling of
// the target image and unit conversion. Positions are canvas positions
// (mwCanvas.cpp maps them to device pixels). UI thread.
#include <algorithm>
#include <cmath>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwCanvasInternal.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"

using namespace mwcanvas;

namespace mwcanvas {

template <class T, int N>
LocalBuffer<T, N>::~LocalBuffer() {
  // The pointer Reserve handed out dies with this object, so a caller must not keep it beyond the
  // buffer's scope.
  if (m_heap) fw_GetSystem()->Free(m_heap);
}

template <class T, int N>
T* LocalBuffer<T, N>::Reserve(int64_t n) {
  // Up to N elements use the inline array and cannot fail. Beyond that the block comes from the
  // system allocator and a null result must be handled. A further large request frees the earlier
  // block without copying its contents.
  if (n <= N) return m_local;
  if (m_heap) fw_GetSystem()->Free(m_heap);
  m_heap = nullptr;
  ISystem* system = fw_GetSystem();
  // The element count is capped so that the byte size stays within INT32_MAX; for char16_t, two
  // bytes each, that is 1073741823 elements.
  if (!system || n > int64_t(INT32_MAX / sizeof(T))) return nullptr;
  m_heap = static_cast<T*>(system->Alloc(size_t(n) * sizeof(T)));
  return m_heap;
}

// The member bodies live in this source file, so a LocalBuffer with another type or size needs its
// own instantiation line here before other sources can link against it.
template class LocalBuffer<fwPoint, 32>;
template class LocalBuffer<char16_t, 1024>;

}  // namespace mwcanvas

namespace {

constexpr mwFixed Fx(int32_t v) { return mw_IntToFixed(v); }

mwFixedRect FixedRect(const fwRect& r) { return {Fx(r.left), Fx(r.top), Fx(r.right), Fx(r.bottom)}; }

// Keeps the anti-aliasing flag of the context for one call.
class AntiAliasOn {
 public:
  // m_was is read before the body switches the flag on, and the destructor puts it back on every
  // return path. The context must outlive this object.
  explicit AntiAliasOn(mwGraphicsContext* g) : m_graphics(g), m_was(g->AntiAlias()) { g->SetAntiAlias(true); }
  ~AntiAliasOn() { m_graphics->SetAntiAlias(m_was); }
  AntiAliasOn(const AntiAliasOn&) = delete;
  AntiAliasOn& operator=(const AntiAliasOn&) = delete;

 private:
  mwGraphicsContext* m_graphics;
  bool m_was;
};

// A line whose both end points are drawn: the rasteriser's hairlines (pens
// of 0 or 1 pixel) leave out the end with the larger coordinate, whichever
// way they run, which the canvas adds.
void HairlineOrLine(mwGraphicsContext* g, int32_t width, const fwPoint& a, const fwPoint& b) {
  if (g->DrawLine(a.x, a.y, b.x, b.y) != GX_OK || width > 1) return;
  // From (10,5) to (2,5) the larger x belongs to a, so (10,5) is added. On a vertical line y
  // decides, and when both ends coincide a is taken.
  const fwPoint& last = (b.x > a.x || (b.x == a.x && b.y > a.y)) ? b : a;
  g->DrawPoint(Fx(last.x), Fx(last.y));
}

}  // namespace

// ------------------------------------------------------------ pen, brush

fwResult mwCanvas::SetPen(const mwPen* pen, mwPen* old) {
  if (!m_painting) return MW_FAIL;
  // The old pen is handed out before the new one is checked, so a caller gets it even when the
  // call then fails for a null pen.
  if (old) *old = m_pen;
  if (!pen) return MW_E_INVALID_PARAMETER;
  // The pen is stored before the context is checked, so m_pen holds the new value even if there is
  // no context to apply it to.
  m_pen = *pen;
  if (!m_graphics) return MW_FAIL;
  ApplyPen(m_pen);
  return FW_PORT_OK;
}

fwResult mwCanvas::SetBrushColor(const mwColor* colour, mwColor* old) {
  if (!m_painting) return MW_FAIL;
  if (old) *old = m_brush;
  if (!colour) return MW_E_INVALID_PARAMETER;
  // As with the pen, the member changes first and the context follows; FillRect and the other
  // fills test m_brush, while the context holds the colour that is painted.
  m_brush = *colour;
  if (!m_graphics) return MW_FAIL;
  m_graphics->SetFillColor(m_brush);
  return FW_PORT_OK;
}

// ------------------------------------------------------------ lines, points

fwRect mwCanvas::LineTestBox(const fwPoint& a, const fwPoint& b, int32_t w) {
  // With width 5, h is 2: a line from (10,20) to (30,20) gives the box (8,18,32,22). The sums run
  // in 64 bits and are clamped, so positions near the integer limits do not wrap.
  const int64_t h = w >> 1;
  auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return fwRect(clamp(std::min(a.x, b.x) - h), clamp(std::min(a.y, b.y) - h),
                clamp(std::max(a.x, b.x) + (w - h) - 1), clamp(std::max(a.y, b.y) + (w - h) - 1));
}

fwResult mwCanvas::DrawLine(const fwPoint* p1, const fwPoint* p2) {
  if (!m_painting) return MW_FAIL;
  if (!p1 || !p2) return MW_E_INVALID_PARAMETER;
  const fwPoint a = Extra(*p1), b = Extra(*p2);
  // The test uses positions after the extra translation. A hidden line answers MW_FAIL just like a
  // missing context, and leaves m_drawn untouched.
  if (!IsVisible(LineTestBox(a, b, m_pen.width)) || !m_graphics) return MW_FAIL;
  m_drawn = 1;
  HairlineOrLine(m_graphics, m_pen.width, a, b);
  return MW_OK;
}

fwResult mwCanvas::DrawPoint(const fwPoint* point) {
  if (!m_painting) return MW_FAIL;
  if (!point) return MW_E_INVALID_PARAMETER;
  const fwPoint p = Extra(*point);
  // Both corners lie on the point itself, the same box LineTestBox gives for a one-pixel pen with
  // equal ends.
  if (!IsVisible(fwRect(p.x, p.y, p.x, p.y)) || !m_graphics) return MW_FAIL;
  m_drawn = 1;
  m_graphics->DrawPoint(Fx(p.x), Fx(p.y));
  return MW_OK;
}

// ------------------------------------------------------------ rectangles

fwResult mwCanvas::DrawRect(const fwRect* rect) {
  if (!m_painting) return MW_FAIL;
  if (!rect) return MW_E_INVALID_PARAMETER;
  fwRect r = Extra(*rect);
  if (!IsVisible(r) || !m_graphics) return MW_FAIL;
  m_drawn = 1;
  // A paint bound to a window moves the outline by the window's left and top border widths. Both
  // start at 0, so a getter that writes nothing causes no shift.
  if (m_window) {
    int32_t l = 0, t = 0;
    m_window->GetLeftBorderWidth(&l);
    m_window->GetTopBorderWidth(&t);
    r.OffsetRect(l, t);
  }
  // A rectangle without width and height becomes a point, and one lacking just one of them becomes
  // a line, so degenerate outlines still show.
  if (r.left == r.right && r.top == r.bottom)
    m_graphics->DrawPoint(Fx(r.left), Fx(r.top));
  else if (r.left == r.right || r.top == r.bottom)
    HairlineOrLine(m_graphics, m_pen.width, fwPoint(r.left, r.top), fwPoint(r.right, r.bottom));
  else if (m_graphics->DrawRect(&r, MW_DRAW_STROKE) == GX_OK && m_pen.width <= 1)
    m_graphics->DrawPoint(Fx(r.right), Fx(r.bottom));  // the corner the closing hairline leaves out
  return MW_OK;
}

fwResult mwCanvas::DrawRectFilled(const fwRect* rect, int clear) {
  // The answer outside a paint differs here from the MW_FAIL of the other rectangle calls.
  if (!m_painting) return FW_E_INVALID_HANDLE;
  if (!rect) return MW_E_INVALID_PARAMETER;
  if (!IsVisible(*rect) || !m_graphics) return MW_FAIL;
  m_drawn = 1;
  // The outline comes first, so the fill lies over it where they overlap. It also has to precede
  // the DeviceSpace guard, because DrawRect passes canvas positions.
  DrawRect(rect);
  const mwFixedRect d = FixedRect(DeviceRect(*rect));
  // The rectangle is already in device pixels, so the fill runs under this guard, which lasts
  // until the function returns.
  DeviceSpace device(m_graphics);
  // Clearing writes the colour word 0 with the copy transfer, replacing the pixels instead of
  // blending; the other branch uses the context's current fill.
  if (clear)
    m_graphics->FillFixedRect(d, 0, MW_TRANSFER_COPY);
  else
    m_graphics->DrawFixedRect(d, MW_DRAW_FILL);
  return MW_OK;
}

fwResult mwCanvas::FillRect(const fwRect* rect) {
  if (!m_painting) return MW_FAIL;
  if (!rect) return MW_E_INVALID_PARAMETER;
  // No brush counts as success with nothing to do, and is decided before the visibility test, so
  // even a hidden rectangle answers MW_OK.
  if (m_brush == MW_COLOR_NONE) return MW_OK;
  const fwRect r = Extra(*rect);
  if (!IsVisible(r) || !m_graphics) return MW_FAIL;
  m_drawn = 1;
  // A rectangle with no area would fill nothing, so it is drawn one pixel thick in the brush
  // colour: (5,5,5,9) becomes a vertical line of five pixels, y 5 to 9.
  if (r.left == r.right || r.top == r.bottom) {
    // This changes the context's pen but not m_pen, which is why applying m_pen again afterwards
    // restores the caller's pen.
    ApplyPen({m_brush, 1});
    if (r.left == r.right && r.top == r.bottom)
      m_graphics->DrawPoint(Fx(r.left), Fx(r.top));
    else
      HairlineOrLine(m_graphics, 1, fwPoint(r.left, r.top), fwPoint(r.right, r.bottom));
    ApplyPen(m_pen);
    return MW_OK;
  }
  m_graphics->DrawFixedRect(FixedRect(r), MW_DRAW_FILL);
  return MW_OK;
}

fwResult mwCanvas::FillOrStrokeRectPath(const fwRect* rect, int32_t mode) {
  if (!m_painting) return MW_FAIL;
  if (!rect) return MW_E_INVALID_PARAMETER;
  // A missing brush stops the fill but not the stroke, which depends on the pen.
  if (mode == MW_DRAW_FILL && m_brush == MW_COLOR_NONE) return MW_OK;
  const fwRect r = Extra(*rect);
  if (!IsVisible(r) || !m_graphics) return MW_FAIL;
  m_drawn = 1;
  AntiAliasOn aa(m_graphics);
  m_graphics->DrawRectPath(&r, mode);
  return MW_OK;
}

fwResult mwCanvas::DrawRectAntiAliased(const fwRect* rect) { return FillOrStrokeRectPath(rect, MW_DRAW_STROKE); }
fwResult mwCanvas::FillRectAntiAliased(const fwRect* rect) { return FillOrStrokeRectPath(rect, MW_DRAW_FILL); }

fwResult mwCanvas::FillColorRect(const fwRect* rect, uint32_t colour) {
  if (!m_painting) return MW_FAIL;
  if (!rect) return MW_E_INVALID_PARAMETER;
  if (!IsVisible(*rect) || !m_graphics) return MW_FAIL;
  m_drawn = 1;
  const mwFixedRect d = FixedRect(DeviceRect(*rect));
  // Real alpha in the top byte here; red in the low byte as everywhere.
  const uint32_t argb = (colour & 0xff000000u) | ((colour & 0xffu) << 16) | (colour & 0xff00u) | ((colour >> 16) & 0xffu);
  DeviceSpace device(m_graphics);
  // The over transfer blends by the alpha of argb, and the canvas brush plays no part. A colour of
  // 0x80112233 arrives here as 0x80332211, with the red and blue bytes exchanged.
  m_graphics->FillFixedRect(d, argb, MW_TRANSFER_OVER);
  return MW_OK;
}

// ------------------------------------------------------------ borders

fwResult mwCanvas::DrawBorder(const mwBorderSide* left, const mwBorderSide* top, const mwBorderSide* right,
                              const mwBorderSide* bottom, const fwRect* outer, fwRect* inner) {
  if (!m_painting) return MW_FAIL;
  if (!left || !outer) return MW_E_INVALID_PARAMETER;
  // The order of these defaults matters: top is settled before bottom copies it, so passing just
  // the left side gives four equal sides.
  if (!top) top = left;
  if (!right) right = left;
  if (!bottom) bottom = top;
  const fwRect& o = *outer;
  // The inner rectangle is filled before the visibility test, so layout code gets it even if
  // nothing is drawn. Outer (0,0,100,50) with widths 2 at the sides and 3 above and below gives
  // (2,3,98,47). The width of a side with style MW_BORDER_NONE is subtracted too.
  if (inner) *inner = fwRect(o.left + left->width, o.top + top->width, o.right - right->width, o.bottom - bottom->width);
  if (!IsVisible(o)) return MW_FAIL;
  const mwBorderSide* sides[4] = {left, top, right, bottom};
  // The strips overlap at the corners and are painted in array order. With solid sides, top covers
  // left at the upper left, right covers top at the upper right, and bottom covers both lower
  // corners.
  const fwRect rects[4] = {
      {o.left, o.top, o.left + left->width, o.bottom},
      {o.left, o.top, o.right, o.top + top->width},
      {o.right - right->width, o.top, o.right, o.bottom},
      {o.left, o.bottom - bottom->width, o.right, o.bottom},
  };
  for (int i = 0; i < 4; ++i) {
    const mwBorderSide& s = *sides[i];
    const fwRect& r = rects[i];
    if (s.style == MW_BORDER_NONE) continue;
    if (s.style == MW_BORDER_EDGE || s.style == MW_BORDER_CENTRED) {
      // A pen extends half its width before its line. By the measure of LineTestBox, a centred
      // style of width 4 moves the line by 2 and so covers offsets 0 to 3; the edge style leaves
      // it on the strip's edge.
      const int32_t shift = s.style == MW_BORDER_CENTRED ? (s.width >> 1) : 0;
      const mwPen saved = m_pen;
      // The pen's width is a 16-bit field, so the side's width is clamped; without that, 65536
      // would wrap to 0.
      const mwPen pen = {s.color, uint16_t(std::clamp<int32_t>(s.width, 0, 0xffff))};
      SetPen(&pen, nullptr);
      if (r.Width() > 0) {
        const fwPoint a(r.left, r.top + shift), b(r.right, r.top + shift);
        DrawLine(&a, &b);
      }
      if (r.Height() > 0) {
        const fwPoint a(r.left + shift, r.top), b(r.left + shift, r.bottom);
        DrawLine(&a, &b);
      }
      SetPen(&saved, nullptr);
      continue;
    }
    if (s.width > 0) {
      const mwColor c = s.color;
      // Solid sides go through the canvas brush, which holds the last such side's colour when the
      // call returns. A side coloured MW_COLOR_NONE paints nothing, because FillRect skips it.
      SetBrushColor(&c, nullptr);
      FillRect(&r);
    }
  }
  return MW_OK;
}

// ------------------------------------------------------------ triangles

fwResult mwCanvas::DrawTriangle(const fwPoint* point, uintptr_t, int32_t height, int32_t direction) {
  if (!m_painting) return MW_FAIL;
  if (!point) return MW_E_INVALID_PARAMETER;
  if (m_brush == MW_COLOR_NONE) return MW_OK;
  if (!m_graphics) return MW_FAIL;
  // The rows take the brush's colour, one pixel high.
  const mwPen saved = m_pen;
  // m_pen itself has to change, not just the context's pen, because DrawLine reads m_pen.width for
  // its visibility box and its hairline handling.
  m_pen = {m_brush, 1};
  ApplyPen(m_pen);
  const int32_t x = point->x, y = point->y, h = height;
  if (direction == 1) {
    // The tip is on top and each row grows by one pixel on both sides. With height 3 at (0,0) the
    // rows run from x 3 to 3, 2 to 4 and 1 to 5, at y 0, 1 and 2.
    for (int32_t i = 0; i < h; ++i) {
      const fwPoint a(x + h - i, y + i), b(x + h + i, y + i);
      DrawLine(&a, &b);
    }
  } else if (direction == 2) {
    // The tip points down and the rows are drawn from it upwards. With height 3 at (0,0), y 3
    // covers x 3, y 2 covers 2 to 4 and y 1 covers 1 to 5. Any direction other than 1 or 2 draws
    // no rows.
    for (int32_t i = h; i >= 1; --i) {
      const fwPoint a(x + h - (h - i), y + i), b(x + h + (h - i), y + i);
      DrawLine(&a, &b);
    }
  }
  m_pen = saved;
  ApplyPen(m_pen);
  m_drawn = 1;
  return MW_OK;
}

// ------------------------------------------------------------ polygons

// kind 0 stroked polygon, 1 filled polygon, 2 curve.
fwResult mwCanvas::Polygon(const fwPoint* points, int32_t count, int kind) {
  if (!points || count < 1) return MW_E_INVALID_PARAMETER;
  if (!m_painting) return MW_FAIL;
  if (kind == 1 && m_brush == MW_COLOR_NONE) return MW_OK;
  // The translated points go into a copy, so the caller's array stays as it was; up to 32 points
  // need no allocation.
  LocalBuffer<fwPoint, 32> buffer;
  fwPoint* copy = buffer.Reserve(count);
  if (!copy) return kind == 0 ? MW_FAIL : MW_OK;
  // The box starts inside out, so the first point sets all four edges. It is taken from the
  // translated points and does not include the pen width.
  fwRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
  for (int32_t i = 0; i < count; ++i) {
    copy[i] = Extra(points[i]);
    box.left = std::min(box.left, copy[i].x);
    box.top = std::min(box.top, copy[i].y);
    box.right = std::max(box.right, copy[i].x);
    box.bottom = std::max(box.bottom, copy[i].y);
  }
  if (!IsVisible(box) || !m_graphics) return MW_FAIL;
  m_drawn = 1;
  AntiAliasOn aa(m_graphics);
  if (kind == 2) {
    // A curve with any other number of points draws nothing, yet the call still answers MW_OK.
    if (count == 3 || count == 4) m_graphics->DrawCurve(copy, count);
  } else {
    m_graphics->DrawPolygon(copy, count, 0, kind == 1 ? MW_DRAW_FILL : MW_DRAW_STROKE);
  }
  return MW_OK;
}

fwResult mwCanvas::DrawPolygon(const fwPoint* points, int32_t count) { return Polygon(points, count, 0); }
fwResult mwCanvas::FillPolygon(const fwPoint* points, int32_t count) { return Polygon(points, count, 1); }
fwResult mwCanvas::DrawCurve(const fwPoint* points, int32_t count) { return Polygon(points, count, 2); }
fwResult mwCanvas::DrawPath(const int32_t*, uintptr_t) { return MW_FAIL; }

// ------------------------------------------------------------ state words

fwResult mwCanvas::SetLetterSpacing(int32_t value) {
  // Like the fill style and the typeface, this can be set only while a graphics context exists.
  if (!m_graphics) return MW_FAIL;
  m_letterSpacing = value;
  return MW_OK;
}

fwResult mwCanvas::SetFillStyle(uint32_t value) {
  if (!m_graphics) return MW_FAIL;
  m_fillStyle = value;
  return MW_OK;
}

fwResult mwCanvas::SetTypeface(gxTypeface* typeface) {
  if (!m_graphics) return MW_FAIL;
  // The pointer is stored as given, without taking a reference here. The context is then told of
  // the change, as it does not see m_typeface itself.
  m_typeface = typeface;
  m_graphics->MarkTypefaceChanged();
  return FW_PORT_OK;
}

fwResult mwCanvas::Unsupported25() { return MW_FAIL; }
fwResult mwCanvas::Reserved32() { return MW_OK; }
fwResult mwCanvas::Reserved33() { return MW_OK; }

fwResult mwCanvas::GetResolution(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = 96;
  return MW_OK;
}

fwResult mwCanvas::ConvertUnits(int32_t unit, float length, int32_t* out) {
  if (!m_painting) return MW_FAIL;
  if (!out) return MW_E_INVALID_PARAMETER;
  // Pixels per unit at the 96 pixels per inch GetResolution reports, in the order of mwUnit: a
  // centimetre is 96 / 2.54, a point 96 / 72, a twip 96 / 1440. A new unit needs its factor at the
  // matching index.
  static const float kFactors[] = {1.0f, 0.06666667f, 37.795277f, 3.7795277f, 96.0f, 1.3333334f, 16.0f};
  int32_t pixels = 0;
  if (unit == MW_UNIT_PIXELS) {
    pixels = SaturateToInt(std::trunc(double(length)));
  } else if (unit > 0 && unit <= MW_UNIT_PICAS) {
    // Physical units round half away from zero, while plain pixels above are truncated: 10 points
    // are 13.33 and give 13, and -2 mm are -7.56 and give -8. Unknown units give 0 with MW_OK.
    const double product = double(length) * double(kFactors[unit]);
    pixels = SaturateToInt(std::trunc(product >= 0 ? product + 0.5 : product - 0.5));
  }
  *out = pixels;
  return MW_OK;
}

// ------------------------------------------------------------ pixels

fwResult mwCanvas::GetPixelColor(int32_t x, int32_t y, uint32_t* argb) {
  if (!m_painting) return MW_FAIL;
  if (!argb) return MW_E_INVALID_PARAMETER;
  if (!m_graphics) return MW_FAIL;
  // The position goes to the context as given, without the extra translation the drawing calls
  // add.
  return m_graphics->GetPixelColor(x, y, argb) == GX_OK ? MW_OK : MW_FAIL;
}

fwResult mwCanvas::GetPixel(const fwRect* rect, uint8_t* out) {
  if (!rect || !out) return MW_E_NO_PIXEL_BUFFER;
  mwGraphicsPort* port = Port();
  mwBitmapInfo bitmap = {};
  if (!m_painting || !m_targetImage || !port || !port->ImageBitmap(m_targetImage, &bitmap) || !bitmap.hasPixels)
    return MW_FAIL;
  const fwRect& r = *rect;
  // The rectangle is in pixels of the target image, not canvas positions, and right and bottom are
  // exclusive, so they may equal the bitmap's size.
  if (r.left < 0 || r.top < 0 || r.right > bitmap.width || r.bottom > bitmap.height || r.left > r.right ||
      r.top > r.bottom)
    return MW_FAIL;
  // Rows are packed one after another in the output, each rounded up to whole bytes: 5 pixels of
  // 24 bits take 15 bytes, 10 pixels of 1 bit take 2. The caller's buffer must hold this times the
  // height.
  const int64_t rowBytes = (int64_t(r.Width()) * bitmap.bitsPerPixel + 7) / 8;
  for (int32_t y = r.top; y < r.bottom && rowBytes > 0; ++y) {
    void* row = nullptr;
    // A failure here leaves the rows already copied in the output.
    if (port->ImagePixelAddress(m_targetImage, r.left, y, &row) != GX_OK) return MW_FAIL;
    std::copy_n(static_cast<const uint8_t*>(row), rowBytes, out);
    out += rowBytes;
  }
  return MW_OK;
}

fwResult mwCanvas::ScrollArea(int32_t left, int32_t up, int32_t right, int32_t down) {
  mwGraphicsPort* port = Port();
  if (!m_targetImage || !port) return MW_FAIL;
  mwBitmapInfo bitmap = {};
  if (!port->ImageBitmap(m_targetImage, &bitmap) || !bitmap.hasPixels) return MW_OK;
  // One call scrolls in one direction, and horizontal wins over vertical. The larger value is the
  // distance, not the difference: left 10 with right 4 scrolls 10 to the left. Equal pairs do not
  // scroll.
  if (left > right)
    port->ScrollImageBitmap(m_targetImage, MW_SCROLL_LEFT, left);
  else if (right > left)
    port->ScrollImageBitmap(m_targetImage, MW_SCROLL_RIGHT, right);
  else if (down > up)
    port->ScrollImageBitmap(m_targetImage, MW_SCROLL_DOWN, down);
  else if (up > down)
    port->ScrollImageBitmap(m_targetImage, MW_SCROLL_UP, up);
  return MW_OK;
}

fwResult mwCanvas::ScrollAreaClipped(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const fwRect* clip, uintptr_t) {
  mwGraphicsPort* port = Port();
  if (!m_targetImage || !port) return MW_FAIL;
  port->ScrollImageContent(m_targetImage, x1, y1, x2, y2, clip);
  return MW_OK;
}

// ------------------------------------------------------------ images

uint8_t mwCanvas::DitherFlag() const {
  // Without a window in m_window, as when painting into a plain image, dithering is off whatever
  // the shell's setting.
  if (!m_window || (m_window->Style() & MWS_NODITHER)) return 0;
  mwManager* manager = mw_PeekManager();
  mwEventManager* em = manager ? manager->Shell() : nullptr;
  return em && em->Dithering() == 1 ? 1 : 0;
}

fwResult mwCanvas::DrawImageCommon(IBase* object, const fwPoint* point, const fwSize* box, bool scaled,
                                   const fwSize* size, const fwSize* clip, const fwSize* repeat,
                                   const fwSize* sourceSize, int32_t srcX, int32_t srcY, uint8_t regionClip) {
  IBase* image = ImageOf(object);
  if (!image || !point) return MW_E_INVALID_PARAMETER;
  if (!m_painting || !m_graphics) return MW_FAIL;
  mwGraphicsPort* port = Port();
  // A scaled draw with an empty size or clip has nothing to show and counts as success, before the
  // visibility test can turn it into a failure.
  if (scaled && (!size || size->width == 0 || size->height == 0 || (clip && (clip->width == 0 || clip->height == 0))))
    return MW_OK;
  const fwPoint p = Extra(*point);
  fwRect boxRect;
  if (box) {
    boxRect = fwRect(p.x, p.y, p.x + box->width, p.y + box->height);
    if (!IsVisible(boxRect)) return MW_FAIL;
  }
  // The flag is stored on the image, which other paints may share, so it is set anew before each
  // draw.
  port->SetImageDither(image, DitherFlag());
  m_drawn = 1;
  auto draw = [&](const fwSize* clipSize) {
    return scaled ? port->DrawImageScaled(image, m_graphics, &p, size, reinterpret_cast<uintptr_t>(clipSize), repeat,
                                          sourceSize, srcX, srcY)
                  : port->DrawImageFrame(image, m_graphics, &p, clipSize, repeat, sourceSize, srcX, srcY);
  };
  // Without a box there is no area to test or clip, so the image is drawn under the clip in force.
  // Only DrawImage with a null clip gets here, since a scaled draw needs a size.
  if (!box) {
    const fwSize none(0, 0);
    draw(&none);
    return MW_OK;
  }
  fwRect current;
  GetClipRect(&current);
  // The visibility test above needed the unzoomed box, so scaling waits until here, where it meets
  // the current clip. At zoom 200, (10,10,30,20) becomes (20,20,60,40).
  mw_ScaleRect(&boxRect, m_zoom);
  const fwRect cut = Cut(current, boxRect);
  if (cut.IsRectEmpty()) return MW_OK;
  // A successful ClipToWindow pushes a clip that ResetClipRect must take off again after the draw,
  // or later drawing would stay confined to this image.
  if (fw_Failed(ClipToWindow(&cut, 1, regionClip ? 1 : 0))) return MW_FAIL;
  draw(clip);
  ResetClipRect();
  return MW_OK;
}

fwResult mwCanvas::DrawImage(IBase* image, const fwPoint* point, const fwSize* clip, const fwSize* repeat,
                             const fwSize* sourceSize, int32_t srcX, int32_t srcY) {
  return DrawImageCommon(image, point, clip, false, nullptr, clip, repeat, sourceSize, srcX, srcY, 0);
}

fwResult mwCanvas::DrawImageScaled(IBase* image, const fwPoint* point, const fwSize* size, const fwSize* clip,
                                   const fwSize* repeat, const fwSize* sourceSize, int32_t srcX, int32_t srcY,
                                   uint8_t regionClip) {
  // The target size stands in for a missing clip as the box, while the clip itself is still passed
  // on as null. Any regionClip value other than 1 means the plain clip.
  return DrawImageCommon(image, point, clip ? clip : size, true, size, clip, repeat, sourceSize, srcX, srcY,
                         regionClip == 1);
}

fwResult mwCanvas::DrawImagePart(IBase* object, const fwPoint* point, const fwSize* size, float angle,
                                 const fwSize* clip, const fwSize* tiles, const fwSize* sourceSize, int32_t srcX,
                                 int32_t srcY) {
  IBase* image = ImageOf(object);
  if (!image || !point) return MW_E_INVALID_PARAMETER;
  if (!m_painting || !m_graphics) return MW_FAIL;
  mwGraphicsPort* port = Port();
  m_drawn = 1;
  const fwPoint p = Extra(*point);
  if (!size || size->width == 0 || (clip && clip->width == 0)) return MW_OK;
  // The box starts empty at the point, so zooming moves just its corner; the image's extent is
  // added afterwards.
  fwRect box(p.x, p.y, p.x, p.y);
  mw_ScaleRect(&box, m_zoom);
  int32_t w = 0, h = 0;
  // A turned image needs a box of its own: 100 by 50 at a right angle occupies 50 by 100. Clipping
  // to the plain size would cut it off.
  port->GetImageRotatedSize(image, angle, size->width, size->height, &w, &h);
  box.right += w;
  box.bottom += h;
  if (box.right < box.left || box.bottom < box.top) return MW_OK;
  fwRect current;
  GetClipRect(&current);
  const fwRect cut = Cut(current, box);
  if (fw_Failed(ClipToWindow(&cut, 1, 0))) return MW_FAIL;
  // The result is held back so that the clip is reset even when the draw fails, and the caller
  // still gets the port's own answer.
  const fwResult r = port->DrawImagePart(image, m_graphics, &p, size, angle, clip, tiles, sourceSize, srcX, srcY);
  ResetClipRect();
  return r;
}

fwResult mwCanvas::AttachImage(IBase* object, int32_t mode, const fwRect* rect, fwSize* out) {
  IBase* image = ImageOf(object);
  if (!image || !rect) return MW_E_INVALID_PARAMETER;
  const fwResult r = Port()->MakeImageOffscreen(image, mode, rect);
  if (fw_Failed(r)) return r;
  // The size is that of the requested rectangle and is written only on success; this call does not
  // need a paint in progress.
  if (out) *out = fwSize(rect->Width(), rect->Height());
  return MW_OK;
}

fwResult mwCanvas::CreateImage(IBase* object, int32_t width, int32_t height, mwMemoryStreamEx** out) {
  IBase* image = ImageOf(object);
  if (!image || !out) return MW_FAIL;
  return Port()->CreateEmptyImage(image, width, height, out);
}
