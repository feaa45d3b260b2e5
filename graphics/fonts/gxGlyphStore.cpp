// Glyph loading through FreeType with the outline and bitmap caches,
// synthetic styles, fallback families and rendering.
#include "graphics/fonts/gxGlyphStore.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_ADVANCES_H

#include <cstring>
#include <new>
#include <type_traits>

#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxFontManager.h"
#include "graphics/fonts/gxFontSettings.h"
#include "graphics/raster/pixels/gxMemory.h"

namespace {

constexpr uint32_t kRenderBufferBytes = 40000;

// No constructor runs, so this suits types whose all-zero bytes are a usable starting state, such
// as gxCacheFile with its null m_file. Memory from here goes back through gx_Free without a
// destructor.
template <class T>
T* NewZeroed() {
  void* p = gx_Alloc(sizeof(T));
  if (!p) return nullptr;
  std::memset(p, 0, sizeof(T));
  return static_cast<T*>(p);
}

// Masking the low six bits rounds a 26.6 value down to a whole pixel for negatives too: -10 gives
// -64, where dividing by 64 would give 0. Ceil64 turns 65 into 128 and -10 into 0.
inline int32_t Floor64(FT_Pos v) { return int32_t(v & ~63L); }
inline int32_t Ceil64(FT_Pos v) { return int32_t((v + 63) & ~63L); }

}  // namespace

// Builds the object only; buffers and caches come with Init. Returns null when the heap refuses.
gxGlyphStore* gxGlyphStore::Create(bool advanceCache) {
  void* p = gx_Alloc(sizeof(gxGlyphStore));
  return p ? new (p) gxGlyphStore(advanceCache) : nullptr;
}

void gxGlyphStore::Destroy(gxGlyphStore* store) {
  if (!store) return;
  store->Shutdown();
  store->~gxGlyphStore();
  gx_Free(store);
}

// Needs m_manager to be set. Once the render buffer exists, each failure goes through Shutdown,
// which releases whatever was made so far. The cache file object has to be made before the caches,
// since their Init calls load through it.
fwResult gxGlyphStore::Init() {
  if (!m_manager) return FW_FAIL;
  m_secondFont = m_manager->secondFont;
  m_bitmap = {};
  m_buffer = static_cast<uint8_t*>(gx_Alloc(kRenderBufferBytes));
  if (!m_buffer) return FW_FAIL;
  m_bufferBytes = kRenderBufferBytes;
  m_pixels = m_buffer;
  m_loadFlags = kLoadFlags;
  m_settings = NewZeroed<gxCacheSettings>();
  m_primary = NewZeroed<gxSizeContext>();
  m_copyOutline = NewZeroed<FT_Outline>();
  if (!m_settings || !m_primary || !m_copyOutline) {
    Shutdown();
    return FW_FAIL;
  }
  m_settings->hintType = GX_HINT_FULL;
  m_settings->Load(m_manager->fromFile);
  // Set after Load, so m_advanceSwitch decides whatever the settings brought.
  m_settings->advanceOn = m_advanceSwitch ? 1 : 0;
  if (m_manager->persistentCaches) {
    m_cacheFile = NewZeroed<gxCacheFile>();
    if (!m_cacheFile) {
      Shutdown();
      return FW_FAIL;
    }
  }
  if (m_secondFont) {
    m_fallback = NewZeroed<gxSizeContext>();
    if (!m_fallback) {
      Shutdown();
      return FW_FAIL;
    }
    // 0x10000 is 1.0 in 16.16, so the fallback context starts with the identity matrix;
    // FallbackCharToIndex later copies the current one over it.
    m_fallback->matrix[0] = m_fallback->matrix[3] = 0x10000;
  }
  const gxCacheSettings& s = *m_settings;
  if (s.advanceOn) {
    // In memory of its own, loaded from its file with the persistent caches.
    void* place = gx_Alloc(sizeof(gxAdvanceCache));
    if (!place) {
      Shutdown();
      return FW_FAIL;
    }
    m_advanceCache = new (place) gxAdvanceCache();
    if (!m_advanceCache->Init(s.advanceBytes, m_cacheFile)) {
      Shutdown();
      return FW_FAIL;
    }
  }
  // Summed in 64 bits so that large settings cannot wrap. The parts are handed out in the order
  // outline, unhinted, bitmap, index, with `next` moving past each one.
  const uint64_t total = uint64_t(s.outlineOn ? s.outlineBytes : 0) + (s.unhintedOn ? s.unhintedBytes : 0) +
                         (s.bitmapOn ? s.bitmapBytes : 0) + (s.indexOn ? s.indexBytes : 0);
  // Nothing shares the block, so the store works without those caches. The advance cache may still
  // exist here, as it has its own memory.
  if (total == 0) return FW_OK;
  // Not written here: each cache clears (or loads) its own part, and a
  // ring cache writes only its hash arrays (gxRingCache::Clear).
  m_cacheMemory = static_cast<uint8_t*>(gx_Alloc(size_t(total)));
  if (!m_cacheMemory) {
    Shutdown();
    return FW_FAIL;
  }
  m_cacheBytes = uint32_t(total);
  uint8_t* next = m_cacheMemory;
  // An outline cache over the next part of the block, with its slot copy.
  auto outlines = [&](int kind, gxOutlineCache** cache, gxSlotCopy** copy) {
    void* place = gx_Alloc(sizeof(gxOutlineCache));
    if (!place) return false;
    *cache = new (place) gxOutlineCache();
    *copy = NewZeroed<gxSlotCopy>();
    if (!*copy) return false;
    (*cache)->Init(s, kind, next, m_cacheFile);
    next += gxOutlineCache::BlockBytes(s, kind);
    return true;
  };
  if ((s.outlineOn && !outlines(GX_CACHE_OUTLINE, &m_outlineCache, &m_slotCopy)) ||
      (s.unhintedOn && !outlines(GX_CACHE_UNHINTED, &m_unhintedCache, &m_unhintedCopy))) {
    Shutdown();
    return FW_FAIL;
  }
  if (s.bitmapOn) {
    void* place = gx_Alloc(sizeof(gxBitmapCache));
    if (!place) {
      Shutdown();
      return FW_FAIL;
    }
    m_bitmapCache = new (place) gxBitmapCache();
    m_bitmapCache->Init(s, next, m_cacheFile);
    next += s.bitmapBytes;
  }
  if (s.indexOn) {
    void* place = gx_Alloc(sizeof(gxCharIndexCache));
    if (!place) {
      Shutdown();
      return FW_FAIL;
    }
    m_indexCache = new (place) gxCharIndexCache();
    m_indexCache->Init(s.indexBytes, next);
  }
  return FW_OK;
}

// Runs from Destroy and also from a failing Init, so it copes with a store that is only partly
// built. Pointers are nulled as they are released, so a second run finds no cache left to save.
// The order matters: the caches save first, while the file object and the block under their arrays
// still exist, and only then do those go.
void gxGlyphStore::Shutdown() {
  gx_Free(m_buffer);
  m_buffer = nullptr;
  m_bufferBytes = 0;
  m_pixels = nullptr;
  // Each cache is saved to its file (when there is one), then freed.
  auto done = [this](auto*& cache) {
    if (!cache) return;
    using Cache = std::remove_reference_t<decltype(*cache)>;
    cache->Save(m_cacheFile);
    cache->~Cache();
    gx_Free(cache);
    cache = nullptr;
  };
  done(m_outlineCache);
  gx_Free(m_slotCopy);
  m_slotCopy = nullptr;
  done(m_bitmapCache);
  done(m_advanceCache);
  done(m_unhintedCache);
  gx_Free(m_unhintedCopy);
  m_unhintedCopy = nullptr;
  gx_Free(m_indexCache);  // nothing to save or destroy: its memory is the block's
  m_indexCache = nullptr;
  if (m_cacheFile) {
    m_cacheFile->Close();
    gx_Free(m_cacheFile);
    m_cacheFile = nullptr;
  }
  gx_Free(m_settings);
  m_settings = nullptr;
  gx_Free(m_fallback);
  m_fallback = nullptr;
  gx_Free(m_primary);
  m_primary = nullptr;
  m_context = nullptr;
  gx_Free(m_copyOutline);
  m_copyOutline = nullptr;
  gx_Free(m_cacheMemory);
  m_cacheMemory = nullptr;
  m_cacheBytes = 0;
  m_library = nullptr;
  m_lastValid = false;
}

// ------------------------------------------------------------- selection

int gxGlyphStore::Activate(gxSizeContext* c, bool reuse) {
  // Each selection passes through here: it points the store at the context's FreeType face and
  // size, then gives every existing cache the same face, so that cache keys match what FreeType
  // will load. m_context changes only after all FreeType calls have succeeded. Returns 1 on
  // success and 0 on failure.
  gxFontFace* face = c->face;
  if (!face || !face->face || !face->size) return 0;
  m_face = face->face;
  m_size = face->size;
  const int32_t* m = c->matrix;
  // The identity matrix is recognised so that LoadGlyph can skip the transform and the bitmap and
  // advance caches can be used; they are bypassed for any other matrix because their keys do not
  // include it.
  m_transform = (m[0] == 0x10000 && m[1] == 0 && m[2] == 0 && m[3] == 0x10000) ? 0 : 1;
  c->emSize = face->face->units_per_EM;
  if (!reuse) {
    if (!face->face->driver) return 0;
    if (FT_Activate_Size(face->size) != 0) return 0;
    // Character size is given in 26.6 points, and at 72 dpi a point is a pixel: 20 px becomes
    // 1280.
    const FT_F26Dot6 size = FT_F26Dot6(c->pixelSize) * 64;
    if (FT_Set_Char_Size(face->face, size, size, 72, 72) != 0) return 0;
  } else if (face->face->size != face->size && FT_Activate_Size(face->size) != 0) {
    return 0;
  }
  m_context = c;
  if (m_outlineCache) m_outlineCache->SelectFace(face->fileKey, c->pixelSize);
  if (m_bitmapCache) m_bitmapCache->SelectFace(face->fileKey, c->pixelSize);
  if (m_unhintedCache) m_unhintedCache->SelectFace(face->fileKey, 0);
  if (m_advanceCache) m_advanceCache->SelectFace(face->fileKey, c->pixelSize, c->option);
  if (m_indexCache) m_indexCache->SelectFace(face->fileKey);
  return 1;
}

int gxGlyphStore::SelectSize(gxFontFace* face, uint32_t pixelSize, int32_t option, const int32_t matrix[4]) {
  if (!m_library || !face || !m_primary) return 0;
  // Clamped before the comparison below, so two different requests above the limit count as the
  // same size.
  if (pixelSize > kMaxPixelSize) pixelSize = kMaxPixelSize;
  gxSizeContext* c = m_primary;
  // Compared before the context is overwritten. The matrix is left out because it does not affect
  // FreeType's scaling; Activate works out m_transform again on each call.
  const bool same = c->face && c->face->fileKey == face->fileKey && c->pixelSize == pixelSize &&
                    c->option == option && c->face->size == face->size;
  c->face = face;
  c->option = option;
  c->pixelSize = pixelSize;
  for (int i = 0; i < 4; ++i) c->matrix[i] = matrix ? matrix[i] : (i == 0 || i == 3 ? 0x10000 : 0);
  const int ok = Activate(c, same);
  // Forgetting the face makes the next call take the full path instead of treating the failed
  // selection as already active.
  if (!ok) c->face = nullptr;
  return ok;
}

// Sets the character size again on every call. The fallback path uses it to switch to m_fallback
// and then back to the primary context.
int gxGlyphStore::SelectSizeContext(gxSizeContext* c) {
  if (!m_library || !c) return 0;
  return Activate(c, false);
}

// -------------------------------------------------------------- indexes

uint32_t gxGlyphStore::IndexIn(gxFontFace* face, uint32_t character) {
  // A zero in the ASCII table means not known yet, so a character the face lacks is looked up
  // again each time.
  if (character < 128 && face->asciiIndex && face->asciiIndex[character]) return face->asciiIndex[character];
  // The index cache keys pairs by the selected face.
  gxCharIndexCache* cache = m_indexCache && m_context && m_context->face == face ? m_indexCache : nullptr;
  if (cache) {
    const uint16_t position = cache->Lookup(face->fileKey, character);
    if (position != gxCharIndexCache::kNone) return cache->Value(position);
  }
  uint32_t code = character;
  // A face without a Unicode map needs its filter to turn the character into the face's own code.
  // Both the index cache and the ASCII table stay keyed by the original character, and a code of 0
  // counts as no glyph.
  if (!face->unicode) {
    if (!face->filter) return 0;
    code = face->filter(character);
  }
  const uint32_t index = code ? FT_Get_Char_Index(face->face, code) : 0;
  if (index && cache) cache->Store(character, index);
  if (character < 128 && face->asciiIndex) face->asciiIndex[character] = uint16_t(index);
  return index;
}

uint32_t gxGlyphStore::CharToIndex(uint32_t character) {
  if (!m_context || !m_context->face || !m_context->face->face) return 0;
  return IndexIn(m_context->face, character);
}

// Takes the first family, in the manager's order, whose face has the character, skipping the file
// already selected. It only fills m_fallback: the caller must pass that to SelectSizeContext
// before loading the index, and select its own context again afterwards.
uint32_t gxGlyphStore::FallbackCharToIndex(uint32_t character) {
  if (!m_manager || !m_fallback || !m_context || !m_context->face) return 0;
  const gxSizeContext& current = *m_context;
  for (int32_t i = 0; i < m_manager->familyCount; ++i) {
    int32_t found = 0;
    gxFontFace* face = m_manager->FindFaceByIndex(i, current.option, &found);
    if (!face || !face->face || face->fileKey == current.face->fileKey) continue;
    if (!face->unicode && !face->filter) continue;
    const uint32_t code = face->unicode ? character : face->filter(character);
    const uint32_t index = code ? FT_Get_Char_Index(face->face, code) : 0;
    if (!index) continue;
    m_fallback->face = face;
    // When the face found already has the requested style, option 0 keeps LoadGlyph from styling
    // it a second time. Otherwise the option stays and the style is synthesised.
    m_fallback->option = (current.option != 0 && found == current.option) ? 0 : current.option;
    m_fallback->pixelSize = current.pixelSize;
    std::memcpy(m_fallback->matrix, current.matrix, sizeof current.matrix);
    m_fallback->emSize = face->face->units_per_EM;
    // Integer arithmetic: an em of 2048 units gives an ascent part of 1755.
    m_fallback->ascentPart = m_fallback->emSize * 6 / 7;
    m_fallback->descentPart = -m_fallback->emSize / 7;
    return index;
  }
  return 0;
}

// -------------------------------------------------------------- loading

void gxGlyphStore::CopyFromSlot(const FT_Outline* o, int32_t advanceX, gxSlotCopy* c) const {
  c->format = GX_TAG_OUTLINE;
  c->advanceX = advanceX;
  c->advanceY = 0;
  c->nParts = 0;
  c->nContours = o->n_contours;
  c->nPoints = o->n_points;
  c->flags = o->flags;
  for (int i = 0; i < o->n_points; ++i) {
    c->points[2 * i] = o->points[i].x;
    c->points[2 * i + 1] = o->points[i].y;
  }
  std::memcpy(c->contours, o->contours, sizeof(short) * size_t(o->n_contours));
  std::memcpy(c->tags, o->tags, size_t(o->n_points));
}

// Points the FT_Outline at the slot copy's own arrays without copying them, so any later embolden,
// shear or transform changes m_slotCopy itself. The result lasts until the copy is next
// overwritten.
void gxGlyphStore::UseCopy() {
  FT_Outline* o = m_copyOutline;
  o->n_contours = m_slotCopy->nContours;
  o->n_points = m_slotCopy->nPoints;
  o->points = reinterpret_cast<FT_Vector*>(m_slotCopy->points);
  o->tags = m_slotCopy->tags;
  o->contours = m_slotCopy->contours;
  o->flags = m_slotCopy->flags;
  m_glyph.format = m_slotCopy->format;
  m_glyph.outline = o;
  m_glyph.advanceX = m_slotCopy->advanceX;
  m_glyph.fromCopy = true;
}

// Tries the styled outline in the cache first, then the plain one, then FreeType. A plain outline
// found in the cache saves the FreeType load but still gets styled below. The result in m_glyph
// refers to either the slot copy or FreeType's glyph slot, so the next load replaces it.
fwResult gxGlyphStore::LoadGlyph(uint32_t index) {
  if (!m_context || !m_face) return FW_FAIL;
  const int option = m_context->option;
  bool plainFetched = false, done = false;
  if (m_outlineCache) {
    if (option != 0 && m_outlineCache->Fetch(index, m_slotCopy, option)) {
      done = true;
    } else if (m_outlineCache->Fetch(index, m_slotCopy, 0)) {
      if (option == 0) done = true;
      else plainFetched = true;
    }
    if (done || plainFetched) UseCopy();
    if (done && m_glyph.format != GX_TAG_OUTLINE) done = plainFetched = false;  // a part list: load it
  }
  if (!done) {
    if (!plainFetched) {
      ++m_engineLoads;
      if (FT_Load_Glyph(m_face, index, FT_Int32(m_loadFlags)) != 0) return FW_FAIL;
      FT_GlyphSlot slot = m_face->glyph;
      m_glyph.format = slot->format == FT_GLYPH_FORMAT_OUTLINE ? GX_TAG_OUTLINE : uint32_t(slot->format);
      m_glyph.outline = &slot->outline;
      m_glyph.advanceX = int32_t(slot->advance.x);
      m_glyph.fromCopy = false;
      if (m_outlineCache && m_glyph.format == GX_TAG_OUTLINE && slot->outline.n_points <= gxSlotCopy::kMaxPoints &&
          slot->outline.n_contours <= gxSlotCopy::kMaxContours) {
        // Stored plain, before any styling, so that one entry can serve as the starting point for
        // every option.
        CopyFromSlot(&slot->outline, m_glyph.advanceX, m_slotCopy);
        m_outlineCache->Store(index, *m_slotCopy, 0);
      }
    }
    if (m_glyph.format == GX_TAG_OUTLINE && option != 0) {
      // The strength is in 26.6 units, so it comes to a 32nd of the size: at 32 px it is 64, one
      // pixel. The advance in m_glyph is not widened.
      if (option & GX_SYNTH_BOLD) FT_Outline_Embolden(m_glyph.outline, FT_Pos(2 * m_context->pixelSize));
      if (option & GX_SYNTH_ITALIC) {
        FT_Matrix shear = {m_shear[0], m_shear[1], m_shear[2], m_shear[3]};
        FT_Outline_Transform(m_glyph.outline, &shear);
      }
      if (m_outlineCache && m_glyph.outline->n_points <= gxSlotCopy::kMaxPoints &&
          m_glyph.outline->n_contours <= gxSlotCopy::kMaxContours) {
        if (!m_glyph.fromCopy) {
          CopyFromSlot(m_glyph.outline, m_glyph.advanceX, m_slotCopy);
          m_outlineCache->Store(index, *m_slotCopy, option);
        } else {
          // The copy's outline was styled in place: store it as it is now.
          gxSlotCopy& c = *m_slotCopy;
          m_outlineCache->Store(index, c, option);
        }
      }
    }
  }
  // Applied last, after both stores, because outline cache keys carry no matrix: cached outlines
  // must stay untransformed.
  if (m_transform && m_glyph.format == GX_TAG_OUTLINE) {
    FT_Matrix m = {m_context->matrix[0], m_context->matrix[1], m_context->matrix[2], m_context->matrix[3]};
    FT_Outline_Transform(m_glyph.outline, &m);
  }
  return FW_OK;
}

// ------------------------------------------------------------ rendering

bool gxGlyphStore::GrowBuffer(uint32_t bytes) {
  if (bytes <= m_bufferBytes) return true;
  gx_Free(m_buffer);
  m_buffer = static_cast<uint8_t*>(gx_Alloc(bytes));
  m_bufferBytes = m_buffer ? bytes : 0;
  return m_buffer != nullptr;
}

const gxGlyphBitmap* gxGlyphStore::Render(FT_Outline* outline, int32_t advance) {
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  // The control box is widened to whole pixels. With x from -10 to 650 and y from -130 to 500 it
  // becomes -64..704 and -192..512: 12 wide, 11 rows, pitch 16, left -1 and top -8.
  const int32_t x0 = Floor64(box.xMin), y0 = Floor64(box.yMin);
  const int32_t x1 = Ceil64(box.xMax), y1 = Ceil64(box.yMax);
  const int64_t width = (int64_t(x1) - x0) / 64, rows = (int64_t(y1) - y0) / 64;
  // The limit keeps the 16-bit header fields in range: even a width of 0x7fff gives a pitch of
  // 0x8000, which still fits.
  if (width < 0 || rows < 0 || width > 0x7fff || rows > 0x7fff) return nullptr;
  const int64_t pitch = (width + 7) & ~7;
  const int64_t bytes = (pitch + 1) * (rows + 1);
  if (bytes > 0x7fffffff || !GrowBuffer(uint32_t(bytes))) return nullptr;
  // FreeType draws over what the target holds and does not clear it first.
  std::memset(m_buffer, 0, size_t(bytes));
  m_pixels = m_buffer;
  // Moves the box's lower left corner to the origin, where the bitmap begins. This alters the
  // caller's outline in place.
  FT_Outline_Translate(outline, -x0, -y0);
  m_bitmap.width = uint16_t(width);
  m_bitmap.rows = uint16_t(rows);
  m_bitmap.pitch = uint16_t(pitch);
  m_bitmap.top = int16_t(-y1 / 64);
  m_bitmap.left = int16_t(x0 / 64);
  m_bitmap.advance = uint16_t(advance);
  // A blank glyph such as a space has no area to draw, but its header and advance are still
  // returned.
  if (width > 0 && rows > 0) {
    FT_Bitmap target;
    std::memset(&target, 0, sizeof target);
    target.rows = unsigned(rows);
    target.width = unsigned(width);
    target.pitch = int(pitch);
    target.buffer = m_buffer;
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(m_library->library, outline, &target);
  }
  return &m_bitmap;
}

const gxGlyphBitmap* gxGlyphStore::GetGlyphBitmap(uint32_t character) {
  if (!m_context || !m_context->face || !m_library) return nullptr;
  const uint32_t key[4] = {character, m_context->face->fileKey, m_context->pixelSize, uint32_t(m_context->option)};
  if (m_lastValid && !m_transform && std::memcmp(key, m_lastKey, sizeof key) == 0) return &m_bitmap;
  // The key is recorded while m_lastValid is false, so a request that fails is not answered from
  // m_bitmap next time.
  std::memcpy(m_lastKey, key, sizeof key);
  m_lastValid = false;
  const bool cacheable = m_bitmapCache && !m_transform && m_context->pixelSize < kBitmapCacheLimit;
  // Keyed by the primary selection, also when the glyph comes from a
  // fallback family, so that the next lookup finds it.
  const uint32_t cacheKey = cacheable ? m_bitmapCache->Key(character, m_context->option) : 0;
  if (cacheable) {
    if (const uint8_t* pixels = m_bitmapCache->FetchPixels(cacheKey, &m_bitmap, m_buffer, m_bufferBytes)) {
      // These may be the cache's own decoded pixels, so callers must read through m_pixels and not
      // assume m_buffer.
      m_pixels = pixels;
      m_lastValid = true;
      return &m_bitmap;
    }
  }
  gxSizeContext* primary = m_context;
  uint32_t index = CharToIndex(character);
  bool fellBack = false;
  if (!index && m_secondFont) {
    index = FallbackCharToIndex(character);
    fellBack = index && SelectSizeContext(m_fallback);
    if (!fellBack) index = 0;
  }
  const gxGlyphBitmap* result = nullptr;
  if (index && fw_Succeeded(LoadGlyph(index)) && m_glyph.format == GX_TAG_OUTLINE) {
    // The advance is FT_Get_Advance's, rounded: the loaded glyph's hinted
    // advance differs from it at small sizes (DejaVu Sans 'T' at 9 px: 6
    // against 5), and text is measured with FT_Get_Advance. Asked after the
    // outline is rendered, as it may load into the glyph slot.
    const int64_t hinted = int64_t(m_glyph.advanceX) * 1024;
    // 26.6 times 1024 is 16.16, and adding 0x8000 rounds to nearest: 345 (about 5.4 px) gives 5.
    // This value stays when FT_Get_Advance fails.
    result = Render(m_glyph.outline, int32_t((hinted + 0x8000) >> 16));
    FT_Fixed advance = 0;
    if (result && FT_Get_Advance(m_face, index, FT_Int32(m_loadFlags), &advance) == 0)
      m_bitmap.advance = uint16_t((advance + 0x8000) >> 16);
    // Must follow the advance correction, so that a later cache hit returns the same header.
    if (result && cacheable) m_bitmapCache->Store(cacheKey, m_bitmap, m_buffer);
  }
  // Only now, as the load and the advance query above needed the fallback's m_face.
  if (fellBack) SelectSizeContext(primary);
  if (!result) {
    m_bitmap = {};
    return nullptr;
  }
  m_lastValid = true;
  return result;
}

const gxGlyphBitmap* gxGlyphStore::RenderOutline(const gxLoadedGlyph& glyph) {
  if (!m_library || !glyph.outline) return nullptr;
  // The bitmap is no longer the last character's.
  m_lastValid = false;
  // Rounds a positive advance up to whole pixels, unlike GetGlyphBitmap: 65 in 26.6 gives 2.
  return Render(glyph.outline, (glyph.advanceX + 63) / 64);
}

int32_t gxGlyphStore::GetAdvance(uint32_t character) {
  if (!m_context || !m_context->face) return 0;
  // An advance record: the glyph index, the advance in the high half of
  // the second word (the record's fourth 16-bit value), the pixel size.
  gxAdvanceCache* cache = m_transform ? nullptr : m_advanceCache;
  uint32_t record[3];
  if (cache && cache->Lookup(character, record)) return int32_t(record[1] >> 16);
  gxSizeContext* primary = m_context;
  uint32_t index = CharToIndex(character);
  bool fellBack = false;
  if (!index && m_secondFont) {
    index = FallbackCharToIndex(character);
    fellBack = index && SelectSizeContext(m_fallback);
    if (!fellBack) index = 0;
  }
  int32_t result = 0;
  FT_Fixed advance = 0;
  if (index && FT_Get_Advance(m_face, index, FT_Int32(m_loadFlags), &advance) == 0)
    result = int32_t((advance + 0x8000) >> 16);
  // Must come before the store: the advance cache builds its key from the selected face, and the
  // next lookup is made under the primary one.
  if (fellBack) SelectSizeContext(primary);
  // The advance has to fit the upper 16 bits of its word: 9 is kept as 0x90000. A character found
  // nowhere is recorded with advance 0, which spares the fallback search next time.
  if (cache && result >= 0 && result <= 0xffff)
    cache->Store(character, index, uint32_t(result) << 16, m_context->pixelSize);
  return result;
}
