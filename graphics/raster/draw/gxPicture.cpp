// Picture playback: the player built from a recording, the op stream
// replayed through a canvas, the reference arrays of shared objects, and
// the canvas's DrawPicture. UI thread.
#include "graphics/raster/draw/gxPicture.h"

#include <bit>
#include <cstring>
#include <new>

#include "graphics/raster/draw/gxCanvas.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/raster/pixels/gxRefIndexSet.h"

// A recording becomes a player that no longer needs it and can be drawn repeatedly.
// gxCanvas::DrawPicture brackets playback with a save and calls EnsurePlayback, whose new player
// joins the op blocks into one buffer and unflattens the tables into arrays. The shared storages
// and typefaces have to be in place before the bitmaps and paints, whose readers look into them.
// Draw then walks the words from the start, turns 1-based indices into pointers and calls the
// canvas. An unusable index becomes a null pointer, while a stream ending inside an op stops
// playback.
static_assert(std::endian::native == std::endian::little,
              "the op stream's words and points are read in place as little-endian values");
static_assert(sizeof(gxPoint) == 8 && sizeof(gxRect) == 16, "points and rectangles are read in place");

// ------------------------------------------------------------ ref arrays

gxRefArray::~gxRefArray() { Clear(); }

// Resetting both fields lets Assign refill the array and lets a repeated call find nothing to
// release.
void gxRefArray::Clear() {
  for (int32_t i = 0; i < m_count; ++i) gx_SafeUnref(m_items[i]);
  gx_Free(m_items);
  m_items = nullptr;
  m_count = 0;
}

// The old elements go first, so a failed allocation leaves the array empty rather than unchanged.
// A null or empty source counts as success.
bool gxRefArray::Assign(const gxRefIndexSet* source) {
  Clear();
  const int32_t n = source ? source->Count() : 0;
  if (n <= 0) return true;
  m_items = static_cast<gxRefCounted**>(gx_Alloc(sizeof(gxRefCounted*) * size_t(n)));
  if (!m_items) return false;
  // The set counts from 1 and this array from 0: object 1 of the set lands in m_items[0]. The
  // added reference lets the objects outlive the recording.
  for (int32_t i = 0; i < n; ++i) {
    // The sets number rasteriser objects, whose count base lies at their
    // address.
    gxRefCounted* object = static_cast<gxRefCounted*>(const_cast<void*>(source->ObjectAt(i + 1)));
    gx_SafeRef(object);
    m_items[i] = object;
  }
  m_count = n;
  return true;
}

void gxRefArray::AttachToReader(gxFlattenReader& reader) const { reader.SetPixelStorages(m_items, m_count); }

void gxTypefaceArray::AttachToReader(gxFlattenReader& reader) const { reader.SetTypefaces(m_items, m_count); }

// ------------------------------------------------------------ player

namespace {

// An array of n default objects, or null (count 0) without memory.
template <class T>
T* NewArray(const gxPictureList& list, int32_t* count) {
  *count = 0;
  // A negative count would turn into a huge size_t in the allocation below.
  if (list.count <= 0) return nullptr;
  T* items = new (std::nothrow) T[size_t(list.count)];
  // The count follows the allocation: without memory it stays 0, so ForEachEntry fills nothing and
  // later lookups by index give null.
  if (items) *count = list.count;
  return items;
}

// The entries of a list whose index names a slot of the array.
template <class Fn>
void ForEachEntry(const gxPictureList& list, int32_t slots, Fn fn) {
  for (int32_t i = 0; i < list.count; ++i) {
    const gxPictureEntry* e = list.entries ? list.entries[i] : nullptr;
    // Entries with an unusable index or no bytes are passed over, and their slots keep the default
    // object. With 4 slots, index 4 fills slot 3 and index 5 is dropped. A repeated index is read
    // into the same slot again, in list order.
    if (!e || e->index < 1 || e->index > slots || !e->data) continue;
    fn(e->index - 1, *e);
  }
}

}  // namespace

// Copies or references what playback needs, since EnsurePlayback lets the recording go right
// after. An allocation that fails leaves its table empty, and Draw then finds null for those
// indices.
gxPicturePlayer::gxPicturePlayer(const gxPictureRecording& recording) {
  // The op stream, in one block.
  if (recording.opBytes > 0) {
    m_start = static_cast<uint8_t*>(gx_Alloc(recording.opBytes));
    if (m_start) {
      uint32_t at = 0;
      for (const gxFlattenWriter::Block* b = recording.opBlocks; b && at < recording.opBytes; b = b->next) {
        // Takes the smaller of the block's bytes and what is still wanted. With opBytes 100 and
        // two blocks of 64, it copies 64 and then 36. The loop condition keeps `at` below opBytes,
        // so the subtraction cannot wrap.
        const uint32_t n = b->used < recording.opBytes - at ? b->used : recording.opBytes - at;
        std::memcpy(m_start + at, b->Data(), n);
        at += n;
      }
      // A list shorter than its recorded size plays only what it holds.
      m_end = m_start + at;
    }
  }
  m_position = m_start;
  if (!m_start) m_end = nullptr;

  m_storages.Assign(recording.storages);
  m_typefaces.Assign(recording.typefaces);

  // Each entry is read only as far as its own bytes go.
  m_bitmaps = NewArray<gxRasterBitmap>(recording.bitmaps, &m_bitmapCount);
  ForEachEntry(recording.bitmaps, m_bitmapCount, [&](int32_t slot, const gxPictureEntry& e) {
    gxFlattenReader reader(e.data, e.length);
    m_storages.AttachToReader(reader);
    m_bitmaps[slot].Unflatten(reader);
  });
  m_matrices = NewArray<gxMatrix>(recording.matrices, &m_matrixCount);
  ForEachEntry(recording.matrices, m_matrixCount, [&](int32_t slot, const gxPictureEntry& e) {
    // Too few bytes for a whole matrix leave the slot as a default matrix instead of a partly read
    // one.
    if (e.length < uint32_t(gxMatrix::kFlattenedBytes)) return;
    gxFlattenReader reader(e.data, e.length);
    m_matrices[slot].Unflatten(&reader);
  });
  m_paints = NewArray<gxPaint>(recording.paints, &m_paintCount);
  ForEachEntry(recording.paints, m_paintCount, [&](int32_t slot, const gxPictureEntry& e) {
    gxFlattenReader reader(e.data, e.length);
    m_storages.AttachToReader(reader);
    m_typefaces.AttachToReader(reader);
    m_paints[slot].Unflatten(reader);
  });
  m_paths = NewArray<gxPath>(recording.paths, &m_pathCount);
  ForEachEntry(recording.paths, m_pathCount, [&](int32_t slot, const gxPictureEntry& e) {
    gxFlattenReader reader(e.data, e.length);
    m_paths[slot].Unflatten(reader);
  });
  m_regions = NewArray<gxRasterRegion>(recording.regions, &m_regionCount);
  ForEachEntry(recording.regions, m_regionCount,
               [&](int32_t slot, const gxPictureEntry& e) { m_regions[slot].Unflatten(e.data, e.length); });

  if (recording.pictureCount > 0 && recording.pictures) {
    m_pictures = static_cast<gxPicture**>(gx_Alloc(sizeof(gxPicture*) * size_t(recording.pictureCount)));
    if (m_pictures) {
      m_pictureCount = recording.pictureCount;
      for (int32_t i = 0; i < m_pictureCount; ++i) {
        // The pointer array belongs to the recording, so it is copied and each picture gets a
        // reference that the destructor gives back. Null elements keep their place, so the
        // numbering of the others holds.
        m_pictures[i] = recording.pictures[i];
        gx_SafeRef(m_pictures[i]);
      }
    }
  }
}

namespace {
// Zero fails the first test, so Draw sees it as an absent object. The counts are never negative,
// so the cast is exact and an index such as 0xffffffff is simply too large.
inline bool InRange(uint32_t i, int32_t count) { return i >= 1 && i <= uint32_t(count); }
}  // namespace

gxRasterBitmap* gxPicturePlayer::Bitmap(uint32_t i) const { return InRange(i, m_bitmapCount) ? &m_bitmaps[i - 1] : nullptr; }
gxMatrix* gxPicturePlayer::Matrix(uint32_t i) const { return InRange(i, m_matrixCount) ? &m_matrices[i - 1] : nullptr; }
gxPaint* gxPicturePlayer::Paint(uint32_t i) const { return InRange(i, m_paintCount) ? &m_paints[i - 1] : nullptr; }
gxPath* gxPicturePlayer::Path(uint32_t i) const { return InRange(i, m_pathCount) ? &m_paths[i - 1] : nullptr; }
gxRasterRegion* gxPicturePlayer::Region(uint32_t i) const {
  return InRange(i, m_regionCount) ? &m_regions[i - 1] : nullptr;
}
gxPicture* gxPicturePlayer::Picture(uint32_t i) const {
  return InRange(i, m_pictureCount) ? m_pictures[i - 1] : nullptr;
}

// Memory from gx_Alloc and arrays from new[] each go back their own way. m_storages and
// m_typefaces are members, so their references are dropped after this body, once the bitmaps and
// paints are gone.
gxPicturePlayer::~gxPicturePlayer() {
  gx_Free(m_start);
  delete[] m_bitmaps;
  delete[] m_matrices;
  delete[] m_paints;
  delete[] m_paths;
  delete[] m_regions;
  for (int32_t i = 0; i < m_pictureCount; ++i) gx_SafeUnref(m_pictures[i]);
  gx_Free(m_pictures);
}

namespace {

// Reads the operands of one op. A stream that ends inside an op ends the
// playback (Failed).
class OpReader {
 public:
  // m_pos refers to the player's m_position, so what is read here also moves the loop in Draw.
  OpReader(const uint8_t* start, const uint8_t*& position, const uint8_t* end)
      : m_start(start), m_pos(position), m_end(end) {}

  bool Failed() const { return m_failed; }
  // The failure sticks: after one short read even a request that would fit is refused, and U32
  // returns 0 from then on. Draw can therefore read a whole op's operands and test Failed once
  // before using them.
  bool Has(size_t n) {
    if (m_failed || size_t(m_end - m_pos) < n) m_failed = true;
    return !m_failed;
  }
  uint32_t U32() {
    if (!Has(4)) return 0;
    const uint32_t v = gx_LoadLE32(m_pos);
    m_pos += 4;
    return v;
  }
  int32_t S32() { return int32_t(U32()); }
  // `n` items of `size` bytes in place, the position moved past them
  // rounded up to 4; null when they do not fit.
  template <class T>
  const T* Items(uint32_t n) {
    // Worked out in 64 bits, because a count from the stream times 8 can pass 32 bits. Five text
    // bytes take 8 in the stream, and so do three 16-bit indices. A count of 0 gives a non-null
    // pointer and moves nothing.
    const uint64_t bytes = uint64_t(n) * sizeof(T);
    const uint64_t padded = (bytes + 3) & ~uint64_t(3);
    if (padded > size_t(-1) || !Has(size_t(padded))) return nullptr;
    const T* at = reinterpret_cast<const T*>(m_pos);
    m_pos += padded;
    return at;
  }
  gxRect Rect() {
    gxRect r;
    // Separate statements fix the order in which the four words are taken.
    r.left = S32();
    r.top = S32();
    r.right = S32();
    r.bottom = S32();
    return r;
  }
  // A text: its byte length, then the bytes padded to 4.
  const uint8_t* Text(uint32_t* length) {
    *length = U32();
    return Items<uint8_t>(*length);
  }
  // Moves to a byte offset from the start of the stream.
  void Jump(uint32_t offset) {
    // An offset past the end is held at the end, which finishes the loop in Draw.
    if (offset > size_t(m_end - m_start)) {
      m_pos = m_end;
      return;
    }
    m_pos = m_start + offset;
  }

 private:
  const uint8_t* m_start;
  const uint8_t*& m_pos;
  const uint8_t* m_end;
  bool m_failed = false;
};

// The comparisons are strict, so rectangles that only share an edge do not overlap: one ending at
// 10 misses one starting at 10.
bool Overlaps(const gxRect& a, const gxRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool NonEmpty(const gxRect& r) { return r.left < r.right && r.top < r.bottom; }

}  // namespace

// Starts from the beginning on each call. m_playing turns a nested call on the same player into a
// no-op; without it, that call would reset the shared m_position under the outer loop.
void gxPicturePlayer::Draw(gxCanvas* canvas) {
  if (!canvas || !m_start || m_playing) return;
  m_playing = true;
  m_position = m_start;
  OpReader in(m_start, m_position, m_end);
  bool stale = true;
  gxRect clipBounds = {0, 0, 0, 0};
  // Asks the canvas only when a tested op needs the bounds, and keeps the answer until a clip or
  // matrix op marks it stale. Matrix ops count too, since the stream's untransformed coordinates
  // are compared with these bounds.
  auto bounds = [&]() -> const gxRect& {
    if (stale) {
      if (!canvas->GetClipBounds(&clipBounds)) clipBounds = gxRect{0, 0, 0, 0};
      stale = false;
    }
    return clipBounds;
  };

  while (m_position < m_end && !in.Failed()) {
    const uint32_t op = in.U32();
    // Each case reads its full operand list before deciding whether to draw, because an op with a
    // missing object must still leave the position at the next op number.
    switch (op) {
      case GX_OP_CLIP_PATH: {
        gxPath* path = Path(in.U32());
        const int regionOp = in.S32();
        in.U32();  // the skip offset: a path clip always goes on
        if (in.Failed()) break;
        if (path) canvas->ClipPath(*path, regionOp);
        stale = true;
        break;
      }
      case GX_OP_CLIP_REGION: {
        gxRasterRegion* region = Region(in.U32());
        const int regionOp = in.S32();
        const uint32_t skip = in.U32();
        if (in.Failed()) break;
        // When the canvas answers false, playback goes on at the recorded offset: a skip of 120
        // continues 120 bytes from the stream's start. A missing region neither clips nor jumps.
        if (region && !canvas->ClipRegion(*region, regionOp)) in.Jump(skip);
        stale = true;
        break;
      }
      case GX_OP_CLIP_RECT: {
        const gxRect rect = in.Rect();
        const int regionOp = in.S32();
        const uint32_t skip = in.U32();
        if (in.Failed()) break;
        if (!canvas->ClipRect(rect, regionOp)) in.Jump(skip);
        stale = true;
        break;
      }
      case GX_OP_CONCAT: {
        gxMatrix* m = Matrix(in.U32());
        if (m && !in.Failed()) canvas->Concat(*m);
        stale = true;
        break;
      }
      case GX_OP_DRAW_BITMAP: {
        gxPaint* paint = Paint(in.U32());
        gxRasterBitmap* bitmap = Bitmap(in.U32());
        const gxFixed x = in.S32(), y = in.S32();
        // The paint may be null and is passed on as a pointer; only the bitmap is required.
        if (bitmap && !in.Failed()) canvas->DrawBitmap(*bitmap, x, y, paint);
        break;
      }
      case GX_OP_DRAW_BITMAP_MATRIX: {
        gxPaint* paint = Paint(in.U32());
        gxRasterBitmap* bitmap = Bitmap(in.U32());
        gxMatrix* m = Matrix(in.U32());
        if (bitmap && m && !in.Failed()) canvas->DrawBitmapMatrix(*bitmap, *m, paint);
        break;
      }
      case GX_OP_DRAW_BITMAP_RECT: {
        gxPaint* paint = Paint(in.U32());
        gxRasterBitmap* bitmap = Bitmap(in.U32());
        // The four source words are in the stream only when this word is nonzero, so reading them
        // regardless would shift the destination. Source corners are integers, while the
        // destination's are 16.16 values.
        const bool hasSource = in.U32() != 0;
        gxIRect source = {0, 0, 0, 0};
        if (hasSource) {
          source.left = in.S32();
          source.top = in.S32();
          source.right = in.S32();
          source.bottom = in.S32();
        }
        const gxRect destination = in.Rect();
        if (bitmap && !in.Failed()) canvas->DrawBitmapRect(*bitmap, hasSource ? &source : nullptr, destination, paint);
        break;
      }
      case GX_OP_DRAW_PAINT: {
        gxPaint* paint = Paint(in.U32());
        if (paint && !in.Failed()) canvas->DrawPaint(*paint);
        break;
      }
      case GX_OP_DRAW_PATH: {
        gxPaint* paint = Paint(in.U32());
        gxPath* path = Path(in.U32());
        if (paint && path && !in.Failed()) canvas->DrawPath(*path, *paint);
        break;
      }
      case GX_OP_DRAW_PICTURE: {
        gxPicture* picture = Picture(in.U32());
        // Goes back through the canvas's DrawPicture, so saves left open by the nested stream are
        // undone before this one goes on.
        if (picture && !in.Failed()) canvas->DrawPicture(picture);
        break;
      }
      case GX_OP_DRAW_POINTS: {
        gxPaint* paint = Paint(in.U32());
        const int mode = in.S32();
        const uint32_t count = in.U32();
        // A run that does not fit yields null, so the pointer test below covers a truncated stream
        // too.
        const gxPoint* points = in.Items<gxPoint>(count);
        if (paint && points) canvas->DrawPoints(mode, count, points, *paint);
        break;
      }
      case GX_OP_DRAW_TEXT_AT_POINTS: {
        gxPaint* paint = Paint(in.U32());
        uint32_t length = 0;
        const uint8_t* text = in.Text(&length);
        const uint32_t count = in.U32();
        const gxPoint* points = in.Items<gxPoint>(count);
        if (paint && text && points) canvas->DrawTextAtPoints(text, length, points, *paint);
        break;
      }
      case GX_OP_DRAW_TEXT_AT_XS: {
        gxPaint* paint = Paint(in.U32());
        uint32_t length = 0;
        const uint8_t* text = in.Text(&length);
        const uint32_t count = in.U32();
        const gxFixed top = in.S32(), bottom = in.S32(), y = in.S32();
        const gxFixed* xs = in.Items<gxFixed>(count);
        if (!paint || !text || !xs) break;
        const gxRect& clip = bounds();
        // Quick reject by height alone, with touching edges counted as outside: for a clip from 0
        // to 100.0, text whose top is 100.0 is dropped and text from 99.0 to 110.0 is drawn.
        if (top >= clip.bottom || bottom <= clip.top) break;
        canvas->DrawTextAtXs(text, length, xs, y, *paint);
        break;
      }
      case GX_OP_DRAW_RECT:
      case GX_OP_DRAW_RECT_TESTED: {
        gxPaint* paint = Paint(in.U32());
        const gxRect rect = in.Rect();
        if (!paint || in.Failed()) break;
        // The tested form drops rectangles that are empty or miss the clip; the plain form hands
        // even an empty one to the canvas.
        if (op == GX_OP_DRAW_RECT_TESTED) {
          const gxRect& clip = bounds();
          if (!NonEmpty(clip) || !NonEmpty(rect) || !Overlaps(clip, rect)) break;
        }
        canvas->DrawRect(rect, *paint);
        break;
      }
      case GX_OP_DRAW_SPRITE: {
        gxPaint* paint = Paint(in.U32());
        gxRasterBitmap* bitmap = Bitmap(in.U32());
        const int x = in.S32(), y = in.S32();
        if (bitmap && !in.Failed()) canvas->DrawSprite(*bitmap, x, y, paint);
        break;
      }
      case GX_OP_DRAW_TEXT: {
        gxPaint* paint = Paint(in.U32());
        uint32_t length = 0;
        const uint8_t* text = in.Text(&length);
        const gxFixed x = in.S32(), y = in.S32(), top = in.S32(), bottom = in.S32();
        // The text pointer vouches only for the bytes; the four words after them can still run
        // out, which Failed shows.
        if (!paint || !text || in.Failed()) break;
        const gxRect& clip = bounds();
        if (top >= clip.bottom || bottom <= clip.top) break;
        canvas->DrawText(text, length, x, y, *paint);
        break;
      }
      case GX_OP_DRAW_TEXT_ON_PATH: {
        gxPaint* paint = Paint(in.U32());
        uint32_t length = 0;
        const uint8_t* text = in.Text(&length);
        gxPath* path = Path(in.U32());
        gxMatrix* m = Matrix(in.U32());
        // The matrix is optional and may be passed as null, unlike the text, path and paint.
        if (paint && text && path && !in.Failed()) canvas->DrawTextOnPath(text, length, *path, m, *paint);
        break;
      }
      case GX_OP_DRAW_VERTICES: {
        gxPaint* paint = Paint(in.U32());
        const uint32_t flags = in.U32();
        const int mode = in.S32();
        const uint32_t count = in.U32();
        const gxPoint* vertices = in.Items<gxPoint>(count);
        // Optional runs follow the vertices in a fixed order: textures, colours, then the index
        // count and indices. Flags 5 with 3 vertices and 3 indices means 24 bytes of vertices, 24
        // of textures, a count word and 8 bytes of padded indices.
        const gxPoint* textures = (flags & GX_VERTICES_TEXTURES) ? in.Items<gxPoint>(count) : nullptr;
        const uint32_t* colors = (flags & GX_VERTICES_COLORS) ? in.Items<uint32_t>(count) : nullptr;
        uint32_t indexCount = 0;
        const uint16_t* indices = nullptr;
        if (flags & GX_VERTICES_INDICES) {
          indexCount = in.U32();
          indices = in.Items<uint16_t>(indexCount);
        }
        // The canvas takes signed counts, so larger ones are refused before the casts.
        if (!paint || in.Failed() || count > 0x7fffffff || indexCount > 0x7fffffff) break;
        canvas->DrawVertices(mode, int32_t(count), vertices, textures, colors, nullptr, indices,
                             int32_t(indexCount), *paint);
        break;
      }
      case GX_OP_RESTORE:
        canvas->Restore();
        stale = true;
        break;
      case GX_OP_ROTATE: {
        const gxFixed degrees = in.S32();
        if (!in.Failed()) canvas->Rotate(degrees);
        stale = true;
        break;
      }
      case GX_OP_SAVE: {
        const uint32_t flags = in.U32();
        if (!in.Failed()) canvas->Save(flags);
        break;
      }
      case GX_OP_SAVE_LAYER: {
        const bool hasBounds = in.U32() != 0;
        gxRect rect = {0, 0, 0, 0};
        if (hasBounds) rect = in.Rect();
        gxPaint* paint = Paint(in.U32());
        const uint32_t flags = in.U32();
        if (!in.Failed()) canvas->SaveLayer(hasBounds ? &rect : nullptr, paint, flags);
        break;
      }
      case GX_OP_SCALE:
      case GX_OP_SKEW:
      case GX_OP_TRANSLATE: {
        const gxFixed a = in.S32(), b = in.S32();
        // A short read gives 0, and scaling by 0 would collapse the canvas's matrix, so nothing is
        // applied then.
        if (!in.Failed()) {
          if (op == GX_OP_SCALE)
            canvas->Scale(a, b);
          else if (op == GX_OP_SKEW)
            canvas->Skew(a, b);
          else
            canvas->Translate(a, b);
        }
        stale = true;
        break;
      }
      default:
        break;  // numbers outside 1-26: only the number is consumed
    }
  }
  // Nothing inside the loop returns, so this line is reached and the next draw can run.
  m_playing = false;
}

// ------------------------------------------------------------ picture

gxPicture::gxPicture(gxPictureRecording* recording) { gx_RefAssign(m_recording, recording); }

// At most one of the two is set: the recording until EnsurePlayback succeeds, the player
// afterwards.
gxPicture::~gxPicture() {
  delete m_player;
  gx_SafeUnref(m_recording);
}

void gxPicture::EnsurePlayback() {
  if (m_player || !m_recording) return;
  m_player = new (std::nothrow) gxPicturePlayer(*m_recording);
  // The recording is kept when the player cannot be allocated, so the next draw tries again.
  if (!m_player) return;
  gxPictureRecording* recording = m_recording;
  // Cleared before the Unref, so the picture never points at a recording that this call may
  // destroy.
  m_recording = nullptr;
  recording->Unref();
}

void gxCanvas::DrawPicture(gxPicture* picture) {
  if (!picture) return;
  const int saved = Save(GX_SAVE_MATRIX_CLIP);
  picture->EnsurePlayback();
  if (gxPicturePlayer* player = picture->Player()) player->Draw(this);
  // Undoes saves the stream left open. If Save returned 3 and playback ended at a count of 6,
  // Restore runs until it is 3 again; the target is never below 1.
  const int floor = saved > 1 ? saved : 1;
  while (SaveCount() > floor) {
    const int before = SaveCount();
    Restore();
    // A Restore that does not lower the count would keep the loop going forever, so it ends the
    // unwinding.
    if (SaveCount() >= before) break;
  }
}
