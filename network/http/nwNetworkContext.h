// The network component's context: one object that owns the component's
// services (the network settings, the proxy settings, the authentication
// store, the cookie jar and its policy, the HTTP cache and its quota
// record, and the scheduler, which holds the layer registry). The
// component builds it in its start step, once the class registry is
// loaded, and tears it down in its stop step, before the component's
// named objects go: the services without dependencies first; teardown
// runs the other way, the push inbox and the storage's users before the
// scheduler, which holds the storage, and the tables their users read as
// they end last.
//
// A member is null while its service does not exist. The makers (Settings,
// ProxySettings, ... Scheduler) answer the member and make it when it is
// missing: the services that reach the storage or the network service
// through the scheduler are made by their first user, the HTTP cache is
// made again on its next use after a stop destroys it, and a test that
// drives one unit without the component gets the services that unit needs.
// A service is made with its member, which its destructor clears. The
// cache's units and the cookie jar are made with the context as their cache
// services (nwCacheServices), the cookie policy with it as the source of its
// jar (nwCookieJarSource): it outlives the services it hands out, so a unit
// never keeps one that a stop destroys. Runs on the UI thread; no locks.
#pragma once

#include "network/auth/nwCookieJarSource.h"
#include "network/cache/nwCacheServices.h"

class nwAuthStore;
class nwCacheIndex;
class nwCacheQuota;
class nwCookieStore;
class nwCookieJar;
class nwCookiePolicy;
class nwHttpCache;
class nwLayerControl;
class nwNetworkSettings;
class nwProxySettings;
class nwScheduler;
class nwSchedulerControl;
class nwSchedulerPools;
class nwPoolServices;
class nwChainChecks;
class nwSchedulerHost;
class nwPipelineServices;
class nwRegistryHost;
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

class nwNetworkContext final : public nwCacheServices, public nwCookieJarSource {
 public:
  constexpr nwNetworkContext() = default;
  nwNetworkContext(const nwNetworkContext&) = delete;
  nwNetworkContext& operator=(const nwNetworkContext&) = delete;

  // The services the component makes when it starts, in dependency order:
  // the settings records and the authentication store, then the tables
  // and registries that need nothing else (observers, capability profiles,
  // host failures and rules, the body-store factories, the WTP tables).
  // The others are made by their first user in the order of their own
  // makers: the scheduler opens the storage and the network service, and
  // the cookie jar and policy, the HTTP cache, its quota, the storage
  // budget and the push inbox read the storage through it when they are
  // made.
  void Build();
  // Destroys every service in the reverse order of dependency: the push
  // listener and inbox, the storage's users, the scheduler, the pools, the
  // tables, the settings records; the network settings stay (the
  // component's other objects read them as they end, and
  // nwNetworkSettings::Destroy frees them after those).
  void Tear();

  nwNetworkSettings* Settings();
  nwProxySettings* ProxySettings();
  nwAuthStore* AuthStore();
  nwCookieJar* CookieJar() override;
  nwCookiePolicy* CookiePolicy();
  nwHttpCache* HttpCache();
  // Null when the storage is not there at its first making (the cache is
  // made first).
  nwCacheQuota* CacheQuota() override;
  // Null without memory or when it cannot start.
  nwScheduler* Scheduler();
  // The index of the HTTP cache: a test's index when one is set, else the
  // HTTP cache (null when it cannot be made). PeekCacheIndex never makes
  // the cache.
  nwCacheIndex* CacheIndex() override;
  nwCacheIndex* PeekCacheIndex() override;
  // The storage of the units that keep files: the request scheduler's
  // (nw_SchedulerStorage); a full storage makes the HTTP cache make room.
  IStorage* TakeStorage() override;
  void OnStorageFull() override;
  // The cookie store the response parsers hand Set-Cookie records to and
  // the request writers ask: the cookie policy.
  nwCookieStore* CookieStore();
  // The scheduler and its layer registry as the component's start, stop and
  // data-connection hook reach them: a test's stand-in when one is set,
  // else the scheduler and the live layer registry when they exist; never
  // made.
  nwSchedulerControl* PeekSchedulerControl();
  nwLayerControl* PeekLayerControl();
  // What the connection pool and the pipelining settings, the scheduler
  // (and its layer registry), the pipelines and the protocol factories
  // reach of the component: one object over this context's members, which
  // it asks (and makes through their makers) each time.
  nwPoolServices& PoolServices();
  nwSchedulerPools& SchedulerPools();
  nwChainChecks& ChainChecks();
  nwSchedulerHost& SchedulerHost();
  nwPipelineServices& PipelineServices();
  // The same object as a layer registry's host (the scheduler's registry
  // gets it through the scheduler's host; a test makes a registry with it).
  nwRegistryHost& RegistryHost();
  // Where the units that post to the dispatcher find it: its maker and
  // this context's target.
  nwDispatcherSource& DispatcherSource();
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

  // A test's cache index in place of the HTTP cache; null: the cache.
  nwCacheIndex* cacheIndex = nullptr;
  // A test's scheduler and layer registry in place of the real ones.
  nwSchedulerControl* schedulerControl = nullptr;
  nwLayerControl* layerControl = nullptr;

  // The component's registries, tables and stores. Each is made by Build
  // or by its maker on first use (the maker answers the member, null
  // without memory) and ended by Tear. The members stay null while a
  // service does not exist; a service's destructor clears its member, so
  // the next use after an unload makes a new one (the library may be
  // started twice in one process).
  nwObserverRegistry* ObserverRegistry();
  nwContentKind* ContentKind();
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
  // through their makers (the WAP services build on the push services).
  nwPushServices& PushServices();
  nwWapServices& WapServices();
  nwRtspServices& RtspServices();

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
  // use): null while none listens.
  nwWapPushListener* wapPushListener = nullptr;
};

// The context of the loaded network component.
nwNetworkContext& nw_Context();
