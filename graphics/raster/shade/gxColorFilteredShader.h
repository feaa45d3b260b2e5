// The shader that runs another shader's rows through the paint's colour
// filter, so that a blitter sees an ordinary shader. Holds one reference on
// the inner shader and on the filter. UI thread.
#pragma once

#include "graphics/raster/geometry/gxPaintEffects.h"
#include "graphics/raster/shade/gxShader.h"

class gxColorFilteredShader : public gxShader {
 public:
  gxColorFilteredShader(gxShader* inner, gxColorFilter* filter);
  ~gxColorFilteredShader() override;  // releases the filter, then the inner shader

  gxFactory GetFactory() const override { return &CreateFromReader; }
  // The base fields, then the inner shader and the filter as stored objects.
  bool Flatten(gxFlattenWriter& writer) const override;
  // The inner shader's flags less what the filter cannot keep: a filter
  // that may change alpha drops 1 and 2, one without 16-bit rows drops 2.
  uint32_t GetFlags() override;
  bool PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) override;
  void ComputeSpan(int x, int y, uint32_t* out, int count) override;
  void ComputeSpan16(int x, int y, uint16_t* out, int count) override;
  // Forwarded to the inner shader only.
  void BeginShading(const gxRasterBitmap& target, const gxPaint& paint) override;
  void EndShading() override;

  // Base fields, inner shader, filter; null when either cannot be read.
  static gxStorableObject* CreateFromReader(gxFlattenReader& reader);

  gxShader* Inner() const { return m_inner; }
  gxColorFilter* Filter() const { return m_filter; }

 private:
  explicit gxColorFilteredShader(gxFlattenReader& reader) : gxShader(reader) {}
  gxShader* m_inner = nullptr;
  gxColorFilter* m_filter = nullptr;
};
