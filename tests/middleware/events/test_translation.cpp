// Host messages into engine events, through the real exports and the
// middleware's event queue, and the key tables in both directions.
#include <gtest/gtest.h>

#include <map>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwMessages.h"
#include "tests/middleware/events/mw_fixture.h"

namespace {

// One host message and the event it must become. param1 and param2 are listed apart from wParam
// and lParam because translation may change them: key-up 38 must arrive as KC_UP, and the
// screen-change row sends 9, 9 but expects 0, 0.
struct Row {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t id;
  uintptr_t param1;
  uintptr_t param2;
};

// Packs x into the low 16 bits and y into the high 16, as mouse and size messages carry them:
// Point(10, 20) is 0x0014000A.
LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

class Translation : public StartedLibrary {};

// Every message the filter lets through arrives as the table's event.
TEST_F(Translation, FilteredMessagesArriveAsTheirEvents) {
  const Row rows[] = {
      {WM_CHAR, 'x', 5, EV_CHAR, 'x', 5},
      {WM_USER, 3, 4, EV_USER, 3, 4},
      {WM_CB_TIMING_PROBE, 5, 6, EV_TIMING_PROBE_IN, 5, 6},
      {WM_CB_SCREEN_CHANGED, 9, 9, EV_SCREEN_CHANGED, 0, 0},
      {WM_CB_BEFORE_NAVIGATION, 1, 2, EV_HOST_MESSAGE_2025, 1, 2},
      {WM_CB_NAVIGATION_COMPLETE, 3, 4, EV_HOST_MESSAGE_2027, 3, 4},
      {WM_KEYDOWN, 'A', 1, EV_KEY_DOWN, 'A', 1},
      {WM_KEYUP, 38, 0x40000001, EV_KEY_UP, KC_UP, 0x40000001},
      {WM_LBUTTONDOWN, 1, Point(10, 20), EV_MOUSE_DOWN, 1, uintptr_t(Point(10, 20))},
      {WM_MOUSEMOVE, 1, Point(60, 20), EV_MOUSE_MOVE, 1, uintptr_t(Point(60, 20))},
      {WM_LBUTTONUP, 0, Point(60, 20), EV_MOUSE_UP, 0, uintptr_t(Point(60, 20))},
      {WM_LBUTTONDBLCLK, 1, Point(60, 20), EV_MOUSE_DBLCLK, 1, uintptr_t(Point(60, 20))},
      {WM_RBUTTONDOWN, 2, Point(7, 8), EV_RBUTTON_DOWN, 2, uintptr_t(Point(7, 8))},
      {WM_RBUTTONUP, 0, Point(7, 8), EV_RBUTTON_UP, 0, uintptr_t(Point(7, 8))},
      {WM_RBUTTONDBLCLK, 2, Point(7, 8), EV_RBUTTON_DBLCLK, 2, uintptr_t(Point(7, 8))},
      {WM_MOUSEWHEEL, 120, Point(30, 40), EV_MOUSE_WHEEL, 120, uintptr_t(Point(30, 40))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // Events pile up across rows, so the count below holds only if each row starts from an empty
    // list.
    testapp::Get().events.clear();
    Send(row.message, row.wParam, row.lParam);
    // (A first press also moves the focus to the pressed window.)
    auto seen = testapp::Of(row.id);
    // Fatal on purpose: seen[0] is read next, which an empty result would not allow. A failure
    // here also ends the test, so later rows do not run.
    ASSERT_EQ(seen.size(), 1u);
    const testapp::Event& e = seen[0];
    EXPECT_EQ(e.param1, row.param1);
    EXPECT_EQ(e.param2, row.param2);
  }
}

// Messages the filter never posts are translated when another component
// posts them through the system interface.
TEST_F(Translation, PostedRecordsOfTheOtherRows) {
  const Row rows[] = {
      {WM_CREATE, 1, 2, EV_CREATE, 1, 2},
      {WM_DESTROY, 3, 4, EV_DESTROY, 3, 4},
      {WM_SIZE, 0, Point(480, 800), EV_SIZE, 0, uintptr_t(Point(480, 800))},
      {WM_SETFOCUS, 5, 6, EV_GOT_FOCUS, 5, 6},
      {WM_KILLFOCUS, 7, 8, EV_LOST_FOCUS, 7, 8},
      {WM_HSCROLL, 1, 9, EV_SCROLL, 1, 9},
      {WM_VSCROLL, 2, 9, EV_SCROLL, 2, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    testapp::Get().events.clear();
    // The record goes straight to PostEvent instead of through Send, so the host filter has no say
    // in whether these messages are translated.
    fwHostMessage m = {window(), row.message, row.wParam, row.lParam};
    EXPECT_EQ(System()->PostEvent(&m), FW_PORT_OK);
    // The whole list is counted here, not just events with the row's id, so any additional event
    // fails the row. Nothing is pumped first: the event must have been delivered by the time
    // PostEvent returns.
    ASSERT_EQ(testapp::Get().events.size(), 1u);
    EXPECT_EQ(testapp::Get().events[0].id, row.id);
    EXPECT_EQ(testapp::Get().events[0].param1, row.param1);
    EXPECT_EQ(testapp::Get().events[0].param2, row.param2);
  }
  // A message without an event: the unknown-event result and nothing queued.
  testapp::Get().events.clear();
  fwHostMessage unknown = {window(), 0x7777, 1, 2};
  EXPECT_EQ(System()->PostEvent(&unknown), FW_E_EVT_UNKNOWN_EVENT);
  EXPECT_TRUE(testapp::Get().events.empty());
}

// Edit notifications go to the text input that registered the native
// control, never to the shell.
TEST_F(Translation, EditNotificationsReachTheRegisteredTextInput) {
  struct Seen {
    std::vector<fwEvent> events;
  } seen;
  // The lambda captures nothing. It finds its collector through the first argument, which is the
  // input pointer given at registration, and stores a copy of the event so the checks can read it
  // after the call.
  auto handler = [](void* input, fwEvent* e) -> fwResult {
    static_cast<Seen*>(input)->events.push_back(*e);
    return MW_OK;
  };
  // No native control is named in this registration, and the WM_NOTIFY route below must reach the
  // input all the same.
  ASSERT_TRUE(Manager()->RegisterTextInput(&seen, nullptr, handler));
  // The NMHDR fields are the source window, the control id and the notification code. The two
  // headers differ only in the code, so the code alone decides whether an event results.
  NMHDR killFocus = {window(), 1, 512};
  NMHDR other = {window(), 1, 0x300};
  Send(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other));
  EXPECT_TRUE(seen.events.empty());
  // wParam is 44 here, yet both event parameters must be 0: neither it nor the header's address
  // may be passed on.
  Send(WM_NOTIFY, 44, reinterpret_cast<LPARAM>(&killFocus));
  ASSERT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.events[0].id, EV_EDIT_KILLFOCUS);
  EXPECT_EQ(seen.events[0].param1, 0u);
  EXPECT_EQ(seen.events[0].param2, 0u);
  // The same input is registered again below, this time with a control. Its event list is not
  // cleared, so the later counts continue from 1.
  Manager()->UnregisterTextInput(&seen);

  // WM_COMMAND with the edit control's kill-focus code names the control.
  ASSERT_TRUE(Manager()->RegisterTextInput(&seen, reinterpret_cast<const fwNativeEdit*>(uintptr_t{0x5150}), handler));
  // MAKEWPARAM puts the control id 3 in the low word and the code 512 in the high word, giving
  // 0x02000003. lParam is the control's handle, which must come back as param1.
  fwHostMessage command = {window(), WM_COMMAND, MAKEWPARAM(3, 512), 0x5150};
  System()->PostEvent(&command);
  ASSERT_EQ(seen.events.size(), 2u);
  EXPECT_EQ(seen.events[1].id, EV_EDIT_KILLFOCUS);
  EXPECT_EQ(seen.events[1].param1, 0x5150u);
  EXPECT_EQ(seen.events[1].param2, 0u);
  // An edit notification with another code is accepted without producing an event, so the result
  // is FW_PORT_OK, unlike the unknown message 0x7777 above.
  fwHostMessage otherCommand = {window(), WM_COMMAND, MAKEWPARAM(3, 0x100), 0x5150};
  EXPECT_EQ(System()->PostEvent(&otherCommand), FW_PORT_OK);
  EXPECT_EQ(seen.events.size(), 2u);
  Manager()->UnregisterTextInput(&seen);
  EXPECT_TRUE(testapp::Get().events.empty());
}

// Timer service that records the ticks it is handed and counts the idle checks. With nested set,
// it also raises a second timer event from inside the dispatch.
class FakeTimers : public mwTimerService {
 public:
  fwResult OnTimerEvent(const fwPlatformTimer* timer) override {
    // The pointer is used only as a number and never dereferenced, which lets the test send
    // made-up values such as 0x1000 as WM_TIMER's wParam.
    const uintptr_t record = reinterpret_cast<uintptr_t>(timer);
    records.push_back(record);
    if (nested) {
      // A timer event raised while a timer event is dispatched is dropped.
      fwEvent again = {EV_TIMER, 0, record, 0};
      mw_PeekManager()->HandleEvent(nullptr, &again);
      queuedDuringDispatch = mw_PeekManager()->QueuedCount();
    }
    return MW_OK;
  }
  void StopPlatformTimerWhenIdle() override { ++idleChecks; }
  void StartRetryTimer(uint32_t) override {}
  void StopRetryTimer() override {}
  std::vector<uintptr_t> records;
  int idleChecks = 0;
  bool nested = false;
  // Starts at a value the test does not expect, so reading 0 afterwards proves that the nested
  // branch ran and measured the queue.
  uint32_t queuedDuringDispatch = 99;
};

TEST_F(Translation, TimerTicksReachTheTimersOnceAndNotDuringEditing) {
  FakeTimers timers;
  Manager()->SetTimerService(&timers);
  Send(WM_TIMER, 0x1000, 0);
  ASSERT_EQ(timers.records.size(), 1u);
  EXPECT_EQ(timers.records[0], 0x1000u);
  // Only a lower bound: the test requires an idle check after a tick but does not fix how many
  // there are.
  EXPECT_GE(timers.idleChecks, 1);

  timers.nested = true;
  Send(WM_TIMER, 0x2000, 0);
  // One more record for the outer tick and none for the nested one. A nested event that was
  // delivered late would push the count past two.
  ASSERT_EQ(timers.records.size(), 2u);
  EXPECT_EQ(timers.queuedDuringDispatch, 0u);

  // While the native edit window exists, ticks give no event.
  fw_SetEditActive(1);
  Send(WM_TIMER, 0x3000, 0);
  fw_SetEditActive(0);
  EXPECT_EQ(timers.records.size(), 2u);
  // The fake is a local of this test, so the manager must let go of it before it is destroyed.
  Manager()->SetTimerService(nullptr);
}

TEST_F(Translation, FocusMovingToTheNativeEditIsSwallowed) {
  auto post = [&](UINT m) {
    fwHostMessage r = {window(), m, 0, 0};
    return System()->PostEvent(&r);
  };
  fw_SetEditActive(1);
  // The loss of focus is accepted but gives no event while the edit is active. It also arms the
  // swallowing of the next WM_SETFOCUS, which holds even though the edit is switched off in
  // between.
  EXPECT_EQ(post(WM_KILLFOCUS), FW_PORT_OK);
  fw_SetEditActive(0);
  EXPECT_EQ(post(WM_SETFOCUS), FW_PORT_OK);  // swallowed once
  EXPECT_TRUE(testapp::Get().events.empty());
  // The swallow was used up by the previous WM_SETFOCUS, so this one must come through as an
  // event.
  post(WM_SETFOCUS);
  ASSERT_EQ(testapp::Get().events.size(), 1u);
  EXPECT_EQ(testapp::Get().events[0].id, EV_GOT_FOCUS);
}

// ------------------------------------------------------------- key tables

std::map<uint32_t, uint32_t> ExpectedEngineKeys() {
  // Virtual key to engine key. The mapping is not one to one: 113 and 115 both give 2057, so the
  // way back can return only one of them.
  std::map<uint32_t, uint32_t> m = {
      {8, 2069},   {13, 2119},  {16, 2075},  {20, 2076},  {32, 2068},  {35, 2055},  {37, 2051},
      {38, 2049},  {39, 2052},  {40, 2050},  {46, 2053},  {106, 42},   {107, 2064}, {109, 2065},
      {110, 2101}, {111, 2097}, {112, 2056}, {113, 2057}, {115, 2057}, {186, 2082}, {187, 2078},
      {188, 2071}, {189, 2077}, {190, 2072}, {191, 2086}, {192, 2084}, {219, 2080}, {220, 2085},
      {221, 2081}, {222, 2083}, {166, 2120}, {167, 2121}, {33, 2122}, {34, 2123},
  };
  for (uint32_t k = '0'; k <= '9'; ++k) m[k] = k;
  for (uint32_t k = 'A'; k <= 'Z'; ++k) m[k] = k;
  // Numeric-pad digits fold onto the ordinary digits: 100 becomes '0' + 4, which is '4'. The
  // engine key no longer tells which of the two was pressed.
  for (uint32_t k = 96; k <= 105; ++k) m[k] = '0' + (k - 96);
  return m;
}

// Every virtual key, pressed on the host: the key-down event carries the
// table's engine key (0 for keys without one). End never reaches the engine.
TEST_F(Translation, EveryVirtualKeyThroughTheHost) {
  const auto expected = ExpectedEngineKeys();
  for (uint32_t vk = 0; vk < 256; ++vk) {
    SCOPED_TRACE(vk);
    testapp::Get().events.clear();
    Send(WM_KEYDOWN, vk, 1);
    // Key 35 has a table entry but its message is stopped before translation, so the entry is
    // checked by calling the table function directly.
    if (vk == 35) {
      EXPECT_TRUE(testapp::Get().events.empty());
      EXPECT_EQ(fw_VirtualKeyToEngineKey(vk), KC_END);
      continue;
    }
    // A key without an entry is not dropped: it still gives exactly one event, with engine key 0.
    ASSERT_EQ(testapp::Get().events.size(), 1u);
    auto it = expected.find(vk);
    EXPECT_EQ(testapp::Get().events[0].param1, it == expected.end() ? 0u : it->second);
  }
}

// Every engine key, sent to the host: the key message carries the table's
// virtual key; digits come back as numeric-pad digits.
TEST_F(Translation, EveryEngineKeyToTheHost) {
  // Engine key to virtual key, which is not the plain inverse of ExpectedEngineKeys. Keys such as
  // 2080 and 2097 have no entry here and so expect 0, while 2064 and 2100 share 107.
  std::map<uint32_t, uint32_t> expected = {
      {2049, 38}, {2050, 40},  {2051, 37},  {2052, 39},  {2053, 46},  {2055, 35},  {2056, 112},
      {2057, 113}, {2068, 32}, {2069, 8},   {2071, 188}, {2072, 190}, {2075, 16},  {2076, 20},
      {2077, 189}, {2078, 187}, {2082, 186}, {2086, 191}, {2100, 107}, {2119, 13},
      {2064, 107}, {2065, 109}, {2120, 166}, {2121, 167}, {2122, 33}, {2123, 34},
  };
  for (uint32_t k = '0'; k <= '9'; ++k) expected[k] = 96 + (k - '0');
  for (uint32_t k = 'A'; k <= 'Z'; ++k) expected[k] = k;
  host_->SetHandler(nullptr);
  // The highest key in the table is 2123, so the range covers every entry, the gaps between them
  // and some keys past the end.
  for (uint32_t key = 0; key < 2200; ++key) {
    SCOPED_TRACE(key);
    host_->ClearMessages();
    fwEvent down = {EV_KEY_DOWN, 0, key, 0x77};
    fwEvent up = {EV_KEY_UP, 0, key, 0x78};
    EXPECT_EQ(System()->NotifyHost(&down), FW_PORT_OK);
    EXPECT_EQ(System()->NotifyHost(&up), FW_PORT_OK);
    ASSERT_EQ(host_->messages().size(), 2u);
    auto it = expected.find(key);
    // An engine key without a virtual key is still sent, with wParam 0, so both messages are
    // expected for every key.
    WPARAM vk = it == expected.end() ? 0 : it->second;
    EXPECT_EQ(host_->messages()[0].msg, UINT(WM_KEYDOWN));
    EXPECT_EQ(host_->messages()[0].wParam, vk);
    EXPECT_EQ(host_->messages()[0].lParam, 0x77);
    EXPECT_EQ(host_->messages()[1].msg, UINT(WM_KEYUP));
    EXPECT_EQ(host_->messages()[1].wParam, vk);
  }
}

// ---------------------------------------------------- events to the host

TEST_F(Translation, EngineEventsReachTheHostWindow) {
  struct Out {
    uint32_t id;
    UINT message;  // 0: none
    bool posted;
  };
  // Scrolling does not survive a round trip: WM_HSCROLL and WM_VSCROLL both come in as EV_SCROLL,
  // but EV_SCROLL goes out only as WM_HSCROLL.
  const Out rows[] = {
      {EV_CREATE, WM_CREATE, false},          {EV_DESTROY, WM_DESTROY, false},
      {EV_PAINT, WM_PAINT, false},            {EV_SET_FOCUS, WM_SETFOCUS, false},
      {EV_SIZE, WM_SIZE, false},              {EV_SCROLL, WM_HSCROLL, false},
      {EV_CHAR, WM_CHAR, false},              {EV_MOUSE_DOWN, WM_LBUTTONDOWN, false},
      {EV_MOUSE_UP, WM_LBUTTONUP, false},     {EV_MOUSE_DBLCLK, WM_LBUTTONDBLCLK, false},
      {EV_RBUTTON_DOWN, WM_RBUTTONDOWN, false}, {EV_RBUTTON_UP, WM_RBUTTONUP, false},
      {EV_RBUTTON_DBLCLK, WM_RBUTTONDBLCLK, false}, {EV_MOUSE_MOVE, WM_MOUSEMOVE, false},
      {EV_NOTIFY, WM_NOTIFY, false},          {EV_TIMER, WM_TIMER, false},
      {EV_USER, WM_USER, false},              {EV_HOST_MESSAGE_2025, WM_CB_BEFORE_NAVIGATION, true},
      {EV_HOST_MESSAGE_2027, WM_CB_NAVIGATION_COMPLETE, true},
      {EV_KILL_FOCUS, 0, false},              {EV_PRESS_CANCELLED, 0, false},
      {0x200e, 0, false},                     {0x2012, 0, false},
      {EV_MOUSE_WHEEL, 0, false},             {EV_EXIT_APP, 0, false},
      {EV_TIMING_PROBE_IN, 0, false},
  };
  host_->SetHandler(nullptr);
  for (const Out& row : rows) {
    SCOPED_TRACE(row.id);
    host_->ClearMessages();
    fwEvent e = {row.id, 0, 0x1234, 0x5678};
    // The result is FW_PORT_OK for events without a host message too, so it does not tell whether
    // anything was sent.
    EXPECT_EQ(System()->NotifyHost(&e), FW_PORT_OK);
    if (!row.message) {
      // Pumping before the check also catches a message that was wrongly posted instead of sent.
      host_->Pump();
      EXPECT_TRUE(host_->messages().empty());
      continue;
    }
    // Sent messages arrive during the call; posted ones only from the queue.
    EXPECT_EQ(host_->messages().size(), row.posted ? 0u : 1u);
    host_->Pump();
    // The count must be one after the pump for both kinds. A message that was both sent and posted
    // would show up twice.
    ASSERT_EQ(host_->messages().size(), 1u);
    EXPECT_EQ(host_->messages()[0].msg, row.message);
    EXPECT_EQ(host_->messages()[0].wParam, 0x1234u);
    EXPECT_EQ(host_->messages()[0].lParam, 0x5678);
  }
}

// The outgoing timing probe goes to the probe window, not to the host.
TEST_F(Translation, TimingProbeGoesToTheProbeWindow) {
  host_->SetHandler(nullptr);
  fwEvent probeOut = {EV_TIMING_PROBE_OUT, 0, 3, 4};
  EXPECT_EQ(System()->NotifyHost(&probeOut), FW_PORT_OK);  // no probe window: nothing
  // Created only after the first call, so the same event is tried once without a probe window and
  // once with it.
  corvane::testhost::HeadlessHost probeWindow(100, 100, u"Vartel for WM6");
  corvane::win32::SetScreenSize(480, 800);
  EXPECT_EQ(System()->NotifyHost(&probeOut), FW_PORT_OK);
  ASSERT_EQ(probeWindow.Count(WM_CB_TIMING_PROBE), 1);
  EXPECT_EQ(probeWindow.Last(WM_CB_TIMING_PROBE)->wParam, 3u);
  EXPECT_EQ(probeWindow.Last(WM_CB_TIMING_PROBE)->lParam, 4);
  // The host's queue is emptied first, so a probe posted there would be counted as well as one
  // sent.
  host_->Pump();
  EXPECT_EQ(host_->Count(WM_CB_TIMING_PROBE), 0);
}

// A plain TEST without the started library: the function is given both records directly.
TEST(SocketNotifications, MapToSocketEvents) {
  const struct {
    LPARAM code;
    uint32_t id;
  } rows[] = {{1, EV_SOCKET_READABLE}, {2, EV_SOCKET_WRITABLE}, {16, EV_SOCKET_CONNECTED}, {32, EV_SOCKET_CLOSED}};
  for (const auto& row : rows) {
    fwHostMessage m = {nullptr, 0x8001, 77, row.code};
    // Preset to 5 and 6 so the checks show that both words are overwritten: param1 becomes the
    // message's wParam 77, and param2 becomes 0.
    fwEvent e = {0, 0, 5, 6};
    EXPECT_EQ(fw_SocketNotifyToEvent(&m, &e), FW_PORT_OK);
    EXPECT_EQ(e.id, row.id);
    EXPECT_EQ(e.param1, 77u);
    EXPECT_EQ(e.param2, 0u);
  }
  fwHostMessage m = {nullptr, 0x8001, 77, 4};
  // Code 4 has no event. The id keeps its preset 0x99, but param1 is still cleared from 5 to 0, so
  // the record is not left untouched.
  fwEvent e = {0x99, 0, 5, 6};
  fw_SocketNotifyToEvent(&m, &e);
  EXPECT_EQ(e.id, 0x99u);
  EXPECT_EQ(e.param1, 0u);
}

}  // namespace
