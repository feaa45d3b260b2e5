// Loads of the stand-in core through the network component, seen by a
// recording controller: the notices of each load in order, with the
// arguments read back, against pages of a Python server on 127.0.0.1.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "framework/fwISystem.h"
#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/ids/stClassIds.h"
#include "middleware/mwHeap.h"
#include "storage/stStorage.h"
#include "tests/standins/core/core_fixture.h"

namespace coretest {
namespace {

using Calls = std::vector<std::string>;

class CoreLoads : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_NE(server_.port(), 0) << "the page server did not start";
  }
  // Loads a path of the server and answers the notices of the load.
  Calls LoadPath(const std::string& path) {
    rec_->Load(server_.Url(path));
    EXPECT_TRUE(rec_->Wait()) << path << " did not end";
    return rec_->Take();
  }
  PageServer server_;
};

// The notices of a load of a page that the core shows.
Calls Shown(const std::string& url, const std::string& title, int meta, const std::string& type = "text/html") {
  return {"start " + url, "added", "started", "content 4098 " + type, "bytes", "first-content",
          "finished", "title " + title, "document 200 meta=" + std::to_string(meta), "laid-out", "focus-reset",
          "frame-loaded", "history"};
}

TEST_F(CoreLoads, EachLoadRaisesItsNoticesInOrder) {
  struct Case {
    const char* path;
    Calls expected;
  };
  const std::string base = server_.Url("");
  const std::vector<Case> cases = {
      {"/plain", Shown(base + "/plain", "Plain Page", 0)},
      // The network follows the redirect: one load, the page of the target.
      {"/moved", Shown(base + "/moved", "Plain Page", 0)},
      {"/meta", Shown(base + "/meta", "Meta Page", 2, "text/html; charset=utf-8")},
      // An HTTP error: its document first, then the error page handed back.
      {"/missing",
       {"start " + base + "/missing", "added", "started", "bytes", "finished", "error 4 404 HTTP 404",
        "title Network Error", "document 404 meta=0", "frame-loaded"}},
      // Content the controller takes away is dropped: nothing more comes.
      {"/audio", {"start " + base + "/audio", "added", "started", "content 0 audio/mpeg",
                  "error 102 0 Frame load interrupted"}},
      {"/feed", {"start " + base + "/feed", "added", "started", "content 331 application/rss+xml",
                 "error 102 0 Frame load interrupted"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadPath(c.path), c.expected) << c.path;
  }
  // One GET per load (the redirect's target once more), each with the
  // headers of the network's settings.
  std::vector<std::string> gets;
  for (const std::string& line : server_.Requests()) {
    gets.push_back(line.substr(0, line.find(" {")));
    EXPECT_NE(line.find("\"User-Agent\": \"Mozilla/5.0"), std::string::npos) << line;
    EXPECT_NE(line.find("\"Accept\": "), std::string::npos) << line;
    EXPECT_NE(line.find("\"Accept-Language\": "), std::string::npos) << line;
  }
  // The redirect's target was stored a moment ago without a lifetime of its
  // own: within the same second the cache may answer it.
  const std::vector<std::string> fetched = {"req GET /plain", "req GET /moved", "req GET /plain", "req GET /meta",
                                            "req GET /missing", "req GET /audio", "req GET /feed"};
  std::vector<std::string> cached = fetched;
  cached.erase(cached.begin() + 2);
  EXPECT_TRUE(gets == fetched || gets == cached) << ::testing::PrintToString(gets);
}

// Page loads use the cache: a page that is fresh by its Expires is not
// fetched again (its notices as a fetched page's); a stale one with
// validators is asked for on condition, and the server's 304 shows the
// stored copy.
TEST_F(CoreLoads, ASecondVisitComesFromTheCacheOrIsRevalidated) {
  const std::string base = server_.Url("");
  EXPECT_EQ(LoadPath("/fresh"), Shown(base + "/fresh", "Fresh", 0));
  const time_t stored = time(nullptr);
  EXPECT_EQ(LoadPath("/etag"), Shown(base + "/etag", "Tagged", 0));
  const size_t before = server_.Requests().size();
  const Calls again = LoadPath("/fresh");
  EXPECT_EQ(again.front(), "start " + base + "/fresh");
  EXPECT_NE(std::find(again.begin(), again.end(), "title Fresh"), again.end()) << ::testing::PrintToString(again);
  EXPECT_EQ(server_.Requests().size(), before) << "a fresh page is not fetched";
  // The tagged page has no lifetime of its own: stale once the second it
  // was stored in is over.
  ASSERT_TRUE(E().host().PumpUntil([&] { return time(nullptr) > stored + 1; }, 5000));
  const Calls revalidated = LoadPath("/etag");
  EXPECT_NE(std::find(revalidated.begin(), revalidated.end(), "title Tagged"), revalidated.end())
      << ::testing::PrintToString(revalidated);
  EXPECT_NE(std::find(revalidated.begin(), revalidated.end(), "document 200 meta=0"), revalidated.end())
      << ::testing::PrintToString(revalidated);
  std::vector<std::string> lines = server_.Requests();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back().substr(0, lines.back().find(" {")), "req GET /etag");
  EXPECT_NE(lines.back().find("\"If-None-Match\": \"\\\"v1\\\"\""), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("\"If-Modified-Since\": \"Tue, 15 Nov 1994 12:45:26 GMT\""), std::string::npos)
      << lines.back();

  // A reload asks the server again, fresh copy or not.
  ASSERT_EQ(rec_->frame->Reload(), FW_OK);
  ASSERT_TRUE(rec_->Wait());
  lines = server_.Requests();
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines.back().substr(0, lines.back().find(" {")), "req GET /etag");
  EXPECT_NE(lines.back().find("\"Cache-Control\": \"no-cache\""), std::string::npos) << lines.back();

  // Back in the history: the stored copy of the fresh page, nothing fetched.
  rec_->Take();
  ASSERT_EQ(rec_->view->GoBack(), FW_OK);
  ASSERT_TRUE(rec_->Wait());
  const Calls back = rec_->Take();
  EXPECT_NE(std::find(back.begin(), back.end(), "title Fresh"), back.end()) << ::testing::PrintToString(back);
  EXPECT_EQ(server_.Requests().size(), before + 2);
}

// A page's http-equiv Expires reaches the cache: once the second the page
// was stored in is over (a page without a lifetime of its own is stale
// then), the page is still not fetched again.
TEST_F(CoreLoads, AnHttpEquivExpiresKeepsThePageFresh) {
  const time_t stored = time(nullptr);
  EXPECT_EQ(LoadPath("/equiv"), Shown(server_.Url("/equiv"), "Equiv", 1));
  ASSERT_TRUE(E().host().PumpUntil([&] { return time(nullptr) > stored; }, 3000));
  const size_t before = server_.Requests().size();
  const Calls again = LoadPath("/equiv");
  EXPECT_NE(std::find(again.begin(), again.end(), "title Equiv"), again.end()) << ::testing::PrintToString(again);
  EXPECT_EQ(server_.Requests().size(), before) << "the page is fresh by its meta element";
}

// A page's refresh loads its target after the delay, or the page itself
// again; a page from the network cannot refresh into the device's files.
TEST_F(CoreLoads, ARefreshLoadsItsTargetOrReloads) {
  // The refresh of no delay can start (and end) within the pump that ends
  // the first load, so the notices of both are read together.
  rec_->Load(server_.Url("/refresh?to=/plain"));
  const std::string target = "start " + server_.Url("/plain") + " referer=" + server_.Url("/refresh?to=/plain");
  const auto seen = [&](const std::string& call) {
    return std::find(rec_->calls.begin(), rec_->calls.end(), call) != rec_->calls.end();
  };
  // The refresh waits on the library's timer: bounded generously for a
  // loaded machine, over at once on a quiet one.
  ASSERT_TRUE(E().host().PumpUntil([&] { return seen(target); }, 15000)) << ::testing::PrintToString(rec_->calls);
  ASSERT_TRUE(rec_->Wait());
  Calls all = rec_->Take();
  const auto start = std::find(all.begin(), all.end(), target);
  EXPECT_NE(std::find(all.begin(), start, "title Refresh"), start) << "the refreshing page was shown first";
  EXPECT_NE(std::find(start, all.end(), "title Plain Page"), all.end()) << ::testing::PrintToString(all);

  const size_t before = server_.Requests().size();
  LoadPath("/refresh");
  ASSERT_TRUE(E().host().PumpUntil([&] { return server_.Requests().size() >= before + 2; }, 15000));
  EXPECT_EQ(server_.Requests().back().substr(0, server_.Requests().back().find(" {")), "req GET /refresh");
  rec_->view->ClosePage();  // a page that refreshes itself for ever
  rec_->Wait(2000);

  rec_->Take();
  rec_->Load(server_.Url("/refresh?to=file:///corefiles/a.htm"));
  EXPECT_TRUE(rec_->Wait());
  E().host().PumpFor(300);
  const Calls refused = rec_->Take();
  EXPECT_NE(std::find(refused.begin(), refused.end(), "title Refresh"), refused.end())
      << ::testing::PrintToString(refused);
  EXPECT_EQ(std::find(refused.begin(), refused.end(), "start file:///corefiles/a.htm"), refused.end())
      << ::testing::PrintToString(refused);
}

// The engine heap's bytes in use (arenas and platform blocks).
int64_t HeapInUse() {
  mwMemoryStatus status = {};
  ISystem* sys = fw_GetSystem();
  if (!sys || fw_Failed(sys->GetMemoryStatus(&status))) return -1;
  return int64_t(status.usedBytes) + int64_t(status.platformBytes);
}

TEST_F(CoreLoads, APageLivesInTheEngineHeapAndOnePastItsBudgetFailsItsLoad) {
  const std::string base = server_.Url("");
  // The page shown is replaced by a small one: what the big one held is
  // given back to the heap.
  LoadPath("/plain");
  const int64_t before = HeapInUse();
  ASSERT_GE(before, 0);
  Calls calls = LoadPath("/bulk?kb=20");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "history") << ::testing::PrintToString(calls);
  const int64_t shown = HeapInUse();
  LoadPath("/plain");
  const int64_t after = HeapInUse();
  // 20 KB of markup take megabytes as a laid-out document, but no more than
  // its elements need: under 200 bytes of heap for each byte of markup.
  EXPECT_GT(shown - before, 1 << 20) << "in use before " << before << ", with the page " << shown;
  EXPECT_LT(shown - before, 200 * 20 * 1024) << "in use before " << before << ", with the page " << shown;
  EXPECT_LT(after - before, (shown - before) / 8) << "in use before " << before << ", after " << after;

  // Past the 40 MiB budget: the load fails for want of memory (its bytes
  // are within every size limit), what was made of the page goes back, and
  // the engine goes on loading pages.
  calls = LoadPath("/bulk?kb=1000");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "error 39 0 Insufficient memory! Can not load page"), calls.end())
      << ::testing::PrintToString(calls);
  EXPECT_LT(HeapInUse() - before, (shown - before) / 2);
  EXPECT_EQ(LoadPath("/plain"), Shown(base + "/plain", "Plain Page", 0));
}

// Plain text is held as its text and where its lines start: five megabytes
// of it load within the budget and take little more than their bytes. (A
// body larger than four fifths of the cache volume's budget is refused by
// the network: the budget is set as a cache of 40 MiB has it.)
TEST_F(CoreLoads, PlainTextOfMegabytesLivesInTheEngineHeapAtAboutItsSize) {
  const std::string base = server_.Url("");
  fwRef storageRef;
  ASSERT_TRUE(fw_CreateInstance(&storageRef, CLSID_STORAGE) && storageRef);
  auto* storage = storageRef.As<IStorage>();
  int32_t budget = 0;
  ASSERT_TRUE(fw_Succeeded(storage->GetInfo("wps://cache/", 11, &budget)));
  ASSERT_TRUE(fw_Succeeded(storage->SetInfo("wps://cache/", 11, nullptr, "7536640")));
  LoadPath("/plain");
  const int64_t before = HeapInUse();
  ASSERT_GE(before, 0);
  for (const int kb : {1024, 5120}) {
    const std::string path = "/text?kb=" + std::to_string(kb);
    const Calls calls = LoadPath(path);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "history") << path << " " << ::testing::PrintToString(calls);
    const int64_t shown = HeapInUse();
    EXPECT_LT(shown - before, int64_t(kb) * 1024 * 3) << path << ": in use before " << before << ", with the page " << shown;
    EXPECT_EQ(LoadPath("/plain"), Shown(base + "/plain", "Plain Page", 0));
  }
  storage->SetInfo("wps://cache/", 11, nullptr, std::to_string(budget).c_str());
}

}  // namespace
}  // namespace coretest
