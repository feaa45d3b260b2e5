// HTTP pipelining: the pipeline's lists, send queue, session operations,
// connection events, retries, timer and sweep (see nwPipeline.h). Reading
// responses is in nwPipelineReading.cpp, the pipelined session in
// nwPipelinedSession.cpp. Runs on the UI thread; no locks.
#include "network/http/transport/nwPipeline.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/services/mwSocket.h"
#include "middleware/services/mwTimer.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/transport/nwSocketList.h"
#include "network/http/transport/nwPipelineInternal.h"
#include "network/http/url/nwUrl.h"

using namespace nw_pipeline;

namespace {

// Null when no registry is alive or when it has no socket list set, so callers test the result
// before asking for room.
nwSocketList* SocketList() {
  nwLayerRegistry* registry = nwLayerRegistry::Current();
  return registry ? registry->Sockets() : nullptr;
}

}  // namespace

// The real connections: one pipeline each.
nwPooledPipeline* nwPipelineFactory::NewPipeline(void* requester, const char* host, uint32_t port) {
  return nwPipeline::Create(m_services, static_cast<nwPipelinedSession*>(requester), host, port);
}

// The receive block gets one byte beyond m_receiveCapacity, which leaves room for a closing zero
// after a full read. A requester joins the active list here, before the caller sees the pipeline;
// null comes back when memory runs out.
nwPipeline* nwPipeline::Create(nwPipelineServices& services, nwPipelinedSession* requester, const char* host,
                               uint32_t port) {
  auto* p = new (std::nothrow) nwPipeline(services);
  if (!p) return nullptr;
  p->m_host.Assign(host ? host : "");
  p->m_port = int32_t(port);
  p->m_receive = static_cast<char*>(fw_Alloc(size_t(NW_PIPE_RECEIVE_START) + 1));
  if (!p->m_receive || (requester && !p->AppendActive(requester))) {
    delete p;
    return nullptr;
  }
  p->m_receiveCapacity = NW_PIPE_RECEIVE_START;
  p->m_receive[0] = 0;
  if (nwPipelineSettings* s = services.PipelineSettings()) ++s->sessionCount;
  return p;
}

nwPipeline::~nwPipeline() {
  // The timer goes first, because its callback carries this pipeline as context and must not run
  // while the lists are being torn down.
  if (m_timer) {
    m_timer->Stop();
    m_timer->Release();
    m_timer = nullptr;
  }
  ClearWaiting();
  ReleaseReaders();
  // Sessions that still hold the pipeline lose it.
  for (uint32_t i = 0; i < m_members.GetCount(); ++i)
    reinterpret_cast<nwPipelinedSession*>(m_members.GetAt(i))->ForgetPipeline();
  m_members.Free();
  // The active list owns its heap records, so each is freed before the list's own storage. The
  // detached and member lists hold plain session pointers and free no session.
  for (uint32_t i = 0; i < m_active.GetCount(); ++i) fw_Free(ActiveAt(i));
  m_active.Free();
  m_detached.Free();
  m_waiting.Free();
  // The transport may already have been given another upper object; only a link that still points
  // here is cut.
  if (m_transport && m_transport->GetUpper() == this) m_transport->SetUpper(nullptr);
  if (nwPipelineSettings* s = m_services.PeekPipelineSettings()) {
    if (m_receive) --s->sessionCount;
    s->RemoveSession(this);
  }
  fw_Free(m_receive);
  QueueFree();
}

// Takes the pipeline's place as the transport's upper object, so that connection events arrive in
// the On... methods below. The same object is kept twice, once for each interface it is used
// through.
void nwPipeline::SetTransport(nwProtocolLayer* transport) {
  m_transport = transport;
  m_transportConnection = transport;  // its connection interface
  if (transport) transport->SetUpper(this);
}

// ------------------------------------------------------------------ lists

int32_t nwPipeline::FindActive(const nwPipelinedSession* session) const {
  // The index is good only until the list changes; -1 when the session has no active record.
  for (uint32_t i = 0; i < m_active.GetCount(); ++i) {
    if (ActiveAt(i)->session == session) return int32_t(i);
  }
  return -1;
}

int32_t nwPipeline::FindWaiting(const nwPipelinedSession* session) const {
  for (uint32_t i = 0; i < m_waiting.GetCount(); ++i) {
    if (WaitingAt(i)->session == session) return int32_t(i);
  }
  return -1;
}

// The new record's mask is 0, so masked calls pass the session by until MarkEvents adds bits,
// while calls with mask 0 reach it at once. No check for an existing record is made. The session
// learns of its pipeline only after the record is in the list.
bool nwPipeline::AppendActive(nwPipelinedSession* session) {
  auto* r = static_cast<ActiveRecord*>(fw_Alloc(sizeof(ActiveRecord)));
  if (!r) return false;
  *r = ActiveRecord{session, 0};
  if (!m_active.Add(reinterpret_cast<fwWord>(r))) {
    fw_Free(r);
    return false;
  }
  if (session) session->SetPipeline(this);
  return true;
}

void nwPipeline::AddSession(void* session) { AppendActive(static_cast<nwPipelinedSession*>(session)); }

void nwPipeline::ClearWaiting() {
  while (m_waiting.GetCount()) fw_Free(reinterpret_cast<void*>(m_waiting.RemoveAt(m_waiting.GetCount() - 1)));
}

// Records stand in the order of the sessions' first Send, so the front one belongs to the oldest
// request.
void nwPipeline::DropFirstWaiting() {
  if (m_waiting.GetCount()) fw_Free(reinterpret_cast<void*>(m_waiting.RemoveAt(0)));
}

// The active record goes, but the waiting record keeps its place with an empty session: HTTP
// answers come back in request order, so the answer to a request already sent still needs its
// slot. Returns how many active records remain.
uint32_t nwPipeline::RemoveSession(nwPipelinedSession* session) {
  const int32_t a = FindActive(session);
  if (a >= 0) fw_Free(reinterpret_cast<void*>(m_active.RemoveAt(uint32_t(a))));
  const int32_t w = FindWaiting(session);
  if (w >= 0) WaitingAt(uint32_t(w))->session = nullptr;
  return m_active.GetCount();
}

// Members are the sessions the destructor tells to forget the pipeline, so each is listed once
// even when added again.
void nwPipeline::AddMember(nwPipelinedSession* session) {
  for (uint32_t i = 0; i < m_members.GetCount(); ++i) {
    if (reinterpret_cast<nwPipelinedSession*>(m_members.GetAt(i)) == session) return;
  }
  m_members.Add(reinterpret_cast<fwWord>(session));
}

// Leaves no trace of the session in the four lists, which Sweep relies on before it deletes one.
// The index walks run backwards because RemoveAt moves later entries down. RemoveSession empties
// one waiting record at a time, so the loop after it catches the rest.
void nwPipeline::Forget(nwPipelinedSession* session) {
  for (uint32_t i = m_members.GetCount(); i-- > 0;) {
    if (reinterpret_cast<nwPipelinedSession*>(m_members.GetAt(i)) == session) m_members.RemoveAt(i);
  }
  while (FindActive(session) >= 0) RemoveSession(session);
  for (uint32_t i = 0; i < m_waiting.GetCount(); ++i) {
    if (WaitingAt(i)->session == session) WaitingAt(i)->session = nullptr;
  }
  for (uint32_t i = m_detached.GetCount(); i-- > 0;) {
    if (reinterpret_cast<nwPipelinedSession*>(m_detached.GetAt(i)) == session) m_detached.RemoveAt(i);
  }
}

// Records without a session do not count, so the result can be smaller than m_active.GetCount().
uint32_t nwPipeline::InFlight() const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < m_active.GetCount(); ++i) n += ActiveAt(i)->session ? 1 : 0;
  return n;
}

int nwPipeline::CanAccept(uint32_t port) {
  // A keep-alive of -1 means the connection has not yet shown that it persists, or has been closed
  // or reset for a retry; with -1 or 0 no further session is taken. A pipeline for port 80 also
  // refuses one for port 443.
  if (int32_t(port) != m_port || m_keepAlive == 0 || m_keepAlive == -1) return 0;
  return InFlight() < kMaxActive ? 1 : 0;
}

// Mask 0 selects every record with a session; otherwise one shared bit is enough.
void nwPipeline::ActiveSessions(fwTypedList<nwPipelinedSession>& out, uint32_t mask) const {
  for (uint32_t i = 0; i < m_active.GetCount(); ++i) {
    ActiveRecord* r = ActiveAt(i);
    if (r->session && (mask == 0 || (r->mask & mask))) out.AddTail(r->session);
  }
}

// Walks a copy, since upper objects may add or remove sessions while they are told. Sessions added
// meanwhile are not told, and the mask is compared only when the copy is made, so a bit cleared
// during the walk still counts.
template <class Fn>
void nwPipeline::TellActive(uint32_t mask, Fn fn) {
  fwTypedList<nwPipelinedSession> sessions;
  ActiveSessions(sessions, mask);
  for (nwPipelinedSession* s : sessions) {
    // A session told earlier may have taken another out meanwhile.
    if (FindActive(s) < 0) continue;
    if (nwLayerEvents* upper = s->GetUpper()) fn(upper);
  }
}

void nwPipeline::RequestKick() {
  nwPipelineSettings* s = m_services.PipelineSettings();
  // The flag lives in the settings the pipelines share, so one posted kick serves them all; while
  // it is set, further requests post nothing.
  if (s && !s->busy) {
    s->busy = 1;
    nwDispatcher::PostPipelineKick(m_services.Dispatchers());
  }
}

// ------------------------------------------------------------- send queue

bool nwPipeline::QueueAppend(const void* data, int32_t length) {
  // Nothing to append counts as success and leaves the queue as it was.
  if (length <= 0 || !data) return true;
  // Written as a subtraction so that the test itself cannot overflow.
  if (length > INT32_MAX - m_queueLength) return false;
  const int32_t needed = m_queueLength + length;
  if (needed > m_queueCapacity) {
    // The block at least doubles, so a run of appends copies each queued
    // byte a bounded number of times.
    const int64_t doubled = int64_t(m_queueCapacity) * 2;
    // With 900 bytes queued in a block of 1000, adding 300 needs 1200 and gets 2000; adding 5000
    // needs 5900 and gets exactly that. The doubling is done in 64 bits and capped, because a
    // capacity above half of INT32_MAX would overflow.
    const int32_t capacity = doubled > needed ? int32_t(doubled < INT32_MAX ? doubled : INT32_MAX) : needed;
    auto* grown = static_cast<uint8_t*>(fw_Alloc(size_t(capacity)));
    // The old block is still in place here, so a failed growth loses no queued byte.
    if (!grown) return false;
    if (m_queueLength) std::memcpy(grown, m_queue, size_t(m_queueLength));
    fw_Free(m_queue);
    m_queue = grown;
    m_queueCapacity = capacity;
  }
  std::memcpy(m_queue + m_queueLength, data, size_t(length));
  m_queueLength = needed;
  return true;
}

// Removes bytes the transport has accepted: of 1000 queued with 300 sent, 700 move to the front.
// Dropping everything frees the block too, so an idle pipeline holds no send memory.
void nwPipeline::QueueDrop(int32_t count) {
  if (count >= m_queueLength) {
    QueueFree();
    return;
  }
  if (count <= 0) return;
  // The rest moves down in place: the block keeps its room for the next
  // appends.
  const int32_t rest = m_queueLength - count;
  std::memmove(m_queue, m_queue + count, size_t(rest));
  m_queueLength = rest;
}

void nwPipeline::QueueFree() {
  fw_Free(m_queue);
  m_queue = nullptr;
  m_queueLength = 0;
  m_queueCapacity = 0;
}

// True means bytes are left and the transport has been asked to report when it is writable. False
// means the queue is empty, there is no transport, or the send failed outright, in which case the
// unsent bytes stay queued.
bool nwPipeline::WriteQueue() {
  while (m_queueLength > 0 && m_transport) {
    int32_t n = 0;
    const fwResult r = m_transport->Send(m_queue, m_queueLength, &n);
    if (fw_Failed(r)) {
      if (fw_IsWouldBlock(r) || IsPending(r)) {
        m_transport->Mark(kWantWrite);
        m_writeMarked = 1;
        return true;
      }
      return false;
    }
    // A send that succeeds but takes nothing is handled like a full socket; going round again at
    // once would spin.
    if (n <= 0) {
      m_transport->Mark(kWantWrite);
      m_writeMarked = 1;
      return true;
    }
    QueueDrop(n);
  }
  return false;
}

// ------------------------------------------------------ session operations

fwResult nwPipeline::Connect() {
  if (!m_transport) return FW_FAIL;
  ISocket* socket = nullptr;
  // Only the existence of a socket matters, so the reference that GetSocket hands out is given
  // back at once.
  if (fw_Succeeded(m_transport->GetSocket(&socket)) && socket) {
    socket->Release();
    return FW_OK;
  }
  if (!ConnectTransport()) {
    // The open answers "not yet" until the reopen.
    m_state = NW_PIPE_RETRY;
    // The wait ends in OnDataConnectionReady or OnServiceRequest, which call Reopen in the retry
    // state. The caller still gets FW_OK from here.
    if (m_transportConnection) m_transportConnection->SetWaitingForDataConnection(1);
  }
  return FW_OK;
}

fwResult nwPipeline::Open(nwPipelinedSession*, const fwSocketAddress& address, uint32_t flags) {
  // Stored before the state is looked at: an Open that arrives in the retry state is answered "not
  // yet", but Reopen then has the address to use.
  m_address = address;
  m_addressFlags = flags;
  switch (m_state) {
    case NW_PIPE_CLOSED: {
      if (!m_transport) return FW_FAIL;
      const fwResult r = m_transport->OpenAddress(address, flags);
      // A fresh connection carries no read request yet, so the next MarkEvents must pass one to
      // the transport again.
      m_readMarked = 0;
      if (fw_Succeeded(r)) {
        m_state = NW_PIPE_CONNECTED;
      } else if ((r & 0x60400u) != 0) {
        m_state = NW_PIPE_CONNECTING;
      }
      return r;
    }
    case NW_PIPE_CONNECTING:
    case 4:
    case NW_PIPE_RETRY: return NW_E_NOT_YET;
    case NW_PIPE_CONNECTED: return FW_OK;
    default: return FW_FAIL;
  }
}

fwResult nwPipeline::Send(nwPipelinedSession* session, const void* data, int32_t length, int32_t* sent) {
  // The queue takes the data whole or not at all, so the session is told the full length even if
  // the transport has sent only part of it.
  if (sent) *sent = length;
  Hold hold(this);
  if (!session || m_queueLength == 0) {
    m_readMarked = 0;
    m_writeMarked = 0;
  }
  // One record per session however many pieces its request is sent in; the place in the list comes
  // from the first piece.
  if (session && FindWaiting(session) < 0) {
    auto* w = static_cast<WaitingRecord*>(fw_Alloc(sizeof(WaitingRecord)));
    if (w) {
      w->session = session;
      if (!m_waiting.Add(reinterpret_cast<fwWord>(w))) fw_Free(w);
    }
  }
  // Read before the append. Bytes queued earlier must leave first, so the new ones only join them
  // and wait for the writable event instead of being written now.
  const bool alreadyQueued = m_queueLength > 0;
  if (!QueueAppend(data, length)) {
    if (sent) *sent = 0;
    return NW_FAIL;
  }
  if (alreadyQueued) {
    if (m_transport) m_transport->Mark(kWantWrite);
    m_writeMarked = 1;
    return FW_OK;
  }
  // With nothing left waiting to be written, reading is tried at once. That can already bring an
  // answer and even close the pipeline inside this call, which the hold at the top allows for.
  if (!WriteQueue()) ReadPump();
  return FW_OK;
}

void nwPipeline::MarkEvents(nwPipelinedSession* session, uint32_t flags) {
  const int32_t a = FindActive(session);
  // The session's interest is kept in its own record, while the transport's marks are shared by
  // all sessions and therefore set only once.
  if (a >= 0) ActiveAt(uint32_t(a))->mask |= flags;
  if (!m_transport) return;
  if (flags & kRawEvents) {
    m_rawEvents = 1;
    m_transport->Mark(kRawEvents);
  }
  if ((flags & kWriteBit) && !m_writeMarked) {
    m_transport->Mark(kWantWrite);
    // A write request that is already marked also lands here: with m_writeMarked 1 and
    // m_readMarked 0, asking for write marks read.
    m_writeMarked = 1;
  } else if (!m_readMarked) {
    m_transport->Mark(kWantRead);
    m_readMarked = 1;
  }
}

// Only raw events are taken off the transport. Read and write interest stays there, because other
// sessions on the connection may still need it.
void nwPipeline::UnmarkEvents(nwPipelinedSession* session, uint32_t flags) {
  if (flags & kRawEvents) {
    m_rawEvents = 0;
    if (m_transport) m_transport->Unmark(kRawEvents);
  }
  const int32_t a = FindActive(session);
  if (a >= 0) ActiveAt(uint32_t(a))->mask &= ~flags;
}

void nwPipeline::Leave(nwPipelinedSession* session) {
  Hold hold(this);
  if (FindActive(session) >= 0) {
    // Set before the upper object is called, so the session already counts as suppressed during
    // that call.
    session->suppressed = 1;
    if (nwLayerEvents* upper = session->GetUpper()) upper->OnAborted();
    RemoveSession(session);
    // A joined session moves to the end of the active list with an empty mask, and Sweep wakes it
    // later. Another one is parked in the detached list, once, because it may be deep in its own
    // call and must not be deleted here.
    if (session->joined) {
      AppendActive(session);
    } else {
      bool listed = false;
      for (uint32_t i = 0; i < m_detached.GetCount(); ++i)
        listed |= reinterpret_cast<nwPipelinedSession*>(m_detached.GetAt(i)) == session;
      if (!listed) m_detached.Add(reinterpret_cast<fwWord>(session));
    }
  }
  RequestKick();
  // A connection that does not persist is of no use once empty, so it closes with its last
  // session.
  if (m_keepAlive == -1 || m_keepAlive == 0) {
    if (m_active.GetCount() == 0) Close();
    return;
  }
  if (m_active.GetCount() == 0) {
    nwSocketList* sockets = SocketList();
    nwPipelineSettings* s = m_services.PeekPipelineSettings();
    // An empty persistent connection is closed when no more sockets may be opened. Otherwise, with
    // a pool limit of 4, a fifth pipeline makes CloseIdle run, while a fourth stays open for
    // reuse.
    if (sockets && !sockets->HasRoom()) {
      Close();
    } else if (s && s->sessionCount > s->PoolLimit()) {
      s->CloseIdle();
    } else {
      m_sweepWanted = 1;
    }
    return;
  }
  m_sweepWanted = 1;
}

// ------------------------------------------------------------------ events

void nwPipeline::RenewInterest() {
  if (!m_transport) return;
  // A socket handler is used up by the event it reports, so event handlers come here to ask again.
  // Pending output takes precedence over reading.
  if (m_writeMarked || m_queueLength > 0) {
    m_transport->Mark(kWantWrite);
  } else {
    m_transport->Mark(kWantRead);
  }
}

fwResult nwPipeline::OnConnected() {
  Hold hold(this);
  // In raw mode the event is only passed on; state, connect count and timer stay untouched.
  if (m_rawEvents) {
    TellActive(0, [](nwLayerEvents* u) { u->OnConnected(); });
    return FW_OK;
  }
  ++m_connects;
  m_state = NW_PIPE_CONNECTED;
  if (m_keepAlive != -1) {
    TellActive(0, [](nwLayerEvents* u) { u->OnConnected(); });
  } else {
    // Only the first request goes out until the first response shows that
    // the connection persists.
    fwTypedList<nwPipelinedSession> sessions;
    ActiveSessions(sessions);
    if (nwPipelinedSession* first = sessions.PeekFirst()) {
      if (nwLayerEvents* upper = first->GetUpper()) upper->OnConnected();
    }
  }
  RenewInterest();
  // A reconnect after a retry finds the timer already there and does not start it again.
  if (m_connects == 1 || !m_timer) StartTimer();
  return FW_OK;
}

fwResult nwPipeline::OnWritable() {
  Hold hold(this);
  // Cleared before WriteQueue, which sets it again when bytes remain; clearing it afterwards would
  // make RenewInterest forget a write request.
  m_writeMarked = 0;
  WriteQueue();
  RenewInterest();
  TellActive(kWriteBit, [](nwLayerEvents* u) { u->OnWritable(); });
  return FW_OK;
}

// Data is not accepted by push; the pipeline fetches it itself through ReadPump.
fwResult nwPipeline::OnData(const uint8_t*, int32_t) { return FW_FAIL; }

fwResult nwPipeline::OnReadable() {
  ReadPump();
  return FW_OK;
}

fwResult nwPipeline::OnError(uint32_t code) {
  Hold hold(this);
  fw_DebugPrintf("pipeline: server error(%d)\r\n", int(code));
  if (m_reader) m_reader->OnClose();
  // Sessions hear of the error first and may leave, so RetryRule then judges only those that
  // remain. When it takes over, it has already reset the transport and nothing more may be done
  // here.
  if (m_active.GetCount() || m_waiting.GetCount()) TellActive(0, [code](nwLayerEvents* u) { u->OnError(code); });
  if (RetryRule()) return FW_OK;
  TellActive(0, [code](nwLayerEvents* u) { u->OnError(code); });
  RenewInterest();
  if (m_active.GetCount() == 0) Close();
  return FW_OK;
}

fwResult nwPipeline::OnTimeout() {
  Hold hold(this);
  fw_DebugPrintf("pipeline: time out\r\n");
  if (m_reader) m_reader->OnClose();
  if (m_active.GetCount() || m_waiting.GetCount()) TellActive(0, [](nwLayerEvents* u) { u->OnTimeout(); });
  if (RetryRule()) return FW_OK;
  TellActive(0, [](nwLayerEvents* u) { u->OnTimeout(); });
  RenewInterest();
  if (m_active.GetCount() == 0) Close();
  return FW_OK;
}

bool nwPipeline::ConnectTransport() {
  if (fw_Succeeded(m_transport->Connect(0))) return true;
  // Every socket the limit allows is open. Idle connections kept by the
  // pool hold sockets too and nothing else closes them soon: the one kept
  // longest gives way to the pipeline, which has requests to carry (the
  // HTTP session does the same for a connection of its own).
  nwSocketList* sockets = SocketList();
  nwConnectionPool* pool = m_services.PeekConnectionPool();
  // Evicting helps only when the socket limit caused the failure; with room left the cause lies
  // elsewhere. One connection is evicted and one more attempt made.
  if (!sockets || sockets->HasRoom() || !pool || !pool->EvictOne()) return false;
  return fw_Succeeded(m_transport->Connect(0));
}

void nwPipeline::Reopen() {
  if (!m_transport || !m_transportConnection) return;
  if (ConnectTransport()) {
    m_transportConnection->SetWaitingForDataConnection(0);
    const fwResult r = m_transport->OpenAddress(m_address, m_addressFlags);
    if (fw_Succeeded(r)) {
      m_state = NW_PIPE_CONNECTED;
    } else if ((r & 0x60400u) != 0) {
      m_state = NW_PIPE_CONNECTING;
    } else {
      // Close also withdraws the service request, so a refused address is not tried over and over.
      Close();
      return;
    }
    m_transportConnection->SetServiceRequest(0);
  } else {
    m_transportConnection->SetWaitingForDataConnection(1);
  }
}

fwResult nwPipeline::OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) {
  Hold hold(this);
  // The pipeline was itself waiting for a socket; its sessions hear nothing until the new
  // connection reports in OnConnected.
  if (m_state == NW_PIPE_RETRY) {
    Reopen();
    return FW_OK;
  }
  TellActive(0, [argument, reconnectsLeft](nwLayerEvents* u) { u->OnDataConnectionReady(argument, reconnectsLeft); });
  return FW_OK;
}

fwResult nwPipeline::OnServiceRequest() {
  Hold hold(this);
  // RetryRule asked for this call: the reopen happens here, outside the event that broke the old
  // connection.
  if (m_state == NW_PIPE_RETRY) {
    Reopen();
    return FW_OK;
  }
  TellActive(0, [](nwLayerEvents* u) { u->OnServiceRequest(); });
  RenewInterest();
  return FW_OK;
}

fwResult nwPipeline::OnAborted() {
  Hold hold(this);
  fw_DebugPrintf("pipeline: client close\r\n");
  if (RetryRule()) return FW_OK;
  // The transport is already on its way out, and a second Close would tell the sessions again.
  if (m_transportConnection && m_transportConnection->IsClosing()) return FW_OK;
  m_keepAlive = -1;
  m_state = NW_PIPE_CLOSED;
  TellActive(kCloseBit, [](nwLayerEvents* u) { u->OnAborted(); });
  if (m_active.GetCount() == 0 && m_transport) m_transport->Mark(0x22);
  RenewInterest();
  Close();
  return FW_OK;
}

fwResult nwPipeline::OnClosed() {
  Hold hold(this);
  fw_DebugPrintf("pipeline: server close\r\n");
  // The reader is told before RetryRule can release it.
  if (m_reader) m_reader->OnClose();
  TellActive(kCloseBit, [](nwLayerEvents* u) { u->OnClosed(); });
  if (RetryRule()) return FW_OK;
  if (m_transportConnection && m_transportConnection->IsClosing()) return FW_OK;
  // The close tells the sessions once more and gives the transport up.
  Close();
  return FW_OK;
}

fwResult nwPipeline::OnCloseCompleted() {
  Hold hold(this);
  // The transport is going: the pipeline leaves it, and goes itself once
  // this call returns.
  m_transport = nullptr;
  m_transportConnection = nullptr;
  // Finishes the detached sessions while the lists still exist; the transport is already gone from
  // the fields, so nothing they do reaches it.
  Sweep();
  m_deletePending = 1;
  return FW_OK;
}

// ------------------------------------------------------------ retry, close

int32_t nwPipeline::RetryLimit() {
  // Looked up anew on each call. When a step fails the default applies. A stored 0 or negative
  // value turns retries off, since the counter starts no lower than the limit.
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return kDefaultRetries;
  auto* store = holder.As<ISettingsStore>();
  mwSettingsEntry* entry = nullptr;
  if (!store || !fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, "RETRY", &entry)) || !entry) return kDefaultRetries;
  int32_t value = 0;
  uint32_t size = sizeof value;
  if (!fw_Succeeded(store->Read(entry, CFG_TYPE_INT, &value, &size))) return kDefaultRetries;
  return value;
}

bool nwPipeline::RetryRule() {
  if (m_active.GetCount() == 0) return false;
  // A server that always resets would keep the connection reopening: after
  // "RETRY" retries without an answer completed in between, the waiting
  // sessions fail instead.
  if (m_retriesWithoutAnswer >= RetryLimit()) return false;
  ++m_retriesWithoutAnswer;
  fw_DebugPrintf("Retry %d(%d) pipeline(total:%d, connected:%d, send: %d(%d byte))\r\n", int(m_completed),
                 int(m_connects), int(m_active.GetCount()), int(m_state), int(m_keepAlive), int(m_queueLength));
  // Queue, partial answer and readers belong to the lost connection. The active sessions stay and
  // are told OnConnected again after the reopen, the first one alone because keep-alive returns to
  // -1.
  ClearWaiting();
  QueueFree();
  m_receiveLength = 0;
  if (m_receive) m_receive[0] = 0;
  ReleaseReaders();
  m_pumping = 0;
  m_keepAlive = -1;
  m_state = NW_PIPE_RETRY;
  if (m_transport) m_transport->Reset();
  if (m_transportConnection) m_transportConnection->SetServiceRequest(1);
  return true;
}

int nwPipeline::Close() {
  Hold hold(this);
  if (m_transport) m_transport->Unmark(kDropAll);
  // Set before the sessions are told, so that one reacting to the close finds a pipeline that
  // accepts no new session.
  m_keepAlive = -1;
  m_state = NW_PIPE_CLOSED;
  ClearWaiting();
  if (m_transportConnection) m_transportConnection->SetServiceRequest(0);
  // Every session still in the pipeline hears of the close, also one that
  // has not marked its events yet: an answer read while its request was
  // being written can close the pipeline before the session asks for
  // anything, and nothing else would ever reach it.
  TellActive(0, [](nwLayerEvents* u) { u->OnClosed(); });
  RenewInterest();
  // An accepted abort ends in OnCloseCompleted, where the pipeline gives the transport up. The
  // result is 0 without a transport or when the abort is refused.
  if (m_transport && fw_Succeeded(m_transport->Abort())) {
    fw_DebugPrintf("close %d(%d) pipeline\r\n", int(m_completed), int(m_connects));
    return 1;
  }
  return 0;
}

// ------------------------------------------------------------ timer, sweep

void nwPipeline::StartTimer() {
  if (!m_timer) {
    fwRef holder;
    if (!fw_CreateInstance(&holder, CLSID_TIMER) || !holder) return;
    m_timer = static_cast<ITimer*>(holder.Detach());
  }
  m_timer->Start(NW_PIPE_TIMER_MS, &nwPipeline::OnTimer, this, 1, 0);
}

fwResult nwPipeline::OnTimer(void* context) {
  auto* p = static_cast<nwPipeline*>(context);
  Hold hold(p);
  // A second chance for queued bytes whose writable event has not come; likewise the next line
  // polls for answers only while a session and a sent request are both waiting.
  if (p->m_writeMarked && p->m_queueLength > 0) p->OnWritable();
  if (p->InFlight() > 0 && p->m_waiting.GetCount() > 0) p->OnReadable();
  if (p->m_sweepWanted) p->Sweep();
  return FW_OK;
}

// Sweeps whether or not m_sweepWanted is set, unlike the timer.
void nwPipeline::Tick() {
  Hold hold(this);
  Sweep();
}

void nwPipeline::Sweep() {
  // The upper objects called below can lead back here; the running sweep already handles what they
  // add to the detached list.
  if (m_sweeping) return;
  m_sweeping = 1;
  m_sweepWanted = 0;
  fwTypedList<nwPipelinedSession> active;
  ActiveSessions(active);
  for (nwPipelinedSession* s : active) {
    // A session that is active again must not be treated as detached below, where it could be
    // deleted.
    for (uint32_t i = m_detached.GetCount(); i-- > 0;) {
      if (reinterpret_cast<nwPipelinedSession*>(m_detached.GetAt(i)) == s) m_detached.RemoveAt(i);
    }
    // Looked up again because an upper object called earlier in this walk may have removed it.
    if (s->joined && FindActive(s) >= 0) {
      s->joined = 0;
      s->suppressed = 0;
      if (nwLayerEvents* upper = s->GetUpper()) upper->OnServiceRequest();
    }
  }
  // Takes the front entry until none is left, so entries added by the callbacks are handled too.
  while (m_detached.GetCount()) {
    auto* s = reinterpret_cast<nwPipelinedSession*>(m_detached.RemoveAt(0));
    if (s->leaving) {
      s->leaving = 0;
      s->removed = 1;  // out of every list already
      // Every link between session and pipeline is cut before the last callback, so the upper
      // object cannot reach a half-removed session through the pipeline, and the delete leaves no
      // pointer in the lists.
      Forget(s);
      s->ForgetPipeline();
      if (nwLayerEvents* upper = s->GetUpper()) upper->OnCloseCompleted();
      delete s;
    } else {
      // Nobody has asked for this session's end yet, so it is only marked as out of the pipeline
      // and stays alive.
      s->removed = 1;
    }
  }
  m_sweeping = 0;
}

