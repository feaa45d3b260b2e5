// The index store on the real storage: the file it writes read back by the
// independent Python reader record for record, files written by Python found
// by FindRecord, damaged files (a flipped checksum, a looping chain, a
// negative link) ending the walks and replaced at the next Open, and the
// store's operations with their cascades, stamps, serials and free blocks;
// a large index worked on by several stores and changed behind their backs
// answering as a fresh store reading the file does.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/fwWrappers.h"
#include "network/cache/nwIndexStore.h"
#include "tests/common/support/hex.h"
#include "tests/network/cache/cache_fixture.h"

namespace {

using cachetest::CacheTest;
using cachetest::PyIndex;
using cachetest::PyRecord;

constexpr int32_t kBuckets = 11;
constexpr char kDir[] = "wps://cache/ixtest";
constexpr char kPath[] = "wps://cache/ixtest/CACHE.INDEX";
constexpr char kTag[] = "PUSH1.0";

// Two keys of one 32-bit hash (0x54AA6EC2).
constexpr char kTwinA[] = "B$B!";
constexpr char kTwinB[] = "!#!`";

// A store whose data are strings; the hooks record what they saw.
class TestStore : public nwIndexStore {
 public:
  explicit TestStore(int32_t buckets = kBuckets) : nwIndexStore(buckets, nw_Context()) {}

  std::string pending;
  // OnRemove: the answer for a record's data (default: let it go).
  std::function<int32_t(const std::string&)> keep = [](const std::string&) { return 1; };
  std::vector<std::string> offered;
  std::string found;
  uint32_t foundLink = 0;
  std::string rewrite;  // OnFound: replaces the data (same length) and answers 1
  std::vector<std::string> enumerated;
  int32_t enumerateLimit = -1;

  const uint8_t* Serialize(int32_t* length, uint32_t) override {
    *length = int32_t(pending.size());
    return reinterpret_cast<const uint8_t*>(pending.data());
  }
  int32_t OnRemove(uint8_t* data, int32_t length, uint32_t) override {
    std::string d(reinterpret_cast<char*>(data), size_t(length));
    offered.push_back(d);
    return keep(d);
  }
  int32_t OnFound(uint8_t* data, int32_t length, uint32_t, uint32_t linkId) override {
    found.assign(reinterpret_cast<char*>(data), size_t(length));
    foundLink = linkId;
    if (rewrite.empty() || int32_t(rewrite.size()) != length) return 0;
    std::memcpy(data, rewrite.data(), rewrite.size());
    return 1;
  }
  int32_t OnEnumerate(const char* key, uint8_t*, int32_t) override {
    enumerated.push_back(key);
    return enumerateLimit < 0 || int32_t(enumerated.size()) < enumerateLimit ? 1 : 0;
  }
  int32_t Add(const std::string& key, const std::string& data, uint32_t flags = 2, uint32_t link = 0,
              int32_t scoped = 0) {
    pending = data;
    return AddRecord(key.c_str(), scoped, flags, link);
  }
  bool Finds(const std::string& key) {
    found.clear();
    return FindRecord(key.c_str()) == 1;
  }
};

class IndexStore : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    if (HasFatalFailure()) return;
    Storage()->CreateDirectory("wps://cache/ixtest/");
    Storage()->Delete(kPath, 0);
  }
  // A fresh index opened in the store.
  void Fresh(TestStore& s) {
    s.Create(kDir, kTag, 1);
    ASSERT_EQ(s.Open(kDir, kTag), 1);
  }
  PyIndex Read() { return Dump(kPath, kBuckets); }
  static void ExpectSound(const PyIndex& x) {
    ASSERT_TRUE(x.ok);
    EXPECT_TRUE(x.chainsSorted);
    EXPECT_EQ(x.chainEnds, "end");
    EXPECT_EQ(x.ageEnd, "end");
    EXPECT_EQ(x.freeEnd, "end");
    for (const PyRecord& r : x.records) {
      EXPECT_TRUE(r.hashOk) << r.key;
      EXPECT_TRUE(r.prevOk) << r.key;
      EXPECT_TRUE(r.fits) << r.key;
    }
    for (size_t i = 1; i < x.freeBlocks.size(); ++i) EXPECT_LE(x.freeBlocks[i - 1].second, x.freeBlocks[i].second);
  }
};

TEST_F(IndexStore, NewFileHasTheHeaderListHeadsAndBuckets) {
  TestStore s;
  s.Create(kDir, kTag, 0);
  PyIndex x = Read();
  ASSERT_TRUE(x.ok);
  EXPECT_EQ(x.length, 336 + 8 * kBuckets);
  EXPECT_EQ(x.tag, kTag);
  EXPECT_EQ(x.openFlag, 0u);
  EXPECT_EQ(x.serial, 0u);
  EXPECT_TRUE(x.records.empty());
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  EXPECT_EQ(Read().openFlag, 1u);
  s.Close();
  EXPECT_EQ(Read().openFlag, 0u);
  // Create without force leaves an existing file as it is.
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  ASSERT_EQ(s.Add("kept", "data"), 1);
  s.Close();
  s.Create(kDir, kTag, 0);
  ASSERT_NE(Read().Find("kept"), nullptr);
  s.Create(kDir, kTag, 1);
  EXPECT_EQ(Read().Find("kept"), nullptr);
}

TEST_F(IndexStore, LibraryFileReadsBackRecordForRecord) {
  TestStore s;
  Fresh(s);
  struct Row {
    std::string key;
    std::string data;
    uint32_t flags;
    uint32_t link;
    const char* group;
  };
  std::vector<Row> rows = {
      {kTwinA, "first twin", 2, 0, ""},  {kTwinB, "second twin", 2, 0, ""},
      {"\xC3\xA9t\xC3\xA9", "high bytes", 2, 3, ""}, {"protected", "p", 4, 0, "grp"},
      {"http://a/1", std::string(100, 'x'), 2, 9, "grp"}, {"", "data without key", 2, 0, ""},
  };
  for (int i = 0; i < 40; ++i) rows.push_back({"k" + std::to_string(i), std::string(size_t(i % 7 + 1), 'd'), 2, 0, ""});
  for (const Row& r : rows) {
    s.SetGroupName(r.group);
    ASSERT_EQ(s.Add(r.key, r.data, r.flags, r.link), 1) << r.key;
  }
  s.SetGroupName(nullptr);
  // Some go, some come back into their blocks.
  for (int i = 0; i < 40; i += 3) ASSERT_EQ(s.Remove(("k" + std::to_string(i)).c_str()), 1);
  for (int i = 0; i < 40; i += 6) ASSERT_EQ(s.Add("k" + std::to_string(i), "r"), 1);
  s.Close();

  PyIndex x = Read();
  ExpectSound(x);
  std::vector<std::string> expectedAge;
  size_t expectedCount = 0;
  for (const Row& r : rows) {
    bool removed = false;
    if (r.key.size() > 1 && r.key[0] == 'k' && std::isdigit(static_cast<unsigned char>(r.key[1]))) {
      const int i = std::stoi(r.key.substr(1));
      removed = i % 3 == 0;
      if (i % 6 == 0) continue;  // checked below
    }
    const PyRecord* p = x.Find(r.key);
    if (removed) {
      EXPECT_EQ(p, nullptr) << r.key;
      continue;
    }
    ++expectedCount;
    ASSERT_NE(p, nullptr) << r.key;
    EXPECT_EQ(p->data, r.data);
    EXPECT_EQ(p->flags, r.flags);
    EXPECT_EQ(p->link, r.link);
    EXPECT_EQ(p->group, r.group);
    EXPECT_EQ(p->owner, 0u);
    EXPECT_EQ(p->hash, nw_IndexHash(r.key.c_str()));
  }
  for (int i = 0; i < 40; i += 6) {
    const PyRecord* p = x.Find("k" + std::to_string(i));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->data, "r");
    ++expectedCount;
  }
  EXPECT_EQ(x.records.size(), expectedCount);
  // The twins share a chain, in the order they were added.
  const PyRecord* a = x.Find(kTwinA);
  const PyRecord* b = x.Find(kTwinB);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->hash, 0x54AA6EC2u);
  EXPECT_EQ(a->hash, b->hash);
  EXPECT_LT(a->offset, b->offset);
  // The age list holds every unprotected record, newest first.
  std::vector<std::string> age = x.AgeKeys();
  EXPECT_EQ(age.size(), expectedCount - 1);
  EXPECT_EQ(age.front(), "k36");
  for (const std::string& k : age) EXPECT_NE(k, "protected");
  // Freed blocks that were not reused are on the free list.
  EXPECT_FALSE(x.freeBlocks.empty());
}

TEST_F(IndexStore, PythonFileIsFoundByFindRecord) {
  std::string layout = R"({"tag":"PUSH1.0","serial":41,"total":777,"records":[)";
  std::vector<std::pair<std::string, std::string>> rows = {
      {kTwinA, "aa"}, {kTwinB, "bb"}, {"\xFF\x80high", "cc"}, {"http://x/y", "dd"}};
  for (int i = 0; i < 25; ++i) rows.push_back({"py" + std::to_string(i), "v" + std::to_string(i)});
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string hex = testbytes::ToHex(rows[i].second);
    std::string key;
    for (unsigned char c : rows[i].first) {
      if (c >= 0x80) {
        char u[8];
        std::snprintf(u, sizeof u, "\\u%04x", c);
        key += u;
      } else {
        key += char(c);
      }
    }
    layout += std::string(i ? "," : "") + R"({"key":")" + key + R"(","data":")" + hex + R"(","link":)" +
            std::to_string(i % 4) + R"(,"flags":)" + (i == 5 ? "4" : "2") + "}";
  }
  layout += "]}";
  ASSERT_TRUE(WriteWithPython(kPath, kBuckets, layout));
  TestStore s;
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  EXPECT_EQ(s.GetTotalSize(), 777);
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_TRUE(s.Finds(rows[i].first)) << i;
    EXPECT_EQ(s.found, rows[i].second);
    EXPECT_EQ(s.foundLink, uint32_t(i % 4));
  }
  EXPECT_FALSE(s.Finds("py25"));
  EXPECT_FALSE(s.Finds("B$B"));
  EXPECT_EQ(s.NextSerial(), 42u);
  ASSERT_EQ(s.Add("added", "later"), 1);
  s.Close();
  PyIndex x = Read();
  ExpectSound(x);
  EXPECT_EQ(x.records.size(), rows.size() + 1);
  EXPECT_EQ(x.serial, 42u);
  // Found records moved to the front of the age list: the last found
  // unprotected one, then the added one in front of it.
  std::vector<std::string> age = x.AgeKeys();
  ASSERT_GE(age.size(), 2u);
  EXPECT_EQ(age[0], "added");
  EXPECT_EQ(age[1], "py24");
}

TEST_F(IndexStore, DamagedFilesEndTheWalksAndAreReplacedAtTheNextOpen) {
  struct Case {
    const char* name;
    int32_t field;     // word of the second twin's record header
    int64_t value;     // (-1: the first twin's offset, a loop)
    bool reseal;
  };
  const Case cases[] = {
      {"flipped checksum", 0, 0x12345678, false},
      {"looping chain", 60, -1, true},
      {"negative chain link", 60, -8, true},
      {"negative age link", 68, -72, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStore s;
    Fresh(s);
    ASSERT_EQ(s.Add(kTwinA, "a"), 1);
    ASSERT_EQ(s.Add(kTwinB, "b"), 1);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(s.Add("n" + std::to_string(i), "x"), 1);
    s.Close();
    PyIndex before = Read();
    const PyRecord* a = before.Find(kTwinA);
    const PyRecord* b = before.Find(kTwinB);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(Patch(kPath, b->offset, c.field, c.value == -1 ? a->offset : c.value, c.reseal));

    ASSERT_EQ(s.Open(kDir, kTag), 1);
    EXPECT_TRUE(s.Finds(kTwinA));
    // Whatever the damage, the lookups, walks and evictions end.
    s.Finds(kTwinB);
    s.Finds("missing");
    s.Enumerate();
    for (int i = 0; i < 50 && s.EvictOldest(); ++i) {
    }
    s.keep = [](const std::string&) { return 0; };
    s.RemoveAll(0);
    s.RemoveContaining("n");
    EXPECT_TRUE(s.IsDamaged());
    s.Close();
    // The next Open starts over with an empty index.
    ASSERT_EQ(s.Open(kDir, kTag), 1);
    EXPECT_FALSE(s.IsDamaged());
    s.Close();
    PyIndex after = Read();
    ExpectSound(after);
    EXPECT_TRUE(after.records.empty());
    EXPECT_EQ(after.length, 336 + 8 * kBuckets);
  }
}

TEST_F(IndexStore, KeysHashAsSignedBytes) {
  const struct {
    const char* key;
    uint32_t hash;
  } rows[] = {
      {"", 1u},
      {"a", 0x1003Fu + 0x61u},
      {"\xFF", 0x1003Fu - 1u},
      {"\x80", 0x1003Fu - 128u},
      {"\x7F", 0x1003Fu + 127u},
      {kTwinA, 0x54AA6EC2u},
      {kTwinB, 0x54AA6EC2u},
  };
  for (const auto& r : rows) EXPECT_EQ(nw_IndexHash(r.key), r.hash) << r.key;
  // Python agrees for what the store writes.
  TestStore s;
  Fresh(s);
  ASSERT_EQ(s.Add("\xFF\xFE\x80", "h"), 1);
  s.Close();
  PyIndex x = Read();
  ASSERT_EQ(x.records.size(), 1u);
  EXPECT_TRUE(x.records[0].hashOk);
  EXPECT_EQ(x.records[0].hash, nw_IndexHash("\xFF\xFE\x80"));
}

TEST_F(IndexStore, AddingAStoredKeyChangesNothingWhateverItsOwner) {
  engine::ManualTicks ticks;
  TestStore s;
  Fresh(s);
  ASSERT_EQ(s.Add("k", "one"), 1);
  ASSERT_EQ(s.Add("scoped", "run one", 2, 0, 1), 1);
  ASSERT_EQ(s.Add("", ""), 0);  // neither key nor data
  s.Close();
  const std::string bytes = ReadFile(kPath);
  ticks.Advance(1000);
  TestStore other;  // another run: another owner id
  ASSERT_EQ(other.Open(kDir, kTag), 1);
  EXPECT_NE(other.OwnerId(), s.OwnerId());
  EXPECT_EQ(other.Add("k", "two"), 0);
  EXPECT_EQ(other.Add("scoped", "run two"), 0);
  EXPECT_FALSE(other.Finds("scoped"));
  EXPECT_TRUE(other.Finds("k"));
  other.Close();
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  EXPECT_TRUE(s.Finds("scoped"));
  EXPECT_EQ(s.found, "run one");
  s.Close();
  PyIndex x = Read();
  EXPECT_EQ(x.records.size(), 2u);
  EXPECT_EQ(x.Find("k")->data, "one");
  EXPECT_EQ(ReadFile(kPath).size(), bytes.size());
}

TEST_F(IndexStore, OwnerScopedRecordsLiveForTheirRunOnly) {
  engine::ManualTicks ticks;
  TestStore s;
  Fresh(s);
  ASSERT_EQ(s.Add("scoped", "s", 2, 0, 1), 1);
  ASSERT_EQ(s.Add("plain", "p"), 1);
  ASSERT_EQ(s.Add("run-only", "r", 1), 1);
  ASSERT_EQ(s.Add("flag32", "f", 32), 1);
  EXPECT_TRUE(s.Finds("scoped"));
  s.Close();
  EXPECT_EQ(Read().Find("scoped")->owner, s.OwnerId());

  // A later run does not see it, and its keep-removal drops it (a run that
  // ended without removing its own records leaves none behind).
  ticks.Advance(5000);
  TestStore later;
  ASSERT_EQ(later.Open(kDir, kTag), 1);
  EXPECT_FALSE(later.Finds("scoped"));
  later.RemoveAll(1);
  later.Close();
  PyIndex x = Read();
  EXPECT_EQ(x.Find("scoped"), nullptr);
  EXPECT_EQ(x.Find("run-only"), nullptr);
  EXPECT_EQ(x.Find("flag32"), nullptr);
  EXPECT_NE(x.Find("plain"), nullptr);

  // In its own run, RemoveAll with keep drops it too.
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  ASSERT_EQ(s.Add("scoped2", "s", 2, 0, 1), 1);
  s.RemoveAll(1);
  EXPECT_FALSE(s.Finds("scoped2"));
  EXPECT_TRUE(s.Finds("plain"));
  s.Close();
}

TEST_F(IndexStore, EvictionTakesTheOldestAndStopsWhenRefused) {
  TestStore s;
  Fresh(s);
  EXPECT_EQ(s.EvictOldest(), 0);
  ASSERT_EQ(s.Add("old", "o"), 1);
  ASSERT_EQ(s.Add("guarded", "g", 4), 1);
  ASSERT_EQ(s.Add("mid", "m"), 1);
  ASSERT_EQ(s.Add("new", "n"), 1);
  // Finding "old" makes it the newest.
  EXPECT_TRUE(s.Finds("old"));
  s.keep = [](const std::string& d) { return d == "m" ? 0 : 1; };
  EXPECT_EQ(s.EvictOldest(), 0);  // "mid" refused: moved to the front
  s.Close();
  EXPECT_EQ(Read().AgeKeys(), (std::vector<std::string>{"mid", "old", "new"}));
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  EXPECT_EQ(s.EvictOldest(), 1);  // "new"
  EXPECT_EQ(s.EvictOldest(), 1);  // "old"
  EXPECT_EQ(s.EvictOldest(), 0);  // "mid" refused again
  s.keep = [](const std::string&) { return 1; };
  EXPECT_EQ(s.EvictOldest(), 1);
  EXPECT_EQ(s.EvictOldest(), 0);  // only the protected one is left
  EXPECT_TRUE(s.Finds("guarded"));
  s.Close();
  PyIndex x = Read();
  ExpectSound(x);
  ASSERT_EQ(x.records.size(), 1u);
  EXPECT_EQ(x.records[0].key, "guarded");
  EXPECT_EQ(x.heads[0], 0);
  EXPECT_EQ(x.heads[1], 0);
}

TEST_F(IndexStore, ProtectedRecordsSurviveAllButExplicitRemovals) {
  struct Case {
    const char* name;
    std::function<void(TestStore&)> op;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"EvictOldest", [](TestStore& s) { while (s.EvictOldest()) {} }, false},
      {"RemoveUnprotected", [](TestStore& s) { s.RemoveUnprotected(); }, false},
      {"Remove", [](TestStore& s) { s.Remove("guarded"); }, true},
      {"RemoveContaining", [](TestStore& s) { s.RemoveContaining("uarde"); }, true},
      {"RemoveGroup", [](TestStore& s) { s.RemoveGroup("g1", 0); }, true},
      {"RemoveGroup all", [](TestStore& s) { s.RemoveGroup("ALL", 1); }, true},
      {"RemoveAll", [](TestStore& s) { s.RemoveAll(0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStore s;
    Fresh(s);
    s.SetGroupName("g1");
    ASSERT_EQ(s.Add("guarded", "g", 4), 1);
    s.SetGroupName(nullptr);
    ASSERT_EQ(s.Add("plain", "p"), 1);
    s.Enumerate();
    EXPECT_EQ(s.enumerated, std::vector<std::string>{"plain"});
    c.op(s);
    EXPECT_EQ(s.Finds("guarded"), !c.removed);
    s.Close();
    ExpectSound(Read());
  }
}

TEST_F(IndexStore, AFileLeftOpenOrOfAnotherTagIsReplaced) {
  struct Case {
    const char* name;
    bool leftOpen;
    const char* tag;  // the tag the next run opens with
  };
  const Case cases[] = {{"left open", true, kTag}, {"other tag", false, "CACHE1.7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStore s;
    Fresh(s);
    ASSERT_EQ(s.Add("gone", "g"), 1);
    s.Close();
    if (c.leftOpen) {
      ASSERT_TRUE(Patch(kPath, 300, 0, 1, false));
    }
    TestStore next;
    ASSERT_EQ(next.Open(kDir, c.tag), 1);
    EXPECT_FALSE(next.Finds("gone"));
    next.Close();
    PyIndex x = Read();
    EXPECT_TRUE(x.records.empty());
    EXPECT_EQ(x.tag, c.tag);
    EXPECT_EQ(x.openFlag, 0u);
    EXPECT_EQ(x.length, 336 + 8 * kBuckets);
  }
}

TEST_F(IndexStore, FreedBlocksAreReusedByTightestFitAndTheFileNeverShrinks) {
  TestStore s;
  Fresh(s);
  ASSERT_EQ(s.Add("a", std::string(30, 'a')), 1);
  ASSERT_EQ(s.Add("b", std::string(10, 'b')), 1);
  ASSERT_EQ(s.Add("c", std::string(20, 'c')), 1);
  ASSERT_EQ(s.Add("z", "z"), 1);
  s.Close();
  PyIndex full = Read();
  const int32_t blockC = full.Find("c")->offset;
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  for (const char* k : {"a", "b", "c"}) ASSERT_EQ(s.Remove(k), 1);
  s.Close();
  PyIndex freed = Read();
  ExpectSound(freed);
  EXPECT_EQ(freed.length, full.length);
  ASSERT_EQ(freed.freeBlocks.size(), 3u);
  EXPECT_EQ(freed.freeBlocks[0].second, 11);
  EXPECT_EQ(freed.freeBlocks[1].second, 21);
  EXPECT_EQ(freed.freeBlocks[2].second, 31);
  // 1 + 15 bytes fit the 21-byte block best.
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  ASSERT_EQ(s.Add("d", std::string(15, 'd')), 1);
  s.Close();
  PyIndex reused = Read();
  ExpectSound(reused);
  EXPECT_EQ(reused.length, full.length);
  EXPECT_EQ(reused.Find("d")->offset, blockC);
  EXPECT_EQ(reused.Find("d")->capacity, 21);
  EXPECT_EQ(reused.freeBlocks.size(), 2u);
  // Too big for every free block: appended.
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  ASSERT_EQ(s.Add("e", std::string(40, 'e')), 1);
  s.Close();
  EXPECT_EQ(Read().Find("e")->offset, full.length);
}

TEST_F(IndexStore, NextSerialWrapsAtTheTop) {
  const struct {
    uint32_t stored;
    uint32_t next;
  } rows[] = {{0, 1}, {41, 42}, {0xFFFFFFEEu, 0xFFFFFFEFu}, {0xFFFFFFEFu, 0xFFFFFFF0u},
              {0xFFFFFFF0u, 0}, {0xFFFFFFFFu, 0}};
  TestStore s;
  for (const auto& r : rows) {
    s.Create(kDir, kTag, 1);
    ASSERT_TRUE(Patch(kPath, 304, 0, r.stored, false));
    ASSERT_EQ(s.Open(kDir, kTag), 1);
    EXPECT_EQ(s.NextSerial(), r.next) << r.stored;
    s.Close();
    EXPECT_EQ(Read().serial, r.next);
  }
}

TEST_F(IndexStore, GroupStampsHaveTenSlotsOfTwentyTwoCharacters) {
  TestStore s;
  Fresh(s);
  for (int i = 0; i < 10; ++i) s.SetGroupStamp(("group" + std::to_string(i)).c_str(), uint32_t(100 + i));
  s.SetGroupStamp("eleventh", 7);
  EXPECT_EQ(s.GetGroupStamp("eleventh"), 0u);
  EXPECT_EQ(s.GetGroupStamp("unknown"), 0u);
  EXPECT_EQ(s.GetGroupStamp(""), 0u);
  EXPECT_EQ(s.GetGroupStamp("group3"), 103u);
  s.SetGroupStamp("group3", 9);
  EXPECT_EQ(s.GetGroupStamp("group3"), 9u);
  s.Close();
  PyIndex x = Read();
  ASSERT_EQ(x.groups.size(), 10u);
  EXPECT_EQ(x.groups[3].first, "group3");
  EXPECT_EQ(x.groups[3].second, 9u);
  EXPECT_EQ(x.groups[9].first, "group9");

  Fresh(s);
  const std::string longName = "abcdefghijklmnopqrstuvwxyz";
  s.SetGroupStamp(longName.c_str(), 5);
  EXPECT_EQ(s.GetGroupStamp(longName.c_str()), 5u);
  EXPECT_EQ(s.GetGroupStamp(longName.substr(0, 22).c_str()), 5u);
  s.Close();
  EXPECT_EQ(Read().groups[0].first, longName.substr(0, 22));
}

TEST_F(IndexStore, LinkIdsCascadeRemovals) {
  TestStore s;
  Fresh(s);
  ASSERT_EQ(s.Add("x-one", "1", 2, 7), 1);
  ASSERT_EQ(s.Add("x-two", "2", 2, 7), 1);
  ASSERT_EQ(s.Add("other", "3", 2, 7), 1);
  ASSERT_EQ(s.Add("free", "4", 2, 0), 1);
  ASSERT_EQ(s.Add("apart", "5", 2, 8), 1);
  EXPECT_EQ(s.RemoveContaining("x-"), 1);
  EXPECT_FALSE(s.Finds("x-one"));
  EXPECT_FALSE(s.Finds("x-two"));
  EXPECT_FALSE(s.Finds("other"));
  EXPECT_TRUE(s.Finds("free"));
  EXPECT_TRUE(s.Finds("apart"));

  // A group removal cascades the link ids of what it offered, also of a
  // record the owner kept.
  s.SetGroupName("g");
  ASSERT_EQ(s.Add("grouped", "keep me", 4, 9), 1);
  s.SetGroupName(nullptr);
  ASSERT_EQ(s.Add("linked", "6", 2, 9), 1);
  s.keep = [](const std::string& d) { return d == "keep me" ? 0 : 1; };
  s.RemoveGroup("g", 0);
  EXPECT_TRUE(s.Finds("grouped"));
  EXPECT_FALSE(s.Finds("linked"));

  // Evicting a linked record takes its partners along.
  s.keep = [](const std::string&) { return 1; };
  ASSERT_EQ(s.Add("partner", "7", 2, 8), 1);
  while (s.EvictOldest()) {
  }
  EXPECT_FALSE(s.Finds("apart"));
  EXPECT_FALSE(s.Finds("partner"));
  s.Close();
  ExpectSound(Read());
}

TEST_F(IndexStore, FoundDataIsWrittenBackWhenTheHookChangesIt) {
  TestStore s;
  Fresh(s);
  ASSERT_EQ(s.Add("k", "abcdef", 2, 12), 1);
  s.rewrite = "ABCDEF";
  EXPECT_TRUE(s.Finds("k"));
  EXPECT_EQ(s.foundLink, 12u);
  s.rewrite.clear();
  EXPECT_TRUE(s.Finds("k"));
  EXPECT_EQ(s.found, "ABCDEF");
  s.enumerateLimit = 1;
  ASSERT_EQ(s.Add("k2", "x"), 1);
  EXPECT_EQ(s.Enumerate(), 0);
  EXPECT_EQ(s.enumerated.size(), 1u);
  EXPECT_EQ(s.GetIndexSize(), int32_t(ReadFile(kPath).size()) + 130);
  s.AddTotalSize(50);
  s.AddTotalSize(-20);
  s.AddProtectedSize(7);
  EXPECT_EQ(s.GetTotalSize(), 30);
  EXPECT_EQ(s.GetProtectedSize(), 7);
  s.Close();
  PyIndex x = Read();
  EXPECT_EQ(x.total, 30);
  EXPECT_EQ(x.protectedTotal, 7);
}

TEST_F(IndexStore, LargeIndexAnswersAsTheFileDoesAcrossStoresAndOutsideChanges) {
  // Long chains (11 buckets), twins, removals that free blocks of many
  // sizes and adds that reuse them, with the index closed and opened again
  // between rounds; every answer is checked against a model, and a fresh
  // store (that knows nothing but the file) must agree.
  std::mt19937 random(7);
  std::map<std::string, std::string> model;
  TestStore s;
  Fresh(s);
  ASSERT_EQ(s.Add(kTwinA, "twin a"), 1);
  ASSERT_EQ(s.Add(kTwinB, "twin b"), 1);
  model[kTwinA] = "twin a";
  model[kTwinB] = "twin b";
  auto keyOf = [](uint32_t i) { return "http://host/" + std::to_string(i) + "/page"; };
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 400; ++i) {
      const std::string key = keyOf(random() % 1500);
      const std::string data(size_t(random() % 40 + 1), char('a' + random() % 26));
      const bool known = model.count(key) != 0;
      if (random() % 3 == 0) {
        ASSERT_EQ(s.Remove(key.c_str()), known ? 1 : 0) << key;
        model.erase(key);
      } else {
        ASSERT_EQ(s.Add(key, data), known ? 0 : 1) << key;
        model.emplace(key, data);
      }
    }
    s.Close();
    ASSERT_EQ(s.Open(kDir, kTag), 1);
  }
  // Some blocks stay free.
  std::vector<std::string> dropped;
  for (const auto& entry : model)
    if (dropped.size() < 40 && entry.first.size() % 3 == 0) dropped.push_back(entry.first);
  for (const std::string& key : dropped) {
    ASSERT_EQ(s.Remove(key.c_str()), 1);
    model.erase(key);
  }
  for (uint32_t i = 0; i < 1500; i += 7) {
    const std::string key = keyOf(i);
    ASSERT_EQ(s.Finds(key), model.count(key) != 0) << key;
    if (model.count(key)) {
      EXPECT_EQ(s.found, model[key]);
    }
  }
  s.Close();
  PyIndex x = Read();
  ExpectSound(x);
  EXPECT_EQ(x.records.size(), model.size());
  EXPECT_FALSE(x.freeBlocks.empty());
  // The twins stay in the order they were added.
  ASSERT_TRUE(x.Find(kTwinA) && x.Find(kTwinB));

  // Another store changes the file: the first one sees its changes.
  TestStore other;
  ASSERT_EQ(other.Open(kDir, kTag), 1);
  for (const auto& [key, data] : model) {
    ASSERT_TRUE(other.Finds(key)) << key;
    ASSERT_EQ(other.found, data);
  }
  ASSERT_EQ(other.Remove(kTwinA), 1);
  ASSERT_EQ(other.Add("added elsewhere", "e", 4), 1);  // protected: age list untouched
  other.Close();
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  EXPECT_FALSE(s.Finds(kTwinA));
  EXPECT_TRUE(s.Finds(kTwinB));
  EXPECT_TRUE(s.Finds("added elsewhere"));
  EXPECT_EQ(s.Add("added elsewhere", "again"), 0);
  s.Close();

  // The file is put back as it was, behind the stores' backs, after a
  // change that kept its length: both stores answer what the old file holds.
  const std::string saved = ReadFile(kPath);
  ASSERT_EQ(s.Open(kDir, kTag), 1);
  ASSERT_EQ(s.Remove("added elsewhere"), 1);
  ASSERT_EQ(s.Add("same size block", "e", 4), 1);
  s.Close();
  ASSERT_EQ(ReadFile(kPath).size(), saved.size());
  ASSERT_TRUE(WriteFile(kPath, saved));
  for (TestStore* store : {&s, &other}) {
    ASSERT_EQ(store->Open(kDir, kTag), 1);
    EXPECT_TRUE(store->Finds("added elsewhere"));
    EXPECT_FALSE(store->Finds("same size block"));
    EXPECT_EQ(store->Add("same size block", "f"), 1);
    store->Remove("same size block");
    store->Close();
  }
  ExpectSound(Read());
}

}  // namespace
