// Volumes: quotas from the settings, usage, the purge 200 ms after the last
// close, low-memory releases and the cookie volume's write-back.
#include <sstream>
#include <string>
#include <vector>

#include "st_test_util.h"
#include "storage/stFileTable.h"
#include "storage/stRecord.h"
#include "storage/stSyncWriter.h"
#include "storage/stTimer.h"
#include "storage/stTree.h"
#include "storage/stVolume.h"

namespace {

using sttest::EventLog;
using sttest::Pattern;
using sttest::ReadHostFile;
using sttest::StorageTest;
using sttest::WriteHostFile;
using Bytes = std::vector<uint8_t>;

class VolumeTest : public StorageTest {
 protected:
  // Restarts storage and settings with this settings file.
  void Settings(const std::string& ini) {
    StopStorage();
    fw_DestroyComponentObjects("middleware");
    std::string text = ini;
    WriteHostFile(SettingsPath(), Bytes(text.begin(), text.end()));
  }
  std::string SavedSettings() {
    StopStorage();
    fw_DestroyComponentObjects("middleware");
    Bytes b = ReadHostFile(SettingsPath());
    return std::string(b.begin(), b.end());
  }
  int32_t Info(const char* path, int id) {
    int32_t v = -12345;
    EXPECT_EQ(Access()->GetInfo(path, id, &v), ST_OK);
    return v;
  }
  stLocalVolume* Local(const char* path) {
    return dynamic_cast<stLocalVolume*>(stVolumeManager::PeekInstance()->FindVolume(path));
  }
  std::vector<std::string> DatFiles() {
    std::vector<std::string> out;
    for (int i = 0; i < 20; ++i) {
      std::error_code ec;
      for (const auto& e : sttest::fs::directory_iterator(Store(std::to_string(i)), ec)) {
        if (e.path().extension() == ".dat") out.push_back(e.path().filename().string());
      }
    }
    return out;
  }
};

TEST_F(VolumeTest, QuotasFromSettings) {
  struct Case {
    const char* ini;
    const char* path;
    int32_t quota;
    const char* written;  // the line the settings file holds afterwards
  } cases[] = {
      {"", "wps://cache/q", 10485760, "CACHE=int:10485760"},
      {"", "wps://cookie/q", 153600, "COOKIE=int:153600"},
      {"[STORAGE_SPACE]\r\nTEMP=int:5000\r\n", "wps://temp/q", 10240, "TEMP=int:10240"},
      // Values from 10240 up are rounded down to whole units of 40960 for the
      // working quota; the setting keeps the configured value.
      {"[STORAGE_SPACE]\r\nCOOKIE=int:153600\r\n", "wps://cookie/q", 122880, "COOKIE=int:153600"},
      {"[STORAGE_SPACE]\r\nTEMP=int:100000\r\n", "wps://temp/q", 81920, "TEMP=int:100000"},
      {"[STORAGE_SPACE]\r\nTEMP=int:50000\r\n", "wps://temp/q", 40960, "TEMP=int:50000"},
      {"[STORAGE_SPACE]\r\nTEMP=int:81920\r\n", "wps://temp/q", 81920, "TEMP=int:81920"},
      {"[STORAGE_SPACE]\r\nTEMP=int:122879\r\n", "wps://temp/q", 81920, "TEMP=int:122879"},
      {"[STORAGE_SPACE]\r\nTEMP=int:2147483647\r\n", "wps://temp/q", 2147450880, "TEMP=int:2147483647"},
      // ...except those below one unit, which would become 0: they get one.
      {"[STORAGE_SPACE]\r\nTEMP=int:40959\r\n", "wps://temp/q", 40960, "TEMP=int:40959"},
      {"[STORAGE_SPACE]\r\nTEMP=int:30000\r\n", "wps://temp/q", 40960, "TEMP=int:30000"},
      {"[STORAGE_SPACE]\r\nTEMP=int:10240\r\n", "wps://temp/q", 40960, "TEMP=int:10240"},
      {"[STORAGE_SPACE]\r\nCACHE=int:100\r\n", "wps://cache/q", 10485760, "CACHE=int:10485760"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    SCOPED_TRACE(c.path);
    Settings(c.ini);
    EXPECT_EQ(Info(c.path, 10), c.quota);
    EXPECT_EQ(Info(c.path, 11), int32_t(int64_t(c.quota) * 20 / 100));  // no heap status here
    EXPECT_NE(SavedSettings().find(c.written), std::string::npos);
  }
}

TEST_F(VolumeTest, StoreRootFromSettings) {
  Settings("[STORAGE_PATH]\r\nROOT=str:wpsroot\r\n");
  ASSERT_TRUE(Put("wps://temp/r", Pattern(1200, 5)));
  EXPECT_STREQ(stVolumeManager::PeekInstance()->StoreRoot(), "wpsroot/");
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  // Store and table live below the root, which is named like a program file.
  EXPECT_TRUE(sttest::fs::exists(program_ / "wpsroot" / "filesysteminfo.dat"));
  EXPECT_TRUE(sttest::fs::exists(program_ / "wpsroot" / "Storage" / "0" / "0.dir"));
  EXPECT_FALSE(sttest::fs::exists(TablePath()));
  StopStorage();
  EventLog log;
  stStorageEvents::GetInstance()->AddListener(&EventLog::Listener, &log);
  Bytes back;
  ASSERT_TRUE(Get("wps://temp/r", &back));
  EXPECT_EQ(back, Pattern(1200, 5));
  EXPECT_EQ(log.Count(STG_EVENT_RESET_BEGIN), 0);
}

TEST_F(VolumeTest, QuotaCheckOnWrite) {
  Settings("[STORAGE_SPACE]\r\nTEMP=int:30000\r\n");
  ASSERT_TRUE(Put("wps://temp/a", Pattern(40000, 1)));
  EXPECT_EQ(Info("wps://temp/a", 12), 40000);
  IStorageFile* f = NewFile();
  ASSERT_EQ(f->Open("wps://temp/b", 13), ST_OK);
  int32_t n = 0;
  std::vector<uint8_t> more = Pattern(961, 2);
  EXPECT_EQ(f->Write(more.data(), 961, &n), ST_E_QUOTA);
  EXPECT_EQ(f->Write(more.data(), 960, &n), ST_OK);
  EXPECT_EQ(Info("wps://temp/a", 12), 40960);
  EXPECT_EQ(Info("wps://temp/a", 13), 0);
  f->Close();
  // Rewriting a file in place needs no more room: used - size + n.
  ASSERT_EQ(f->Open("wps://temp/a", STG_OPEN_READ | STG_OPEN_WRITE), ST_OK);
  std::vector<uint8_t> same = Pattern(40000, 3);
  EXPECT_EQ(f->Write(same.data(), 40000, &n), ST_OK);
  EXPECT_EQ(f->Write(same.data(), 1, &n), ST_E_QUOTA);
  f->Close();
  f->Release();
  // Deleting gives the room back; the table keeps the usage.
  EXPECT_EQ(Access()->Delete("wps://temp/b", 0), ST_OK);
  EXPECT_EQ(Info("wps://temp/a", 12), 40000);
  EXPECT_EQ(stVolumeManager::PeekInstance()->StoreTable()->FindEntry("temp")->value.Value(), 40000);
  // SetInfo 10 changes the quota (at least 10240) and saves it.
  EXPECT_EQ(Access()->SetInfo("wps://temp/a", 10, nullptr, "5"), ST_OK);
  EXPECT_EQ(Info("wps://temp/a", 10), 10240);
  EXPECT_NE(SavedSettings().find("TEMP=int:10240"), std::string::npos);
}

TEST_F(VolumeTest, NegativeUsageIsReported) {
  ASSERT_TRUE(Put("wps://temp/u", Pattern(700, 1)));
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  StopStorage();
  Bytes table = ReadHostFile(TablePath());
  // One entry: "temp" and its 32-bit value at the end.
  ASSERT_EQ(table.size(), 10u + 2u + 5u + 4u);
  table[table.size() - 4] = 0xFB;
  table[table.size() - 3] = 0xFF;
  table[table.size() - 2] = 0xFF;
  table[table.size() - 1] = 0xFF;
  WriteHostFile(TablePath(), table);
  EventLog log;
  stStorageEvents::GetInstance()->AddListener(&EventLog::Listener, &log);
  EXPECT_EQ(Info("wps://temp/u", 12), -5);
  ASSERT_EQ(log.Count(STG_EVENT_FLUSH_ERROR), 1);
  EXPECT_EQ(log.events.back().first, 0u);
  EXPECT_EQ(log.Count(STG_EVENT_RESET_BEGIN), 0);
}

fwResult PurgeCallback(void* context, int32_t index) {
  static_cast<std::vector<int32_t>*>(context)->push_back(index);
  return FW_OK;
}

TEST_F(VolumeTest, PurgeAfterLastClose) {
  ASSERT_TRUE(Put("wps://cache/p1", Pattern(3000, 1)));
  ASSERT_TRUE(Put("wps://temp/p2", Pattern(300, 2)));
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  ASSERT_EQ(DatFiles().size(), 2u);
  std::vector<int32_t> first, second;
  ASSERT_EQ(Access()->RequestPurge(1, &PurgeCallback, &first), FW_OK);
  ASSERT_EQ(Access()->RequestPurge(1, &PurgeCallback, &second), FW_OK);
  stLocalVolume* temp = Local("wps://temp/");
  ASSERT_NE(temp, nullptr);

  // The last close starts the timer; a stream opened meanwhile holds it off.
  IStorageFile* f = NewFile();
  ASSERT_EQ(f->Open("wps://temp/p2", STG_OPEN_READ), ST_OK);
  ASSERT_EQ(f->Close(), ST_OK);
  EXPECT_TRUE(temp->CloseTimerRunning());
  ASSERT_EQ(f->Open("wps://temp/p2", STG_OPEN_READ), ST_OK);
  st_AdvanceManualTimers(200);
  EXPECT_FALSE(temp->CloseTimerRunning());
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(DatFiles().size(), 2u);
  ASSERT_EQ(f->Close(), ST_OK);
  EXPECT_TRUE(temp->CloseTimerRunning());
  st_AdvanceManualTimers(199);
  EXPECT_TRUE(first.empty());
  st_AdvanceManualTimers(1);
  EXPECT_EQ(first, std::vector<int32_t>{0});
  EXPECT_EQ(second, std::vector<int32_t>{1});
  EXPECT_TRUE(DatFiles().empty());
  EXPECT_EQ(Access()->Exists("wps://cache/p1"), ST_FAIL);
  EXPECT_EQ(Access()->Exists("wps://temp/p2"), ST_FAIL);
  EXPECT_EQ(Info("wps://temp/x", 12), 0);
  EXPECT_FALSE(stVolumeManager::PeekInstance()->PurgePending());
  // No purge pending: a close starts no timer.
  ASSERT_TRUE(Put("wps://temp/p3", Pattern(10, 3)));
  EXPECT_FALSE(temp->CloseTimerRunning());
  f->Release();
  // A consistent store again after the next flush.
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  StopStorage();
  Bytes back;
  ASSERT_TRUE(Get("wps://temp/p3", &back));
  EXPECT_EQ(back, Pattern(10, 3));
  EXPECT_FALSE(Get("wps://cache/p1", &back));
}

TEST_F(VolumeTest, LowMemoryReleasesCacheBlocks) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Put("wps://cache/m" + std::to_string(i), Pattern(20000, uint32_t(i))));
  stVolumeManager* vm = stVolumeManager::PeekInstance();
  stLocalVolume* cache = Local("wps://cache/");
  ASSERT_EQ(vm->CacheVolume(), cache);
  ASSERT_EQ(Access()->SetInfo("wps://cache/m0", 11, nullptr, "40000"), ST_OK);
  // One generation on: too young for a normal eviction...
  Service()->BeginGeneration();
  Service()->EndGeneration();
  ASSERT_TRUE(Put("wps://cache/touch", {1}));
  int32_t before = cache->Cached();
  for (int code : {0, 1, 4, 5}) {
    stVolumeManager::OnLowMemory(vm, code);
    EXPECT_EQ(cache->Cached(), before) << code;
  }
  // ...but low memory takes blocks of any file not used in this generation.
  stVolumeManager::OnLowMemory(vm, 3);
  EXPECT_LT(cache->Cached(), before);
  EXPECT_TRUE(vm->NormalEviction());
  for (int i = 0; i < 4; ++i) {
    Bytes back;
    ASSERT_TRUE(Get("wps://cache/m" + std::to_string(i), &back));
    EXPECT_EQ(back, Pattern(20000, uint32_t(i)));
  }
}

TEST_F(VolumeTest, CookieVolumeWritesBackBeforeReleasing) {
  ASSERT_TRUE(Put("wps://cookie/c", Pattern(4000, 8)));
  stLocalVolume* cookie = Local("wps://cookie/");
  ASSERT_NE(cookie, nullptr);
  EXPECT_FALSE(cookie->Cache()->Keep());
  EXPECT_TRUE(DatFiles().empty());
  ASSERT_EQ(Access()->SetInfo("wps://cookie/c", 11, nullptr, "1000"), ST_OK);
  cookie->ReleaseMemory(100, 1);
  // Written to its store file, whether or not its blocks could go.
  EXPECT_EQ(DatFiles().size(), 1u);
  stFileNode* n = stStorageTree::PeekInstance()->Root()->FindFile("cookie/c", false, 0);
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(n->Record()->HasUnsavedData());
}

}  // namespace
