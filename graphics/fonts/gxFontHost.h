// The font host: FreeType on the engine heap, the font engine's four shared
// objects (glyph store 1, font manager 2, FreeType library 3, module class
// holder 4), typefaces, the font file opener, and the glyph-cache registry
// that lives in slot 8 of the middleware's graphics globals. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxPaintEffects.h"
#include "graphics/raster/draw/gxGlyph.h"

struct FT_LibraryRec_;
struct FT_MemoryRec_;
class IFile;
class gxDescriptor;
class gxFontManager;
class gxGlyphStore;

// ---------------------------------------------------------- FreeType library

// The library and its memory object (alloc, free and realloc go to the
// engine heap).
struct gxFreeTypeLibrary {
  FT_LibraryRec_* library;
  FT_MemoryRec_* memory;
};
// Makes the library (FT_New_Library over the engine-heap memory object, the
// default modules and properties); null when it cannot be made.
gxFreeTypeLibrary* gx_FT_InitLibrary();
void gx_FT_DoneLibrary(gxFreeTypeLibrary* library);

// ---------------------------------------------------------- module holder

// Keeps structures the font engine creates at run time, by slot. Debian's
// FreeType registers its own module classes, so the engine asks for none:
// the holder is made and destroyed with the other shared objects and its
// slots stay empty unless a caller fills them.
class gxModuleClassHolder {
 public:
  static constexpr int kSlots = 52 + 27 + 3;
  typedef void* (*CreateProc)();
  virtual ~gxModuleClassHolder();
  static gxModuleClassHolder* GetInstance();
  // A filled slot answers 0 with its structure; an empty one calls create
  // and keeps a non-null result (0), else -1.
  int GetOrCreate(int slot, void** out, CreateProc create);

 private:
  void* m_slots[kSlots] = {};
};

// ---------------------------------------------------------- shared objects

enum gxFontSharedIndex { GX_SHARED_GLYPH_STORE = 1, GX_SHARED_FONT_MANAGER = 2, GX_SHARED_FT_LIBRARY = 3,
                         GX_SHARED_MODULE_HOLDER = 4 };
// The shared object of an index, kept by the graphics service (made on its
// first request); null when it cannot be made.
void* gx_GetSharedState(int index);
gxFontManager* gx_GetFontManager();
gxGlyphStore* gx_GetGlyphStore();
gxFreeTypeLibrary* gx_GetFreeTypeLibrary();

// ---------------------------------------------------------- typefaces

// Font id of a family name and style (signed bytes of the name).
uint32_t gx_FontId(const char* faceName, int32_t style);
// A new typeface (count 1) for a family name and style 0..3; null when the
// name is null or there is no manager or face.
gxTypeface* gx_CreateTypeface(const char* faceName, int32_t style);
// "\Windows\<name>" opened for reading as a file object (one reference), or
// null.
IFile* gx_OpenFontFile(const char* fileName);

// ---------------------------------------------------------- glyph caches

// A glyph cache kept by the registry: the scaler context's cache derives
// from it. The registry links it, keeps its descriptor copy and counts its
// memory figure.
class gxRegisteredCache : public gxGlyphCache {
 public:
  ~gxRegisteredCache() override;
  // Copies the descriptor (false without memory).
  bool SetDescriptor(const gxDescriptor* descriptor);
  const gxDescriptor* Descriptor() const { return reinterpret_cast<const gxDescriptor*>(m_descriptor); }
  virtual uint32_t MemoryUsed() const { return 0; }

  gxRegisteredCache* prev = nullptr;
  gxRegisteredCache* next = nullptr;

 private:
  uint8_t* m_descriptor = nullptr;
};

class gxGlyphCacheRegistry {
 public:
  // Makes the glyph cache of a descriptor (the scaler context's maker); null
  // when it cannot.
  typedef gxRegisteredCache* (*Maker)(const gxDescriptor* descriptor);
  // Runs with the found or new cache; 0 keeps the cache in the registry,
  // anything else hands it to the caller.
  typedef int (*Procedure)(gxRegisteredCache* cache, void* context);

  // The registry in slot 8 of the graphics globals, made cleared on first
  // use (its release hook registered); null without memory.
  static gxGlyphCacheRegistry* GetInstance();
  // The glyph cache maker. Until the scaler context installs one, no new
  // cache can be made and FindGlyphCache answers -1 for unknown descriptors.
  static void SetMaker(Maker maker);

  // Finds (hash slot, then the list) or makes the cache of the descriptor
  // and runs procedure(cache, context): answers its result, -1 when no cache
  // could be had.
  int FindGlyphCache(const gxDescriptor* descriptor, Procedure procedure, void* context);
  // A cache handed out earlier comes back at the head of the list.
  void GiveBack(gxRegisteredCache* cache);
  // Destroys every cache in the list.
  void PurgeAll();

  gxRegisteredCache* Head() const { return m_head; }
  uint32_t MemoryTotal() const { return m_total; }
  uint32_t CacheCount() const;

 private:
  void Unlink(gxRegisteredCache* cache);
  void LinkHead(gxRegisteredCache* cache);

  [[maybe_unused]] uint32_t m_unused[16];
  gxRegisteredCache* m_head;
  uint32_t m_total;
  gxRegisteredCache* m_hash[64];
};

// The paint's glyph-cache host over the registry (installed with
// gx_InstallFontHost).
void gx_InstallFontHost();
