// A started engine with the real "wps:/" storage for the body store tests:
// the device folders, the cache volume's quota set by the test, the storage
// handed to the network as its scheduler's, and small helpers that read and
// write storage files directly.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/cache/nwCacheEntry.h"
#include "network/http/nwNetworkStart.h"
#include "storage/stStorage.h"
#include "tests/http/nw_seams.h"
#include "tests/net/engine_fixture.h"

namespace entrytest {

// Links the storage component's entry in place of the library's
// placeholder (the program reaches the storage only by class id).
inline int (*volatile g_storageEntry)(fwInitBlock*) = &st_ComponentEntry;

// The real storage as the network sees it, with the calls that change
// storage as a whole recorded: every removal (path) and every purge request.
class RecordingStorage : public fwRefCounted<IStorage> {
 public:
  explicit RecordingStorage(IStorage* real) : real_(real) { real_->AddRef(); }
  ~RecordingStorage() override { real_->Release(); }

  fwResult CreateDirectory(const char* path) override { return real_->CreateDirectory(path); }
  fwResult Delete(const char* path, int32_t force) override {
    deleted.push_back(path ? path : "");
    return real_->Delete(path, force);
  }
  fwResult GetInfo(const char* path, int32_t id, void* out) override { return real_->GetInfo(path, id, out); }
  fwResult SetInfo(const char* path, int32_t id, const char* key, const char* text) override {
    return real_->SetInfo(path, id, key, text);
  }
  fwResult GetEntryCount(const char* path, int32_t* count) override { return real_->GetEntryCount(path, count); }
  fwResult PathControl(const char* path, uintptr_t argument) override { return real_->PathControl(path, argument); }
  fwResult TwoPathControl(const char* first, const char* second) override {
    return real_->TwoPathControl(first, second);
  }
  fwResult SetFileValue(const char* path, int32_t value) override { return real_->SetFileValue(path, value); }
  fwResult Exists(const char* path) override { return real_->Exists(path); }
  fwResult RequestPurge(int32_t enable, stPurgeCallback callback, void* context) override {
    ++purgeRequests;
    return real_->RequestPurge(enable, callback, context);
  }

  std::vector<std::string> deleted;
  int purgeRequests = 0;

 private:
  IStorage* real_;
};

inline IStorage* g_storage = nullptr;
inline RecordingStorage* g_recording = nullptr;
inline int g_scheduler = 0;
inline void* Scheduler() { return &g_scheduler; }
inline IStorage* Storage(void* scheduler) {
  if (scheduler != &g_scheduler || !g_recording) return nullptr;
  g_recording->AddRef();
  return g_recording;
}

class StorageTest : public engine::EngineTest {
 protected:
  // The cache volume's quota (whole units of 40960 bytes).
  virtual int32_t CacheQuota() const { return 1024000; }

  void SetUp() override {
    engine::EngineTest::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(Corvane_DeviceRoot()) / "Temp");
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
    ASSERT_TRUE(SetQuota("CACHE", CacheQuota()));
    g_storage = E().Create<IStorage>(CLSID_STORAGE);
    ASSERT_NE(g_storage, nullptr);
    g_recording = new RecordingStorage(g_storage);
    g_recording->AddRef();
    seams_ = std::make_unique<nwtest::SeamGuard>();
    links_ = nw_CacheEntryLinks();
    nw_Seams().scheduler = &Scheduler;
    nw_Seams().storage = &Storage;
  }
  void TearDown() override {
    fw_DestroyComponentObjects("network");
    nw_CacheEntryLinks() = links_;
    seams_.reset();
    if (g_recording) g_recording->Release();
    g_recording = nullptr;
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

  // Writes a storage file (created or emptied); false when not all went in.
  bool WriteFile(const std::string& path, const std::string& bytes) {
    IStorageFile* f = E().Create<IStorageFile>(CLSID_STORAGE_FILE);
    if (!f) return false;
    bool ok = fw_Succeeded(f->Open(path.c_str(), STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE));
    int32_t wrote = 0;
    if (ok && !bytes.empty()) ok = fw_Succeeded(f->Write(bytes.data(), int32_t(bytes.size()), &wrote)) &&
                                   wrote == int32_t(bytes.size());
    f->Close();
    f->Release();
    return ok;
  }
  // The bytes of a storage file; `exists` false when it cannot be opened.
  std::string ReadFile(const std::string& path, bool* exists = nullptr) {
    std::string out;
    IStorageFile* f = E().Create<IStorageFile>(CLSID_STORAGE_FILE);
    const bool open = f && fw_Succeeded(f->Open(path.c_str(), STG_OPEN_READ));
    if (exists) *exists = open;
    if (open) {
      char buffer[4096];
      for (;;) {
        int32_t n = 0;
        if (fw_Failed(f->Read(buffer, int32_t(sizeof buffer), &n)) || n <= 0) break;
        out.append(buffer, size_t(n));
      }
      f->Close();
    }
    if (f) f->Release();
    return out;
  }
  bool Exists(const std::string& path) {
    bool exists = false;
    ReadFile(path, &exists);
    return exists;
  }
  // A named text attribute of a file (storage query 8); empty when none.
  std::string Attribute(const std::string& path, const char* name) {
    std::vector<char> buffer(1024, 0);
    std::strcpy(buffer.data(), name);
    if (fw_Failed(g_storage->GetInfo(path.c_str(), 8, buffer.data()))) return std::string();
    return std::string(buffer.data());
  }
  // Bytes in use on the volume of the path (storage query 12).
  int32_t Used(const char* volumePath) {
    int32_t v = -1;
    EXPECT_TRUE(fw_Succeeded(g_storage->GetInfo(volumePath, 12, &v)));
    return v;
  }

  std::unique_ptr<nwtest::SeamGuard> seams_;
  // The cache links as the units plugged them (tests may wrap an entry).
  nwCacheEntryLinks links_ = {};
};

}  // namespace entrytest
