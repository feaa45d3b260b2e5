// The main menu and the save-login bar on real toolkit windows, with the
// main frame's answers (input byte, active view and its URL, view mode,
// closing the menu) given by the test: the rows' conditions without a view
// and on a saved scrap page, the shortcut numbers, digit keys, taps on rows
// and on the background, the image style while the menu is built, and the
// bar's question height and answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "middleware/windows/mwWindow.h"
#include "tests/ui/toolkit/popups/popup_fixture.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListView.h"
#include "tests/ui/toolkit/widgets/frame_answers.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiResourceManager.h"

namespace msgboxtest {
namespace {

using poptest::PopupTest;

// The result is passed straight to Host().Tap() and Px-style screen positions, so it has to be in
// screen coordinates. A row's Rect() is not: it has to be offset by the list's origin first.
fwRect ScreenRectOf(uiWindow* w) {
  fwRect r;
  w->Native()->GetRect(2, &r);
  return r;
}

// What the test's main frame answers.
struct FrameState {
  // Non-zero means that keys drive the UI. StateAnswers narrows it to uint8_t, so only the low
  // eight bits reach the menu; 256 would be read as 0.
  int inputByte = 0;
  uiWindow* activeView = nullptr;
  const char* url = nullptr;
  std::vector<int32_t> viewModes;
  int hidden = 0;
};
// Global because the registered StateAnswers object reads it on every call. The rows' conditions
// are worked out while a menu is built, so a test has to set the view and the URL before Menu(),
// while the input byte may change later and counts from the next key on.
FrameState g_frame;

// The main frame's answers, from the state.
class StateAnswers final : public tktest::FrameAnswers {
 public:
  uint8_t PointerModeFlag() const override { return uint8_t(g_frame.inputByte); }
  void SetViewMode(uint32_t mode) override { g_frame.viewModes.push_back(int32_t(mode)); }
  void HideMenuList() override { ++g_frame.hidden; }
  uiWindow* ActiveView() const override { return g_frame.activeView; }
  const char* ActiveViewUrl() override { return g_frame.url; }
};
StateAnswers g_answers;

class MenuPopupTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    if (HasFatalFailure()) return;
    UseLayout();
    g_frame = FrameState();
    // One window plays two parts: it is the parent of the menus and, as app_.mainFrame, the
    // receiver of the commands. The questions a menu asks the main frame go to g_answers instead,
    // which is why both are set up.
    frame_ = Gw(fwRect(0, 0, 480, 800));
    app_.mainFrame = frame_;
    ui_RegisterMainFrame(&g_answers);
  }
  // Runs in the reverse order of SetUp, so that neither the answers nor the window can be asked
  // once the base fixture goes. gtest also calls it when SetUp stopped early on a fatal failure.
  void TearDown() override {
    ui_UnregisterMainFrame(&g_answers);
    app_.mainFrame = nullptr;
    PopupTest::TearDown();
  }
  // Creates the menu but does not show it, so tests that tap or move the focus call Show()
  // themselves. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  uiMenuPopup* Menu() {
    auto* menu = Own(new uiMenuPopup());
    const fwRect r = Row55();
    EXPECT_EQ(menu->Create(frame_, &r, uiMenuPopup::kCreateFlags), 1);
    return menu;
  }
  fwRect Row55() {
    fwRect r;
    layout_.GetRect(uiMenuPopup::kLayoutMenu, &r);
    return r;
  }
  static uiMenuRow* RowAt(uiMenuPopup* menu, int i) { return static_cast<uiMenuRow*>(menu->List()->GetItem(i)); }
  // Returns the commands since the frame was made, as nothing clears the record between steps;
  // later checks therefore compare the growing count. Commands are posted, so Pump() has to run
  // before they can be seen here.
  std::vector<uintptr_t> Commands() {
    std::vector<uintptr_t> out;
    for (const auto& e : frame_->Of(EV_COMMAND)) out.push_back(e.param1);
    return out;
  }
  // Goes through the panel's dispatch, as a real key would, whereas the tests that call
  // menu->OnEvent() hand the event to the menu directly and see its own return value.
  fwResult Key(uiMenuPopup* menu, uintptr_t key) {
    fwEvent e = {EV_KEY_DOWN, 0, key, 0};
    return uiWindow::DispatchEvent(menu->Panel(), &e);
  }

  tktest::GestureWindow* frame_ = nullptr;
};

TEST_F(MenuPopupTest, WithoutAViewThePageRowsAreNotSelectable) {
  uiMenuPopup* menu = Menu();
  ASSERT_NE(menu->List(), nullptr);
  ASSERT_EQ(menu->List()->GetItemCount(), 14);
  const uint32_t commands[14] = {SCREEN_HISTORY, SCREEN_FIND_IN_PAGE, SCREEN_RSS,     SCREEN_RECENT_PAGES,
                                 CMD_TOGGLE_FULL_SCREEN, SCREEN_SETTINGS, CMD_SAVE_SCRAP, SCREEN_SCRAPBOOK,
                                 CMD_SEND_URL, CMD_TOGGLE_COLUMN_VIEW, SCREEN_PAGE_INFO, SCREEN_BROWSER_INFO,
                                 CMD_TOGGLE_OPTIMIZATION_MODE, CMD_EXIT};
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(i);
    uiMenuRow* row = RowAt(menu, i);
    EXPECT_EQ(row->RowWord(), commands[i]);
    // With no active view, these four of the 14 rows are off. The others stay selectable, even
    // Send URL (row index 8) and Page Info (row index 10).
    const bool pageRow = i == 1 || i == 3 || i == 6 || i == 7;
    EXPECT_EQ(row->IsSelectable(), !pageRow);
    EXPECT_EQ(row->IsTiled(), i != 0) << "a line above every row but the first";
  }
  // Image sets by state: normal screen view, column view off.
  EXPECT_EQ(RowAt(menu, 4)->CurrentIcon() == 551u || RowAt(menu, 4)->CurrentIcon() == 552u ||
                RowAt(menu, 4)->CurrentIcon() == 553u,
            true);
}

TEST_F(MenuPopupTest, TheFirstTenRowsAreNumberedOneToNineThenZero) {
  uiMenuPopup* menu = Menu();
  for (int i = 0; i < 14; ++i) {
    // Follows the digit keys: index 0 shows 1, index 8 shows 9, index 9 shows 0, and from index 10
    // on the badge is -1, for no number.
    const int32_t expected = i < 9 ? i + 1 : i == 9 ? 0 : -1;
    EXPECT_EQ(RowAt(menu, i)->Badge(), expected) << i;
  }
}

TEST_F(MenuPopupTest, OnASavedScrapPageSearchAndScrapAreNotSelectable) {
  g_frame.activeView = frame_;  // a view is there
  g_frame.url = "file:///scrap/scrapimg0001.html";
  uiMenuPopup* menu = Menu();
  EXPECT_TRUE(RowAt(menu, 0)->IsSelectable());
  EXPECT_FALSE(RowAt(menu, 1)->IsSelectable()) << "Search in Page";
  EXPECT_FALSE(RowAt(menu, 6)->IsSelectable()) << "Scrap";
  EXPECT_FALSE(RowAt(menu, 3)->IsSelectable()) << "no history behind this view";

  // The word "scrap" is in this address too, so a match on the word alone would wrongly switch the
  // rows off. A second menu is needed because the first one's rows keep the conditions they were
  // built with.
  g_frame.url = "http://example.com/scrap.html";
  uiMenuPopup* page = Menu();
  EXPECT_TRUE(RowAt(page, 1)->IsSelectable());
  EXPECT_TRUE(RowAt(page, 6)->IsSelectable());
}

TEST_F(MenuPopupTest, DigitKeysRunTheirRowWhileKeysDriveTheUi) {
  g_frame.inputByte = 1;
  uiMenuPopup* menu = Menu();
  EXPECT_EQ(menu->List()->CurrentIndex(), 0) << "the first row is selected in key mode";
  // '3' picks index 2, the RSS row. The result ending in 101 says the menu took the key; the one
  // ending in 100, seen further down, says it left the key alone.
  EXPECT_EQ(menu->OnEvent(uiEvent(EV_KEY_DOWN, menu->Panel(), '3', 0)), 0x40360101u);
  Pump();
  EXPECT_EQ(Commands(), std::vector<uintptr_t>({SCREEN_RSS}));
  EXPECT_EQ(menu->List()->CurrentIndex(), 2);

  // Row 2 (Search in Page) cannot be chosen without a view.
  EXPECT_EQ(menu->OnEvent(uiEvent(EV_KEY_DOWN, menu->Panel(), '2', 0)), 0x40360101u);
  // The key was still taken, with the same result as for '3', so only the unchanged command count
  // shows that the row was refused.
  Pump();
  EXPECT_EQ(Commands().size(), 1u) << "a row that is not selectable sends nothing";

  Key(menu, '0');
  Pump();
  ASSERT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Commands()[1], CMD_TOGGLE_COLUMN_VIEW) << "0 is the tenth row";

  // Without the input byte digits are not the menu's.
  g_frame.inputByte = 0;
  EXPECT_EQ(menu->OnEvent(uiEvent(EV_KEY_DOWN, menu->Panel(), '1', 0)), 0x40360100u);
  Key(menu, '1');
  Pump();
  EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(MenuPopupTest, DeleteAndTheRightSoftKeyCloseTheMenu) {
  uiMenuPopup* menu = Menu();
  // Closing is a call to the main frame's HideMenuList(), which here only counts. The menu
  // therefore stays alive and the second key can be sent to the same object.
  EXPECT_EQ(Key(menu, KC_DELETE), 0x40360101u);
  EXPECT_EQ(g_frame.hidden, 1);
  EXPECT_EQ(menu->OnEvent(uiEvent(EV_KEY_DOWN, menu->Panel(), KC_SOFT_RIGHT, 0)), 0x40360101u);
  EXPECT_EQ(g_frame.hidden, 2);
  EXPECT_EQ(menu->OnEvent(uiEvent(EV_KEY_DOWN, menu->Panel(), 'x', 0)), 0x40360100u);
}

TEST_F(MenuPopupTest, ATapOnARowPostsItsCommandToTheMainFrame) {
  uiMenuPopup* menu = Menu();
  menu->Show(1, 1, 0);
  PaintAll();
  const fwRect list = ScreenRectOf(menu->List());
  // The rectangle is relative to the list, so the tap below adds the list's screen origin and half
  // the row's height to land in the middle of the row.
  const fwRect row = menu->List()->GetItem(2)->Rect();
  Host().Tap(list.left + 60, list.top + row.top + row.Height() / 2);
  Pump();
  EXPECT_EQ(Commands(), std::vector<uintptr_t>({SCREEN_RSS}));
}

TEST_F(MenuPopupTest, ATapOutsideSendsCommandZeroAndReturnsToTheBrowserView) {
  uiMenuPopup* menu = Menu();
  menu->Show(1, 1, 0);
  PaintAll();
  Host().Tap(20, 20);
  Pump();
  EXPECT_EQ(Commands(), std::vector<uintptr_t>({0}));
  EXPECT_EQ(g_frame.viewModes, std::vector<int32_t>({1}));
}

TEST_F(MenuPopupTest, ActivationFollowsTheInputByte) {
  uiMenuPopup* menu = Menu();
  menu->Show(1, 1, 0);
  // The list is given the focus first; otherwise the check that pointer mode takes it away would
  // hold without the menu doing anything.
  menu->List()->SetFocus(1, 0);
  EXPECT_EQ(menu->OnEvent(uiEvent(UIEV_APP_ACTIVATE, menu, 0, 0)), 0x40360100u);
  EXPECT_FALSE(menu->List()->HasFocus()) << "pointer mode: the list lets the focus go";
  EXPECT_EQ(menu->List()->CurrentIndex(), -1);
  g_frame.inputByte = 1;
  EXPECT_EQ(menu->OnEvent(uiEvent(UIEV_APP_ACTIVATE, menu, 1, 0)), 0x40360100u);
  EXPECT_EQ(menu->List()->CurrentIndex(), 0) << "key mode: the first visible row is current";
  // Events of other windows are not the menu's.
  EXPECT_EQ(menu->OnEvent(uiEvent(UIEV_MENU_COMMAND, frame_, 4, 0)), 0x80360100u);
}

TEST_F(MenuPopupTest, ALayoutChangeRebuildsTheRowsForThePageShownNow) {
  uiMenuPopup* menu = Menu();
  EXPECT_FALSE(menu->List()->GetItem(1)->IsSelectable());
  g_frame.activeView = frame_;
  g_frame.url = "http://example.com/";
  menu->OnLayoutChanged(0);
  // Rows that were added without removing the old ones would make 28 here.
  ASSERT_EQ(menu->List()->GetItemCount(), 14) << "the old rows went";
  EXPECT_TRUE(menu->List()->GetItem(1)->IsSelectable()) << "a view is there now";
  EXPECT_EQ(ScreenRectOf(menu), Row55());
  EXPECT_EQ(menu->ListRect(), fwRect(4, 4, 313, 479));
}

// The list is made while the image style is 1.
class StyleProbeMenu : public uiMenuPopup {
 public:
  // The style is changed only for the time of the build, so it has to be read from inside.
  // Afterwards -2 means that this method never ran, and -1 that the resource manager was not a
  // uiResourceManager.
  int CreateList() override {
    auto* resources = dynamic_cast<uiResourceManager*>(uiAppContext::ResourceManager());
    styleSeen = resources ? int(resources->ImageStyle()) : -1;
    return uiMenuPopup::CreateList();
  }
  int styleSeen = -2;
};

TEST_F(MenuPopupTest, TheMenuIsBuiltWithImageStyleOne) {
  uiResourceManager resources;
  app_.resources = &resources;
  // Starting from 2 keeps the two checks apart: 1 must be seen during the build and 2 again after
  // it.
  resources.SetImageStyle(2);
  auto* menu = new StyleProbeMenu();
  const fwRect r = Row55();
  ASSERT_EQ(menu->Create(frame_, &r, uiMenuPopup::kCreateFlags), 1);
  EXPECT_EQ(menu->styleSeen, 1);
  EXPECT_EQ(resources.ImageStyle(), 2u) << "the old style comes back";
  // This menu is not handed to Own(), because it must go while the local resource manager still
  // exists. Only then is app_.resources pointed back at the fixture's images.
  delete menu;
  app_.resources = &images_;
}

// ------------------------------------------------------------ the bar

class Question : public tktest::TestResources {
 public:
  // The text is looked up when a bar asks for it, so a test sets it before it calls Bar().
  const char* GetString(uint32_t id) override { return id == 605 ? text.c_str() : id == 1 ? "OK" : ""; }
  std::string text = "Save ID & Password?";
};

class SaveLoginTest : public poptest::FontTest {
 protected:
  void SetUp() override {
    poptest::FontTest::SetUp();
    // A skip or a fatal failure in the base SetUp() only returns from that function, so it has to
    // be asked for here before anything is built on the fixture.
    if (IsSkipped() || HasFatalFailure()) return;
    UseLayout();
    frame_ = Gw(fwRect(0, 0, 480, 800));
    app_.mainFrame = frame_;
    app_.resources = &question_;
  }
  void TearDown() override {
    app_.mainFrame = nullptr;
    app_.resources = nullptr;
    poptest::FontTest::TearDown();
  }
  uiSaveLoginPopup* Bar() {
    auto* bar = Own(new uiMenuButtonPopup());
    fwRect r;
    layout_.GetRect(uiSaveLoginPopup::kLayoutBar, &r);
    EXPECT_EQ(bar->Create(frame_, &r, 0, 1), 1);
    if (bar->Panel()) bar->Panel()->AddListener(bar);
    bar->LoadLayout();
    bar->CreateButtons();
    bar->Show(1, 0, 0);
    // The paint comes last so that the question has been drawn by the time a test reads
    // DrawnTextHeight().
    PaintAll();
    return bar;
  }
  Question question_;
  tktest::GestureWindow* frame_ = nullptr;
};

TEST_F(SaveLoginTest, OkIsPostedAndCloseIsDispatchedAtOnce) {
  uiSaveLoginPopup* bar = Bar();
  ASSERT_NE(bar->OkButton(), nullptr);
  ASSERT_NE(bar->CloseButton(), nullptr);
  EXPECT_STREQ(bar->OkButton()->Text(), "OK");

  const fwRect ok = ScreenRectOf(bar->OkButton());
  Host().Tap((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  Pump();
  auto closed = frame_->Of(EV_MENU_POPUP_CLOSED);
  // An answer does not end the bar here, so its buttons can be used again and the count goes 1, 2,
  // 3 over the test.
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed.back().param1, EV_MENU_POPUP_ANSWER);
  EXPECT_EQ(closed.back().param2, 18u);
  // Posted: the frame has it only once the queue runs.
  bar->OkButton()->Click();
  EXPECT_EQ(frame_->Of(EV_MENU_POPUP_CLOSED).size(), 1u);
  Pump();
  EXPECT_EQ(frame_->Of(EV_MENU_POPUP_CLOSED).size(), 2u);
  const size_t before = 2;

  // Dispatched: the frame has it before the click returns.
  bar->CloseButton()->Click();
  closed = frame_->Of(EV_MENU_POPUP_CLOSED);
  ASSERT_EQ(closed.size(), before + 1);
  EXPECT_EQ(closed.back().param2, 19u);
}

TEST_F(SaveLoginTest, TheQuestionShrinksToTwentyFourWhenItIsTooWide) {
  question_.text = "Save?";
  uiSaveLoginPopup* bar = Bar();
  EXPECT_EQ(bar->DrawnTextHeight(), 28);
  // The first bar is hidden before the second is made, but it is kept for the rectangles below.
  // The text has 290 - 18 = 272 pixels, and it ends where the OK button starts.
  bar->Show(0, 0, 0);
  question_.text = "Save this ID and the password for the next visit?";
  uiSaveLoginPopup* wide = Bar();
  EXPECT_EQ(wide->DrawnTextHeight(), 24);
  EXPECT_EQ(bar->TextRect(), fwRect(18, 15, 290, 45));
  EXPECT_EQ(bar->OkRect(), fwRect(290, 7, 398, 58));
  EXPECT_EQ(bar->CloseRect(), fwRect(425, 10, 474, 53));
}

TEST_F(SaveLoginTest, ALayoutChangeMovesTheButtons) {
  uiSaveLoginPopup* bar = Bar();
  // Answers a screen of 800 by 480 and 0 for other values. The metrics have to be updated before
  // OnLayoutChanged(), which takes its rectangles from the layout manager.
  layout_.SetSystemValueReader([](uint32_t id, uintptr_t* out) -> fwResult {
    *out = id == uiLayoutManager::kValueClientWidth ? 800 : id == uiLayoutManager::kValueClientHeight ? 480 : 0;
    return FW_OK;
  });
  layout_.UpdateScreenMetrics();
  bar->OnLayoutChanged(0);
  EXPECT_EQ(ScreenRectOf(bar), fwRect(0, 0, 800, 60));
  // The screen is 320 pixels wider, and that is added to the right part: the text's end and the OK
  // button go from 290 to 610, the close button from 425 to 745.
  EXPECT_EQ(bar->TextRect(), fwRect(18, 15, 610, 45));
  EXPECT_EQ(ScreenRectOf(bar->OkButton()).left, 610);
  EXPECT_EQ(ScreenRectOf(bar->CloseButton()).left, 745);
}

}  // namespace
}  // namespace msgboxtest
