// The brush of the graphics state: none, a solid colour, a linear, sweep
// or radial gradient object, or a pattern bitmap; with the paint made from
// it, cached and rebuilt only after a change. A value inside a graphics
// state; UI thread.
#pragma once

#include <cstdint>

#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxDrawingObjects.h"

class gxPaint;

enum gxBrushKind : int32_t {
  GX_BRUSH_NONE = 0,
  GX_BRUSH_SOLID = 1,
  GX_BRUSH_LINEAR = 2,
  GX_BRUSH_SWEEP = 3,
  GX_BRUSH_RADIAL = 4,
  GX_BRUSH_PATTERN = 5,
};

class gxBrush {
 public:
  gxBrush();
  // Kind solid with that colour.
  explicit gxBrush(const gxColor& colour);
  virtual ~gxBrush();  // 0: the paint, the gradient object and the pattern
  gxBrush(const gxBrush&) = delete;
  gxBrush& operator=(const gxBrush&) = delete;

  // Kind, tile mode and what the kind needs (colour, gradient copy,
  // pattern copy); changed. GX_OK.
  uint32_t Assign(const gxBrush& other);
  // A copy of the gradient object by its type (kind 2 linear, 4 radial, 3
  // sweep); another type leaves no gradient object. Changed; GX_OK.
  uint32_t SetGradient(const gxGradientBrush* gradient);
  // Kind solid with an ARGB colour; changed.
  void SetSolid(uint32_t argb);
  // The cached paint, rebuilt first when changed; null for kind none (and
  // an unknown kind), a gradient of fewer than two stops, or without
  // memory. The brush keeps it.
  gxPaint* GetPaint();

  int32_t kind = GX_BRUSH_NONE;
  int32_t tileMode = 1;
  gxColor colour{0xffffffffu};
  gxBitmap pattern{0};
  gxGradientBrush* gradient = nullptr;  // owned
  uint8_t changed = 1;

  const gxPaint* CachedPaint() const { return m_paint; }

 private:
  // The cached paint back to the defaults, or a new one; null without memory.
  gxPaint* ResetPaint();
  gxPaint* MakeSolidPaint();
  gxPaint* MakeGradientPaint();
  gxPaint* MakePatternPaint();

  gxPaint* m_paint = nullptr;  // owned
};
