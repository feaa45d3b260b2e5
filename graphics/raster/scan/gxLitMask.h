// Three-plane ("lit") masks: the shader that lights the colours of a span
// with the multiply and add planes of the mask being written, and the heap
// blitter that hands such a mask to it while its inner blitter reads the
// first plane as coverage. Made per drawing call by the blitter chooser;
// UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/shade/gxShader.h"

class gxMaskFilter;

class gxLitMaskShader : public gxShader {
 public:
  // Wraps `inner` (may be null: the paint colour), holding one reference.
  explicit gxLitMaskShader(gxShader* inner);
  ~gxLitMaskShader() override;

  gxFactory GetFactory() const override { return &CreateFromReader; }
  // The base fields, the wrapped shader, the colour word.
  bool Flatten(gxFlattenWriter& writer) const override;
  bool PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) override;
  void ComputeSpan(int x, int y, uint32_t* out, int count) override;
  void BeginShading(const gxRasterBitmap& target, const gxPaint& paint) override;
  void EndShading() override;

  static gxStorableObject* CreateFromReader(gxFlattenReader& reader);

  // The mask being written (null outside FillMask).
  void SetMask(const gxMask* mask) { m_mask = mask; }
  gxShader* Inner() const { return m_inner; }
  uint32_t Color() const { return m_color; }

 private:
  explicit gxLitMaskShader(gxFlattenReader& reader);
  template <class T>
  friend gxStorableObject* gx_ReadShader(gxFlattenReader& reader);
  gxShader* m_inner = nullptr;
  uint32_t m_color = 0;  // premultiplied paint colour
  const gxMask* m_mask = nullptr;
};

class gxLitMaskBlitter : public gxBlitter {
 public:
  // Takes the inner blitter (destroyed in place when it lives in the
  // caller's storage, deleted otherwise) and one reference on the shader.
  gxLitMaskBlitter(gxBlitter* inner, gxLitMaskShader* shader, bool innerInStorage);
  ~gxLitMaskBlitter() override;

  void FillSpan(int x, int y, int width) override { m_inner->FillSpan(x, y, width); }
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override {
    m_inner->FillCoverageRuns(x, y, coverage, runs);
  }
  void FillColumn(int x, int y, int height, uint8_t alpha) override { m_inner->FillColumn(x, y, height, alpha); }
  void FillRect(int x, int y, int width, int height) override { m_inner->FillRect(x, y, width, height); }
  // Format 2: the shader gets the mask, the inner blitter its first plane.
  void FillMask(const gxMask& mask, const gxIRect& clip) override;
  const gxRasterBitmap* GetSolidTarget(uint32_t*) override { return nullptr; }

  gxBlitter* Inner() const { return m_inner; }

 private:
  gxBlitter* m_inner;
  gxLitMaskShader* m_shader;
  bool m_innerInStorage;
};

// The format of the masks a mask filter makes (2: three planes); 1 without
// a filter.
uint8_t gx_MaskFilterFormat(gxMaskFilter* filter);
