#include "network/http/transport/nwDispatcher.h"

#include "network/http/transport/nwLayerRegistry.h"

#include <initializer_list>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"

namespace {

// Registered on the shell for the dispatcher's lifetime; it has nothing to do.
void IgnoreInputPeriods(int32_t, void*) {}

}  // namespace

// ------------------------------------------------------------------- life

nwDispatcher::nwDispatcher(nwDispatchTarget& target, nwDispatcher** home)
    : fwNamedObject("network"), m_target(target), m_home(home) {
  EnsureSink();
}

namespace {
// The active event manager with a reference for the caller, or null.
mwEventManager* TakeShell() {
  ISystem* system = fw_GetSystem();
  void* shell = nullptr;
  if (!system || fw_Failed(system->GetShell(&shell))) return nullptr;
  return static_cast<mwEventManager*>(shell);
}
}  // namespace

void nwDispatcher::EnsureSink() {
  if (!m_window) {
    IBase* object = nullptr;
    fwComponentManager* cm = fwComponentManager::GetInstance();
    if (cm && fw_Succeeded(cm->CreateInstance(CLSID_WINDOW, &object)) && object) {
      auto* window = static_cast<mwWindow*>(object);
      window->SetEventHandler(&nwDispatcher::OnEvent);
      // Posted events reach only a window that its event manager knows.
      if (fw_Succeeded(window->Create(0, nullptr, nullptr, reinterpret_cast<uintptr_t>(this)))) {
        m_window = window;
      } else {
        // No shell yet: records wait for ProcessNext, and the next use
        // tries again.
        window->SetEventHandler(nullptr);
        window->Release();
      }
    }
  }
  if (!m_hooked) {
    // The shell is not held: an event manager that the network kept alive
    // would outlive the application that made it, filter hook and all.
    if (mwEventManager* shell = TakeShell()) {
      m_hooked = fw_Succeeded(shell->AddHook(&IgnoreInputPeriods, this)) ? 1 : 0;
      shell->Release();
    }
  }
}

nwDispatcher::~nwDispatcher() {
  if (IsLive()) *m_home = nullptr;
  mwWindow* window = m_window;
  m_window = nullptr;
  if (window) {
    // Unhooked first: its destruction no longer reaches this object.
    window->SetEventHandler(nullptr);
    window->Destroy();
  }
  if (m_hooked) {
    // The pair went with its event manager if that one is gone.
    if (mwEventManager* shell = TakeShell()) {
      shell->RemoveHook(&IgnoreInputPeriods, this);
      shell->Release();
    }
  }
  while (nwEventRecord* record = TakeHead(m_mainQueue)) Discard(record, m_target);
  while (nwEventRecord* record = TakeHead(m_lowQueue)) Discard(record, m_target);
  if (window) window->Release();
}

// ----------------------------------------------------------------- queues

void nwDispatcher::Append(Queue& queue, nwEventRecord* record) {
  record->next = nullptr;
  if (queue.tail) queue.tail->next = record;
  else queue.head = record;
  queue.tail = record;
}

nwEventRecord* nwDispatcher::TakeHead(Queue& queue) {
  nwEventRecord* record = queue.head;
  if (!record) return nullptr;
  queue.head = record->next;
  if (!queue.head) queue.tail = nullptr;
  record->next = nullptr;
  return record;
}

uint32_t nwDispatcher::QueuedCount() const {
  uint32_t n = 0;
  for (const Queue* q : {&m_mainQueue, &m_lowQueue}) {
    for (const nwEventRecord* r = q->head; r; r = r->next) ++n;
  }
  return n;
}

void nwDispatcher::FreeDelivered(nwEventRecord* record) {
  if (record->kind == nwRequestEventKind::Notice) fw_Free(record->notice);
  fw_Free(record);
}

void nwDispatcher::Discard(nwEventRecord* record, nwDispatchTarget& target) {
  // The handle counts with the scheduler until it is freed.
  if (record->kind == nwRequestEventKind::End && record->handle) target.FreeHandle(record->handle);
  FreeDelivered(record);
}

void nwDispatcher::Enqueue(nwEventRecord* record, int32_t value) {
  if (!record) return;
  Append(value == NW_QUEUE_VALUE_LOW ? m_lowQueue : m_mainQueue, record);
  EnsureSink();
  if (m_window) {
    fwEvent deliver = {NW_EV_DELIVER_QUEUED, 0, 0, 0};
    m_window->PostEvent(&deliver);
  }
}

void nwDispatcher::EnqueueEvent(nwDispatcherSource& source, nwEventRecord* record, int32_t value) {
  if (!record) return;
  if (nwDispatcher* dispatcher = source.Dispatcher()) {
    dispatcher->Enqueue(record, value);
  } else {
    Discard(record, source.DispatchTarget());
  }
}

void nwDispatcher::DeliverNow(nwDispatcherSource& source, nwEventRecord* record) {
  nwDispatcher* dispatcher = record ? source.Dispatcher() : nullptr;
  if (!dispatcher) return;
  dispatcher->m_target.Deliver(record);
}

bool nwDispatcher::ProcessNext() {
  if (m_paused) return false;
  nwEventRecord* record = TakeHead(m_mainQueue);
  if (!record) record = TakeHead(m_lowQueue);
  if (!record) return false;
  // A handler may drain the queues itself (ICache::ProcessConnectionEvent):
  // the byte goes back to what it was.
  uint8_t was = m_dispatching;
  m_dispatching = 1;
  m_target.Deliver(record);
  m_dispatching = was;
  FreeDelivered(record);
  return true;
}

// ------------------------------------------------------------------ kicks

bool nwDispatcher::PostKick(nwDispatcherSource& source, uint32_t code, const void* object) {
  nwDispatcher* dispatcher = source.Dispatcher();
  if (!dispatcher) return false;
  dispatcher->EnsureSink();
  if (!dispatcher->m_window) return false;
  // The event's first word carries the object.
  fwEvent kick = {code, 0, reinterpret_cast<uintptr_t>(object), 0};
  return fw_Succeeded(dispatcher->m_window->PostEvent(&kick));
}

void nwDispatcher::PostSchedulerKick(nwDispatcherSource& source) { PostKick(source, NW_EV_SCHEDULER_KICK, nullptr); }
void nwDispatcher::PostLayerDispatchKick(nwDispatcherSource& source) {
  PostKick(source, NW_EV_LAYER_DISPATCH_KICK, nullptr);
}
bool nwDispatcher::PostRegistryKick(nwDispatcherSource& source, nwLayerRegistry* registry) {
  return registry && PostKick(source, NW_EV_LAYER_DISPATCH_KICK, registry);
}
void nwDispatcher::PostPipelineKick(nwDispatcherSource& source) { PostKick(source, NW_EV_PIPELINE_KICK, nullptr); }
void nwDispatcher::PostSessionRelease(nwDispatcherSource& source, nwSession* session) {
  PostKick(source, NW_EV_SESSION_RELEASE, session);
}

// ------------------------------------------------------------- the sink

void nwDispatcher::DeliverQueued() {
  while (ProcessNext()) {
  }
  // The window went while a record was being delivered: the dispatcher
  // stayed, and the scheduler gets its turn now.
  if (m_deferred) {
    m_deferred = 0;
    m_target.SchedulerKick();
  }
}

fwResult nwDispatcher::OnWindowDestroyed() {
  if (m_dispatching) {
    // Under a delivery: the refusal keeps the window and its handler.
    m_deferred = 1;
    return FW_E_EVT_PASS_DEF_HANDLER;
  }
  mwWindow* window = m_window;
  m_window = nullptr;
  if (window) {
    window->SetEventHandler(nullptr);
    window->Destroy();
    window->Release();
  }
  delete this;
  return FW_E_EVT_PASS_DEF_HANDLER;
}

fwResult nwDispatcher::OnEvent(fwEvent* event, uintptr_t context) {
  auto* self = reinterpret_cast<nwDispatcher*>(context);
  if (!event || !self || !self->IsLive()) return FW_E_EVT_PROCESS_DEF_HANDLER;
  switch (event->id) {
    case NW_EV_DELIVER_QUEUED:
      self->DeliverQueued();
      return NW_OK;
    case NW_EV_SCHEDULER_KICK:
      self->m_target.SchedulerKick();
      return NW_OK;
    case NW_EV_LAYER_DISPATCH_KICK:
      // A registry's own kick names the registry; the scheduler's names none.
      if (event->param1) {
        nwLayerRegistry::OnPostedKick(reinterpret_cast<const nwLayerRegistry*>(event->param1));
      } else {
        self->m_target.LayerDispatchKick();
      }
      return NW_OK;
    case NW_EV_PIPELINE_KICK:
      self->m_target.PipelineTick();
      return NW_OK;
    case NW_EV_SESSION_RELEASE:
      if (event->param1) self->m_target.SessionRelease(reinterpret_cast<nwSession*>(event->param1));
      return NW_OK;
    case EV_DESTROY:
      return self->OnWindowDestroyed();
    default:
      return FW_E_EVT_PROCESS_DEF_HANDLER;
  }
}

