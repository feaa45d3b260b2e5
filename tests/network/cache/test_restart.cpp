// Restart round trips of the HTTP cache in child processes sharing one
// device root: entries and bodies survive a normal end, entries without
// validators and owner-scoped (no-store) entries do not; a run killed
// between operations leaves its owner-scoped entries to be dropped by the
// next start; a run killed with the index open leaves an index that the
// next start replaces together with the bodies, the cookie jar untouched.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/fwObject.h"
#include "framework/ids/stClassIds.h"
#include "network/cache/IHTTPcache.h"
#include "network/cache/nwCacheEntry.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwNetworkContext.h"
#include "tests/network/cache/cache_fixture.h"

namespace {

using cachetest::CacheTest;
using cachetest::PyIndex;

constexpr char kCookie[] = "wps://cookie/COOKIE.INDEX";

int Phase() {
  const char* p = std::getenv("CORVANE_CACHE_PHASE");
  return p ? std::atoi(p) : 0;
}

class CacheRestart : public CacheTest {
 protected:
  void Put(nwHttpCache* cache, const char* url, const char* name, uint32_t indexFlags, int32_t ownerScoped) {
    const std::string body = std::string("body of ") + url;
    ASSERT_TRUE(WriteBody(name, body));
    nwCacheRecord r;
    r.bodyLength = int32_t(body.size());
    r.contentLength = r.bodyLength;
    r.status = 200;
    std::snprintf(r.fileName, sizeof r.fileName, "%s", name);
    ASSERT_EQ(cache->AddEntry(url, &r, ownerScoped, indexFlags, 0), 1);
  }
  bool Finds(nwHttpCache* cache, const char* url) {
    nwCacheRecord r;
    uint32_t id = 0;
    return cache->FindEntry(url, &r, &id) == 1;
  }
  // The body of a stored entry read back through an opened entry.
  std::string Served(nwHttpCache* cache, const char* url) {
    IHTTPcache* e = cache->OpenEntry(url, 0);
    if (!e) return "";
    std::string out;
    char buffer[256];
    if (static_cast<nwCacheEntry*>(e)->State() == nwCacheEntry::kLoaded) {
      const int32_t n = e->Read(buffer, sizeof buffer);
      if (n > 0) out.assign(buffer, size_t(n));
    }
    delete e;
    return out;
  }
  void Flush() {
    auto* service = E().Create<IStorageService>(CLSID_STORAGE_SERVICE);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->FlushAll(), FW_OK);
    service->Release();
  }
  [[noreturn]] static void Kill() {
    kill(getpid(), SIGKILL);
    for (;;) pause();
  }
};

// One phase of the round trip, run in a child process by RoundTrip.
TEST_F(CacheRestart, DISABLED_Phase) {
  nwHttpCache* cache = nw_Context().HttpCache();
  ASSERT_NE(cache, nullptr);
  switch (Phase()) {
    case 1:
      // Lasting, run-only and owner-scoped entries; a cookie jar beside.
      Put(cache, "http://keep/1", "1/k1", 2, 0);
      Put(cache, "http://run/1", "2/r1", 1, 0);
      Put(cache, "http://nostore/1", "3/n1", 2, 1);
      EXPECT_TRUE(Finds(cache, "http://run/1"));
      EXPECT_TRUE(Finds(cache, "http://nostore/1"));
      Storage()->CreateDirectory("wps://cookie/");
      ASSERT_TRUE(WriteFile(kCookie, std::string(200, 'c')));
      // A normal end: the network's services end (the cache drops what lasts
      // for this run only), the storage is flushed.
      nw_Context().Tear();
      Flush();
      break;
    case 2: {
      EXPECT_EQ(Served(cache, "http://keep/1"), "body of http://keep/1");
      EXPECT_FALSE(Finds(cache, "http://run/1"));
      EXPECT_FALSE(Finds(cache, "http://nostore/1"));
      PyIndex x = CacheIndex();
      EXPECT_EQ(x.records.size(), 1u);
      EXPECT_FALSE(Exists(BodyPath("2/r1")));
      EXPECT_FALSE(Exists(BodyPath("3/n1")));
      // Killed between operations, with an owner-scoped entry stored.
      Put(cache, "http://nostore/2", "4/n2", 2, 1);
      Put(cache, "http://keep/2", "5/k2", 2, 0);
      Flush();
      if (HasFailure()) return;  // reported by the exit status
      Kill();
    }
    case 3: {
      PyIndex x = CacheIndex();
      EXPECT_EQ(x.Find("http://nostore/2"), nullptr);
      EXPECT_FALSE(Exists(BodyPath("4/n2")));
      EXPECT_TRUE(Finds(cache, "http://keep/1"));
      EXPECT_EQ(Served(cache, "http://keep/2"), "body of http://keep/2");
      // Killed with the index open.
      ASSERT_EQ(cache->Open(NW_CACHE_DIR, NW_CACHE_TAG), 1);
      Flush();
      if (HasFailure()) return;
      Kill();
    }
    case 4: {
      PyIndex x = CacheIndex();
      EXPECT_TRUE(x.ok);
      EXPECT_TRUE(x.records.empty());
      EXPECT_EQ(x.total, 0);
      EXPECT_FALSE(Finds(cache, "http://keep/1"));
      EXPECT_FALSE(Exists(BodyPath("1/k1")));
      EXPECT_FALSE(Exists(BodyPath("5/k2")));
      EXPECT_EQ(ReadFile(kCookie), std::string(200, 'c'));
      break;
    }
    default:
      FAIL() << "no phase";
  }
}

// Runs one phase in a child process (bounded in time); its wait status.
int RunPhase(const std::string& root, int phase) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = 0;
  const std::string command = "CORVANE_CACHE_ROOT='" + root + "' CORVANE_CACHE_PHASE=" + std::to_string(phase) +
                              " timeout 120 '" + self +
                              "' --gtest_also_run_disabled_tests --gtest_filter=CacheRestart.DISABLED_Phase"
                              " >'" + root + "/phase" + std::to_string(phase) + ".log' 2>&1";
  return std::system(command.c_str());
}

TEST(CacheRestartRoundTrip, EntriesSurviveAndCrashesAreCleanedUp) {
  char tmpl[] = "/tmp/corvane-restart-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  struct {
    int phase;
    bool killed;
  } const phases[] = {{1, false}, {2, true}, {3, true}, {4, false}};
  for (const auto& p : phases) {
    const int status = RunPhase(root, p.phase);
    ASSERT_TRUE(WIFEXITED(status)) << "phase " << p.phase;
    // A child killed by itself makes the shell answer 128 + 9.
    EXPECT_EQ(WEXITSTATUS(status), p.killed ? 128 + SIGKILL : 0) << "phase " << p.phase << ": see " << root;
    if (HasFailure()) {
      std::system(("cat '" + root + "/phase" + std::to_string(p.phase) + ".log'").c_str());
      break;
    }
  }
  if (!HasFailure()) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
}

}  // namespace
