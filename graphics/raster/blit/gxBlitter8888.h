// The base of the shader-driven blitters and the four blitters that write
// ARGB8888 targets: any colour, opaque colour, opaque black, and shader
// (with an optional transfer mode). Built per drawing call in the caller's
// storage. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"

class gxRasterBitmap;
class gxShader;
class gxTransferMode;

// Holds the paint's shader for the blitter's life and brackets its use:
// BeginShading at construction, EndShading at destruction.
class gxShaderBlitter : public gxBlitter {
 public:
  gxShaderBlitter(const gxRasterBitmap& target, const gxPaint& paint);
  ~gxShaderBlitter() override;

 protected:
  // One 32-bit word per target pixel from the engine heap, and with
  // `coverage` one byte per pixel after them in the same block (freed with
  // gx_Free); null without memory.
  uint32_t* AllocSpanBuffer(uint8_t** coverage) const;

  const gxRasterBitmap* m_target;
  gxShader* m_shader = nullptr;
  uint8_t* m_pixels;
  uint32_t m_rowBytes;
  int m_width;
};

class gxColorBlitter8888 : public gxBlitter {
 public:
  gxColorBlitter8888(const gxRasterBitmap& target, const gxPaint& paint);

  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  void FillColumn(int x, int y, int height, uint8_t alpha) override;
  void FillRect(int x, int y, int width, int height) override;
  void FillMask(const gxMask& mask, const gxIRect& clip) override;
  const gxRasterBitmap* GetSolidTarget(uint32_t* value) override;

  uint32_t Color() const { return m_color; }

 protected:
  uint32_t* Row(int x, int y) const { return reinterpret_cast<uint32_t*>(m_pixels + ptrdiff_t(y) * m_rowBytes) + x; }

  const gxRasterBitmap* m_target;
  uint8_t* m_pixels;
  uint32_t m_rowBytes;
  uint32_t m_color;  // premultiplied
  uint32_t m_alpha;
};

class gxOpaqueColorBlitter8888 : public gxColorBlitter8888 {
 public:
  using gxColorBlitter8888::gxColorBlitter8888;
  void FillMask(const gxMask& mask, const gxIRect& clip) override;
};

class gxBlackBlitter8888 : public gxOpaqueColorBlitter8888 {
 public:
  using gxOpaqueColorBlitter8888::gxOpaqueColorBlitter8888;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  void FillMask(const gxMask& mask, const gxIRect& clip) override;
};

class gxShaderBlitter8888 : public gxShaderBlitter {
 public:
  gxShaderBlitter8888(const gxRasterBitmap& target, const gxPaint& paint);
  ~gxShaderBlitter8888() override;

  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;

 private:
  uint32_t* Row(int x, int y) const { return reinterpret_cast<uint32_t*>(m_pixels + ptrdiff_t(y) * m_rowBytes) + x; }
  gxTransferMode* m_mode = nullptr;
  uint32_t* m_buffer = nullptr;  // one word per target pixel; null without memory
};
