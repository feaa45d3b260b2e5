// The main frame's command handler on a started library with the stand-in
// core and a page server on 127.0.0.1: which window each application event
// is accepted from, the navigation commands on the active view, new windows
// and switching to a view that asked for a page, popup answers (exit, login,
// saved logins), the keyboard's URL request and the typed address, and the
// frame's other application events.
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "middleware/windows/mwWindow.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/base/uiPort.h"
#include "ui/toolkit/uiEdit.h"

namespace viewtest {
namespace {

constexpr fwResult kRejected = 0x80360100u;
constexpr fwResult kDone = 0x40360100u;
constexpr fwResult kDoneEndRoute = 0x40360101u;

class CommandTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    // The view mode changes only with every bar in place: plain windows
    // stand in for the title bar and the progress bar.
    Frame()->SetTitleBar(MakeChild());
    Frame()->SetProgressBar(MakeChild());
  }
  void TearDown() override {
    ViewTest::TearDown();
  }

  // A plain child window of the frame (for the popup, keyboard and stop
  // button places, which the frame then owns).
  uiWindow* MakeChild() {
    auto* window = new uiWindow();
    fwRect rect = {0, 0, 100, 40};
    if (!window->Create(Frame(), &rect, 0)) {
      delete window;
      return nullptr;
    }
    return window;
  }

  void Post(uint32_t id, uintptr_t p1, uintptr_t p2) {
    fwEvent event = {id, 0, p1, p2};
    ASSERT_TRUE(fw_Succeeded(Frame()->Native()->PostEvent(&event)));
  }
  fwResult Dispatch(uiWindow* window, uint32_t id, uintptr_t p1, uintptr_t p2) {
    fwEvent event = {id, 0, p1, p2};
    return uiWindow::DispatchEvent(window, &event);
  }
  // A text in the engine heap, as senders hand them over.
  char* EngineText(const std::string& text) {
    auto* copy = static_cast<char*>(fw_GetSystem()->Alloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
  }
  void AllowWindows() {
    SetInt(KEY_MULTIWINDOW, 1);
    Corvane_SetAvailableMemoryOverride(uint64_t(1) << 32);
  }
  bool WaitUrl(uiBrowser* view, const std::string& url, int ms = 10000) {
    bool ok = engine_->host().PumpUntil([&] { return UrlOf(view) == url; }, ms);
    WaitIdle(view);
    return ok;
  }
  // A flag's stored byte; `fallback` when the read fails.
  uint8_t ReadFlag(uint32_t key, uint8_t fallback) {
    uint8_t value = fallback;
    uint32_t size = sizeof value;
    uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, key, &value, &size, 0);
    return value;
  }
  // EV_PAGE_NEW_WINDOW for `view` with the server's `path`, its text in the
  // engine heap as the engine sends it.
  void PostPageFor(uiBrowser* view, const char* path) {
    Post(EV_PAGE_NEW_WINDOW, reinterpret_cast<uintptr_t>(view), reinterpret_cast<uintptr_t>(EngineText(Url(path))));
  }
  size_t Requests(const std::string& path) {
    const auto& lines = server_->Lines();
    return size_t(std::count(lines.begin(), lines.end(), "req " + path));
  }
};

// ------------------------------------------------------------ the filter

TEST_F(CommandTest, EachEventIsAcceptedOnlyFromItsWindow) {
  uiMainFrame* frame = Frame();
  uiWindow* popup = MakeChild();
  uiWindow* keyboard = MakeChild();
  uiWindow* stop = MakeChild();
  ASSERT_TRUE(popup && keyboard && stop);
  frame->SetPopupWindow(popup);
  frame->SetInputKeyboard(keyboard, 0);
  frame->SetStopButton(stop);
  uiWindow* panel = frame->Panel();
  uiWindow* view = Active();
  struct Case {
    uint32_t id;
    uiWindow* window;
    uintptr_t p1, p2;
    fwResult result;
  } cases[] = {
      {UIEV_CHILD_DESTROYED, frame, 0, 0, kDone},
      {UIEV_CHILD_DESTROYED, panel, 0, 0, kDone},
      {UIEV_CHILD_DESTROYED, view, 0, 0, kRejected},
      {UIEV_FOCUSED, frame, 0, 0, kDone},
      {UIEV_FOCUSED, panel, 0, 0, kRejected},
      {UIEV_FOCUS_EXIT_DOWN, panel, 0, 0, kDone},
      {UIEV_FOCUS_EXIT_RIGHT, panel, 0, 0, kDone},
      {UIEV_FOCUS_EXIT_UP, frame, 0, 0, kRejected},
      {UIEV_CLICKED, frame, 0, 0, kRejected},
      {UIEV_CLICKED, popup, 0, 0, kRejected},
      {EV_POPUP_ANSWER, frame, EV_CONFIRM_EXIT, 19, kRejected},
      {EV_POPUP_ANSWER, keyboard, EV_CONFIRM_EXIT, 19, kRejected},
      {EV_POPUP_ANSWER, popup, EV_CONFIRM_EXIT, 19, kDone},
      {EV_UI_BEFORE_NAVIGATION, frame, 0, 0, kRejected},
      {EV_VIEW_URL_CHANGED, panel, 0, 0, kRejected},
      {EV_PAGE_LOAD_STARTED, view, 0, 0, kDone},
      {EV_TEXT_INPUT_DONE, frame, 0, 0, kRejected},
      {EV_TEXT_INPUT_DONE, popup, 0, 0, kRejected},
      {EV_DOWNLOAD_STATUS, frame, 0, 0, kDoneEndRoute},
      {EV_DOWNLOAD_STATUS, view, 0, 0, kRejected},
      {EV_COMMAND, frame, 0, 0, kDone},
      {EV_COMMAND, panel, CMD_STOP, 0, kRejected},
      {EV_COMMAND, view, CMD_STOP, 0, kRejected},
      {EV_SHOW_KEYBOARD, view, 0, 0, kRejected},
      {EV_WINDOW_CLOSED, panel, 0, 0, kRejected},
      {EV_EXIT_APP, frame, 0, 0, kRejected},
      {EV_CLOSE_SCREEN, frame, 4, 0, kDone},
      {EV_FEED_LINK_FOUND, frame, 0, 0, kRejected},
      {0x2003f7, frame, 0, 0, kRejected},  // a feed item chosen: not the frame's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame->OnEvent(uiEvent(c.id, c.window, c.p1, c.p2)), c.result) << std::hex << c.id;
  }
  // None of the rejected ones changed anything.
  EXPECT_EQ(frame->InputKeyboard(), keyboard);
  EXPECT_EQ(frame->PopupWindow(), popup);
  EXPECT_EQ(frame->WindowCount(), 1u);
}

// ------------------------------------------------------------ commands on the active view

TEST_F(CommandTest, TheActiveViewsNavigationReachesTheFrame) {
  uiBrowser* view = Active();
  // A screen covered the view and a keyboard was open: the view's own
  // navigation notices bring the browser view mode back and end the keyboard.
  Frame()->SetViewMode(0);
  Frame()->SetInputKeyboard(MakeChild(), 0);
  ASSERT_NE(Frame()->InputKeyboard(), nullptr);
  ASSERT_TRUE(Load(view, Url("/page/1")));
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  EXPECT_EQ(Frame()->InputKeyboard(), nullptr);
}

TEST_F(CommandTest, NavigationCommandsReachTheActiveView) {
  uiBrowser* view = Active();
  ASSERT_TRUE(Load(view, Url("/page/1")));
  ASSERT_TRUE(Load(view, Url("/page/2")));
  Post(EV_COMMAND, CMD_BACK, 0);
  EXPECT_TRUE(WaitUrl(view, Url("/page/1")));
  EXPECT_EQ(TitleOf(view), "Page 1");
  Post(EV_COMMAND, CMD_FORWARD, 0);
  EXPECT_TRUE(WaitUrl(view, Url("/page/2")));
  EXPECT_EQ(TitleOf(view), "Page 2");

  SetText(KEY_HOME_URL, Url("/page/3").c_str());
  Post(EV_COMMAND, CMD_HOME, 0);
  EXPECT_TRUE(WaitUrl(view, Url("/page/3")));
  size_t before = Requests("/page/3");
  Post(EV_COMMAND, CMD_RELOAD, 0);
  engine_->host().PumpUntil([&] { return Requests("/page/3") > before; }, 5000);
  WaitIdle(view);
  EXPECT_EQ(Requests("/page/3"), before + 1);

  // The address edit's text is loaded by CMD_GO; an empty one loads nothing.
  auto* edit = new uiEdit();
  fwRect rect = {0, 0, 200, 30};
  ASSERT_TRUE(edit->Create(Frame(), &rect, ""));
  Frame()->SetAddressEdit(edit);
  EXPECT_EQ(Frame()->RunCommand(CMD_GO, 0), 0);
  edit->SetText(Url("/page/4").c_str());
  Post(EV_COMMAND, CMD_GO, 0);
  EXPECT_TRUE(WaitUrl(view, Url("/page/4")));
  Frame()->SetAddressEdit(nullptr);
  delete edit;
}

TEST_F(CommandTest, TheStopButtonStopsTheLoad) {
  uiBrowser* view = Active();
  uiWindow* stop = MakeChild();
  ASSERT_NE(stop, nullptr);
  Frame()->SetStopButton(stop);
  fwBrowserHandle* handle = view->Handle();
  handle->control->Navigate(handle, Url("/slow").c_str());
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Requests("/slow") > 0; }, 5000));
  ASSERT_NE(view->Controller()->MainFrameLoading(), 0u);

  Dispatch(stop, UIEV_CLICKED, 0, 0);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return probe_->Count(EV_COMMAND) > 0; }, 3000));
  const EventProbe::Seen* command = probe_->Last(EV_COMMAND);
  EXPECT_EQ(command->param1, CMD_STOP);
  EXPECT_EQ(command->param2, reinterpret_cast<uintptr_t>(Frame()));
  // The 20-second page ends at once.
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return view->Controller()->MainFrameLoading() == 0; }, 3000));
}

TEST_F(CommandTest, CommandsWithoutAViewOrAScreenDoNothing) {
  // Screens open through the screen factory: none here.
  EXPECT_EQ(Frame()->RunCommand(SCREEN_HISTORY, 0), 0);
  EXPECT_EQ(Frame()->RunCommand(SCREEN_FAVORITES, 0), 0);
  EXPECT_EQ(Frame()->RunCommand(9999, 0), 0);
  EXPECT_EQ(Frame()->WindowCount(), 1u);
  // Optimization mode flips both ways.
  SetInt(KEY_OPTIMIZATION_MODE, 0);
  Frame()->SetViewMode(0);
  EXPECT_EQ(Frame()->RunCommand(CMD_TOGGLE_OPTIMIZATION_MODE, 0), 1);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  EXPECT_EQ(ReadFlag(KEY_OPTIMIZATION_MODE, 0), 1);
  Frame()->RunCommand(CMD_TOGGLE_OPTIMIZATION_MODE, 0);
  EXPECT_EQ(ReadFlag(KEY_OPTIMIZATION_MODE, 1), 0);
}

// ------------------------------------------------------------ windows

TEST_F(CommandTest, WindowRequestsAreServedAndFreed) {
  AllowWindows();
  uiBrowser* first = Active();
  auto request = [&](uint32_t kind, const char* url, const char* name, const char* fourth) {
    auto* record = static_cast<uiWindowRequest*>(fw_GetSystem()->Alloc(sizeof(uiWindowRequest)));
    record->kind = kind;
    record->url = url ? EngineText(url) : nullptr;
    record->name = name ? EngineText(name) : nullptr;
    record->fourth = fourth ? EngineText(fourth) : nullptr;
    return reinterpret_cast<uintptr_t>(record);
  };
  // A request with a URL loads it in the active view.
  std::string url = Url("/page/5");
  Post(EV_OPEN_NEW_WINDOW, reinterpret_cast<uintptr_t>(first), request(1, url.c_str(), "second", nullptr));
  EXPECT_TRUE(WaitUrl(first, url));
  EXPECT_EQ(Frame()->WindowCount(), 1u);
  // Without one a new window opens in front.
  Post(EV_OPEN_NEW_WINDOW, reinterpret_cast<uintptr_t>(first), request(1, nullptr, "second", "fourth"));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->WindowCount() == 2; }, 3000));
  EXPECT_NE(Active(), first);
  EXPECT_EQ(Frame()->PreviousActiveView(), first);
  // The frame keeps its own copies of the request's texts.
  EXPECT_STREQ(Frame()->WindowRequest()->name, "second");
  EXPECT_STREQ(Frame()->WindowRequest()->fourth, "fourth");
}

TEST_F(CommandTest, APageForAnotherViewBringsItToTheFront) {
  AllowWindows();
  uiBrowser* first = Active();
  ASSERT_EQ(Frame()->OpenWindowWithUrl("", 0), 1);
  uiBrowser* second = Active();
  ASSERT_NE(first, second);

  PostPageFor(first, "/page/6");
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Active() == first; }, 3000));
  EXPECT_EQ(Frame()->PreviousActiveView(), second);
  EXPECT_TRUE(WaitUrl(first, Url("/page/6")));

  // Towards the active view: only the page loads.
  PostPageFor(first, "/page/7");
  EXPECT_TRUE(WaitUrl(first, Url("/page/7")));
  EXPECT_EQ(Active(), first);
  EXPECT_EQ(Frame()->PreviousActiveView(), second);

  // A URL the target recorded as cancelled brings it forward without a load.
  second->OnLoadError(-999, Url("/page/8").c_str());
  PostPageFor(second, "/page/8");
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Active() == second; }, 3000));
  Pump(300);
  EXPECT_EQ(Requests("/page/8"), 0u);
}

TEST_F(CommandTest, APageForAnotherViewLoadsWithEffectsOff) {
  AllowWindows();
  uiBrowserApp::Current()->SetEffectsFlag(0);
  uiBrowser* first = Active();
  ASSERT_EQ(Frame()->OpenWindowWithUrl("", 0), 1);
  PostPageFor(first, "/page/13");
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Active() == first; }, 3000));
  EXPECT_TRUE(WaitUrl(first, Url("/page/13")));
}

TEST_F(CommandTest, APageForAClosedViewIsDropped) {
  AllowWindows();
  uiBrowser* first = Active();
  ASSERT_EQ(Frame()->OpenWindowWithUrl("", 0), 1);
  uiBrowser* second = Active();
  // The event waits in the queue while its view goes.
  PostPageFor(second, "/page/9");
  Frame()->CloseWindow(second, 0);
  Frame()->RemoveWindow(second);
  Pump(300);
  EXPECT_EQ(Active(), first);
  EXPECT_EQ(Requests("/page/9"), 0u);
}

TEST_F(CommandTest, NavigateUrlAsksForAnAddressOrOpensIt) {
  AllowWindows();
  Post(EV_NAVIGATE_URL, 0, 0);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->KeyboardCount() == 1; }, 3000));
  const uiFrameKeyboard& keyboard = Frame()->LastKeyboard();
  EXPECT_STREQ(keyboard.text.GetString(), "http://");
  EXPECT_EQ(keyboard.inputMode, UI_INPUT_MODE_URL);
  EXPECT_EQ(keyboard.style, UI_URL_REQUEST_STYLE);
  EXPECT_EQ(keyboard.listener, Frame());
  EXPECT_EQ(keyboard.edit, nullptr);
  EXPECT_EQ(keyboard.maxLength, 0u);

  std::string url = Url("/page/10");
  Post(EV_NAVIGATE_URL, reinterpret_cast<uintptr_t>(url.c_str()), 0);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->WindowCount() == 2; }, 3000));
  EXPECT_TRUE(WaitUrl(Active(), url));
  // With four windows nothing happens, not even the keyboard.
  ASSERT_EQ(Frame()->OpenWindowWithUrl("", 0), 1);
  ASSERT_EQ(Frame()->OpenWindowWithUrl("", 0), 1);
  ASSERT_EQ(Frame()->WindowCount(), 4u);
  Post(EV_NAVIGATE_URL, 0, 0);
  Post(EV_NAVIGATE_URL, reinterpret_cast<uintptr_t>(url.c_str()), 0);
  Pump(200);
  EXPECT_EQ(Frame()->KeyboardCount(), 1u);
  EXPECT_EQ(Frame()->WindowCount(), 4u);
  // Without multiple windows neither.
  SetInt(KEY_MULTIWINDOW, 0);
  Frame()->CloseWindow(Active(), 0);
  Frame()->RemoveWindow(Frame()->PreviousActiveView());
  Post(EV_NAVIGATE_URL, 0, 0);
  Pump(200);
  EXPECT_EQ(Frame()->KeyboardCount(), 1u);
}

// ------------------------------------------------------------ popups

TEST_F(CommandTest, TheLoginPopupHoldsThePageUntilAnswered) {
  uiBrowser* view = Active();
  ASSERT_TRUE(Load(view, Url("/page/1")));
  uiWindow* popup = MakeChild();
  Frame()->SetPopupWindow(popup);
  ASSERT_EQ(view->PageActive(), 1);
  int32_t count = view->ActivityCount();
  Post(EV_COMMAND, CMD_LOGIN, 0);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->LastPopup().answerEvent == EV_LOGIN_POPUP; }, 3000));
  EXPECT_EQ(Frame()->LastPopup().kind, UI_POPUP_LOGIN);
  EXPECT_EQ(view->ActivityCount(), count + 1);
  EXPECT_EQ(view->PageActive(), 0);
  // Any button lets the page go again.
  Dispatch(Frame()->PopupWindow(), EV_POPUP_ANSWER, EV_LOGIN_POPUP, 6);
  EXPECT_EQ(view->ActivityCount(), count);
  EXPECT_EQ(view->PageActive(), 1);
}

TEST_F(CommandTest, PopupAnswersByEventAndButton) {
  uiBrowser* view = Active();
  ASSERT_TRUE(Load(view, Url("/page/1")));
  uiWindow* popup = MakeChild();
  Frame()->SetPopupWindow(popup);

  // Saving a login without a filled form fails: "never" says so, the first
  // button leaves it to the menu's close.
  uint32_t popups = Frame()->PopupCount();
  Dispatch(Frame()->PopupWindow(), EV_POPUP_ANSWER, EV_MENU_POPUP_ANSWER, 18);
  EXPECT_EQ(Frame()->PopupCount(), popups);
  Dispatch(Frame()->PopupWindow(), EV_POPUP_ANSWER, EV_MENU_POPUP_ANSWER, 15);
  EXPECT_EQ(Frame()->LastPopup().textId, 343u);
  EXPECT_EQ(Frame()->LastPopup().kind, UI_POPUP_NOTICE);

  // "Invalid URL" answered: the keyboard asks for an address again.
  Dispatch(Frame()->PopupWindow(), EV_POPUP_ANSWER, EV_INVALID_URL_POPUP_DONE, 5);
  EXPECT_EQ(Frame()->KeyboardCount(), 1u);
  EXPECT_STREQ(Frame()->LastKeyboard().text.GetString(), "http://");

  // Going back on line reloads the page (a popup of the frame's that stays
  // up: the notice above closes itself in time). The destruction notices
  // of the windows replaced so far are let through first: they name
  // addresses that a new window may take again.
  Pump(50);
  popup = MakeChild();
  Frame()->SetPopupWindow(popup);
  SetInt(KEY_OFFLINEMODE, 1);
  size_t before = Requests("/page/1");
  Dispatch(popup, EV_POPUP_ANSWER, EV_VIEW_POPUP_ANSWER, 18);
  Pump(200);
  EXPECT_EQ(Requests("/page/1"), before);
  Dispatch(popup, EV_POPUP_ANSWER, EV_VIEW_POPUP_ANSWER, 19);
  engine_->host().PumpUntil([&] { return Requests("/page/1") > before; }, 5000);
  WaitIdle(view);
  EXPECT_EQ(Requests("/page/1"), before + 1);
  EXPECT_EQ(ReadFlag(KEY_OFFLINEMODE, 1), 0);

  // The popup window going away clears the frame's place for it.
  ASSERT_EQ(Frame()->PopupWindow(), popup);
  popup->Destroy();
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->PopupWindow() == nullptr; }, 3000));
}

// ------------------------------------------------------------ typed addresses

TEST_F(CommandTest, TypedAddresses) {
  uiBrowser* view = Active();
  uiWindow* keyboard = MakeChild();
  Frame()->SetInputKeyboard(keyboard, 0);
  struct Case {
    const char* typed;
    bool invalid;
  } invalid[] = {
      {"http://www.", true}, {"www.", true}, {"WWW.", true}, {"  HTTP://WWW.  ", true},
      {"   ", true},         {"", true},     {"http", true}, {"w", true},
  };
  for (const Case& c : invalid) {
    uint32_t popups = Frame()->PopupCount();
    Dispatch(keyboard, EV_TEXT_INPUT_DONE, 0, reinterpret_cast<uintptr_t>(c.typed));
    EXPECT_EQ(Frame()->PopupCount(), popups + 1) << c.typed;
    EXPECT_EQ(Frame()->LastPopup().textId, 210u) << c.typed;
    EXPECT_EQ(Frame()->LastPopup().answerEvent, EV_INVALID_URL_POPUP_DONE);
  }
  // An address in capitals: scheme and host lower-cased, path and query kept.
  std::string url = Url("/page/11?Q=AbC");
  std::string typed = "  HTTP" + url.substr(4) + " ";
  Dispatch(keyboard, EV_TEXT_INPUT_DONE, 0, reinterpret_cast<uintptr_t>(typed.c_str()));
  EXPECT_TRUE(WaitUrl(view, url));
  EXPECT_EQ(Requests("/page/11?Q=AbC"), 1u);
  // The page's new address took the keyboard away; the same address typed
  // again is not loaded twice.
  EXPECT_EQ(Frame()->InputKeyboard(), nullptr);
  keyboard = MakeChild();
  Frame()->SetInputKeyboard(keyboard, 0);
  Dispatch(keyboard, EV_TEXT_INPUT_DONE, 0, reinterpret_cast<uintptr_t>(url.c_str()));
  Pump(300);
  EXPECT_EQ(Requests("/page/11?Q=AbC"), 1u);

  // A keyboard opened for a URL request opens a new window.
  AllowWindows();
  Frame()->SetInputKeyboard(keyboard, UI_INPUT_MODE_URL);
  std::string other = Url("/page/12");
  Dispatch(keyboard, EV_TEXT_INPUT_DONE, 0, reinterpret_cast<uintptr_t>(other.c_str()));
  EXPECT_EQ(Frame()->WindowCount(), 2u);
  EXPECT_NE(Active(), view);
  EXPECT_TRUE(WaitUrl(Active(), other));

  // The keyboard goes with EV_HIDE_KEYBOARD.
  Post(EV_HIDE_KEYBOARD, 0, 0);
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return Frame()->InputKeyboard() == nullptr; }, 3000));
}

// ------------------------------------------------------------ application events

TEST_F(CommandTest, ApplicationEventsAndTheirEffects) {
  uiMainFrame* frame = Frame();
  uiBrowser* view = Active();
  struct Case {
    const char* name;
    uint32_t id;
    uiWindow* window;
    uintptr_t p1, p2;
    uint32_t viewMode;      // after the event
    uint32_t popupText;     // the last popup's text, 0 for no new popup
  } cases[] = {
      {"window closed", EV_WINDOW_CLOSED, frame, 0, 0, 0, 0},
      {"title bar menu", EV_TITLEBAR_MENU, frame, 0, 0, 1, 0},
      {"before navigation", EV_UI_BEFORE_NAVIGATION, view, 0, 0, 2, 0},
      {"url changed", EV_VIEW_URL_CHANGED, view, 0, 0, 1, 0},
      {"window closed again", EV_WINDOW_CLOSED, frame, 0, 0, 0, 0},
      {"menu closed, other answer", EV_MENU_POPUP_CLOSED, frame, EV_MENU_POPUP_ANSWER, 19, 0, 0},
      {"menu closed, other popup", EV_MENU_POPUP_CLOSED, frame, EV_VIEW_POPUP_ANSWER, 18, 0, 0},
      {"menu closed, save refused", EV_MENU_POPUP_CLOSED, frame, EV_MENU_POPUP_ANSWER, 18, 0, 609},
      {"unsupported format", EV_UNSUPPORTED_FORMAT, frame, 0, 0, 0, 633},
      {"low memory", EV_FRAME_EVENT_52, frame, 0, 0, 0, 467},
      {"low memory once", EV_FRAME_EVENT_52, frame, 0, 0, 0, 0},
      {"title bar menu in mode 0", EV_TITLEBAR_MENU, frame, 0, 0, 1, 0},
  };
  // Without a title bar the mode stays.
  frame->SetTitleBar(nullptr);
  EXPECT_NE(frame->OnEvent(uiEvent(EV_WINDOW_CLOSED, frame, 0, 0)), kRejected);
  EXPECT_EQ(frame->ViewMode(), 1u);
  frame->SetTitleBar(MakeChild());
  for (const Case& c : cases) {
    uint32_t popups = frame->PopupCount();
    EXPECT_NE(frame->OnEvent(uiEvent(c.id, c.window, c.p1, c.p2)), kRejected) << c.name;
    EXPECT_EQ(frame->ViewMode(), c.viewMode) << c.name;
    if (c.popupText) {
      EXPECT_EQ(frame->PopupCount(), popups + 1) << c.name;
      EXPECT_EQ(frame->LastPopup().textId, c.popupText) << c.name;
    } else {
      EXPECT_EQ(frame->PopupCount(), popups) << c.name;
    }
  }
  // The URL change and the title bar menu take the input keyboard away.
  frame->SetInputKeyboard(MakeChild(), 0);
  frame->OnEvent(uiEvent(EV_VIEW_URL_CHANGED, view, 0, 0));
  EXPECT_EQ(frame->InputKeyboard(), nullptr);
  frame->SetInputKeyboard(MakeChild(), 0);
  frame->OnEvent(uiEvent(EV_TITLEBAR_MENU, frame, 0, 0));
  EXPECT_EQ(frame->InputKeyboard(), nullptr);
}

TEST_F(CommandTest, UnsupportedFormatStopsTheLoad) {
  uiBrowser* view = Active();
  fwBrowserHandle* handle = view->Handle();
  handle->control->Navigate(handle, Url("/slow").c_str());
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Requests("/slow") > 0; }, 5000));
  Post(EV_UNSUPPORTED_FORMAT, 0, 0);
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return view->Controller()->MainFrameLoading() == 0; }, 3000));
  EXPECT_EQ(Frame()->LastPopup().textId, 633u);
}

TEST_F(CommandTest, TheDownloadScreensResultIsCut) {
  uiMainFrame* frame = Frame();
  std::string longText(400, 'x');
  longText[258] = 'y';
  frame->OnEvent(uiEvent(EV_DOWNLOAD_SCREEN_RESULT, frame, reinterpret_cast<uintptr_t>(longText.c_str()), 400));
  EXPECT_EQ(std::strlen(frame->DownloadResultText()), 259u);
  EXPECT_EQ(frame->DownloadResultText()[258], 'y');
  // A length beyond the text stops at its end.
  const char* shortText = "file.txt";
  frame->OnEvent(uiEvent(EV_DOWNLOAD_SCREEN_RESULT, frame, reinterpret_cast<uintptr_t>(shortText), 200));
  EXPECT_STREQ(frame->DownloadResultText(), "file.txt");
  frame->OnEvent(uiEvent(EV_DOWNLOAD_SCREEN_RESULT, frame, reinterpret_cast<uintptr_t>(shortText), 4));
  EXPECT_STREQ(frame->DownloadResultText(), "file");
  frame->OnEvent(uiEvent(EV_DOWNLOAD_SCREEN_RESULT, frame, reinterpret_cast<uintptr_t>(shortText), 0));
  EXPECT_STREQ(frame->DownloadResultText(), "");
}

// The application's end leaves the library in a state a later start in the
// same process does not come back from: this suite runs last.
class CommandExitTest : public CommandTest {};

TEST_F(CommandExitTest, TheExitQuestionStopsOnlyOnTheFirstButton) {
  uiWindow* popup = MakeChild();
  ASSERT_NE(popup, nullptr);
  Frame()->SetPopupWindow(popup);
  // Leaving the last window asks first.
  Dispatch(Frame()->PopupWindow(), EV_POPUP_ANSWER, EV_EXIT_APP, 18);
  EXPECT_EQ(Frame()->LastPopup().answerEvent, EV_CONFIRM_EXIT);
  EXPECT_EQ(Frame()->LastPopup().textId, 452u);
  ASSERT_NE(Frame()->PopupWindow(), nullptr) << "the question is up";
  // A real box closes on its first answer: a plain window takes its place
  // for the answers below (after the replaced windows' notices are through).
  Pump(50);
  popup = MakeChild();
  Frame()->SetPopupWindow(popup);
  uint32_t popups = Frame()->PopupCount();
  // The second button, the third, Back: nothing.
  for (uintptr_t button : {uintptr_t(19), uintptr_t(5), uintptr_t(6)}) {
    Dispatch(popup, EV_POPUP_ANSWER, EV_CONFIRM_EXIT, button);
    Pump(50);
    EXPECT_EQ(uiBrowserApp::Current()->State(), UIAPP_STATE_RUNNING) << button;
  }
  EXPECT_EQ(Frame()->PopupCount(), popups);
  // The same answer from a window that is not the frame's popup: nothing.
  uiWindow* stranger = MakeChild();
  Dispatch(stranger, EV_POPUP_ANSWER, EV_CONFIRM_EXIT, 18);
  Frame()->OnEvent(uiEvent(EV_POPUP_ANSWER, Frame(), EV_CONFIRM_EXIT, 18));
  EXPECT_EQ(uiBrowserApp::Current()->State(), UIAPP_STATE_RUNNING);
  delete stranger;
  // The first button stops the application.
  uiBrowserApp* app = uiBrowserApp::Current();
  ASSERT_EQ(app->State(), UIAPP_STATE_RUNNING);
  ASSERT_EQ(Frame()->PopupWindow(), popup);
  // The probe goes while the engine's fonts are there: the application's
  // end below ends them.
  delete probe_;
  probe_ = nullptr;
  Dispatch(popup, EV_POPUP_ANSWER, EV_CONFIRM_EXIT, 18);
  // The stop waits until the answer's event is over: it deletes the frame
  // that is handling it.
  EXPECT_EQ(app->State(), UIAPP_STATE_RUNNING);
  // It runs to its end: the application goes.
  EXPECT_TRUE(engine_->host().PumpUntil([] { return uiBrowserApp::Current() == nullptr; }, 5000));
}

}  // namespace
}  // namespace viewtest
