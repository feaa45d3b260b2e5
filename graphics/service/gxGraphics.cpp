// The graphics context: drawing state applied lazily to paints, drawing
// passes over the colour canvas and the alpha-mask canvas, the clip stack,
// pixel reads and the bounds of drawn pixels; the shape, text and bitmap
// draws are in gxGraphicsDraw.cpp. UI thread.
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

namespace gx_graphics {

// Converts to 16.16 and drops the rest of the fraction towards zero: 1.5 gives 98304. Working in
// double keeps the product and both limits exact. NaN gives 0 and large values stop at the limits,
// since casting either straight to an integer is undefined: 40000.0 would need 2621440000 and
// gives INT32_MAX.
gxFixed FloatToFixed(float v) {
  const double d = double(v) * 65536.0;
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return gxFixed(d);
}

}  // namespace gx_graphics

// ------------------------------------------------------------ state

void gxGraphicsState::Reset() {
  // This changes the state object alone. It raises no bit in the context's m_dirty, so whoever
  // resets a live state must do that for the change to reach paints and canvases.
  antiAlias = 0;
  for (gxBrush* b : {&backgroundBrush, &fillBrush}) {
    if (b->kind == GX_BRUSH_NONE || b->kind == GX_BRUSH_SOLID) {
      b->kind = GX_BRUSH_NONE;
      b->changed = 1;
    }
  }
  backgroundMode = 1;
  pen.style = GX_PEN_NONE;
  pen.changed = 1;
  mode = 0;
  // The empty clip does not block drawing, because ApplyState uses the whole target while
  // clipEnabled is 0.
  clip.region.SetEmpty();
  clip.word = 0;
  clipEnabled = 0;
  globalAlpha = 255;
  transform.matrix.Reset();
  for (uint8_t& b : textBytes) b = 0;
  alignCode = 0;
  textSize = 0xc0000;
  flagWord = 0;
  textEffectKind = 0;
  textEffect = gxTextEffectRecord();
}

// Brushes, pen, clip and font record copy through their own Assign, as they hold objects that a
// plain member copy could not share or duplicate properly. Changes here need a matching dirty bit
// in the context, as RestoreState shows.
void gxGraphicsState::Assign(const gxGraphicsState& other) {
  if (&other == this) return;
  antiAlias = other.antiAlias;
  backgroundBrush.Assign(other.backgroundBrush);
  backgroundMode = other.backgroundMode;
  pen.Assign(other.pen);
  fillBrush.Assign(other.fillBrush);
  mode = other.mode;
  clip.Assign(other.clip);
  clipEnabled = other.clipEnabled;
  globalAlpha = other.globalAlpha;
  transform.matrix = other.transform.matrix;
  fontRecord.Assign(other.fontRecord);
  for (int i = 0; i < 4; ++i) textBytes[i] = other.textBytes[i];
  alignCode = other.alignCode;
  textSize = other.textSize;
  flagWord = other.flagWord;
  textEffectKind = other.textEffectKind;
  textEffect = other.textEffect;
}

// ------------------------------------------------------------ context

gxGraphics::gxGraphics() = default;

gxGraphics::~gxGraphics() {
  // Saved states are held as pointer words, so each one left by a SaveState without a RestoreState
  // is deleted by hand.
  for (uint32_t i = 0; i < m_savedStates.GetCount(); ++i) delete reinterpret_cast<gxGraphicsState*>(m_savedStates.GetAt(i));
  m_savedStates.Free();
  ReleaseCanvases();
  // Nodes in use and nodes waiting for reuse sit on two separate lists, and a node is on only one
  // of them at a time, so both are walked.
  for (ClipNode* list : {m_clipStack, m_clipFree}) {
    while (list) {
      ClipNode* next = list->next;
      delete list;
      list = next;
    }
  }
  gx_SafeUnref(m_modeObject);
}

// Pushes a full copy of the state for RestoreState to take back in last-in, first-out order. The
// current state stays as it is, and a failure leaves the stack unchanged.
uint32_t gxGraphics::SaveState() {
  auto* copy = new (std::nothrow) gxGraphicsState();
  if (!copy) return GX_FAIL;
  copy->Assign(m_state);
  if (!m_savedStates.Add(reinterpret_cast<fwWord>(copy))) {
    delete copy;
    return GX_FAIL;
  }
  return GX_OK;
}

uint32_t gxGraphics::RestoreState() {
  const uint32_t count = m_savedStates.GetCount();
  if (count == 0) return GX_FAIL;
  // RemoveAt takes the entry off the array, so the state is owned here until the delete below.
  auto* saved = reinterpret_cast<gxGraphicsState*>(m_savedStates.RemoveAt(count - 1));
  m_state.Assign(*saved);
  delete saved;
  // The paints are made again from the restored objects.
  m_state.pen.changed = 1;
  m_state.fillBrush.changed = 1;
  m_state.backgroundBrush.changed = 1;
  // Canvases and derived fields still reflect the state before the restore, so their bits are
  // raised and the next ApplyState carries everything over again.
  m_dirty |= GX_DIRTY_ANTI_ALIAS | GX_DIRTY_BACKGROUND | GX_DIRTY_PEN | GX_DIRTY_FILL | GX_DIRTY_MODE | GX_DIRTY_CLIP |
             GX_DIRTY_TRANSFORM | GX_DIRTY_BOLD | GX_DIRTY_ITALIC | GX_DIRTY_ALIGN | GX_DIRTY_FLAG_WORD |
             GX_DIRTY_TEXT_EFFECT;
  return GX_OK;
}

void gxGraphics::ReleaseCanvases() {
  // The canvas is reference counted and may outlive this call, so it must first let go of the
  // observer, which is a member of this object.
  if (m_colourCanvas) m_colourCanvas->SetBoundsObserver(nullptr);
  gx_SafeUnref(m_colourCanvas);
  gx_SafeUnref(m_alphaCanvas);
  m_colourCanvas = nullptr;
  m_alphaCanvas = nullptr;
  m_hasAlphaLayer = 0;
  // The recorded passes point at the canvases just released, so they are dropped too.
  m_passCount = 0;
}

// A null target changes nothing and still succeeds. Otherwise the old canvases go first, so any
// later failure leaves the context without a target, and BuildPasses then yields no passes for
// want of a colour canvas.
uint32_t gxGraphics::SetTarget(gxBitmap* target) {
  if (!target) return GX_OK;
  ReleaseCanvases();
  m_target = nullptr;
  void* pixels = nullptr;
  uint8_t* mask = nullptr;
  int32_t width = 0, height = 0, format = 0;
  target->GetPixels(&pixels);
  target->GetAlphaMask(&mask);
  target->GetWidth(&width);
  target->GetHeight(&height);
  target->GetFormat(&format);
  if (!pixels || width < 0 || height < 0 || (width == 0 && height == 0)) return GX_FAIL;
  m_width = width;
  m_height = height;
  m_format = format;
  const gxBitmapConfig config = format == GX_PIXEL_ARGB8888 ? GX_CONFIG_ARGB8888
                                : format == GX_PIXEL_RGB565 ? GX_CONFIG_RGB565
                                                            : GX_CONFIG_NONE;
  m_colourBitmap.SetConfig(config, uint32_t(width), uint32_t(height));
  m_colourBitmap.SetPixels(pixels);
  m_colourCanvas = new (std::nothrow) gxCanvas(m_colourBitmap);
  if (!m_colourCanvas) return GX_FAIL;
  if (mask) {
    // The mask has one byte per pixel and rows exactly width bytes apart; GetPixelColor relies on
    // this when it indexes the mask.
    m_alphaBitmap.SetConfig(GX_CONFIG_A8, uint32_t(width), uint32_t(height), uint32_t(width));
    m_alphaBitmap.SetPixels(mask);
    m_alphaCanvas = new (std::nothrow) gxCanvas(m_alphaBitmap);
    // The flag follows the canvas and not the mask pointer, so BuildPasses adds mask passes only
    // when there is a canvas to take them.
    m_hasAlphaLayer = m_alphaCanvas ? 1 : 0;
  } else {
    m_alphaBitmap.SetConfig(GX_CONFIG_NONE, 0, 0);
    m_alphaBitmap.SetPixels(nullptr);
  }
  m_target = target;
  m_clipRect = fwRect(0, 0, width, height);
  // The new canvases start with the identity and the whole target: the
  // state's clip and transform reach them at the next drawing call.
  m_dirty |= GX_DIRTY_CLIP | GX_DIRTY_TRANSFORM;
  // The bounds are emptied before the observer is attached, so they cover only what is drawn on
  // this target.
  ResetDrawnBounds();
  m_colourCanvas->SetBoundsObserver(&m_drawn);
  return GX_OK;
}

// ------------------------------------------------------------ state setters

uint32_t gxGraphics::SetPen(const gxPenRecord* record) {
  if (!record) return GX_FAIL;
  gxPen& pen = m_state.pen;
  // The record carries just a colour and a width, so style, cap, join and miter limit (4.0 in
  // 16.16) return to fixed values on each call, whatever was set before.
  pen.style = GX_PEN_SOLID;
  pen.cap = 0;
  pen.join = 0;
  pen.miterLimit = 0x40000;
  pen.brush.SetSolid(gx_CanvasColorToArgb(record->colour));
  // The width is whole pixels turned into 16.16: 3 gives 196608. The product is made in 64 bits
  // and clamped, so 40000 gives INT32_MAX instead of wrapping to a negative width.
  const int64_t w = int64_t(record->width) * 65536;
  pen.width = gxFixed(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
  pen.changed = 1;
  m_dirty |= GX_DIRTY_PEN;
  return GX_OK;
}

// Like the other setters, this records the value and raises a dirty bit; the paint used for
// drawing changes only when ApplyState runs.
void gxGraphics::SetFillColor(uint32_t canvasColour) {
  m_state.fillBrush.SetSolid(gx_CanvasColorToArgb(canvasColour));
  m_dirty |= GX_DIRTY_FILL;
}

void gxGraphics::SetAntiAlias(bool on) {
  m_state.antiAlias = on ? 1 : 0;
  m_dirty |= GX_DIRTY_ANTI_ALIAS;
}

// Replaces the two translation entries and leaves scale and skew alone. Calls do not add up: 5 and
// then 3 leaves 3.
uint32_t gxGraphics::SetTranslate(float x, float y) {
  m_state.transform.matrix.Set(gxMatrix::kTransX, FloatToFixed(x));
  m_state.transform.matrix.Set(gxMatrix::kTransY, FloatToFixed(y));
  m_dirty |= GX_DIRTY_TRANSFORM;
  return GX_OK;
}

void gxGraphics::SetPenColour(uint32_t colour, int32_t width) {
  const gxPenRecord record = {colour, width};
  SetPen(&record);
}

void gxGraphics::GetTransform(mwTransform* out) const {
  if (!out) return;
  const gxMatrix& m = m_state.transform.matrix;
  for (int i = 0; i < mwTransform::kEntries; ++i) out->entries[i] = m.Get(gxMatrix::Entry(i));
}

void gxGraphics::SetTransform(const mwTransform& transform) {
  // Entries are copied by index, so the two enums must agree. The check covers the count and two
  // positions; a reordering of other entries would pass it unnoticed.
  static_assert(int(mwTransform::kEntries) == int(gxMatrix::kEntries) &&
                    int(mwTransform::kTransX) == int(gxMatrix::kTransX) &&
                    int(mwTransform::kPersp2) == int(gxMatrix::kPersp2),
                "the port's transform lists the matrix's entries in its order");
  gxMatrix& m = m_state.transform.matrix;
  for (int i = 0; i < mwTransform::kEntries; ++i) m.Set(gxMatrix::Entry(i), transform.entries[i]);
  m_dirty |= GX_DIRTY_TRANSFORM;
}

void gxGraphics::ResetTransform() {
  m_state.transform.matrix.Reset();
  m_dirty |= GX_DIRTY_TRANSFORM;
}

uint32_t gxGraphics::GetTranslate(float* x, float* y) const {
  // The reverse of SetTranslate: an entry of 98304 reads back as 1.5. Both pointers are needed,
  // and neither is written when one is null.
  if (!x || !y) return GX_FAIL;
  *x = float(m_state.transform.matrix.Get(gxMatrix::kTransX)) * (1.0f / 65536.0f);
  *y = float(m_state.transform.matrix.Get(gxMatrix::kTransY)) * (1.0f / 65536.0f);
  return GX_OK;
}

// ------------------------------------------------------------ applying

void gxGraphics::ApplyPaintSettings(gxPaint& paint) {
  const uint8_t global = m_state.globalAlpha;
  if (global < 255) {
    const uint32_t a = paint.color >> 24;
    // A shader paint takes the global alpha as it is, while a plain colour has its own alpha
    // scaled. Adding a >> 7 stretches 255 to 256, so that full alpha loses nothing in the shift: a
    // = 255 with global 128 gives 256 * 128 >> 8 = 128, and a = 128 gives 129 * 128 >> 8 = 64.
    const uint32_t alpha = paint.shader ? global : ((a + (a >> 7)) * global) >> 8;
    paint.color = (paint.color & 0x00ffffffu) | (alpha << 24);
  }
  paint.SetAntiAlias(m_state.antiAlias != 0);
  paint.SetTransferMode(m_modeObject);
}

// Brings paints, canvases and text fields in line with the state, and does nothing when no bit is
// set. The transfer mode comes first because ApplyPaintSettings puts m_modeObject into each paint.
void gxGraphics::ApplyState() {
  const uint32_t d = m_dirty;
  if (!d) return;
  if (d & GX_DIRTY_MODE) {
    m_previousMode = m_currentMode;
    int mapped = 0;
    gx_MapGraphicsMode(m_state.mode, &mapped);
    m_currentMode = mapped;
    // The mode object is made again only when the mode changed.
    if (m_previousMode != m_currentMode) {
      gx_SafeUnref(m_modeObject);
      m_modeObject = gxTransferMode::Create(m_currentMode);
    }
  }
  // Every paint starts again from its brush or pen (whose cached paints are
  // rebuilt only after a change), so that the global alpha is applied once
  // and a rebuilt paint gets the current transfer mode.
  struct Source {
    gxPaint* (*get)(gxGraphicsState&);
    gxPaint* paint;
    uint32_t disabledBit;
  };
  // All three paints are refreshed whichever bit is set, as a change of global alpha,
  // anti-aliasing or mode touches each of them.
  const Source sources[] = {
      {[](gxGraphicsState& s) { return s.backgroundBrush.GetPaint(); }, &m_backgroundPaint, GX_NO_BACKGROUND},
      {[](gxGraphicsState& s) { return s.pen.GetPaint(); }, &m_strokePaint, GX_NO_STROKE},
      {[](gxGraphicsState& s) { return s.fillBrush.GetPaint(); }, &m_fillPaint, GX_NO_FILL},
  };
  for (const Source& s : sources) {
    // The paint is copied out of the brush's or pen's cache before the global alpha is applied.
    // Scaling the cached one in place would darken it again on each call. A null paint sets the
    // disabled bit, which BuildPasses reads.
    if (const gxPaint* p = s.get(m_state)) {
      *s.paint = *p;
      m_disabled &= ~s.disabledBit;
      ApplyPaintSettings(*s.paint);
    } else {
      m_disabled |= s.disabledBit;
    }
  }
  // The clip replaces the canvas's former one, so it can grow again after a narrower clip. Both
  // canvases get the same region, which keeps the mask in step with the colours.
  if (d & GX_DIRTY_CLIP) {
    gxRasterRegion whole;
    whole.SetRectLTRB(0, 0, m_width, m_height);
    const gxRasterRegion& clip = m_state.clipEnabled ? m_state.clip.region : whole;
    for (gxCanvas* c : {m_colourCanvas, m_alphaCanvas})
      if (c) c->ClipRegion(clip, GX_REGION_REPLACE);
  }
  if (d & GX_DIRTY_TRANSFORM) {
    for (gxCanvas* c : {m_colourCanvas, m_alphaCanvas})
      if (c) c->SetMatrix(m_state.transform.matrix);
  }
  if (d & GX_DIRTY_BOLD) {
    // Weight 3 or 1 falls on either side of the test in gxFontRecord::Style. The changed flag then
    // stays up until Resolve makes a typeface for the new style.
    m_state.fontRecord.weight = m_state.textBytes[2] ? 3 : 1;
    m_state.fontRecord.changed = 1;
  }
  if (d & GX_DIRTY_ITALIC) {
    m_state.fontRecord.italic = m_state.textBytes[3];
    m_state.fontRecord.changed = 1;
  }
  if (d & GX_DIRTY_ALIGN) m_textAlignCode = m_state.alignCode == 1 ? 2 : m_state.alignCode == 7 ? 1 : 0;
  if (d & GX_DIRTY_FLAG_WORD) m_textFlag = uint8_t(m_state.flagWord) != 0 ? 1 : 0;
  if (d & GX_DIRTY_TEXT_EFFECT) m_state.textEffect.kind = m_state.textEffectKind;
  // The bits are cleared last, after each of them has been handled from the copy in d.
  m_dirty = 0;
}

// Lists the canvas and paint pairs for one draw, in painting order. The passes hold pointers to
// the paints and not copies, so they are good only until the next call or a change of those
// paints. A null fill or stroke gives no pass; the check flags add the tests of m_disabled and of
// the mode bits.
void gxGraphics::BuildPasses(gxPaint* fill, gxPaint* stroke, bool checkFill, bool checkStroke, int32_t mode) {
  m_passCount = 0;
  if (!m_colourCanvas) return;
  const bool fillPass = fill && (!checkFill || (!(m_disabled & GX_NO_FILL) && (mode & GX_DRAW_FILL)));
  const bool strokePass = stroke && (!checkStroke || (!(m_disabled & GX_NO_STROKE) && (mode & GX_DRAW_STROKE)));
  const bool background = m_state.backgroundMode == 1 && !(m_disabled & GX_NO_BACKGROUND);
  auto add = [this](gxCanvas* canvas, gxPaint* paint) { m_passes[m_passCount++] = gxDrawPass{canvas, paint}; };
  if (fillPass) {
    // The background goes before the fill, so the fill is painted over it.
    if (background) add(m_colourCanvas, &m_backgroundPaint);
    add(m_colourCanvas, fill);
  }
  if (strokePass) {
    if (background) {
      // The background of a stroke must cover the same outline as the stroke, so it takes the
      // background's colour and the pen's width, cap, join and miter limit. It is a separate paint
      // because the fill's background pass may already point at m_backgroundPaint.
      m_backgroundStrokePaint = m_backgroundPaint;
      m_backgroundStrokePaint.strokeWidth = m_strokePaint.strokeWidth;
      m_backgroundStrokePaint.SetStrokeCap(m_strokePaint.StrokeCap());
      m_backgroundStrokePaint.SetStrokeJoin(m_strokePaint.StrokeJoin());
      m_backgroundStrokePaint.miterLimit = m_strokePaint.miterLimit;
      m_backgroundStrokePaint.SetStyle(GX_STYLE_STROKE);
      add(m_colourCanvas, &m_backgroundStrokePaint);
    }
    add(m_colourCanvas, stroke);
  }
  if (m_hasAlphaLayer) {
    // The count is fixed before the loop, since add raises m_passCount and the loop would
    // otherwise chase its own output. With fill, stroke and background there are 4 colour passes,
    // and the mask repeats them in the same order for 8 in all.
    const int n = m_passCount;
    for (int i = 0; i < n; ++i) add(m_alphaCanvas, m_passes[i].paint);
  }
}

// ------------------------------------------------------------ clip

uint32_t gxGraphics::SetClipRegion(const gxRegion* region, int op) {
  // Op 0 turns the clip off but keeps the region, 1 replaces it, 2 intersects and 3 unites. Ops 1
  // to 3 leave clipEnabled as it is, so the push methods set it themselves before calling. A null
  // region or unknown op fails with nothing marked dirty.
  switch (op) {
    case 0:
      m_state.clipEnabled = 0;
      break;
    case 1:
      if (!region) return GX_FAIL;
      m_state.clip.Assign(*region);
      break;
    case 2:
      if (!region) return GX_FAIL;
      m_state.clip.Intersect(*region, &m_state.clip);
      break;
    case 3:
      if (!region) return GX_FAIL;
      m_state.clip.Union(*region, &m_state.clip);
      break;
    default:
      return GX_FAIL;
  }
  m_dirty |= GX_DIRTY_CLIP;
  return GX_OK;
}

// Makes m_clipRect the state's clip. Callers set m_clipRect first; an inverted rectangle becomes
// the empty region through MakeXYWH, so nothing is drawn.
void gxGraphics::ApplyClipRect() {
  gxRegion r;
  gxRegion::MakeXYWH(&r, m_clipRect.left, m_clipRect.top, m_clipRect.right - m_clipRect.left,
                     m_clipRect.bottom - m_clipRect.top);
  m_state.clipEnabled = 1;
  SetClipRegion(&r, 1);
}

// A rectangle wholly outside comes back inverted and not as zero: on a target 100 wide, 120 to 150
// becomes 120 to 100. Users of the result must treat left >= right as empty.
fwRect gxGraphics::Clamp(const fwRect& r) const {
  return fwRect(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, m_width), std::min(r.bottom, m_height));
}

// Records the rectangle now in force, so m_clipRect must be set before the call. The top node is
// the current clip and the one below it is what PopClipRect returns to. Nodes from the free list
// are used before new ones are allocated.
void gxGraphics::PushNode() {
  ClipNode* node = m_clipFree;
  if (node)
    m_clipFree = node->next;
  else
    node = new (std::nothrow) ClipNode;
  if (!node) return;  // the clip holds; only the way back is lost
  node->rect = m_clipRect;
  node->next = m_clipStack;
  m_clipStack = node;
}

uint32_t gxGraphics::PushClipRect(const fwRect* rect) {
  if (!rect) return GX_FAIL;
  // The new rectangle is cut to the target only, not to the clip before it; PushClipRectInRegion
  // is the call that narrows the present clip.
  m_clipRect = Clamp(*rect);
  ApplyClipRect();
  PushNode();
  return GX_OK;
}

uint32_t gxGraphics::PushClipRegion(const gxRegion* region) {
  if (!region) return GX_FAIL;
  // The stack keeps rectangles, so the region's bounds stand for it there while the exact region
  // goes into the state. Popping back to this level later sets those bounds as the clip.
  const gxIRect& b = region->region.Bounds();
  m_clipRect = Clamp(fwRect(b.left, b.top, b.right, b.bottom));
  m_state.clipEnabled = 1;
  SetClipRegion(region, 1);
  PushNode();
  return GX_OK;
}

uint32_t gxGraphics::PushClipRectInRegion(const fwRect& rect) {
  gxRegion region;
  gxRegion::MakeRect(&region, rect.left, rect.top, rect.right, rect.bottom);
  // The present region counts only while clipping is on; otherwise the rectangle is pushed alone.
  // The result may be written over one of the operands.
  if (m_state.clipEnabled) region.Intersect(m_state.clip, &region);
  return PushClipRegion(&region);
}

uint32_t gxGraphics::PushClipRoundRect(const mwFixedRect& rect, mwFixed radius) {
  gxPathObject shape;
  gxPath& path = shape.path;
  const gxRect fixedRect = {rect.left, rect.top, rect.right, rect.bottom};
  path.MoveTo(fixedRect.left, fixedRect.top);
  path.AddRoundRect(fixedRect, radius, radius, 0);
  const int32_t verbs = path.VerbCount();
  if (verbs > 0) {
    // When the outline ends in a drawing verb it is closed by hand. Only a verb is appended, with
    // no points, and if there is no room for it the path is used as it stands.
    const uint8_t last = path.Verbs()[verbs - 1];
    if (last >= GX_VERB_LINE && last <= GX_VERB_CUBIC) {
      if (uint8_t* verb = path.AppendVerb()) *verb = GX_VERB_CLOSE;
    }
  }
  gxRegion region;
  gxRegion::MakeFromPath(&region, shape);
  gxRegion current;
  // The shape was converted without regard to the target, so it is cut to the current clip
  // rectangle here.
  gxRegion::MakeRect(&current, m_clipRect.left, m_clipRect.top, m_clipRect.right, m_clipRect.bottom);
  region.Intersect(current, &region);
  return PushClipRegion(&region);
}

// Hands out the rectangle that was in force, then returns to the one below it, or to the whole
// target when none is left. After pushes of A and B, the first pop gives B and leaves A. The
// popped node goes to the free list for PushNode.
uint32_t gxGraphics::PopClipRect(fwRect* out) {
  if (!out) return GX_FAIL;
  *out = m_clipRect;
  if (ClipNode* top = m_clipStack) {
    m_clipStack = top->next;
    top->next = m_clipFree;
    m_clipFree = top;
  }
  m_clipRect = m_clipStack ? m_clipStack->rect : fwRect(0, 0, m_width, m_height);
  ApplyClipRect();
  return GX_OK;
}

int gxGraphics::ClipDepth() const {
  int n = 0;
  for (const ClipNode* node = m_clipStack; node; node = node->next) ++n;
  return n;
}

// ------------------------------------------------------------ reading

uint32_t gxGraphics::GetPixelColor(int32_t x, int32_t y, uint32_t* argb) {
  if (!argb || !m_colourBitmap.Pixels()) return GX_FAIL;
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return GX_FAIL;
  gxBitmap view(m_format);
  uint32_t result = view.AttachPixels(m_colourBitmap.Pixels(), m_width, m_height, m_format);
  if (result != GX_OK) return result;
  uint32_t colour = 0xff000000u;
  result = view.ReadPixel(x, y, &colour);
  if (result != GX_OK) return result;
  // With a mask the pixel's alpha comes from there and replaces the one read from the colour
  // bitmap. The index matches the row length set in SetTarget: at width 10, pixel (3, 2) is byte
  // 23.
  if (m_hasAlphaLayer) {
    const uint8_t* mask = static_cast<const uint8_t*>(m_alphaBitmap.Pixels());
    if (!mask) return GX_FAIL;
    colour = (colour & 0x00ffffffu) | (uint32_t(mask[size_t(y) * size_t(m_width) + size_t(x)]) << 24);
  }
  *argb = colour;
  return GX_OK;
}

// Copies the part of the rectangle that lies on the target to the top left of the destination as
// 565 pixels. A negative left or top is raised to 0 in the caller's own rectangle; right and
// bottom are not written back, though fewer pixels may be copied.
uint32_t gxGraphics::ReadPixels(fwRect* rect, mwMemoryStreamEx* destination) {
  if (!rect || !destination || !m_colourBitmap.Pixels()) return FW_FAIL;
  if (rect->left > rect->right || rect->top > rect->bottom || rect->left >= m_width || rect->top >= m_height)
    return FW_FAIL;
  if (rect->left < 0) rect->left = 0;
  if (rect->top < 0) rect->top = 0;
  mwBitmapFormat format;
  if (!fw_Succeeded(destination->GetFormat(&format))) return FW_FAIL;
  // The stream is moved to its start to fetch the buffer, then put back before the result is
  // tested, so a failure does not leave it moved.
  const int32_t position = destination->Position();
  destination->Seek(MW_SEEK_START, 0);
  uint8_t* out = nullptr;
  int32_t available = 0;
  const fwResult got = destination->GetBuffer(&out, &available);
  destination->Seek(MW_SEEK_START, position);
  if (!fw_Succeeded(got) || !out || available <= 0 || format.rowBytes <= 0) return FW_FAIL;

  // Rows and columns that fit the source, the destination's rows and its
  // buffer; the destination holds 16-bit pixels.
  const int64_t rowBytes = format.rowBytes;
  int64_t rows = std::min<int64_t>(int64_t(rect->bottom) - rect->top, m_height - rect->top);
  if (format.height > 0) rows = std::min<int64_t>(rows, format.height);
  int64_t columns = std::min<int64_t>(int64_t(rect->right) - rect->left, m_width - rect->left);
  columns = std::min<int64_t>(columns, rowBytes / 2);
  columns = std::min<int64_t>(columns, available / 2);
  if (rows <= 0 || columns <= 0) return FW_FAIL;
  // The last row needs only its own pixels and not a full stride. With 100 bytes available, a
  // stride of 40 and 10 columns, (100 - 20) / 40 + 1 = 3 rows, starting at 0, 40 and 80, and the
  // last ends exactly at 100.
  rows = std::min<int64_t>(rows, (available - columns * 2) / rowBytes + 1);

  const uint8_t* base = static_cast<const uint8_t*>(m_colourBitmap.Pixels());
  const size_t sourceRowBytes = m_colourBitmap.RowBytes();
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* row = base + size_t(rect->top + r) * sourceRowBytes;
    uint16_t* dst = reinterpret_cast<uint16_t*>(out + r * rowBytes);
    // A 565 source already has the destination's layout and is copied row by row; 32-bit pixels
    // are converted one at a time.
    if (m_colourBitmap.Config() == GX_CONFIG_RGB565) {
      std::memcpy(dst, row + size_t(rect->left) * 2, size_t(columns) * 2);
    } else if (m_colourBitmap.Config() == GX_CONFIG_ARGB8888) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(row) + rect->left;
      for (int64_t c = 0; c < columns; ++c) dst[c] = gx_ColorTo565(src[c]);
    } else {
      return FW_FAIL;
    }
  }
  destination->SetFilled(true);
  return FW_OK;
}

uint32_t gxGraphics::ReadPixels(fwRect* rect, gxBitmap* destination) {
  if (!destination) return FW_FAIL;
  mwMemoryStreamEx* view = nullptr;
  if (destination->GetRasterBitmap(&view) != GX_OK || !view) return FW_FAIL;
  const uint32_t result = ReadPixels(rect, view);
  // The view is released whether or not the read succeeded.
  view->Release();
  return result;
}

// ------------------------------------------------------------ bounds

bool gxGraphics::DrawnBounds::OnRect(const gxIRect& rect) {
  // An empty rectangle is skipped, as its coordinates would otherwise stretch the union over
  // pixels that were not drawn.
  if (rect.left >= rect.right || rect.top >= rect.bottom) return true;
  // The first rectangle is taken whole. Joining it to the zero rectangle from the reset would pull
  // the bounds to the origin: 10 to 20 would become 0 to 20.
  if (!any) {
    bounds = rect;
    any = true;
  } else {
    bounds.left = std::min(bounds.left, rect.left);
    bounds.top = std::min(bounds.top, rect.top);
    bounds.right = std::max(bounds.right, rect.right);
    bounds.bottom = std::max(bounds.bottom, rect.bottom);
  }
  return true;
}

// False means that nothing has been drawn since the last reset; out then gets a default rectangle,
// so callers need not set it beforehand.
bool gxGraphics::GetDrawnBounds(fwRect* out) const {
  if (!out) return false;
  if (!m_drawn.any) {
    *out = fwRect();
    return false;
  }
  *out = fwRect(m_drawn.bounds.left, m_drawn.bounds.top, m_drawn.bounds.right, m_drawn.bounds.bottom);
  return true;
}

void gxGraphics::ResetDrawnBounds() {
  m_drawn.any = false;
  m_drawn.bounds = gxIRect{0, 0, 0, 0};
}
