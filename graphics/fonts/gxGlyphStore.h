// The glyph store: the one place glyphs are loaded from FreeType. Scaler
// contexts select a face, pixel size, synthetic style and matrix, then ask
// for glyph indexes, advances, outlines and 8-bit bitmaps; the store serves
// them from its caches where it can, applies synthetic bold and italic,
// falls back to the other families for missing characters, and renders
// into one reusable buffer. Shared object 1 of the font host. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "graphics/fonts/gxGlyphCaches.h"

struct FT_FaceRec_;
struct FT_SizeRec_;
struct FT_Outline_;
struct gxFontFace;
struct gxFreeTypeLibrary;
class gxFontManager;
struct gxCacheSettings;

enum gxSyntheticStyle { GX_SYNTH_NONE = 0, GX_SYNTH_BOLD = 1, GX_SYNTH_ITALIC = 2, GX_SYNTH_BOTH = 3 };

struct gxSizeContext {
  gxFontFace* face;
  int32_t option;
  int32_t matrix[4];  // 16.16 {xx, xy, yx, yy}
  uint32_t pixelSize;
  int32_t emSize;
  int32_t ascentPart;   // six sevenths of the em size (fallback context)
  int32_t descentPart;  // minus one seventh
};

// The loaded glyph: an outline of FreeType's slot or of the slot copy.
struct gxLoadedGlyph {
  uint32_t format;
  FT_Outline_* outline;
  int32_t advanceX;  // 26.6, hinted
  bool fromCopy;
};

class gxGlyphStore {
 public:
  static constexpr uint32_t kLoadFlags = 0x10028;
  static constexpr int32_t kItalicShear = 13932;
  static constexpr uint32_t kBitmapCacheLimit = 25;  // pixel sizes below it
  static constexpr uint32_t kMaxPixelSize = 1023;

  // advanceCache: the store also keeps per-character advances (in
  // "ftglyphoptioncache.dat" with the persistent caches); the font host's
  // store leaves it off, as both cache types do.
  static gxGlyphStore* Create(bool advanceCache = false);
  static void Destroy(gxGlyphStore* store);

  void SetManager(gxFontManager* manager) { m_manager = manager; }
  void SetLibrary(gxFreeTypeLibrary* library) { m_library = library; }
  fwResult Init();
  void Shutdown();

  // 1 when the selection is usable, 0 otherwise. Pixel sizes above 1023
  // select 1023.
  int SelectSize(gxFontFace* face, uint32_t pixelSize, int32_t option, const int32_t matrix[4]);
  int SelectSizeContext(gxSizeContext* context);
  uint32_t CharToIndex(uint32_t character);
  uint32_t FallbackCharToIndex(uint32_t character);
  fwResult LoadGlyph(uint32_t glyphIndex);
  // The bitmap header (pixels in Pixels()), or null.
  const gxGlyphBitmap* GetGlyphBitmap(uint32_t character);
  int32_t GetAdvance(uint32_t character);
  const gxGlyphBitmap* RenderOutline(const gxLoadedGlyph& glyph);

  const gxLoadedGlyph& Glyph() const { return m_glyph; }
  // The pixels of the last bitmap: the render buffer, or the bitmap
  // cache's decoded copy of a cached glyph. They stay until the next
  // bitmap is asked for or rendered.
  const uint8_t* Pixels() const { return m_pixels; }
  gxSizeContext* Context() const { return m_context; }
  gxSizeContext* PrimaryContext() const { return m_primary; }
  gxSizeContext* FallbackContext() const { return m_fallback; }
  const gxCacheSettings* CacheSettings() const { return m_settings; }
  gxOutlineCache* OutlineCache() const { return m_outlineCache; }
  gxOutlineCache* UnhintedCache() const { return m_unhintedCache; }
  gxBitmapCache* BitmapCache() const { return m_bitmapCache; }
  gxCharIndexCache* IndexCache() const { return m_indexCache; }
  gxAdvanceCache* AdvanceCache() const { return m_advanceCache; }
  uint32_t CacheMemoryBytes() const { return m_cacheBytes; }
  bool HasLibrary() const { return m_library != nullptr; }
  // FreeType glyph loads so far (cache misses reach FreeType).
  uint32_t EngineLoads() const { return m_engineLoads; }

 private:
  explicit gxGlyphStore(bool advanceCache) : m_advanceSwitch(advanceCache) {}
  int Activate(gxSizeContext* context, bool reuse);
  void CopyFromSlot(const FT_Outline_* outline, int32_t advanceX, gxSlotCopy* copy) const;
  void UseCopy();
  bool GrowBuffer(uint32_t bytes);
  const gxGlyphBitmap* Render(FT_Outline_* outline, int32_t advance);
  uint32_t IndexIn(gxFontFace* face, uint32_t character);

  gxFreeTypeLibrary* m_library = nullptr;
  gxSizeContext* m_context = nullptr;
  gxSizeContext* m_primary = nullptr;
  FT_FaceRec_* m_face = nullptr;
  FT_SizeRec_* m_size = nullptr;
  uint32_t m_loadFlags = kLoadFlags;
  gxGlyphBitmap m_bitmap = {};
  uint8_t* m_buffer = nullptr;
  uint32_t m_bufferBytes = 0;
  const uint8_t* m_pixels = nullptr;
  gxLoadedGlyph m_glyph = {};
  int32_t m_shear[4] = {0x10000, kItalicShear, 0, 0x10000};
  gxBitmapCache* m_bitmapCache = nullptr;
  gxCacheSettings* m_settings = nullptr;
  gxSlotCopy* m_slotCopy = nullptr;
  gxOutlineCache* m_outlineCache = nullptr;
  gxCacheFile* m_cacheFile = nullptr;
  gxSlotCopy* m_unhintedCopy = nullptr;
  gxOutlineCache* m_unhintedCache = nullptr;
  gxCharIndexCache* m_indexCache = nullptr;
  gxAdvanceCache* m_advanceCache = nullptr;
  uint8_t* m_cacheMemory = nullptr;
  uint32_t m_cacheBytes = 0;
  uint8_t m_transform = 0;
  bool m_advanceSwitch;
  uint32_t m_lastKey[4] = {};
  bool m_lastValid = false;
  gxFontManager* m_manager = nullptr;
  gxSizeContext* m_fallback = nullptr;
  uint8_t m_secondFont = 0;
  FT_Outline_* m_copyOutline = nullptr;  // the slot copy seen as an outline
  uint32_t m_engineLoads = 0;
};
