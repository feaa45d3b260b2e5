// The pen of the graphics state: style (solid, the four dash styles or
// custom dashes), cap, join, width, miter limit and a brush for its colour,
// gradient or pattern; with the stroking paint made from it, cached and
// rebuilt only after a change. A value inside a graphics state; UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/service/gxBrush.h"

class gxPaint;

enum gxPenStyle : int32_t {
  GX_PEN_NONE = 0,
  GX_PEN_SOLID = 1,
  GX_PEN_DASH = 2,
  GX_PEN_DOT = 3,
  GX_PEN_DASH_DOT = 4,
  GX_PEN_DASH_DOT_DOT = 5,
  GX_PEN_CUSTOM = 6,
  GX_PEN_NULL = 0x7fffffff,
};

// One entry of a custom dash list: its first word is an interval length.
// The pen shares the entries (whoever made them keeps them).
struct gxDashEntry {
  gxFixed interval;
};

class gxPen {
 public:
  gxPen();
  virtual ~gxPen();  // 0: the paint and the dash array (not its entries)
  gxPen(const gxPen&) = delete;
  gxPen& operator=(const gxPen&) = delete;

  // Style, cap, join, width, miter, brush, dash phase; the other pen's
  // dash entries appended (shared). Changed; GX_OK, GX_FAIL when the
  // entries could not all be appended.
  uint32_t Assign(const gxPen& other);
  // Appends a shared dash entry; false without memory.
  bool AddDash(const gxDashEntry* entry);
  int32_t DashCount() const { return int32_t(m_dashes.GetCount()); }
  const gxDashEntry* Dash(int32_t i) const { return reinterpret_cast<const gxDashEntry*>(m_dashes.GetAt(uint32_t(i))); }
  uint32_t DashCapacity() const { return m_dashes.GetCapacity(); }

  // The cached stroking paint, rebuilt first when changed; null for no pen
  // (style 0 or 0x7fffffff) or without memory. The pen keeps it.
  gxPaint* GetPaint();
  const gxPaint* CachedPaint() const { return m_paint; }

  // The intervals of a style for a width, into out (at most 6); their
  // number, 0 for no dashes.
  static int DashIntervals(int32_t style, gxFixed width, gxFixed out[6]);

  int32_t style = GX_PEN_SOLID;
  int32_t cap = 0;   // 0 butt, 1 square, 2 round
  int32_t join = 0;  // 0 miter, 1 bevel, 2 round
  gxFixed width = 0x10000;
  gxFixed miterLimit = 0x40000;
  gxBrush brush{gxColor(0xff000000u)};
  gxFixed dashPhase = 0;
  uint8_t changed = 1;

 private:
  nwPtrArray m_dashes;
  gxPaint* m_paint = nullptr;  // owned
};
