// One-shot timers of the storage: the 200 ms purge after the last close of a
// volume's stream and the 1080 ms deferred close of a store file. The
// storage only needs "call me once after n ms" and
// "never mind", so it talks to this small interface.
//
// st_CreateTimer gives stEngineTimer, over an engine timer (CLSID_TIMER)
// made through the component manager; where no engine timer can be made
// (the storage used without a started engine, as in its unit tests) it
// gives stManualTimer: a timer on a clock of its own that moves only when
// st_AdvanceManualTimers is called.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class stTimer {
 public:
  typedef void (*Callback)(void* context);
  virtual ~stTimer() = default;
  // Starts (or restarts) the timer once: after `ms` milliseconds the callback
  // runs with the context. The callback may destroy the timer.
  virtual bool Start(uint32_t ms, Callback callback, void* context) = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
};

// A new, stopped timer (null when out of memory).
stTimer* st_CreateTimer();

class ITimer;

// One-shot use of an engine timer: it is stopped before the callback runs.
class stEngineTimer final : public stTimer {
 public:
  // Takes over the reference the caller holds on the engine timer.
  explicit stEngineTimer(ITimer* timer) : m_timer(timer) {}
  ~stEngineTimer() override;
  bool Start(uint32_t ms, Callback callback, void* context) override;
  void Stop() override;
  bool IsRunning() const override { return m_running; }

 private:
  static fwResult Fire(void* self);
  ITimer* m_timer;
  Callback m_callback = nullptr;
  void* m_context = nullptr;
  bool m_running = false;
};

// An engine timer made through the component manager, or null.
stTimer* st_CreateEngineTimer();

class stManualTimer final : public stTimer {
 public:
  stManualTimer();
  ~stManualTimer() override;
  bool Start(uint32_t ms, Callback callback, void* context) override;
  void Stop() override;
  bool IsRunning() const override { return m_running; }

 private:
  friend void st_AdvanceManualTimers(uint32_t ms);
  friend uint32_t st_RunningManualTimers();
  uint64_t m_due = 0;
  uint64_t m_sequence = 0;
  Callback m_callback = nullptr;
  void* m_context = nullptr;
  bool m_running = false;
  stManualTimer* m_next = nullptr;  // all manual timers, for the clock
};

// Moves the manual clock forward and runs every timer that falls due, in the
// order they fall due (equal times: in the order they were started).
void st_AdvanceManualTimers(uint32_t ms);
// Timers of the manual clock that are running now.
uint32_t st_RunningManualTimers();
