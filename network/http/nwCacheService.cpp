/*
 * Carries out the numbered service calls for cache, cookies, settings, proxies, observers and
 * network start and stop. The calls keep no state of their own: they work on objects of the
 * network context or pass their arguments to the URL, cookie, proxy and decoder helpers. Where
 * such an object can be absent, the call checks for null before using it. Calls that answer text
 * through a buffer and a size read the capacity from the size and write the text's length back.
 * Changes to the proxy host or the connection kind also update the WAP push listener, since it
 * depends on the gateway.
 */
#include "network/http/nwCacheService.h"

#include "network/http/text/nwBase64.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/nwClassIds.h"
#include "network/auth/nwAuthStore.h"
#include "network/auth/nwCookieText.h"
#include "network/auth/nwProxySettings.h"
#include "network/cache/nwCacheIndex.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/transport/nwHostRuleList.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/nwNetworkComponent.h"
#include "network/http/nwNetworkContext.h"
#include "network/wap/nwWapPushListener.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/nwObserverRegistry.h"
#include "network/http/wire/nwTextDecoders.h"
#include "network/http/url/nwUrlText.h"

namespace {

nwCacheService g_service;

// Other kinds are treated differently by the helpers below: reading gives an empty host with
// NW_OK, setting a host does nothing and answers NW_OK, and assigning an entry fails.
bool IsProxyKind(int32_t kind) { return kind == NW_PROXY_HTTP || kind == NW_PROXY_WAP; }

void EmptyBuffer(char* buffer) {
  if (buffer) buffer[0] = 0;
}

// Writes one settings field; NW_FAIL when the record cannot be made.
template <class Field>
fwResult SetSetting(Field nwNetworkSettings::*field, Field value) {
  // The field is chosen by a member pointer, so one null check serves setters of different fields.
  // The value is stored as given; limits are the caller's matter.
  nwNetworkSettings* settings = nw_Context().Settings();
  if (!settings) return NW_FAIL;
  settings->*field = value;
  return NW_OK;
}

// The host of a proxy entry under the size convention (slots 25 and 38).
fwResult GetProxyHost(int32_t kind, int32_t entry, char* buffer, int32_t* size, uint16_t* port) {
  if (!size || !port) {
    EmptyBuffer(buffer);
    return NW_FAIL;
  }
  const char* host = nullptr;
  uint16_t entryPort = 0;
  if (IsProxyKind(kind)) {
    if (!nw_ProxyHost(nw_Context().ProxySettings(), kind, entry, &host, &entryPort)) {
      // The proxy settings are not there.
      *size = 0;
      *port = 0;
      EmptyBuffer(buffer);
      return NW_FAIL;
    }
  }
  *port = entryPort;
  // An entry without a host is not an error: the size is 0, and the port found is still reported.
  if (!host || !*host) {
    *size = 0;
    EmptyBuffer(buffer);
    return NW_OK;
  }
  // The capacity is read before the size is overwritten with the length. The host "proxy.lan" has
  // 9 characters and needs a capacity of 10; with 9 the buffer is emptied, the size says 9 and the
  // answer is NW_E_BUFFER_TOO_SMALL. A null buffer asks for the length only.
  const int32_t capacity = *size;
  const int32_t length = int32_t(std::strlen(host));
  *size = length;
  if (!buffer) return NW_OK;
  if (capacity > length) {
    std::memcpy(buffer, host, size_t(length) + 1);
    return NW_OK;
  }
  buffer[0] = 0;
  return NW_E_BUFFER_TOO_SMALL;
}

fwResult SetProxyHost(int32_t kind, int32_t entry, const char* host, int16_t port, int32_t select) {
  if (!IsProxyKind(kind)) return NW_OK;
  // The signed port is turned back into its 16 unsigned bits: 40000 arrives as -25536 and becomes
  // 40000 again.
  const fwResult r = nw_SetProxyHost(nw_Context().ProxySettings(), kind, entry, host, uint16_t(port), select);
  // A changed gateway moves the listener for its pushes.
  nw_Context().UpdateWapPushListener();
  return r;
}

// Serves both directions: the Set methods pass toEntry 1 to write the object into the entry, the
// Get methods pass 0 to fill the object from it.
fwResult AssignProxyEntry(int32_t kind, int32_t entry, IBase* object, int32_t toEntry, int32_t select) {
  if (!object || !IsProxyKind(kind)) return NW_FAIL;
  return nw_AssignProxyEntry(nw_Context().ProxySettings(), kind, entry, object, toEntry, select);
}

fwResult DeleteCacheEntries(int32_t which) {
  nwCacheIndex* index = nw_Context().CacheIndex();
  return index ? index->DeleteEntries(which) : NW_FAIL;
}

}  // namespace

nwCacheService* nw_GetCacheService() { return &g_service; }

// The percentage is the protected share. A total of 999 at 25 percent gives 249 protected, rounded
// down, and 750 general; the second share is found by subtraction, so the two add up to the total.
// The products are made in 64 bits because 50000000 * 50 already exceeds 32 signed bits. Either
// result pointer may be null.
void nw_SplitCacheShare(int32_t total, int32_t percent, int32_t* general, int32_t* protectedShare) {
  int64_t g;
  int64_t p;
  if (percent >= 100) {
    g = int64_t(total) * 90 / 100;
    p = int64_t(total) - g;
  } else if (percent <= 0) {
    g = total;
    p = 0;
  } else {
    p = int64_t(total) * percent / 100;
    g = int64_t(total) - p;
  }
  if (general) *general = int32_t(g);
  if (protectedShare) *protectedShare = int32_t(p);
}

// ------------------------------------------------------------------ cache

fwResult nwCacheService::DeleteAllCache() { return DeleteCacheEntries(0); }                 // 0
fwResult nwCacheService::DeleteGroupedCache() { return DeleteCacheEntries(1); }             // 1
fwResult nwCacheService::DeleteUnprotectedCache() { return DeleteCacheEntries(2); }         // 2

fwResult nwCacheService::SetCacheStorageShare(int32_t percent) {                            // 3
  nwCacheQuota* quota = nw_Context().CacheQuota();
  if (!quota) return NW_FAIL;
  // Only the two shares are rewritten; the total stays, and no entry is removed by this call.
  nw_SplitCacheShare(quota->total, percent, &quota->general, &quota->protectedShare);
  return NW_OK;
}

fwResult nwCacheService::EnumerateCache(nwCacheEnumCallback callback, void* context) {      // 4
  if (!callback) return NW_FAIL;
  nwHttpCache* cache = nw_Context().HttpCache();
  return cache ? cache->EnumerateEntries(callback, context) : NW_FAIL;
}

fwResult nwCacheService::IsCached(const char* url, int32_t mode) {                          // 5
  if (!url) return NW_FAIL;
  nwHttpCache* cache = nw_Context().HttpCache();
  // An absent cache and an absent entry give the same answer.
  return (cache && cache->HasEntry(url, mode)) ? NW_OK : NW_FAIL;
}

fwResult nwCacheService::GetCacheFilePath(const char* url, char* buffer, int32_t* size) {   // 6
  nwHttpCache* cache = nw_Context().HttpCache();
  if (!cache) {
    if (size) *size = 0;
    return NW_FAIL;
  }
  // NW_OK says only that there is a cache; whether a path was found must be read from the buffer
  // and the size.
  cache->GetBodyFilePath(url, buffer, size);
  return NW_OK;
}

// ---------------------------------------------------------------- cookies

fwResult nwCacheService::SetCookieEnabled(uint8_t accept) {                                 // 7
  return nw_SetCookiesAccepted(nw_Context().CookiePolicy(), accept);
}

fwResult nwCacheService::GetCookieEnabled(uint8_t* accept) {                                // 8
  return nw_GetCookiesAccepted(nw_Context().CookiePolicy(), accept);
}

fwResult nwCacheService::GetCookie(const char* url, char* buffer, int32_t* size) {          // 9
  if (!url || !*url || !size) {
    EmptyBuffer(buffer);
    return NW_FAIL;
  }
  // Read before the size becomes an output. The text "a=1; b=2" has 8 characters and needs a
  // capacity of 9.
  const int32_t capacity = *size;
  // Script access: HttpOnly cookies stay out.
  fwString text;
  nw_GetCookieText(nw_Context().CookiePolicy(), &text, url, true);
  const int32_t length = int32_t(text.GetLength());
  *size = length;
  fwResult r;
  // No cookies is a failure with size 0. A buffer that is too small also answers NW_FAIL, unlike
  // the proxy calls, but leaves the needed length in the size, and that tells the two cases apart.
  if (length == 0) {
    EmptyBuffer(buffer);
    r = NW_FAIL;
  } else if (!buffer) {
    r = NW_OK;
  } else if (capacity > length) {
    std::memcpy(buffer, text.GetString(), size_t(length) + 1);
    r = NW_OK;
  } else {
    buffer[0] = 0;
    r = NW_FAIL;
  }
  return r;
}

fwResult nwCacheService::SetCookie(const char* url, const char* setCookieValue) {           // 10
  if (!url || !*url || !setCookieValue || !*setCookieValue) return NW_FAIL;
  return nw_SetCookieText(nw_Context().CookiePolicy(), url, setCookieValue) ? NW_OK : NW_FAIL;
}

fwResult nwCacheService::FlushCookies() {                                                   // 11
  return nw_FlushCookies(nw_Context().CookieJar());
}

fwResult nwCacheService::GetCookieInfo(int32_t* count) {                                    // 12
  return nw_CookieCount(nw_Context().CookieJar(), count);
}

// --------------------------------------------------------------- settings

fwResult nwCacheService::SetMaxConnections(int32_t count) {                                 // 13
  return SetSetting(&nwNetworkSettings::maxConnections, count);
}

fwResult nwCacheService::SetPoolLimit(int32_t count) {                                      // 14
  return SetSetting(&nwNetworkSettings::poolLimit, count);
}

fwResult nwCacheService::SetMaxOpenSockets(int32_t count) {                                 // 15
  return SetSetting(&nwNetworkSettings::maxOpenSockets, count);
}

fwResult nwCacheService::SetIdleTimeout(int32_t seconds) {                                  // 16
  // Stored without conversion, unlike SetTimeout, which multiplies by 1000.
  return SetSetting(&nwNetworkSettings::sessionValue, seconds);
}

fwResult nwCacheService::SetTimeout(int32_t seconds) {                                      // 17
  // Zero is refused and the old value stays. 30 seconds are stored as 30000. The product is made
  // unsigned because signed overflow is undefined in C++.
  if (seconds == 0) return NW_FAIL;
  // Kept in 32 bits as the record holds it; the product wraps like the
  // record's word would.
  return SetSetting(&nwNetworkSettings::timeoutMs, int32_t(uint32_t(seconds) * 1000u));
}

fwResult nwCacheService::SetHostRule(const char* name, uintptr_t value, uintptr_t extra) {  // 18
  return nw_SetHostRule(name, value, extra);
}

// -------------------------------------------------------------------- URLs

fwResult nwCacheService::NormalizeUrl(const char* url, char* buffer, int32_t* size) {       // 19
  if (!url) return NW_FAIL;
  // The size is an output only and does not limit the writing, so the buffer must already be large
  // enough. A caller can first pass a null buffer to get the count.
  const int32_t count = nw_NormalizeUrl(url, buffer);
  if (size) *size = count;
  if (!buffer) return (size && count != 0) ? NW_OK : NW_FAIL;
  // Only the lengths are compared: NW_E_UNCHANGED means the result is as long as the input.
  return std::strlen(buffer) == std::strlen(url) ? NW_E_UNCHANGED : NW_OK;
}

fwResult nwCacheService::UnescapeUrl(const char* url, char* buffer) {                       // 20
  // No capacity is passed, so the caller must provide room for the whole result.
  if (!url || !buffer) return NW_FAIL;
  nw_UnescapeUrl(url, buffer);
  return NW_OK;
}

fwResult nwCacheService::SetConnectionKind(int32_t kind) {                                  // 21
  const fwResult r = SetSetting(&nwNetworkSettings::proxyKind, kind);
  // Done even when the setting could not be written; the answer tells only about the write.
  nw_Context().UpdateWapPushListener();
  return r;
}

fwResult nwCacheService::SetConnectionConfig(uintptr_t, const nwConnectionBlock* block) {  // 22
  // A null block is accepted as nothing to do, so NW_OK does not prove that a block was stored.
  // The first argument is not used.
  if (!block) return NW_OK;
  nwNetworkSettings* settings = nw_Context().Settings();
  return settings ? settings->SetConnectionBlock(block) : NW_FAIL;
}

fwResult nwCacheService::GetConnectionConfig(uintptr_t, nwConnectionBlock* out) {          // 23
  if (!out) return NW_OK;
  nwNetworkSettings* settings = nw_Context().Settings();
  return settings ? settings->GetConnectionBlock(out) : NW_FAIL;
}

// ---------------------------------------------------------------- proxies

fwResult nwCacheService::SetProxy(int32_t kind, const char* host, int16_t port) {           // 24
  // The main proxy is entry 0 and is set with select 1. The alternate proxy calls further down use
  // entry 1 with select 0, so setting an alternate does not ask for it to be selected.
  return SetProxyHost(kind, 0, host, port, 1);
}

fwResult nwCacheService::GetProxy(int32_t kind, char* buffer, int32_t* size, uint16_t* port) {  // 25
  return GetProxyHost(kind, 0, buffer, size, port);
}

fwResult nwCacheService::SetProxyEntry(int32_t kind, IBase* entry) {                        // 26
  return AssignProxyEntry(kind, 0, entry, 1, 1);
}

fwResult nwCacheService::GetProxyEntry(int32_t kind, IBase* entry) {                        // 27
  // The object passed in is the destination here; its contents come from the entry.
  return AssignProxyEntry(kind, 0, entry, 0, 0);
}

fwResult nwCacheService::SetAltProxy(int32_t kind, const char* host, int16_t port) {        // 37
  return SetProxyHost(kind, 1, host, port, 0);
}

fwResult nwCacheService::GetAltProxy(int32_t kind, char* buffer, int32_t* size, uint16_t* port) {  // 38
  return GetProxyHost(kind, 1, buffer, size, port);
}

fwResult nwCacheService::SetAltProxyEntry(int32_t kind, IBase* entry) {                     // 39
  return AssignProxyEntry(kind, 1, entry, 1, 0);
}

fwResult nwCacheService::GetAltProxyEntry(int32_t kind, IBase* entry) {                     // 46
  return AssignProxyEntry(kind, 1, entry, 0, 0);
}

// --------------------------------------------------------- start and stop

fwResult nwCacheService::StoreResponse(IBase* url, const char* name, const char* value) {   // 28
  if (!url || !name || !value) return NW_FAIL;
  void* iurl = nullptr;
  if (fw_Succeeded(url->QueryInterface(IID_NW_URL, &iurl)) && iurl) {
    nw_StoreResponseInCache(static_cast<IBase*>(iurl), name, value);
  }
  // Failure is kept for null arguments. An object that does not answer the URL interface stores
  // nothing and still gives FW_OK.
  return FW_OK;
}

fwResult nwCacheService::Initialize(uintptr_t) { return nw_Initialize(); }                   // 29

fwResult nwCacheService::ResetStorage(int32_t mode, nwStopCallback callback, void* context) {  // 30
  // The two forms do different work. With a callback the network is stopped and the cookies are
  // not purged here; without one the mode is ignored, the cookies are purged and a stop still
  // pending is cancelled.
  if (callback) return nw_StopNetwork(mode, callback, context);
  nw_PurgeCookies(nw_Context().CookieJar());
  // Without a scheduler there is no pending stop to cancel, so null is not an error.
  if (nwSchedulerControl* scheduler = nw_Context().PeekSchedulerControl()) scheduler->SetPendingStop(nullptr, nullptr);
  return NW_OK;
}

fwResult nwCacheService::SetCacheOption(int32_t option) {                                   // 31
  nwHttpCache* cache = nw_Context().HttpCache();
  if (!cache) return NW_FAIL;
  cache->SetCacheOption(option);
  return NW_OK;
}

fwResult nwCacheService::SetCookieCallback(nwCookieConfirmCallback callback, void* context) {  // 32
  return nw_SetCookieConfirm(nw_Context().CookiePolicy(), callback, context);
}

// -------------------------------------------------------------- decoders

fwResult nwCacheService::DecodeQuotedPrintable(const char* text, char* out) {               // 33
  // As with the base64 decoder below, the output has no capacity argument; the caller must size it
  // for the decoded text.
  if (!text || !out) return NW_FAIL;
  nw_DecodeQuotedPrintable(text, out);
  return NW_OK;
}

fwResult nwCacheService::DecodeBase64(const char* text, char* out) {                        // 34
  if (!text || !out) return NW_FAIL;
  nw_DecodeBase64(text, out);
  return NW_OK;
}

fwResult nwCacheService::EncodeBase64(const uint8_t* bytes, int32_t length, fwString* out) {  // 35
  // Null bytes are accepted with length 0, which encodes an empty input; a null pointer with a
  // length, or a negative length, is refused.
  if (!out || length < 0 || (!bytes && length > 0)) return NW_FAIL;
  // NW_FAIL too when the text cannot be allocated (the string is then empty).
  return nw_Base64Encode(out, bytes, length) ? NW_OK : NW_FAIL;
}

// ----------------------------------------------------------- the rest

fwResult nwCacheService::DeleteCache(const char* url, int32_t mode) {                       // 36
  // A null URL or a mode other than 0 and 1 removes nothing but answers NW_OK; NW_FAIL is left for
  // an absent cache.
  if (!url || (mode != 0 && mode != 1)) return NW_OK;
  nwHttpCache* cache = nw_Context().HttpCache();
  if (!cache) return NW_FAIL;
  // Only the last argument depends on the mode: 1 for mode 1, otherwise 0.
  cache->RemoveEntry(url, 0, 0, mode == 1 ? 1 : 0);
  return NW_OK;
}

fwResult nwCacheService::ClearCredentials(const char* serverUrl, const char* proxyUrl) {    // 40
  nwAuthStore* store = nw_Context().AuthStore();
  if (!store) return NW_FAIL;
  store->RemoveCredentials(serverUrl, proxyUrl);
  return NW_OK;
}

fwResult nwCacheService::AddObserver(nwObserverCallback callback, void* context) {          // 41
  nwObserverRegistry* registry = nw_Context().ObserverRegistry();
  return registry ? registry->Add(callback, context) : FW_FAIL;
}

fwResult nwCacheService::RemoveObserver(nwObserverCallback callback, void* context) {       // 42
  // Reads the field itself, where AddObserver goes through ObserverRegistry(). With no registry
  // there is nothing to remove, and the answer is FW_FAIL.
  nwObserverRegistry* registry = nw_Context().observerRegistry;
  return registry ? registry->Remove(callback, context) : FW_FAIL;
}

fwResult nwCacheService::FlushRequests() {                                                  // 43
  // Without a layer registry there is nothing to flush, which counts as success.
  if (nwLayerRegistry* layers = nwLayerRegistry::Current()) layers->Flush();
  return NW_OK;
}

fwResult nwCacheService::SetSendChunkSize(int32_t bytes) {                                  // 44
  // A piece of zero bytes would never move a send forward, so it is refused and the old size
  // stays.
  if (bytes == 0) return NW_FAIL;
  return SetSetting(&nwNetworkSettings::sendPieceSize, bytes);
}

fwResult nwCacheService::IsBusy() {                                                         // 45
  nwSchedulerControl* scheduler = nw_Context().PeekSchedulerControl();
  // The result is a yes or no: NW_OK means the scheduler holds at least one handle, NW_FAIL that
  // it holds none or does not exist. NW_FAIL is no error here.
  return (scheduler && scheduler->HandleCount() != 0) ? NW_OK : NW_FAIL;
}

fwResult nwCacheService::ProcessConnectionEvent() {                                         // 47
  nwDispatcher* dispatcher = nw_Context().dispatcher;
  // Calls ProcessNext once. NW_FAIL covers both an absent dispatcher and a ProcessNext that
  // answered no, so a caller that repeats the call can stop at the first NW_FAIL.
  return (dispatcher && dispatcher->ProcessNext()) ? NW_OK : NW_FAIL;
}
