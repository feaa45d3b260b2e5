// The favicon cache: entries, their index file and image files, and the
// shared decoded images.
#include "ui/pages/uiFaviconCache.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <new>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "ui/pages/uiFileHelper.h"

namespace {

// Keeps page icons as numbered image files plus one index file, and hands out decoded images that
// several callers can share. GetInstance makes the folders, reads the index into m_entries and
// then clears away image files that no entry names. AddImage and LinkPage append entries, so the
// list runs from oldest to newest and RemoveOldest evicts from its head. The stamp ties the parts
// together: it names the file, decides whether that file may be deleted, and finds an already
// decoded image in m_uses. The methods that add, evict or expire entries finish with Save, which
// rewrites the whole index.
constexpr const char* kFolder = "favicon";
constexpr const char* kImageFolder = "favicon/img";
constexpr const char* kIndexPath = "favicon/faviconinfo.dat";
// Room for 240 index records of 136 bytes (32640 bytes), so the 50 entries that Save lets through,
// 6800 bytes, go out in a single write.
constexpr size_t kSaveBuffer = 32768;
constexpr size_t kUrlMax = UI_FAVICON_URL_FIELD - 1;

uiFaviconCache* g_cache = nullptr;



// The field is zeroed in full because Save writes all 64 bytes of it. At most 63 bytes are copied,
// so an 80-byte URL keeps its first 63 and still ends in a zero; a null URL gives an empty field.
void CopyUrl(char* field, const char* url) {
  std::memset(field, 0, UI_FAVICON_URL_FIELD);
  if (!url) return;
  const size_t n = strnlen(url, kUrlMax);
  std::memcpy(field, url, n);
}

// The URL, without trailing blanks and lower-cased, must hold its first "."
// after the first byte and before the last.
bool LooksLikeUrl(const char* url) {
  if (!url) return false;
  size_t length = std::strlen(url);
  while (length > 0 && (url[length - 1] == ' ' || url[length - 1] == '\t')) --length;
  const void* dot = std::memchr(url, '.', length);
  if (!dot) return false;
  // "a.b" has its dot at 1 and passes because 2 < 3; ".com" fails with the dot at 0, and "host."
  // fails because 5 is not below 5.
  const size_t at = size_t(static_cast<const char*>(dot) - url);
  return at > 0 && at + 1 < length;
}



}  // namespace

uiFaviconCache* uiFaviconCache::GetInstance() {
  if (g_cache) return g_cache;
  g_cache = new (std::nothrow) uiFaviconCache();
  if (!g_cache) return nullptr;
  // The parent folder has to come first. The results are ignored here, since AddImage makes the
  // folders again when it cannot open its file.
  uiFileHelper::MakeDirectory(kFolder);
  uiFileHelper::MakeDirectory(kImageFolder);
  g_cache->Load();
  return g_cache;
}

void uiFaviconCache::DestroyInstance() {
  delete g_cache;  // the destructor clears the slot
}

uiFaviconCache::uiFaviconCache() : fwNamedObject("browseruiapp") {}

uiFaviconCache::~uiFaviconCache() {
  ClearEntries();
  if (g_cache == this) g_cache = nullptr;
}

// The longest result, "favicon/img/4294967295.dat", takes 27 bytes with its zero, which the
// callers' 64-byte buffers hold.
void uiFaviconCache::ImagePath(uint32_t stamp, char* buffer, size_t size) {
  std::snprintf(buffer, size, "%s/%u.dat", kImageFolder, stamp);
}

const uiFaviconEntry* uiFaviconCache::EntryAt(int32_t index) {
  if (index < 0 || index >= EntryCount()) return nullptr;
  return m_entries.GetAt(index);
}

// The entry is not in the list yet: the caller either adds it or frees it.
uiFaviconEntry* uiFaviconCache::NewEntry(const char* pageUrl, const char* iconUrl, uint32_t size, uint32_t stamp) {
  auto* entry = static_cast<uiFaviconEntry*>(fw_AllocZero(sizeof(uiFaviconEntry)));
  if (!entry) return nullptr;
  CopyUrl(entry->pageUrl, pageUrl);
  CopyUrl(entry->iconUrl, iconUrl);
  entry->size = size;
  entry->stamp = stamp;
  return entry;
}

bool uiFaviconCache::StampInUse(uint32_t stamp) {
  for (uiFaviconEntry* entry : m_entries)
    if (entry->stamp == stamp) return true;
  return false;
}

// Call this after the entry has left m_entries, since an entry still in the list counts as a user
// of its own file.
void uiFaviconCache::DeleteFileIfUnused(uint32_t stamp) {
  if (StampInUse(stamp)) return;
  char path[64];
  ImagePath(stamp, path, sizeof path);
  uiFileHelper::DeleteFile(path);
}

int32_t uiFaviconCache::FindEntry(const char* url, int byIcon) {
  if (!LooksLikeUrl(url)) return -1;
  // Stored URLs were cut to 63 bytes, so the wanted one is cut the same way. Comparing only n
  // bytes makes this a prefix match: "site.org" also finds an entry for "site.org/news", and the
  // first such entry in the list wins.
  const size_t n = strnlen(url, kUrlMax);
  int32_t index = 0;
  for (uiFaviconEntry* entry : m_entries) {
    const char* field = byIcon ? entry->iconUrl : entry->pageUrl;
    if (std::strncmp(field, url, n) == 0) return index;
    ++index;
  }
  return -1;
}

bool uiFaviconCache::RemoveOldest() {
  uiFaviconEntry* oldest = m_entries.GetFirst();
  if (!oldest) return false;
  // It leaves the list first so that the search below cannot take the entry itself for another
  // user of the file.
  m_entries.Remove(oldest);
  // The file stays while another entry links the same icon.
  bool shared = false;
  for (uiFaviconEntry* entry : m_entries) {
    if (std::strncmp(entry->iconUrl, oldest->iconUrl, UI_FAVICON_URL_FIELD) == 0 || entry->stamp == oldest->stamp) {
      shared = true;
      break;
    }
  }
  if (!shared) {
    char path[64];
    ImagePath(oldest->stamp, path, sizeof path);
    uiFileHelper::DeleteFile(path);
  }
  fw_Free(oldest);
  Save();
  return true;
}

int uiFaviconCache::AddImage(const char* pageUrl, const char* iconUrl, const uint8_t* bytes, uint32_t size) {
  if (!pageUrl || !*pageUrl || !bytes || size == 0) return 0;
  uint32_t now = 0;
  if (fw_Failed(fw_GetCurrentTime(&now)) || now == 0) return 0;
  // With 50 entries the oldest leaves here, and the append below brings the count back to 50.
  if (EntryCount() >= UI_FAVICON_MAX_ENTRIES && !RemoveOldest()) return 0;

  // Every image file belongs to one icon: a stamp that an entry or a file
  // already uses (two icons within one second) moves on to the next free
  // second.
  char path[64];
  for (int tries = 0; tries < 1000; ++tries, ++now) {
    // Zero is skipped when the counter wraps past 4294967295, because LoadIndex takes a zero stamp
    // for a damaged record.
    if (now == 0) now = 1;
    ImagePath(now, path, sizeof path);
    if (!StampInUse(now) && !fw_Succeeded(uiFileHelper::FileExists(path))) break;
  }
  uiFaviconEntry* entry = NewEntry(pageUrl, iconUrl, size, now);
  if (!entry) return 0;

  uiFileHelper file;
  if (fw_Failed(file.Open(path, "wb"))) {
    // The open may have failed because the folders were gone, so they are made again and the open
    // is tried once more. A failed MakeDirectory is accepted when the folder turns out to exist.
    if (fw_Failed(uiFileHelper::MakeDirectory(kFolder)) && !fw_Succeeded(uiFileHelper::FileExists(kFolder))) {
      fw_Free(entry);
      return 0;
    }
    uiFileHelper::MakeDirectory(kImageFolder);
    if (fw_Failed(file.Open(path, "wb"))) {
      fw_Free(entry);
      return 0;
    }
  }
  const bool written = uiFileHelper::WriteAll(file.File(), bytes, size);
  file.File()->Close();
  if (!written) {
    // A partial picture is never kept.
    uiFileHelper::DeleteFile(path);
    fw_Free(entry);
    return 0;
  }
  if (!m_entries.AddTail(entry)) {
    uiFileHelper::DeleteFile(path);
    fw_Free(entry);
    return 0;
  }
  // The index is written last, once the file is complete and the entry is in the list, so a
  // picture that failed to be written is not named in it.
  Save();
  return 1;
}

int uiFaviconCache::LinkPage(const char* pageUrl, const char* iconUrl) {
  if (!pageUrl || !*pageUrl) return 0;
  const int32_t index = FindEntry(iconUrl, 1);
  if (index < 0) return 0;
  const uiFaviconEntry* found = m_entries.GetAt(index);
  // Size and stamp are copied, so both pages name one file and no image bytes are written again.
  uiFaviconEntry* entry = NewEntry(pageUrl, found->iconUrl, found->size, found->stamp);
  if (!entry) return 0;
  // The entry is appended before the oldest is evicted. At 51 entries the evicted one may be
  // `found` itself; RemoveOldest then sees the new entry's stamp and leaves the shared file alone.
  if (!m_entries.AddTail(entry)) {
    fw_Free(entry);
    return 0;
  }
  if (EntryCount() > UI_FAVICON_MAX_ENTRIES && !RemoveOldest()) {
    m_entries.Remove(entry);
    fw_Free(entry);
    return 0;
  }
  Save();
  return 1;
}

int uiFaviconCache::CheckFresh(const char* pageUrl) {
  const int32_t index = FindEntry(pageUrl, 0);
  if (index < 0) return 0;
  uiFaviconEntry* entry = m_entries.GetAt(index);
  uint32_t now = 0;
  // The age is taken in signed 64-bit numbers, so a time before the stamp gives a negative age
  // instead of wrapping to a huge one; the same holds if now stays 0. An entry stamped 1000 is
  // fresh at 2592999 (age 2591999) and expired at 2593000.
  fw_GetCurrentTime(&now);
  // A stamp a little ahead of the clock (moved on to stay unique) is fresh.
  if (int64_t(now) - int64_t(entry->stamp) < int64_t(UI_FAVICON_LIFETIME)) return 1;
  // Copied because the entry is freed before its file is considered.
  const uint32_t stamp = entry->stamp;
  m_entries.Remove(entry);
  fw_Free(entry);
  DeleteFileIfUnused(stamp);
  Save();
  return 0;
}

IBase* uiFaviconCache::LoadImage(int32_t index) {
  if (index < 0 || index >= UI_FAVICON_MAX_ENTRIES || index >= EntryCount()) return nullptr;
  const uiFaviconEntry* entry = m_entries.GetAt(index);
  if (!entry || entry->size == 0) return nullptr;
  const uint32_t stamp = entry->stamp;
  // Images in use are found by stamp, not by entry, so pages linked to one icon share one image
  // object and the file is not read again.
  for (uiFaviconImageUse* use : m_uses) {
    if (use->stamp == stamp) {
      ++use->extraUses;
      use->image->AddRef();
      return use->image;
    }
  }

  const uint32_t size = entry->size;
  char path[64];
  ImagePath(stamp, path, sizeof path);
  auto* bytes = static_cast<uint8_t*>(fw_Alloc(size));
  bool read = false;
  if (bytes) {
    uiFileHelper file;
    if (fw_Succeeded(file.Open(path, "rb"))) {
      read = uiFileHelper::ReadAll(file.File(), bytes, size);
      file.File()->Close();
    }
  }
  if (!read) {
    fw_Free(bytes);
    if (!bytes) return nullptr;  // memory, not the file, was short
    // The file is gone or short: every entry of it goes too.
    for (;;) {
      // Each pass finishes its walk before removing a match, so the list does not change while it
      // is walked. `entry` itself is among those freed, which is why its size and stamp were
      // copied earlier.
      uiFaviconEntry* match = nullptr;
      for (uiFaviconEntry* e : m_entries)
        if (e->stamp == stamp) match = e;
      if (!match) break;
      m_entries.Remove(match);
      fw_Free(match);
    }
    uiFileHelper::DeleteFile(path);
    Save();
    return nullptr;
  }

  fwRef holder;
  IImage* image = nullptr;
  if (fw_CreateInstance(&holder, CLSID_IMAGE) && holder) image = static_cast<IImage*>(holder.Get());
  const bool decoded = image && fw_Succeeded(image->LoadMemory(bytes, int32_t(size), 0));
  fw_Free(bytes);
  // An undecodable picture leaves its entry and file in place; only an unreadable file drops them.
  if (!decoded) return nullptr;
  auto* use = static_cast<uiFaviconImageUse*>(fw_AllocZero(sizeof(uiFaviconImageUse)));
  if (!use) return nullptr;
  // The reference from creation becomes the cache's, and another is added for the caller below.
  // With two callers the cache and callers hold three references and extraUses is 1.
  use->image = holder.Detach();
  use->stamp = stamp;
  use->extraUses = 0;
  if (!m_uses.AddTail(use)) {
    use->image->Release();
    fw_Free(use);
    return nullptr;
  }
  use->image->AddRef();  // the caller's
  return use->image;
}

int uiFaviconCache::ReleaseImage(IBase* image) {
  if (!image) return 0;
  for (uiFaviconImageUse* use : m_uses) {
    if (use->image != image) continue;
    // With two callers, the first return takes extraUses from 1 to 0 and gives up one reference;
    // the second removes the record and gives up both the cache's reference and the caller's.
    if (use->extraUses > 0) {
      --use->extraUses;
    } else {
      m_uses.Remove(use);
      use->image->Release();  // the cache's
      fw_Free(use);
    }
    image->Release();  // the caller's
    return 1;
  }
  return 0;
}

// Only memory is cleared: the index and image files stay on disk for the next GetInstance to load.
void uiFaviconCache::ClearEntries() {
  while (uiFaviconImageUse* use = m_uses.GetFirst()) {
    m_uses.Remove(use);
    if (use->image) use->image->Release();
    fw_Free(use);
  }
  while (uiFaviconEntry* entry = m_entries.GetFirst()) {
    m_entries.Remove(entry);
    fw_Free(entry);
  }
}

// ------------------------------------------------------------ index file

bool uiFaviconCache::Save() {
  // Entries beyond the limit go, with their files unless shared.
  while (EntryCount() > UI_FAVICON_MAX_ENTRIES) {
    uiFaviconEntry* last = m_entries.GetLast();
    // Trimming takes from the tail, the newest entries, whereas RemoveOldest takes from the head.
    m_entries.Remove(last);
    const uint32_t stamp = last->stamp;
    fw_Free(last);
    DeleteFileIfUnused(stamp);
  }
  uiFileHelper::DeleteFile(kIndexPath);
  uiFileHelper file;
  if (fw_Failed(file.Open(kIndexPath, "wb"))) {
    uiFileHelper::MakeDirectory(kFolder);
    if (fw_Failed(file.Open(kIndexPath, "wb"))) return false;
  }
  auto* buffer = static_cast<uint8_t*>(fw_Alloc(kSaveBuffer));
  if (!buffer) {
    file.File()->Close();
    return false;
  }
  size_t used = 0;
  bool ok = true;
  for (uiFaviconEntry* entry : m_entries) {
    if (used + UI_FAVICON_RECORD_SIZE > kSaveBuffer) {
      // Once a write has failed, ok stays false and no later block is written, but the buffer is
      // still freed and the file closed.
      ok = ok && uiFileHelper::WriteAll(file.File(), buffer, uint32_t(used));
      used = 0;
    }
    uint8_t* record = buffer + used;
    std::memcpy(record, entry->pageUrl, UI_FAVICON_URL_FIELD);
    // The offsets 64, 128 and 132 follow from the two 64-byte URL fields and must match those in
    // LoadIndex; changing them makes existing index files unreadable.
    std::memcpy(record + 64, entry->iconUrl, UI_FAVICON_URL_FIELD);
    uiFileHelper::PutLe32(record + 128, entry->size);
    uiFileHelper::PutLe32(record + 132, entry->stamp);
    used += UI_FAVICON_RECORD_SIZE;
  }
  if (used) ok = ok && uiFileHelper::WriteAll(file.File(), buffer, uint32_t(used));
  fw_Free(buffer);
  file.File()->Close();
  return ok;
}

void uiFaviconCache::Load() {
  // This has to come first: without loaded entries RemoveUnnamedImages would find no stamp in use
  // and delete the stored images. A missing index file has that same effect.
  LoadIndex();
  RemoveUnnamedImages();
}

void uiFaviconCache::RemoveUnnamedImages() {
  // Image files that no entry names ("<stamp>.dat" of a dropped record, or
  // of a write cut short) would stay for good: they go.
  std::vector<std::string> names;
  if (!uiFileHelper::ListFiles(kImageFolder, &names)) return;
  for (const std::string& name : names) {
    char* end = nullptr;
    const unsigned long stamp = std::strtoul(name.c_str(), &end, 10);
    if (end == name.c_str() || std::strcmp(end, ".dat") != 0 || stamp == 0 || stamp > UINT32_MAX) continue;
    char path[64];
    ImagePath(uint32_t(stamp), path, sizeof path);
    // Writing the number back must give the same name. "007.dat" parses as 7, which would be
    // "7.dat", so that file is left alone, as is one whose number is so large that strtoul clamps
    // it.
    if (name != path + std::strlen(kImageFolder) + 1) continue;  // not a name this cache writes
    if (!StampInUse(uint32_t(stamp))) uiFileHelper::DeleteFile(path);
  }
}

void uiFaviconCache::LoadIndex() {
  uiFileHelper file;
  if (fw_Failed(file.Open(kIndexPath, "rb"))) return;
  uint8_t record[UI_FAVICON_RECORD_SIZE];
  bool damaged = false;
  bool dropped = false;
  // The loop ends at the first record that cannot be read whole, so a tail shorter than 136 bytes
  // is ignored.
  while (uiFileHelper::ReadAll(file.File(), record, sizeof record)) {
    const uint32_t size = uiFileHelper::GetLe32(record + 128);
    const uint32_t stamp = uiFileHelper::GetLe32(record + 132);
    if (size == 0 || stamp == 0) {
      // A damaged record goes alone; the ones after it are read.
      damaged = true;
      continue;
    }
    if (EntryCount() >= UI_FAVICON_MAX_ENTRIES) {
      // Beyond the limit: dropped, and its file with it unless an entry
      // that is kept names it.
      dropped = true;
      if (!StampInUse(stamp)) {
        char path[64];
        ImagePath(stamp, path, sizeof path);
        uiFileHelper::DeleteFile(path);
      }
      continue;
    }
    auto* entry = static_cast<uiFaviconEntry*>(fw_AllocZero(sizeof(uiFaviconEntry)));
    if (!entry) break;
    // The URL fields always end in a zero, whatever the file holds.
    std::memcpy(entry->pageUrl, record, kUrlMax);
    std::memcpy(entry->iconUrl, record + 64, kUrlMax);
    entry->size = size;
    entry->stamp = stamp;
    if (!m_entries.AddTail(entry)) {
      fw_Free(entry);
      break;
    }
  }
  // Closed before Save, which deletes and rewrites the same path.
  file.File()->Close();
  // The file is written again with the entries that were kept.
  if (damaged || dropped) Save();
}

// The answers of ui_ReleaseFaviconImage.
constexpr int kImageGivenBack = 1;
constexpr int kImageNotHandedOut = 2;

IBase* ui_GetFaviconImage(const char* url) {
  uiFaviconCache* cache = uiFaviconCache::GetInstance();
  if (!cache) return nullptr;
  // The index is used at once because it holds only until the list changes. A null URL or one
  // without a dot gives -1, and so a null image.
  const int32_t index = cache->FindEntry(url, 0);
  return index < 0 ? nullptr : cache->LoadImage(index);
}

int ui_ReleaseFaviconImage(IBase* image) {
  uiFaviconCache* cache = uiFaviconCache::GetInstance();
  return cache && cache->ReleaseImage(image) ? kImageGivenBack : kImageNotHandedOut;
}
