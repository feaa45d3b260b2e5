// The toolkit window's event routing over real middleware windows: listeners
// in the order added, then OnEvent, then the handler of the event id; a
// result with 0x60101 in its low 20 bits stops the route; a destroyed
// window's own handlers no longer run and it leaves every listener list;
// packed positions left of and above a window arrive negative.
#include <gtest/gtest.h>

#include <new>
#include <utility>
#include <vector>

#include "tests/ui/toolkit/widgets/toolkit_fixture.h"

namespace tktest {
namespace {

using Lines = std::vector<std::string>;

struct RouteCase {
  const char* name;
  uint32_t id;
  uintptr_t param1;
  uintptr_t param2;
  const char* handler;  // the handler line after OnEvent; null: none
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

const char kStroke[] = "UR";

class Routing : public ToolkitTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routing, EveryIdReachesItsHandlerAfterOnEvent) {
  const RouteCase& c = GetParam();
  TraceWindow* w = Ui("W", fwRect(0, 0, 100, 100));
  Trace().clear();
  fwEvent event = {c.id, 0, c.param1, c.param2};
  fwResult r = uiWindow::DispatchEvent(w, &event);
  Lines want = {"W.OnEvent:" + Hex(c.id) + "@W"};
  if (c.handler) want.push_back(std::string("W.") + c.handler);
  EXPECT_EQ(Seen(), want);
  EXPECT_EQ(r, c.handler ? UI_HANDLED : UI_NOT_HANDLED);
}

INSTANTIATE_TEST_SUITE_P(
    Window, Routing,
    ::testing::Values(
        RouteCase{"SetFocus", EV_SET_FOCUS, 0, 0, "OnSetFocus()"},
        RouteCase{"KillFocus", EV_KILL_FOCUS, 0, 0, "OnKillFocus()"},
        RouteCase{"Size", EV_SIZE, 0, ui_PackPoint(300, 200), "OnSize(300,200)"},
        RouteCase{"KeyDown", EV_KEY_DOWN, 'A', 0, "OnKeyDown(65)"},
        RouteCase{"SoftLeftIsACommand", EV_KEY_DOWN, KC_SOFT_LEFT, 0, "OnCommandKey(2056)"},
        RouteCase{"SoftRightIsACommand", EV_KEY_DOWN, KC_SOFT_RIGHT, 0, "OnCommandKey(2057)"},
        RouteCase{"OkIsACommand", EV_KEY_DOWN, KC_OK, 0, "OnCommandKey(2119)"},
        RouteCase{"OkKeyUpIsAKey", EV_KEY_UP, KC_OK, 0, "OnKeyUp(2119)"},
        RouteCase{"Char", EV_CHAR, 'x', 0, "OnChar(120)"},
        RouteCase{"PointerDown", EV_MOUSE_DOWN, 1, ui_PackPoint(-5, -7), "OnPointerDown(-5,-7)"},
        RouteCase{"PointerUp", EV_MOUSE_UP, 0, ui_PackPoint(12, -1), "OnPointerUp(12,-1)"},
        RouteCase{"DoubleClick", EV_MOUSE_DBLCLK, 0, ui_PackPoint(-32768, 32767), "OnDoubleTap(-32768,32767)"},
        RouteCase{"PointerMove", EV_MOUSE_MOVE, 0, ui_PackPoint(-1, 40), "OnPointerMove(-1,40)"},
        RouteCase{"Tap", UIEV_TAP, 0, ui_PackPoint(3, 4), "OnTap(3,4)"},
        // Velocities are the words' low 32 bits, signed, however the word was widened.
        RouteCase{"Flick", UIEV_FLICK, 0x123, 0xfffffffe, "OnFlick(291,-2)"},
        RouteCase{"FlickSignExtended", UIEV_FLICK, ui_SignedWord(-300), ui_SignedWord(-1), "OnFlick(-300,-1)"},
        RouteCase{"Drag", UIEV_DRAG, 0, ui_PackPoint(-12, -34), "OnDrag(-12,-34)"},
        RouteCase{"LongPress", UIEV_LONG_PRESS, 0, ui_PackPoint(9, -9), "OnLongPress(9,-9)"},
        RouteCase{"CommandKey", UIEV_COMMAND_KEY, 42, 0, "OnCommandKey(42)"},
        RouteCase{"ScrollStep", UIEV_SCROLL_STEP, 7, 8, "OnScrollStep(7,8)"},
        RouteCase{"ScrollEnd", UIEV_SCROLL_END, 0, 0, "OnScrollEnd()"},
        RouteCase{"GestureBegin", UIEV_GESTURE_BEGIN, 0xab, ui_PackPoint(-2, 6), "OnGestureBegin(ab,-2,6)"},
        RouteCase{"GesturePoint", UIEV_GESTURE_POINT, 5, ui_SignedWord(-6), "OnGesturePoint(5,-6)"},
        RouteCase{"GestureStroke", UIEV_GESTURE_STROKE, reinterpret_cast<uintptr_t>(kStroke), 0, "OnGestureStroke(UR)"},
        RouteCase{"GestureEnd", UIEV_GESTURE_END, reinterpret_cast<uintptr_t>(kStroke), 0, "OnGestureEnd(UR)"},
        RouteCase{"GestureEndWithoutText", UIEV_GESTURE_END, 0, 0, "OnGestureEnd(null)"},
        // Seen only by the listeners and OnEvent.
        RouteCase{"ChildDestroyed", UIEV_CHILD_DESTROYED, 0, 0, nullptr},
        RouteCase{"Clicked", UIEV_CLICKED, 0, 0, nullptr},
        RouteCase{"DoubleTapEvent", UIEV_DOUBLE_TAP, 0, 0, nullptr},
        RouteCase{"LButtonSpare", EV_LBUTTON_SPARE, 0, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolkitTest, ListenersInOrderThenOnEventThenTheHandlerThroughTheQueue) {
  TraceWindow* w = Ui("W", fwRect(0, 0, 100, 100));
  TraceWindow* a = Ui("A", fwRect(0, 0, 10, 10));
  TraceWindow* b = Ui("B", fwRect(0, 0, 10, 10));
  ASSERT_TRUE(w->AddListener(a));
  ASSERT_TRUE(w->AddListener(b));
  ASSERT_TRUE(w->AddListener(a));  // listed twice: it sees the event twice
  Trace().clear();
  ASSERT_TRUE(fw_Succeeded(uiWindow::PostEvent(w, UIEV_TAP, b, uiEventParameter::Point(-20, 30))));
  EXPECT_TRUE(Seen().empty()) << "posted, not sent";
  Pump();
  EXPECT_EQ(Seen(), (Lines{"A.OnEvent:200004@W", "B.OnEvent:200004@W", "A.OnEvent:200004@W",
                            "W.OnEvent:200004@W", "W.OnTap(-20,30)"}));
}

// A posted parameter reaches the handlers as it was built: signed values
// sign-extended, unsigned ones zero-extended, pointers whole, positions
// packed; the sender arrives as the source.
struct ParameterCase {
  const char* name;
  uiEventParameter parameter;
  uintptr_t word;
  int32_t index;
  uint32_t value;
};

void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

// An address above 4 GB, carried and compared, never read.
const void* const kHighPointer = reinterpret_cast<const void*>(uintptr_t{0x7ffd12345678});

class PostedParameters : public ToolkitTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(PostedParameters, ArriveAsTheyWereBuilt) {
  const ParameterCase& c = GetParam();
  TraceWindow* w = Ui("W", fwRect(0, 0, 100, 100));
  TraceWindow* sender = Ui("S", fwRect(0, 0, 10, 10));
  std::vector<uiEvent> kept;
  w->onEvent = [&kept](const uiEvent& event) {
    if (event.Id() == UIEV_CLICKED) kept.push_back(event);
  };
  ASSERT_TRUE(fw_Succeeded(uiWindow::PostEvent(w, UIEV_CLICKED, sender, c.parameter)));
  Pump();
  ASSERT_EQ(kept.size(), 1u);
  const uiEvent& got = kept[0];
  EXPECT_EQ(got.Window(), w);
  EXPECT_EQ(got.Source(), sender);
  EXPECT_EQ(got.SecondWord(), c.word);
  EXPECT_EQ(got.Index(), c.index);
  EXPECT_EQ(got.Value(), c.value);
  EXPECT_EQ(got.Pointer<const void>(), reinterpret_cast<const void*>(c.word));
  EXPECT_EQ(got.X(), ui_PointX(c.word));
  EXPECT_EQ(got.Y(), ui_PointY(c.word));
}

INSTANTIATE_TEST_SUITE_P(
    Window, PostedParameters,
    ::testing::Values(ParameterCase{"None", {}, 0, 0, 0},
                      ParameterCase{"NegativeIndex", int32_t{-1}, ~uintptr_t{0}, -1, 0xffffffffu},
                      ParameterCase{"IndexAbove16Bits", int32_t{70000}, 70000, 70000, 70000},
                      ParameterCase{"WindowIdZeroExtended", uint32_t{0xfffffffe}, 0xfffffffe, -2, 0xfffffffeu},
                      ParameterCase{"PointerAbove4GB", kHighPointer, 0x7ffd12345678, 0x12345678, 0x12345678u},
                      ParameterCase{"NegativePoint", uiEventParameter::Point(-15, -300),
                                    ui_PackPoint(-15, -300), ui_WordSigned(ui_PackPoint(-15, -300)),
                                    uint32_t(ui_PackPoint(-15, -300))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventWords, FirstWordReadsByKind) {
  // A flick's x and a negative command, widened either way, read back signed;
  // a key is the low 32 bits; a pointer in the first word keeps all 64.
  const uiEvent flick(UIEV_FLICK, nullptr, ui_SignedWord(-300), 0xfffffffe);
  EXPECT_EQ(flick.SignedCode(), -300);
  EXPECT_EQ(flick.Index(), -2);
  const uiEvent command(EV_COMMAND, nullptr, 0xffffffff, 0);
  EXPECT_EQ(command.SignedCode(), -1);
  EXPECT_EQ(command.Code(), 0xffffffffu);
  const uiEvent key(EV_KEY_DOWN, nullptr, KC_OK, ui_PackPoint(1, 2));
  EXPECT_EQ(key.Key(), KC_OK);
  const uiEvent text(EV_URL_INPUT_DONE, nullptr, reinterpret_cast<uintptr_t>(kHighPointer), 0);
  EXPECT_EQ(text.Subject<const void>(), kHighPointer);
}

struct StopCase {
  const char* name;
  const char* stopper;  // A, B or W (its OnEvent)
  fwResult answer;
  Lines trace;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class Stopping : public ToolkitTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Stopping, AResultWith60101StopsTheRoute) {
  const StopCase& c = GetParam();
  TraceWindow* w = Ui("W", fwRect(0, 0, 100, 100));
  TraceWindow* a = Ui("A", fwRect(0, 0, 10, 10));
  TraceWindow* b = Ui("B", fwRect(0, 0, 10, 10));
  w->AddListener(a);
  w->AddListener(b);
  for (TraceWindow* t : {w, a, b}) {
    if (t->name == c.stopper) t->eventAnswers[EV_KEY_DOWN] = c.answer;
  }
  Trace().clear();
  fwEvent key = {EV_KEY_DOWN, 0, KC_OK, 0};
  EXPECT_EQ(uiWindow::DispatchEvent(w, &key), c.answer == UI_NOT_HANDLED ? UI_HANDLED : c.answer);
  EXPECT_EQ(Seen(), c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Window, Stopping,
    ::testing::Values(
        StopCase{"FirstListenerSucceeds", "A", 0x40360101, {"A.OnEvent:2007@W"}},
        StopCase{"FirstListenerFails", "A", 0x80360101, {"A.OnEvent:2007@W"}},
        StopCase{"OtherGroupSameLowBits", "B", 0x80160101, {"A.OnEvent:2007@W", "B.OnEvent:2007@W"}},
        StopCase{"OwnOnEvent", "W", 0x40360101, {"A.OnEvent:2007@W", "B.OnEvent:2007@W", "W.OnEvent:2007@W"}},
        StopCase{"ProcessDefaultGoesOn",
                 "A",
                 UI_NOT_HANDLED,
                 {"A.OnEvent:2007@W", "B.OnEvent:2007@W", "W.OnEvent:2007@W", "W.OnCommandKey(2119)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolkitTest, ADestroyedWindowsOwnHandlersAreSkippedButItsListenersSeeEvents) {
  TraceWindow* w = Ui("W", fwRect(0, 0, 100, 100));
  TraceWindow* a = Ui("A", fwRect(0, 0, 10, 10));
  w->AddListener(a);
  w->Destroy();
  EXPECT_EQ(w->State(), UISTATE_DESTROYED);
  EXPECT_EQ(w->ListenerCount(), 0u) << "the list went with it";
  w->Destroy();  // a second run finds nothing left
  ASSERT_TRUE(w->AddListener(a));
  Trace().clear();
  fwEvent tap = {UIEV_TAP, 0, 0, ui_PackPoint(1, 1)};
  EXPECT_EQ(uiWindow::DispatchEvent(w, &tap), UI_NOT_HANDLED);
  EXPECT_EQ(Seen(), (Lines{"A.OnEvent:200004@W"}));
}

TEST_F(ToolkitTest, DestroyingAChildPostsItsIdToTheParent) {
  // A window manager that hands out ids 7, 8, ...
  static std::vector<uiWindow*> listed;
  static uint32_t next = 7;
  listed.clear();
  next = 7;
  registry_.add = [](uiWindow* w) {
    listed.push_back(w);
    return next++;
  };
  registry_.remove = [](uiWindow* w) { std::erase(listed, w); };
  ui_SetWindowRegistry(&registry_);
  TraceWindow* parent = Ui("P", fwRect(0, 0, 200, 200));
  TraceWindow* child = Ui("C", fwRect(10, 10, 50, 50), parent);
  EXPECT_EQ(parent->WindowId(), 7u);
  EXPECT_EQ(child->WindowId(), 8u);
  Trace().clear();
  child->Destroy();
  EXPECT_EQ(listed, (std::vector<uiWindow*>{parent})) << "removed from the manager's list";
  Pump();
  EXPECT_EQ(Seen(), (Lines{"P.OnEvent:200002@P"}));
  // Its own handlers are gone: a tap on the destroyed child reaches nothing.
  Trace().clear();
  fwEvent tap = {UIEV_TAP, 0, 0, 0};
  uiWindow::DispatchEvent(child, &tap);
  EXPECT_TRUE(Seen().empty());
}

// The child-destroyed record carries the child and its id.
class ChildWatch : public TraceWindow {
 public:
  using TraceWindow::TraceWindow;
  fwResult OnEvent(const uiEvent& event) override {
    if (event.Id() == UIEV_CHILD_DESTROYED) {
      child = event.FirstWord();
      childId = event.SecondWord();
    }
    return TraceWindow::OnEvent(event);
  }
  uintptr_t child = 0;
  uintptr_t childId = 0;
};

TEST_F(ToolkitTest, TheChildDestroyedEventCarriesTheChildAndItsId) {
  static uint32_t next = 40;
  next = 40;
  registry_.add = [](uiWindow*) { return next++; };
  ui_SetWindowRegistry(&registry_);
  auto* parent = new ChildWatch("P");
  owned_.push_back(parent);
  fwRect r(0, 0, 100, 100);
  ASSERT_EQ(parent->Create(nullptr, &r, UIWS_VISIBLE), 1);
  TraceWindow* child = Ui("C", fwRect(0, 0, 10, 10), parent);
  ASSERT_EQ(child->WindowId(), 41u);
  child->Destroy();
  Pump();
  EXPECT_EQ(parent->child, reinterpret_cast<uintptr_t>(child));
  EXPECT_EQ(parent->childId, 41u);
}

// The notice is posted: by the time it is handled the child may be deleted
// and a new window made at its address. Such a notice names no live window
// and is dropped; the new window's own notice still arrives.
class NoticeWatch : public TraceWindow {
 public:
  using TraceWindow::TraceWindow;
  fwResult OnEvent(const uiEvent& event) override {
    if (event.Id() == UIEV_CHILD_DESTROYED) notices.emplace_back(event.FirstWord(), event.SecondWord());
    return TraceWindow::OnEvent(event);
  }
  std::vector<std::pair<uintptr_t, uintptr_t>> notices;
};

TEST_F(ToolkitTest, ANoticeForAnAddressNowHeldByANewWindowIsDropped) {
  static uint32_t next = 60;
  next = 60;
  registry_.add = [](uiWindow*) { return next++; };
  ui_SetWindowRegistry(&registry_);
  auto* parent = new NoticeWatch("P");
  owned_.push_back(parent);
  fwRect r(0, 0, 100, 100);
  ASSERT_EQ(parent->Create(nullptr, &r, UIWS_VISIBLE), 1);
  // One block of memory, so the second window surely takes the first's address.
  alignas(TraceWindow) unsigned char block[sizeof(TraceWindow)];
  fwRect c(0, 0, 10, 10);
  auto* first = new (block) TraceWindow("C1");
  ASSERT_EQ(first->Create(parent, &c, UIWS_VISIBLE), 1);
  first->Destroy();
  first->~TraceWindow();
  auto* second = new (block) TraceWindow("C2");
  ASSERT_EQ(second->Create(parent, &c, UIWS_VISIBLE), 1);
  const uintptr_t secondId = second->WindowId();
  Pump();
  EXPECT_TRUE(parent->notices.empty()) << "the first child's notice named the second child";
  second->Destroy();
  Pump();
  ASSERT_EQ(parent->notices.size(), 1u);
  EXPECT_EQ(parent->notices[0].first, reinterpret_cast<uintptr_t>(second));
  EXPECT_EQ(parent->notices[0].second, secondId);
  second->~TraceWindow();
  // A notice dispatched by hand (not posted by a destroy) is still routed.
  fwEvent direct = {UIEV_CHILD_DESTROYED, 0, 0x1234, 5};
  uiWindow::DispatchEvent(parent, &direct);
  EXPECT_EQ(parent->notices.size(), 2u);
}

TEST_F(ToolkitTest, ADestroyedWindowLeavesEveryListenerList) {
  TraceWindow* a = Ui("A", fwRect(0, 0, 100, 100));
  TraceWindow* b = Ui("B", fwRect(0, 0, 100, 100));
  TraceWindow* l = Ui("L", fwRect(0, 0, 10, 10));
  TraceWindow* m = Ui("M", fwRect(0, 0, 10, 10));
  a->AddListener(l);
  b->AddListener(l);
  b->AddListener(m);
  b->AddListener(l);
  Disown(l);
  delete l;  // the owner deletes it after it was destroyed
  EXPECT_EQ(a->ListenerCount(), 0u);
  EXPECT_EQ(b->ListenerCount(), 1u);
  Trace().clear();
  fwEvent tap = {UIEV_TAP, 0, 0, 0};
  uiWindow::DispatchEvent(a, &tap);
  uiWindow::DispatchEvent(b, &tap);
  EXPECT_EQ(Seen(), (Lines{"A.OnEvent:200004@A", "A.OnTap(0,0)", "M.OnEvent:200004@B", "B.OnEvent:200004@B",
                            "B.OnTap(0,0)"}));
}

TEST_F(ToolkitTest, AListenerDestroyedByAnEarlierListenerIsSkipped) {
  TraceWindow* w = Ui("W", fwRect(0, 0, 100, 100));
  TraceWindow* a = Ui("A", fwRect(0, 0, 10, 10));
  TraceWindow* b = Ui("B", fwRect(0, 0, 10, 10));
  w->AddListener(a);
  w->AddListener(b);
  a->onEvent = [b](const uiEvent&) {
    b->Destroy();
    uiDeferredRelease::Add(b);
  };
  Disown(b);
  bool gone = false;
  b->destroyedFlag = &gone;
  Trace().clear();
  fwEvent tap = {UIEV_TAP, 0, 0, 0};
  uiWindow::DispatchEvent(w, &tap);
  EXPECT_EQ(Seen(), (Lines{"A.OnEvent:200004@W", "W.OnEvent:200004@W", "W.OnTap(0,0)"}));
  EXPECT_TRUE(gone) << "freed when the dispatch ended";
}

// Pointer input from the host: the capture window receives points left of
// and above it as negative positions.
TEST_F(ToolkitTest, PointerPositionsLeftOfAndAboveAWindowArriveNegative) {
  TraceWindow* w = Ui("W", fwRect(100, 200, 300, 400));
  ASSERT_EQ(w->Native()->SetCapture(), MW_OK);
  Trace().clear();
  Press(30, 150);
  ReleaseAt(40, 160);
  w->Native()->ReleaseCapture();
  // The release without a drag is a tap at the raw release position.
  Lines want = {"W.OnEvent:200a@W",       "W.OnPointerDown(-70,-50)", "W.OnEvent:200b@W",
                "W.OnPointerUp(-60,-40)", "W.OnEvent:200004@W",       "W.OnTap(-60,-40)"};
  Lines got;
  for (const std::string& line : Trace()) {
    if (line.rfind("W.", 0) == 0) got.push_back(line);
  }
  EXPECT_EQ(got, want);
  // A drag that the gesture side posts with negative offsets.
  Trace().clear();
  uiWindow::PostEvent(w, UIEV_DRAG, w, uiEventParameter::Point(-15, -300));
  Pump();
  EXPECT_EQ(Seen(), (Lines{"W.OnEvent:200008@W", "W.OnDrag(-15,-300)"}));
}

}  // namespace
}  // namespace tktest
