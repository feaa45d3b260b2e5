// The blitters of the alpha-only targets: A8 (a colour's alpha, or a
// shader's alpha with an optional transfer mode) and A1 (one bit per pixel,
// set where the paint alpha is at least 128). Built per drawing call in the
// caller's storage. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/blit/gxBlitter8888.h"

class gxColorBlitterA8 : public gxBlitter {
 public:
  gxColorBlitterA8(const gxRasterBitmap& target, const gxPaint& paint);

  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  void FillColumn(int x, int y, int height, uint8_t alpha) override;
  void FillRect(int x, int y, int width, int height) override;
  void FillMask(const gxMask& mask, const gxIRect& clip) override;
  const gxRasterBitmap* GetSolidTarget(uint32_t* value) override;

 private:
  uint8_t* Row(int x, int y) const { return m_pixels + ptrdiff_t(y) * m_rowBytes + x; }
  const gxRasterBitmap* m_target;
  uint8_t* m_pixels;
  uint32_t m_rowBytes;
  uint32_t m_alpha;
};

class gxShaderBlitterA8 : public gxShaderBlitter {
 public:
  gxShaderBlitterA8(const gxRasterBitmap& target, const gxPaint& paint);
  ~gxShaderBlitterA8() override;

  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  void FillMask(const gxMask& mask, const gxIRect& clip) override;

 private:
  uint8_t* Row(int x, int y) const { return m_pixels + ptrdiff_t(y) * m_rowBytes + x; }
  gxTransferMode* m_mode = nullptr;
  uint32_t* m_buffer = nullptr;  // span words, then the coverage bytes
  uint8_t* m_coverage = nullptr;
};

class gxBlitterA1 : public gxBlitter {
 public:
  gxBlitterA1(const gxRasterBitmap& target, const gxPaint& paint);

  void FillSpan(int x, int y, int width) override;
  // Coverage below full is not representable: writes nothing.
  void FillCoverageRuns(int, int, const uint8_t*, const int16_t*) override {}

 private:
  uint8_t* m_pixels;
  uint32_t m_rowBytes;
  uint32_t m_alpha;
};
