// The rasteriser's geometry container: contours of lines, quadratic and
// cubic Beziers in 16.16 positions, with its builders (rectangles, ovals,
// rounded rectangles, transformed and reversed contours), the iterator that
// closes contours, transformation by a matrix and the flattened form.
// Arrays come from the engine heap; a growth that fails leaves the path as
// it was and drops the append. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"

class gxMatrix;
class gxFlattenWriter;
class gxFlattenReader;

enum gxPathVerb : uint8_t {
  GX_VERB_MOVE = 0,
  GX_VERB_LINE = 1,
  GX_VERB_QUAD = 2,
  GX_VERB_CUBIC = 3,
  GX_VERB_CLOSE = 4,
  GX_VERB_DONE = 5,
};

// Fill type bit: the path covers what lies outside it.
constexpr uint8_t GX_FILL_INVERSE = 2;

// A growable array of the engine heap: pointer, capacity, count.
template <class T>
struct gxArray {
  T* items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;

  // Capacity for `extra` more; false (nothing changed) without memory.
  bool Reserve(int32_t extra);
  // Exactly `n` elements when the capacity is too small, else in place.
  bool Assign(const gxArray& other);
  bool SetCount(int32_t n);
  void Free();
};
typedef gxArray<gxPoint> gxPointArray;
typedef gxArray<uint8_t> gxByteArray;

class gxPath {
 public:
  gxPath() = default;
  gxPath(const gxPath& other);
  gxPath& operator=(const gxPath& other) {
    Assign(other);
    return *this;
  }
  ~gxPath();

  // Copies points, verbs, bounds and fill type; false (nothing changed)
  // without memory.
  bool Assign(const gxPath& other);
  void Swap(gxPath& other);
  void Reset();

  bool ReserveExtra(int32_t n);
  bool MoveTo(gxFixed x, gxFixed y);
  bool LineTo(gxFixed x, gxFixed y);
  bool QuadTo(gxFixed x1, gxFixed y1, gxFixed x2, gxFixed y2);
  bool CubicTo(gxFixed x1, gxFixed y1, gxFixed x2, gxFixed y2, gxFixed x3, gxFixed y3);
  // Appends a close only after a line, quad or cubic.
  bool Close();
  // Appends one verb byte and hands it back to be filled in; null without
  // memory.
  uint8_t* AppendVerb();

  bool AddRect(gxFixed left, gxFixed top, gxFixed right, gxFixed bottom);
  bool AddOval(const gxRect& r);
  bool AddCircle(gxFixed x, gxFixed y, gxFixed radius);
  // Direction 0 (clockwise on the screen) is the only one.
  bool AddRoundRect(const gxRect& r, gxFixed rx, gxFixed ry, int direction = 0);
  // Appends the source's contours mapped through the matrix (curves as they
  // are).
  bool AddPathTransformed(const gxPath& source, const gxMatrix& matrix);
  // Appends the source's first contour backwards, from its last point.
  bool AppendReversedContour(const gxPath& source);

  // Maps into `destination` (or in place when null); false without memory.
  bool Transform(const gxMatrix& matrix, gxPath* destination = nullptr);

  void ComputeBounds(gxRect* out);
  int32_t PointCount() const { return m_points.count; }
  int32_t VerbCount() const { return m_verbs.count; }
  const gxPoint* Points() const { return m_points.items; }
  const uint8_t* Verbs() const { return m_verbs.items; }
  int32_t PointCapacity() const { return m_points.capacity; }
  int32_t VerbCapacity() const { return m_verbs.capacity; }
  bool GetLastPoint(gxPoint* out) const;
  // Moves the last point (extending a segment along its own line); false
  // for a path without points.
  bool SetLastPoint(gxFixed x, gxFixed y);
  uint8_t FillType() const { return m_fillType; }
  void SetFillType(uint8_t type) { m_fillType = type; }
  bool BoundsStale() const { return m_boundsStale != 0; }

  // Three words (points, verbs, fill type), the points, the verbs padded.
  bool Flatten(gxFlattenWriter& writer) const;
  bool Unflatten(gxFlattenReader& reader);

  class Iter {
   public:
    Iter(const gxPath& path, bool forceClose);
    // The next segment with its start point: 1 point for a move, 2 for a
    // line, 3 for a quad, 4 for a cubic; GX_VERB_DONE at the end.
    uint8_t Next(gxPoint points[4]);

   private:
    uint8_t AutoClose(gxPoint points[4]);
    const gxPoint* m_points;
    const uint8_t* m_verb;
    const uint8_t* m_end;
    gxPoint m_movePoint = {0, 0};
    gxPoint m_lastPoint = {0, 0};
    bool m_forceClose;
    bool m_needClose = false;
    int m_segmentState = 0;  // 0 after a close, 1 after a move, 2 inside
  };

 private:
  bool EnsureMove();  // the implicit move to (0, 0) of an empty path
  bool Append(uint8_t verb, const gxPoint* pts, int n);
  // A segment after the implicit move of an empty path (taken back when the
  // segment cannot be appended).
  bool AppendSegment(uint8_t verb, const gxPoint* pts, int n);

  gxPointArray m_points;
  gxByteArray m_verbs;
  gxRect m_bounds = {0, 0, 0, 0};
  uint8_t m_boundsStale = 1;
  uint8_t m_fillType = 0;
};
