// The bitmap shader: samples a bitmap under the inverse of the drawing
// matrix with clamp, repeat or mirror tiling, nearest or bilinear, through
// the sampling state's index-map and fetch procs, in chunks of 128 pixels
// (64 when filtering) through one stack buffer. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/shade/gxSamplerState.h"
#include "graphics/raster/shade/gxShader.h"

class gxBitmapShader : public gxShader {
 public:
  static constexpr int kChunk = 128;
  static constexpr int kFilterChunk = 64;

  gxBitmapShader(const gxRasterBitmap& bitmap, uint8_t tileX, uint8_t tileY);

  gxFactory GetFactory() const override { return &CreateFromReader; }
  // The base fields, the bitmap, the x and y tile modes as words.
  bool Flatten(gxFlattenWriter& writer) const override;
  uint32_t GetFlags() override { return m_flags; }
  // False when the bitmap has no pixels or cannot be sampled.
  bool PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) override;
  void ComputeSpan(int x, int y, uint32_t* out, int count) override;
  void ComputeSpan16(int x, int y, uint16_t* out, int count) override;
  void BeginShading(const gxRasterBitmap& target, const gxPaint& paint) override;
  void EndShading() override;
  // The bitmap, the identity and the two tile modes; true.
  bool GetSourceBitmap(gxRasterBitmap* bitmap, gxMatrix* matrix, gxTileMode modes[2]) override;
  // Without rotation, skew or perspective: the row word of the index map
  // (the source row, or the filtered pair and its weight).
  bool SpanRowKey(int y, uint32_t* key) override;

  static gxStorableObject* CreateFromReader(gxFlattenReader& reader);

  const gxSamplerState& Sampler() const { return m_state; }
  const gxRasterBitmap& Bitmap() const { return m_bitmap; }

 private:
  explicit gxBitmapShader(gxFlattenReader& reader);
  template <class Out, class Fetch>
  void Shade(int x, int y, Out* out, int count, Fetch fetch) const;
  template <class T>
  friend gxStorableObject* gx_ReadShader(gxFlattenReader& reader);

  gxRasterBitmap m_bitmap;
  gxSamplerState m_state;
  uint32_t m_flags = 0;
};

// A new shader (count 1, no local matrix) over a copy of the bitmap; null
// without memory.
gxBitmapShader* gx_CreateBitmapShader(const gxRasterBitmap& bitmap, uint8_t tileX, uint8_t tileY);
