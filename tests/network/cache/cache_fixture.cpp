/*
 * Runs the cache tests on a started engine with a real storage and sends index files through
 * Python for an independent view. SetUp starts the engine with the quotas already in its settings,
 * puts a recording wrapper between the network and the storage and makes a temporary host
 * directory, and TearDown undoes this. Index files travel by copying: storage bytes go to a host
 * file, index_file.py reads or changes it, and the result is parsed into a PyIndex or copied back.
 * The helpers here bypass the wrapper, so their own storage calls do not show up in what it
 * records.
 */
#include "tests/network/cache/cache_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/fwComponentManager.h"
#include "framework/fwIStorageFile.h"
#include "framework/fwObject.h"
#include "framework/ids/stClassIds.h"
#include "framework/port/fwFile.h"
#include "network/cache/nwHttpCache.h"
#include "platform/win32/win32_file.h"
#include "tests/common/net/peer.h"

namespace cachetest {

namespace {
// Links the storage component's entry in place of the library's placeholder
// (this program reaches the storage only by class id).
[[gnu::used]] int (*volatile g_storageEntry)(fwInitBlock*) = &st_ComponentEntry;

}  // namespace

std::string PythonBytes(const std::string& expression) {
  // The result travels as hex on a single line, so zero bytes and line breaks in it cannot cut the
  // reading short.
  peer::Process p({"-c", "import gzip, zlib, sys\nprint((" + expression + ").hex())"}, 30);
  const std::string hex = p.ReadLine(20000);
  EXPECT_EQ(p.Wait(10000), 0);
  return FromHex(hex);
}

std::string QuotaSettings(int32_t cacheQuota) {
  return "[STORAGE_SPACE]\r\nCACHE=int:" + std::to_string(cacheQuota) + "\r\nCOOKIE=int:" +
         std::to_string(kCookieQuota) + "\r\n";
}

std::vector<std::string> PyIndex::AgeKeys() const {
  std::vector<std::string> keys;
  // The age list holds record offsets, so each one is looked up among the records. With age 200,
  // 80 and records "a" at 80 and "b" at 200 the answer is "b", "a". An offset without a record
  // adds nothing, which can make the result shorter than the age list.
  for (int32_t at : age)
    for (const PyRecord& r : records)
      if (r.offset == at) keys.push_back(r.key);
  return keys;
}

std::string CacheTest::Root() const {
  const char* root = std::getenv("CORVANE_CACHE_ROOT");
  return root ? root : "";
}

void CacheTest::SetUp() {
  // The quotas are the device's settings before the start: the storage
  // reads them when the network's start loads it.
  engine_ = std::make_unique<engine::Engine>(Root(), engine::Engine::SettingsFile{QuotaSettings(CacheQuota())});
  ASSERT_TRUE(engine_->started());
  storage_ = E().Create<IStorage>(CLSID_STORAGE);
  ASSERT_NE(storage_, nullptr);
  // The wrapper takes its own reference on storage_. The AddRef below is paired with the Release
  // in TearDown.
  recording_ = new RecordingStorage(storage_);
  recording_->AddRef();
  scheduler_.storage = recording_;
  useScheduler_ = std::make_unique<nwtest::InContext<nwSchedulerControl>>(&nw_Context().schedulerControl, &scheduler_);
  // The services that open the storage at their making open it again with
  // the quotas set and through the recording storage.
  nwtest::BuiltContext::Rebuild();
  // mkdtemp writes the final name over the six X characters, so this must be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/corvane-cache-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  hostDir_ = tmpl;
}

// GoogleTest calls this even when an assertion stopped SetUp halfway, hence the null checks. The
// context is torn down while the recording storage is still in place, and the scheduler override
// goes before the storage it points to.
void CacheTest::TearDown() {
  nw_Context().Tear();
  useScheduler_.reset();
  if (recording_) recording_->Release();
  recording_ = nullptr;
  if (storage_) storage_->Release();
  storage_ = nullptr;
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the teardown.
  if (!hostDir_.empty()) std::filesystem::remove_all(hostDir_, ec);
  engine::EngineTest::TearDown();
}

int32_t CacheTest::Info(const char* path, int32_t kind) {
  int32_t v = -1;
  EXPECT_TRUE(fw_Succeeded(storage_->GetInfo(path, kind, &v)));
  return v;
}

bool CacheTest::Exists(const std::string& path) { return fw_Succeeded(storage_->Exists(path.c_str())); }

std::string CacheTest::ReadFile(const std::string& path, bool* exists) {
  std::string out;
  IStorageFile* f = E().Create<IStorageFile>(CLSID_STORAGE_FILE);
  // A file that cannot be opened and an empty one both give an empty string; only the exists flag
  // tells them apart.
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

bool CacheTest::WriteFile(const std::string& path, const std::string& bytes) {
  IStorageFile* f = E().Create<IStorageFile>(CLSID_STORAGE_FILE);
  if (!f) return false;
  bool ok = fw_Succeeded(f->Open(path.c_str(), STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE | STG_OPEN_APPEND));
  // Empty input skips the write, and opening the file decides the result. Otherwise a short count
  // is a failure even if the call itself succeeded.
  if (ok && !bytes.empty()) {
    int32_t n = 0;
    ok = fw_Succeeded(f->Write(bytes.data(), int32_t(bytes.size()), &n)) && n == int32_t(bytes.size());
  }
  f->Close();
  f->Release();
  return ok;
}

std::string CacheTest::Attribute(const std::string& path, const char* name) {
  // Query 8 uses one buffer both ways: the attribute's name goes in and its text comes back in the
  // same place. The name must fit with its terminator, so at most 1023 characters.
  std::vector<char> buffer(1024, 0);
  std::strcpy(buffer.data(), name);
  if (fw_Failed(storage_->GetInfo(path.c_str(), 8, buffer.data()))) return std::string();
  return std::string(buffer.data());
}

void CacheTest::MakeBodyFolder(const char* name) {
  const std::string path = BodyPath(name);
  storage_->CreateDirectory(path.substr(0, path.rfind('/') + 1).c_str());
}

bool CacheTest::WriteBody(const char* name, const std::string& bytes) {
  MakeBodyFolder(name);
  return WriteFile(BodyPath(name), bytes);
}

std::string CacheTest::HostFile(const char* name) { return hostDir_ + "/" + name; }

std::string CacheTest::Python(const std::vector<std::string>& args, int* status) {
  // A script that hangs is ended after 60 seconds; timeout then exits with 124, which callers see
  // as a failure.
  std::string command = "timeout 60 /usr/bin/python3 '" CORVANE_SOURCE_DIR "/tests/network/cache/index_file.py'";
  for (const std::string& a : args) {
    std::string quoted = "'";
    // Inside single quotes the shell leaves everything alone except the quote itself, which is
    // closed, escaped and reopened: it's becomes 'it'\''s'. JSON layouts rely on this to arrive
    // unchanged.
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  // On this path the status is not written, so callers start theirs at -1.
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string CacheTest::CopyToHost(const std::string& storagePath, const char* name) {
  const std::string host = HostFile(name);
  std::ofstream f(host, std::ios::binary | std::ios::trunc);
  // An unreadable storage file gives an empty host file, not an error. The stream's destructor
  // flushes it before the caller can start Python on it.
  f << ReadFile(storagePath);
  return host;
}

bool CacheTest::CopyFromHost(const std::string& host, const std::string& storagePath) {
  std::ifstream f(host, std::ios::binary);
  std::stringstream bytes;
  // A missing host file reads as no bytes and would empty the storage file, so callers that run a
  // script check its status first.
  bytes << f.rdbuf();
  return WriteFile(storagePath, bytes.str());
}

PyIndex CacheTest::CacheIndex() { return Dump(kCacheIndex, NW_CACHE_BUCKETS); }

PyIndex CacheTest::Dump(const std::string& storagePath, int32_t buckets) {
  PyIndex index;
  const std::string host = CopyToHost(storagePath, "dump.idx");
  int status = -1;
  std::istringstream lines(Python({"lines", host, std::to_string(buckets)}, &status));
  // The index keeps ok false here, so a test must check ok before trusting empty lists or zero
  // totals.
  if (status != 0) return index;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "header") {
      in >> index.tag >> index.length >> index.protectedTotal >> index.total >> index.openFlag >> index.serial;
      // Empty text is sent as "-", since >> splits at blanks and would take the next field in its
      // place.
      if (index.tag == "-") index.tag.clear();
    } else if (kind == "group") {
      int i;
      std::string name;
      uint32_t stamp;
      in >> i >> name >> stamp;
      index.groups.emplace_back(name == "-" ? "" : name, stamp);
    } else if (kind == "record") {
      PyRecord r;
      int hashOk, prevOk, fits;
      std::string key, data, group;
      in >> r.bucket >> r.offset >> r.hash >> r.link >> r.flags >> r.owner >> r.capacity >> hashOk >> prevOk >> fits >>
          key >> data >> group;
      r.hashOk = hashOk;
      r.prevOk = prevOk;
      r.fits = fits;
      // Key and data come as hex because they can hold blanks or any byte.
      r.key = FromHex(key);
      r.data = FromHex(data);
      r.group = group == "-" ? "" : group;
      index.records.push_back(r);
    } else if (kind == "age") {
      in >> index.ageEnd;
      // Offsets follow the end marker until the line runs out, which fails the stream and ends the
      // loop.
      int32_t at;
      while (in >> at) index.age.push_back(at);
    } else if (kind == "free") {
      in >> index.freeEnd;
      std::string pair;
      while (in >> pair) {
        // Each block is written as offset:capacity, so "120:64" becomes the pair 120 and 64.
        const size_t colon = pair.find(':');
        index.freeBlocks.emplace_back(std::stoi(pair.substr(0, colon)), std::stoi(pair.substr(colon + 1)));
      }
    } else if (kind == "chains") {
      int sorted;
      in >> sorted;
      index.chainsSorted = sorted;
      std::string end;
      while (in >> end) index.chainEnds += (index.chainEnds.empty() ? "" : " ") + end;
    } else if (kind == "heads") {
      for (int32_t& h : index.heads) in >> h;
    }
  }
  index.ok = true;
  return index;
}

bool CacheTest::WriteWithPython(const std::string& storagePath, int32_t buckets, const std::string& layout) {
  const std::string host = HostFile("write.idx");
  int status = -1;
  Python({"write", host, std::to_string(buckets), layout}, &status);
  // The copy waits for status 0, so a failed script leaves the storage file as it was.
  return status == 0 && CopyFromHost(host, storagePath);
}

bool CacheTest::Patch(const std::string& storagePath, int32_t at, int32_t field, int64_t value, bool reseal) {
  // The whole file goes out, is changed on the host and is written back whole.
  const std::string host = CopyToHost(storagePath, "patch.idx");
  int status = -1;
  Python({"patch", host, std::to_string(at), std::to_string(field), std::to_string(value), reseal ? "1" : "0"},
         &status);
  return status == 0 && CopyFromHost(host, storagePath);
}

}  // namespace cachetest
