// The graphics context (see gxGraphics.h): shape, text and bitmap draws.
#include "graphics/service/gxGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/draw/gxCanvas.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/shade/gxShader.h"
#include "graphics/raster/draw/gxTextEffects.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwBitmapView.h"
#include "graphics/service/gxGraphicsInternal.h"

using namespace gx_graphics;

namespace {

// Draws lines, rectangles, ovals, polygons, curves, text and bitmaps on the bound target. A
// drawing call checks its input, lets ApplyState bring paints and canvases up to date, has
// BuildPasses fill the member list of canvas and paint pairs, and then repeats one canvas
// operation per pass. That order matters, because the passes point at member paints that
// ApplyState refreshes. FillColor goes to the canvases directly, and MeasureText only measures.
// The bitmap calls first wrap the source in a raster; the transformed draw paints through a
// repeating shader, the others copy rectangles.
int32_t g_lastMeasuredWidth = 0;

// Turns whole-pixel edges into 16.16 ones, so an edge at 3 becomes 0x30000. The integer entry
// points use it to share the fixed-point drawing code.
gxRect FixedRect(const fwRect& r) { return gxRect{Fx(r.left), Fx(r.top), Fx(r.right), Fx(r.bottom)}; }

}  // namespace

// ------------------------------------------------------------ shapes

uint32_t gxGraphics::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return DrawLineFixed(Fx(x0), Fx(y0), Fx(x1), Fx(y1));
}

// Only the stroke paint is handed to BuildPasses, so a line never uses the fill brush. Having no
// pass is reported as GX_FAIL.
uint32_t gxGraphics::DrawLineFixed(gxFixed x0, gxFixed y0, gxFixed x1, gxFixed y1) {
  ApplyState();
  BuildPasses(nullptr, &m_strokePaint, false, true, GX_DRAW_STROKE);
  const gxPoint points[2] = {{x0, y0}, {x1, y1}};
  for (int i = 0; i < m_passCount; ++i) m_passes[i].canvas->DrawPoints(1, 2, points, *m_passes[i].paint);
  return m_passCount ? GX_OK : GX_FAIL;
}

uint32_t gxGraphics::DrawPoint(gxFixed x, gxFixed y) {
  ApplyState();
  // The missing-pen test has to follow ApplyState, since a pen set just before this call may still
  // be waiting as a dirty bit.
  if (m_disabled & GX_NO_STROKE) return GX_FAIL;
  BuildPasses(nullptr, &m_strokePaint, false, true, GX_DRAW_STROKE);
  const gxPoint point = {x, y};
  for (int i = 0; i < m_passCount; ++i) {
    gxPaint& paint = *m_passes[i].paint;
    // A point is drawn without smoothing whatever the state says. The paint is a long-lived member
    // and no dirty bit is set here, so the setting must be put back after each pass or later lines
    // and outlines would lose their smoothing.
    paint.SetAntiAlias(false);
    m_passes[i].canvas->DrawPoints(0, 1, &point, paint);
    paint.SetAntiAlias(m_state.antiAlias != 0);
  }
  return m_passCount ? GX_OK : GX_FAIL;
}

// Works on whatever pass list the last BuildPasses left, so the caller must have run ApplyState
// and BuildPasses for this drawing first. The same holds for DrawPathPasses.
uint32_t gxGraphics::DrawRectPasses(const gxRect& rect) {
  for (int i = 0; i < m_passCount; ++i) m_passes[i].canvas->DrawRect(rect, *m_passes[i].paint);
  return m_passCount ? GX_OK : GX_FAIL;
}

uint32_t gxGraphics::DrawPathPasses(const gxPath& path) {
  for (int i = 0; i < m_passCount; ++i) m_passes[i].canvas->DrawPath(path, *m_passes[i].paint);
  return m_passCount ? GX_OK : GX_FAIL;
}

uint32_t gxGraphics::DrawRect(const fwRect* rect, int32_t mode) {
  if (!rect) return GX_FAIL;
  const gxRect r = FixedRect(*rect);
  return DrawRectFixed(&r, mode);
}

uint32_t gxGraphics::DrawRectFixed(const gxRect* rect, int32_t mode) {
  if (!rect) return GX_FAIL;
  ApplyState();
  BuildPasses(&m_fillPaint, &m_strokePaint, true, true, mode);
  return DrawRectPasses(*rect);
}

// The path is built before ApplyState, so a failure while building it returns with the dirty bits
// still pending and the pass list untouched. DrawOvalFixed and DrawPolygon keep the same order.
uint32_t gxGraphics::DrawRectPath(const fwRect* rect, int32_t mode) {
  if (!rect) return GX_FAIL;
  gxPath path;
  if (!path.AddRect(Fx(rect->left), Fx(rect->top), Fx(rect->right), Fx(rect->bottom))) return GX_FAIL;
  ApplyState();
  BuildPasses(&m_fillPaint, &m_strokePaint, true, true, mode);
  return DrawPathPasses(path);
}

uint32_t gxGraphics::DrawOval(const fwRect* rect, int32_t mode) {
  if (!rect) return GX_FAIL;
  const gxRect r = FixedRect(*rect);
  return DrawOvalFixed(&r, mode);
}

uint32_t gxGraphics::DrawOvalFixed(const gxRect* rect, int32_t mode) {
  if (!rect) return GX_FAIL;
  gxPath path;
  if (!path.AddOval(*rect)) return GX_FAIL;
  ApplyState();
  BuildPasses(&m_fillPaint, &m_strokePaint, true, true, mode);
  return DrawPathPasses(path);
}

// Builds a closed outline whether or not the caller repeats the first point at the end. Three
// points give one move, two lines, a line back to the start and a close. One point is accepted and
// gives a line from the point to itself.
uint32_t gxGraphics::DrawPolygon(const fwPoint* points, int32_t count, int32_t, int32_t mode) {
  if (!points || count < 1) return GX_FAIL;
  gxPath path;
  bool ok = path.MoveTo(Fx(points[0].x), Fx(points[0].y));
  for (int32_t i = 1; ok && i < count; ++i) ok = path.LineTo(Fx(points[i].x), Fx(points[i].y));
  ok = ok && path.LineTo(Fx(points[0].x), Fx(points[0].y));
  // The outline is closed only when its last verb is not a close already, so that it never ends in
  // two. Ok carries the first failure through all the steps, and no further point is added after
  // one.
  if (ok && path.VerbCount() > 0 && path.Verbs()[path.VerbCount() - 1] != GX_VERB_CLOSE) ok = path.Close();
  if (!ok) return GX_FAIL;
  ApplyState();
  BuildPasses(&m_fillPaint, &m_strokePaint, true, true, mode);
  return DrawPathPasses(path);
}

// The points are start, control, end for a quadratic and start, two controls, end for a cubic.
// With any other count the points are not read, which is why null is accepted when count is 0. The
// empty path still goes through DrawPath, so the result then tells whether there were passes, not
// whether anything became visible.
uint32_t gxGraphics::DrawCurve(const fwPoint* points, int32_t count) {
  if (!points && count > 0) return GX_FAIL;
  gxPathObject object;
  gxPath& path = object.path;
  bool ok = true;
  if (count == 3) {
    ok = path.MoveTo(Fx(points[0].x), Fx(points[0].y)) &&
         path.QuadTo(Fx(points[1].x), Fx(points[1].y), Fx(points[2].x), Fx(points[2].y));
  } else if (count == 4) {
    ok = path.MoveTo(Fx(points[0].x), Fx(points[0].y)) &&
         path.CubicTo(Fx(points[1].x), Fx(points[1].y), Fx(points[2].x), Fx(points[2].y), Fx(points[3].x),
                      Fx(points[3].y));
  }
  if (!ok) return GX_FAIL;
  return DrawPath(&object);
}

uint32_t gxGraphics::DrawPath(const gxPathObject* object) {
  if (!object) return GX_FAIL;
  // A path is only outlined: fill is null and the mode is fixed to stroke, so the brush of the
  // state plays no part.
  ApplyState();
  BuildPasses(nullptr, &m_strokePaint, false, true, GX_DRAW_STROKE);
  return DrawPathPasses(object->path);
}

uint32_t gxGraphics::FillFixedRect(const mwFixedRect& rect, uint32_t argb, int32_t transferMode) {
  const gxRect r = {rect.left, rect.top, rect.right, rect.bottom};
  return FillColor(&r, argb, transferMode);
}

uint32_t gxGraphics::DrawFixedRect(const mwFixedRect& rect, int32_t mode) {
  const gxRect r = {rect.left, rect.top, rect.right, rect.bottom};
  return DrawRectFixed(&r, mode);
}

// Bypasses the passes and the state's paints: the colour and transfer mode come from the
// arguments. ApplyState is still needed, because it brings the canvases up to date with the state
// before they are filled.
uint32_t gxGraphics::FillColor(const gxRect* rect, uint32_t argb, int32_t mode, int32_t, int32_t) {
  if (!rect) return GX_FAIL;
  ApplyState();
  if (!m_colourCanvas) return GX_FAIL;
  // The colour canvas and, with a mask, the alpha canvas; the rectangle
  // bounds the fill inside the clip.
  int drawn = 0;
  for (gxCanvas* canvas : {m_colourCanvas, m_alphaCanvas}) {
    if (!canvas) continue;
    // The rectangle is set as a temporary clip, and DrawARGB then fills what is left of the clip.
    // Save and Restore must stay paired around it, or the narrowed clip would cut later drawings.
    // The colour is split from the top byte down: 0x80ff0000 gives alpha 0x80, red 0xff, green 0
    // and blue 0.
    canvas->Save(GX_SAVE_MATRIX_CLIP);
    canvas->ClipRect(*rect, GX_REGION_INTERSECT);
    canvas->DrawARGB(uint8_t(argb >> 24), uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), mode);
    canvas->Restore();
    ++drawn;
  }
  return drawn ? GX_OK : GX_FAIL;
}

// ------------------------------------------------------------ text

void gxGraphics::MakeTextPaint(gxTypeface* typeface, const gxTextDescriptor* descriptor, gxPaint* paint, bool wide) {
  paint->SetTypeface(typeface);
  // Both decoration bits are cleared before being set from the descriptor, so the paint's earlier
  // flags cannot add a line the font does not ask for, while its other flags stay.
  uint32_t flags = paint->Flags() & ~uint32_t(GX_PAINT_STRIKE_THROUGH | GX_PAINT_UNDERLINE);
  if (descriptor->strike) flags |= GX_PAINT_STRIKE_THROUGH;
  if (descriptor->underline) flags |= GX_PAINT_UNDERLINE;
  paint->SetFlags(flags);
  // The size is capped at 0x7fff, the largest whole number a signed 16.16 value can hold; 0x8000
  // would run into the sign bit. A size of 0 or less leaves the paint's own size.
  if (descriptor->size > 0) paint->textSize = Fx(std::min(descriptor->size, 0x7fff));
  paint->SetTextEncoding(wide ? GX_TEXT_UTF16 : GX_TEXT_UTF8);
}

// Text gets a paint of its own, rebuilt on each call, with the pen's colour but the fill style, so
// that glyphs come out solid. It is a member because the pass list still points at it after the
// return. A length of 0 is valid and counts as drawn when there is a canvas.
uint32_t gxGraphics::DrawText(gxTypeface* typeface, const gxTextDescriptor* descriptor, bool wide, const void* text,
                              int32_t length, const gxPoint* point) {
  if (!descriptor || !text || !point || length < 0) return GX_FAIL;
  ApplyState();
  gxPaint& paint = m_textPaint;
  paint.Reset();
  // The colour is read after ApplyState, which refreshes the stroke paint from a changed pen.
  paint.color = m_strokePaint.color;
  paint.SetStyle(GX_STYLE_FILL);
  MakeTextPaint(typeface, descriptor, &paint, wide);
  if (m_state.textEffect.kind) gx_SetTextEffect(m_state.textEffect.kind, &paint);
  ApplyPaintSettings(paint);
  // Both check flags are off because the text brings its own paint and does not depend on the
  // state's fill brush or pen style.
  BuildPasses(&paint, nullptr, false, false, GX_DRAW_FILL);
  // The canvas takes a byte count: 5 wide characters make 10 bytes. Narrow text is read as UTF-8,
  // so there length is already bytes, and a letter encoded in two bytes counts as 2.
  const size_t bytes = wide ? size_t(length) * 2 : size_t(length);
  int drawn = 0;
  for (int i = 0; i < m_passCount; ++i) {
    gxPaint& p = *m_passes[i].paint;
    // Text is always smoothed. The paint goes back to the state's setting afterwards because the
    // same paint may serve several passes and later drawings.
    p.SetAntiAlias(true);
    if (m_passes[i].canvas) {
      m_passes[i].canvas->DrawText(text, bytes, point->x, point->y, p);
      ++drawn;
    }
    p.SetAntiAlias(m_state.antiAlias != 0);
  }
  return drawn ? GX_OK : GX_FAIL;
}

int32_t gxGraphics::RoundMeasuredWidth(gxFixed width) {
  // Half a pixel is added before the fraction is dropped: 10.25 is 671744, plus 32768 is 704512,
  // which shifts down to 10. The sum is made in 64 bits, as a width near the 16.16 maximum would
  // overflow 32.
  const int64_t w = (int64_t(width) + 32768) >> 16;
  return w < 0 ? 0 : int32_t(w);
}

uint32_t gxGraphics::MeasureText(gxTypeface* typeface, const gxTextDescriptor* descriptor, bool wide,
                                 const void* text, int32_t length, fwSize* out) {
  if (!descriptor || !text || !out || length < 0) return GX_FAIL;
  ApplyState();
  // A local paint is used, so measuring disturbs neither the text paint nor the pass list of the
  // last drawing.
  gxPaint paint;
  MakeTextPaint(typeface, descriptor, &paint, wide);
  const size_t bytes = wide ? size_t(length) * 2 : size_t(length);
  // The horizontal scale of the state's transform is handed to the measurement. The height below
  // is not measured: it is the descriptor's size, and so 0 when the descriptor leaves the size
  // open.
  const gxFixed measured = paint.MeasureText(text, uint32_t(bytes), m_state.transform.matrix.Get(gxMatrix::kScaleX));
  out->width = RoundMeasuredWidth(measured);
  out->height = descriptor->size;
  // Written only on success, so after a refused call LastMeasuredWidth still gives the earlier
  // result. The value is shared by all contexts.
  g_lastMeasuredWidth = out->width;
  return GX_OK;
}

int32_t gxGraphics::LastMeasuredWidth() { return g_lastMeasuredWidth; }

// ------------------------------------------------------------ bitmaps

bool gxGraphics::BitmapRasters(gxBitmap* bitmap, gxRasterBitmap* colour, gxRasterBitmap* alpha) {
  void* pixels = nullptr;
  int32_t w = 0, h = 0, format = 0;
  if (bitmap->GetPixels(&pixels) != GX_OK || !pixels) return false;
  bitmap->GetWidth(&w);
  bitmap->GetHeight(&h);
  bitmap->GetFormat(&format);
  if (w < 1 || h < 1 || w > 0x7fff || h > 0x7fff) return false;
  const gxBitmapConfig config = format == GX_PIXEL_ARGB8888 ? GX_CONFIG_ARGB8888
                                : format == GX_PIXEL_RGB565 ? GX_CONFIG_RGB565
                                                            : GX_CONFIG_NONE;
  if (config == GX_CONFIG_NONE) return false;
  colour->SetConfig(config, uint32_t(w), uint32_t(h));
  colour->SetPixels(pixels);
  if (alpha) {
    uint8_t* mask = nullptr;
    if (bitmap->GetAlphaMask(&mask) == GX_OK && mask) {
      // The mask has one byte per pixel and rows of exactly w bytes, hence the explicit row
      // length.
      alpha->SetConfig(GX_CONFIG_A8, uint32_t(w), uint32_t(h), uint32_t(w));
      alpha->SetPixels(mask);
    }
  }
  return true;
}

bool gxGraphics::BitmapPasses(gxBitmap* bitmap, gxPaint* paint, bool asFill) {
  ApplyState();
  // Reset comes first, as the member paint may still carry the shader of an earlier transformed
  // draw, and ApplyPaintSettings comes after it so that its settings are not wiped. The opacity
  // becomes the alpha byte: 128 gives 0x80 in the top byte.
  paint->Reset();
  paint->color = (paint->color & 0x00ffffffu) | (uint32_t(uint8_t(bitmap->Opacity())) << 24);
  ApplyPaintSettings(*paint);
  if (asFill)
    BuildPasses(paint, nullptr, false, false, GX_DRAW_FILL);
  else
    BuildPasses(nullptr, paint, false, false, GX_DRAW_STROKE);
  return m_passCount > 0;
}

void gxGraphics::DrawBitmapPasses(const gxRasterBitmap& colour, const gxIRect* source, const gxRect& dst) {
  for (int i = 0; i < m_passCount; ++i) m_passes[i].canvas->DrawBitmapRect(colour, source, dst, m_passes[i].paint);
}

uint32_t gxGraphics::DrawBitmap(gxBitmap* bitmap, const fwPoint* point, const fwSize* size, int32_t srcX,
                                int32_t srcY) {
  if (!bitmap || !point || !size) return GX_FAIL;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w == 0 || h == 0 || srcX < 0 || srcY < 0 || srcX >= w || srcY >= h) return GX_FAIL;
  // A size larger than the bitmap in either direction is filled by repeating the bitmap.
  if (size->width > w || size->height > h) {
    const fwRect rect(point->x, point->y, point->x + size->width, point->y + size->height);
    return DrawBitmapTiled(bitmap, &rect, srcX, srcY);
  }
  gxRasterBitmap colour;
  if (!BitmapRasters(bitmap, &colour, nullptr)) return GX_FAIL;
  if (!BitmapPasses(bitmap, &m_bitmapPaint, false)) return GX_FAIL;
  // Right and bottom are the bitmap's far edges, not a width and height. For a 100 x 50 bitmap
  // taken from (20, 10) the source is 80 x 40, and dst has the same size, so nothing is scaled.
  const gxIRect source = {srcX, srcY, w, h};
  const gxRect dst = {Fx(point->x), Fx(point->y), Fx(point->x + w - srcX), Fx(point->y + h - srcY)};
  DrawBitmapPasses(colour, (srcX || srcY) ? &source : nullptr, dst);
  return GX_OK;
}

uint32_t gxGraphics::DrawBitmapTiled(gxBitmap* bitmap, const fwRect* rect, int32_t srcX, int32_t srcY) {
  if (!bitmap || !rect) return GX_FAIL;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w < 1 || h < 1 || srcX < 0 || srcY < 0 || srcX >= w || srcY >= h) return GX_FAIL;
  gxRasterBitmap colour;
  if (!BitmapRasters(bitmap, &colour, nullptr)) return GX_FAIL;
  if (!BitmapPasses(bitmap, &m_bitmapPaint, false)) return GX_FAIL;
  const int64_t columns = ((int64_t(rect->right) - rect->left) - srcX + w / 2) / w + 1;
  const int64_t rows = ((int64_t(rect->bottom) - rect->top) - srcY + h / 2) / h + 1;
  // The last tiles reach past the rectangle by up to half a tile: the
  // rectangle bounds them.
  const gxRect bounds = FixedRect(*rect);
  for (int i = 0; i < m_passCount; ++i) {
    // The clip is saved once per pass, so a canvas used by two passes is saved twice. The loop at
    // the end restores just as often; a return added between the two loops would leave the
    // canvases clipped.
    m_passes[i].canvas->Save(GX_SAVE_MATRIX_CLIP);
    m_passes[i].canvas->ClipRect(bounds, GX_REGION_INTERSECT);
  }
  int64_t y = rect->top;
  for (int64_t r = 0; r < rows && y < rect->bottom; ++r) {
    // The source offset applies only to the first row and the first column. With a 40 pixel wide
    // bitmap and srcX 10 the first tile is 30 wide, and those after it are whole.
    const int32_t sy = r == 0 ? srcY : 0;
    int64_t x = rect->left;
    for (int64_t c = 0; c < columns && x < rect->right; ++c) {
      const int32_t sx = c == 0 ? srcX : 0;
      const gxIRect source = {sx, sy, w, h};
      const gxRect dst = {Fx(int32_t(x)), Fx(int32_t(y)), Fx(int32_t(x + w - sx)), Fx(int32_t(y + h - sy))};
      DrawBitmapPasses(colour, (sx || sy) ? &source : nullptr, dst);
      x += w - sx;
    }
    y += h - sy;
  }
  for (int i = 0; i < m_passCount; ++i) m_passes[i].canvas->Restore();
  return GX_OK;
}

uint32_t gxGraphics::DrawBitmapScaled(gxBitmap* bitmap, const fwPoint* point, const fwSize* size,
                                      const fwSize* repeat, const fwSize* sourceSize, int32_t srcX, int32_t srcY) {
  if (!bitmap || !point || !size) return GX_FAIL;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  // No repeat and a repeat of 1 x 1 both mean a single draw, handled below. Otherwise size is one
  // tile: 32 wide repeated 3 times gives an area 96 wide. The far edges are computed in 64 bits
  // and refused if they do not fit an fwRect.
  if (repeat && !(repeat->width == 1 && repeat->height == 1)) {
    if (repeat->width < 1 || repeat->height < 1) return GX_FAIL;
    // The tile is the size; the area holds repeat tiles in each direction.
    const int64_t right = int64_t(point->x) + int64_t(size->width) * repeat->width;
    const int64_t bottom = int64_t(point->y) + int64_t(size->height) * repeat->height;
    if (right > INT32_MAX || bottom > INT32_MAX) return GX_FAIL;
    const fwRect rect(point->x, point->y, int32_t(right), int32_t(bottom));
    const int32_t sw = sourceSize ? sourceSize->width : w;
    const int32_t sh = sourceSize ? sourceSize->height : h;
    return DrawBitmapScaledTiled(bitmap, &rect, srcX, srcY, sw, sh, size->width, size->height);
  }
  if (size->width <= 0 || size->height <= 0 || w < 1 || h < 1) return GX_FAIL;
  if (srcX < 0 || srcY < 0 || srcX >= w || srcY >= h) return GX_FAIL;
  int32_t sw = w - srcX, sh = h - srcY;
  // In a single draw, a source size of -1 x -1 means the same as null: everything from (srcX,
  // srcY) to the far edges. A source size reaching past the bitmap is refused here, whereas
  // DrawBitmapScaledTiled cuts it.
  if (sourceSize && !(sourceSize->width == -1 && sourceSize->height == -1)) {
    if (sourceSize->width < 1 || sourceSize->height < 1 || sourceSize->width > sw || sourceSize->height > sh)
      return GX_FAIL;
    sw = sourceSize->width;
    sh = sourceSize->height;
  }
  gxRasterBitmap colour;
  if (!BitmapRasters(bitmap, &colour, nullptr)) return GX_FAIL;
  if (!BitmapPasses(bitmap, &m_bitmapPaint, false)) return GX_FAIL;
  const gxIRect source = {srcX, srcY, srcX + sw, srcY + sh};
  const gxRect dst = {Fx(point->x), Fx(point->y), Fx(point->x + size->width), Fx(point->y + size->height)};
  DrawBitmapPasses(colour, &source, dst);
  return GX_OK;
}

uint32_t gxGraphics::DrawBitmapScaledTiled(gxBitmap* bitmap, const fwRect* rect, int32_t srcX, int32_t srcY,
                                           int32_t sw, int32_t sh, int32_t tileW, int32_t tileH) {
  if (!bitmap || !rect || tileW < 1 || tileH < 1) return GX_FAIL;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w < 1 || h < 1 || srcX < 0 || srcY < 0 || srcX >= w || srcY >= h || sw < 1 || sh < 1) return GX_FAIL;
  // Counts whole tiles, rounded to nearest. With tiles 40 wide, an area of 100 gives 120 / 40 = 3
  // and an area of 90 gives 110 / 40 = 2. An area under half a tile gives 0 and is refused below.
  const int64_t columns = (tileW / 2 + int64_t(rect->right) - rect->left) / tileW;
  const int64_t rows = (tileH / 2 + int64_t(rect->bottom) - rect->top) / tileH;
  if (rows < 1 || columns < 1) return GX_FAIL;
  gxRasterBitmap colour;
  if (!BitmapRasters(bitmap, &colour, nullptr)) return GX_FAIL;
  if (!BitmapPasses(bitmap, &m_bitmapPaint, false)) return GX_FAIL;
  const gxIRect source = {srcX, srcY, srcX + std::min(w - srcX, sw), srcY + std::min(h - srcY, sh)};
  const bool whole = source.left == 0 && source.top == 0 && source.right == w && source.bottom == h;
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < columns; ++c) {
      const int64_t x = rect->left + c * tileW, y = rect->top + r * tileH;
      // A tile whose far edge lies beyond 32767 is skipped, because that coordinate has no 16.16
      // form. The shift binds tighter than the comparison.
      if (x + tileW > INT32_MAX >> 16 || y + tileH > INT32_MAX >> 16) continue;
      const gxRect dst = {Fx(int32_t(x)), Fx(int32_t(y)), Fx(int32_t(x + tileW)), Fx(int32_t(y + tileH))};
      DrawBitmapPasses(colour, whole ? nullptr : &source, dst);
    }
  }
  return GX_OK;
}

// Fills an upright rectangle at the point with a repeating shader. The angle turns the pattern
// inside the rectangle, not the rectangle itself. Without a source size the rest of the bitmap is
// the source, and without a draw size the source is drawn at its own size.
uint32_t gxGraphics::DrawBitmapTransformed(gxBitmap* bitmap, const fwPoint* point, const fwSize* drawSize, float angle,
                                           const fwSize* clipSize, const fwSize* repeat, const fwSize* sourceSize,
                                           int32_t srcX, int32_t srcY) {
  if (!bitmap || !point || !std::isfinite(angle)) return GX_FAIL;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w < 1 || h < 1 || srcX < 0 || srcY < 0 || srcX >= w || srcY >= h) return GX_FAIL;
  const fwSize src = sourceSize ? *sourceSize : fwSize(w - srcX, h - srcY);
  if (src.width < 1 || src.height < 1) return GX_FAIL;
  const fwSize draw = drawSize ? *drawSize : src;
  fwSize area = draw;
  // The clip size bounds the area and repeat can only shrink it. With a draw size of 50 x 50, a
  // repeat of 3 x 1 and a clip of 120 x 80 the area is 120 x 50; without the clip it is 150 x 50.
  if (clipSize) {
    area = *clipSize;
    if (repeat) {
      area.width = int32_t(std::min<int64_t>(area.width, int64_t(repeat->width) * draw.width));
      area.height = int32_t(std::min<int64_t>(area.height, int64_t(repeat->height) * draw.height));
    }
  } else if (repeat) {
    area.width = int32_t(std::clamp<int64_t>(int64_t(repeat->width) * draw.width, 0, INT32_MAX));
    area.height = int32_t(std::clamp<int64_t>(int64_t(repeat->height) * draw.height, 0, INT32_MAX));
  }

  gxRasterBitmap colour, alpha, colourSubset, alphaSubset;
  if (!BitmapRasters(bitmap, &colour, &alpha)) return GX_FAIL;
  const gxIRect subsetRect = {srcX, srcY, int32_t(std::min<int64_t>(int64_t(srcX) + src.width, w)),
                              int32_t(std::min<int64_t>(int64_t(srcY) + src.height, h))};
  if (!gxRasterBitmap::ExtractArea(colour, &colourSubset, subsetRect)) return GX_FAIL;
  gxShader* shader = gx_CreateBitmapShader(colourSubset, GX_TILE_REPEAT, GX_TILE_REPEAT);
  if (!shader) return GX_FAIL;
  if (alpha.Pixels()) {
    gxShader* maskShader = nullptr;
    if (gxRasterBitmap::ExtractArea(alpha, &alphaSubset, subsetRect))
      maskShader = gx_CreateBitmapShader(alphaSubset, GX_TILE_REPEAT, GX_TILE_REPEAT);
    // The mask is combined with DST_IN, which keeps the colour in proportion to the mask's
    // coverage. If any piece cannot be made the draw fails rather than going on without the mask.
    // The references held here are dropped on both outcomes, so the failing return leaks nothing.
    gxTransferMode* mode = gxTransferMode::Create(GX_MODE_DST_IN);
    gxShader* combined = maskShader && mode ? new (std::nothrow) gxCombinedShader(shader, maskShader, mode) : nullptr;
    gx_SafeUnref(mode);
    gx_SafeUnref(maskShader);
    gx_SafeUnref(shader);
    if (!combined) return GX_FAIL;
    shader = combined;
  }
  // Shader space to drawing space: scale the source to the draw size, turn
  // by the angle, move to the point.
  gxMatrix scale, rotate, turned, local;
  // Factors are 16.16: a source 50 wide drawn 100 wide gives 0x20000, or 2.0. Scaling comes first,
  // then turning, then the move, so the source's top left corner lands on the point and the
  // pattern turns about it.
  scale.SetScale(draw.width ? gx_DivBits(draw.width, src.width, 16) : 0,
                 draw.height ? gx_DivBits(draw.height, src.height, 16) : 0);
  rotate.SetRotate(FloatToFixed(angle));
  gxMatrix::SetProduct(&turned, rotate, scale);
  gxMatrix move;
  move.SetTranslate(Fx(point->x), Fx(point->y));
  gxMatrix::SetProduct(&local, move, turned);
  shader->SetLocalMatrix(local);

  gxPaint& paint = m_bitmapPaint;
  ApplyState();
  // Repeats the steps of BitmapPasses by hand, because the shader has to be set after Reset and
  // before the passes are built. Our reference is dropped once the paint has the shader.
  paint.Reset();
  paint.color = (paint.color & 0x00ffffffu) | (uint32_t(uint8_t(bitmap->Opacity())) << 24);
  ApplyPaintSettings(paint);
  paint.SetShader(shader);
  gx_SafeUnref(shader);
  BuildPasses(&paint, nullptr, false, false, GX_DRAW_FILL);
  if (!m_passCount) return GX_FAIL;
  // The far edges are held at 32767, the last whole pixel that 16.16 can express, so a large
  // repeat is cut off there instead of wrapping.
  const gxRect rect = {Fx(point->x), Fx(point->y), Fx(int32_t(std::min<int64_t>(int64_t(point->x) + area.width, 0x7fff))),
                       Fx(int32_t(std::min<int64_t>(int64_t(point->y) + area.height, 0x7fff)))};
  for (int i = 0; i < m_passCount; ++i) m_passes[i].canvas->DrawRect(rect, *m_passes[i].paint);
  return GX_OK;
}
