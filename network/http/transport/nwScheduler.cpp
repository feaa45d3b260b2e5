/*
 * Decides which HTTP transactions run and when, host by host. Submit checks a request, files its
 * transaction in the host's queue and has it started, at once or through Schedule, which obeys
 * slot limits, pipelines, groups and equal URLs. RemoveTransaction takes an ended one out and
 * posts a kick, and OnSchedulerKick schedules again. Starting or cancelling can change the lists,
 * so the loops that do so walk copies and check the live lists before each use. A run guard leaves
 * dispatching the layers to the outermost Submit, RemoveTransaction or DeliverCredentials.
 */
#include "network/http/transport/nwScheduler.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwText.h"
#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/stClassIds.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwTimer.h"
#include "network/auth/nwSessionConfig.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/transport/nwRequestLink.h"
#include "network/http/transport/nwScheduledTransaction.h"
#include "network/http/transport/nwSocketList.h"
#include "network/http/text/nwTextUtil.h"
#include "storage/stStorage.h"

namespace {


constexpr uint32_t kProgressMs = 1000;
constexpr uint32_t kStopMs = 3000;
constexpr uint32_t kPoolMs = 1000;
constexpr uint8_t kRepeating = 1;

// The scheduler's registry is made with the scheduler's host.
bool PostLayerKick(void*, nwLayerRegistry* registry) {
  nwDispatcher::PostLayerDispatchKick(registry->Host().Dispatchers());
  return true;
}

// The registry and the socket list end with their scheduler; while it
// ends, they reach it no more.
void RestartFromRegistry(void* context) {
  if (context && static_cast<nwScheduler*>(context)->IsLive()) static_cast<nwScheduler*>(context)->RestartRedirected();
}

void ScheduleFromSockets(void* context) {
  if (context && static_cast<nwScheduler*>(context)->IsLive()) static_cast<nwScheduler*>(context)->Schedule();
}

bool SameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Whether the list holds the element (walks the live list).
template <class T>
bool Holds(const fwTypedList<T>& list, const T* element) {
  for (T* e : list)
    if (e == element) return true;
  return false;
}

// A copy of a typed list (false when memory ran out; the copy is then
// partial and must not be used).
template <class T>
bool CopyList(const fwTypedList<T>& from, fwTypedList<T>& to) {
  for (T* e : from)
    if (!to.AddTail(e)) return false;
  return true;
}

}  // namespace

nwScheduler* nwScheduler::Make(nwSchedulerPools& pools, nwTransactionMaker& transactions, nwSchedulerHost& host,
                               nwScheduler** home, nwSchedulerControl** controlHome) {
  nwScheduler* s = new (std::nothrow) nwScheduler(pools, transactions, host, home, controlHome);
  if (!s) return nullptr;
  if (home) *home = s;
  if (controlHome && !*controlHome) *controlHome = s;
  if (!s->Init()) {
    s->Destroy();
    return nullptr;
  }
  return home ? *home : s;
}

nwScheduler::nwScheduler(nwSchedulerPools& pools, nwTransactionMaker& transactions, nwSchedulerHost& host,
                         nwScheduler** home, nwSchedulerControl** controlHome)
    : fwNamedObject("network"),
      m_pools(pools),
      m_transactions(transactions),
      m_host(host),
      m_home(home),
      m_controlHome(controlHome),
      m_registry(host) {}

bool nwScheduler::Init() {
  // Only the socket list is essential: without a network service or a timer the scheduler still
  // comes up, and later uses check those pointers first.
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) {
    IBase* object = nullptr;
    if (!fw_Failed(cm->CreateInstance(CLSID_NETWORK, &object)) && object)
      m_network = static_cast<INetwork*>(static_cast<mwNetwork*>(object));
  }
  // The component's network event hook (each registration serves one
  // notification; the hook registers itself again).
  if (m_network) m_host.AddNetworkHook();
  m_sockets = new (std::nothrow) nwSocketList(m_host, &ScheduleFromSockets, this);
  if (!m_sockets) return false;
  m_registry.SetSocketList(m_sockets);
  m_registry.SetCallbacks(nwRegistryCallbacks{&RestartFromRegistry, this, &PostLayerKick});
  m_stopTimer = NewTimer();

  // The slot table: limit i is base >> i; once an entry reaches 0 every
  // later one stays 0.
  int32_t base = m_pools.FirstProxyPipelines() ? m_pools.ProxyConnectionLimit() : m_host.MaxConnections();
  // Entry i is the number of ordinary transactions a host may run beside i active priority ones. A
  // base of 6 gives 6, 3, 1 and then zeros, so each priority transaction halves the room for
  // ordinary ones.
  for (int i = 0; i < kSlots; ++i) {
    m_slots[i].index = static_cast<uint8_t>(i);
    int32_t limit = base >> i;
    if (i > 0 && m_slots[i - 1].limit == 0) limit = 0;
    m_slots[i].limit = limit;
  }
  return true;
}

// The order matters: the timers go first, so no tick finds a scheduler half taken apart, and the
// registry forgets the socket list before that is deleted, because the last dispatch still goes
// through the registry.
nwScheduler::~nwScheduler() {
  if (m_network) {
    m_host.RemoveNetworkHook(m_network);
    m_network->Release();
    m_network = nullptr;
  }
  if (m_storage) {
    m_storage->Release();
    m_storage = nullptr;
  }
  FreeTimer(m_progressTimer);
  FreeTimer(m_stopTimer);
  FreeTimer(m_poolTimer);
  m_progressRunning = 0;
  m_poolRunning = 0;
  if (IsLive()) *m_home = nullptr;
  fw_LeaveHome(m_controlHome, static_cast<nwSchedulerControl*>(this));
  m_registry.SetSocketList(nullptr);
  delete m_sockets;
  m_sockets = nullptr;
  // Transactions still filed when the component goes end without a word:
  // their sessions and handles belong to code that is going too.
  for (nwHostQueue* q : m_hosts) {
    for (fwTypedList<nwScheduledTransaction>* list :
         {&q->queuedPriority, &q->queuedOrdinary, &q->activePriority, &q->activeOrdinary}) {
      // Each transaction leaves its list before Abandon destroys it, and the list is read from the
      // front again, so the loop keeps no pointer to a destroyed one.
      while (nwScheduledTransaction* t = list->PeekFirst()) {
        list->Remove(t);
        t->Abandon();
      }
    }
    fw_Free(q->host);
    q->~nwHostQueue();
    fw_Free(q);
  }
  m_hosts.RemoveAll();
  while (m_reservations.GetCount()) fw_Free(reinterpret_cast<void*>(m_reservations.RemoveAt(0)));
  // The run guard's record goes last: the layers are dispatched once more.
  m_registry.Dispatch(true, nullptr, 0, 0);
}

ITimer* nwScheduler::NewTimer() {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm) return nullptr;
  IBase* object = nullptr;
  if (fw_Failed(cm->CreateInstance(CLSID_TIMER, &object)) || !object) return nullptr;
  return static_cast<ITimer*>(object);
}

void nwScheduler::FreeTimer(ITimer*& timer) {
  if (!timer) return;
  timer->Stop();
  timer->Release();
  timer = nullptr;
}

// Clears the flag as well as stopping the timer; the progress and pool callbacks do nothing on a
// tick that finds their flag at 0.
void nwScheduler::PauseTimer(ITimer* timer, uint8_t* running) {
  if (!*running) return;
  *running = 0;
  if (timer) timer->Stop();
}

uint32_t nwScheduler::HostHash(const char* host) { return nw_HashKey(host); }

int32_t nwScheduler::SlotLimit(int activePriority) const {
  // A host with more active priority transactions than the table has
  // entries runs no ordinary one.
  if (activePriority < 0 || activePriority >= kSlots) return 0;
  return m_slots[activePriority].limit;
}

bool nwScheduler::IsLiveQueue(nwHostQueue* queue) const { return Holds(m_hosts, queue); }

nwHostQueue* nwScheduler::FindQueueFor(uint32_t hash, const char* host, bool push) {
  for (nwHostQueue* q : m_hosts) {
    if (q->hash != hash) continue;
    // A push transaction never shares a queue: its queue has no host text,
    // and two absent texts are not equal here.
    if (push) continue;
    if (q->host && host && std::strcmp(q->host, host) == 0) return q;
  }
  return nullptr;
}

bool nwScheduler::TakeRunning(RunGuard* guard) {
  if (!guard || guard->taken) return false;
  guard->taken = 1;
  return true;
}

void nwScheduler::ReleaseRunning(RunGuard* guard) {
  if (!guard) return;
  // Dispatched while the guard is still held, so a Submit or RemoveTransaction made from inside a
  // layer does not start a dispatch of its own.
  if (guard->owner->IsLive()) guard->owner->DispatchLayers();
  guard->taken = 0;
}

void nwScheduler::DispatchLayers() { m_registry.Dispatch(true, nullptr, 0, 0); }

// Submit ----------------------------------------------------------------

int nwScheduler::Submit(nwRequestHandle* handle, IRequest* request, uint32_t value) {
  if (!handle || !request) return 0;
  nwRequest* r = static_cast<nwRequest*>(request);
  nwRequestData* data = r->Record();
  bool push = data && data->protocolSet;
  if (push) {
    const char* app = data->protocolText;
    if (app && std::strcmp(app, "Wap1xPushSMS") != 0 && std::strcmp(app, "Wap2xPOPush") != 0) return 0;
  }
  char* reservation = nullptr;
  if (!push) {
    // A temporary copy of the URL: the request must carry a validly parsed
    // one.
    if (!data) return 0;
    nwUrl url(&data->url);
    nwUrlData* record = url.Record();
    if (!record || record->invalid) return 0;
    nwSessionConfig* config = m_transactions.SessionConfig(handle);
    // One WAP request per proxy host: the host text stays in m_reservations until
    // ReleaseReservation takes it out, and a second request through the same proxy is refused
    // rather than queued.
    if (config && config->connectionKind == NW_CHAIN_WAP) {
      nwSessionProxy* proxy = config->GetActiveProxy();
      const char* key = proxy ? proxy->host : nullptr;
      if (key) {
        for (int32_t i = 0; i < static_cast<int32_t>(m_reservations.GetCount()); ++i)
          if (SameText(reinterpret_cast<const char*>(m_reservations.GetAt(i)), key)) return 0;
        reservation = fw_StrCopy(key);
        if (!reservation) return 0;
        if (!m_reservations.AddTail(reinterpret_cast<fwWord>(reservation))) {
          fw_Free(reservation);
          return 0;
        }
      }
    }
  }

  nwScheduledTransaction* t = m_transactions.Make(*this, handle, request, value);
  nwHostQueue* queue = nullptr;
  if (!t || !Enqueue(t, &queue)) {
    // Nothing of the refused request stays behind: the reservation goes,
    // the transaction is taken apart without reporting.
    if (t) t->Discard();
    if (reservation) {
      m_reservations.Remove(reinterpret_cast<fwWord>(reservation));
      fw_Free(reservation);
    }
    return 0;
  }
  // The handle hears of the transaction only once it is filed, so a refused request produces no
  // event.
  t->Announce();

  bool owns = false;
  if (!m_running.taken) {
    m_running.taken = 1;
    owns = true;
  }
  // Read before StartFiled, which may complete and destroy the transaction.
  bool immediate = t->ImmediateStart();
  StartFiled(t, queue);
  if (owns) {
    if (!immediate) DispatchLayers();
    m_running.taken = 0;
  }
  return 1;
}

// Either files the transaction or leaves everything as it was: a queue made here is taken apart
// again when the list cannot take the transaction, while a queue that existed before is kept.
bool nwScheduler::Enqueue(nwScheduledTransaction* t, nwHostQueue** filed) {
  const char* host = t->HostText();
  bool push = t->IsPush();
  uint32_t hash = HostHash(host);
  nwHostQueue* q = FindQueueFor(hash, host, push);
  bool created = false;
  if (!q) {
    void* block = fw_Alloc(sizeof(nwHostQueue));
    if (!block) return false;
    q = new (block) nwHostQueue();
    q->hash = hash;
    q->host = nullptr;
    if (!push && host) {
      q->host = fw_StrCopy(host);
      if (!q->host) {
        q->~nwHostQueue();
        fw_Free(q);
        return false;
      }
    }
    if (!m_hosts.AddTail(q)) {
      fw_Free(q->host);
      q->~nwHostQueue();
      fw_Free(q);
      return false;
    }
    created = true;
  }
  fwTypedList<nwScheduledTransaction>& list = t->IsPriority() ? q->queuedPriority : q->queuedOrdinary;
  if (!list.AddTail(t)) {
    if (created) {
      m_hosts.Remove(q);
      fw_Free(q->host);
      q->~nwHostQueue();
      fw_Free(q);
    }
    return false;
  }
  *filed = q;
  return true;
}

void nwScheduler::StartFiled(nwScheduledTransaction* t, nwHostQueue* queue) {
  // An immediate request starts at once, past every limit and hold-back.
  if (t->ImmediateStart())
    StartTransaction(t, queue, t->IsPriority() ? 0 : 1);
  else
    Schedule();
}

// Starting ----------------------------------------------------------------

void nwScheduler::Schedule() {
  // Starts can add and remove queues, so a copy is walked and each queue is checked against the
  // live list before it is touched. A queue is asked again as long as something was started or
  // disposed of; the first refusal moves on to the next host.
  fwTypedList<nwHostQueue> copy;
  if (!CopyList(m_hosts, copy)) return;
  for (nwHostQueue* q : copy) {
    int r;
    do {
      if (!IsLiveQueue(q)) break;
      if (q->queuedPriority.IsEmpty() && q->queuedOrdinary.IsEmpty()) break;
      r = StartNextForHost(q);
    } while (r == 1);
  }
}

// Returns the first transaction that nothing holds back, not simply the oldest: one waiting for an
// equal URL or for an active member of its group is passed over, so it does not block those behind
// it.
nwScheduledTransaction* nwScheduler::PickCandidate(fwTypedList<nwScheduledTransaction>& list) {
  for (nwScheduledTransaction* t : list) {
    if (IsHeldBySameUrl(t)) continue;
    uint32_t group = t->RequestGroupId();
    if (group && FindActiveByGroup(group)) continue;
    return t;
  }
  return nullptr;
}

// Tries one start and passes on the answer of StartTransaction. While priority transactions wait,
// ordinary ones are not considered, even when no priority one can start. Priority ones are not
// measured against the slot table. The guard turns away a nested call made during the choice and
// is released before StartTransaction.
int nwScheduler::StartNextForHost(nwHostQueue* queue) {
  if (m_startGuard) return 0;
  m_startGuard = 1;
  int p = static_cast<int>(queue->activePriority.GetCount());
  int o = static_cast<int>(queue->activeOrdinary.GetCount());
  if (!queue->queuedPriority.IsEmpty()) {
    nwScheduledTransaction* t = PickCandidate(queue->queuedPriority);
    if (!t || !HasConnectionSlot(t)) {
      m_startGuard = 0;
      return 0;
    }
    m_startGuard = 0;
    return StartTransaction(t, queue, 0);
  }
  if (!queue->queuedOrdinary.IsEmpty()) {
    nwScheduledTransaction* h = queue->queuedOrdinary.PeekFirst();
    nwSessionConfig* config = h->Config();
    nwSessionProxy* proxy = config ? config->GetActiveProxy() : nullptr;
    bool pipelined = (proxy && proxy->host) ? proxy->secondFlag != 0 : m_pools.PipelineDefault();
    // With a base of 6 and one priority transaction active the limit is 3: a host with three
    // active ordinary ones starts no fourth. Pipelined transactions skip this limit and are judged
    // by HasConnectionSlot.
    if (!pipelined && o >= SlotLimit(p)) {
      m_startGuard = 0;
      return 0;
    }
    nwScheduledTransaction* t = PickCandidate(queue->queuedOrdinary);
    if (!t || !HasConnectionSlot(t)) {
      m_startGuard = 0;
      return 0;
    }
    m_startGuard = 0;
    return StartTransaction(t, queue, 1);
  }
  m_startGuard = 0;
  return 0;
}

// Moves a transaction from queued to active and starts it. Without a queue it is searched for, and
// isOrdinary is overwritten to match the list it was found in. The answer 1 means that it left the
// queued list and the host may be asked again; after 0 it waits where it was.
int nwScheduler::StartTransaction(nwScheduledTransaction* t, nwHostQueue* queue, int isOrdinary) {
  if (!t) return 0;
  if (!queue) {
    queue = FindHostQueue(t, &isOrdinary);
    if (!queue) return 0;
  }
  fwTypedList<nwScheduledTransaction>& queued = isOrdinary ? queue->queuedOrdinary : queue->queuedPriority;
  fwTypedList<nwScheduledTransaction>& active = isOrdinary ? queue->activeOrdinary : queue->activePriority;
  // A cancelled transaction that was still queued is disposed of here instead of being started.
  // This counts as progress, so Schedule goes on with the next one.
  if (t->IsCancelled()) {
    t->OnDropped();
    queued.Remove(t);
    delete t;
    m_startGuard = 0;
    return 1;
  }
  // Filed as active before Start, so that RemoveTransaction finds it on the active list if it ends
  // inside Start. The queued entry is kept until the answer is known, because CannotStart leaves
  // it waiting there.
  if (!active.AddTail(t)) {
    m_startGuard = 0;
    return 0;
  }
  // Start may end the transaction at once (a session that completes
  // synchronously): the queue and the transaction are looked up again.
  if (t->Start() != nwScheduledTransaction::StartResult::CannotStart) {
    if (IsLiveQueue(queue)) queued.Remove(t);
    m_startGuard = 0;
    return 1;
  }
  if (IsLiveQueue(queue)) active.Remove(t);
  m_startGuard = 0;
  return 0;
}

int nwScheduler::HasConnectionSlot(nwScheduledTransaction* t) {
  if (!t->Handle() || !t->HasRequestData()) return 0;
  // Lets a cancelled one through, so that StartTransaction gets to delete it.
  if (t->IsCancelled()) return 1;
  nwSessionConfig* config = t->Config();
  nwSessionProxy* e = config ? config->GetActiveProxy() : nullptr;
  if (e && e->host && e->secondFlag)
    return m_pools.PipelineCanAccept(e->host, e->port, static_cast<uint8_t>(t->Value())) ? 1 : 0;
  if (!m_pools.PipelineDefault()) return 1;
  if (e) return m_pools.PipelineCanAccept(e->host, e->port, static_cast<uint8_t>(t->Value())) ? 1 : 0;
  int32_t port = t->UrlPort();
  return m_pools.PipelineCanAccept(t->HostText(), port ? port : 80, static_cast<uint8_t>(t->Value())) ? 1 : 0;
}

// Makes a request wait while an active one fetches the same URL. It also changes the waiting one:
// for cache modes outside the list the mode becomes 2, so this check has a lasting effect and the
// later start runs with the new mode.
int nwScheduler::IsHeldBySameUrl(nwScheduledTransaction* t) {
  if (!t->Handle() || !t->HasRequestData()) return 0;
  const char* text = t->UrlText();
  if (!text || !text[0]) return 0;
  nwScheduledTransaction* o = FindActiveByUrl(text);
  if (!o) return 0;
  if (o->HasRequestData()) {
    fwString target;
    o->GetSaveTarget(target);
    if (target.GetLength() >= 1 && std::strcmp(target.GetString(), "wps://cache") != 0) return 0;
  }
  switch (t->CacheMode()) {
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
      return 1;
    default:
      // Served from the cache once the other transaction stored it.
      t->SetCacheMode(2);
      return 1;
  }
}

// Removal ---------------------------------------------------------------

void nwScheduler::ReleaseReservation(const char* key) {
  if (!key) return;
  for (int32_t i = 0; i < static_cast<int32_t>(m_reservations.GetCount()); ++i) {
    char* text = reinterpret_cast<char*>(m_reservations.GetAt(i));
    if (SameText(text, key)) {
      m_reservations.RemoveAt(i);
      fw_Free(text);
      return;
    }
  }
}

// Takes a transaction out of the lists without deleting it. Queues are matched the way Enqueue
// made them: a push queue has a hash but no text, so a push transaction is looked for in each
// textless queue with its hash. A queue left empty is freed at once, which is why other methods
// call IsLiveQueue before using one they kept.
void nwScheduler::RemoveTransaction(nwScheduledTransaction* t) {
  if (!t) return;
  const char* host = t->HostText();
  bool push = t->IsPush();
  uint32_t hash = HostHash(host);
  if (t->ChainKind() == 2) ReleaseReservation(t->ReservationKey());
  for (nwHostQueue* q : m_hosts) {
    bool match = (q->hash == hash && push && !q->host) || (q->host && host && !push && std::strcmp(q->host, host) == 0) ||
                 (!q->host && !host);
    if (!match) continue;
    // A transaction leaves its active list, and a queued one that ends
    // before it was started (destroyed by its owner) its queued list.
    if (t->IsPriority()) {
      q->activePriority.Remove(t);
      q->queuedPriority.Remove(t);
    } else {
      q->activeOrdinary.Remove(t);
      q->queuedOrdinary.Remove(t);
    }
    if (q->IsEmpty()) {
      m_hosts.Remove(q);
      fw_Free(q->host);
      q->~nwHostQueue();
      fw_Free(q);
    }
  }
  bool owns = false;
  if (!m_running.taken) {
    m_running.taken = 1;
    owns = true;
  }
  // Several transactions ending in a row post a single kick, and scheduling is left to
  // OnSchedulerKick instead of being done in the middle of a removal.
  if (!m_schedulePosted) {
    m_schedulePosted = 1;
    nwDispatcher::PostSchedulerKick(m_host.Dispatchers());
  }
  if (owns) {
    DispatchLayers();
    m_running.taken = 0;
  }
}

void nwScheduler::OnSchedulerKick() {
  // Cleared before Schedule, so that a transaction ending inside it can post the next kick.
  m_schedulePosted = 0;
  Schedule();
}

// Searches ----------------------------------------------------------------

nwScheduledTransaction* nwScheduler::FindQueuedByUrl(const char* url, uint32_t group) {
  if (!url) return nullptr;
  for (nwHostQueue* q : m_hosts) {
    for (fwTypedList<nwScheduledTransaction>* list : {&q->queuedPriority, &q->queuedOrdinary})
      for (nwScheduledTransaction* t : *list)
        if (t->RequestGroupId() == group && SameText(t->UrlText(), url)) return t;
  }
  return nullptr;
}

nwScheduledTransaction* nwScheduler::FindActiveByUrl(const char* url) {
  if (!url) return nullptr;
  for (nwHostQueue* q : m_hosts)
    for (fwTypedList<nwScheduledTransaction>* list : {&q->activePriority, &q->activeOrdinary})
      for (nwScheduledTransaction* t : *list)
        if (SameText(t->UrlText(), url)) return t;
  return nullptr;
}

// Compares the group a session reported, while FindQueuedByUrl compares the one the request was
// submitted with. A group of 0 is not rejected here; both callers rule it out first.
nwScheduledTransaction* nwScheduler::FindActiveByGroup(uint32_t group) {
  for (nwHostQueue* q : m_hosts)
    for (fwTypedList<nwScheduledTransaction>* list : {&q->activePriority, &q->activeOrdinary})
      for (nwScheduledTransaction* t : *list)
        if (t->GroupId() == group) return t;
  return nullptr;
}

// Searches the queued lists only, so an active transaction that has left them gives null;
// CancelActive relies on this.
nwHostQueue* nwScheduler::FindHostQueue(nwScheduledTransaction* t, int* isOrdinary) {
  for (nwHostQueue* q : m_hosts) {
    if (Holds(q->queuedPriority, t)) {
      if (isOrdinary) *isOrdinary = 0;
      return q;
    }
    if (Holds(q->queuedOrdinary, t)) {
      if (isOrdinary) *isOrdinary = 1;
      return q;
    }
  }
  return nullptr;
}

// Linked requests, redirects, cancellation ----------------------------------

void nwScheduler::StartLinkedRequest(uint32_t group, const char* url) {
  if (!group || !url || !url[0]) return;
  // The flag in the pools is up only while this start runs. The request jumps its host's queue:
  // neither the slot limit nor an equal active URL is checked, and an active member of the group
  // stands in for the connection check.
  m_pools.SetLinkedStart(1);
  nwScheduledTransaction* t = FindQueuedByUrl(url, group);
  if (t && (FindActiveByGroup(group) || HasConnectionSlot(t))) StartTransaction(t, nullptr, 0);
  m_pools.SetLinkedStart(0);
}

void nwScheduler::RestartRedirected() {
  fwTypedList<nwHostQueue> hosts;
  if (!CopyList(m_hosts, hosts)) return;
  for (nwHostQueue* q : hosts) {
    for (int which = 0; which < 2; ++which) {
      if (!IsLiveQueue(q)) break;
      fwTypedList<nwScheduledTransaction>& live = which == 0 ? q->activePriority : q->activeOrdinary;
      fwTypedList<nwScheduledTransaction> copy;
      if (!CopyList(live, copy)) continue;
      for (nwScheduledTransaction* t : copy) {
        // A Redirect may end other transactions, so each copied pointer is looked up in the live
        // list before use. The queue is tested first, because live is a reference into it.
        if (!IsLiveQueue(q) || !Holds(live, t)) continue;
        t->Redirect();
      }
    }
  }
}

// The link is dropped first, so the handle's side no longer reaches the transaction. One that is
// still queued keeps its place with the cancelled mark until StartTransaction deletes it.
void nwScheduler::CancelActive(nwScheduledTransaction* t) {
  t->DropLink();
  t->MarkCancelled();
  // A transaction without a protocol session (a chain kind that builds
  // none) has nobody to end it: it ends here, or it would hold its host's
  // slot for good.
  if (!t->Session() && !FindHostQueue(t, nullptr)) {
    t->Complete();
    return;
  }
  t->AbortSession();
}

// Uses up the caller's reference on the link. DropLink inside CancelActive gives back the
// transaction's own, so with two held the count goes 2, 1, 0 and the last line frees the block.
// When the transaction has already ended, only the drop remains.
void nwScheduler::CancelRequest(nwRequestLink* link) {
  if (!link) return;
  if (nwScheduledTransaction* t = link->transaction) CancelActive(t);
  nwRequestLink::Drop(link);
}

void nwScheduler::DeliverCredentials(nwRequestLink* link, const char* user, const char* password) {
  fwString u(user);
  fwString p(password);
  bool owns = false;
  if (!m_running.taken) {
    m_running.taken = 1;
    owns = true;
  }
  // The credentials may come after the transaction or its session has ended; they are then
  // discarded, but the link's reference is still given back.
  if (link && link->transaction && link->transaction->Session())
    link->transaction->Session()->SetCredentials(u.GetString(), p.GetString());
  if (link) nwRequestLink::Drop(link);
  if (owns) {
    DispatchLayers();
    m_running.taken = 0;
  }
}

// Queued transactions are collected for deletion and active ones cancelled. Each host's queued
// lists are emptied first, so none is left there to start when an active one ends. Pool and
// registry are closed after the layers have been dispatched; a registry answer of 0 with the data
// connection to be kept starts the stop timer.
int nwScheduler::CancelAll(int keepDataConnection) {
  fwTypedList<nwScheduledTransaction> doomed;
  fwTypedList<nwHostQueue> hosts;
  CopyList(m_hosts, hosts);
  for (nwHostQueue* q : hosts) {
    if (!IsLiveQueue(q)) continue;
    for (fwTypedList<nwScheduledTransaction>* list : {&q->queuedPriority, &q->queuedOrdinary}) {
      while (nwScheduledTransaction* t = list->PeekFirst()) {
        list->Remove(t);
        doomed.AddTail(t);
      }
    }
    for (int which = 0; which < 2; ++which) {
      if (!IsLiveQueue(q)) break;
      fwTypedList<nwScheduledTransaction>& live = which == 0 ? q->activePriority : q->activeOrdinary;
      fwTypedList<nwScheduledTransaction> copy;
      CopyList(live, copy);
      for (nwScheduledTransaction* t : copy) {
        if (!IsLiveQueue(q) || !Holds(live, t)) continue;
        CancelActive(t);
      }
    }
  }
  for (nwScheduledTransaction* t : doomed) delete t;
  doomed.RemoveAll();
  DispatchLayers();
  m_running.taken = 0;
  m_pools.PoolCloseAll();
  int r = m_registry.CloseAll(static_cast<uint8_t>(keepDataConnection ? 1 : 0));
  if (r == 0 && keepDataConnection) StartStopTimer();
  return r;
}

// Each transaction is told the error code before it goes. For an active one the report has to come
// before CancelActive, which drops the link to its handle.
void nwScheduler::FailAll(uint32_t code) {
  m_pools.PoolCloseAll();
  fwTypedList<nwScheduledTransaction> doomed;
  fwTypedList<nwHostQueue> hosts;
  CopyList(m_hosts, hosts);
  for (nwHostQueue* q : hosts) {
    if (!IsLiveQueue(q)) continue;
    for (fwTypedList<nwScheduledTransaction>* list : {&q->queuedPriority, &q->queuedOrdinary}) {
      fwTypedList<nwScheduledTransaction> copy;
      CopyList(*list, copy);
      for (nwScheduledTransaction* t : copy) {
        if (!IsLiveQueue(q) || !Holds(*list, t)) continue;
        t->Report(nwSessionEvent::Error(int32_t(code), 0));
        t->OnDropped();
        list->Remove(t);
        doomed.AddTail(t);
      }
    }
    for (int which = 0; which < 2; ++which) {
      if (!IsLiveQueue(q)) break;
      fwTypedList<nwScheduledTransaction>& live = which == 0 ? q->activePriority : q->activeOrdinary;
      fwTypedList<nwScheduledTransaction> copy;
      CopyList(live, copy);
      for (nwScheduledTransaction* t : copy) {
        if (!IsLiveQueue(q) || !Holds(live, t)) continue;
        t->Report(nwSessionEvent::Error(int32_t(code), 0));
        CancelActive(t);
      }
    }
  }
  for (nwScheduledTransaction* t : doomed) delete t;
}

// Services ----------------------------------------------------------------

IStorage** nwScheduler::GetStorage(IStorage** out) {
  if (!out) return out;
  // The storage, an on-demand component, is loaded by its first user's
  // ask, not by the network's start: it reads its quotas from the
  // settings, which the application lays out at its first start.
  if (!m_storage && !m_storageAsked) {
    m_storageAsked = true;
    IBase* object = nullptr;
    fwComponentManager* cm = fwComponentManager::GetInstance();
    if (cm && !fw_Failed(cm->CreateInstance(CLSID_STORAGE, &object)) && object)
      m_storage = static_cast<IStorage*>(object);
  }
  *out = m_storage;
  if (m_storage) m_storage->AddRef();
  return out;
}

INetwork** nwScheduler::GetNetworkService(INetwork** out) {
  if (!out) return out;
  *out = m_network;
  if (m_network) m_network->AddRef();
  return out;
}

// Handles and timers ------------------------------------------------------

void nwScheduler::OnRequestHandleCreated() {
  // Only the step from 0 to 1 handle switches the timers: progress ticks run while handles exist,
  // pool sweeps while none do.
  if (m_handleCount == 0) {
    StartProgressTimer();
    StopPoolTimer();
  }
  ++m_handleCount;
}

void nwScheduler::StopPoolTimer() { PauseTimer(m_poolTimer, &m_poolRunning); }

void nwScheduler::StartProgressTimer() {
  if (m_progressRunning) return;
  if (!m_progressTimer) m_progressTimer = NewTimer();
  if (!m_progressTimer) return;
  m_progressTimer->Start(kProgressMs, &nwScheduler::OnProgressTimer, this, kRepeating, 0);
  m_progressRunning = 1;
}

fwResult nwScheduler::OnProgressTimer(void* context) {
  auto* s = static_cast<nwScheduler*>(context);
  if (!s) return FW_FAIL;
  if (s->IsLive() && s->m_progressRunning) s->m_host.KickLayers();
  return FW_OK;
}

void nwScheduler::OnRequestHandleReleased() {
  // A release too many is ignored instead of wrapping the count. When the last handle goes, the
  // pool is swept at once, and its timer runs only if idle connections are left.
  if (m_handleCount == 0) return;
  if (--m_handleCount != 0) return;
  PauseTimer(m_progressTimer, &m_progressRunning);
  m_pools.PoolSweep();
  if (m_pools.PoolHasIdle() && !m_poolRunning) {
    if (!m_poolTimer) m_poolTimer = NewTimer();
    if (m_poolTimer) {
      m_poolTimer->Start(kPoolMs, &nwScheduler::OnPoolTimer, this, kRepeating, 0);
      m_poolRunning = 1;
    }
  }
}

fwResult nwScheduler::OnPoolTimer(void* context) {
  nwScheduler* s = static_cast<nwScheduler*>(context);
  if (!s || !s->IsLive() || !s->m_poolRunning) return NW_FAIL;
  s->m_pools.PoolSweep();
  if (!s->m_pools.PoolHasIdle()) s->StopPoolTimer();
  return FW_OK;
}

// A new timer replaces the old one, so a second timed stop gets its full 3000 ms.
void nwScheduler::StartStopTimer() {
  FreeTimer(m_stopTimer);
  m_stopTimer = NewTimer();
  if (m_stopTimer) m_stopTimer->Start(kStopMs, &nwScheduler::OnStopTimer, this, kRepeating, 0);
}

fwResult nwScheduler::OnStopTimer(void* context) {
  auto* s = static_cast<nwScheduler*>(context);
  // The timer repeats, so it is stopped at its first tick to act once.
  if (s && s->IsLive() && s->m_stopTimer) s->m_stopTimer->Stop();
  if (s) s->m_host.FinishTimedStop();
  return FW_OK;
}

// Hands the words over once: they are reset even when out is null, and a second call gets the
// defaults.
void nwScheduler::TakeStopWords(nwStopWords* out) {
  if (out) *out = m_stopWords;
  m_stopWords = nwStopWords();
}

