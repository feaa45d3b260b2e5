// The scan-conversion tests' fixture and their coverage-recording blitter:
// every slot of the contract writes into an A8 buffer of its own, counting
// writes that fall outside it and pixels written twice.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "tests/common/net/engine_fixture.h"

namespace scan_test {

// A started engine whose heap serves the edge blocks and accumulators; the
// allocation budget is lifted again after each test.
class ScanFixture : public engine::EngineTest {
 protected:
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

class CoverageBlitter : public gxBlitter {
 public:
  CoverageBlitter(int left, int top, int width, int height)
      : left(left), top(top), width(width), height(height), cov(size_t(width) * size_t(height), 0),
        hits(size_t(width) * size_t(height), 0) {}

  void Put(int x, int y, int a) {
    if (x < left || y < top || x >= left + width || y >= top + height) {
      ++outside;
      return;
    }
    const size_t i = size_t(y - top) * size_t(width) + size_t(x - left);
    if (hits[i]++) ++twice;
    cov[i] = uint8_t(a);
  }
  uint8_t At(int x, int y) const {
    if (x < left || y < top || x >= left + width || y >= top + height) return 0;
    return cov[size_t(y - top) * size_t(width) + size_t(x - left)];
  }

  void FillSpan(int x, int y, int w) override {
    ++spans;
    if (w <= 0) ++bad;
    for (int i = 0; i < w; ++i) Put(x + i, y, 255);
  }
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override {
    ++runCalls;
    for (int i = 0; runs[i] > 0; i += runs[i])
      for (int k = 0; k < runs[i]; ++k)
        if (coverage[i]) Put(x + i + k, y, coverage[i]);
  }
  void FillColumn(int x, int y, int h, uint8_t a) override {
    ++columns;
    for (int i = 0; i < h; ++i) Put(x, y + i, a);
  }
  void FillRect(int x, int y, int w, int h) override {
    ++rects;
    if (w <= 0 || h <= 0) ++bad;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) Put(x + i, y + j, 255);
  }
  void FillMask(const gxMask& mask, const gxIRect& clip) override {
    ++masks;
    for (int y = clip.top; y < clip.bottom; ++y)
      for (int x = clip.left; x < clip.right; ++x) {
        if (x < mask.bounds.left || y < mask.bounds.top || x >= mask.bounds.right || y >= mask.bounds.bottom) {
          ++bad;
          continue;
        }
        const uint8_t a = *mask.GetAddr(x, y);
        if (a) Put(x, y, a);
      }
  }

  int left, top, width, height;
  std::vector<uint8_t> cov;
  std::vector<uint8_t> hits;
  int outside = 0, twice = 0, bad = 0;
  int spans = 0, runCalls = 0, columns = 0, rects = 0, masks = 0;
};

}  // namespace scan_test
