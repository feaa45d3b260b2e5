// FreeType on the engine heap, the shared objects of the font engine,
// typefaces, the font file opener and the glyph-cache registry.
#include "graphics/fonts/gxFontHost.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwIFile.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/fonts/gxFontManager.h"
#include "graphics/fonts/gxGlyphStore.h"
#include "graphics/fonts/gxScalerCache.h"
#include "graphics/raster/draw/gxDescriptor.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/mwComponent.h"

// ---------------------------------------------------------- FreeType library

namespace {

// While the library is being set up, `user` counts the requests the heap
// refused.
void CountRefusal(FT_Memory memory) {
  // The user field is null outside gx_FT_InitLibrary, so refusals later in the library's life are
  // not counted; FreeType just sees the null block.
  if (memory->user) ++*static_cast<int*>(memory->user);
}
void* FtAlloc(FT_Memory memory, long size) {
  void* block = size > 0 ? gx_Alloc(size_t(size)) : nullptr;
  if (!block && size > 0) CountRefusal(memory);
  return block;
}
void FtFree(FT_Memory, void* block) { gx_Free(block); }
void* FtRealloc(FT_Memory memory, long, long newSize, void* block) {
  void* grown = gx_Realloc(block, size_t(newSize));
  if (!grown && newSize > 0) CountRefusal(memory);
  return grown;
}

}  // namespace

// Builds the holder, the memory object and the library in that order, and each failure frees what
// was already made in reverse. The memory object has to be filled in before FT_New_Library, which
// allocates through it.
gxFreeTypeLibrary* gx_FT_InitLibrary() {
  auto* holder = static_cast<gxFreeTypeLibrary*>(gx_Alloc(sizeof(gxFreeTypeLibrary)));
  if (!holder) return nullptr;
  auto* memory = static_cast<FT_Memory>(gx_Alloc(sizeof(FT_MemoryRec_)));
  if (!memory) {
    gx_Free(holder);
    return nullptr;
  }
  int refused = 0;
  memory->user = &refused;
  memory->alloc = FtAlloc;
  memory->free = FtFree;
  memory->realloc = FtRealloc;
  FT_Library library = nullptr;
  if (FT_New_Library(memory, &library) != 0 || !library) {
    gx_Free(memory);
    gx_Free(holder);
    return nullptr;
  }
  // FreeType leaves out a module it has no memory for and goes on: a
  // library short of its font drivers would open no face for the whole
  // run, so it is not kept (the next request makes it again).
  FT_Add_Default_Modules(library);
  // Comes after the modules are added, because properties are set on modules that are already
  // registered.
  FT_Set_Default_Properties(library);
  // The counter is a local of this function, so the pointer has to go before any return that keeps
  // the library; a later refusal would otherwise write to a dead stack slot.
  memory->user = nullptr;
  if (refused) {
    FT_Done_Library(library);
    gx_Free(memory);
    gx_Free(holder);
    return nullptr;
  }
  holder->library = library;
  holder->memory = memory;
  return holder;
}

void gx_FT_DoneLibrary(gxFreeTypeLibrary* holder) {
  if (!holder) return;
  // The library goes first: FT_Done_Library frees its blocks through the memory object, which must
  // still exist then.
  if (holder->library) FT_Done_Library(holder->library);
  gx_Free(holder->memory);
  gx_Free(holder);
}

// ---------------------------------------------------------- module holder

gxModuleClassHolder::~gxModuleClassHolder() {
  // Slots are freed as plain engine-heap blocks with no destructor run, so a create procedure has
  // to return memory from gx_Alloc.
  for (void*& slot : m_slots) {
    gx_Free(slot);
    slot = nullptr;
  }
}

gxModuleClassHolder* gxModuleClassHolder::GetInstance() {
  return static_cast<gxModuleClassHolder*>(gx_GetSharedState(GX_SHARED_MODULE_HOLDER));
}

// Valid slots are 0 to 81 (52 + 27 + 3 = 82). A bad slot leaves out untouched, while a failed
// create sets it to null and leaves the slot empty, so the next call tries again.
int gxModuleClassHolder::GetOrCreate(int slot, void** out, CreateProc create) {
  if (slot < 0 || slot >= kSlots || !out) return -1;
  if (!m_slots[slot] && create) m_slots[slot] = create();
  *out = m_slots[slot];
  return m_slots[slot] ? 0 : -1;
}

// ---------------------------------------------------------- shared objects

namespace {

// The registry while its block lives in the graphics globals.
gxGlyphCacheRegistry* g_liveRegistry = nullptr;
// The glyph caches' scaler contexts point at the store, the faces and the
// library: they go before any of those.
void PurgeGlyphCaches() {
  // Reads the pointer instead of calling GetInstance, which would make a new registry in the
  // middle of a teardown.
  if (g_liveRegistry) g_liveRegistry->PurgeAll();
}

void CreateGlyphStore(void** out) { *out = gxGlyphStore::Create(); }
// The store, manager and library destroyers each purge first, so the order in which they are
// destroyed does not matter to the caches; a repeated purge finds an empty list.
void DestroyGlyphStore(void* o) {
  PurgeGlyphCaches();
  gxGlyphStore::Destroy(static_cast<gxGlyphStore*>(o));
}
void CreateFontManager(void** out) { *out = gxFontManager::Create(); }
void DestroyFontManager(void* o) {
  PurgeGlyphCaches();
  gxFontManager::Destroy(static_cast<gxFontManager*>(o));
}
void CreateLibrary(void** out) { *out = gx_FT_InitLibrary(); }
void DestroyLibrary(void* o) {
  PurgeGlyphCaches();
  gx_FT_DoneLibrary(static_cast<gxFreeTypeLibrary*>(o));
}
void CreateHolder(void** out) { *out = new (std::nothrow) gxModuleClassHolder(); }
void DestroyHolder(void* o) { delete static_cast<gxModuleClassHolder*>(o); }

struct SharedMaker {
  gxSharedCreate create;
  gxSharedDestroy destroy;
};
// Indexed by gxFontSharedIndex, so the order must follow that enum. Entry 0 only fills the place
// below the first index, 1.
const SharedMaker kMakers[5] = {{nullptr, nullptr},
                                {CreateGlyphStore, DestroyGlyphStore},
                                {CreateFontManager, DestroyFontManager},
                                {CreateLibrary, DestroyLibrary},
                                {CreateHolder, DestroyHolder}};
// Set while an index is being made: the manager's creation asks for the
// store and the library, and a request for the index being made answers
// null instead of making a second one.
bool g_creating[5] = {};

}  // namespace

void* gx_GetSharedState(int index) {
  if (index < GX_SHARED_GLYPH_STORE || index > GX_SHARED_MODULE_HOLDER || g_creating[index]) return nullptr;
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  if (!service) return nullptr;
  void* object = nullptr;
  // The flag is per index, so the manager's creation can still fetch the store and the library. It
  // is cleared even when nothing was made, so a failure does not block later requests.
  g_creating[index] = true;
  service->GetSharedState(index, &object, kMakers[index].create, kMakers[index].destroy);
  g_creating[index] = false;
  return object;
}

gxFontManager* gx_GetFontManager() { return static_cast<gxFontManager*>(gx_GetSharedState(GX_SHARED_FONT_MANAGER)); }
gxGlyphStore* gx_GetGlyphStore() { return static_cast<gxGlyphStore*>(gx_GetSharedState(GX_SHARED_GLYPH_STORE)); }
gxFreeTypeLibrary* gx_GetFreeTypeLibrary() {
  return static_cast<gxFreeTypeLibrary*>(gx_GetSharedState(GX_SHARED_FT_LIBRARY));
}

// ---------------------------------------------------------- typefaces

uint32_t gx_FontId(const char* faceName, int32_t style) {
  uint32_t h = 0x12345678;
  // Bytes above 127 are sign-extended before they are added: 0xE9 goes in as 0xFFFFFFE9. Reading
  // them as unsigned would change the id of such names.
  for (const char* p = faceName; *p; ++p) h ^= (h << 5) + (h >> 2) + uint32_t(int32_t(int8_t(*p)));
  // The shift leaves the low three bits zero, so styles 0 to 3 of one name always get different
  // ids. An empty name gives 0x91A2B3C0 for style 0 and 0x91A2B3C2 for style 2.
  return uint32_t(style) ^ (h << 3);
}

namespace {
class gxFontTypeface : public gxTypeface {};
}  // namespace

gxTypeface* gx_CreateTypeface(const char* faceName, int32_t style) {
  if (!faceName) return nullptr;
  gxFontManager* manager = gx_GetFontManager();
  if (!manager) return nullptr;
  int32_t found = 0;
  // An unknown name falls back to the manager's default family, and the id taken below is then
  // that family's, not one hashed from the requested name.
  gxFontFace* face = manager->FindFace(faceName, style & 3, &found);
  if (!face) return nullptr;
  gxTypeface* t = new (std::nothrow) gxFontTypeface();
  if (!t) return nullptr;
  t->fontId = face->fontId;
  t->style = uint8_t(style & 3);
  return t;
}

IFile* gx_OpenFontFile(const char* fileName) {
  if (!fileName) return nullptr;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_FILE) || !holder) return nullptr;
  // The prefix takes 9 characters and the terminator 1, so 18 leaves 8 bytes spare: a 9-character
  // name gets 27 bytes and uses 19.
  const size_t size = std::strlen(fileName) + 18;
  char* path = static_cast<char*>(gx_Alloc(size));
  if (!path) return nullptr;
  std::snprintf(path, size, "\\Windows\\%s", fileName);
  IFile* file = holder.As<IFile>();
  const fwResult r = file->Open(path, "rb");
  gx_Free(path);
  if (fw_Failed(r)) return nullptr;
  return static_cast<IFile*>(holder.Detach());
}

// ---------------------------------------------------------- glyph caches

gxRegisteredCache::~gxRegisteredCache() { gx_Free(m_descriptor); }

bool gxRegisteredCache::SetDescriptor(const gxDescriptor* descriptor) {
  const uint32_t n = descriptor->Length();
  // The copy is made before the old descriptor is freed, so a refused allocation leaves the cache
  // with the one it had.
  uint8_t* copy = static_cast<uint8_t*>(gx_Alloc(n));
  if (!copy) return false;
  std::memcpy(copy, descriptor->Bytes(), n);
  gx_Free(m_descriptor);
  m_descriptor = copy;
  return true;
}

namespace {

gxGlyphCacheRegistry::Maker g_maker = nullptr;

// Only empties the registry, since the globals free the block itself. Clearing the live pointer
// keeps a later shared-object teardown from purging through freed memory.
void ReleaseRegistry(void* block) {
  static_cast<gxGlyphCacheRegistry*>(block)->PurgeAll();
  if (g_liveRegistry == block) g_liveRegistry = nullptr;
}

bool SameDescriptor(const gxRegisteredCache* cache, const gxDescriptor* d) {
  return cache && cache->Descriptor() && cache->Descriptor()->Equals(d);
}

}  // namespace

gxGlyphCacheRegistry* gxGlyphCacheRegistry::GetInstance() {
  mwGraphicsGlobals* globals = mw_GetGraphicsGlobals();
  if (!globals) return nullptr;
  void*& slot = globals->slots[mwGraphicsGlobals::kFontHostSlot];
  if (!slot) {
    // The globals free the block with the engine heap's free.
    slot = gx_Alloc(sizeof(gxGlyphCacheRegistry));
    if (!slot) return nullptr;
    // Zeroing stands in for a constructor, which never runs here; a virtual method or a member
    // with a non-zero default would need real construction.
    std::memset(slot, 0, sizeof(gxGlyphCacheRegistry));
    mwGraphicsGlobals::SetFontHostRelease(ReleaseRegistry);
    g_liveRegistry = static_cast<gxGlyphCacheRegistry*>(slot);
  }
  return static_cast<gxGlyphCacheRegistry*>(slot);
}

void gxGlyphCacheRegistry::SetMaker(Maker maker) { g_maker = maker; }

void gxGlyphCacheRegistry::Unlink(gxRegisteredCache* c) {
  if (c->prev) c->prev->next = c->next;
  if (c->next) c->next->prev = c->prev;
  if (m_head == c) m_head = c->next;
  c->prev = c->next = nullptr;
}

void gxGlyphCacheRegistry::LinkHead(gxRegisteredCache* c) {
  c->prev = nullptr;
  c->next = m_head;
  if (m_head) m_head->prev = c;
  m_head = c;
}

// The hash holds one cache per slot as a shortcut; on a miss the whole list is searched, so a
// cache displaced from its slot is still found.
int gxGlyphCacheRegistry::FindGlyphCache(const gxDescriptor* d, Procedure procedure, void* context) {
  const uint32_t slot = gx_GlyphCacheSlot(d->Checksum());
  gxRegisteredCache* cache = nullptr;
  bool isNew = false;
  if (SameDescriptor(m_hash[slot], d)) {
    cache = m_hash[slot];
  } else {
    for (gxRegisteredCache* c = m_head; c; c = c->next)
      if (SameDescriptor(c, d)) {
        cache = c;
        break;
      }
  }
  if (cache) {
    Unlink(cache);
  } else {
    if (!g_maker) return -1;
    cache = g_maker(d);
    if (!cache) return -1;
    if (!cache->Descriptor() && !cache->SetDescriptor(d)) {
      delete cache;
      return -1;
    }
    isNew = true;
  }
  const int result = procedure(cache, context);
  if (result == 0) {
    LinkHead(cache);
    // The total covers listed caches only: a found cache was counted when it entered the list, a
    // new one is added now.
    if (isNew) m_total += cache->MemoryUsed();
    m_hash[slot] = cache;
    return 0;
  }
  // A cache leaving the list takes its figure along, and GiveBack adds the figure of that moment:
  // with a total of 300, handing out 100 leaves 200, and a return at 120 makes 320.
  if (!isNew) m_total -= cache->MemoryUsed();
  // Keeps a second request from getting a cache already in use; it makes another one instead. The
  // slot may meanwhile belong to a different descriptor, hence the comparison.
  if (m_hash[slot] == cache) m_hash[slot] = nullptr;
  return result;
}

// The cache must be out of the list and carry a descriptor. Giving back the current head again
// would link it to itself, and walks of the list would not end.
void gxGlyphCacheRegistry::GiveBack(gxRegisteredCache* cache) {
  if (!cache) return;
  LinkHead(cache);
  m_total += cache->MemoryUsed();
  m_hash[gx_GlyphCacheSlot(cache->Descriptor()->Checksum())] = cache;
}

// Caches that are handed out are not in the list and survive this. The hash holds bare pointers to
// the deleted ones, so it is cleared as well.
void gxGlyphCacheRegistry::PurgeAll() {
  while (gxRegisteredCache* c = m_head) {
    Unlink(c);
    delete c;
  }
  std::memset(m_hash, 0, sizeof m_hash);
  m_total = 0;
}

uint32_t gxGlyphCacheRegistry::CacheCount() const {
  uint32_t n = 0;
  for (gxRegisteredCache* c = m_head; c; c = c->next) ++n;
  return n;
}

// ---------------------------------------------------------- the paint's host

namespace {

struct AcquireContext {
  gxGlyphCacheRegistry* registry;
  gxRegisteredCache* cache;
};

int HandOut(gxRegisteredCache* cache, void* context) {
  static_cast<AcquireContext*>(context)->cache = cache;
  return 1;  // the caller keeps it until the give-back
}

void FindForDescriptor(const gxDescriptor* d, void* context) {
  auto* ctx = static_cast<AcquireContext*>(context);
  // The result can be ignored: HandOut has stored the cache, or the context still holds null.
  ctx->registry->FindGlyphCache(d, HandOut, ctx);
}

gxGlyphCache* Acquire(const gxPaint& paint, const gxMatrix* matrix) {
  AcquireContext ctx{gxGlyphCacheRegistry::GetInstance(), nullptr};
  if (!ctx.registry) return nullptr;
  // The context is on the stack and read right after this call, so the callback has to run before
  // Make returns.
  gxDescriptor::Make(paint, matrix, FindForDescriptor, &ctx);
  return ctx.cache;
}

void Release(gxGlyphCache* cache) {
  gxGlyphCacheRegistry* registry = gxGlyphCacheRegistry::GetInstance();
  // The downcast holds because Acquire hands out nothing but registered caches.
  auto* c = static_cast<gxRegisteredCache*>(cache);
  if (registry)
    registry->GiveBack(c);
  else
    delete c;
}

const gxGlyphCacheHost kHost = {Acquire, Release};

}  // namespace

void gx_InstallFontHost() {
  gx_SetGlyphCacheHost(&kHost);
  gxGlyphCacheRegistry::SetMaker(gx_ScalerCacheMaker);
}
