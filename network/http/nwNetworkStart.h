// The network layer's start and stop, the hook through which the
// middleware's network service reports data-connection and host-name
// events, the callback that sockets report their events through, and the
// storage quotas. The scheduler and its layer registry are reached through
// the network context's scheduler and layer controls (a test may stand in
// for them); the other units are called directly. Runs on the UI thread; no
// locks.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

#include "network/http/transport/nwSchedulerControl.h"
#include "framework/engine/nwICache.h"

class IBase;
class IStorage;
class fwString;

// The scheduler's storage with one reference for the caller, or null (what
// the network context hands out as the storage source of its units).
IStorage* nw_SchedulerStorage();

// Makes the services that are missing (a stop ends the HTTP cache) and
// marks the network started (building the lexer's rule lists when it was
// not).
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
// Dispatch(false, socket, event, 0); 0 always.
int32_t nw_ForwardLayerEvent(uint32_t event, ISocket* socket);
// Dispatch(true, none, 0, 0) while the network is started.
void nw_KickScheduler();
// Applies one header to the cached record of a URL object: 1 when the
// record changed, 0 otherwise (also when the network is not started or
// the name or value is missing or empty).
int32_t nw_StoreResponseInCache(IBase* url, const char* name, const char* value);
// The step behind nw_StoreResponseInCache: finds the cached record of the
// URL object (IUrl), parses "name: value" on its own into a fresh request
// description, decides with nw_ApplyHeaderToRecord and stores the record
// when that answers 1; the answer is that answer.
int32_t nw_ApplyHeaderToCachedUrl(IBase* url, const char* name, const char* value);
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
