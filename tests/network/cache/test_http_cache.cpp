// The HTTP cache on the real storage: keys, accounting, the opened entry
// for complete, partial and missing bodies, lookups by kind, body paths,
// group stamps, the storage check, the room loop, the recovery (index and
// body folders only), the quota split and the ICache slots that reach it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "network/cache/IHTTPcache.h"
#include "network/cache/nwCacheEntry.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwCacheService.h"
#include "network/http/wire/nwContentDecoder.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/wire/nwResponseParser.h"
#include "tests/common/support/debug_lines.h"
#include "tests/network/cache/cache_fixture.h"

namespace {

using cachetest::CacheTest;
using cachetest::PyIndex;

class HttpCache : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    if (HasFatalFailure()) return;
    // The cache opens its index when it is made: it is made again on a
    // device without one (ending it writes its index).
    if (nwHttpCache* built = nw_Context().httpCache) built->Destroy();
    Storage()->Delete(cachetest::kCacheIndex, 0);
    nw_Context().Build();
    cache_ = nw_Context().HttpCache();
    ASSERT_NE(cache_, nullptr);
  }

  // A record of a complete 200 response whose body file is `name`.
  static nwCacheRecord Record(const char* name, int32_t length, int16_t status = 200) {
    nwCacheRecord r;
    r.bodyLength = length;
    r.contentLength = length;
    r.status = status;
    r.expiry = 0;
    std::snprintf(r.fileName, sizeof r.fileName, "%s", name);
    std::snprintf(r.etag, sizeof r.etag, "\"e-%s\"", name);
    r.lastModified = 1000;
    return r;
  }
  // Stores the record and writes its body file with `stored` bytes.
  void Put(const char* url, nwCacheRecord r, int32_t stored, uint32_t indexFlags = 2, uint32_t cacheId = 0,
           int32_t ownerScoped = 0) {
    MakeBodyFolder(r.fileName);
    if (stored >= 0) {
      ASSERT_TRUE(WriteBody(r.fileName, std::string(size_t(stored), 'b')));
    }
    ASSERT_EQ(cache_->AddEntry(url, &r, ownerScoped, indexFlags, cacheId), 1);
  }
  bool Has(const char* url, uint32_t cacheId = 0, nwCacheRecord* out = nullptr) {
    nwCacheRecord r;
    const bool found = cache_->FindEntry(url, &r, &cacheId) == 1;
    if (out) *out = r;
    return found;
  }

  nwHttpCache* cache_ = nullptr;
};

TEST_F(HttpCache, KeysCarryTheCacheIdInBase32) {
  const struct {
    const char* url;
    uint16_t flags;
    uint32_t id;
    const char* key;
  } rows[] = {
      {"http://a/", 0, 0, "http://a/"},     {"http://a/", 0, 5, "5:http://a/"},
      {"http://a/", 0, 40, "18:http://a/"}, {"http://a/", 0x0010, 5, "http://a/"},
      {"http://a/", 0x0002, 32, "10:http://a/"}, {"", 0, 5, nullptr},
  };
  for (const auto& r : rows) {
    char* key = nwHttpCache::MakeKey(r.url, r.flags, r.id);
    if (!r.key) {
      EXPECT_EQ(key, nullptr);
    } else {
      ASSERT_NE(key, nullptr);
      EXPECT_STREQ(key, r.key);
    }
    fw_Free(key);
  }
  // FindEntry with id 0 does not see an entry stored under an id; with the
  // id it does, and the id comes back as the entry's link id.
  Put("http://keyed/", Record("1/k1", 10), 10, 2, 5);
  EXPECT_FALSE(Has("http://keyed/"));
  uint32_t id = 5;
  nwCacheRecord r;
  ASSERT_EQ(cache_->FindEntry("http://keyed/", &r, &id), 1);
  EXPECT_EQ(id, 5u);
  EXPECT_NE(CacheIndex().Find("5:http://keyed/"), nullptr);
  IHTTPcache* e = cache_->OpenEntry("http://keyed/", 5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<nwCacheEntry*>(e)->State(), nwCacheEntry::kLoaded);
  EXPECT_EQ(e->GetCacheId(), 5u);
  delete e;
}

TEST_F(HttpCache, EntriesAreAccountedAsBodyPlus130) {
  Put("http://acc/1", Record("1/a1", 1000), 1000);
  Put("http://acc/2", Record("2/a2", 500), 500, 4);
  PyIndex x = CacheIndex();
  EXPECT_EQ(x.total, 1130);
  EXPECT_EQ(x.protectedTotal, 630);
  EXPECT_EQ(x.Find("http://acc/2")->flags, 4u);
  EXPECT_EQ(cache_->RemoveEntry("http://acc/1", 0, 0, 0), 1);
  EXPECT_EQ(cache_->RemoveEntry("http://acc/2", 0, 0, 0), 1);
  x = CacheIndex();
  EXPECT_EQ(x.total, 0);
  EXPECT_EQ(x.protectedTotal, 0);
  EXPECT_FALSE(Exists(BodyPath("1/a1")));
  EXPECT_FALSE(Exists(BodyPath("2/a2")));
  // An update adds its size delta where the entry is counted.
  Put("http://acc/3", Record("3/a3", 100), 100);
  nwCacheRecord r = Record("3/a3", 160);
  EXPECT_EQ(cache_->UpdateEntry("http://acc/3", &r, 60, 0), 1);
  EXPECT_EQ(CacheIndex().total, 290);
  nwCacheRecord back;
  ASSERT_TRUE(Has("http://acc/3", 0, &back));
  EXPECT_EQ(back.bodyLength, 160);
}

TEST_F(HttpCache, AStoredKeyIsAddedAgainOnlyWithoutValidators) {
  Put("http://dup/", Record("4/d1", 10), 10);
  nwCacheRecord second = Record("4/d2", 20);
  EXPECT_EQ(cache_->AddEntry("http://dup/", &second, 0, 2, 0), 0);
  // Index flag 1 answers 1, but the stored entry stays as it was.
  EXPECT_EQ(cache_->AddEntry("http://dup/", &second, 0, 1, 0), 1);
  nwCacheRecord r;
  ASSERT_TRUE(Has("http://dup/", 0, &r));
  EXPECT_STREQ(r.fileName, "4/d1");
  // A new entry without validators: expiry and entity tag are dropped, and
  // with record flag 0x0002 it keeps no index flag but 32.
  nwCacheRecord run = Record("5/r1", 10);
  run.flags = NW_CRF_NO_VALIDATORS | NW_CRF_VOIDED;
  run.expiry = 99999;
  EXPECT_EQ(cache_->AddEntry("http://run/", &run, 0, 1 | 32, 0), 1);
  ASSERT_TRUE(Has("http://run/", 0, &r));
  EXPECT_EQ(r.expiry, 0u);
  EXPECT_STREQ(r.etag, "");
  EXPECT_EQ(r.flags, NW_CRF_NO_VALIDATORS);
  EXPECT_EQ(CacheIndex().Find("http://run/")->flags, 32u);
}

TEST_F(HttpCache, AProtectedEntryAboveTheProtectedShareIsStoredAsOrdinary) {
  nwCacheQuota* quota = nw_Context().CacheQuota();
  ASSERT_NE(quota, nullptr);
  quota->protectedShare = 1000;
  Put("http://p/1", Record("6/p1", 500), 500, 4);   // 0 + 500 <= 1000
  Put("http://p/2", Record("6/p2", 600), 600, 4);   // 630 + 600 > 1000
  PyIndex x = CacheIndex();
  EXPECT_EQ(x.Find("http://p/1")->flags, 4u);
  EXPECT_EQ(x.Find("http://p/2")->flags, 2u);
  EXPECT_EQ(x.protectedTotal, 630);
  EXPECT_EQ(x.total, 730);
}

TEST_F(HttpCache, OpenEntryAnswersCompletePartialAndMissingBodies) {
  // Complete.
  Put("http://o/full", Record("7/f1", 50), 50);
  IHTTPcache* e = cache_->OpenEntry("http://o/full", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<nwCacheEntry*>(e)->State(), nwCacheEntry::kLoaded);
  EXPECT_STREQ(e->GetEntityTag(), "\"e-7/f1\"");
  EXPECT_EQ(cache_->CurrentEntry(), e);
  delete e;
  EXPECT_EQ(cache_->CurrentEntry(), nullptr);

  // Partial: shorter than announced, or announced as unknown.
  const struct {
    const char* url;
    const char* name;
    int32_t contentLength;
  } partial[] = {{"http://o/part", "7/p1", 50}, {"http://o/unknown", "7/p2", -1}};
  for (const auto& p : partial) {
    SCOPED_TRACE(p.url);
    nwCacheRecord r = Record(p.name, 20);
    r.contentLength = p.contentLength;
    Put(p.url, r, 20);
    e = cache_->OpenEntry(p.url, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetEntityTag(), nullptr);
    EXPECT_EQ(e->GetLastModified(), 0u);
    EXPECT_TRUE(e->GetRecordFlags() & NW_CRF_VOIDED);
    delete e;
    nwCacheRecord stored;
    ASSERT_TRUE(Has(p.url, 0, &stored));
    EXPECT_TRUE(stored.flags & NW_CRF_VOIDED);
    EXPECT_STREQ(stored.etag, "");
  }

  // Missing: an empty body file drops the entry; a new one is answered.
  Put("http://o/empty", Record("7/m1", 50), 0);
  e = cache_->OpenEntry("http://o/empty", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<nwCacheEntry*>(e)->State(), nwCacheEntry::kNew);
  delete e;
  EXPECT_FALSE(Has("http://o/empty"));
  EXPECT_FALSE(Exists(BodyPath("7/m1")));
  // No body file at all: the same.
  Put("http://o/none", Record("7/n1", 50), -1);
  e = cache_->OpenEntry("http://o/none", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<nwCacheEntry*>(e)->State(), nwCacheEntry::kNew);
  delete e;
  EXPECT_FALSE(Has("http://o/none"));
  EXPECT_EQ(CacheIndex().total, 2 * (20 + 130) + 50 + 130);

  // With a cache id, the plain URL's entry is the fallback.
  e = cache_->OpenEntry("http://o/full", 9);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<nwCacheEntry*>(e)->State(), nwCacheEntry::kLoaded);
  delete e;
}

TEST_F(HttpCache, HasEntryByKind) {
  engine::ManualClock clock;
  const uint32_t now = engine::ManualClock::Now();
  struct Row {
    const char* url;
    int16_t status;
    int32_t contentLength;
    uint32_t expiry;  // 1: expired (now - 10), 2: valid (now + 100)
  };
  const Row rows[] = {
      {"http://h/fresh", 200, 10, 2}, {"http://h/stale", 200, 10, 1}, {"http://h/300", 300, 10, 2},
      {"http://h/304", 304, 10, 2},   {"http://h/404", 404, 10, 2},   {"http://h/empty", 200, 0, 2},
  };
  int n = 0;
  for (const Row& r : rows) {
    char name[16];
    std::snprintf(name, sizeof name, "8/h%d", n++);
    nwCacheRecord rec = Record(name, 10, r.status);
    rec.contentLength = r.contentLength;
    rec.expiry = r.expiry == 1 ? now - 10 : now + 100;
    Put(r.url, rec, 10);
  }
  const struct {
    const char* url;
    int32_t kind;
    int32_t answer;
  } cases[] = {
      {"http://h/fresh", 1, 1}, {"http://h/fresh", 6, 1}, {"http://h/fresh", 2, 1}, {"http://h/fresh", 5, 1},
      {"http://h/fresh", 10, 1}, {"http://h/fresh", 3, 0}, {"http://h/stale", 1, 0}, {"http://h/stale", 6, 0},
      {"http://h/stale", 2, 1},  {"http://h/stale", 10, 1}, {"http://h/300", 2, 1},  {"http://h/304", 2, 0},
      {"http://h/404", 2, 0},    {"http://h/empty", 2, 0},  {"http://h/absent", 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cache_->HasEntry(c.url, c.kind), c.answer) << c.url << " kind " << c.kind;
  // The URL is normalised first.
  EXPECT_EQ(cache_->HasEntry("http://h/fresh\t", 2), 1);
}

TEST_F(HttpCache, BodyFilePathFollowsTheSizeRule) {
  Put("http://b/", Record("9/bp", 5), 5);
  const std::string path = BodyPath("9/bp");
  const int32_t length = int32_t(path.size());
  int32_t size = 100;
  cache_->GetBodyFilePath("http://b/", nullptr, &size);
  EXPECT_EQ(size, length);
  std::vector<char> buffer(64, 'x');
  size = length;  // one byte too small
  cache_->GetBodyFilePath("http://b/", buffer.data(), &size);
  EXPECT_EQ(size, length + 1);
  EXPECT_EQ(buffer[0], 'x');
  size = length + 1;
  cache_->GetBodyFilePath("http://b/", buffer.data(), &size);
  EXPECT_EQ(size, length);
  EXPECT_EQ(std::string(buffer.data()), path);
  size = 64;
  cache_->GetBodyFilePath("http://b/none", buffer.data(), &size);
  EXPECT_EQ(size, 0);
}

TEST_F(HttpCache, AChangedGroupStampRemovesTheGroup) {
  nwCacheRecord a = Record("0/g1", 5);
  std::strcpy(a.group, "news");
  nwCacheRecord b = Record("0/g2", 5);
  std::strcpy(b.group, "news");
  nwCacheRecord c = Record("0/g3", 5);
  std::strcpy(c.group, "sport");
  Put("http://g/1", a, 5, 4);
  Put("http://g/2", b, 5, 2);
  Put("http://g/3", c, 5, 4);
  EXPECT_EQ(CacheIndex().Find("http://g/1")->group, "news");
  // The response parser and the session reach it through the context's
  // cache index.
  nwCacheIndex* index = nw_Context().CacheIndex();
  ASSERT_EQ(index, static_cast<nwCacheIndex*>(cache_));
  index->SetGroupStamp("news", 7);
  EXPECT_FALSE(Has("http://g/1"));
  EXPECT_FALSE(Has("http://g/2"));
  EXPECT_TRUE(Has("http://g/3"));
  Put("http://g/1", a, 5, 4);
  cache_->SetGroupStamp("news", 7);  // unchanged: nothing goes
  EXPECT_TRUE(Has("http://g/1"));
  PyIndex x = CacheIndex();
  EXPECT_EQ(x.groups[0].first, "news");
  EXPECT_EQ(x.groups[0].second, 7u);
}

TEST_F(HttpCache, CheckStorageAllowsAFactorOfTwo) {
  // Accounting made to stand in the asked ratio to what the storage holds.
  const struct {
    int32_t inUsePercentOfAccounted;  // 150: in use = 1.5 x accounted
    bool usageAbove;
    int32_t answer;
  } rows[] = {{150, true, 1}, {250, true, 0}, {150, false, 1}, {250, false, 0}, {200, true, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.inUsePercentOfAccounted);
    int32_t inUse = Info("wps://cache/", 12);
    ASSERT_GT(inUse, 0);
    const int64_t accounted = r.usageAbove ? int64_t(inUse) * 100 / r.inUsePercentOfAccounted
                                           : int64_t(inUse) * r.inUsePercentOfAccounted / 100;
    ASSERT_EQ(cache_->Open(NW_CACHE_DIR, NW_CACHE_TAG), 1);
    const int32_t current = cache_->GetTotalSize() + cache_->GetProtectedSize() + cache_->GetIndexSize();
    cache_->AddTotalSize(int32_t(accounted - current));
    cache_->Close();
    ASSERT_EQ(Info("wps://cache/", 12), inUse);
    // The refusal is logged through the debug output.
    testdebug::DebugLines caught;
    EXPECT_EQ(cache_->CheckStorage(), r.answer);
    EXPECT_EQ(caught.Text().find("[Warnning] Storage has some Problem. Please initialize Storage..\n") != std::string::npos,
              r.answer == 0);
  }
}

TEST_F(HttpCache, TheRoomLoopEvictsTheLeastRecentlyUsed) {
  // A 1024000-byte volume: four bodies of 300000 fill it. The protected
  // entry fits the protected share and is never evicted.
  Put("http://r/guard", Record("1/rg", 50000), -1, 4);
  for (int i = 1; i <= 4; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "1/r%d", i);
    Put(("http://r/" + std::to_string(i)).c_str(), Record(name, 300000), 10);
  }
  EXPECT_TRUE(Has("http://r/1"));  // now the newest
  Put("http://r/5", Record("1/r5", 10), 10);
  EXPECT_TRUE(Has("http://r/1"));
  EXPECT_FALSE(Has("http://r/2"));
  EXPECT_TRUE(Has("http://r/3"));
  EXPECT_TRUE(Has("http://r/5"));
  EXPECT_TRUE(Has("http://r/guard"));
  EXPECT_FALSE(Exists(BodyPath("1/r2")));
  // Making room with extra bytes beside the index (the content decoders
  // reach it through the context's cache index) evicts further: the least
  // recently found is now 4.
  nwCacheIndex* index = nw_Context().CacheIndex();
  ASSERT_NE(index, nullptr);
  index->MakeRoom(0, 300000);
  EXPECT_FALSE(Has("http://r/4"));
  EXPECT_TRUE(Has("http://r/3"));
  EXPECT_TRUE(Has("http://r/guard"));
}

TEST_F(HttpCache, TheRecoveryEmptiesOnlyTheIndexAndTheBodyFolders) {
  cachetest::RecordingStorage* recording = Recording();
  recording->purgeRequests = 0;
  recording->deleted.clear();
  Put("http://rec/1", Record("2/v1", 100), 100);
  Put("http://rec/2", Record("3/v2", 100), 100, 4);
  Storage()->CreateDirectory("wps://cookie/");
  ASSERT_TRUE(WriteFile("wps://cookie/COOKIE.INDEX", std::string(300, 'c')));
  // The body of an entry that was never committed: in no record.
  IHTTPcache* abandoned = cache_->OpenEntry("http://rec/abandoned", 0);
  ASSERT_NE(abandoned, nullptr);
  const std::string orphan = std::string(abandoned->GetBodyPath()) + ".html";
  delete abandoned;
  Storage()->CreateDirectory(orphan.substr(0, orphan.rfind('/') + 1).c_str());
  ASSERT_TRUE(WriteFile(orphan, "orphan"));
  // Another one far behind the newest serial: thousands of entries were
  // opened after it.
  for (int i = 0; i < 2600; ++i) delete cache_->OpenEntry(("http://rec/later" + std::to_string(i)).c_str(), 0);
  IHTTPcache* newest = cache_->OpenEntry("http://rec/newest", 0);
  ASSERT_NE(newest, nullptr);
  const std::string recent = std::string(newest->GetBodyPath()) + ".html";
  delete newest;
  Storage()->CreateDirectory(recent.substr(0, recent.rfind('/') + 1).c_str());
  ASSERT_TRUE(WriteFile(recent, "recent"));
  // Something else fills the cache volume beyond the budget's reserve.
  const int32_t free = Info("wps://cache/", 13);
  ASSERT_TRUE(WriteFile("wps://cache/filler", std::string(size_t(free - 1000), 'f')));
  EXPECT_EQ(cache_->OpenEntry("http://rec/3", 0), nullptr);
  EXPECT_EQ(recording->purgeRequests, 0);
  PyIndex x = CacheIndex();
  EXPECT_TRUE(x.records.empty());
  EXPECT_EQ(x.total, 0);
  EXPECT_FALSE(Exists(BodyPath("2/v1")));
  EXPECT_FALSE(Exists(BodyPath("3/v2")));
  EXPECT_FALSE(Exists(orphan));
  EXPECT_FALSE(Exists(recent));
  int32_t left = -1;
  for (int d = 0; d < 10; ++d) {
    char folder[40];
    std::snprintf(folder, sizeof folder, "wps://cache/SAVEFILE%d/", d);
    if (fw_Succeeded(Storage()->GetEntryCount(folder, &left))) {
      EXPECT_EQ(left, 0) << folder;
    }
  }
  EXPECT_TRUE(Exists("wps://cookie/COOKIE.INDEX"));
  EXPECT_TRUE(Exists("wps://cache/filler"));
}

// A damaged index is replaced at the next open, and every file of the body
// folders goes with it: one delete per file the folders hold, whatever
// serial the damaged header carries and whatever stray files lie there. An
// index cut inside its header and list heads is damaged too (read as it
// stands, its missing words are zeros and later writes land at its end).
TEST_F(HttpCache, ADamagedIndexIsReplacedAndItsFoldersEmptiedFileByFile) {
  struct Case {
    const char* name;
    int32_t cutTo;      // -1: not cut
    int32_t patchAt;    // -1: no word changed
    int64_t value;
  };
  const Case cases[] = {
      {"serial high, left open", -1, 300, 1},
      {"serial high, tag damaged", -1, 0, 0x58585858},
      {"serial 30000, left open", -1, 300, 1},
      {"cut inside the header", 200, -1, 0},
      {"cut at the header's end", 312, -1, 0},
      {"cut inside the bucket heads", 340, -1, 0},
  };
  cachetest::RecordingStorage* recording = Recording();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("http://dmg/1", Record("4/d1", 50), 50);
    Put("http://dmg/2", Record("5/d2", 50), 50);
    // Files no record names: an abandoned body and stray names.
    const char* strays[] = {"4/zz.tmp", "6/stray", "6/1A2B.html", "9/readme.txt"};
    for (const char* stray : strays) {
      MakeBodyFolder(stray);
      ASSERT_TRUE(WriteBody(stray, "s"));
    }
    std::string index = ReadFile(cachetest::kCacheIndex);
    ASSERT_GT(index.size(), 400u);
    if (c.cutTo >= 0) {
      index.resize(size_t(c.cutTo));
      ASSERT_TRUE(WriteFile(cachetest::kCacheIndex, index));
    } else {
      ASSERT_TRUE(Patch(cachetest::kCacheIndex, 304, 0, std::strstr(c.name, "30000") ? 30000 : 0xFFFFFFEF, false));
      ASSERT_TRUE(Patch(cachetest::kCacheIndex, c.patchAt, 0, c.value, false));
    }
    recording->deleted.clear();
    nwCacheRecord r;
    uint32_t id = 0;
    EXPECT_EQ(cache_->FindEntry("http://dmg/1", &r, &id), 0);
    // Bounded work: the ten folders, their files, the records' bodies.
    EXPECT_LT(recording->deleted.size(), 40u);
    for (const char* stray : strays) EXPECT_FALSE(Exists(BodyPath(stray))) << stray;
    EXPECT_FALSE(Exists(BodyPath("4/d1")));
    EXPECT_FALSE(Exists(BodyPath("5/d2")));
    // The new index works and is whole.
    Put("http://dmg/3", Record("7/d3", 60), 60);
    EXPECT_TRUE(Has("http://dmg/3"));
    PyIndex x = CacheIndex();
    EXPECT_TRUE(x.ok);
    EXPECT_EQ(x.tag, NW_CACHE_TAG);
    ASSERT_EQ(x.records.size(), 1u);
    EXPECT_EQ(x.records[0].key, "http://dmg/3");
    EXPECT_EQ(x.total, 60 + NW_CACHE_ENTRY_OVERHEAD);
    ASSERT_EQ(cache_->DeleteEntries(0), NW_OK);
  }
}

// A store of plain bytes beside the cache.
class BytesStore : public nwIndexStore {
 public:
  BytesStore() : nwIndexStore(11, nw_Context()) {}
  std::string pending;
  const uint8_t* Serialize(int32_t* length, uint32_t) override {
    *length = int32_t(pending.size());
    return reinterpret_cast<const uint8_t*>(pending.data());
  }
  int32_t OnRemove(uint8_t*, int32_t, uint32_t) override { return 1; }
  int32_t OnFound(uint8_t*, int32_t, uint32_t, uint32_t) override { return 0; }
  int32_t OnEnumerate(const char*, uint8_t*, int32_t) override { return 1; }
};

TEST_F(HttpCache, AnIndexWriteIntoAFullStorageIsRetriedAfterTheCacheMadeRoom) {
  Put("http://full/1", Record("5/f1", 200000), 200000);
  Put("http://full/2", Record("5/f2", 200000), 200000);
  Storage()->CreateDirectory("wps://cache/ixfull/");
  BytesStore s;
  s.Create("wps://cache/ixfull", "PUSH1.0", 1);
  ASSERT_EQ(s.Open("wps://cache/ixfull", "PUSH1.0"), 1);
  // Something else takes all but a few bytes of the volume.
  const int32_t free = Info("wps://cache/", 13);
  ASSERT_TRUE(WriteFile("wps://cache/filler", std::string(size_t(free - 100), 'f')));
  ASSERT_LT(Info("wps://cache/", 13), 1000);
  s.pending = std::string(3000, 'r');
  ASSERT_EQ(s.AddRecord("retried", 0, 2, 0), 1);
  s.Close();
  // The oldest entry went, and the record is whole.
  EXPECT_FALSE(Has("http://full/1"));
  EXPECT_FALSE(Exists(BodyPath("5/f1")));
  EXPECT_TRUE(Has("http://full/2"));
  PyIndex x = Dump("wps://cache/ixfull/CACHE.INDEX", 11);
  ASSERT_EQ(x.records.size(), 1u);
  EXPECT_EQ(x.records[0].key, "retried");
  EXPECT_EQ(x.records[0].data, s.pending);
  EXPECT_TRUE(x.records[0].hashOk);
  EXPECT_EQ(x.ageEnd, "end");
}

TEST_F(HttpCache, CacheStorageShareTable) {
  nwCacheQuota* quota = nw_Context().CacheQuota();
  ASSERT_NE(quota, nullptr);
  EXPECT_EQ(quota->total, cachetest::kCacheQuota);
  EXPECT_EQ(quota->general, cachetest::kCacheQuota * 90 / 100);
  quota->total = 1000;
  const struct {
    int32_t percent;
    int32_t general;
    int32_t protectedShare;
  } rows[] = {{0, 1000, 0}, {33, 670, 330}, {99, 10, 990}, {100, 900, 100}, {250, 900, 100}, {-5, 1000, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(nw_GetCacheService()->SetCacheStorageShare(r.percent), NW_OK);
    EXPECT_EQ(quota->general, r.general) << r.percent;
    EXPECT_EQ(quota->protectedShare, r.protectedShare) << r.percent;
  }
}

TEST_F(HttpCache, TheServiceSlotsReachTheCache) {
  ICache* service = nw_GetCacheService();
  nwCacheRecord g = Record("4/s1", 10);
  std::strcpy(g.group, "grp");
  Put("http://s/grouped", g, 10, 4);
  Put("http://s/plain", Record("4/s2", 10), 10);
  Put("http://s/plain/sub", Record("4/s3", 10), 10);
  EXPECT_EQ(service->IsCached("http://s/plain", 2), NW_OK);
  EXPECT_EQ(service->IsCached("http://s/none", 2), NW_FAIL);
  char path[64];
  int32_t size = sizeof path;
  EXPECT_EQ(service->GetCacheFilePath("http://s/plain", path, &size), NW_OK);
  EXPECT_EQ(std::string(path), BodyPath("4/s2"));

  struct Seen {
    std::vector<std::string> keys;
    int ends = 0;
  } seen;
  auto callback = [](const char* key, const char* p, uint32_t, void* context) -> int32_t {
    auto* s = static_cast<Seen*>(context);
    if (!key && !p) {
      ++s->ends;
    } else {
      s->keys.push_back(key);
    }
    return 1;
  };
  EXPECT_EQ(service->EnumerateCache(callback, &seen), NW_OK);
  EXPECT_EQ(seen.keys, (std::vector<std::string>{"http://s/plain", "http://s/plain/sub"}));  // most recent first
  EXPECT_EQ(seen.ends, 1);

  EXPECT_EQ(service->DeleteCache("http://s/plain", 0), NW_OK);
  EXPECT_FALSE(Has("http://s/plain"));
  EXPECT_TRUE(Has("http://s/plain/sub"));
  EXPECT_EQ(service->DeleteUnprotectedCache(), NW_OK);
  EXPECT_FALSE(Has("http://s/plain/sub"));
  EXPECT_TRUE(Has("http://s/grouped"));
  EXPECT_EQ(service->DeleteGroupedCache(), NW_OK);
  EXPECT_FALSE(Has("http://s/grouped"));
  Put("http://s/a", Record("4/s4", 10), 10);
  Put("http://s/b", Record("4/s5", 10), 10);
  EXPECT_EQ(service->DeleteCache("http://s/", 1), NW_OK);
  EXPECT_TRUE(CacheIndex().records.empty());
  Put("http://s/c", Record("4/s6", 10), 10);
  EXPECT_EQ(service->DeleteAllCache(), NW_OK);
  EXPECT_TRUE(CacheIndex().records.empty());
  EXPECT_EQ(service->SetCacheOption(3), NW_OK);
  EXPECT_EQ(cache_->CacheOption(), 3);
}

}  // namespace
