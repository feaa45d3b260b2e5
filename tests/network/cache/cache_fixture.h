// The cache tests' fixture: a started engine with the real "wps:/" storage,
// area quotas set by the test and the scheduler's storage seam pointing at
// it through a storage that records removals and purge requests; storage
// files read and written directly or copied to and from host files, and the
// independent Python reader and writer of index files (index_file.py) run
// on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "network/cache/nwCacheEntry.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/wire/nwRequestInfo.h"
#include "storage/stStorage.h"
#include "tests/common/support/hex.h"
#include "tests/network/http/context_fakes.h"
#include "tests/common/net/engine_fixture.h"

namespace cachetest {

// Quotas the storage keeps as they are (whole units of 40960 bytes).
constexpr int32_t kCacheQuota = 40960 * 25;   // 1024000
constexpr int32_t kCookieQuota = 40960 * 10;

// The device's settings text with the storage quotas of the cache tests
// (the cache's given), as the device has it before the library starts
// (engine::Engine::SettingsFile).
std::string QuotaSettings(int32_t cacheQuota = kCacheQuota);

// The HTTP cache's index file.
constexpr char kCacheIndex[] = "wps://cache/CACHE.INDEX";

// Bytes as lower-case hex, and back ("-" and "" read as no bytes; blanks
// between the digits are passed over).
using testbytes::ToHex;
inline std::string FromHex(std::string_view hex) { return hex == "-" ? std::string() : testbytes::FromHex(hex); }
// Bytes made by Python: `expression` is evaluated with gzip and zlib
// imported and must give bytes.
std::string PythonBytes(const std::string& expression);

// A response description as the parser leaves it.
struct Response {
  nwRequestInfo info;
  explicit Response(uint16_t status = 200, uint32_t mediaCode = 4098, const char* type = "text/html",
                    int32_t contentLength = -1) {
    info.statusCode = status;
    info.mediaCode = mediaCode;
    nwRequestInfo::SetText(&info.contentType, type);
    info.contentLength = contentLength;
  }
  Response& Etag(const char* tag, uint8_t weak = 0) {
    nwRequestInfo::SetText(&info.etag, tag);
    info.etagWeak = weak;
    return *this;
  }
  Response& Headers(const char* text) {
    nwRequestInfo::SetText(&info.rawHeaders, text);
    return *this;
  }
};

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
  // The cache volume's quota (whole units of 40960 bytes).
  virtual int32_t CacheQuota() const { return kCacheQuota; }

  // The real storage, and the recording one the network is handed.
  IStorage* Storage() const { return storage_; }
  RecordingStorage* Recording() const { return recording_; }
  // A storage query that answers a number (10 quota, 12 bytes in use, 13
  // bytes free of the path's volume...).
  int32_t Info(const char* path, int32_t kind);
  int32_t Used(const char* volumePath) { return Info(volumePath, 12); }
  bool Exists(const std::string& path);
  // A storage file's bytes ("" when it cannot be read); `exists` false when
  // it cannot be opened.
  std::string ReadFile(const std::string& path, bool* exists = nullptr);
  // Writes a storage file (created or emptied); false when not all went in.
  bool WriteFile(const std::string& path, const std::string& bytes);
  // A named text attribute of a file (storage query 8); empty when none.
  std::string Attribute(const std::string& path, const char* name);
  // The path of a cache body file ("<digit>/<name>"), its folder made, and
  // a stored body of `bytes` there (the folder made first).
  static std::string BodyPath(const char* name) { return std::string("wps://cache/SAVEFILE") + name; }
  void MakeBodyFolder(const char* name);
  bool WriteBody(const char* name, const std::string& bytes);
  // A host file for the Python side, removed with the fixture.
  std::string HostFile(const char* name);
  // Runs index_file.py with the arguments (bounded in time); its output.
  std::string Python(const std::vector<std::string>& args, int* status = nullptr);
  // The storage file read by the Python reader.
  PyIndex Dump(const std::string& storagePath, int32_t buckets);
  // The HTTP cache's index file read by the Python reader.
  PyIndex CacheIndex();
  // Writes a storage file from a layout the Python writer reads (JSON text).
  bool WriteWithPython(const std::string& storagePath, int32_t buckets, const std::string& layout);
  // Changes one word of a storage file through the Python side (reseal:
  // the record at `at` gets a fitting checksum).
  bool Patch(const std::string& storagePath, int32_t at, int32_t field, int64_t value, bool reseal);
  // A storage file copied to the host file `name` (its host path), and a
  // host file copied into a storage file.
  std::string CopyToHost(const std::string& storagePath, const char* name);
  bool CopyFromHost(const std::string& host, const std::string& storagePath);

  // The scheduler the cache reaches its storage through (the recording
  // storage; a test may take it away).
  nwtest::SchedulerStandIn scheduler_;
  std::unique_ptr<nwtest::InContext<nwSchedulerControl>> useScheduler_;
  IStorage* storage_ = nullptr;
  RecordingStorage* recording_ = nullptr;
  std::string hostDir_;
};

// The scheduler's storage seam of the fixture (the recording storage).
void* TestScheduler();
IStorage* TestStorage(void* scheduler);

}  // namespace cachetest
