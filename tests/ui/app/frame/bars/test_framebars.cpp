// The main frame's bars, keyboards, popups, select list and view modes on a
// started library with the real main frame, browser views on the stand-in
// core and the browser view tests' page server on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/uiBrowserApp.h"
#include "ui/app/uiBrowserScreens.h"
#include "ui/app/view/uiKeyboard.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/view/uiSelectListDialog.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiMainFrameHooks.h"

namespace framebarstest {
namespace {

using viewtest::ViewTest;

class FrameBarsTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Load(Active(), Url("/page/1")));
  }
  // A plain window of the frame's panel standing in for a bar whose class
  // comes with another unit; the frame owns it once handed over.
  uiWindow* MakeBar(int32_t top) {
    auto* bar = new uiWindow();
    const fwRect rect(0, top, 480, top + 40);
    EXPECT_EQ(bar->Create(Frame()->Panel(), &rect, 0), 1);
    return bar;
  }
  // The frame made its title bar and progress bar at start.
  void GiveBars() {
    ASSERT_NE(Frame()->TitleBar(), nullptr);
    ASSERT_NE(Frame()->ProgressBar(), nullptr);
  }
  mwEventManager* Manager() {
    void* shell = nullptr;
    fw_GetSystem()->GetShell(&shell);
    return static_cast<mwEventManager*>(shell);
  }
  fwPoint Pointer() {
    mwEventManager* manager = Manager();
    fwPoint point = {-1, -1};
    if (manager) {
      manager->GetPointerPosition(&point);
      manager->Release();
    }
    return point;
  }
  void MovePointer(int32_t x, int32_t y) {
    mwEventManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    manager->MovePointerTo(x, y);
    manager->Release();
  }
  void SetPointer(int32_t mode) {
    mwEventManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    manager->SetPointerMode(mode);
    manager->Release();
  }
  int32_t PointerMode() {
    mwEventManager* manager = Manager();
    int32_t mode = 0;
    if (manager) {
      manager->GetPointerMode(&mode);
      manager->Release();
    }
    return mode;
  }
  ICoreStandInRaise* Seam() {
    ICoreStandInRaise* seam = nullptr;
    uiBrowser* view = Active();
    if (view && view->Controller() && view->Controller()->CoreView()) {
      fw_QueryInterface(view->Controller()->CoreView(), CORE_IID_STANDIN_RAISE, reinterpret_cast<void**>(&seam));
    }
    return seam;
  }
  // A view's window on the screen.
  static fwRect ViewRect(uiBrowser* view) {
    fwRect r;
    if (view->Native()) view->Native()->GetRect(2, &r);
    return r;
  }
  // The rows of the page the core view shows: the page's height less the
  // farthest it scrolls (the scroll position is put back).
  static int32_t CoreRows(uiBrowser* view) {
    IEngineView* core = view->Controller() ? view->Controller()->CoreView() : nullptr;
    if (!core) return -1;
    int32_t w = 0, h = 0, x = 0, y = 0, x0 = 0, y0 = 0;
    core->GetDocumentSize(&w, &h);
    core->GetScrollPosition(&x0, &y0);
    core->ScrollBy(0, h);
    core->GetScrollPosition(&x, &y);
    core->ScrollBy(0, y0 - y);
    return h - y;
  }
  void Post(uint32_t id, uintptr_t p1 = 0, uintptr_t p2 = 0) {
    fwEvent event = {id, 0, p1, p2};
    Frame()->Native()->PostEvent(&event);
  }
};

// ------------------------------------------------------------ start

TEST_F(FrameBarsTest, StartMakesTheKeyboardStopButtonAndCommandBar) {
  uiMainFrame* frame = Frame();
  ASSERT_NE(frame->FrameKeyboard(), nullptr);
  EXPECT_FALSE(frame->IsFrameKeyboardVisible()) << "made hidden";
  EXPECT_EQ(frame->FrameKeyboard()->Flags() & 0x10u, 0x10u);
  ASSERT_NE(frame->StopButton(), nullptr);
  EXPECT_FALSE(frame->StopButton()->IsVisible());
  ASSERT_NE(frame->CommandBar(), nullptr);
  ASSERT_NE(frame->TitleBar(), nullptr);
  ASSERT_NE(frame->ProgressBar(), nullptr);
  EXPECT_FALSE(frame->ProgressBar()->IsVisible()) << "made hidden";
  fwRect expected;
  uiAppContext::LayoutManager()->GetRect(uiKeyboardPanel::kRectPlain, &expected);
  fwRect keys;
  frame->FrameKeyboard()->GetClientRect(&keys);
  EXPECT_EQ(keys.Height(), expected.Height());
  // The stop button's press reaches the frame as CMD_STOP.
  frame->OnEvent(uiEvent(UIEV_CLICKED, frame->StopButton(), 0, 0));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return probe_->Count(EV_COMMAND) > 0; }, 3000));
  EXPECT_EQ(probe_->Last(EV_COMMAND)->param1, uintptr_t(CMD_STOP));
}

// ------------------------------------------------------------ bars on the screen

// The frame with the UI image pack in place before it starts, so that its
// bars are laid out and painted with their images.
class ShownBarsTest : public ViewTest {
 protected:
  ShownBarsTest() { imagePack_ = true; }
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GT(uiAppContext::ImageSize(46).width, 0) << "the image pack is read";
  }
};

// After a page has loaded in the browser-view mode the title bar and the
// command bar are on the screen with their own images, and they stay there
// through the next load.
TEST_F(ShownBarsTest, TheBarsShowAndPaintAroundALoadedPage) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  Pump(100);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  uiWindow* title = Frame()->TitleBar();
  uiWindow* commands = Frame()->CommandBar();
  ASSERT_NE(title, nullptr);
  ASSERT_NE(commands, nullptr);
  EXPECT_TRUE(title->IsVisible());
  EXPECT_TRUE(commands->IsVisible());
  EXPECT_FALSE(Frame()->ProgressBar()->IsVisible()) << "the compact display is off";
  EXPECT_STREQ(static_cast<uiTitleBar*>(title)->Title(), "Page 1") << "the page's own title";
  engine_->host().Paint();
  // The bar's tiled background shows between the title line and the
  // buttons (portrait: image 46 in a 32-pixel band at the top).
  fwRect bar;
  title->GetClientRect(&bar);
  title->ClientToScreen(&bar);
  const uint32_t tile = ArtImageColour(46);
  const int32_t width = bar.Width() - 64;
  EXPECT_GT(CountRowNear(bar.top + 29, bar.left + 32, bar.right - 32, tile), width / 2);
  // The page lies below the bar, not under it.
  fwRect page;
  Active()->GetClientRect(&page);
  Active()->ClientToScreen(&page);
  EXPECT_EQ(page.top, bar.bottom) << "the view starts where the bar ends";
  // The command bar covers the page's white at the bottom of the screen.
  fwRect strip;
  commands->GetClientRect(&strip);
  commands->ClientToScreen(&strip);
  const int32_t y = strip.bottom - 10;
  EXPECT_GT(strip.Width() - CountRowNear(y, strip.left, strip.right, 0xffffff), strip.Width() * 4 / 5);
  // The next page keeps them.
  ASSERT_TRUE(Load(Active(), Url("/page/2")));
  Pump(100);
  EXPECT_TRUE(title->IsVisible());
  EXPECT_TRUE(commands->IsVisible());
}

// With the compact load display on, the progress bar stands in for the title
// bar while a load runs; the title bar stays away after the load (the page
// keeps its room) and is back with the first load after the mode is off.
TEST_F(ShownBarsTest, TheCompactDisplayStandsInForTheTitleBarDuringALoad) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  SetInt(KEY_OPTIMIZATION_MODE, 1);
  uiBrowser::ControlTable()->Navigate(Active()->Handle(), Url("/slow").c_str());
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->ProgressBar()->IsVisible(); }, 5000));
  EXPECT_FALSE(Frame()->TitleBar()->IsVisible());
  EXPECT_TRUE(Frame()->CommandBar()->IsVisible());
  uiBrowser::ControlTable()->Stop(Active()->Handle());
  ASSERT_TRUE(Load(Active(), Url("/page/2")));
  Pump(100);
  EXPECT_FALSE(Frame()->ProgressBar()->IsVisible());
  EXPECT_FALSE(Frame()->TitleBar()->IsVisible());
  SetInt(KEY_OPTIMIZATION_MODE, 0);
  ASSERT_TRUE(Load(Active(), Url("/page/3")));
  Pump(100);
  EXPECT_TRUE(Frame()->TitleBar()->IsVisible());
  EXPECT_TRUE(Frame()->CommandBar()->IsVisible());
}

// ------------------------------------------------------------ view mode

// The command handler feeds the frame's title bar: a load about to start
// shows its URL with "Untitled" and a busy bar, the finished page its own
// URL.
TEST_F(FrameBarsTest, TheTitleBarFollowsTheActiveViewsLoads) {
  auto* title = dynamic_cast<uiTitleBar*>(Frame()->TitleBar());
  ASSERT_NE(title, nullptr);
  Pump(50);
  EXPECT_EQ(std::string(title->Url()), Url("/page/1"));
  EXPECT_TRUE(title->IsIdle());
  uiBrowser::ControlTable()->Navigate(Active()->Handle(), Url("/slow").c_str());
  ASSERT_TRUE(engine_->host().PumpUntil(
      [&] { return std::string(title->Url()) == Url("/slow"); }, 5000)) << title->Url();
  EXPECT_STREQ(title->Title(), "Untitled");
  EXPECT_FALSE(title->IsIdle()) << "the bar shows the load";
  uiBrowser::ControlTable()->Stop(Active()->Handle());
  ASSERT_TRUE(Load(Active(), Url("/page/2")));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return std::string(title->Url()) == Url("/page/2"); }, 5000))
      << title->Url();
  EXPECT_TRUE(title->IsIdle());
}

// The screen factory's openers reach the real frame and view: saving a scrap
// puts the active view in scrap mode and the proxy switch installs a
// carrier pair.
TEST_F(FrameBarsTest, ScreenCommandsReachTheFrameAndTheView) {
  ASSERT_NE(Frame()->ScreenFactory(), nullptr);
  Post(EV_COMMAND, CMD_SAVE_SCRAP);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Active()->ScrapMode() != 0; }, 3000));
  Active()->ExitScrapMode();
  const int before = Frame()->GetProxyProfile();
  Post(EV_COMMAND, CMD_SWITCH_PROXY);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->GetProxyProfile() != before; }, 3000));
  EXPECT_EQ(Frame()->GetProxyProfile(), before == 0 ? 1 : 0);
}

TEST_F(FrameBarsTest, ViewModeIsNotStoredWhileABarIsMissing) {
  uiMainFrame* frame = Frame();
  frame->SetTitleBar(nullptr);
  frame->SetProgressBar(nullptr);
  ASSERT_EQ(frame->ViewMode(), 1u);
  frame->SetViewMode(0);
  EXPECT_EQ(frame->ViewMode(), 1u) << "no title bar, no progress bar";
  frame->SetTitleBar(MakeBar(0));
  frame->SetViewMode(0);
  EXPECT_EQ(frame->ViewMode(), 1u) << "still no progress bar";
  frame->SetProgressBar(MakeBar(0));
  frame->SetViewMode(0);
  EXPECT_EQ(frame->ViewMode(), 0u);
  frame->SetViewMode(2);
  EXPECT_EQ(frame->ViewMode(), 2u);
  frame->SetViewMode(1);
  EXPECT_EQ(frame->ViewMode(), 1u);
}

TEST_F(FrameBarsTest, LeavingModeOneCentresThePointerInTheView) {
  GiveBars();
  const fwRect r = Active()->CreationRect();
  SetPointer(1);
  MovePointer(3, 3);
  ASSERT_EQ(Pointer().x, 3);
  Frame()->SetViewMode(0);
  ASSERT_EQ(Frame()->ViewMode(), 0u);
  const fwPoint p = Pointer();
  EXPECT_EQ(p.x, r.left + r.Width() / 2 - 8);
  EXPECT_EQ(p.y, r.top + r.Height() / 2 - 8);
  SetPointer(2);
}

TEST_F(FrameBarsTest, PlacingThePointerPullsItIntoTheView) {
  const fwRect r = Active()->CreationRect();
  ASSERT_GT(r.Height(), 40);
  struct Case {
    const char* name;
    int32_t y;
    int centre;
    int32_t expectX, expectY;
  } cases[] = {
      {"below the view", r.bottom + 5, 0, 100, r.bottom - 8},
      {"above the view", r.top - 5, 0, 100, r.top + 8},
      {"inside, left alone", r.top + 20, 0, 100, r.top + 20},
      {"centred", r.top + 20, 1, r.left + r.Width() / 2 - 8, r.top + r.Height() / 2 - 8},
  };
  SetPointer(1);
  for (const Case& c : cases) {
    if (c.y < 0) continue;  // the view starts at the screen's top: nothing lies above it
    MovePointer(100, c.y);
    ASSERT_EQ(Pointer().y, c.y) << c.name;
    Frame()->PlacePointer(Manager(), c.centre);
    EXPECT_EQ(Pointer().x, c.expectX) << c.name;
    EXPECT_EQ(Pointer().y, c.expectY) << c.name;
  }
  SetPointer(2);
}

TEST_F(FrameBarsTest, PointerModeFollowsTheFlag) {
  Frame()->SetPointerModeFlag(0);
  const int32_t before = PointerMode();
  Frame()->UpdateScreenMode(1, 0, 1);
  EXPECT_EQ(PointerMode(), before) << "the flag is clear: nothing";
  Frame()->SetPointerModeFlag(1);
  Frame()->UpdateScreenMode(1, 0, 1);
  EXPECT_EQ(PointerMode(), 1);
  EXPECT_EQ(Frame()->IsPointerShown(), 1);
  Frame()->UpdateScreenMode(0, 0, 0);
  EXPECT_EQ(PointerMode(), 2);
  EXPECT_EQ(Frame()->IsPointerShown(), 0);
  Frame()->SetPointerModeFlag(0);
}

// EV_UI_REFRESH as the application hears it: its parameter sets the
// pointer-mode flag and switches the pointer on or off, and a find screen
// that was put away comes back.
// A plain window of the frame standing in for the find screen.
int MakeFindWindow(const uiScreenRequest* request, uiWindow** out) {
  auto* window = new uiWindow();
  const fwRect rect(0, 0, 480, 60);
  *out = window;
  return window->Create(request->parent, &rect, 0);
}
const uiScreenMaker kFindMaker = {&MakeFindWindow, nullptr};
const uiScreenRow kFindRow[] = {{UISLOT_FIND, &kFindMaker}};
const uiScreenTable kFindOnly = {kFindRow, 1, nullptr};

TEST_F(FrameBarsTest, RefreshSetsThePointerModeAndBringsTheFindScreenBack) {
  Frame()->SetScreens(&kFindOnly);
  Post(EV_COMMAND, SCREEN_FIND_IN_PAGE);
  uiScreenFactory* screens = Frame()->ScreenFactory();
  const bool made = engine_->host().PumpUntil([&] { return screens->Slot(UISLOT_FIND) != nullptr; }, 3000);
  ASSERT_TRUE(made);
  uiWindow* find = Frame()->ScreenFactory()->Slot(UISLOT_FIND);
  find->Show(0, 0, 1);
  ASSERT_FALSE(find->IsVisible());
  struct Case {
    uintptr_t param;
    uint8_t flag;
    int32_t pointerMode;
  };
  const Case cases[] = {{1, 1, 1}, {0x100, 0, 2}, {0x201, 1, 1}, {0, 0, 2}};
  for (const Case& c : cases) {
    fwEvent refresh = {EV_UI_REFRESH, 0, c.param, 0};
    EXPECT_EQ(uiBrowserApp::EventHandler(&refresh, uiBrowserApp::Current(), 0),
              fwResult(UIAPP_NOT_CONSUMED));
    Pump(30);
    EXPECT_EQ(Frame()->PointerModeFlag(), c.flag) << std::hex << c.param;
    EXPECT_EQ(PointerMode(), c.pointerMode) << std::hex << c.param;
    if (c.param == 1) {
      EXPECT_TRUE(find->IsVisible()) << "the find screen is back";
    }
  }
  Frame()->SetScreens(ui_BrowserScreens());
}

// Switching the pointer on ends a scrap selection that has no scrap bar yet.
TEST_F(FrameBarsTest, ThePointerComingOnEndsAScrapSelection) {
  Post(EV_COMMAND, CMD_SAVE_SCRAP);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Active()->ScrapMode() != 0; }, 3000));
  ASSERT_NE(Active()->ScrapSelector(), nullptr);
  fwEvent refresh = {EV_UI_REFRESH, 0, 1, 0};
  uiBrowserApp::EventHandler(&refresh, uiBrowserApp::Current(), 0);
  Pump(30);
  EXPECT_EQ(Active()->ScrapMode(), 0);
  EXPECT_EQ(Active()->ScrapSelector(), nullptr);
  EXPECT_EQ(PointerMode(), 1);
  fwEvent off = {EV_UI_REFRESH, 0, 0, 0};
  uiBrowserApp::EventHandler(&off, uiBrowserApp::Current(), 0);
  EXPECT_EQ(PointerMode(), 2);
}

TEST_F(FrameBarsTest, ModeOneWithANoticeInFrontLeavesThePointerAlone) {
  GiveBars();
  uiMainFrame* frame = Frame();
  frame->SetPointerModeFlag(1);
  SetPointer(2);
  frame->SetViewMode(0);
  frame->ShowNotice("in front");
  ASSERT_NE(frame->PopupSlot(3), nullptr);
  frame->SetViewMode(1);
  EXPECT_EQ(frame->ViewMode(), 1u);
  EXPECT_EQ(PointerMode(), 2) << "the notice is in front: no pointer";
  // With the notice gone the view takes the pointer on entering mode 1.
  frame->PopupSlot(3)->Destroy();
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return frame->PopupSlot(3) == nullptr; }, 3000));
  frame->SetViewMode(0);
  frame->SetViewMode(1);
  EXPECT_EQ(PointerMode(), 1);
  SetPointer(2);
  frame->SetPointerModeFlag(0);
}

// ------------------------------------------------------------ menus

TEST_F(FrameBarsTest, TheMenuListOpensOverTheCommandBarAndCloses) {
  uiMainFrame* frame = Frame();
  ASSERT_EQ(frame->ShowMenuList(), 1);
  ASSERT_NE(frame->MenuPopup(), nullptr);
  EXPECT_TRUE(frame->MenuPopup()->IsVisible());
  EXPECT_TRUE(frame->CommandBar()->MenuOpen());
  fwRect expected, shown;
  uiAppContext::LayoutManager()->GetRect(uiMenuPopup::kLayoutMenu, &expected);
  frame->MenuPopup()->GetClientRect(&shown);
  EXPECT_EQ(shown.Height(), expected.Height());
  // A command closes it first.
  Post(EV_COMMAND, 9999, 0);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return frame->MenuPopup() == nullptr; }, 3000));
  EXPECT_FALSE(frame->CommandBar()->MenuOpen());
  frame->HideMenuList();  // none open: nothing
  EXPECT_EQ(frame->MenuPopup(), nullptr);
  // The toolkit's bars reach the same menu list and the frame's title bar.
  EXPECT_EQ(ui_MainFrame::TitleBar(), frame->TitleBar());
  EXPECT_EQ(ui_MainFrame::MenuListOpen(), 0);
  ASSERT_EQ(frame->ShowMenuList(), 1);
  EXPECT_EQ(ui_MainFrame::MenuListOpen(), 1);
  ui_MainFrame::HideMenuList();
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return frame->MenuPopup() == nullptr; }, 3000));
  EXPECT_EQ(ui_MainFrame::MenuListOpen(), 0);
}

// ------------------------------------------------------------ keyboards

TEST_F(FrameBarsTest, AnEditedFieldTakesTheFrameKeyboardWhenThePointerGoes) {
  uiMainFrame* frame = Frame();
  uiBrowser* view = Active();
  auto* listener = new viewtest::EventProbe();
  ASSERT_TRUE(view->AddListener(listener));
  view->SetTextInputState(2);
  frame->SetPointerModeFlag(0);
  frame->UpdateScreenMode(0, 0, 0);
  EXPECT_TRUE(frame->IsFrameKeyboardVisible());
  EXPECT_EQ(PointerMode(), 2);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return listener->Count(EV_VIEW_EVENT_42) > 0; }, 3000))
      << "the field is scrolled into view";
  // A layout change scrolls it into view again while the keyboard is up.
  const int before = listener->Count(EV_VIEW_EVENT_42);
  frame->OnLayoutChanged(0);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return listener->Count(EV_VIEW_EVENT_42) > before; }, 3000));
  // The pointer coming back hides it.
  frame->SetPointerModeFlag(1);
  frame->UpdateScreenMode(1, 0, 1);
  EXPECT_FALSE(frame->IsFrameKeyboardVisible());
  frame->SetPointerModeFlag(0);
  view->SetTextInputState(1);
  delete listener;
}

TEST_F(FrameBarsTest, TheFrameKeyboardShrinksTheViewAndNeverShowsInPointerMode) {
  uiMainFrame* frame = Frame();
  uiBrowser* view = Active();
  ASSERT_TRUE(Load(view, Url("/long")));
  const fwRect created = view->CreationRect();
  // Where the view's layout put it: below the title bar, above the command
  // bar.
  const fwRect laid = ViewRect(view);
  ASSERT_GT(laid.top, created.top);
  ASSERT_LT(laid.bottom, created.bottom);
  ASSERT_EQ(CoreRows(view), laid.Height());
  frame->SetPointerModeFlag(1);
  EXPECT_EQ(frame->ShowFrameKeyboard(), 0);
  EXPECT_FALSE(frame->IsFrameKeyboardVisible());
  frame->SetPointerModeFlag(0);
  EXPECT_EQ(frame->ShowFrameKeyboard(), 1);
  ASSERT_TRUE(frame->IsFrameKeyboardVisible());
  fwRect keys;
  frame->FrameKeyboard()->Native()->GetRect(2, &keys);
  EXPECT_EQ(keys.bottom, created.bottom) << "the keyboard stands at the bottom, over the command bar";
  fwRect shown = ViewRect(view);
  EXPECT_EQ(shown.top, laid.top) << "the view stays below the title bar";
  EXPECT_EQ(shown.bottom, keys.top) << "the view gives the keyboard its room";
  EXPECT_EQ(CoreRows(view), shown.Height());
  // Shown in pointer mode after all: the next show hides it.
  frame->SetPointerModeFlag(1);
  EXPECT_EQ(frame->ShowFrameKeyboard(), 0);
  EXPECT_FALSE(frame->IsFrameKeyboardVisible());
  frame->SetPointerModeFlag(0);
  // Hiding gives the view back the part its layout gave it, the page's end
  // above the command bar.
  EXPECT_EQ(frame->ShowFrameKeyboard(), 1);
  EXPECT_EQ(frame->HideFrameKeyboard(0), 1);
  EXPECT_FALSE(frame->IsFrameKeyboardVisible());
  EXPECT_EQ(ViewRect(view), laid);
  EXPECT_EQ(CoreRows(view), laid.Height());
  EXPECT_EQ(frame->HideFrameKeyboard(0), 1) << "already hidden";
}

TEST_F(FrameBarsTest, HidingTheFrameKeyboardLeavesTheNoticeOverlayItsBand) {
  uiMainFrame* frame = Frame();
  uiBrowser* view = Active();
  ASSERT_NE(view->ViewOverlay(), nullptr);
  ASSERT_TRUE(Load(view, Url("/long")));
  const fwRect created = view->CreationRect();
  const int32_t below = created.bottom - ViewRect(view).bottom;
  ASSERT_GT(below, 0) << "the command bar's room";
  frame->SetPointerModeFlag(0);
  // The overlay's band and the title bar both begin at the top of the
  // view's area: with the overlay shown the view starts below the band,
  // without it the view gets its room under the title bar back. Without a
  // title bar (the frame's view mode 1 leaves no room for a hidden one) the
  // band alone is left.
  ASSERT_EQ(frame->ViewMode(), 1u);
  for (const bool title : {true, false}) {
    frame->TitleBar()->Show(title ? 1 : 0, 0, 1);
    view->OnLayoutChanged(0);
    const int32_t room = ViewRect(view).top - created.top;
    EXPECT_EQ(room > 0, title);
    for (const uint8_t shown : {uint8_t(1), uint8_t(0)}) {
      SCOPED_TRACE(std::string(title ? "title bar, " : "no title bar, ") + (shown ? "overlay" : "no overlay"));
      view->Overlay().shown = shown;
      const int32_t band = view->NoticeOverlayHeight();
      EXPECT_EQ(band > 0, shown != 0);
      ASSERT_EQ(frame->ShowFrameKeyboard(), 1);
      ASSERT_EQ(frame->HideFrameKeyboard(0), 1);
      const fwRect at = ViewRect(view);
      EXPECT_EQ(at.top, created.top + std::max(room, band));
      EXPECT_EQ(at.bottom, created.bottom - below);
      EXPECT_EQ(CoreRows(view), at.Height());
    }
  }
  view->Overlay().shown = 0;
  frame->TitleBar()->Show(1, 0, 1);
}

TEST_F(FrameBarsTest, AKeyboardRequestOpensTheInputKeyboardOnItsLayout) {
  struct Case {
    uint32_t mode;
    uint32_t layout;
    uint32_t maxLength;
  } cases[] = {{2, uiKeyboardPanel::kRectPlain, 10}, {3, uiKeyboardPanel::kRectWithStrip, 0},
               {0, uiKeyboardPanel::kRectWithStrip, 5}, {2, uiKeyboardPanel::kRectPlain, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    uiKeyboardRequest request = {0, nullptr, c.mode, nullptr, "abc", 0x100, c.maxLength};
    fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
    uiWindow::DispatchEvent(Frame(), &event);
    auto* keyboard = dynamic_cast<uiKeyboardPanel*>(Frame()->InputKeyboard());
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(Frame()->IsPanelVisible(), 1);
    fwRect expected, keys;
    uiAppContext::LayoutManager()->GetRect(c.layout, &expected);
    keyboard->GetClientRect(&keys);
    EXPECT_EQ(keys.Height(), expected.Height());
    EXPECT_EQ(keyboard->Flags() & 0x100u, 0x100u);
    if (c.maxLength) {
      EXPECT_EQ(keyboard->MaxLength(), int32_t(c.maxLength));
    }
    EXPECT_EQ(Frame()->InputMode(), c.mode);
  }
  // Closing slides it away; the frame drops it when it is gone.
  Frame()->HideUrlInput();
  EXPECT_EQ(Frame()->IsPanelVisible(), 0);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->InputKeyboard() == nullptr; }, 3000));
}

TEST_F(FrameBarsTest, TheNewWindowAddressIsTypedOnTheFramesKeyboard) {
  SetInt(KEY_MULTIWINDOW, 1);
  Post(EV_NAVIGATE_URL);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->InputKeyboard() != nullptr; }, 3000));
  auto* keyboard = dynamic_cast<uiKeyboardPanel*>(Frame()->InputKeyboard());
  ASSERT_NE(keyboard, nullptr);
  uiEdit* line = keyboard->OwnLine();
  ASSERT_NE(line, nullptr);
  char shown[64] = {};
  line->GetText(shown, sizeof shown);
  EXPECT_STREQ(shown, "http://");
  // The typed address arrives as EV_TEXT_INPUT_DONE from the keyboard and
  // opens a new window.
  const std::string url = Url("/page/3");
  line->SetText(url.c_str());
  keyboard->Commit(EV_TEXT_INPUT_DONE);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->WindowCount() == 2; }, 5000));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()) == url; }, 5000));
}

// The pointer mode coming on while the keyboard is up for a field: the
// keyboard hands its line to the field and goes, and the field goes on
// editing in place with the line's selection. Without the keyboard up the
// same switch resumes nothing.
TEST_F(FrameBarsTest, ThePointerComingOnWhileTheKeyboardIsUpLetsTheFieldEditOn) {
  auto refresh = [](uintptr_t on) {
    fwEvent event = {EV_UI_REFRESH, 0, on, 0};
    uiBrowserApp::EventHandler(&event, uiBrowserApp::Current(), 0);
  };
  refresh(0);
  auto* field = new uiEdit();
  const fwRect r(10, 200, 300, 240);
  ASSERT_EQ(field->Create(Frame(), &r, "old"), 1);
  field->Show(1, 0, 0);
  uiKeyboardRequest request = {0, field, 0, nullptr, nullptr, 0, 0};
  fwEvent show = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
  uiWindow::DispatchEvent(Frame(), &show);
  auto* keyboard = dynamic_cast<uiKeyboardPanel*>(Frame()->InputKeyboard());
  ASSERT_NE(keyboard, nullptr);
  ASSERT_TRUE(keyboard->IsVisible());
  EXPECT_FALSE(field->IsEditing()) << "the line edits while the keyboard is up";
  keyboard->OwnLine()->SetText("typed");
  keyboard->OwnLine()->SetSelection(1, 3);
  refresh(1);
  EXPECT_TRUE(Frame()->ResumeFlag() || Frame()->InputKeyboard() == nullptr);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->InputKeyboard() == nullptr; }, 3000));
  char text[16] = {};
  field->GetText(text, sizeof text);
  EXPECT_STREQ(text, "typed");
  EXPECT_TRUE(field->IsEditing()) << "the field edits on in place";
  EXPECT_EQ(field->SelectionStart(), 1);
  EXPECT_EQ(field->SelectionEnd(), 3);
  EXPECT_FALSE(Frame()->ResumeFlag()) << "used once";
  // Switched on again with no keyboard up: nothing to resume.
  refresh(0);
  refresh(1);
  EXPECT_FALSE(Frame()->ResumeFlag());
  refresh(0);
  field->Destroy();
  delete field;
}

// ------------------------------------------------------------ popups

TEST_F(FrameBarsTest, ALowMemoryNoticeWaitsForThePageAndShowsOnce) {
  uiMainFrame* frame = Frame();
  uiBrowser* view = Active();
  // Focus lost: the page is held still.
  frame->SuspendActivity();
  ASSERT_EQ(view->PageActive(), 0);
  Post(EV_FRAME_EVENT_52);
  Pump(100);
  EXPECT_EQ(frame->QueuedPopupCount(), 1u);
  EXPECT_EQ(frame->PopupSlot(3), nullptr) << "nothing shown while the page is held";
  // Focus back: the notice comes up.
  frame->SetViewActivity(1, view);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return frame->PopupSlot(3) != nullptr; }, 3000));
  uiMessageBox* box = frame->PopupSlot(3);
  EXPECT_STREQ(box->Text(), "Insufficient memory");
  EXPECT_EQ(box->Kind(), 5u);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(frame->QueuedPopupCount(), 0u);
  // A second low-memory event in the run shows nothing.
  const uint32_t popups = frame->PopupCount();
  Post(EV_FRAME_EVENT_52);
  Pump(100);
  EXPECT_EQ(frame->PopupCount(), popups);
  EXPECT_EQ(frame->QueuedPopupCount(), 0u);
}

TEST_F(FrameBarsTest, TwoQueuedNoticesForOneSlotKeepTheLater) {
  uiMainFrame* frame = Frame();
  frame->SuspendActivity();
  frame->ShowNotice("first");
  frame->ShowNotice("second");
  EXPECT_EQ(frame->QueuedPopupCount(), 1u);
  frame->SetViewActivity(1, Active());
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return frame->PopupSlot(3) != nullptr; }, 3000));
  EXPECT_STREQ(frame->PopupSlot(3)->Text(), "second");
  // A notice while the page runs replaces the box in its slot at once.
  frame->ShowNotice("third");
  ASSERT_NE(frame->PopupSlot(3), nullptr);
  EXPECT_STREQ(frame->PopupSlot(3)->Text(), "third");
}

TEST_F(FrameBarsTest, APopupIsARealBoxAndANullTextKeepsTheOldOne) {
  uiMainFrame* frame = Frame();
  ASSERT_EQ(frame->ShowPopup(0, UI_POPUP_QUESTION, EV_CONFIRM_EXIT, "Exit?"), 1);
  auto* box = dynamic_cast<uiMessageBox*>(frame->PopupWindow());
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->Text(), "Exit?");
  EXPECT_EQ(box->AnswerEvent(), EV_CONFIRM_EXIT);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(frame->ShowPopup(0, UI_POPUP_NOTICE, 0, nullptr), 0);
  EXPECT_EQ(frame->PopupWindow(), box);
}

// ------------------------------------------------------------ select list

class SelectListTest : public FrameBarsTest {
 protected:
  void Raise() {
    ICoreStandInRaise* seam = Seam();
    ASSERT_NE(seam, nullptr);
    seam->RaiseSelectList(reinterpret_cast<uintptr_t>(options_), 4, 0);
    seam->Release();
    ASSERT_NE(Frame()->SelectList(), nullptr);
  }
  uint32_t Answer(coreSelectOption** options, uintptr_t* cancelled) {
    ICoreStandInRaise* seam = Seam();
    uint32_t answers = 0;
    if (seam) {
      seam->GetSelectAnswer(&answers, options, cancelled);
      seam->Release();
    }
    return answers;
  }
  coreSelectOption options_[4] = {{u"Fruit", 1, 0, 0, 0},
                                  {u"Apple", 0, 0, 1, 0},
                                  {u"Pear", 0, 0, 0, 0},
                                  {u"Plum", 0, 1, 0, 0}};
};

TEST_F(SelectListTest, AcceptingSetsTheSelectedBytesAndAnswersTheCore) {
  Raise();
  uiSelectListDialog* list = Frame()->SelectList();
  EXPECT_EQ(list->RowCount(), 4);
  EXPECT_TRUE(list->IsVisible());
  // The user picks "Pear" (row 2) in the list.
  ASSERT_NE(list->List(), nullptr);
  list->OnEvent(uiEvent(UIEV_CLICKED, list->List(), 0, 2));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Answer(nullptr, nullptr) == 1; }, 3000));
  coreSelectOption* answered = nullptr;
  uintptr_t cancelled = 9;
  Answer(&answered, &cancelled);
  EXPECT_EQ(answered, options_);
  EXPECT_EQ(cancelled, 0u);
  EXPECT_EQ(options_[1].selected, 0);
  EXPECT_EQ(options_[2].selected, 1);
  EXPECT_EQ(options_[3].selected, 0);
  EXPECT_EQ(Frame()->SelectList(), nullptr);
}

TEST_F(SelectListTest, BackHandsTheRecordsBackCancelled) {
  Raise();
  Frame()->SelectList()->OnBack();
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Answer(nullptr, nullptr) == 1; }, 3000));
  coreSelectOption* answered = nullptr;
  uintptr_t cancelled = 0;
  Answer(&answered, &cancelled);
  EXPECT_EQ(answered, options_);
  EXPECT_EQ(cancelled, 1u);
  EXPECT_EQ(options_[1].selected, 1) << "the records stay as the page gave them";
  EXPECT_EQ(Frame()->SelectList(), nullptr);
  Pump(50);
  EXPECT_EQ(Answer(nullptr, nullptr), 1u) << "answered once";
}

TEST_F(SelectListTest, ANavigationCancelsAnOpenList) {
  Raise();
  Frame()->OnEvent(uiEvent(EV_UI_BEFORE_NAVIGATION, Active(), 0, 0));
  coreSelectOption* answered = options_;
  uintptr_t cancelled = 0;
  EXPECT_EQ(Answer(&answered, &cancelled), 1u);
  EXPECT_EQ(answered, nullptr);
  EXPECT_EQ(cancelled, 1u);
  EXPECT_EQ(Frame()->SelectList(), nullptr);
}

}  // namespace
}  // namespace framebarstest
