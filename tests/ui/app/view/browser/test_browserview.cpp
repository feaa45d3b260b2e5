// The browser view and the main frame's browser windows on a started
// library with the stand-in core: the host's handle and its callbacks, a
// page in the view, history moves, the window limit and the memory check,
// closing windows under the host's handle, and the load notices (response
// headers, feeds, downloads, unsupported content, error pages, the history
// list) with a page server on 127.0.0.1.
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/fwComponentManager.h"
#include "framework/engine/fwEngineTables.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/ids/cvClassIds.h"
#include "framework/engine/cvEngine.h"
#include "platform/win32/win32.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/base/uiPort.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/app/view/uiViewport.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace viewtest {
namespace {

// ------------------------------------------------------------ pure rules

TEST(BrowserViewRules, HistoryDateIsUnsignedFrom2028On) {
  EXPECT_EQ(uiBrowser::PackHistoryDate(127, 12, 31, 23), 0x7f0c1f17u);  // 2027
  uint32_t date2028 = uiBrowser::PackHistoryDate(128, 1, 2, 3);
  EXPECT_EQ(date2028, 0x80010203u);
  EXPECT_GT(date2028, uiBrowser::PackHistoryDate(127, 12, 31, 23));  // compared unsigned
}

TEST(BrowserViewRules, LoggedUrlsLoseTheirCredentials) {
  struct Case {
    const char* url;
    const char* shown;
  } cases[] = {
      {"http://user:pass@host/a", "http://host/a"},
      {"https://u@host:8080/p?q=a@b", "https://host:8080/p?q=a@b"},
      {"http://host/path@x", "http://host/path@x"},
      {"about:blank", "about:blank"},
      {"ftp://a:b@c@host/", "ftp://host/"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(uiBrowser::RedactUrl(c.url).GetString(), c.shown) << c.url;
  }
}

TEST(BrowserViewRules, ContentTheCoreShows) {
  struct Case {
    intptr_t kind;
    const char* type;
    bool shown;
  } cases[] = {
      {0x1001, "text/html", true},  {0x1012, nullptr, true},        {0x1013, "x", false},
      {0x401, "", true},            {0x816, "image/png", true},     {0x817, "image/png", false},
      {0x13a, "x", true},           {0, nullptr, true},             {0, "", true},
      {0, "application/x-shockwave-flash", true},                   {0, "application/zip", false},
      {331, "application/rss+xml", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uiBrowser::IsShownContent(c.kind, c.type), c.shown) << std::hex << c.kind;
  }
}


// ------------------------------------------------------------ the handle

TEST_F(ViewTest, StartOpensTheFirstWindowAndTheHostHandleServesIt) {
  ASSERT_EQ(Frame()->WindowCount(), 1u);
  uiBrowser* first = Active();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->Controller(), nullptr);
  EXPECT_EQ(HostHandle(), ui_HostBrowserHandle());
  EXPECT_EQ(HostHandle()->control, uiBrowser::ControlTable());
  EXPECT_EQ(uiBrowser::FromHandle(HostHandle()), first);
  // Only the start-up view has the host's callbacks.
  EXPECT_NE(first->HostCallbacks().query, nullptr);
  EXPECT_EQ(first->HostCallbacks().parent, engine_->window());
  // The host flag goes through slots 8 and 9.
  HostHandle()->control->SetHostFlag(HostHandle(), 1);
  EXPECT_EQ(HostHandle()->control->GetHostFlag(HostHandle()), 1);
  EXPECT_EQ(first->HostFlag(), 1);
  // The request headers reached the settings: "X-PID: " and the port's id.
  char header[1024] = {};
  uint32_t size = sizeof header - 1;
  ASSERT_EQ(uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, KEY_CUSTOM_HEADER, header, &size, 0), 1);
  EXPECT_EQ(std::string(header).rfind("X-PID: ", 0), 0u) << header;
}

// The milestone: a page of the server in the view, with the host told before
// the request, during the load and at its end.
TEST_F(ViewTest, APageLoadsWithTheHostsNoticesAndShowsItsText) {
  engine_->System()->UpdateScreen();
  std::vector<uint32_t> before = engine_->host().Snapshot();
  ASSERT_TRUE(LoadHost(Url("/page/1")));
  EXPECT_EQ(TitleOf(Active()), "Page 1");
  EXPECT_EQ(UrlOf(Active()), Url("/page/1"));
  EXPECT_STREQ(ui_MainFrame::ActiveViewUrl(), Url("/page/1").c_str());  // what the toolkit reads

  const std::vector<HostRecord>& records = Records();
  auto query = std::find_if(records.begin(), records.end(), [](const HostRecord& r) { return r.message == 3025; });
  ASSERT_NE(query, records.end());
  EXPECT_EQ(query->url, Url("/page/1"));
  EXPECT_EQ(query->serverLines, 0u) << "3025 came after the GET";
  int progress = 0;
  uintptr_t lastBytes = 0;
  for (const HostRecord& r : records) {
    if (r.message != 3026) continue;
    ++progress;
    EXPECT_GE(r.current, r.previous);
    lastBytes = std::max(lastBytes, r.current);
  }
  EXPECT_GT(progress, 0);
  EXPECT_GT(lastBytes, 0u);
  EXPECT_GE(Count(3027), 1);
  EXPECT_EQ(records.back().message, 3027u);

  // The view's pixels changed: dark text on the page.
  engine_->System()->UpdateScreen();
  std::vector<uint32_t> after = engine_->host().Snapshot();
  int dark = 0;
  for (uint32_t p : after) {
    int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    dark += (r + g + b) < 200;
  }
  EXPECT_GT(dark, 20);
  EXPECT_NE(before, after);
}

TEST_F(ViewTest, APagesOwnZoomIsAppliedOnceItIsLaidOut) {
  // The page's zoom is known only once its document is read, after its
  // first content: the view applies it when the core has laid it out.
  ASSERT_TRUE(LoadHost(Url("/bare")));
  ASSERT_TRUE(LoadHost(Url("/zoomed")));
  int32_t zoom = 0;
  ASSERT_TRUE(Active()->Controller()->GetZoomPercent(&zoom));
  EXPECT_EQ(Active()->Controller()->MetaZoom(), 150);
  EXPECT_EQ(zoom, 150);
}

TEST_F(ViewTest, AnAnswerOfOneStopsTheLoad) {
  fwBrowserHandle* handle = HostHandle();
  // Answered 0, the slow page keeps loading until stopped.
  handle->control->Navigate(handle, Url("/slow").c_str());
  Pump(500);
  EXPECT_NE(Active()->Controller()->MainFrameLoading(), 0u);
  handle->control->Stop(handle);
  ASSERT_TRUE(WaitIdle(Active(), 3000));
  Records().clear();
  QueryAnswer() = 1;
  handle->control->Navigate(handle, Url("/slow").c_str());
  ASSERT_TRUE(WaitIdle(Active(), 5000));
  EXPECT_GE(Count(3025), 1);
  EXPECT_NE(TitleOf(Active()), "Slow");
  EXPECT_EQ(Active()->Controller()->MainFrameLoading(), 0u);
}

TEST_F(ViewTest, NavigateIgnoresNullAndEmptyButHidesTheNotice) {
  Active()->Overlay().shown = 1;
  Active()->Overlay().url = "http://x/";
  HostHandle()->control->Navigate(HostHandle(), "");
  HostHandle()->control->Navigate(HostHandle(), nullptr);
  Pump(50);
  EXPECT_EQ(Active()->Overlay().shown, 0);
  EXPECT_TRUE(Active()->Overlay().url.IsEmpty());
  EXPECT_EQ(Count(3025), 0);
}

TEST_F(ViewTest, BackForwardAndHomeAcrossThreePages) {
  fwBrowserHandle* h = HostHandle();
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(LoadHost(Url("/page/" + std::to_string(n))));
  EXPECT_EQ(h->control->CanGoBack(h), 1);
  EXPECT_EQ(h->control->CanGoForward(h), 0);
  h->control->GoBack(h);
  ASSERT_TRUE(WaitIdle(Active()));
  EXPECT_EQ(UrlOf(Active()), Url("/page/2"));
  EXPECT_EQ(Frame()->CanGoForwardShown(), 1);
  h->control->GoBack(h);
  ASSERT_TRUE(WaitIdle(Active()));
  EXPECT_EQ(UrlOf(Active()), Url("/page/1"));
  EXPECT_EQ(h->control->CanGoBack(h), 0);
  h->control->GoForward(h);
  ASSERT_TRUE(WaitIdle(Active()));
  EXPECT_EQ(UrlOf(Active()), Url("/page/2"));
  EXPECT_EQ(TitleOf(Active()), "Page 2");

  SetText(KEY_HOME_URL, Url("/page/3").c_str());
  EXPECT_EQ(ui_BrowserGoHome(Active()), 1);
  ASSERT_TRUE(WaitIdle(Active()));
  EXPECT_EQ(UrlOf(Active()), Url("/page/3"));
  // An empty home URL loads nothing and still answers 1.
  SetText(KEY_HOME_URL, "");
  size_t requests = server_->Lines(100).size();
  EXPECT_EQ(ui_BrowserGoHome(Active()), 1);
  Pump(100);
  EXPECT_EQ(server_->Lines(100).size(), requests);
  EXPECT_EQ(ui_BrowserGoHome(nullptr), 3);
}

// ------------------------------------------------------------ windows

TEST_F(ViewTest, FourWindowsAndAFifthIsRefusedWithText685) {
  SetInt(KEY_MULTIWINDOW, 1);
  Corvane_SetAvailableMemoryOverride(uint64_t(1) << 32);
  for (int n = 2; n <= 4; ++n) {
    EXPECT_EQ(Frame()->OpenWindowWithUrl("", 0), 1);
    EXPECT_EQ(Frame()->WindowCount(), uint32_t(n));
    EXPECT_EQ(Frame()->ActiveView(), Frame()->WindowAt(uint32_t(n - 1)));
  }
  EXPECT_EQ(Frame()->OpenWindowWithUrl("", 0), 0);
  uiWindowRequest request = {1, nullptr, "w", ""};
  uint32_t popups = Frame()->PopupCount();
  EXPECT_EQ(Frame()->HandleWindowRequest(nullptr, &request, nullptr, nullptr), 0);
  EXPECT_EQ(Frame()->WindowCount(), 4u);
  EXPECT_EQ(Frame()->PopupCount(), popups + 1);
  EXPECT_EQ(Frame()->LastPopup().textId, 685u);
  EXPECT_EQ(Frame()->LastPopup().kind, UI_POPUP_NOTICE);
  EXPECT_STREQ(Frame()->LastPopup().text.GetString(), "Cannot create new window anymore.");
  // Kinds 0 and 2 are refused without a word.
  for (uint32_t kind : {0u, 2u}) {
    request.kind = kind;
    EXPECT_EQ(Frame()->HandleWindowRequest(nullptr, &request, nullptr, nullptr), 0);
  }
  EXPECT_EQ(Frame()->PopupCount(), popups + 1);
}

TEST_F(ViewTest, ShortMemoryRefusesEveryKind) {
  SetInt(KEY_MULTIWINDOW, 1);
  // 1280 x 1280 x 2 x 1.2 = 3,932,160 bytes are needed.
  Corvane_SetAvailableMemoryOverride(3932159);
  for (uint32_t kind : {0u, 1u, 2u}) {
    uiWindowRequest request = {kind, nullptr, "w", ""};
    EXPECT_EQ(Frame()->HandleWindowRequest(nullptr, &request, nullptr, nullptr), 0) << kind;
  }
  EXPECT_EQ(Frame()->WindowCount(), 1u);
  EXPECT_EQ(Frame()->PopupCount(), 0u);
  Corvane_SetAvailableMemoryOverride(3932160);
  uiWindowRequest request = {0, nullptr, "w", ""};
  uiWebView* out = nullptr;
  EXPECT_EQ(Frame()->HandleWindowRequest(nullptr, &request, &out, nullptr), 1);
  EXPECT_EQ(Frame()->WindowCount(), 2u);
  EXPECT_EQ(out, Active()->Controller());
}

TEST_F(ViewTest, MultiWindowOffRefusesASecondWindow) {
  SetInt(KEY_MULTIWINDOW, 0);
  uiWindowRequest request = {0, nullptr, "w", ""};
  EXPECT_EQ(Frame()->HandleWindowRequest(nullptr, &request, nullptr, nullptr), 0);
  EXPECT_EQ(Frame()->LastPopup().textId, 468u);
  EXPECT_EQ(Frame()->OpenWindowWithUrl("", 0), 0);
  EXPECT_EQ(Frame()->WindowCount(), 1u);
}

TEST_F(ViewTest, ARequestWithAUrlLoadsInTheActiveView) {
  uiBrowser* first = Active();
  uiWindowRequest request = {0, "", "w", ""};
  EXPECT_EQ(Frame()->HandleWindowRequest(nullptr, &request, nullptr, nullptr), 1);  // blank: nothing
  std::string url = Url("/page/7");
  request.url = url.c_str();
  uiWebView* out = nullptr;
  EXPECT_EQ(Frame()->HandleWindowRequest(nullptr, &request, &out, nullptr), 1);
  EXPECT_EQ(out, first->Controller());
  ASSERT_TRUE(WaitIdle(first));
  EXPECT_EQ(Frame()->WindowCount(), 1u);
  EXPECT_EQ(TitleOf(first), "Page 7");
}

// The start window's URL when the start text is null: KEY_START_WITH picks
// the last URL or the home page, which gets "http://" when it has no scheme.
TEST_F(ViewTest, StartUrlRules) {
  struct Case {
    const char* name;
    int32_t startWith;
    std::string lastUrl;
    std::string homeUrl;
    std::string loaded;
    int32_t startWithAfter;
  } cases[] = {
      {"last URL empty", 1, "", "ignored", "about:blank", 1},
      {"last URL", 1, Url("/page/1"), "", Url("/page/1"), 1},
      {"home without a scheme", 0, "", Url("/page/2").substr(7), Url("/page/2"), 4},
      {"home in capitals", 2, "", "HTTP://" + Url("/page/3").substr(7), "HTTP://" + Url("/page/3").substr(7), 2},
      {"empty home", 0, "", "", "about:blank", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInt(KEY_START_WITH, c.startWith);
    SetText(KEY_LAST_URL, c.lastUrl.c_str());
    SetText(KEY_HOME_URL, c.homeUrl.c_str());
    EXPECT_EQ(Frame()->OpenWindow(0, 0, nullptr, nullptr), 1);
    WaitIdle(Active());
    EXPECT_EQ(Frame()->WindowCount(), 1u);
    EXPECT_EQ(UrlOf(Active()), c.loaded);
    int32_t startWith = -1;
    uint32_t size = sizeof startWith;
    uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, KEY_START_WITH, &startWith, &size, 0);
    EXPECT_EQ(startWith, c.startWithAfter);
  }
  // Only a whole scheme counts: a home that is a scheme's beginning is a
  // host name like any other.
  SetInt(KEY_START_WITH, 2);
  const struct {
    const char* home;
    const char* url;
  } homes[] = {
      {"http", "http://http"},
      {"https:", "http://https:"},
      {"file", "http://file"},
      {"h", "http://h"},
      {"Https://a.example/", "Https://a.example/"},
      {"file:///x.htm", "file:///x.htm"},
      {"About:Blank", "About:Blank"},
  };
  for (const auto& h : homes) {
    SetText(KEY_HOME_URL, h.home);
    EXPECT_STREQ(ui_StartUrlFromSettings().GetString(), h.url) << h.home;
  }
  // A blank request while a window is active changes nothing.
  std::string shown = UrlOf(Active());
  EXPECT_EQ(Frame()->OpenWindow(0, 1, nullptr, nullptr), 1);
  Pump(100);
  EXPECT_EQ(UrlOf(Active()), shown);
}

TEST_F(ViewTest, TheSharedViewportFollowsTheActiveView) {
  SetInt(KEY_MULTIWINDOW, 1);
  SetInt(KEY_DOUBLE_BUFFERING, 2);
  Corvane_SetAvailableMemoryOverride(uint64_t(1) << 32);
  uiBrowser* first = Active();
  ASSERT_NE(Frame()->Surface(), nullptr);
  ASSERT_EQ(Frame()->OpenWindowWithUrl("", 0), 1);
  uiBrowser* second = Active();
  EXPECT_EQ(Frame()->Surface()->Controller(), second->Controller());
  EXPECT_EQ(first->Controller()->Viewport(), nullptr);
  EXPECT_EQ(Frame()->PreviousActiveView(), first);
  EXPECT_EQ(first->IsVisible(), 0);
  Frame()->SetActiveView(first);
  EXPECT_EQ(Frame()->Surface()->Controller(), first->Controller());
  EXPECT_EQ(second->IsVisible(), 0);
  EXPECT_NE(first->IsVisible(), 0);
}

TEST_F(ViewTest, ClosingTheOnlyWindowAsksFirst) {
  EXPECT_EQ(Frame()->CloseWindow(Active(), 1), 0);
  EXPECT_EQ(Frame()->LastPopup().textId, 452u);
  EXPECT_EQ(Frame()->LastPopup().kind, UI_POPUP_QUESTION);
  EXPECT_EQ(Frame()->LastPopup().answerEvent, EV_CONFIRM_EXIT);
  EXPECT_EQ(Frame()->WindowCount(), 1u);
}

TEST_F(ViewTest, ClosingTheActiveWindowActivatesItsNeighbour) {
  SetInt(KEY_MULTIWINDOW, 1);
  Corvane_SetAvailableMemoryOverride(uint64_t(1) << 32);
  ASSERT_EQ(Frame()->OpenWindowWithUrl("", 0), 1);
  ASSERT_EQ(Frame()->OpenWindowWithUrl("", 0), 1);
  uiBrowser* second = Frame()->WindowAt(1);
  uiBrowser* third = Frame()->WindowAt(2);
  Frame()->SetActiveView(second);
  EXPECT_EQ(Frame()->CloseWindow(second, 1), 1);
  Pump(50);
  EXPECT_EQ(Active(), third);
  EXPECT_EQ(Frame()->WindowCount(), 2u);
  EXPECT_FALSE(uiBrowser::IsLive(second));
  EXPECT_EQ(Frame()->CloseWindow(third, 1), 1);
  Pump(50);
  EXPECT_EQ(Active(), Frame()->WindowAt(0));
  EXPECT_EQ(Frame()->WindowCount(), 1u);
}

// The host keeps the start-up handle: when that view goes the handle serves
// the active view, and with no view left every slot answers "no page".
TEST_F(ViewTest, HostHandleOutlivesTheStartupView) {
  SetInt(KEY_MULTIWINDOW, 1);
  Corvane_SetAvailableMemoryOverride(uint64_t(1) << 32);
  uiBrowser* startup = Active();
  ASSERT_EQ(Frame()->OpenWindowWithUrl("", 0), 1);
  uiBrowser* second = Active();
  ASSERT_NE(second, startup);
  EXPECT_EQ(uiBrowser::FromHandle(HostHandle()), startup);
  ASSERT_EQ(Frame()->CloseWindow(startup, 0), 1);
  Pump(50);
  ASSERT_FALSE(uiBrowser::IsLive(startup));
  ASSERT_EQ(uiBrowser::FromHandle(HostHandle()), second);

  fwBrowserHandle* h = HostHandle();
  const IBrowserControl* t = h->control;
  ASSERT_TRUE(LoadHost(Url("/page/1")));
  ASSERT_TRUE(LoadHost(Url("/page/2")));
  EXPECT_EQ(TitleOf(second), "Page 2");
  EXPECT_EQ(t->CanGoBack(h), 1);
  EXPECT_EQ(t->CanGoForward(h), 0);
  t->GoBack(h);
  ASSERT_TRUE(WaitIdle(second));
  EXPECT_EQ(TitleOf(second), "Page 1");
  t->GoForward(h);
  ASSERT_TRUE(WaitIdle(second));
  t->Reload(h);
  ASSERT_TRUE(WaitIdle(second));
  t->Stop(h);
  t->GoHome(h);
  WaitIdle(second);
  t->SetHostFlag(h, 1);
  EXPECT_EQ(t->GetHostFlag(h), 1);
  // The later view has no host callbacks: nothing more reached the host.
  EXPECT_EQ(Count(3025), 0);

  // No view left.
  ASSERT_EQ(Frame()->CloseWindow(second, 0), 1);
  Pump(50);
  ASSERT_EQ(Frame()->WindowCount(), 0u);
  EXPECT_EQ(uiBrowser::FromHandle(h), nullptr);
  EXPECT_EQ(t->CanGoBack(h), 0);
  EXPECT_EQ(t->CanGoForward(h), 0);
  t->Navigate(h, Url("/page/3").c_str());
  t->Stop(h);
  t->Reload(h);
  t->GoBack(h);
  t->GoForward(h);
  t->GoHome(h);
  t->SetHostFlag(h, 1);
  EXPECT_EQ(t->GetHostFlag(h), 0);
  Pump(50);
}

TEST_F(ViewTest, DeactivationsNest) {
  uiBrowser* view = Active();
  EXPECT_EQ(view->PageActive(), 1);
  EXPECT_EQ(view->ActivityCount(), -1);
  EXPECT_EQ(Frame()->SuspendActivity(), 1);  // focus lost
  view->ShowLoginPopup();                    // the login popup
  EXPECT_EQ(Frame()->LastPopup().kind, UI_POPUP_LOGIN);
  EXPECT_EQ(Frame()->LastPopup().answerEvent, EV_LOGIN_POPUP);
  EXPECT_EQ(view->PageActive(), 0);
  EXPECT_EQ(view->ActivityCount(), 1);
  // Focus back, as the application hears it.
  fwEvent gained = {EV_GOT_FOCUS, 0, 0, 0};
  uiBrowserApp::EventHandler(&gained, uiBrowserApp::Current(), 0);
  EXPECT_EQ(view->ActivityCount(), 0);
  EXPECT_EQ(view->PageActive(), 0);
  Frame()->SetViewActivity(1, view);  // login answered
  EXPECT_EQ(view->PageActive(), 1);
  EXPECT_EQ(view->ActivityCount(), -1);
}

TEST_F(ViewTest, StopStoresTheLastUrlAndClosesEveryWindow) {
  ASSERT_TRUE(LoadHost(Url("/page/5")));
  StopEngine();
  // The stop kept the active view's URL as KEY_LAST_URL.
  Records().clear();
  StartEngine();
  char last[2049] = {};
  uint32_t size = 2048;
  ASSERT_EQ(uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, KEY_LAST_URL, last, &size, 0), 1);
  EXPECT_EQ(std::string(last), Url("/page/5"));
}

// The started library reads its UI image pack from the running program's
// folder (a test program's folder is named after it, not one the layout
// fills): with the pack placed there the scroll and zoom indicators' pieces
// have their sizes (without it every image is missing).
class ViewWithImagesTest : public ViewTest {
 protected:
  ViewWithImagesTest() { imagePack_ = true; }
};

TEST_F(ViewWithImagesTest, TheIndicatorImagesHaveTheirSizes) {
  IResourceManager* resources = uiAppContext::ResourceManager();
  ASSERT_NE(resources, nullptr);
  for (uint32_t id : {130u, 133u, 144u, 464u, 499u, 501u}) {
    const fwSize size = resources->GetImageSize(id);
    EXPECT_GT(size.width, 0) << id;
    EXPECT_GT(size.height, 0) << id;
  }
}

// The centre zoom steps on inside one drain while nothing newer waits; a
// key release waiting in the host's queue ends the stepping as pointer input
// does (a key held on a zoom control would otherwise step until the pointer
// moved).
TEST_F(ViewTest, TheCentreZoomStopsStepsForAWaitingKeyRelease) {
  ASSERT_TRUE(LoadHost(Url("/page/1")));
  uiBrowser* view = Active();
  const HWND host = engine_->host().window();
  int steps = 0;
  EventProbe watch;
  watch.onEvent = [&](uint32_t id, uintptr_t, uintptr_t) {
    if (id != EV_VIEW_EVENT_40) return;
    // A bound: pointer input ends stepping that nothing else ended.
    if (++steps == 400) PostMessageW(host, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
  };
  ASSERT_TRUE(view->AddListener(&watch));
  ASSERT_EQ(view->BeginCentreZoom(1), 1);
  PostMessageW(host, WM_KEYUP, 'A', LPARAM(0xC0000001u));
  engine_->host().Pump();
  EXPECT_GE(steps, 1);
  EXPECT_LE(steps, 2) << "the steps ran on over the waiting key release";
  view->RefreshView();
  EXPECT_EQ(view->InteractionMode(), BVMODE_IDLE);
  Pump(50);
}

// ------------------------------------------------------------ load notices

TEST_F(ViewTest, ResponseHeadersKeepAtMost51Records) {
  ASSERT_TRUE(LoadHost(Url("/bare")));
  EXPECT_EQ(Frame()->ExpiryRecordCount(), 0u);  // neither header: dropped
  for (int n = 1; n <= 52; ++n) ASSERT_TRUE(LoadHost(Url("/page/" + std::to_string(n)))) << n;
  ASSERT_EQ(Frame()->ExpiryRecordCount(), 51u);
  const uiExpiryRecord* first = Frame()->ExpiryRecordAt(0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->url.GetString(), Url("/page/2").c_str());
  EXPECT_STREQ(first->expires.GetString(), "Thu, 01 Dec 2044 16:00:00 GMT");
  EXPECT_STREQ(first->lastModified.GetString(), "Tue, 15 Nov 1994 12:45:26 GMT");
}

TEST_F(ViewTest, AnRssLinkIsDiscoveredWithAnAbsoluteUrl) {
  ASSERT_TRUE(LoadHost(Url("/rsslink")));
  uiBrowser* view = Active();
  ASSERT_EQ(view->DiscoveredFeeds().GetCount(), 1u);
  const uint8_t* record = const_cast<fwTypedList<uint8_t>&>(view->DiscoveredFeeds()).GetAt(0);
  EXPECT_STREQ(reinterpret_cast<const char*>(record), "The Feed");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 256), Url("/feed"));
  EXPECT_STREQ(view->FeedUrl().GetString(), Url("/feed").c_str());
  // A feed URL that does not fit its record is skipped.
  ASSERT_TRUE(LoadHost(Url("/longfeed")));
  EXPECT_EQ(view->DiscoveredFeeds().GetCount(), 0u);
  EXPECT_TRUE(view->FeedUrl().IsEmpty());
}

// A later discovery (the title bar asks too) keeps the page's feeds, and a
// second load of the page replaces them instead of adding to them.
TEST_F(ViewTest, TheDiscoveredFeedsSurviveASecondDiscoveryAndAReload) {
  ASSERT_TRUE(LoadHost(Url("/rsslink")));
  uiBrowser* view = Active();
  ASSERT_EQ(view->DiscoveredFeeds().GetCount(), 1u);
  EXPECT_TRUE(view->DiscoverFeeds());
  ASSERT_EQ(view->DiscoveredFeeds().GetCount(), 1u);
  const uint8_t* record = const_cast<fwTypedList<uint8_t>&>(view->DiscoveredFeeds()).GetAt(0);
  EXPECT_STREQ(reinterpret_cast<const char*>(record), "The Feed");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 256), Url("/feed"));
  ASSERT_TRUE(LoadHost(Url("/rsslink")));
  EXPECT_EQ(view->DiscoveredFeeds().GetCount(), 1u);
  EXPECT_STREQ(view->FeedUrl().GetString(), Url("/feed").c_str());
}

// A telephony link is dialled and its navigation refused: the view is not
// left loading (the stop/reload state and the progress bar read this flag).
TEST_F(ViewTest, ARefusedTelephonyNavigationLeavesTheViewIdle) {
  ASSERT_TRUE(LoadHost(Url("/page/1")));
  uiBrowser* view = Active();
  ASSERT_EQ(view->Controller()->MainFrameLoading(), 0u);
  for (const char* url : {"tel:0123456789", "wtai://wp/mc;0123456789"}) {
    HostHandle()->control->Navigate(HostHandle(), url);
    Pump(50);
    EXPECT_EQ(view->Controller()->MainFrameLoading(), 0u) << url;
  }
  // The page is still there and a next load runs to its end.
  ASSERT_TRUE(LoadHost(Url("/page/2")));
  EXPECT_EQ(view->Controller()->MainFrameLoading(), 0u);
}

TEST_F(ViewTest, AnRssBodyStopsTheLoadAndAsksToSubscribe) {
  ASSERT_TRUE(LoadHost(Url("/feed")));
  engine_->host().PumpUntil([&] { return probe_->Count(EV_COMMAND) > 0; }, 3000);
  // The first command asks to subscribe (the preview's own follow later).
  const EventProbe::Seen* command = nullptr;
  for (const EventProbe::Seen& seen : probe_->seen) {
    if (seen.id == EV_COMMAND) {
      command = &seen;
      break;
    }
  }
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->param1, uintptr_t(SCREEN_FEED_SUBSCRIBE));
  EXPECT_EQ(command->param2, reinterpret_cast<uintptr_t>(Active()));
  EXPECT_STREQ(Active()->FeedUrl().GetString(), Url("/feed").c_str());
}

TEST_F(ViewTest, AnAudioBodyAsksForADownload) {
  HostHandle()->control->Navigate(HostHandle(), Url("/audio").c_str());
  engine_->host().PumpUntil([&] { return probe_->Count(EV_PAGE_LOADED) > 0; }, 3000);
  const EventProbe::Seen* loaded = probe_->Last(EV_PAGE_LOADED);
  ASSERT_NE(loaded, nullptr);
  auto* block = reinterpret_cast<const char*>(loaded->param1);
  ASSERT_EQ(reinterpret_cast<const uint8_t*>(block), Active()->PendingDownload());
  EXPECT_EQ(std::string(block), Url("/audio"));
  EXPECT_STREQ(block + UI_DOWNLOAD_TYPE_OFFSET, "audio/mpeg");
  EXPECT_EQ(block[UI_DOWNLOAD_BLOCK_SIZE - 1], 0);
  // A URL longer than the block's 2048 bytes is dropped, not fetched cut.
  int before = probe_->Count(EV_PAGE_LOADED);
  HostHandle()->control->Navigate(HostHandle(), Url("/audio?" + std::string(2100, 'a')).c_str());
  engine_->host().PumpUntil([&] { return server_->Lines(0).size() >= 2; }, 3000);
  Pump(200);
  EXPECT_EQ(probe_->Count(EV_PAGE_LOADED), before);
}

TEST_F(ViewTest, AZipBodyIsUnsupported) {
  HostHandle()->control->Navigate(HostHandle(), Url("/zip").c_str());
  engine_->host().PumpUntil([&] { return probe_->Count(EV_UNSUPPORTED_FORMAT) > 0; }, 3000);
  EXPECT_EQ(probe_->Count(EV_UNSUPPORTED_FORMAT), 1);
  EXPECT_EQ(probe_->Count(EV_PAGE_LOADED), 0);
}

// The body text of the view's page.
std::string BodyText(uiBrowser* view) {
  IEngineFrame* frame = nullptr;
  if (!view->Controller() || !view->Controller()->CoreView()) return "";
  view->Controller()->CoreView()->GetMainFrame(&frame);
  if (!frame) return "";
  IEngineDocument* document = nullptr;
  frame->GetDocument(&document);
  frame->Release();
  if (!document) return "";
  std::string text;
  fwWString tag(u"BODY");
  IEngineCollection* bodies = nullptr;
  document->GetElementsByTagName(tag.GetBlock(), &bodies);
  IBase* item = nullptr;
  if (bodies && fw_Succeeded(bodies->Item(0, &item)) && item) {
    IEngineElement* element = nullptr;
    fw_QueryInterface(item, ENGINE_IID_ELEMENT, reinterpret_cast<void**>(&element));
    item->Release();
    fwWStrBlock* block = nullptr;
    if (element) {
      element->GetText(&block, 0);
      element->Release();
    }
    if (block) {
      fwWString wide;
      wide.Attach(block);
      fw_WStrRelease(block);
      fwString utf8;
      wide.Encode(70, utf8);
      text = utf8.GetString();
    }
  }
  if (bodies) bodies->Release();
  document->Release();
  return text;
}

TEST_F(ViewTest, ErrorPagesFor404AndAClosedPort) {
  ASSERT_TRUE(LoadHost(Url("/missing")));
  EXPECT_NE(BodyText(Active()).find("HTTP 404 Page not found"), std::string::npos) << BodyText(Active());
  EXPECT_NE(TitleOf(Active()), "Not Here");
  // A port nothing listens on.
  int closed = 0;
  {
    peer::ScriptServer other(std::string(CORVANE_SOURCE_DIR "/tests/ui/app/view/browser/view_server.py"));
    closed = other.port();
  }
  Pump(100);
  ASSERT_TRUE(LoadHost("http://127.0.0.1:" + std::to_string(closed) + "/page/1"));
  std::string body = BodyText(Active());
  EXPECT_EQ(body.find("PAGE 1 TEXT"), std::string::npos);
  EXPECT_NE(body.find("Cannot Connect!!"), std::string::npos) << body;
  // Its white message stands on the page's own picture (carried in the
  // page as a "data:" URL), not on a white page.
  engine_->System()->UpdateScreen();
  int blue = 0;
  for (uint32_t p : engine_->host().Snapshot()) {
    const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    blue += b > 80 && b > r + 40 && b > g + 20;
  }
  EXPECT_GT(blue, 5000) << "the error page's picture is not drawn";
}

// The stored history list, read back from the page storage.
std::vector<std::string> HistoryTitles() {
  std::vector<std::string> titles;
  int32_t count = ui_PageStorage_GetChildCount(3);
  for (int32_t i = 0; i < count; ++i) {
    int32_t index = ui_PageStorage_GetChildIndex(3, i);
    char title[300] = {};
    if (index > 0 && ui_PageStorage_GetTitle(index, 256, title) == 1) titles.push_back(title);
  }
  return titles;
}

TEST_F(ViewTest, HistoryRulesAndATrickyTitleAfterARestart) {
  ASSERT_TRUE(LoadHost("about:blank"));
  ASSERT_TRUE(LoadHost(Url("/neterror")));
  ASSERT_TRUE(LoadHost(Url("/untitled")));
  ASSERT_TRUE(LoadHost(Url("/tricky")));
  std::vector<std::string> titles = HistoryTitles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Network Error"), 0);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Untitled"), 1);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "a </TITLE> & b"), 1);
  // Each entry is dated with the device's year since 1900 in its top byte.
  uint32_t seconds = 0;
  fwDateTime now = {};
  ASSERT_TRUE(fw_Succeeded(engine_->System()->GetTime(&seconds)));
  ASSERT_TRUE(fw_Succeeded(engine_->System()->GmTime(seconds, &now)));
  for (int32_t i = 0; i < ui_PageStorage_GetChildCount(3); ++i) {
    int32_t index = ui_PageStorage_GetChildIndex(3, i);
    char url[300] = {};
    ui_PageStorage_GetUrl(index, 256, url);
    EXPECT_STRNE(url, "about:blank");
    uint32_t date = ui_PageStorage_GetDate(index);
    EXPECT_EQ(date >> 24, uint32_t(now.year)) << std::hex << date;
    EXPECT_EQ((date >> 16) & 0xff, uint32_t(now.month + 1));
  }
  StopEngine();
  StartEngine();
  titles = HistoryTitles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "a </TITLE> & b"), 1);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Untitled"), 1);
  for (int32_t i = 0; i < ui_PageStorage_GetChildCount(3); ++i) {
    uint32_t date = ui_PageStorage_GetDate(ui_PageStorage_GetChildIndex(3, i));
    EXPECT_EQ(date >> 24, uint32_t(now.year)) << "after the restart: " << std::hex << date;
  }
}

TEST_F(ViewTest, TitlesAreCutAtAWholeCharacter) {
  ASSERT_TRUE(LoadHost(Url("/wide")));
  std::string title = TitleOf(Active());
  EXPECT_EQ(title.size(), 256u);  // 128 two-byte characters
  EXPECT_EQ(title.size() % 2, 0u);
  EXPECT_EQ(static_cast<unsigned char>(title[0]), 0xc3);
}

TEST_F(ViewTest, ElevenLowMemoryNoticesWarnOnce) {
  uiBrowser* view = Active();
  uint32_t popups = Frame()->PopupCount();
  for (int i = 0; i < 10; ++i) uiBrowser::OnLowMemory(view, 17);
  EXPECT_EQ(Frame()->PopupCount(), popups);
  uiBrowser::OnLowMemory(view, 17);
  EXPECT_EQ(Frame()->PopupCount(), popups + 1);
  EXPECT_EQ(Frame()->LastPopup().textId, 467u);
  EXPECT_EQ(view->LowMemoryCount(), 0u);
  for (int i = 0; i < 11; ++i) uiBrowser::OnLowMemory(view, 17);  // once per navigation
  EXPECT_EQ(Frame()->PopupCount(), popups + 1);
  uiBrowser::OnLowMemory(view, 2);
  Pump(30);
  EXPECT_EQ(probe_->Count(EV_FRAME_EVENT_52), 1);
}

TEST_F(ViewTest, ErrorPageTextInTwoPasses) {
  uint32_t length = 0;
  EXPECT_EQ(uiBrowser::GetErrorPageText(0, 4, 404, nullptr, &length), 1);
  ASSERT_GT(length, 0u);
  std::string buffer(length + 1, 'x');
  uint32_t capacity = length;
  EXPECT_EQ(uiBrowser::GetErrorPageText(0, 4, 404, buffer.data(), &capacity), 1);
  EXPECT_EQ(capacity, length);
  EXPECT_EQ(buffer[length], 0);
  EXPECT_NE(buffer.find("404"), std::string::npos);
  EXPECT_EQ(uiBrowser::GetErrorPageText(1, 4, 404, nullptr, &length), 1);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(uiBrowser::GetErrorPageText(0, 4, 404, nullptr, nullptr), 2);
}

// ------------------------------------------------------------ view state

TEST_F(ViewTest, TheCommandBarHasFiveItemsInPortrait) {
  auto* bar = new uiCommandBar();
  fwRect rect = {0, 700, 480, 800};
  ASSERT_EQ(bar->Create(Frame()->Panel(), &rect), 1);
  Frame()->SetCommandBar(bar);
  EXPECT_EQ(ui_GetScreenOrientation(), UI_ORIENTATION_PORTRAIT);
  Active()->SetupCommandBar();
  ASSERT_EQ(bar->ItemCount(), 5u);
  const int32_t expected[5] = {int32_t(CMD_HOME), int32_t(SCREEN_ADD_FAVORITE), int32_t(SCREEN_FAVORITES),
                               int32_t(SCREEN_WINDOWS), int32_t(CMD_SHOW_MENU)};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(bar->ItemAt(i)->commandId, expected[i]) << i;
  EXPECT_EQ(bar->ItemAt(0)->normalImage, 649u);
  EXPECT_EQ(bar->ItemAt(4)->selectedImage, 105u);
  EXPECT_EQ(bar->owner, Active());
  // The bar forgets a view that goes.
  uiBrowser* view = Active();
  view->Destroy();
  EXPECT_EQ(bar->owner, nullptr);
  Frame()->SetCommandBar(nullptr);
  delete bar;
}

TEST(BrowserViewLandscape, TheCommandBarHasSevenItemsInLandscape) {
  corvane::testhost::DeviceRoot root;
  ASSERT_TRUE(root.Layout());
  fwHostCallbacks callbacks = {};
  engine::Engine engine(root.path(), callbacks, 800, 480);
  ASSERT_TRUE(engine.started());
  uiMainFrame* frame = uiBrowserApp::Current()->MainFrame();
  EXPECT_EQ(ui_GetScreenOrientation(), UI_ORIENTATION_LANDSCAPE);
  auto* bar = new uiCommandBar();
  fwRect rect = {0, 400, 800, 480};
  ASSERT_EQ(bar->Create(frame->Panel(), &rect), 1);
  frame->SetCommandBar(bar);
  static_cast<uiBrowser*>(frame->ActiveView())->SetupCommandBar();
  ASSERT_EQ(bar->ItemCount(), 7u);
  EXPECT_EQ(bar->ItemAt(4)->commandId, int32_t(SCREEN_HISTORY));
  EXPECT_EQ(bar->ItemAt(5)->commandId, int32_t(SCREEN_FIND_IN_PAGE));
  EXPECT_EQ(bar->ItemAt(6)->commandId, int32_t(CMD_SHOW_MENU));
  frame->SetCommandBar(nullptr);
  delete bar;
}

TEST_F(ViewTest, TheActiveViewsListenersHearTheNavigation) {
  auto* listener = new EventProbe();
  uiBrowser* view = Active();
  ASSERT_TRUE(view->AddListener(listener));
  ASSERT_TRUE(LoadHost(Url("/page/1")));
  EXPECT_EQ(listener->Count(EV_UI_BEFORE_NAVIGATION), 1);
  EXPECT_GE(listener->Count(EV_VIEW_URL_CHANGED), 1);
  // The frame's command bar shows this view: the progress is dispatched.
  ASSERT_NE(Frame()->CommandBar(), nullptr);
  EXPECT_EQ(Frame()->CommandBar()->owner, view);
  EXPECT_GE(listener->Count(EV_PAGE_LOAD_STARTED), 1);
  delete listener;
}

TEST_F(ViewTest, ARecordedCancelledLoadIsKnown) {
  uiBrowser* view = Active();
  EXPECT_EQ(view->OnLoadError(-999, "http://a.example/x"), 1);
  EXPECT_TRUE(view->IsRecordedError("http://a.example/x"));
  EXPECT_FALSE(view->IsRecordedError("http://a.example/y"));
  view->OnLoadError(4, "http://a.example/x");
  EXPECT_FALSE(view->IsRecordedError("http://a.example/x"));
  // A main-frame navigation forgets it.
  view->OnLoadError(-999, "http://a.example/x");
  ASSERT_TRUE(LoadHost(Url("/page/1")));
  EXPECT_FALSE(view->IsRecordedError("http://a.example/x"));
}

TEST_F(ViewTest, TheSecureNoticeShowsOncePerPage) {
  uiBrowser* view = Active();
  EXPECT_EQ(view->CheckSecureAllowed(), 1);  // protocols on by default
  SetInt(KEY_PROTOVER, 0);
  uint32_t popups = Frame()->PopupCount();
  EXPECT_EQ(view->CheckSecureAllowed(), 2);
  EXPECT_EQ(view->CheckSecureAllowed(), 2);
  EXPECT_EQ(Frame()->PopupCount(), popups + 1);
  EXPECT_EQ(Frame()->LastPopup().textId, 657u);
  EXPECT_STREQ(Frame()->LastPopup().text.GetString(), "The security protocols are not enabled");
  ASSERT_TRUE(LoadHost(Url("/page/2")));
  EXPECT_EQ(view->CheckSecureAllowed(), 2);
  EXPECT_EQ(Frame()->PopupCount(), popups + 2);
}

// ------------------------------------------------------------ the test seam

ICoreStandInRaise* Seam(uiBrowser* view) {
  ICoreStandInRaise* seam = nullptr;
  if (view && view->Controller() && view->Controller()->CoreView()) {
    fw_QueryInterface(view->Controller()->CoreView(), CORE_IID_STANDIN_RAISE, reinterpret_cast<void**>(&seam));
  }
  return seam;
}

TEST_F(ViewTest, ScriptWindowsThroughTheSeam) {
  SetInt(KEY_MULTIWINDOW, 1);
  Corvane_SetAvailableMemoryOverride(uint64_t(1) << 32);
  ASSERT_TRUE(LoadHost(Url("/page/1")));
  struct Case {
    const char* name;
    uint8_t tapped;
    int32_t blockPopup;
    uint32_t windowsAfter;
    uint8_t overlayShown;
  } cases[] = {
      {"blocked without a tap", 0, 1, 1, 1},
      {"allowed after a tap", 1, 1, 2, 0},
      {"allowed with blocking off", 0, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uiBrowser* view = Frame()->WindowAt(0);
    Frame()->SetActiveView(view);
    SetInt(KEY_BLOCK_POPUP, c.blockPopup);
    view->SetUserTapped(c.tapped);
    view->Overlay().shown = 0;
    ICoreStandInRaise* seam = Seam(view);
    ASSERT_NE(seam, nullptr);
    uintptr_t answer = 0;
    seam->RaiseNewWindow(1, &answer);
    seam->Release();
    Pump(30);
    EXPECT_EQ(Frame()->WindowCount(), c.windowsAfter);
    EXPECT_EQ(view->Overlay().shown, c.overlayShown);
    // A page's window is made hidden and the active view stays.
    EXPECT_EQ(Active(), view);
  }
}

TEST_F(ViewTest, DialogsAuthenticationAndClosingThroughTheSeam) {
  uiBrowser* view = Active();
  ICoreStandInRaise* seam = Seam(view);
  ASSERT_NE(seam, nullptr);
  seam->RaiseDialog(0, u"", u"Hello");
  Pump(30);
  EXPECT_STREQ(view->DialogText().GetString(), "Message");
  seam->RaiseAuthRequest(0, 0);
  Pump(30);
  const EventProbe::Seen* command = probe_->Last(EV_COMMAND);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->param1, uintptr_t(CMD_LOGIN));
  EXPECT_EQ(command->param2, reinterpret_cast<uintptr_t>(view->Controller()));
  // A script closes the only window: the exit question.
  seam->RaiseCloseWindow(0);
  Pump(30);
  EXPECT_EQ(Frame()->LastPopup().textId, 452u);
  EXPECT_EQ(Frame()->LastPopup().answerEvent, EV_CONFIRM_EXIT);
  EXPECT_EQ(Frame()->WindowCount(), 1u);
  seam->Release();
  // Any other kind asks whether to close the window.
  EXPECT_EQ(view->OnCloseWindow(1), 1);
  EXPECT_EQ(Frame()->LastPopup().textId, 654u);
  EXPECT_EQ(Frame()->LastPopup().kind, UI_POPUP_QUESTION);
  EXPECT_EQ(Frame()->LastPopup().answerEvent, EV_ERROR_POPUP_DONE);
}

}  // namespace
}  // namespace viewtest
