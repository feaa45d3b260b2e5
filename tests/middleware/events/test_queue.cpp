// The engine event queue: the duplicate rule, nested posting, the timing
// probe switch, paints, owned copies, and the application's life from start
// to the exit message.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwMessages.h"
#include "middleware/mwComponent.h"
#include "middleware/windows/mwEventManager.h"
#include "tests/middleware/events/mw_fixture.h"

namespace {

class Queue : public StartedLibrary {
 protected:
  void Draining(bool on) {
    fwEvent e = {EV_TIMING_PROBE_OUT, 0, on ? 1u : 0u, 0};
    EXPECT_EQ(Manager()->HandleEvent(nullptr, &e), MW_OK);
  }
  // The events the application saw, paints included unless left out.
  std::vector<std::pair<uint32_t, uintptr_t>> Seen(bool paints = true) {
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    for (const auto& e : testapp::Get().events) {
      if (paints || e.id != EV_PAINT) out.push_back({e.id, e.param1});
    }
    return out;
  }
};

TEST_F(Queue, AnIdenticalQueuedEventIsQueuedOnce) {
  Draining(false);
  Send(WM_USER, 5, 6);
  Send(WM_USER, 5, 6);
  Send(WM_USER, 5, 7);
  Send(WM_USER, 6, 6);
  EXPECT_EQ(Manager()->QueuedCount(), 3u);
  EXPECT_TRUE(testapp::Get().events.empty());
  Draining(true);
  Send(WM_CHAR, 'z', 0);
  using P = std::pair<uint32_t, uintptr_t>;
  EXPECT_EQ(Seen(false), (std::vector<P>{{EV_USER, 5}, {EV_USER, 5}, {EV_USER, 6}, {EV_CHAR, 'z'}}));
  EXPECT_EQ(testapp::Get().events[1].param2, 7u);
  // Once delivered, the same event is queued again.
  Send(WM_USER, 5, 6);
  EXPECT_EQ(Seen(false).size(), 5u);
}

TEST_F(Queue, EventsPostedDuringADispatchFollowInTheSameDrain) {
  bool nestedReturnedFirst = false;
  testapp::Get().onEvent = [&](const testapp::Event& e) {
    if (e.id != EV_USER || e.param1 != 1) return;
    fwHostMessage again = {window(), WM_USER, 2, 0};
    EXPECT_EQ(System()->PostEvent(&again), FW_PORT_OK);
    // The nested post queued its event and returned without draining.
    nestedReturnedFirst = testapp::Of(EV_USER).size() == 1 && Manager()->QueuedCount() == 1;
  };
  Send(WM_USER, 1, 0);
  EXPECT_TRUE(nestedReturnedFirst);
  using P = std::pair<uint32_t, uintptr_t>;
  EXPECT_EQ(Seen(), (std::vector<P>{{EV_USER, 1}, {EV_USER, 2}}));
  EXPECT_EQ(Manager()->QueuedCount(), 0u);
  EXPECT_FALSE(Manager()->IsDraining());
  EXPECT_EQ(System()->GetStackBase(), 0u);
}

// More events than a block of queue nodes and than the spare nodes, queued
// while draining is off, twice over: the nodes that come back are used again
// and every event comes out once, in order.
TEST_F(Queue, LongQueuesDrainInOrderRoundAfterRound) {
  using P = std::pair<uint32_t, uintptr_t>;
  for (uintptr_t count : {3u, 20u, 9u, 20u}) {
    SCOPED_TRACE(count);
    testapp::Get().events.clear();
    Draining(false);
    std::vector<P> expected;
    for (uintptr_t i = 0; i < count; ++i) {
      Send(WM_USER, 100 + i, 0);
      expected.push_back({EV_USER, 100 + i});
    }
    EXPECT_EQ(Manager()->QueuedCount(), uint32_t(count));
    Draining(true);
    Send(WM_CHAR, 'q', 0);
    expected.push_back({EV_CHAR, 'q'});
    EXPECT_EQ(Seen(false), expected);
    EXPECT_EQ(Manager()->QueuedCount(), 0u);
  }
}

TEST_F(Queue, NothingDrainsWhileTheProbeSwitchIsOff) {
  Draining(false);
  Send(WM_USER, 1, 0);
  Send(WM_CHAR, 'a', 0);
  EXPECT_TRUE(testapp::Get().events.empty());
  // A paint is never queued: it goes to the shell at once.
  Send(WM_PAINT, 0, 0);
  EXPECT_EQ(Manager()->QueuedCount(), 2u);
  EXPECT_TRUE(testapp::Get().shell->PaintRequested());
  EXPECT_TRUE(testapp::Of(EV_PAINT).empty());
  // Switching on drains nothing by itself; the next event drains the queue
  // and the asked-for paint runs once at the end of that processing.
  Draining(true);
  EXPECT_EQ(Manager()->QueuedCount(), 2u);
  Send(WM_USER, 3, 0);
  using P = std::pair<uint32_t, uintptr_t>;
  EXPECT_EQ(Seen(), (std::vector<P>{{EV_USER, 1}, {EV_CHAR, 'a'}, {EV_USER, 3}, {EV_PAINT, 0}}));
  EXPECT_FALSE(testapp::Get().shell->PaintRequested());
}

TEST_F(Queue, ScreenChangeMovesTheRootToTheClientArea) {
  MoveWindow(window(), 0, 0, 400, 300, TRUE);
  host_->Pump();
  testapp::Get().events.clear();
  Send(WM_CB_SCREEN_CHANGED, 1, 2);
  ASSERT_EQ(testapp::Of(EV_SCREEN_CHANGED).size(), 1u);
  EXPECT_EQ(Manager()->ScreenWidth(), 400);
  EXPECT_EQ(Manager()->ScreenHeight(), 300);
  const fwRect& root = testapp::Get().shell->RootWindow()->Rect();
  EXPECT_EQ(root, fwRect(0, 0, 400, 300));
  uintptr_t value = 0;
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_CLIENT_WIDTH, &value), MW_OK);
  EXPECT_EQ(value, 400u);
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_CLIENT_HEIGHT, &value), MW_OK);
  EXPECT_EQ(value, 300u);
}

// The record behind event 0x300f belongs to its poster; the queue keeps a
// deep copy and frees it once the event has been dispatched.
TEST_F(Queue, TextRecordsAreCopiedAndFreed) {
  mwMemoryStatus before = {};
  System()->GetMemoryStatus(&before);
  Draining(false);
  char text[] = "owned by the poster";
  mwTextEventRecord record = {text, 42};
  fwEvent e = {EV_TEXT_RECORD, 0, 1, reinterpret_cast<uintptr_t>(&record)};
  EXPECT_EQ(Manager()->QueueTranslatedEvent(e, FW_PORT_OK), FW_PORT_OK);
  EXPECT_EQ(Manager()->QueuedCount(), 1u);
#ifdef CORVANE_HEAP_MALLOC
  // Only the heap that counts every block sees the copy; the page heap
  // counts whole pages, and the copy fits in one it has in use.
  mwMemoryStatus queued = {};
  System()->GetMemoryStatus(&queued);
  EXPECT_GT(queued.usedBytes, before.usedBytes);
#endif
  std::memset(text, 0, sizeof text);
  Draining(true);
  Send(WM_USER, 0, 0);
  EXPECT_EQ(Manager()->QueuedCount(), 0u);
  mwMemoryStatus after = {};
  System()->GetMemoryStatus(&after);
  EXPECT_EQ(after.usedBytes, before.usedBytes);
}

TEST_F(Queue, UpdateAndRedrawNeedAShell) {
  testapp::Get().events.clear();
  testapp::Get().shell->RootWindow()->InvalidateRect(nullptr, 0);
  EXPECT_EQ(System()->UpdateScreen(), MW_OK);
  EXPECT_TRUE(testapp::Of(EV_PAINT).empty()) << "an invalid window is painted once it asks (Update)";
  testapp::Get().shell->RootWindow()->Update();
  EXPECT_EQ(System()->UpdateScreen(), MW_OK);
  EXPECT_EQ(testapp::Of(EV_PAINT).size(), 1u);
  fwRect part(10, 10, 20, 30);
  EXPECT_EQ(System()->RedrawRect(&part), MW_OK);
  auto paints = testapp::Of(EV_PAINT);
  ASSERT_EQ(paints.size(), 2u);
  // Both paints leave nothing invalid (their rectangles reach only the
  // window's own handlers, not the filter).
  fwRect left(1, 1, 2, 2);
  testapp::Get().shell->RootWindow()->GetUpdateRect(&left);
  EXPECT_EQ(left, fwRect(0, 0, 0, 0));
  fwRect outside(1000, 1000, 1010, 1010);
  EXPECT_EQ(System()->RedrawRect(&outside), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(System()->RedrawRect(nullptr), MW_E_INVALID_PARAMETER);
  void* shell = nullptr;
  EXPECT_EQ(System()->GetShell(&shell), MW_OK);
  EXPECT_EQ(shell, testapp::Get().shell);
  int32_t refs = testapp::Get().shell->RefCount();
  testapp::Get().shell->Release();  // GetShell added one
  EXPECT_EQ(testapp::Get().shell->RefCount(), refs - 1);
}

// ------------------------------------------------------- the exit path

uintptr_t g_exitArgs[2];
int g_exitCalls = 0;
fwResult RecordExit(uintptr_t a, uintptr_t b) {
  ++g_exitCalls;
  g_exitArgs[0] = a;
  g_exitArgs[1] = b;
  return fw_OnApplicationExit(a, b);
}

TEST_F(Queue, FinalizeStopsTheApplicationAndClosesTheEngineOnce) {
  g_exitCalls = 0;
  System()->SetExitCallback(RecordExit);
  testapp::Get().exitArg1 = 0x51;
  testapp::Get().exitArg2 = 0x52;
  EXPECT_EQ(Browser_Finalize(), 1);
  ASSERT_EQ(testapp::Of(EV_EXIT_APP).size(), 1u);
  EXPECT_EQ(testapp::Get().stops, 1);
  EXPECT_EQ(testapp::Get().lastStopA, -1);
  EXPECT_EQ(testapp::Get().lastStopB, -1);
  // The application's exit arguments reach the exit callback.
  EXPECT_EQ(g_exitCalls, 1);
  EXPECT_EQ(g_exitArgs[0], 0x51u);
  EXPECT_EQ(g_exitArgs[1], 0x52u);
  EXPECT_FALSE(fw_LibraryState().started);
  EXPECT_FALSE(fw_LibraryState().active);
  EXPECT_EQ(fw_GetSystem(), nullptr);
  host_->Pump();
  EXPECT_EQ(host_->Count(WM_CB_ENGINE_CLOSED), 1);
  // Later messages find nothing to talk to.
  testapp::Get().events.clear();
  Send(WM_USER, 1, 1);
  Send(WM_PAINT, 0, 0);
  COPYDATASTRUCT cds = {1, 2, const_cast<char*>("x")};
  Send(WM_COPYDATA, 1, reinterpret_cast<LPARAM>(&cds));
  EXPECT_EQ(Browser_Finalize(), 1);
  host_->Pump();
  EXPECT_TRUE(testapp::Get().events.empty());
  EXPECT_EQ(host_->Count(WM_CB_ENGINE_CLOSED), 1);
}

TEST_F(Queue, ARestartStartsEverythingAgain) {
  ASSERT_EQ(Browser_Finalize(), 1);
  host_->Pump();
  ASSERT_EQ(host_->Count(WM_CB_ENGINE_CLOSED), 1);
  Browser_Initilize(window(), 3, &callbacks_);
  EXPECT_TRUE(fw_LibraryState().started);
  EXPECT_EQ(testapp::Get().starts, 2);
  EXPECT_EQ(testapp::Get().startParameter, 3u);
  EXPECT_EQ(testapp::Get().startCallbacks, &callbacks_);
  ASSERT_NE(fw_GetSystem(), nullptr);
  // A second start while started does nothing.
  Browser_Initilize(window(), 4, &callbacks_);
  EXPECT_EQ(testapp::Get().starts, 2);
  host_->Activate();
  Browser_Finalize();
  host_->Pump();
  EXPECT_FALSE(fw_LibraryState().started);
  EXPECT_EQ(host_->Count(WM_CB_ENGINE_CLOSED), 2);
}

TEST_F(Queue, FinalizeWhileInactiveHasNoEffect) {
  Send(WM_ACTIVATE, 0, 0);
  EXPECT_EQ(Browser_Finalize(), 1);
  host_->Pump();
  EXPECT_TRUE(testapp::Of(EV_EXIT_APP).empty());
  EXPECT_TRUE(fw_LibraryState().started);
  EXPECT_EQ(host_->Count(WM_CB_ENGINE_CLOSED), 0);
}

// The exit callback fires from the drain in which the last application
// stopped, with the exit arguments of the stop; stopping an application that
// is not running changes nothing but those arguments.
TEST_F(Queue, ExitCallbackAfterTheLastApplicationStops) {
  g_exitCalls = 0;
  System()->SetExitCallback(RecordExit);
  testapp::Get().stopOnExit = false;
  testapp::Get().onEvent = [&](const testapp::Event& e) {
    if (e.id == EV_USER && e.param1 == 1) {
      EXPECT_EQ(System()->StopApplication("notrunning", 0, 5, 6), MW_OK);
      EXPECT_EQ(Manager()->ApplicationCount(), 1u);
    }
    if (e.id == EV_USER && e.param1 == 2) {
      EXPECT_EQ(System()->StopApplication("browseruiapp", 0, 7, 8), MW_OK);
      EXPECT_EQ(Manager()->ApplicationCount(), 0u);
      EXPECT_EQ(g_exitCalls, 0);  // not before the drain ends
    }
  };
  Send(WM_USER, 1, 0);
  EXPECT_EQ(g_exitCalls, 0);
  EXPECT_TRUE(fw_LibraryState().started);
  Send(WM_USER, 2, 0);
  EXPECT_EQ(g_exitCalls, 1);
  EXPECT_EQ(g_exitArgs[0], 7u);
  EXPECT_EQ(g_exitArgs[1], 8u);
  EXPECT_FALSE(fw_LibraryState().started);
  host_->Pump();
  EXPECT_EQ(host_->Count(WM_CB_ENGINE_CLOSED), 1);
}

TEST_F(Queue, ApplicationNamesMustFitTheirKey) {
  std::string fits(37, 'n');  // "Ostrafe:App:" + 37 characters + zero = 50 bytes
  std::string tooLong(38, 'n');
  std::string huge(4000, 'n');
  EXPECT_EQ(System()->StartApplication(fits.c_str(), "0x0", 0, nullptr), FW_CM_E_NOT_REGISTERED);
  EXPECT_EQ(System()->StartApplication(tooLong.c_str(), "0x0", 0, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(System()->StartApplication(huge.c_str(), "0x0", 0, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(System()->StartApplication(nullptr, "0x0", 0, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(System()->StopApplication(huge.c_str(), 0, 1, 2), MW_OK);
  EXPECT_EQ(Manager()->ApplicationCount(), 1u);
  EXPECT_TRUE(fw_LibraryState().started);
}

}  // namespace
