// Mask images and the box blur: coverage images of the engine heap (sizes
// rounded up to a multiple of 4) with their scope holder, gx_BlurMask (one
// summed-area table; a fractional radius mixes two box sizes) in its four
// styles, and the blur mask filter that maps its radius into device space.
// UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxPaintEffects.h"

// A mask image of `size` bytes (rounded up to a multiple of 4), or null.
uint8_t* gx_AllocMaskImage(size_t size);
void gx_FreeMaskImage(uint8_t* image);

// Frees a held mask image at the end of a scope.
class gxMaskImageHolder {
 public:
  explicit gxMaskImageHolder(uint8_t* image = nullptr) : m_image(image) {}
  ~gxMaskImageHolder() { gx_FreeMaskImage(m_image); }
  gxMaskImageHolder(const gxMaskImageHolder&) = delete;
  gxMaskImageHolder& operator=(const gxMaskImageHolder&) = delete;
  void Reset(uint8_t* image) {
    gx_FreeMaskImage(m_image);
    m_image = image;
  }
  uint8_t* Release() {
    uint8_t* image = m_image;
    m_image = nullptr;
    return image;
  }
  uint8_t* Get() const { return m_image; }

 private:
  uint8_t* m_image;
};

enum gxBlurStyle {
  GX_BLUR_NORMAL = 0,  // the blur alone
  GX_BLUR_SOLID = 1,   // the source drawn over its blur
  GX_BLUR_OUTER = 2,   // only the blur outside the source
  GX_BLUR_INNER = 3,   // only the blur inside the source (the source's bounds)
};

// The widest blur, 256 px: beyond it the spread light is all but gone, while
// the mask would grow with the square of the radius (a scaled filter).
constexpr gxFixed gx_MaxBlurRadius = 256 << 16;

// Blurs a one-byte-per-pixel mask by `radius` (cut to gx_MaxBlurRadius) into
// `dst` (a new image the caller frees with gx_FreeMaskImage). A source
// without image sets only the bounds. False for another format, a radius of 0 or less, a style outside
// 0-3, a mask too large for the sums, or when the heap refuses the table or
// an image (then `dst` has no image).
bool gx_BlurMask(gxMask* dst, const gxMask& src, gxFixed radius, int style);

class gxBlurMaskFilter : public gxMaskFilter {
 public:
  gxBlurMaskFilter(gxFixed radius, int style) : m_radius(radius), m_style(style) {}

  gxFactory GetFactory() const override { return &Create; }  // 1
  bool Flatten(gxFlattenWriter& writer) const override;       // 2: radius, style
  uint8_t GetFormat() override { return gxMask::kA8; }        // 3
  // 4: blurs by the radius mapped through the matrix (at most
  // gx_MaxBlurRadius); the margin is that radius rounded up, in both
  // directions.
  bool ProcessMask(gxMask* dst, const gxMask& src, const gxMatrix& matrix, gxMaskMargin* margin) override;

  static gxStorableObject* Create(gxFlattenReader& reader);
  gxFixed Radius() const { return m_radius; }
  int32_t Style() const { return m_style; }

 private:
  gxFixed m_radius;
  int32_t m_style;
};
