// The feed screens' option menu (placement in both orientations, choosing,
// closing), the close chain of the feed screens, and the feed form's
// reviewed pictures in both orientations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/screens/feeds/feedscreens_fixture.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFeedScreen.h"
#include "ui/screens/uiOptionMenu.h"
#include "ui/screens/uiRssFeedListScreen.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiPanel.h"

namespace feedscreens {
namespace {

class MenuTest : public FeedScreensTest {
 protected:
  void SetUp() override {
    FeedScreensTest::SetUp();
    if (HasFatalFailure()) return;
    owner_->Show(1, 0, 1);
  }
  void TearDown() override {
    delete menu_;
    delete form_;
    FeedScreensTest::TearDown();
  }
  uiOptionMenu* OpenMenu(int rows, int anchored = 0, int32_t anchor = 0) {
    delete menu_;
    menu_ = new uiOptionMenu();
    EXPECT_EQ(menu_->Create(owner_, anchored, anchor, 1), 1);
    for (int i = 0; i < rows; ++i) menu_->AddItem(("Command " + std::to_string(i)).c_str(), 100 + i, 1);
    menu_->Show(1, 1, 1);
    Pump(30);
    return menu_;
  }
  fwRect OnScreen(uiWindow* window) {
    fwRect r;
    window->GetClientRect(&r);
    window->ClientToScreen(&r);
    return r;
  }
  struct Placement {
    int rows, anchored, anchor;
    fwRect expected;
  };
  void ExpectPlacements(const std::vector<Placement>& cases) {
    for (const Placement& c : cases) {
      OpenMenu(c.rows, c.anchored, c.anchor);
      const fwRect r = OnScreen(menu_);
      EXPECT_EQ(r.left, c.expected.left) << c.rows << " rows";
      EXPECT_EQ(r.top, c.expected.top) << c.rows << " rows";
      EXPECT_EQ(r.right, c.expected.right) << c.rows << " rows";
      EXPECT_EQ(r.bottom, c.expected.bottom) << c.rows << " rows";
    }
  }
  void ExpectFormPicture() {
    const int32_t news = ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "News");
    const int32_t feed = AddFeed(news, "Terminal Feed", "http://example.org/terminal.xml");
    form_ = new uiRssFeedListScreen();
    ASSERT_EQ(form_->Create(Frame(), UI_FEEDFORM_EDIT, feed), 1);
    form_->Show(1, 1, 1);
    form_->OnActivate();
    Pump(30);
    ExpectPicture("feed_form");
  }

  uiOptionMenu* menu_ = nullptr;
  uiRssFeedListScreen* form_ = nullptr;
};

TEST_F(MenuTest, APortraitMenuFitsItsRowsBetweenTheBands) {
  // 444 is {10, 427, 275, 712}; rows are 70 high, the margin 3; the command
  // bar starts at 728, the title band ends at 61.
  ExpectPlacements({
      {3, 0, 0, {10, 712 - 216, 275, 712}},
      {4, 0, 0, {10, 712 - 286, 275, 712}},
      {7, 0, 0, {10, 712 - 496, 275, 712}},
      {9, 0, 0, {10, 427, 275, 712}},
      // At a row: 445 {180, 45, 396, 225} moved down by the anchor, then up
      // onto the command bar's top.
      {3, 1, 600, {180, 728 - 216, 396, 728}},
      // Above the title band: its top comes down, and its bottom with it.
      {9, 1, 0, {180, 61, 396, 241}},
  });
}

TEST_F(MenuTest, TheMenuReportsTheChosenRowAndClosesWithoutOne) {
  uiOptionMenu* menu = OpenMenu(3);
  EXPECT_EQ(menu->List()->GetItemCount(), 3);
  fwRect row = menu->List()->GetItem(1)->Rect();
  menu->List()->ClientToScreen(&row);
  TapCentre(row);
  ASSERT_TRUE(WaitFor([&] { return owner_->Count(EV_FEED_ITEM_CHOSEN) >= 1; }));
  EXPECT_EQ(owner_->Last(EV_FEED_ITEM_CHOSEN)->param1, 101u);
  EXPECT_EQ(owner_->Last(EV_FEED_ITEM_CHOSEN)->param2, reinterpret_cast<uintptr_t>(menu));
  EXPECT_NE(menu->State(), UISTATE_DESTROYED) << "the owner closes it";

  // OK on the current row reports it; Back closes.
  fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
  uiWindow::DispatchEvent(menu->Panel(), &ok);
  ASSERT_TRUE(WaitFor([&] { return owner_->Count(EV_FEED_ITEM_CHOSEN) >= 2; }));
  fwEvent back = {EV_KEY_DOWN, 0, KC_DELETE, 0};
  uiWindow::DispatchEvent(menu->Panel(), &back);
  EXPECT_EQ(menu->State(), UISTATE_DESTROYED);

  // Without rows OK posts nothing; a release outside closes the menu.
  menu = OpenMenu(0);
  uiWindow::DispatchEvent(menu->Panel(), &ok);
  Pump(50);
  EXPECT_EQ(owner_->Count(EV_FEED_ITEM_CHOSEN), 2);
  engine_->host().Tap(470, 100);
  EXPECT_EQ(menu->State(), UISTATE_DESTROYED);
}

// A feed screen that logs its closing and may have one sub-screen.
class ChainScreen : public uiFeedScreen {
 public:
  ChainScreen(const char* name, std::vector<std::string>* log) : m_name(name), m_log(log) {}
  ~ChainScreen() override { Destroy(); }
  void OnActivate() override {}
  void Close() override {
    m_log->push_back(m_name);
    uiFeedScreen::Close();
  }
  void DestroySubScreen() override {
    if (sub) sub->Destroy();
  }
  int HasSubScreen() override { return sub && sub->State() != UISTATE_DESTROYED; }
  ChainScreen* sub = nullptr;

 private:
  const char* m_name;
  std::vector<std::string>* m_log;
};

TEST_F(MenuTest, FeedScreensCloseFromTheInnermostOutward) {
  std::vector<std::string> log;
  fwRect rect;
  owner_->GetClientRect(&rect);
  ChainScreen channels("channels", &log), items("items", &log);
  ASSERT_EQ(channels.Create(owner_, &rect, 61, "Channels", 0, 1), 1);
  ASSERT_EQ(items.Create(owner_, &rect, 61, "Items", 0, 1), 1);
  channels.sub = &items;
  items.SetOwnerScreen(&channels);

  channels.Destroy();
  EXPECT_EQ(log, (std::vector<std::string>{"items", "channels"}));
  EXPECT_EQ(items.State(), UISTATE_DESTROYED);
  EXPECT_EQ(channels.State(), UISTATE_DESTROYED);

  // Only the inner one closing leaves its opener.
  log.clear();
  ChainScreen list("list", &log), inner("inner", &log);
  ASSERT_EQ(list.Create(owner_, &rect, 61, "List", 0, 1), 1);
  ASSERT_EQ(inner.Create(owner_, &rect, 61, "Inner", 0, 1), 1);
  list.sub = &inner;
  inner.SetOwnerScreen(&list);
  inner.Destroy();
  EXPECT_EQ(log, std::vector<std::string>{"inner"});
  EXPECT_NE(list.State(), UISTATE_DESTROYED);
  list.Destroy();
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "list"}));
}

TEST_F(MenuTest, TheFeedFormInPortrait) { ExpectFormPicture(); }

class LandscapeMenuTest : public MenuTest {
 protected:
  LandscapeMenuTest() {
    screenWidth_ = 800;
    screenHeight_ = 480;
  }
};

TEST_F(LandscapeMenuTest, ALandscapeMenuFitsFewerRows) {
  // 444 is {10, 107, 275, 392}; the command bar starts at 408.
  ExpectPlacements({
      {3, 0, 0, {10, 392 - 216, 275, 392}},
      {4, 0, 0, {10, 107, 275, 392}},
      {7, 0, 0, {10, 107, 275, 392}},
      {9, 0, 0, {10, 107, 275, 392}},
      // 445 {500, 45, 716, 225} at a row 300 down ends on the bar's top.
      {9, 1, 300, {500, 408 - 180, 716, 408}},
  });
}

TEST_F(LandscapeMenuTest, TheFeedFormInLandscape) { ExpectFormPicture(); }

}  // namespace
}  // namespace feedscreens
