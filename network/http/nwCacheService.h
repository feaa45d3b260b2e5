// The network component's service object: the ICache slots. Each slot
// checks its arguments, changes the settings record itself or forwards to
// the unit that owns the operation (through the network context); it holds
// no state. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/engine/nwICache.h"

class nwCacheService final : public ICache {
 public:
  fwResult DeleteAllCache() override;
  fwResult DeleteGroupedCache() override;
  fwResult DeleteUnprotectedCache() override;
  fwResult SetCacheStorageShare(int32_t percent) override;
  fwResult EnumerateCache(nwCacheEnumCallback callback, void* context) override;
  fwResult IsCached(const char* url, int32_t mode) override;
  fwResult GetCacheFilePath(const char* url, char* buffer, int32_t* size) override;
  fwResult SetCookieEnabled(uint8_t accept) override;
  fwResult GetCookieEnabled(uint8_t* accept) override;
  fwResult GetCookie(const char* url, char* buffer, int32_t* size) override;
  fwResult SetCookie(const char* url, const char* setCookieValue) override;
  fwResult FlushCookies() override;
  fwResult GetCookieInfo(int32_t* count) override;
  fwResult SetMaxConnections(int32_t count) override;
  fwResult SetPoolLimit(int32_t count) override;
  fwResult SetMaxOpenSockets(int32_t count) override;
  fwResult SetIdleTimeout(int32_t seconds) override;
  fwResult SetTimeout(int32_t seconds) override;
  fwResult SetHostRule(const char* name, uintptr_t value, uintptr_t extra) override;
  fwResult NormalizeUrl(const char* url, char* buffer, int32_t* size) override;
  fwResult UnescapeUrl(const char* url, char* buffer) override;
  fwResult SetConnectionKind(int32_t kind) override;
  fwResult SetConnectionConfig(uintptr_t unused, const nwConnectionBlock* block) override;
  fwResult GetConnectionConfig(uintptr_t unused, nwConnectionBlock* out) override;
  fwResult SetProxy(int32_t kind, const char* host, int16_t port) override;
  fwResult GetProxy(int32_t kind, char* buffer, int32_t* size, uint16_t* port) override;
  fwResult SetProxyEntry(int32_t kind, IBase* entry) override;
  fwResult GetProxyEntry(int32_t kind, IBase* entry) override;
  fwResult StoreResponse(IBase* url, const char* name, const char* value) override;
  fwResult Initialize(uintptr_t ignored) override;
  fwResult ResetStorage(int32_t mode, nwStopCallback callback, void* context) override;
  fwResult SetCacheOption(int32_t option) override;
  fwResult SetCookieCallback(nwCookieConfirmCallback callback, void* context) override;
  fwResult DecodeQuotedPrintable(const char* text, char* out) override;
  fwResult DecodeBase64(const char* text, char* out) override;
  fwResult EncodeBase64(const uint8_t* bytes, int32_t length, fwString* out) override;
  fwResult DeleteCache(const char* url, int32_t mode) override;
  fwResult SetAltProxy(int32_t kind, const char* host, int16_t port) override;
  fwResult GetAltProxy(int32_t kind, char* buffer, int32_t* size, uint16_t* port) override;
  fwResult SetAltProxyEntry(int32_t kind, IBase* entry) override;
  fwResult ClearCredentials(const char* serverUrl, const char* proxyUrl) override;
  fwResult AddObserver(nwObserverCallback callback, void* context) override;
  fwResult RemoveObserver(nwObserverCallback callback, void* context) override;
  fwResult FlushRequests() override;
  fwResult SetSendChunkSize(int32_t bytes) override;
  fwResult IsBusy() override;
  fwResult GetAltProxyEntry(int32_t kind, IBase* entry) override;
  fwResult ProcessConnectionEvent() override;
};

// The service object (one per process; it holds no state).
nwCacheService* nw_GetCacheService();

// The split of a cache quota total between the general and the protected
// share: percent >= 100 gives 90 % general and the rest protected, percent
// <= 0 everything general, otherwise percent % protected (truncated toward
// zero) and the rest general. Computed in 64 bits: totals of any size.
void nw_SplitCacheShare(int32_t total, int32_t percent, int32_t* general, int32_t* protectedShare);
