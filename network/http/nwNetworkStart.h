// The network layer's start and stop, the hook through which the
// middleware's network service reports data-connection and host-name
// events, the callback that sockets report their events through, the
// storage quotas, and the seams through which this unit reaches units of
// the component that are built apart (scheduler, layer registry, lexer,
// request writer, HTTP cache, cookie jar, host rules, session registry).
// Runs on the UI thread; no locks.
//
// Seams: every entry of nwNetworkSeams starts null, and a null entry
// answers as the missing unit would have nothing to do (documented per
// entry). A unit fills its entries in its plug function (nwUnitPlugs.h),
// which runs before the table is first used; tests may replace entries.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

#include "network/nwICache.h"

class IBase;
class IStorage;
class fwString;

// The scheduler's stop words: a plain function called with 1, and the
// pending ResetStorage callback with its context, called with (1, context).
typedef void (*nwStopNotify)(int32_t done);
struct nwStopWords {
  nwStopNotify notify = nullptr;
  nwStopCallback callback = nullptr;
  void* context = nullptr;
};

struct nwNetworkSeams {
  // ------------------------------------------------------------ scheduler
  // The scheduler when it exists (never makes it); null: no scheduler.
  void* (*scheduler)();
  // Cancels all traffic (keepDataConnection: the stop mode 0 or 1); 1 when
  // nothing is left to wait for. Unplugged: 1.
  int32_t (*cancelAll)(void* scheduler, int32_t keepDataConnection);
  // Fails every transaction with the code. Unplugged: nothing.
  void (*failAll)(void* scheduler, uint32_t code);
  // The scheduler's storage interface with one reference for the caller,
  // or null. Unplugged: null.
  IStorage* (*storage)(void* scheduler);
  // Takes the three stop words and sets them to null. Unplugged: none.
  void (*takeStopWords)(void* scheduler, nwStopWords* out);
  // Stores (or, with nulls, forgets) the pending stop callback and context.
  void (*setPendingStop)(void* scheduler, nwStopCallback callback, void* context);
  // Count of live request handles. Unplugged: 0.
  int32_t (*liveHandles)(void* scheduler);

  // ------------------------------------------------------- layer registry
  // Connected and disconnected handling of the data connection (flag 1).
  void (*layersConnected)(int32_t flag);
  void (*layersDisconnected)(int32_t flag);
  // Dispatch(all layers, socket, event, value).
  void (*layersDispatch)(int32_t allLayers, uintptr_t socket, uint32_t event, uintptr_t value);
  // Calls the seventh entry of the data-connection observer's table with
  // the scheduler, when there is such an observer and entry.
  void (*layersStopObserver)(void* scheduler);
  // Flushes every request (ICache::FlushRequests).
  void (*layersFlush)();

  // ------------------------------------------------- lexer, request writer
  void (*buildLexerRules)();    // nw_BuildLexerRules
  void (*buildGrammar)();       // the grammar tables, built at initialisation
  void (*freeLexerIndexes)();   // the first-character indexes
  void (*freeLexerRules)();     // the rule block (forgotten)
  void (*freeGrammar)();        // the grammar tables
  void (*freeSendBuffer)();     // the request writer's shared send buffer (forgotten)

  // ---------------------------------------- HTTP cache, cookies, registries
  // Destroys the HTTP cache object (it is made again on its next use).
  void (*destroyHttpCache)();
  // Clears the cache's run stamp.
  void (*clearCacheRunStamp)();
  // When the cache exists and its storage check answers no: makes the cache
  // index again on its own (forced, body folders emptied).
  void (*recreateCacheIndex)();
  // Removes the cookies that the purge form drops (neither key nor name).
  void (*purgeCookies)();
  void (*clearHostRules)();   // nwHostRuleList::Clear
  void (*clearSessions)();    // nwSessionRegistry::ClearAll
  // Applies "name: value" to the cached record of a URL object (IUrl):
  // finds the record, parses the header line into a fresh request
  // description, decides with nw_ApplyHeaderToRecord and stores the record
  // when that answers 1; the answer is that answer. Unplugged: 0.
  int32_t (*storeResponse)(IBase* url, const char* name, const char* value);

  // ------------------------------------- what the ICache slots forward to
  // Unplugged, a slot answers NW_FAIL (the cache deletions NW_OK: an index
  // that cannot be opened holds nothing). A plugged entry answers NW_FAIL
  // where the singleton it needs cannot be made.
  // Removes every record (0), every grouped record (1) or every record
  // without the protect flag (2) from the cache index when it opens.
  fwResult (*cacheDelete)(int32_t which);
  // The cache quota record's total, and its split into the general and the
  // protected share; false when the record is not available.
  bool (*cacheQuotaTotal)(int32_t* total);
  void (*cacheSetShares)(int32_t general, int32_t protectedShare);
  fwResult (*cacheEnumerate)(nwCacheEnumCallback callback, void* context);
  int32_t (*cacheHasEntry)(const char* url, int32_t kind);              // 1 or 0
  void (*cacheBodyFilePath)(const char* url, char* buffer, int32_t* size);
  fwResult (*cacheSetOption)(int32_t option);
  // Mode 0: the entry keyed exactly by the URL; 1: every entry whose key
  // holds the URL.
  fwResult (*cacheRemoveEntries)(const char* url, int32_t mode);
  fwResult (*cookieSetEnabled)(uint8_t accept);
  fwResult (*cookieGetEnabled)(uint8_t* accept);
  // The Cookie text for a URL (engine heap, freed by the caller; null or
  // empty when none).
  char* (*cookieText)(const char* url);
  fwResult (*cookieStore)(const char* url, const char* setCookieValue);
  fwResult (*cookieFlush)();
  fwResult (*cookieInfo)(int32_t* count);
  fwResult (*cookieSetCallback)(nwCookieConfirmCallback callback, void* context);
  fwResult (*hostRuleSet)(const char* name, uintptr_t value, uintptr_t extra);
  int32_t (*normalizeUrl)(const char* source, char* target);  // nw_NormalizeUrl
  int32_t (*unescapeUrl)(const char* source, char* target);   // nw_UnescapeUrl
  // Proxy entries of kind 1 or 2, entry 0 (first) or 1 (second).
  // proxyHost: the entry's host (null when none; owned by the settings) and
  // port; false when the settings cannot be made.
  bool (*proxyHost)(int32_t kind, int32_t entry, const char** host, uint16_t* port);
  // Sets host and port; select 1 also marks the group set and the kind
  // selected.
  fwResult (*proxySetHost)(int32_t kind, int32_t entry, const char* host, uint16_t port, int32_t select);
  // toEntry 1: the object's IProxyEntry is assigned to the entry (select 1
  // also selects the kind); 0: the entry is assigned to the object.
  fwResult (*proxyAssign)(int32_t kind, int32_t entry, IBase* object, int32_t toEntry, int32_t select);
  fwResult (*removeCredentials)(const char* serverUrl, const char* proxyUrl);
  fwResult (*observerAdd)(nwObserverCallback callback, void* context);     // FW_OK / FW_FAIL
  fwResult (*observerRemove)(nwObserverCallback callback, void* context);  // FW_OK / FW_FAIL
  int32_t (*dispatchNext)();  // nwDispatcher::ProcessNext: 1 when a record was delivered
};

nwNetworkSeams& nw_Seams();

// The scheduler's storage with one reference for the caller, or null.
IStorage* nw_SchedulerStorage();

// The scheduler's storage held for the length of a scope.
class nwStorageRef {
 public:
  nwStorageRef() : m_storage(nw_SchedulerStorage()) {}
  ~nwStorageRef();
  nwStorageRef(const nwStorageRef&) = delete;
  nwStorageRef& operator=(const nwStorageRef&) = delete;
  IStorage* operator->() const { return m_storage; }
  IStorage* get() const { return m_storage; }
  explicit operator bool() const { return m_storage != nullptr; }
  // A 32-bit answer of the storage about the path; 0 when the query fails.
  int32_t Query(const char* path, int32_t kind) const;

 private:
  IStorage* m_storage;
};

// Makes the settings when needed and marks the network started (building
// the lexer's rule lists when it was not).
void nw_StartNetwork();
// Marks a stop as asked for; 1 when nothing is left to wait for.
int32_t nw_RequestStop(int32_t mode);
// Ends a stop: see the steps in the .cpp. Does nothing unless the
// component is initialised.
void nw_FinishStop();
// The network stop behind ICache::ResetStorage with a callback: NW_OK when
// there are no settings, FW_OK when stopped at once (the callback is not
// called), NW_E_STOP_PENDING when the callback runs later with (1, context).
fwResult nw_StopNetwork(int32_t mode, nwStopCallback callback, void* context);

// The hook registered with the middleware's network service (an observer
// of the data connection): event codes NET_CODE_*, value the observer's
// context or the lookup record. Registers itself again after every event
// while the scheduler and the settings exist. Always NW_OK.
fwResult nw_OnNetworkEvent(uint32_t event, void* value);
// Registers the hook with the network service (class 4113); its result.
fwResult nw_RegisterNetworkHook();
// Takes the hook off the network service when the service exists.
void nw_UnregisterNetworkHook();
// The event callback handed to sockets: the socket event bits (connected,
// closed, readable, writable, error) go to the layer registry's
// Dispatch(0, socket, event, 0); 0 always.
int32_t nw_ForwardLayerEvent(uint32_t event, uintptr_t socket);
// Dispatch(1, none, 0, 0) while the network is started.
void nw_KickScheduler();
// The volume capacities of "wps://cache/" and "wps://cookie/" from the
// scheduler's storage; both left as they are without one.
void nw_GetStorageQuotas(int32_t* cacheQuota, int32_t* cookieQuota);
// Applies one header to the cached record of a URL object: 1 when the
// record changed, 0 otherwise (also when the network is not started or
// the name or value is missing or empty).
int32_t nw_StoreResponseInCache(IBase* url, const char* name, const char* value);
// What one header applied to a cached response changes, computed over the
// few fields of the record that it touches. `parsed` is what the response
// parser made of the single header line (flags, expiry, media code);
// `record` is the cached record's view, changed in place.
struct nwParsedHeaderFacts {
  uint32_t flags = 0;
  uint32_t expiry = 0;
  uint32_t mediaCode = 0;
};
struct nwCachedRecordFacts {
  uint32_t flags = 0;
  uint32_t expiry = 0;
  uint32_t lastModified = 0;
  uint32_t mediaCode = 0;
  bool emptyEtag = false;  // out: the record's entity tag is to be emptied
};
// 1 when the record is to be stored (the StoreResponse answer 1), 0 when
// nothing is stored (the answer 0). Reads STRONG_EXPIRE_CHECK,
// APPLY_DEFAULT_CACHE_SECOND_ON_HTML and DEFAULT_CACHE_SECOND of
// "HTTP_SETTING" from the settings store where the header needs them; 0
// and no change when the store cannot be made then.
int32_t nw_ApplyHeaderToRecord(const nwParsedHeaderFacts& parsed, nwCachedRecordFacts* record);

// 1 when t (seconds) is earlier than the current local date-time one year
// ahead, field by field; 0 when equal or later, or when a date cannot be
// made.
int32_t nw_IsWithinOneYear(uint32_t t);
