// The network component's service interface: the object that the
// component's GetService (and fw_GetNetworkService()) answers. Through its
// 48 slots the user interface and other components manage the cache,
// cookies, proxies and network settings and use two text decoders. Every
// slot ignores its object: the state lives in the component's singletons.
// Texts are zero-ended 8-bit strings. A buffer with an in/out size word
// takes the buffer's capacity in and gives the text's length (without its
// zero byte) out.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class IBase;
class fwString;
struct nwConnectionBlock;

// Proxy kinds.
constexpr int32_t NW_PROXY_HTTP = 1;
constexpr int32_t NW_PROXY_WAP = 2;

// Cache enumeration: (key, body file path, content-type code, context) per
// record; 0 stops the walk. The end is marked by a call with all four 0.
typedef int32_t (*nwCacheEnumCallback)(const char* key, const char* path, uint32_t mediaCode, void* context);
// Confirmation of a cookie of a rejected domain: (domain, name, value,
// expiry, context).
typedef void (*nwCookieConfirmCallback)(const char* domain, const char* name, const char* value, uint32_t expiry,
                                        void* context);
// Observers of the network: (kind 0-3, record, context).
typedef void (*nwObserverCallback)(int32_t kind, void* record, void* context);
// The end of a pending network stop: (1, context).
typedef void (*nwStopCallback)(int32_t done, void* context);

class ICache {
 public:
  // 0-2: remove every entry, every grouped entry, every unprotected entry of
  // the HTTP cache (nothing when its index cannot be opened). NW_OK.
  virtual fwResult DeleteAllCache() = 0;                                                   // 0
  virtual fwResult DeleteGroupedCache() = 0;                                               // 1
  virtual fwResult DeleteUnprotectedCache() = 0;                                           // 2
  // Splits the cache quota between the general and the protected share:
  // >= 100 gives 90/10, <= 0 all general, else percent protected.
  virtual fwResult SetCacheStorageShare(int32_t percent) = 0;                              // 3
  virtual fwResult EnumerateCache(nwCacheEnumCallback callback, void* context) = 0;        // 4
  virtual fwResult IsCached(const char* url, int32_t mode) = 0;                            // 5
  virtual fwResult GetCacheFilePath(const char* url, char* buffer, int32_t* size) = 0;     // 6
  virtual fwResult SetCookieEnabled(uint8_t accept) = 0;                                   // 7
  virtual fwResult GetCookieEnabled(uint8_t* accept) = 0;                                  // 8
  // The Cookie text for a URL; the buffer must be longer than the text.
  virtual fwResult GetCookie(const char* url, char* buffer, int32_t* size) = 0;            // 9
  virtual fwResult SetCookie(const char* url, const char* setCookieValue) = 0;             // 10
  virtual fwResult FlushCookies() = 0;                                                     // 11
  virtual fwResult GetCookieInfo(int32_t* count) = 0;                                      // 12
  virtual fwResult SetMaxConnections(int32_t count) = 0;                                   // 13
  virtual fwResult SetPoolLimit(int32_t count) = 0;                                        // 14
  virtual fwResult SetMaxOpenSockets(int32_t count) = 0;                                   // 15
  virtual fwResult SetIdleTimeout(int32_t seconds) = 0;                                    // 16
  // NW_FAIL for 0 (the old value stays).
  virtual fwResult SetTimeout(int32_t seconds) = 0;                                        // 17
  virtual fwResult SetHostRule(const char* name, uintptr_t value, uintptr_t extra) = 0;    // 18
  virtual fwResult NormalizeUrl(const char* url, char* buffer, int32_t* size) = 0;         // 19
  // The buffer must hold the URL's length + 1 bytes.
  virtual fwResult UnescapeUrl(const char* url, char* buffer) = 0;                         // 20
  virtual fwResult SetConnectionKind(int32_t kind) = 0;                                    // 21
  virtual fwResult SetConnectionConfig(uintptr_t unused, const nwConnectionBlock* block) = 0;  // 22
  // The block's text is a fresh copy (engine heap) that the caller frees.
  virtual fwResult GetConnectionConfig(uintptr_t unused, nwConnectionBlock* out) = 0;     // 23
  // 24: kinds 1 and 2 set the host and port of the kind's first proxy entry
  // and mark the kind as set; other kinds change nothing. NW_OK.
  virtual fwResult SetProxy(int32_t kind, const char* host, int16_t port) = 0;            // 24
  // 25: the port (0 for other kinds) and host of the kind's first proxy
  // entry. A buffer larger than the host gets a copy (NW_OK); a smaller one
  // an empty text (NW_E_BUFFER_TOO_SMALL); no host gives size 0 and an
  // empty text (NW_OK); a null size or port answers NW_FAIL.
  virtual fwResult GetProxy(int32_t kind, char* buffer, int32_t* size, uint16_t* port) = 0;  // 25
  virtual fwResult SetProxyEntry(int32_t kind, IBase* entry) = 0;                          // 26
  virtual fwResult GetProxyEntry(int32_t kind, IBase* entry) = 0;                          // 27
  // Applies one header (an http-equiv of a page) to the URL's cached record.
  virtual fwResult StoreResponse(IBase* url, const char* name, const char* value) = 0;    // 28
  virtual fwResult Initialize(uintptr_t ignored) = 0;                                     // 29
  // Null callback: purges the session cookies and forgets a pending stop
  // callback. Else stops the network: NW_OK, FW_OK, or NW_E_STOP_PENDING
  // (the callback runs later with (1, context)).
  virtual fwResult ResetStorage(int32_t mode, nwStopCallback callback, void* context) = 0;  // 30
  virtual fwResult SetCacheOption(int32_t option) = 0;                                     // 31
  virtual fwResult SetCookieCallback(nwCookieConfirmCallback callback, void* context) = 0;  // 32
  // 33-34: decode into a buffer of at least the text's length + 2 bytes
  // (nw_DecodeQuotedPrintable, nw_DecodeBase64). NW_OK.
  virtual fwResult DecodeQuotedPrintable(const char* text, char* out) = 0;                 // 33
  virtual fwResult DecodeBase64(const char* text, char* out) = 0;                          // 34
  virtual fwResult EncodeBase64(const uint8_t* bytes, int32_t length, fwString* out) = 0;  // 35
  virtual fwResult DeleteCache(const char* url, int32_t mode) = 0;                         // 36
  virtual fwResult SetAltProxy(int32_t kind, const char* host, int16_t port) = 0;         // 37
  virtual fwResult GetAltProxy(int32_t kind, char* buffer, int32_t* size, uint16_t* port) = 0;  // 38
  virtual fwResult SetAltProxyEntry(int32_t kind, IBase* entry) = 0;                       // 39
  virtual fwResult ClearCredentials(const char* serverUrl, const char* proxyUrl) = 0;     // 40
  virtual fwResult AddObserver(nwObserverCallback callback, void* context) = 0;            // 41
  virtual fwResult RemoveObserver(nwObserverCallback callback, void* context) = 0;         // 42
  virtual fwResult FlushRequests() = 0;                                                    // 43
  // NW_FAIL for 0 (the old value stays).
  virtual fwResult SetSendChunkSize(int32_t bytes) = 0;                                    // 44
  virtual fwResult IsBusy() = 0;                                                           // 45
  virtual fwResult GetAltProxyEntry(int32_t kind, IBase* entry) = 0;                       // 46
  virtual fwResult ProcessConnectionEvent() = 0;                                           // 47

 protected:
  ~ICache() = default;
};
