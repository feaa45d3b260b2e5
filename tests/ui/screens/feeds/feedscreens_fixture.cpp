/*
 * Starts a scripted local feed server and the browser library for a test, then gives the test ways
 * to drive the screens and to read back what they stored. Input goes through the headless host as
 * taps, each followed by pumping its loop. AddFeed and AddSubFolder change the page storage and
 * the feed client in memory and on disk, while ReadStored runs a separate script over the files,
 * so a check does not rest on the objects that wrote them. SetUp has to succeed before the helpers
 * are used, and TearDown undoes it in reverse dependency order.
 */
#include "tests/ui/screens/feeds/feedscreens_fixture.h"

#include <cstdlib>
#include <sstream>

#include "tests/ui/feeds/feed_fixture.h"
#include "tests/ui/pages/storage/page_test_util.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/feeds/rsRecords.h"
#include "ui/feeds/uiFeedAdapters.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"

namespace feedscreens {

namespace {

// Each step returns at once, so a screen change needs no animation frames pumped before a test can
// look at the result.
class NoTransitions final : public uiScreenTransitions {
 public:
  int Begin() override { return 0; }
  void Run() override {}
  int Slide(uiWindow*, uint32_t, uint32_t) override { return 0; }
  int ViewSwitch(uiWindow*, uiWindow*, uint32_t) override { return 0; }
  int Fade(uiWindow*, int, uint32_t) override { return 0; }
};
NoTransitions g_noTransitions;

// Empty parts in the middle are kept, but a trailing separator adds none: "a\t\tb" gives three
// parts and "a\tb\t" gives two.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) out.push_back(part);
  return out;
}

}  // namespace

// The first match in file order wins. The pointer leads into this object's vector, so keep the
// Stored alive while using it.
const StoredItem* Stored::Item(const std::string& title) const {
  for (const StoredItem& item : items)
    if (item.title == title) return &item;
  return nullptr;
}

const StoredFeed* Stored::Feed(uint32_t id) const {
  for (const StoredFeed& feed : feeds)
    if (feed.id == id) return &feed;
  return nullptr;
}

void FeedScreensTest::SetUp() {
  // Set before the server is constructed, so that the script it launches can inherit the variable.
  setenv("FEED_DIR", CORVANE_TEST_DATA "/feeds", 1);
  feeds_ = std::make_unique<peer::ScriptServer>(std::string(CORVANE_SOURCE_DIR "/tests/ui/screens/feeds/feed_pages.py"));
  ASSERT_NE(feeds_->port(), 0) << "the feed server did not start";
  uiScreenFactory::SetTransitions(&g_noTransitions);
  ViewTest::SetUp();
  // A fatal assertion in the base SetUp only returns from that function, so the failure has to be
  // checked here before the frame is used.
  if (HasFatalFailure()) return;
  owner_ = new viewtest::EventProbe();
  fwRect rect;
  uiAppContext::LayoutManager()->GetRect(93, &rect);
  ASSERT_EQ(owner_->Create(Frame(), &rect, 0), 1);
}

void FeedScreensTest::TearDown() {
  // The client and the owner window go while the library is still up. The null checks cover a
  // SetUp that stopped early.
  if (client_) client_->Release();
  client_ = nullptr;
  if (owner_) {
    owner_->Destroy();
    delete owner_;
    owner_ = nullptr;
  }
  ViewTest::TearDown();
  uiScreenFactory::SetTransitions(nullptr);
}

Stored FeedScreensTest::ReadStored() {
  const std::string script = std::string(CORVANE_SOURCE_DIR "/tests/ui/screens/feeds/feed_state.py");
  const std::string page = pagetest::ProgramFile(kPageFeedFile);
  // Asks for a path inside the directory and cuts the final "/.", so ".../rss/storage/." becomes
  // ".../rss/storage".
  const std::string marker = pagetest::ProgramFile("rss/storage/.");
  const std::string store = marker.substr(0, marker.size() - 2);
  const std::string out = feedtest::RunCommand("/usr/bin/python3 '" + script + "' '" + page + "' '" + store + "'");
  Stored stored;
  for (const std::string& line : Split(out, '\n')) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() >= 7 && f[0] == "item") {
      // The script's columns are type, index, parent, title, url and key, which is not the order
      // of the struct's members.
      stored.items.push_back({f[1], f[4], f[5], std::atoi(f[2].c_str()), std::atoi(f[3].c_str()),
                              std::atoi(f[6].c_str())});
    } else if (f.size() >= 4 && f[0] == "feed" && f[2] != "-") {
      // An id whose file is gone is dropped at the client's next load (a
      // removal does not rewrite the index).
      stored.feeds.push_back({uint32_t(std::strtoul(f[1].c_str(), nullptr, 10)), f[2], f[3]});
    }
  }
  return stored;
}

IRssClient* FeedScreensTest::Client() {
  if (!client_) client_ = static_cast<IRssClient*>(Frame()->FeedClient());
  return client_;
}

int32_t FeedScreensTest::AddFeed(int32_t folder, const char* title, const char* url) {
  uiFeedSource source;
  return source.AddFeed(folder, title, url);
}

int32_t FeedScreensTest::AddSubFolder(int32_t parent, const char* title) {
  uiPageTree* tree = uiPageStorage::GetInstance()->Tree();
  auto* folder = new uiPageFolder();
  folder->SetTitle(title);
  folder->m_index = tree->NextFreeIndex();
  uiPageItem* holder = tree->Find(parent);
  EXPECT_TRUE(holder && holder->IsFolder());
  // Until the insert succeeds the folder still belongs to this function, so a refusal deletes it
  // and returns -1.
  if (!holder || holder->AsFolder()->InsertChild(folder, true, false) != PAGE_OK) {
    delete folder;
    return -1;
  }
  tree->SaveFeeds();
  return folder->m_index;
}

uint32_t FeedScreensTest::KeyOf(int32_t index) { return uint32_t(ui_PageStorage_GetFeedKey(index)); }

void FeedScreensTest::FillItems(int32_t index, int count, int unread) {
  rsFeed* feed = rsClient::GetInstance()->FindFeed(KeyOf(index));
  ASSERT_NE(feed, nullptr);
  for (int i = 0; i < count; ++i) {
    auto* item = new rsItem();
    const std::string title = "Item " + std::to_string(i);
    rs_SetText(&item->info.title, title.c_str());
    item->info.date = 1000000 + uint32_t(i);
    ASSERT_TRUE(feed->AddItem(item, -1));
  }
  int marked = 0;
  // Counts in the feed's own order, which need not be the order of adding. With count 10 and
  // unread 3, positions 3 to 9 are marked read and three stay unread.
  for (rsItem* item : feed->Items()) {
    if (marked++ >= unread) feed->MarkRead(item->info.id);
  }
}

void FeedScreensTest::TapCentre(const fwRect& r) {
  engine_->host().Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump(30);
}

void FeedScreensTest::TapWindow(uiWindow* window) {
  ASSERT_NE(window, nullptr);
  fwRect r;
  window->GetClientRect(&r);
  window->ClientToScreen(&r);
  TapCentre(r);
}

void FeedScreensTest::TapBarItem(int32_t position) {
  uiCommandBar* bar = Frame()->CommandBar();
  fwRect r;
  bar->GetClientRect(&r);
  bar->ClientToScreen(&r);
  // The bar is treated as three equal cells. With a width of 480 a cell is 160, and position 1 is
  // tapped 240 from the left edge.
  const int32_t cell = r.Width() / 3;
  engine_->host().Tap(r.left + cell * position + cell / 2, (r.top + r.bottom) / 2);
  Pump(30);
}

fwPoint FeedScreensTest::CentreOf(uiWindow* window) {
  fwRect r;
  window->GetClientRect(&r);
  fwPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  window->ClientToScreenPoint(&p);
  return p;
}

bool FeedScreensTest::WaitFor(const std::function<bool()>& done, int ms) {
  return engine_->host().PumpUntil(done, ms);
}

void FeedScreensTest::ExpectPicture(const std::string& name) {
  engine_->host().Paint();
  Pump(30);
  // Painted again after the pump, so that changes made by the pumped work are in the snapshot.
  engine_->host().Paint();
  const int w = engine_->host().width(), h = engine_->host().height();
  const std::string picture = std::string(CORVANE_SOURCE_DIR "/tests/data/feedscreens/") + name + "_" +
                              std::to_string(w) + "x" + std::to_string(h) + ".png";
  EXPECT_EQ(corvane::testhost::ComparePicture(picture, engine_->host().Snapshot(), w, h, 8,
                                              "CORVANE_UPDATE_FEEDSCREENS_PICTURES"),
            0)
      << "differs from its picture (or has none of its size) " << picture;
}

}  // namespace feedscreens
