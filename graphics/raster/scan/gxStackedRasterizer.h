// The stacked rasterizer: builds a coverage mask by drawing one path
// several times, each layer with its own paint and offset, first to last;
// with the block list that holds its layers (one engine-heap block per
// record, in insertion order). Reference counted and storable. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPaintEffects.h"

// Records of one size in a chain of heap blocks.
class gxBlockList {
 public:
  struct Block {
    Block* next;
    void* spare;
    uint8_t* start;  // of the records
    uint8_t* used;   // end of the used part
    uint8_t* end;    // of the block
  };

  explicit gxBlockList(size_t recordSize) : m_recordSize(recordSize) {}
  ~gxBlockList() { FreeAll(); }
  gxBlockList(const gxBlockList&) = delete;
  gxBlockList& operator=(const gxBlockList&) = delete;

  // Room for one more record at the end, or null when the heap refuses.
  void* Append();
  // Gives back the last record's room (the caller has destroyed it).
  void RemoveLast();
  // Frees every block (the records must have been destroyed).
  void FreeAll();
  int32_t Count() const { return m_count; }
  const Block* First() const { return m_first; }
  size_t RecordSize() const { return m_recordSize; }

 private:
  Block* m_first = nullptr;
  Block* m_last = nullptr;
  size_t m_recordSize;
  [[maybe_unused]] void* m_spare = nullptr;
  int32_t m_count = 0;
};

// Walks the records of a block list in order.
class gxBlockListIter {
 public:
  explicit gxBlockListIter(const gxBlockList& list) : m_list(list) {}
  void* First();
  void* Next();

 private:
  const gxBlockList& m_list;
  const gxBlockList::Block* m_block = nullptr;
  uint8_t* m_record = nullptr;
};

class gxStackedRasterizer : public gxRasterizer {
 public:
  struct Layer {
    gxPaint paint;
    gxFixed dx;
    gxFixed dy;
  };

  gxStackedRasterizer() = default;
  ~gxStackedRasterizer() override;

  gxFactory GetFactory() const override { return &Create; }  // 1
  // 2: the layer count, then per layer its paint's fields that a layer
  // uses, its four effects and its offset.
  bool Flatten(gxFlattenWriter& writer) const override;
  // 3: a mask of every layer's drawing; false without layers or when a
  // layer's bounds fail.
  bool Rasterize(const gxPath& path, const gxMatrix& matrix, const gxIRect* clip, gxMask* mask, int mode) override;

  // Appends a layer drawn with a copy of the paint at the offset; false
  // when the heap refuses.
  bool AddLayer(const gxPaint& paint, gxFixed dx, gxFixed dy);
  // The union of the layers' mask bounds; false when a layer's bounds fail
  // or no layer covers anything.
  bool ComputeBounds(const gxPath& path, const gxMatrix& matrix, const gxIRect* clip, gxIRect* out) const;
  int32_t LayerCount() const { return m_layers.Count(); }
  const gxBlockList& Layers() const { return m_layers; }

  // Reads a flattened rasterizer, ignoring values out of range; null when
  // the bytes are short or the heap refuses.
  static gxStorableObject* Create(gxFlattenReader& reader);

 private:
  gxBlockList m_layers{sizeof(Layer)};
};
