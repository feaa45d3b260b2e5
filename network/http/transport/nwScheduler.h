// The network component's request scheduler: every submitted request
// becomes a transaction filed under the host of its URL; the scheduler
// starts transactions as the per-host slot limits, the same-URL hold-back,
// cache groups and connection capacity allow, moves them from the queued to
// the active lists and removes them when they end. It also owns what the
// component shares: the network service, the storage interface, the
// progress, stop and pool timers and the run guard around the layer
// registry. Runs on the UI thread; re-entry is handled by the run guard, the
// start guard and walks over copies of the lists.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwResult.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/transport/nwSchedulerControl.h"
#include "network/http/transport/nwSocketList.h"

class nwScheduledTransaction;
class nwTransactionMaker;
class INetwork;
class IStorage;
class nwSocketList;
class IRequest;
class ITimer;
struct nwRequestHandle;
struct nwRequestLink;

// One host's transactions.
struct nwHostQueue {
  uint32_t hash;
  char* host;  // null for push requests
  fwTypedList<nwScheduledTransaction> queuedPriority;
  fwTypedList<nwScheduledTransaction> queuedOrdinary;
  fwTypedList<nwScheduledTransaction> activePriority;
  fwTypedList<nwScheduledTransaction> activeOrdinary;

  bool IsEmpty() const {
    return queuedPriority.IsEmpty() && queuedOrdinary.IsEmpty() && activePriority.IsEmpty() &&
           activeOrdinary.IsEmpty();
  }
};

// What the scheduler reaches of the proxy settings, the pipelining
// settings and the connection pool; the scheduler is made with it (the
// component's own, or a test's stand-in).
class nwSchedulerPools {
 public:
  // Proxy settings: whether the first kind-1 proxy entry pipelines.
  virtual bool FirstProxyPipelines() = 0;
  // Pipelining settings: proxy connection limit (6 without settings),
  // DEFAULT_PIPELINE, the pool's answer whether a request can join, its
  // linked-start flag.
  virtual int32_t ProxyConnectionLimit() = 0;
  virtual bool PipelineDefault() = 0;
  virtual bool PipelineCanAccept(const char* host, int32_t port, uint8_t priority) = 0;
  virtual void SetLinkedStart(uint8_t flag) = 0;
  // Connection pool: close every pooled connection (and the kept tunnels),
  // sweep time-outs, and whether an idle connection is left.
  virtual void PoolCloseAll() = 0;
  virtual void PoolSweep() = 0;
  virtual bool PoolHasIdle() = 0;

 protected:
  ~nwSchedulerPools() = default;
};

// What the scheduler reaches of the component around it; the scheduler is
// made with it (the component's own, or a test's stand-in). Its socket list
// reads its limit from it, its layer registry is made with it, and the
// scheduler posts its kicks to its dispatchers.
class nwSchedulerHost : public nwSocketLimit, public nwRegistryHost {
 public:
  // The network settings' connections per host (3 without settings).
  virtual int32_t MaxConnections() = 0;
  // The component's hook on the network service's events: registered when
  // the scheduler starts with the service, removed from it when the
  // scheduler ends.
  virtual void AddNetworkHook() = 0;
  virtual void RemoveNetworkHook(INetwork* network) = 0;
  // The progress timer's tick while requests are out: the layers are
  // dispatched when the network is started.
  virtual void KickLayers() = 0;
  // The stop timer ran out: a stop that is not finished yet finishes now.
  virtual void FinishTimedStop() = 0;

 protected:
  ~nwSchedulerHost() = default;
};

class nwScheduler final : public fwNamedObject, public nwSchedulerControl {
 public:
  static constexpr int kSlots = 11;

  // A new scheduler, started, put into `home` (the network context's
  // member, which its destructor clears) before it starts, and into
  // `controlHome` (the context's scheduler control, which the component's
  // entry points drive) when that is empty, left as it ends; null without
  // memory or when it cannot start. The network context makes it with the
  // component's own pools, transaction maker and host, a test with its
  // stand-ins. Each submitted request becomes a transaction of `transactions`.
  static nwScheduler* Make(nwSchedulerPools& pools, nwTransactionMaker& transactions, nwSchedulerHost& host,
                           nwScheduler** home, nwSchedulerControl** controlHome);
  void Destroy() override { delete this; }
  // Whether this is the scheduler its home points at (not yet ending).
  bool IsLive() const { return m_home && *m_home == this; }

  // 1 accepted, 0 refused.
  int Submit(nwRequestHandle* handle, IRequest* request, uint32_t value);
  void Schedule();
  int StartNextForHost(nwHostQueue* queue);
  int StartTransaction(nwScheduledTransaction* t, nwHostQueue* queue, int isOrdinary);
  int HasConnectionSlot(nwScheduledTransaction* t);
  int IsHeldBySameUrl(nwScheduledTransaction* t);
  void RemoveTransaction(nwScheduledTransaction* t);
  nwScheduledTransaction* FindQueuedByUrl(const char* url, uint32_t group);
  nwScheduledTransaction* FindActiveByUrl(const char* url);
  nwScheduledTransaction* FindActiveByGroup(uint32_t group);
  nwHostQueue* FindHostQueue(nwScheduledTransaction* t, int* isOrdinary);
  void StartLinkedRequest(uint32_t group, const char* url);
  void RestartRedirected();
  void CancelRequest(nwRequestLink* link);
  void DeliverCredentials(nwRequestLink* link, const char* user, const char* password);
  // 1 done, 0 pending.
  int CancelAll(int keepDataConnection);
  void FailAll(uint32_t code) override;
  bool CancelAllTraffic(int32_t keepDataConnection) override { return CancelAll(keepDataConnection) != 0; }

  // The storage interface and the network service with one reference for
  // the caller (null when the scheduler holds none); both answer `out`.
  IStorage** GetStorage(IStorage** out);
  INetwork** GetNetworkService(INetwork** out);
  IStorage* HeldStorage() override {
    IStorage* storage = nullptr;
    GetStorage(&storage);
    return storage;
  }

  // The run guard: TakeRunning takes it when it is free (true);
  // ReleaseRunning dispatches the layer registry of its scheduler for all
  // layers (while that scheduler is the live one) and frees it.
  struct RunGuard {
    nwScheduler* owner;
    uint8_t taken;
  };
  static bool TakeRunning(RunGuard* guard);
  static void ReleaseRunning(RunGuard* guard);
  RunGuard* RunningGuard() { return &m_running; }
  // Dispatches the layer registry once for all layers with no event.
  void DispatchLayers();
  nwLayerRegistry& Registry() { return m_registry; }
  nwSocketList* Sockets() const { return m_sockets; }

  // Request handles.
  void OnRequestHandleCreated();
  void OnRequestHandleReleased();
  uint32_t HandleCount() const override { return m_handleCount; }

  // Timers.
  void StartProgressTimer();
  static fwResult OnProgressTimer(void* context);
  static fwResult OnPoolTimer(void* context);
  void StartStopTimer();
  static fwResult OnStopTimer(void* context);
  // The progress and pool timers while they run (null when stopped).
  ITimer* ProgressTimer() const { return m_progressRunning ? m_progressTimer : nullptr; }
  ITimer* PoolTimer() const { return m_poolRunning ? m_poolTimer : nullptr; }
  ITimer* StopTimer() const { return m_stopTimer; }
  void StopPoolTimer();

  // The network stop's three words: a plain function, and the pending
  // ResetStorage callback with its context. Take clears them.
  void SetStopNotify(nwStopNotify notify) { m_stopWords.notify = notify; }
  void SetPendingStop(nwStopCallback callback, void* context) override {
    m_stopWords.callback = callback;
    m_stopWords.context = context;
  }
  void TakeStopWords(nwStopWords* out) override;

  // The scheduler kick: cleared by the dispatcher's handler before it runs
  // Schedule.
  uint8_t SchedulePosted() const { return m_schedulePosted; }
  void OnSchedulerKick();

  // Checks.
  int32_t SlotLimit(int activePriority) const;
  const fwTypedList<nwHostQueue>& Hosts() const { return m_hosts; }
  uint32_t ReservationCount() const { return m_reservations.GetCount(); }

  // The host hash: 1, then h * 0x1003F + c over the signed bytes; 0 for a
  // missing text.
  static uint32_t HostHash(const char* host);

 private:
  nwScheduler(nwSchedulerPools& pools, nwTransactionMaker& transactions, nwSchedulerHost& host, nwScheduler** home,
              nwSchedulerControl** controlHome);
  ~nwScheduler() override;
  bool Init();
  nwHostQueue* FindQueueFor(uint32_t hash, const char* host, bool push);
  bool IsLiveQueue(nwHostQueue* queue) const;
  bool Enqueue(nwScheduledTransaction* t, nwHostQueue** filed);
  void StartFiled(nwScheduledTransaction* t, nwHostQueue* queue);
  nwScheduledTransaction* PickCandidate(fwTypedList<nwScheduledTransaction>& list);
  void ReleaseReservation(const char* key);
  void CancelActive(nwScheduledTransaction* t);
  ITimer* NewTimer();
  static void FreeTimer(ITimer*& timer);
  // Stops a kept timer and leaves the object for its next start.
  static void PauseTimer(ITimer* timer, uint8_t* running);

  nwSchedulerPools& m_pools;
  nwTransactionMaker& m_transactions;
  nwSchedulerHost& m_host;
  nwScheduler** m_home;
  nwSchedulerControl** m_controlHome;
  // Run guard.
  RunGuard m_running = {this, 0};
  nwLayerRegistry m_registry;
  fwList m_reservations;  // heap texts
  fwTypedList<nwHostQueue> m_hosts;
  uint32_t m_handleCount = 0;
  INetwork* m_network = nullptr;
  IStorage* m_storage = nullptr;
  bool m_storageAsked = false;
  // The progress and pool timers are made at their first start and kept
  // until the scheduler goes: a page's requests start and stop them one
  // after another, and a stopped timer is started again.
  ITimer* m_progressTimer = nullptr;
  ITimer* m_stopTimer = nullptr;
  ITimer* m_poolTimer = nullptr;
  uint8_t m_progressRunning = 0;
  uint8_t m_poolRunning = 0;
  nwStopWords m_stopWords;
  uint8_t m_startGuard = 0;
  struct Slot {
    uint8_t index;
    int32_t limit;
  };
  Slot m_slots[kSlots] = {};
  uint8_t m_schedulePosted = 0;
  nwSocketList* m_sockets = nullptr;
};
