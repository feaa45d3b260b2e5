// The bases of the paint's effect objects, as far as the paint and its
// callers use them: typefaces (the font host's), path effects, shaders,
// mask filters, colour filters, rasterizers and draw repeaters. The units
// that make such objects derive from these. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/gxFixed.h"
#include "graphics/raster/gxRefCounted.h"
#include "graphics/raster/gxShader.h"

class gxPath;

// A font face (made by the font host).
class gxTypeface : public gxRefCounted {};

class gxPathEffect : public gxStorableObject {
 public:
  // 3: makes `dst` from `src`; the stroke width in and out (negative: fill).
  // False when the effect leaves the path as it is.
  virtual bool Filter(gxPath* dst, const gxPath& src, gxFixed* width) = 0;
};

class gxMaskFilter : public gxStorableObject {};
class gxRasterizer : public gxStorableObject {};

class gxColorFilter : public gxStorableObject {
 public:
  enum : uint32_t { kAlphaUnchanged = 1, kHas16BitSpans = 2 };
  virtual void ApplyToSpan(const uint32_t* src, int count, uint32_t* dst) = 0;  // 3
  virtual void ApplyToSpan16(const uint16_t* src, int count, uint16_t* dst) = 0;  // 4
  virtual uint32_t GetFlags() { return 0; }  // 5
};

// The canvas repeats each drawing with the paint while the repeater asks
// for another pass.
class gxDrawRepeater : public gxStorableObject {};
