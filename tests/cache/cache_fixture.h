// The cache tests' fixture: a started engine with the real "wps:/" storage,
// area quotas set by the test and the scheduler's storage seam pointing at
// it; storage files copied to and from host files, and the independent
// Python reader and writer of index files (index_file.py) run on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "network/http/nwNetworkStart.h"
#include "storage/stStorage.h"
#include "tests/net/engine_fixture.h"

namespace cachetest {

// Quotas the storage keeps as they are (whole units of 40960 bytes).
constexpr int32_t kCacheQuota = 40960 * 25;   // 1024000
constexpr int32_t kCookieQuota = 40960 * 10;

// One record as the Python reader saw it.
struct PyRecord {
  int32_t bucket = 0;
  int32_t offset = 0;
  uint32_t hash = 0;
  uint32_t link = 0;
  uint32_t flags = 0;
  uint32_t owner = 0;
  int32_t capacity = 0;
  bool hashOk = false;
  bool prevOk = false;
  bool fits = false;
  std::string key;
  std::string data;   // bytes
  std::string group;
};

// An index file as the Python reader saw it.
struct PyIndex {
  bool ok = false;
  std::string tag;
  int32_t length = 0;
  int32_t protectedTotal = 0;
  int32_t total = 0;
  uint32_t openFlag = 0;
  uint32_t serial = 0;
  std::vector<std::pair<std::string, uint32_t>> groups;
  std::vector<PyRecord> records;
  std::vector<int32_t> age;
  std::string ageEnd;
  std::vector<std::pair<int32_t, int32_t>> freeBlocks;  // offset, capacity
  std::string freeEnd;
  bool chainsSorted = false;
  std::string chainEnds;  // the distinct ends of the bucket walks
  int32_t heads[6] = {};

  const PyRecord* Find(const std::string& key) const {
    for (const PyRecord& r : records)
      if (r.key == key) return &r;
    return nullptr;
  }
  // The keys in age order, newest first.
  std::vector<std::string> AgeKeys() const;
};

class CacheTest : public engine::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The device root of this run: a fresh one, or the one the parent of a
  // child run names (CORVANE_CACHE_ROOT).
  virtual std::string Root() const;

  IStorage* Storage() const { return storage_; }
  int32_t Info(const char* path, int32_t kind);
  bool Exists(const std::string& path);
  // A storage file's bytes ("" when it cannot be read).
  std::string ReadFile(const std::string& path);
  bool WriteFile(const std::string& path, const std::string& bytes);
  // A host file for the Python side, removed with the fixture.
  std::string HostFile(const char* name);
  // Runs index_file.py with the arguments (bounded in time); its output.
  std::string Python(const std::vector<std::string>& args, int* status = nullptr);
  // The storage file read by the Python reader.
  PyIndex Dump(const std::string& storagePath, int32_t buckets);
  // Writes a storage file from a Python spec (JSON text).
  bool WriteWithPython(const std::string& storagePath, int32_t buckets, const std::string& spec);
  // Changes one word of a storage file through the Python side (reseal:
  // the record at `at` gets a fitting checksum).
  bool Patch(const std::string& storagePath, int32_t at, int32_t field, int64_t value, bool reseal);
  static bool SetQuota(const char* key, int32_t value);

  nwNetworkSeams saved_ = {};
  IStorage* storage_ = nullptr;
  std::string hostDir_;
};

// The scheduler's storage seam of the fixture.
void* TestScheduler();
IStorage* TestStorage(void* scheduler);

}  // namespace cachetest
