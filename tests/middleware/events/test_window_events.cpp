// A window as an event sink: its user handler, events posted to it and
// delivered from the event loop, its creation and destruction, and the
// (hook, context) pairs of the shell.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwMessages.h"
#include "middleware/windows/mwEventManager.h"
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
  fwResult OnKeyUp(uintptr_t key, uintptr_t param2) override {
    own.push_back(EV_KEY_UP);
    return mwWindow::OnKeyUp(key, param2);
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
