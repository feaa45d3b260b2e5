// Engine timers over the one platform timer on a started library. Ticks come
// back as WM_TIMER through Browser_OnEvent, on a driven clock (or on the
// real one where that is said); the shared text store; the system
// interface's time slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/port/fwTime.h"
#include "framework/port/fwTimer.h"
#include "middleware/services/mwTextStore.h"
#include "middleware/services/mwTimer.h"
#include "middleware/services/mwTimerHandle.h"
#include "platform/win32/win32.h"
#include "tests/common/net/engine_fixture.h"

namespace {

// Drives engine timers tick by tick and checks which callbacks ran, in what order and when. Tick
// advances the driven clock and sends WM_TIMER with the platform timer's record; callbacks then
// append their context number to this list, which SetUp empties for each test. Most tests start
// timers, tick, and compare the list or the manager's counts. The last ones turn to the real
// clock, the platform timer's own calls, the text store and the system interface's time functions.
std::vector<uintptr_t> g_calls;

// The context is a small number dressed as a pointer by Ctx. It is turned back into a number and
// must not be dereferenced.
fwResult Record(void* context) {
  g_calls.push_back(reinterpret_cast<uintptr_t>(context));
  return MW_OK;
}
void* Ctx(uintptr_t n) { return reinterpret_cast<void*>(n); }

int Count(uintptr_t context) {
  int n = 0;
  for (uintptr_t c : g_calls) n += c == context;
  return n;
}

class Timers : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    g_calls.clear();
  }
  void TearDown() override {
    // Releasing a timer needs the engine, so this comes before the base class's TearDown.
    for (mwTimer* t : timers_) t->Release();
    timers_.clear();
    engine::EngineTest::TearDown();
  }
  // The list owns the reference that Create returned, and TearDown gives it back. A test that
  // releases a timer itself must take it out of timers_ first.
  mwTimer* New() {
    mwTimer* t = E().Create<mwTimer>(CLSID_TIMER);
    if (t) timers_.push_back(t);
    return t;
  }
  // A tick `ms` later on the driven clock, handed back by the host.
  void Tick(uint32_t ms = 100) {
    // The clock must move before the message is sent, because the handler measures the time passed
    // from it. If no platform timer exists, the record is null and the message does nothing.
    engine::ManualTicks::Advance(ms);
    E().Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
  }

  engine::ManualTicks ticks_;
  std::vector<mwTimer*> timers_;
};

TEST_F(Timers, A250MsTimerFiresOnEveryThirdTick) {
  mwTimer* t = New();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(fw_GetPlatformTimer(), nullptr);
  ASSERT_EQ(t->Start(250, Record, Ctx(1), 1, 0), MW_OK);
  ASSERT_NE(fw_GetPlatformTimer(), nullptr) << "the first timer starts the platform timer";
  EXPECT_EQ(fw_GetPlatformTimer()->period, 100u);
  EXPECT_EQ(fw_GetPlatformTimerId(), reinterpret_cast<uintptr_t>(fw_GetPlatformTimer()))
      << "the record's address is the timer's identifier";
  // At 200 ms the timer is not yet due; at 300 ms it is. The 50 ms overshoot is not carried over:
  // deadlines at 250, 500 and 750 ms would have fired on ticks 3, 5 and 8.
  std::vector<int> firedAt;
  for (int tick = 1; tick <= 9; ++tick) {
    size_t before = g_calls.size();
    Tick();
    if (g_calls.size() > before) firedAt.push_back(tick);
  }
  EXPECT_EQ(firedAt, (std::vector<int>{3, 6, 9}));
}

TEST_F(Timers, AnEarlyTickCountsAtTheNextOne) {
  mwTimer* t = New();
  ASSERT_EQ(t->Start(120, Record, Ctx(1), 1, 0), MW_OK);
  Tick(100);
  Tick(30);  // too early: ignored, although 130 ms have passed
  EXPECT_TRUE(g_calls.empty());
  Tick(70);  // the next tick adds both: 100 + 30 + 70
  EXPECT_EQ(Count(1), 1);
  // A tick from another record, or none, does nothing.
  engine::ManualTicks::Advance(500);
  E().Send(WM_TIMER, 12345, 0);
  E().Send(WM_TIMER, 0, 0);
  EXPECT_EQ(Count(1), 1);
}

// A timer started while the platform timer runs counts from its start, not
// from the last tick: when the next tick comes late (the host was busy), the
// time before the start is not the new timer's.
TEST_F(Timers, ATimerStartedBetweenTicksCountsFromItsStart) {
  mwTimer* running = New();
  // This long timer only keeps the platform timer ticking; it does not come due in this test.
  ASSERT_EQ(running->Start(10000, Record, Ctx(1), 1, 0), MW_OK);
  Tick(100);
  // The clock now stands at 280 ms with the last tick at 100. Counted from that tick, the 500 ms
  // timer would be due at 600 ms, inside the loop below.
  engine::ManualTicks::Advance(180);  // no tick for a while
  mwTimer* late = New();
  ASSERT_EQ(late->Start(500, Record, Ctx(2), 1, 0), MW_OK);
  Tick(20);  // 200 ms since the last tick, 20 of them since the start
  for (int i = 0; i < 4; ++i) Tick(100);
  EXPECT_EQ(Count(2), 0) << "420 ms since the start";
  Tick(100);
  EXPECT_EQ(Count(2), 1) << "520 ms since the start";
}

TEST_F(Timers, ClassesInOrderAndWithinAClassInStartingOrder) {
  mwTimer* a = New();
  mwTimer* b = New();
  mwTimer* c = New();
  mwTimer* d = New();
  ASSERT_EQ(a->Start(100, Record, Ctx(1), 2, 0), MW_OK);
  ASSERT_EQ(b->Start(100, Record, Ctx(2), 1, 0), MW_OK);
  ASSERT_EQ(c->Start(100, Record, Ctx(3), 0, 0), MW_OK);
  ASSERT_EQ(d->Start(100, Record, Ctx(4), 7, 0), MW_OK);
  EXPECT_EQ(d->TimerClass(), 2) << "a class above 2 is 2";
  mwTimerManager* m = mwTimerManager::PeekInstance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ClassCount(0), 1u);
  EXPECT_EQ(m->ClassCount(1), 1u);
  EXPECT_EQ(m->ClassCount(2), 2u);
  Tick();
  // Class 0 goes first, then 1, then 2. Timers 1 and 4 share class 2, the latter after its 7 was
  // lowered, and keep their starting order.
  EXPECT_EQ(g_calls, (std::vector<uintptr_t>{3, 2, 1, 4}));
}

// A callback that stops its own timer, or another one.
mwTimer* g_stopTarget = nullptr;
// The context carries only the number to record, so g_stopTarget must be set before the tick that
// calls this.
fwResult StopTarget(void* context) {
  g_calls.push_back(reinterpret_cast<uintptr_t>(context));
  g_stopTarget->Stop();
  return MW_OK;
}

TEST_F(Timers, CallbacksMayStopTimers) {
  mwTimer* self = New();
  g_stopTarget = self;
  ASSERT_EQ(self->Start(100, StopTarget, Ctx(1), 0, 0), MW_OK);
  mwTimer* other = New();
  ASSERT_EQ(other->Start(100, Record, Ctx(2), 1, 0), MW_OK);
  Tick();
  EXPECT_EQ(g_calls, (std::vector<uintptr_t>{1, 2}));
  EXPECT_FALSE(self->IsStarted());
  // Stopping puts the class back to 1, although this timer was started in class 0.
  EXPECT_EQ(self->TimerClass(), 1);
  EXPECT_EQ(self->Interval(), 0u);
  Tick();
  EXPECT_EQ(Count(1), 1) << "stopped in its own callback: not called again";
  EXPECT_EQ(Count(2), 2);

  // The first stops the second, which is already due in the same tick.
  g_calls.clear();
  mwTimer* first = New();
  mwTimer* second = New();
  g_stopTarget = second;
  ASSERT_EQ(first->Start(100, StopTarget, Ctx(3), 0, 0), MW_OK);
  ASSERT_EQ(second->Start(100, Record, Ctx(4), 0, 0), MW_OK);
  Tick();
  // Counts are checked here rather than the whole list, because other is still running and records
  // its own call in this tick.
  EXPECT_EQ(Count(3), 1);
  EXPECT_EQ(Count(4), 0) << "stopped while due: not called";
  EXPECT_EQ(second->Stop(), MW_OK) << "stopping a stopped timer is fine";
  EXPECT_EQ(mwTimerManager::PeekInstance()->DueCount(), 0u);
}

// A handle that destroys itself from inside its own callback.
fwResult DeleteHandle(void* context) {
  // The context is the handle itself, so a fixed 9 marks the call. Nothing may use the handle
  // after the delete.
  g_calls.push_back(9);
  delete static_cast<mwTimerHandle*>(context);
  return MW_OK;
}

TEST_F(Timers, HandleStartsStopsRestartsAndStopsWhenDestroyed) {
  mwTimerManager* manager = mwTimerManager::GetInstance();
  ASSERT_NE(manager, nullptr);
  {
    mwTimerHandle handle;
    EXPECT_FALSE(handle.IsRunning());
    handle.Stop();  // stopping an empty handle does nothing
    ASSERT_TRUE(handle.Start(100, Record, Ctx(1), 0));
    // The pointer is kept to show that a restart reuses this timer instead of creating another.
    ITimer* timer = handle.Get();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(manager->ClassCount(0), 1u);
    Tick();
    EXPECT_EQ(g_calls, (std::vector<uintptr_t>{1}));

    // A second start restarts the same timer with the new values.
    ASSERT_TRUE(handle.Start(200, Record, Ctx(2), 1));
    EXPECT_EQ(handle.Get(), timer);
    EXPECT_EQ(manager->ClassCount(0), 0u);
    EXPECT_EQ(manager->ClassCount(1), 1u);
    // The new interval is 200 ms, so the first of these two ticks calls nothing.
    Tick();
    Tick();
    EXPECT_EQ(g_calls, (std::vector<uintptr_t>{1, 2}));

    handle.Stop();
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(manager->StartedCount(), 0u);
    Tick();
    Tick();
    EXPECT_EQ(g_calls.size(), 2u) << "stopped: not called again";

    // Moving hands the running timer over; the source holds nothing.
    ASSERT_TRUE(handle.Start(100, Record, Ctx(3), 1));
    mwTimerHandle moved(std::move(handle));
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_TRUE(moved.IsRunning());
    mwTimerHandle target;
    ASSERT_TRUE(target.Start(100, Record, Ctx(4), 1));
    // Two timers run before this line. The assignment must stop the one target held, number 4,
    // before taking over number 3.
    target = std::move(moved);
    EXPECT_EQ(manager->StartedCount(), 1u) << "the timer moved over is stopped";
    Tick();
    EXPECT_EQ(Count(3), 1);
    EXPECT_EQ(Count(4), 0);
  }
  EXPECT_EQ(manager->StartedCount(), 0u) << "a destroyed handle stops its timer";
  g_calls.clear();
  Tick();
  EXPECT_TRUE(g_calls.empty());

  // Destroyed from inside its own callback, beside a timer due in the same tick.
  auto* self = new mwTimerHandle();
  ASSERT_TRUE(self->Start(100, DeleteHandle, self, 0));
  mwTimerHandle other;
  ASSERT_TRUE(other.Start(100, Record, Ctx(5), 1));
  Tick();
  // On the second tick the deleted handle's timer must stay silent while the other is called
  // again, which gives 9, 5, 5.
  Tick();
  EXPECT_EQ(g_calls, (std::vector<uintptr_t>{9, 5, 5}));
  EXPECT_EQ(manager->StartedCount(), 1u);
}

// A callback that takes 150 ms of the driven clock.
fwResult Slow(void* context) {
  g_calls.push_back(reinterpret_cast<uintptr_t>(context));
  // Moving the clock inside the callback makes the running tick see 150 ms pass without any real
  // waiting.
  engine::ManualTicks::Advance(150);
  return MW_OK;
}

TEST_F(Timers, OneTickCallsNoMoreThanTwoPeriodsWorth) {
  for (uintptr_t i = 1; i <= 4; ++i) ASSERT_EQ(New()->Start(100, Slow, Ctx(i), 1, 0), MW_OK);
  Tick();
  // 150 ms, then 300 ms (> 200): the other two wait for the next tick.
  EXPECT_EQ(g_calls, (std::vector<uintptr_t>{1, 2}));
  EXPECT_EQ(mwTimerManager::PeekInstance()->DueCount(), 2u);
  // The two left over go before any second call of 1 and 2, and their 300 ms again exceed the
  // limit of 200.
  Tick();
  EXPECT_EQ(g_calls, (std::vector<uintptr_t>{1, 2, 3, 4}));
}

TEST_F(Timers, PlatformTimerStopsWithTheLastEngineTimerAndStartsAgain) {
  mwTimer* t = New();
  ASSERT_EQ(t->Start(100, Record, Ctx(1), 1, 0), MW_OK);
  fwPlatformTimer* record = fw_GetPlatformTimer();
  ASSERT_NE(record, nullptr);
  Tick();
  ASSERT_EQ(Count(1), 1);
  ASSERT_EQ(t->Stop(), MW_OK);
  // Stopping the last timer leaves the record in place, so the next Tick still sends a valid one;
  // handling that message is what ends the platform timer.
  EXPECT_NE(fw_GetPlatformTimer(), nullptr) << "runs on until the queue has been drained";
  Tick();  // a drain
  EXPECT_EQ(fw_GetPlatformTimer(), nullptr);
  EXPECT_EQ(fw_GetPlatformTimerId(), 0u);
  mwTimerManager* m = mwTimerManager::PeekInstance();
  EXPECT_EQ(m->Period(), mwTimerManager::kNoPeriod);
  EXPECT_EQ(m->ActivePeriod(), mwTimerManager::kNoPeriod);

  // The stopped timer can be started again, and its count begins at zero: 300 ms takes three full
  // ticks.
  ASSERT_EQ(t->Start(300, Record, Ctx(2), 1, 0), MW_OK);
  ASSERT_NE(fw_GetPlatformTimer(), nullptr);
  Tick();
  Tick();
  EXPECT_EQ(Count(2), 0);
  Tick();
  EXPECT_EQ(Count(2), 1);
  // Releasing the last reference stops it as well.
  timers_.clear();
  t->Release();
  EXPECT_EQ(m->StartedCount(), 0u);
}

TEST_F(Timers, RealTicksReachTheTimersThroughTheHostWindow) {
  fw_SetTickSource(nullptr);  // the real clock
  mwTimer* t = New();
  ASSERT_EQ(t->Start(250, Record, Ctx(1), 1, 0), MW_OK);
  // The record is noted now because every WM_TIMER that arrives is compared with it below.
  fwPlatformTimer* record = fw_GetPlatformTimer();
  ASSERT_NE(record, nullptr);
  E().host().ClearMessages();
  // A 250 ms timer on 100 ms ticks needs about 600 ms for two calls, so 3000 leaves room for a
  // slow machine.
  ASSERT_TRUE(E().host().PumpUntil([] { return Count(1) >= 2; }, 3000));
  int ticks = 0;
  for (const auto& m : E().host().messages()) {
    if (m.msg == WM_TIMER) {
      EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(record));
      ++ticks;
    }
  }
  EXPECT_GE(ticks, 5) << "two calls of a 250 ms timer take at least five 100 ms ticks";
  t->Stop();
  // The platform timer needs one more tick to end, and 150 ms is long enough for a 100 ms period.
  E().host().PumpFor(150);
  EXPECT_EQ(fw_GetPlatformTimer(), nullptr);
  E().host().ClearMessages();
  E().host().PumpFor(350);
  EXPECT_EQ(E().host().Count(WM_TIMER), 0) << "a stopped timer sends nothing more";
}

TEST_F(Timers, PlatformTimerCalls) {
  fwPlatformTimer* record = nullptr;
  // No engine timer is involved here; the record is started, fired and stopped by direct calls.
  uintptr_t id = fw_StartPlatformTimer(&record, 100);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(id, reinterpret_cast<uintptr_t>(record));
  EXPECT_EQ(record->callback, 0u);
  EXPECT_EQ(record->argument, 0u);
  fwPlatformTimer* slot = record;
  fw_EnsurePlatformTimer(&slot, 500);
  EXPECT_EQ(record->period, 100u) << "a slot with a record: nothing happens";

  E().host().ClearMessages();
  EXPECT_EQ(fw_FirePlatformTimer(nullptr), FW_FAIL);
  EXPECT_EQ(E().host().Count(WM_TIMER), 0);
  EXPECT_EQ(fw_FirePlatformTimer(record), FW_OK);
  ASSERT_EQ(E().host().Count(WM_TIMER), 1) << "sent at once";
  EXPECT_EQ(E().host().Last(WM_TIMER)->wParam, reinterpret_cast<WPARAM>(record));

  EXPECT_EQ(fw_StopPlatformTimer(), FW_PORT_FAIL) << "answers failure; callers ignore it";
  EXPECT_EQ(fw_GetPlatformTimer(), nullptr);
  EXPECT_EQ(fw_GetPlatformTimerId(), 0u);
  E().host().ClearMessages();
  // Three periods of 100 ms fit in this wait, so a timer still running would show.
  E().host().PumpFor(300);
  EXPECT_EQ(E().host().Count(WM_TIMER), 0);
}

TEST_F(Timers, TextStore) {
  mwTextStore* store = nullptr;
  ASSERT_EQ(E().System()->GetTextStore(&store), MW_OK);
  ASSERT_NE(store, nullptr);
  // Starting from 7 shows that HasText really writes the 0.
  uint8_t flag = 7;
  EXPECT_EQ(store->HasText(1, &flag), MW_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(store->HasText(1, nullptr), MW_E_INVALID_PARAMETER);
  const char16_t text[] = u"caf\u00e9 \U0001F600";
  // Sizes are in bytes and leave out the closing zero. The last character is a surrogate pair, so
  // the text has 7 units, or 14 bytes.
  const uint32_t bytes = uint32_t(sizeof text - 2);
  ASSERT_EQ(store->SetText(2, text, bytes), MW_OK);
  EXPECT_EQ(store->SetText(2, nullptr, 4), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(store->SetText(3, text, bytes), MW_OK) << "other kinds change nothing";
  EXPECT_EQ(store->HasText(2, &flag), MW_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(store->HasText(3, &flag), MW_OK);
  EXPECT_EQ(flag, 0);

  uint32_t size = 0;
  // A null buffer asks only for the size.
  EXPECT_EQ(store->GetText(2, nullptr, &size), MW_OK);
  EXPECT_EQ(size, bytes);
  char16_t buffer[16];
  std::memset(buffer, 0xAB, sizeof buffer);
  size = bytes - 1;
  // One byte too few is an error, and the size comes back as 0, not as the size needed.
  EXPECT_EQ(store->GetText(2, buffer, &size), 0x80320102u);
  EXPECT_EQ(size, 0u);
  size = sizeof buffer;
  EXPECT_EQ(store->GetText(2, buffer, &size), MW_OK);
  EXPECT_EQ(size, bytes);
  EXPECT_EQ(std::memcmp(buffer, text, bytes), 0);
  EXPECT_EQ(buffer[bytes / 2], char16_t(0xABAB)) << "no closing zero";
  EXPECT_EQ(store->GetText(2, buffer, nullptr), MW_E_INVALID_PARAMETER);
  size = 8;
  // A kind without text is no error: the call succeeds with size 0.
  EXPECT_EQ(store->GetText(1, buffer, &size), MW_OK);
  EXPECT_EQ(size, 0u);

  EXPECT_EQ(store->Clear(), MW_OK);
  EXPECT_EQ(store->HasText(2, &flag), MW_OK);
  EXPECT_EQ(flag, 0);
  store->Release();  // the reference GetTextStore handed out
}

TEST_F(Timers, SystemInterfaceTimeSlots) {
  ISystem* sys = E().System();
  uint32_t now = 0;
  ASSERT_EQ(sys->GetTime(&now), FW_PORT_OK);
  int64_t diff = int64_t(now) - int64_t(uint32_t(time(nullptr)));
  EXPECT_LE(diff < 0 ? -diff : diff, 2);
  uint32_t ticks = 0;
  ASSERT_EQ(sys->GetTickCount(&ticks), FW_PORT_OK);
  EXPECT_EQ(ticks, engine::ManualTicks::Now());

  const char* old = getenv("TZ");
  // The value is copied because setenv may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  setenv("TZ", "KST-9", 1);
  tzset();
  fw_ResetTimeZone();
  fwDateTime d = {};
  d.year = 70;
  d.day = 1;
  uint32_t seconds = 77;
  EXPECT_EQ(sys->MakeTime(&d, &seconds), FW_PORT_OK);
  // Midnight on 1 January 1970 at UTC+9 is -32400 seconds, which this interface raises to 0 rather
  // than letting it wrap.
  EXPECT_EQ(seconds, 0u) << "the first hours of 1970 east of UTC count as 0";
  d.hour = 10;
  EXPECT_EQ(sys->MakeTime(&d, &seconds), FW_PORT_OK);
  // 10:00 at UTC+9 is 01:00 UTC, one hour after the epoch.
  EXPECT_EQ(seconds, 3600u);
  // GmTime answers in the device's zone, here 09:00, and LocalTime in UTC.
  ASSERT_EQ(sys->GmTime(0, &d), FW_PORT_OK);
  EXPECT_EQ(d.hour, 9);
  ASSERT_EQ(sys->LocalTime(0, &d), FW_PORT_OK);
  EXPECT_EQ(d.hour, 0);
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  // The zone is process-wide, so both the C library and the port must take up the restored value
  // before other tests run.
  tzset();
  fw_ResetTimeZone();
}

}  // namespace
