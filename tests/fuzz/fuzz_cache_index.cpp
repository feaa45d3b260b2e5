// The cache index store over any file bytes: the input is the index file as
// a run finds it ("wps://cache/CACHE.INDEX" in a storage of that one file).
// The store opens it (a file left open, of another tag, cut inside its
// header or list heads is made again), finds, adds, enumerates, evicts and
// removes records, closes it, and opens it once more. Whatever the bytes:
// every operation ends (libFuzzer's time limit), the file never holds less
// than its header and list heads once opened, a record added to a file the
// store kept is found again after the next open, and nothing but the index
// file is ever opened or deleted.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwIStorageFile.h"
#include "framework/ids/stClassIds.h"
#include "network/cache/nwIndexStore.h"
#include "storage/stStorage.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr char kDirectory[] = "wps://cache";
constexpr char kPath[] = "wps://cache/CACHE.INDEX";
constexpr char kTag[] = "CACHE1.7";
constexpr int32_t kBuckets = 11;

// The one storage file there is.
std::vector<uint8_t> g_bytes;
bool g_exists = false;

void OnlyTheIndex(const char* path) {
  if (!path || std::strcmp(path, kPath) != 0) fuzz::Fail();
}

// A storage file over g_bytes, as the storage's streams behave: a position
// set past the end is taken back to the end.
class MemoryFile : public fwRefCounted<IStorageFile> {
 public:
  fwResult Open(const char* path, uint32_t mode) override {
    OnlyTheIndex(path);
    if (mode & STG_OPEN_CREATE) {
      g_bytes.clear();
      g_exists = true;
    }
    if (!g_exists) return FW_FAIL;
    m_position = (mode & STG_OPEN_APPEND) ? int32_t(g_bytes.size()) : 0;
    return FW_OK;
  }
  fwResult Read(void* buffer, int32_t size, int32_t* count) override {
    const int32_t n = size <= 0 ? 0 : std::min<int32_t>(size, Size() - m_position);
    if (n > 0) std::memcpy(buffer, g_bytes.data() + m_position, size_t(n));
    m_position += n > 0 ? n : 0;
    if (count) *count = n > 0 ? n : 0;
    return FW_OK;
  }
  fwResult Write(const void* buffer, int32_t size, int32_t* count) override {
    if (size < 0 || size > (1 << 20)) return FW_FAIL;
    if (size_t(m_position) + size_t(size) > g_bytes.size()) g_bytes.resize(size_t(m_position) + size_t(size));
    std::memcpy(g_bytes.data() + m_position, buffer, size_t(size));
    m_position += size;
    if (count) *count = size;
    return FW_OK;
  }
  fwResult GetSize(int32_t* size) override {
    *size = Size();
    return FW_OK;
  }
  fwResult Seek(int32_t origin, int32_t offset) override {
    int64_t at = origin == STG_SEEK_END ? int64_t(Size()) + offset
                 : origin == STG_SEEK_CUR ? int64_t(m_position) + offset
                                          : int64_t(offset);
    if (at < 0) at = 0;
    if (at > Size()) at = Size();
    m_position = int32_t(at);
    return FW_OK;
  }
  fwResult Tell(int32_t* position) override {
    *position = m_position;
    return FW_OK;
  }
  fwResult Close() override { return FW_OK; }
  fwResult StreamControl(uintptr_t) override { return FW_FAIL; }

 private:
  int32_t Size() const { return int32_t(g_bytes.size()); }
  int32_t m_position = 0;
};

// The storage as the index store asks it: whether the file is missing, and
// deleting it.
class MemoryStorage : public fwRefCounted<IStorage> {
 public:
  fwResult CreateDirectory(const char*) override { return FW_FAIL; }
  fwResult Delete(const char* path, int32_t) override {
    OnlyTheIndex(path);
    g_bytes.clear();
    g_exists = false;
    return FW_OK;
  }
  fwResult GetInfo(const char* path, int32_t id, void* out) override {
    OnlyTheIndex(path);
    if (id != 0) return FW_FAIL;
    *static_cast<int32_t*>(out) = g_exists ? 0 : 1;
    return FW_OK;
  }
  fwResult SetInfo(const char*, int32_t, const char*, const char*) override { return FW_FAIL; }
  fwResult GetEntryCount(const char*, int32_t*) override { return FW_FAIL; }
  fwResult PathControl(const char*, uintptr_t) override { return FW_FAIL; }
  fwResult TwoPathControl(const char*, const char*) override { return FW_FAIL; }
  fwResult SetFileValue(const char*, int32_t) override { return FW_FAIL; }
  fwResult Exists(const char*) override { return FW_FAIL; }
  fwResult RequestPurge(int32_t, stPurgeCallback, void*) override { return FW_FAIL; }
  void OnLastRelease() override {}
};
MemoryStorage g_storage;

// The store's storage source: the memory storage.
class MemorySource final : public nwStorageSource {
 public:
  IStorage* TakeStorage() override {
    g_storage.AddRef();
    return &g_storage;
  }
  void OnStorageFull() override {}
};
MemorySource g_source;

// Records of a few bytes of data, every one let go when offered.
class Store : public nwIndexStore {
 public:
  Store() : nwIndexStore(kBuckets, g_source) {}
  const uint8_t* Serialize(int32_t* length, uint32_t) override {
    *length = 6;
    return reinterpret_cast<const uint8_t*>("record");
  }
  int32_t OnRemove(uint8_t*, int32_t, uint32_t) override { return 1; }
  int32_t OnFound(uint8_t*, int32_t, uint32_t, uint32_t) override { return 0; }
  int32_t OnEnumerate(const char*, uint8_t*, int32_t) override { return 1; }
  void OnStorageFull() override {}
};

// The least a kept index file holds: header, list heads and bucket heads.
constexpr size_t kFixedPart = size_t(NW_INDEX_BUCKETS + 8 * kBuckets);

}  // namespace

// What the index store reaches of the engine: the component manager makes
// storage files.
fwComponentManager* fwComponentManager::GetInstance() {
  static uint64_t instance[(sizeof(fwComponentManager) + 7) / 8];
  return reinterpret_cast<fwComponentManager*>(instance);
}
fwResult fwComponentManager::CreateInstance(fwClassId id, IBase** out) {
  if (id != CLSID_STORAGE_FILE || !out) return FW_FAIL;
  auto* file = new MemoryFile();
  file->AddRef();
  *out = file;
  return FW_OK;
}
fwResult fw_GetTickCount(uint32_t* ticks) {
  if (ticks) *ticks = 7;
  return FW_OK;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  g_bytes.assign(data, data + size);
  g_exists = true;
  {
    Store store;
    if (store.Open(kDirectory, kTag) != 1) fuzz::Fail();
    if (g_bytes.size() < kFixedPart) fuzz::Fail();
    store.FindRecord("http://a/");
    store.HasRecord("http://b/");
    store.Enumerate();
    store.AddRecord("http://fuzz/new", 0, 2, 0);
    store.Remove("http://a/");
    for (int i = 0; i < 4 && store.EvictOldest(); ++i) {
    }
    store.RemoveContaining("b");
    const int32_t second = store.AddRecord("http://fuzz/kept", 0, 2, 0);
    store.ForEachRecordPath([](const char*, void*) {}, nullptr);
    const bool damaged = store.IsDamaged();
    store.Close();
    if (g_bytes.size() < kFixedPart) fuzz::Fail();
    // Opened again: a record added to an index found sound is there.
    Store next;
    if (next.Open(kDirectory, kTag) != 1) fuzz::Fail();
    if (second == 1 && !damaged && next.HasRecord("http://fuzz/kept") != 1 && !next.IsDamaged()) fuzz::Fail();
    next.Close();
  }
  return 0;
}
