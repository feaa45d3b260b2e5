#include "middleware/services/mwTimer.h"

#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/port/fwTime.h"

namespace {
mwTimerManager* g_timerManager = nullptr;

fwResult RetryExpired(void*) { return MW_OK; }
}  // namespace

// ------------------------------------------------------------------ timer

mwTimer::~mwTimer() { Stop(); }

fwResult mwTimer::Start(uint32_t interval, mwTimerCallback callback, void* context, uint8_t timerClass, uintptr_t) {
  Stop();
  m_interval = interval;
  m_class = timerClass;
  m_callback = callback;
  m_context = context;
  // The middleware manager is made first: the timer manager plugs into it.
  mw_GetManager();
  if (mwTimerManager* manager = mwTimerManager::GetInstance()) manager->AddTimer(this);
  return MW_OK;
}

fwResult mwTimer::Stop() {
  if (!m_node) return MW_OK;
  if (mwTimerManager* manager = g_timerManager) manager->RemoveTimer(this);
  m_class = 1;
  m_callback = nullptr;
  m_context = nullptr;
  m_interval = 0;
  return MW_OK;
}

// ---------------------------------------------------------- timer manager

mwTimerManager* mwTimerManager::GetInstance() {
  if (!g_timerManager) {
    g_timerManager = new (std::nothrow) mwTimerManager();
    if (g_timerManager) {
      if (mwManager* manager = mw_GetManager()) manager->SetTimerService(g_timerManager);
    }
  }
  return g_timerManager;
}

mwTimerManager* mwTimerManager::PeekInstance() { return g_timerManager; }

mwTimerManager::mwTimerManager() : fwNamedObject("middleware") {}

mwTimerManager::~mwTimerManager() {
  if (g_timerManager == this) g_timerManager = nullptr;
  if (mwManager* manager = mw_PeekManager()) manager->SetTimerService(nullptr);
  if (m_retry) {
    m_retry->Release();
    m_retry = nullptr;
  }
  // Nodes that wait in the due queue after their timer stopped belong to
  // nobody else.
  while (m_due.GetCount()) {
    mwTimerNode* node = m_due.RemoveHead();
    if (!node->queueNode) fw_Free(node);
    else node->due = 0;
  }
  // Timers still started are stopped here, not destroyed: their owners hold
  // them and release them later (a timer without a node never reaches this
  // manager again).
  for (auto& list : m_lists) {
    while (list.GetCount()) {
      mwTimerNode* node = list.RemoveHead();
      if (mwTimer* timer = node->timer) {
        timer->m_node = nullptr;
        timer->m_callback = nullptr;
        timer->m_context = nullptr;
        timer->m_interval = 0;
        timer->m_class = 1;
      }
      fw_Free(node);
    }
  }
  if (m_platformTimer) {
    fw_StopPlatformTimer();
    m_platformTimer = nullptr;
  }
}

uint32_t mwTimerManager::Now() {
  uint32_t now = 0;
  fw_PortGetTickCount(&now);
  return now;
}

uint32_t mwTimerManager::StartedCount() const {
  return m_lists[0].GetCount() + m_lists[1].GetCount() + m_lists[2].GetCount();
}

void mwTimerManager::AddTimer(mwTimer* timer) {
  if (!timer) return;
  m_period = kPeriod;
  if (timer->m_class > 2) timer->m_class = 2;
  auto* node = static_cast<mwTimerNode*>(fw_Alloc(sizeof(mwTimerNode)));
  if (!node) return;
  *node = mwTimerNode{nullptr, 0, 0, timer, 0};
  node->queueNode = m_lists[timer->m_class].AddTail(node);
  if (!node->queueNode) {
    fw_Free(node);
    return;
  }
  timer->m_node = node;
  if (!m_platformTimer && StartedCount() == 1 && m_activePeriod != m_period) {
    fw_EnsurePlatformTimer(&m_platformTimer, m_period);
    m_lastTick = Now();
    m_activePeriod = m_period;
  }
  // The platform timer runs already: the time since its last tick is not
  // this timer's, even when the next tick comes late.
  node->before = Now() - m_lastTick;
}

void mwTimerManager::RemoveTimer(mwTimer* timer) {
  mwTimerNode* node = timer->m_node;
  if (!node) return;
  if (node->queueNode) m_lists[timer->m_class].RemoveNode(node->queueNode);
  timer->m_node = nullptr;
  node->timer = nullptr;
  node->queueNode = nullptr;
  // A due node stays in the due queue; whoever takes it from there frees it.
  if (!node->due) fw_Free(node);
}

uint32_t mwTimerManager::Collect() {
  const uint32_t started = StartedCount();
  if (started == 0) return 0;
  if (m_collected) return started;
  const uint32_t now = Now();
  const uint32_t elapsed = now - m_lastTick;
  // A tick that comes too early is ignored; its time counts at the next one.
  if (elapsed < m_period / 2) return 0;
  m_lastTick = now;
  for (auto& list : m_lists) {
    for (mwTimerNode* node : list) {
      if (node->due) continue;
      node->elapsed += elapsed > node->before ? elapsed - node->before : 0;
      node->before = 0;
      if (node->timer && node->elapsed >= node->timer->m_interval) {
        if (m_due.AddTail(node)) {
          node->due = 1;
          // Timers do not catch up: the remainder is dropped.
          node->elapsed = 0;
        }
      }
    }
  }
  m_collected = 1;
  return started;
}

fwResult mwTimerManager::OnTimerEvent(const fwPlatformTimer* timer) {
  if (!m_platformTimer || timer != m_platformTimer) return MW_OK;
  if (Collect() == 0) return MW_OK;
  const uint32_t start = Now();
  while (m_due.GetCount()) {
    mwTimerNode* node = m_due.RemoveHead();
    mwTimer* timer = node->timer;
    if (timer && timer->m_node == node && timer->m_callback) timer->m_callback(timer->m_context);
    node->due = 0;
    if (!node->queueNode) fw_Free(node);
    if (Now() - start > 2 * m_period) break;
  }
  m_collected = 0;
  return MW_OK;
}

void mwTimerManager::StopPlatformTimerWhenIdle() {
  if (StartedCount() != 0) return;
  if (m_platformTimer) fw_StopPlatformTimer();
  m_period = kNoPeriod;
  m_activePeriod = kNoPeriod;
  m_platformTimer = nullptr;
  m_lastTick = 0;
}

void mwTimerManager::StartRetryTimer(uint32_t milliseconds) {
  if (!m_retry) {
    m_retry = new (std::nothrow) mwTimer();
    if (!m_retry) return;
    m_retry->AddRef();
  }
  m_retry->Start(milliseconds, RetryExpired, nullptr, 1, 0);
}

void mwTimerManager::StopRetryTimer() {
  if (m_retry) m_retry->Stop();
}

void mwTimerManager::OnPlatformTimer(fwPlatformTimer* record, uint32_t, mwTimerManager* manager) {
  if (!record || !manager || record != manager->m_platformTimer) return;
  if (manager->StartedCount() == 0) {
    manager->m_lastTick = Now();
    return;
  }
  if (manager->Collect() == 0) return;
  if (fw_Succeeded(fw_FirePlatformTimer(record))) return;
  if (mwManager* owner = mw_GetManager()) {
    fwEvent event = {EV_TIMER, 0, reinterpret_cast<uintptr_t>(record), 0};
    owner->HandleEvent(nullptr, &event);
    owner->ProcessQueue();
  }
}
