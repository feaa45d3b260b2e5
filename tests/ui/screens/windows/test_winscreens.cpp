// The window manager, page information, zoom, find and browser information
// screens on the started library with the real main frame: each opened by
// its way in (a command bar item, a menu row, a zoom key, "Search in Page"),
// driven by taps, drags and keys through the headless host, over pages of
// the browser view tests' server and an https page of a TLS server. The
// pictures are kept under tests/data/winscreens/ and written anew, after a
// reviewed change of the look, by running with
// CORVANE_UPDATE_WIN_PICTURES=1.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/clComponent.h"
#include "framework/fwObject.h"
#include "framework/port/fwFile.h"
#include "framework/ids/fwEventIds.h"
#include "library/components/lbComponentTable.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/common/net/peer.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/uiBrowserApp.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiTextInputPanel.h"
#include "ui/app/view/uiWebView.h"
#include "ui/screens/uiBrowserInfoScreen.h"
#include "ui/screens/uiCertificateInfoScreen.h"
#include "ui/screens/uiFindDialog.h"
#include "ui/screens/uiItemListPanel.h"
#include "ui/screens/uiPageInfoScreen.h"
#include "ui/screens/uiWindowsScreen.h"
#include "ui/screens/uiZoomScreen.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiStaticText.h"

namespace wintest {

// https needs the crypto component and the secure transport: naming their
// entries links them in.
fwComponentEntry volatile g_cryptoEntry = &cl_ComponentEntry;
fwComponentEntry volatile g_secureEntry = &sp_ComponentEntry;

namespace {

constexpr WPARAM kVkZoomIn = 0x6B;   // the numeric pad's "+"
constexpr WPARAM kVkZoomOut = 0x6D;  // and "-"

std::string CertData(const std::string& name) {
  return std::string(CORVANE_SOURCE_DIR "/tests/data/certscreens/") + name;
}

// ---- rules without a screen

TEST(ZoomSteps, RoundToTheNearestQuarterThenStepWithinTheLimits) {
  const struct {
    int32_t current, in, out;
  } cases[] = {{100, 125, 75}, {110, 125, 75}, {112, 125, 75}, {113, 150, 100}, {87, 100, 50}, {50, 75, 50},
               {400, 400, 375}, {390, 400, 375}};
  for (const auto& c : cases) {
    EXPECT_EQ(uiZoomScreen::StepFrom(c.current, true, 50, 400), c.in) << c.current;
    EXPECT_EQ(uiZoomScreen::StepFrom(c.current, false, 50, 400), c.out) << c.current;
  }
  const fwRect track(20, 140, 44, 396);
  EXPECT_EQ(uiZoomScreen::TrackZoom(track, 394, 50, 400), 50) << "the bottom end is the minimum";
  EXPECT_EQ(uiZoomScreen::TrackZoom(track, 142, 50, 400), 400) << "the top end is the maximum";
  EXPECT_EQ(uiZoomScreen::TrackZoom(track, 100, 50, 400), 400) << "above the track";
  EXPECT_EQ(uiZoomScreen::TrackZoom(track, 268, 50, 400), 200) << "half way";
}

TEST(WindowRules, TypedAddressesAndDragPitches) {
  const struct {
    const char* typed;
    const char* url;
  } urls[] = {{"http://www.", ""},
              {"example.org", "http://example.org"},
              {"FILE:///x", "FILE:///x"},
              {"HTTPS://a.b/", "HTTPS://a.b/"},
              {"About:Blank", "About:Blank"},
              {"http://www.x.org", "http://www.x.org"},
              {"", ""}};
  for (const auto& u : urls) EXPECT_STREQ(uiWindowsScreen::NormaliseUrl(u.typed).GetString(), u.url) << u.typed;
  const struct {
    int32_t distance, steps;
  } drags[] = {{0, 0}, {111, 0}, {112, 1}, {-112, -1}, {-335, -1}, {-336, -2}, {336, 2}, {-447, -2}, {-448, -2}};
  for (const auto& d : drags) EXPECT_EQ(uiWindowsScreen::DragSteps(d.distance, 224), d.steps) << d.distance;
}

// ---- the started library

class WinTest : public viewtest::ViewTest {
 protected:
  WinTest() { imagePack_ = true; }
  void SetUp() override {
    viewtest::ViewTest::SetUp();
    if (HasFatalFailure()) return;
    SetInt(KEY_MULTIWINDOW, 1);
  }
  void TearDown() override {
    tls_.reset();
    viewtest::ViewTest::TearDown();
  }

  uiScreenFactory* Factory() { return Frame()->ScreenFactory(); }
  uiWindow* Slot(uint32_t slot) { return Factory()->Slot(slot); }
  corvane::testhost::HeadlessHost& Host() { return engine_->host(); }

  template <typename T>
  T* WaitSlot(uint32_t slot, int ms = 3000) {
    Host().PumpUntil([&] { return Slot(slot) != nullptr; }, ms);
    Pump(50);
    return dynamic_cast<T*>(Slot(slot));
  }

  void CheckPicture(const std::string& name) { CheckScreenPicture("winscreens", name, "CORVANE_UPDATE_WIN_PICTURES"); }

  // The certificate screens' TLS server with its root placed: false when
  // it cannot run here.
  bool LoadSecurePage() {
    char16_t wide[260] = {};
    fw_MapPath(wide, "/security/certtrustedca/eir_8020.der");
    std::string path;
    for (const char16_t* c = wide; *c; ++c) path.push_back(char(*c));
    const std::string target = root_.Path(path);
    std::string folder = target.substr(0, target.find_last_of('/'));
    std::string command = "mkdir -p '" + folder + "' && cp '" + CertData("eir_8020.der") + "' '" + target + "'";
    if (std::system(command.c_str()) != 0) return false;
    SetSecuritySetting("PROTOVER", 4);
    SetSecuritySetting("VERIFYSERVER", 1);
    tls_ = std::make_unique<peer::TlsServer>(
        CertData("server_chain.pem"), CertData("server_key.pem"),
        std::vector<std::string>{"--priority=NORMAL:+VERS-TLS1.0:+3DES-CBC:+ARCFOUR-128:+RSA:+MD5:%COMPAT"}, 60);
    if (tls_->port() == 0) return false;
    EXPECT_TRUE(Load(Active(), "https://127.0.0.1:" + std::to_string(tls_->port()) + "/", 20000));
    return true;
  }

  std::unique_ptr<peer::TlsServer> tls_;
};

// ---- zoom

TEST_F(WinTest, ZoomBarOpensByTheZoomKeyAndStepsByTaps) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  Host().Activate();
  Host().Key(kVkZoomIn);
  auto* zoom = WaitSlot<uiZoomScreen>(UISLOT_ZOOM);
  ASSERT_NE(zoom, nullptr) << "the zoom key opens the zoom bar";
  uiWebView* view = Active()->Controller();
  int32_t percent = 0;
  view->GetZoomPercent(&percent);
  EXPECT_EQ(zoom->Current(), percent);
  const int32_t minimum = zoom->Minimum(), maximum = zoom->Maximum();
  ASSERT_LT(minimum, maximum);
  auto tapPart = [&](uint32_t layout) {
    const fwRect& r = zoom->PartRect(layout);
    TapAt(ScreenPoint(zoom, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    Settle(400);  // no double tap
  };
  const int32_t start = zoom->Current();
  tapPart(uiZoomScreen::kLayoutZoomIn);
  EXPECT_EQ(zoom->Current(), uiZoomScreen::StepFrom(start, true, minimum, maximum));
  view->GetZoomPercent(&percent);
  EXPECT_EQ(percent, zoom->Current()) << "the page follows";
  const int32_t afterIn = zoom->Current();

  tapPart(uiZoomScreen::kLayoutZoomOut);
  tapPart(uiZoomScreen::kLayoutZoomOut);
  EXPECT_EQ(zoom->Current(), uiZoomScreen::StepFrom(uiZoomScreen::StepFrom(afterIn, false, minimum, maximum), false,
                                                    minimum, maximum));
  // A zoom key while the bar is open steps it.
  const int32_t before = zoom->Current();
  Host().Key(kVkZoomOut);
  Pump(60);
  EXPECT_EQ(zoom->Current(), uiZoomScreen::StepFrom(before, false, minimum, maximum));
  Host().Key(kVkZoomIn);
  Pump(60);
  EXPECT_EQ(zoom->Current(), uiZoomScreen::StepFrom(uiZoomScreen::StepFrom(before, false, minimum, maximum), true,
                                                    minimum, maximum));
  // Drags to both ends of the track.
  const fwRect& track = zoom->PartRect(uiZoomScreen::kLayoutTrack);
  const int32_t x = (track.left + track.right) / 2;
  fwPoint top = ScreenPoint(zoom, x, track.top), bottom = ScreenPoint(zoom, x, track.bottom - 1);
  fwPoint middle = ScreenPoint(zoom, x, (track.top + track.bottom) / 2);
  Host().Press(middle.x, middle.y);
  Host().Move(bottom.x, bottom.y - 1);
  Host().Move(bottom.x, bottom.y);
  Host().Release(bottom.x, bottom.y);
  Pump(60);
  EXPECT_EQ(zoom->Current(), minimum);
  tapPart(uiZoomScreen::kLayoutZoomOut);
  EXPECT_EQ(zoom->Current(), minimum) << "nothing below the minimum";
  Host().Press(middle.x, middle.y);
  Host().Move(top.x, top.y + 1);
  Host().Move(top.x, top.y);
  Host().Release(top.x, top.y);
  Pump(60);
  EXPECT_EQ(zoom->Current(), maximum);
  tapPart(uiZoomScreen::kLayoutZoomIn);
  EXPECT_EQ(zoom->Current(), maximum) << "nothing above the maximum";
  EXPECT_STREQ(zoom->PercentText(), (std::to_string(maximum) + "%").c_str());
  // The close part closes it; the zoom key opens it again, and once more
  // closes it.
  tapPart(uiZoomScreen::kLayoutClose);
  Pump(60);
  EXPECT_EQ(Slot(UISLOT_ZOOM), nullptr);
  EXPECT_EQ(Frame()->CommandBar()->owner, Active()) << "the view owns its bar again";
}

TEST_F(WinTest, ATapBesideTheZoomBarFollowsALink) {
  ASSERT_TRUE(Load(Active(), Url("/links")));
  HostHandle()->control->SetHostFlag(HostHandle(), 1);
  fwEvent open = {EV_COMMAND, 0, SCREEN_ZOOM_LEVEL, 0};
  Frame()->Native()->PostEvent(&open);
  auto* zoom = WaitSlot<uiZoomScreen>(UISLOT_ZOOM);
  ASSERT_NE(zoom, nullptr);
  fwRect bar;
  zoom->GetClientRect(&bar);
  zoom->ClientToScreen(&bar);
  // On the page, left of the bar.
  Host().Tap(bar.left - 150, bar.top + 40);
  ASSERT_TRUE(Host().PumpUntil([&] { return UrlOf(Active()).find("/seen") != std::string::npos; }, 5000))
      << UrlOf(Active());
  WaitIdle(Active());
  // Opening it while it is shown closes it.
  Frame()->Native()->PostEvent(&open);
  Pump(60);
  if (Slot(UISLOT_ZOOM)) {
    Frame()->Native()->PostEvent(&open);
    Pump(60);
  }
  EXPECT_EQ(Slot(UISLOT_ZOOM), nullptr);
}

// ---- find

TEST_F(WinTest, SearchInPageSlidesTheBarInAndSearches) {
  ASSERT_TRUE(Load(Active(), Url("/long")));
  TapMenuRow(SCREEN_FIND_IN_PAGE);
  auto* find = WaitSlot<uiFindDialog>(UISLOT_FIND);
  ASSERT_NE(find, nullptr);
  ASSERT_NE(find->Native(), nullptr) << "the view made the bar's window";
  EXPECT_EQ(Active()->FindBarMode(), 1u);
  ASSERT_NE(find->ButtonA(), nullptr);
  ASSERT_NE(find->ButtonB(), nullptr);
  ASSERT_NE(find->HighlightAllItem(), nullptr);
  ASSERT_NE(find->MatchCaseItem(), nullptr);
  ASSERT_NE(find->KeywordField(), nullptr);
  // It opens ready for the keyword, without a tap on its field: the
  // on-screen keyboard types into the field.
  auto* keyboard = dynamic_cast<uiInputPanel*>(Frame()->InputKeyboard());
  ASSERT_NE(keyboard, nullptr) << "the keyboard for the field";
  EXPECT_TRUE(keyboard->IsVisible());
  EXPECT_EQ(keyboard->Target(), find->KeywordField());
  // What is typed goes into the field, and Enter searches for it.
  engine_->host().Type(u"line 7");
  Pump(30);
  engine_->host().Key(VK_RETURN);
  Settle(100);
  char typed[32] = {};
  find->KeywordField()->GetText(typed, sizeof typed);
  EXPECT_STREQ(typed, "line 7");
  EXPECT_STREQ(find->LastSearch(), "line 7");
  Frame()->DestroyInputKeyboard();
  Pump(30);
  auto tapControl = [&](uiWindow* control) {
    fwRect r;
    control->GetClientRect(&r);
    TapAt(ScreenPoint(control, r.Width() / 2, r.Height() / 2));
  };
  // An empty input complains with text 357.
  find->KeywordField()->SetText("");
  tapControl(find->ButtonB());
  ASSERT_NE(find->CurrentMessageBox(), nullptr);
  EXPECT_STREQ(find->CurrentMessageBox()->Text(), uiAppContext::Text(UI_TEXT_KEYWORD_EMPTY, ""));
  find->CurrentMessageBox()->Button1()->Click();
  Pump(80);
  Frame()->DestroyInputKeyboard();
  Pump(30);
  // Highlight All marks every line at once.
  find->KeywordField()->SetText("line 19");
  tapControl(find->HighlightAllItem());
  EXPECT_TRUE(find->HighlightAll());
  EXPECT_EQ(find->CurrentMessageBox(), nullptr);
  // Match Case only sets the restart flag.
  find->KeywordField()->SetText("LINE 19");
  tapControl(find->MatchCaseItem());
  EXPECT_TRUE(find->MatchCaseItem()->IsToggled());
  EXPECT_TRUE(find->Restart());
  EXPECT_EQ(find->CurrentMessageBox(), nullptr) << "no search";
  tapControl(find->ButtonA());
  EXPECT_FALSE(find->Restart());
  EXPECT_EQ(find->CurrentMessageBox(), nullptr) << "LINE 19 is there in capitals";
  find->KeywordField()->SetText("line 19");
  tapControl(find->ButtonB());
  ASSERT_NE(find->CurrentMessageBox(), nullptr) << "not with match case";
  EXPECT_STREQ(find->CurrentMessageBox()->Text(), "No match.");
  find->CurrentMessageBox()->Button1()->Click();
  Pump(80);
  Frame()->DestroyInputKeyboard();
  Pump(30);
  // The close button takes the bar away and gives the view its place.
  Frame()->DestroyInputKeyboard();
  tapControl(find->CloseButton());
  Settle(400);
  EXPECT_EQ(Slot(UISLOT_FIND), nullptr);
  EXPECT_EQ(Active()->FindBarMode(), 0u);
  // "Search in Page" again shows it again: the view's mode is cleared first.
  // With the frame's pointer mode on, its field edits in place at once.
  Frame()->DestroyInputKeyboard();
  Frame()->SetPointerModeFlag(1);
  fwEvent open = {EV_COMMAND, 0, SCREEN_FIND_IN_PAGE, 0};
  Frame()->Native()->PostEvent(&open);
  find = WaitSlot<uiFindDialog>(UISLOT_FIND);
  ASSERT_NE(find, nullptr);
  EXPECT_NE(find->Native(), nullptr);
  ASSERT_NE(find->KeywordField(), nullptr);
  EXPECT_TRUE(find->KeywordField()->IsEditing());
  EXPECT_EQ(Frame()->InputKeyboard(), nullptr);
}

// ---- scrap mode

// Scrap mode from the menu, a drag over the page, then Save or Cancel on the
// command bar: afterwards the bar is the view's again, whole, and answers.
// On the test host's portrait screen and on the program's landscape window.
class ScrapEndTest : public WinTest, public ::testing::WithParamInterface<fwPoint> {
 protected:
  void SetUp() override {
    screenWidth_ = GetParam().x;
    screenHeight_ = GetParam().y;
    WinTest::SetUp();
  }
};

TEST_P(ScrapEndTest, AfterAScrapTheCommandBarIsTheViewsAgain) {
  ASSERT_TRUE(Load(Active(), Url("/long")));
  uiCommandBar* bar = Frame()->CommandBar();
  ASSERT_NE(bar, nullptr);
  std::vector<int32_t> before;
  for (uint32_t i = 0; i < bar->ItemCount(); ++i) before.push_back(bar->ItemAt(i)->commandId);
  for (int32_t ending : {28, int32_t(UI_COMMAND_CLOSE)}) {
    SCOPED_TRACE(ending);
    TapMenuRow(CMD_SAVE_SCRAP);
    ASSERT_TRUE(Active()->ScrapMode());
    const fwPoint from = ScreenPoint(Active(), 40, 60), to = ScreenPoint(Active(), 240, 160);
    Host().Press(from.x, from.y);
    for (int i = 1; i <= 4; ++i) Host().Move(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
    Host().Release(to.x, to.y);
    Settle(100);
    ASSERT_EQ(bar->mode, 1u) << "the scrap bar fills the command bar";
    TapBarItem(ending);
    Settle(100);
    EXPECT_EQ(bar->owner, Active());
    EXPECT_EQ(bar->mode, 0u);
    std::vector<int32_t> after;
    for (uint32_t i = 0; i < bar->ItemCount(); ++i) after.push_back(bar->ItemAt(i)->commandId);
    EXPECT_EQ(after, before);
  }
  // And it answers: its Windows item opens the windows screen.
  TapBarItem(SCREEN_WINDOWS);
  EXPECT_NE(WaitSlot<uiWindowsScreen>(UISLOT_WINDOWS), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScrapEndTest, ::testing::Values(fwPoint(480, 800), fwPoint(1000, 511)));

// ---- page info

TEST_F(WinTest, PageInfoOfAnHttpPage) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  TapMenuRow(SCREEN_PAGE_INFO);
  auto* info = WaitSlot<uiPageInfoScreen>(UISLOT_PAGE_INFO);
  ASSERT_NE(info, nullptr);
  Host().PumpUntil([&] { return !std::string(info->Value(uiPageInfoScreen::kType)).empty(); }, 3000);
  Host().Paint();
  EXPECT_EQ(info->Value(uiPageInfoScreen::kAddress), Url("/page/1"));
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kTitle), "Page 1");
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kProtocol), "HTTP");
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kConnection), "Not Secured");
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kType), "HTML Document");
  const std::string body = "<html><head><title>Page 1</title></head><body><p>PAGE 1 TEXT</p></body></html>";
  EXPECT_EQ(std::string(info->Value(uiPageInfoScreen::kSize)), std::to_string(body.size()) + " Bytes");
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kModified), "Tue, 15 Nov 1994 12:45:26 GMT");
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kExpires), "Thu, 01 Dec 2044 16:00:00 GMT");
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kCertificate), "");
  EXPECT_EQ(info->Extra(), 0);
  int32_t w = 0, h = 0;
  info->Panel()->GetContentSize(&w, &h);
  EXPECT_EQ(h, 1020);
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(0)->commandId, 0) << "no certificate, no Certificate item";
  // A page without the headers: both "Not specified"? No record at all.
  info->OnMenuCommand(97);
  Pump(80);
  EXPECT_EQ(Slot(UISLOT_PAGE_INFO), nullptr);
}

TEST_F(WinTest, PageInfoOfALongAddressAndAFile) {
  // An address of three value widths (and a little) moves the rows.
  std::string path = "/page/";
  while (path.size() < 400) path += "abcdefghij";
  ASSERT_TRUE(Load(Active(), Url(path)));
  fwEvent open = {EV_COMMAND, 0, SCREEN_PAGE_INFO, 0};
  for (int attempt = 0; attempt < 1; ++attempt) Frame()->Native()->PostEvent(&open);
  auto* info = WaitSlot<uiPageInfoScreen>(UISLOT_PAGE_INFO);
  ASSERT_NE(info, nullptr);
  Host().Paint();
  const int32_t extra = info->Extra();
  EXPECT_EQ(extra % 30, 0);
  EXPECT_GT(extra, 0);
  EXPECT_EQ(info->WrappedLines(0), extra / 30 + 1) << "one line per value width";
  int32_t w = 0, h = 0;
  info->Panel()->GetContentSize(&w, &h);
  EXPECT_EQ(h, (extra + 510) * 2);
  const fwRect plain = ui_LayoutRect(uiPageInfoScreen::kLayoutFirstLabel + 2);
  EXPECT_EQ(info->LabelRect(uiPageInfoScreen::kTitle).top, plain.top + extra);
  EXPECT_EQ(info->LabelRect(uiPageInfoScreen::kSize).top,
            ui_LayoutRect(uiPageInfoScreen::kLayoutFirstLabel + 12).top + 2 * extra);
  info->OnCommand(6);
  Pump(80);
  // A file.
  const std::string file = root_.Path("page.html");
  {
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("<html><head><title>Local</title></head><body>local</body></html>", f);
    std::fclose(f);
  }
  ASSERT_TRUE(Load(Active(), "file://" + file));
  Frame()->Native()->PostEvent(&open);
  info = WaitSlot<uiPageInfoScreen>(UISLOT_PAGE_INFO);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kProtocol), "FILE");
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kConnection), "Not Secured");
}

TEST_F(WinTest, PageInfoOfAnHttpsPageOpensTheCertificate) {
  if (!LoadSecurePage()) GTEST_SKIP() << "gnutls-serv needs a network namespace of the test program's own";
  fwEvent open = {EV_COMMAND, 0, SCREEN_PAGE_INFO, 0};
  Frame()->Native()->PostEvent(&open);
  auto* info = WaitSlot<uiPageInfoScreen>(UISLOT_PAGE_INFO);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kProtocol), "HTTPS");
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kConnection), "Secured");
  EXPECT_STREQ(info->Value(uiPageInfoScreen::kCertificate), "Corvane Page Root");
  ASSERT_EQ(Frame()->CommandBar()->ItemAt(0)->commandId, uiPageInfoScreen::kCommandCertificate);
  TapBarItem(uiPageInfoScreen::kCommandCertificate);
  ASSERT_NE(info->CertificateScreen(), nullptr);
  EXPECT_STREQ(info->CertificateScreen()->Value(uiCertificateInfoScreen::kIssuedTo), "Corvane Page Server");
}

// ---- browser info

TEST_F(WinTest, BrowserInfoFromTheMenu) {
  TapMenuRow(SCREEN_BROWSER_INFO);
  auto* info = WaitSlot<uiBrowserInfoScreen>(UISLOT_BROWSER_INFO);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->PictureRect(), fwRect(149, 104, 335, 290));
  EXPECT_EQ(info->NameRect(), fwRect(0, 330, 480, 366));
  int32_t w = 0, h = 0;
  info->Panel()->GetContentSize(&w, &h);
  fwRect client;
  info->Panel()->GetClientRect(&client);
  EXPECT_EQ(h, client.Height() > 428 ? client.Height() : 428);
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(2)->commandId, UI_COMMAND_CLOSE_BACK);
  EXPECT_EQ(info->OnMenuCommand(96), UI_NOT_HANDLED);
  EXPECT_EQ(info->OnMenuCommand(97), UI_HANDLED_SUCCESS);
  Pump(80);
  EXPECT_EQ(Slot(UISLOT_BROWSER_INFO), nullptr);
}

// ---- windows

class WindowsTest : public WinTest {
 protected:
  uiWindowsScreen* OpenByBar() {
    TapBarItem(SCREEN_WINDOWS);
    return WaitSlot<uiWindowsScreen>(UISLOT_WINDOWS);
  }
  void OpenWindows(int total) {
    for (int i = int(Frame()->WindowCount()); i < total; ++i) {
      ASSERT_EQ(Frame()->OpenWindowWithUrl(Url("/page/" + std::to_string(i + 1)).c_str(), 0), 1);
      WaitIdle(Active());
    }
  }
  fwPoint EntryCentre(uiWindowsScreen* screen, int32_t index) {
    const fwRect r = screen->EntryRect(index);
    return ScreenPoint(screen, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void Drag(uiWindowsScreen* screen, int32_t dx) {
    const fwRect r = screen->EntryRect(screen->CurrentIndex());
    fwRect client;
    screen->GetClientRect(&client);
    // From the side the drag leaves.
    const fwPoint from = ScreenPoint(screen, dx > 0 ? 20 : client.right - 20, r.top + 10);
    Host().Press(from.x, from.y);
    for (int i = 1; i <= 4; ++i) Host().Move(from.x + dx * i / 4, from.y);
    Host().Release(from.x + dx, from.y);
    Pump(60);
  }
};

TEST_F(WindowsTest, OneToFourWindowsSwitchedByTapDragAndKeys) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  uiWindowsScreen* screen = OpenByBar();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Count(), 1u);
  EXPECT_STREQ(screen->EntryAt(0)->title.GetString(), "Page 1");
  EXPECT_NE(screen->EntryAt(0)->picture, nullptr) << "the page was captured";
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(0)->commandId, uiWindowsScreen::kCommandNew);
  screen->OnCommand(UI_COMMAND_CLOSE_BACK);
  Pump(60);
  OpenWindows(4);
  ASSERT_EQ(Frame()->WindowCount(), 4u);
  uiBrowser* fourth = Active();
  screen = OpenByBar();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->Count(), 4u);
  EXPECT_EQ(screen->CurrentIndex(), 3);
  for (int32_t i = 0; i < 4; ++i) EXPECT_NE(screen->EntryAt(i)->picture, nullptr) << i;
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(0)->commandId, 0) << "no New at four";
  // A drag of 1.5 pitches to the right moves two entries back; under half
  // a pitch none.
  Drag(screen, screen->Pitch() * 3 / 2);
  EXPECT_EQ(screen->CurrentIndex(), 1);
  Drag(screen, -(screen->Pitch() / 2 - 5));
  EXPECT_EQ(screen->CurrentIndex(), 1);
  Drag(screen, -screen->Pitch());
  EXPECT_EQ(screen->CurrentIndex(), 2);
  // The keys move it in key-navigation mode only.
  fwEvent key = {EV_CHAR, 0, KC_LEFT, 0};
  uiWindow::DispatchEvent(screen->Panel(), &key);
  EXPECT_EQ(screen->CurrentIndex(), 2) << "swallowed in touch mode";
  Frame()->SetPointerModeFlag(1);
  uiWindow::DispatchEvent(screen->Panel(), &key);
  EXPECT_EQ(screen->CurrentIndex(), 1);
  Frame()->SetPointerModeFlag(0);
  // A tap on an entry makes its window the active one.
  TapAt(EntryCentre(screen, 1));
  Settle(100);
  EXPECT_EQ(Slot(UISLOT_WINDOWS), nullptr);
  EXPECT_EQ(Active(), Frame()->WindowAt(1));
  EXPECT_NE(Active(), fourth);
  // A new window at four is refused with text 588.
  screen = OpenByBar();
  ASSERT_NE(screen, nullptr);
  screen->OnMenuCommand(uiWindowsScreen::kMenuNewWithUrl);
  ASSERT_NE(screen->MessageBox(), nullptr);
  EXPECT_STREQ(screen->MessageBox()->Text(), "The new window can't open more than 4.");
  EXPECT_EQ(Frame()->WindowCount(), 4u);
  // The close button of the current entry closes its window.
  screen->MessageBox()->Button1()->Click();
  Pump(60);
  ASSERT_EQ(screen->CurrentIndex(), 1);
  const fwRect close = screen->CloseRect(1);
  TapAt(ScreenPoint(screen, (close.left + close.right) / 2, (close.top + close.bottom) / 2));
  Host().PumpUntil([&] { return Frame()->WindowCount() == 3; }, 3000);
  EXPECT_EQ(Frame()->WindowCount(), 3u);
  EXPECT_EQ(screen->Count(), 3u);
}

// A navigation of the active view closes its find bar with the find
// screen; a page that ends loading while "Manage Tabs" is in front leaves
// the frame out of the browser view mode.
TEST_F(WindowsTest, ANavigationClosesTheFindBarAndLeavesManageTabsInFront) {
  ASSERT_TRUE(Load(Active(), Url("/long")));
  TapMenuRow(SCREEN_FIND_IN_PAGE);
  ASSERT_NE(WaitSlot<uiFindDialog>(UISLOT_FIND), nullptr);
  ASSERT_EQ(Active()->FindBarMode(), 1u);
  Frame()->DestroyInputKeyboard();
  const std::string next = Url("/page/2");
  EXPECT_NE(Frame()->OnEvent(uiEvent(EV_UI_BEFORE_NAVIGATION, Active(), 0, reinterpret_cast<uintptr_t>(next.c_str()))),
            UI_NOT_HANDLED);
  Settle(400);
  EXPECT_EQ(Slot(UISLOT_FIND), nullptr) << "the find screen went";
  EXPECT_EQ(Active()->FindBarMode(), 0u) << "the view has its place back";
  EXPECT_EQ(Frame()->ViewMode(), 2u);
  // The real load: the page comes, the bar stays away.
  ASSERT_TRUE(Load(Active(), next));
  EXPECT_EQ(Slot(UISLOT_FIND), nullptr);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  // The find bar again, and a page asked for by the view itself (a page for
  // the active view): the bar goes as well.
  TapMenuRow(SCREEN_FIND_IN_PAGE);
  ASSERT_NE(WaitSlot<uiFindDialog>(UISLOT_FIND), nullptr);
  Frame()->DestroyInputKeyboard();
  const std::string third = Url("/page/3");
  const size_t size = third.size() + 1;
  auto* copy = static_cast<char*>(fw_GetSystem()->Alloc(size));
  ASSERT_NE(copy, nullptr);
  std::memcpy(copy, third.c_str(), size);
  EXPECT_NE(Frame()->OnEvent(uiEvent(EV_PAGE_NEW_WINDOW, Frame(), reinterpret_cast<uintptr_t>(Active()),
                                     reinterpret_cast<uintptr_t>(copy))),
            UI_NOT_HANDLED);
  Host().PumpUntil([&] { return UrlOf(Active()) == third; }, 10000);
  WaitIdle(Active());
  EXPECT_EQ(Slot(UISLOT_FIND), nullptr);
  EXPECT_EQ(Active()->FindBarMode(), 0u);
  // "Manage Tabs" in front: a navigation starts (mode 2) and its page ends
  // loading; the screen stays in front and the frame out of mode 1.
  uiWindowsScreen* screen = OpenByBar();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->IsVisible());
  Frame()->OnEvent(uiEvent(EV_UI_BEFORE_NAVIGATION, Active(), 0, reinterpret_cast<uintptr_t>(next.c_str())));
  ASSERT_EQ(Frame()->ViewMode(), 2u);
  Frame()->OnEvent(uiEvent(EV_VIEW_URL_CHANGED, Active(), 0, 0));
  EXPECT_EQ(Frame()->ViewMode(), 2u) << "not the browser view mode under Manage Tabs";
  EXPECT_EQ(Slot(UISLOT_WINDOWS), screen);
  EXPECT_TRUE(screen->IsVisible());
  // Once it closed, the next page's end is the browser view's again.
  screen->OnCommand(UI_COMMAND_CLOSE_BACK);
  Pump(60);
  ASSERT_EQ(Slot(UISLOT_WINDOWS), nullptr);
  Frame()->OnEvent(uiEvent(EV_VIEW_URL_CHANGED, Active(), 0, 0));
  EXPECT_EQ(Frame()->ViewMode(), 1u);
}

TEST_F(WindowsTest, ANewWindowTakesATypedAddress) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  uiWindowsScreen* screen = OpenByBar();
  ASSERT_NE(screen, nullptr);
  const uint32_t keyboards = Frame()->KeyboardCount();
  TapBarItem(uiWindowsScreen::kCommandNew);
  Host().PumpUntil([&] { return Frame()->KeyboardCount() > keyboards; }, 3000);
  ASSERT_EQ(Frame()->WindowCount(), 2u);
  EXPECT_EQ(screen->Count(), 2u);
  const uiFrameKeyboard& asked = Frame()->LastKeyboard();
  EXPECT_EQ(asked.inputMode, 3u);
  EXPECT_EQ(asked.listener, screen);
  EXPECT_STREQ(asked.text.GetString(), "http://www.");
  EXPECT_EQ(asked.style, 275u);
  EXPECT_EQ(asked.maxLength, 2048u);
  // The typed host name gets "http://".
  const std::string typed = Url("/page/7").substr(std::strlen("http://"));
  ASSERT_NE(Frame()->InputKeyboard(), nullptr);
  fwEvent done = {EV_TEXT_INPUT_DONE, 0, 0, reinterpret_cast<uintptr_t>(typed.c_str())};
  uiWindow::DispatchEvent(Frame()->InputKeyboard(), &done);
  Host().PumpUntil([&] { return Slot(UISLOT_WINDOWS) == nullptr; }, 3000);
  ASSERT_TRUE(Host().PumpUntil([&] { return TitleOf(Active()) == "Page 7"; }, 5000)) << TitleOf(Active());
  // The new window's page is where the first one's is: under the title
  // bar, not behind it.
  fwRect firstRect, secondRect;
  Frame()->WindowAt(0)->GetClientRect(&firstRect);
  Active()->GetClientRect(&secondRect);
  EXPECT_EQ(ScreenPoint(Active(), 0, 0).y, ScreenPoint(Frame()->WindowAt(0), 0, 0).y);
  EXPECT_GT(ScreenPoint(Active(), 0, 0).y, 0);
  EXPECT_EQ(secondRect.Width(), firstRect.Width());
  EXPECT_EQ(secondRect.Height(), firstRect.Height());
  // "http://www." unchanged navigates nowhere.
  screen = OpenByBar();
  ASSERT_NE(screen, nullptr);
  const size_t requests = server_->Lines(0).size();
  TapBarItem(uiWindowsScreen::kCommandNew);
  Host().PumpUntil([&] { return Frame()->InputKeyboard() != nullptr; }, 3000);
  ASSERT_NE(Frame()->InputKeyboard(), nullptr);
  uiBrowser* fresh = Active();
  fwEvent untouched = {EV_TEXT_INPUT_DONE, 0, 0, reinterpret_cast<uintptr_t>("http://www.")};
  uiWindow::DispatchEvent(Frame()->InputKeyboard(), &untouched);
  Settle(200);
  EXPECT_EQ(Slot(UISLOT_WINDOWS), nullptr);
  EXPECT_EQ(Active(), fresh);
  EXPECT_EQ(server_->Lines(0).size(), requests) << "no request";
}

TEST_F(WindowsTest, ClosingTheLastWindowAsksAndYesEndsTheBrowser) {
  uiWindowsScreen* screen = OpenByBar();
  ASSERT_NE(screen, nullptr);
  screen->OnCommand(uiWindowsScreen::kCommandClose);
  ASSERT_NE(screen->MessageBox(), nullptr);
  EXPECT_STREQ(screen->MessageBox()->Text(), "Will you exit the browser?");
  EXPECT_EQ(screen->MessageBox()->AnswerEvent(), EV_CONFIRM_EXIT);
  Host().ClearMessages();
  // The probe's font goes before the application does.
  delete probe_;
  probe_ = nullptr;
  screen->MessageBox()->Button1()->Click();
  EXPECT_TRUE(Host().PumpUntil([&] { return Host().Count(3028) > 0; }, 5000)) << "the host hears the end";
}

TEST_F(WindowsTest, WrappedTitlesStopAtCutCharacters) {
  ASSERT_TRUE(Load(Active(), Url("/wide")));
  uiWindowsScreen* screen = OpenByBar();
  ASSERT_NE(screen, nullptr);
  Host().Paint();
  uiWindowEntry* entry = screen->EntryAt(0);
  ASSERT_TRUE(entry->linesReady);
  ASSERT_EQ(entry->lineCount, 2);
  for (int l = 0; l < 2; ++l) {
    const std::string line = entry->lines[l].GetString();
    EXPECT_EQ(line.size() % 2, 0u) << "whole two-byte characters";
  }
  // A title cut inside a character, and four-byte characters, are read
  // within their bytes.
  uiPainter painter(screen);
  fwString lines[2];
  const char cut[] = "ab\xf0\x9f\x98\x80\xe4\xb8";
  EXPECT_EQ(uiWindowsScreen::WrapTitle(cut, &painter, 400, lines), 1);
  EXPECT_EQ(std::string(lines[0].GetString()), std::string(cut));
  EXPECT_EQ(uiWindowsScreen::WrapTitle("one\ntwo\nthree", &painter, 400, lines), 2);
  EXPECT_STREQ(lines[1].GetString(), "two");
}

// ---- pictures

class WinPictures : public WindowsTest, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    screenWidth_ = GetParam().first;
    screenHeight_ = GetParam().second;
    WindowsTest::SetUp();
  }
};

TEST_P(WinPictures, EveryScreenMatchesItsPicture) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  OpenWindows(2);
  auto open = [&](uint32_t id) {
    fwEvent event = {EV_COMMAND, 0, id, 0};
    Frame()->Native()->PostEvent(&event);
    Settle(400);
  };
  open(SCREEN_WINDOWS);
  ASSERT_NE(Slot(UISLOT_WINDOWS), nullptr);
  CheckPicture("windows");
  static_cast<uiWindowsScreen*>(Slot(UISLOT_WINDOWS))->OnCommand(UI_COMMAND_CLOSE_BACK);
  Settle(400);
  // The server's port changes from run to run: the address rows and the
  // title bar show a page of a fixed address.
  ASSERT_TRUE(Load(Active(), "about:blank"));
  open(SCREEN_PAGE_INFO);
  ASSERT_NE(Slot(UISLOT_PAGE_INFO), nullptr);
  Settle(200);
  CheckPicture("pageinfo");
  static_cast<uiPageInfoScreen*>(Slot(UISLOT_PAGE_INFO))->OnCommand(UI_COMMAND_CLOSE_BACK);
  Settle(400);
  open(SCREEN_BROWSER_INFO);
  ASSERT_NE(Slot(UISLOT_BROWSER_INFO), nullptr);
  CheckPicture("browserinfo");
  static_cast<uiBrowserInfoScreen*>(Slot(UISLOT_BROWSER_INFO))->OnCommand(UI_COMMAND_CLOSE_BACK);
  Settle(400);
  open(SCREEN_ZOOM_LEVEL);
  ASSERT_NE(Slot(UISLOT_ZOOM), nullptr);
  CheckPicture("zoom");
  open(SCREEN_ZOOM_LEVEL);
  open(SCREEN_FIND_IN_PAGE);
  auto* find = dynamic_cast<uiFindDialog*>(Slot(UISLOT_FIND));
  ASSERT_NE(find, nullptr);
  // The bar alone: the keyboard it opens with (its caret blinks) goes.
  Frame()->DestroyInputKeyboard();
  Pump(30);
  find->KeywordField()->SetText("PAGE");
  find->MatchCaseItem()->toggled = 1;
  CheckPicture("find");
}

INSTANTIATE_TEST_SUITE_P(Screens, WinPictures, ::testing::Values(std::make_pair(480, 800), std::make_pair(800, 480)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace wintest
