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
#include "network/http/nwHttpSession.h"
#include "network/http/nwRequestWriter.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/nwSession.h"
#include "network/http/plugin/nwProtocolFactory.h"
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

// The member, made first when it is missing (the maker runs inside the
// context's member function, which may reach the private constructors).
template <class T, class Maker>
T* MadeOnce(T*& member, Maker make) {
  if (!member) member = make();
  return member;
}

// Ends a service that was made; its destructor clears the member.
void EndService(fwNamedObject* service) {
  if (service) service->Destroy();
}

}  // namespace

nwNetworkContext& nw_Context() {
  static constinit nwNetworkContext context;
  return context;
}

void nwNetworkContext::Build() {
  Settings();
  ProxySettings();
  AuthStore();
  ObserverRegistry();
  CapabilityProfiles();
  HostFailureList();
  HostRuleList();
  HttpCacheFactory();
  PushCacheFactory();
  WtpTidGenerator();
  WtpTransactionRegistry();
  WtpSegmentStore();
}

void nwNetworkContext::Tear() {
  // Each destructor clears its member; a service's end may still reach a
  // service it depends on, which is ended after it.
  // The push listener's socket is served by the scheduler's registry.
  nwWapPushListener::Stop();
  // The storage's users, while the scheduler still holds the storage.
  EndService(pushStorage);
  EndService(wtpSegmentStore);
  EndService(wtpTransactionRegistry);
  EndService(wtpTidGenerator);
  EndService(sessionRegistry);
  EndService(pushCacheFactory);
  EndService(httpCacheFactory);
  EndService(storageBudget);
  EndService(cacheQuota);
  EndService(httpCache);
  EndService(cookiePolicy);
  EndService(cookieJar);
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

nwNetworkSettings* nwNetworkContext::Settings() {
  return MadeOnce(settings, [] { return new (std::nothrow) nwNetworkSettings(); });
}

nwProxySettings* nwNetworkContext::ProxySettings() {
  return MadeOnce(proxySettings, [this] { return new (std::nothrow) nwProxySettings(&proxySettings); });
}

nwAuthStore* nwNetworkContext::AuthStore() {
  return MadeOnce(authStore, [this] { return new (std::nothrow) nwAuthStore(&authStore); });
}

nwCookieJar* nwNetworkContext::CookieJar() {
  return MadeOnce(cookieJar, [this] { return new (std::nothrow) nwCookieJar(&cookieJar, *this); });
}

nwCookiePolicy* nwNetworkContext::CookiePolicy() {
  return MadeOnce(cookiePolicy, [this] { return new (std::nothrow) nwCookiePolicy(&cookiePolicy, *this); });
}

nwHttpCache* nwNetworkContext::HttpCache() {
  // The cache joins the context in its constructor: opening the index may
  // already ask for it.
  if (!httpCache) new (std::nothrow) nwHttpCache(&httpCache, *this);
  return httpCache;
}

nwHTTPcacheFactory* nwNetworkContext::HttpCacheFactory() {
  if (!httpCacheFactory) httpCacheFactory = new (std::nothrow) nwHTTPcacheFactory(&httpCacheFactory, *this);
  return httpCacheFactory;
}

nwCacheQuota* nwNetworkContext::CacheQuota() {
  if (cacheQuota) return cacheQuota;
  HttpCache();  // the cache first
  return nwCacheQuota::Make(&cacheQuota, *this);
}

nwScheduler* nwNetworkContext::Scheduler() {
  if (scheduler) return scheduler;
  static nwFactoryChainBuilder chains(nw_ComponentChainLayers(), ChainChecks());
  return nwScheduler::Make(SchedulerPools(), chains, SchedulerHost(), &scheduler);
}

nwCacheIndex* nwNetworkContext::CacheIndex() {
  if (cacheIndex) return cacheIndex;
  return HttpCache();
}

nwCapabilityProfiles* nwNetworkContext::CapabilityProfiles() {
  if (!capabilityProfiles) new (std::nothrow) nwCapabilityProfiles(&capabilityProfiles);
  return capabilityProfiles;
}

nwSessionRegistry* nwNetworkContext::SessionRegistry() {
  if (!sessionRegistry) new (std::nothrow) nwSessionRegistry(&sessionRegistry);
  return sessionRegistry;
}

IStorage* nwNetworkContext::TakeStorage() { return nw_SchedulerStorage(); }

void nwNetworkContext::OnStorageFull() {
  if (nwHttpCache* cache = HttpCache()) cache->MakeRoom(0, 0);
}

nwStorageBudget* nwNetworkContext::StorageBudget() {
  if (!storageBudget) new (std::nothrow) nwStorageBudget(&storageBudget, *this);
  return storageBudget;
}

nwCookieStore* nwNetworkContext::CookieStore() { return CookiePolicy(); }

nwCacheIndex* nwNetworkContext::PeekCacheIndex() {
  if (cacheIndex) return cacheIndex;
  return httpCache;
}

nwSchedulerControl* nwNetworkContext::PeekSchedulerControl() {
  if (schedulerControl) return schedulerControl;
  return scheduler;
}

nwLayerControl* nwNetworkContext::PeekLayerControl() {
  if (layerControl) return layerControl;
  return nwLayerRegistry::Current();
}

// ----------------------------------------- registries, tables and stores

// Each maker lives beside its unit, but those of the push and WAP units'
// services, which are handed to those units with the streaming units'.

nwWtpTidGenerator* nwNetworkContext::WtpTidGenerator() {
  return MadeOnce(wtpTidGenerator, [this] { return new (std::nothrow) nwWtpTidGenerator(&wtpTidGenerator); });
}

nwWtpTransactionRegistry* nwNetworkContext::WtpTransactionRegistry() {
  return MadeOnce(wtpTransactionRegistry,
                  [this] { return new (std::nothrow) nwWtpTransactionRegistry(&wtpTransactionRegistry); });
}

nwWtpSegmentStore* nwNetworkContext::WtpSegmentStore() {
  return MadeOnce(wtpSegmentStore, [this] { return new (std::nothrow) nwWtpSegmentStore(&wtpSegmentStore); });
}

nwPushStorage* nwNetworkContext::PushStorage() {
  return MadeOnce(pushStorage, [this] { return new (std::nothrow) nwPushStorage(&pushStorage, *this); });
}

nwPushCacheFactory* nwNetworkContext::PushCacheFactory() {
  return MadeOnce(pushCacheFactory,
                  [this] { return new (std::nothrow) nwPushCacheFactory(PushServices(), &pushCacheFactory); });
}

namespace {

// The push, WAP and streaming units' services: the context's, each made on
// its first use.
class ContextWapServices final : public nwWapServices {
 public:
  explicit ContextWapServices(nwNetworkContext& context) : m_context(context) {}
  nwPushStorage* PushStorage() override { return m_context.PushStorage(); }
  nwPushCacheFactory* PushCacheFactory() override { return m_context.PushCacheFactory(); }
  nwStorageSource& Storage() override { return m_context; }
  char* SendBuffer(uint32_t* size) override { return nw_GetSendBuffer(size); }
  nwCookieStore* CookieStore() override { return m_context.CookieStore(); }
  nwHeadObserver* SessionHeads() override { return nw_SessionHeads(); }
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

 private:
  nwNetworkContext& m_context;
};

class ContextRtspServices final : public nwRtspServices {
 public:
  explicit ContextRtspServices(nwNetworkContext& context) : m_context(context) {}
  nwWriterServices& Writer() override { return nw_ComponentWriterServices(); }
  nwCookieStore* CookieStore() override { return m_context.CookieStore(); }
  nwHeadObserver* SessionHeads() override { return nw_SessionHeads(); }
  nwScheduler* Scheduler() override { return m_context.Scheduler(); }
  char* SendBuffer(uint32_t* size) override { return nw_GetSendBuffer(size); }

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

// ----------------------------------------- the transport's units

namespace {

// The pools', the scheduler's and the protocol factories' view of the
// context: each answer asks the member, made by its maker where the unit
// would have made it itself.
class ContextPools final : public nwPoolServices,
                           public nwSchedulerPools,
                           public nwChainChecks,
                           public nwSchedulerHost,
                           public nwPipelineServices,
                           public nwDispatcherSource {
 public:
  explicit ContextPools(nwNetworkContext& context) : m_context(context) {}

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
  bool FirstProxyPipelines() override {
    nwProxySettings* proxies = m_context.ProxySettings();
    nwProxyEntry* first = proxies ? proxies->Entry(NW_PROXY_HTTP, 0) : nullptr;
    return first && first->SecondFlag();
  }
  void Schedule() override {
    if (nwScheduler* s = m_context.scheduler) s->Schedule();
  }
  void RestartRedirected() override {
    if (nwScheduler* s = m_context.scheduler) s->RestartRedirected();
  }

  int32_t ProxyConnectionLimit() override {
    nwPipelineSettings* s = m_context.PipelineSettings();
    return s ? s->proxyConnectionLimit : 6;
  }
  bool PipelineDefault() override {
    nwPipelineSettings* s = m_context.PipelineSettings();
    return s && s->pipelineDefault;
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
    return pool && pool->CanOpen(host) == 1;
  }
  bool HasSessionRegistry() override { return m_context.SessionRegistry() != nullptr; }

  nwPipelineSettings* PipelineSettings() override { return m_context.PipelineSettings(); }
  nwPipelineSettings* PeekPipelineSettings() override { return m_context.pipelineSettings; }
  nwConnectionPool* PeekConnectionPool() override { return m_context.connectionPool; }

  nwDispatcherSource& Dispatchers() override { return *this; }
  nwDispatcher* Dispatcher() override { return m_context.Dispatcher(); }
  nwDispatchTarget& DispatchTarget() override { return m_context.DispatchTarget(); }
  int OfferClosedSocket(ISocket* socket) override {
    if (nwConnectionPool* pool = m_context.connectionPool) return pool->OnSocketClosed(socket);
    socket->Release();
    return 0;
  }
  void StoreHostAddress(const char* host, uint32_t address) override { nw_StoreHostAddress(host, address, 4); }
  nwNetworkHook NetworkHook() override { return nw_OnNetworkEvent; }
  void ForwardSocketEvent(uint32_t event, ISocket* socket) override { nw_ForwardLayerEvent(event, socket); }

  void AddNetworkHook() override { nw_RegisterNetworkHook(); }
  void RemoveNetworkHook(INetwork* network) override { network->RemoveObserver(nw_OnNetworkEvent, nullptr); }
  void KickLayers() override { nw_KickScheduler(); }
  int32_t MaxOpenSockets() override { return nw_GetMaxOpenSockets(); }
  void FinishTimedStop() override {
    nwNetworkSettings* s = m_context.settings;
    if (s && !s->stopped) {
      s->stopped = 1;
      nw_FinishStop();
    }
  }

 private:
  nwNetworkContext& m_context;
};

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
nwRegistryHost& nwNetworkContext::RegistryHost() { return PoolsOf(*this); }
nwDispatcherSource& nwNetworkContext::DispatcherSource() { return PoolsOf(*this); }

namespace {

// The network's units, reached through the context.
class ContextUnits final : public nwDispatchTarget {
 public:
  explicit ContextUnits(nwNetworkContext& context) : m_context(context) {}
  void Deliver(nwEventRecord* record) override {
    if (record) nwRequestHandle::Deliver(*record);
  }
  void FreeHandle(nwRequestHandle* handle) override { nwRequestHandle::Free(handle); }
  void SchedulerKick() override {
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

nwDispatchTarget& nwNetworkContext::DispatchTarget() {
  static ContextUnits units(*this);
  return units;
}

nwDispatcher* nwNetworkContext::Dispatcher() {
  return MadeOnce(dispatcher, [this] { return new (std::nothrow) nwDispatcher(DispatchTarget(), &dispatcher); });
}

nwConnectionPool* nwNetworkContext::ConnectionPool() {
  return MadeOnce(connectionPool,
                  [this] { return new (std::nothrow) nwConnectionPool(PoolServices(), &connectionPool); });
}

nwPipelineSettings* nwNetworkContext::PipelineSettings() {
  static nwPipelineFactory factory(PipelineServices());
  return MadeOnce(pipelineSettings, [this] {
    return new (std::nothrow) nwPipelineSettings(factory, PoolServices(), &pipelineSettings);
  });
}

nwHostFailureList* nwNetworkContext::HostFailureList() {
  return MadeOnce(hostFailureList, [this] { return new (std::nothrow) nwHostFailureList(&hostFailureList); });
}

nwHostRuleList* nwNetworkContext::HostRuleList() {
  return MadeOnce(hostRuleList, [this] { return new (std::nothrow) nwHostRuleList(&hostRuleList); });
}

fwResult nw_SetHostRule(const char* name, uintptr_t value, uintptr_t extra) {
  nwHostRuleList* list = nw_Context().HostRuleList();
  if (!list) return NW_FAIL;
  return list->Set(name, reinterpret_cast<nwHostRuleCallback>(value), reinterpret_cast<void*>(extra));
}

void nw_ClearHostRules() {
  if (nwHostRuleList* list = nw_Context().hostRuleList) list->Clear();
}
