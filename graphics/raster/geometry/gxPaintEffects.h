// The bases of the paint's effect objects, as far as the paint and its
// callers use them: typefaces (the font host's), path effects, shaders,
// mask filters, colour filters, rasterizers and draw repeaters. The units
// that make such objects derive from these. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/pixels/gxRefCounted.h"
#include "graphics/raster/shade/gxShader.h"

class gxCanvas;
class gxMatrix;
class gxPaint;
class gxPath;
struct gxMask;

// How far a mask filter's output reaches beyond its source on each side.
struct gxMaskMargin {
  int32_t x;
  int32_t y;
};

// A font face (made by the font host): the font id that glyph descriptors
// carry and the style 0..3 (bold 1, italic 2).
class gxTypeface : public gxRefCounted {
 public:
  uint32_t fontId = 0;
  uint8_t style = 0;
};

class gxPathEffect : public gxStorableObject {
 public:
  // 3: makes `dst` from `src`; the stroke width in and out (negative: fill).
  // False when the effect leaves the path as it is.
  virtual bool Filter(gxPath* dst, const gxPath& src, gxFixed* width) = 0;
};

// Changes a coverage mask (blurs it, for example).
class gxMaskFilter : public gxStorableObject {
 public:
  // 3: the format of the masks it makes (gxMask formats; 2 is three planes).
  virtual uint8_t GetFormat() { return 1; }
  // 4: filters `src` into `dst`; a source without image asks only for the
  // output's bounds (and the margin, when `margin` is given). False when it
  // cannot.
  virtual bool ProcessMask(gxMask* dst, const gxMask& src, const gxMatrix& matrix, gxMaskMargin* margin) = 0;
};

// Makes a coverage mask from a path.
class gxRasterizer : public gxStorableObject {
 public:
  enum Mode { kBoundsOnly = 0, kImageOnly = 1, kBoundsAndImage = 2 };
  // 3: mode 0 sets the mask's bounds only, 1 fills the image of a mask
  // whose bounds are set, 2 both (the image zeroed from the engine heap).
  // `clip` (device bounds) may be null.
  virtual bool Rasterize(const gxPath& path, const gxMatrix& matrix, const gxIRect* clip, gxMask* mask, int mode) = 0;
};

class gxColorFilter : public gxStorableObject {
 public:
  enum : uint32_t { kAlphaUnchanged = 1, kHas16BitSpans = 2 };
  virtual void ApplyToSpan(const uint32_t* src, int count, uint32_t* dst) = 0;  // 3
  virtual void ApplyToSpan16(const uint16_t* src, int count, uint16_t* dst) = 0;  // 4
  virtual uint32_t GetFlags() { return 0; }  // 5
};

// The canvas repeats each drawing with the paint while the repeater asks
// for another pass.
class gxDrawRepeater : public gxStorableObject {
 public:
  virtual void Begin(gxCanvas*, gxPaint&) {}                  // 3: before the first pass
  virtual bool Next(gxCanvas* canvas, gxPaint& paint) = 0;    // 4: false ends the passes
  virtual void End(gxCanvas*, gxPaint&) {}                    // 5: after the last pass
};
