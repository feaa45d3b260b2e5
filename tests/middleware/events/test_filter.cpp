// The host message filter: the start and active gate, the key rules, the
// pointer rules, WM_COPYDATA, WM_PAINT and the drain of finished lookups.
#include <gtest/gtest.h>

#include <string>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwMessages.h"
#include "tests/middleware/events/mw_fixture.h"

namespace {

LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

class Filter : public StartedLibrary {
 protected:
  // Ids of the pointer events recorded so far.
  std::vector<uint32_t> PointerIds() {
    std::vector<uint32_t> ids;
    for (const auto& e : testapp::Get().events) {
      if (e.id >= EV_MOUSE_DOWN && e.id <= EV_MOUSE_MOVE) ids.push_back(e.id);
    }
    return ids;
  }
};

TEST_F(Filter, MovesNearTheDownPointAreDroppedAndDragsMarked) {
  Send(WM_LBUTTONDOWN, 1, Point(100, 100));
  Send(WM_MOUSEMOVE, 1, Point(109, 91));   // inside the dead zone on both axes
  Send(WM_MOUSEMOVE, 1, Point(100, 109));
  EXPECT_EQ(PointerIds(), (std::vector<uint32_t>{EV_MOUSE_DOWN}));
  Send(WM_MOUSEMOVE, 1, Point(110, 100));  // 10 px on one axis is enough
  EXPECT_EQ(PointerIds().size(), 2u);
  EXPECT_EQ(fw_GetGestureState().dragging, 0);
  Send(WM_MOUSEMOVE, 1, Point(130, 100));  // 30 px is not a drag yet
  EXPECT_EQ(fw_GetGestureState().dragging, 0);
  Send(WM_MOUSEMOVE, 1, Point(100, 131));  // 31 px is
  EXPECT_EQ(fw_GetGestureState().dragging, 1);
  EXPECT_EQ(PointerIds().size(), 4u);
  // Moves back near the down point are dropped even during a drag.
  Send(WM_MOUSEMOVE, 1, Point(95, 105));
  EXPECT_EQ(PointerIds().size(), 4u);
  // Negative coordinates are signed halves of lParam.
  Send(WM_LBUTTONDOWN, 1, Point(-5, -20));
  EXPECT_EQ(fw_GetGestureState().downX, -5);
  EXPECT_EQ(fw_GetGestureState().downY, -20);
  // (Points off the screen reach the engine but hit no window: the manager's
  // last input event shows what arrived.)
  EXPECT_EQ(Manager()->LastInputEvent().id, EV_MOUSE_DOWN);
  Send(WM_MOUSEMOVE, 1, Point(4, -11));  // 9 px on both axes
  EXPECT_EQ(Manager()->LastInputEvent().id, EV_MOUSE_DOWN);
  Send(WM_MOUSEMOVE, 1, Point(5, -11));
  EXPECT_EQ(Manager()->LastInputEvent().id, EV_MOUSE_MOVE);
  EXPECT_EQ(Manager()->LastInputEvent().param2, uintptr_t(Point(5, -11)));
}

TEST_F(Filter, DoubleClickDuringADragIsAPress) {
  Send(WM_LBUTTONDOWN, 1, Point(50, 50));
  Send(WM_MOUSEMOVE, 1, Point(50, 90));
  ASSERT_EQ(fw_GetGestureState().dragging, 1);
  testapp::Get().events.clear();
  Send(WM_LBUTTONDBLCLK, 1, Point(50, 90));
  EXPECT_EQ(PointerIds(), (std::vector<uint32_t>{EV_MOUSE_DOWN}));
  // The down point and the drag flag are left alone.
  EXPECT_EQ(fw_GetGestureState().downY, 50);
  EXPECT_EQ(fw_GetGestureState().dragging, 1);
  Send(WM_LBUTTONUP, 0, Point(50, 90));
  EXPECT_EQ(fw_GetGestureState().dragging, 0);
  Send(WM_LBUTTONDBLCLK, 1, Point(50, 90));
  EXPECT_EQ(PointerIds(), (std::vector<uint32_t>{EV_MOUSE_DOWN, EV_MOUSE_UP, EV_MOUSE_DBLCLK}));
}

TEST_F(Filter, DroppedKeys) {
  Send(WM_KEYUP, 229, LPARAM(0x80000000u));
  Send(WM_KEYUP, 229, LPARAM(int32_t(0x80000000u)));  // sign-extended by the host
  Send(WM_KEYDOWN, 35, 1);
  Send(WM_KEYUP, 35, 1);
  EXPECT_TRUE(testapp::Get().events.empty());
  Send(WM_KEYUP, 229, 0xC0000001);
  Send(WM_CHAR, 35, 1);
  ASSERT_EQ(testapp::Get().events.size(), 2u);
  EXPECT_EQ(testapp::Get().events[0].id, EV_KEY_UP);
  EXPECT_EQ(testapp::Get().events[1].id, EV_CHAR);
  EXPECT_EQ(testapp::Get().events[1].param1, 35u);
}

TEST_F(Filter, InactiveLibraryDropsGatedMessages) {
  Send(WM_ACTIVATE, 2, 0);  // neither 0 nor 1: no change
  EXPECT_TRUE(fw_LibraryState().active);
  Send(WM_ACTIVATE, 0, 0);
  EXPECT_FALSE(fw_LibraryState().active);
  Send(WM_KEYDOWN, 'A', 1);
  Send(WM_USER, 1, 2);
  Send(WM_LBUTTONDOWN, 1, Point(1, 1));
  Send(WM_CB_FINALIZE, 0, 0);
  Send(WM_TIMER, 1, 0);
  EXPECT_TRUE(testapp::Get().events.empty());
  EXPECT_TRUE(fw_LibraryState().started);
  // A paint while started makes the library active and reaches the engine.
  Send(WM_PAINT, 0, 0);
  EXPECT_TRUE(fw_LibraryState().active);
  EXPECT_EQ(testapp::Of(EV_PAINT).size(), 1u);
  Send(WM_KEYDOWN, 'A', 1);
  EXPECT_EQ(testapp::Of(EV_KEY_DOWN).size(), 1u);
}

TEST_F(Filter, UnlistedMessagesReachNothing) {
  for (UINT m : {2026u, 2028u, 3025u, 3026u, 3027u, 3028u, 3029u, unsigned(WM_CREATE), unsigned(WM_SIZE),
                 unsigned(WM_COMMAND)}) {
    Send(m, 1, 2);
  }
  EXPECT_TRUE(testapp::Get().events.empty());
}

TEST_F(Filter, PaintInvalidatesTheRootAndPaintsIt) {
  Send(WM_PAINT, 0, 0);
  auto paints = testapp::Of(EV_PAINT);
  ASSERT_EQ(paints.size(), 1u);
  // The filter sees the paint before the window's own handlers: the update
  // rectangle is handed only to those. Once painted, nothing is left invalid.
  EXPECT_EQ(paints[0].param2, 0u);
  fwRect left(1, 1, 2, 2);
  testapp::Get().shell->RootWindow()->GetUpdateRect(&left);
  EXPECT_EQ(left, fwRect(0, 0, 0, 0));
}

// The copy of a WM_COPYDATA text is bounded by the sender's byte count and by
// the buffer, and always terminated.
TEST_F(Filter, CopyDataTextIsBoundedAndTerminated) {
  struct Case {
    std::string data;
    DWORD count;
    std::string expected;
  };
  std::string longText(2000, 'q');
  const Case cases[] = {
      {std::string("hello\0junk", 10), 10, "hello"},
      {"abcdef", 3, "abc"},  // no terminator within the count
      {longText, DWORD(longText.size() + 1), std::string(1023, 'q')},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.size());
    testapp::Get().events.clear();
    COPYDATASTRUCT cds = {1, c.count, const_cast<char*>(c.data.data())};
    Send(WM_COPYDATA, 9, reinterpret_cast<LPARAM>(&cds));
    auto seen = testapp::Of(EV_COPYDATA);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].param1, 9u);
    ASSERT_NE(seen[0].param2, 0u);
    EXPECT_EQ(seen[0].text, c.expected);
  }
  // No data: the record carries 0.
  testapp::Get().events.clear();
  COPYDATASTRUCT none = {1, 5, nullptr};
  Send(WM_COPYDATA, 9, reinterpret_cast<LPARAM>(&none));
  ASSERT_EQ(testapp::Of(EV_COPYDATA).size(), 1u);
  EXPECT_EQ(testapp::Of(EV_COPYDATA)[0].param2, 0u);
}

// WM_COPYDATA has no gate: even an inactive library takes it.
TEST_F(Filter, CopyDataPassesWhileInactive) {
  Send(WM_ACTIVATE, 0, 0);
  COPYDATASTRUCT cds = {1, 4, const_cast<char*>("hey")};
  Send(WM_COPYDATA, 1, reinterpret_cast<LPARAM>(&cds));
  ASSERT_EQ(testapp::Of(EV_COPYDATA).size(), 1u);
  EXPECT_EQ(testapp::Of(EV_COPYDATA)[0].text, "hey");
}

// A queued copy outlives the host's call: with draining switched off the
// text is still right when it is delivered later, and its copy is freed.
TEST_F(Filter, QueuedCopyDataKeepsItsOwnText) {
  fwEvent off = {EV_TIMING_PROBE_OUT, 0, 0, 0};
  fwEvent on = {EV_TIMING_PROBE_OUT, 0, 1, 0};
  mwMemoryStatus before = {};
  System()->GetMemoryStatus(&before);
  Manager()->HandleEvent(nullptr, &off);
  {
    char text[16] = "queued text";
    COPYDATASTRUCT cds = {1, sizeof text, text};
    Send(WM_COPYDATA, 2, reinterpret_cast<LPARAM>(&cds));
    std::memset(text, 'X', sizeof text - 1);
  }
  EXPECT_TRUE(testapp::Of(EV_COPYDATA).empty());
  EXPECT_EQ(Manager()->QueuedCount(), 1u);
  Manager()->HandleEvent(nullptr, &on);
  Send(WM_USER, 0, 0);  // the next host message drains
  ASSERT_EQ(testapp::Of(EV_COPYDATA).size(), 1u);
  EXPECT_EQ(testapp::Of(EV_COPYDATA)[0].text, "queued text");
  mwMemoryStatus after = {};
  System()->GetMemoryStatus(&after);
  EXPECT_EQ(after.usedBytes, before.usedBytes);
}

int g_drains = 0;
void CountDrain() { ++g_drains; }

// Finished host-name lookups are handed on after every message that was not
// dropped early, and only while the library is started and active.
TEST_F(Filter, LookupDrainRunsAfterMessagesThatPass) {
  g_drains = 0;
  fw_SetFinishedLookupDrain(CountDrain);
  Send(WM_USER, 0, 0);
  EXPECT_EQ(g_drains, 1);
  Send(2026, 0, 0);  // unlisted: not posted, still drained
  EXPECT_EQ(g_drains, 2);
  Send(WM_LBUTTONDOWN, 1, Point(10, 10));
  Send(WM_MOUSEMOVE, 1, Point(12, 12));  // dropped by the dead zone: drained
  EXPECT_EQ(g_drains, 4);
  Send(WM_KEYDOWN, 35, 0);  // a dropped key returns at once
  EXPECT_EQ(g_drains, 4);
  Send(WM_ACTIVATE, 0, 0);  // handled, but the library is now inactive
  Send(WM_USER, 0, 0);
  EXPECT_EQ(g_drains, 4);
  fw_SetFinishedLookupDrain(nullptr);
}

TEST_F(Filter, SocketReadyRunsTheDispatchWithoutAGate) {
  Send(WM_ACTIVATE, 0, 0);
  Send(WM_CB_SOCKET_READY, 0, 0);  // no socket is watched: nothing to call
  EXPECT_TRUE(testapp::Get().events.empty());
  EXPECT_EQ(Browser_SelectEvent(0), -1);
  EXPECT_EQ(Browser_DispatchSocketEvent(), 1);
}

TEST_F(Filter, PointerMessagePendingLooksIntoTheQueue) {
  host_->SetHandler(nullptr);
  fwEvent down = {EV_MOUSE_DOWN, 0, 0, 0};
  fwEvent up = {EV_MOUSE_UP, 0, 0, 0};
  fwEvent move = {EV_MOUSE_MOVE, 0, 0, 0};
  fwEvent key = {EV_KEY_DOWN, 0, 0, 0};
  host_->Pump();
  EXPECT_EQ(System()->IsPointerEventPending(&down), FW_FAIL);
  PostMessageW(window(), WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(System()->IsPointerEventPending(&down), FW_OK);
  EXPECT_EQ(System()->IsPointerEventPending(&down), FW_OK);  // nothing was removed
  EXPECT_EQ(System()->IsPointerEventPending(&up), FW_FAIL);
  EXPECT_EQ(System()->IsPointerEventPending(&key), FW_FAIL);
  PostMessageW(window(), WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(System()->IsPointerEventPending(&move), FW_OK);
  host_->Pump();
  EXPECT_EQ(System()->IsPointerEventPending(&down), FW_FAIL);
}

}  // namespace
