// The network component's context: one object that owns the component's
// services (the network settings, the proxy settings, the authentication
// store, the tables and registries, the dispatcher and the connection
// pools, the cookie policy, the scheduler, which holds the network service,
// the layer registry and the storage, and the storage's users: the cookie
// jar, the HTTP cache and its quota record, the storage budget, the push
// inbox). The component builds all but the storage's users in its start
// step, once the class registry is loaded, in the order of Build, and
// tears everything down in the reverse order in its stop step, before the
// component's named objects go.
//
// The storage's users are made by their first user (CookieJar, HttpCache,
// CacheQuota, StorageBudget, PushStorage make the member when it is
// missing): each lays out or reads its files when it is made, and the
// storage, an on-demand component that the scheduler loads at the first
// ask, reads its quotas from the settings that the application lays out at
// its first start, after the network's start. A network stop ends the HTTP
// cache; its next user makes it again. The other accessors answer the
// member and never make one. A member is null while its service does not
// exist; a service is made with its member, which its destructor clears.
// The cache's units and the cookie jar are made with the context as their
// cache services (nwCacheServices), the cookie policy and the cookie list
// with it as the source of their jar (nwCookieJarSource), the sessions'
// view of the global proxies with it as the source of the proxy settings
// (nwProxySettingsSource): it outlives the services it hands out, so a unit
// never keeps one that a stop destroys. Runs on the UI thread; no locks.
#pragma once

#include "network/auth/nwCookieJarSource.h"
#include "network/auth/nwProxySettingsSource.h"
#include "network/cache/nwCacheServices.h"
#include "network/http/nwSession.h"
#include "network/http/transport/nwSchedulerControl.h"

class nwAuthStore;
class nwCacheQuota;
class nwCookieStore;
class nwCookieJar;
class nwCookiePolicy;
class nwHttpCache;
class nwNetworkSettings;
class nwProxySettings;
class nwScheduler;
class nwSchedulerPools;
class nwPoolServices;
class nwChainChecks;
class nwSchedulerHost;
class nwPipelineServices;
class nwLayerServices;
class nwRegistryHost;
struct nwResolverTables;
class nwDispatcherSource;
class nwDispatchTarget;

// The component's registries, tables and stores.
class nwObserverRegistry;
class nwContentKind;
class nwCapabilityProfiles;
class nwHostFailureList;
class nwStorageBudget;
class nwHostRuleList;
class nwDispatcher;
class nwHTTPcacheFactory;
class nwPushCacheFactory;
class nwPipelineSettings;
class nwConnectionPool;
class nwSessionRegistry;
class nwWtpTidGenerator;
class nwWtpTransactionRegistry;
class nwWtpSegmentStore;
class nwPushStorage;
class nwWapPushListener;
class nwPushServices;
class nwRtspServices;
class nwWapServices;

class nwProxySource;
class nwHttpWriterServices;
class nwSessionServices;
class nwChainLayers;
class nwHolderParts;
class nwHeadObserver;
class nwStoreFactories;

class nwNetworkContext final : public nwCacheServices,
                               public nwCookieJarSource,
                               public nwProxySettingsSource,
                               public nwSubmitServices {
 public:
  constexpr nwNetworkContext() = default;
  nwNetworkContext(const nwNetworkContext&) = delete;
  nwNetworkContext& operator=(const nwNetworkContext&) = delete;

  // Makes every service but the storage's users that does not exist, in
  // dependency order: the settings records and the authentication store;
  // the tables and registries that need nothing else (observers, content
  // kind, capability profiles, host failures and rules); the dispatcher,
  // the pipelining settings and the connection pool; the scheduler, which
  // reads the settings and the pools and takes the network service; then
  // the cookie policy, the body-store factories, the session registry and
  // the WTP tables. A service that cannot be made (no memory) stays null
  // and its users do without it.
  void Build();
  // Destroys every service in the reverse order of dependency: the push
  // listener (whose socket the scheduler serves) and the storage's users
  // first, while the scheduler still holds the storage, then the others in
  // the reverse order of Build; the network settings stay (the component's
  // other objects read them as they end, and nwNetworkSettings::Destroy
  // frees them after those).
  void Tear();

  nwNetworkSettings* Settings() override;
  nwProxySettings* ProxySettings() override;
  nwAuthStore* AuthStore();
  nwCookieJar* CookieJar() override;
  nwCookiePolicy* CookiePolicy();
  nwHttpCache* HttpCache();
  // Made after the HTTP cache; null when the storage is not there at its
  // making.
  nwCacheQuota* CacheQuota() override;
  // Null without memory or when it could not start.
  nwScheduler* Scheduler() override;
  // The cache index (the member below): the HTTP cache's, which is made
  // when the member is empty (null when it cannot be made). PeekCacheIndex
  // answers the member and never makes the cache.
  nwCacheIndex* CacheIndex() override;
  nwCacheIndex* PeekCacheIndex() override;
  // The storage of the units that keep files: the request scheduler's
  // (nw_SchedulerStorage); a full storage makes the HTTP cache make room.
  IStorage* TakeStorage() override;
  void OnStorageFull() override;
  // The cookie store the response parsers hand Set-Cookie records to and
  // the request writers ask: the cookie policy.
  nwCookieStore* CookieStore() override;
  // The scheduler and its layer registry as the component's start, stop,
  // hooks and cache service reach them: the members below; never made.
  nwSchedulerControl* PeekSchedulerControl();
  nwLayerControl* PeekLayerControl();
  // What the connection pool and the pipelining settings, the scheduler
  // (and its layer registry), the pipelines and the protocol factories
  // reach of the component: one object over this context's members, which
  // it asks each time.
  nwPoolServices& PoolServices();
  nwSchedulerPools& SchedulerPools();
  nwChainChecks& ChainChecks();
  nwSchedulerHost& SchedulerHost();
  nwPipelineServices& PipelineServices();
  // What every protocol layer is made with: its idle time-out, the connect
  // observers and host-name resolution over the tables below.
  nwLayerServices& LayerServices();
  // What a host-name resolution works with: the connection pool and the
  // failure list (made when missing) and the component's network hook.
  nwResolverTables ResolverTables();
  // The same object as a layer registry's host (the scheduler's registry
  // gets it through the scheduler's host; a test makes a registry with it).
  nwRegistryHost& RegistryHost();
  // Where the units that post to the dispatcher find it: its maker and
  // this context's target.
  nwDispatcherSource& DispatcherSource() override;
  // The network's own units as the dispatcher hands them its records and
  // kicks.
  nwDispatchTarget& DispatchTarget();

  // The services, in dependency order.
  nwNetworkSettings* settings = nullptr;
  nwProxySettings* proxySettings = nullptr;
  nwAuthStore* authStore = nullptr;
  nwCookieJar* cookieJar = nullptr;
  nwCookiePolicy* cookiePolicy = nullptr;
  nwHttpCache* httpCache = nullptr;
  nwCacheQuota* cacheQuota = nullptr;
  nwScheduler* scheduler = nullptr;

  // The services the component's entry points and the cache's units drive
  // through their interfaces. The cache index is the HTTP cache, which
  // fills the member when it is empty as the cache is made and empties it
  // as the cache ends; the scheduler control is the scheduler, which does
  // the same with its member. The layer control is never null: LiveLayers,
  // the live layer registry (the last one made that still lives). An
  // object a test puts into a member serves in the live one's place (a
  // live service then neither takes the member nor empties it) until the
  // test puts the live service back.
  nwCacheIndex* cacheIndex = nullptr;
  nwSchedulerControl* schedulerControl = nullptr;
  // The live layer registry as a layer control: an event for it is dropped
  // while none lives.
  class LiveLayers final : public nwLayerControl {
   public:
    void OnConnected(uint32_t flag) override;
    void OnDisconnected(uint32_t flag) override;
    void Dispatch(bool allLayers, ISocket* target, uint32_t code, uintptr_t data) override;
  };
  LiveLayers liveLayers;
  nwLayerControl* layerControl = &liveLayers;

  // The component's registries, tables and stores, made by Build (the push
  // inbox by its first user) and ended by Tear. The library may be started
  // twice in one process: each start builds anew what the last stop ended.
  nwObserverRegistry* ObserverRegistry();
  nwContentKind* ContentKind() override;
  nwCapabilityProfiles* CapabilityProfiles();
  nwHostFailureList* HostFailureList();
  nwStorageBudget* StorageBudget() override;
  nwHostRuleList* HostRuleList();
  nwDispatcher* Dispatcher();
  nwHTTPcacheFactory* HttpCacheFactory();
  nwPushCacheFactory* PushCacheFactory();
  nwPipelineSettings* PipelineSettings();
  nwConnectionPool* ConnectionPool();
  nwSessionRegistry* SessionRegistry();
  nwWtpTidGenerator* WtpTidGenerator();
  nwWtpTransactionRegistry* WtpTransactionRegistry();
  nwWtpSegmentStore* WtpSegmentStore();
  nwPushStorage* PushStorage();
  // What the push, WAP and streaming units are made with: these services
  // (the WAP services build on the push services).
  nwPushServices& PushServices();
  nwWapServices& WapServices();
  nwRtspServices& RtspServices();
  // The global proxies as the sessions read them: the proxy settings
  // through their maker.
  nwProxySource& Proxies();
  // What the sessions, their request writers, response parsers and body
  // receivers and the chain's layers are made with: one object over this
  // context's members each, which asks them at every call (a stop and a new
  // start change them), defined beside the unit that uses it.
  nwHttpWriterServices& WriterServices() override;
  nwSessionServices& SessionServices();
  nwHolderParts& HolderParts();
  nwHeadObserver* SessionHeads();
  nwStoreFactories& StoreFactories();
  nwChainLayers& ChainLayers();

  nwObserverRegistry* observerRegistry = nullptr;
  nwContentKind* contentKind = nullptr;
  nwCapabilityProfiles* capabilityProfiles = nullptr;
  nwHostFailureList* hostFailureList = nullptr;
  nwStorageBudget* storageBudget = nullptr;
  nwHostRuleList* hostRuleList = nullptr;
  nwDispatcher* dispatcher = nullptr;
  nwHTTPcacheFactory* httpCacheFactory = nullptr;
  nwPushCacheFactory* pushCacheFactory = nullptr;
  nwPipelineSettings* pipelineSettings = nullptr;
  nwConnectionPool* connectionPool = nullptr;
  nwSessionRegistry* sessionRegistry = nullptr;
  nwWtpTidGenerator* wtpTidGenerator = nullptr;
  nwWtpTransactionRegistry* wtpTransactionRegistry = nullptr;
  nwWtpSegmentStore* wtpSegmentStore = nullptr;
  nwPushStorage* pushStorage = nullptr;
  // The push listener, started and ended by the component (never made on
  // use): null while none listens. UpdateWapPushListener starts, moves or
  // ends it for the connection kind of the network settings and the
  // gateway of the proxy settings; StopWapPushListener ends it.
  nwWapPushListener* wapPushListener = nullptr;
  void UpdateWapPushListener();
  void StopWapPushListener();
};

// The context of the loaded network component.
nwNetworkContext& nw_Context();
