// What the blitter and shader tests share: a probe shader (a colour per
// column, chosen flags, counted brackets, flattenable), a test colour
// filter, and bitmaps whose rows sit between guard bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/shade/gxShader.h"
#include "graphics/raster/shade/gxTransferMode.h"

namespace blit {

// Colour of column x: `color`, or with `stride` set every stride-th column
// the colour `other` (so spans mix values).
class ProbeShader : public gxShader {
 public:
  ProbeShader(uint32_t color, uint32_t flags, uint32_t other = 0, int stride = 0)
      : m_color(color), m_other(other), m_flags(flags), m_stride(stride) {}

  gxFactory GetFactory() const override { return &Read; }
  bool Flatten(gxFlattenWriter& writer) const override {
    return gxShader::Flatten(writer) && writer.Write32(m_color) && writer.Write32(m_flags) &&
           writer.Write32(m_other) && writer.Write32(uint32_t(m_stride));
  }
  static gxStorableObject* Read(gxFlattenReader& reader) {
    ProbeShader* s = new ProbeShader(reader);
    s->m_color = reader.ReadU32();
    s->m_flags = reader.ReadU32();
    s->m_other = reader.ReadU32();
    s->m_stride = int(reader.ReadU32());
    return s;
  }
  uint32_t GetFlags() override { return m_flags; }
  bool PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) override {
    ++prepared;
    seenAlpha = paint.color >> 24;
    return gxShader::PrepareToDraw(target, paint, matrix);
  }
  uint32_t At(int x) const { return m_stride && x % m_stride == 0 ? m_other : m_color; }
  void ComputeSpan(int x, int, uint32_t* out, int count) override {
    ++spans;
    for (int i = 0; i < count; ++i) out[i] = At(x + i);
  }
  void ComputeSpan16(int x, int, uint16_t* out, int count) override {
    ++spans;
    for (int i = 0; i < count; ++i) out[i] = gx_PixelTo565(At(x + i));
  }
  void BeginShading(const gxRasterBitmap&, const gxPaint&) override { ++begins; }
  void EndShading() override { ++ends; }

  uint32_t Color() const { return m_color; }
  int prepared = 0, begins = 0, ends = 0, spans = 0;
  uint32_t seenAlpha = 0;

 private:
  explicit ProbeShader(gxFlattenReader& reader) : gxShader(reader) {}
  uint32_t m_color, m_other, m_flags;
  int m_stride;
};

// Swaps red and blue; keeps alpha when `alphaSafe`, else halves it.
class SwapFilter : public gxColorFilter {
 public:
  explicit SwapFilter(uint32_t flags) : m_flags(flags) {}
  gxFactory GetFactory() const override { return &Read; }
  bool Flatten(gxFlattenWriter& writer) const override { return writer.Write32(m_flags); }
  static gxStorableObject* Read(gxFlattenReader& reader) { return new SwapFilter(reader.ReadU32()); }
  static uint32_t Swap(uint32_t c) { return (c & 0xff00ff00) | ((c >> 16) & 0xff) | ((c & 0xff) << 16); }
  static uint16_t Swap16(uint16_t c) { return uint16_t((c & 0x07e0) | (c >> 11) | ((c & 0x1f) << 11)); }
  void ApplyToSpan(const uint32_t* src, int count, uint32_t* dst) override {
    for (int i = 0; i < count; ++i) dst[i] = Swap(src[i]);
  }
  void ApplyToSpan16(const uint16_t* src, int count, uint16_t* dst) override {
    for (int i = 0; i < count; ++i) dst[i] = Swap16(src[i]);
  }
  uint32_t GetFlags() override { return m_flags; }

 private:
  uint32_t m_flags;
};

// A bitmap over a block with `guard` bytes around every row and whole guard
// rows above and below, all set to a pattern that Intact() checks.
class GuardedBitmap {
 public:
  static constexpr uint8_t kPattern = 0xa5;
  GuardedBitmap(gxBitmapConfig config, int width, int height, int guard = 16) : m_guard(guard), m_height(height) {
    gxRasterBitmap probe;
    probe.SetConfig(config, uint32_t(width), uint32_t(height));
    m_payload = probe.RowBytes();
    m_stride = m_payload + 2 * uint32_t(guard);
    m_block.assign(size_t(m_stride) * size_t(height + 2), kPattern);
    bitmap.SetConfig(config, uint32_t(width), uint32_t(height), m_stride);
    bitmap.SetPixels(&m_block[m_stride + uint32_t(guard)]);
    for (int y = 0; y < height; ++y) memset(Row(y), 0, m_payload);
  }
  uint8_t* Row(int y) { return &m_block[size_t(m_stride) * size_t(y + 1) + size_t(m_guard)]; }
  // Payload bytes beyond the pixels of a row (A1 and odd widths) are free.
  bool Intact() const {
    for (size_t i = 0; i < m_block.size(); ++i) {
      const size_t row = i / m_stride, col = i % m_stride;
      const bool payload = row >= 1 && row <= size_t(m_height) && col >= m_guard && col < m_guard + m_payload;
      if (!payload && m_block[i] != kPattern) return false;
    }
    return true;
  }
  template <class T>
  T& At(int x, int y) {
    return reinterpret_cast<T*>(Row(y))[x];
  }
  gxRasterBitmap bitmap;

 private:
  size_t m_guard;
  int m_height;
  uint32_t m_payload = 0;
  uint32_t m_stride = 0;
  std::vector<uint8_t> m_block;
};

}  // namespace blit
