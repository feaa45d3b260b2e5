// FreeType's cache subsystem as the warm yardstick of glyph and text
// measures: character to glyph index through the charmap cache, the
// glyph's small bitmap (with its advance) through the sbit cache, rendered
// on a miss from one face at one pixel size with the caller's load flags.
// The face reads the font through a stream of our own over the file's bytes
// in memory, which counts its reads: a glyph load reads the glyph's data, a
// lookup that the cache answers reads nothing, so a benchmark checks that
// its timed lookups never loaded (Reads() unchanged). One thread.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

class FreeTypeCache {
 public:
  // The bytes the cache manager may hold: room for every glyph of the
  // benchmarks' sets (at most a few hundred glyphs below 32 px, a few
  // hundred bytes each) many times over, so that nothing is flushed while
  // they are used; Reads() shows it.
  static constexpr FT_ULong kCacheBytes = 4 << 20;

  FreeTypeCache(const char* path, unsigned pixels, int32_t loadFlags) {
    if (FILE* f = std::fopen(path, "rb")) {
      char chunk[65536];
      for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) font_.insert(font_.end(), chunk, chunk + n);
      std::fclose(f);
    }
    if (font_.empty() || FT_Init_FreeType(&library_) != 0) return;
    if (FTC_Manager_New(library_, 1, 1, kCacheBytes, &Open, this, &manager_) != 0 ||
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
  // Reads of the font's data so far (the face opening, then glyph loads).
  uint64_t Reads() const { return reads_; }

 private:
  static FT_Error Open(FTC_FaceID, FT_Library library, FT_Pointer self, FT_Face* face) {
    FreeTypeCache* c = static_cast<FreeTypeCache*>(self);
    std::memset(&c->stream_, 0, sizeof c->stream_);
    c->stream_.size = static_cast<unsigned long>(c->font_.size());
    c->stream_.descriptor.pointer = c;
    c->stream_.read = &Read;
    c->stream_.close = &Close;
    FT_Open_Args args;
    std::memset(&args, 0, sizeof args);
    args.flags = FT_OPEN_STREAM;
    args.stream = &c->stream_;
    return FT_Open_Face(library, &args, 0, face);
  }
  // FreeType's stream read: `count` bytes at `offset`; a count of 0 is a
  // seek, which answers 0 for a position inside the font.
  static unsigned long Read(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    FreeTypeCache* c = static_cast<FreeTypeCache*>(stream->descriptor.pointer);
    const size_t size = c->font_.size();
    if (count == 0) return offset <= size ? 0 : 1;
    ++c->reads_;
    if (offset >= size) return 0;
    const size_t n = count < size - offset ? count : size - offset;
    std::memcpy(buffer, c->font_.data() + offset, n);
    return static_cast<unsigned long>(n);
  }
  static void Close(FT_Stream) {}

  std::vector<unsigned char> font_;
  FT_StreamRec stream_{};
  uint64_t reads_ = 0;
  FT_Library library_ = nullptr;
  FTC_Manager manager_ = nullptr;
  FTC_CMapCache cmaps_ = nullptr;
  FTC_SBitCache sbits_ = nullptr;
  FTC_ImageTypeRec type_{};
};
