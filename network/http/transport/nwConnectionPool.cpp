// The connection pool and the pipelining pool. Runs on the UI thread; no
// locks. Records are taken out of the pool's lists before their sockets are
// closed: closing may run the layer registry's CheckWaiting, whose upper
// objects may come back into the pool.
#include "network/http/transport/nwConnectionPool.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwText.h"
#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/services/mwSocket.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/transport/nwConnectionFactory.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/http/transport/nwSocketList.h"
#include "network/http/text/nwTextUtil.h"

namespace {

// The sweep's age limit when the settings give 0 or a negative timeout.
constexpr int32_t kDefaultTimeoutMs = 10000;

uint32_t Now() {
  uint32_t now = 0;
  fw_GetTickCount(&now);
  return now;
}

nwLayerRegistry* Registry() { return nwLayerRegistry::Current(); }

// Null while no layer registry exists. Callers handle that case themselves, because pooled sockets
// must still be closable then.
nwSocketList* Sockets() {
  nwLayerRegistry* registry = Registry();
  return registry ? registry->Sockets() : nullptr;
}

void CheckWaiting() {
  if (nwLayerRegistry* registry = Registry()) registry->CheckWaiting();
}

// The pool's records in the order they were pooled (the pool's insertion
// counter, kept beside each record).
struct Ordered {
  nwConnectionHandle* record;
  uint32_t order;
};

}  // namespace

// ------------------------------------------------------------------ records

nwConnectionHandle* nwConnectionHandle::Make(ISocket* socket, uint32_t stamp, int32_t period) {
  // The new record starts with order 0; Put gives it its real place in the pooling order. The
  // failure path releases the socket because the caller has already given its reference away.
  if (!socket) return nullptr;
  auto* record = static_cast<nwConnectionHandle*>(fw_Alloc(sizeof(nwConnectionHandle)));
  if (!record) {
    socket->Release();
    return nullptr;
  }
  *record = nwConnectionHandle{stamp, period, socket, 0};
  return record;
}

void nwConnectionHandle::Release(nwConnectionHandle* record) {
  if (!record) return;
  if (record->socket) record->socket->Release();
  fw_Free(record);
}

fwResult nw_AttachPooledSocket(nwLayerConnection* layer, nwConnectionHandle* record, uint8_t registerInterest) {
  // The record is consumed on every path, also without a layer, so the caller must not touch or
  // release it after the call.
  if (!layer || !record) {
    nwConnectionHandle::Release(record);
    return FW_FAIL;
  }
  ISocket* socket = record->socket;
  // Clearing the field before the record is released keeps Release from dropping a reference that
  // now belongs to the layer.
  record->socket = nullptr;  // its reference goes to AttachSocket
  fwResult r = layer->AttachSocket(socket, record->stamp, record->period, registerInterest);
  nwConnectionHandle::Release(record);
  return r;
}

// --------------------------------------------------------------------- pool

nwConnectionPool::nwConnectionPool(nwPoolServices& services, nwConnectionPool** home)
    : fwNamedObject("network"),
      m_services(services),
      m_home(home) {}

nwConnectionPool::~nwConnectionPool() {
  // The connections are closed while the home pointer still leads to this pool; only then is it
  // cleared.
  CloseAll();
  fw_LeaveHome(m_home, this);
}

void nwConnectionPool::CloseRecord(nwConnectionHandle* record) {
  if (!record) return;
  // A record without a socket skips the whole close and is just freed. Callers must have unlinked
  // the record and corrected m_count, since neither is done here.
  if (ISocket* socket = record->socket) {
    // This reference keeps the socket alive until the Release at the end of the block, whatever
    // the list calls and the event handler do with theirs. Each list call below is preceded by an
    // AddRef of its own.
    socket->AddRef();  // held through the close
    nwSocketList* sockets = Sockets();
    if (sockets) {
      socket->AddRef();
      sockets->Forget(socket);
    }
    const fwResult r = socket->Close();
    // Two endings: a close that would block parks the socket in the closing list and waits for its
    // closed event, while a finished close takes it off that list and lets waiting layers try at
    // once. CheckWaiting is not called for the pending case because the socket is not closed yet.
    if (fw_IsWouldBlock(r)) {
      // The registry finishes the close when its event comes.
      if (sockets) {
        socket->AddRef();
        sockets->AddClosing(socket);
      }
      socket->SetEventHandler(NW_EVENT_CLOSED, nwLayerRegistry::OnSocketEvent, socket);
    } else {
      if (sockets) {
        socket->AddRef();
        sockets->RemoveClosing(socket);
      }
      CheckWaiting();
    }
    socket->Release();
  }
  nwConnectionHandle::Release(record);
}

void nwConnectionPool::FreeHost(nwPoolHost* host) {
  fw_Free(host->host);
  // Each port is unlinked before its records are closed, and each record before its own close. The
  // host must already be out of m_hosts, and m_count must already be lowered by its records, as
  // CloseAll does.
  while (nwPoolPort* port = host->ports.RemoveAt(0)) {
    while (nwConnectionHandle* record = port->records.RemoveAt(0)) CloseRecord(record);
    delete port;
  }
  delete host;
}

nwPoolHost* nwConnectionPool::FindHost(const char* host, int create) {
  if (!host) return nullptr;
  const uint32_t hash = nw_HashKey(host);
  for (nwPoolHost* entry : m_hosts) {
    // The hash is a cheap filter; the text comparison decides, so two hosts with equal hashes stay
    // apart.
    if (entry->hash == hash && std::strcmp(entry->host, host) == 0) return entry;
  }
  if (!create) return nullptr;
  auto* entry = new (std::nothrow) nwPoolHost{hash, nullptr, 0, 0, 0, {}};
  if (!entry) return nullptr;
  entry->host = fw_StrCopy(host);
  // An entry is returned only when both its text copy and its list link exist. Otherwise both
  // allocations are undone and m_hosts is as before.
  if (!entry->host || !m_hosts.AddHead(entry)) {
    fw_Free(entry->host);
    delete entry;
    return nullptr;
  }
  return entry;
}

void nwConnectionPool::Put(const char* host, uint32_t port, nwConnectionHandle* record) {
  if (!record) return;
  nwPoolHost* entry = FindHost(host, 1);
  if (!entry) {
    CloseRecord(record);
    return;
  }
  // The counter gives every pooled record its age for eviction. A record that was taken out and is
  // put back gets a new number and so counts as the newest again.
  record->order = ++m_order;
  nwPoolPort* portEntry = nullptr;
  for (nwPoolPort* p : entry->ports) {
    if (p->port == port) {
      portEntry = p;
      break;
    }
  }
  bool pooled = false;
  if (portEntry) {
    // Appending at the tail keeps each port's list in pooling order, oldest at the head. Both
    // eviction routines depend on this, as they look at the first record of each port only.
    pooled = portEntry->records.AddTail(record);
  } else if ((portEntry = new (std::nothrow) nwPoolPort{port, {}}) != nullptr) {
    pooled = portEntry->records.AddHead(record) && entry->ports.AddHead(portEntry);
    if (!pooled) {
      // The record may already be in the new port's list when linking the port fails. It is
      // detached before the port is deleted, because CloseRecord below still needs it.
      portEntry->records.RemoveAll();
      delete portEntry;
    }
  }
  if (!pooled) {
    CloseRecord(record);
    return;
  }
  // Only records that really got into a list are counted; the failure paths above return before
  // this line.
  ++m_count;
  // A put that fits wakes waiting layers, since there is now a connection they could take. Over
  // capacity, the closes made by the eviction do the waking when they finish.
  if (m_count <= Capacity()) {
    CheckWaiting();
    return;
  }
  EvictOverCapacity();
}

void nwConnectionPool::EvictOverCapacity() {
  // The oldest pooled records go first, so the one pooled last stays while
  // the capacity is at least 1 (a capacity of 0 keeps nothing).
  fwTypedList<nwConnectionHandle> closing;
  const int32_t capacity = Capacity();
  // The victims are first unlinked and counted out, then closed in a second loop, so code run by a
  // close sees a pool that already fits. With capacity 2 and 3 records, one pass removes the
  // record with the lowest order.
  while (m_count > capacity) {
    nwPoolPort* oldestPort = nullptr;
    nwConnectionHandle* oldest = nullptr;
    for (nwPoolHost* host : m_hosts) {
      for (nwPoolPort* port : host->ports) {
        nwConnectionHandle* first = port->records.PeekFirst();
        // The signed difference keeps the order right when the counter wraps: 0xFFFFFFFF against 1
        // gives -2, so the record numbered before the wrap is still the older one.
        if (first && (!oldest || int32_t(first->order - oldest->order) < 0)) {
          oldest = first;
          oldestPort = port;
        }
      }
    }
    // Ends the loop when no record is left, which also covers a negative capacity that the count
    // could never reach.
    if (!oldest) break;
    oldestPort->records.RemoveAt(0);
    --m_count;
    if (!closing.AddTail(oldest)) CloseRecord(oldest);
  }
  while (nwConnectionHandle* record = closing.RemoveAt(0)) CloseRecord(record);
}

nwConnectionHandle* nwConnectionPool::Acquire(nwPoolHost* hostEntry, uint32_t port) {
  if (!hostEntry) return nullptr;
  const uint32_t now = Now();
  fwTypedList<nwConnectionHandle> stale;
  nwConnectionHandle* found = nullptr;
  for (nwPoolPort* p : hostEntry->ports) {
    if (p->port != port) continue;
    // Records are tried from the head, the longest pooled first, until one is usable. Each one
    // taken lowers m_count, whether it is handed out or found stale.
    while (!found && !p->records.IsEmpty()) {
      // A record is usable with period -1, with stamp 0, or while its age is within its period.
      // Unsigned subtraction survives the tick wrap: stamp 0xFFFFFF00 and now 0x100 give an age of
      // 512 ms, which fits a period of 5000.
      nwConnectionHandle* record = p->records.RemoveAt(0);
      --m_count;
      // The stamp and the period are tick counts that wrap.
      if (record->period == -1 || record->stamp == 0 || now - record->stamp <= uint32_t(record->period)) {
        found = record;
      } else if (!stale.AddTail(record)) {
        CloseRecord(record);
      }
    }
    if (found) break;
  }
  while (nwConnectionHandle* record = stale.RemoveAt(0)) CloseRecord(record);
  return found;
}

nwConnectionHandle* nwConnectionPool::TakeParked(const char* host, uint32_t port) {
  // The lookup does not create an entry, so asking for an unknown host leaves the pool unchanged
  // and skips the sweep.
  if (!FindHost(host, 0)) return nullptr;
  OnTimer();
  // The sweep closes records only: the host's entry stays.
  return Acquire(FindHost(host, 0), port);
}

void nwConnectionPool::OnTimer() {
  const uint32_t now = Now();
  const int32_t timeout = m_services.SweepTimeoutMs();
  const int32_t limit = timeout > 0 ? timeout : kDefaultTimeoutMs;
  fwTypedList<nwConnectionHandle> closing;
  for (nwPoolHost* host : m_hosts) {
    for (nwPoolPort* port : host->ports) {
      for (nwConnectionHandle* record : port->records) {
        // Records with a period of their own are left to Acquire. For the others the limit itself
        // is already too old: at 10000 ms, an age of 9999 stays and 10000 is closed.
        if (record->period != -1 || now - record->stamp < uint32_t(limit)) continue;
        port->records.Remove(record);
        --m_count;
        // When the closing list cannot grow, the record is closed on the spot rather than leaked.
        if (!closing.AddTail(record)) CloseRecord(record);
      }
    }
  }
  while (nwConnectionHandle* record = closing.RemoveAt(0)) CloseRecord(record);
}

bool nwConnectionPool::OnSocketClosed(ISocket* socket) {
  if (!socket) return false;
  nwConnectionHandle* found = nullptr;
  for (nwPoolHost* host : m_hosts) {
    for (nwPoolPort* port : host->ports) {
      for (nwConnectionHandle* record : port->records) {
        // Sockets are matched by pointer, and the search stops at the first match because the
        // record is unlinked there.
        if (record->socket == socket) {
          found = record;
          port->records.Remove(record);
          break;
        }
      }
      if (found) break;
    }
    if (found) break;
  }
  // The caller's reference is dropped whether or not a record was found. A found record still
  // holds its own, so the socket lives on until CloseRecord.
  socket->Release();
  if (!found) return false;
  --m_count;
  CloseRecord(found);
  return true;
}

bool nwConnectionPool::EvictOne() {
  nwPoolPort* oldestPort = nullptr;
  nwConnectionHandle* oldest = nullptr;
  for (nwPoolHost* host : m_hosts) {
    for (nwPoolPort* port : host->ports) {
      nwConnectionHandle* first = port->records.PeekFirst();
      // Uses the same wrap-proof comparison of port heads as EvictOverCapacity, but takes one
      // record regardless of capacity.
      if (first && (!oldest || int32_t(first->order - oldest->order) < 0)) {
        oldest = first;
        oldestPort = port;
      }
    }
  }
  if (!oldest) return false;
  oldestPort->records.RemoveAt(0);
  --m_count;
  CloseRecord(oldest);
  return true;
}

void nwConnectionPool::CloseAll() {
  fwTypedList<nwPoolHost> hosts;
  while (nwPoolHost* host = m_hosts.RemoveAt(0)) {
    // The records are counted out before any socket is closed, so Count() no longer includes them
    // when a close calls back into the pool.
    for (nwPoolPort* port : host->ports) m_count -= int32_t(port->records.GetCount());
    if (!hosts.AddTail(host)) FreeHost(host);
  }
  while (nwPoolHost* host = hosts.RemoveAt(0)) FreeHost(host);
  if (m_count < 0) m_count = 0;
}

bool nwConnectionPool::HasOpenConnection() const {
  for (nwPoolHost* host : m_hosts) {
    for (nwPoolPort* port : host->ports) {
      for (nwConnectionHandle* record : port->records) {
        if (record->socket) return true;
      }
    }
  }
  return false;
}

int nwConnectionPool::CanOpen(const char* host) {
  // A pipelining first proxy lifts the limit per host, so the host is not even looked up.
  if (m_services.FirstProxyPipelines()) return 1;
  nwPoolHost* entry = FindHost(host, 0);
  // A host without an entry counts as having no open connections, and asking does not create an
  // entry.
  const int32_t n = entry ? entry->connectionCount : 0;
  return n <= MaxPerHost() ? 1 : 0;
}

// ---------------------------------------------------------------- pipelines

namespace {

// The arrays store plain machine words; this is the reverse of the cast made when a pipeline is
// added.
nwPooledPipeline* At(const nwPtrArray& array, uint32_t i) { return reinterpret_cast<nwPooledPipeline*>(array.GetAt(i)); }

bool SameHostPort(nwPooledPipeline* p, const char* host, uint32_t port) {
  const char* h = p->Host();
  return h && std::strcmp(h, host) == 0 && p->Port() == port;
}

bool Established(nwPooledPipeline* p) {
  const int32_t state = p->KeepAliveState();
  return state != 0 && state != -1;
}

// Without a registry there is no socket list to set a limit, so there is room.
bool SocketRoom() {
  nwSocketList* sockets = Sockets();
  return !sockets || sockets->HasRoom();
}

// A copy of both arrays, so that pipelines may leave them while they run.
void CopyPipes(nwPipelineSettings& s, fwTypedList<nwPooledPipeline>& out) {
  for (nwPtrArray* a : {&s.PriorityPipes(), &s.OrdinaryPipes()}) {
    for (uint32_t i = 0; i < a->GetCount(); ++i) out.AddTail(At(*a, i));
  }
}

// Compares pointers only and never reads through p, so it can be asked about a copied pointer
// whose pipeline has since been destroyed.
bool Holds(nwPipelineSettings& s, nwPooledPipeline* p) {
  for (nwPtrArray* a : {&s.PriorityPipes(), &s.OrdinaryPipes()}) {
    for (uint32_t i = 0; i < a->GetCount(); ++i) {
      if (At(*a, i) == p) return true;
    }
  }
  return false;
}

// "HTTP_SETTING" booleans; 0 when missing or of another type.
uint8_t ReadFlag(ISettingsStore* store, const char* key) {
  // Every failure, from a missing store to a value of another type, ends as 0, so a flag is on
  // only when the settings say so. Any nonzero byte is returned as 1.
  if (!store) return 0;
  mwSettingsEntry* entry = nullptr;
  if (!fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, key, &entry)) || !entry) return 0;
  uint8_t value = 0;
  uint32_t size = 1;
  if (!fw_Succeeded(store->Read(entry, CFG_TYPE_BOOL, &value, &size))) return 0;
  return value ? 1 : 0;
}

}  // namespace

nwPipelineSettings::nwPipelineSettings(nwConnectionFactory& factory, nwPoolServices& services,
                                       nwPipelineSettings** home)
    : fwNamedObject("network"), m_factory(factory), m_services(services), m_home(home) {}

void nwPipelineSettings::ReadFlags() {
  if (m_flagsRead) return;
  // Set before the read, so a store that cannot be created is not tried again; both flags then
  // stay 0.
  m_flagsRead = true;
  fwRef holder;
  ISettingsStore* store = nullptr;
  if (fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) && holder) store = holder.As<ISettingsStore>();
  m_pipelineDefault = ReadFlag(store, "DEFAULT_PIPELINE");
  m_priorityDownload = ReadFlag(store, "DEFAULT_PRIORITY_DOWNLOAD");
}

uint8_t nwPipelineSettings::PipelineDefault() {
  ReadFlags();
  return m_pipelineDefault;
}

uint8_t nwPipelineSettings::PriorityDownload() {
  ReadFlags();
  return m_priorityDownload;
}

void nwPipelineSettings::SetPipelineDefault(uint8_t on) {
  // Reading first marks the flags as read. Otherwise the first later ask would load the file's
  // value over the one set here.
  ReadFlags();
  m_pipelineDefault = on;
}

nwPipelineSettings::~nwPipelineSettings() {
  CloseAllPipelines();
  m_priorityPipes.Free();
  m_ordinaryPipes.Free();
  fw_LeaveHome(m_home, this);
}

uint32_t nwPipelineSettings::Limit(uint8_t priorityFlag) const {
  const int32_t n = MaxConnections();
  // Integer division rounds down: 6 connections give 2 priority and 4 ordinary pipelines, 3 give 1
  // and 2, and 1 gives 0 for both.
  const int32_t limit = priorityFlag ? n / 3 : 2 * n / 3;
  return limit > 0 ? uint32_t(limit) : 0;
}

int nwPipelineSettings::CanAccept(const char* host, uint32_t port, uint8_t priorityFlag) {
  // No host, or an empty array, is accepted at once, without looking at the socket room or the
  // limits.
  if (!host || !host[0]) return 1;
  nwPtrArray& array = Array(priorityFlag);
  if (array.GetCount() == 0) return 1;
  // An established pipeline to the same host and port with fewer than 5 requests in flight can
  // share its connection, so no new socket is needed and the limits below do not matter.
  for (uint32_t i = 0; i < array.GetCount(); ++i) {
    nwPooledPipeline* p = At(array, i);
    if (SameHostPort(p, host, port) && Established(p) && p->InFlight() < kMaxInFlight) return 1;
  }
  // Idle pipelines are closed to make room, and the room is asked again because their closes may
  // not have freed any socket.
  if (!SocketRoom()) {
    CloseIdle();
    if (!SocketRoom()) return 0;
  }
  if (sessionCount > MaxConnections()) return 0;
  // Counted only now, since CloseIdle above may have removed pipelines from the array.
  uint32_t count = 0;
  for (uint32_t i = 0; i < array.GetCount(); ++i) count += SameHostPort(At(array, i), host, port) ? 1 : 0;
  if (count < Limit(priorityFlag)) return 1;
  // At the limit this request is refused, but closing idle pipelines may let a later one through.
  CloseIdle();
  return 0;
}

nwPooledPipeline* nwPipelineSettings::Create(nwPtrArray& array, void* requester, const char* host, uint32_t port) {
  nwPooledPipeline* p = m_factory.NewPipeline(requester, host, port);
  if (!p) return nullptr;
  // A pipeline that cannot be stored would be reached by nobody, so it is closed at once. It must
  // not be used after that, as Close may destroy it.
  if (!array.Add(reinterpret_cast<fwWord>(p))) {
    p->Close();
    return nullptr;
  }
  return p;
}

nwPooledPipeline* nwPipelineSettings::FindOrCreate(nwPtrArray& array, uint8_t priorityFlag, void* requester,
                                                    const char* host, uint32_t port) {
  if (!requester) return nullptr;
  if (!host) host = "";
  // Below the limit and with socket room, a new pipeline is preferred to sharing. With 6
  // connections and three ordinary pipelines to the host, a fourth is made even if one of the
  // three could accept.
  uint32_t count = 0;
  nwPooledPipeline* candidate = nullptr;
  if (array.GetCount() != 0 && host[0]) {
    for (uint32_t i = 0; i < array.GetCount(); ++i) {
      nwPooledPipeline* p = At(array, i);
      if (!SameHostPort(p, host, port)) continue;
      ++count;
      // Picks the pipeline with the fewest requests in flight; on a tie the earlier one in the
      // array wins. In-flight counts of 2, 1 and 1 select the second. A set linkedStart also
      // admits pipelines that refuse by themselves.
      if ((p->CanAccept(port) || linkedStart) && (!candidate || p->InFlight() < candidate->InFlight())) candidate = p;
    }
  }
  if (count < Limit(priorityFlag) && SocketRoom()) return Create(array, requester, host, port);
  if (candidate) {
    candidate->AddSession(requester);
    return candidate;
  }
  // Last resort: no pipeline to the host can be shared, so one is made even past the limit or
  // without socket room.
  return Create(array, requester, host, port);
}

bool nwPipelineSettings::RemoveFromEnd(nwPtrArray& array, nwPooledPipeline* pipeline) {
  for (uint32_t i = array.GetCount(); i-- > 0;) {
    if (At(array, i) == pipeline) {
      array.RemoveAt(i);
      return true;
    }
  }
  return false;
}

nwPooledPipeline* nwPipelineSettings::GetSession(void* requester, const char* host, uint32_t port,
                                                 uint8_t priorityFlag) {
  nwPtrArray& array = Array(priorityFlag);
  nwPooledPipeline* s = FindOrCreate(array, priorityFlag, requester, host, port);
  if (!s) return nullptr;
  // Moving the pipeline to the end keeps the array in order of last use, so ties in FindOrCreate
  // go to the one used longest ago.
  RemoveFromEnd(array, s);
  array.Add(reinterpret_cast<fwWord>(s));
  return s;
}

void nwPipelineSettings::RemoveSession(nwPooledPipeline* pipeline) {
  // The caller need not know which array holds the pipeline. The scheduler runs after both
  // removals, so it already sees the freed place.
  RemoveFromEnd(m_priorityPipes, pipeline);
  RemoveFromEnd(m_ordinaryPipes, pipeline);
  m_services.Schedule();
}

bool nwPipelineSettings::CloseIdle() {
  bool result = true;
  fwTypedList<nwPooledPipeline> pipes;
  CopyPipes(*this, pipes);
  for (nwPooledPipeline* p : pipes) {
    // An earlier close in this loop may have taken this pipeline out and destroyed it, so
    // membership is checked before the pointer is used.
    if (!Holds(*this, p)) continue;
    if (!Established(p) && !p->HasActiveRecords() && !p->Close()) result = false;
  }
  return result;
}

void nwPipelineSettings::TickAll() {
  // Requests waiting after a redirect are restarted first, and busy is cleared before the ticks,
  // so a value set during a tick survives this call.
  m_services.RestartRedirected();
  busy = 0;
  fwTypedList<nwPooledPipeline> pipes;
  CopyPipes(*this, pipes);
  for (nwPooledPipeline* p : pipes) {
    if (Holds(*this, p)) p->Tick();
  }
}

bool nwPipelineSettings::CloseAllPipelines() {
  bool result = true;
  fwTypedList<nwPooledPipeline> pipes;
  CopyPipes(*this, pipes);
  // The arrays are emptied before the closes, so a pipeline that calls RemoveSession while closing
  // finds nothing to remove. The local copy is then the only list of what is left to close.
  m_priorityPipes.Free();
  m_ordinaryPipes.Free();
  for (nwPooledPipeline* p : pipes) {
    // A failed close is remembered but does not stop the others.
    if (!p->Close()) result = false;
  }
  return result;
}
