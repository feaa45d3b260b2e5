// The rasteriser's 3x3 transform: nine words (six 16.16 entries, three 2.30
// perspective entries) and a lazily computed type byte that selects one of
// the specialised mapping procedures. A plain value; UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"

class gxFlattenWriter;
class gxFlattenReader;

// Type bits.
enum : uint8_t {
  GX_MATRIX_TRANSLATE = 0x01,
  GX_MATRIX_SCALE = 0x02,
  GX_MATRIX_AFFINE = 0x04,
  GX_MATRIX_PERSPECTIVE = 0x08,
  GX_MATRIX_RECT_STAYS_RECT = 0x10,
  GX_MATRIX_STALE = 0x80,
};

class gxMatrix {
 public:
  enum Entry { kScaleX, kSkewX, kTransX, kSkewY, kScaleY, kTransY, kPersp0, kPersp1, kPersp2, kEntries };
  static constexpr int kFlattenedBytes = 40;

  typedef void (*MapPointsProc)(const gxMatrix& m, gxPoint* dst, const gxPoint* src, int n);
  typedef void (*MapXYProc)(const gxMatrix& m, gxFixed x, gxFixed y, gxPoint* out);
  // The 32 procedures: 0-15 map lists of points, 16-31 map one point, each
  // group indexed by type & 15.
  struct MapProcTable {
    MapPointsProc points[16];
    MapXYProc one[16];
  };
  static const MapProcTable MapProcs;

  gxMatrix() { Reset(); }

  gxFixed Get(Entry e) const { return m_[e]; }
  // Writes one entry and marks the type stale.
  void Set(Entry e, int32_t value) {
    m_[e] = value;
    m_type = GX_MATRIX_STALE;
  }
  // Sets all nine entries; the type is recomputed on first use.
  void SetAll(const int32_t entries[kEntries]);
  const int32_t* Entries() const { return m_; }

  // The type byte, recomputed (and stored back) when stale.
  uint8_t GetType() const;
  uint8_t RawType() const { return m_type; }
  uint8_t ComputeType() const;
  bool HasPerspective() const { return (GetType() & GX_MATRIX_PERSPECTIVE) != 0; }
  bool RectStaysRect() const { return (GetType() & GX_MATRIX_RECT_STAYS_RECT) != 0; }

  void Reset();
  void SetTranslate(gxFixed dx, gxFixed dy);
  void SetScale(gxFixed sx, gxFixed sy);
  bool PreTranslate(gxFixed dx, gxFixed dy);
  bool PostTranslate(gxFixed dx, gxFixed dy);
  bool PostScale(gxFixed sx, gxFixed sy);
  bool PostSkewThird();
  bool PostIntDivide(int32_t dx, int32_t dy);
  gxFixed SetRotate(gxFixed degrees);
  void SetRotationSinCos(gxFixed s, gxFixed c, gxFixed px, gxFixed py);
  bool SetRectMapping(const gxRect& src, const gxRect& dst);
  bool SetPointMapping(const gxPoint src[], const gxPoint dst[], int count);

  // out = a * b (b applied first); false, out untouched, on overflow.
  static bool SetProduct(gxMatrix* out, const gxMatrix& a, const gxMatrix& b);
  // The inverse into out (may be this); with a null out only the test.
  bool Invert(gxMatrix* out) const;

  void MapPoints(gxPoint dst[], const gxPoint src[], int n) const {
    MapProcs.points[GetType() & 15](*this, dst, src, n);
  }
  void MapXY(gxFixed x, gxFixed y, gxPoint* out) const { MapProcs.one[GetType() & 15](*this, x, y, out); }
  void MapVectors(gxPoint dst[], const gxPoint src[], int n) const;
  bool MapRect(gxRect* dst, const gxRect& src) const;
  gxFixed MapRadius(gxFixed r) const;
  static void MapXYPerspective(const gxMatrix& m, gxFixed x, gxFixed y, gxPoint* out);
  bool FixedStepX(gxFixed y, gxFixed* dx, gxFixed* dy) const;

  // 40 bytes: the nine words, the type byte and three zero bytes.
  bool Flatten(gxFlattenWriter* writer) const;
  void Unflatten(gxFlattenReader* reader);

  bool operator==(const gxMatrix& o) const;

 private:
  int32_t m_[kEntries];
  mutable uint8_t m_type;
};

// Walks a span under a perspective matrix: exact every 16 pixels, linear in
// between.
class gxPerspectiveIter {
 public:
  gxPerspectiveIter(const gxMatrix& m, gxFixed x, gxFixed y, int count);
  // Fills Points() with up to 16 points; the number produced, 0 at the end.
  int Next();
  const gxPoint* Points() const { return m_points; }

 private:
  const gxMatrix& m_matrix;
  gxFixed m_fx, m_fy;  // the mapped point where the next run starts
  gxFixed m_x, m_y;    // the source position of that point
  int m_count;
  gxPoint m_points[16];
};
