// The colour shader: one premultiplied colour (and its RGB565 packing) for
// every pixel, either its own colour scaled by the paint alpha or, when it
// inherits, the paint's colour. The blitter chooser installs an inheriting
// one when a plain-colour paint must go through the shader path (a transfer
// mode or a colour filter). UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/shade/gxShader.h"

class gxColorShader : public gxShader {
 public:
  // An inheriting shader (count 1, no local matrix).
  gxColorShader() : m_inherit(true) {}
  // Its own unpremultiplied ARGB colour.
  explicit gxColorShader(uint32_t color) : m_color(color), m_inherit(false) {}

  gxFactory GetFactory() const override { return &CreateFromReader; }
  // The base fields, the inherit flag as a word, then the colour word when
  // the flag is clear.
  bool Flatten(gxFlattenWriter& writer) const override;
  // 3 (opaque, 16-bit) for an opaque colour, else 2.
  uint32_t GetFlags() override { return (m_premultiplied >> 24) == 0xff ? 3 : 2; }
  uint8_t GetSpan16Alpha() override { return uint8_t(m_premultiplied >> 24); }
  bool PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) override;
  void ComputeSpan(int x, int y, uint32_t* out, int count) override;
  void ComputeSpan16(int x, int y, uint16_t* out, int count) override;
  void ComputeSpanAlpha(int x, int y, uint8_t* out, int count) override;

  static gxStorableObject* CreateFromReader(gxFlattenReader& reader);

  bool Inherits() const { return m_inherit; }
  uint32_t Premultiplied() const { return m_premultiplied; }
  uint16_t Color565() const { return m_color565; }

 private:
  explicit gxColorShader(gxFlattenReader& reader);
  template <class T>
  friend gxStorableObject* gx_ReadShader(gxFlattenReader& reader);

  uint32_t m_color = 0;  // unpremultiplied, used without the inherit flag
  uint32_t m_premultiplied = 0;
  uint16_t m_color565 = 0;
  bool m_inherit;
};
