// The storage budget on a started engine with the real "wps:/" storage and
// area quotas set by the test: the cache reserve (quota / 20) with its body
// and extra margins, the cookie reserve (quota / 10), and no storage at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/nwStorageBudget.h"
#include "storage/stStorage.h"
#include "tests/net/engine_fixture.h"

namespace {

// Quotas the storage keeps as they are (whole units of 40960 bytes).
constexpr int32_t kCacheQuota = 1024000;   // reserve 51200
constexpr int32_t kCookieQuota = 409600;   // reserve 40960

// Links the storage component's entry in place of the library's placeholder
// (this program reaches the storage only by class id).
int (*volatile g_storageEntry)(fwInitBlock*) = &st_ComponentEntry;

// The scheduler's part: a scheduler word and its storage.
IStorage* g_storage = nullptr;
int g_scheduler = 0;
void* Scheduler() { return &g_scheduler; }
IStorage* Storage(void* scheduler) {
  if (scheduler != &g_scheduler || !g_storage) return nullptr;
  g_storage->AddRef();
  return g_storage;
}

class StorageBudget : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    // The device folders the storage and the settings file live in.
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(Corvane_DeviceRoot()) / "Temp");
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
    ASSERT_TRUE(SetQuota("CACHE", kCacheQuota));
    ASSERT_TRUE(SetQuota("COOKIE", kCookieQuota));
    g_storage = E().Create<IStorage>(CLSID_STORAGE);
    ASSERT_NE(g_storage, nullptr);
    saved_ = nw_Seams();
    nw_Seams().scheduler = &Scheduler;
    nw_Seams().storage = &Storage;
  }
  void TearDown() override {
    fw_DestroyComponentObjects("network");
    nw_Seams() = saved_;
    if (g_storage) g_storage->Release();
    g_storage = nullptr;
    engine::EngineTest::TearDown();
  }
  static bool SetQuota(const char* key, int32_t value) {
    mwSettingsStore* s = mwSettingsStore::GetInstance();
    mwSettingsEntry* e = nullptr;
    return s && fw_Succeeded(s->Find("STORAGE_SPACE", key, &e)) &&
           fw_Succeeded(s->Write(e, CFG_TYPE_INT, &value, sizeof value));
  }
  nwNetworkSeams saved_ = {};
  int32_t Info(const char* path, int32_t kind) {
    int32_t v = -1;
    EXPECT_TRUE(fw_Succeeded(g_storage->GetInfo(path, kind, &v)));
    return v;
  }
  // Adds a file of n bytes to the area.
  void Fill(const std::string& path, int32_t n) {
    IStorageFile* f = E().Create<IStorageFile>(CLSID_STORAGE_FILE);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(fw_Succeeded(f->Open(path.c_str(), 15)));
    std::vector<uint8_t> bytes(8192, 0x5a);
    for (int32_t at = 0; at < n;) {
      int32_t chunk = std::min<int32_t>(n - at, int32_t(bytes.size()));
      int32_t wrote = 0;
      ASSERT_TRUE(fw_Succeeded(f->Write(bytes.data(), chunk, &wrote)));
      ASSERT_EQ(wrote, chunk);
      at += wrote;
    }
    f->Close();
    f->Release();
  }
};

TEST_F(StorageBudget, ReservesComeFromTheAreaQuotas) {
  ASSERT_EQ(Info("wps://cache/", 10), kCacheQuota);
  ASSERT_EQ(Info("wps://cookie/", 10), kCookieQuota);
  nwStorageBudget* b = nwStorageBudget::GetInstance();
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
  nwStorageBudget* b = nwStorageBudget::GetInstance();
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
  nwStorageBudget* b = nwStorageBudget::GetInstance();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->HasRoom(NW_AREA_COOKIE, 0, 0), 1);
  Fill("wps://cookie/c", kCookieQuota - 40960);
  ASSERT_EQ(b->GetAreaFree("cookie"), 40960);
  EXPECT_EQ(b->HasRoom(NW_AREA_COOKIE, 1 << 20, 1 << 20), 1);
  Fill("wps://cookie/d", 1);
  EXPECT_EQ(b->HasRoom(NW_AREA_COOKIE, 0, 0), 0);
}

TEST_F(StorageBudget, WithoutStorageTheCacheHasNoRoomAndTheReservesAreZero) {
  nw_Seams().storage = nullptr;
  nwStorageBudget* b = nwStorageBudget::GetInstance();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->CacheReserve(), 0);
  EXPECT_EQ(b->CookieReserve(), 0);
  EXPECT_EQ(b->GetAreaFree("cache"), 0);
  EXPECT_EQ(b->HasRoom(NW_AREA_CACHE, 0, 0), 0);
  EXPECT_EQ(b->HasRoom(NW_AREA_COOKIE, 0, 0), 1);
}

}  // namespace
