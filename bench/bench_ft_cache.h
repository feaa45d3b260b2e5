// FreeType's cache subsystem as the warm yardstick of glyph and text
// measures: character to glyph index through the charmap cache, the
// glyph's small bitmap (with its advance) through the sbit cache, rendered
// on a miss from one face at one pixel size with the caller's load flags.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <cstdint>
#include <cstdlib>

class FreeTypeCache {
 public:
  // `path` must outlive the cache (the face is opened on first use).
  FreeTypeCache(const char* path, unsigned pixels, int32_t loadFlags) : path_(path) {
    if (FT_Init_FreeType(&library_) != 0) return;
    // Room for far more glyphs than the benchmarks' sets.
    if (FTC_Manager_New(library_, 1, 1, 4 << 20, &Open, this, &manager_) != 0 ||
        FTC_CMapCache_New(manager_, &cmaps_) != 0 || FTC_SBitCache_New(manager_, &sbits_) != 0)
      sbits_ = nullptr;
    type_.face_id = reinterpret_cast<FTC_FaceID>(this);
    type_.width = pixels;
    type_.height = pixels;
    type_.flags = loadFlags | FT_LOAD_RENDER;
  }
  ~FreeTypeCache() {
    if (manager_) FTC_Manager_Done(manager_);
    if (library_) FT_Done_FreeType(library_);
  }
  FreeTypeCache(const FreeTypeCache&) = delete;
  FreeTypeCache& operator=(const FreeTypeCache&) = delete;

  bool ok() const { return sbits_ != nullptr; }
  // The glyph of character `c`, null when it could not be had.
  FTC_SBit Glyph(uint32_t c) {
    const FT_UInt index = FTC_CMapCache_Lookup(cmaps_, type_.face_id, -1, c);
    FTC_SBit sbit = nullptr;
    return FTC_SBitCache_Lookup(sbits_, &type_, index, &sbit, nullptr) == 0 ? sbit : nullptr;
  }

 private:
  static FT_Error Open(FTC_FaceID, FT_Library library, FT_Pointer self, FT_Face* face) {
    return FT_New_Face(library, static_cast<FreeTypeCache*>(self)->path_, 0, face);
  }

  const char* path_;
  FT_Library library_ = nullptr;
  FTC_Manager manager_ = nullptr;
  FTC_CMapCache cmaps_ = nullptr;
  FTC_SBitCache sbits_ = nullptr;
  FTC_ImageTypeRec type_{};
};
