// The glyph scaler context: turns the glyphs of one descriptor (font,
// size, device matrix, frame and effects) into metrics, coverage images and
// outline paths. The base reads the descriptor and applies its effects
// (frame stroke, path effect, rasterizer, mask filter); the FreeType scaler
// produces the plain glyphs through the glyph store. Owned by the glyph
// cache of its descriptor. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/draw/gxDescriptor.h"
#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/draw/gxGlyph.h"

class gxMatrix;
class gxPath;
class gxPathEffect;
class gxMaskFilter;
class gxRasterizer;
class gxStorableObject;
class gxGlyphStore;
class gxFontManager;
struct gxFontFace;
struct gxMask;

// Mask formats of glyph records.
enum gxGlyphMaskFormat : uint8_t { GX_GLYPH_BW = 0, GX_GLYPH_A8 = 1, GX_GLYPH_LIT = 2, GX_GLYPH_REMEASURE = 255 };

// Glyph ids carry the quarter-pixel position of the pen in bits 24-27
// (y in 24-25, x in 26-27) above the 16-bit id.
inline uint32_t gx_GlyphKey(uint32_t code, gxFixed x, gxFixed y) {
  return code | ((((uint32_t(x) >> 14) & 3) << 2 | ((uint32_t(y) >> 14) & 3)) << 24);
}
// Row bytes of a glyph image: eight-bit formats rounded down from width + 7
// to a multiple of 8, one bit per pixel (width + 7) / 8.
inline uint32_t gx_GlyphRowBytes(uint32_t width, uint8_t format) {
  return format == GX_GLYPH_BW ? (width + 7) >> 3 : (width + 7) & ~7u;
}

class gxGlyphScaler {
 public:
  explicit gxGlyphScaler(const gxDescriptor* descriptor);
  gxGlyphScaler(const gxGlyphScaler&) = delete;
  gxGlyphScaler& operator=(const gxGlyphScaler&) = delete;
  virtual ~gxGlyphScaler();  // 0

  virtual uint32_t GetGlyphCount() = 0;                          // 1
  virtual uint16_t CharToGlyphId(uint32_t character) = 0;        // 2
  virtual void ComputeAdvance(gxGlyph* glyph) = 0;               // 3
  virtual void ComputeGlyphMetrics(gxGlyph* glyph) = 0;          // 4
  virtual void RenderGlyphImage(gxGlyph* glyph) = 0;             // 5
  virtual void BuildGlyphOutline(gxGlyph* glyph, gxPath* path) = 0;  // 6
  // Each out array (may be null): top, ascent, descent, bottom, leading.
  virtual void ComputeFontMetrics(gxFixed x[5], gxFixed y[5]) = 0;  // 7
  virtual void GetEmAscent(gxPoint points[2]) = 0;                   // 8

  // Full metrics of a record with the descriptor's effects applied.
  void GetMetrics(gxGlyph* glyph);
  // Renders the record's image (its buffer set by the caller, cleared).
  void GetImage(gxGlyph* glyph);
  // The outline: `local` before and `device` after the record's matrix
  // where a frame or path effect needs the glyph's own space; `matrix` the
  // matrix between them. Any out may be null.
  void GetPath(gxGlyph* glyph, gxPath* local, gxPath* device, gxMatrix* matrix);
  static void GlyphToMask(const gxGlyph& glyph, gxMask* mask);
  // The identity with the record's 2x2 matrix.
  void GetMatrix(gxMatrix* out) const;
  // The object flattened in the first entry with the tag (one reference),
  // or null.
  static gxStorableObject* GetEffectEntry(const gxDescriptor* descriptor, uint32_t tag);

  const gxGlyphScalerRec& Rec() const { return m_rec; }
  gxPathEffect* PathEffect() const { return m_pathEffect; }
  gxMaskFilter* MaskFilter() const { return m_maskFilter; }
  gxRasterizer* Rasterizer() const { return m_rasterizer; }

 protected:
  gxGlyphScalerRec m_rec;
  gxPathEffect* m_pathEffect = nullptr;
  gxMaskFilter* m_maskFilter = nullptr;
  gxRasterizer* m_rasterizer = nullptr;
  gxGlyphScaler* m_next = nullptr;  // always null here
};

class gxFreeTypeScaler : public gxGlyphScaler {
 public:
  // The context of a descriptor; null when it has no scaler record (or
  // without memory).
  static gxFreeTypeScaler* Create(const gxDescriptor* descriptor);
  ~gxFreeTypeScaler() override;

  uint32_t GetGlyphCount() override { return 65535; }
  uint16_t CharToGlyphId(uint32_t character) override { return uint16_t(character); }
  void ComputeAdvance(gxGlyph* glyph) override;
  void ComputeGlyphMetrics(gxGlyph* glyph) override;
  void RenderGlyphImage(gxGlyph* glyph) override;
  void BuildGlyphOutline(gxGlyph* glyph, gxPath* path) override;
  void ComputeFontMetrics(gxFixed x[5], gxFixed y[5]) override;
  void GetEmAscent(gxPoint points[2]) override;

  gxFontFace* Face() const { return m_face; }
  int32_t PixelSize() const { return m_pixelSize; }
  bool UsesMatrix() const { return m_usesMatrix != 0; }
  const int32_t* Matrix() const { return m_matrix; }  // xx, xy, yx, yy for the font engine
  // The nominal size asked of the font engine at construction (26.6).
  int32_t RequestedSize() const { return m_requested; }

 private:
  explicit gxFreeTypeScaler(const gxDescriptor* descriptor);
  // Selects face, size, style and matrix in the store; false when nothing
  // can be generated.
  bool Select();

  gxFontFace* m_face = nullptr;
  int32_t m_pixelSize = 0;
  int32_t m_requested = 0;
  uint32_t m_usesMatrix = 0;
  int32_t m_matrix[4] = {0x10000, 0, 0, 0x10000};
  gxGlyphStore* m_store = nullptr;
  gxFontManager* m_manager = nullptr;
  // Advances already asked of the store, by character (direct-mapped): the
  // face and size of a scaler never change, so neither do its advances.
  // Measuring and word breaking ask for the same few characters again and
  // again.
  struct AdvanceMemo {
    uint32_t character;
    gxFixed advance;
  };
  static constexpr int kAdvanceMemoSlots = 256;
  static constexpr uint32_t kNoCharacter = 0xFFFFFFFFu;
  AdvanceMemo m_advances[kAdvanceMemoSlots];
};
