// The value objects of the graphics state that are not pens or brushes:
// colour and point objects, colour stops and the gradient objects that hold
// them (linear, radial, sweep), regions over the rasteriser's region, path
// objects, the font record and the transform holder. The middleware canvas
// fills them in; the graphics context turns them into paints and clips when
// it draws. Values; UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/ids/fwResultCodes.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/geometry/gxRasterRegion.h"

class gxTypeface;


class gxColor {
 public:
  gxColor() = default;
  explicit gxColor(uint32_t value) : argb(value) {}
  virtual ~gxColor() = default;
  uint32_t argb = 0xff000000u;  // alpha in bits 24-31
};

class gxPointObject {
 public:
  gxPointObject() = default;
  gxPointObject(gxFixed px, gxFixed py) : x(px), y(py) {}
  virtual ~gxPointObject() = default;
  gxFixed x = -0x10000;
  gxFixed y = -0x10000;
};

struct gxColorStop {
  int32_t position;  // handed to the gradient shader as it is
  gxColor colour;
};

// A list of owned colour stops (a pointer array that grows 5, 10, 20 ...).
class gxColorStopList {
 public:
  gxColorStopList() = default;
  ~gxColorStopList() { Clear(); }
  gxColorStopList(const gxColorStopList&) = delete;
  gxColorStopList& operator=(const gxColorStopList&) = delete;

  // Appends a new stop; false without memory.
  bool Append(int32_t position, uint32_t argb);
  // Frees every stop; count 0.
  void Clear();
  // Clears, then appends copies of the other list's stops; false (a part
  // copied) without memory.
  bool CopyFrom(const gxColorStopList& other);
  int32_t Count() const { return int32_t(m_stops.GetCount()); }
  const gxColorStop* At(int32_t i) const { return reinterpret_cast<const gxColorStop*>(m_stops.GetAt(uint32_t(i))); }
  uint32_t Capacity() const { return m_stops.GetCapacity(); }

 private:
  nwPtrArray m_stops;
};

enum gxGradientType : int32_t { GX_GRADIENT_LINEAR = 0, GX_GRADIENT_RADIAL = 1, GX_GRADIENT_SWEEP = 2 };

class gxGradientBrush {
 public:
  virtual ~gxGradientBrush() = default;  // 0: the stops go with the list

  virtual uint32_t AddStop(int32_t position, const gxColor& colour);  // 1
  virtual int32_t GetType(int32_t* out) const;                        // 2
  virtual void GetStops(gxColorStopList* list) const;                 // 3
  virtual void SetStops(const gxColorStopList& list);                 // 4
  virtual void Assign(const gxGradientBrush& other);                  // 5
  virtual void ClearStops() { m_stops.Clear(); }                      // 6

  int32_t Type() const { return m_type; }
  const gxColorStopList& Stops() const { return m_stops; }

 protected:
  explicit gxGradientBrush(int32_t type) : m_type(type) {}
  gxGradientBrush(const gxGradientBrush&) = delete;
  gxGradientBrush& operator=(const gxGradientBrush&) = delete;

  int32_t m_type;
  gxColorStopList m_stops;
};

// The start and end points of the linear and radial objects (slots 7-12).
class gxTwoPointGradientBrush : public gxGradientBrush {
 public:
  virtual void GetStart(gxPointObject* out) const { *out = start; }           // 7
  virtual void SetStart(gxFixed x, gxFixed y) { start = gxPointObject(x, y); }  // 8
  virtual void SetStart(const gxPointObject& p) { start = p; }               // 9
  virtual void GetEnd(gxPointObject* out) const { *out = end; }               // 10
  virtual void SetEnd(gxFixed x, gxFixed y) { end = gxPointObject(x, y); }      // 11
  virtual void SetEnd(const gxPointObject& p) { end = p; }                   // 12

  gxPointObject start;  // the radial object's centre
  gxPointObject end;

 protected:
  explicit gxTwoPointGradientBrush(int32_t type) : gxGradientBrush(type) {}
};

class gxLinearGradientBrush : public gxTwoPointGradientBrush {
 public:
  gxLinearGradientBrush() : gxTwoPointGradientBrush(GX_GRADIENT_LINEAR) {}
  explicit gxLinearGradientBrush(const gxLinearGradientBrush& other) : gxTwoPointGradientBrush(GX_GRADIENT_LINEAR) {
    AssignLinear(other);
  }
  virtual void AssignLinear(const gxLinearGradientBrush& other);  // 13
};

class gxRadialGradientBrush : public gxTwoPointGradientBrush {
 public:
  gxRadialGradientBrush() : gxTwoPointGradientBrush(GX_GRADIENT_RADIAL) {}
  explicit gxRadialGradientBrush(const gxRadialGradientBrush& other) : gxTwoPointGradientBrush(GX_GRADIENT_RADIAL) {
    AssignRadial(other);
  }
  virtual gxFixed GetRadius1() const { return radius1; }           // 13
  virtual void SetRadius1(gxFixed r) { radius1 = r; }              // 14
  virtual gxFixed GetRadius2() const { return radius2; }           // 15
  virtual void SetRadius2(gxFixed r) { radius2 = r; }              // 16
  virtual void AssignRadial(const gxRadialGradientBrush& other);  // 17

  gxFixed radius1 = 0;
  gxFixed radius2 = 0;
};

class gxSweepGradientBrush : public gxGradientBrush {
 public:
  gxSweepGradientBrush() : gxGradientBrush(GX_GRADIENT_SWEEP) {}
  explicit gxSweepGradientBrush(const gxSweepGradientBrush& other);

  int32_t word = 0;
  gxPointObject centre;
};

// A path with its fill type, and a word passed with it to drawing.
class gxPathObject {
 public:
  gxPathObject() = default;
  virtual ~gxPathObject() = default;
  gxPathObject(const gxPathObject&) = delete;
  gxPathObject& operator=(const gxPathObject&) = delete;
  gxPath path;
  int32_t word = 0;
};

class gxRegion {
 public:
  gxRegion() = default;
  // The rectangle (left < right and top < bottom), else empty.
  static void MakeRect(gxRegion* out, int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The rectangle (x, y, x + w, y + h) when x < x + w and y < y + h (in 64
  // bits: no wrap), else empty.
  static void MakeXYWH(gxRegion* out, int32_t x, int32_t y, int32_t w, int32_t h);
  // The pixels the path covers anywhere in the plane.
  static void MakeFromPath(gxRegion* out, const gxPathObject& path);
  virtual ~gxRegion() = default;
  gxRegion(const gxRegion&) = delete;
  gxRegion& operator=(const gxRegion&) = delete;

  // The word and the region (shared runs; the runs held before are let go).
  void Assign(const gxRegion& other) {
    word = other.word;
    region.Set(other.region);
  }
  // result := this ∩ other, result := this ∪ other; GX_FAIL for a null
  // result. The result may be this or other.
  uint32_t Intersect(const gxRegion& other, gxRegion* result) const;
  uint32_t Union(const gxRegion& other, gxRegion* result) const;

  gxRasterRegion region;
  int32_t word = 0;
};

// The font of the graphics state: face name, weight, italic, and the
// typeface made from them when the canvas needs it.
class gxFontRecord {
 public:
  gxFontRecord() = default;
  virtual ~gxFontRecord();  // 0: frees the name, releases the typeface
  gxFontRecord(const gxFontRecord&) = delete;
  gxFontRecord& operator=(const gxFontRecord&) = delete;

  // 1: the typeface of the name and style, made anew; GX_FAIL when none.
  virtual uint32_t Resolve();
  // 2: the face name (copied), weight and italic byte; marks changed.
  virtual uint32_t Set(const char* faceName, int32_t weightValue, uint8_t italicValue);
  // Copies every field; the typeface is shared.
  virtual uint32_t Assign(const gxFontRecord& other);

  // Style of the name and switches: 1 bold, 2 italic, 3 both, 0 plain.
  int32_t Style() const;
  const char* Name() const { return m_name; }
  gxTypeface* Typeface() const { return m_typeface; }

  int32_t weight = 1;  // 1 normal, 3 bold
  uint8_t italic = 0;
  uint8_t changed = 0;

 private:
  // The name copy: nothing for no source name; reuses the block when it is
  // longer than the source. GX_FAIL without memory.
  uint32_t CopyName(const char* source);
  char* m_name = nullptr;
  uint32_t m_nameBlock = 0;  // bytes of the name block
  gxTypeface* m_typeface = nullptr;
};

class gxTransformHolder {
 public:
  virtual ~gxTransformHolder() = default;
  // 0: 1 into out when the matrix translates, scales, skews and projects
  // nothing; GX_OK (GX_FAIL for a null out).
  virtual uint32_t IsIdentity(uint8_t* out) const;
  gxMatrix matrix;
};

// Appends the source's contours unchanged (through the identity).
bool gx_AddPathIdentity(gxPath* destination, const gxPath& source);
// Frees an engine-heap block held in a slot and clears the slot.
void gx_FreeAndClear(void** slot);
