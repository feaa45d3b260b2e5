// The resource manager: UI texts by id in its language (the device's,
// ui_GetLanguage, unless it is made with another), the error pages, and the
// decoded UI images, read on demand from the image pack
// "res/imgresfile.irp" and kept in a least-recently-used cache of about
// 10 MiB. The application object makes exactly one; at construction it
// hands the legacy texts of the form controls to the event manager's control
// text table. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "ui/toolkit/uiErrorPage.h"
#include "ui/toolkit/uiImageTables.h"
#include "ui/toolkit/uiResourceInterface.h"

class IImage;

// Where the images come from: the pack's path (handed unchanged to the file
// service, relative paths lie in the program folder) and its offset and size
// tables of UI_IMAGE_TABLE_WORDS words. The built-in pack by default; tests
// hand in packs of their own.
struct uiImagePack {
  const char* path;
  const int32_t* offsets;
  const int32_t* sizes;
};
uiImagePack ui_BuiltInImagePack();

// A record of someone holding an image: the key is its second word; it
// keeps a list of its own. Nothing in the browser adds holders yet; the
// manager withdraws a holder from the image's observers by its key and frees
// the records with the entry.
struct uiImageHolder {
  uintptr_t reserved;
  uintptr_t key;
  fwList items;
};

// One cached image; the entry holds the image's only reference.
struct uiImageEntry {
  uint32_t id;
  int32_t width;
  int32_t height;
  IImage* image;
  fwTypedList<uiImageHolder> holders;
  uiImageEntry* newer;  // towards the newest; null for the newest
  uiImageEntry* older;  // towards the oldest; null for the oldest
};

// Cache budget: eviction starts above the limit and goes down to the level.
constexpr int32_t UI_IMAGE_CACHE_LIMIT = 0xa00000;  // 10 MiB
constexpr int32_t UI_IMAGE_CACHE_LEVEL = 0x700000;  // 7 MiB

// The legacy texts of the form controls: ids 1-64 of the control text table
// but 13, 14, 28, 32, 40, 49 and 53.
constexpr uint32_t UI_LEGACY_TEXT_COUNT = 57;
struct uiLegacyText {
  int32_t id;
  const char* text;
};
extern const uiLegacyText ui_kLegacyTexts[UI_LEGACY_TEXT_COUNT];

class uiResourceManager : public IResourceManager {
 public:
  uiResourceManager();
  explicit uiResourceManager(const uiImagePack& pack);
  // With a UI language word (UI_LANGUAGE_*) of its own.
  uiResourceManager(const uiImagePack& pack, uint32_t language);
  ~uiResourceManager() override;
  uiResourceManager(const uiResourceManager&) = delete;
  uiResourceManager& operator=(const uiResourceManager&) = delete;

  // Language 2 and every language but 6 get the first page style (Chinese
  // takes the English page rather than none), 6 the second.
  const char* GetErrorPage(int32_t state, int32_t errorKind, uintptr_t detail) override;
  const char* GetString(uint32_t id) override;
  // Ids 1-662. An image the cache cannot take is still answered; it is
  // released when the current event has been processed (the toolkit's
  // deferred-release list), as is an image evicted from the cache, so a
  // caller may draw what it got until its event ends.
  int32_t GetImage(uint32_t id, fwSize* size, IImage** image) override;
  void ReleaseImage(uint32_t id, uintptr_t key) override;
  fwSize GetImageSize(uint32_t id) override;
  uint32_t GetStyleImageId(int32_t kind) override;

  // Screens switch the image set (0, 1 or 2) while they create windows.
  void SetImageStyle(uint32_t style) { m_imageStyle = style; }
  uint32_t ImageStyle() const { return m_imageStyle; }

  // ---- state, for checks
  int32_t CachedBytes() const { return m_cachedBytes; }
  bool IsCached(uint32_t id) const { return id < UI_IMAGE_COUNT && m_slots[id] != nullptr; }
  uint32_t CachedCount() const;
  // Ids from the newest to the oldest (at most `max` of them); the count.
  uint32_t CachedIds(uint32_t* ids, uint32_t max) const;
  // How often the pack was read, and the holders of a cached id (null when
  // it is not cached).
  uint32_t FileReads() const { return m_fileReads; }
  fwTypedList<uiImageHolder>* Holders(uint32_t id) { return IsCached(id) ? &m_slots[id]->holders : nullptr; }

 private:
  void RegisterLegacyTexts();
  int LoadImageEntry(uint32_t id, uiImageEntry* entry);
  // True when the entry was taken into the cache.
  bool CacheEntry(uint32_t id, uiImageEntry* entry);
  void TouchEntry(uiImageEntry* entry);
  void Unlink(uiImageEntry* entry);
  void LinkNewest(uiImageEntry* entry);
  static void ClearHolders(uiImageEntry* entry);
  static int32_t Cost(IImage* image, int32_t width, int32_t height, bool* ok);
  // Hands the image's reference to the deferred-release list (kept until
  // destruction when the list cannot take it).
  void ReleaseLater(IImage* image);
  static uiImageEntry* NewEntry();
  static void FreeEntry(uiImageEntry* entry);

  uiImagePack m_pack;
  uiImageEntry* m_slots[UI_IMAGE_COUNT] = {};
  uiImageEntry* m_newest = nullptr;
  uiImageEntry* m_oldest = nullptr;
  uiImageEntry* m_cursor = nullptr;
  fwList m_chainList;
  fwList m_leftovers;  // images the deferred-release list could not take
  char m_errorPage[UI_ERROR_PAGE_SIZE] = {};
  int32_t m_cachedBytes = 0;
  uint32_t m_imageStyle = 0;
  uint32_t m_fileReads = 0;
  uint32_t m_language;
};
