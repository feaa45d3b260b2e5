// The blitters that write RGB565 targets: any colour and opaque black (with
// the 2x2 dither checkerboard), shader (through the eight row procs with
// the 4x4 ordered dither), shader writing 16-bit rows, and shader with a
// transfer mode; with the 16-bit fill and blend helpers. Built per drawing
// call in the caller's storage. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/blit/gxBlitter8888.h"

// first, second, first, ... over n pixels; 32-bit stores where aligned.
void gx_FillU16Pair(uint16_t* row, uint16_t first, uint16_t second, int n);
// Every target pixel moved toward the source pixel by scale >> 3 of 32.
void gx_Blend565Row(const uint16_t* src, uint16_t* dst, uint32_t scale, int n);

// The eight row procs, also reachable by name.
void gx_Row565Opaque(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y);
void gx_Row565OpaqueCoverage(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y);
void gx_Row565Blend(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y);
void gx_Row565BlendCoverage(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y);
void gx_Row565OpaqueDither(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y);
void gx_Row565OpaqueDitherCoverage(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y);
void gx_Row565BlendDither(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y);
void gx_Row565BlendDitherCoverage(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y);

class gxColorBlitter565 : public gxBlitter {
 public:
  gxColorBlitter565(const gxRasterBitmap& target, const gxPaint& paint);

  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  void FillColumn(int x, int y, int height, uint8_t alpha) override;
  void FillRect(int x, int y, int width, int height) override;
  void FillMask(const gxMask& mask, const gxIRect& clip) override;
  const gxRasterBitmap* GetSolidTarget(uint32_t* value) override;

  uint16_t Color() const { return m_color; }
  uint16_t RawColor() const { return m_raw; }
  uint16_t DitherColor() const { return m_ditherColor; }

 protected:
  uint16_t* Row(int x, int y) const { return reinterpret_cast<uint16_t*>(m_pixels + ptrdiff_t(y) * m_rowBytes) + x; }
  // The pair of (x, y): the colour on even x + y, the dither colour on odd.
  void Pair(int x, int y, uint16_t* c0, uint16_t* c1) const;

  const gxRasterBitmap* m_target;
  uint8_t* m_pixels;
  uint32_t m_rowBytes;
  uint32_t m_scale;
  uint16_t m_color;  // premultiplied
  uint16_t m_raw;    // unpremultiplied
  uint16_t m_ditherColor;
  uint8_t m_dither;
};

class gxBlackBlitter565 : public gxColorBlitter565 {
 public:
  using gxColorBlitter565::gxColorBlitter565;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  void FillMask(const gxMask& mask, const gxIRect& clip) override;
};

class gxShaderBlitter565 : public gxShaderBlitter {
 public:
  gxShaderBlitter565(const gxRasterBitmap& target, const gxPaint& paint);
  ~gxShaderBlitter565() override;

  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  // A row whose span repeats the row above (the shader's row keys) is not
  // shaded again; where the row proc only converts, the row above is copied.
  void FillRect(int x, int y, int width, int height) override;

  gxRow565Proc FullProc() const { return m_fullProc; }
  gxRow565Proc PartialProc() const { return m_partialProc; }

 protected:
  uint16_t* Row(int x, int y) const { return reinterpret_cast<uint16_t*>(m_pixels + ptrdiff_t(y) * m_rowBytes) + x; }
  uint32_t* m_buffer = nullptr;  // one word per target pixel; null without memory
  gxRow565Proc m_fullProc;
  gxRow565Proc m_partialProc;
};

// For shaders that write RGB565 rows themselves (ComputeSpan16).
class gxShader16Blitter565 : public gxShaderBlitter565 {
 public:
  using gxShaderBlitter565::gxShaderBlitter565;
  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  // As the 32-bit one: a repeated row is copied, or blended again from the
  // buffer when the shader's alpha is below 255.
  void FillRect(int x, int y, int width, int height) override;
};

class gxShaderModeBlitter565 : public gxShaderBlitter {
 public:
  gxShaderModeBlitter565(const gxRasterBitmap& target, const gxPaint& paint);
  ~gxShaderModeBlitter565() override;

  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;

 private:
  uint16_t* Row(int x, int y) const { return reinterpret_cast<uint16_t*>(m_pixels + ptrdiff_t(y) * m_rowBytes) + x; }
  gxTransferMode* m_mode = nullptr;
  uint32_t* m_buffer = nullptr;     // span words, then the coverage bytes
  uint8_t* m_coverage = nullptr;
};
