// The lower units of the storage on their own, with nothing above them
// started: the store files' handles and their limits, node files that
// report to the host and the change keeper registered above them, and
// records that queue themselves with the registered write queue.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "st_test_util.h"
#include "storage/stNodeFile.h"
#include "storage/stRecord.h"
#include "storage/stStoreHandles.h"
#include "storage/stTimer.h"
#include "storage/stValue.h"

namespace {

using sttest::StorageTest;

// What the node files tell the storage above them, in order.
struct Reports final : stStoreHost, stStoreChanges {
  std::vector<std::string> log;
  std::vector<stDirFile*> changed;
  uint8_t buffer[64] = {};

  const char* StoreRoot() const override { return "above/"; }
  stFileTable* StoreTable() const override { return nullptr; }
  bool Flushing() const override { return false; }
  void OutOfSpace() override { log.push_back("out of space"); }
  void Failed(uint32_t code) override { log.push_back("failed " + std::to_string(code)); }
  IStorageVolume* FindVolume(const char*) override { return nullptr; }

  void BeforeChange() override { log.push_back("before change"); }
  bool BeginWrite(const char* name) override {
    log.push_back(std::string("begin ") + name);
    return true;
  }
  void EndWrite(const char* name) override { log.push_back(std::string("end ") + name); }
  void DirectoryChanged(stDirFile* file) override {
    log.push_back("changed");
    changed.push_back(file);
  }
  void DirectoryGone(stDirFile*) override { log.push_back("gone"); }
  void DeleteLater(const char* name) override { log.push_back(std::string("delete ") + name); }
  uint8_t* CopyBuffer(uint32_t size) override { return size <= sizeof buffer ? buffer : nullptr; }
};

struct Queue final : stWriteQueue {
  std::vector<std::string> log;
  void Track(stNodeRecord*) override { log.push_back("track"); }
  void Untrack(stNodeRecord*) override { log.push_back("untrack"); }
  void Requeue(stNodeRecord*, uint32_t from, uint32_t to) override {
    log.push_back("requeue " + std::to_string(from) + " " + std::to_string(to));
  }
};

// Registers the fakes for one test and puts back what was there.
class Registered {
 public:
  Registered(Reports* reports, Queue* queue)
      : host_(st_StoreHost()), changes_(st_StoreChanges()), queue_(st_WriteQueue()) {
    st_SetStoreHost(reports);
    st_SetStoreChanges(reports);
    st_SetWriteQueue(queue);
  }
  ~Registered() {
    st_SetStoreHost(host_);
    st_SetStoreChanges(changes_);
    st_SetWriteQueue(queue_);
  }

 private:
  stStoreHost* host_;
  stStoreChanges* changes_;
  stWriteQueue* queue_;
};

TEST_F(StorageTest, StoreHandlesKeepTheirLimitsAlone) {
  ASSERT_EQ(stVolumeManager::PeekInstance(), nullptr);
  std::vector<std::unique_ptr<stStoreHandles>> h;
  for (int i = 0; i < 12; ++i) {
    h.push_back(std::make_unique<stStoreHandles>());
    ASSERT_EQ(h.back()->OpenWrite(("w" + std::to_string(i)).c_str()), 1) << i;
  }
  // Ten write handles at most: the two that opened first were closed.
  EXPECT_EQ(st_OpenWriteHandles(), 10u);
  EXPECT_EQ(h[0]->Write(), nullptr);
  EXPECT_EQ(h[1]->Write(), nullptr);
  EXPECT_NE(h[2]->Write(), nullptr);
  EXPECT_EQ(h[0]->OpenRead("missing"), 0);
  EXPECT_EQ(st_OpenReadHandles(), 0u);
  for (int i = 2; i < 12; ++i) ASSERT_EQ(h[size_t(i)]->OpenRead(("w" + std::to_string(i)).c_str()), 1) << i;
  ASSERT_EQ(h[0]->OpenRead("w0"), 1);  // an eleventh reader
  EXPECT_EQ(st_OpenReadHandles(), 10u);
  EXPECT_EQ(h[2]->Read(), nullptr);
  EXPECT_NE(h[3]->Read(), nullptr);

  // A deferred close happens 1080 ms later; opening again meanwhile keeps
  // the same handle open.
  ASSERT_EQ(h[11]->CloseWrite(1), 1);
  st_AdvanceManualTimers(1079);
  EXPECT_NE(h[11]->Write(), nullptr);
  st_AdvanceManualTimers(1);
  EXPECT_EQ(h[11]->Write(), nullptr);
  EXPECT_EQ(st_OpenWriteHandles(), 9u);
  IFile* kept = h[10]->Write();
  ASSERT_EQ(h[10]->CloseWrite(1), 1);
  st_AdvanceManualTimers(500);
  ASSERT_EQ(h[10]->OpenWrite("w10"), 1);
  st_AdvanceManualTimers(2000);
  EXPECT_EQ(h[10]->Write(), kept);

  // Closing every write handle at once; the read handles stay.
  EXPECT_EQ(st_CloseWriteHandles(), 1);
  EXPECT_EQ(st_OpenWriteHandles(), 0u);
  for (int i = 2; i < 12; ++i) EXPECT_EQ(h[size_t(i)]->Write(), nullptr) << i;
  EXPECT_EQ(st_OpenReadHandles(), 10u);
  EXPECT_EQ(h[5]->CloseWrite(0), 0);  // nothing to close
  h.clear();
  EXPECT_EQ(st_OpenReadHandles(), 0u);
  st_ForgetStoreHandles();
}

TEST_F(StorageTest, NodeFilesReportToTheStorageAbove) {
  ASSERT_EQ(stVolumeManager::PeekInstance(), nullptr);
  Reports reports;
  Queue queue;
  Registered registered(&reports, &queue);

  auto* dir = new stDirFile(nullptr, 27, "d");
  dir->AddRef();
  EXPECT_EQ(reports.changed, std::vector<stDirFile*>{dir});
  // The folder of its store file does not exist: the write fails, and the
  // change was announced before it was tried.
  reports.log.clear();
  EXPECT_EQ(dir->OpenWrite(), 0);
  EXPECT_EQ(reports.log, (std::vector<std::string>{"before change", "failed 0"}));
  EXPECT_EQ(dir->Save(), 0);
  EXPECT_EQ(reports.log.back(), "failed 0");
  // An entry queues the directory for the next flush again.
  reports.log.clear();
  ASSERT_EQ(dir->AddEntry(1, 5, 9), 1);
  EXPECT_EQ(reports.log, std::vector<std::string>{"changed"});
  // The store file's name is built on the host's root; a deletion that
  // waits for the flush is left to the change keeper.
  reports.log.clear();
  ASSERT_EQ(dir->DeleteStoreFile(false), 1);
  EXPECT_EQ(reports.log, std::vector<std::string>{"delete above/Storage/7/1b.dir"});
  reports.log.clear();
  dir->Release();
  EXPECT_EQ(reports.log, std::vector<std::string>{"gone"});
  EXPECT_TRUE(queue.log.empty());
}

// Store file names: folder id % 20 in decimal, the id in lower-case hex
// without leading zeros, the extension by kind, on the host's root.
TEST_F(StorageTest, StoreFileNamesFromIds) {
  Reports reports;
  Queue queue;
  Registered registered(&reports, &queue);
  struct Case {
    uint32_t id;
    const char* dir;
    const char* dat;
  } cases[] = {{0, "0/0.dir", "0/0.dat"},
               {9, "9/9.dir", "9/9.dat"},
               {10, "10/a.dir", "10/a.dat"},
               {39, "19/27.dir", "19/27.dat"},
               {0x10, "16/10.dir", "16/10.dat"},
               {0xABCDEF12u, "18/abcdef12.dir", "18/abcdef12.dat"},
               {0xFFFFFFFFu, "15/ffffffff.dir", "15/ffffffff.dat"}};
  for (const Case& c : cases) {
    auto* dir = new stDirFile(nullptr, c.id, "d");
    dir->AddRef();
    auto* dat = new stDataFile(dir, c.id, "f");
    dat->AddRef();
    reports.log.clear();
    ASSERT_EQ(dir->DeleteStoreFile(false), 1);
    ASSERT_EQ(dat->DeleteStoreFile(false), 1);
    EXPECT_EQ(reports.log, (std::vector<std::string>{std::string("delete above/Storage/") + c.dir,
                                                     std::string("delete above/Storage/") + c.dat}));
    dat->Release();
    dir->Release();
  }
}

// A directory file parsed from the record `dir` saves (held once).
stDirFile* ParsedCopy(stDirFile* dir) {
  std::vector<uint8_t> record(dir->HeaderSize() + dir->CheckSize());
  if (dir->SerializeTo(record.data(), uint32_t(record.size())) != record.size()) return nullptr;
  auto* back = new stDirFile(nullptr, 5, "x");
  back->AddRef();
  if (back->Parse(record.data(), uint32_t(record.size())) == 1) return back;
  back->Release();
  return nullptr;
}

// Every cut of a valid directory record is refused and changes nothing: the
// entries parsed before the cut are freed (the sanitizer build checks for
// leaks) and the name, id and entries held stay as they were. The whole
// record then parses and is taken over.
TEST_F(StorageTest, DirectoryRecordCutAnywhereChangesNothing) {
  Reports reports;
  Queue queue;
  Registered registered(&reports, &queue);
  auto* source = new stDirFile(nullptr, 9, "folder");
  source->AddRef();
  for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(source->AddEntry(0, 100 + i, 200 + i), 1);
  for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(source->AddEntry(1, 300 + i, 400 + i), 1);
  std::vector<uint8_t> record(source->HeaderSize() + source->CheckSize());
  ASSERT_EQ(source->SerializeTo(record.data(), uint32_t(record.size())), record.size());
  source->Release();

  auto* dir = new stDirFile(nullptr, 3, "d");
  dir->AddRef();
  ASSERT_EQ(dir->AddEntry(0, 40, 41), 1);
  for (size_t cut = 0; cut < record.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(record.begin(), record.begin() + cut);  // nothing readable past the cut
    EXPECT_EQ(dir->Parse(part.data(), uint32_t(cut)), 0);
    EXPECT_STREQ(dir->Name(), "d");
    EXPECT_EQ(dir->Id(), 3u);
    EXPECT_EQ(dir->Count(0), 1);
    EXPECT_EQ(dir->Count(1), 0);
    ASSERT_NE(dir->FindEntry(0, 40), nullptr);
  }
  // A damaged check is refused the same way.
  std::vector<uint8_t> damaged = record;
  damaged.back() ^= 1;
  EXPECT_EQ(dir->Parse(damaged.data(), uint32_t(damaged.size())), 0);
  EXPECT_STREQ(dir->Name(), "d");
  // So is a name not ended by its zero byte, even under a check that matches.
  std::vector<uint8_t> unended = record;
  const uint32_t headerSize = uint32_t(record.size()) - 4;
  unended[12 + 6] = '-';
  st_ChunkHashCheck(unended.data(), headerSize, unended.data() + headerSize);
  EXPECT_EQ(dir->Parse(unended.data(), uint32_t(unended.size())), 0);
  EXPECT_STREQ(dir->Name(), "d");
  ASSERT_EQ(dir->Parse(record.data(), uint32_t(record.size())), 1);
  EXPECT_STREQ(dir->Name(), "folder");
  EXPECT_EQ(dir->Id(), 9u);
  EXPECT_EQ(dir->Count(0), 3);
  EXPECT_EQ(dir->Count(1), 4);
  EXPECT_EQ(dir->FindEntry(0, 40), nullptr);
  ASSERT_NE(dir->FindEntry(1, 303), nullptr);
  EXPECT_EQ(dir->FindEntry(1, 303)->hash, 403u);
  dir->Release();
}

// A directory takes no more entries than its header's 16-bit size can
// describe; the full directory still saves and reads back whole.
TEST_F(StorageTest, FullDirectoryRefusesEntriesAndStillSaves) {
  Reports reports;
  Queue queue;
  Registered registered(&reports, &queue);
  auto* dir = new stDirFile(nullptr, 4, "cache");
  dir->AddRef();
  const uint32_t room = (0xFFFFu - 18u - 5u) / 8u;
  for (uint32_t i = 0; i < room; ++i) ASSERT_EQ(dir->AddEntry(i % 7 == 0 ? 0 : 1, 10 + i, i), 1) << i;
  reports.log.clear();
  EXPECT_EQ(dir->AddEntry(1, 1, 1), 0);
  EXPECT_EQ(dir->AddEntry(0, 2, 2), 0);
  EXPECT_TRUE(reports.log.empty());
  EXPECT_EQ(uint32_t(dir->Count(0) + dir->Count(1)), room);
  std::vector<uint8_t> record(dir->HeaderSize() + dir->CheckSize());
  ASSERT_EQ(dir->SerializeTo(record.data(), uint32_t(record.size())), record.size());
  auto* back = new stDirFile(nullptr, 5, "x");
  back->AddRef();
  ASSERT_EQ(back->Parse(record.data(), uint32_t(record.size())), 1);
  EXPECT_EQ(back->Count(0), dir->Count(0));
  EXPECT_EQ(back->Count(1), dir->Count(1));
  ASSERT_NE(back->FindEntry(1, 10 + room - 1), nullptr);
  back->Release();
  dir->Release();
}

// Entries keep their file order; a lookup by id finds the first entry of
// that id in that order, also after removals and a save and parse.
TEST_F(StorageTest, DirectoryEntriesKeepOrderAndTheFirstOfAnId) {
  auto files = [](stDirFile* d) {
    std::vector<uint32_t> hashes;
    for (uint32_t i = 0; stDirEntry* e = d->EntryAt(1, i); ++i) hashes.push_back(e->hash);
    return hashes;
  };
  Reports reports;
  Queue queue;
  Registered registered(&reports, &queue);
  auto* dir = new stDirFile(nullptr, 4, "cache");
  dir->AddRef();
  for (auto [kind, id, hash] : {std::tuple{1u, 7u, 70u}, {1u, 8u, 80u}, {1u, 7u, 71u}, {0u, 7u, 72u}, {1u, 9u, 90u}})
    ASSERT_EQ(dir->AddEntry(kind, id, hash), 1);
  struct Step {
    uint32_t removeKind, removeId;  // removeKind 2: nothing removed
    std::vector<uint32_t> files;
    uint32_t firstFileOf7;  // 0: none
  } steps[] = {{2, 0, {70, 80, 71, 90}, 70}, {1, 7, {80, 71, 90}, 71}, {1, 8, {71, 90}, 71}, {1, 7, {90}, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "remove " << s.removeKind << "/" << s.removeId);
    if (s.removeKind < 2) dir->RemoveEntry(s.removeKind, s.removeId);
    EXPECT_EQ(files(dir), s.files);
    EXPECT_EQ(size_t(dir->Count(1)), s.files.size());
    stDirEntry* first = dir->FindEntry(1, 7);
    EXPECT_EQ(first ? first->hash : 0u, s.firstFileOf7);
    ASSERT_NE(dir->FindEntry(0, 7), nullptr);
    EXPECT_EQ(dir->FindEntry(0, 7)->hash, 72u);
  }
  ASSERT_EQ(dir->AddEntry(1, 7, 73), 1);
  ASSERT_EQ(dir->AddEntry(1, 7, 74), 1);
  stDirFile* back = ParsedCopy(dir);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(files(back), (std::vector<uint32_t>{90, 73, 74}));
  ASSERT_NE(back->FindEntry(1, 7), nullptr);
  EXPECT_EQ(back->FindEntry(1, 7)->hash, 73u);
  back->RemoveEntry(1, 7);
  ASSERT_NE(back->FindEntry(1, 7), nullptr);
  EXPECT_EQ(back->FindEntry(1, 7)->hash, 74u);
  back->Release();
  dir->Release();
}

TEST_F(StorageTest, RecordsQueueThemselvesWithTheWriter) {
  ASSERT_EQ(stVolumeManager::PeekInstance(), nullptr);
  Reports reports;
  Queue queue;
  Registered registered(&reports, &queue);

  stNodeRecord* r = st_CreateRecord(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->RefCount(), 1);
  r->NoteWrite(0, 10);
  EXPECT_TRUE(r->HasUnsavedData());
  r->SetQueue(0);
  r->SetQueue(0);  // no change, no call
  r->SetQueue(7);  // not a queue of the writer: kept, not passed on
  EXPECT_EQ(r->GetQueue(), 7u);
  r->Untrack();
  EXPECT_EQ(queue.log, (std::vector<std::string>{"track", "requeue 1 0", "untrack"}));
  queue.log.clear();
  r->AddRef();
  r->Release();
  EXPECT_TRUE(queue.log.empty());
  r->Release();  // the last reference: the record leaves the queue as it goes
  EXPECT_EQ(queue.log, std::vector<std::string>{"untrack"});
  EXPECT_TRUE(reports.log.empty());
}

}  // namespace
