// Pictures: a recorded sequence of canvas calls replayed into any canvas.
// The recording (an op stream of 32-bit little-endian words plus tables of
// flattened bitmaps, matrices, paints, paths and regions, nested pictures
// and the pixel-storage and typeface sets they share) is turned into a
// player on the first draw and then let go; the player replays the op
// stream through the canvas's own calls. The canvas's DrawPicture (slot
// 28) lives in gxPicture.cpp. Reference counted; UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxRefCounted.h"

class gxCanvas;
class gxPaint;
class gxPath;
class gxPicture;
class gxRasterBitmap;
class gxRasterRegion;
class gxRefIndexSet;

// Op numbers of the stream.
enum gxPictureOp : uint32_t {
  GX_OP_CLIP_PATH = 1,
  GX_OP_CLIP_REGION = 2,
  GX_OP_CLIP_RECT = 3,
  GX_OP_CONCAT = 4,
  GX_OP_DRAW_BITMAP = 5,
  GX_OP_DRAW_BITMAP_MATRIX = 6,
  GX_OP_DRAW_BITMAP_RECT = 7,
  GX_OP_DRAW_PAINT = 8,
  GX_OP_DRAW_PATH = 9,
  GX_OP_DRAW_PICTURE = 10,
  GX_OP_DRAW_POINTS = 11,
  GX_OP_DRAW_TEXT_AT_POINTS = 12,
  GX_OP_DRAW_TEXT_AT_XS = 13,
  GX_OP_DRAW_RECT = 14,
  GX_OP_DRAW_RECT_TESTED = 15,
  GX_OP_DRAW_SPRITE = 16,
  GX_OP_DRAW_TEXT = 17,
  GX_OP_DRAW_TEXT_ON_PATH = 18,
  GX_OP_DRAW_VERTICES = 19,
  GX_OP_RESTORE = 20,
  GX_OP_ROTATE = 21,
  GX_OP_SAVE = 22,
  GX_OP_SAVE_LAYER = 23,
  GX_OP_SCALE = 24,
  GX_OP_SKEW = 25,
  GX_OP_TRANSLATE = 26,
};

// Op 19's flags.
enum : uint32_t {
  GX_VERTICES_TEXTURES = 1,
  GX_VERTICES_COLORS = 2,
  GX_VERTICES_INDICES = 4,
};

// One flattened object of a recording: its 1-based index and its bytes.
struct gxPictureEntry {
  int32_t index;
  uint32_t reserved;
  const uint8_t* data;
  uint32_t length;
};

// A table of flattened objects.
struct gxPictureList {
  gxPictureEntry* const* entries = nullptr;
  uint32_t reserved = 0;
  int32_t count = 0;
};

// What a recorder hands to a picture. The owner (a subclass) keeps the
// memory the fields point at alive until the recording is destroyed.
class gxPictureRecording : public gxRefCounted {
 public:
  // The op stream: `opBytes` bytes in a list of blocks (next, a reserved
  // word, byte size, bytes), as a gxFlattenWriter leaves them.
  uint32_t opBytes = 0;
  const gxFlattenWriter::Block* opBlocks = nullptr;
  gxPictureList bitmaps;
  gxPictureList matrices;
  gxPictureList paints;
  gxPictureList paths;
  gxPictureList regions;
  gxPicture* const* pictures = nullptr;
  int32_t pictureCount = 0;
  // The objects the flattened bitmaps and paints name by index.
  const gxRefIndexSet* storages = nullptr;
  const gxRefIndexSet* typefaces = nullptr;
};

// Reference-counted objects at their 1-based indices, one reference each.
class gxRefArray {
 public:
  gxRefArray() = default;
  gxRefArray(const gxRefArray&) = delete;
  gxRefArray& operator=(const gxRefArray&) = delete;
  virtual ~gxRefArray();  // 0: releases every element
  // 1: gives the reader this table as its pixel-storage table.
  virtual void AttachToReader(gxFlattenReader& reader) const;
  // Replaces the elements by the source set's objects (a reference added
  // to each); false (and empty) without memory.
  bool Assign(const gxRefIndexSet* source);
  int32_t Count() const { return m_count; }
  gxRefCounted* At(int32_t i) const { return m_items[i]; }

 protected:
  void Clear();
  int32_t m_count = 0;
  gxRefCounted** m_items = nullptr;
};

// The same for typefaces: readers get it as their typeface table.
class gxTypefaceArray : public gxRefArray {
 public:
  void AttachToReader(gxFlattenReader& reader) const override;
};

class gxPicturePlayer {
 public:
  // Builds the playback from the recording (the recording is only read).
  explicit gxPicturePlayer(const gxPictureRecording& recording);
  virtual ~gxPicturePlayer();
  gxPicturePlayer(const gxPicturePlayer&) = delete;
  gxPicturePlayer& operator=(const gxPicturePlayer&) = delete;

  // Replays the whole op stream into the canvas.
  void Draw(gxCanvas* canvas);

  int32_t BitmapCount() const { return m_bitmapCount; }
  int32_t MatrixCount() const { return m_matrixCount; }
  int32_t PaintCount() const { return m_paintCount; }
  int32_t PathCount() const { return m_pathCount; }
  int32_t RegionCount() const { return m_regionCount; }
  int32_t PictureCount() const { return m_pictureCount; }
  size_t OpBytes() const { return size_t(m_end - m_start); }

 private:
  // Objects by their 1-based stream index; null for 0 or out of range.
  gxRasterBitmap* Bitmap(uint32_t i) const;
  gxMatrix* Matrix(uint32_t i) const;
  gxPaint* Paint(uint32_t i) const;
  gxPath* Path(uint32_t i) const;
  gxRasterRegion* Region(uint32_t i) const;
  gxPicture* Picture(uint32_t i) const;

  gxRasterBitmap* m_bitmaps = nullptr;
  int32_t m_bitmapCount = 0;
  gxMatrix* m_matrices = nullptr;
  int32_t m_matrixCount = 0;
  gxPaint* m_paints = nullptr;
  int32_t m_paintCount = 0;
  gxPath* m_paths = nullptr;
  int32_t m_pathCount = 0;
  gxRasterRegion* m_regions = nullptr;
  int32_t m_regionCount = 0;
  const uint8_t* m_position = nullptr;
  const uint8_t* m_end = nullptr;
  uint8_t* m_start = nullptr;
  gxPicture** m_pictures = nullptr;
  int32_t m_pictureCount = 0;
  gxRefArray m_storages;
  gxTypefaceArray m_typefaces;
  bool m_playing = false;  // a picture nested inside itself is not replayed again
};

class gxPicture : public gxRefCounted {
 public:
  // A picture over a recording (a reference is taken; null: an empty
  // picture).
  explicit gxPicture(gxPictureRecording* recording);
  ~gxPicture() override;

  // Builds the player from the recording when there is none yet, and lets
  // the recording go; a picture with a player, or with neither, is left.
  void EnsurePlayback();
  gxPicturePlayer* Player() const { return m_player; }
  gxPictureRecording* Recording() const { return m_recording; }

 private:
  gxPictureRecording* m_recording = nullptr;
  gxPicturePlayer* m_player = nullptr;
};
