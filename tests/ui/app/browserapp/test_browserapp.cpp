// The browser application on a started library with the real components:
// the start (settings, managers, the network's working values, the main
// frame and its drawing surface size), the event route, and the two-stage
// stop (network flush, storage end notice, then the system's stop and the
// closing message), also when the network completes later.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwShared.h"
#include "framework/fwStart.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwMessages.h"
#include "framework/ids/stClassIds.h"
#include "library/components/lbComponentTable.h"
#include "middleware/windows/mwEventManager.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwNetworkStart.h"
#include "framework/engine/nwICache.h"
#include "storage/stStorage.h"
#include "tests/network/http/context_fakes.h"
#include "tests/common/net/engine.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/uiBrowserApp.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiSettings.h"
#include "ui/toolkit/uiLayoutManager.h"

namespace {

constexpr UINT kEngineClosed = WM_CB_ENGINE_CLOSED;

class BrowserAppTest : public ::testing::Test {
 protected:
  void Start() {
    engine_ = std::make_unique<engine::Engine>(root_.path());
    ASSERT_TRUE(engine_->started());
    app_ = uiBrowserApp::Current();
    ASSERT_NE(app_, nullptr);
  }
  void TearDown() override { engine_.reset(); }
  int Closed() {
    engine_->host().Pump();
    return engine_->host().Count(kEngineClosed);
  }
  // An engine event through the application's event manager, as the queue
  // delivers it.
  fwResult Deliver(uint32_t id, uintptr_t param1 = 0, uintptr_t param2 = 0) {
    fwEvent event = {id, 0, param1, param2};
    return app_->EventManager()->SendEvent(nullptr, &event);
  }

  corvane::testhost::DeviceRoot root_;
  std::unique_ptr<engine::Engine> engine_;
  uiBrowserApp* app_ = nullptr;
};

TEST_F(BrowserAppTest, StartMakesTheApplicationItsManagersAndTheMainFrame) {
  Start();
  EXPECT_EQ(app_->State(), UIAPP_STATE_RUNNING);
  EXPECT_EQ(app_->Mode(), UIAPP_MODE_NORMAL);
  EXPECT_EQ(app_->EffectsFlag(), 1);
  EXPECT_EQ(app_->IsSuspended(), 0);
  EXPECT_EQ(uiAppContext::Application(), static_cast<uiApplication*>(app_));
  EXPECT_NE(app_->GetWindowManager(), nullptr);
  EXPECT_NE(app_->GetResourceManager(), nullptr);
  ASSERT_NE(app_->GetLayoutManager(), nullptr);
  EXPECT_EQ(app_->GetLayoutManager()->orientation(), uiLayoutManager::kPortrait);
  EXPECT_NE(app_->GetTransitionEngine(), nullptr);
  EXPECT_EQ(uiAppContext::TransitionEngine(), app_->GetTransitionEngine());
  ASSERT_NE(app_->MainFrame(), nullptr);
  EXPECT_EQ(uiAppContext::MainFrame(), static_cast<uiWindow*>(app_->MainFrame()));
  EXPECT_NE(app_->MainFrame()->Native(), nullptr);
  EXPECT_EQ(app_->MainFrame()->WindowCount(), 1u);  // the first browser window
  EXPECT_NE(app_->MainFrame()->ActiveView(), nullptr);
  EXPECT_EQ(app_->MainFrame()->ViewMode(), 1u);
  // The event manager is the shell and the application its hook's context.
  EXPECT_EQ(engine_->Manager()->Shell(), app_->EventManager());
  // The system holds the one reference; a second holder is refused.
  EXPECT_EQ(app_->HolderCount(), 1);
  EXPECT_EQ(app_->Attach(), 0x80300000u);
  EXPECT_EQ(app_->HolderCount(), 1);
}

TEST_F(BrowserAppTest, NetworkWorkingValuesReadBack) {
  Start();
  nwNetworkSettings* settings = nw_Context().settings;
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->poolLimit, 50);
  EXPECT_EQ(settings->maxOpenSockets, 60);
  EXPECT_EQ(settings->sessionValue, 15);
  EXPECT_EQ(settings->maxConnections, 50);
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  ASSERT_NE(cache, nullptr);
  int32_t allow = 0;
  uint32_t size = sizeof allow;
  ASSERT_EQ(uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, KEY_ALLOW_COOKIE, &allow, &size, 0), 1);
  uint8_t accept = 0xEE;
  ASSERT_TRUE(fw_Succeeded(cache->GetCookieEnabled(&accept)));
  EXPECT_EQ(accept, uint8_t(allow & 0xFF));
  char host[64] = {};
  int32_t hostSize = sizeof host;
  uint16_t port = 7;
  ASSERT_TRUE(fw_Succeeded(cache->GetProxy(NW_PROXY_HTTP, host, &hostSize, &port)));
  EXPECT_EQ(hostSize, 0);  // the device gives no proxy
}

// The surface takes the settings' percentages of the screen: 200 % of
// 480 x 800 is 960 x 1600; the default is the screen itself.
TEST_F(BrowserAppTest, SurfaceSizeFollowsTheSettings) {
  Start();
  int32_t x = 0, y = 0;
  uint32_t size = 4;
  uiSettings* s = uiSettings::GetInstance();
  ASSERT_EQ(s->Access(nullptr, UI_SETTING_READ, KEY_SURFACE_SIZE_X, &x, &size, 0), 1);
  ASSERT_EQ(s->Access(nullptr, UI_SETTING_READ, KEY_SURFACE_SIZE_Y, &y, &size, 0), 1);
  EXPECT_EQ(app_->MainFrame()->SurfaceSize().width, x * 480 / 100);
  EXPECT_EQ(app_->MainFrame()->SurfaceSize().height, y * 800 / 100);
  int32_t twice = 200;
  size = 4;
  ASSERT_EQ(s->Access(nullptr, UI_SETTING_WRITE, KEY_SURFACE_SIZE_X, &twice, &size, 0), 1);
  ASSERT_EQ(s->Access(nullptr, UI_SETTING_WRITE, KEY_SURFACE_SIZE_Y, &twice, &size, 0), 1);
  engine_.reset();

  Start();
  EXPECT_EQ(app_->MainFrame()->SurfaceSize().width, 960);
  EXPECT_EQ(app_->MainFrame()->SurfaceSize().height, 1600);
}

// A change of the screen lays the main frame out again: the frame takes the
// whole-frame layout rectangle, its client panel that size less the title
// area and one line.
TEST_F(BrowserAppTest, ScreenChangeLaysTheMainFrameOut) {
  Start();
  uiMainFrame* frame = app_->MainFrame();
  frame->SetContentSize(1, 1);
  frame->Panel()->SetContentSize(1, 1);
  fwEvent event = {EV_SCREEN_CHANGED, 0, 0, 0};
  EXPECT_EQ(uiBrowserApp::EventHandler(&event, app_, 0), 0x40360100u);
  fwRect expected;
  app_->GetLayoutManager()->GetRect(0, &expected);
  ASSERT_GT(expected.Width(), 0);
  int32_t w = 0, h = 0;
  frame->GetContentSize(&w, &h);
  EXPECT_EQ(w, expected.Width());
  EXPECT_EQ(h, expected.Height());
  // The panel holds the frame's controls (the stop button): its own layout
  // change then sizes its content to its client area at least.
  frame->Panel()->GetContentSize(&w, &h);
  fwRect client;
  frame->Panel()->GetClientRect(&client);
  EXPECT_EQ(w, expected.Width());
  EXPECT_EQ(h, std::max(expected.Height() - 1, client.Height()));
  EXPECT_EQ(uiBrowserApp::Current(), app_);
}

// The host's empty start text keeps the stored home page.
TEST_F(BrowserAppTest, EmptyStartTextKeepsTheHomePage) {
  Start();
  const char* home = "http://example.org/start";
  uint32_t size = uint32_t(std::strlen(home) + 1);
  ASSERT_EQ(uiSettings::GetInstance()->Access(nullptr, UI_SETTING_WRITE, KEY_HOME_URL, &home, &size, 0), 1);
  engine_.reset();
  Start();
  char buffer[256] = {};
  size = sizeof buffer;
  ASSERT_EQ(uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, KEY_HOME_URL, buffer, &size, 0), 1);
  EXPECT_STREQ(buffer, "http://example.org/start");
}

// "offline:favorite" is a mode, not a page: the application runs in mode 3
// and the stored home page stays as it is.
TEST(BrowserAppStart, OfflineFavoritesIsAModeNotAHomePage) {
  corvane::testhost::DeviceRoot root;
  Corvane_SetDeviceRoot(root.path().c_str());
  corvane::testhost::HeadlessHost host;
  host.SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    Browser_OnEvent(w, m, wp, lp);
    return 0;
  });
  fwHostCallbacks callbacks = {};
  static const char kStart[] = "offline:favorite";
  ASSERT_EQ(fw_LibraryState().started, 0);
  EXPECT_EQ(Browser_Initilize(host.window(), reinterpret_cast<uintptr_t>(kStart), &callbacks), 0u);
  host.Activate();
  uiBrowserApp* app = uiBrowserApp::Current();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->Mode(), UIAPP_MODE_OFFLINE_FAVORITES);
  EXPECT_EQ(app->State(), UIAPP_STATE_RUNNING);
  char home[256] = {};
  uint32_t size = sizeof home;
  ASSERT_EQ(uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, KEY_HOME_URL, home, &size, 0), 1);
  EXPECT_STRNE(home, kStart);
  Browser_Finalize();
  EXPECT_TRUE(host.PumpUntil([] { return !fw_LibraryState().started; }, 3000));
  EXPECT_EQ(uiBrowserApp::Current(), nullptr);
}

// What the application sees of the stop, from a storage listener that was
// registered before the application's own (so it runs first).
struct StopTrace {
  int endNotices = 0;    // the flush ended (6)
  int errorNotices = 0;  // the flush failed (7)
  bool appAliveAtEnd = false;
  uint32_t stateAtEnd = 0;
  uint8_t networkStoppedAtEnd = 0;
};
StopTrace g_trace;

void TraceStorage(stEventRecord* record, void*) {
  if (!record || (record->code != STG_EVENT_FLUSH_END && record->code != STG_EVENT_FLUSH_ERROR)) return;
  ++(record->code == STG_EVENT_FLUSH_END ? g_trace.endNotices : g_trace.errorNotices);
  uiBrowserApp* app = uiBrowserApp::Current();
  g_trace.appAliveAtEnd = app != nullptr;
  g_trace.stateAtEnd = app ? app->State() : 0;
  nwNetworkSettings* settings = nw_Context().settings;
  g_trace.networkStoppedAtEnd = settings ? settings->stopped : 0;
}

void ListenToStorage() {
  g_trace = StopTrace();
  fwRef service;
  ASSERT_TRUE(fw_CreateInstance(&service, CLSID_STORAGE_SERVICE));
  ASSERT_TRUE(fw_Succeeded(service.As<IStorageService>()->AddListener(TraceStorage, nullptr)));
}

// Finalize: 2035, EV_EXIT_APP, the network flushes, the storage finishes
// while the application waits in state 5, and then the system ends the
// application and the host gets the closing message once. The storage's
// flush after the network's stop ends with its end notice, not a failure.
TEST_F(BrowserAppTest, FinalizeStopsThroughNetworkAndStorage) {
  Start();
  ListenToStorage();
  EXPECT_EQ(Closed(), 0);
  EXPECT_EQ(Browser_Finalize(), 1);
  EXPECT_EQ(Closed(), 1);
  EXPECT_EQ(uiBrowserApp::Current(), nullptr);
  EXPECT_EQ(g_trace.endNotices, 1);
  EXPECT_EQ(g_trace.errorNotices, 0);
  EXPECT_TRUE(g_trace.appAliveAtEnd);
  EXPECT_EQ(g_trace.stateAtEnd, UIAPP_STATE_STORAGE);
  EXPECT_EQ(g_trace.networkStoppedAtEnd, 1);
  EXPECT_EQ(Browser_Finalize(), 1);
  EXPECT_EQ(Closed(), 1);
  EXPECT_EQ(uiBrowserApp::Current(), nullptr);
}

// The End key stops the application by the same road, from any window: the
// key as the host message queue hands it to the engine (the host's own
// Browser_OnEvent keeps the End key back).
TEST_F(BrowserAppTest, EndKeyStops) {
  Start();
  fwHostMessage left = {engine_->window(), WM_KEYDOWN, 37, 1};
  fw_PostEvent(&left);  // not the application's
  EXPECT_NE(uiBrowserApp::Current(), nullptr);
  EXPECT_EQ(Closed(), 0);
  fwHostMessage end = {engine_->window(), WM_KEYDOWN, 35, 1};
  fw_PostEvent(&end);
  EXPECT_EQ(uiBrowserApp::Current(), nullptr);
  EXPECT_EQ(Closed(), 1);
  fw_PostEvent(&end);  // the engine has stopped: nothing more
  EXPECT_EQ(Closed(), 1);
}

// The table of the application's own events.
TEST_F(BrowserAppTest, EventTable) {
  Start();
  struct Row {
    uint32_t id;
    uintptr_t param1;
    fwResult expected;
    uint8_t suspendedAfter;
  };
  const Row rows[] = {
      {EV_LOST_FOCUS, 0, UIAPP_CONSUMED, 1},
      {EV_GOT_FOCUS, 0, UIAPP_CONSUMED, 0},
      {EV_CHAR, 'a', UIAPP_NOT_CONSUMED, 0},
      {EV_TIMING_PROBE_IN, 0, UIAPP_NOT_CONSUMED, 0},
      {0x201d, KC_END, UIAPP_NOT_CONSUMED, 0},
      {EV_UI_REFRESH, 0x101, UIAPP_NOT_CONSUMED, 0},
      {EV_COPYDATA, 0, UIAPP_NOT_CONSUMED, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    fwEvent event = {row.id, 0, row.param1, 0};
    EXPECT_EQ(uiBrowserApp::EventHandler(&event, app_, 0), row.expected);
    EXPECT_EQ(app_->IsSuspended(), row.suspendedAfter);
    EXPECT_EQ(app_->State(), UIAPP_STATE_RUNNING);
  }
  EXPECT_EQ(app_->MainFrame()->PointerModeFlag(), 1);  // low byte of 0x101
  // A UI text by its id in the frame's popup, kind 5, no answer; the event
  // goes on.
  uint32_t popups = app_->MainFrame()->PopupCount();
  fwEvent show = {EV_SHOW_TEXT, 0, 343, 0};
  EXPECT_EQ(uiBrowserApp::EventHandler(&show, app_, 0), UIAPP_NOT_CONSUMED);
  EXPECT_EQ(app_->MainFrame()->PopupCount(), popups + 1);
  EXPECT_EQ(app_->MainFrame()->LastPopup().textId, 343u);
  EXPECT_EQ(app_->MainFrame()->LastPopup().kind, 5u);
  EXPECT_EQ(app_->MainFrame()->LastPopup().answerEvent, 0u);
  EXPECT_STREQ(app_->MainFrame()->LastPopup().text.GetString(), "Failed to Save!");
  fwEvent event = {EV_EXIT_APP, 0, 0, 0};
  EXPECT_EQ(uiBrowserApp::EventHandler(&event, nullptr, 0), 0x80360100u);  // no application
  EXPECT_NE(uiBrowserApp::Current(), nullptr);
}

// The network stop may complete later: the application waits in state 4, a
// second exit request meanwhile flushes nothing again, and the completion
// leads on to the storage and the end.
// A scheduler with traffic left: it takes the pending stop while the
// exit request runs and is taken away again right after it.
struct PendingNetwork {
  PendingNetwork() { held.cancelDone = false; }
  nwtest::SchedulerStandIn held;
};

TEST_F(BrowserAppTest, LaterNetworkCompletionAndTwoExitRequests) {
  Start();
  ListenToStorage();
  PendingNetwork network;
  {
    nwtest::InContext<nwSchedulerControl> use(&nw_Context().schedulerControl, &network.held);
    EXPECT_EQ(Deliver(EV_EXIT_APP), UIAPP_CONSUMED);
  }
  EXPECT_EQ(network.held.pendingStops, 1);
  ASSERT_NE(uiBrowserApp::Current(), nullptr);
  EXPECT_EQ(app_->State(), UIAPP_STATE_STOPPING);
  EXPECT_EQ(app_->IsSuspended(), 1);
  // The second request is ignored: no second flush (with the real network
  // back in place it would complete at once and end the application).
  EXPECT_EQ(Deliver(EV_EXIT_APP), UIAPP_CONSUMED);
  ASSERT_NE(uiBrowserApp::Current(), nullptr);
  EXPECT_EQ(app_->State(), UIAPP_STATE_STOPPING);
  EXPECT_EQ(g_trace.endNotices, 0);

  // The network's completion arrives later on the UI thread (on the device
  // inside the engine's event drain, which the test runs right after it).
  ASSERT_NE(network.held.words.callback, nullptr);
  network.held.words.callback(1, network.held.words.context);
  engine_->Manager()->ProcessQueue();
  EXPECT_EQ(uiBrowserApp::Current(), nullptr);
  EXPECT_EQ(g_trace.endNotices, 1);
  EXPECT_EQ(g_trace.errorNotices, 0);
  EXPECT_TRUE(g_trace.appAliveAtEnd);
  EXPECT_EQ(g_trace.stateAtEnd, UIAPP_STATE_STORAGE);
  // The engine has closed once, and a later message adds nothing.
  fwHostMessage key = {engine_->window(), WM_KEYDOWN, 37, 1};
  fw_PostEvent(&key);
  EXPECT_EQ(Closed(), 1);
  EXPECT_EQ(fw_LibraryState().started, 0);
}

// An application that ended itself in a drain no host message followed yet
// does not keep the library started: a new start runs a new application.
TEST_F(BrowserAppTest, AStartAfterTheApplicationEndedItselfRunsAgain) {
  Start();
  PendingNetwork network;
  {
    nwtest::InContext<nwSchedulerControl> use(&nw_Context().schedulerControl, &network.held);
    EXPECT_EQ(Deliver(EV_EXIT_APP), UIAPP_CONSUMED);
  }
  ASSERT_NE(network.held.words.callback, nullptr);
  network.held.words.callback(1, network.held.words.context);
  engine_->Manager()->ProcessQueue();
  ASSERT_EQ(uiBrowserApp::Current(), nullptr);
  fwHostCallbacks callbacks = {};
  Browser_Initilize(engine_->window(), reinterpret_cast<uintptr_t>(""), &callbacks);
  engine_->host().Activate();
  engine_->host().Pump();
  EXPECT_EQ(fw_LibraryState().started, 1);
  ASSERT_NE(uiBrowserApp::Current(), nullptr) << "the new start ran no application";
  EXPECT_EQ(uiBrowserApp::Current()->State(), UIAPP_STATE_RUNNING);
  EXPECT_EQ(Closed(), 1) << "the ended run closed once";
  EXPECT_EQ(Browser_Finalize(), 1);
  EXPECT_EQ(Closed(), 2);
  EXPECT_EQ(uiBrowserApp::Current(), nullptr);
}

// When the storage has finished while a browser window is still open, the
// system is asked to end the application only once the last window goes.
TEST_F(BrowserAppTest, EndWaitsForTheLastWindow) {
  Start();
  ListenToStorage();
  PendingNetwork network;
  {
    nwtest::InContext<nwSchedulerControl> use(&nw_Context().schedulerControl, &network.held);
    EXPECT_EQ(Deliver(EV_EXIT_APP), UIAPP_CONSUMED);
  }
  ASSERT_EQ(network.held.pendingStops, 1);

  // The stop closed the first window; a window that opened while the
  // network was stopping holds the application until it goes.
  EXPECT_EQ(app_->MainFrame()->WindowCount(), 0u);
  {
    int32_t on = 1;
    uint32_t size = sizeof on;
    ASSERT_EQ(uiSettings::GetInstance()->Access(nullptr, UI_SETTING_WRITE, KEY_MULTIWINDOW, &on, &size, 0), 1);
    ASSERT_EQ(app_->MainFrame()->OpenWindowWithUrl("", 0), 1);
    auto* window = static_cast<uiBrowser*>(app_->MainFrame()->ActiveView());
    ASSERT_NE(window, nullptr);
    network.held.words.callback(1, network.held.words.context);
    engine_->Manager()->ProcessQueue();
    EXPECT_EQ(g_trace.endNotices, 1);
    ASSERT_EQ(uiBrowserApp::Current(), app_);  // still there: a window is open
    EXPECT_EQ(app_->State(), UIAPP_STATE_ENDED);
    ui_StopApplication();  // asked again: the window still holds it
    ASSERT_EQ(uiBrowserApp::Current(), app_);

    app_->MainFrame()->CloseWindow(window, 0);
  }
  EXPECT_EQ(uiBrowserApp::Current(), nullptr);
  engine_->Manager()->ProcessQueue();
  fwHostMessage key = {engine_->window(), WM_KEYDOWN, 37, 1};
  fw_PostEvent(&key);
  EXPECT_EQ(Closed(), 1);
}

// ---------------------------------------------------------------- objects

// An application that records which of its slots the handler reached.
class RouteProbe : public uiBrowserApp {
 public:
  fwResult OnEvent(fwEvent* event, uiBrowserApp*, uintptr_t context) override {
    seen.push_back({10, event->id, context});
    return 0x40300000u;
  }
  fwResult OnScreenChanged(fwEvent* event) override {
    seen.push_back({15, event->id, 0});
    return 0x40360100u;
  }
  struct Call {
    int slot;
    uint32_t id;
    uintptr_t context;
  };
  std::vector<Call> seen;
};

TEST(BrowserAppObject, HandlerRoutesScreenChangesToTheirOwnSlot) {
  RouteProbe probe;
  fwEvent screen = {EV_SCREEN_CHANGED, 0, 0, 0};
  fwEvent other = {EV_KEY_DOWN, 0, 5, 0};
  uiBrowserApp* self = &probe;
  EXPECT_EQ(uiBrowserApp::EventHandler(&screen, self, 9), 0x40360100u);
  EXPECT_EQ(uiBrowserApp::EventHandler(&other, self, 9), 0x40300000u);
  ASSERT_EQ(probe.seen.size(), 2u);
  EXPECT_EQ(probe.seen[0].slot, 15);
  EXPECT_EQ(probe.seen[1].slot, 10);
  EXPECT_EQ(probe.seen[1].id, uint32_t(EV_KEY_DOWN));
  EXPECT_EQ(probe.seen[1].context, 9u);
}

// Before the main frame exists no event is consumed or acts.
TEST(BrowserAppObject, EventsBeforeTheMainFrameAreNotConsumed) {
  uiBrowserApp app;
  for (uint32_t id : {EV_EXIT_APP, EV_LOST_FOCUS, uint32_t(EV_KEY_DOWN)}) {
    fwEvent event = {id, 0, KC_END, 0};
    EXPECT_EQ(app.OnEvent(&event, &app, 0), UIAPP_NOT_CONSUMED);
  }
  EXPECT_EQ(app.IsSuspended(), 0);
  EXPECT_EQ(app.State(), UIAPP_STATE_CREATED);
}

// One holder: the second Attach is refused, the one Release deletes.
class CountedApp : public uiBrowserApp {
 public:
  explicit CountedApp(int* deleted) : deleted_(deleted) {}
  ~CountedApp() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(BrowserAppObject, OneHolder) {
  int deleted = 0;
  auto* app = new CountedApp(&deleted);
  EXPECT_EQ(app->HolderCount(), 0);
  EXPECT_EQ(app->Attach(), 0x40300000u);
  EXPECT_EQ(app->Attach(), 0x80300000u);
  EXPECT_EQ(app->HolderCount(), 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(app->Release(), 0x40300000u);
  EXPECT_EQ(deleted, 1);
}

// The component: its entry, its one class and its answers for others. Run in
// a child process: the entry attaches the process's shared context and the
// component's end ends the named objects of "browseruiapp".
int CheckComponent() {
  if (ui_ComponentEntry(nullptr) != 0) return 1;
  fwInitBlock init = {};
  if (ui_ComponentEntry(&init) != 1 || !init.component) return 2;
  if (std::strcmp(init.component->Name(), "browseruiapp") != 0) return 3;
  IBase* marker = reinterpret_cast<IBase*>(uintptr_t(0x10));
  IBase* out = marker;
  if (init.component->CreateInstance(2, &out) != 0x80100000u || out != marker) return 4;
  out = nullptr;
  if (init.component->CreateInstance(1, &out) != 0x40300000u || !dynamic_cast<uiBrowserApp*>(out)) return 5;
  delete out;
  if (init.component->UnregisterClasses(nullptr) != 0x40300000u) return 6;
  delete init.component;
  // The real storage component is the one linked here (not a placeholder).
  if (st_ComponentEntry(nullptr) != 0) return 7;
  return 0;
}

TEST(BrowserAppComponent, EntryAndInstances) {
  EXPECT_EXIT(std::_Exit(CheckComponent()), ::testing::ExitedWithCode(0), "");
}

// At most 51 expiry records: the 52nd replaces the oldest.
TEST(MainFrame, ExpiryRecordsKeepTheNewest51) {
  uiMainFrame frame;
  char url[32];
  for (int i = 1; i <= 52; ++i) {
    std::snprintf(url, sizeof url, "http://h/%d", i);
    ASSERT_TRUE(frame.AddExpiryRecord(url, "e", "l"));
  }
  EXPECT_EQ(frame.ExpiryRecordCount(), 51u);
  ASSERT_NE(frame.ExpiryRecordAt(0), nullptr);
  EXPECT_STREQ(frame.ExpiryRecordAt(0)->url.GetString(), "http://h/2");
  EXPECT_STREQ(frame.ExpiryRecordAt(50)->url.GetString(), "http://h/52");
  EXPECT_EQ(frame.ExpiryRecordAt(51), nullptr);
}

}  // namespace
