// Arc length along the contours of a path: one contour at a time is cut
// into measured pieces (lines, and quadratic or cubic pieces halved until
// they lie within half a pixel of their chords), which answer the position
// and tangent at a distance and copy a stretch of the contour into another
// path. Tables come from the engine heap. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"

class gxPath;

class gxContourLength {
 public:
  // Kinds of a piece (bits 30-31 of its packed word).
  enum Kind : uint32_t { kLine = 0, kCloseLine = 1, kQuad = 2, kCubic = 3 };
  // The curve parameter of a piece's end, in 15 bits (32767 = the end).
  static constexpr uint32_t kParamEnd = 32767;

  struct Segment {
    gxFixed distance;  // from the contour's start to the end of this piece
    uint32_t packed;   // bits 0-14 first point, 15-29 parameter, 30-31 kind

    uint32_t PointIndex() const { return packed & 0x7fff; }
    uint32_t Param() const { return (packed >> 15) & 0x7fff; }
    uint32_t Kind() const { return packed >> 30; }
  };

  gxContourLength() = default;
  gxContourLength(const gxPath& path, bool forceClosed) { Init(&path, forceClosed); }
  ~gxContourLength();
  gxContourLength(const gxContourLength&) = delete;
  gxContourLength& operator=(const gxContourLength&) = delete;

  // Starts over at the first contour of `path` (may be null).
  void Init(const gxPath* path, bool forceClosed);
  // Measures the next contour; false at the end of the path and for a
  // contour of length 0 (or when the tables cannot be had).
  bool BuildNext();
  // The current contour's length (the first contour is measured on first
  // use).
  gxFixed Length();
  bool IsClosed() const { return m_closed; }

  // The position and unit tangent at `distance` (clamped to the contour);
  // false without a measured contour.
  bool PointAndTangentAt(gxFixed distance, gxPoint* position, gxPoint* tangent);
  // Appends the stretch [start, stop] of the contour to `destination`,
  // beginning with a move to its start when asked; false when the stretch
  // is empty.
  bool CopyPart(gxFixed start, gxFixed stop, gxPath* destination, bool startWithMove);

  int32_t SegmentCount() const { return m_segmentCount; }
  const Segment* Segments() const { return m_segments; }

  // A 15-bit parameter as a 16.16 value (32767 becomes 1.0).
  static gxFixed ParamToFixed(uint32_t p) { return gxFixed((p + (p >> 14)) * 2); }

 private:
  bool AddPoint(const gxPoint& p);
  bool AddSegment(gxFixed distance, uint32_t index, uint32_t param, uint32_t kind);
  template <int N>
  gxFixed MeasureCurve(const gxPoint pts[N], gxFixed distance, uint32_t t0, uint32_t t1, uint32_t index);
  // The piece that holds `distance` and the 16.16 parameter of it there.
  const Segment* FindSegment(gxFixed distance, gxFixed* t) const;
  void EvalSegment(const Segment& s, gxFixed t, gxPoint* position, gxPoint* tangent) const;
  void CopySegmentPart(const Segment& s, gxFixed t0, gxFixed t1, gxPath* destination) const;

  const gxPath* m_path = nullptr;
  bool m_forceClosed = false;
  int32_t m_verb = 0;   // the walk's place in the path's verbs
  int32_t m_point = 0;  // and in its points
  gxPoint m_lastMove = {0, 0};

  gxFixed m_length = -1;
  bool m_closed = false;
  bool m_failed = false;  // a table could not grow: the contour is cut short

  // The contour's points: the start, then each segment's own points.
  gxPoint* m_points = nullptr;
  int32_t m_pointCapacity = 0;
  int32_t m_pointCount = 0;

  Segment* m_segments = nullptr;
  int32_t m_segmentCapacity = 0;
  int32_t m_segmentCount = 0;
};
