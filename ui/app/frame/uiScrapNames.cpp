// Three small services of the main frame: the names of the scrap images
// kept under "scrap", the two carrier proxy profiles and the clearing of the
// URL auto-fill lists. UI thread only.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwRecentInput.h"
#include "network/auth/nwProxySettings.h"
#include "framework/engine/nwICache.h"
#include "ui/app/view/uiAutoFillData.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/pages/uiFileHelper.h"

namespace {

constexpr const char* kScrapFolder = "scrap";
constexpr const char* kScrapStem = "scrapimg";
constexpr const char* kScrapExtension = ".png";
// Entries read from the folder are blocks of this size.
constexpr size_t kScrapEntrySize = 256;
// The scrap command keeps at most 8 scraps; a file service that says every
// name exists must not keep the search going for ever.
constexpr int kScrapNumberBound = 10000;

constexpr uint16_t kCarrierProxyPort = 8080;
constexpr size_t kProxyHostSize = 64;
// The carrier gateway pairs of profiles 0 and 1: first and second proxy.
constexpr const char* kCarrierProxies[2][2] = {
    {"wap-gw1.carrier-a.example", "wap-gw2.carrier-a.example"},
    {"wap-gw1.carrier-b.example", "wap-gw2.carrier-b.example"},
};

IFileSystem* NewFileSystem() {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_FILE_SYSTEM) || !holder) return nullptr;
  return static_cast<IFileSystem*>(holder.Detach());
}

bool ContainsPng(const char* name) {
  char lower[sizeof(fwDirEntry::name)];
  size_t i = 0;
  for (; name[i] && i + 1 < sizeof lower; ++i) lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
  lower[i] = 0;
  return std::strstr(lower, kScrapExtension) != nullptr;
}

// Whether the host the network layer gave (`length` bytes) is exactly `expected`.
bool SameHost(const char* host, int32_t length, const char* expected) {
  return length > 0 && size_t(length) == std::strlen(expected) && std::memcmp(host, expected, size_t(length)) == 0;
}

}  // namespace

void uiMainFrame::LoadScrapNames() {
  if (m_scrapNames) FreeScrapNames();
  m_scrapNames = new (std::nothrow) fwTypedList<char>();
  if (!m_scrapNames) return;
  IFileSystem* fs = NewFileSystem();
  if (!fs) return;
  // The folder as the page loader reads "file:///scrap/...".
  char folder[kScrapEntrySize];
  uiFileHelper::FileUrlPath(kScrapFolder, folder, sizeof folder);
  fwDirEntry entry;
  for (fwResult r = fs->FindFirst(folder, &entry); fw_Succeeded(r); r = fs->FindNext(1, &entry)) {
    entry.name[sizeof entry.name - 1] = 0;
    if (!entry.name[0] || !ContainsPng(entry.name)) continue;
    // "scrap/" and the name must fit the block with its terminator: a longer
    // name cannot be one of ours and is skipped.
    const size_t folder = std::strlen(kScrapFolder);
    const size_t name = std::strlen(entry.name);
    if (folder + 1 + name + 1 > kScrapEntrySize) continue;
    auto* block = static_cast<char*>(fw_Alloc(kScrapEntrySize));
    if (!block) continue;
    std::memset(block, 0, kScrapEntrySize);
    std::memcpy(block, kScrapFolder, folder);
    block[folder] = '/';
    std::memcpy(block + folder + 1, entry.name, name);
    if (!m_scrapNames->AddTail(block)) fw_Free(block);
  }
  fs->Release();
}

void uiMainFrame::FreeScrapNames() {
  if (!m_scrapNames) return;
  while (char* name = m_scrapNames->RemoveAt(0)) fw_Free(name);
  delete m_scrapNames;
  m_scrapNames = nullptr;
}

const char* uiMainFrame::ScrapNameAt(uint32_t position) const {
  if (!m_scrapNames || position >= m_scrapNames->GetCount()) return nullptr;
  uint32_t i = 0;
  for (char* name : *m_scrapNames) {
    if (i++ == position) return name;
  }
  return nullptr;
}

const char* uiMainFrame::MakeScrapImageName() {
  char name[kScrapEntrySize] = {};
  if (IFileSystem* fs = NewFileSystem()) {
    for (int n = 1; n <= kScrapNumberBound; ++n) {
      std::snprintf(name, sizeof name, "%s/%s%d%s", kScrapFolder, kScrapStem, n, kScrapExtension);
      char path[kScrapEntrySize + 8];
      uiFileHelper::FileUrlPath(name, path, sizeof path);
      if (fw_Failed(fs->FileExists(path))) break;
      name[0] = 0;  // every number taken: no name
    }
    fs->Release();
  }
  const size_t length = std::strlen(name);
  auto* block = static_cast<char*>(fw_Alloc(length + 1));
  if (!block) return nullptr;
  std::memcpy(block, name, length + 1);
  if (!m_scrapNames) m_scrapNames = new (std::nothrow) fwTypedList<char>();
  if (!m_scrapNames || !m_scrapNames->AddTail(block)) {
    fw_Free(block);
    return nullptr;
  }
  return block;
}

int uiMainFrame::GetProxyProfile() {
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  if (!cache) return 2;
  char first[kProxyHostSize] = {};
  char second[kProxyHostSize] = {};
  int32_t firstSize = kProxyHostSize;
  int32_t secondSize = kProxyHostSize;
  uint16_t port = kCarrierProxyPort;
  if (fw_Failed(cache->GetProxy(NW_PROXY_HTTP, first, &firstSize, &port))) return 2;
  if (fw_Failed(cache->GetAltProxy(NW_PROXY_HTTP, second, &secondSize, &port))) return 2;
  // Whole hosts are compared: an empty or shortened host is no profile.
  for (int profile = 0; profile < 2; ++profile) {
    if (SameHost(first, firstSize, kCarrierProxies[profile][0]) &&
        SameHost(second, secondSize, kCarrierProxies[profile][1])) {
      return profile;
    }
  }
  return 2;
}

int uiMainFrame::SetProxyProfile(int profile) {
  if (profile != 0 && profile != 1) return 0;
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  if (!cache) return 0;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_NW_PROXY_ENTRY) || !holder) return 0;
  auto* entry = holder.As<IProxyEntry>();
  if (fw_Failed(entry->SetHost(kCarrierProxies[profile][0], kCarrierProxyPort))) return 0;
  if (fw_Failed(cache->SetProxyEntry(NW_PROXY_HTTP, holder.Get()))) return 0;
  if (fw_Failed(entry->SetHost(kCarrierProxies[profile][1], kCarrierProxyPort))) return 0;
  if (fw_Failed(cache->SetAltProxyEntry(NW_PROXY_HTTP, holder.Get()))) return 0;
  return 1;
}

void uiMainFrame::ClearAutoFillLists() {
  uiAutoFillData data;
  mwAutofillStore* store = data.Store();
  if (!store) return;
  mwAutofillList* list = nullptr;
  for (fwResult r = store->GetFirstList(&list); fw_Succeeded(r) && list; r = store->GetNextList(&list)) {
    uint32_t length = 0;
    list->GetName(nullptr, &length);  // the size query; a list without a name gives 0
    auto* name = static_cast<char*>(fw_Alloc(size_t(length) + 1));
    if (!name) continue;
    std::memset(name, 0, size_t(length) + 1);
    uint32_t size = length + 1;
    list->GetName(name, &size);
    if (std::strcmp(name, UI_AUTOFILL_HISTORY) != 0) store->ClearListValues(list);
    fw_Free(name);
  }
  store->Save();
}

int uiMainFrame::ClearAutoFillHistory() {
  uiAutoFillData data;
  if (mwAutofillStore* store = data.Store()) {
    // The file is read first: saving a store that was never loaded would
    // write every other list away.
    mwAutofillList* first = nullptr;
    store->GetFirstList(&first);
    store->ClearList(UI_AUTOFILL_HISTORY, nullptr);
    store->Save();
  }
  return 1;
}
