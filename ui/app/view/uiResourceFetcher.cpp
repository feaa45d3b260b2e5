// The favicon fetcher: one network session per icon URL, the body read
// from the network's storage and checked by decoding it.
#include "ui/app/view/uiResourceFetcher.h"

#include <cstring>
#include <new>

#include "framework/fwIStorageFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "framework/ids/stClassIds.h"
#include "graphics/images/gxImage.h"
#include "framework/engine/nwClientTables.h"
#include "network/http/nwHttpSession.h"
#include "ui/pages/uiFaviconCache.h"

namespace {

// A plain GET that may be answered from, and is stored in, the cache: the
// body then comes as a storage file.
constexpr int32_t kRequestGet = 1;

// Content codes of the response that may hold an icon: GIF, PNG, the icon
// types, and plain text (servers that do not know .ico).
constexpr uint32_t kAcceptedCodes[] = {2049, 2058, 2066, 2067, 2068, 2069, 4099};

bool Accepted(uint32_t code) {
  for (uint32_t accepted : kAcceptedCodes)
    if (accepted == code) return true;
  return false;
}

uiFetchItem* ItemOf(uintptr_t context) { return reinterpret_cast<uiFetchItem*>(context); }

// The network could not store the body (its storage is full or missing);
// the transfer itself goes on and the bytes still arrive as data.
constexpr uintptr_t kStoreFailed = 22;

void Ignore(uintptr_t) {}

void ForgetBytes(uiFetchItem* item) {
  fw_Free(item->bytes);
  item->bytes = nullptr;
  item->count = 0;
}

}  // namespace

uiResourceFetcher::uiResourceFetcher() = default;

uiResourceFetcher::~uiResourceFetcher() { Shutdown(); }

uiFetchItem* uiResourceFetcher::FindItem(const char* iconUrl) {
  if (!iconUrl) return nullptr;
  for (uiFetchItem* item : m_items)
    if (item->iconUrl == iconUrl) return item;
  return nullptr;
}

int uiResourceFetcher::FetchFavicon(const char* pageUrl, const char* iconUrl) {
  if (!pageUrl || !*pageUrl || !iconUrl || !*iconUrl) return 0;
  // The icon is stored already for another page: linked, no request.
  if (uiFaviconCache* cache = uiFaviconCache::GetInstance())
    if (cache->LinkPage(pageUrl, iconUrl)) return 1;
  if (FindItem(iconUrl)) return 0;

  auto* item = new (std::nothrow) uiFetchItem();
  if (!item) return 0;
  item->owner = this;
  item->session = nullptr;
  item->bytes = nullptr;
  item->count = 0;
  item->flags = UI_FETCH_CREATED;
  item->active = 1;
  if (!item->pageUrl.Assign(pageUrl) || !item->iconUrl.Assign(iconUrl) || !m_items.AddTail(item)) {
    delete item;
    return 0;
  }
  item->session = StartRequest(item);
  if (!item->session) {
    RemoveItem(iconUrl);
    return 0;
  }
  return 1;
}

ISession* uiResourceFetcher::StartRequest(uiFetchItem* item) {
  if (m_stopped) return nullptr;
  fwRef url, request, session;
  if (!fw_CreateInstance(&url, CLSID_NW_URL) || !url) return nullptr;
  if (fw_Failed(url.As<IUrl>()->Parse(item->iconUrl.GetString()))) return nullptr;
  if (!fw_CreateInstance(&request, CLSID_NW_REQUEST) || !request) return nullptr;
  if (fw_Failed(request.As<IRequest>()->Init(url.Get(), nullptr, kRequestGet, nullptr, 0))) return nullptr;
  if (!fw_CreateInstance(&session, CLSID_NW_SESSION) || !session) return nullptr;
  const nwSessionCallbacks callbacks = {Ignore, OnData, OnDropped, OnAuth, OnEvent, OnClosed,
                                        reinterpret_cast<uintptr_t>(item)};
  // The item holds the session before the first callback can arrive.
  auto* held = static_cast<ISession*>(session.Detach());
  item->session = held;
  if (fw_Failed(held->SubmitRequest(request.Get(), &callbacks))) {
    item->session = nullptr;
    held->Release();
    return nullptr;
  }
  return held;
}

uint32_t uiResourceFetcher::OnEvent(uintptr_t context, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t) {
  uiFetchItem* item = ItemOf(context);
  if (!item) return FW_OK;
  switch (kind) {
    case NW_HEV_CACHE_BODY:
      if (p1) {
        item->flags |= UI_FETCH_STORED;
        item->location.Assign(reinterpret_cast<const char*>(p1));
      }
      break;
    case NW_HEV_CONTENT:
      if (!Accepted(uint32_t(p2))) item->flags |= UI_FETCH_NOT_IMAGE;
      break;
    case NW_HEV_RESPONSE:
      // The body of this response follows; an error page or anything but
      // a final success is no icon.
      ForgetBytes(item);
      if (p2 < 200 || p2 > 299) item->flags |= UI_FETCH_REFUSED;
      break;
    case NW_HEV_ERROR:
      if (p2 != kStoreFailed) item->flags |= UI_FETCH_NET_FAILED;
      break;
    default:
      break;
  }
  return FW_OK;
}

void uiResourceFetcher::OnData(uintptr_t context, int32_t length, const uint8_t* bytes) {
  // The bytes as they arrive, for a body that the network could not store;
  // a stored body is read from its file at the end instead.
  uiFetchItem* item = ItemOf(context);
  if (!item || !bytes || length <= 0 || (item->flags & UI_FETCH_NOT_IMAGE)) return;
  if (int64_t(item->count) + length > UI_FETCH_MAX_BODY) {
    item->flags |= UI_FETCH_NOT_IMAGE;
    ForgetBytes(item);
    return;
  }
  auto* grown = static_cast<uint8_t*>(fw_Alloc(size_t(item->count) + size_t(length)));
  if (!grown) {
    item->flags |= UI_FETCH_NOT_IMAGE;
    ForgetBytes(item);
    return;
  }
  if (item->count) std::memcpy(grown, item->bytes, item->count);
  std::memcpy(grown + item->count, bytes, size_t(length));
  fw_Free(item->bytes);
  item->bytes = grown;
  item->count += uint32_t(length);
}

void uiResourceFetcher::OnDropped(uintptr_t context) {
  // The received bytes start again.
  if (uiFetchItem* item = ItemOf(context)) ForgetBytes(item);
}

void uiResourceFetcher::OnAuth(uintptr_t context) {
  // No credentials are ever given for an icon.
  if (uiFetchItem* item = ItemOf(context)) item->flags |= UI_FETCH_REFUSED;
}

void uiResourceFetcher::OnClosed(uintptr_t context) {
  uiFetchItem* item = ItemOf(context);
  if (!item || !item->owner || !item->active) return;
  item->owner->OnComplete(item, 0, 0);
}

void uiResourceFetcher::OnComplete(uiFetchItem* item, uintptr_t value1, uintptr_t value2) {
  if (!item) return;
  item->active = 0;
  const uint32_t failed = UI_FETCH_NET_FAILED | UI_FETCH_REFUSED | UI_FETCH_NOT_IMAGE;
  if (!(item->flags & failed)) {
    // The stored body when the network told where it is, else (or when
    // that file cannot be read) the bytes as they arrived.
    const bool read = ((item->flags & UI_FETCH_STORED) && ReadBody(item)) || item->count > 0;
    if (!read || !Decodes(item->bytes, item->count)) item->flags |= UI_FETCH_NOT_IMAGE;
  }
  if (item->flags & failed) {
    if (m_failure) m_failure(m_context, item, value1, value2);
  } else if (m_success) {
    m_success(m_context, item);
  }
}

bool uiResourceFetcher::ReadBody(uiFetchItem* item) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_STORAGE_FILE) || !holder) return false;
  auto* file = holder.As<IStorageFile>();
  if (fw_Failed(file->Open(item->location.GetString(), STG_OPEN_READ))) return false;
  int32_t size = 0;
  bool ok = fw_Succeeded(file->GetSize(&size)) && size > 0 && size <= UI_FETCH_MAX_BODY &&
            fw_Succeeded(file->Seek(STG_SEEK_SET, 0));
  uint8_t* bytes = nullptr;
  if (ok) ok = (bytes = static_cast<uint8_t*>(fw_Alloc(size_t(size)))) != nullptr;
  int32_t done = 0;
  while (ok && done < size) {
    int32_t count = 0;
    if (fw_Failed(file->Read(bytes + done, size - done, &count)) || count <= 0) ok = false;
    else done += count;
  }
  file->Close();
  if (!ok) {
    fw_Free(bytes);
    return false;
  }
  fw_Free(item->bytes);
  item->bytes = bytes;
  item->count = uint32_t(size);
  return true;
}

bool uiResourceFetcher::Decodes(const uint8_t* bytes, uint32_t count) {
  if (!bytes || count == 0) return false;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_IMAGE) || !holder) return false;
  auto* image = holder.As<IImage>();
  // Knowing the format is not enough: the picture itself must decode.
  return fw_Succeeded(image->LoadMemory(bytes, int32_t(count), 0)) && fw_Succeeded(image->Decode(0));
}

void uiResourceFetcher::CancelSession(ISession** session) {
  if (!session || !*session) return;
  ISession* s = *session;
  *session = nullptr;
  s->Cancel();
  s->Release();
}

void uiResourceFetcher::FreeItem(uiFetchItem* item) {
  if (!item) return;
  fw_Free(item->bytes);
  delete item;
}

void uiResourceFetcher::RemoveItem(const char* iconUrl) {
  uiFetchItem* item = FindItem(iconUrl);
  if (!item) return;
  m_items.Remove(item);
  if (item->session) {
    if (m_cancel) m_cancel(&item->session);
    if (item->session) {
      item->session->Release();
      item->session = nullptr;
    }
  }
  FreeItem(item);
}

void uiResourceFetcher::Shutdown() {
  while (uiFetchItem* item = m_items.GetFirst()) {
    m_items.Remove(item);
    if (item->session) {
      if (m_cancel) m_cancel(&item->session);
      if (item->session) {
        item->session->Release();
        item->session = nullptr;
      }
    }
    FreeItem(item);
  }
  m_stopped = false;
}
