// The client's interface and its update cycles against a Python server on
// 127.0.0.1 serving the feed files: five feeds with one missing give the
// report sequence with at most three requests in flight; the charset comes
// from the response or the document; the preview; the low-memory stop; the
// component's class and results.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "tests/ui/feeds/feed_fixture.h"
#include "tests/common/net/peer.h"
#include "ui/feeds/rsFeedParser.h"

namespace feedtest {
namespace {

// One progress callback's three numbers. Tests compare whole lists of these, so the field order
// must match the braced literals, such as {3, 1, 1}.
struct Report {
  int32_t state, finished, started;
  bool operator==(const Report& o) const { return state == o.state && finished == o.finished && started == o.started; }
};

// Must stay in the namespace of Report so that gtest finds it by argument-dependent lookup.
// Without it a failed comparison prints raw bytes, and the streamed r in FiveFeedsOneMissing does
// not compile.
std::ostream& operator<<(std::ostream& out, const Report& r) {
  return out << "(" << r.state << ", " << r.finished << ", " << r.started << ")";
}

// The callback has no object of its own: user carries the address of the fixture's report vector
// as an integer, so that vector must outlive the client's use of the callback.
void OnProgress(int32_t state, int32_t finished, int32_t started, uintptr_t user) {
  auto* reports = reinterpret_cast<std::vector<Report>*>(user);
  reports->push_back({state, finished, started});
}

// Ties one client to one server process and records the client's progress. Reports arrive while
// WaitForReport pumps events or from inside a client call, and gather in reports_ until a test
// clears them.
class FeedClientTest : public FeedTest {
 protected:
  void SetUp() override {
    FeedTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so without this check the
    // set-up would go on with a half-made fixture.
    if (HasFatalFailure()) return;
    // Set before the server is created, because a child process takes its environment at the
    // moment it starts.
    setenv("FEED_DIR", (std::string(CORVANE_TEST_DATA "/feeds")).c_str(), 1);
    server_ = std::make_unique<peer::ScriptServer>(std::string(CORVANE_SOURCE_DIR "/tests/ui/feeds/feed_server.py"), 60);
    ASSERT_GT(server_->port(), 0);
    ASSERT_NE(Client(), nullptr);
    client_->SetProgressCallback(&OnProgress, reinterpret_cast<uintptr_t>(&reports_));
  }
  // Running fetches are cancelled first, while reports_ and the server still exist. SetUp may have
  // returned before there was a client, hence the null check. The server goes last, after the base
  // class has finished with the client.
  void TearDown() override {
    if (client_) {
      client_->CancelUpdates();
      client_->CancelPreview();
    }
    FeedTest::TearDown();
    server_.reset();
  }
  // An id of 0 passed to SetFeed adds a feed and receives its new id; any other value edits a
  // feed. The check is EXPECT since ASSERT cannot be used in a function that returns a value.
  uint32_t Add(const char* title, const std::string& path) {
    uint32_t id = 0;
    EXPECT_EQ(client_->SetFeed(title, server_->Url(path).c_str(), 0, &id), RS_OK);
    return id;
  }
  // Looks through all reports gathered so far, not just new ones: a state already recorded ends
  // the wait at once. A test that waits twice for one state must clear reports_ in between.
  bool WaitForReport(int32_t state, int timeoutMs = 15000) {
    return PumpUntil([&] { return std::any_of(reports_.begin(), reports_.end(),
                                              [&](const Report& r) { return r.state == state; }); },
                     timeoutMs);
  }
  // Gives null when the lookup leaves the pointer unset, so a test that is not sure of the feed
  // must check before reading it.
  rsFeedInfo* Info(uint32_t id) {
    rsFeedInfo* info = nullptr;
    client_->GetFeedById(id, &info);
    return info;
  }
  // The most requests the server had in flight at once.
  int MostInFlight() {
    int most = 0;
    // The number after the last space of a "begin " line is the count in flight, so a line ending
    // in " 3" gives 3. Other lines are skipped, and with no such line the result is 0. A last
    // field that is not a number makes stoi throw.
    for (const std::string& line : server_->Lines())
      if (line.rfind("begin ", 0) == 0) most = std::max(most, std::stoi(line.substr(line.rfind(' ') + 1)));
    return most;
  }

  std::unique_ptr<peer::ScriptServer> server_;
  std::vector<Report> reports_;
};

TEST_F(FeedClientTest, FiveFeedsOneMissing) {
  const uint32_t ids[] = {Add("a", "/slow/rss20.xml"), Add("b", "/slow/rss10.xml"), Add("c", "/slow/atom10.xml"),
                          Add("d", "/missing"), Add("e", "/slow/rss092.xml")};
  ASSERT_EQ(client_->UpdateAllFeeds(), RS_UPDATE_STARTED);
  auto* client = static_cast<rsClient*>(client_);
  EXPECT_EQ(client->UpdateMode(), 1);
  // Read before the wait pumps events: of five feeds three start at once, and 5 - 3 = 2 stay
  // queued.
  EXPECT_EQ(client->StartedCount(), 3);
  EXPECT_EQ(client->QueueLength(), 2u);
  ASSERT_TRUE(WaitForReport(RSS_PROGRESS_ALL_DONE));
  // Start, then one report per feed with the counts after it: the queue
  // starts a feed after each of the first two ends; then all done.
  ASSERT_EQ(reports_.size(), 7u);
  EXPECT_EQ(reports_[0], (Report{RSS_PROGRESS_START, 0, 0}));
  // The next queued feed starts after the report of an end, so the first end still shows 3
  // started, the second 4 and the third 5. Then the queue is empty and the count stays.
  const int32_t started[] = {3, 4, 5, 5, 5};
  int failed = 0;
  for (int i = 0; i < 5; ++i) {
    const Report& r = reports_[size_t(i) + 1];
    EXPECT_TRUE(r.state == RSS_PROGRESS_FEED_DONE || r.state == RSS_PROGRESS_FEED_FAILED) << r;
    // The order in which the fetches end is not fixed, so the failure is counted instead of being
    // expected at one position.
    failed += r.state == RSS_PROGRESS_FEED_FAILED;
    EXPECT_EQ(r.finished, i + 1);
    EXPECT_EQ(r.started, started[i]);
  }
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(reports_[6], (Report{RSS_PROGRESS_ALL_DONE, 0, 0}));
  EXPECT_EQ(client->UpdateMode(), 0);
  EXPECT_EQ(MostInFlight(), 3);
  // Every feed that was there got its items; the missing one has none.
  const int32_t items[] = {3, 3, 2, 0, 2};
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(Info(ids[i]), nullptr);
    // Position 3 is the missing feed: it has no items, yet its lastFetch is set too, as a failed
    // fetch also counts as a fetch.
    EXPECT_EQ(Info(ids[i])->itemCount, items[i]) << i;
    EXPECT_NE(Info(ids[i])->lastFetch, 0u);
  }
  EXPECT_EQ(Text(Info(ids[0])->documentTitle), "Terminal Feed 2.0");
}

TEST_F(FeedClientTest, OneFeedFailing) {
  Add("d", "/missing");
  ASSERT_EQ(client_->UpdateAllFeeds(), RS_UPDATE_STARTED);
  ASSERT_TRUE(WaitForReport(RSS_PROGRESS_ALL_DONE));
  // Each triple is state, finished, started: 0 is the start, 3 a failed feed, 2 all done. A
  // failure counts as finished, so the cycle still ends.
  EXPECT_EQ(reports_, (std::vector<Report>{{0, 0, 0}, {3, 1, 1}, {2, 0, 0}}));
}

TEST_F(FeedClientTest, NoFeedsNoReports) {
  // With nothing to fetch the result is RS_OK, not RS_UPDATE_STARTED, and no all-done report
  // follows. A caller must not wait for one.
  EXPECT_EQ(client_->UpdateAllFeeds(), RS_OK);
  EXPECT_EQ(static_cast<rsClient*>(client_)->UpdateMode(), 0);
  EXPECT_EQ(client_->QueueUpdate(12345), RS_FAIL);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(FeedClientTest, CharsetFromTheResponseOrTheDocument) {
  const uint32_t korean = Add("k", "/feed/euckr.xml?charset=euc-kr");
  const uint32_t latin = Add("l", "/feed/rss091.xml");  // the declaration names ISO-8859-1
  const uint32_t plain = Add("p", "/feed/rss092.xml");  // neither: UTF-8
  ASSERT_EQ(client_->UpdateAllFeeds(), RS_UPDATE_STARTED);
  ASSERT_TRUE(WaitForReport(RSS_PROGRESS_ALL_DONE));
  // Text is held as UTF-8 whatever the source charset: four Hangul syllables of three bytes each,
  // with a space between the pairs.
  EXPECT_EQ(Text(Info(korean)->documentTitle), "\xEA\xB1\xB4\xEA\xB0\x95 \xEC\x86\x8C\xEC\x8B\x9D");
  rsItemInfo* item = nullptr;
  ASSERT_EQ(client_->GetItem(&Info(latin)->id, 0, &item), RS_OK);
  EXPECT_EQ(Text(item->description), "Measure twice&nbsp;a day. Caf\xC3\xA9 hours.");
  ASSERT_EQ(client_->GetItem(&Info(plain)->id, 1, &item), RS_OK);
  EXPECT_EQ(Text(item->title), "New nurse \xC3\xA0 la maison");
}

TEST_F(FeedClientTest, SingleUpdatesQueueBehindThreeFetches) {
  uint32_t ids[4];
  // The same title and address four times make four separate feeds; the counts below, 3 started
  // and 1 queued, depend on that.
  for (int i = 0; i < 4; ++i) ids[i] = Add("f", "/slow/rss20.xml");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(client_->QueueUpdate(ids[i]), RS_OK);
  auto* client = static_cast<rsClient*>(client_);
  EXPECT_EQ(client->UpdateMode(), 2);
  EXPECT_EQ(client->StartedCount(), 3);
  EXPECT_EQ(client->QueueLength(), 1u);
  ASSERT_TRUE(WaitForReport(RSS_PROGRESS_ALL_DONE));
  EXPECT_EQ(reports_.back(), (Report{RSS_PROGRESS_ALL_DONE, 0, 0}));
  EXPECT_EQ(reports_.size(), 6u);
  EXPECT_LE(MostInFlight(), 3);
}

TEST_F(FeedClientTest, ACycleEndsWhenARunningFeedIsRemoved) {
  const uint32_t kept = Add("a", "/slow/rss20.xml");
  const uint32_t removed = Add("b", "/slow/rss10.xml");
  ASSERT_EQ(client_->UpdateAllFeeds(), RS_UPDATE_STARTED);
  // Asked again while it runs: not fetched twice.
  EXPECT_EQ(client_->QueueUpdate(kept), RS_OK);
  // Still 2: the repeated request succeeds without starting or adding a fetch.
  EXPECT_EQ(static_cast<rsClient*>(client_)->StartedCount(), 2);
  ASSERT_EQ(client_->RemoveFeed(removed), RS_OK);
  ASSERT_TRUE(WaitForReport(RSS_PROGRESS_ALL_DONE));
  // The removed feed gives no report and leaves the started count, which falls from 2 to 1.
  // Otherwise the cycle would wait for an end that never comes.
  EXPECT_EQ(reports_, (std::vector<Report>{{0, 0, 0}, {1, 1, 1}, {2, 0, 0}}));
  EXPECT_EQ(Info(kept)->itemCount, 3);
}

TEST_F(FeedClientTest, LowMemoryStopsUntilCancelled) {
  const uint32_t id = Add("f", "/slow/rss20.xml");
  ASSERT_EQ(client_->QueueUpdate(id), RS_OK);
  rsClient::OnLowMemory(client_, 1);
  // No events are pumped here, so the stop must be reported before OnLowMemory returns.
  EXPECT_EQ(reports_, (std::vector<Report>{{RSS_PROGRESS_STOPPED, 0, 0}}));
  EXPECT_EQ(client_->QueueUpdate(id), RS_FAIL);
  EXPECT_EQ(client_->FetchPreview(server_->Url("/feed/rss20.xml").c_str()), RS_FAIL);
  // The stopped state refuses updates and previews until this call, which brings the mode back to
  // 0.
  ASSERT_EQ(client_->CancelUpdates(), RS_OK);
  EXPECT_EQ(static_cast<rsClient*>(client_)->UpdateMode(), 0);
  reports_.clear();
  rsClient::OnLowMemory(client_, 1);  // idle: nothing happens
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(client_->QueueUpdate(id), RS_OK);
  ASSERT_TRUE(WaitForReport(RSS_PROGRESS_ALL_DONE));
}

TEST_F(FeedClientTest, PreviewAndSubscribe) {
  rsFeedInfo* info = nullptr;
  EXPECT_EQ(client_->GetPreviewFeed(&info), RS_FAIL);
  ASSERT_EQ(client_->FetchPreview(server_->Url("/slow/rss10.xml").c_str()), RS_OK);
  // A second preview replaces the first before it starts.
  ASSERT_EQ(client_->FetchPreview(server_->Url("/feed/rss20.xml").c_str()), RS_OK);
  ASSERT_TRUE(WaitForReport(RSS_PROGRESS_ALL_DONE));
  EXPECT_EQ(reports_.back(), (Report{RSS_PROGRESS_ALL_DONE, 0, 0}));
  ASSERT_EQ(client_->GetPreviewFeed(&info), RS_OK);
  // Id 0 marks a feed that is not in the client's list, which is why the item count by id fails
  // below.
  EXPECT_EQ(info->id, 0u);
  EXPECT_EQ(Text(info->documentTitle), "Terminal Feed 2.0");
  rsItemInfo* item = nullptr;
  ASSERT_EQ(client_->GetPreviewItem(2, &item), RS_OK);
  EXPECT_EQ(Text(item->title), "Third in capitals");
  // A position past the end succeeds with a null item, unlike GetFeedAt, which fails. Callers must
  // test the pointer, not just the result.
  ASSERT_EQ(client_->GetPreviewItem(3, &item), RS_OK);
  EXPECT_EQ(item, nullptr);
  int32_t count = -1;
  EXPECT_EQ(client_->GetItemCount(&info->id, &count), RS_FAIL);  // the preview is not listed

  uint32_t id = 0;
  EXPECT_EQ(client_->AddParsedFeed(info, "", &id), RS_FAIL);
  ASSERT_EQ(client_->AddParsedFeed(info, "Subscribed", &id), RS_OK);
  rsFeedInfo* added = Info(id);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(Text(added->title), "Subscribed");
  EXPECT_EQ(Text(added->url), server_->Url("/feed/rss20.xml"));
  EXPECT_EQ(Text(added->link), "https://example.net/");
  EXPECT_EQ(Text(added->description), "Everything & more");
  // The preview had three items, but subscribing takes over its fields without them.
  EXPECT_EQ(added->itemCount, 0);
  // A listed source gives copies of its items, unread.
  ASSERT_EQ(rs_ParseFeedText(static_cast<rsClient*>(client_)->FindFeed(id), DataFile("rss20.xml").c_str(), 51), 1);
  // Leaves the source with a read item, so that 3 unread in the copy shows the read mark is not
  // carried over.
  client_->MarkItemRead(&added->id, static_cast<rsClient*>(client_)->FindFeed(id)->ItemAt(0)->info.id);
  uint32_t copy = 0;
  ASSERT_EQ(client_->AddParsedFeed(added, "Copy", &copy), RS_OK);
  EXPECT_EQ(Info(copy)->itemCount, 3);
  EXPECT_EQ(Info(copy)->unreadCount, 3);
  EXPECT_EQ(client_->CancelPreview(), RS_OK);
}

TEST_F(FeedClientTest, InterfaceResults) {
  uint32_t id = 0;
  EXPECT_EQ(client_->AddFeed("", "http://x/", &id), RS_FAIL);
  EXPECT_EQ(client_->AddFeed("t", nullptr, &id), RS_FAIL);
  EXPECT_EQ(client_->AddFeed("t", "http://x/", nullptr), RS_FAIL);
  ASSERT_EQ(client_->AddFeed("t", "http://x/", &id), RS_OK);
  EXPECT_NE(id, 0u);
  uint32_t edit = id;
  ASSERT_EQ(client_->SetFeed("renamed", "http://y/", 1, &edit), RS_OK);
  EXPECT_EQ(Text(Info(id)->title), "renamed");
  // One past the only id names no listed feed: the edit fails and does not turn into an add.
  edit = id + 1;
  EXPECT_EQ(client_->SetFeed("renamed", "http://y/", 1, &edit), RS_FAIL);
  rsFeedInfo* info = nullptr;
  EXPECT_EQ(client_->GetFeedAt(1, &info), RS_FAIL);
  EXPECT_EQ(client_->GetFeedAt(0, nullptr), RS_FAIL);
  EXPECT_EQ(client_->GetFeedById(id, &info), RS_OK);
  int32_t count = 0;
  EXPECT_EQ(client_->GetItemCount(nullptr, &count), RS_FAIL);
  EXPECT_EQ(client_->GetFilteredCount(&info->id, &count), RS_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(client_->ClearFeedItems(&id), RS_OK);
  // Only the edit wrote a file (no index was written): the reload finds
  // the feed by its file.
  EXPECT_EQ(client_->ReloadFeeds(), RS_COUNTED);
  EXPECT_EQ(client_->GetFeedCount(&count), RS_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(client_->ClearFeeds(), RS_OK);

  // The component hands out the one client for its class and nothing else.
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  EXPECT_EQ(cm->CreateInstance(CLSID_RSS_CLIENT + 1, &object), 0x80b00000u);
  EXPECT_EQ(object, nullptr);
  // Success here is a nonzero code, so it is compared whole and not with RS_OK.
  EXPECT_EQ(cm->CreateInstance(CLSID_RSS_CLIENT, &object), 0x40b00000u);
  EXPECT_EQ(object, client_);
  // CreateInstance handed out a reference of its own. It is given back here, while the fixture
  // goes on using client_ in TearDown.
  object->Release();
}

}  // namespace
}  // namespace feedtest
