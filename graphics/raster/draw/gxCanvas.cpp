// The canvas: save records, layers, clips, the drawing passes over the
// visible layers and the composition of finished layers. UI thread.
#include "graphics/raster/draw/gxCanvas.h"

#include <new>

#include "graphics/raster/geometry/gxBounds.h"
#include "graphics/raster/draw/gxDevice.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/shade/gxTransferMode.h"

namespace {

// Largest whole number that fits a 16.16 fixed value: 32767 << 16 is 0x7fff0000, while 32768 << 16
// would come out negative. Bitmap sides and new devices are held to it because sizes are turned
// into fixed values with IntToFixed.
constexpr int32_t kMaxSide = 32767;

// Widened to 64 bits first, so that adding 0xffff to a value near the top of the range cannot
// overflow. 1.25 is 0x14000; plus 0xffff it is 0x23fff, and the shift gives 2.
inline int32_t CeilFixed(gxFixed v) { return int32_t((int64_t(v) + 0xffff) >> 16); }
// Halves go up, also below zero: 0.5 gives 1 and -0.5 gives 0.
inline int32_t RoundFixed(gxFixed v) { return int32_t((int64_t(v) + 0x8000) >> 16); }
// The shift is done unsigned because left-shifting a negative signed value was undefined in older
// C++; -10 becomes 0xfff60000, which is -10.0.
inline gxFixed IntToFixed(int32_t v) { return gxFixed(uint32_t(v) << 16); }

// The left and top shifts round towards minus infinity, so -0.5 gives -1 and the result covers
// every pixel the rectangle touches.
gxIRect RoundOut(const gxRect& r) { return gxIRect{r.left >> 16, r.top >> 16, CeilFixed(r.right), CeilFixed(r.bottom)}; }

// current = current x other; false (current kept) on overflow.
bool PreConcat(gxMatrix* current, const gxMatrix& other) {
  // The product goes to a temporary because an overflow must leave the current matrix as it was,
  // not half written.
  gxMatrix product;
  if (!gxMatrix::SetProduct(&product, *current, other)) return false;
  *current = product;
  return true;
}

}  // namespace

// ------------------------------------------------------------- layer iter

gxLayerIter::gxLayerIter(gxCanvas* canvas, bool skipEmptyClips)
    : m_canvas(canvas), m_next(canvas->Top()->topLayer), m_skipEmpty(skipEmptyClips) {}

// Relies on UpdateLayers having run, since it takes the matrix and clip stored in the layer as
// they are. The draw it fills points into the layer rather than copying, so it holds good only
// until the layers are changed or the next call.
bool gxLayerIter::Next() {
  while (m_next) {
    gxCanvasLayer* layer = m_next;
    // Moved on before the checks, so a skipped layer cannot be met again and the loop ends.
    m_next = layer->next;
    if (!layer->device || !layer->matrix) continue;
    if (m_skipEmpty && layer->clip.IsEmpty()) continue;
    m_layer = layer;
    gxBoundsObserver* observer = m_canvas->BoundsObserver();
    gxRasterBitmap& bitmap = layer->device->Bitmap();
    m_draw.target = &bitmap;
    m_draw.matrix = layer->matrix;
    m_draw.clip = &layer->clip;
    m_draw.device = layer->device;
    m_draw.boundsObserver = observer;
    if (observer) observer->SetClipBounds(&layer->clip.Bounds());
    layer->device->PreparePixels(bitmap, *layer->matrix);
    if (bitmap.PixelStorage()) bitmap.PixelStorage()->NotifyPixelsChanged();  // its pixels are about to change
    layer->device->OnDrawBegin(m_canvas, observer);
    return true;
  }
  return false;
}

// ------------------------------------------------------------------ canvas

gxCanvas::gxCanvas(const gxRasterBitmap& bitmap) {
  // When the heap fails, Init gets null and the canvas starts with no device and an empty clip, so
  // drawing calls touch no pixels.
  gxDevice* device = new (std::nothrow) gxDevice(bitmap);
  Init(device);
  // SetDevice has taken the canvas's own reference by now, so the creation reference is dropped
  // here.
  gx_SafeUnref(device);
}

gxCanvas::gxCanvas(gxDevice* device) { Init(device); }

// Sets up the first record and the base layer, both members of the canvas, and leaves the clip
// empty. The device comes last because SetDevice walks the records from m_top and sizes the bottom
// clip; with a null device it returns at once and the empty clip stays.
void gxCanvas::Init(gxDevice* device) {
  m_observer = nullptr;
  m_bottom.previous = nullptr;
  m_bottom.matrixStorage.Reset();
  m_bottom.matrix = &m_bottom.matrixStorage;
  m_bottom.clipStorage.SetEmpty();
  m_bottom.clip = &m_bottom.clipStorage;
  m_bottom.drawHook = nullptr;
  m_baseLayer.next = nullptr;
  m_baseLayer.device = nullptr;
  m_baseLayer.clip.SetEmpty();
  m_baseLayer.matrix = m_bottom.matrix;
  m_baseLayer.paint = nullptr;
  m_baseLayer.x = m_baseLayer.y = 0;
  m_bottom.ownLayer = m_bottom.topLayer = &m_baseLayer;
  m_top = &m_bottom;
  m_saveCount = 1;
  m_layersChanged = true;
  SetDevice(device);
}

// Open saves are restored one by one, so unfinished layers are still composited onto those below
// while the base device is alive. Restores of saves that were merely counted come first and leave
// m_saveCount alone, so the loop also works those off.
gxCanvas::~gxCanvas() {
  while (m_saveCount > 1) Restore();
  DestroyLayer(&m_baseLayer);
  gx_SafeUnref(m_bottom.drawHook);
  m_bottom.drawHook = nullptr;
  m_bottom.clipStorage.SetEmpty();  // its runs released
  m_observer = nullptr;
}

// Gives back the lock and the reference taken when the device was attached, the lock first because
// the Unref may free the device.
void gxCanvas::DestroyLayer(gxCanvasLayer* layer) {
  if (!layer) return;
  if (layer->device) {
    layer->device->UnlockPixels();
    layer->device->Unref();
    layer->device = nullptr;
  }
  delete layer->paint;
  layer->paint = nullptr;
  // The base layer is a member of the canvas, so its contents are released but the record itself
  // is not deleted.
  if (layer != &m_baseLayer) delete layer;
}

gxDevice* gxCanvas::BaseDevice() const { return m_baseLayer.device; }

// Setting the device already in place changes nothing, not even the clips. A new device resets the
// bottom clip to its full area and cuts the clips of the saved records above to it; null empties
// the clip of each record.
gxDevice* gxCanvas::SetDevice(gxDevice* device) {
  if (device == m_baseLayer.device) return device;
  // The new device is locked before the old one is let go; gx_RefAssign then swaps the references.
  if (device) device->LockPixels();
  if (m_baseLayer.device) m_baseLayer.device->UnlockPixels();
  gx_RefAssign(m_baseLayer.device, device);
  m_layersChanged = true;
  if (!device) {
    for (gxCanvasState* s = m_top; s; s = s->previous) s->clip->SetEmpty();
    return nullptr;
  }
  const gxIRect bounds = {0, 0, device->Width(), device->Height()};
  if (gx_IRectIsEmpty(bounds))
    m_bottom.clipStorage.SetEmpty();
  else
    m_bottom.clipStorage.SetRect(bounds);
  // Records that share a clip are cut more than once, which does no harm as intersecting with the
  // same bounds again changes nothing. The bottom record is left out because its clip was just
  // set.
  for (gxCanvasState* s = m_top; s && s != &m_bottom; s = s->previous)
    gxRasterRegion::CombineRect(s->clip, *s->clip, bounds, GX_REGION_INTERSECT);
  return device;
}

gxDevice* gxCanvas::SetBitmapDevice(const gxRasterBitmap& bitmap) {
  gxDevice* device = new (std::nothrow) gxDevice(bitmap);
  SetDevice(device);
  gx_SafeUnref(device);
  // The pointer stays valid after the Unref because the canvas holds a reference. If the device
  // could not be made this is null, and the canvas has lost its former base device and clip area.
  return device;
}

// ------------------------------------------------------------ save records

gxCanvasState* gxCanvas::Push() {
  gxCanvasState* state = new (std::nothrow) gxCanvasState;
  if (!state) return nullptr;
  state->previous = m_top;
  m_top = state;
  ++m_saveCount;
  return state;
}

// The bottom record lies inside the canvas and is not popped. A layer still attached to the record
// is destroyed without being drawn, which is why Restore detaches it first.
void gxCanvas::Pop() {
  gxCanvasState* state = m_top;
  if (state == &m_bottom) return;
  gx_SafeUnref(state->drawHook);
  state->drawHook = nullptr;
  if (state->ownLayer) DestroyLayer(state->ownLayer);
  state->clipStorage.SetEmpty();  // its runs released
  m_top = state->previous;
  --m_saveCount;
  delete state;
}

int gxCanvas::Save(uint32_t flags) {
  const int before = SaveCount();
  gxCanvasState* below = m_top;
  // Without a record the save is only counted (and so is every save above
  // it, to keep the order): its restore does nothing more.
  gxCanvasState* state = m_unpushed == 0 ? Push() : nullptr;
  // Example: at a count of 3 the heap fails, so m_unpushed is 1 and the count 4; a further save
  // gives 5 without trying the heap. The next two restores bring the count back to 3 and pop
  // nothing.
  if (!state) {
    ++m_unpushed;
    return before;
  }
  state->clipStorage.SetEmpty();
  // Without this flag the record shares the matrix below it, so later changes write through the
  // pointer and outlast the restore. The clip flag works the same way.
  if (flags & GX_SAVE_MATRIX) {
    state->matrixStorage = *below->matrix;
    state->matrix = &state->matrixStorage;
  } else {
    state->matrix = below->matrix;
  }
  if (flags & GX_SAVE_CLIP) {
    state->clipStorage.Assign(*below->clip);
    state->clip = &state->clipStorage;
  } else {
    state->clip = below->clip;
  }
  // The hook is inherited with its own reference, so replacing it on this record leaves the one
  // below in place for after the restore.
  state->drawHook = below->drawHook;
  gx_SafeRef(state->drawHook);
  state->ownLayer = nullptr;
  state->topLayer = below->topLayer;
  return before;
}

// Pushes a record and puts a new device on top of the layer chain, sized to the part of the clip
// that the bounds touch. The record stays pushed even when no layer is made, so the caller
// restores once in either case.
int gxCanvas::SaveLayer(const gxRect* bounds, const gxPaint* paint, uint32_t flags) {
  const int pushedBefore = m_unpushed;
  const int count = Save(flags);
  m_layersChanged = true;
  // A changed m_unpushed is the sign that Save could not push; m_top is then the caller's older
  // record, which must not be given a layer.
  if (m_unpushed != pushedBefore) return count;  // no record: drawing goes on below
  gxCanvasState* state = m_top;
  const bool clipToLayer = (flags & GX_SAVE_CLIP_TO_LAYER) != 0;
  if (clipToLayer && state->clip != &state->clipStorage) {
    // Cutting the clip to the layer never reaches the record below.
    state->clipStorage.Assign(*state->clip);
    state->clip = &state->clipStorage;
  }

  gxIRect rect = state->clip->IsEmpty() ? gxIRect{0, 0, 0, 0} : state->clip->Bounds();
  bool meets = !gx_IRectIsEmpty(rect);
  if (meets && bounds) {
    gxRect mapped;
    state->matrix->MapRect(&mapped, *bounds);
    // Example: a clip of (0, 0, 100, 100) and mapped bounds of (10.5, 20.2, 60.3, 70.9) round out
    // to (10, 20, 61, 71), so the layer is 51 by 51 pixels at (10, 20).
    meets = gx_IRectIntersect(&rect, RoundOut(mapped), rect);
  }
  if (!meets) {
    // Nothing could land in the layer, so with the clip flag the empty clip hides all drawing
    // until the restore. Without the flag, drawing reaches the layers below as before.
    if (clipToLayer) state->clip->SetEmpty();
    return count;
  }
  if (clipToLayer) {
    gxRasterRegion::CombineRect(state->clip, *state->clip, rect, GX_REGION_INTERSECT);
    if (state->clip->IsEmpty()) return count;
  }

  // Without a device or a layer record the drawing goes to the layers below.
  gxDevice* device = CreateDevice(GX_CONFIG_ARGB8888, rect.right - rect.left, rect.bottom - rect.top,
                                  (flags & GX_SAVE_HAS_ALPHA_LAYER) == 0, true);
  if (!device) return count;
  gxCanvasLayer* layer = new (std::nothrow) gxCanvasLayer;
  gxPaint* paintCopy = paint ? new (std::nothrow) gxPaint(*paint) : nullptr;
  // Without its paint the layer would be composited wrongly, so a failed copy gives up the whole
  // layer; deleting the null one of the two is harmless.
  if (!layer || (paint && !paintCopy)) {
    delete layer;
    delete paintCopy;
    device->Unref();
    return count;
  }
  layer->device = device;  // the creation reference becomes the layer's
  // Paired with the UnlockPixels in DestroyLayer.
  device->LockPixels();
  layer->paint = paintCopy;
  layer->x = int16_t(rect.left);
  layer->y = int16_t(rect.top);
  // Provisional: UpdateLayers replaces it before the next pass, adding the layer's offset.
  layer->matrix = state->matrix;
  layer->next = state->topLayer;
  state->ownLayer = layer;
  state->topLayer = layer;
  return count;
}

// Counted saves are the newest ones, so they are undone before a real record is popped.
void gxCanvas::Restore() {
  if (m_unpushed > 0) {
    --m_unpushed;
    return;
  }
  if (m_saveCount <= 1) return;
  m_layersChanged = true;
  gxCanvasLayer* layer = m_top->ownLayer;
  // Detached so that Pop does not destroy it. The composition has to come after Pop: the layers
  // below, with their clip and draw hook, are then the current ones, and the layer is not drawn
  // onto itself.
  m_top->ownLayer = nullptr;
  Pop();
  if (layer && layer->next) {
    DrawDevice(layer->device, layer->x, layer->y, layer->paint);
    // The composition's UpdateLayers cleared the flag, so it is set again and the next drawing
    // works out the layers afresh.
    m_layersChanged = true;
  }
  DestroyLayer(layer);
}

// ------------------------------------------------------------------ matrix

bool gxCanvas::Translate(gxFixed dx, gxFixed dy) {
  m_layersChanged = true;
  return m_top->matrix->PreTranslate(dx, dy);
}

bool gxCanvas::Scale(gxFixed sx, gxFixed sy) {
  m_layersChanged = true;
  gxMatrix m;
  m.SetScale(sx, sy);
  return PreConcat(m_top->matrix, m);
}

bool gxCanvas::Rotate(gxFixed degrees) {
  m_layersChanged = true;
  gxMatrix m;
  m.SetRotate(degrees);
  return PreConcat(m_top->matrix, m);
}

bool gxCanvas::Skew(gxFixed kx, gxFixed ky) {
  m_layersChanged = true;
  gxMatrix m;
  m.Set(gxMatrix::kSkewX, kx);
  m.Set(gxMatrix::kSkewY, ky);
  return PreConcat(m_top->matrix, m);
}

// Like the other matrix calls, this writes the current record's matrix, which may be shared with a
// record below. False means an overflow, with the matrix left unchanged.
bool gxCanvas::Concat(const gxMatrix& matrix) {
  m_layersChanged = true;
  return PreConcat(m_top->matrix, matrix);
}

void gxCanvas::SetMatrix(const gxMatrix& matrix) {
  m_layersChanged = true;
  *m_top->matrix = matrix;
}

// ------------------------------------------------------------------- clips

bool gxCanvas::ClipRect(const gxRect& rect, int op) {
  m_layersChanged = true;
  const gxMatrix& m = *m_top->matrix;
  if (m.RectStaysRect()) {
    gxRect mapped;
    m.MapRect(&mapped, rect);
    const gxIRect r = {RoundFixed(mapped.left), RoundFixed(mapped.top), RoundFixed(mapped.right),
                       RoundFixed(mapped.bottom)};
    gxRasterRegion::CombineRect(m_top->clip, *m_top->clip, r, op);
    return !m_top->clip->IsEmpty();
  }
  gxPath path;
  if (!path.AddRect(rect.left, rect.top, rect.right, rect.bottom)) return !m_top->clip->IsEmpty();
  return ClipPath(path, op);
}

bool gxCanvas::ClipPath(const gxPath& path, int op) {
  m_layersChanged = true;
  gxRasterRegion* clip = m_top->clip;
  gxPath device;
  if (!const_cast<gxPath&>(path).Transform(*m_top->matrix, &device)) return !clip->IsEmpty();  // only read
  gxRasterRegion region;
  if (op == GX_REGION_INTERSECT) {
    // Turning the path into a region within the current clip already gives the intersection, so no
    // separate combine is needed.
    if (gxRasterRegion::SetPath(&region, device, *clip)) clip->Set(region);
    return !clip->IsEmpty();
  }
  // The other operations may reach outside the current clip, as a union or replace does, so the
  // path is limited by the whole base device instead. Without a device this limit stays empty.
  gxRasterRegion base;
  if (gxDevice* d = m_baseLayer.device) {
    d->PreparePixels(d->Bitmap(), *m_top->matrix);
    if (d->Width() > 0 && d->Height() > 0) base.SetRectLTRB(0, 0, d->Width(), d->Height());
  }
  if (!gxRasterRegion::SetPath(&region, device, base)) return !clip->IsEmpty();
  if (op == GX_REGION_REPLACE)
    clip->Set(region);
  else
    gxRasterRegion::Combine(clip, *clip, region, op);
  return !clip->IsEmpty();
}

bool gxCanvas::ClipRegion(const gxRasterRegion& region, int op) {
  m_layersChanged = true;
  gxRasterRegion::Combine(m_top->clip, *m_top->clip, region, op);
  return !m_top->clip->IsEmpty();
}

// Tests against the bounds of the clip, not its exact shape, so a rectangle lying in a hole of the
// clip is not rejected. An empty or inverted rectangle is.
bool gxCanvas::FastReject(const gxRect& rect, int edgeType) const {
  const gxRasterRegion& clip = *m_top->clip;
  if (clip.IsEmpty() || rect.left >= rect.right || rect.top >= rect.bottom) return true;
  gxRect mapped;
  m_top->matrix->MapRect(&mapped, rect);
  // Rounding outward keeps thin shapes: a span from 0.2 to 0.4 becomes 0 to 1, where rounding to
  // nearest gives 0 to 0.
  const gxIRect r = edgeType == 1 ? RoundOut(mapped)
                                  : gxIRect{RoundFixed(mapped.left), RoundFixed(mapped.top), RoundFixed(mapped.right),
                                            RoundFixed(mapped.bottom)};
  return !gx_IRectIntersects(r, clip.Bounds());
}

bool gxCanvas::GetClipBounds(gxRect* out) const {
  if (!out) return false;
  *out = gxRect{0, 0, 0, 0};
  const gxRasterRegion& clip = *m_top->clip;
  if (clip.IsEmpty()) return false;
  gxMatrix inverse;
  if (!m_top->matrix->Invert(&inverse)) return false;  // a singular matrix has no drawing-space bounds
  const gxIRect& b = clip.Bounds();
  inverse.MapRect(out, gxRect{IntToFixed(b.left), IntToFixed(b.top), IntToFixed(b.right), IntToFixed(b.bottom)});
  return true;
}

// ------------------------------------------------------------ the passes

void gxCanvas::UpdateLayers() {
  if (!m_layersChanged) return;
  const gxMatrix& m = *m_top->matrix;
  gxRasterRegion running(*m_top->clip);
  const bool several = m_top->topLayer && m_top->topLayer->next;
  for (gxCanvasLayer* layer = m_top->topLayer; layer; layer = layer->next) {
    if (layer->x != 0 || layer->y != 0) {
      layer->matrixStorage = m;
      // Example: for a 100 by 50 layer at (10, 20) and a clip of (0, 0, 200, 200), the clip moves
      // to (-10, -20, 190, 180) and is cut to (0, 0, 100, 50). The area (10, 20, 110, 70) is then
      // taken out of what the layers below get.
      layer->matrixStorage.PostTranslate(IntToFixed(-layer->x), IntToFixed(-layer->y));
      layer->matrix = &layer->matrixStorage;
      gxRasterRegion::Translate(running, -layer->x, -layer->y, &layer->clip);
    } else {
      // Points at the current record's matrix, which may go away when that record is popped;
      // Restore sets the changed flag so that this is renewed before use.
      layer->matrix = &m;
      layer->clip.Set(running);
    }
    // A layer without a device counts as 0 by 0, which empties its clip.
    const int32_t w = layer->device ? layer->device->Width() : 0;
    const int32_t h = layer->device ? layer->device->Height() : 0;
    if (w > 0 && h > 0)
      gxRasterRegion::CombineRect(&layer->clip, layer->clip, gxIRect{0, 0, w, h}, GX_REGION_INTERSECT);
    else
      layer->clip.SetEmpty();
    if (several && w > 0 && h > 0) {
      const gxIRect covered = {layer->x, layer->y, layer->x + w, layer->y + h};
      gxRasterRegion::CombineRect(&running, running, covered, GX_REGION_DIFFERENCE);
    }
    if (layer->device) layer->device->SetMatrixClip(*layer->matrix, layer->clip);
  }
  m_layersChanged = false;
}

// Without a repeater there is exactly one pass; with one, passes go on until its Next returns
// false. Repeater and hook are held by a reference for as long as they are used, so a callback
// that replaces them cannot free them midway.
void gxCanvas::RunPasses(gxPaint& paint, int filterType, PassBody body, void* context) {
  gxDrawRepeater* repeater = paint.drawRepeater;
  gx_SafeRef(repeater);
  if (repeater) repeater->Begin(this, paint);
  for (;;) {
    if (repeater && !repeater->Next(this, paint)) break;
    gxDrawHook* hook = m_top->drawHook;
    gx_SafeRef(hook);
    // A refused pass draws nothing and gets no Restore call, but the repeater still moves on to
    // its next pass.
    if (!hook || hook->Filter(this, paint, filterType)) {
      // Done inside the loop, after Next and Filter, so a matrix or clip they change through the
      // canvas counts for this same pass.
      UpdateLayers();
      gxLayerIter it(this, true);
      while (it.Next()) body(it, context);
      if (m_observer) m_observer->OnPassDone();
      if (hook) hook->Restore(this, paint, filterType);
    }
    gx_SafeUnref(hook);
    if (!repeater) break;
  }
  if (repeater) repeater->End(this, paint);
  gx_SafeUnref(repeater);
}

void gxCanvas::DrawPaint(gxPaint& paint) {
  Passes(paint, GX_FILTER_PAINT, [&](gxLayerIter& it) { it.Device()->DrawPaint(it.Draw(), paint); });
}

void gxCanvas::DrawPoints(int mode, size_t count, const gxPoint points[], gxPaint& paint) {
  if (count == 0 || !points) return;
  Passes(paint, GX_FILTER_POINTS,
         [&](gxLayerIter& it) { it.Device()->DrawPoints(it.Draw(), mode, count, points, paint); });
}

void gxCanvas::DrawRect(const gxRect& rect, gxPaint& paint) {
  Passes(paint, GX_FILTER_RECT, [&](gxLayerIter& it) { it.Device()->DrawRect(it.Draw(), rect, paint); });
}

void gxCanvas::DrawPath(const gxPath& path, gxPaint& paint) {
  Passes(paint, GX_FILTER_PATH, [&](gxLayerIter& it) { it.Device()->DrawPath(it.Draw(), path, paint); });
}

bool gxCanvas::CommonDrawBitmap(const gxRasterBitmap& bitmap, const gxMatrix& matrix, gxPaint* paint) {
  // Both sides must be 1 to 32767; otherwise nothing is drawn and false is returned.
  if (bitmap.Width() == 0 || bitmap.Height() == 0 || bitmap.Width() > uint32_t(kMaxSide) ||
      bitmap.Height() > uint32_t(kMaxSide))
    return false;
  gxPaint fallback;
  DrawBitmapWithMatrix(bitmap, matrix, paint ? *paint : fallback);
  return true;
}

void gxCanvas::DrawBitmapWithMatrix(const gxRasterBitmap& bitmap, const gxMatrix& matrix, gxPaint& paint) {
  Passes(paint, GX_FILTER_BITMAP,
         [&](gxLayerIter& it) { it.Device()->DrawBitmap(it.Draw(), bitmap, matrix, paint); });
}

void gxCanvas::DrawBitmap(const gxRasterBitmap& bitmap, gxFixed x, gxFixed y, gxPaint* paint) {
  gxMatrix m;
  m.SetTranslate(x, y);
  CommonDrawBitmap(bitmap, m, paint);
}

// Builds the matrix that stretches the source area onto the destination: an 8 by 8 area drawn to
// 16 by 16 units gives a scale of 2. The cheap clip test comes first to save the extraction.
void gxCanvas::DrawBitmapRect(const gxRasterBitmap& bitmap, const gxIRect* source, const gxRect& destination,
                              gxPaint* paint) {
  if (FastReject(destination, 0)) return;
  gxRasterBitmap subset;
  const gxRasterBitmap* use = &bitmap;
  if (source) {
    if (!gxRasterBitmap::ExtractArea(bitmap, &subset, *source)) return;
    use = &subset;
  }
  gxMatrix m;
  // A side above kMaxSide wraps here, but the bitmap is still not drawn, as CommonDrawBitmap
  // refuses it.
  const gxRect from = {0, 0, IntToFixed(int32_t(use->Width())), IntToFixed(int32_t(use->Height()))};
  if (!m.SetRectMapping(from, destination)) return;
  CommonDrawBitmap(*use, m, paint);
}

void gxCanvas::DrawBitmapMatrix(const gxRasterBitmap& bitmap, const gxMatrix& matrix, gxPaint* paint) {
  CommonDrawBitmap(bitmap, matrix, paint);
}

// The position is in whole pixels of the layers' shared space, so the layer's own offset is taken
// off: a sprite at (30, 40) lands at (20, 20) in a layer placed at (10, 20).
void gxCanvas::DrawSprite(const gxRasterBitmap& bitmap, int x, int y, gxPaint* paint) {
  gxPaint fallback;
  gxPaint& use = paint ? *paint : fallback;
  Passes(use, GX_FILTER_BITMAP,
         [&](gxLayerIter& it) { it.Device()->DrawSprite(it.Draw(), bitmap, x - it.X(), y - it.Y(), use); });
}

void gxCanvas::DrawDevice(gxDevice* device, int x, int y, gxPaint* paint) {
  if (!device) return;
  gxPaint fallback;
  gxPaint& use = paint ? *paint : fallback;
  Passes(use, GX_FILTER_BITMAP,
         [&](gxLayerIter& it) { it.Device()->DrawDevice(it.Draw(), device, x - it.X(), y - it.Y(), use); });
}

void gxCanvas::DrawARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b, int mode) {
  gxPaint paint;
  // Alpha goes in the top byte: 0x80, 0xff, 0, 0 gives 0x80ff0000.
  paint.color = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  if (mode != GX_MODE_SRC_OVER) {
    gxTransferMode* transfer = gxTransferMode::Create(mode);
    paint.SetTransferMode(transfer);
    // Drops the creation reference; from here until the drawing ends the paint has to keep the
    // mode alive.
    gx_SafeUnref(transfer);
  }
  DrawPaint(paint);
}

// --------------------------------------------------------- other slots

gxBoundsObserver* gxCanvas::SetBoundsObserver(gxBoundsObserver* observer) {
  m_observer = observer;
  // Layers are worked out again before the next pass, even if their matrix and clip are the same.
  m_layersChanged = true;
  return observer;
}

gxDrawHook* gxCanvas::SetDrawHook(gxDrawHook* hook) {
  // Changes the current record alone; the matching restore brings back the hook of the record
  // below.
  gx_RefAssign(m_top->drawHook, hook);
  return hook;
}

gxDevice* gxCanvas::CreateDevice(gxBitmapConfig config, int width, int height, bool isOpaque, bool) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  gxRasterBitmap bitmap;
  bitmap.SetConfig(config, uint32_t(width), uint32_t(height));
  bitmap.SetOpaqueFlag(isOpaque);
  if (!bitmap.AllocPixels()) return nullptr;
  // Fresh heap pixels hold arbitrary values, and those not drawn over would show up when the layer
  // is composited.
  if (!bitmap.IsOpaque()) bitmap.Clear();  // a transparent layer starts fully transparent
  return new (std::nothrow) gxDevice(bitmap);
}

void gx_MapGraphicsMode(int code, int* out) {
  if (!out) return;
  // A code outside 0 to 17 gives 0, as do some entries in the table, so a caller cannot tell an
  // unknown code from these by the result.
  static const int8_t kModes[18] = {3, 4, 0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 0, 14, 15, 0, 12, 13};
  *out = code >= 0 && code < 18 ? kModes[code] : 0;
}
