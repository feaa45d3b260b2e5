/*
 * Provides one-shot timers, using an engine timer when the component manager can make one and a
 * manual timer otherwise. A timer stores its callback and context, and when it falls due it is
 * marked as stopped before the callback runs, so the callback may start it again. Manual timers
 * link themselves into a global list on construction, and st_AdvanceManualTimers moves the clock
 * they share and fires them from that list.
 */
#include "storage/stTimer.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "middleware/services/mwTimer.h"

namespace {
stManualTimer* g_timers = nullptr;  // every live manual timer
uint64_t g_now = 0;
uint64_t g_started = 0;

stTimer* MakeManual() { return new (std::nothrow) stManualTimer(); }
}  // namespace

stTimer* st_CreateTimer() {
  if (stTimer* t = st_CreateEngineTimer()) return t;
  return MakeManual();
}

stTimer* st_CreateEngineTimer() {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm || !cm->Entry(1)) return nullptr;  // 1: the middleware; not started, no engine timers
  IBase* object = nullptr;
  if (!fw_Succeeded(cm->CreateInstance(CLSID_TIMER, &object)) || !object) return nullptr;
  auto* t = new (std::nothrow) stEngineTimer(static_cast<ITimer*>(object));
  // The reference passes to stEngineTimer only if that object was allocated; otherwise it is given
  // back here.
  if (!t) object->Release();
  return t;
}

stEngineTimer::~stEngineTimer() {
  if (m_timer) {
    m_timer->Stop();
    m_timer->Release();
  }
}

fwResult stEngineTimer::Fire(void* self) {
  auto* t = static_cast<stEngineTimer*>(self);
  // Once only: stop before the callback, which may destroy this timer.
  t->m_timer->Stop();
  t->m_running = false;
  if (t->m_callback) t->m_callback(t->m_context);
  return FW_OK;
}

bool stEngineTimer::Start(uint32_t ms, Callback callback, void* context) {
  if (!callback || !m_timer) return false;
  m_callback = callback;
  m_context = context;
  m_running = fw_Succeeded(m_timer->Start(ms, &stEngineTimer::Fire, this, 1, 0));
  return m_running;
}

void stEngineTimer::Stop() {
  if (m_timer) m_timer->Stop();
  m_running = false;
}

stManualTimer::stManualTimer() {
  m_next = g_timers;
  g_timers = this;
}

stManualTimer::~stManualTimer() {
  for (stManualTimer** p = &g_timers; *p; p = &(*p)->m_next) {
    if (*p == this) {
      *p = m_next;
      break;
    }
  }
}

bool stManualTimer::Start(uint32_t ms, Callback callback, void* context) {
  if (!callback) return false;
  m_due = g_now + ms;
  // Sequence numbers break ties: two timers both due at 200 fire in the order of their Start
  // calls.
  m_sequence = ++g_started;
  m_callback = callback;
  m_context = context;
  m_running = true;
  return true;
}

void stManualTimer::Stop() { m_running = false; }

void st_AdvanceManualTimers(uint32_t ms) {
  uint64_t target = g_now + ms;
  for (;;) {
    // The earliest running timer that is due by the target time. Timers may
    // be started, stopped or destroyed by the callbacks, so search afresh.
    stManualTimer* next = nullptr;
    for (stManualTimer* t = g_timers; t; t = t->m_next) {
      if (!t->m_running || t->m_due > target) continue;
      if (!next || t->m_due < next->m_due || (t->m_due == next->m_due && t->m_sequence < next->m_sequence)) next = t;
    }
    if (!next) break;
    // The clock stands at the due time during the callback. In a step of 500 from 0, a timer due
    // at 200 that starts another for 300 ms therefore gets that one run in the same step, at 500.
    if (next->m_due > g_now) g_now = next->m_due;
    next->m_running = false;
    next->m_callback(next->m_context);
  }
  g_now = target;
}

uint32_t st_RunningManualTimers() {
  uint32_t n = 0;
  for (stManualTimer* t = g_timers; t; t = t->m_next) n += t->m_running ? 1 : 0;
  return n;
}
