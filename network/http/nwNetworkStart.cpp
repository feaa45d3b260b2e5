/*
 * Starts and stops the network, passes connection and socket events on to the scheduler and the
 * protocol layers, and applies response headers to cached records. A stop has two halves:
 * nw_StopNetwork asks for it, and nw_FinishStop does the clearing, either at once when no traffic
 * is left or later from nw_OnNetworkEvent when the connection goes down. The started, stopped and
 * stopComplete bytes of the settings record carry the state between the two. The context's members
 * are looked up at each use, because a stop or a callback can change them.
 */
#include "network/http/nwNetworkStart.h"

#include "framework/fwComponentManager.h"
#include "framework/fwTypes.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwCookieText.h"
#include "network/cache/nwCacheEntry.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/transport/nwHostRuleList.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/text/nwLexer.h"
#include "network/http/nwNetworkComponent.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/http/transport/nwScheduler.h"
#include "network/wap/nwSessionRegistry.h"
#include "network/wap/nwWapPushListener.h"
#include "storage/stStorage.h"

namespace {

// The code every transaction fails with when the data connection is lost.
constexpr uint32_t kConnectionLostCode = 0x21;

nwSchedulerControl* Scheduler() { return nw_Context().PeekSchedulerControl(); }

nwLayerControl* Layers() { return nw_Context().PeekLayerControl(); }

}  // namespace

// Gives the storage only while a scheduler exists; null otherwise, so callers must be ready to
// work without it.
IStorage* nw_SchedulerStorage() {
  nwSchedulerControl* scheduler = Scheduler();
  return scheduler ? scheduler->HeldStorage() : nullptr;
}

// ------------------------------------------------------------ start, stop

void nw_StartNetwork() {
  // What a stop ended (the HTTP cache) is made again.
  nw_Context().Build();
  nwNetworkSettings* settings = nw_Context().Settings();
  if (!settings) return;
  // The lexer rules are built once per start: a second call while started is 1 skips them, and
  // nw_FinishStop sets it back to 0.
  if (settings->started != 1) {
    settings->started = 1;
    nw_BuildLexerRules();
  }
  settings->started = 1;
  settings->stopped = 0;
  // A gateway set before a stop has its push listener again.
  nw_Context().UpdateWapPushListener();
}

// Returns 1 when nothing is left to wait for, either because there is no scheduler or because the
// cancel reports so. On 0 the stop stays pending, marked by stopped 1 with stopComplete 0, the
// pair nw_OnNetworkEvent looks for.
int32_t nw_RequestStop(int32_t mode) {
  if (nwNetworkSettings* settings = nw_Context().settings) {
    settings->stopped = 1;
    settings->stopComplete = 0;
  }
  nwSchedulerControl* scheduler = Scheduler();
  return (!scheduler || scheduler->CancelAllTraffic(mode)) ? 1 : 0;
}

void nw_FinishStop() {
  uint32_t& initialised = nw_InitialisedWord();
  if (initialised != 1) return;
  // Cleared before any other work, so a second or nested call returns above and the clearing and
  // the callbacks run once.
  initialised = 0;
  nwNetworkSettings* settings = nw_Context().settings;
  if (!settings) return;
  if (settings->started == 1) settings->stopped = 1;
  settings->started = 0;
  // The data-connection observer is told with the scheduler object itself.
  nwScheduler* running = nw_Context().scheduler;
  if (nwLayerRegistry* layers = nwLayerRegistry::Current(); layers && running) layers->NotifyStopped(running);
  if (nwHttpCache* cache = nw_Context().httpCache) cache->Destroy();
  nw_ClearHostRules();
  nw_Context().StopWapPushListener();
  nwSessionRegistry::ClearAll(&nw_Context().sessionRegistry);
  nw_ClearRunStamp();
  // The stop words are taken before they are called: a callback may start
  // the network again.
  nwStopWords words;
  if (nwSchedulerControl* scheduler = Scheduler()) scheduler->TakeStopWords(&words);
  if (words.notify) words.notify(1);
  if (words.callback) words.callback(1, words.context);
}

// FW_OK means the stop is finished and the callback was not taken over; NW_E_STOP_PENDING means
// the scheduler holds the callback until nw_FinishStop takes it. Cookies are purged and the cache
// is checked first, while the services still exist.
fwResult nw_StopNetwork(int32_t mode, nwStopCallback callback, void* context) {
  nwNetworkSettings* settings = nw_Context().settings;
  if (!settings) return NW_OK;
  nw_PurgeCookies(nw_Context().CookieJar());
  // A damaged cache index is made again on its own. (Asking the storage to
  // purge would wipe every system folder at the next start.)
  if (nwHttpCache* cache = nw_Context().httpCache; cache && !cache->CheckStorage()) cache->Recreate();
  nwSchedulerControl* scheduler = Scheduler();
  int32_t done;
  if (mode == 0 || mode == 1) {
    done = nw_RequestStop(mode);
  } else {
    // Other modes cancel no traffic: they only mark the stop as pending and let it finish with the
    // next disconnect or failed connect.
    settings->stopped = 1;
    settings->stopComplete = 0;
    // Without a scheduler nothing is left to wait for, and nobody would keep
    // the callback.
    done = scheduler ? 0 : 1;
  }
  if (done) {
    nw_FinishStop();
    // nw_FinishStop may have ended in a callback that freed the settings.
    if (nwNetworkSettings* s = nw_Context().settings; s && s->stopComplete == 0) s->stopComplete = 1;
    return FW_OK;
  }
  scheduler = Scheduler();
  if (scheduler) scheduler->SetPendingStop(callback, context);
  return NW_E_STOP_PENDING;
}

// ------------------------------------------------------------------ hooks

void nw_UnregisterNetworkHook() {
  // Peeked, not made: at the end of the engine the service may be gone.
  if (mwNetwork* service = mwNetwork::PeekInstance()) service->RemoveObserver(nw_OnNetworkEvent, nullptr);
}

fwResult nw_RegisterNetworkHook() {
  fwRef service;
  if (!fw_CreateInstance(&service, CLSID_NETWORK)) return NW_FAIL;
  return service.As<INetwork>()->AddObserver(nw_OnNetworkEvent, nullptr);
}

fwResult nw_OnNetworkEvent(uint32_t event, void* value) {
  switch (event) {
    case NET_CODE_CONNECTED:
      if (nwLayerControl* layers = Layers()) layers->OnConnected(1);
      break;
    case NET_CODE_CONNECT_FAILED:
    case NET_CODE_DISCONNECTED: {
      // Transactions fail before the layers hear of the loss, and a pending stop is finished only
      // after both.
      if (nwSchedulerControl* scheduler = Scheduler()) scheduler->FailAll(kConnectionLostCode);
      if (nwLayerControl* layers = Layers()) layers->OnDisconnected(1);
      nwNetworkSettings* settings = nw_Context().settings;
      if (settings && settings->stopped == 1 && settings->stopComplete == 0) {
        // Set before nw_FinishStop, whose callback may free the settings or start the network
        // again.
        settings->stopComplete = 1;
        nw_FinishStop();
      }
      break;
    }
    case NET_CODE_LOOKUP_DONE:
      if (nwLayerControl* layers = Layers()) layers->Dispatch(true, nullptr, NET_CODE_LOOKUP_DONE, reinterpret_cast<uintptr_t>(value));
      break;
    default:
      break;
  }
  // Each registration serves one notification.
  if (Scheduler() && nw_Context().settings) nw_RegisterNetworkHook();
  return NW_OK;
}

int32_t nw_ForwardLayerEvent(uint32_t event, ISocket* socket) {
  switch (event) {
    case NW_EVENT_CONNECTED:
    case NW_EVENT_CLOSED:
    case NW_EVENT_READABLE:
    case NW_EVENT_WRITABLE:
    case NW_EVENT_ERROR:
      if (nwLayerControl* layers = Layers()) layers->Dispatch(false, socket, event, 0);
      break;
    default:
      break;
  }
  return 0;
}

void nw_KickScheduler() {
  nwNetworkSettings* settings = nw_Context().settings;
  nwLayerControl* layers = Layers();
  // Code 0 without a socket goes to all layers, and only while the network is started.
  if (settings && settings->started == 1 && layers) layers->Dispatch(true, nullptr, 0, 0);
}

// ----------------------------------------------------------- cache, time

int32_t nw_StoreResponseInCache(IBase* url, const char* name, const char* value) {
  nwNetworkSettings* settings = nw_Context().settings;
  if (!settings || settings->started != 1) return 0;
  if (!url || !name || !*name || !value || !*value) return 0;
  return nw_ApplyHeaderToCachedUrl(url, name, value);
}

namespace {

// Flags of a request description and a cache record.
constexpr uint32_t kFlagPersistent = 0x1;
constexpr uint32_t kFlagRevalidated = 0x20;
constexpr uint32_t kFlagNoCache = 0x40;
constexpr uint32_t kFlagStrongExpired = 0x80;
constexpr uint32_t kFlagMustRevalidate = 0x100;
constexpr uint32_t kMediaTextHtml = 4098;

// Typed reads of "HTTP_SETTING" that keep the default when the value is
// missing or of another type.
class SettingsReader {
 public:
  bool Open() { return fw_CreateInstance(&m_store, CLSID_SETTINGS_STORE); }
  bool Bool(const char* key, bool fallback) {
    uint8_t value = fallback ? 1 : 0;
    uint32_t size = 1;
    Read(key, CFG_TYPE_BOOL, &value, &size);
    return value != 0;
  }
  int32_t Int(const char* key, int32_t fallback) {
    int32_t value = fallback;
    uint32_t size = 4;
    Read(key, CFG_TYPE_INT, &value, &size);
    return value;
  }

 private:
  // Leaves the buffer alone when the store, the section or the key is missing, so the default that
  // the caller put there survives.
  void Read(const char* key, uint32_t type, void* buffer, uint32_t* size) {
    auto* store = m_store.As<ISettingsStore>();
    mwSettingsEntry* entry = nullptr;
    if (store && fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, key, &entry)) && entry)
      store->Read(entry, type, buffer, size);
  }
  fwRef m_store;
};

}  // namespace

// Tries three cases in order: no-cache, must-revalidate, then plain media type and expiry. A
// persistent record skips the first two. The result is 0 when the settings store cannot be opened,
// while a handled must-revalidate gives 1 even if the record stayed as it was.
int32_t nw_ApplyHeaderToRecord(const nwParsedHeaderFacts& parsed, nwCachedRecordFacts* record) {
  if (!record) return 0;
  const bool persistent = (record->flags & kFlagPersistent) != 0;
  if ((parsed.flags & kFlagNoCache) && !persistent) {
    SettingsReader settings;
    if (!settings.Open()) return 0;
    if (settings.Bool("STRONG_EXPIRE_CHECK", false)) {
      record->expiry = 0;
      record->emptyEtag = true;
      // Assigned, not or-ed: the earlier flags are dropped, here and in the cases below.
      record->flags = kFlagStrongExpired;
      record->lastModified = 0;
    } else {
      record->emptyEtag = true;
      record->expiry = 0;
    }
    return 1;
  }
  if ((parsed.flags & kFlagMustRevalidate) && !persistent) {
    SettingsReader settings;
    if (!settings.Open()) return 0;
    const bool strong = settings.Bool("STRONG_EXPIRE_CHECK", false);
    bool applyOnHtml = true;
    // The setting is read for HTML only; other media types pass the test below whenever the strong
    // check is on.
    if (parsed.mediaCode == kMediaTextHtml) applyOnHtml = settings.Bool("APPLY_DEFAULT_CACHE_SECOND_ON_HTML", true);
    if (strong && (parsed.mediaCode != kMediaTextHtml || applyOnHtml)) {
      const int32_t seconds = settings.Int("DEFAULT_CACHE_SECOND", 0);
      if (seconds > 0 && record->expiry != 0) {
        record->flags = kFlagRevalidated;
        // Lowered, but never through 0 (which would mean "no expiry") into
        // a wrapped far future.
        const uint32_t lower = uint32_t(seconds);
        // With 300 seconds, an expiry of 1000 becomes 700, and one of 200 becomes 1.
        record->expiry = record->expiry > lower ? record->expiry - lower : 1;
      }
    }
    return 1;
  }
  bool changed = false;
  if (parsed.mediaCode != 0 && record->mediaCode == 0) {
    record->mediaCode = parsed.mediaCode;
    changed = true;
  }
  if (parsed.expiry != 0) {
    if (persistent) return 0;
    record->flags = kFlagPersistent;
    // An expiry a year or more ahead is stored as 0, as is any expiry when the clock cannot be
    // read.
    record->expiry = nw_IsWithinOneYear(parsed.expiry) ? parsed.expiry : 0;
    changed = true;
  }
  return changed ? 1 : 0;
}

// Compares local calendar fields from year down to second; the first that differs decides. With
// now 2023-05-10 12:00:00 the limit is 2024-05-10 12:00:00: 11:59:59 that day gives 1, the limit
// itself gives 0. Past times also give 1. On 29 February the limit is a date that need not exist,
// which does no harm as the fields are only compared: 28 February is below it, 1 March above.
int32_t nw_IsWithinOneYear(uint32_t t) {
  uint32_t now = 0;
  if (fw_Failed(fw_GetCurrentTime(&now))) return 0;
  fwDateTime a = {};
  fwDateTime b = {};
  if (fw_Failed(fw_SecondsToLocalDate(t, &a)) || fw_Failed(fw_SecondsToLocalDate(now, &b))) return 0;
  const int32_t given[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const int32_t limit[] = {int32_t(b.year) + 1, b.month, b.day, b.hour, b.minute, b.second};
  for (int i = 0; i < 6; ++i) {
    if (given[i] != limit[i]) return given[i] < limit[i] ? 1 : 0;
  }
  return 0;
}
