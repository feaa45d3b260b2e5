// The feed store: files of an independent Python writer load field for
// field and are written back byte for byte; damaged feed files are dropped
// from the index and kept on disk; a missing or damaged index is rebuilt
// from the readable feed files; a save that cannot be whole keeps the old
// file; records survive a restart of the client; ids and item limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/feeds/feed_fixture.h"
#include "ui/feeds/rsFeedParser.h"

namespace feedtest {
namespace {

const char kTwoFeeds[] = R"([
  {"id": 1001, "reserved": 7, "unread": 1, "title": "Health", "description": "Daily notes",
   "author": "Clinic", "url": "http://example.com/rss", "link": "http://example.com/", "fetched": 1234567,
   "words": [11, 22, 33],
   "items": [
     {"id": 5, "title": "First", "link": "http://example.com/1", "description": "One", "date": 1055217600, "read": 0},
     {"id": 9, "title": "Second", "link": "", "description": "Two", "date": 0, "read": 1},
     {"id": 3, "title": "", "link": "http://example.com/3", "description": "", "date": 42, "read": 1}]},
  {"id": 2002, "title": "Empty", "url": "http://example.org/feed"}
])";

class FeedStoreTest : public FeedTest {};

TEST_F(FeedStoreTest, IndependentFilesLoadAndSaveBackIdentically) {
  WriteStore(kTwoFeeds);
  const std::string index = ReadStoreFile("channel.idx");
  const std::string first = ReadStoreFile("1001.chn");
  const std::string second = ReadStoreFile("2002.chn");
  ASSERT_FALSE(index.empty());
  ASSERT_FALSE(first.empty());
  IRssClient* client = Client();
  ASSERT_NE(client, nullptr);
  int32_t count = 0;
  ASSERT_EQ(client->GetFeedCount(&count), RS_OK);
  ASSERT_EQ(count, 2);
  rsFeedInfo* info = nullptr;
  ASSERT_EQ(client->GetFeedAt(0, &info), RS_OK);
  EXPECT_EQ(info->id, 1001u);
  EXPECT_EQ(info->reserved, 7u);
  EXPECT_EQ(info->itemCount, 3);
  EXPECT_EQ(info->unreadCount, 1);
  EXPECT_EQ(Text(info->title), "Health");
  EXPECT_EQ(Text(info->description), "Daily notes");
  EXPECT_EQ(Text(info->author), "Clinic");
  EXPECT_EQ(Text(info->url), "http://example.com/rss");
  EXPECT_EQ(Text(info->link), "http://example.com/");
  EXPECT_EQ(info->lastFetch, 1234567u);
  EXPECT_EQ(info->words[0], 11u);
  EXPECT_EQ(info->words[2], 33u);
  const struct {
    uint32_t id;
    const char* title;
    const char* link;
    const char* description;
    uint32_t date;
    uint8_t read;
  } items[] = {{5, "First", "http://example.com/1", "One", 1055217600u, 0},
               {9, "Second", "", "Two", 0, 1},
               {3, "", "http://example.com/3", "", 42, 1}};
  for (int i = 0; i < 3; ++i) {
    rsItemInfo* item = nullptr;
    ASSERT_EQ(client->GetItem(&info->id, i, &item), RS_OK);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->id, items[i].id);
    EXPECT_EQ(Text(item->title), items[i].title);
    EXPECT_EQ(Text(item->link), items[i].link);
    EXPECT_EQ(Text(item->description), items[i].description);
    EXPECT_EQ(item->date, items[i].date);
    EXPECT_EQ(item->read, items[i].read);
  }
  rsItemInfo* past = reinterpret_cast<rsItemInfo*>(1);
  EXPECT_EQ(client->GetItem(&info->id, 3, &past), RS_OK);
  EXPECT_EQ(past, nullptr);

  // Written back: the same bytes the independent writer made.
  ASSERT_EQ(client->SaveAllFeeds(), RS_OK);
  EXPECT_EQ(ReadStoreFile("channel.idx"), index);
  EXPECT_EQ(ReadStoreFile("1001.chn"), first);
  EXPECT_EQ(ReadStoreFile("2002.chn"), second);
  EXPECT_FALSE(StoreFileExists("1001.chn.new"));
}

TEST_F(FeedStoreTest, DamagedFeedFilesAreDroppedButKept) {
  WriteStore(kTwoFeeds);
  const std::string good = ReadStoreFile("1001.chn");
  const std::string other = ReadStoreFile("2002.chn");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut short in an item", good.substr(0, good.size() - 5)},
      {"a field past the end", std::string("\xFF\xFF\0\0", 4) + good.substr(4)},
      {"path of another id", other},
      {"header id differs", [&] {
         std::string b = good;
         b[4 + 20 + 4] = '\x02';  // after the 20-byte path field and the header's length: the id
         return b;
       }()},
      {"short header", [&] {
         std::string b = good;
         b[4 + 20] = 79;  // the header field's length
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Drop();
    ClearStore();
    WriteStore(kTwoFeeds);
    WriteStoreFile("1001.chn", c.bytes);
    IRssClient* client = Client();
    ASSERT_NE(client, nullptr);
    int32_t count = 0;
    client->GetFeedCount(&count);
    ASSERT_EQ(count, 1);
    rsFeedInfo* info = nullptr;
    ASSERT_EQ(client->GetFeedAt(0, &info), RS_OK);
    EXPECT_EQ(info->id, 2002u);
    // The index no longer lists it; the file is still there as it was.
    EXPECT_EQ(ReadStoreFile("channel.idx"), std::string("\x04\0\0\0\x01\0\0\0\x04\0\0\0\xD2\x07\0\0", 16));
    EXPECT_TRUE(StoreFileExists("1001.chn"));
    EXPECT_EQ(ReadStoreFile("1001.chn"), c.bytes);
  }
}

TEST_F(FeedStoreTest, AMissingOrDamagedIndexIsRebuiltFromTheFeedFiles) {
  for (const char* index : {"", "\x04\0\0\0\x02", "missing"}) {
    SCOPED_TRACE(std::string("index: ") + index);
    Drop();
    ClearStore();
    WriteStore(kTwoFeeds);
    WriteStoreFile("9.chn", "garbage");
    if (std::string(index) == "missing") std::remove(StoreFile("channel.idx").c_str());
    else WriteStoreFile("channel.idx", std::string(index, std::string(index).empty() ? 0 : 5));
    IRssClient* client = Client();
    ASSERT_NE(client, nullptr);
    int32_t count = 0;
    client->GetFeedCount(&count);
    EXPECT_EQ(count, 2);
    rsFeedInfo* info = nullptr;
    ASSERT_EQ(client->GetFeedById(1001, &info), RS_OK);
    EXPECT_EQ(info->itemCount, 3);
    EXPECT_TRUE(StoreFileExists("1001.chn"));
    EXPECT_TRUE(StoreFileExists("2002.chn"));
    EXPECT_EQ(ReadStoreFile("channel.idx").size(), 24u);
  }
  // Nothing readable at all: the store is emptied.
  Drop();
  ClearStore();
  WriteStoreFile("channel.idx", "\x01");
  WriteStoreFile("9.chn", "garbage");
  IRssClient* client = Client();
  ASSERT_NE(client, nullptr);
  int32_t count = -1;
  client->GetFeedCount(&count);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(StoreFileExists("9.chn"));
  EXPECT_FALSE(StoreFileExists("channel.idx"));
}

// A damaged id in the index (another number, 0, the id of another listed
// feed) loses nothing: the feed file it stood for is one the index does not
// list, and it is read and listed again.
TEST_F(FeedStoreTest, AFeedBehindADamagedIdInTheIndexIsFoundAmongTheFiles) {
  const struct {
    const char* what;
    uint32_t id;  // in place of 1001
  } cases[] = {{"another number", 1003}, {"zero", 0}, {"the other feed's id", 2002}, {"a high bit", 0x800003E9u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Drop();
    ClearStore();
    WriteStore(kTwoFeeds);
    std::string index = ReadStoreFile("channel.idx");
    ASSERT_EQ(index.size(), 24u);
    for (int i = 0; i < 4; ++i) index[12 + i] = char((c.id >> (8 * i)) & 0xFF);
    WriteStoreFile("channel.idx", index);
    IRssClient* client = Client();
    ASSERT_NE(client, nullptr);
    int32_t count = 0;
    client->GetFeedCount(&count);
    EXPECT_EQ(count, 2);
    rsFeedInfo* info = nullptr;
    ASSERT_EQ(client->GetFeedById(1001, &info), RS_OK);
    EXPECT_EQ(info->itemCount, 3);
    ASSERT_EQ(client->GetFeedById(2002, &info), RS_OK);
    // Listed again: the listed feed first, then the one found.
    EXPECT_EQ(ReadStoreFile("channel.idx"),
              std::string("\x04\0\0\0\x02\0\0\0\x04\0\0\0\xD2\x07\0\0\x04\0\0\0\xE9\x03\0\0", 24));
  }
}

TEST_F(FeedStoreTest, AnEmptyIndexGivesNoFeedsAndIsRewritten) {
  WriteStoreFile("channel.idx", std::string("\x04\0\0\0\0\0\0\0", 8));
  IRssClient* client = Client();
  ASSERT_NE(client, nullptr);
  int32_t count = -1;
  client->GetFeedCount(&count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ReadStoreFile("channel.idx"), std::string("\x04\0\0\0\0\0\0\0", 8));
}

TEST_F(FeedStoreTest, ASaveThatCannotBeWholeKeepsTheOldFile) {
  WriteStore(kTwoFeeds);
  const std::string before = ReadStoreFile("1001.chn");
  IRssClient* client = Client();
  ASSERT_NE(client, nullptr);
  rsFeedInfo* info = nullptr;
  ASSERT_EQ(client->GetFeedById(1001, &info), RS_OK);
  info->itemCount = 2;  // no longer the length of the list
  EXPECT_EQ(client->SaveFeed(1001), RS_OK);
  EXPECT_EQ(ReadStoreFile("1001.chn"), before);
  EXPECT_FALSE(StoreFileExists("1001.chn.new"));
}

TEST_F(FeedStoreTest, RecordsSurviveARestart) {
  IRssClient* client = Client();
  ASSERT_NE(client, nullptr);
  uint32_t id = 0;
  ASSERT_EQ(client->SetFeed("Mine", "http://example.com/feed", 0, &id), RS_OK);
  ASSERT_EQ(client->SaveFeed(id), RS_OK);
  rsFeedInfo* info = nullptr;
  ASSERT_EQ(client->GetFeedById(id, &info), RS_OK);
  // Items as a fetch adds them, one read.
  ASSERT_EQ(rs_ParseFeedText(static_cast<rsClient*>(client)->FindFeed(id), DataFile("rss20.xml").c_str(), 51), 1);
  rsItemInfo* item = nullptr;
  ASSERT_EQ(client->GetItem(&info->id, 1, &item), RS_OK);
  const uint32_t readId = item->id;
  ASSERT_EQ(client->MarkItemRead(&info->id, readId), RS_OK);
  EXPECT_EQ(client->MarkItemRead(&info->id, readId), RS_OK);  // read already: no change
  EXPECT_EQ(client->MarkItemRead(&info->id, 0xFFFFFFF0u), RS_OK);
  EXPECT_EQ(info->unreadCount, 2);
  uint32_t second = 0;
  ASSERT_EQ(client->SetFeed("Other", "http://example.org/", 0, &second), RS_OK);
  EXPECT_NE(second, id);
  ASSERT_EQ(client->SaveAllFeeds(), RS_OK);

  Drop();  // the last reference: the client ends without saving
  client = Client();
  ASSERT_NE(client, nullptr);
  int32_t count = 0;
  client->GetFeedCount(&count);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(client->GetFeedAt(0, &info), RS_OK);
  EXPECT_EQ(info->id, id);
  EXPECT_EQ(Text(info->title), "Mine");
  EXPECT_EQ(info->itemCount, 3);
  EXPECT_EQ(info->unreadCount, 2);
  EXPECT_EQ(info->documentTitle.text, nullptr);  // never saved
  ASSERT_EQ(client->GetItem(&info->id, 0, &item), RS_OK);
  EXPECT_EQ(Text(item->title), "First <item> of \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(Text(item->description), "Some bold words");
  EXPECT_EQ(item->date, 1055217600u);
  EXPECT_EQ(item->author.text, nullptr);  // never saved
  ASSERT_EQ(client->GetItem(&info->id, 1, &item), RS_OK);
  EXPECT_EQ(item->id, readId);
  EXPECT_EQ(item->read, 1);

  // Removed without a new index: the next start drops the id.
  ASSERT_EQ(client->RemoveFeed(second), RS_OK);
  EXPECT_FALSE(StoreFileExists(std::to_string(second) + ".chn"));
  EXPECT_EQ(client->RemoveFeed(second), RS_FAIL);
  EXPECT_EQ(ReadStoreFile("channel.idx").size(), 24u);
  Drop();
  client = Client();
  client->GetFeedCount(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ReadStoreFile("channel.idx").size(), 16u);
}

// An unread count read from a feed file at either end of its range stays
// there when an item is added, marked read or dropped by the limit.
TEST_F(FeedStoreTest, AnUnreadCountFromTheFileSaturates) {
  WriteStore(R"([
  {"id": 1001, "title": "High", "url": "http://example.com/a", "unread": 2147483647,
   "items": [{"id": 5, "title": "One", "read": 0}]},
  {"id": 2002, "title": "Low", "url": "http://example.com/b", "unread": -2147483648,
   "items": [{"id": 6, "title": "Two", "read": 0}, {"id": 7, "title": "Three", "read": 0}]}
])");
  auto* client = static_cast<rsClient*>(Client());
  ASSERT_NE(client, nullptr);
  rsFeed* high = client->FindFeed(1001);
  rsFeed* low = client->FindFeed(2002);
  ASSERT_NE(high, nullptr);
  ASSERT_NE(low, nullptr);
  ASSERT_EQ(high->info.unreadCount, INT32_MAX);
  ASSERT_EQ(low->info.unreadCount, INT32_MIN);
  auto* item = new rsItem();
  rs_SetText(&item->info.title, "new");
  ASSERT_TRUE(high->AddItem(item, 0));
  EXPECT_EQ(high->info.unreadCount, INT32_MAX);
  EXPECT_EQ(high->info.itemCount, 2);
  ASSERT_EQ(client->MarkItemRead(&low->info.id, 6), RS_OK);
  EXPECT_EQ(low->info.unreadCount, INT32_MIN);
  low->RemoveItem(7);
  EXPECT_EQ(low->info.unreadCount, INT32_MIN);
  EXPECT_EQ(low->info.itemCount, 1);
  // Away from the ends the count moves as before.
  ASSERT_TRUE(high->MarkRead(high->ItemAt(0)->info.id));
  EXPECT_EQ(high->info.unreadCount, INT32_MAX - 1);
}

bool TakenIn(const void* set, uint32_t id) {
  for (uint32_t taken : *static_cast<const std::vector<uint32_t>*>(set))
    if (taken == id) return true;
  return false;
}

TEST(FeedIds, StepsAreBoundedAndNeverZero) {
  std::vector<uint32_t> set = {1000};
  EXPECT_EQ(rs_NewId(1000, TakenIn, &set, 1000), 2500u);  // (t >> 1) + 2t
  set = {};
  EXPECT_NE(rs_NewId(0, TakenIn, &set, 0), 0u);  // 0 maps to itself
  set = {0xAAAAAAABu, 7};
  EXPECT_EQ(rs_NewId(0xAAAAAAABu, TakenIn, &set, 0xAAAAAAABu), 0xAAAAAAACu);  // a fixed point
  set = {0xFFFFFFFFu};
  const uint32_t id = rs_NewId(0xFFFFFFFFu, TakenIn, &set, 0xFFFFFFFFu);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, 0xFFFFFFFFu);
}

TEST_F(FeedStoreTest, ItemLimitDropsTheOldest) {
  rsFeed feed("t", "http://x/");
  feed.itemLimit = 25;
  for (int i = 0; i < 25; ++i) {
    auto* item = new rsItem();
    rs_SetText(&item->info.title, ("item " + std::to_string(i)).c_str());
    ASSERT_TRUE(feed.AddItem(item, -1));
  }
  ASSERT_TRUE(feed.MarkRead(feed.ItemAt(3)->info.id));
  EXPECT_EQ(feed.info.unreadCount, 24);
  auto* item = new rsItem();
  rs_SetText(&item->info.title, "newest");
  ASSERT_TRUE(feed.AddItem(item, 0));
  EXPECT_EQ(feed.info.itemCount, 25);
  EXPECT_EQ(feed.info.unreadCount, 24);  // the dropped one was unread
  EXPECT_EQ(Text(feed.ItemAt(0)->info.title), "newest");
  EXPECT_EQ(Text(feed.ItemAt(24)->info.title), "item 23");
  // Ids stay unique among the feed's items.
  for (uint32_t i = 0; i < 25; ++i)
    for (uint32_t j = i + 1; j < 25; ++j) EXPECT_NE(feed.ItemAt(int32_t(i))->info.id, feed.ItemAt(int32_t(j))->info.id);
  // Filters follow removals.
  feed.Filter("item 1");
  const uint32_t filtered = feed.FilteredCount();
  EXPECT_EQ(filtered, 11u);  // item 1, item 10-19
  feed.RemoveItem(feed.FilteredAt(0)->info.id);
  EXPECT_EQ(feed.FilteredCount(), filtered - 1);
}

// The filtered list follows the items that leave the feed wherever they
// stand in it, and a second filter or a clear leaves nothing of the first.
TEST_F(FeedStoreTest, FilteredListFollowsRemovalsAndRefilters) {
  rsFeed feed("t", "http://x/");
  feed.itemLimit = 30;
  for (int i = 0; i < 30; ++i) {
    auto* item = new rsItem();
    rs_SetText(&item->info.title, ((i % 2 ? "odd " : "even ") + std::to_string(i)).c_str());
    ASSERT_TRUE(feed.AddItem(item, -1));
  }
  auto titles = [&feed] {
    std::string all;
    for (uint32_t i = 0; i < feed.FilteredCount(); ++i) all += Text(feed.FilteredAt(int32_t(i))->info.title) + ",";
    return all;
  };
  feed.Filter("odd 1");  // odd 1, odd 11, odd 13, ..., odd 19
  ASSERT_EQ(titles(), "odd 1,odd 11,odd 13,odd 15,odd 17,odd 19,");
  feed.RemoveItem(feed.FilteredAt(2)->info.id);  // from the middle
  EXPECT_EQ(titles(), "odd 1,odd 11,odd 15,odd 17,odd 19,");
  // After a second filter an item of the first list only, then one of the
  // second, leave: only the second list changes.
  feed.Filter("even 1");
  ASSERT_EQ(titles(), "even 10,even 12,even 14,even 16,even 18,");
  rsItem* firstOnly = nullptr;
  for (rsItem* item : feed.Items())
    if (Text(item->info.title) == "odd 11") firstOnly = item;
  ASSERT_NE(firstOnly, nullptr);
  feed.RemoveItem(firstOnly->info.id);
  feed.RemoveItem(feed.FilteredAt(0)->info.id);
  EXPECT_EQ(titles(), "even 12,even 14,even 16,even 18,");
  // The limit drops the oldest item, the filtered list's last.
  ASSERT_EQ(Text(feed.ItemAt(int32_t(feed.ItemListCount()) - 1)->info.title), "odd 29");
  feed.Filter("9");
  ASSERT_EQ(titles(), "odd 9,odd 19,odd 29,");
  feed.itemLimit = int32_t(feed.ItemListCount());
  auto* fresh = new rsItem();
  rs_SetText(&fresh->info.title, "fresh");
  ASSERT_TRUE(feed.AddItem(fresh, 0));
  EXPECT_EQ(titles(), "odd 9,odd 19,");
  feed.ClearItems();
  EXPECT_EQ(feed.FilteredCount(), 0u);
  auto* again = new rsItem();
  rs_SetText(&again->info.title, "odd 9 again");
  ASSERT_TRUE(feed.AddItem(again, -1));
  feed.Filter("9");
  EXPECT_EQ(titles(), "odd 9 again,");
  feed.RemoveItem(again->info.id);
  EXPECT_EQ(feed.FilteredCount(), 0u);
}

// The feed's id index against the list itself, through adds at the head,
// the middle and the tail, removals at both ends, limit drops and a clear:
// after every step each listed id is found (the first item of the id), no
// two listed items share one, and ids that left the list are not found.
TEST_F(FeedStoreTest, IdIndexFollowsTheListAtBothEnds) {
  enum Op { kAddHead, kAddMiddle, kAddTail, kRemoveFirst, kRemoveLast, kClear };
  const struct {
    Op op;
    int times;
  } steps[] = {
      {kAddTail, 40}, {kAddHead, 40}, {kRemoveLast, 10}, {kAddMiddle, 30}, {kRemoveFirst, 15},
      {kAddTail, 200},  // past the limit: the oldest go
      {kRemoveLast, 30}, {kRemoveFirst, 30}, {kClear, 1}, {kAddHead, 70}, {kRemoveLast, 70}, {kAddTail, 5},
  };
  rsFeed feed("t", "http://x/");
  feed.itemLimit = 120;
  std::vector<uint32_t> gone;
  int made = 0;
  for (const auto& step : steps) {
    for (int n = 0; n < step.times; ++n) {
      const uint32_t count = feed.ItemListCount();
      if (step.op == kAddHead || step.op == kAddMiddle || step.op == kAddTail) {
        auto* item = new rsItem();
        rs_SetText(&item->info.title, ("item " + std::to_string(made++)).c_str());
        const int32_t position = step.op == kAddHead ? 0 : step.op == kAddMiddle ? int32_t(count / 2) : -1;
        const rsItem* last = count >= uint32_t(feed.itemLimit) ? feed.ItemAt(int32_t(count) - 1) : nullptr;
        if (last) gone.push_back(last->info.id);
        ASSERT_TRUE(feed.AddItem(item, position));
        EXPECT_NE(item->info.id, 0u);
      } else if (step.op == kClear) {
        for (uint32_t i = 0; i < count; ++i) gone.push_back(feed.ItemAt(int32_t(i))->info.id);
        feed.ClearItems();
      } else if (count > 0) {
        const uint32_t id = feed.ItemAt(step.op == kRemoveFirst ? 0 : int32_t(count) - 1)->info.id;
        feed.RemoveItem(id);
        gone.push_back(id);
      }
    }
    SCOPED_TRACE(made);
    ASSERT_EQ(uint32_t(feed.info.itemCount), feed.ItemListCount());
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < feed.ItemListCount(); ++i) {
      rsItem* item = feed.ItemAt(int32_t(i));
      EXPECT_EQ(feed.FindItem(item->info.id), item);
      EXPECT_TRUE(feed.HasItemId(item->info.id));
      listed.push_back(item->info.id);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << "two items share an id";
    for (uint32_t id : gone) {
      const bool stillListed = std::binary_search(listed.begin(), listed.end(), id);
      EXPECT_EQ(feed.HasItemId(id), stillListed) << id;
      if (!stillListed) {
        EXPECT_EQ(feed.FindItem(id), nullptr) << id;
      }
    }
  }
  EXPECT_EQ(feed.ItemListCount(), 5u);
}

// Items read from a file may share an id: the index counts them, so the
// id stays found until the last of them leaves.
TEST_F(FeedStoreTest, LoadedItemsOfOneIdStayFoundUntilTheLastLeaves) {
  WriteStore(R"([{"id": 77, "title": "Twice", "url": "http://example.com/rss", "unread": 2,
    "items": [{"id": 5, "title": "A", "link": "", "description": "", "date": 0, "read": 0},
              {"id": 5, "title": "B", "link": "", "description": "", "date": 0, "read": 0},
              {"id": 6, "title": "C", "link": "", "description": "", "date": 0, "read": 0}]}])");
  rsFeed feed(nullptr, nullptr);
  feed.info.id = 77;
  ASSERT_TRUE(feed.Load());
  ASSERT_EQ(feed.ItemListCount(), 3u);
  EXPECT_EQ(Text(feed.FindItem(5)->info.title), "A");
  feed.RemoveItem(5);
  ASSERT_TRUE(feed.HasItemId(5));
  EXPECT_EQ(Text(feed.FindItem(5)->info.title), "B");
  feed.RemoveItem(5);
  EXPECT_FALSE(feed.HasItemId(5));
  EXPECT_EQ(feed.FindItem(5), nullptr);
  EXPECT_TRUE(feed.HasItemId(6));
}

}  // namespace
}  // namespace feedtest
