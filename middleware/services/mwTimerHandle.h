// One engine timer owned by one member. The handle makes its ITimer through
// the class factory on the first start, restarts it on every later start and
// stops and releases it on Stop and when it is destroyed, so an owner never
// repeats the make/start/stop/release steps itself. After Stop the handle
// holds nothing: a handle is "running" exactly while it holds a timer.
//
// A handle may be stopped, restarted or destroyed from inside its own
// callback: it lets go of its pointer before it stops the timer. It can be
// moved, not copied. Everything runs on the host's UI thread, like the
// timers themselves.
#pragma once

#include <cstdint>

#include "middleware/services/mwTimer.h"

class mwTimerHandle {
 public:
  mwTimerHandle() = default;
  ~mwTimerHandle() { Stop(); }
  mwTimerHandle(mwTimerHandle&& other) noexcept : m_timer(other.m_timer) { other.m_timer = nullptr; }
  mwTimerHandle& operator=(mwTimerHandle&& other) noexcept;
  mwTimerHandle(const mwTimerHandle&) = delete;
  mwTimerHandle& operator=(const mwTimerHandle&) = delete;

  // Calls callback(context) every `interval` milliseconds in timer class
  // `timerClass`, from now on; a running handle restarts with the new
  // values. False, holding nothing, when no timer could be made or the timer
  // refused to start.
  bool Start(uint32_t interval, mwTimerCallback callback, void* context, uint8_t timerClass);
  // Takes a timer made elsewhere (one more reference), stopping and
  // releasing the one held before; null only stops.
  void Adopt(ITimer* timer);
  // Stops and releases the timer; nothing when none is held.
  void Stop();

  bool IsRunning() const { return m_timer != nullptr; }
  ITimer* Get() const { return m_timer; }

 private:
  ITimer* m_timer = nullptr;
};
