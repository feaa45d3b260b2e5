// Picture playback in a started engine. The tests carry a small recorder
// that writes the op stream and the flattened object tables of a
// recording; a scene played back from it must equal the same calls made
// directly on a canvas, pixel for pixel. Also the stream's details: skip
// offsets of failed clips, the bounds tests of ops 13, 15 and 17, padded
// texts, the vertex op's optional parts, unknown op numbers, nested
// pictures and the recording let go after the first playback.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/draw/gxCanvas.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/draw/gxPicture.h"
#include "graphics/raster/pixels/gxRefIndexSet.h"
#include "graphics/raster/geometry/gxVertices.h"
#include "tests/graphics/raster/test_draw_support.h"

using namespace drawtest;

namespace {

// Adds nothing to DrawTest beyond the suite name that the tests below are grouped under.
class Picture : public DrawTest {};

// ------------------------------------------------------------ recorder

class TestRecording : public gxPictureRecording {
 public:
  // The flattened objects of one kind. Three layers point at each other: pointers into entries,
  // entries into the byte vectors of data. Ops name an object by its 1-based index, which leaves 0
  // free to mean that no object was given.
  struct Table {
    std::vector<std::vector<uint8_t>> data;
    std::vector<gxPictureEntry> entries;
    std::vector<gxPictureEntry*> pointers;
    // Keeps the written bytes; their 1-based index.
    uint32_t Add(const gxFlattenWriter& w) {
      std::vector<uint8_t> bytes(w.TotalBytes());
      w.CopyTo(bytes.data());
      data.push_back(std::move(bytes));
      // The size after the push is the index of the new object: the first one gets 1. Equal
      // objects are not merged, so adding one paint twice makes two entries.
      return uint32_t(data.size());
    }
    // Lends the table to the list without copying, so the table has to outlive the list's use.
    // Call it after the last Add: an object added later would be missing from entries and from the
    // count.
    void Bind(gxPictureList* list) {
      entries.clear();
      pointers.clear();
      entries.reserve(data.size());
      for (size_t i = 0; i < data.size(); ++i)
        entries.push_back(gxPictureEntry{int32_t(i + 1), 0, data[i].data(), uint32_t(data[i].size())});
      // The addresses are taken once all entries are in place; taken while the vector still grew,
      // they could dangle.
      for (auto& e : entries) pointers.push_back(&e);
      list->entries = pointers.data();
      list->count = int32_t(pointers.size());
    }
  };

  // The two sets are stored twice, in the base's fields for playback and here with their concrete
  // type for the writers. Both names mean the same object, and the destructor gives up one count
  // for each set.
  TestRecording() : storageSet(new gxRefObjectIndexSet), typefaceSet(new gxRefObjectIndexSet) {
    storages = storageSet;
    typefaces = typefaceSet;
  }
  // Gives back the count that DrawPicture took on each nested picture, then marks the end of this
  // recording in the static counter.
  ~TestRecording() override {
    for (gxPicture* p : nested) p->Unref();
    storageSet->Unref();
    typefaceSet->Unref();
    ++destroyed;
  }
  // Hands the finished stream and tables to the base fields. These are snapshots of sizes and
  // addresses, so no op, object or nested picture may be added afterwards: a growing vector could
  // move its storage and the byte count would be too small.
  void Seal() {
    opBytes = ops.TotalBytes();
    opBlocks = ops.FirstBlock();
    bitmapTable.Bind(&bitmaps);
    matrixTable.Bind(&matrices);
    paintTable.Bind(&paints);
    pathTable.Bind(&paths);
    regionTable.Bind(&regions);
    pictures = nested.data();
    pictureCount = int32_t(nested.size());
  }

  // Runs on across all tests and is not reset, so a test compares it with a value it read at its
  // start.
  static int destroyed;
  // Restore writes through word addresses that Reserve gave out earlier, so a block already
  // written must stay where it is while the stream grows.
  gxFlattenWriter ops{64};  // small blocks: the stream spans several
  Table bitmapTable, matrixTable, paintTable, pathTable, regionTable;
  std::vector<gxPicture*> nested;
  gxRefObjectIndexSet* storageSet;
  gxRefObjectIndexSet* typefaceSet;
};
int TestRecording::destroyed = 0;

// Records canvas calls into a TestRecording.
class Recorder {
 public:
  Recorder() : m_rec(new TestRecording) {}
  // Releases a recording that was never finished; after Finish the pointer is null and nothing is
  // left to release.
  ~Recorder() { gx_SafeUnref(m_rec); }

  // The finished picture (count 1); the recorder is done.
  gxPicture* Finish() {
    // Sealing comes first so that the picture never sees a recording with unset tables.
    m_rec->Seal();
    gxPicture* p = new gxPicture(m_rec);
    // Drops the recorder's own count. The picture is then the one that keeps the recording alive,
    // which the destroyed counter relies on.
    m_rec->Unref();
    m_rec = nullptr;
    return p;
  }

  // ---- the canvas calls
  void Save(uint32_t flags) {
    Op(GX_OP_SAVE, {flags});
    // Opens an empty list for the skip words of the clips made at this level.
    m_levels.emplace_back();
  }
  // The bounds flag tells the reader whether four coordinates follow; a null paint becomes index
  // 0. It opens a level just as Save does, so clips inside it are patched by its Restore.
  void SaveLayer(const gxRect* bounds, const gxPaint* paint, uint32_t flags) {
    W(GX_OP_SAVE_LAYER);
    W(bounds ? 1 : 0);
    if (bounds) Rect(*bounds);
    W(paint ? AddPaint(*paint) : 0);
    W(flags);
    m_levels.emplace_back();
  }
  // Clips skip to the restore that ends their level when they fail.
  void Restore() {
    // Taken before the restore op is written, so a failed clip lands on the restore itself and the
    // level is still popped. Past it, the save would stay open.
    const uint32_t at = m_rec->ops.TotalBytes();
    // A restore without an open save has nothing to patch and just writes its op.
    if (!m_levels.empty()) {
      for (void* word : m_levels.back()) gx_StoreLE32(word, at);
      m_levels.pop_back();
    }
    W(GX_OP_RESTORE);
  }
  void Translate(gxFixed dx, gxFixed dy) { Op(GX_OP_TRANSLATE, {uint32_t(dx), uint32_t(dy)}); }
  void Scale(gxFixed sx, gxFixed sy) { Op(GX_OP_SCALE, {uint32_t(sx), uint32_t(sy)}); }
  void Skew(gxFixed kx, gxFixed ky) { Op(GX_OP_SKEW, {uint32_t(kx), uint32_t(ky)}); }
  void Rotate(gxFixed degrees) { Op(GX_OP_ROTATE, {uint32_t(degrees)}); }
  void Concat(const gxMatrix& m) { Op(GX_OP_CONCAT, {AddMatrix(m)}); }
  // Seven words: op number, four edges, the region operation and the offset to go to when the clip
  // comes out empty.
  void ClipRect(const gxRect& r, int op) {
    W(GX_OP_CLIP_RECT);
    Rect(r);
    W(uint32_t(op));
    Skip();
  }
  void ClipPath(const gxPath& path, int op) {
    Op(GX_OP_CLIP_PATH, {AddPath(path), uint32_t(op)});
    Skip();
  }
  void ClipRegion(const gxRasterRegion& region, int op) {
    Op(GX_OP_CLIP_REGION, {AddRegion(region), uint32_t(op)});
    Skip();
  }
  void DrawPaint(gxPaint& p) { Op(GX_OP_DRAW_PAINT, {AddPaint(p)}); }
  void DrawRect(const gxRect& r, gxPaint& p) {
    Op(GX_OP_DRAW_RECT, {AddPaint(p)});
    Rect(r);
  }
  // Same operands as DrawRect, but under the op number whose playback first tests the rectangle
  // against the clip and drops it when nothing can show.
  void DrawRectTested(const gxRect& r, gxPaint& p) {
    Op(GX_OP_DRAW_RECT_TESTED, {AddPaint(p)});
    Rect(r);
  }
  void DrawPath(const gxPath& path, gxPaint& p) { Op(GX_OP_DRAW_PATH, {AddPaint(p), AddPath(path)}); }
  void DrawPoints(int mode, size_t n, const gxPoint* pts, gxPaint& p) {
    Op(GX_OP_DRAW_POINTS, {AddPaint(p), uint32_t(mode), uint32_t(n)});
    Points(pts, n);
  }
  void DrawBitmap(const gxRasterBitmap& b, gxFixed x, gxFixed y, gxPaint* p) {
    Op(GX_OP_DRAW_BITMAP, {p ? AddPaint(*p) : 0, AddBitmap(b), uint32_t(x), uint32_t(y)});
  }
  void DrawBitmapMatrix(const gxRasterBitmap& b, const gxMatrix& m, gxPaint* p) {
    Op(GX_OP_DRAW_BITMAP_MATRIX, {p ? AddPaint(*p) : 0, AddBitmap(b), AddMatrix(m)});
  }
  void DrawBitmapRect(const gxRasterBitmap& b, const gxIRect* src, const gxRect& dst, gxPaint* p) {
    Op(GX_OP_DRAW_BITMAP_RECT, {p ? AddPaint(*p) : 0, AddBitmap(b), src ? 1u : 0u});
    // Op is used here as a plain word writer: its first argument is the left edge, not an op
    // number. The four source edges exist in the stream only when the flag before them is 1.
    if (src) Op(uint32_t(src->left), {uint32_t(src->top), uint32_t(src->right), uint32_t(src->bottom)});
    Rect(dst);
  }
  void DrawSprite(const gxRasterBitmap& b, int x, int y, gxPaint* p) {
    Op(GX_OP_DRAW_SPRITE, {p ? AddPaint(*p) : 0, AddBitmap(b), uint32_t(x), uint32_t(y)});
  }
  // The flags word announces the optional parts, which follow the positions in a fixed order:
  // texture points, colours, index count with indices. A part that is absent takes no space, so
  // flags and data must agree or the reader loses its place.
  void DrawVertices(int mode, int32_t n, const gxPoint* v, const gxPoint* t, const uint32_t* c, const uint16_t* idx,
                    int32_t ni, gxPaint& p) {
    const uint32_t flags = (t ? uint32_t(GX_VERTICES_TEXTURES) : 0u) | (c ? uint32_t(GX_VERTICES_COLORS) : 0u) |
                           (idx ? uint32_t(GX_VERTICES_INDICES) : 0u);
    Op(GX_OP_DRAW_VERTICES, {AddPaint(p), flags, uint32_t(mode), uint32_t(n)});
    Points(v, size_t(n));
    if (t) Points(t, size_t(n));
    if (c)
      for (int32_t i = 0; i < n; ++i) W(c[i]);
    if (idx) {
      W(uint32_t(ni));
      // Indices are 16 bits wide and the run is padded to whole words: 3 indices are 6 bytes and
      // take 8.
      m_rec->ops.WritePadded(idx, uint32_t(ni) * 2);
    }
  }
  // Top and bottom are the vertical extent used for the bounds test at playback. They must enclose
  // the glyphs, or a text that is partly visible could be dropped.
  void DrawText(const char* text, gxFixed x, gxFixed y, gxFixed top, gxFixed bottom, gxPaint& p) {
    Op(GX_OP_DRAW_TEXT, {AddPaint(p)});
    Text(text);
    Op(uint32_t(x), {uint32_t(y), uint32_t(top), uint32_t(bottom)});
  }
  void DrawTextAtXs(const char* text, const gxFixed* xs, gxFixed y, gxFixed top, gxFixed bottom, gxPaint& p) {
    Op(GX_OP_DRAW_TEXT_AT_XS, {AddPaint(p)});
    Text(text);
    const uint32_t n = uint32_t(std::strlen(text));
    // Here the count and the extent come before y, unlike DrawText, and the positions follow last.
    // One position is written per byte of text, so the text has to use single-byte characters.
    Op(n, {uint32_t(top), uint32_t(bottom), uint32_t(y)});
    for (uint32_t i = 0; i < n; ++i) W(uint32_t(xs[i]));
  }
  void DrawTextAtPoints(const char* text, const gxPoint* pts, gxPaint& p) {
    Op(GX_OP_DRAW_TEXT_AT_POINTS, {AddPaint(p)});
    Text(text);
    const uint32_t n = uint32_t(std::strlen(text));
    W(n);
    Points(pts, n);
  }
  void DrawTextOnPath(const char* text, const gxPath& path, const gxMatrix* m, gxPaint& p) {
    Op(GX_OP_DRAW_TEXT_ON_PATH, {AddPaint(p)});
    Text(text);
    // A null matrix is written as index 0.
    Op(AddPath(path), {m ? AddMatrix(*m) : 0});
  }
  void DrawPicture(gxPicture* picture) {
    // The recording needs its own count, since the caller may release the picture before the
    // recording goes; the destructor gives it back.
    picture->Ref();
    m_rec->nested.push_back(picture);
    // The size after the push is the 1-based index. Drawing the same picture twice adds two
    // entries and two counts.
    Op(GX_OP_DRAW_PICTURE, {uint32_t(m_rec->nested.size())});
  }

  // ---- raw words, for hand-made streams
  void W(uint32_t word) { m_rec->ops.Write32(word); }
  // Bytes written so far, which is also the offset of the next word; skip targets are expressed in
  // it.
  uint32_t Offset() const { return m_rec->ops.TotalBytes(); }
  // Flattens a paint into its own table entry. The order of the words is the format the player
  // reads back, so a field moved or added here shifts all that follow it.
  uint32_t AddPaint(const gxPaint& p) {
    gxFlattenWriter w;
    // Must precede the stored objects: a shader may hold a bitmap, whose pixel storage is then
    // noted in the recording's set.
    Recorders(w);
    w.Write32(uint32_t(m_rec->typefaceSet->Find(p.typeface)));
    w.Write32(uint32_t(p.textSize));
    w.Write32(uint32_t(p.textScaleX));
    w.Write32(uint32_t(p.textSkewX));
    w.WriteStoredObject(p.pathEffect);
    w.WriteStoredObject(p.shader);
    w.WriteStoredObject(p.transferMode);
    w.WriteStoredObject(p.maskFilter);
    w.WriteStoredObject(p.colorFilter);
    w.WriteStoredObject(p.rasterizer);
    w.WriteStoredObject(p.drawRepeater);
    w.Write32(p.color);
    w.Write32(uint32_t(p.strokeWidth));
    w.Write32(uint32_t(p.miterLimit));
    w.Write32(p.Flags());
    for (int v : {p.TextAlign(), p.StrokeCap(), p.StrokeJoin(), p.Style(), p.TextEncoding()}) w.Write32(uint32_t(v));
    EXPECT_FALSE(w.Failed());
    return m_rec->paintTable.Add(w);
  }

 private:
  void Recorders(gxFlattenWriter& w) {
    w.SetPixelStorageRecorder(m_rec->storageSet);
    w.SetTypefaceRecorder(m_rec->typefaceSet);
  }
  void Op(uint32_t op, std::initializer_list<uint32_t> words) {
    W(op);
    for (uint32_t v : words) W(v);
  }
  // Four words in the order left, top, right, bottom; the first goes through the op argument of
  // Op.
  void Rect(const gxRect& r) { Op(uint32_t(r.left), {uint32_t(r.top), uint32_t(r.right), uint32_t(r.bottom)}); }
  void Points(const gxPoint* p, size_t n) {
    for (size_t i = 0; i < n; ++i) Op(uint32_t(p[i].x), {uint32_t(p[i].y)});
  }
  void Text(const char* text) { m_rec->ops.WriteByteRun(text, uint32_t(std::strlen(text))); }
  // Reserves the skip word of a clip and notes its address for the Restore of the current level.
  void Skip() {
    void* word = m_rec->ops.Reserve(4);
    // TotalBytes is read after the reservation, so the default points just past the word itself
    // and skips nothing. For a ClipRect at offset 0 the word lies at 24 and holds 28. That value
    // stays when no level is open or the level is never restored.
    gx_StoreLE32(word, m_rec->ops.TotalBytes());  // patched by the level's restore
    if (!m_levels.empty()) m_levels.back().push_back(word);
  }
  uint32_t AddMatrix(const gxMatrix& m) {
    gxFlattenWriter w;
    m.Flatten(&w);
    return m_rec->matrixTable.Add(w);
  }
  uint32_t AddPath(const gxPath& path) {
    gxFlattenWriter w;
    path.Flatten(w);
    return m_rec->pathTable.Add(w);
  }
  uint32_t AddBitmap(const gxRasterBitmap& b) {
    gxFlattenWriter w;
    Recorders(w);
    EXPECT_TRUE(b.Flatten(w));
    return m_rec->bitmapTable.Add(w);
  }
  // The first word selects the form: -1 is an empty region with nothing after it, 0 a rectangle
  // followed by its bounds, and a positive number the count of runs that follow the bounds.
  uint32_t AddRegion(const gxRasterRegion& region) {
    gxFlattenWriter w;
    int32_t buffer[6], n = 0;
    const int32_t* runs = region.GetRuns(buffer, &n);
    if (region.IsEmpty()) {
      w.Write32(uint32_t(-1));
    } else {
      w.Write32(region.IsRect() ? 0 : uint32_t(n));
      const gxIRect& b = region.Bounds();
      w.Write32(uint32_t(b.left));
      w.Write32(uint32_t(b.top));
      w.Write32(uint32_t(b.right));
      w.Write32(uint32_t(b.bottom));
      if (!region.IsRect())
        for (int32_t i = 0; i < n; ++i) w.Write32(uint32_t(runs[i]));
    }
    return m_rec->regionTable.Add(w);
  }

  TestRecording* m_rec;
  // One list per open save, innermost last, of the skip words still waiting for the offset of
  // their restore.
  std::vector<std::vector<void*>> m_levels;
};

// The same calls straight onto a canvas.
class Direct {
 public:
  explicit Direct(gxCanvas* c) : canvas(c) {}
  void Save(uint32_t flags) { canvas->Save(flags); }
  void SaveLayer(const gxRect* b, const gxPaint* p, uint32_t f) { canvas->SaveLayer(b, p, f); }
  void Restore() { canvas->Restore(); }
  void Translate(gxFixed dx, gxFixed dy) { canvas->Translate(dx, dy); }
  void Scale(gxFixed sx, gxFixed sy) { canvas->Scale(sx, sy); }
  void Skew(gxFixed kx, gxFixed ky) { canvas->Skew(kx, ky); }
  void Rotate(gxFixed d) { canvas->Rotate(d); }
  void Concat(const gxMatrix& m) { canvas->Concat(m); }
  void ClipRect(const gxRect& r, int op) { canvas->ClipRect(r, op); }
  void ClipPath(const gxPath& p, int op) { canvas->ClipPath(p, op); }
  void ClipRegion(const gxRasterRegion& r, int op) { canvas->ClipRegion(r, op); }
  void DrawPaint(gxPaint& p) { canvas->DrawPaint(p); }
  void DrawRect(const gxRect& r, gxPaint& p) { canvas->DrawRect(r, p); }
  // The bounds test drops only what could not be seen, so an untested rectangle must give the same
  // pixels.
  void DrawRectTested(const gxRect& r, gxPaint& p) { canvas->DrawRect(r, p); }
  void DrawPath(const gxPath& path, gxPaint& p) { canvas->DrawPath(path, p); }
  void DrawPoints(int mode, size_t n, const gxPoint* pts, gxPaint& p) { canvas->DrawPoints(mode, n, pts, p); }
  void DrawBitmap(const gxRasterBitmap& b, gxFixed x, gxFixed y, gxPaint* p) { canvas->DrawBitmap(b, x, y, p); }
  void DrawBitmapMatrix(const gxRasterBitmap& b, const gxMatrix& m, gxPaint* p) { canvas->DrawBitmapMatrix(b, m, p); }
  void DrawBitmapRect(const gxRasterBitmap& b, const gxIRect* s, const gxRect& d, gxPaint* p) {
    canvas->DrawBitmapRect(b, s, d, p);
  }
  void DrawSprite(const gxRasterBitmap& b, int x, int y, gxPaint* p) { canvas->DrawSprite(b, x, y, p); }
  void DrawVertices(int mode, int32_t n, const gxPoint* v, const gxPoint* t, const uint32_t* c, const uint16_t* idx,
                    int32_t ni, gxPaint& p) {
    // The null argument is an input of the canvas call for which the recorded op has no slot.
    canvas->DrawVertices(mode, n, v, t, c, nullptr, idx, ni, p);
  }
  // The extent is ignored here; it exists for the recorded op, while the shared scene passes it to
  // both.
  void DrawText(const char* text, gxFixed x, gxFixed y, gxFixed, gxFixed, gxPaint& p) {
    canvas->DrawText(text, std::strlen(text), x, y, p);
  }
  void DrawTextAtXs(const char* text, const gxFixed* xs, gxFixed y, gxFixed, gxFixed, gxPaint& p) {
    canvas->DrawTextAtXs(text, std::strlen(text), xs, y, p);
  }
  void DrawTextAtPoints(const char* text, const gxPoint* pts, gxPaint& p) {
    canvas->DrawTextAtPoints(text, std::strlen(text), pts, p);
  }
  void DrawTextOnPath(const char* text, const gxPath& path, const gxMatrix* m, gxPaint& p) {
    canvas->DrawTextOnPath(text, std::strlen(text), path, m, p);
  }
  void DrawPicture(gxPicture* picture) { canvas->DrawPicture(picture); }
  gxCanvas* canvas;
};

// Counts the passes the canvas runs, by filter type.
class CountingHook : public gxDrawHook {
 public:
  bool Filter(gxCanvas*, gxPaint&, int type) override {
    // The mask keeps any type inside the eight counters. The count rises when the canvas asks the
    // filter, so it shows that an op got that far even if the clip leaves no pixel.
    ++counts[type & 7];
    return true;
  }
  // Filter leaves the paint unchanged, so there is nothing to undo.
  void Restore(gxCanvas*, gxPaint&, int) override {}
  int counts[8] = {};
};

gxPaint Colour(uint32_t argb, bool anti = false) {
  gxPaint p;
  p.color = argb;
  p.SetAntiAlias(anti);
  return p;
}

// Shared objects of the scenes.
struct Objects {
  Objects() {
    // A bitmap over a pixel storage (the storage set) and one by value.
    stored.SetConfig(GX_CONFIG_ARGB8888, 8, 8, 32);
    EXPECT_TRUE(stored.AllocPixels());
    // Red follows x and green follows y, which makes a shifted or mirrored sample visible. The
    // largest value is 7 * 30 = 210, so no channel spills into the next.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        static_cast<uint32_t*>(stored.Pixels())[y * 8 + x] = 0xff000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30) << 8 | 0x55;
    // Filled to its full 30 pixels before its address is given to the bitmap, and kept as a member
    // beside it; resizing it later could leave the bitmap with a stale address.
    plainPixels.assign(6 * 5, 0);
    for (size_t i = 0; i < plainPixels.size(); ++i) plainPixels[i] = 0x80000000u | uint32_t(i * 8) << 8 | 0x40;
    plain.SetConfig(GX_CONFIG_ARGB8888, 6, 5, 24);
    plain.SetPixels(plainPixels.data());
    triangle.MoveTo(10 * U, 60 * U);
    triangle.LineTo(40 * U, 70 * U);
    triangle.LineTo(20 * U, 90 * U);
    triangle.Close();
    circle.AddCircle(70 * U, 70 * U, 12 * U);
    twoRects.SetRectLTRB(0, 0, 50, 50);
    gxRasterRegion other;
    other.SetRectLTRB(30, 30, 90, 90);
    // The squares overlap from 30 to 50, so the union is no rectangle and AddRegion has to write
    // runs as well as the bounds 0, 0, 90, 90.
    gxRasterRegion::Combine(&twoRects, twoRects, other, GX_REGION_UNION);
    rotate.SetRotate(20 * U);
    rotate.PostTranslate(40 * U, 0);
  }
  gxRasterBitmap stored;
  std::vector<uint32_t> plainPixels;
  gxRasterBitmap plain;
  gxPath triangle, circle;
  gxRasterRegion twoRects;
  gxMatrix rotate;
};

template <class S>
void Scene(S& s, Objects& o, gxPicture* nested) {
  gxPaint red = Colour(0xffff0000), green = Colour(0x8000ff00, true), blue = Colour(0xff0000ff);
  gxPaint stroke = Colour(0xff202020, true);
  stroke.SetStyle(GX_STYLE_STROKE);
  stroke.strokeWidth = 3 * U;
  gxPaint shaded;
  gxBitmapShader* shader = new gxBitmapShader(o.stored, GX_TILE_REPEAT, GX_TILE_MIRROR);
  shaded.SetShader(shader);
  // Gives up the count from new; the paint keeps the shader alive from here on.
  shader->Unref();

  gxPaint background = Colour(0xfff0f0f0);
  s.DrawPaint(background);
  s.Save(GX_SAVE_MATRIX_CLIP);
  s.ClipRegion(o.twoRects, GX_REGION_INTERSECT);
  s.DrawRect(R(2, 2, 98, 98), shaded);
  s.Restore();
  s.Save(GX_SAVE_MATRIX_CLIP);
  s.Translate(5 * U, 3 * U);
  s.Scale(U + U / 4, U);
  s.DrawPath(o.triangle, green);
  s.DrawPath(o.circle, stroke);
  s.Restore();
  s.Save(GX_SAVE_MATRIX_CLIP);
  // Difference keeps all but the circle, so this clip goes through a path without coming out
  // empty.
  s.ClipPath(o.circle, GX_REGION_DIFFERENCE);
  s.Rotate(10 * U);
  s.Skew(U / 8, 0);
  const gxPoint pts[4] = {{10 * U, 10 * U}, {40 * U, 12 * U}, {60 * U, 30 * U}, {20 * U, 50 * U}};
  s.DrawPoints(GX_POINTS_POLYGON, 4, pts, stroke);
  // The bounds test runs under a rotation and a skew here, so it has to take the matrix into
  // account before it drops anything.
  s.DrawRectTested(R(60, 5, 90, 20), blue);
  s.Restore();
  s.DrawBitmap(o.stored, 70 * U, 4 * U, nullptr);
  s.DrawBitmapMatrix(o.plain, o.rotate, &blue);
  const gxIRect part = {1, 1, 5, 6};
  s.DrawBitmapRect(o.stored, &part, R(4, 70, 30, 96), nullptr);
  s.DrawBitmapRect(o.plain, nullptr, R(34, 80, 50, 96), &green);
  s.DrawSprite(o.plain, 90, 90, nullptr);
  s.Save(GX_SAVE_MATRIX_CLIP);
  s.Concat(o.rotate);
  const gxPoint v[5] = {{2 * U, 40 * U}, {20 * U, 42 * U}, {4 * U, 60 * U}, {25 * U, 58 * U}, {12 * U, 75 * U}};
  // The last point reaches 12 on a bitmap of 8 rows, so the shader's tiling takes part in the
  // result.
  const gxPoint t[5] = {{0, 0}, {8 * U, 0}, {0, 8 * U}, {8 * U, 8 * U}, {4 * U, 12 * U}};
  const uint32_t c[5] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff, 0xff000000};
  static const uint16_t idx[6] = {0, 1, 2, 2, 3, 4};
  // Five points in a strip make three triangles; the next call makes two from six indices.
  s.DrawVertices(GX_VERTEX_STRIP, 5, v, t, c, nullptr, 0, shaded);
  s.DrawVertices(GX_VERTEX_TRIANGLES, 5, v, nullptr, nullptr, idx, 6, red);
  s.Restore();
  const gxRect layer = R(50, 50, 95, 95);
  gxPaint half = Colour(0x80000000);
  s.SaveLayer(&layer, &half, GX_SAVE_MATRIX_CLIP | GX_SAVE_HAS_ALPHA_LAYER);
  // Starts outside the layer's top left corner at 50, 50, so the bounds of the layer matter as
  // well as its half alpha.
  s.DrawRect(R(40, 40, 80, 80), blue);
  s.Restore();
  gxPaint text = Colour(0xff000000, true);
  text.textSize = 14 * U;
  const gxFixed xs[5] = {10 * U, 18 * U, 26 * U, 34 * U, 42 * U};
  // The extent 16 to 34 encloses the baseline at 30.
  s.DrawText("Hello", 8 * U, 30 * U, 16 * U, 34 * U, text);
  s.DrawTextAtXs("World", xs, 50 * U, 36 * U, 54 * U, text);
  const gxPoint at[3] = {{60 * U, 40 * U}, {70 * U, 45 * U}, {80 * U, 50 * U}};
  s.DrawTextAtPoints("abc", at, text);
  s.DrawTextOnPath("path", o.circle, nullptr, text);
  if (nested) {
    s.Save(GX_SAVE_MATRIX_CLIP);
    s.Translate(50 * U, 50 * U);
    s.DrawPicture(nested);
    s.Restore();
  }
}

// A small picture to nest: a clip that stays open (its restore is left to
// the caller's) and two rectangles.
template <class S>
void Inner(S& s) {
  gxPaint p = Colour(0xff00a0a0);
  // With no Restore to match, the clip's skip word keeps its default and whoever plays the picture
  // must bring the save count back.
  s.Save(GX_SAVE_MATRIX_CLIP);
  s.ClipRect(R(0, 0, 30, 30), GX_REGION_INTERSECT);
  s.DrawRect(R(-5, -5, 20, 20), p);
  s.Translate(10 * U, 10 * U);
  gxPaint q = Colour(0x80a000a0);
  // Reaches from 10 to 40 after the translation and is cut at 30 by the clip still in force.
  s.DrawRect(R(0, 0, 30, 30), q);
}

TEST_F(Picture, PlaybackEqualsDrawingDirectly) {
  Objects o;
  Surface direct(GX_CONFIG_ARGB8888, 100, 100, 0), played(GX_CONFIG_ARGB8888, 100, 100, 0);

  Recorder innerRec;
  Inner(innerRec);
  gxPicture* inner = innerRec.Finish();
  {
    gxCanvas* canvas = new gxCanvas(direct.bitmap);
    Direct d(canvas);
    Scene(d, o, nullptr);
    // The nested picture's calls, as the player makes them.
    canvas->Save(GX_SAVE_MATRIX_CLIP);
    canvas->Translate(50 * U, 50 * U);
    const int saved = canvas->Save(GX_SAVE_MATRIX_CLIP);
    Inner(d);
    while (canvas->SaveCount() > saved) canvas->Restore();
    canvas->Restore();
    EXPECT_EQ(canvas->SaveCount(), 1);
    canvas->Unref();
  }
  Recorder rec;
  Scene(rec, o, inner);
  gxPicture* picture = rec.Finish();
  {
    gxCanvas* canvas = new gxCanvas(played.bitmap);
    canvas->DrawPicture(picture);
    EXPECT_EQ(canvas->SaveCount(), 1);
    canvas->Unref();
  }
  // Guards the comparison below: two surfaces on which nearly nothing was drawn would also be
  // equal.
  EXPECT_GT(direct.CountNot(0xfff0f0f0), 3000u);
  size_t differ = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) differ += direct.At(x, y) != played.At(x, y);
  EXPECT_EQ(differ, 0u);
  ASSERT_NE(picture->Player(), nullptr);
  // The first playback turns the recording into a player and then lets it go.
  EXPECT_EQ(picture->Recording(), nullptr);
  // The scene adds 16 paint entries, as repeated paints are not merged, so 10 is a loose lower
  // limit.
  EXPECT_GE(picture->Player()->PaintCount(), 10);
  EXPECT_EQ(picture->Player()->PictureCount(), 1);
  picture->Unref();
  inner->Unref();
}

TEST_F(Picture, TheRecordingGoesAfterTheFirstPlaybackAndPlaysAgain) {
  const int before = TestRecording::destroyed;
  Recorder rec;
  gxPaint p = Colour(0xff112233);
  rec.DrawRect(R(2, 2, 6, 6), p);
  gxPicture* picture = rec.Finish();
  EXPECT_EQ(TestRecording::destroyed, before);
  for (int round = 0; round < 2; ++round) {
    Surface s(GX_CONFIG_ARGB8888, 8, 8, 0);
    gxCanvas* canvas = new gxCanvas(s.bitmap);
    canvas->DrawPicture(picture);
    canvas->Unref();
    // The same value in both rounds: the first playback ends the recording, the second works from
    // the player alone.
    EXPECT_EQ(TestRecording::destroyed, before + 1);
    // The rectangle from 2 to 6 covers 4 * 4 pixels.
    EXPECT_EQ(s.CountNot(0), 16u) << round;
  }
  picture->Unref();
  // A picture with neither recording nor player draws nothing.
  gxPicture* empty = new gxPicture(nullptr);
  // Has to cope with a null recording and leave the player null; drawing such a picture must not
  // unbalance the saves.
  empty->EnsurePlayback();
  EXPECT_EQ(empty->Player(), nullptr);
  Surface s(GX_CONFIG_ARGB8888, 8, 8, 0);
  gxCanvas* canvas = new gxCanvas(s.bitmap);
  canvas->DrawPicture(empty);
  EXPECT_EQ(canvas->SaveCount(), 1);
  canvas->Unref();
  empty->Unref();
}

// Plays a recording on a canvas with a counting hook; the counts and the
// save count afterwards.
struct Played {
  CountingHook* hook = new CountingHook;
  Surface s{GX_CONFIG_ARGB8888, 40, 40, 0};
  // Declared after the surface because its initializer uses the surface's bitmap.
  gxCanvas* canvas = new gxCanvas(s.bitmap);
  Played() { canvas->SetDrawHook(hook); }
  // The fixture keeps its own count on the hook, so the counts stay readable until the end.
  ~Played() {
    canvas->Unref();
    hook->Unref();
  }
  void Play(gxPicture* p) { canvas->DrawPicture(p); }
};

TEST_F(Picture, AnEmptyStreamLeavesTheCanvasAsItWas) {
  Recorder rec;
  gxPicture* picture = rec.Finish();
  Played played;
  // Gives the canvas a state other than the initial one, so a playback that reset the save count
  // or the matrix would show.
  played.canvas->Save(GX_SAVE_MATRIX_CLIP);
  played.canvas->Translate(3 * U, 0);
  played.Play(picture);
  EXPECT_EQ(played.canvas->SaveCount(), 2);
  EXPECT_EQ(played.canvas->TotalMatrix().Get(gxMatrix::kTransX), 3 * U);
  EXPECT_EQ(played.s.CountNot(0), 0u);
  picture->Unref();
}

TEST_F(Picture, AFailedClipSkipsToItsOffsetAndAPathClipNeverSkips) {
  Recorder rec;
  gxPaint p = Colour(0xff0000ff);
  const uint32_t paint = rec.AddPaint(p);
  // Op 3 misses the clip: the rectangle after it is skipped, the paint
  // after the offset is drawn.
  rec.W(GX_OP_CLIP_RECT);
  for (int32_t v : {100 * U, 100 * U, 120 * U, 120 * U}) rec.W(uint32_t(v));
  rec.W(GX_REGION_INTERSECT);
  // The clip op has filled 24 bytes so far. Its skip word takes 4 more and the rectangle op six
  // words, so the target is 24 + 4 + 24 = 52, the start of the paint op.
  const uint32_t target = rec.Offset() + 4 + 4 * 6;  // past this word and the skipped op
  rec.W(target);
  rec.W(GX_OP_DRAW_RECT);
  rec.W(paint);
  for (int32_t v : {0, 0, 10 * U, 10 * U}) rec.W(uint32_t(v));
  // An assertion that stops the test, since a wrong target would make the player read operands as
  // op numbers.
  ASSERT_EQ(rec.Offset(), target);
  rec.W(GX_OP_DRAW_PAINT);
  rec.W(paint);
  // Op 1 with an empty result reads its offset and goes on.
  gxPath far;
  far.AddRect(200 * U, 200 * U, 210 * U, 210 * U);
  rec.ClipPath(far, GX_REGION_INTERSECT);
  rec.W(GX_OP_DRAW_RECT);
  rec.W(paint);
  for (int32_t v : {0, 0, 10 * U, 10 * U}) rec.W(uint32_t(v));
  gxPicture* picture = rec.Finish();
  Played played;
  played.Play(picture);
  // The one count comes from the rectangle after the path clip, asked for although the clip is
  // empty; the skipped one would make it 2.
  EXPECT_EQ(played.hook->counts[GX_FILTER_RECT], 1);
  EXPECT_EQ(played.hook->counts[GX_FILTER_PAINT], 1);
  picture->Unref();
}

TEST_F(Picture, BoundsTestsOfTextAndRectangles) {
  Recorder rec;
  gxPaint p = Colour(0xff000000);
  // No save is open, so the skip word keeps its default, and the clip holds for all ops of this
  // recording.
  rec.ClipRect(R(0, 10, 40, 20), GX_REGION_INTERSECT);  // clip rows 10-20
  const gxFixed xs[2] = {0, 5 * U};
  struct Text {
    gxFixed top, bottom;
    bool drawn;
  } texts[] = {
      {0, 9 * U, false},        // bottom above the clip top
      {0, 10 * U, false},       // bottom at the clip top
      {20 * U, 30 * U, false},  // top at the clip bottom
      {5 * U, 11 * U, true},
      {19 * U, 25 * U, true},
  };
  // The baseline is set to the bottom of the extent; the test depends on top and bottom alone.
  for (const Text& t : texts) rec.DrawText("ab", 0, t.bottom, t.top, t.bottom, p);
  for (const Text& t : texts) rec.DrawTextAtXs("ab", xs, t.bottom, t.top, t.bottom, p);
  struct Box {
    gxRect r;
    bool drawn;
  } boxes[] = {
      {R(0, 0, 10, 9), false},    // above
      {R(0, 20, 10, 30), false},  // below (touching)
      {R(5, 15, 5, 18), false},   // empty
      {R(0, 5, 10, 11), true},
      {R(30, 19, 50, 40), true},
  };
  for (const Box& b : boxes) rec.DrawRectTested(b.r, p);
  gxPicture* picture = rec.Finish();
  Played played;
  played.Play(picture);
  int texts_drawn = 0, boxes_drawn = 0;
  for (const Text& t : texts) texts_drawn += t.drawn;
  for (const Box& b : boxes) boxes_drawn += b.drawn;
  // Two of the five extents overlap the rows and each is used by two text ops, so 4 passes are
  // expected; of the boxes, 2.
  EXPECT_EQ(played.hook->counts[GX_FILTER_TEXT], 2 * texts_drawn);
  EXPECT_EQ(played.hook->counts[GX_FILTER_RECT], boxes_drawn);
  picture->Unref();
}

TEST_F(Picture, TextsArePaddedUnknownOpsPassedAndVertexPartsOptional) {
  Recorder rec;
  gxPaint p = Colour(0xff00ff00);
  const uint32_t paint = rec.AddPaint(p);
  // A text of 5 bytes takes 8 bytes after its length word.
  const uint32_t start = rec.Offset();
  rec.DrawText("hello", 0, 0, 0, 40 * U, p);
  // Op number and paint 8, length word 4, padded text 8, then x, y, top and bottom 16: 36 bytes in
  // all.
  EXPECT_EQ(rec.Offset() - start, 4u * 2 + 4 + 8 + 4 * 4);
  // Unknown numbers: only the number is consumed.
  rec.W(0);
  rec.W(27);
  rec.W(0xffffffff);
  // This paint is reached in step only if each unknown number used up exactly one word.
  rec.W(GX_OP_DRAW_PAINT);
  rec.W(paint);
  // Vertices with flags 0 and 7.
  const gxPoint v[3] = {{0, 0}, {20 * U, 0}, {0, 20 * U}};
  const gxPoint t[3] = {{0, 0}, {4 * U, 0}, {0, 4 * U}};
  const uint32_t c[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};
  static const uint16_t idx[3] = {2, 1, 0};
  const uint32_t v0 = rec.Offset();
  rec.DrawVertices(GX_VERTEX_TRIANGLES, 3, v, nullptr, nullptr, nullptr, 0, p);
  // Five words and three points: 20 + 24 = 44 bytes, with no trace of the absent parts.
  EXPECT_EQ(rec.Offset() - v0, 4u * 5 + 3 * 8);
  const uint32_t v7 = rec.Offset();
  rec.DrawVertices(GX_VERTEX_TRIANGLES, 3, v, t, c, idx, 3, p);
  // To the 44 bytes come texture points 24, colours 12, the index count 4 and the padded indices
  // 8, making 92.
  EXPECT_EQ(rec.Offset() - v7, 4u * 5 + 3 * 8 + 3 * 8 + 3 * 4 + 4 + 8);
  // Shows that both vertex ops consumed exactly their own bytes; with the earlier one it makes the
  // two paint passes expected below.
  rec.W(GX_OP_DRAW_PAINT);
  rec.W(paint);
  gxPicture* picture = rec.Finish();
  Played played;
  played.Play(picture);
  EXPECT_EQ(played.hook->counts[GX_FILTER_TEXT], 1);
  EXPECT_EQ(played.hook->counts[GX_FILTER_PAINT], 2);
  // A vertex op is counted under the path type, once per call.
  EXPECT_EQ(played.hook->counts[GX_FILTER_PATH], 2);
  picture->Unref();

  // The flag-7 vertices equal the same call made directly.
  Recorder only;
  only.DrawVertices(GX_VERTEX_TRIANGLES, 3, v, t, c, idx, 3, p);
  gxPicture* one = only.Finish();
  Surface a(GX_CONFIG_ARGB8888, 24, 24, 0), b(GX_CONFIG_ARGB8888, 24, 24, 0);
  gxCanvas* ca = new gxCanvas(a.bitmap);
  ca->DrawPicture(one);
  ca->Unref();
  gxCanvas* cb = new gxCanvas(b.bitmap);
  cb->DrawVertices(GX_VERTEX_TRIANGLES, 3, v, t, c, nullptr, idx, 3, p);
  cb->Unref();
  // The triangle has legs of 20, an area of 200 pixels, so 150 leaves room for the edges while
  // ruling out two blank surfaces.
  EXPECT_GT(a.CountNot(0), 150u);
  EXPECT_EQ(a.bytes, b.bytes);
  one->Unref();
}

TEST_F(Picture, NestedPicturesPlayInsideTheirParentEachTime) {
  Recorder rec;
  gxPaint p = Colour(0xff0000ff);
  rec.DrawPaint(p);
  gxPicture* picture = rec.Finish();
  Recorder outer;
  outer.DrawPaint(p);
  outer.DrawPicture(picture);
  gxPicture* top = outer.Finish();
  Played played;
  played.Play(top);
  played.Play(top);
  // Each of the two playbacks runs the outer paint and the nested one. The second shows that the
  // nested picture still plays once its recording has been let go.
  EXPECT_EQ(played.hook->counts[GX_FILTER_PAINT], 4);
  EXPECT_EQ(played.canvas->SaveCount(), 1);
  top->Unref();
  picture->Unref();
}

}  // namespace
