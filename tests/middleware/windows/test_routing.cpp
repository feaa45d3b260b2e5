// Event traces of the event manager driven through the host message path:
// targets, key pairing, presses, focus changes, the filter hook's answers,
// broadcasts and the idle hooks on the driven tick source.
#include <gtest/gtest.h>

#include "framework/ids/fwMessages.h"
#include "framework/port/fwTimer.h"
#include <filesystem>

#include "framework/port/fwFile.h"
#include "middleware/services/mwFile.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "middleware/mwFactory.h"
#include "middleware/windows/mwGraphicsPort.h"
#include "middleware/windows/mwPointer.h"
#include "tests/common/testhost/testhost.h"
#include "tests/middleware/windows/windows_fixture.h"

namespace wintest {
namespace {

using Lines = std::vector<std::string>;

TEST_F(WindowTest, AnEventWithoutTargetOrFocusGoesToTheRootsFirstChild) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 100, 100));
  Make("B", fwRect(100, 0, 200, 100));
  ASSERT_EQ(shell_->FocusWindow(), nullptr);
  Trace().clear();
  Send(WM_USER, 5, 6);  // EV_USER: no target
  EXPECT_EQ(Trace(), (Lines{"hook:200000", "A:200000"}));
  EXPECT_EQ(a->last.param1, 5u);
  // A focused window takes it instead.
  ProbeWindow* b = windows_[1];
  ASSERT_EQ(b->SetFocus(), MW_OK);
  Trace().clear();
  Send(WM_USER, 7, 8);
  EXPECT_EQ(Trace(), (Lines{"hook:200000", "B:200000"}));
}

TEST_F(WindowTest, WithoutAnyWindowUnderTheRootATargetlessEventIsRefused) {
  fwEvent user = {EV_USER, 0, 0, 0};
  EXPECT_EQ(shell_->SendEvent(nullptr, &user), MW_E_INVALID_TARGET);
  mwWindow stranger;
  EXPECT_EQ(shell_->SendEvent(&stranger, &user), MW_E_INVALID_TARGET);
  EXPECT_TRUE(Trace().empty());
}

// Key-up after key-down: delivered to the key-down window, or to any window
// while the key-down window holds the focus, or to any window after an
// ignored key-down; refused otherwise.
TEST_F(WindowTest, KeyUpsArePairedWithTheirKeyDown) {
  struct Case {
    const char* name;
    bool downTaken;       // the key-down handler took the key
    bool focusMoves;      // the focus moves on between down and up
    bool upToOther;       // the key-up names the other window
    fwResult upResult;
  } cases[] = {
      {"same window", true, false, false, MW_OK},
      {"other window, down window focused", true, false, true, MW_OK},
      {"other window, focus moved", true, true, true, MW_E_INVALID_TARGET},
      {"ignored down, other window", false, true, true, MW_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeWindow* a = Make("A", fwRect(0, 0, 50, 50));
    ProbeWindow* b = Make("B", fwRect(50, 0, 100, 50));
    a->answers[EV_KEY_DOWN] = c.downTaken ? FW_OK : FW_E_EVT_PROCESS_DEF_HANDLER;
    ASSERT_EQ(a->SetFocus(), MW_OK);
    KeyDown('Q');
    EXPECT_EQ(shell_->KeyDownWindow(), a);
    EXPECT_EQ(shell_->KeyIgnored(), !c.downTaken);
    if (c.focusMoves) {
      ASSERT_EQ(b->SetFocus(), MW_OK);
    }
    Trace().clear();
    fwEvent up = {EV_KEY_UP, 0, 'Q', 0};
    fwResult r = shell_->SendEvent(c.upToOther ? b : a, &up);
    if (c.upResult == MW_OK) {
      EXPECT_EQ(Trace().back(), Line(c.upToOther ? "B.own" : "A.own", EV_KEY_UP));
      EXPECT_EQ(r, MW_OK);
    } else {
      EXPECT_EQ(r, c.upResult);
      EXPECT_EQ(Trace(), (Lines{"hook:2009"}));
      EXPECT_EQ(shell_->KeyDownWindow(), nullptr);
    }
    EXPECT_FALSE(shell_->KeyIgnored());
    a->Destroy();
    b->Destroy();
  }
}

TEST_F(WindowTest, AKeyUpThroughTheHostGoesToTheFocusAfterAnIgnoredDown) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 50, 50));
  ASSERT_EQ(a->SetFocus(), MW_OK);
  Trace().clear();
  KeyDown('Q');
  KeyUp('Q');
  EXPECT_EQ(Trace(), (Lines{"hook:2007", "A:2007", "A.own:2007", "hook:2009", "A:2009", "A.own:2009"}));
}

TEST_F(WindowTest, ReleasingOverAnotherWindowCancelsThePress) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 100, 100));
  ProbeWindow* b = Make("B", fwRect(200, 200, 300, 300));
  a->answers[EV_MOUSE_DOWN] = FW_OK;
  Trace().clear();
  Press(10, 10);
  ReleaseAt(250, 250);
  EXPECT_EQ(Trace(), (Lines{"hook:200a", "A:200a", "hook:200b", "A:200c", "B:200b", "B.own:200b"}));
  EXPECT_EQ(a->last.id, EV_PRESS_CANCELLED);
  // The release lands in B's content positions without the same-window flag.
  EXPECT_EQ(b->last.param2, uintptr_t(MAKELPARAM(50, 50)));
  EXPECT_EQ(b->last.param1 & 8u, 0u);
  EXPECT_EQ(shell_->PressedWindow(), nullptr);
  // The last input was a pointer event over B.
  EXPECT_EQ(shell_->WindowUnderLastPointer(), b);
  EXPECT_TRUE(a->IsPointerOutside());
  EXPECT_FALSE(b->IsPointerOutside());
  EXPECT_FALSE(shell_->RootWindow()->IsPointerOutside());
  KeyDown('Q');
  EXPECT_FALSE(a->IsPointerOutside()) << "the last input is a key";
  EXPECT_EQ(shell_->WindowUnderLastPointer(), nullptr);
}

TEST_F(WindowTest, AReleaseOnThePressedWindowCarriesFlag8) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 100, 100));
  a->answers[EV_MOUSE_DOWN] = FW_OK;
  a->answers[EV_MOUSE_UP] = FW_OK;
  Press(10, 10);
  Trace().clear();
  ReleaseAt(20, 20);
  EXPECT_EQ(Trace(), (Lines{"hook:200b", "A:200b"}));
  EXPECT_EQ(a->last.param1 & 8u, 8u);
}

TEST_F(WindowTest, APressNoHandlerTookFocusesAnUnfocusedTarget) {
  // The press is not taken when the last answer, the own handler's after a
  // user handler that asked for it, keeps the default's low bits.
  struct Case {
    fwResult answer;
    fwResult own;
    bool focused;
  } cases[] = {
      {FW_E_EVT_PROCESS_DEF_HANDLER, FW_E_EVT_PROCESS_DEF_HANDLER, true},
      {MW_OK, MW_OK, true},
      {FW_E_EVT_PROCESS_DEF_HANDLER, MW_E_NOT_IMPLEMENTED, false},  // the default own handler
      {FW_OK, FW_E_EVT_PROCESS_DEF_HANDLER, false},
      {FW_E_EVT_PASS_DEF_HANDLER, FW_E_EVT_PROCESS_DEF_HANDLER, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ProbeWindow* a = Make("A", fwRect(0, 0, 100, 100));
    a->answers[EV_MOUSE_DOWN] = c.answer;
    a->ownAnswers[EV_MOUSE_DOWN] = c.own;
    Trace().clear();
    Press(10, 10);
    EXPECT_EQ(shell_->FocusWindow() == a, c.focused);
    ReleaseAt(10, 10);
    a->Destroy();
  }
}

TEST_F(WindowTest, PointerPositionsReachTheTargetInContentPositions) {
  ProbeWindow* parent = Make("P", fwRect(40, 60, 240, 260));
  ProbeWindow* child = Make("C", fwRect(10, 20, 110, 120), parent);
  parent->SetContentSize(400, 400);
  ASSERT_EQ(parent->ScrollTo(5, 7), MW_OK);
  // The child sits at screen (40 + 10 - 5, 60 + 20 - 7).
  EXPECT_EQ(child->Origin(), fwPoint(45, 73));
  child->answers[EV_MOUSE_DOWN] = FW_OK;
  Press(50, 80);
  EXPECT_EQ(child->last.id, EV_MOUSE_DOWN);
  EXPECT_EQ(child->last.param2, uintptr_t(MAKELPARAM(5, 7)));
  // A window with a scroll position of its own adds it.
  child->SetContentSize(500, 500);
  child->ScrollTo(100, 200);
  ReleaseAt(50, 80);
  EXPECT_EQ(child->last.id, EV_MOUSE_UP);
  EXPECT_EQ(child->last.param2, uintptr_t(MAKELPARAM(105, 207)));
}

TEST_F(WindowTest, PointerEventsRefusedOrWithoutAWindow) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 100, 100));
  Trace().clear();
  // A move the on-screen pointer made itself.
  fwEvent move = {EV_MOUSE_MOVE, EV_SOURCE_POINTER, 0, uintptr_t(MAKELPARAM(10, 10))};
  EXPECT_EQ(shell_->PreprocessInput(&move), MW_E_NOT_IMPLEMENTED);
  EXPECT_TRUE(Trace().empty());
  // Every window hidden: nothing lies under the point.
  a->Show(0, 0);
  shell_->RootWindow()->Show(0, 0);
  fwEvent down = {EV_MOUSE_DOWN, 0, 1, uintptr_t(MAKELPARAM(10, 10))};
  EXPECT_EQ(shell_->PreprocessInput(&down), MW_FAIL);
  // The capture window takes pointer events wherever they are.
  ASSERT_EQ(a->SetCapture(), MW_OK);
  EXPECT_EQ(shell_->PreprocessInput(&down), MW_OK);
  EXPECT_EQ(a->last.id, EV_MOUSE_DOWN);
  ProbeWindow* b = Make("B", fwRect(0, 0, 10, 10));
  EXPECT_EQ(b->SetCapture(), MW_OK);
  EXPECT_EQ(shell_->CaptureWindow(), a) << "only one capture";
  b->ReleaseCapture();
  EXPECT_EQ(shell_->CaptureWindow(), a);
  a->ReleaseCapture();
  EXPECT_EQ(shell_->CaptureWindow(), nullptr);
}

TEST_F(WindowTest, ADisabledWindowDropsKeysAndPointerEventsAndCharReachesOnlyTheUserHandler) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 100, 100));
  struct Case {
    uint32_t id;
    bool enabled;
    fwResult result;
    Lines trace;
  } cases[] = {
      {EV_KEY_DOWN, false, FW_E_EVT_PROCESS_DEF_HANDLER, {}},
      {EV_MOUSE_DOWN, false, FW_E_EVT_PROCESS_DEF_HANDLER, {}},
      {EV_MOUSE_WHEEL, false, FW_E_EVT_PROCESS_DEF_HANDLER, {}},
      {EV_CHAR, false, FW_E_EVT_PROCESS_DEF_HANDLER, {"A:2008"}},
      {EV_CHAR, true, FW_E_EVT_PROCESS_DEF_HANDLER, {"A:2008"}},
      {EV_KEY_DOWN, true, MW_KEY_NOT_USED, {"A:2007", "A.own:2007"}},
      {EV_USER, true, FW_E_EVT_PROCESS_DEF_HANDLER, {"A:200000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    a->Enable(c.enabled ? 1 : 0);
    Trace().clear();
    fwEvent e = {c.id, 0, 'x', 0};
    EXPECT_EQ(a->DispatchEvent(&e, 1), c.result);
    EXPECT_EQ(Trace(), c.trace);
  }
  // A disabled window refuses the focus.
  a->Enable(0);
  EXPECT_EQ(shell_->SetFocusWindow(a), MW_FAIL);
}

TEST_F(WindowTest, AHandlerMayDropTheLastReferenceOfItsWindow) {
  auto* w = new ProbeWindow("W");
  w->AddRef();
  fwRect r(0, 0, 10, 10);
  ASSERT_EQ(w->Create(0, &r, nullptr, reinterpret_cast<uintptr_t>(w)), MW_OK);
  bool released = false;
  w->during = [&](fwEvent* e) {
    if (e->id == EV_USER && !released) {
      released = true;
      w->Release();
    }
  };
  fwEvent user = {EV_USER, 0, 0, 0};
  EXPECT_EQ(shell_->SendEvent(w, &user), FW_E_EVT_PROCESS_DEF_HANDLER);
  EXPECT_TRUE(released);
  EXPECT_EQ(shell_->Registry().Count(), 1u) << "only the root is left";
}

TEST_F(WindowTest, TheFilterHooksAnswersSteerTheDelivery) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 50, 50));
  ProbeWindow* b = Make("B", fwRect(50, 0, 100, 50), nullptr, MWS_BROADCAST);
  ProbeWindow* c = Make("C", fwRect(0, 50, 50, 100), nullptr, MWS_BROADCAST);
  EXPECT_EQ(shell_->BroadcastCount(), 2u);
  struct Case {
    fwResult answer;
    fwResult result;
    Lines trace;
  } cases[] = {
      {FW_E_EVT_PROCESS_DEF_HANDLER, MW_OK, {"hook:2006", "A:2006"}},
      {FW_E_EVT_PASS_DEF_HANDLER, MW_OK, {"hook:2006", "A:2006"}},
      {MW_BROADCAST_ONLY, MW_OK, {"hook:2006", "B:2006", "C:2006"}},
      {MW_BROADCAST_AND_DELIVER, MW_OK, {"hook:2006", "B:2006", "C:2006", "A:2006"}},
      {0x40360102u, 0x40360102u, {"hook:2006"}},
      {FW_OK, FW_OK, {"hook:2006"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    hookAnswer = k.answer;
    Trace().clear();
    fwEvent scroll = {EV_SCROLL, 0, 1, 0};
    EXPECT_EQ(shell_->SendEvent(a, &scroll), k.result);
    EXPECT_EQ(Trace(), k.trace);
  }
  // A broadcast window leaves the list when it is destroyed.
  EXPECT_EQ(b->Destroy(), MW_OK);
  EXPECT_EQ(shell_->BroadcastCount(), 1u);
  c->Destroy();
  EXPECT_EQ(shell_->BroadcastCount(), 0u);
}

TEST_F(WindowTest, TheHookSeesThePaintHookContextBeforeTheUserData) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 50, 50));
  static uintptr_t seen;
  shell_->SetFilterHook([](fwEvent*, void*, uintptr_t windowContext) -> fwResult {
    seen = windowContext;
    return FW_OK;
  });
  fwEvent user = {EV_USER, 0, 0, 0};
  shell_->SendEvent(a, &user);
  EXPECT_EQ(seen, reinterpret_cast<uintptr_t>(a));
  const uintptr_t wide = uintptr_t(0x123456789abcdef0ull);
  a->SetPaintHookContext(wide);
  shell_->SendEvent(a, &user);
  EXPECT_EQ(seen, wide);
}

TEST_F(WindowTest, FocusingAWindowThatHidesItselfMovesTheFocusToTheCandidate) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 50, 50));
  ProbeWindow* b = Make("B", fwRect(50, 0, 100, 50));
  ProbeWindow* c = Make("C", fwRect(100, 0, 150, 50));
  ASSERT_EQ(a->SetFocus(), MW_OK);
  ASSERT_EQ(c->SetFocus(), MW_OK);  // A and C both carry the focus mark
  ASSERT_EQ(a->SetFocus(), MW_OK);
  b->during = [b](fwEvent* e) {
    if (e->id == EV_SET_FOCUS) b->Show(0, 0);
  };
  Trace().clear();
  EXPECT_EQ(b->SetFocus(), MW_OK);
  // B took the focus, hid itself, and the last marked window in tree order
  // took it over: each focusing re-sorted its window behind its equals, so
  // the order is now C, A, B.
  EXPECT_EQ(shell_->FocusWindow(), a);
  EXPECT_EQ(Trace(), (Lines{"hook:2004", "A:2004", "hook:2003", "B:2003", "hook:2004", "B:2004", "hook:2003",
                            "A:2003"}));
  // Hiding the focus window moves the focus on as well.
  a->Show(0, 1);
  EXPECT_EQ(shell_->FocusWindow(), c);
}

TEST_F(WindowTest, AFailedKillFocusStopsTheChangeWithTheNewWindowFocused) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 50, 50));
  ProbeWindow* b = Make("B", fwRect(50, 0, 100, 50));
  ASSERT_EQ(a->SetFocus(), MW_OK);
  a->answers[EV_KILL_FOCUS] = 0x80300007u;
  Trace().clear();
  EXPECT_EQ(b->SetFocus(), 0x80300007u);
  EXPECT_EQ(shell_->FocusWindow(), b);
  EXPECT_EQ(Trace(), (Lines{"hook:2004", "A:2004"}));
}

// A modal owner keeps the focus among its own: a window elsewhere does not
// take it, from the owner nor from a window inside it; the owner's windows
// take it the ordinary way.
class ModalWindow : public ProbeWindow {
 public:
  using ProbeWindow::ProbeWindow;
  int IsModalOwner() override { return 1; }
};

TEST_F(WindowTest, AModalOwnerKeepsTheFocusAmongItsOwn) {
  auto* modal = new ModalWindow("M");
  modal->AddRef();
  windows_.push_back(modal);
  fwRect r(0, 0, 100, 100);
  ASSERT_EQ(modal->Create(0, &r, nullptr, reinterpret_cast<uintptr_t>(modal)), MW_OK);
  modal->Show(1, 0);
  ProbeWindow* inside = Make("I", fwRect(0, 0, 10, 10), modal);
  ProbeWindow* deeper = Make("D", fwRect(0, 0, 5, 5), inside);
  ProbeWindow* other = Make("O", fwRect(200, 0, 210, 10));
  ASSERT_EQ(modal->SetFocus(), MW_OK);
  EXPECT_NE(modal->State() & MWF_FOCUSED, 0u);
  other->SetFocus();
  EXPECT_EQ(shell_->FocusWindow(), modal) << "the box keeps it";
  EXPECT_EQ(other->State() & MWF_FOCUSED, 0u);
  ASSERT_EQ(inside->SetFocus(), MW_OK);  // the owner's child: the ordinary way
  EXPECT_EQ(shell_->FocusWindow(), inside);
  EXPECT_NE(inside->State() & MWF_FOCUSED, 0u);
  other->SetFocus();
  EXPECT_EQ(shell_->FocusWindow(), inside) << "nor from a window inside the box";
  ASSERT_EQ(deeper->SetFocus(), MW_OK);
  EXPECT_EQ(shell_->FocusWindow(), deeper);
  other->SetFocus();
  EXPECT_EQ(shell_->FocusWindow(), deeper) << "at any depth";
}

TEST_F(WindowTest, ActivationSendsActivatedAndHidesThePreviousRoot) {
  Make("A", fwRect(0, 0, 50, 50));
  mwWindow* ours = shell_->RootWindow();
  auto* second = E().Create<mwEventManager>(CLSID_EVENT_MANAGER);
  ASSERT_NE(second, nullptr);
  static std::vector<uint32_t> seen;
  seen.clear();
  second->SetFilterHook([](fwEvent* e, void*, uintptr_t) -> fwResult {
    if (e->id != EV_PAINT) seen.push_back(e->id);
    return FW_E_EVT_PROCESS_DEF_HANDLER;
  });
  EXPECT_EQ(second->Activate(0, &seen), MW_OK);
  EXPECT_EQ(M()->Shell(), second);
  EXPECT_FALSE(ours->Visible());
  EXPECT_TRUE(second->RootWindow()->Visible());
  // Its root has no child yet: the activation had no target.
  EXPECT_TRUE(seen.empty());
  Trace().clear();
  shell_->Deactivate();
  // The hook is gone, and the deactivation itself is delivered to nobody.
  EXPECT_TRUE(Trace().empty());
  fwEvent user = {EV_USER, 0, 0, 0};
  shell_->SendEvent(nullptr, &user);
  EXPECT_EQ(Trace(), (Lines{"A:200000"}));
  // The active one goes: ours is shown again.
  second->Release();
  EXPECT_EQ(M()->Shell(), shell_);
  EXPECT_TRUE(ours->Visible());
}

TEST_F(WindowTest, TheScreenSizeChangeMovesTheRoot) {
  MoveWindow(E().window(), 0, 0, 320, 240, TRUE);
  E().host().Pump();
  Send(WM_CB_SCREEN_CHANGED, 0, 0);
  EXPECT_EQ(shell_->RootWindow()->Rect(), fwRect(0, 0, 320, 240));
}

// ---------------------------------------------------------------- End key

TEST_F(WindowTest, TheEndKeyHidesADroppedDownListBox) {
  ProbeWindow* box = Make("B", fwRect(0, 60, 50, 80));
  ProbeWindow* list = Make("L", fwRect(0, 0, 50, 50));
  list->SetKind(MW_KIND_LIST_BOX);
  list->SetDropDown(box);
  ASSERT_EQ(list->SetFocus(), MW_OK);
  fwEvent end = {EV_KEY_DOWN, 0, KC_END, 0};
  shell_->SendEvent(nullptr, &end);
  EXPECT_FALSE(list->Visible());
}

fwResult g_closed = 0;
uintptr_t g_closedNative = 0;
fwResult CloseEdit(void*, fwEvent* event) {
  g_closed = event->id;
  g_closedNative = event->param1;
  return MW_OK;
}

TEST_F(WindowTest, TheEndKeyClosesAnOpenEditAndTheEditPositionGatesTheHook) {
  ProbeWindow* first = Make("F", fwRect(0, 0, 10, 10));
  first->textInput = true;
  ProbeWindow* input = Make("T", fwRect(0, 0, 50, 50));
  input->SetKind(MW_KIND_TEXT_INPUT);
  input->textInput = true;
  ASSERT_TRUE(M()->RegisterTextInput(first, reinterpret_cast<const fwNativeEdit*>(uintptr_t{0x111}), &CloseEdit));
  ASSERT_TRUE(M()->RegisterTextInput(input, reinterpret_cast<const fwNativeEdit*>(uintptr_t{0x222}), &CloseEdit));
  ASSERT_EQ(input->SetFocus(), MW_OK);
  // The focus edits at place 1: the hook does not see the key.
  Trace().clear();
  g_closed = 0;
  fwEvent end = {EV_KEY_DOWN, 0, KC_END, 0};
  shell_->SendEvent(nullptr, &end);
  EXPECT_EQ(Trace(), (Lines{"T:2007", "T.own:2007"}));
  EXPECT_EQ(g_closed, 0u) << "the End-key rule runs with the hook";
  // With filtering during edits it does, and the End key closes the edit.
  shell_->SetFilterDuringEdit(1);
  Trace().clear();
  shell_->SendEvent(nullptr, &end);
  EXPECT_EQ(Trace(), (Lines{"hook:2007", "T:2007", "T.own:2007"}));
  EXPECT_EQ(g_closed, EV_EDIT_KILLFOCUS);
  EXPECT_EQ(g_closedNative, 0x222u);
  // At place 0 the hook sees events again without the flag.
  shell_->SetFilterDuringEdit(0);
  M()->UnregisterTextInput(first);
  Trace().clear();
  fwEvent key = {EV_KEY_DOWN, 0, 'A', 0};
  shell_->SendEvent(nullptr, &key);
  EXPECT_EQ(Trace().front(), "hook:2007");
  M()->UnregisterTextInput(input);
}

TEST_F(WindowTest, ThePressRuleTellsTextInputsAndComboBoxesAboutPresses) {
  ProbeWindow* input = Make("T", fwRect(0, 0, 50, 50));
  input->SetKind(MW_KIND_TEXT_INPUT);
  input->answers[EV_MOUSE_DOWN] = FW_OK;
  Trace().clear();
  Press(5, 5);
  EXPECT_EQ(Trace(), (Lines{"hook:200a", "T:200a"})) << "option 5 off";
  ASSERT_EQ(M()->SetOption(5, 1), MW_OK);
  Trace().clear();
  Press(5, 5);
  EXPECT_EQ(Trace(), (Lines{"hook:200a", "T.own:1", "T:200a"}));
  EXPECT_EQ(shell_->PressedAgainWindow(), input);
  M()->SetOption(5, 0);
}

// ---------------------------------------------------------------- hooks

std::vector<std::pair<int32_t, void*>> g_idle;
void IdleHook(int32_t kind, void* context) { g_idle.push_back({kind, context}); }
// Two objects a hook can be added with.
int g_hookObject, g_otherObject;

class IdleTest : public WindowTest {
 protected:
  void Tick(uint32_t ms = 100) {
    engine::ManualTicks::Advance(ms);
    Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
  }
  engine::ManualTicks ticks_;
};

TEST_F(IdleTest, TwoArrowKeysNotifyOnceAndIdle1500MsAfterTheLast) {
  Make("A", fwRect(0, 0, 50, 50));
  g_idle.clear();
  ASSERT_EQ(shell_->AddHook(&IdleHook, &g_hookObject), MW_OK);
  ASSERT_EQ(shell_->AddHook(&IdleHook, &g_hookObject), MW_OK);
  EXPECT_EQ(shell_->HookCount(), 1u);
  EXPECT_EQ(shell_->RemoveHook(&IdleHook, &g_otherObject), MW_FAIL);
  KeyDown(VK_UP);
  for (int i = 0; i < 10; ++i) Tick();
  KeyDown(VK_DOWN);
  KeyDown('A');  // not an arrow: no activity
  using Calls = std::vector<std::pair<int32_t, void*>>;
  EXPECT_EQ(g_idle, (Calls{{MW_INPUT_STARTED, &g_hookObject}}));
  for (int i = 0; i < 14; ++i) Tick();
  EXPECT_EQ(g_idle, (Calls{{MW_INPUT_STARTED, &g_hookObject}})) << "1400 ms after the last key";
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(g_idle, (Calls{{MW_INPUT_STARTED, &g_hookObject}, {MW_INPUT_IDLE, &g_hookObject}}));
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(g_idle.size(), 2u) << "the idle timer stopped";
  // A press with button flags starts a period too; detection off: nothing.
  Press(5, 5);
  EXPECT_EQ(g_idle.size(), 3u);
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(g_idle.size(), 4u);
  shell_->SetIdleDetection(0);
  Press(5, 5);
  EXPECT_EQ(g_idle.size(), 4u);
  EXPECT_FALSE(shell_->IdleTimerRunning());
}

// ---------------------------------------------------------------- settings

TEST_F(WindowTest, TheDefaultScrollBarWidthStaysWithin8And15) {
  const std::pair<int32_t, int32_t> cases[] = {{5, 8}, {20, 15}, {8, 8}, {15, 15}, {11, 11}, {-3, 8}};
  for (auto [in, stored] : cases) {
    EXPECT_EQ(shell_->SetDefaultScrollBarWidth(in), MW_OK);
    int32_t out = 0;
    EXPECT_EQ(shell_->GetDefaultScrollBarWidth(&out), MW_OK);
    EXPECT_EQ(out, stored) << in;
  }
  EXPECT_EQ(shell_->GetDefaultScrollBarWidth(nullptr), MW_E_INVALID_PARAMETER);
}

TEST_F(WindowTest, CustomDrawEntriesAreFoundByClassAndKey) {
  uintptr_t a = 9, b = 9, c = 9;
  EXPECT_EQ(shell_->AddCustomDraw(4125, 1, 1, 2, 3), MW_FAIL) << "disabled";
  EXPECT_EQ(shell_->FindCustomDraw(4125, 1, &a, &b, &c), 0);
  EXPECT_EQ(a + b + c, 0u);
  ASSERT_EQ(shell_->EnableCustomDraw(1), MW_OK);
  const uintptr_t wide = uintptr_t(0xfedcba9876543210ull);
  for (uint32_t i = 0; i < 12; ++i) ASSERT_EQ(shell_->AddCustomDraw(4125 + i, i, i, wide, i + 1), MW_OK);
  EXPECT_EQ(shell_->AddCustomDraw(4125, 0, 7, 7, 7), MW_OK);  // after the first equal one
  EXPECT_EQ(shell_->CustomDrawCount(), 13);
  EXPECT_EQ(shell_->FindCustomDraw(4125 + 11, 11, &a, &b, &c), 1);
  EXPECT_EQ(a, 11u);
  EXPECT_EQ(b, wide);
  EXPECT_EQ(c, 12u);
  EXPECT_EQ(shell_->FindCustomDraw(4125, 0, &a, &b, &c), 1);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(shell_->FindCustomDraw(4125, 5, &a, &b, &c), 0);
  EXPECT_EQ(shell_->EnableCustomDraw(0), MW_OK);
  EXPECT_EQ(shell_->FindCustomDraw(4125, 0, &a, &b, &c), 0);
  EXPECT_EQ(a + b + c, 0u);
}

TEST_F(WindowTest, DitheringNeedsOption6AndMarksTheSubtree) {
  ProbeWindow* a = Make("A", fwRect(0, 0, 50, 50));
  ProbeWindow* child = Make("C", fwRect(0, 0, 10, 10), a);
  ProbeWindow* top = Make("T", fwRect(0, 0, 10, 10), a, MWS_TOPLAYER);
  EXPECT_EQ(shell_->SetDithering(0, a), MW_OK);
  EXPECT_EQ(child->Style() & MWS_NODITHER, 0u) << "option 6 off";
  ASSERT_EQ(M()->SetOption(6, 1), MW_OK);
  EXPECT_EQ(shell_->SetDithering(0, a), MW_OK);
  for (mwWindow* w : {static_cast<mwWindow*>(a), static_cast<mwWindow*>(child), static_cast<mwWindow*>(top)}) {
    EXPECT_NE(w->Style() & MWS_NODITHER, 0u);
  }
  EXPECT_TRUE(shell_->RootWindow()->IsInvalid());
  EXPECT_EQ(shell_->SetDithering(1, a), MW_OK);
  EXPECT_EQ(top->Style() & MWS_NODITHER, 0u);
  EXPECT_EQ(shell_->Dithering(), 1);
  // The dither mode answers only with the extra window set.
  EXPECT_EQ(shell_->QueryDitherMode(), MW_FAIL);
  auto* extra = new mwWindow();
  shell_->SetExtraWindow(extra);
  EXPECT_EQ(shell_->QueryDitherMode(), MW_OK);
  M()->SetOption(6, 0);
  EXPECT_EQ(shell_->QueryDitherMode(), MW_FAIL);
}

TEST_F(WindowTest, OptionWordsAndTheirReaders) {
  uint32_t out = 5;
  EXPECT_EQ(shell_->SetOptionWords23(0, 40), MW_OK);
  EXPECT_EQ(shell_->GetOptionWord3(0x10000, 0, &out), MW_OK);
  EXPECT_EQ(out, 40u);
  EXPECT_EQ(shell_->SetOptionWord3(0, 1, 50), MW_OK);
  EXPECT_EQ(shell_->GetOptionWord3(0x10000, 0, &out), MW_OK);
  EXPECT_EQ(out, 40u) << "kind 1 changes nothing";
  out = 5;
  EXPECT_EQ(shell_->GetOptionWord3(0, 0, &out), MW_OK);
  EXPECT_EQ(out, 5u) << "without flag 0x10000 nothing is written";
  EXPECT_EQ(shell_->GetOptionWord3(0x10000, 0, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(shell_->CheckOptionOut(0, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(shell_->CheckOptionOut(0, &out), MW_OK);
  EXPECT_EQ(shell_->SetOptionWord1(13), MW_OK);
  EXPECT_EQ(shell_->OptionWord1(), 13u);
  void* texts = nullptr;
  EXPECT_EQ(shell_->GetControlTexts(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(shell_->GetControlTexts(&texts), MW_OK);
  EXPECT_NE(texts, nullptr) << "made with the event manager";
  uint32_t look[kScrollLookWords] = {};
  EXPECT_EQ(shell_->SetDefaultScrollLook(nullptr), MW_FAIL);
  EXPECT_EQ(shell_->SetDefaultScrollLook(look), MW_OK);
}

TEST_F(WindowTest, PointerModeLoadsTheArrowImage) {
  // A real 3 x 2 PNG in the program folder, where the file service looks.
  {
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    std::filesystem::create_directories(folder);
    const uint32_t pixels[6] = {0xff0000, 0x00ff00, 0x0000ff, 0, 0xffffff, 0x808080};
    ASSERT_TRUE(corvane::testhost::WritePng(folder + "/arrow.png", pixels, 3, 2, 3));
  }
  mwPointer* pointer = M()->Pointer();
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(shell_->SetPointerMode(3), MW_FAIL);
  ProbeWindow* main = Make("M", fwRect(0, 0, 50, 50));
  ProbeWindow* first = Make("F", fwRect(0, 0, 5, 5), main);
  ASSERT_EQ(main->SetProperty(MW_PROP_MAIN_WINDOW, 0), MW_OK);
  EXPECT_EQ(shell_->GetTargetWindow(), first);
  Trace().clear();
  ASSERT_EQ(shell_->SetPointerMode(MW_POINTER_SHOWN), MW_OK);
  int32_t mode = 0;
  shell_->GetPointerMode(&mode);
  EXPECT_EQ(mode, MW_POINTER_SHOWN);
  ASSERT_NE(pointer->arrowImage, nullptr);
  fwSize size;
  ASSERT_NE(mw_GetGraphicsPort(), nullptr);
  ASSERT_EQ(mw_GetGraphicsPort()->ImageSize(pointer->arrowImage, &size), MW_OK);
  EXPECT_EQ(size, fwSize(3, 2));
  EXPECT_EQ(pointer->image, pointer->arrowImage);
  EXPECT_EQ(Trace(), (Lines{"F:2023"}));
  EXPECT_EQ(shell_->SetPointerMode(MW_POINTER_HIDDEN), MW_OK);
  EXPECT_EQ(pointer->on, 0);
  // The relayed settings keep their limits.
  struct Case {
    fwResult (mwEventManager::*set)(int32_t);
    int32_t value;
    int32_t mwPointer::*field;
    int32_t stored;
  } cases[] = {
      {&mwEventManager::SetPointerStep, 0, &mwPointer::step, 12},
      {&mwEventManager::SetPointerStep, 5, &mwPointer::step, 5},
      {&mwEventManager::SetPointerInterval, 0, &mwPointer::repeatInterval, 10},
      {&mwEventManager::SetPointerInterval, 500, &mwPointer::repeatInterval, 1000},
      {&mwEventManager::SetPointerInterval, 25, &mwPointer::repeatInterval, 250},
      {&mwEventManager::SetPointerParameter, -5, &mwPointer::doubleClickInterval, 0},
      {&mwEventManager::SetPointerParameter, 5000, &mwPointer::doubleClickInterval, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((shell_->*c.set)(c.value), MW_OK);
    EXPECT_EQ(pointer->*c.field, c.stored) << c.value;
  }
  // A pointer that is off does not move; one that is on does.
  fwPoint before, at;
  EXPECT_EQ(shell_->GetPointerPosition(&before), MW_OK);
  EXPECT_EQ(shell_->MovePointerTo(30, 40), MW_OK);
  EXPECT_EQ(shell_->GetPointerPosition(&at), MW_OK);
  EXPECT_EQ(at, before);
  ASSERT_EQ(shell_->SetPointerMode(MW_POINTER_SHOWN), MW_OK);
  EXPECT_EQ(shell_->MovePointerTo(30, 40), MW_OK);
  EXPECT_EQ(shell_->GetPointerPosition(&at), MW_OK);
  EXPECT_EQ(at, fwPoint(30, 40));
  shell_->SetPointerMode(MW_POINTER_HIDDEN);
}

}  // namespace
}  // namespace wintest
