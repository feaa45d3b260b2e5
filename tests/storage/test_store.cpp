// The private store on disk: the table file and the decision at start, the
// bytes of ".dir" and ".dat" files, node ids across restarts, flushing,
// the sync writer's steps and the eviction of cached blocks.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "st_test_util.h"
#include "framework/fwMemory.h"
#include "framework/port/fwPlatformMemory.h"
#include "storage/stFileTable.h"
#include "storage/stNodeFile.h"
#include "storage/stRecord.h"
#include "storage/stSyncWriter.h"
#include "storage/stTimer.h"
#include "storage/stTree.h"
#include "storage/stValue.h"
#include "storage/stVolume.h"

namespace {

using sttest::EventLog;
using sttest::Pattern;
using sttest::ReadHostFile;
using sttest::StorageTest;
using sttest::WriteHostFile;
using Bytes = std::vector<uint8_t>;

class StoreTest : public StorageTest {
 protected:
  // Starts the storage with a listener that sees the start decision.
  void Start() {
    stStorageEvents::GetInstance()->AddListener(&EventLog::Listener, &log_);
    NewFile()->Release();
  }
  bool Wiped() const { return log_.Count(STG_EVENT_RESET_BEGIN) == 1 && log_.Count(STG_EVENT_RESET_END) == 1; }
  void Restart() {
    StopStorage();
    log_.events.clear();
    Start();
  }

 public:
  sttest::fs::path JournalPath() const { return program_ / "filesystemjournal.dat"; }
  std::set<std::string> StoreFiles() const {
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
      std::error_code ec;
      for (const auto& e : sttest::fs::directory_iterator(Store(std::to_string(i)), ec)) {
        names.insert(std::to_string(i) + "/" + e.path().filename().string());
      }
    }
    return names;
  }
  EventLog log_;
};

TEST_F(StoreTest, FirstStartWipesAndLeavesSixByteTable) {
  sttest::fs::create_directories(Store("7"));
  WriteHostFile(Store("7/stale.dat"), {1, 2, 3});
  Start();
  EXPECT_EQ(log_.Codes(), (std::vector<uint32_t>{STG_EVENT_RESET_BEGIN, STG_EVENT_RESET_END}));
  EXPECT_FALSE(sttest::fs::exists(Store("7/stale.dat")));
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(sttest::fs::is_directory(Store(std::to_string(i)))) << i;
  Bytes table = ReadHostFile(TablePath());
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 0);
  // A table without entries is wiped again at the next start; the numbered
  // folders stand after each wipe, also when the writer ran before it.
  for (bool writerFirst : {false, true}) {
    StopStorage();
    log_.events.clear();
    if (writerFirst) {
      ASSERT_NE(stSyncWriter::GetInstance(), nullptr);
    }
    Start();
    EXPECT_TRUE(Wiped()) << writerFirst;
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(sttest::fs::is_directory(Store(std::to_string(i)))) << i << writerFirst;
  }
}

// The numbered folders removed from the store folder while `action` runs,
// as the kernel reports them (inotify on "Storage/").
int FoldersRemovedDuring(const sttest::fs::path& store, const std::function<void()>& action) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, store.c_str(), IN_DELETE | IN_ONLYDIR) < 0) {
    ADD_FAILURE() << "no watch on " << store;
    if (fd >= 0) close(fd);
    return -1;
  }
  action();
  int removed = 0;
  alignas(inotify_event) char buffer[16384];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((e->mask & IN_DELETE) && (e->mask & IN_ISDIR)) ++removed;
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  close(fd);
  return removed;
}

// A wipe at a start of the whole storage empties the numbered folders and
// leaves them standing (the sync writer starting with the tree would make
// them again at once); the stale files go all the same. The volume manager
// started alone, with no writer to follow, removes them.
TEST_F(StoreTest, WipeAtStartEmptiesTheFoldersItKeeps) {
  Start();
  StopStorage();
  WriteHostFile(Store("7/stale.dat"), {1, 2, 3});
  WriteHostFile(Store("19/13.dir"), {4});
  log_.events.clear();
  EXPECT_EQ(FoldersRemovedDuring(Store(""), [&] { Start(); }), 0);
  EXPECT_TRUE(Wiped());
  EXPECT_EQ(StoreFiles(), std::set<std::string>{});
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(sttest::fs::is_directory(Store(std::to_string(i)))) << i;

  StopStorage();
  WriteHostFile(Store("7/stale.dat"), {1, 2, 3});
  log_.events.clear();
  stStorageEvents::GetInstance()->AddListener(&EventLog::Listener, &log_);
  EXPECT_EQ(FoldersRemovedDuring(Store(""), [] { ASSERT_NE(stVolumeManager::GetInstance(), nullptr); }), 20);
  EXPECT_TRUE(Wiped());
  EXPECT_FALSE(sttest::fs::exists(Store("7")));
  // The tree's start makes them again.
  NewFile()->Release();
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(sttest::fs::is_directory(Store(std::to_string(i)))) << i;
}

TEST_F(StoreTest, RootDirectoryAndTableBytes) {
  Start();
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  // The root directory "wps", node 0, no entries: 25 bytes.
  EXPECT_EQ(ReadHostFile(Store("0/0.dir")),
            (Bytes{0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB9, 0x21, 0x90, 0x69, 0x03, 0x00, 0x77,
                   0x70, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x40, 0x39, 0x4A}));

  stFileTable* table = stVolumeManager::PeekInstance()->StoreTable();
  table->SetEntry("cache", 10240);
  table->SetEntry("cookie", 0);
  table->SetEntry("cache", 10240);  // found again, not appended
  table->SetEntry(nullptr, 5);
  table->SetEntry("neg", -1);
  EXPECT_EQ(table->EntryCount(), 2u);
  table->SetState(0);
  Bytes bytes = ReadHostFile(TablePath());
  ASSERT_EQ(bytes.size(), 10u + 25u);
  Bytes expect = {0x00, 0x19, 0x00, 0x02, 0x00, 0x06, 'c', 'a', 'c', 'h', 'e', 0x00, 0x00, 0x28, 0x00, 0x00,
                  0x00, 0x07, 'c', 'o', 'o', 'k', 'i', 'e', 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.end()), expect);
  EXPECT_EQ(bytes[0], 0);
  // Entries that load keep the store at the next start.
  Restart();
  EXPECT_FALSE(Wiped());
  EXPECT_TRUE(stVolumeManager::PeekInstance()->KeptStore());
  ASSERT_NE(stVolumeManager::PeekInstance()->StoreTable()->FindEntry("cookie"), nullptr);
}

TEST_F(StoreTest, WipeCauses) {
  // A kept store: one file flushed.
  Start();
  ASSERT_TRUE(Put("wps://temp/keep", Pattern(3000, 4)));
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  Bytes good = ReadHostFile(TablePath());
  ASSERT_GT(good.size(), 10u);
  struct Cause {
    const char* what;
    void (*spoil)(StoreTest* t, const Bytes& good);
  } causes[] = {
      {"state byte 1", [](StoreTest* t, const Bytes& g) {
         Bytes b = g;
         b[0] = 1;
         WriteHostFile(t->TablePath(), b);
       }},
      {"wipe mark", [](StoreTest* t, const Bytes& g) {
         Bytes b = g;
         b[1] = 1;
         WriteHostFile(t->TablePath(), b);
       }},
      {"unreadable entries", [](StoreTest* t, const Bytes& g) {
         Bytes b(g.begin(), g.end() - (g.size() > 3 ? 3 : 0));
         WriteHostFile(t->TablePath(), b);
       }},
      {"missing root directory", [](StoreTest* t, const Bytes& g) {
         WriteHostFile(t->TablePath(), g);
         sttest::fs::remove(t->Store("0/0.dir"));
       }},
      {"missing table", [](StoreTest* t, const Bytes&) { sttest::fs::remove(t->TablePath()); }},
  };
  for (const Cause& c : causes) {
    SCOPED_TRACE(c.what);
    // The store as it is now is kept at a start...
    StopStorage();
    log_.events.clear();
    Start();
    ASSERT_FALSE(Wiped());
    Bytes back;
    ASSERT_TRUE(Get("wps://temp/keep", &back));
    EXPECT_EQ(back, Pattern(3000, 4));
    good = ReadHostFile(TablePath());
    // ...and wiped once it is spoilt.
    StopStorage();
    c.spoil(this, good);
    log_.events.clear();
    Start();
    EXPECT_TRUE(Wiped());
    EXPECT_TRUE(StoreFiles().empty());
    EXPECT_FALSE(Get("wps://temp/keep", &back));
    ASSERT_TRUE(Put("wps://temp/keep", Pattern(3000, 4)));
    ASSERT_EQ(Service()->FlushAll(), FW_OK);
  }
  // The wipe mark written through IStorage.
  EXPECT_EQ(Access()->RequestPurge(0, nullptr, nullptr), FW_OK);
  EXPECT_EQ(ReadHostFile(TablePath())[1], 1);
  Restart();
  EXPECT_TRUE(Wiped());
}

// The store file ("7/1b.dat") whose record carries the name.
std::string StoreFileNamed(const std::set<std::string>& files, const StoreTest* t, const std::string& name) {
  for (const std::string& f : files) {
    Bytes b = ReadHostFile(t->Store(f));
    if (b.size() < 14) continue;
    uint16_t n = uint16_t(b[10] | (b[11] << 8));
    if (b.size() >= 12u + n && std::string(b.begin() + 12, b.begin() + 12 + n) == name) return f;
  }
  return "";
}

TEST_F(StoreTest, AStartAfterAnUncleanEndKeepsWhatIsWhole) {
  // What a run leaves when it stops while writing: the state byte 1 and its
  // journal, naming the data files it opened and did not finish.
  struct Case {
    const char* what;
    // Spoils the store; answers the files that must be gone after the start.
    std::vector<std::string> (*spoil)(StoreTest* t);
    bool wiped;
    size_t storeFilesGone;
  } cases[] = {
      {"nothing unfinished", [](StoreTest*) { return std::vector<std::string>{}; }, false, 0},
      {"a data file unfinished",
       [](StoreTest* t) {
         std::string torn = StoreFileNamed(t->StoreFiles(), t, "b");
         // The journal names store files as the store does: "Storage/7/1b.dat".
         std::string line = "+Storage/" + torn + "\n";
         WriteHostFile(t->JournalPath(), Bytes(line.begin(), line.end()));
         Bytes cut = ReadHostFile(t->Store(torn));
         cut.resize(cut.size() / 2);
         WriteHostFile(t->Store(torn), cut);
         return std::vector<std::string>{"wps://temp/d/b"};
       },
       false, 1},
      {"a directory that does not read back",
       [](StoreTest* t) {
         std::string dir = StoreFileNamed(t->StoreFiles(), t, "d");
         Bytes b = ReadHostFile(t->Store(dir));
         b.back() ^= 0x5A;
         WriteHostFile(t->Store(dir), b);
         return std::vector<std::string>{"wps://temp/d/a", "wps://temp/d/b"};
       },
       false, 3},
      {"a journal line that cannot be read",
       [](StoreTest* t) {
         const std::string line = "?what\n";
         WriteHostFile(t->JournalPath(), Bytes(line.begin(), line.end()));
         return std::vector<std::string>{};
       },
       true, 0},
      {"no journal", [](StoreTest* t) {
         sttest::fs::remove(t->JournalPath());
         return std::vector<std::string>{};
       },
       true, 0},
  };
  const std::vector<std::string> paths = {"wps://temp/keep", "wps://temp/d/a", "wps://temp/d/b",
                                          "wps://cookie/jar"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Access()->CreateDirectory("wps://temp/d/");
    for (size_t i = 0; i < paths.size(); ++i) ASSERT_TRUE(Put(paths[i], Pattern(3000 + 700 * i, uint32_t(i))));
    ASSERT_EQ(Service()->FlushAll(), FW_OK);
    const size_t filesBefore = StoreFiles().size();
    StopStorage();
    Bytes table = ReadHostFile(TablePath());
    table[0] = 1;
    WriteHostFile(TablePath(), table);
    WriteHostFile(JournalPath(), Bytes{});
    std::vector<std::string> gone = c.spoil(this);
    log_.events.clear();
    Start();
    EXPECT_EQ(Wiped(), c.wiped);
    for (size_t i = 0; i < paths.size(); ++i) {
      Bytes back;
      const bool lost = c.wiped || std::find(gone.begin(), gone.end(), paths[i]) != gone.end();
      EXPECT_EQ(Get(paths[i], &back), !lost) << paths[i];
      if (!lost) {
        EXPECT_EQ(back, Pattern(3000 + 700 * i, uint32_t(i))) << paths[i];
      }
    }
    // The state is consistent again and nothing unreachable is left.
    EXPECT_EQ(ReadHostFile(TablePath())[0], 0);
    EXPECT_FALSE(sttest::fs::exists(JournalPath()));
    if (!c.wiped) {
      EXPECT_EQ(StoreFiles().size(), filesBefore - c.storeFilesGone);
    }
    // What was lost can be written again, and is kept.
    Access()->CreateDirectory("wps://temp/d/");
    for (const std::string& p : gone) ASSERT_TRUE(Put(p, Pattern(100, 7)));
    ASSERT_EQ(Service()->FlushAll(), FW_OK);
    Restart();
    // (A wiped store holds no volume entries until a write: it is wiped again.)
    EXPECT_EQ(Wiped(), c.wiped);
    for (const std::string& p : gone) {
      Bytes back;
      EXPECT_TRUE(Get(p, &back) && back == Pattern(100, 7)) << p;
    }
    for (const std::string& p : paths) Access()->Delete(p.c_str(), 1);
    ASSERT_EQ(Service()->FlushAll(), FW_OK);
  }
}

TEST_F(StoreTest, DataFileLayout) {
  Start();
  Bytes data = Pattern(1234, 5);
  ASSERT_TRUE(Put("wps://temp/d", data));
  ASSERT_EQ(Access()->SetInfo("wps://temp/d", 1, nullptr, "77"), ST_OK);
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  stFileNode* node = stStorageTree::PeekInstance()->Root()->FindFile("temp/d", false, 0);
  ASSERT_NE(node, nullptr);
  uint32_t id = node->Id();
  char name[32];
  std::snprintf(name, sizeof name, "%u/%x.dat", id % 20, id);
  Bytes f = ReadHostFile(Store(name));
  // Header: H = 18 + 1, then check, 31 bytes of attributes, the content.
  ASSERT_EQ(f.size(), 19u + 4u + 31u + 1234u);
  EXPECT_EQ(f[0], 19);
  EXPECT_EQ(f[1], 0);
  EXPECT_EQ(f[2] | f[3] << 8 | f[4] << 16 | uint32_t(f[5]) << 24, id);
  EXPECT_EQ(f[6] | f[7] << 8 | f[8] << 16 | uint32_t(f[9]) << 24, st_NameHash("d"));
  EXPECT_EQ(f[10], 1);
  EXPECT_EQ(f[12], 'd');
  EXPECT_EQ(f[13], 0);
  EXPECT_EQ(f[14], 0);  // flag: no named attributes
  EXPECT_EQ(f[15] | f[16] << 8, 1234);
  uint8_t check[4];
  st_AverageCheck(f.data(), 19, check, 2);
  EXPECT_EQ(Bytes(f.begin() + 19, f.begin() + 23), Bytes(check, check + 4));
  EXPECT_EQ(f[23], 0xC3);
  EXPECT_EQ(Bytes(f.begin() + 29, f.begin() + 33), (Bytes{77, 0, 0, 0}));  // attribute 1, little-endian
  EXPECT_EQ(Bytes(f.begin() + 54, f.end()), data);

  // The volume's directory lists the file by id and hash.
  stDirNode* temp = stStorageTree::PeekInstance()->Root()->FindDirectory("temp");
  ASSERT_NE(temp, nullptr);
  std::snprintf(name, sizeof name, "%u/%x.dir", temp->Id() % 20, temp->Id());
  Bytes dir = ReadHostFile(Store(name));
  // temp: L = 4, S = 0, F = 1: H = 18 + 4 + 8 = 30.
  ASSERT_EQ(dir.size(), 34u);
  EXPECT_EQ(dir[0], 30);
  EXPECT_EQ(dir[18] | dir[19] << 8, 0);
  EXPECT_EQ(dir[20] | dir[21] << 8, 1);
  EXPECT_EQ(dir[22] | dir[23] << 8 | dir[24] << 16 | uint32_t(dir[25]) << 24, id);
  EXPECT_EQ(dir[26] | dir[27] << 8 | dir[28] << 16 | uint32_t(dir[29]) << 24, st_NameHash("d"));
  st_ChunkHashCheck(dir.data(), 30, check);
  EXPECT_EQ(Bytes(dir.begin() + 30, dir.end()), Bytes(check, check + 4));

  // Named attributes survive a restart.
  ASSERT_EQ(Access()->SetInfo("wps://temp/d", 8, "etag", "abc"), ST_OK);
  IStorageFile* w = NewFile();
  ASSERT_EQ(w->Open("wps://temp/d", STG_OPEN_READ | STG_OPEN_APPEND), ST_OK);
  int32_t n = 0;
  ASSERT_EQ(w->Write("z", 1, &n), ST_OK);
  w->Close();
  w->Release();
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  Restart();
  EXPECT_FALSE(Wiped());
  char text[32] = "etag";
  ASSERT_EQ(Access()->GetInfo("wps://temp/d", 8, text), ST_OK);
  EXPECT_STREQ(text, "abc");
  int32_t v = 0;
  ASSERT_EQ(Access()->GetInfo("wps://temp/d", 1, &v), ST_OK);
  EXPECT_EQ(v, 77);
  Bytes back;
  ASSERT_TRUE(Get("wps://temp/d", &back));
  data.push_back('z');
  EXPECT_EQ(back, data);
}

// A directory listed under a hash that is not its name's (in the same
// bucket) is still found by its name once the name is read.
TEST_F(StoreTest, DirectoryListedUnderAnotherHashIsFoundByName) {
  Start();
  ASSERT_EQ(Access()->CreateDirectory("wps://temp/sub"), ST_OK);
  Bytes data = Pattern(1200, 4);
  ASSERT_TRUE(Put("wps://temp/sub/f", data));
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  stDirNode* temp = stStorageTree::PeekInstance()->Root()->FindDirectory("temp");
  ASSERT_NE(temp, nullptr);
  char name[32];
  std::snprintf(name, sizeof name, "%u/%x.dir", temp->Id() % 20, temp->Id());
  Bytes dir = ReadHostFile(Store(name));
  // temp: L = 4, one subdirectory, no file: its hash at 24, H = 30.
  ASSERT_EQ(dir.size(), 34u);
  ASSERT_EQ(dir[18] | dir[19] << 8, 1);
  const uint32_t own = st_NameHash("sub");
  ASSERT_EQ(dir[24] | dir[25] << 8 | dir[26] << 16 | uint32_t(dir[27]) << 24, own);
  const uint32_t listed = own + 49;  // the same bucket of 49
  ASSERT_EQ(listed % 49, own % 49);
  for (int k = 0; k < 4; ++k) dir[size_t(24 + k)] = uint8_t(listed >> (8 * k));
  st_ChunkHashCheck(dir.data(), 30, dir.data() + 30);
  WriteHostFile(Store(name), dir);
  Restart();
  ASSERT_FALSE(Wiped());
  Bytes back;
  ASSERT_TRUE(Get("wps://temp/sub/f", &back));
  EXPECT_EQ(back, data);
  EXPECT_NE(stStorageTree::PeekInstance()->Root()->FindDirectory("temp/sub"), nullptr);
}

// Writes through one newly opened handle land where they are asked to, in
// any order: a write elsewhere first, then the header at the start.
TEST_F(StoreTest, WritesThroughANewHandleLandAtTheirOffsets) {
  Start();
  Bytes data = Pattern(700, 9);
  ASSERT_TRUE(Put("wps://temp/h", data));
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  stFileNode* node = stStorageTree::PeekInstance()->Root()->FindFile("temp/h", false, 0);
  ASSERT_NE(node, nullptr);
  auto* file = static_cast<stDataFile*>(node->Record()->NodeFile());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->WriteHandle(), nullptr);  // the flush closed it
  char name[32];
  std::snprintf(name, sizeof name, "%u/%x.dat", node->Id() % 20, node->Id());
  const Bytes before = ReadHostFile(Store(name));
  ASSERT_EQ(before.size(), 19u + 4u + 31u + 700u);

  stNamedAttributeList list;
  ASSERT_EQ(list.Set("etag", "abc"), 1);
  const int32_t named = file->WriteNamedList(&list, 700);  // opens the handle, writes at the end
  ASSERT_GT(named, 0);
  ASSERT_EQ(file->Save(), 1);  // then the header, at the start
  ASSERT_EQ(file->CloseWrite(0), 1);
  const Bytes after = ReadHostFile(Store(name));
  ASSERT_EQ(after.size(), before.size() + uint32_t(named));
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 23), Bytes(before.begin(), before.begin() + 23));
  EXPECT_EQ(Bytes(after.begin() + 54, after.begin() + 754), data);
  EXPECT_EQ(after[754], 0xC3);
}

// A file made under a fresh id owns nothing an earlier run left under that
// id: a store file found there gives it neither attributes nor bytes, and
// the flush writes the new file whole over it.
TEST_F(StoreTest, ANewFileIgnoresAStoreFileLeftUnderItsId) {
  Start();
  ASSERT_TRUE(Put("wps://temp/a", Pattern(3000, 1)));
  ASSERT_EQ(Access()->SetInfo("wps://temp/a", 1, nullptr, "77"), ST_OK);
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  stFileNode* a = stStorageTree::PeekInstance()->Root()->FindFile("temp/a", false, 0);
  ASSERT_NE(a, nullptr);
  auto storeName = [](uint32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, "%u/%x.dat", id % 20, id);
    return std::string(name);
  };
  const uint32_t next = stStorageTree::PeekInstance()->NextId();
  // The next file's store file already holds a whole record (a's bytes).
  WriteHostFile(Store(storeName(next)), ReadHostFile(Store(storeName(a->Id()))));

  Bytes data = Pattern(100, 9);
  ASSERT_TRUE(Put("wps://temp/b", data));
  stFileNode* b = stStorageTree::PeekInstance()->Root()->FindFile("temp/b", false, 0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Id(), next);
  int32_t v = -1;
  ASSERT_EQ(Access()->GetInfo("wps://temp/b", 1, &v), ST_OK);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  // Header 18 + name 1, check 4, attributes 31, content: nothing of a's left.
  EXPECT_EQ(ReadHostFile(Store(storeName(next))).size(), 19u + 4u + 31u + data.size());
  Restart();
  Bytes back;
  ASSERT_TRUE(Get("wps://temp/b", &back));
  EXPECT_EQ(back, data);
  ASSERT_EQ(Access()->GetInfo("wps://temp/b", 1, &v), ST_OK);
  EXPECT_EQ(v, 0);
  ASSERT_TRUE(Get("wps://temp/a", &back));
  EXPECT_EQ(back, Pattern(3000, 1));
}

TEST_F(StoreTest, NodeIdsStayFreshAcrossRestarts) {
  Start();
  ASSERT_EQ(Access()->CreateDirectory("wps://cache/sub/"), ST_OK);
  std::set<uint32_t> ids = {0};
  auto idOf = [](const char* path) {
    stFileNode* n = stStorageTree::PeekInstance()->Root()->FindFile(path, false, 0);
    return n ? n->Id() : 0u;
  };
  for (int i = 0; i < 5; ++i) {
    std::string p = "wps://cache/sub/f" + std::to_string(i);
    ASSERT_TRUE(Put(p, Pattern(600 + size_t(i), uint32_t(i))));
    uint32_t id = idOf(p.c_str() + 6);
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " used twice";
  }
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  Restart();
  ASSERT_FALSE(Wiped());
  // New nodes after the restart take ids none of the old ones has.
  for (int i = 5; i < 10; ++i) {
    std::string p = "wps://cache/sub/f" + std::to_string(i);
    ASSERT_TRUE(Put(p, Pattern(600 + size_t(i), uint32_t(i))));
    uint32_t id = idOf(p.c_str() + 6);
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " used twice";
  }
  ASSERT_EQ(Access()->CreateDirectory("wps://cache/sub2/"), ST_OK);
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  Restart();
  for (int i = 0; i < 10; ++i) {
    Bytes back;
    ASSERT_TRUE(Get("wps://cache/sub/f" + std::to_string(i), &back)) << i;
    EXPECT_EQ(back, Pattern(600 + size_t(i), uint32_t(i))) << i;
  }
  EXPECT_GE(stStorageTree::PeekInstance()->NextId(), *ids.rbegin() + 1);
  // A record matches a stored node by its id and name.
  stDirNode* sub = stStorageTree::PeekInstance()->Root()->FindDirectory("cache/sub");
  ASSERT_NE(sub, nullptr);
  uint32_t id0 = idOf("cache/sub/f0");
  for (auto [name, expect] : {std::pair<const char*, int>{"f0", 1}, {"f1", 0}, {"F0", 0}}) {
    stNodeRecord* r = st_CreateRecord(1);
    EXPECT_EQ(r->Match(sub->Record(), id0, name), expect) << name;
    r->Release();
  }
  stNodeRecord* d = st_CreateRecord(0);
  EXPECT_EQ(d->Match(stStorageTree::PeekInstance()->Root()->Record(), sub->Id(), "sub"), 1);
  d->Release();
  d = st_CreateRecord(0);
  EXPECT_EQ(d->Match(stStorageTree::PeekInstance()->Root()->Record(), sub->Id(), "sub2"), 0);
  d->Release();
}

// An engine allocator that serves `g_allowed` more requests and then
// refuses (a negative count never refuses).
int g_allowed = -1;
void* BudgetAlloc(size_t size) {
  if (g_allowed == 0) return nullptr;
  if (g_allowed > 0) --g_allowed;
  return fw_Malloc(size);
}

TEST_F(StoreTest, ANodeTheHeapRefusesLeavesNoEntryInItsDirectory) {
  Start();
  ASSERT_TRUE(Put("wps://temp/first", Pattern(10, 1)));
  stDirNode* temp = stStorageTree::PeekInstance()->Root()->FindDirectory("temp");
  ASSERT_NE(temp, nullptr);
  for (const bool file : {true, false}) {
    SCOPED_TRACE(file ? "file" : "directory");
    const int32_t before = temp->EntryCount();
    bool made = false;
    // Every request of the creation is refused once, in turn, until it
    // goes through whole.
    for (int n = 0; n < 100 && !made; ++n) {
      fw_SetEngineAllocator(BudgetAlloc, fw_PlatformFree);
      g_allowed = n;
      made = file ? temp->FindFile("late", true, 0) != nullptr : temp->MakeDirectory("later") != nullptr;
      g_allowed = -1;
      fw_SetEngineAllocator(nullptr, nullptr);
      ASSERT_EQ(temp->EntryCount(), before + (made ? 1 : 0)) << "refused at request " << n;
    }
    EXPECT_TRUE(made);
  }
  // The store on disk lists what is there after a restart.
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  Restart();
  temp = stStorageTree::PeekInstance()->Root()->FindDirectory("temp");
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->EntryCount(), 3);
  EXPECT_NE(temp->FindDirectory("later"), nullptr);
}

TEST_F(StoreTest, DeletionTakesEffectWithTheFlush) {
  Start();
  ASSERT_TRUE(Put("wps://temp/gone", Pattern(800, 1)));
  ASSERT_TRUE(Put("wps://temp/stays", Pattern(900, 2)));
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  ASSERT_EQ(StoreFiles().size(), 4u);  // the root, temp and the two files
  ASSERT_EQ(Access()->Delete("wps://temp/gone", 0), ST_OK);
  EXPECT_EQ(StoreFiles().size(), 4u);
  EXPECT_EQ(ReadHostFile(TablePath())[0], 0);
  // Ended before a flush: the store as it was flushed, kept whole.
  Restart();
  EXPECT_FALSE(Wiped());
  Bytes back;
  ASSERT_TRUE(Get("wps://temp/gone", &back));
  EXPECT_EQ(back, Pattern(800, 1));
  ASSERT_EQ(Access()->Delete("wps://temp/gone", 0), ST_OK);
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  EXPECT_EQ(StoreFiles().size(), 3u);
  Restart();
  EXPECT_FALSE(Wiped());
  EXPECT_FALSE(Get("wps://temp/gone", &back));
  ASSERT_TRUE(Get("wps://temp/stays", &back));
  EXPECT_EQ(back, Pattern(900, 2));
}

// After a host message the component manager unloads a component that no
// object holds. Data written and not yet flushed holds the storage as an
// object does, so such an unload cannot lose it; once flushed the storage
// unloads and the next start finds the store whole.
TEST_F(StoreTest, UnflushedDataKeepsTheStorageLoaded) {
  Start();
  ASSERT_TRUE(Put("wps://temp/kept", Pattern(1300, 3)));
  ASSERT_TRUE(Put("wps://temp/gone", Pattern(700, 4)));
  ASSERT_EQ(Access()->Delete("wps://temp/gone", 0), ST_OK);
  access_->Release();
  access_ = nullptr;
  // As the manager does after each message.
  ASSERT_EQ(component_->CanUnload(), 0) << "unflushed data must keep the storage";
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  service_->Release();
  service_ = nullptr;
  ASSERT_EQ(component_->CanUnload(), 1) << "flushed, nothing holds it";
  component_ = nullptr;
  log_.events.clear();
  Start();
  EXPECT_FALSE(Wiped());
  Bytes back;
  ASSERT_TRUE(Get("wps://temp/kept", &back));
  EXPECT_EQ(back, Pattern(1300, 3));
  EXPECT_FALSE(Get("wps://temp/gone", &back));
  // A deletion alone waits for a flush too.
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  service_->Release();
  service_ = nullptr;
  ASSERT_EQ(Access()->Delete("wps://temp/kept", 0), ST_OK);
  access_->Release();
  access_ = nullptr;
  EXPECT_EQ(component_->CanUnload(), 0);
}

TEST_F(StoreTest, RecordFactoryAndWriteSteps) {
  stNodeRecord* file = st_CreateRecord(1);
  stNodeRecord* dir = st_CreateRecord(0);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(dir, nullptr);
  EXPECT_NE(dynamic_cast<stFileRecord*>(file), nullptr);
  EXPECT_NE(dynamic_cast<stDirRecord*>(dir), nullptr);
  EXPECT_EQ(st_CreateRecord(2), nullptr);
  EXPECT_EQ(file->RefCount(), 1);
  file->Release();
  dir->Release();

  Start();
  Bytes data = Pattern(10000, 6);
  ASSERT_TRUE(Put("wps://cache/big", data));
  stFileNode* node = stStorageTree::PeekInstance()->Root()->FindFile("cache/big", false, 0);
  auto* record = static_cast<stFileRecord*>(node->Record());
  stSyncWriter* writer = stSyncWriter::GetInstance();
  EXPECT_EQ(writer->Tick(), 0);  // nothing marked for writing yet
  record->AddPendingRange(4095);
  EXPECT_EQ(writer->PendingBytes(nullptr, false), 4095);
  EXPECT_EQ(writer->Tick(), 0);  // below one chunk
  record->AddPendingRange(10000);
  EXPECT_EQ(record->FirstPendingOffset(), 0);
  EXPECT_EQ(writer->PendingBytes("cache", false), 10000);
  EXPECT_EQ(writer->PendingBytes("temp", false), 0);
  // Background steps: 4096, 4096, 1808, the table marked as being written.
  EXPECT_EQ(writer->WriteStep(0), 4096);
  EXPECT_EQ(ReadHostFile(TablePath())[0], 1);
  EXPECT_EQ(record->FirstPendingOffset(), 4096);
  EXPECT_EQ(writer->WriteStep(0), 4096);
  EXPECT_EQ(writer->WriteStep(0), 1808);
  EXPECT_FALSE(record->HasUnsavedData());
  EXPECT_EQ(writer->WriteStep(0), -1);
  char name[32];
  std::snprintf(name, sizeof name, "%u/%x.dat", node->Id() % 20, node->Id());
  Bytes f = ReadHostFile(Store(name));
  ASSERT_EQ(f.size(), 21u + 4u + 31u + 10000u);
  EXPECT_EQ(Bytes(f.begin() + 56, f.end()), data);
  // Only a flush that leaves nothing unsaved calls the store consistent.
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  EXPECT_EQ(ReadHostFile(TablePath())[0], 0);
}

TEST_F(StoreTest, FailedFlushIsReportedAsFailure) {
  Start();
  ASSERT_TRUE(Put("wps://cache/x", Pattern(5000, 7)));
  stFileNode* node = stStorageTree::PeekInstance()->Root()->FindFile("cache/x", false, 0);
  ASSERT_NE(node, nullptr);
  // Its store file cannot be written: a folder stands in its place.
  uint32_t id = node->Id();
  char name[32];
  std::snprintf(name, sizeof name, "%u/%x.dat", id % 20, id);
  sttest::fs::create_directories(Store(name));
  log_.events.clear();
  EXPECT_EQ(Service()->FlushAll(), FW_FAIL);
  EXPECT_GE(log_.Count(STG_EVENT_FLUSH_ERROR), 1);
  EXPECT_EQ(log_.Count(STG_EVENT_FLUSH_END), 0);
  // The store was being written and is not called consistent.
  EXPECT_EQ(ReadHostFile(TablePath())[0], 1);
  sttest::fs::remove(Store(name));
  log_.events.clear();
  // The data is still there and a later flush saves it.
  ASSERT_TRUE(Put("wps://cache/x", Pattern(5000, 7)));
  EXPECT_EQ(Service()->FlushAll(), FW_OK);
  EXPECT_EQ(log_.Count(STG_EVENT_FLUSH_END), 1);
  EXPECT_EQ(log_.Count(STG_EVENT_FLUSH_ERROR), 0);
  EXPECT_EQ(ReadHostFile(TablePath())[0], 0);
  Restart();
  Bytes back;
  ASSERT_TRUE(Get("wps://cache/x", &back));
  EXPECT_EQ(back, Pattern(5000, 7));
}

TEST_F(StoreTest, FlushEventsAndProgress) {
  Start();
  ASSERT_TRUE(Put("wps://cache/p1", Pattern(40000, 1)));
  ASSERT_TRUE(Put("wps://temp/p2", Pattern(100, 2)));
  log_.events.clear();
  // A flush of one volume writes that volume's files only.
  ASSERT_EQ(Service()->Flush("wps://temp/anything"), FW_OK);
  ASSERT_GE(log_.events.size(), 3u);
  EXPECT_EQ(log_.events.front().code, STG_EVENT_FLUSH_BEGIN);
  EXPECT_EQ(log_.events.front().first, 100u);
  EXPECT_EQ(log_.events.back().code, STG_EVENT_FLUSH_END);
  EXPECT_EQ(ReadHostFile(TablePath())[0], 1);  // the cache file is still unsaved
  log_.events.clear();
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  uint32_t progress = 0;
  for (const auto& e : log_.events) {
    if (e.code == STG_EVENT_FLUSH_PROGRESS) {
      progress += e.first;
      EXPECT_EQ(e.second, 40000u);
    }
  }
  EXPECT_EQ(progress, 40000u);  // two steps of 32768 and 7232
  EXPECT_EQ(log_.Count(STG_EVENT_FLUSH_PROGRESS), 2);
  Bytes table = ReadHostFile(TablePath());
  EXPECT_EQ(table[0], 0);
  // The count of content blocks loaded or made in this run: 80 + 1.
  EXPECT_EQ(uint32_t(table[2] | table[3] << 8 | table[4] << 16 | uint32_t(table[5]) << 24), 81u);
  // A volume that does not exist yet: nothing happens at all.
  log_.events.clear();
  EXPECT_EQ(Service()->Flush("wps://scrap/x"), FW_OK);
  EXPECT_TRUE(log_.events.empty());
}

TEST_F(StoreTest, EvictionKeepsData) {
  Start();
  IStorageService* service = Service();
  std::vector<Bytes> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back(Pattern(25000, uint32_t(40 + i)));
    ASSERT_TRUE(Put("wps://cache/e" + std::to_string(i), files.back()));
  }
  auto* cache = dynamic_cast<stLocalVolume*>(stVolumeManager::PeekInstance()->FindVolume("wps://cache/"));
  ASSERT_NE(cache, nullptr);
  // Nothing was flushed; a small budget and three generations later the
  // files are evicted at the start of the next generation.
  ASSERT_EQ(Access()->SetInfo("wps://cache/e0", 11, nullptr, "50000"), ST_OK);
  ASSERT_EQ(Access()->SetInfo("wps://cache/e5", 7, nullptr, "2"), ST_OK);  // never evicted
  int32_t cachedBefore = cache->Cached();
  EXPECT_GE(cachedBefore, 6 * 25000);
  // Each generation starts with an eviction pass of the volumes whose files
  // were closed since the last one; the files qualify three generations on.
  for (int g = 1; g <= 3; ++g) {
    ASSERT_TRUE(Put("wps://cache/touch", Pattern(10, uint32_t(g))));
    service->EndGeneration();
    service->BeginGeneration();
    if (g < 3) {
      EXPECT_GE(cache->Cached(), cachedBefore) << g;
    }
  }
  EXPECT_LT(cache->Cached(), cachedBefore);
  EXPECT_LE(cache->Cached(), 50000 + 25500);
  int dropped = 0;
  for (int i = 0; i < 6; ++i) {
    stFileNode* n = stStorageTree::PeekInstance()->Root()->FindFile(("cache/e" + std::to_string(i)).c_str(), false, 0);
    ASSERT_NE(n, nullptr) << i;
    // Eviction never shrinks or deletes a file.
    EXPECT_EQ(n->Content()->Size(), 25000) << i;
    EXPECT_EQ(n->Content()->BlockCount(), 50) << i;  // 25000 bytes written: 50 full blocks
    if (n->Content()->ResidentCount() == 0) ++dropped;
    if (i == 5) {
      EXPECT_GT(n->Content()->ResidentCount(), 0u);
    }
  }
  EXPECT_GE(dropped, 1);
  // Every file reads back whole, from memory or from its store file.
  for (int i = 0; i < 6; ++i) {
    Bytes back;
    ASSERT_TRUE(Get("wps://cache/e" + std::to_string(i), &back)) << i;
    EXPECT_EQ(back, files[size_t(i)]) << i;
  }
  ASSERT_EQ(service->FlushAll(), FW_OK);
  Restart();
  ASSERT_FALSE(Wiped());
  for (int i = 0; i < 6; ++i) {
    Bytes back;
    ASSERT_TRUE(Get("wps://cache/e" + std::to_string(i), &back)) << i;
    EXPECT_EQ(back, files[size_t(i)]) << i;
  }
}

TEST_F(StoreTest, HandleLimits) {
  Start();
  std::vector<stDataFile*> files;
  stDirFile* parent = static_cast<stDirFile*>(stStorageTree::PeekInstance()->Root()->Record()->NodeFile());
  for (uint32_t i = 0; i < 12; ++i) {
    auto* f = new stDataFile(parent, 5000 + i, "h");
    f->AddRef();
    files.push_back(f);
    ASSERT_EQ(f->OpenWrite(), 1);
  }
  EXPECT_EQ(st_OpenWriteHandles(), 10u);
  EXPECT_EQ(files[0]->WriteHandle(), nullptr);  // the oldest were closed
  EXPECT_EQ(files[1]->WriteHandle(), nullptr);
  EXPECT_NE(files[11]->WriteHandle(), nullptr);
  for (uint32_t i = 2; i < 12; ++i) ASSERT_EQ(files[i]->OpenRead(), 1);
  ASSERT_EQ(files[0]->OpenRead(), 1);  // an eleventh reader
  EXPECT_EQ(st_OpenReadHandles(), 10u);
  EXPECT_EQ(files[2]->ReadHandle(), nullptr);
  // A deferred close keeps the handle 1080 ms; reopening within it cancels.
  ASSERT_EQ(files[11]->CloseWrite(1), 1);
  st_AdvanceManualTimers(1000);
  EXPECT_NE(files[11]->WriteHandle(), nullptr);
  ASSERT_EQ(files[11]->OpenWrite(), 1);
  st_AdvanceManualTimers(2000);
  EXPECT_NE(files[11]->WriteHandle(), nullptr);
  ASSERT_EQ(files[10]->CloseWrite(1), 1);
  st_AdvanceManualTimers(1079);
  EXPECT_NE(files[10]->WriteHandle(), nullptr);
  st_AdvanceManualTimers(1);
  EXPECT_EQ(files[10]->WriteHandle(), nullptr);
  EXPECT_EQ(files[10]->CloseWrite(0), 0);  // nothing to close
  for (stDataFile* f : files) f->Release();
  EXPECT_EQ(st_OpenWriteHandles(), 0u);
  EXPECT_EQ(st_OpenReadHandles(), 0u);
}

}  // namespace
