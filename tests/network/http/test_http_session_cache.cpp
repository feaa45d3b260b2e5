// The HTTP session's cache step with the real HTTP cache on the real
// storage of a started engine (stores made by the cache's own factory), and
// with stores kept in memory where a test sets a record's fields directly:
// the modes before the network, the lookup's expiry rules, cached redirect
// chains, the lifetime arithmetic of storing, link entries.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "network/cache/nwBodyStores.h"
#include "network/cache/nwCacheRecord.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/url/nwUrl.h"
#include "network/http/nwBodyStoreChoice.h"
#include "network/http/nwHttpSession.h"
#include "network/http/wire/nwRequestInfo.h"
#include "tests/network/cache/cache_fixture.h"
#include "tests/network/http/context_fakes.h"
#include "tests/network/http/fake_cache_entry.h"
#include "tests/network/http/http_session_probe.h"
#include "tests/network/http/response_parser_util.h"

using hsession::Event;
using hsession::TestSession;
using hsession::TestTransaction;
using nwtest::FakeCacheEntry;

namespace {

// The store the next lookup opens, when a test hands one in; else the
// cache's own factory makes it.
IHTTPcache* g_next = nullptr;
std::vector<std::string>* g_opened = nullptr;

IHTTPcache* OpenStore(const char* url, uint32_t group, int32_t listed, const char* text) {
  if (g_opened) g_opened->push_back(url ? url : "");
  if (g_next) {
    IHTTPcache* s = g_next;
    g_next = nullptr;
    return s;
  }
  nwBodyStoreFactory* factory = nw_Context().StoreFactories().Http();
  return factory ? factory->CreateHTTPcache(url, group, listed, text) : nullptr;
}

class SessionCache : public cachetest::CacheTest {
 protected:
  void SetUp() override {
    cachetest::CacheTest::SetUp();
    if (HasFatalFailure()) return;
    g_opened = &opened_;
    g_next = nullptr;
    cache_ = nw_Context().HttpCache();
    ASSERT_NE(cache_, nullptr);
    config_ = new nwSessionConfig();
    config_->AddRef();
    Fresh();
  }
  void TearDown() override {
    session_.reset();
    if (config_) config_->Release();
    g_opened = nullptr;
    g_next = nullptr;
    cachetest::CacheTest::TearDown();
  }
  TestSession& Fresh() {
    session_.reset();
    t_ = std::make_unique<TestTransaction>();
    services_.stores = &stores_;
    session_ = std::make_unique<TestSession>(config_, services_);
    session_->BeginRequest();
    session_->transaction = t_.get();
    return *session_;
  }
  TestSession& S() { return *session_; }
  static uint32_t Now() { return rp::Now(); }

  // A link entry for `from` to `to` in the real cache, fresh for an hour.
  void StoreLink(const std::string& from, const std::string& to) {
    IHTTPcache* e = nw_Context().StoreFactories().Http()->CreateHTTPcache(from.c_str(), 0, 0, nullptr);
    ASSERT_NE(e, nullptr);
    nwRequestInfo info;
    info.statusCode = 301;
    ASSERT_EQ(S().StoreLinkText(e, to.c_str(), 0, Now() + 3600, &info), 1);
  }
  // A complete 200 response in the real cache, fresh for an hour.
  void StorePage(const std::string& url, const std::string& body, uint16_t recordFlags = 1) {
    IHTTPcache* e = nw_Context().StoreFactories().Http()->CreateHTTPcache(url.c_str(), 0, 0, nullptr);
    ASSERT_NE(e, nullptr);
    cachetest::Response r(200, 0x1001, "text/plain", int32_t(body.size()));
    ASSERT_EQ(e->Fill(&r.info, Now() + 3600, recordFlags), 1);
    ASSERT_EQ(e->Write(body.data(), int32_t(body.size())), 1);
    ASSERT_EQ(e->Commit(0, 0), 1);
  }
  std::string UrlText() {
    const char* t = S().url.GetText();
    std::string out = t ? t : "";
    if (t) S().url.Record()->CountDownUse();
    return out;
  }
  std::vector<uint32_t> EventCodes() const {
    std::vector<uint32_t> out;
    for (const Event& e : session_->events) out.push_back(e.code);
    return out;
  }
  // A store in memory kept by the fixture, handed to the next lookup.
  FakeCacheEntry& Next() {
    auto& e = *fakes_.emplace_back(std::make_unique<FakeCacheEntry>());
    e.keepAlive = true;
    g_next = &e;
    return e;
  }

  nwtest::StoreMaker stores_{&OpenStore};
  nwtest::SessionFake services_;
  nwHttpCache* cache_ = nullptr;
  nwSessionConfig* config_ = nullptr;
  std::vector<std::string> opened_;
  std::vector<std::unique_ptr<FakeCacheEntry>> fakes_;
  std::unique_ptr<TestTransaction> t_;
  std::unique_ptr<TestSession> session_;
};

// ------------------------------------------------------------- storing

// The lifetime of a stored response: an explicit Expires, Date equal to
// Expires, the defaults and their settings, grouped responses, error
// statuses, authenticated exchanges and the three modes.
TEST_F(SessionCache, StoringComputesTheLifetime) {
  const uint32_t kExpires = 2000000000u;
  struct Case {
    const char* name;
    int32_t mode;
    uint16_t status;
    uint32_t mediaCode;
    uint32_t date, expires, flags;
    int32_t authKind;
    int32_t defaultSeconds, precache;
    bool applyOnHtml;
    int64_t fromNow;       // expected expiry - now, or
    uint32_t exact;        // an exact expected expiry (when fromNow is -1)
    uint16_t recordFlags;  // given to Fill
  } cases[] = {
      {"explicit expiry", 1, 200, 0x1001, 0, kExpires, 0, 0, 50, 0, true, -1, kExpires, 1},
      {"Date equal to Expires", 1, 200, 0x1001, 1500000000u, 1500000000u, 0, 0, 50, 0, true, 0, 0, 0},
      {"the default", 1, 200, 0x1001, 0, 0, 0, 0, 50, 0, true, 50, 0, 0},
      {"precache first", 1, 200, 0x1001, 0, 0, 0, 0, 50, 100, true, 100, 0, 0},
      {"html without default", 1, 200, 0x1002, 0, 0, 0, 0, 50, 0, false, 0, 0, 0},
      {"html with default", 1, 200, 0x1002, 0, 0, 0, 0, 50, 0, true, 50, 0, 0},
      {"no-cache: no default", 1, 200, 0x1001, 0, 0, 0x40, 0, 50, 0, true, 0, 0, 0},
      {"grouped: 30 days more", 1, 200, 0x1001, 0, 0, 0x200, 0, 50, 0, true, 50 + 2592000, 0, 0},
      {"grouped explicit", 1, 200, 0x1001, 0, kExpires, 0x200, 0, 0, 0, true, -1, kExpires + 2592000u, 1},
      {"error status", 1, 404, 0x1001, 0, kExpires, 0, 0, 50, 0, true, -1, 1, 1},
      {"server error without expiry", 1, 503, 0x1001, 0, 0, 0, 0, 50, 0, true, -1, 1, 0},
      {"authenticated (1)", 1, 200, 0x1001, 0, 0, 0, 1, 50, 0, true, 0, 0, 0},
      {"authentication kind 3", 1, 200, 0x1001, 0, 0, 0, 3, 50, 0, true, 0, 0, 0},
      {"precache despite kind 1", 1, 200, 0x1001, 0, 0, 0, 1, 50, 70, true, 70, 0, 0},
      {"mode 0", 0, 200, 0x1001, 0, kExpires, 0, 0, 50, 0, true, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rp::SetInt("DEFAULT_CACHE_SECOND", c.defaultSeconds);
    rp::SetInt("MIME_PRECACHE_DEFAULT", c.precache);
    rp::SetBool("APPLY_DEFAULT_CACHE_SECOND_ON_HTML", c.applyOnHtml);
    config_->authKind = c.authKind;
    TestSession& s = Fresh();
    s.url.Parse("http://www.site.example/a");
    FakeCacheEntry entry;
    entry.keepAlive = true;
    s.cacheEntry = &entry;
    nwRequestInfo info;
    info.statusCode = c.status;
    info.mediaCode = c.mediaCode;
    info.date = c.date;
    info.expiry = c.expires;
    info.flags = c.flags;
    const uint32_t before = Now();
    s.StoreInCache(&info, c.mode);
    const uint32_t after = Now();
    ASSERT_EQ(entry.fills, 1);
    EXPECT_EQ(entry.filledFlags, c.recordFlags);
    if (c.fromNow < 0) {
      EXPECT_EQ(entry.filledExpiry, c.exact);
    } else {
      EXPECT_GE(int64_t(entry.filledExpiry), int64_t(before) + c.fromNow);
      EXPECT_LE(int64_t(entry.filledExpiry), int64_t(after) + c.fromNow);
    }
    EXPECT_EQ(s.cacheEntry, &entry);
    s.cacheEntry = nullptr;
  }
  config_->authKind = 0;
}

// Mode -1 renews the expiry; an explicit one voids the entity tag (record
// flag 1 on the real cache entry, which the revalidating lookup needs).
TEST_F(SessionCache, RenewingTouchesTheRealEntry) {
  const std::string url = "http://www.site.example/renew";
  StorePage(url, "hello", 0);
  rp::SetInt("DEFAULT_CACHE_SECOND", 0);
  rp::SetInt("MIME_PRECACHE_DEFAULT", 0);
  TestSession& s = Fresh();
  s.url.Parse(url.c_str());
  s.cacheEntry = nw_Context().StoreFactories().Http()->CreateHTTPcache(url.c_str(), 0, 0, nullptr);
  ASSERT_NE(s.cacheEntry, nullptr);
  ASSERT_EQ(s.cacheEntry->GetRecordFlags() & 1, 0);
  nwRequestInfo info;
  info.statusCode = 304;
  info.expiry = Now() + 7200;
  s.StoreInCache(&info, -1);
  EXPECT_EQ(s.cacheEntry->GetExpiry(), info.expiry);
  EXPECT_NE(s.cacheEntry->GetRecordFlags() & 1, 0);
  s.CommitEntry();
  EXPECT_EQ(s.cacheEntry, nullptr);
}

// Missing or unreadable lifetimes are written back as 0.
TEST_F(SessionCache, MissingLifetimesAreWrittenBackAsZero) {
  rp::SetBool("DEFAULT_CACHE_SECOND", true);  // the wrong type: unreadable as a number
  TestSession& s = Fresh();
  s.url.Parse("http://www.site.example/a");
  FakeCacheEntry entry;
  entry.keepAlive = true;
  s.cacheEntry = &entry;
  nwRequestInfo info;
  info.statusCode = 200;
  info.mediaCode = 0x1001;
  const uint32_t before = Now();
  s.StoreInCache(&info, 1);
  EXPECT_GE(entry.filledExpiry, before);
  EXPECT_LE(entry.filledExpiry, Now());
  fwRef store;
  ASSERT_TRUE(fw_CreateInstance(&store, CLSID_SETTINGS_STORE));
  mwSettingsEntry* e = nullptr;
  ASSERT_TRUE(fw_Succeeded(store.As<ISettingsStore>()->Find("HTTP_SETTING", "DEFAULT_CACHE_SECOND", &e)));
  int32_t value = -1;
  uint32_t size = 4;
  ASSERT_TRUE(fw_Succeeded(store.As<ISettingsStore>()->Read(e, CFG_TYPE_INT, &value, &size)));
  EXPECT_EQ(value, 0);
  s.cacheEntry = nullptr;
}

// ------------------------------------------------------------- lookup

// The expiry rules of the lookup on stores whose record fields are set.
TEST_F(SessionCache, LookupExpiryRules) {
  const uint32_t later = Now() + 3600;
  const uint32_t earlier = Now() - 3600;
  struct Case {
    const char* name;
    const char* url;
    int32_t check, revalidate;
    uint16_t flags;
    uint32_t expiry;
    int32_t contentLength, bodyLength;
    bool strong;
    int32_t option;
    int32_t served;
  } cases[] = {
      {"fresh", "http://s.example/a", 0, 0, 0, later, 5, 5, false, 0, 1},
      {"expired", "http://s.example/a", 0, 0, 0, earlier, 5, 5, false, 0, 0},
      {"no expiry", "http://s.example/a", 0, 0, 0, 0, 5, 5, false, 0, 0},
      {"revalidate without flag 1", "http://s.example/a", 0, 1, 0, later, 5, 5, false, 0, 0},
      {"revalidate with flag 1", "http://s.example/a", 0, 1, 1, later, 5, 5, false, 0, 1},
      {"must-revalidate", "http://s.example/a", 0, 0, 0x20, later, 5, 5, false, 0, 0},
      {"incomplete", "http://s.example/a", 0, 0, 0, later, 5, 3, false, 0, 0},
      {"length unknown, no check", "http://s.example/a", 0, 0, 0, later, -1, 5, false, 0, 0},
      {"length unknown, check", "http://s.example/a", 1, 0, 0, earlier, -1, 5, false, 0, 1},
      {"check: expired but whole", "http://s.example/a", 1, 0, 0, earlier, 5, 5, false, 0, 1},
      {"check: empty body", "http://s.example/a", 1, 0, 0, later, -1, 0, false, 0, 0},
      {"strong: no-cache", "http://s.example/a", 1, 0, 0x80, later, 5, 5, true, 0, 0},
      {"weak: no-cache", "http://s.example/a", 1, 0, 0x80, later, 5, 5, false, 0, 1},
      {"strong: must-revalidate", "http://s.example/a", 1, 0, 0x20, later, 5, 5, true, 0, 0},
      {"strong: no-store expired", "http://s.example/a", 1, 0, 0x100, earlier, 5, 5, true, 0, 0},
      {"strong: no-store fresh", "http://s.example/a", 1, 0, 0x100, later, 5, 5, true, 0, 1},
      {"https", "https://s.example/a", 0, 0, 0, later, 5, 5, false, 0, 0},
      {"https grouped copy", "https://s.example/a", 0, 0, 2, later, 5, 5, false, 0, 1},
      {"cache option 1", "http://s.example/a", 0, 0, 0, later, 5, 5, false, 1, 0},
      {"cache option 2 serves stale", "http://s.example/a", 0, 0, 0, earlier, 5, 5, false, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rp::SetBool("STRONG_EXPIRE_CHECK", c.strong);
    cache_->SetCacheOption(c.option);
    TestSession& s = Fresh();
    s.url.Parse(c.url);
    FakeCacheEntry& e = Next();
    e.recordFlags = c.flags;
    e.expiry = c.expiry;
    e.contentLength = c.contentLength;
    e.body = std::string(size_t(c.bodyLength), 'x');
    e.contentType = "text/plain";
    e.contentTypeCode = 0x1001;
    bool destroyed = false;
    e.destroyed = &destroyed;
    e.keepAlive = false;
    const int32_t served = s.LookupCache(&s.url, c.check, c.revalidate);
    EXPECT_EQ(served, c.served);
    if (served) {
      // Served: the store is gone and the transaction heard of it.
      EXPECT_TRUE(destroyed);
      EXPECT_EQ(s.cacheEntry, nullptr);
      EXPECT_EQ(EventCodes(), (std::vector<uint32_t>{NW_HEV_CACHED, NW_HEV_CACHE_BODY, NW_HEV_CONTENT,
                                                      NW_HEV_CACHE_INFO}));
      (void)fakes_.back().release();  // the session deleted it
    } else {
      // Not served: the store stays open for a conditional request.
      EXPECT_FALSE(destroyed);
      EXPECT_EQ(s.cacheEntry, &e);
      s.cacheEntry = nullptr;
    }
  }
  cache_->SetCacheOption(0);
}

// The key is the URL's text with its host in lower case.
TEST_F(SessionCache, TheKeyHasALowerCaseHost) {
  StorePage("http://www.site.example/Path/Page", "hello");
  TestSession& s = Fresh();
  s.url.Parse("http://WWW.Site.Example/Path/Page");
  EXPECT_EQ(s.LookupCache(&s.url, 0, 0), 1);
  ASSERT_FALSE(opened_.empty());
  EXPECT_EQ(opened_[0], "http://www.site.example/Path/Page");
}

// ------------------------------------------------------ cached redirects

// Three cached redirects are followed to the page; with a fourth the
// request goes to the network for the last location, with a store opened
// for it; a cycle stops with state 10; only http and https locations are
// followed.
TEST_F(SessionCache, CachedRedirectChains) {
  const std::string b = "http://127.0.0.1:1/";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<std::string> pages;
    int32_t served;
    int32_t state;
    std::string finalUrl;
    std::vector<std::string> locations;
  } cases[] = {
      {"three", {{b + "a", b + "b"}, {b + "b", b + "c"}, {b + "c", b + "d"}}, {b + "d"}, 1, NW_HTTP_NONE, b + "d",
       {b + "b", b + "c", b + "d"}},
      {"four", {{b + "a", b + "b"}, {b + "b", b + "c"}, {b + "c", b + "d"}, {b + "d", b + "e"}}, {b + "e"}, 0,
       NW_HTTP_NONE, b + "e", {b + "b", b + "c", b + "d", b + "e"}},
      {"cycle", {{b + "a", b + "b"}, {b + "b", b + "a"}}, {}, 1, NW_HTTP_REDIRECT_FAILED, b + "b",
       {b + "b", b + "a", b + "b"}},
      {"ftp location", {{b + "a", "ftp://127.0.0.1/f"}}, {}, 0, NW_HTTP_NONE, b + "a", {"ftp://127.0.0.1/f"}},
      {"mailto location", {{b + "a", "mailto:x@example.com"}}, {}, 0, NW_HTTP_NONE, b + "a",
       {"mailto:x@example.com"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case under a path of its own.
    const std::string tag = "r" + std::to_string(round++) + "/";
    auto place = [&](const std::string& u) { return u.rfind(b, 0) == 0 ? b + tag + u.substr(b.size()) : u; };
    for (const auto& l : c.links) StoreLink(place(l.first), place(l.second));
    for (const auto& p : c.pages) StorePage(place(p), "page");
    TestSession& s = Fresh();
    s.url.Parse(place(b + "a").c_str());
    opened_.clear();
    EXPECT_EQ(s.LookupCache(&s.url, 0, 0), c.served);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(UrlText(), place(c.finalUrl));
    std::vector<std::string> expected;
    for (const auto& l : c.locations) expected.push_back(place(l));
    EXPECT_EQ(s.locations, expected);
    if (c.name == std::string("three")) {
      EXPECT_EQ(s.Count(NW_HEV_CACHED), 1);
      EXPECT_EQ(s.lastStatus, 302);
    }
    if (c.name == std::string("four")) {
      // The network's response is to be stored under the location.
      ASSERT_NE(s.cacheEntry, nullptr);
      EXPECT_EQ(std::string(s.cacheEntry->GetKey()), place(b + "e"));
      EXPECT_EQ(s.Count(NW_HEV_CACHED), 0);
    }
    if (c.state == NW_HTTP_REDIRECT_FAILED || c.served == 0) {
      EXPECT_EQ(s.Count(NW_HEV_CACHED), 0);
    }
  }
}

// A link reads back its text and the group id written behind it.
TEST_F(SessionCache, LinksReadBackTextAndGroup) {
  struct Case {
    std::string body;
    int32_t contentLength;
    uint16_t kind;
    uint32_t storeId;
    int32_t ok;
    std::string text;
    uint32_t id;
  } cases[] = {
      {std::string("http://x/\0\x78\x56\x34\x12", 14), 14, 0x8001, 0, 1, "http://x/", 0x12345678u},
      {std::string("http://x/\0\x78\x56\x34\x12", 14), 14, 0x8001, 9, 1, "http://x/", 9},
      {"http://x/", 9, 0x8001, 0, 1, "http://x/", 0},
      {"http://x/", 9, 0x1001, 0, 0, "", 0},
      {"", 0, 0x8001, 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    FakeCacheEntry e;
    e.body = c.body;
    e.contentLength = c.contentLength;
    e.contentTypeCode = c.kind;
    e.cacheId = c.storeId;
    char* text = nullptr;
    uint32_t id = 77;
    EXPECT_EQ(nwHttpSession::ReadLink(&e, &text, &id), c.ok);
    if (c.ok) {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), c.text);
      EXPECT_EQ(id, c.id);
    }
    fw_Free(text);
  }
}

// The link description: status 302, kind 0x8001, length 0, version 11, the
// dates and the cache flags of the response; record flags by cache id.
TEST_F(SessionCache, TheLinkDescription) {
  struct Case {
    uint32_t cacheId;
    int32_t grouped;
    uint16_t recordFlags;
  } cases[] = {{0, 0, 1}, {0, 1, 1}, {5, 1, 16}, {5, 0, 2}};
  for (const Case& c : cases) {
    TestSession& s = Fresh();
    s.url.Parse("http://www.site.example/a");
    struct Seen {
      int16_t status = 0;
      uint32_t kind = 0, flags = 0, date = 0, expiry = 0, lastModified = 0;
      int32_t length = 1;
      uint8_t version = 0;
      uint16_t recordFlags = 0;
    };
    static Seen seen;
    class Catch : public FakeCacheEntry {
     public:
      int32_t Fill(nwRequestInfo* i, uint32_t exp, uint16_t f) override {
        seen = Seen{int16_t(i->statusCode), i->mediaCode, i->flags, i->date, i->expiry, i->lastModified,
                    i->contentLength, i->httpVersion, f};
        return FakeCacheEntry::Fill(i, exp, f);
      }
    } entry;
    entry.keepAlive = true;
    nwRequestInfo info;
    info.statusCode = 200;
    info.date = 10;
    info.expiry = 20;
    info.lastModified = 5;
    info.flags = 0x20 | 0x100 | 0x200 | 0x8;
    EXPECT_EQ(s.StoreLink(&entry, c.cacheId, 99, c.grouped, &info), &entry);
    EXPECT_EQ(seen.status, 302);
    EXPECT_EQ(seen.kind, 0x8001u);
    EXPECT_EQ(seen.length, 0);
    EXPECT_EQ(seen.version, 11);
    EXPECT_EQ(seen.date, 10u);
    EXPECT_EQ(seen.expiry, 20u);
    EXPECT_EQ(seen.lastModified, 5u);
    EXPECT_EQ(seen.flags & 0x360u, 0x320u);
    EXPECT_EQ(seen.flags & 0x8u, nwRequestInfo().flags & 0x8u);
    EXPECT_EQ(seen.recordFlags, c.recordFlags);
    EXPECT_EQ(entry.filledExpiry, 99u);
    EXPECT_EQ(s.multipartFlags[0], 1);
    EXPECT_EQ(s.multipartExpiry, 20u);
  }
}

TEST_F(SessionCache, VisitedTextsAreKeptOnce) {
  fwList list;
  EXPECT_EQ(nwHttpSession::AddVisited(&list, "http://a/"), 1);
  EXPECT_EQ(nwHttpSession::AddVisited(&list, "http://a/"), 0);
  EXPECT_EQ(nwHttpSession::AddVisited(&list, "http://A/"), 1);
  EXPECT_EQ(nwHttpSession::AddVisited(&list, ""), 0);
  EXPECT_EQ(nwHttpSession::AddVisited(&list, nullptr), 0);
  EXPECT_EQ(list.GetCount(), 2u);
  for (fwWord w = list.GetFirst(); w; w = list.GetNext()) fw_Free(reinterpret_cast<char*>(w));
}

// ------------------------------------------------------------ the modes

// What each mode does before the network, against the real cache: a page
// of the cache is served in modes 1, 2, 5; mode 6 needs an explicit
// expiry; a miss in mode 2 is state 15; modes 3, 7, 9, 10, 12 open a store;
// 4, 8, 11 open none; a "cid:" URL never reaches the network.
TEST_F(SessionCache, ModesBeforeTheNetwork) {
  const std::string page = "http://127.0.0.1:1/modes/page";
  const std::string missing = "http://127.0.0.1:1/modes/missing";
  StorePage(page, "hello");
  {
    // A page stored without explicit expiry (record flag 1 missing).
    IHTTPcache* e = nw_Context().StoreFactories().Http()->CreateHTTPcache((page + "2").c_str(), 0, 0, nullptr);
    ASSERT_NE(e, nullptr);
    cachetest::Response r(200, 0x1001, "text/plain", 5);
    ASSERT_EQ(e->Fill(&r.info, Now() + 3600, 0), 1);
    ASSERT_EQ(e->Write("hello", 5), 1);
    ASSERT_EQ(e->Commit(0, 0), 1);
  }
  struct Case {
    uint32_t mode;
    std::string url;
    int32_t answer;
    int32_t state;
    bool storeOpen;
    int finishes;
  } cases[] = {
      {1, page, 0, NW_HTTP_NONE, false, 1},     {1, missing, 1, NW_HTTP_NONE, true, 0},
      {2, page, 0, NW_HTTP_NONE, false, 0},     {2, missing, 0, NW_HTTP_NOT_IN_CACHE, false, 0},
      {5, page, 0, NW_HTTP_NONE, false, 1},     {6, page, 0, NW_HTTP_NONE, false, 1},
      {6, page + "2", 1, NW_HTTP_NONE, true, 0}, {1, page + "2", 0, NW_HTTP_NONE, false, 1},
      {3, page, 1, NW_HTTP_NONE, true, 0},      {7, page, 1, NW_HTTP_NONE, true, 0},
      {9, page, 1, NW_HTTP_NONE, true, 0},      {10, page, 1, NW_HTTP_NONE, true, 0},
      {12, page, 1, NW_HTTP_NONE, true, 0},     {4, page, 1, NW_HTTP_NONE, false, 0},
      {8, page, 1, NW_HTTP_NONE, false, 0},     {11, page, 1, NW_HTTP_NONE, false, 0},
      {13, page, 1, NW_HTTP_NONE, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.url);
    TestSession& s = Fresh();
    s.url.Parse(c.url.c_str());
    s.cacheMode = c.mode;
    EXPECT_EQ(s.ApplyCacheMode(), c.answer);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.cacheEntry != nullptr, c.storeOpen);
    EXPECT_EQ(s.finishes, c.finishes);
    if (c.answer == 0) {
      EXPECT_EQ(s.releases, std::vector<uint8_t>{1});
    }
    delete s.cacheEntry;  // the stored page stays
    s.cacheEntry = nullptr;
  }
  // A non-zero group turns mode 3 into mode 1 (served from the cache).
  TestSession& s = Fresh();
  s.url.Parse(page.c_str());
  s.cacheMode = 3;
  s.groupId = 4;
  EXPECT_EQ(s.ApplyCacheMode(), 0);
  EXPECT_EQ(s.cacheMode, 1u);
  EXPECT_EQ(config_->redirectKind, 1);
}

TEST_F(SessionCache, ACidUrlIsServedFromTheCacheOrFailsWith14) {
  StorePage("cid:part1@example", "part");
  struct Case {
    const char* url;
    int32_t answer;
    int32_t state;
  } cases[] = {
      {"cid:part1@example", 1, NW_HTTP_NONE},
      {"cid:missing@example", 1, NW_HTTP_INVALID_URL},
      {"http://127.0.0.1:1/x", 0, NW_HTTP_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TestSession& s = Fresh();
    s.url.Parse(c.url);
    EXPECT_EQ(s.ServeCidOnly(), c.answer);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.cacheEntry, nullptr);
    EXPECT_EQ(s.releases.size(), size_t(c.answer));
    if (c.state == NW_HTTP_NONE && c.answer) {
      EXPECT_EQ(s.Count(NW_HEV_CACHED), 1);
    }
  }
}


// ------------------------------------------------------- http-equiv headers

std::string HttpDate(uint32_t t) {
  const time_t v = time_t(t);
  struct tm g = {};
  gmtime_r(&v, &g);
  char buffer[64];
  strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &g);
  return buffer;
}

// A header of a page applied to its cached record: Expires a month and ten
// years ahead, a second Expires, no-cache with and without the strong
// check, a URL the cache does not hold.
TEST_F(SessionCache, AHeaderOfThePageChangesItsCachedRecord) {
  nwNetworkSettings* settings = nw_Context().Settings();
  ASSERT_NE(settings, nullptr);
  const uint8_t wasStarted = settings->started;
  settings->started = 1;
  const uint32_t month = Now() + 30u * 86400u;
  const uint32_t tenYears = Now() + 3653u * 86400u;
  struct Case {
    const char* name;
    uint16_t flags;  // of the stored record
    bool strong;
    const char* header;
    std::string value;
    bool stored;  // the URL is in the cache
    int32_t answer;
    uint32_t expiry;
    uint16_t flagsAfter;
    bool etagKept;
  } cases[] = {
      {"Expires a month ahead", 0, false, "Expires", HttpDate(month), true, 1, month, 1, true},
      {"Expires ten years ahead", 0, false, "Expires", HttpDate(tenYears), true, 1, 0, 1, true},
      {"a second Expires", 1, false, "Expires", HttpDate(month), true, 0, 12345, 1, true},
      {"no-cache", 0, false, "Cache-Control", "no-cache", true, 1, 0, 0, false},
      {"no-cache, strong", 0, true, "Pragma", "no-cache", true, 1, 0, 0x80, false},
      {"not cached", 0, false, "Expires", HttpDate(month), false, 0, 0, 0, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rp::SetBool("STRONG_EXPIRE_CHECK", c.strong);
    const std::string key = "http://127.0.0.1:1/equiv/" + std::to_string(round++);
    if (c.stored) {
      IHTTPcache* e = nw_Context().StoreFactories().Http()->CreateHTTPcache(key.c_str(), 0, 0, nullptr);
      ASSERT_NE(e, nullptr);
      cachetest::Response r(200, 0x1002, "text/html", 4);
      r.Etag("\"v1\"");
      r.info.lastModified = 1000;
      ASSERT_EQ(e->Fill(&r.info, 12345, c.flags), 1);
      ASSERT_EQ(e->Write("page", 4), 1);
      ASSERT_EQ(e->Commit(0, 0), 1);
    }
    nwUrl url;
    ASSERT_TRUE(fw_Succeeded(url.Parse(key.c_str())));
    EXPECT_EQ(nw_StoreResponseInCache(&url, c.header, c.value.c_str()), c.answer);
    if (!c.stored) continue;
    nwCacheRecord record;
    uint32_t id = 0;
    ASSERT_EQ(cache_->FindEntry(key.c_str(), &record, &id), 1);
    EXPECT_EQ(record.expiry, c.expiry);
    EXPECT_EQ(record.flags, c.flagsAfter);
    EXPECT_EQ(std::string(record.etag), c.etagKept ? "\"v1\"" : "");
    EXPECT_EQ(record.lastModified, c.strong ? 0u : 1000u);
  }
  settings->started = wasStarted;
}

}  // namespace
