// Stand-ins of the units around the one a test drives: a cache index that
// forwards to the real HTTP cache unless a test overrides a call, a
// scheduler and a cookie switch, the chain's layer makers, the writers',
// sessions' and scheduler's services with a test's function in place of any
// of them, the streaming services over a test's writer services (a test makes its unit with them, or puts them into the network
// context, nw_Context()), and a scope that keeps a stand-in in the context.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "network/auth/nwCookiePolicy.h"

#include "network/cache/nwBodyStores.h"
#include "network/cache/nwCacheIndex.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwHttpSession.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwSession.h"
#include "network/http/nwComponentChainLayers.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/transport/nwSchedulerControl.h"
#include "network/http/nwRequestWriter.h"
#include "network/rtsp/nwRtspServices.h"
#include "storage/stStorage.h"

namespace nwtest {

// The HTTP cache's index as the network's units reach it, each call
// forwarded to the real cache; a test overrides what it watches or refuses.
class ForwardingIndex : public nwCacheIndex {
 public:
  IHTTPcache* OpenEntry(const char* url, uint32_t cacheId) override {
    nwHttpCache* cache = nw_Context().HttpCache();
    return cache ? cache->OpenEntry(url, cacheId) : nullptr;
  }
  int32_t AddEntry(const char* url, nwCacheRecord* record, int32_t ownerScoped, uint32_t indexFlags,
                   uint32_t cacheId) override {
    nwHttpCache* cache = nw_Context().HttpCache();
    return cache ? cache->AddEntry(url, record, ownerScoped, indexFlags, cacheId) : 0;
  }
  int32_t UpdateEntry(const char* url, nwCacheRecord* record, int32_t sizeDelta, uint32_t cacheId) override {
    nwHttpCache* cache = nw_Context().HttpCache();
    return cache ? cache->UpdateEntry(url, record, sizeDelta, cacheId) : 0;
  }
  int32_t RemoveEntry(const char* url, uint16_t recordFlags, uint32_t cacheId, int32_t containing) override {
    nwHttpCache* cache = nw_Context().HttpCache();
    return cache ? cache->RemoveEntry(url, recordFlags, cacheId, containing) : 0;
  }
  void MakeRoom(int32_t need, int32_t extra) override {
    if (nwHttpCache* cache = nw_Context().HttpCache()) cache->MakeRoom(need, extra);
  }
  void SetGroupStamp(const char* group, uint32_t stamp) override {
    if (nwHttpCache* cache = nw_Context().HttpCache()) cache->SetGroupStamp(group, stamp);
  }
  void ForgetEntry(IHTTPcache* entry) override {
    if (nwHttpCache* cache = nw_Context().httpCache) cache->ForgetEntry(entry);
  }
  fwResult DeleteEntries(int32_t which) override {
    nwHttpCache* cache = nw_Context().HttpCache();
    return cache ? cache->DeleteEntries(which) : NW_FAIL;
  }
};

// The cache's services as the cache entries and body stores reach them,
// with a test's index in place of the HTTP cache's; the storage, the
// budget and the quota are the network context's.
class CacheServicesWith final : public nwCacheServices {
 public:
  explicit CacheServicesWith(nwCacheIndex* index) : m_index(index) {}
  nwCacheIndex* CacheIndex() override { return m_index; }
  nwCacheIndex* PeekCacheIndex() override { return m_index; }
  nwStorageBudget* StorageBudget() override { return nw_Context().StorageBudget(); }
  nwCacheQuota* CacheQuota() override { return nw_Context().CacheQuota(); }
  IStorage* TakeStorage() override { return nw_Context().TakeStorage(); }
  void OnStorageFull() override { nw_Context().OnStorageFull(); }

 private:
  nwCacheIndex* m_index;
};

// The chain's layer makers with a test's maker in place of any of the
// component's: a maker left null makes the component's layer. NoLayer and
// NoSession make none.
struct ChainMakers final : nwChainLayers {
  nwProtocolSession* (*httpHandler)(nwProtocolFactory* factory, uint8_t underPluginSession) = nullptr;
  nwProtocolSession* (*wapHandler)(nwProtocolFactory* factory) = nullptr;
  nwProtocolSession* (*pluginSession)(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                      nwProtocolLayer* lower) = nullptr;
  nwProtocolLayer* (*pluginLayer)(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                  nwProtocolLayer* lower) = nullptr;
  nwProtocolLayer* (*wtpBearer)(nwProtocolFactory* factory) = nullptr;

  static nwProtocolSession* NoSession(nwProtocolFactory*) { return nullptr; }
  static nwProtocolLayer* NoLayer(nwProtocolFactory*) { return nullptr; }

  nwProtocolSession* HttpHandler(nwProtocolFactory* f, uint8_t under) override {
    return httpHandler ? httpHandler(f, under) : nw_Context().ChainLayers().HttpHandler(f, under);
  }
  nwProtocolSession* WapHandler(nwProtocolFactory* f) override {
    return wapHandler ? wapHandler(f) : nw_Context().ChainLayers().WapHandler(f);
  }
  nwProtocolSession* PluginSession(nwProtocolFactory* f, INetProtocolPlugin* plugin, uint32_t bit,
                                   nwProtocolLayer* lower) override {
    return pluginSession ? pluginSession(f, plugin, bit, lower)
                         : nw_Context().ChainLayers().PluginSession(f, plugin, bit, lower);
  }
  nwProtocolLayer* PluginLayer(nwProtocolFactory* f, INetProtocolPlugin* plugin, uint32_t bit,
                               nwProtocolLayer* lower) override {
    return pluginLayer ? pluginLayer(f, plugin, bit, lower)
                       : nw_Context().ChainLayers().PluginLayer(f, plugin, bit, lower);
  }
  nwProtocolLayer* PipelinedSession(nwProtocolFactory* f) override {
    return nw_Context().ChainLayers().PipelinedSession(f);
  }
  nwProtocolLayer* OtaSession(nwProtocolFactory* f) override { return nw_Context().ChainLayers().OtaSession(f); }
  nwProtocolLayer* WtpBearer(nwProtocolFactory* f) override {
    return wtpBearer ? wtpBearer(f) : nw_Context().ChainLayers().WtpBearer(f);
  }
  nwProtocolLayer* OtaBearer(nwProtocolFactory* f) override { return nw_Context().ChainLayers().OtaBearer(f); }
  nwProtocolLayer* WspSession(nwProtocolFactory* f) override { return nw_Context().ChainLayers().WspSession(f); }
  nwProtocolLayer* StreamTransport(nwProtocolFactory* f) override {
    return nw_Context().ChainLayers().StreamTransport(f);
  }
  nwProtocolLayer* DatagramTransport(nwProtocolFactory* f) override {
    return nw_Context().ChainLayers().DatagramTransport(f);
  }
};

// What the request writers reach, with a test's function in place of any of
// the component's services: a function left null is the component's.
struct WriterFake final : nwHttpWriterServices {
  fwResult (*systemValue)(uint32_t id, char* buffer) = nullptr;
  nwWriterCookie* (*cookiesForUrl)(nwUrl* url) = nullptr;
  void (*freeCookie)(nwWriterCookie* cookie) = nullptr;
  char* (*applyCredentials)(nwSessionConfig* config, int32_t proxySelector, nwUrl* url,
                            nwRequestHead* head) = nullptr;
  void (*remember)(nwSessionConfig* config, uint8_t proxy, nwUrl* url, const char* headerLine,
                   nwFieldSet* challenge) = nullptr;
  char* (*buildDigest)(nwRequestHead* head, nwFieldSet* challenge, nwUrl* url, uint8_t proxy) = nullptr;
  char* (*ntlmNegotiate)() = nullptr;
  char* (*ntlmAuthenticate)(const char* domain, const char* user, const char* password,
                            const char* challenge) = nullptr;
  int32_t (*proxyCredentials)(const nwSessionProxy* proxy, char* user, int32_t userSize, char* password,
                              int32_t passwordSize) = nullptr;
  char* (*storageContentType)(const char* path) = nullptr;

  static nwHttpWriterServices& Real() { return nw_Context().WriterServices(); }
  fwResult SystemValue(uint32_t id, char* buffer) override {
    return systemValue ? systemValue(id, buffer) : Real().SystemValue(id, buffer);
  }
  nwWriterCookie* CookiesForUrl(nwUrl* url) override {
    return cookiesForUrl ? cookiesForUrl(url) : Real().CookiesForUrl(url);
  }
  void FreeCookie(nwWriterCookie* cookie) override {
    freeCookie ? freeCookie(cookie) : Real().FreeCookie(cookie);
  }
  char* ApplyCredentials(nwSessionConfig* config, int32_t proxySelector, nwUrl* url, nwRequestHead* head) override {
    return applyCredentials ? applyCredentials(config, proxySelector, url, head)
                            : Real().ApplyCredentials(config, proxySelector, url, head);
  }
  void Remember(nwSessionConfig* config, uint8_t proxy, nwUrl* url, const char* headerLine,
                nwFieldSet* challenge) override {
    remember ? remember(config, proxy, url, headerLine, challenge)
             : Real().Remember(config, proxy, url, headerLine, challenge);
  }
  char* BuildDigest(nwRequestHead* head, nwFieldSet* challenge, nwUrl* url, uint8_t proxy) override {
    return buildDigest ? buildDigest(head, challenge, url, proxy) : Real().BuildDigest(head, challenge, url, proxy);
  }
  char* NtlmNegotiate() override { return ntlmNegotiate ? ntlmNegotiate() : Real().NtlmNegotiate(); }
  char* NtlmAuthenticate(const char* domain, const char* user, const char* password, const char* challenge) override {
    return ntlmAuthenticate ? ntlmAuthenticate(domain, user, password, challenge)
                            : Real().NtlmAuthenticate(domain, user, password, challenge);
  }
  int32_t ProxyCredentials(const nwSessionProxy* proxy, char* user, int32_t userSize, char* password,
                           int32_t passwordSize) override {
    return proxyCredentials ? proxyCredentials(proxy, user, userSize, password, passwordSize)
                            : Real().ProxyCredentials(proxy, user, userSize, password, passwordSize);
  }
  int32_t ProxyOption(const nwSessionProxy* proxy) override { return Real().ProxyOption(proxy); }
  char* StorageContentType(const char* path) override {
    return storageContentType ? storageContentType(path) : Real().StorageContentType(path);
  }
  bool ProxyEnabled() override { return Real().ProxyEnabled(); }
  nwRequestSettings* RequestSettings() override { return Real().RequestSettings(); }
};

// The streaming units' services of the component with a test's writer
// services (a WriterFake) in place of the component's.
struct RtspServicesWith final : nwRtspServices {
  explicit RtspServicesWith(nwWriterServices& w) : writer(w) {}
  nwWriterServices& writer;
  nwWriterServices& Writer() override { return writer; }
  nwCookieStore* CookieStore() override { return nw_Context().RtspServices().CookieStore(); }
  nwHeadObserver* SessionHeads() override { return nw_Context().RtspServices().SessionHeads(); }
  nwScheduler* Scheduler() override { return nw_Context().RtspServices().Scheduler(); }
  char* SendBuffer(uint32_t* size) override { return nw_Context().RtspServices().SendBuffer(size); }
  nwLayerServices& LayerServices() override { return nw_Context().LayerServices(); }
};

// What the HTTP sessions reach, with a test's function in place of any of
// the component's services: a function left null is the component's.
struct SessionFake final : nwSessionServices {
  int32_t (*mimeFindByUrl)(nwMimeSessionList* list, const char* url) = nullptr;
  void (*mimeClearOwner)(nwMimeSessionList* list) = nullptr;
  void (*mimeDestroy)(nwMimeSessionList* list) = nullptr;
  nwMimeSessionList* (*mimeCreate)(nwHttpSession* owner) = nullptr;
  int32_t (*mimeOpen)(nwMimeSessionList* list, nwUrl* url, const char* contentType) = nullptr;
  void (*mimeMarkFirst)(nwMimeSessionList* list, const char* url) = nullptr;
  void (*mimeStart)(nwMimeSessionList* list, const char* url, int32_t registerOnly) = nullptr;
  int32_t (*mimeWrite)(nwMimeSessionList* list, const char* url, const uint8_t* data, int32_t length) = nullptr;
  void (*authRemoveForUrl)(nwSessionConfig* config, uint8_t isProxy, nwUrl* url) = nullptr;
  // The request writer's services, the cookie store and the body store
  // factory in place of the component's.
  nwHttpWriterServices* writer = nullptr;
  nwCookieStore* cookies = nullptr;
  nwBodyStoreFactory* stores = nullptr;

  static nwSessionServices& Real() { return nw_Context().SessionServices(); }
  nwHttpWriterServices& Writer() override { return writer ? *writer : Real().Writer(); }
  nwCookieStore* Cookies() override { return cookies ? cookies : Real().Cookies(); }
  nwHeadObserver* Heads() override { return Real().Heads(); }
  nwStoreFactories& StoreFactories() override { return Real().StoreFactories(); }
  nwNetworkSettings* Settings() override { return Real().Settings(); }
  nwProxySettings* ProxySettings() override { return Real().ProxySettings(); }
  nwConnectionPool* ConnectionPool() override { return Real().ConnectionPool(); }
  nwObserverRegistry* Observers() override { return Real().Observers(); }
  nwScheduler* Scheduler() override { return Real().Scheduler(); }
  nwHttpCache* PeekHttpCache() override { return Real().PeekHttpCache(); }
  nwCacheServices& CacheServices() override { return Real().CacheServices(); }
  IHTTPcache* OpenCacheStore(nwProtocolLayer* lower, const char* url, uint32_t group, int32_t listed,
                             const char* configText) override {
    return stores ? stores->CreateHTTPcache(url, group, listed, configText)
                  : Real().OpenCacheStore(lower, url, group, listed, configText);
  }
  bool MimeFindByUrl(nwMimeSessionList* list, const char* url) override {
    return mimeFindByUrl ? mimeFindByUrl(list, url) != 0 : Real().MimeFindByUrl(list, url);
  }
  void MimeClearOwner(nwMimeSessionList* list) override {
    mimeClearOwner ? mimeClearOwner(list) : Real().MimeClearOwner(list);
  }
  void MimeDestroy(nwMimeSessionList* list) override { mimeDestroy ? mimeDestroy(list) : Real().MimeDestroy(list); }
  nwMimeSessionList* MimeCreate(nwHttpSession* owner) override {
    return mimeCreate ? mimeCreate(owner) : Real().MimeCreate(owner);
  }
  int32_t MimeOpen(nwMimeSessionList* list, nwUrl* url, const char* contentType) override {
    return mimeOpen ? mimeOpen(list, url, contentType) : Real().MimeOpen(list, url, contentType);
  }
  void MimeAddName(nwMimeSessionList* list, const char* url, const char* name) override {
    Real().MimeAddName(list, url, name);
  }
  void MimeMarkFirst(nwMimeSessionList* list, const char* url) override {
    mimeMarkFirst ? mimeMarkFirst(list, url) : Real().MimeMarkFirst(list, url);
  }
  void MimeStart(nwMimeSessionList* list, const char* url, int32_t registerOnly) override {
    mimeStart ? mimeStart(list, url, registerOnly) : Real().MimeStart(list, url, registerOnly);
  }
  int32_t MimeWrite(nwMimeSessionList* list, const char* url, const uint8_t* data, int32_t length) override {
    return mimeWrite ? mimeWrite(list, url, data, length) : Real().MimeWrite(list, url, data, length);
  }
  void ForgetCredentials(nwSessionConfig* config, uint8_t isProxy, nwUrl* url) override {
    authRemoveForUrl ? authRemoveForUrl(config, isProxy, url) : Real().ForgetCredentials(config, isProxy, url);
  }
};

// What a client session (nwSession) reaches, with a test's writer services
// and cookie store in place of the component's: a member left null is the
// network context's.
struct SubmitFake final : nwSubmitServices {
  nwHttpWriterServices* writer = nullptr;
  nwCookieStore* cookies = nullptr;

  static nwSubmitServices& Real() { return nw_Context(); }
  nwNetworkSettings* Settings() override { return Real().Settings(); }
  nwScheduler* Scheduler() override { return Real().Scheduler(); }
  nwDispatcherSource& DispatcherSource() override { return Real().DispatcherSource(); }
  nwCookieStore* CookieStore() override { return cookies ? cookies : Real().CookieStore(); }
  nwHttpWriterServices& WriterServices() override { return writer ? *writer : Real().WriterServices(); }
  nwContentKind* ContentKind() override { return Real().ContentKind(); }
};

// What the scheduler reaches of the pools, with a test's function in place
// of any of the component's: a function left null is the component's.
struct PoolsFake final : nwSchedulerPools {
  int (*firstProxyPipelines)() = nullptr;
  int (*pipelineDefault)() = nullptr;
  int (*pipelineCanAccept)(const char* host, int32_t port, uint8_t priority) = nullptr;
  void (*poolSweep)() = nullptr;
  int (*poolHasIdle)() = nullptr;

  static nwSchedulerPools& Real() { return nw_Context().SchedulerPools(); }
  bool FirstProxyPipelines() override {
    return firstProxyPipelines ? firstProxyPipelines() != 0 : Real().FirstProxyPipelines();
  }
  int32_t ProxyConnectionLimit() override { return Real().ProxyConnectionLimit(); }
  bool PipelineDefault() override { return pipelineDefault ? pipelineDefault() != 0 : Real().PipelineDefault(); }
  bool PipelineCanAccept(const char* host, int32_t port, uint8_t priority) override {
    return pipelineCanAccept ? pipelineCanAccept(host, port, priority) != 0
                             : Real().PipelineCanAccept(host, port, priority);
  }
  void SetLinkedStart(uint8_t flag) override { Real().SetLinkedStart(flag); }
  void PoolCloseAll() override { Real().PoolCloseAll(); }
  void PoolSweep() override { poolSweep ? poolSweep() : Real().PoolSweep(); }
  bool PoolHasIdle() override { return poolHasIdle ? poolHasIdle() != 0 : Real().PoolHasIdle(); }
};

// The network context's services built for the length of a scope, as the
// component's start builds them, for a test that drives units without a
// started library or that has put its stand-ins (the scheduler's storage)
// into the context first; whatever was built goes at the end of the scope.
// Rebuild ends the services and builds them again, as a stop and a new
// start of the component do.
class BuiltContext {
 public:
  BuiltContext() { nw_Context().Build(); }
  ~BuiltContext() { nw_Context().Tear(); }
  BuiltContext(const BuiltContext&) = delete;
  BuiltContext& operator=(const BuiltContext&) = delete;
  static void Rebuild() {
    nw_Context().Tear();
    nw_Context().Build();
  }
};

// The live service of one of the network context's service members: the
// HTTP cache as the cache index, the scheduler as the scheduler control,
// the live layer registries as the layer control. A test that put its own
// object into the member puts this back (what the member held before may
// have ended since; the live service neither took the member nor left it
// while the test's object was in it).
inline nwCacheIndex* LiveService(nwCacheIndex**) { return nw_Context().httpCache; }
inline nwSchedulerControl* LiveService(nwSchedulerControl**) { return nw_Context().scheduler; }
inline nwLayerControl* LiveService(nwLayerControl**) { return &nw_Context().liveLayers; }
template <class T>
void UseLive(T** member) {
  *member = LiveService(member);
}

// Puts a stand-in into a service member of the network context for the
// length of a scope, and the live service back at its end:
// InContext<nwCacheIndex> use(&nw_Context().cacheIndex, &fake).
template <class T>
class InContext {
 public:
  InContext(T** member, T* fake) : m_member(member) { *member = fake; }
  ~InContext() { UseLive(m_member); }
  InContext(const InContext&) = delete;
  InContext& operator=(const InContext&) = delete;

 private:
  T** m_member;
};

// A scheduler as the network's start, stop and ICache slots see it: it
// answers a set cancel result, storage (handed out with a reference of the
// caller's) and handle count, holds the stop words and records the failures
// it is told of.
class SchedulerStandIn final : public nwSchedulerControl {
 public:
  bool cancelDone = true;
  std::vector<uint32_t> failed;
  nwStopWords words;
  // The pending stops handed over (a forgetting, with nulls, not counted).
  int pendingStops = 0;
  uint32_t handles = 0;
  IStorage* storage = nullptr;

  bool CancelAllTraffic(int32_t) override { return cancelDone; }
  void FailAll(uint32_t code) override { failed.push_back(code); }
  IStorage* HeldStorage() override {
    if (storage) storage->AddRef();
    return storage;
  }
  void TakeStopWords(nwStopWords* out) override {
    *out = words;
    words = nwStopWords();
  }
  void SetPendingStop(nwStopCallback callback, void* context) override {
    if (callback) ++pendingStops;
    words.callback = callback;
    words.context = context;
  }
  uint32_t HandleCount() const override { return handles; }
};

// The global proxies as sessions read them, each call forwarded to the
// proxy settings; a test overrides what it watches or answers itself.
class ForwardingProxies : public nwProxySource {
 public:
  virtual ~ForwardingProxies() = default;
  bool GetEntry(int32_t kind, int which, nwSessionProxy* out) override {
    return nw_Context().Proxies().GetEntry(kind, which, out);
  }
  int32_t GetSelection(int32_t kind) override { return nw_Context().Proxies().GetSelection(kind); }
  void SetSelection(int32_t kind, int32_t value) override { nw_Context().Proxies().SetSelection(kind, value); }
  uint8_t GetFirstSecondFlag() override { return nw_Context().Proxies().GetFirstSecondFlag(); }
  void ClearFirstSecondFlag() override { nw_Context().Proxies().ClearFirstSecondFlag(); }
  bool ReadEntryObject(IBase* entry, nwSessionProxy* out) override {
    return nw_Context().Proxies().ReadEntryObject(entry, out);
  }
  bool WriteEntryObject(IBase* entry, const nwSessionProxy* from) override {
    return nw_Context().Proxies().WriteEntryObject(entry, from);
  }
};

// A body store factory that hands out what a test's function makes (URL,
// group id, listed, configuration text); no OTA spools.
class StoreMaker final : public nwBodyStoreFactory {
 public:
  using Make = std::function<IHTTPcache*(const char* url, uint32_t group, int32_t listed, const char* text)>;
  explicit StoreMaker(Make make) : m_make(std::move(make)) {}
  IHTTPcache* CreateHTTPcache(const char* url, uint32_t group, int32_t listed, const char* text) override {
    return m_make(url, group, listed, text);
  }
  nwOTAcache* CreateOTAcache() override { return nullptr; }

 private:
  Make m_make;
};

// A cookie store that only answers whether cookies are accepted; it keeps
// nothing it is handed.
class CookieSwitch final : public nwCookieRules {
 public:
  bool accept = true;
  bool AcceptsCookies() override { return accept; }
  void TakeCookie(nwUrl*, const nwCookieFields*, bool) override {}
  void CookieRefused(const char*, const char*, const char*, uint32_t) override {}
};

}  // namespace nwtest
