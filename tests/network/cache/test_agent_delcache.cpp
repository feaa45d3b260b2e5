// The test agent's DELCACHE command against the real HTTP cache: entries of
// every kind stored through cache entries on the real "wps:/" storage of a
// started engine, the command line handed to the receiver the agent opened
// its transport with, and what is left afterwards seen through the network
// service (EnumerateCache, IsCached), the storage (the SAVEFILE bodies) and
// the independent Python reader of the index file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwText.h"
#include "network/cache/nwCacheEntry.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwCacheService.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/wire/nwRequestInfo.h"
#include "framework/engine/nwICache.h"
#include "testagent/taAgent.h"
#include "tests/network/cache/cache_fixture.h"

namespace {

using cachetest::PyIndex;
using cachetest::Response;

// The agent's connection as the test tool sees it: the receiver the agent
// hands over when it opens the line, and the reply pieces it sends.
struct Line {
  mwTestLineReceiver receiver = nullptr;
  int opens = 0;
  std::vector<std::string> pieces;
};
Line g_line;

void LineSend(const char* piece) { g_line.pieces.emplace_back(piece); }
void LineOpen(mwTestLineReceiver receiver) {
  g_line.receiver = receiver;
  ++g_line.opens;
}
int LineIsConnected() { return 1; }
int LineState() { return 1; }

class AgentDelCache : public cachetest::CacheTest {
 protected:
  void SetUp() override {
    cachetest::CacheTest::SetUp();
    if (HasFatalFailure()) return;
    g_line = Line();
    static const mwTestTransport transport = {LineSend, LineOpen, LineIsConnected, LineState};
    mw_TestSetTransport(&transport);
    // Muting the agent (system slot 103) opens its line; it answers once
    // told so with 0.
    ASSERT_EQ(E().System()->TestSetMuted(1), MW_OK);
    ASSERT_NE(g_line.receiver, nullptr);
    ASSERT_EQ(E().System()->TestSetMuted(0), MW_OK);
    cache_ = nw_Context().HttpCache();
    ASSERT_NE(cache_, nullptr);
  }
  void TearDown() override {
    if (E().System()) E().System()->TestSetMuted(1);
    cachetest::CacheTest::TearDown();
    mw_TestSetTransport(nullptr);
    g_line = Line();
  }

  // A command line sent as the test tool sends it; the reply pieces.
  std::vector<std::string> Send(const std::string& text) {
    g_line.pieces.clear();
    std::vector<char> line(text.begin(), text.end());
    line.push_back(0);
    g_line.receiver(line.data());
    std::vector<std::string> out;
    out.swap(g_line.pieces);
    return out;
  }

  // What the network service enumerates: key and body path of each entry,
  // and how often the end was reported.
  struct Listing {
    std::vector<std::pair<std::string, std::string>> entries;
    int ends = 0;
  };
  Listing Enumerate() {
    Listing l;
    auto callback = [](const char* key, const char* path, uint32_t, void* context) -> int32_t {
      auto* out = static_cast<Listing*>(context);
      if (!key && !path) {
        ++out->ends;
      } else {
        out->entries.emplace_back(key ? key : "", path ? path : "");
      }
      return 1;
    };
    EXPECT_EQ(Service()->EnumerateCache(callback, &l), NW_OK);
    return l;
  }

  ICache* Service() { return static_cast<ICache*>(fw_GetNetworkService()); }

  nwHttpCache* cache_ = nullptr;
};

// One stored response: how it is described and its body.
struct Stored {
  const char* name;
  const char* url;
  uint32_t flags;      // response flags
  const char* etag;
  uint16_t givenFlags; // record flags the caller asks for
  std::string body;
};

TEST_F(AgentDelCache, DelCacheEmptiesTheCacheOfEveryKindOfEntryAndItsBodies) {
  ASSERT_EQ(Service(), static_cast<ICache*>(nw_GetCacheService())) << "the agent must reach the real service";
  const std::vector<Stored> stored = {
      {"plain with a tag", "http://a.test/page.html", 0, "\"p1\"", 0, std::string(3000, 'p')},
      {"large", "http://a.test/big.bin", 0, "\"b1\"", 0, std::string(70000, 'L')},
      {"run only", "http://a.test/nocache", NW_INFO_NO_CACHE, nullptr, 0, "run-only body"},
      {"grouped", "http://b.test/kept", NW_INFO_ETERNITY, "\"g1\"", 0, std::string(500, 'g')},
      {"no-store", "http://b.test/private", NW_INFO_NO_STORE, "\"n1\"", 0, "owner scoped"},
      {"plain key", "http://c.test/plainkey", 0, "\"k1\"", 0x0010, "plain key body"},
  };
  std::vector<std::string> paths;
  uint32_t serial = 700;
  for (const Stored& s : stored) {
    SCOPED_TRACE(s.name);
    nwCacheEntry* e = nwCacheEntry::CreateNew(nw_Context(), fw_StrCopy(s.url), "wps://cache", serial++);
    ASSERT_NE(e, nullptr);
    Response r;
    r.info.flags = NW_INFO_PERSIST_UNKNOWN | s.flags;
    if (s.etag) nwRequestInfo::SetText(&r.info.etag, s.etag);
    if (s.flags & NW_INFO_ETERNITY) {
      r.info.cacheGroup = "agent-group";
      r.info.eternity = 7;
    }
    r.info.contentLength = int32_t(s.body.size());
    ASSERT_EQ(e->Fill(&r.info, 0, s.givenFlags), 1);
    ASSERT_EQ(e->Write(s.body.data(), int32_t(s.body.size())), 1);
    const std::string path = e->GetBodyPath();
    ASSERT_EQ(e->Commit(0, 0), 1);
    ASSERT_TRUE(Exists(path)) << path;
    EXPECT_EQ(ReadFile(path), s.body);
    paths.push_back(path);
  }

  // Everything is there before the command: in the index file and through
  // the service.
  const PyIndex before = CacheIndex();
  ASSERT_TRUE(before.ok);
  EXPECT_EQ(before.records.size(), stored.size());
  EXPECT_GT(before.total + before.protectedTotal, 0);
  for (const Stored& s : stored) {
    EXPECT_EQ(Service()->IsCached(s.url, 2), NW_OK) << s.url;
  }
  const Listing listed = Enumerate();
  EXPECT_FALSE(listed.entries.empty());
  EXPECT_EQ(listed.ends, 1);

  // Spaces and case do not matter to the agent.
  EXPECT_EQ(Send("*NQR* delcache"), (std::vector<std::string>{"DELCACHE:1\r\n"}));

  const Listing after = Enumerate();
  EXPECT_TRUE(after.entries.empty()) << after.entries.size() << " left, first " << after.entries[0].first;
  EXPECT_EQ(after.ends, 1);
  for (const Stored& s : stored) {
    EXPECT_EQ(Service()->IsCached(s.url, 2), NW_FAIL) << s.url;
  }
  for (const std::string& p : paths) {
    EXPECT_FALSE(Exists(p)) << p << " outlived the deletion";
  }
  // The index holds no record and accounts for no byte, and it was emptied
  // in place: nothing else of the storage was touched.
  const PyIndex index = CacheIndex();
  ASSERT_TRUE(index.ok);
  EXPECT_TRUE(index.records.empty());
  EXPECT_EQ(index.total, 0);
  EXPECT_EQ(index.protectedTotal, 0);
  EXPECT_EQ(index.tag, before.tag);
  EXPECT_EQ(Recording()->purgeRequests, 0);
  for (const std::string& d : Recording()->deleted) {
    EXPECT_EQ(d.rfind("wps://cache/SAVEFILE", 0), 0u) << d;
  }

  // The cache is usable again afterwards, and a second deletion of the
  // emptied cache succeeds too.
  nwCacheEntry* again = nwCacheEntry::CreateNew(nw_Context(), fw_StrCopy("http://a.test/again"), "wps://cache", serial++);
  ASSERT_NE(again, nullptr);
  Response r;
  nwRequestInfo::SetText(&r.info.etag, "\"a\"");
  ASSERT_EQ(again->Fill(&r.info, 0, 0), 1);
  ASSERT_EQ(again->Write("again", 5), 1);
  const std::string againPath = again->GetBodyPath();
  ASSERT_EQ(again->Commit(0, 0), 1);
  ASSERT_EQ(Enumerate().entries.size(), 1u);
  EXPECT_EQ(Send("*NQR*DELCACHE"), (std::vector<std::string>{"DELCACHE:1\r\n"}));
  EXPECT_TRUE(Enumerate().entries.empty());
  EXPECT_FALSE(Exists(againPath));
  EXPECT_EQ(Send("*NQR*DELCACHE"), (std::vector<std::string>{"DELCACHE:1\r\n"}));
}

TEST_F(AgentDelCache, DelCacheWithoutAnIndexSucceedsAndLeavesNothing) {
  Storage()->Delete(cachetest::kCacheIndex, 0);
  EXPECT_EQ(Send("*NQR*DELCACHE"), (std::vector<std::string>{"DELCACHE:1\r\n"}));
  EXPECT_TRUE(Enumerate().entries.empty());
  EXPECT_EQ(Recording()->purgeRequests, 0);
}

TEST_F(AgentDelCache, AMutedAgentLeavesTheCacheAlone) {
  nwCacheEntry* e = nwCacheEntry::CreateNew(nw_Context(), fw_StrCopy("http://m.test/"), "wps://cache", 900);
  ASSERT_NE(e, nullptr);
  Response r;
  nwRequestInfo::SetText(&r.info.etag, "\"m\"");
  ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
  ASSERT_EQ(e->Write("muted", 5), 1);
  const std::string path = e->GetBodyPath();
  ASSERT_EQ(e->Commit(0, 0), 1);
  ASSERT_EQ(E().System()->TestSetMuted(1), MW_OK);
  EXPECT_TRUE(Send("*NQR*DELCACHE").empty());
  EXPECT_EQ(Enumerate().entries.size(), 1u) << "a muted agent acts on no command";
  EXPECT_TRUE(Exists(path));
  ASSERT_EQ(E().System()->TestSetMuted(0), MW_OK);
  EXPECT_EQ(Send("*NQR*DELCACHE"), (std::vector<std::string>{"DELCACHE:1\r\n"}));
  EXPECT_TRUE(Enumerate().entries.empty());
  EXPECT_FALSE(Exists(path));
}

}  // namespace
