// A window as an event sink: its user handler, events posted to it and
// delivered from the event loop, its creation and destruction, and the
// (hook, context) pairs of the shell.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwMessages.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwScrollBar.h"
#include "middleware/windows/mwWindow.h"
#include "tests/middleware/events/mw_fixture.h"

namespace {

constexpr uint32_t kSinkEvent = 0x200385;

struct Seen {
  uint32_t id;
  uintptr_t param1;
  uintptr_t userData;
};

// What the handler saw, and what it answers.
struct Sink {
  std::vector<Seen> seen;
  fwResult answer = FW_OK;
  std::function<void(fwEvent*)> during;

  static fwResult Handler(fwEvent* event, uintptr_t userData) {
    auto* self = reinterpret_cast<Sink*>(userData);
    self->seen.push_back({event->id, event->param1, userData});
    if (self->during) self->during(event);
    return self->answer;
  }
};

// A window that records what reaches its own handlers.
class RecordingWindow : public mwWindow {
 public:
  fwResult OnCreate() override {
    own.push_back(EV_CREATE);
    return mwWindow::OnCreate();
  }
  fwResult OnDestroy() override {
    own.push_back(EV_DESTROY);
    return mwWindow::OnDestroy();
  }
  fwResult OnKeyUp(mwKeyInput input) override {
    own.push_back(EV_KEY_UP);
    return mwWindow::OnKeyUp(input);
  }
  std::vector<uint32_t> own;
};

class WindowEvents : public StartedLibrary {
 protected:
  // A created sink window with one reference (the test's).
  RecordingWindow* NewSink(Sink* sink) {
    auto* w = new RecordingWindow();
    w->AddRef();
    EXPECT_EQ(w->SetEventHandler(&Sink::Handler), MW_OK);
    // The answer of EV_CREATE's delivery: the handler's.
    EXPECT_EQ(w->Create(0, nullptr, nullptr, reinterpret_cast<uintptr_t>(sink)), sink->answer);
    return w;
  }
};

TEST_F(WindowEvents, CreateRegistersAHiddenFullScreenWindowAndSendsCreate) {
  Sink sink;
  RecordingWindow* w = NewSink(&sink);
  ASSERT_NE(Manager()->Shell(), nullptr);
  EXPECT_TRUE(Manager()->Shell()->IsRegistered(w));
  EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(w->Rect().Width(), Manager()->ScreenWidth());
  EXPECT_EQ(w->Rect().Height(), Manager()->ScreenHeight());
  ASSERT_EQ(sink.seen.size(), 1u);
  EXPECT_EQ(sink.seen[0].id, EV_CREATE);
  EXPECT_EQ(sink.seen[0].userData, reinterpret_cast<uintptr_t>(&sink));
  // The handler took it: the window's own handling did not run.
  EXPECT_TRUE(w->own.empty());
  // A hidden window is no target of the pointer.
  EXPECT_EQ(Manager()->Shell()->FindWindowAt(5, 5, 0), Manager()->Shell()->RootWindow());
  w->Release();
}

TEST_F(WindowEvents, CreateLinksAChildUnderItsParent) {
  Sink sink;
  RecordingWindow* parent = NewSink(&sink);
  auto* w = new RecordingWindow();
  w->AddRef();
  EXPECT_EQ(w->Create(0, nullptr, parent, 0), MW_OK);
  EXPECT_TRUE(Manager()->Shell()->IsRegistered(w));
  EXPECT_EQ(w->Parent(), parent);
  EXPECT_EQ(parent->Children().PeekFirst(), w);
  w->Release();
  parent->Release();
}

TEST_F(WindowEvents, APostedEventArrivesFromTheLoopAfterThePostReturned) {
  Sink sink;
  RecordingWindow* w = NewSink(&sink);
  sink.seen.clear();
  fwEvent kick = {kSinkEvent, 0, 77, 0};
  EXPECT_EQ(w->PostEvent(&kick), MW_OK);
  // Queued, not delivered inside the post.
  EXPECT_TRUE(sink.seen.empty());
  EXPECT_EQ(Manager()->QueuedCount(), 1u);
  // The post gave the host loop a turn: pumping it delivers.
  host_->Pump();
  ASSERT_EQ(sink.seen.size(), 1u);
  EXPECT_EQ(sink.seen[0].id, kSinkEvent);
  EXPECT_EQ(sink.seen[0].param1, 77u);
  EXPECT_EQ(Manager()->QueuedCount(), 0u);
  w->Release();
}

TEST_F(WindowEvents, AnEventPostedByTheHandlerFollowsInTheSameDrain) {
  Sink sink;
  RecordingWindow* w = NewSink(&sink);
  sink.seen.clear();
  bool returnedFirst = false;
  sink.during = [&](fwEvent* e) {
    if (e->param1 != 1) return;
    fwEvent again = {kSinkEvent, 0, 2, 0};
    EXPECT_EQ(w->PostEvent(&again), MW_OK);
    returnedFirst = sink.seen.size() == 1;
  };
  fwEvent first = {kSinkEvent, 0, 1, 0};
  w->PostEvent(&first);
  Send(WM_USER, 9, 0);  // any host message drains the queue
  EXPECT_TRUE(returnedFirst);
  ASSERT_EQ(sink.seen.size(), 2u);
  EXPECT_EQ(sink.seen[1].param1, 2u);
  EXPECT_EQ(Manager()->QueuedCount(), 0u);
  w->Release();
}

TEST_F(WindowEvents, TheWindowsOwnHandlingRunsWhenTheHandlerAsksForIt) {
  struct Case {
    bool handler;
    fwResult answer;
    bool ownRuns;
    fwResult result;
  } cases[] = {
      {true, FW_OK, false, FW_OK},
      // The middleware's success carries the same low bits as "process the
      // default handler": the own handler runs after it as well.
      {true, MW_OK, true, MW_OK},
      {true, FW_E_EVT_PASS_DEF_HANDLER, false, FW_E_EVT_PASS_DEF_HANDLER},
      {true, FW_E_EVT_PROCESS_DEF_HANDLER, true, MW_OK},
      {false, 0, true, MW_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Sink sink;
    sink.answer = c.answer;
    RecordingWindow w;
    w.SetUserData(reinterpret_cast<uintptr_t>(&sink));
    w.SetEventHandler(c.handler ? &Sink::Handler : nullptr);
    fwEvent e = {EV_KEY_UP, 0, 0, 0};
    EXPECT_EQ(w.DispatchEvent(&e, 1), c.result);
    EXPECT_EQ(sink.seen.size(), c.handler ? 1u : 0u);
    EXPECT_EQ(w.own.size(), c.ownRuns ? 1u : 0u);
  }
}

// Each input handler receives the event's words read once into its typed
// form: the window's own handling sees the same bits the record carried.
TEST_F(WindowEvents, EachInputHandlerReadsItsEventsWordsOnce) {
  // What a handler saw: the event it stands for and up to four fields.
  struct Typed {
    uint32_t id;
    int64_t a, b, c, d;
    bool operator==(const Typed&) const = default;
  };
  class TypedWindow : public mwWindow {
   public:
    fwResult OnKeyDown(mwKeyInput in) override { return Note({EV_KEY_DOWN, in.key, int64_t(in.parameter), 0, 0}); }
    fwResult OnKeyUp(mwKeyInput in) override { return Note({EV_KEY_UP, in.key, int64_t(in.parameter), 0, 0}); }
    fwResult OnMouseDown(mwPointerInput in) override { return Note(Pointer(EV_MOUSE_DOWN, in)); }
    fwResult OnMouseUp(mwPointerInput in) override { return Note(Pointer(EV_MOUSE_UP, in)); }
    fwResult OnMouseWheel(mwWheelInput in) override {
      wheel = in.ToEvent();
      return Note({EV_MOUSE_WHEEL, in.keyState, in.distance, in.x, in.y});
    }
    fwResult OnScroll(mwScrollInput in) override { return Note({EV_SCROLL, in.request, in.x, in.y, 0}); }
    fwResult OnPointerScroll(mwPointerScroll in) override {
      return Note({EV_POINTER_SCROLL, in.accelerating, in.dx, in.dy, 0});
    }
    fwResult OnPointerState(mwPointerState in) override { return Note({EV_POINTER_STATE, in.state, in.x, in.y, 0}); }
    std::vector<Typed> seen;
    fwEvent wheel = {};

   private:
    static Typed Pointer(uint32_t id, mwPointerInput in) {
      const fwPoint at = in.ContentPoint();
      return {id, in.state, at.x, at.y, 0};
    }
    fwResult Note(const Typed& typed) {
      seen.push_back(typed);
      return MW_OK;
    }
  };
  const uintptr_t wide = (uintptr_t(0x1234) << 32) | 0x5678;  // a key parameter is handed on whole
  const uintptr_t wheelWord = (uintptr_t(uint16_t(-120)) << 16) | 4;
  const struct {
    fwEvent event;
    Typed typed;
  } cases[] = {
      {{EV_KEY_DOWN, 0, KC_DOWN, wide}, {EV_KEY_DOWN, KC_DOWN, int64_t(wide), 0, 0}},
      {{EV_KEY_UP, 0, KC_OK, 7}, {EV_KEY_UP, KC_OK, 7, 0, 0}},
      // Points are content positions: each half a signed 16-bit number.
      {{EV_MOUSE_DOWN, 0, 8, 0xfff00005u}, {EV_MOUSE_DOWN, 8, 5, -16, 0}},
      {{EV_MOUSE_UP, 0, 1, 0x0020fffeu}, {EV_MOUSE_UP, 1, -2, 32, 0}},
      {{EV_MOUSE_WHEEL, 0, wheelWord, 0x00140030u}, {EV_MOUSE_WHEEL, 4, -120, 0x30, 0x14}},
      {{EV_SCROLL, 0, MW_SB_THUMB, (100u << 16) | 7}, {EV_SCROLL, MW_SB_THUMB, 7, 100, 0}},
      {{EV_POINTER_SCROLL, 0, 1, 0xfffcfffdu}, {EV_POINTER_SCROLL, 1, -3, -4, 0}},
      {{EV_POINTER_SCROLL, 0, 0, 0x00000005u}, {EV_POINTER_SCROLL, 0, 5, 0, 0}},
      {{EV_POINTER_STATE, 0, 1, (50u << 16) | 40}, {EV_POINTER_STATE, 1, 40, 50, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event.id);
    TypedWindow w;
    fwEvent e = c.event;
    EXPECT_EQ(w.DispatchEvent(&e, 1), MW_OK);
    ASSERT_EQ(w.seen.size(), 1u);
    EXPECT_EQ(w.seen[0], c.typed);
    if (c.event.id == EV_MOUSE_WHEEL) {
      // A turn handed on is the same event.
      EXPECT_EQ(w.wheel.id, EV_MOUSE_WHEEL);
      EXPECT_EQ(w.wheel.param1, c.event.param1);
      EXPECT_EQ(w.wheel.param2, c.event.param2);
    }
  }
}

TEST_F(WindowEvents, AReceiverTakesTheHandlersPlaceUntilAHandlerIsSet) {
  struct Receiver final : mwEventReceiver {
    fwResult OnWindowEvent(fwEvent* event) override {
      seen.push_back(event->id);
      return answer;
    }
    std::vector<uint32_t> seen;
    fwResult answer = FW_OK;
  } receiver;
  Sink sink;
  RecordingWindow w;
  w.SetUserData(reinterpret_cast<uintptr_t>(&sink));
  w.SetEventHandler(&Sink::Handler);
  w.SetEventReceiver(&receiver);
  EXPECT_EQ(w.EventHandler(), nullptr);
  fwEvent e = {EV_KEY_UP, 0, 0, 0};
  EXPECT_EQ(w.DispatchEvent(&e, 1), FW_OK);
  EXPECT_EQ(receiver.seen, (std::vector<uint32_t>{EV_KEY_UP}));
  EXPECT_TRUE(sink.seen.empty());
  EXPECT_TRUE(w.own.empty()) << "the receiver's answer kept the own handler out";
  receiver.answer = FW_E_EVT_PROCESS_DEF_HANDLER;
  EXPECT_EQ(w.DispatchEvent(&e, 1), MW_OK);
  EXPECT_EQ(w.own.size(), 1u);
  // A handler set through the property drops the receiver.
  EXPECT_EQ(w.SetProperty(MW_PROP_HANDLER, reinterpret_cast<uintptr_t>(&Sink::Handler)), MW_OK);
  EXPECT_EQ(w.EventReceiver(), nullptr);
  EXPECT_EQ(w.DispatchEvent(&e, 1), FW_OK);
  EXPECT_EQ(receiver.seen.size(), 2u);
  EXPECT_EQ(sink.seen.size(), 1u);
}

TEST_F(WindowEvents, DestroyDeliversDestroyAndResetsTheWindowWhenItSucceeds) {
  Sink sink;
  RecordingWindow* w = NewSink(&sink);
  sink.seen.clear();
  EXPECT_EQ(w->Destroy(), MW_OK);
  ASSERT_EQ(sink.seen.size(), 1u);
  EXPECT_EQ(sink.seen[0].id, EV_DESTROY);
  EXPECT_EQ(w->EventHandler(), nullptr);
  EXPECT_EQ(w->UserData(), 0u);
  // Still registered until the last reference goes.
  EXPECT_TRUE(Manager()->Shell()->IsRegistered(w));
  w->Release();
}

TEST_F(WindowEvents, ARefusedDestroyKeepsTheWindow) {
  Sink sink;
  RecordingWindow* w = NewSink(&sink);
  sink.answer = FW_E_EVT_PASS_DEF_HANDLER;
  EXPECT_EQ(w->Destroy(), FW_E_EVT_PASS_DEF_HANDLER);
  EXPECT_EQ(w->EventHandler(), &Sink::Handler);
  EXPECT_EQ(w->UserData(), reinterpret_cast<uintptr_t>(&sink));
  w->Release();
}

TEST_F(WindowEvents, AHandlerMayReleaseItsWindowWhileItIsDestroyed) {
  Sink sink;
  RecordingWindow* w = NewSink(&sink);
  mwEventManager* shell = Manager()->Shell();
  // The handler drops the only reference, as the network's sink does.
  sink.during = [&](fwEvent* e) {
    if (e->id == EV_DESTROY) w->Release();
  };
  EXPECT_EQ(w->Destroy(), MW_OK);
  EXPECT_FALSE(shell->IsRegistered(w));
}

TEST_F(WindowEvents, DestroyAndPostWithoutAnEventManager) {
  RecordingWindow w;
  EXPECT_EQ(w.Destroy(), MW_E_MISSING_OBJECT);
  EXPECT_EQ(w.PostEvent(nullptr), MW_E_INVALID_PARAMETER);
}

TEST_F(WindowEvents, AnEventPostedToAWindowThatWentIsNotDelivered) {
  Sink sink;
  RecordingWindow* w = NewSink(&sink);
  sink.seen.clear();
  fwEvent kick = {kSinkEvent, 0, 1, 0};
  w->PostEvent(&kick);
  w->Release();  // the last reference: the window leaves its event manager
  host_->Pump();
  Send(WM_USER, 1, 0);
  EXPECT_TRUE(sink.seen.empty());
  EXPECT_EQ(Manager()->QueuedCount(), 0u);
}

void HookA(int32_t, void*) {}
void HookB(int32_t, void*) {}

TEST_F(WindowEvents, HooksOfTheShellArePairsKeptOnce) {
  void* out = nullptr;
  ASSERT_EQ(System()->GetShell(&out), MW_OK);
  auto* shell = static_cast<mwEventManager*>(out);
  ASSERT_EQ(shell, Manager()->Shell());
  // Hooks are added with objects 1 and 2; 0 stands for no object.
  int objects[3] = {};
  struct Step {
    bool add;
    mwInputHook hook;
    int object;
    fwResult result;
    uint32_t count;
  } steps[] = {
      {true, nullptr, 1, MW_FAIL, 0},  {true, &HookA, 0, MW_FAIL, 0},
      {true, &HookA, 1, MW_OK, 1},     {true, &HookA, 1, MW_OK, 1},
      {true, &HookA, 2, MW_OK, 2},     {true, &HookB, 1, MW_OK, 3},
      {false, &HookB, 2, MW_FAIL, 3},  {false, nullptr, 1, MW_FAIL, 3},
      {false, &HookA, 1, MW_OK, 2},    {false, &HookA, 1, MW_FAIL, 2},
      {false, &HookB, 1, MW_OK, 1},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    void* context = s.object ? &objects[s.object] : nullptr;
    fwResult r = s.add ? shell->AddHook(s.hook, context) : shell->RemoveHook(s.hook, context);
    EXPECT_EQ(r, s.result);
    EXPECT_EQ(shell->HookCount(), s.count);
  }
  // The last pair stays: the event manager frees it when it goes.
  shell->Release();
}

}  // namespace
