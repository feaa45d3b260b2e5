// The feed channel list, the items screen with its filter dialog, the move
// dialog, the select-feed screen and the subscribe frame on the started
// library with the real main frame, driven through the headless host: the
// screens are reached by the main menu, the title bar's feed button and a
// feed document loaded in the view, all from the feed server of this folder
// on 127.0.0.1; the page storage's feed list and the RSS store are read back
// from their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/screens/feeds/feedscreens_fixture.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/screens/uiFeedChannelScreen.h"
#include "ui/screens/uiFeedItemsScreen.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFeedFolderDialog.h"
#include "ui/screens/uiFeedFolderNameScreen.h"
#include "ui/screens/uiFeedItemsOptionDialog.h"
#include "ui/screens/uiFeedSubscribeFrame.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiOptionMenu.h"
#include "ui/screens/uiRssFeedListScreen.h"
#include "ui/screens/uiSelectFeedScreen.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiFeedListView.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiPartListView.h"

namespace feedscreens {
namespace {

// A null box reads as empty text, so a wait can poll this while no popup stands; the comparison
// just fails until the wanted notice is up.
std::string Shown(uiMessageBox* box) { return box ? box->Text() : ""; }

// Helpers that turn rows, menus and keys into taps and events on the live screens. Screens reached
// through the frame are only looked up here; the one object a test may own is dialog_.
class FeedListTest : public FeedScreensTest {
 protected:
  // Frame() and owner_ come from the base fixture, so whatever uses them is dealt with before its
  // TearDown. Deleting a null dialog_ does nothing, which suits the tests that never make one.
  void TearDown() override {
    Frame()->SetPointerModeFlag(0);
    delete dialog_;
    FeedScreensTest::TearDown();
  }
  uiWindow* Slot(uint32_t slot) { return Frame()->ScreenFactory()->Slot(slot); }
  // A timed notice over the screen has gone by itself.
  bool NoticeGone(uiFeedChannelScreen* screen) {
    return WaitFor([&] { return screen->Popup() == nullptr; }, 5000);
  }
  // The slot is looked up again at each call, so the result is null both when the slot is empty
  // and when it holds another kind of window. Tests use that null as proof that the screen has
  // closed.
  uiFeedChannelScreen* Channels() { return dynamic_cast<uiFeedChannelScreen*>(Slot(UISLOT_FEED_CHANNELS)); }
  uiFeedChannelScreen* OpenChannels() {
    TapMenuRow(SCREEN_RSS);
    // EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a function that
    // returns a value. The caller gets null on failure and must check it before going on.
    EXPECT_TRUE(WaitFor([&] { return Channels() != nullptr; }, 3000)) << "More -> RSS opens the list";
    Pump(50);
    return Channels();
  }
  static std::vector<std::string> Rows(uiFeedListView* list) {
    std::vector<std::string> rows;
    // A row without text becomes an empty string, since building a std::string from a null pointer
    // is undefined. A null list gives no rows at all.
    for (int32_t i = 0; list && i < list->RowCount(); ++i) rows.push_back(list->Row(i)->Text() ? list->Row(i)->Text() : "");
    return rows;
  }
  // The centre of a row of a feed list, on the screen.
  fwPoint RowPoint(uiFeedListView* list, int32_t row, int32_t dy = 0) {
    const fwRect& r = list->Row(row)->Rect();
    int32_t sx = 0, sy = 0;
    list->GetScrollPosition(&sx, &sy);
    // Row rectangles are in content coordinates, so the scroll offset is taken off before the
    // conversion to screen coordinates. A row from 160 to 240 in a list scrolled down by 40 has
    // its centre at 200 - 40 = 160 in the list's client area; dy then shifts it from the centre.
    fwPoint p((r.left + r.right) / 2 - sx, (r.top + r.bottom) / 2 - sy + dy);
    list->ClientToScreenPoint(&p);
    return p;
  }
  void TapRow(uiFeedListView* list, int32_t row) {
    // Nothing is scrolled here, so the row must already be in view, or the tap lands on something
    // else.
    const fwPoint p = RowPoint(list, row);
    engine_->host().Tap(p.x, p.y);
    Pump(50);
  }
  // Taps the option menu's row of a command.
  void Choose(uiOptionMenu* menu, int32_t index) {
    // The index is the row's position in the menu that is open, not a command id, so the same
    // number means different commands in the short and the full menu. A failed check leaves only
    // this helper; the test itself runs on.
    ASSERT_NE(menu, nullptr);
    fwRect r = menu->List()->GetItem(index)->Rect();
    menu->List()->ClientToScreen(&r);
    TapCentre(r);
    Pump(50);
  }
  void Key(uiWindow* window, uint32_t key, uint32_t id = EV_KEY_DOWN) {
    // The event goes straight to the given window and not through the host's input, so the caller
    // picks the receiver: the screen itself, or the panel of an open menu or dialog.
    fwEvent event = {id, 0, key, 0};
    uiWindow::DispatchEvent(window, &event);
    Pump(30);
  }
  void Answer(uiMessageBox* box) {
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->Button1(), nullptr);
    TapWindow(box->Button1());
    Pump(50);
  }
  // The most feed requests the server had open at once.
  int MostAtOnce() {
    int open = 0, most = 0;
    for (const std::string& line : feeds_->Lines()) {
      // Replays the server's log in order: a get raises the number of open requests, a done lowers
      // it. The lines get, get, done, get give 1, 2, 1, 2, so the result is 2. Only gets under
      // /feed/ and /slow/ raise it, so a test that relies on this keeps its feeds there.
      if (line.rfind("get /feed/", 0) == 0 || line.rfind("get /slow/", 0) == 0) most = std::max(most, ++open);
      if (line.rfind("done ", 0) == 0) --open;
    }
    return most;
  }
  int Gets(const std::string& path) {
    const std::vector<std::string>& lines = feeds_->Lines();
    // The whole line must match, so a longer path with the same beginning is not counted, while
    // repeated requests for one path are.
    return int(std::count(lines.begin(), lines.end(), "get " + path));
  }

  // Filled only by the test that creates the filter dialog by itself on owner_; it deletes the old
  // dialog before making the next, and TearDown deletes the last.
  uiFeedItemsOptionDialog* dialog_ = nullptr;
};

TEST_F(FeedListTest, TheMenuShowsNoItemsThenTheChannelListWithItsMenus) {
  TapMenuRow(SCREEN_RSS);
  EXPECT_EQ(Channels(), nullptr) << "no screen without feeds";
  auto* notice = dynamic_cast<uiMessageBox*>(Slot(UISLOT_NO_ITEMS));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(Shown(notice), "No Items.");
  // The slot is tested first, so the notice pointer is read only while the slot is still filled.
  ASSERT_TRUE(WaitFor([&] { return Slot(UISLOT_NO_ITEMS) == nullptr || notice->State() == UISTATE_DESTROYED; }, 5000));

  // With 0, as other tests here set it, the list starts an update as soon as it opens; 1 keeps the
  // counts at 0/0 until the test asks for one.
  SetInt(KEY_CHECK_FOR_UPDATE, 1);
  const int32_t news = ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "News");
  AddFeed(news, "Inside", FeedUrl("rss20.xml").c_str());
  AddFeed(PAGE_RSSFEED_INDEX, "Outside", FeedUrl("atom10.xml").c_str());
  uiFeedChannelScreen* screen = OpenChannels();
  ASSERT_NE(screen, nullptr);
  EXPECT_STREQ(screen->DialogTitle(), "RSS Reader");
  // A folder row shows its name alone, a feed row its name and two counts. The folder starts
  // closed, so "Inside" is not among the rows.
  EXPECT_EQ(Rows(screen->List()), (std::vector<std::string>{"News", "Outside(0/0)"}));
  EXPECT_EQ(screen->Popup(), nullptr) << "no update at opening with the setting 1";
  ExpectPicture("channels");

  // The folder opens and closes by a tap.
  TapRow(screen->List(), 0);
  EXPECT_EQ(Rows(screen->List()), (std::vector<std::string>{"News", "Inside(0/0)", "Outside(0/0)"}));
  // Closed again, which puts "Outside" back at row 1, where the check after the update looks for
  // it.
  TapRow(screen->List(), 0);
  EXPECT_EQ(screen->List()->RowCount(), 2);

  // "Option" gives the short menu, the left soft key the full one.
  TapBarItem(0);
  ASSERT_NE(screen->Menu(), nullptr);
  EXPECT_EQ(screen->Menu()->List()->GetItemCount(), 3);
  // Sent to the screen while the short menu is still open: the screen then holds the full menu in
  // its place.
  Key(screen, KC_SOFT_LEFT);
  ASSERT_NE(screen->Menu(), nullptr);
  EXPECT_EQ(screen->Menu()->List()->GetItemCount(), 7);
  Key(screen->Menu()->Panel(), KC_DELETE);
  ASSERT_TRUE(WaitFor([&] { return screen->Menu() == nullptr; }, 3000)) << "Back closes the menu";

  // "Update All" with the short menu: "Updating...", then the result.
  TapBarItem(0);
  Choose(screen->Menu(), 0);
  EXPECT_EQ(screen->Menu(), nullptr);
  // Only the final text is waited for, as "Updating..." may come and go between two polls.
  ASSERT_TRUE(WaitFor([&] { return Shown(screen->Popup()) == "RSS Download Successed."; }));
  EXPECT_EQ(Rows(screen->List())[1], "Outside(2/2)");
  ASSERT_TRUE(NoticeGone(screen));
  // While an update runs "Updating..." stands; closing it stops the update.
  screen->Update(-1);
  EXPECT_EQ(Shown(screen->Popup()), "Updating...");
  ASSERT_NE(screen->Popup()->Button3(), nullptr);
  TapWindow(screen->Popup()->Button3());
  EXPECT_EQ(screen->Popup(), nullptr);
  // Leaves time for replies still on their way to reach the stopped update while the screen is
  // open.
  Pump(200);

  TapBarItem(2);
  EXPECT_EQ(Channels(), nullptr);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
}

TEST_F(FeedListTest, UpdateAllSendsNothingForAnEmptyFolderAndFailuresComeInOrder) {
  SetInt(KEY_CHECK_FOR_UPDATE, 0);
  ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "Empty");
  uiFeedChannelScreen* screen = OpenChannels();
  ASSERT_NE(screen, nullptr);
  Pump(100);
  // With nothing but an empty folder there is no feed to fetch, and the update reports this as a
  // failure, not as a success.
  EXPECT_EQ(Shown(screen->Popup()), "RSS Download Failed.");
  EXPECT_EQ(Gets("/feed/rss20.xml"), 0);
  ASSERT_TRUE(NoticeGone(screen));
  // The list is closed so that opening it again starts a fresh update, this time over the five
  // feeds added below.
  TapBarItem(2);

  // Five feeds, one missing and one slow: the update ends with a failure
  // report; the server never has more than three requests at once.
  AddFeed(PAGE_RSSFEED_INDEX, "One", FeedUrl("rss20.xml").c_str());
  AddFeed(PAGE_RSSFEED_INDEX, "Two", FeedUrl("rss10.xml").c_str());
  AddFeed(PAGE_RSSFEED_INDEX, "Three", FeedUrl("atom10.xml").c_str());
  AddFeed(PAGE_RSSFEED_INDEX, "Gone", FeedUrl("missing.xml").c_str());
  AddFeed(PAGE_RSSFEED_INDEX, "Slow", feeds_->Url("/slow/rss091.xml").c_str());
  screen = OpenChannels();
  ASSERT_NE(screen, nullptr);
  // One missing feed is enough to turn the result of the whole update into a failure, though the
  // other four can be read.
  ASSERT_TRUE(WaitFor([&] { return Shown(screen->Popup()) == "RSS Download Failed."; }, 30000));
  EXPECT_EQ(Gets("/feed/missing.xml"), 1);
  // Every fetch ends; the list shows what came.
  auto has = [&](const std::string& text) {
    const std::vector<std::string> rows = Rows(screen->List());
    return std::find(rows.begin(), rows.end(), text) != rows.end();
  };
  // The failure notice may stand before the last fetch is in, so the counts are waited for on
  // their own. The rows are read anew at each poll.
  ASSERT_TRUE(WaitFor([&] { return has("One(3/3)") && has("Slow(2/2)"); }, 30000));
  EXPECT_EQ(Gets("/slow/rss091.xml"), 1);
  // The lower bound shows that the requests really overlap; without it, fetching one feed after
  // the other would also pass the limit of three.
  EXPECT_GE(MostAtOnce(), 2);
  EXPECT_LE(MostAtOnce(), 3);
}

TEST_F(FeedListTest, AnItemLinkLoadsOnLoopbackMarksItReadAndTheFilterHidesIt) {
  SetInt(KEY_CHECK_FOR_UPDATE, 0);
  // The key is kept to find this feed in the RSS store at the end of the test.
  const int32_t feed = AddFeed(PAGE_RSSFEED_INDEX, "Local", feeds_->Url("/local/news.xml").c_str());
  uiFeedChannelScreen* screen = OpenChannels();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Shown(screen->Popup()) == "RSS Download Successed."; }));
  EXPECT_EQ(Rows(screen->List()), std::vector<std::string>{"Local(4/4)"});
  ASSERT_TRUE(NoticeGone(screen));

  TapRow(screen->List(), 0);
  uiFeedItemsScreen* items = screen->ItemsScreen();
  ASSERT_NE(items, nullptr);
  EXPECT_STREQ(items->DialogTitle(), "Local");
  EXPECT_EQ(Rows(items->List()), (std::vector<std::string>{"Delta", "Gamma", "beta", "Alpha"})) << "newest first";
  ExpectPicture("items");

  // Sorted by title, Z to A whatever the case; then A to Z.
  TapBarItem(0);
  Choose(items->Menu(), 0);
  // "beta" shows that case is ignored: by plain character codes its small b would come after every
  // capital, and it would stand first here instead of third.
  EXPECT_EQ(Rows(items->List()), (std::vector<std::string>{"Gamma", "Delta", "beta", "Alpha"}));
  TapBarItem(0);
  Choose(items->Menu(), 1);
  EXPECT_EQ(Rows(items->List()), (std::vector<std::string>{"Alpha", "beta", "Delta", "Gamma"}));

  // A tap opens the description (kind 6 with a link, 7 without).
  TapRow(items->List(), 2);
  // Row 2 is "Delta" in the A to Z order. Its description is inserted below it as row 3, which
  // makes 4 rows into 5 and moves "Gamma" to row 4; the second tap takes it out again.
  ASSERT_EQ(items->List()->RowCount(), 5);
  EXPECT_EQ(items->List()->Row(3)->Kind(), UIFEED_EXPANDED_GREY);
  TapRow(items->List(), 2);
  EXPECT_EQ(items->List()->RowCount(), 4);
  // The script link and the missing one are not followed.
  for (int32_t row : {2, 3}) {
    // The list gets its own row event, with itself and the row number as parameters, because a tap
    // on the row would only open the description. The items screen still being there shows that no
    // link was followed, since following one closes it.
    fwEvent open = {EV_ROW_EVENT_36, 0, reinterpret_cast<uintptr_t>(items->List()), uintptr_t(row)};
    uiWindow::DispatchEvent(items->List(), &open);
    Pump(30);
    EXPECT_EQ(screen->ItemsScreen(), items) << "row " << row;
  }

  // OK on the open description of "beta" loads its relative link from the
  // feed's folder; the item is read.
  TapRow(items->List(), 1);
  // Makes the description the current row, which is the one OK acts on.
  items->List()->ScrollToRow(2, 1);
  ASSERT_EQ(items->List()->Row(2)->Kind(), UIFEED_EXPANDED);
  // Fetched before the key, because the screen and its rows are gone once the link is followed;
  // the read mark is checked through this pointer afterwards.
  rsItemInfo* beta = reinterpret_cast<rsItemInfo*>(items->List()->Row(1)->UserWord());
  Key(items, KC_OK);
  EXPECT_EQ(screen->ItemsScreen(), nullptr) << "the link closed the screen";
  // The link is resolved against the feed's address: from /local/news.xml it leads to
  // /local/article/beta, not to the server's root.
  ASSERT_TRUE(WaitFor([&] { return Gets("/local/article/beta") == 1; }));
  ASSERT_TRUE(WaitFor([&] { return TitleOf(Active()) == "Article beta"; }));
  EXPECT_EQ(beta->read, 1);
  EXPECT_EQ(Gets("/article/alpha"), 0);

  // Back on the list: "Unread Only" through the filter dialog.
  TapRow(screen->List(), 0);
  // The channel list stayed open behind the link, but the items screen is a new one, so the old
  // pointer must be replaced before it is used.
  items = screen->ItemsScreen();
  ASSERT_NE(items, nullptr);
  TapBarItem(0);
  Choose(items->Menu(), 2);
  uiFeedItemsOptionDialog* filter = items->FilterDialog();
  ASSERT_NE(filter, nullptr);
  // The row numbers are also the values stored under KEY_FILTER: 0 for all items, 1 for read and 2
  // for unread ones.
  EXPECT_TRUE(filter->IsRowChecked(0));
  fwRect row = filter->List()->GetItem(2)->Rect();
  filter->List()->ClientToScreen(&row);
  TapCentre(row);
  EXPECT_TRUE(filter->IsRowChecked(2));
  TapBarItem(0);
  EXPECT_EQ(Shown(filter->Popup()), "Saved.");
  EXPECT_EQ(ui_GetSettingInt(KEY_FILTER), 2);
  // The new filter reaches the items screen a little after the dialog has saved it, so it is
  // waited for before the rows are compared.
  ASSERT_TRUE(WaitFor([&] { return items->Filter() == UI_FEED_FILTER_UNREAD; }));
  // "beta" is missing because its link was opened. The rest are newest first again, as the title
  // order chosen earlier went with the old screen; A to Z would give Alpha, Delta, Gamma.
  EXPECT_EQ(Rows(items->List()), (std::vector<std::string>{"Delta", "Gamma", "Alpha"}));
  ASSERT_TRUE(WaitFor([&] { return items->FilterDialog() == nullptr; }, 5000)) << "the notice ends the dialog";

  // Closing saves the feed: the filter word and the read mark are stored.
  TapBarItem(2);
  EXPECT_EQ(screen->ItemsScreen(), nullptr);
  rsFeedInfo* info = nullptr;
  ASSERT_EQ(Client()->GetFeedById(KeyOf(feed), &info), RS_OK);
  // The feed's reserved word holds the filter value. The unread count is the 4 items less "beta",
  // so 3.
  EXPECT_EQ(info->reserved, 2u);
  EXPECT_EQ(info->unreadCount, 3);
}

TEST_F(FeedListTest, TheFilterDialogClosesSilentlyUnchangedAndAnnouncesAChange) {
  // owner_ stands in as the dialog's parent and counts the events it gets, so an announcement, or
  // its absence, can be checked without an items screen.
  owner_->Show(1, 0, 1);
  SetInt(KEY_FILTER, 2);
  const fwRect rect = ui_LayoutRect(93);
  dialog_ = new uiFeedItemsOptionDialog();
  ASSERT_EQ(dialog_->Create(owner_, &rect, 2), 1);
  dialog_->Show(1, 1, 1);
  Pump(30);
  EXPECT_TRUE(dialog_->IsRowChecked(2));
  ExpectPicture("filter");
  // The checked row tapped again and OK: still unchanged.
  fwRect row = dialog_->List()->GetItem(2)->Rect();
  dialog_->List()->ClientToScreen(&row);
  TapCentre(row);
  TapBarItem(0);
  EXPECT_EQ(dialog_->State(), UISTATE_DESTROYED);
  // Gives an event that might have been posted time to arrive; without this the count of 0 would
  // prove little.
  Pump(50);
  EXPECT_EQ(owner_->Count(EV_FEED_FILTER_CHANGED), 0);
  EXPECT_EQ(ui_GetSettingInt(KEY_FILTER), 2);

  // "Read Only" and back to "All" by OK on the current row: changed.
  delete dialog_;
  dialog_ = new uiFeedItemsOptionDialog();
  ASSERT_EQ(dialog_->Create(owner_, &rect, 0), 1);
  dialog_->Show(1, 1, 1);
  Pump(30);
  row = dialog_->List()->GetItem(1)->Rect();
  dialog_->List()->ClientToScreen(&row);
  TapCentre(row);
  // Moves the current row without checking it. OK on the panel then checks that row and leaves the
  // dialog open; the left soft key is what confirms.
  dialog_->List()->SetItemSelected(0, 1);
  Key(dialog_->Panel(), KC_OK);
  EXPECT_TRUE(dialog_->IsRowChecked(0));
  EXPECT_FALSE(dialog_->IsRowChecked(1));
  Key(dialog_->Panel(), KC_SOFT_LEFT);
  // The dialog ends on the row it was created with and still counts this as a change: it shows the
  // notice, sends one event with the new value and takes the setting from 2 to 0.
  EXPECT_EQ(Shown(dialog_->Popup()), "Saved.");
  ASSERT_TRUE(WaitFor([&] { return owner_->Count(EV_FEED_FILTER_CHANGED) == 1; }));
  EXPECT_EQ(owner_->Last(EV_FEED_FILTER_CHANGED)->param1, 0u);
  EXPECT_EQ(ui_GetSettingInt(KEY_FILTER), 0);
  ASSERT_TRUE(WaitFor([&] { return dialog_->State() == UISTATE_DESTROYED; }, 5000));

  // A released Delete closes it.
  delete dialog_;
  dialog_ = new uiFeedItemsOptionDialog();
  ASSERT_EQ(dialog_->Create(owner_, &rect, 1), 1);
  dialog_->Show(1, 1, 1);
  Key(dialog_->Panel(), KC_DELETE, EV_KEY_UP);
  EXPECT_EQ(dialog_->State(), UISTATE_DESTROYED);
}

TEST_F(FeedListTest, AFeedDocumentPreviewsAndSubscribes) {
  Load(Active(), feeds_->Url("/local/news.rss"));
  // The subscribe frame gives way to the items screen once the feed is read, which may happen
  // before the first poll. Either slot therefore ends the wait, and the "Updating..." text is
  // checked only if the frame is still there.
  ASSERT_TRUE(WaitFor([&] { return Slot(UISLOT_FEED_SUBSCRIBE) || Slot(UISLOT_FEED_ITEMS); }));
  if (auto* frame = dynamic_cast<uiFeedSubscribeFrame*>(Slot(UISLOT_FEED_SUBSCRIBE))) {
    EXPECT_EQ(Shown(frame->Popup()), "Updating...");
  }
  ASSERT_TRUE(WaitFor([&] { return Slot(UISLOT_FEED_ITEMS) != nullptr; }));
  auto* items = dynamic_cast<uiFeedItemsScreen*>(Slot(UISLOT_FEED_ITEMS));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(Slot(UISLOT_FEED_SUBSCRIBE), nullptr);
  EXPECT_TRUE(items->Preview());
  EXPECT_STREQ(items->DialogTitle(), "Local News");
  EXPECT_EQ(items->List()->RowCount(), 4);
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(0)->commandId, uiFeedItemsScreen::kCommandSubscribe);
  ExpectPicture("preview");

  TapBarItem(0);
  uiRssFeedListScreen* form = items->FeedForm();
  ASSERT_NE(form, nullptr);
  // The form is filled from the preview: the title comes from the feed document and the address is
  // the one that was loaded.
  EXPECT_EQ(std::string(ui_FormFieldText(form->TitleField()).GetString()), "Local News");
  EXPECT_EQ(std::string(ui_FormFieldText(form->UrlField()).GetString()), feeds_->Url("/local/news.rss"));
  TapBarItem(0);
  EXPECT_EQ(Shown(form->Popup()), "Saved.");
  ASSERT_TRUE(WaitFor([&] { return Slot(UISLOT_FEED_ITEMS) == nullptr; }, 10000)) << "the saved form ends the preview";
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  const Stored stored = ReadStored();
  const StoredItem* item = stored.Item("Local News");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->url, feeds_->Url("/local/news.rss"));
  // The entry's key ties the two stores together: the page storage keeps the title and address,
  // and the RSS store must hold a feed under the same key.
  ASSERT_NE(stored.Feed(uint32_t(item->key)), nullptr);

  // No update at opening, so the row shows what subscribing alone has left: 0/0, although the
  // preview listed four items.
  SetInt(KEY_CHECK_FOR_UPDATE, 1);
  uiFeedChannelScreen* screen = OpenChannels();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(Rows(screen->List()), std::vector<std::string>{"Local News(0/0)"});
}

TEST_F(FeedListTest, APageWithTwoFeedsOffersThemAndTheChosenOneIsSubscribed) {
  ASSERT_TRUE(Load(Active(), feeds_->Url("/twopage")));
  auto* bar = static_cast<uiTitleBar*>(Frame()->TitleBar());
  // The title bar shows its feed button only after the page's feeds are known, so tapping straight
  // after the load could miss it.
  ASSERT_TRUE(WaitFor([&] { return bar->FeedShown(); }));
  TapWindow(bar->Button(uiTitleBar::kFeed));
  auto* select = dynamic_cast<uiSelectFeedScreen*>(Slot(UISLOT_SELECT_FEED));
  ASSERT_NE(select, nullptr);
  EXPECT_STREQ(select->DialogTitle(), "Select RSS Feed");
  EXPECT_EQ(Rows(select->List()), (std::vector<std::string>{"First feed", "Second feed"}));
  ExpectPicture("select_feed");
  Key(select, KC_OK);
  EXPECT_EQ(Slot(UISLOT_FEED_LIST), nullptr) << "OK without a current row does nothing";

  TapRow(select->List(), 1);
  // The choice is written to the active view at once; the form opens only later, hence the wait
  // that follows.
  EXPECT_EQ(std::string(Active()->FeedUrl().GetString()), FeedUrl("atom10.xml"));
  ASSERT_TRUE(WaitFor([&] { return Slot(UISLOT_FEED_LIST) != nullptr; }, 3000));
  auto* form = dynamic_cast<uiRssFeedListScreen*>(Slot(UISLOT_FEED_LIST));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Slot(UISLOT_SELECT_FEED), select) << "the list stays behind the form";
  // The form has its popup up while it gets the feed. The title is final only after that: it is
  // the feed's own, not the "Second feed" by which the page offers it.
  ASSERT_TRUE(WaitFor([&] { return form->Popup() == nullptr; }));
  EXPECT_EQ(std::string(ui_FormFieldText(form->TitleField()).GetString()), "Atom 1.0 Journal");
  TapBarItem(0);
  const Stored stored = ReadStored();
  const StoredItem* item = stored.Item("Atom 1.0 Journal");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->url, FeedUrl("atom10.xml"));
}

TEST_F(FeedListTest, EntriesAreReorderedEditedAndDeleted) {
  // Nothing is fetched at opening with this setting, so the three addresses need no server behind
  // them and the counts stay 0/0.
  SetInt(KEY_CHECK_FOR_UPDATE, 1);
  const int32_t a = AddFeed(PAGE_RSSFEED_INDEX, "Aa", "http://127.0.0.1:9/a.xml");
  AddFeed(PAGE_RSSFEED_INDEX, "Bb", "http://127.0.0.1:9/b.xml");
  const int32_t c = AddFeed(PAGE_RSSFEED_INDEX, "Cc", "http://127.0.0.1:9/c.xml");
  uiFeedChannelScreen* screen = OpenChannels();
  ASSERT_NE(screen, nullptr);
  uiFeedListView* list = screen->List();
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Aa(0/0)", "Bb(0/0)", "Cc(0/0)"}));

  // "Cc" dragged by its icon onto the lower half of "Aa": after it.
  const fwRect icon = list->Row(2)->FeedIconRect();
  fwPoint from((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
  list->ClientToScreenPoint(&from);
  // A quarter of the height below the centre lies inside the lower half: in a row 80 high that is
  // 40 + 20 = 60 from its top. The half decides on which side of the target the entry lands.
  const fwPoint to = RowPoint(list, 0, list->Row(0)->Rect().Height() / 4);
  engine_->host().Press(from.x, from.y);
  Pump(30);
  // The pointer moves in two steps with a Pump after each, so the list handles the start of the
  // drag and the arrival over the target as separate events.
  engine_->host().Move(from.x, from.y - 60);
  Pump(30);
  engine_->host().Move(to.x, to.y);
  Pump(30);
  engine_->host().Release(to.x, to.y);
  Pump(50);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Aa(0/0)", "Cc(0/0)", "Bb(0/0)"}));
  // Reads the files again at each call, so it shows the order that was written and not only what
  // the list displays.
  auto order = [&] {
    std::vector<std::string> titles;
    for (const StoredItem& item : ReadStored().items) titles.push_back(item.title);
    return titles;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{"Aa", "Cc", "Bb"}));

  // The move dialog: "Aa" carried down twice, then OK.
  list->ScrollToRow(0, 1);
  Key(screen, KC_SOFT_LEFT);
  Choose(screen->Menu(), uiFeedChannelScreen::kMenuMove);
  uiFeedFolderDialog* move = screen->MoveDialog();
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->Item(), a);
  ExpectPicture("move");
  // Each key carries the entry one place down: Aa, Cc, Bb becomes Cc, Aa, Bb and then Cc, Bb, Aa.
  // The list behind the dialog shows the new order once the dialog has closed.
  Key(move, KC_DOWN);
  Key(move, KC_DOWN);
  EXPECT_EQ(Rows(move->List()), (std::vector<std::string>{"Cc(0/0)", "Bb(0/0)", "Aa(0/0)"}));
  TapBarItem(0);
  EXPECT_EQ(Shown(move->Popup()), "Saved.");
  EXPECT_EQ(order(), (std::vector<std::string>{"Cc", "Bb", "Aa"}));
  ASSERT_TRUE(WaitFor([&] { return screen->MoveDialog() == nullptr; }, 5000));
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Cc(0/0)", "Bb(0/0)", "Aa(0/0)"}));
  // OK without a move closes it without writing.
  list->ScrollToRow(1, 1);
  Key(screen, KC_SOFT_LEFT);
  Choose(screen->Menu(), uiFeedChannelScreen::kMenuMove);
  ASSERT_NE(screen->MoveDialog(), nullptr);
  TapBarItem(0);
  EXPECT_EQ(screen->MoveDialog(), nullptr);

  // Edit opens the form in mode 1; New Folder the folder name screen.
  list->ScrollToRow(0, 1);
  Key(screen, KC_SOFT_LEFT);
  Choose(screen->Menu(), uiFeedChannelScreen::kMenuEdit);
  ASSERT_NE(screen->FeedForm(), nullptr);
  // "Cc" came to the top through the move, so row 0 must open the form for the key c.
  EXPECT_EQ(screen->FeedForm()->EditedIndex(), c);
  TapBarItem(2);
  ASSERT_TRUE(WaitFor([&] { return screen->FeedForm() == nullptr; }, 3000));
  TapBarItem(0);
  Choose(screen->Menu(), 1);
  ASSERT_NE(screen->FolderNameScreen(), nullptr);
  EXPECT_TRUE(screen->FolderNameScreen()->NewFolderMode());
  // Confirmed without typing, so the folder gets the name the screen offers, "New Folder".
  TapBarItem(0);
  ASSERT_TRUE(WaitFor([&] { return screen->FolderNameScreen() == nullptr; }, 5000));
  const std::vector<std::string> rows = Rows(list);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "New Folder"), rows.end());
  ASSERT_NE(ReadStored().Item("New Folder"), nullptr);

  // Delete one: "Deleted."; delete all: "No Items.", whose end closes it.
  list->ScrollToRow(0, 1);
  Key(screen, KC_SOFT_LEFT);
  Choose(screen->Menu(), uiFeedChannelScreen::kMenuDelete);
  EXPECT_EQ(Shown(screen->Popup()), "Delete?");
  Answer(screen->Popup());
  ASSERT_TRUE(WaitFor([&] { return Shown(screen->Popup()) == "Deleted."; }, 3000));
  EXPECT_EQ(ReadStored().Item("Cc"), nullptr);
  // Four entries stood in the list, the three feeds and the new folder; one deleted leaves three.
  EXPECT_EQ(Rows(list).size(), 3u);
  // The notice has to be gone before the bar is tapped again for the short menu.
  ASSERT_TRUE(NoticeGone(screen));
  TapBarItem(0);
  Choose(screen->Menu(), 2);
  EXPECT_EQ(Shown(screen->Popup()), "Delete All?");
  Answer(screen->Popup());
  ASSERT_TRUE(WaitFor([&] { return Shown(screen->Popup()) == "No Items."; }, 3000));
  const Stored stored = ReadStored();
  // Both stores must be empty: an entry left in only one of them would be a feed without a title
  // or a title without a feed.
  EXPECT_TRUE(stored.items.empty());
  EXPECT_TRUE(stored.feeds.empty());
  ASSERT_TRUE(WaitFor([&] { return Channels() == nullptr; }, 5000));
  EXPECT_EQ(Frame()->ViewMode(), 1u);
}

class LandscapeFeedListTest : public FeedListTest {
 protected:
  // Set in the constructor because gtest runs it before SetUp, so the size is in place when the
  // fixture starts.
  LandscapeFeedListTest() {
    screenWidth_ = 800;
    screenHeight_ = 480;
  }
};

TEST_F(LandscapeFeedListTest, TheScreensInLandscape) {
  // Here the update at opening is wanted: it fills the list with items, so the pictures show real
  // counts and rows.
  SetInt(KEY_CHECK_FOR_UPDATE, 0);
  AddFeed(PAGE_RSSFEED_INDEX, "Local", feeds_->Url("/local/news.xml").c_str());
  uiFeedChannelScreen* screen = OpenChannels();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Shown(screen->Popup()) == "RSS Download Successed."; }));
  ASSERT_TRUE(NoticeGone(screen));
  // Lets the screen settle after the notice has gone, so that no trace of it is in the picture.
  Pump(50);
  ExpectPicture("channels");
  TapRow(screen->List(), 0);
  ASSERT_NE(screen->ItemsScreen(), nullptr);
  ExpectPicture("items");
  TapBarItem(0);
  Choose(screen->ItemsScreen()->Menu(), 2);
  ASSERT_NE(screen->ItemsScreen()->FilterDialog(), nullptr);
  ExpectPicture("filter");
}

}  // namespace
}  // namespace feedscreens
