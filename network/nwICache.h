// The network component's service interface as its callers see it: the
// object that fw_GetNetworkService() answers is an ICache, and the cache,
// cookie and proxy operations are reached through its table. The operations
// used outside the network component so far are abstract; the others keep
// their slots and answer NW_FAIL until the component fills them in.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

// Proxy kinds.
constexpr int32_t NW_PROXY_HTTP = 1;
constexpr int32_t NW_PROXY_WAP = 2;

class ICache {
 public:
  // 0: removes every entry of the HTTP cache; NW_OK.
  virtual fwResult DeleteAllCache() = 0;
  virtual fwResult DeleteGroupedCache() { return NW_FAIL; }                                      // 1
  virtual fwResult DeleteUnprotectedCache() { return NW_FAIL; }                                  // 2
  virtual fwResult SetCacheStorageShare(int32_t /*percent*/) { return NW_FAIL; }                 // 3
  virtual fwResult EnumerateCache(uintptr_t /*callback*/, uintptr_t /*context*/) { return NW_FAIL; }  // 4
  virtual fwResult IsCached(const char* /*url*/, int32_t /*mode*/) { return NW_FAIL; }           // 5
  virtual fwResult GetCacheFilePath(const char* /*url*/, char* /*buffer*/, int32_t /*size*/) { return NW_FAIL; }  // 6
  virtual fwResult SetCookieEnabled(uint8_t /*flag*/) { return NW_FAIL; }                        // 7
  virtual fwResult GetCookieEnabled(uint8_t* /*out*/) { return NW_FAIL; }                        // 8
  virtual fwResult GetCookie(const char* /*url*/, char* /*buffer*/, int32_t* /*size*/) { return NW_FAIL; }  // 9
  virtual fwResult SetCookie(const char* /*url*/, const char* /*value*/) { return NW_FAIL; }      // 10
  virtual fwResult FlushCookies() { return NW_FAIL; }                                            // 11
  virtual fwResult GetCookieInfo(uintptr_t* /*out*/) { return NW_FAIL; }                         // 12
  virtual fwResult SetMaxConnections(int32_t /*count*/) { return NW_FAIL; }                      // 13
  virtual fwResult SetPoolLimit(int32_t /*count*/) { return NW_FAIL; }                           // 14
  virtual fwResult SetMaxOpenSockets(int32_t /*count*/) { return NW_FAIL; }                      // 15
  virtual fwResult SetIdleTimeout(int32_t /*seconds*/) { return NW_FAIL; }                       // 16
  virtual fwResult SetTimeout(int32_t /*seconds*/) { return NW_FAIL; }                           // 17
  virtual fwResult SetHostRule(const char* /*name*/, uintptr_t /*value*/, uintptr_t /*extra*/) { return NW_FAIL; }  // 18
  virtual fwResult NormalizeUrl(const char* /*url*/, char* /*buffer*/, int32_t* /*size*/) { return NW_FAIL; }  // 19
  virtual fwResult UnescapeUrl(const char* /*url*/, char* /*buffer*/) { return NW_FAIL; }        // 20
  virtual fwResult SetConnectionKind(int32_t /*kind*/) { return NW_FAIL; }                       // 21
  virtual fwResult SetConnectionConfig(uintptr_t /*unused*/, const void* /*block*/) { return NW_FAIL; }  // 22
  virtual fwResult GetConnectionConfig(uintptr_t /*unused*/, void* /*block*/) { return NW_FAIL; }  // 23
  // 24: kinds 1 and 2 set the host and port of the kind's first proxy entry
  // and mark the kind as set; other kinds change nothing. NW_OK.
  virtual fwResult SetProxy(int32_t kind, const char* host, int16_t port) = 0;
  // 25: the port (0 for other kinds) and host of the kind's first proxy
  // entry. *size in is the buffer's capacity, out the host's length without
  // its zero byte. A buffer larger than the host gets a copy (NW_OK); a
  // smaller one an empty text (NW_E_BUFFER_TOO_SMALL); no host gives size 0
  // and an empty text (NW_OK); a null size or port answers NW_FAIL.
  virtual fwResult GetProxy(int32_t kind, char* buffer, int32_t* size, uint16_t* port) = 0;

 protected:
  ~ICache() = default;
};
