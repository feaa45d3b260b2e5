/*
 * Keeps two lists of sockets, open and closing, and runs a scheduler callback shortly after a
 * socket is forgotten. A call that takes a socket ends by releasing the reference handed in, so a
 * list takes a second one before it appends. The timer pointer doubles as the sign that a run is
 * pending: departures within one interval share a single run, and OnTimer clears the pointer
 * before it calls the scheduler.
 */
#include "network/http/transport/nwSocketList.h"

#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSocket.h"
#include "middleware/services/mwTimer.h"

nwSocketList::nwSocketList(nwSocketLimit& limit, ScheduleFn schedule, void* context)
    : m_limitSource(limit), m_limit(limit.MaxOpenSockets()), m_schedule(schedule), m_scheduleContext(context) {}

nwSocketList::~nwSocketList() {
  ReleaseAll(m_open);
  ReleaseAll(m_closing);
  if (ITimer* t = m_timer) {
    m_timer = nullptr;
    t->Stop();
    t->Release();
  }
}

void nwSocketList::ReleaseAll(fwTypedList<ISocket>& list) {
  while (ISocket* s = list.RemoveAt(0)) s->Release();
}

void nwSocketList::Open(ISocket* socket) {
  if (!socket) return;
  if (!m_open.Contains(socket)) {
    socket->AddRef();
    // When the append fails, the list's reference is given back here and the caller's one just
    // below.
    if (!m_open.AddTail(socket)) socket->Release();
  }
  socket->Release();
}

void nwSocketList::Forget(ISocket* socket) {
  if (socket) {
    if (m_open.Contains(socket)) {
      m_open.Remove(socket);
      socket->Release();
    }
    // Runs for a socket that was not listed too, so Forget leads to a scheduler run either way.
    StartTimer();
    socket->Release();
    return;
  }
  ReleaseAll(m_open);
  StartTimer();
}

int nwSocketList::AddClosing(ISocket* socket) {
  if (!socket) return 0;
  int added = 0;
  if (!m_closing.Contains(socket)) {
    socket->AddRef();
    if (m_closing.AddTail(socket)) {
      added = 1;
    } else {
      socket->Release();
    }
  }
  socket->Release();
  return added;
}

int nwSocketList::IsClosing(ISocket* socket) {
  if (!socket) return 0;
  int found = m_closing.Contains(socket) ? 1 : 0;
  socket->Release();
  return found;
}

int nwSocketList::RemoveClosing(ISocket* socket) {
  if (!socket) return 0;
  int removed = 0;
  if (m_closing.Contains(socket)) {
    m_closing.Remove(socket);
    socket->Release();  // the list's reference
    removed = 1;
  }
  socket->Release();
  return removed;
}

void nwSocketList::StartTimer() {
  if (m_timer) return;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_TIMER) || !holder) return;
  m_timer = static_cast<ITimer*>(holder.Detach());
  m_timer->Start(kRescheduleMs, OnTimer, this, 1, 0);
}

fwResult nwSocketList::OnTimer(void* context) {
  auto* list = static_cast<nwSocketList*>(context);
  if (!list) return FW_FAIL;
  if (ITimer* t = list->m_timer) {
    // Cleared before the scheduler runs, so a Forget made inside that run can start a new timer.
    list->m_timer = nullptr;
    t->Stop();
    t->Release();
  }
  if (list->m_schedule) list->m_schedule(list->m_scheduleContext);
  return FW_OK;
}

bool nwSocketList::HasRoom() {
  if (m_limit == 0) m_limit = m_limitSource.MaxOpenSockets();
  // Both sides are widened to 64 bits so that a negative limit stays negative and leaves no room.
  // With a limit of 6, 4 open and 2 closing sockets give 6 > 6, so no further one is opened.
  return int64_t(m_limit) > int64_t(m_open.GetCount()) + int64_t(m_closing.GetCount());
}
