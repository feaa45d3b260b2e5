// Engine timers. Every timer is an mwTimer object kept by the timer manager,
// which runs them all over the port's one platform timer (100 ms ticks on the
// host window). Each tick comes back as EV_TIMER; the manager adds the time
// that really passed to every started timer and calls those that are due:
// class 0 timers before class 1 and class 2 ones, in the order they were
// started, and no more than two periods (200 ms) of callbacks per tick. The
// timer's table, ITimer, is declared where the core engine's library sees it
// too (framework/engine/mwTimerTables.h). Everything runs on the host's UI
// thread.
#pragma once

#include <cstdint>

#include "framework/engine/mwTimerTables.h"
#include "framework/ids/mwClassIds.h"
#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/port/fwTimer.h"
#include "middleware/mwManager.h"

struct mwTimerNode;
class mwTimerManager;

class mwTimer final : public ITimer {
 public:
  mwTimer() = default;
  // Stops the timer first.
  ~mwTimer() override;

  fwResult Start(uint32_t interval, mwTimerCallback callback, void* context, uint8_t timerClass,
                 uintptr_t unused) override;
  fwResult Stop() override;
  fwResult Reserved8() override { return 0; }
  fwResult Reserved9() override { return 0; }
  fwResult Reserved10() override { return 0; }

  bool IsStarted() const { return m_node != nullptr; }
  uint32_t Interval() const { return m_interval; }
  uint8_t TimerClass() const { return m_class; }

 private:
  friend class mwTimerManager;
  mwTimerCallback m_callback = nullptr;
  void* m_context = nullptr;
  uint32_t m_interval = 0;
  uint8_t m_class = 1;
  mwTimerNode* m_node = nullptr;
};

// A started timer's place in the manager (engine heap).
struct mwTimerNode {
  fwNodeQueue::Node* queueNode;  // null once the timer is stopped
  uint32_t elapsed;              // milliseconds gathered since the last call
  uint32_t before;               // of the next tick's time, what passed before the timer started
  mwTimer* timer;                // null once the timer is stopped
  uint8_t due;                   // 1 while the node waits in the due queue
};

class mwTimerManager final : public mwTimerService, public fwNamedObject {
 public:
  static constexpr uint32_t kPeriod = 100;
  static constexpr uint32_t kNoPeriod = 0xFFFFFFFFu;
  static constexpr int kClasses = 3;

  // The manager, created on first use and plugged into the middleware
  // manager (null without memory).
  static mwTimerManager* GetInstance();
  static mwTimerManager* PeekInstance();

  void Destroy() override { delete this; }

  void AddTimer(mwTimer* timer);
  // Gathers the time since the last tick into the started timers; the number
  // of started timers, or 0 when nothing is to be done for this tick.
  uint32_t Collect();

  // mwTimerService.
  fwResult OnTimerEvent(const fwPlatformTimer* timer) override;
  void StopPlatformTimerWhenIdle() override;
  void StartRetryTimer(uint32_t milliseconds) override;
  void StopRetryTimer() override;

  // The callback that would go to the port with the platform timer; this
  // port keeps none, so ticks arrive only as EV_TIMER.
  static void OnPlatformTimer(fwPlatformTimer* record, uint32_t period, mwTimerManager* manager);

  // For checks.
  uint32_t Period() const { return m_period; }
  uint32_t ActivePeriod() const { return m_activePeriod; }
  uint32_t StartedCount() const;
  uint32_t DueCount() const { return m_due.GetCount(); }
  uint32_t ClassCount(int timerClass) const { return m_lists[timerClass].GetCount(); }

 private:
  friend class mwTimer;
  mwTimerManager();
  ~mwTimerManager() override;
  void RemoveTimer(mwTimer* timer);
  static uint32_t Now();

  fwPlatformTimer* m_platformTimer = nullptr;
  uint32_t m_period = kNoPeriod;
  uint32_t m_activePeriod = kNoPeriod;
  uint32_t m_lastTick = 0;
  uint8_t m_collected = 0;
  fwTypedNodeQueue<mwTimerNode> m_lists[kClasses] = {{5, 1}, {10, 1}, {5, 1}};
  fwTypedNodeQueue<mwTimerNode> m_due{5, 1};
  // The middleware manager's retry timer.
  mwTimer* m_retry = nullptr;
};
