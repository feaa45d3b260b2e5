// What the drawing-core, canvas and scene tests share: a bitmap over test
// memory with its clip, matrix and gxDraw, and the fixture that starts the
// engine and installs the stroker.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/raster/geometry/gxBounds.h"
#include "graphics/raster/draw/gxDraw.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/graphics/raster/fixed_unit.h"

namespace drawtest {


inline int BytesPerPixel(gxBitmapConfig c) {
  return c == GX_CONFIG_ARGB8888 ? 4 : (c == GX_CONFIG_RGB565 || c == GX_CONFIG_ARGB4444) ? 2 : 1;
}

// A target of the test's own memory; `draw` draws into it with `matrix`
// and `clip` (the whole bitmap to start with).
struct Surface {
  Surface(gxBitmapConfig config, int width, int height, uint32_t fill = 0)
      : w(width), h(height), rowBytes(width * BytesPerPixel(config)), bytes(size_t(rowBytes) * height) {
    bitmap.SetConfig(config, uint32_t(width), uint32_t(height), uint32_t(rowBytes));
    bitmap.SetPixels(bytes.data());
    Fill(fill);
    clip.SetRectLTRB(0, 0, width, height);
    draw.target = &bitmap;
    draw.matrix = &matrix;
    draw.clip = &clip;
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  void Fill(uint32_t value) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, value);
  }
  void Set(int x, int y, uint32_t v) {
    uint8_t* p = &bytes[size_t(y) * rowBytes + size_t(x) * BytesPerPixel(bitmap.Config())];
    switch (BytesPerPixel(bitmap.Config())) {
      case 4: std::memcpy(p, &v, 4); break;
      case 2: { uint16_t s = uint16_t(v); std::memcpy(p, &s, 2); break; }
      default: *p = uint8_t(v);
    }
  }
  uint32_t At(int x, int y) const {
    const uint8_t* p = &bytes[size_t(y) * rowBytes + size_t(x) * BytesPerPixel(bitmap.Config())];
    switch (BytesPerPixel(bitmap.Config())) {
      case 4: { uint32_t v; std::memcpy(&v, p, 4); return v; }
      case 2: { uint16_t s; std::memcpy(&s, p, 2); return s; }
      default: return *p;
    }
  }
  size_t CountNot(uint32_t value) const {
    size_t n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += At(x, y) != value;
    return n;
  }

  int w, h, rowBytes;
  std::vector<uint8_t> bytes;
  gxRasterBitmap bitmap;
  gxRasterRegion clip;
  gxMatrix matrix;
  gxDraw draw;
};

// Records what a bounds observer is told, and answers `answer`.
class Recorder : public gxBoundsObserver {
 public:
  bool OnRect(const gxIRect& r) override {
    rects.push_back(r);
    return answer;
  }
  void OnPassDone() override { ++passes; }
  std::vector<gxIRect> rects;
  bool answer = true;
  int passes = 0;
};

class DrawTest : public engine::EngineTest {
 protected:
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

inline gxRect R(double l, double t, double r, double b) {
  return gxRect{gxFixed(l * U), gxFixed(t * U), gxFixed(r * U), gxFixed(b * U)};
}

}  // namespace drawtest
