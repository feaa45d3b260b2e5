// The favicon cache: the site icons of visited pages kept on disk. At most
// 50 entries, each linking a page URL to an icon URL and to an image file,
// with a lifetime of 30 days. Decoded images are shared while in use: one
// image object per stored file, counted, so that many rows can show one icon.
//
// Files (through the middleware's file services, relative to the program's
// file root):
//   "favicon/faviconinfo.dat"  the entries, 136 bytes each, no header:
//                              page URL (64 bytes, at most 63 and zeros),
//                              icon URL (64 bytes, likewise), image size and
//                              time stamp (32-bit little-endian each)
//   "favicon/img/<stamp>.dat"  the image bytes exactly as received
// Several entries may share one icon URL and then one stamp and one file;
// two different icons never share a stamp.
//
// A singleton made on first use; it ends with the browser UI's component
// (or DestroyInstance). UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"

class IBase;

constexpr int32_t UI_FAVICON_MAX_ENTRIES = 50;
constexpr size_t UI_FAVICON_URL_FIELD = 64;       // 63 bytes and a zero
constexpr size_t UI_FAVICON_RECORD_SIZE = 136;    // one index record on disk
constexpr uint32_t UI_FAVICON_LIFETIME = 2592000;  // 30 days in seconds

// One entry, as it is in memory; written and read field by field.
struct uiFaviconEntry {
  char pageUrl[UI_FAVICON_URL_FIELD];
  char iconUrl[UI_FAVICON_URL_FIELD];
  uint32_t size;   // bytes of the image file
  uint32_t stamp;  // seconds when stored; names the image file
};

// A decoded image handed out by the cache.
struct uiFaviconImageUse {
  IBase* image;       // the cache's own reference
  uint32_t stamp;     // the file it was loaded from
  int32_t extraUses;  // uses beyond the first
};

class uiFaviconCache : public fwNamedObject {
 public:
  // The singleton: made on first use (the folder "favicon/img" is made and
  // the index loaded). Null only when memory runs out.
  static uiFaviconCache* GetInstance();
  // Clears the entries and frees the singleton (the main frame's teardown;
  // tests). A later GetInstance loads the index again.
  static void DestroyInstance();

  // Stores the bytes of an icon for a page: 1 stored, 0 not (no page URL,
  // no bytes, no clock, or a file that cannot be written).
  int AddImage(const char* pageUrl, const char* iconUrl, const uint8_t* bytes, uint32_t size);
  // Adds an entry for another page using an icon already stored: 1, or 0
  // when no entry has that icon URL.
  int LinkPage(const char* pageUrl, const char* iconUrl);
  // The index of the first entry whose page URL (byIcon 0) or icon URL
  // (byIcon 1) begins with the URL's first 63 bytes; -1 when none or when
  // the URL does not look like a host name with a dot.
  int32_t FindEntry(const char* url, int byIcon);
  // The decoded image of an entry, with one reference for the caller that
  // goes back through ReleaseImage; null when the entry is missing or empty,
  // its file is unreadable (its entries are dropped then) or does not decode.
  IBase* LoadImage(int32_t index);
  // Gives back an image of LoadImage: 1, or 0 when the cache did not hand
  // it out.
  int ReleaseImage(IBase* image);
  // 1 when the page has an entry younger than 30 days; an older entry is
  // dropped (its file too, unless another entry shares it) and 0 answered.
  int CheckFresh(const char* pageUrl);
  // Releases every loaded image and frees every entry.
  void ClearEntries();

  int32_t EntryCount() const { return int32_t(m_entries.GetCount()); }
  // The entry at an index (list order, oldest first), or null.
  const uiFaviconEntry* EntryAt(int32_t index);

  // The image file's path of a stamp ("favicon/img/<stamp>.dat").
  static void ImagePath(uint32_t stamp, char* buffer, size_t size);

 private:
  uiFaviconCache();
  ~uiFaviconCache() override;
  uiFaviconCache(const uiFaviconCache&) = delete;
  uiFaviconCache& operator=(const uiFaviconCache&) = delete;

  // Reads the index (a damaged record is dropped alone, the index then
  // written again) and removes the image files no entry names.
  void Load();
  void LoadIndex();
  void RemoveUnnamedImages();
  bool Save();
  bool RemoveOldest();
  // Deletes the stamp's file unless an entry still names it.
  void DeleteFileIfUnused(uint32_t stamp);
  bool StampInUse(uint32_t stamp);
  uiFaviconEntry* NewEntry(const char* pageUrl, const char* iconUrl, uint32_t size, uint32_t stamp);

  fwTypedList<uiFaviconEntry> m_entries;     // oldest first; owned
  fwTypedList<uiFaviconImageUse> m_uses;     // owned
};

// The cached image of a page URL with one use for the caller, or null. Every
// image is given back with ui_ReleaseFaviconImage.
IBase* ui_GetFaviconImage(const char* url);
// Gives back one use of an image of ui_GetFaviconImage: 1, or 2 when the
// cache did not hand it out.
int ui_ReleaseFaviconImage(IBase* image);
inline int ui_HasFavicon(IBase* image) { return ui_ReleaseFaviconImage(image); }
