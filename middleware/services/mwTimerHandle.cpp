/*
 * Keeps the held pointer in step with the timer's life: a timer is given up through Stop, which
 * clears the pointer before it calls the timer.
 */
#include "middleware/services/mwTimerHandle.h"

#include "framework/fwObject.h"

mwTimerHandle& mwTimerHandle::operator=(mwTimerHandle&& other) noexcept {
  if (this != &other) {
    ITimer* taken = other.m_timer;
    other.m_timer = nullptr;
    Stop();
    m_timer = taken;
  }
  return *this;
}

bool mwTimerHandle::Start(uint32_t interval, mwTimerCallback callback, void* context, uint8_t timerClass) {
  if (!m_timer) {
    fwRef holder;
    if (!fw_CreateInstance(&holder, CLSID_TIMER) || !holder) return false;
    // Detach passes the holder's reference on to the handle, and Stop releases it.
    m_timer = static_cast<ITimer*>(holder.Detach());
  }
  if (fw_Failed(m_timer->Start(interval, callback, context, timerClass, 0))) {
    Stop();
    return false;
  }
  return true;
}

void mwTimerHandle::Adopt(ITimer* timer) {
  if (timer == m_timer) return;
  // Taken before Stop, so that releasing the old timer cannot end the new one.
  if (timer) timer->AddRef();
  Stop();
  m_timer = timer;
}

void mwTimerHandle::Stop() {
  ITimer* timer = m_timer;
  if (!timer) return;
  m_timer = nullptr;
  timer->Stop();
  timer->Release();
}
