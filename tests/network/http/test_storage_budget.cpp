// The storage budget on a started engine with the real "wps:/" storage and
// area quotas set by the test: the cache reserve (quota / 20) with its body
// and extra margins, the cookie reserve (quota / 10), and no storage at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "network/auth/nwCookieJar.h"
#include "network/auth/nwCookiePolicy.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/cache/nwStorageBudget.h"
#include "tests/network/cache/cache_fixture.h"

namespace {

using cachetest::kCacheQuota;
using cachetest::kCookieQuota;

// The cache fixture's started engine and storage (the recording storage
// passes every call to the real one).
class StorageBudget : public cachetest::CacheTest {
 protected:
  void SetUp() override {
    cachetest::CacheTest::SetUp();
    if (HasFatalFailure()) return;
    // The areas hold only what the tests put there: the HTTP cache and the
    // cookie store that the start built end, and their files go.
    if (nwCookiePolicy* policy = nw_Context().cookiePolicy) policy->Destroy();
    if (nwCookieJar* jar = nw_Context().cookieJar) jar->Destroy();
    if (nwHttpCache* cache = nw_Context().httpCache) cache->Destroy();
    Storage()->Delete(cachetest::kCacheIndex, 0);
    Storage()->Delete("wps://cookie/COOKIE.INDEX", 0);
  }
  // Adds a file of n bytes to the area.
  void Fill(const std::string& path, int32_t n) { ASSERT_TRUE(WriteFile(path, std::string(size_t(n), 'Z'))); }
};

TEST_F(StorageBudget, ReservesComeFromTheAreaQuotas) {
  ASSERT_EQ(Info("wps://cache/", 10), kCacheQuota);
  ASSERT_EQ(Info("wps://cookie/", 10), kCookieQuota);
  nwStorageBudget* b = nw_Context().StorageBudget();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->CacheReserve(), 51200);
  EXPECT_EQ(b->CookieReserve(), 40960);
  EXPECT_EQ(b->GetAreaFree("cache"), kCacheQuota);
  EXPECT_EQ(b->GetAreaFree("cookie"), kCookieQuota);
  // "wps://" + the name + "/" must fit 30 bytes.
  EXPECT_EQ(b->GetAreaFree("a-name-that-is-far-too-long"), 0);
  EXPECT_EQ(b->GetAreaFree("nosuchvolume"), 0);
}

TEST_F(StorageBudget, TheCacheKeepsItsReserveAndMargins) {
  nwStorageBudget* b = nw_Context().StorageBudget();
  ASSERT_NE(b, nullptr);
  const int32_t m = std::max(Info("wps://cache/", 10), Info("wps://cache/", 11));
  ASSERT_EQ(m, kCacheQuota);
  struct Case {
    int32_t size;
    int32_t extra;
    int room;
  } empty[] = {
      {1000, 0, 1},
      {m - 1500, 0, 1},
      {m - 1499, 0, 0},
      {0, kCacheQuota - 128, 1},
      {0, kCacheQuota - 127, 0},
  };
  for (const Case& c : empty) {
    SCOPED_TRACE(testing::Message() << c.size << " " << c.extra);
    EXPECT_EQ(b->HasRoom(NW_AREA_CACHE, c.size, c.extra), c.room);
  }
  // Down to the reserve: still room; one byte less free: none.
  Fill("wps://cache/a", kCacheQuota - 51200);
  ASSERT_EQ(b->GetAreaFree("cache"), 51200);
  EXPECT_EQ(b->HasRoom(NW_AREA_CACHE, 1000, 0), 1);
  EXPECT_EQ(b->HasRoom(NW_AREA_CACHE, 1000, 51200 - 128), 1);
  EXPECT_EQ(b->HasRoom(NW_AREA_CACHE, 1000, 51200 - 127), 0);
  Fill("wps://cache/b", 1);
  EXPECT_EQ(b->HasRoom(NW_AREA_CACHE, 1000, 0), 0);
  // Other areas always have room.
  EXPECT_EQ(b->HasRoom(7, 1 << 30, 1 << 30), 1);
}

TEST_F(StorageBudget, TheCookieStoreKeepsItsReserve) {
  nwStorageBudget* b = nw_Context().StorageBudget();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->HasRoom(NW_AREA_COOKIE, 0, 0), 1);
  Fill("wps://cookie/c", kCookieQuota - 40960);
  ASSERT_EQ(b->GetAreaFree("cookie"), 40960);
  EXPECT_EQ(b->HasRoom(NW_AREA_COOKIE, 1 << 20, 1 << 20), 1);
  Fill("wps://cookie/d", 1);
  EXPECT_EQ(b->HasRoom(NW_AREA_COOKIE, 0, 0), 0);
}

TEST_F(StorageBudget, WithoutStorageTheCacheHasNoRoomAndTheReservesAreZero) {
  // Built again without the storage.
  scheduler_.storage = nullptr;
  if (nwStorageBudget* built = nw_Context().storageBudget) built->Destroy();
  nw_Context().Build();
  nwStorageBudget* b = nw_Context().StorageBudget();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->CacheReserve(), 0);
  EXPECT_EQ(b->CookieReserve(), 0);
  EXPECT_EQ(b->GetAreaFree("cache"), 0);
  EXPECT_EQ(b->HasRoom(NW_AREA_CACHE, 0, 0), 0);
  EXPECT_EQ(b->HasRoom(NW_AREA_COOKIE, 0, 0), 1);
}

}  // namespace
