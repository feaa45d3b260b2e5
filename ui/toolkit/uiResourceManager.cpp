/*
 * Answers UI texts, error pages and decoded images by number. An image request looks in a table of
 * slots first; on a miss it reads the image's bytes from the pack file, decodes them and tries to
 * keep the result in a cache bounded by bytes. Cached entries also form a chain from newest to
 * oldest, from whose old end room is made. Slots, chain and m_cachedBytes describe the same
 * entries and have to change together. Images that leave the cache, or never enter it, are
 * released later, so a pointer just handed out stays usable during the current event.
 */
#include "ui/toolkit/uiResourceManager.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "middleware/services/mwSeek.h"
#include "middleware/windows/mwControlTexts.h"
#include "middleware/windows/mwEventManager.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiFile.h"
#include "ui/toolkit/uiPortHooks.h"
#include "ui/toolkit/uiTexts.h"

// The ids have gaps (13, 14, 28 and others), so a text goes by its id and not its index. The array
// size is fixed by the constant: with fewer rows than that, the rest would be zero-filled and
// registered too.
const uiLegacyText ui_kLegacyTexts[UI_LEGACY_TEXT_COUNT] = {
    {1, "Same file name already exist"},
    {2, "Applied a new setting"},
    {3, "Apply"},
    {4, "Browser information"},
    {5, "Cancel"},
    {6, "Change the title"},
    {7, "Confirm"},
    {8, "Current XXX"},
    {9, "Data save complete"},
    {10, "Data save failed"},
    {11, "Delete a ringtone"},
    {12, "Delete a Vistrel"},
    {15, " %d EA"},
    {16, "To apply a new setting, you must exit the browser"},
    {17, "Data securing failed"},
    {18, "Add to Favorite"},
    {19, "View Favorites"},
    {20, "Function parameter error"},
    {21, "Half Page"},
    {22, "To home"},
    {23, "HomePage : "},
    {24, "Input"},
    {25, "Input a new URL"},
    {26, "Input URL"},
    {27, "Please input a value"},
    {29, "Invalid password"},
    {30, "Library error"},
    {31, "Line"},
    {33, "Next page"},
    {34, "No"},
    {35, "No access rights"},
    {36, "Not enough memory"},
    {37, "No saved data"},
    {38, "No title"},
    {39, "no valid data"},
    {41, "notice"},
    {42, "Out Of Data"},
    {43, "Page"},
    {44, "Previous page"},
    {45, "Refresh"},
    {46, "reset"},
    {47, "Restore the default"},
    {48, "runtime error"},
    {50, "Save this option?"},
    {51, "Screen scroll unit"},
    {52, "Search"},
    {54, "Do you want to delete the data?"},
    {55, "Select a version"},
    {56, "Send"},
    {57, "Setup options"},
    {58, "Please input a XXX"},
    {59, "submit"},
    {60, "Syntax error"},
    {61, "User stop"},
    {62, "WAP 1.0"},
    {63, "Wrong formatted data"},
    {64, "Yes"},
};

namespace {

constexpr char kImagePackPath[] = "res/imgresfile.irp";

// Turns a stored word back into the pointer it was made from; T must be the type that was put in.
template <class T>
T* Cast(fwWord w) {
  return reinterpret_cast<T*>(w);
}

// Opens the pack for reading and writing, as it has always been opened; a
// pack the process may not write is still read.
bool OpenPack(uiFile& file, const char* path) {
  return file.Open(path, UIFILE_UPDATE | UIFILE_BINARY) || file.Open(path, UIFILE_READ | UIFILE_BINARY);
}

// Reads up to `size` bytes; the count read.
uint32_t ReadFully(uiFile& file, uint8_t* buffer, uint32_t size) {
  uint32_t total = 0;
  // A read may give less than asked, so it is repeated; end of file or an error ends the loop with
  // a short count, which the caller has to compare.
  while (total < size) {
    const int32_t got = file.Read(buffer + total, size - total);
    if (got <= 0) break;
    total += uint32_t(got);
  }
  return total;
}

// Answers an image with one reference that the caller must release, or null. The local fwRef drops
// only its own reference on return.
IImage* NewImage() {
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_IMAGE)) return nullptr;
  void* itf = nullptr;
  // The interface comes with a reference of its own.
  fw_QueryInterface(object.Get(), CLSID_IMAGE, &itf);
  // The cast goes through IBase because that is the pointer the query stores; a direct cast from
  // void* would skip any adjustment between the two types.
  return itf ? static_cast<IImage*>(static_cast<IBase*>(itf)) : nullptr;
}

}  // namespace

uiImagePack ui_BuiltInImagePack() { return uiImagePack{kImagePackPath, ui_kImageOffsets, ui_kImageSizes}; }

uiResourceManager::uiResourceManager() : uiResourceManager(ui_BuiltInImagePack()) {}

uiResourceManager::uiResourceManager(const uiImagePack& pack) : uiResourceManager(pack, ui_GetLanguage()) {}

uiResourceManager::uiResourceManager(const uiImagePack& pack, uint32_t language) : m_pack(pack), m_language(language) {
  RegisterLegacyTexts();
}

uiResourceManager::~uiResourceManager() {
  // Unlink moves m_oldest on to the next newer entry, which is what ends the loop. Images are
  // released at once here, not deferred, so no caller may still hold one.
  while (uiImageEntry* entry = m_oldest) {
    Unlink(entry);
    m_slots[entry->id] = nullptr;
    FreeEntry(entry);  // its holders and its image with it
  }
  m_newest = m_oldest = m_cursor = nullptr;
  m_cachedBytes = 0;
  m_chainList.RemoveAll();
  while (!m_leftovers.IsEmpty()) Cast<IImage>(m_leftovers.RemoveAt(0))->Release();
}

void uiResourceManager::RegisterLegacyTexts() {
  ISystem* system = fw_GetSystem();
  void* out = nullptr;
  // Without a system or shell the texts are simply not registered, and construction goes on.
  if (!system || fw_Failed(system->GetShell(&out)) || !out) return;
  auto* shell = static_cast<mwEventManager*>(out);
  void* table = nullptr;
  if (!fw_Failed(shell->GetControlTexts(&table)) && table) {
    auto* texts = static_cast<IControlTexts*>(table);
    for (const uiLegacyText& t : ui_kLegacyTexts) texts->SetText(t.id, t.text);
  }
  // Gives back the shell reference obtained from GetShell.
  shell->Release();
}

const char* uiResourceManager::GetString(uint32_t id) {
  const char* text = ui_GetText(m_language, id);
  return text ? text : "";
}

const char* uiResourceManager::GetErrorPage(int32_t state, int32_t errorKind, uintptr_t detail) {
  for (char& c : m_errorPage) c = 0;
  // Chinese has no page of its own: it takes the English one, so a failed
  // load never shows a blank page.
  if (m_language == UI_LANGUAGE_SPANISH) return ui_BuildCompactErrorPage(state, errorKind, detail, m_errorPage);
  return ui_BuildErrorPage(state, errorKind, detail, m_errorPage);
}

uint32_t uiResourceManager::GetStyleImageId(int32_t kind) {
  if (kind < 8 || kind > 16) return 0;
  // Kinds 8-10, 11-13 and 14-16 share the same three images. Kind 12 gives (12 - 8) % 3 = 1, the
  // middle part: 468 in style 2, 500 in the default style.
  const uint32_t part = uint32_t(kind - 8) % 3;  // 0 top, 1 middle, 2 bottom
  switch (m_imageStyle) {
    case 1: return 464 + part;
    case 2: return 467 + part;
    default: return 499 + part;
  }
}

// ---------------------------------------------------------------- images

int32_t uiResourceManager::GetImage(uint32_t id, fwSize* size, IImage** image) {
  // Both outputs are optional and are cleared before any check, so each refusal below leaves them
  // empty.
  if (image) *image = nullptr;
  if (size) *size = fwSize{0, 0};
  // Ids 1-662: 0 and everything past the tables are refused.
  if (id == 0 || id >= UI_IMAGE_COUNT) return 0;
  if (uiImageEntry* entry = m_slots[id]) {
    // A hit becomes the newest entry, which puts it last in line for eviction.
    TouchEntry(entry);
    if (image) *image = entry->image;
    if (size) *size = fwSize{entry->width, entry->height};
    return 1;
  }
  uiImageEntry* entry = NewEntry();
  if (!entry) return 0;
  if (!LoadImageEntry(id, entry)) {
    FreeEntry(entry);
    return 0;
  }
  // Copied before CacheEntry, because the path without caching frees the entry and the answers are
  // still needed after it.
  IImage* loaded = entry->image;
  const fwSize loadedSize{entry->width, entry->height};
  if (!CacheEntry(id, entry)) {
    // Not cached: the caller draws it during this event; it goes after.
    entry->image = nullptr;
    FreeEntry(entry);
    ReleaseLater(loaded);
  }
  if (image) *image = loaded;
  if (size) *size = loadedSize;
  return 1;
}

int uiResourceManager::LoadImageEntry(uint32_t id, uiImageEntry* entry) {
  const int32_t offset = m_pack.offsets[id];
  const int32_t length = m_pack.sizes[id];
  // A negative offset or an empty length in the tables marks an id that cannot be loaded, so the
  // pack is not even opened.
  if (offset < 0 || length <= 0) return 0;
  uiFile file;
  if (!OpenPack(file, m_pack.path)) return 0;
  ++m_fileReads;
  if (fw_Failed(file.File()->Seek(MW_SEEK_START, offset))) return 0;
  auto* data = static_cast<uint8_t*>(fw_Alloc(size_t(length)));
  if (!data) return 0;
  int result = 0;
  // Only the whole image is decoded: a short read (a pack cut or older
  // than its tables) fails like a missing one.
  if (ReadFully(file, data, uint32_t(length)) == uint32_t(length)) {
    if (IImage* img = NewImage()) {
      fwSize natural{0, 0};
      // Loading, decoding and measuring all finish while the data buffer is still alive; it is
      // freed below. The entry is filled only when all of them succeed, so after a failure
      // FreeEntry has no image to release.
      if (fw_Succeeded(img->LoadMemory(data, length, 0)) && fw_Succeeded(img->Decode(0)) &&
          fw_Succeeded(img->GetSize(&natural)) && natural.width > 0 && natural.height > 0) {
        entry->id = id;
        entry->image = img;
        entry->width = natural.width;
        entry->height = natural.height;
        result = 1;
      } else {
        img->Release();
      }
    }
  }
  fw_Free(data);
  return result;
}

int32_t uiResourceManager::Cost(IImage* image, int32_t width, int32_t height, bool* ok) {
  uint8_t depth = 0;
  *ok = image && fw_Succeeded(image->GetBitDepth(&depth));
  if (!*ok) return 0;
  // Computed wide: a product beyond 32 bits is simply too big to cache.
  const int64_t cost = int64_t(depth) * int64_t(height) * int64_t(width) / 8;
  return cost > INT32_MAX ? INT32_MAX : int32_t(cost);
}

bool uiResourceManager::CacheEntry(uint32_t id, uiImageEntry* entry) {
  bool ok = false;
  const int32_t cost = Cost(entry->image, entry->width, entry->height, &ok);
  if (!ok || cost > UI_IMAGE_CACHE_LIMIT) return false;
  // Passing the limit evicts down to the level, not just below the limit. Taking 100 and 80 as
  // limit and level, 95 cached plus 10 new is 105, so the oldest go until at most 70 remain. The
  // new entry is not linked yet and cannot be evicted itself.
  if (int64_t(m_cachedBytes) + cost > UI_IMAGE_CACHE_LIMIT) {
    do {
      // The chain is empty and the image alone is still above the level, so it stays uncached.
      if (!m_oldest) return false;
      // The loop advances only because each chained entry is also in its slot; with an empty slot
      // ReleaseImage would return without unlinking.
      ReleaseImage(m_oldest->id, 0);
    } while (int64_t(m_cachedBytes) + cost > UI_IMAGE_CACHE_LEVEL);
  }
  LinkNewest(entry);
  m_slots[id] = entry;
  m_cachedBytes += cost;
  return true;
}

void uiResourceManager::ReleaseImage(uint32_t id, uintptr_t key) {
  if (id >= UI_IMAGE_COUNT) return;
  uiImageEntry* entry = m_slots[id];
  if (!entry) return;
  // The key only picks the holder whose observer is withdrawn; the entry goes whether or not one
  // matches. This must precede ClearHolders, which frees the holder record passed here.
  for (uiImageHolder* holder : entry->holders) {
    if (holder->key == key) {
      entry->image->SetObserver(nullptr, reinterpret_cast<uintptr_t>(holder));
      break;
    }
  }
  Unlink(entry);
  ClearHolders(entry);
  bool ok = false;
  // The cost is read from the image, so it is taken off while the entry still has it.
  m_cachedBytes -= Cost(entry->image, entry->width, entry->height, &ok);
  m_slots[id] = nullptr;
  // A caller may still draw the image in the event under way.
  ReleaseLater(entry->image);
  // ReleaseLater now has the reference; leaving the pointer would make FreeEntry release it a
  // second time.
  entry->image = nullptr;
  FreeEntry(entry);
}

fwSize uiResourceManager::GetImageSize(uint32_t id) {
  // A cached size is answered without touching the entry, so asking for sizes does not change the
  // eviction order. A miss loads the whole image and may evict others.
  if (id < UI_IMAGE_COUNT && m_slots[id]) return fwSize{m_slots[id]->width, m_slots[id]->height};
  fwSize size{0, 0};
  if (!GetImage(id, &size, nullptr)) return fwSize{0, 0};
  return size;
}

// Takes over the caller's reference. It goes to the deferred list, else to m_leftovers until the
// destructor, and is released at once only if neither has room.
void uiResourceManager::ReleaseLater(IImage* image) {
  if (!image) return;
  if (uiDeferredRelease::Add(static_cast<IBase*>(image))) return;
  // Without room on the list the image stays until the manager goes rather
  // than being freed under a caller.
  if (!m_leftovers.AddTail(reinterpret_cast<fwWord>(image))) image->Release();
}

// ---------------------------------------------------------------- the chain

void uiResourceManager::Unlink(uiImageEntry* entry) {
  if (entry->newer) entry->newer->older = entry->older;
  if (entry->older) entry->older->newer = entry->newer;
  if (m_newest == entry) m_newest = entry->older;
  if (m_oldest == entry) m_oldest = entry->newer;
  // The cursor falls back to the newest entry, so this has to follow the update of m_newest. Slot
  // and byte count are left to the caller.
  if (m_cursor == entry) m_cursor = m_newest;
  entry->newer = entry->older = nullptr;
}

// The entry must not be in the chain already. The first one becomes newest, oldest and cursor
// together; later ones leave the other two alone.
void uiResourceManager::LinkNewest(uiImageEntry* entry) {
  entry->newer = nullptr;
  entry->older = m_newest;
  if (m_newest) m_newest->newer = entry;
  m_newest = entry;
  if (!m_oldest) {
    m_oldest = entry;
    m_cursor = entry;
  }
}

void uiResourceManager::TouchEntry(uiImageEntry* entry) {
  if (m_newest == entry) return;
  // Touching A in the chain C, B, A (newest first) gives A, C, B, and B is now the first to be
  // evicted.
  Unlink(entry);
  LinkNewest(entry);
}

uint32_t uiResourceManager::CachedCount() const {
  uint32_t n = 0;
  for (const uiImageEntry* e = m_newest; e; e = e->older) ++n;
  return n;
}

// Writes ids newest first and stops at max, so the array needs room for max entries at most.
uint32_t uiResourceManager::CachedIds(uint32_t* ids, uint32_t max) const {
  uint32_t n = 0;
  for (const uiImageEntry* e = m_newest; e && n < max; e = e->older) ids[n++] = e->id;
  return n;
}

void uiResourceManager::ClearHolders(uiImageEntry* entry) {
  while (!entry->holders.IsEmpty()) {
    uiImageHolder* holder = entry->holders.RemoveAt(0);
    holder->items.RemoveAll();
    // Holders live in fw memory, so they are destroyed by hand and handed to fw_Free; delete would
    // not match.
    holder->~uiImageHolder();
    fw_Free(holder);
  }
}

uiImageEntry* uiResourceManager::NewEntry() {
  void* block = fw_AllocZero(sizeof(uiImageEntry));
  if (!block) return nullptr;
  // Built in place so that the holder list is properly constructed; FreeEntry undoes it with an
  // explicit destructor call and fw_Free.
  return new (block) uiImageEntry{};
}

// The entry must already be out of the chain and its slot. An image still set is released at once,
// so a caller that passes it on clears the field first.
void uiResourceManager::FreeEntry(uiImageEntry* entry) {
  if (!entry) return;
  ClearHolders(entry);
  if (entry->image) entry->image->Release();
  entry->~uiImageEntry();
  fw_Free(entry);
}
