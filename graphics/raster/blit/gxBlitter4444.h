// The blitters of ARGB4444 targets: a colour (with the pair dither) and a
// shader through the 4444 row procs with an optional transfer mode; and
// the routine that builds the right one in the caller's storage. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/blit/gxBlitter8888.h"


class gxColorBlitter4444 : public gxBlitter {
 public:
  gxColorBlitter4444(const gxRasterBitmap& target, const gxPaint& paint);

  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;
  void FillColumn(int x, int y, int height, uint8_t alpha) override;
  void FillRect(int x, int y, int width, int height) override;
  void FillMask(const gxMask& mask, const gxIRect& clip) override;
  const gxRasterBitmap* GetSolidTarget(uint32_t* value) override;

  uint16_t Color() const { return m_color; }
  uint16_t DitherColor() const { return m_ditherColor; }
  uint32_t Scale() const { return m_scale; }

 private:
  uint16_t* Row(int x, int y) const { return reinterpret_cast<uint16_t*>(m_pixels + ptrdiff_t(y) * m_rowBytes) + x; }
  // The pair of (x, y): the colour on even x + y, the dither colour on odd.
  void Pair(int x, int y, uint16_t* c0, uint16_t* c1) const;
  void PairRun(uint16_t* row, int n, uint16_t c0, uint16_t c1) const;

  const gxRasterBitmap* m_target;
  uint8_t* m_pixels;
  uint32_t m_rowBytes;
  uint16_t m_color;
  uint16_t m_ditherColor;
  uint8_t m_scale;  // 0-16
};

class gxShaderBlitter4444 : public gxShaderBlitter {
 public:
  gxShaderBlitter4444(const gxRasterBitmap& target, const gxPaint& paint);
  ~gxShaderBlitter4444() override;

  void FillSpan(int x, int y, int width) override;
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override;

 private:
  uint16_t* Row(int x, int y) const { return reinterpret_cast<uint16_t*>(m_pixels + ptrdiff_t(y) * m_rowBytes) + x; }
  gxTransferMode* m_mode = nullptr;
  gxRow565Proc m_fullProc = nullptr;
  gxRow565Proc m_partialProc = nullptr;
  uint32_t* m_buffer = nullptr;  // one word per target pixel; null without memory
};

// The shader or colour blitter for an ARGB4444 target in `storage`; null
// without storage.
gxBlitter* gx_CreateBlitter4444(const gxRasterBitmap& target, const gxPaint& paint, void* storage);
