// The glyph cache of one descriptor: its scaler context, the font metrics,
// one current glyph record found through a 64-slot id hash and a 64-slot
// character hash (keys with the quarter-pixel pen position), and the one
// image buffer and outline path its glyphs share. It is the cache the
// font host's registry makes (gx_ScalerCacheMaker). UI thread.
#pragma once

#include <cstdint>

#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxScalerContext.h"

class gxScalerCache : public gxRegisteredCache {
 public:
  static constexpr uint32_t kMemoryFigure = 941;
  static constexpr uint32_t kEmptyKey = 0xFFFFFFFFu;

  // The cache of a descriptor (copied); null when the descriptor has no
  // scaler record or memory runs out.
  static gxScalerCache* Create(const gxDescriptor* descriptor);
  ~gxScalerCache() override;

  gxGlyph* ScratchGlyph() override { return &m_glyph; }
  void FillMetrics(gxGlyph* glyph) override;
  void FillAdvance(gxGlyph* glyph) override;
  gxGlyph* LookupGlyph(uint32_t character, gxFixed x, gxFixed y) override;
  gxGlyph* LookupGlyphById(uint16_t id, gxFixed x, gxFixed y) override;
  const gxPath* GetGlyphPath(gxGlyph* glyph) override;
  const void* GetGlyphImage(gxGlyph* glyph) override;
  void GetFontMetrics(gxFixed out[5]) override;
  uint32_t MemoryUsed() const override { return kMemoryFigure; }

  gxGlyphScaler* Scaler() const { return m_scaler; }
  uint32_t ImageBufferBytes() const { return m_imageBytes; }
  // Records filled with full metrics (the paint's scratch path counts its
  // own in metricsLookups too).
  uint32_t Loads() const { return metricsLookups; }

 private:
  gxScalerCache() = default;
  gxGlyph* Fill(uint32_t key);
  bool Holds(const gxGlyph* glyph, uint32_t key) const { return glyph && glyph->code == key; }
  gxGlyph* Remeasured(gxGlyph* glyph);

  gxGlyphScaler* m_scaler = nullptr;
  gxFixed m_fontMetrics[5] = {};  // top, ascent, descent, bottom, leading
  gxGlyph* m_idHash[64] = {};
  gxGlyph m_glyph = {};
  uint8_t* m_image = nullptr;
  uint32_t m_imageBytes = 0;
  gxPath* m_path = nullptr;
  struct Slot {
    uint32_t key;
    gxGlyph* glyph;
  };
  Slot m_charHash[64];
};

// The registry's maker of glyph caches (installed by gx_InstallFontHost).
gxRegisteredCache* gx_ScalerCacheMaker(const gxDescriptor* descriptor);
