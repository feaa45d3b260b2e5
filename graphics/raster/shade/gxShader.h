// The shader base: the source colour of every pixel a drawing covers. It
// keeps an optional local matrix (shader space to drawing space) and, after
// PrepareToDraw, the inverse of matrix x local matrix with which subclasses
// map device pixels back into shader space. Blitters call PrepareToDraw
// once per drawing, BeginShading, any number of span calls, EndShading.
// Also the combined shader (B over A, or A and B through a transfer mode).
// Per-drawing state, not re-entrant: UI thread only.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/pixels/gxRefCounted.h"

class gxPaint;
class gxTransferMode;
class gxFlattenWriter;
class gxFlattenReader;

// How the total inverse maps a row: 0 without perspective; 1 perspective
// whose x perspective entry is below 16 in magnitude (a constant x step
// along a row, gxMatrix::FixedStepX); 2 full perspective.
enum gxMatrixClass : uint8_t {
  GX_MATRIX_CLASS_AFFINE = 0,
  GX_MATRIX_CLASS_FIXED_STEP = 1,
  GX_MATRIX_CLASS_PERSPECTIVE = 2,
};

// Tile modes reported by GetSourceBitmap.
enum gxTileMode : uint8_t { GX_TILE_CLAMP, GX_TILE_REPEAT, GX_TILE_MIRROR };

class gxShader : public gxStorableObject {
 public:
  // GetFlags bits.
  enum : uint32_t {
    kOpaqueAlpha = 1,     // every colour of ComputeSpan is opaque
    kHasSpan16 = 2,       // ComputeSpan16 may be used (its output is exact)
    kSpan16NoDither = 4,  // the 16-bit output needs no dither
  };
  // Spans of the combined shader are worked in chunks of this many pixels.
  static constexpr int kChunk = 64;

  gxShader() = default;
  // The unflattening constructor: count 1, then the local-matrix flag word
  // and, when set, the 40 bytes of the matrix.
  explicit gxShader(gxFlattenReader& reader);
  ~gxShader() override;  // 0: frees the local matrix copy

  gxFactory GetFactory() const override = 0;  // 1
  // 2: one word (1 with a local matrix, else 0), then the 40 matrix bytes.
  bool Flatten(gxFlattenWriter& writer) const override;
  virtual uint32_t GetFlags() { return 0; }  // 3
  virtual uint32_t Reserved4() { return 0; }  // 4
  // 5: the alpha with which a blitter blends ComputeSpan16's pixels.
  virtual uint8_t GetSpan16Alpha() { return m_paintAlpha; }
  // 6: false when the shader must not be used for this drawing. Every
  // override runs PrepareToDrawBase first.
  virtual bool PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) {
    return PrepareToDrawBase(target, paint, matrix);
  }
  // 7: premultiplied colours of device row y from column x.
  virtual void ComputeSpan(int x, int y, uint32_t* out, int count) = 0;
  // 8: RGB565 pixels; only called when GetFlags has kHasSpan16.
  virtual void ComputeSpan16(int, int, uint16_t*, int) {}
  // 9: the alpha bytes of ComputeSpan's colours.
  virtual void ComputeSpanAlpha(int x, int y, uint8_t* out, int count);
  // 10, 11: bracket every drawing that uses the shader.
  virtual void BeginShading(const gxRasterBitmap&, const gxPaint&) {}
  virtual void EndShading() {}
  // 12: the bitmap, matrix and tile modes of a bitmap shader.
  virtual bool GetSourceBitmap(gxRasterBitmap*, gxMatrix*, gxTileMode[2]) { return false; }
  // 13: true and a key of device row y when, for any x and count, rows of
  // equal keys get the same span (a bitmap stretched taller than it is);
  // false when rows cannot be compared so.
  virtual bool SpanRowKey(int, uint32_t*) { return false; }

  // Stores a copy of the matrix, or frees it when the matrix is the
  // identity. False (the old matrix kept) when the heap refuses the copy.
  bool SetLocalMatrix(const gxMatrix& matrix);
  // True and a copy when a local matrix is set; false and the identity
  // otherwise. `out` may be null.
  bool GetLocalMatrix(gxMatrix* out) const;
  bool HasLocalMatrix() const { return m_localMatrix != nullptr; }

  const gxMatrix& TotalInverse() const { return m_totalInverse; }
  uint8_t PaintAlpha() const { return m_paintAlpha; }
  gxBitmapConfig TargetConfig() const { return m_targetConfig; }
  gxMatrixClass MatrixClass() const { return m_matrixClass; }

 protected:
  // Stores the target's configuration and the paint's alpha, inverts
  // matrix x local matrix and classifies it; false when not invertible.
  bool PrepareToDrawBase(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix);
  // matrix x (local matrix or identity); false on overflow.
  bool TotalMatrix(const gxMatrix& matrix, gxMatrix* out) const;

 private:
  gxMatrix* m_localMatrix = nullptr;
  gxMatrix m_totalInverse;
  uint8_t m_paintAlpha = 0xff;
  gxBitmapConfig m_targetConfig = GX_CONFIG_NONE;
  gxMatrixClass m_matrixClass = GX_MATRIX_CLASS_AFFINE;
};

// Two shaders composed: B over A, or A (destination) and B (source)
// through a transfer mode; the paint alpha applied once at the end. Holds
// one reference on each of A, B and the mode.
class gxCombinedShader : public gxShader {
 public:
  gxCombinedShader(gxShader* a, gxShader* b, gxTransferMode* mode);
  ~gxCombinedShader() override;  // releases mode, B, A

  gxFactory GetFactory() const override { return &CreateFromReader; }
  bool Flatten(gxFlattenWriter& writer) const override;
  bool PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) override;
  void ComputeSpan(int x, int y, uint32_t* out, int count) override;
  void BeginShading(const gxRasterBitmap& target, const gxPaint& paint) override;
  void EndShading() override;

  // Base fields, then A, B and the mode as stored objects; null when an
  // inner shader cannot be read.
  static gxStorableObject* CreateFromReader(gxFlattenReader& reader);

  gxShader* ShaderA() const { return m_a; }
  gxShader* ShaderB() const { return m_b; }
  gxTransferMode* Mode() const { return m_mode; }

 private:
  explicit gxCombinedShader(gxFlattenReader& reader) : gxShader(reader) {}
  gxShader* m_a = nullptr;
  gxShader* m_b = nullptr;
  gxTransferMode* m_mode = nullptr;
};
