// The typed-URL store (see uiTypedUrlStore.h).
#include "ui/toolkit/uiTypedUrlStore.h"

#include <cstring>
#include <new>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "middleware/services/mwSeek.h"
#include "ui/toolkit/uiFile.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"

namespace {

// A stored form of a URL: lower case without trailing blanks.
void Normalise(fwString* text) {
  text->TrimRight();
  text->MakeLower();
  text->TrimRight();
}

// Compares byte for byte, so case counts. Items without a text are passed over and never match.
bool ListShows(uiListView* list, const char* text) {
  const int32_t count = list->GetItemCount();
  for (int32_t i = 0; i < count; ++i) {
    uiListItem* item = list->GetItem(i);
    if (item && item->Text() && std::strcmp(item->Text(), text) == 0) return true;
  }
  return false;
}

}  // namespace

// ------------------------------------------------------------ uiUrlStore

uiUrlStore::~uiUrlStore() {
  while (fwString* url = m_urls.RemoveAt(0)) delete url;
}

int uiUrlStore::Load(const char*) { return 0; }

void uiUrlStore::Append(const char*) {}

// Walks the list from its head, so position 0 is the oldest URL. A position past the end gives
// null. The text still belongs to the store, so the caller must neither free it nor keep it longer
// than the store.
const char* uiUrlStore::UrlAt(uint32_t position) const {
  uint32_t i = 0;
  for (fwString* url : m_urls) {
    if (i++ == position) return url->GetString();
  }
  return nullptr;
}

int uiUrlStore::Contains(const char* url) {
  if (!url) return 0;
  for (fwString* stored : m_urls) {
    stored->MakeLower();
    if (std::strcmp(stored->GetString(), url) == 0) return 1;
  }
  return 0;
}

int uiUrlStore::Add(const char* url) {
  if (!url) return 0;
  auto* copy = new (std::nothrow) fwString(url);
  if (!copy) return 0;
  // Both ends are trimmed, as the file keeps it: the URL reads back the same.
  copy->TrimLeft();
  Normalise(copy);
  // AddTail stands last, so a copy refused by one of the earlier tests was never in the list and
  // can be deleted. With 99 URLs stored one more is taken, with 100 none.
  if (copy->IsEmpty() || Contains(copy->GetString()) || m_urls.GetCount() >= kMaxUrls ||
      !m_urls.AddTail(copy)) {
    delete copy;
    return 0;
  }
  return 1;
}

int uiUrlStore::FillSuggestions(const char* prefix, uiListView* list) {
  if (!prefix || !list) return 0;
  fwString key(prefix);
  Normalise(&key);
  // The key is measured after trimming, so a prefix of blanks alone gives no suggestions.
  const int keyLength = key.GetLength();
  if (keyLength == 0 || keyLength > kMaxPrefix) return 0;
  for (fwString* url : m_urls) {
    // Items the list held before the call count towards the limit too.
    if (uint32_t(list->GetItemCount()) >= kMaxUrls) break;
    if (url->GetLength() <= keyLength) continue;
    if (std::strncmp(url->GetString(), key.GetString(), size_t(keyLength)) != 0) continue;
    if (ListShows(list, url->GetString())) continue;
    auto* item = new (std::nothrow) uiListItem();
    if (!item) break;
    item->SetText(url->GetString());
    // The item is deleted here only when the list refused it; after a successful AddItem it must
    // not be touched.
    if (!list->AddItem(item)) {
      delete item;
      break;
    }
  }
  return list->GetItemCount() >= 1 ? 1 : 0;
}

// ------------------------------------------------------------ uiUrlFileStore

int uiUrlFileStore::Load(const char* path) {
  // The path is kept before the file is opened, so Append can still use it after a Load that found
  // no file.
  m_path = path ? path : "";
  uiFile file;
  if (!path || !file.Open(path, UIFILE_READ | UIFILE_BINARY)) return 0;
  const int32_t size = file.GetSize();
  if (size <= 0) return 1;
  auto* block = static_cast<char*>(fw_Alloc(size_t(size)));
  if (!block) return 0;
  const int32_t read = file.Read(block, uint32_t(size));
  // A failed read counts as zero bytes: nothing is added, and the result is still 1.
  const int32_t length = read > 0 ? read : 0;
  int32_t start = 0;
  // Splits the block at its zero bytes. For "a.com", 0, "b.com", 0 the entries start at 0 and 6,
  // and the next start, 12, equals the length and ends the loop. A last entry without its zero
  // byte ends at the block's end and is taken as well.
  while (start < length) {
    int32_t end = start;
    while (end < length && block[end] != 0) ++end;
    auto* url = new (std::nothrow) fwString();
    if (url && url->Assign(block + start, end - start)) {
      url->MakeLower();
      url->TrimRight();
      // Lower-casing has to come before Contains, which compares exactly. kMaxUrls is not applied
      // here: a file with more entries is loaded whole, and Add then refuses new URLs.
      if (!url->IsEmpty() && !Contains(url->GetString()) && m_urls.AddTail(url)) {
        ++m_fileCount;
        // The list owns the string now; the null keeps the delete below from freeing it.
        url = nullptr;
      }
    }
    delete url;
    start = end + 1;
  }
  fw_Free(block);
  return 1;
}

void uiUrlFileStore::Append(const char* url) {
  if (!url) return;
  ++m_fileCount;
  fwString text(url);
  // Only the blanks go. The case stays as typed in the file, and Load lower-cases its own copy.
  text.Trim();
  // Opened for appending: a plain write would empty the file first and
  // lose every URL appended before.
  uiFile file;
  if (m_path.IsEmpty() || !file.Open(m_path.GetString(), UIFILE_APPEND | UIFILE_BINARY)) return;
  IFile* out = file.File();
  out->Seek(MW_SEEK_END, 0);
  uint32_t written = 0;
  // The text and its terminator.
  out->Write(text.GetString(), uint32_t(text.GetLength()) + 1, &written);
}

int uiUrlFileStore::FillSuggestions(const char* prefix, uiListView* list) {
  if (!prefix) return 0;
  fwString copy(prefix);
  return uiUrlStore::FillSuggestions(copy.GetString(), list);
}

// ------------------------------------------------------------ uiUrlHistory

uiUrlHistory::uiUrlHistory(const char* path) {
  m_store = new (std::nothrow) uiUrlFileStore();
  // The result is not needed: when the file cannot be opened, the store just starts empty.
  if (m_store) m_store->Load(path);
}

uiUrlHistory::~uiUrlHistory() {
  delete m_store;
  m_store = nullptr;
}

void uiUrlHistory::AddUrl(const char* url) {
  // Add decides first, so a URL already in memory is not written a second time. The file gets the
  // text as passed in, not the lower-cased copy.
  if (m_store && m_store->Add(url) == 1) m_store->Append(url);
}
