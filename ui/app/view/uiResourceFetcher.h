// The favicon fetcher: fetches the icon of a page over the network when the
// favicon cache has none, reads the received body from the network's
// storage, checks that it decodes as an image and hands it to its owner,
// which stores it. Each view controller owns one. One icon URL is fetched
// at most once while the fetcher lives (finished items stay listed until
// Shutdown). UI thread only; the network's callbacks arrive on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"

class ISession;
class uiResourceFetcher;

// Item flags.
constexpr uint32_t UI_FETCH_CREATED = 2;
constexpr uint32_t UI_FETCH_STORED = 4;        // the network told where the body is
constexpr uint32_t UI_FETCH_NET_FAILED = 16;   // the network reported a failure
constexpr uint32_t UI_FETCH_REFUSED = 32;      // no success status, or credentials asked
constexpr uint32_t UI_FETCH_NOT_IMAGE = 64;    // not an image type, or does not decode

// Bodies above this size are not taken for an icon.
constexpr int32_t UI_FETCH_MAX_BODY = 1 << 20;

struct uiFetchItem {
  uiResourceFetcher* owner;
  ISession* session;  // one reference; null once dropped
  fwString pageUrl;
  fwString iconUrl;
  fwString location;  // storage path of the received body
  uint8_t* bytes;     // engine heap; owned
  uint32_t count;
  uint32_t flags;
  uint8_t active;
};

typedef void (*uiFetchSuccessFn)(void* context, uiFetchItem* item);
typedef void (*uiFetchFailureFn)(void* context, uiFetchItem* item, uintptr_t value1, uintptr_t value2);
typedef void (*uiFetchCancelFn)(ISession** session);

class uiResourceFetcher {
 public:
  uiResourceFetcher();
  ~uiResourceFetcher();
  uiResourceFetcher(const uiResourceFetcher&) = delete;
  uiResourceFetcher& operator=(const uiResourceFetcher&) = delete;

  // The owner's routines (either may be null) and the context they get.
  void SetCallbacks(uiFetchSuccessFn success, uiFetchFailureFn failure, void* context) {
    m_success = success;
    m_failure = failure;
    m_context = context;
  }
  void SetCancelHook(uiFetchCancelFn hook) { m_cancel = hook; }
  // While stopped no request is made.
  void SetStopped(bool stopped) { m_stopped = stopped; }

  // Links the page to an icon already cached, or queues and starts a fetch
  // of the icon (nothing when either URL is missing or an item of that icon
  // URL exists). 1 when linked or a request runs, 0 otherwise.
  int FetchFavicon(const char* pageUrl, const char* iconUrl);
  // Cancels and frees every item.
  void Shutdown();
  // Cancels a session's transaction and lets it go.
  static void CancelSession(ISession** session);

  uint32_t ItemCount() const { return m_items.GetCount(); }
  // The item of an icon URL, or null.
  uiFetchItem* FindItem(const char* iconUrl);

  // The network's routines (context: the item).
  static uint32_t OnEvent(uintptr_t context, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3);
  static void OnData(uintptr_t context, int32_t length, const uint8_t* bytes);
  static void OnDropped(uintptr_t context);
  static void OnClosed(uintptr_t context);
  static void OnAuth(uintptr_t context);
  void OnComplete(uiFetchItem* item, uintptr_t value1, uintptr_t value2);

 private:
  ISession* StartRequest(uiFetchItem* item);
  void RemoveItem(const char* iconUrl);
  static void FreeItem(uiFetchItem* item);
  bool ReadBody(uiFetchItem* item);
  static bool Decodes(const uint8_t* bytes, uint32_t count);

  uiFetchSuccessFn m_success = nullptr;
  uiFetchFailureFn m_failure = nullptr;
  void* m_context = nullptr;
  bool m_stopped = false;
  fwTypedList<uiFetchItem> m_items;
  uiFetchCancelFn m_cancel = &uiResourceFetcher::CancelSession;
};
