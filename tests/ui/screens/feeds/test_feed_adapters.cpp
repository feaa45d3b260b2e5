// The feed adapters on the started library: feeds kept in step between the
// page storage and the RSS client (checked in both and in their files), the
// rows of a feed list view, updates, sorting and the item dates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/port/fwTime.h"
#include "tests/ui/screens/feeds/feedscreens_fixture.h"
#include "ui/feeds/rsClient.h"
#include "ui/feeds/uiFeedView.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiFeedListView.h"
#include "ui/toolkit/uiListRowFeed.h"

namespace feedscreens {
namespace {

// Adds a list view as a child of the owner window. The tests hand it to a uiFeedView and then
// check the rows that view puts into it.
class FeedAdapterTest : public FeedScreensTest {
 protected:
  void SetUp() override {
    FeedScreensTest::SetUp();
    // Without the base's owner window there is no parent to create the list on.
    if (HasFatalFailure()) return;
    list_ = new uiFeedListView();
    fwRect rect(0, 0, 480, 600);
    ASSERT_EQ(list_->Create(owner_, &rect, 0), 1);
  }
  void TearDown() override {
    // The list has to go before the base TearDown deletes its parent window. It is still null when
    // the base SetUp failed.
    if (list_) {
      list_->Destroy();
      delete list_;
    }
    FeedScreensTest::TearDown();
  }
  // A missing row and a row without text both read as "", so a wrong row count shows up as a
  // failed comparison instead of a null access.
  std::string RowText(int32_t i) { return list_->Row(i) && list_->Row(i)->Text() ? list_->Row(i)->Text() : ""; }

  uiFeedListView* list_ = nullptr;
};

TEST_F(FeedAdapterTest, AFeedIsAddedToBothSidesOrToNeither) {
  uiFeedSource source;
  const int32_t index = source.AddFeed(PAGE_RSSFEED_INDEX, "Daily", "http://example.org/daily.xml");
  ASSERT_GT(index, PAGE_RSSFEED_INDEX);
  // Refused by the client (no title) or by the page storage (a bookmark
  // folder): no FEED item and no client feed are left behind.
  EXPECT_EQ(source.AddFeed(PAGE_RSSFEED_INDEX, "", "http://example.org/empty.xml"), -1);
  EXPECT_EQ(source.AddFeed(PAGE_BOOKMARK_INDEX, "Wrong", "http://example.org/wrong.xml"), -1);
  // The client's count shows that the two refused calls left nothing in memory; the files are
  // checked separately below.
  int32_t count = 0;
  Client()->GetFeedCount(&count);
  EXPECT_EQ(count, 1);
  const Stored stored = ReadStored();
  ASSERT_EQ(stored.items.size(), 1u);
  EXPECT_EQ(stored.items[0].type, "FEED");
  EXPECT_EQ(stored.items[0].title, "Daily");
  EXPECT_EQ(stored.items[0].url, "http://example.org/daily.xml");
  ASSERT_EQ(stored.feeds.size(), 1u);
  // The page item's key is the client feed's id. This is the only link between the two sides, so
  // it has to match in the files as well.
  EXPECT_EQ(uint32_t(stored.items[0].key), stored.feeds[0].id);
  EXPECT_EQ(stored.feeds[0].title, "Daily");
}

// The tree is "Kept" beside "News", with "One", "Two" and "Deep" inside "News" and "Three" inside
// "Deep". That makes four client feeds, one of them two levels down, so the deletion has to
// recurse to reach it.
TEST_F(FeedAdapterTest, DeletingAFolderTakesEverythingBelowIt) {
  const int32_t news = ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "News");
  const int32_t keep = AddFeed(PAGE_RSSFEED_INDEX, "Kept", "http://example.org/kept.xml");
  AddFeed(news, "One", "http://example.org/1.xml");
  AddFeed(news, "Two", "http://example.org/2.xml");
  const int32_t deep = AddSubFolder(news, "Deep");
  ASSERT_GT(deep, 0);
  AddFeed(deep, "Three", "http://example.org/3.xml");
  ASSERT_EQ(ReadStored().feeds.size(), 4u);

  uiFeedSource source;
  EXPECT_TRUE(source.DeleteItem(news));
  const Stored stored = ReadStored();
  ASSERT_EQ(stored.items.size(), 1u) << "four page items went";
  EXPECT_EQ(stored.items[0].title, "Kept");
  ASSERT_EQ(stored.feeds.size(), 1u) << "three client feeds went";
  EXPECT_EQ(stored.feeds[0].id, KeyOf(keep));
  // The index of a deleted folder no longer resolves to an item, and its type reads as 0.
  EXPECT_EQ(ui_PageStorage_GetItemType(deep), 0u);

  EXPECT_TRUE(source.DeleteAll());
  EXPECT_TRUE(ReadStored().feeds.empty());
  EXPECT_EQ(ui_PageStorage_GetChildCount(PAGE_RSSFEED_INDEX), 0);
}

TEST_F(FeedAdapterTest, UpdatesStartOnlyWithoutTheStopByte) {
  const int32_t news = ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "News");
  AddFeed(news, "Terminal", FeedUrl("rss20.xml").c_str());
  AddFeed(news, "Atom", FeedUrl("atom10.xml").c_str());
  uiFeedView view(list_, 0);
  // The view keeps the address and not the value: clearing the variable further down is enough to
  // let updates start, with no second SetStopByte.
  uint8_t stop = 1;
  view.SetStopByte(&stop);
  view.ShowFolder(PAGE_RSSFEED_INDEX, -1);
  EXPECT_EQ(view.Update(-1), 0);
  EXPECT_EQ(view.Update(0), 0);
  EXPECT_EQ(rsClient::GetInstance()->StartedCount(), 0);
  EXPECT_EQ(rsClient::GetInstance()->QueueLength(), 0u);

  stop = 0;
  EXPECT_EQ(view.Update(0), 1) << "the folder row queues its two feeds";
  // The update runs while the host is pumped, so wait until both feeds have items. The inner loop
  // ends at the first position for which GetFeedAt does not return RS_OK.
  ASSERT_TRUE(WaitFor([&] {
    int32_t n = 0;
    rsFeedInfo* info = nullptr;
    for (int32_t i = 0; Client()->GetFeedAt(i, &info) == RS_OK; ++i) n += info->itemCount > 0;
    return n == 2;
  }));
  int gets = 0;
  std::string seen;
  // Counts the server's own record of requests, which shows that each feed was not fetched twice.
  // The collected lines are only for the failure message.
  for (const std::string& line : feeds_->Lines(500)) {
    gets += line.rfind("get /feed/", 0) == 0;
    seen += line + "\n";
  }
  EXPECT_EQ(gets, 2) << seen;
}

TEST_F(FeedAdapterTest, RowsShowFoldersFeedsAndCounts) {
  const int32_t news = ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "News");
  const int32_t daily = AddFeed(PAGE_RSSFEED_INDEX, "Daily", "http://example.org/daily.xml");
  AddFeed(news, "One", "http://example.org/1.xml");
  AddFeed(news, "Two", "http://example.org/2.xml");
  // Ten items with three left unread give the "(3/10)" expected in the row text, unread first and
  // total second.
  FillItems(daily, 10, 3);

  uiFeedView view(list_, 5);
  ASSERT_EQ(view.ShowFolder(PAGE_RSSFEED_INDEX, -1), 1);
  ASSERT_EQ(list_->RowCount(), 2);
  EXPECT_EQ(RowText(0), "News");
  EXPECT_EQ(list_->Row(0)->Kind(), UIFEED_HEADING);
  EXPECT_EQ(list_->Row(0)->Position(), 1);
  EXPECT_EQ(list_->Row(0)->FeedFlags(), uint32_t(UIFEED_DRAGGABLE | UIFEED_ACCEPTS_DROP));
  EXPECT_EQ(RowText(1), "Daily(3/10)");
  EXPECT_EQ(list_->Row(1)->Kind(), UIFEED_ENTRY);
  EXPECT_EQ(list_->Row(1)->Position(), 3);
  EXPECT_EQ(uiFeedView::RowData(list_->Row(1)), uintptr_t(daily));

  // Expanding puts the folder's feeds right below its row; collapsing takes
  // exactly those away. The flag is kept for the next showing.
  ASSERT_EQ(view.ExpandRow(0), 1);
  // The two top rows plus the folder's two feeds; "Daily" moves from row 1 to row 3.
  ASSERT_EQ(list_->RowCount(), 4);
  EXPECT_EQ(list_->Row(0)->Kind(), UIFEED_HEADING2);
  EXPECT_EQ(RowText(1), "One(0/0)");
  EXPECT_EQ(RowText(2), "Two(0/0)");
  EXPECT_EQ(RowText(3), "Daily(3/10)");
  uint8_t flag = 0;
  // The expanded state is stored with the folder in the page storage, which is how the next
  // ShowFolder can restore it.
  ui_PageStorage_GetFolderFlag(news, &flag);
  EXPECT_EQ(flag, 1);
  view.ShowFolder(PAGE_RSSFEED_INDEX, -1);
  EXPECT_EQ(list_->RowCount(), 4) << "an expanded folder shows its feeds again";
  EXPECT_EQ(list_->Row(0)->Kind(), UIFEED_HEADING2);
  ASSERT_EQ(view.ExpandRow(0), 1) << "expanding an expanded folder collapses it";
  ASSERT_EQ(list_->RowCount(), 2);
  EXPECT_EQ(RowText(1), "Daily(3/10)");
  EXPECT_EQ(list_->Row(0)->Kind(), UIFEED_HEADING);

  // The selected feed row names its client feed.
  list_->ScrollToRow(1, 1);
  rsFeedInfo* selected = view.GetSelectedFeed();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->id, KeyOf(daily));
  EXPECT_EQ(view.FindSameInFolder(1, PAGE_RSSFEED_INDEX, daily), daily);
}

TEST_F(FeedAdapterTest, ItemRowsFollowTheFilterAndExpandInPlace) {
  const int32_t daily = AddFeed(PAGE_RSSFEED_INDEX, "Daily", "http://example.org/daily.xml");
  // One unread and three read items, so the unread, read and all filters below must give 1, 3 and
  // 4 rows.
  FillItems(daily, 4, 1);
  fwTypedList<rsItemInfo> items;
  rsFeed* feed = rsClient::GetInstance()->FindFeed(KeyOf(daily));
  // The list holds pointers to records inside the feed's own items, so the feed has to outlive it,
  // and the texts set below change the feed's items themselves.
  for (rsItem* item : feed->Items()) items.AddTail(&item->info);
  rs_SetText(&items.GetAt(0)->description, "The first item's text.");
  rs_SetText(&items.GetAt(0)->link, "http://example.org/first");

  uiFeedView view(list_, 0);
  view.SetFilter(UI_FEED_FILTER_UNREAD);
  view.ShowItems(&items);
  ASSERT_EQ(list_->RowCount(), 1) << "read items get no rows";
  view.SetFilter(UI_FEED_FILTER_READ);
  view.ShowItems(&items);
  ASSERT_EQ(list_->RowCount(), 3);
  view.SetFilter(UI_FEED_FILTER_ALL);
  view.ShowItems(&items);
  ASSERT_EQ(list_->RowCount(), 4);
  auto* first = static_cast<uiExtraTextRow*>(list_->Row(0));
  EXPECT_EQ(first->Kind(), UIFEED_ENTRY);
  EXPECT_TRUE(first->HasExtraText());
  EXPECT_EQ(first->Number(), 0);
  EXPECT_EQ(list_->Row(3)->Number(), 3);

  list_->ScrollToRow(0, 1);
  // The same call toggles: the first adds a text row below the item, making 5 rows, and the second
  // removes it, back to 4.
  ASSERT_EQ(view.AddItemRow(items.GetAt(0), 0), 1);
  ASSERT_EQ(list_->RowCount(), 5);
  EXPECT_EQ(list_->Row(0)->Kind(), UIFEED_ENTRY2);
  EXPECT_EQ(list_->Row(1)->Kind(), UIFEED_EXPANDED) << "an item with a link";
  EXPECT_EQ(RowText(1), "The first item's text.");
  ASSERT_EQ(view.AddItemRow(items.GetAt(0), 0), 1);
  ASSERT_EQ(list_->RowCount(), 4);
  EXPECT_EQ(list_->Row(0)->Kind(), UIFEED_ENTRY);
}

// A clock the tests set.
int64_t g_now = 0;
// The clock source is a plain function pointer, so the time it returns has to live in a global.
int64_t TestClock() { return g_now; }

TEST_F(FeedAdapterTest, ItemDatesTellTheTimeTodayAndTheDayOtherwise) {
  const char* old = std::getenv("TZ");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  const std::string previous = old ? old : "";
  // POSIX zone strings count west of UTC as positive, so "KST-9" is nine hours ahead. The C
  // library and then the framework have to be told to drop the zone they hold.
  setenv("TZ", "KST-9", 1);
  tzset();
  fw_ResetTimeZone();
  fw_SetClockSource(&TestClock);
  // 2026-12-14 in Seoul: 15:00 KST is 06:00 UTC.
  const int64_t seoulMidnight = 1797174000;  // 2026-12-14 00:00 KST
  g_now = seoulMidnight + 15 * 3600;
  // Hours run from 0 to 11 and both numbers are padded with a space, so 12:30 is " 0:30 PM " and
  // 9:05 is " 9: 5 AM ". One minute before local midnight is already another day and shows the
  // date instead.
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {seoulMidnight + 9 * 3600 + 5 * 60, " 9: 5 AM "},
      {seoulMidnight + 12 * 3600 + 30 * 60, " 0:30 PM "},
      // Just after the zone's midnight: still the previous day in UTC.
      {seoulMidnight + 60, " 0: 1 AM "},
      {seoulMidnight - 60, "December 13"},
      {seoulMidnight - 30 * 86400, "November 14"},
  };
  for (const Case& c : cases) {
    fwString text;
    ui_FormatFeedItemDate(uint32_t(c.seconds), &text);
    EXPECT_STREQ(text.GetString(), c.text) << c.seconds;
  }
  // The clock and the zone are global to the process, so they are put back for later tests. The
  // loop uses a non-fatal check so that a mismatch still reaches this point.
  fw_SetClockSource(nullptr);
  if (old) setenv("TZ", previous.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  fw_ResetTimeZone();
}

TEST_F(FeedAdapterTest, SortsCompareLowerCasedTitlesAndDates) {
  rsItemInfo a{}, b{}, c{};
  rs_SetText(&a.title, "apple");
  rs_SetText(&b.title, "Banana");
  rs_SetText(&c.title, "cherry");
  a.date = 30;
  b.date = 10;
  c.date = 20;
  fwTypedList<rsItemInfo> list;
  list.AddTail(&c);
  list.AddTail(&b);
  list.AddTail(&a);
  // Spells the list as the first letters of its titles, with their case kept.
  auto order = [&] {
    std::string s;
    for (rsItemInfo* i : list) s += std::string(i->title.text, 1);
    return s;
  };
  // A plain byte comparison would put "Banana" first, since 'B' is 66 and 'a' is 97; "aBc" shows
  // that case is ignored. The second argument is 1 for ascending and 0 for descending.
  ui_SortFeedItemsByTitle(&list, 1);
  EXPECT_EQ(order(), "aBc");
  ui_SortFeedItemsByTitle(&list, 0);
  EXPECT_EQ(order(), "cBa");
  // The dates 10, 20 and 30 belong to "Banana", "cherry" and "apple", an order that differs from
  // both title orders, so a sort by the wrong field would be noticed.
  ui_SortFeedItemsByDate(&list, 1);
  EXPECT_EQ(order(), "Bca");
  ui_SortFeedItemsByDate(&list, 0);
  EXPECT_EQ(order(), "acB");
  // These records are locals that no feed owns, so their texts are freed by hand.
  for (rsItemInfo* i : {&a, &b, &c}) rs_FreeText(&i->title);
}

}  // namespace
}  // namespace feedscreens
