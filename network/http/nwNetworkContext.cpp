/*
 * Owns the network component's services and connects its units to each other through them. Build
 * makes the services needed from the start, the storage's users are made by the accessor that
 * first asks for them, and Tear ends both groups so that a service goes before those it relies on.
 * Many units reach the services through narrow interfaces, implemented here by small adapter
 * objects that look the service up at each call. A call that meets a null member, before Build or
 * after Tear, gets a default from the transport adapters or does nothing.
 */
#include "network/http/nwNetworkContext.h"

#include <new>

#include "framework/ids/fwResultCodes.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSocket.h"

#include "network/auth/nwAuthStore.h"
#include "network/auth/nwCookieJar.h"
#include "network/auth/nwCookiePolicy.h"
#include "network/auth/nwProxySettings.h"
#include "network/cache/nwBodyStores.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/transport/nwPipeline.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/transport/nwLayerServices.h"
#include "network/http/nwHttpSession.h"
#include "network/http/nwRequestWriter.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/nwSession.h"
#include "network/http/nwTransaction.h"
#include "network/http/plugin/nwProtocolFactory.h"
#include "network/http/nwWapPushHandler.h"
#include "network/wap/nwWapPushListener.h"
// The component's registries, tables and stores.
#include "network/wap/nwCapabilityProfiles.h"
#include "network/http/nwComponentChainLayers.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/transport/nwHostResolver.h"
#include "network/http/transport/nwHostRuleList.h"
#include "network/http/transport/nwTunnelPark.h"
#include "network/http/nwContentKind.h"
#include "network/http/nwObserverRegistry.h"
#include "network/http/nwSendBuffer.h"
#include "network/http/nwSessionHeads.h"
#include "network/wap/nwSessionRegistry.h"
#include "network/cache/nwStorageBudget.h"
#include "network/http/url/nwUrlHostTable.h"
#include "network/push/nwPushCacheFactory.h"
#include "network/push/nwPushStorage.h"
#include "network/rtsp/nwRtspServices.h"
#include "network/wap/nwWapServices.h"
#include "network/wap/nwWtpTransactions.h"

namespace {

// Makes a service that is missing (the maker runs inside the context's
// member function, which may reach the private constructors); a service
// made with its member sets it itself.
template <class T, class Maker>
void MakeOnce(T*& member, Maker make) {
  // A failed allocation leaves the member null, so the next call tries again. A constructor that
  // was given the member's address may have filled it already; the assignment then stores the same
  // pointer.
  if (!member) member = make();
}

template <class T, class Maker>
T* MadeOnce(T*& member, Maker make) {
  MakeOnce(member, make);
  return member;
}

// Ends a service that was made; its destructor clears the member.
void EndService(fwNamedObject* service) {
  if (service) service->Destroy();
}

}  // namespace

// constinit has the object set up at compile time, so the context can be asked for even during
// static initialisation, whatever the order of the source files.
nwNetworkContext& nw_Context() {
  static constinit nwNetworkContext context;
  return context;
}

// Running this again fills only the members that are still null, so a service whose allocation
// failed gets another try. Tear ends these services in the opposite order; a service added here
// needs its mirrored place there.
void nwNetworkContext::Build() {
  MakeOnce(settings, [] { return new (std::nothrow) nwNetworkSettings(); });
  MakeOnce(proxySettings, [this] { return new (std::nothrow) nwProxySettings(&proxySettings); });
  MakeOnce(authStore, [this] { return new (std::nothrow) nwAuthStore(&authStore); });
  MakeOnce(observerRegistry, [this] { return new (std::nothrow) nwObserverRegistry(&observerRegistry); });
  MakeOnce(contentKind, [this] { return new (std::nothrow) nwContentKind(&contentKind); });
  // The result of new is not stored: the constructor gets the member's address and has to fill it.
  // The session registry below works the same way.
  if (!capabilityProfiles) new (std::nothrow) nwCapabilityProfiles(&capabilityProfiles);
  MakeOnce(hostFailureList, [this] { return new (std::nothrow) nwHostFailureList(&hostFailureList); });
  MakeOnce(hostRuleList, [this] { return new (std::nothrow) nwHostRuleList(&hostRuleList); });
  MakeOnce(dispatcher, [this] { return new (std::nothrow) nwDispatcher(DispatchTarget(), &dispatcher); });
  MakeOnce(pipelineSettings, [this] {
    // The factory is a local static, so it outlives the pipeline settings built over it and is
    // reused if Build runs again after Tear.
    static nwPipelineFactory factory(PipelineServices());
    return new (std::nothrow) nwPipelineSettings(factory, PoolServices(), &pipelineSettings);
  });
  MakeOnce(connectionPool, [this] { return new (std::nothrow) nwConnectionPool(PoolServices(), &connectionPool); });
  // The scheduler takes the network service; it loads the storage at the
  // first ask, which comes from the storage's users after the start.
  MakeOnce(scheduler, [this] {
    // Static like the pipeline factory, and in a fixed order: the transaction factory is
    // constructed over the chain builder. Make also gets the addresses of two members, the
    // scheduler and the control interface that PeekSchedulerControl answers.
    static nwFactoryChainBuilder chains(ChainLayers(), ChainChecks());
    static nwTransactionFactory transactions(chains, DispatcherSource());
    return nwScheduler::Make(SchedulerPools(), transactions, SchedulerHost(), &scheduler, &schedulerControl);
  });
  MakeOnce(cookiePolicy, [this] { return new (std::nothrow) nwCookiePolicy(&cookiePolicy, *this); });
  MakeOnce(httpCacheFactory, [this] { return new (std::nothrow) nwHTTPcacheFactory(&httpCacheFactory, *this); });
  MakeOnce(pushCacheFactory,
           [this] { return new (std::nothrow) nwPushCacheFactory(PushServices(), &pushCacheFactory); });
  if (!sessionRegistry) new (std::nothrow) nwSessionRegistry(&sessionRegistry);
  MakeOnce(wtpTidGenerator, [this] { return new (std::nothrow) nwWtpTidGenerator(&wtpTidGenerator); });
  MakeOnce(wtpTransactionRegistry,
           [this] { return new (std::nothrow) nwWtpTransactionRegistry(&wtpTransactionRegistry); });
  MakeOnce(wtpSegmentStore, [this] { return new (std::nothrow) nwWtpSegmentStore(&wtpSegmentStore); });
}

// The reverse of Build, with the on-demand services slotted in ahead of the scheduler, since it
// holds the storage they use. A service that was never made is skipped. The settings are left
// alone here, because the services still read them while they end; nw_Shutdown destroys them
// afterwards.
void nwNetworkContext::Tear() {
  // Each destructor clears its member; a service's end may still reach a
  // service it depends on, which is ended after it.
  // The push listener's socket is served by the scheduler's registry.
  StopWapPushListener();
  // The storage's users, while the scheduler still holds the storage.
  EndService(pushStorage);
  EndService(wtpSegmentStore);
  EndService(wtpTransactionRegistry);
  EndService(wtpTidGenerator);
  EndService(sessionRegistry);
  EndService(pushCacheFactory);
  EndService(httpCacheFactory);
  EndService(storageBudget);
  // CacheQuota makes the cache before the quota record, so the record is ended before the cache.
  EndService(cacheQuota);
  EndService(httpCache);
  EndService(cookiePolicy);
  EndService(cookieJar);
  // The storage's users above are gone, so the scheduler can now end together with the storage it
  // holds.
  EndService(scheduler);
  EndService(connectionPool);
  EndService(pipelineSettings);
  EndService(dispatcher);
  EndService(hostRuleList);
  EndService(hostFailureList);
  EndService(capabilityProfiles);
  EndService(contentKind);
  // The URL records' host table, made by the first URL with a host.
  EndService(nwUrlHostTable::Current());
  EndService(observerRegistry);
  EndService(authStore);
  EndService(proxySettings);
}

// ------------------------------------------------------------- services

nwNetworkSettings* nwNetworkContext::Settings() { return settings; }
// The accessors of this group only read their member: null before Build, after Tear, or when the
// allocation failed. Callers have to test the answer.
nwProxySettings* nwNetworkContext::ProxySettings() { return proxySettings; }
nwAuthStore* nwNetworkContext::AuthStore() { return authStore; }
nwCookiePolicy* nwNetworkContext::CookiePolicy() { return cookiePolicy; }
nwScheduler* nwNetworkContext::Scheduler() { return scheduler; }
nwHostFailureList* nwNetworkContext::HostFailureList() { return hostFailureList; }
nwHostRuleList* nwNetworkContext::HostRuleList() { return hostRuleList; }
nwDispatcher* nwNetworkContext::Dispatcher() { return dispatcher; }
nwHTTPcacheFactory* nwNetworkContext::HttpCacheFactory() { return httpCacheFactory; }
nwPushCacheFactory* nwNetworkContext::PushCacheFactory() { return pushCacheFactory; }
nwPipelineSettings* nwNetworkContext::PipelineSettings() { return pipelineSettings; }
nwConnectionPool* nwNetworkContext::ConnectionPool() { return connectionPool; }
nwWtpTidGenerator* nwNetworkContext::WtpTidGenerator() { return wtpTidGenerator; }
nwWtpTransactionRegistry* nwNetworkContext::WtpTransactionRegistry() { return wtpTransactionRegistry; }
nwWtpSegmentStore* nwNetworkContext::WtpSegmentStore() { return wtpSegmentStore; }

// The storage's users, made by their first user: each reads or lays out
// its files when it is made, and the storage, an on-demand component loaded
// by the first of them, reads its quotas from the settings that the
// application lays out at its first start (after the network's start).
nwCookieJar* nwNetworkContext::CookieJar() {
  return MadeOnce(cookieJar, [this] { return new (std::nothrow) nwCookieJar(&cookieJar, *this); });
}

nwHttpCache* nwNetworkContext::HttpCache() {
  // The cache joins the context in its constructor: opening the index may
  // already ask for it.
  if (!httpCache) new (std::nothrow) nwHttpCache(&httpCache, &cacheIndex, *this);
  // Null when memory ran out; the next ask tries again.
  return httpCache;
}

nwCacheQuota* nwNetworkContext::CacheQuota() {
  if (cacheQuota) return cacheQuota;
  HttpCache();  // the cache first
  // The record joins the context in its constructor as well; without the
  // storage it is not kept.
  if (!nwCacheQuota::Make(&cacheQuota, *this)) EndService(cacheQuota);
  return cacheQuota;
}

nwStorageBudget* nwNetworkContext::StorageBudget() {
  if (!storageBudget) new (std::nothrow) nwStorageBudget(&storageBudget, *this);
  return storageBudget;
}

nwPushStorage* nwNetworkContext::PushStorage() {
  return MadeOnce(pushStorage, [this] { return new (std::nothrow) nwPushStorage(&pushStorage, *this); });
}

nwCacheIndex* nwNetworkContext::CacheIndex() {
  // The cache was given the address of this member and may fill it while it opens. The assignment
  // stores the same object as an nwCacheIndex, or null when no cache could be made.
  if (!cacheIndex) cacheIndex = HttpCache();
  return cacheIndex;
}

nwCapabilityProfiles* nwNetworkContext::CapabilityProfiles() { return capabilityProfiles; }
nwContentKind* nwNetworkContext::ContentKind() { return contentKind; }
nwSessionRegistry* nwNetworkContext::SessionRegistry() { return sessionRegistry; }

IStorage* nwNetworkContext::TakeStorage() { return nw_SchedulerStorage(); }

void nwNetworkContext::OnStorageFull() {
  // Goes through the making accessor, so the cache is built if it does not exist yet. If that
  // fails there is nothing to make room in, and the report is dropped.
  if (nwHttpCache* cache = HttpCache()) cache->MakeRoom(0, 0);
}

// Units that work with cookies get the policy, not the jar: the policy is the nwCookieStore here.
nwCookieStore* nwNetworkContext::CookieStore() { return CookiePolicy(); }

// The Peek accessors answer what is there and make nothing, so they can be asked while services
// are ending. CacheIndex, by contrast, would build the cache at that moment.
nwCacheIndex* nwNetworkContext::PeekCacheIndex() { return cacheIndex; }

nwSchedulerControl* nwNetworkContext::PeekSchedulerControl() { return schedulerControl; }

nwLayerControl* nwNetworkContext::PeekLayerControl() { return layerControl; }

void nwNetworkContext::LiveLayers::OnConnected(uint32_t flag) {
  // The registry is looked up for each event, since it may not exist yet or may be gone already;
  // the event is then dropped.
  if (nwLayerRegistry* layers = nwLayerRegistry::Current()) layers->OnConnected(flag);
}

void nwNetworkContext::LiveLayers::OnDisconnected(uint32_t flag) {
  if (nwLayerRegistry* layers = nwLayerRegistry::Current()) layers->OnDisconnected(flag);
}

void nwNetworkContext::LiveLayers::Dispatch(bool allLayers, ISocket* target, uint32_t code, uintptr_t data) {
  if (nwLayerRegistry* layers = nwLayerRegistry::Current()) layers->Dispatch(allLayers, target, code, data);
}

// ----------------------------------------- the push, WAP and streaming units

namespace {

// The push, WAP and streaming units' services: the context's members.
class ContextWapServices final : public nwWapServices {
 public:
  explicit ContextWapServices(nwNetworkContext& context) : m_context(context) {}
  // Asking can make the service here: the push storage is built at its first ask, while most of
  // the neighbouring calls read a member that Build filled.
  nwPushStorage* PushStorage() override { return m_context.PushStorage(); }
  nwPushCacheFactory* PushCacheFactory() override { return m_context.PushCacheFactory(); }
  // The context is itself the storage source: its TakeStorage asks the scheduler, and its
  // OnStorageFull has the cache make room.
  nwStorageSource& Storage() override { return m_context; }
  char* SendBuffer(uint32_t* size) override { return nw_GetSendBuffer(m_context.Settings(), size); }
  nwLayerServices& LayerServices() override { return m_context.LayerServices(); }
  nwCookieStore* CookieStore() override { return m_context.CookieStore(); }
  nwHeadObserver* SessionHeads() override { return m_context.SessionHeads(); }
  nwProxySettings* ProxySettings() override { return m_context.ProxySettings(); }
  nwConnectionPool* ConnectionPool() override { return m_context.ConnectionPool(); }
  nwWtpTidGenerator* WtpTidGenerator() override { return m_context.WtpTidGenerator(); }
  nwWtpTransactionRegistry* WtpTransactionRegistry() override { return m_context.WtpTransactionRegistry(); }
  nwWtpSegmentStore* WtpSegmentStore() override { return m_context.WtpSegmentStore(); }
  nwSessionRegistry* SessionRegistry() override { return m_context.SessionRegistry(); }
  nwCapabilityProfiles* CapabilityProfiles() override { return m_context.CapabilityProfiles(); }
  nwScheduler* Scheduler() override { return m_context.Scheduler(); }
  nwConnectionPool* PeekConnectionPool() override { return m_context.connectionPool; }
  nwSessionRegistry* PeekSessionRegistry() override { return m_context.sessionRegistry; }
  // Answers a new handler, or null when memory ran out. The handler gets this same object as its
  // services, so it shares the scheduler and the registries with the other WAP units.
  nwWapPushTaker* MakePushTaker(nwProtocolLayer* bearer, nwSessionConfig* config) override {
    return new (std::nothrow) nwWapPushHandler(bearer, config, m_context.SessionServices(), *this);
  }

 private:
  nwNetworkContext& m_context;
};

// A smaller set for the streaming client, over the same context members as the WAP services, so
// both work with one scheduler and one cookie store.
class ContextRtspServices final : public nwRtspServices {
 public:
  explicit ContextRtspServices(nwNetworkContext& context) : m_context(context) {}
  nwWriterServices& Writer() override { return m_context.WriterServices(); }
  nwCookieStore* CookieStore() override { return m_context.CookieStore(); }
  nwHeadObserver* SessionHeads() override { return m_context.SessionHeads(); }
  nwScheduler* Scheduler() override { return m_context.Scheduler(); }
  char* SendBuffer(uint32_t* size) override { return nw_GetSendBuffer(m_context.Settings(), size); }
  nwLayerServices& LayerServices() override { return m_context.LayerServices(); }

 private:
  nwNetworkContext& m_context;
};

}  // namespace

nwPushServices& nwNetworkContext::PushServices() { return WapServices(); }

nwWapServices& nwNetworkContext::WapServices() {
  // Over the component's one context, which alone hands them out.
  static ContextWapServices services(nw_Context());
  return services;
}

nwRtspServices& nwNetworkContext::RtspServices() {
  static ContextRtspServices services(nw_Context());
  return services;
}

// The proxy kind is read at this moment, so a later change takes another call to reach the
// listener. Without settings the kind counts as 0.
void nwNetworkContext::UpdateWapPushListener() {
  nwWapPushListener::Update(wapPushListener, settings ? settings->proxyKind : 0, WapServices());
}

void nwNetworkContext::StopWapPushListener() { nwWapPushListener::Stop(wapPushListener); }

nwProxySource& nwNetworkContext::Proxies() {
  static nwSettingsProxies proxies(*this);
  return proxies;
}

// ----------------------------------------- the transport's units

namespace {

// The pools', the scheduler's and the protocol factories' view of the
// context: each answer asks the member.
class ContextPools final : public nwPoolServices,
                           public nwSchedulerPools,
                           public nwChainChecks,
                           public nwSchedulerHost,
                           public nwPipelineServices,
                           public nwLayerServices,
                           public nwDispatcherSource {
 public:
  // One object stands behind all seven interfaces, so Dispatchers and LayerServices can answer
  // *this, and a method that several of them declare is written once.
  explicit ContextPools(nwNetworkContext& context) : m_context(context) {}

  // Without settings the limits fall back to constants: 3 connections here, then a pool limit of 1
  // and a sweep timeout of 0. The settings are read at each call, so a changed value counts from
  // the next question on.
  int32_t MaxConnections() override {
    nwNetworkSettings* settings = m_context.Settings();
    return settings ? settings->maxConnections : 3;
  }
  int32_t PoolLimit() override {
    nwNetworkSettings* settings = m_context.Settings();
    return settings ? settings->poolLimit : 1;
  }
  int32_t SweepTimeoutMs() override {
    nwNetworkSettings* settings = m_context.Settings();
    return settings ? settings->timeoutMs : 0;
  }
  // Looks only at entry 0 of the HTTP proxies; without proxy settings or without that entry the
  // answer is false.
  bool FirstProxyPipelines() override {
    nwProxySettings* proxies = m_context.ProxySettings();
    nwProxyEntry* first = proxies ? proxies->Entry(NW_PROXY_HTTP, 0) : nullptr;
    return first && first->SecondFlag();
  }
  // A wish to schedule that comes while no scheduler exists is dropped. That can happen during
  // Build and Tear, because the pool is made before the scheduler and ended after it.
  void Schedule() override {
    if (nwScheduler* s = m_context.scheduler) s->Schedule();
  }
  void RestartRedirected() override {
    if (nwScheduler* s = m_context.scheduler) s->RestartRedirected();
  }

  // Answers 6 while there are no pipeline settings; the two pipeline questions that follow answer
  // false then.
  int32_t ProxyConnectionLimit() override {
    nwPipelineSettings* s = m_context.PipelineSettings();
    return s ? s->proxyConnectionLimit : 6;
  }
  bool PipelineDefault() override {
    nwPipelineSettings* s = m_context.PipelineSettings();
    return s && s->PipelineDefault();
  }
  bool PipelineCanAccept(const char* host, int32_t port, uint8_t priority) override {
    nwPipelineSettings* s = m_context.PipelineSettings();
    return s && s->CanAccept(host, uint32_t(port), priority);
  }
  void SetLinkedStart(uint8_t flag) override {
    if (nwPipelineSettings* s = m_context.PipelineSettings()) s->linkedStart = flag;
  }
  void PoolCloseAll() override {
    // Kept tunnels go with the kept connections.
    nwTunnelPark::CloseAll();
    if (nwConnectionPool* pool = m_context.connectionPool) pool->CloseAll();
  }
  void PoolSweep() override {
    if (nwConnectionPool* pool = m_context.connectionPool) pool->OnTimer();
  }
  bool PoolHasIdle() override {
    nwConnectionPool* pool = m_context.connectionPool;
    return pool && pool->HasOpenConnection();
  }

  bool PoolCanOpen(const char* host) override {
    nwConnectionPool* pool = m_context.ConnectionPool();
    // CanOpen has to answer exactly 1; any other value counts as no, and so does a missing pool.
    return pool && pool->CanOpen(host) == 1;
  }
  bool HasSessionRegistry() override { return m_context.SessionRegistry() != nullptr; }

  nwPipelineSettings* PipelineSettings() override { return m_context.PipelineSettings(); }
  nwPipelineSettings* PeekPipelineSettings() override { return m_context.pipelineSettings; }
  nwConnectionPool* PeekConnectionPool() override { return m_context.connectionPool; }

  nwDispatcherSource& Dispatchers() override { return *this; }
  nwLayerServices& LayerServices() override { return *this; }

  int32_t IdleTimeout() override {
    nwNetworkSettings* settings = m_context.Settings();
    return settings ? settings->sessionValue : 20;
  }
  void OnConnectStarted(uint32_t address, uint16_t port) override {
    nwObserverRegistry* observers = m_context.observerRegistry;
    // The record is built only when somebody listens. It lives in this call's stack frame, so an
    // observer has to copy what it wants to keep.
    if (!observers || observers->IsEmpty()) return;
    nwObservedConnect record = {address, port};
    observers->Notify(NW_OBSERVE_CONNECTED, &record);
  }
  fwResult ResolveHost(const char* host, uint32_t* address, nwHostLookup** pending, uintptr_t asynchronous) override {
    nwHostAddress answer = {0, 0};
    const fwResult r = nw_ResolveHost(m_context.ResolverTables(), host, &answer, pending, asynchronous);
    // The caller's address is written only for a success code, so on failure its old value stands.
    // The local answer starts at zero: a success that fills in no address stores 0, not a stray
    // value.
    if (fw_Succeeded(r)) *address = answer.address;
    return r;
  }

  nwDispatcher* Dispatcher() override { return m_context.Dispatcher(); }
  nwDispatchTarget& DispatchTarget() override { return m_context.DispatchTarget(); }
  int OfferClosedSocket(ISocket* socket) override {
    // With no pool to take the socket, its reference is released here and 0 is answered, so a
    // caller that goes on using the socket needs a reference of its own.
    if (nwConnectionPool* pool = m_context.connectionPool) return pool->OnSocketClosed(socket);
    socket->Release();
    return 0;
  }
  void StoreHostAddress(const char* host, uint32_t address) override {
    nw_StoreHostAddress(m_context.ConnectionPool(), host, address, 4);
  }
  nwNetworkHook NetworkHook() override { return nw_OnNetworkEvent; }
  void ForwardSocketEvent(uint32_t event, ISocket* socket) override { nw_ForwardLayerEvent(event, socket); }

  void AddNetworkHook() override { nw_RegisterNetworkHook(); }
  // Removal names the function that NetworkHook answers; with a different one here the observer
  // would stay registered.
  void RemoveNetworkHook(INetwork* network) override { network->RemoveObserver(nw_OnNetworkEvent, nullptr); }
  void KickLayers() override { nw_KickScheduler(); }
  int32_t MaxOpenSockets() override { return nw_GetMaxOpenSockets(m_context.Settings()); }
  void FinishTimedStop() override {
    nwNetworkSettings* s = m_context.settings;
    // The flag is set before the stop is finished, so a call made again from inside nw_FinishStop,
    // or a later one, does nothing. Without settings the call does nothing either.
    if (s && !s->stopped) {
      s->stopped = 1;
      nw_FinishStop();
    }
  }

 private:
  nwNetworkContext& m_context;
};

// The static is constructed at the first call and stays tied to the context given then; a
// different context passed later would be ignored. This relies on nw_Context being the component's
// one context.
ContextPools& PoolsOf(nwNetworkContext& context) {
  static ContextPools pools(context);
  return pools;
}

}  // namespace

nwPoolServices& nwNetworkContext::PoolServices() { return PoolsOf(*this); }
nwSchedulerPools& nwNetworkContext::SchedulerPools() { return PoolsOf(*this); }
nwChainChecks& nwNetworkContext::ChainChecks() { return PoolsOf(*this); }
nwSchedulerHost& nwNetworkContext::SchedulerHost() { return PoolsOf(*this); }
nwPipelineServices& nwNetworkContext::PipelineServices() { return PoolsOf(*this); }
// nwRegistryHost is not in the adapter's own list of bases; it comes in as a base of one of the
// interfaces there.
nwRegistryHost& nwNetworkContext::RegistryHost() { return PoolsOf(*this); }
nwLayerServices& nwNetworkContext::LayerServices() { return PoolsOf(*this); }

// Filled at each call from the present members, either of which may be null. Ask again for the
// next lookup instead of keeping the result, whose pointers go stale at Tear.
nwResolverTables nwNetworkContext::ResolverTables() {
  return nwResolverTables{ConnectionPool(), HostFailureList(), nw_OnNetworkEvent};
}
nwDispatcherSource& nwNetworkContext::DispatcherSource() { return PoolsOf(*this); }

namespace {

// The network's units, reached through the context.
class ContextUnits final : public nwDispatchTarget {
 public:
  explicit ContextUnits(nwNetworkContext& context) : m_context(context) {}
  void Deliver(nwEventRecord* record) override {
    // A null record is skipped here because Deliver takes a reference.
    if (record) nwRequestHandle::Deliver(*record);
  }
  void FreeHandle(nwRequestHandle* handle) override { nwRequestHandle::Free(handle); }
  void SchedulerKick() override {
    // The dispatcher is made before the scheduler and ended after it, so a kick can arrive while
    // there is no scheduler; it is then dropped.
    if (nwScheduler* scheduler = m_context.scheduler) scheduler->OnSchedulerKick();
  }
  void LayerDispatchKick() override {
    if (nwScheduler* scheduler = m_context.scheduler) scheduler->Registry().OnDispatchKick();
  }
  void PipelineTick() override {
    if (nwPipelineSettings* pipelines = m_context.pipelineSettings) pipelines->TickAll();
  }
  void SessionRelease(nwSession* session) override {
    if (session) session->OnPostedRelease();
  }

 private:
  nwNetworkContext& m_context;
};

}  // namespace

// Build hands this target to the dispatcher before the pipeline settings and the scheduler exist.
// That works because the kicks look their service up when they run, not when the target is made.
nwDispatchTarget& nwNetworkContext::DispatchTarget() {
  static ContextUnits units(*this);
  return units;
}

// The callback and its extra pointer travel as integers and are cast back as they come, so value
// must hold the address of a function of type nwHostRuleCallback. Answers NW_FAIL while there is
// no list, otherwise whatever the list's Set answers.
fwResult nw_SetHostRule(const char* name, uintptr_t value, uintptr_t extra) {
  nwHostRuleList* list = nw_Context().HostRuleList();
  if (!list) return NW_FAIL;
  return list->Set(name, reinterpret_cast<nwHostRuleCallback>(value), reinterpret_cast<void*>(extra));
}

void nw_ClearHostRules() {
  // Without a list there are no rules, so there is nothing to clear.
  if (nwHostRuleList* list = nw_Context().hostRuleList) list->Clear();
}
