// Stacked rasterizer and block list. UI thread.
#include "graphics/raster/scan/gxStackedRasterizer.h"

#include <cstring>
#include <new>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxBounds.h"
#include "graphics/raster/draw/gxDraw.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"

// ------------------------------------------------------------ block list

void* gxBlockList::Append() {
  // The header size is rounded up to the strictest fundamental alignment, so the record behind it
  // can hold any ordinarily aligned type. With a 40-byte Block and 16-byte alignment the record
  // starts at byte 48. The block has room for exactly one record, and its used mark starts at the
  // end because the room is handed out at once.
  const size_t header = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  Block* block = static_cast<Block*>(gx_Alloc(header + m_recordSize));
  if (!block) return nullptr;
  uint8_t* start = reinterpret_cast<uint8_t*>(block) + header;
  *block = Block{nullptr, nullptr, start, start + m_recordSize, start + m_recordSize};
  if (m_last)
    m_last->next = block;
  else
    m_first = block;
  m_last = block;
  ++m_count;
  return start;
}

// Runs no destructor. As a block holds one record, taking its size off the used mark brings it
// back to the start and the block is freed. The chain links forward only, so finding the new last
// block costs a walk from the first.
void gxBlockList::RemoveLast() {
  if (!m_last) return;
  m_last->used -= m_recordSize;
  --m_count;
  if (m_last->used > m_last->start) return;
  Block* previous = nullptr;
  // Stays null when the last block is also the first, which empties the list below.
  for (Block* b = m_first; b != m_last; b = b->next) previous = b;
  gx_Free(m_last);
  m_last = previous;
  if (previous)
    previous->next = nullptr;
  else
    m_first = nullptr;
}

void gxBlockList::FreeAll() {
  for (Block* b = m_first; b;) {
    // Read before the free, since the link lives inside the block.
    Block* next = b->next;
    gx_Free(b);
    b = next;
  }
  // Leaves a valid empty list, so a second call does nothing. The rasterizer's destructor relies
  // on this: it calls FreeAll, and the list's own destructor then calls it again.
  m_first = m_last = nullptr;
  m_count = 0;
}

void* gxBlockListIter::First() {
  m_block = m_list.First();
  m_record = m_block ? m_block->start : nullptr;
  // An empty list has no block, and Next then returns null.
  return m_block && m_record < m_block->used ? m_record : Next();
}

void* gxBlockListIter::Next() {
  if (!m_block) return nullptr;
  // One step reaches the used mark of a one-record block, so the loop moves on to the next block.
  // Past the end the block is null, and further calls keep returning null.
  m_record += m_list.RecordSize();
  while (m_block && m_record >= m_block->used) {
    m_block = m_block->next;
    m_record = m_block ? m_block->start : nullptr;
  }
  return m_block ? m_record : nullptr;
}

// ------------------------------------------------------------ the rasterizer

gxStackedRasterizer::~gxStackedRasterizer() {
  // The list knows only raw bytes, so each layer must be destroyed in place before its block is
  // freed; otherwise the paints would not give up their effects.
  gxBlockListIter it(m_layers);
  for (void* r = it.First(); r; r = it.Next()) static_cast<Layer*>(r)->~Layer();
  m_layers.FreeAll();
}

bool gxStackedRasterizer::AddLayer(const gxPaint& paint, gxFixed dx, gxFixed dy) {
  void* room = m_layers.Append();
  if (!room) return false;
  new (room) Layer{paint, dx, dy};
  return true;
}

namespace {

// The layer's path in device space: its fill outline (when it has a path
// effect or strokes) mapped through the matrix after its offset.
bool LayerDevicePath(const gxStackedRasterizer::Layer& layer, const gxPath& path, const gxMatrix& matrix,
                     gxPath* out, gxMatrix* layerMatrix) {
  gxPath outline;
  const gxPath* source = &path;
  if (layer.paint.pathEffect || layer.paint.Style() != GX_STYLE_FILL) {
    layer.paint.BuildFillOutline(path, &outline);
    source = &outline;
  }
  if (source->VerbCount() == 0) return false;
  *layerMatrix = matrix;
  // The offset applies before the matrix, in the path's own units: under a scale of 2, an offset
  // of 1.0 moves the layer by 2 device pixels.
  layerMatrix->PreTranslate(layer.dx, layer.dy);
  return out->Assign(*source) && out->Transform(*layerMatrix);
}

}  // namespace

bool gxStackedRasterizer::ComputeBounds(const gxPath& path, const gxMatrix& matrix, const gxIRect* clip,
                                        gxIRect* out) const {
  // Inside out, so the first layer's bounds replace all four sides; if no layer contributes, the
  // rectangle is still empty at the check below.
  gxIRect bounds = {0x7fffffff, 0x7fffffff, -0x7fffffff, -0x7fffffff};
  gxBlockListIter it(m_layers);
  for (void* r = it.First(); r; r = it.Next()) {
    const Layer& layer = *static_cast<const Layer*>(r);
    gxPath device;
    gxMatrix layerMatrix;
    if (!LayerDevicePath(layer, path, matrix, &device, &layerMatrix)) continue;  // covers nothing
    gxIRect b;
    if (!gx_ComputeMaskBounds(device, clip, layer.paint.maskFilter, matrix, &b)) return false;
    if (b.left < bounds.left) bounds.left = b.left;
    if (b.top < bounds.top) bounds.top = b.top;
    if (b.right > bounds.right) bounds.right = b.right;
    if (b.bottom > bounds.bottom) bounds.bottom = b.bottom;
  }
  if (gx_IRectIsEmpty(bounds)) return false;  // no layer covers anything: no mask to make
  *out = bounds;
  return true;
}

bool gxStackedRasterizer::Rasterize(const gxPath& path, const gxMatrix& matrix, const gxIRect* clip, gxMask* mask,
                                    int mode) {
  if (!mask || m_layers.Count() == 0) return false;
  // Any other mode skips this and draws into the bounds and image that the caller already set in
  // the mask.
  if (mode == kBoundsOnly || mode == kBoundsAndImage) {
    if (!ComputeBounds(path, matrix, clip, &mask->bounds)) return false;
    if (mode == kBoundsOnly) return true;
  }
  // Widened to 64 bits so that far-apart edges can't overflow the subtraction.
  const int64_t width = int64_t(mask->bounds.right) - mask->bounds.left;
  const int64_t height = int64_t(mask->bounds.bottom) - mask->bounds.top;
  // The width must fit the 16-bit rowBytes; 65536 would be stored as 0.
  if (width <= 0 || height <= 0 || width > 0xffff) return false;
  if (mode == kBoundsAndImage) {
    mask->format = gxMask::kA8;
    mask->rowBytes = uint16_t(width);
    mask->image = gx_AllocMaskImage(size_t(width) * size_t(height));
    if (!mask->image) return false;  // no room: nothing is drawn
    // The layers draw on top of one another, so the mask has to start with no coverage.
    std::memset(mask->image, 0, size_t(width) * size_t(height));
  }
  if (!mask->image) return false;
  gxRasterBitmap bitmap;
  bitmap.SetConfig(GX_CONFIG_A8, uint32_t(width), uint32_t(height), mask->rowBytes ? mask->rowBytes : uint32_t(width));
  bitmap.SetPixels(mask->image);
  const gxIRect whole = {0, 0, int32_t(width), int32_t(height)};
  gxMatrix toMask = matrix;
  // Applied after the matrix, in device pixels: with bounds.left at 10 the shift is -10.0, and
  // device column 10 lands in mask column 0. The shift to 16.16 is done unsigned because the value
  // may be negative.
  toMask.PostTranslate(gxFixed(uint32_t(-mask->bounds.left) << 16), gxFixed(uint32_t(-mask->bounds.top) << 16));
  gxBlockListIter it(m_layers);
  for (void* r = it.First(); r; r = it.Next()) {
    const Layer& layer = *static_cast<const Layer*>(r);
    // A fresh copy for each layer, so offsets don't add up. The offset goes in the same way as in
    // LayerDevicePath, which keeps the drawing in line with the computed bounds.
    gxMatrix layerMatrix = toMask;
    layerMatrix.PreTranslate(layer.dx, layer.dy);
    gx_DrawPathInto(bitmap, layerMatrix, whole, path, layer.paint);
  }
  return true;
}

// Create reads these words back in the same order, so the two must change together. Of the colour
// only the alpha is kept.
bool gxStackedRasterizer::Flatten(gxFlattenWriter& writer) const {
  if (!writer.Write32(uint32_t(m_layers.Count()))) return false;
  gxBlockListIter it(m_layers);
  for (void* r = it.First(); r; r = it.Next()) {
    const Layer& layer = *static_cast<const Layer*>(r);
    const gxPaint& p = layer.paint;
    bool ok = writer.Write32((p.Flags() & GX_PAINT_ANTI_ALIAS) ? 1 : 0) && writer.Write32(uint32_t(p.Style())) &&
              writer.Write32(p.color >> 24);
    if (ok && p.Style() != GX_STYLE_FILL)
      ok = writer.Write32(uint32_t(p.strokeWidth)) && writer.Write32(uint32_t(p.miterLimit)) &&
           writer.Write32(uint32_t(p.StrokeCap())) && writer.Write32(uint32_t(p.StrokeJoin()));
    ok = ok && writer.WriteStoredObject(p.maskFilter) && writer.WriteStoredObject(p.pathEffect) &&
         writer.WriteStoredObject(p.rasterizer) && writer.WriteStoredObject(p.transferMode) &&
         writer.Write32(uint32_t(layer.dx)) && writer.Write32(uint32_t(layer.dy));
    if (!ok) return false;
  }
  return true;
}

namespace {
template <class T, class Setter>
void Install(gxPaint& paint, gxStorableObject* object, Setter set) {
  // An object of another type fails the cast and is released without being set.
  T* typed = dynamic_cast<T*>(object);
  if (typed) (paint.*set)(typed);
  gx_SafeUnref(object);  // the paint keeps its own reference
}
}  // namespace

gxStorableObject* gxStackedRasterizer::Create(gxFlattenReader& reader) {
  // The count is checked against the bytes left before anything is built: with 100 bytes
  // remaining, 100 / 36 allows 2 layers and a count of 3 is refused. Dividing avoids the overflow
  // that multiplying the count could cause.
  const uint32_t count = reader.ReadU32();
  // A layer takes at least nine words (three fields, four objects, offset).
  if (reader.Failed() || count > reader.Remaining() / 36) return nullptr;
  gxStackedRasterizer* rasterizer = new (std::nothrow) gxStackedRasterizer();
  if (!rasterizer) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    gxPaint paint;
    if (reader.ReadU32()) paint.SetAntiAlias(true);
    const uint32_t style = reader.ReadU32();
    const uint32_t alpha = reader.ReadU32();
    if (style < 3) paint.SetStyle(int(style));
    paint.color = (paint.color & 0x00ffffffu) | ((alpha & 0xff) << 24);
    // Tests the word as read, not the paint's style. A style of 7 is not set on the paint, yet its
    // four stroke words are still consumed, which keeps the following reads in step.
    if (style != GX_STYLE_FILL) {  // the writer wrote the stroke for any other style
      const int32_t width = reader.ReadS32();
      const int32_t miter = reader.ReadS32();
      const uint32_t cap = reader.ReadU32();
      const uint32_t join = reader.ReadU32();
      if (width >= 0) paint.strokeWidth = width;
      if (miter >= 0) paint.miterLimit = miter;
      if (cap < 3) paint.SetStrokeCap(int(cap));
      if (join < 3) paint.SetStrokeJoin(int(join));
    }
    Install<gxMaskFilter>(paint, reader.ReadStoredObject(), &gxPaint::SetMaskFilter);
    Install<gxPathEffect>(paint, reader.ReadStoredObject(), &gxPaint::SetPathEffect);
    Install<gxRasterizer>(paint, reader.ReadStoredObject(), &gxPaint::SetRasterizer);
    Install<gxTransferMode>(paint, reader.ReadStoredObject(), &gxPaint::SetTransferMode);
    const gxFixed dx = reader.ReadS32();
    const gxFixed dy = reader.ReadS32();
    // One check covers all the reads of this layer, before it is added. On failure the layers
    // added so far go with the rasterizer.
    if (reader.Failed() || !rasterizer->AddLayer(paint, dx, dy)) {
      rasterizer->Unref();
      return nullptr;
    }
  }
  return rasterizer;
}
