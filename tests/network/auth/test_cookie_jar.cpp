// The cookie jar on the real storage: the index file byte by byte (read
// back by an independent Python reader), the count limit, block reuse,
// removal, the purge, repairs of a file left open or damaged, and the
// room rule that evicts old cookies instead of deleting the jar. Also the
// jar's index in memory: what it answers for a host and for a key and
// name, and a request among the cookies of other hosts, before and after
// the file was written back behind the jar.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/fwMemory.h"
#include "network/auth/nwCookieIndex.h"
#include "network/auth/nwCookieJar.h"
#include "network/http/nwNetworkContext.h"
#include "tests/network/auth/cookie_fixture.h"

namespace {

using cookietest::Cookie;
using cookietest::CookieTest;
using cookietest::PyJar;

nwCookieJar* TheJar() { return nw_Context().CookieJar(); }

int32_t Store(const char* key, const Cookie& c, int32_t currentRun = 0) {
  return TheJar()->StoreCookie(key, &c.f, nullptr, currentRun);
}

std::vector<std::string> Sent(const char* host, const char* path, bool secure = false, bool script = false) {
  nwCookieQuery q;
  q.host = host;
  q.path = path;
  q.secure = secure;
  q.forScript = script;
  fwList list;
  TheJar()->LoadMatching(q, &list);
  std::vector<std::string> names;
  for (fwWord w = list.GetFirst(); w; w = list.GetNext())
    names.push_back(reinterpret_cast<nwCookieRecord*>(w)->Field(NW_CF_NAME));
  nw_FreeCookieList(&list);
  return names;
}

TEST_F(CookieTest, AFreshDeviceGetsTheDirectoryAndAnEmptyIndex) {
  ASSERT_NE(TheJar(), nullptr);
  const std::string bytes = JarBytes();
  ASSERT_EQ(bytes.size(), 124u);
  EXPECT_EQ(bytes.substr(0, 10), std::string("COOKIE1.2\0", 10));
  EXPECT_EQ(bytes.substr(10), std::string(114, '\0'));
  PyJar j = Jar();
  EXPECT_TRUE(j.read);
  EXPECT_EQ(j.tag, "COOKIE1.2");
  EXPECT_EQ(j.count, 0u);
  int32_t count = -1;
  EXPECT_EQ(nw_Context().CookieJar()->GetInfo(&count), 1);
  EXPECT_EQ(count, 0);
  // Operations close the file again: the open flag is 0 between them.
  EXPECT_EQ(Jar().openFlag, 0u);
}

TEST_F(CookieTest, RecordDataHasTheDocumentedLengthAndLayout) {
  struct Case {
    Cookie cookie;
    int32_t length;
    std::string bytes;
  } cases[] = {
      {Cookie("n", "v"), 26, std::string("\0x.y/a\0\1\0\2n\0\3v\0\4\0\5\0\6\0\7\0\x08\0\0", 26)},
      {Cookie("n", "v").Flags(NW_COOKIE_SECURE), 32,
       std::string("\0x.y/a\0\1\0\2n\0\3v\0\4\0\5\0\6\0\7\0\x08secure\0\0", 32)},
      {Cookie("n", "").Path("/a").Domain(".x.y"), 31,
       std::string("\0x.y/a\0\1.x.y\0\2n\0\3\0\4/a\0\5\0\6\0\7\0\x08\0\0", 31)},
  };
  for (const Case& c : cases) {
    uint8_t* data = nullptr;
    const int32_t n = nw_EncodeCookieRecord("x.y/a", &c.cookie.f, &data);
    ASSERT_EQ(n, c.length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(n)), c.bytes);
    nwCookieRecord r;
    EXPECT_EQ(nw_DecodeCookieRecord(data, n, &r), 1);
    EXPECT_STREQ(r.Field(NW_CF_KEY), "x.y/a");
    EXPECT_STREQ(r.Field(NW_CF_NAME), "n");
    fw_Free(r.data);
    fw_Free(data);
  }
  uint8_t* none = nullptr;
  const Cookie nameless("");
  EXPECT_EQ(nw_EncodeCookieRecord("x.y/a", &nameless.f, &none), 0);
  EXPECT_EQ(none, nullptr);
}

TEST_F(CookieTest, StoredRecordsReadBackByPython) {
  const uint32_t later = Now() + 3600;
  ASSERT_EQ(Store("x.y/a", Cookie("n", "v")), 1);
  ASSERT_EQ(Store("x.y/", Cookie("p", "q").Expires(later).Flags(NW_COOKIE_SECURE | NW_COOKIE_DOMAIN).Domain("x.y"),
                  1),
            1);
  PyJar j = Jar();
  ASSERT_EQ(j.records.size(), 2u);
  EXPECT_EQ(j.count, 2u);
  EXPECT_EQ(j.writes, 2u);
  EXPECT_EQ(j.listEnd, "ok");
  // Newest first; the first record at 124, its data right behind.
  const auto& newest = j.records[0];
  const auto& oldest = j.records[1];
  EXPECT_EQ(oldest.offset, 124);
  EXPECT_EQ(oldest.length, 26u);
  EXPECT_EQ(oldest.capacity, 26u);
  EXPECT_EQ(oldest.use, 1u);
  EXPECT_EQ(oldest.expiry, 0u);
  // A session cookie is stamped with the run even without the flag.
  EXPECT_EQ(oldest.run, TheJar()->RunStamp());
  EXPECT_EQ(oldest.prev, uint32_t(newest.offset));
  EXPECT_EQ(newest.offset, 124 + 32 + 26);
  EXPECT_EQ(newest.prev, 28u);
  EXPECT_EQ(newest.next, 124u);
  EXPECT_EQ(j.head, uint32_t(newest.offset));
  EXPECT_EQ(j.tail, 124u);
  EXPECT_TRUE(newest.ok && oldest.ok);
  EXPECT_EQ(newest.expiry, later);
  EXPECT_NE(newest.run, 0u);
  EXPECT_EQ(newest.run, TheJar()->RunStamp());
  EXPECT_EQ(newest.flags, NW_COOKIE_SECURE | NW_COOKIE_DOMAIN | NW_COOKIE_EXPIRES);
  EXPECT_EQ(newest.field[8], "secure");
  EXPECT_EQ(newest.field[1], "x.y");
  EXPECT_EQ(j.length, 124 + 32 + 26 + 32 + int32_t(newest.length));
}

TEST_F(CookieTest, TheDefaultLimitKeepsThreeHundredAndOneAndDropsTheOldest) {
  for (int i = 0; i < 302; ++i) {
    const std::string name = "c" + std::to_string(i);
    ASSERT_EQ(Store("x.y/", Cookie(name.c_str())), 1) << i;
  }
  PyJar j = Jar();
  ASSERT_EQ(j.records.size(), 301u);
  EXPECT_EQ(j.count, 301u);
  EXPECT_EQ(j.records.front().field[2], "c301");
  EXPECT_EQ(j.records.back().field[2], "c1");  // c0 went first
  // The freed block of c0 (26 data bytes) went to the free list; c301 (28)
  // did not fit it.
  ASSERT_EQ(j.freeBlocks.size(), 1u);
  EXPECT_EQ(j.freeBlocks[0].first, 124);
  EXPECT_EQ(j.freeBlocks[0].second, 26);
  EXPECT_EQ(j.listEnd, "ok");
}

TEST_F(CookieTest, FreedBlocksAreReusedBySizeSmallestFirst) {
  ASSERT_EQ(Store("x.y/", Cookie("a", std::string(40, 'a').c_str())), 1);
  ASSERT_EQ(Store("x.y/", Cookie("b", std::string(10, 'b').c_str())), 1);
  ASSERT_EQ(Store("x.y/", Cookie("c", std::string(20, 'c').c_str())), 1);
  ASSERT_EQ(Store("x.y/", Cookie("keep")), 1);
  const int32_t length = Jar().length;
  ASSERT_EQ(TheJar()->RemoveCookies("x.y/", "a"), 1);
  ASSERT_EQ(TheJar()->RemoveCookies("x.y/", "b"), 1);
  ASSERT_EQ(TheJar()->RemoveCookies("x.y/", "c"), 1);
  PyJar j = Jar();
  ASSERT_EQ(j.freeBlocks.size(), 3u);
  EXPECT_LT(j.freeBlocks[0].second, j.freeBlocks[1].second);
  EXPECT_LT(j.freeBlocks[1].second, j.freeBlocks[2].second);
  EXPECT_EQ(j.count, 1u);
  // A record of 30 data bytes takes the 34-byte block (b's), not a larger.
  const int32_t bBlock = j.freeBlocks[0].first;
  ASSERT_EQ(Store("x.y/", Cookie("d", "123456")), 1);
  j = Jar();
  EXPECT_EQ(j.length, length);  // the file did not grow
  ASSERT_EQ(j.records.size(), 2u);
  EXPECT_EQ(j.records[0].offset, bBlock);
  EXPECT_EQ(j.records[0].capacity, 34u);
  EXPECT_EQ(j.records[0].length, 30u);
  EXPECT_EQ(j.freeBlocks.size(), 2u);
}

TEST_F(CookieTest, ReplacingAndRemovingCompareDomainPathAndNameExactly) {
  ASSERT_EQ(Store("x.y/a", Cookie("n", "1")), 1);
  ASSERT_EQ(Store("w.x.y/a", Cookie("n", "2")), 1);
  ASSERT_EQ(Store("x.y/a/b", Cookie("n", "3")), 1);
  // Same key and name: replaced, the others stay.
  ASSERT_EQ(Store("x.y/a", Cookie("n", "4")), 1);
  PyJar j = Jar();
  ASSERT_EQ(j.records.size(), 3u);
  EXPECT_EQ(j.records[0].field[3], "4");
  EXPECT_EQ(j.records[0].field[0], "x.y/a");
  // Max-Age=0 removes exactly that cookie and stores nothing.
  EXPECT_EQ(Store("w.x.y/a", Cookie("n").MaxAge(0)), 0);
  j = Jar();
  ASSERT_EQ(j.records.size(), 2u);
  for (const auto& r : j.records) EXPECT_NE(r.field[0], "w.x.y/a");
  // An expired cookie is not stored, and removes its namesake.
  EXPECT_EQ(Store("q.r/", Cookie("old").Expires(Now() - 10)), 0);
  EXPECT_EQ(Jar().records.size(), 2u);
  EXPECT_EQ(Store("x.y/a/b", Cookie("n").Expires(Now() - 10)), 1);
  EXPECT_EQ(Jar().Names(), std::vector<std::string>{"n"});
  // So does a negative Max-Age.
  EXPECT_EQ(Store("x.y/a", Cookie("n").MaxAge(-1)), 1);
  EXPECT_TRUE(Jar().records.empty());
}

TEST_F(CookieTest, RequestsSkipExpiredAndEarlierRunsAndCountUses) {
  ASSERT_EQ(Store("x.y/", Cookie("session"), 1), 1);
  ASSERT_EQ(Store("x.y/", Cookie("lasting").Expires(Now() + 100)), 1);
  ASSERT_EQ(Store("x.y/", Cookie("soon").Expires(Now() + 1)), 1);
  EXPECT_EQ(Sent("x.y", "/"), (std::vector<std::string>{"session", "lasting", "soon"}));
  PyJar j = Jar();
  for (const auto& r : j.records) EXPECT_EQ(r.use, 2u) << r.field[2];
  // Another run: a different stamp leaves the session cookie out.
  const uint32_t stamp = TheJar()->RunStamp();
  int32_t sessionAt = 0;
  for (const auto& r : j.records)
    if (r.field[2] == "session") sessionAt = r.offset;
  ASSERT_TRUE(PatchWord(sessionAt + 24, stamp + 1));
  // And an expiry in the past leaves "soon" out.
  for (const auto& r : j.records)
    if (r.field[2] == "soon") {
      ASSERT_TRUE(PatchWord(r.offset + 20, Now() - 5));
    }
  EXPECT_EQ(Sent("x.y", "/"), std::vector<std::string>{"lasting"});
}

TEST_F(CookieTest, HostOnlyDomainAndPathMatchingFollowRfc6265) {
  ASSERT_EQ(Store("a.com/", Cookie("hostonly")), 1);
  ASSERT_EQ(Store("a.com/", Cookie("domain").Domain("a.com")), 1);
  ASSERT_EQ(Store("a.com/docs", Cookie("docs").Domain(".a.com").Path("/docs")), 1);
  ASSERT_EQ(Store("a.com/", Cookie("sec").Flags(NW_COOKIE_SECURE)), 1);
  ASSERT_EQ(Store("a.com/", Cookie("http").Flags(NW_COOKIE_HTTP_ONLY)), 1);
  struct Case {
    const char* host;
    const char* path;
    bool secure;
    bool script;
    std::vector<std::string> names;
  } const cases[] = {
      {"a.com", "/", false, false, {"hostonly", "domain", "http"}},
      {"a.com", "/", true, false, {"hostonly", "domain", "sec", "http"}},
      {"a.com", "/", true, true, {"hostonly", "domain", "sec"}},
      {"www.a.com", "/", false, false, {"domain"}},
      {"evila.com", "/", false, false, {}},
      {"a.com.evil", "/", false, false, {}},
      {"a.com", "/docs", false, false, {"hostonly", "domain", "docs", "http"}},
      {"a.com", "/docs/x", false, false, {"hostonly", "domain", "docs", "http"}},
      {"a.com", "/docsearch", false, false, {"hostonly", "domain", "http"}},
      {"b.a.com", "/docs/", false, false, {"domain", "docs"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sent(c.host, c.path, c.secure, c.script), c.names) << c.host << c.path << c.secure << c.script;
  // An IP host never takes a suffix match.
  ASSERT_EQ(Store("0.0.1/", Cookie("ip").Domain("0.0.1")), 1);
  EXPECT_TRUE(Sent("10.0.0.1", "/").empty());
  EXPECT_FALSE(nw_CookieDomainMatch("10.0.0.1", "0.0.1", false));
  EXPECT_TRUE(nw_CookieDomainMatch("10.0.0.1", "10.0.0.1", false));
}

TEST_F(CookieTest, ThePurgeKeepsOnlyPersistentCookiesOfEarlierRuns) {
  ASSERT_EQ(Store("x.y/", Cookie("run"), 1), 1);
  ASSERT_EQ(Store("x.y/", Cookie("plain")), 1);
  ASSERT_EQ(Store("x.y/", Cookie("future").Expires(Now() + 1000)), 1);
  ASSERT_EQ(Store("x.y/", Cookie("futurerun").Expires(Now() + 1000), 1), 1);
  ASSERT_EQ(Store("x.y/", Cookie("maxage").MaxAge(1000)), 1);
  EXPECT_EQ(TheJar()->RemoveCookies(nullptr, nullptr), 1);
  PyJar j = Jar();
  EXPECT_EQ(j.Names(), (std::vector<std::string>{"maxage", "future"}));
  EXPECT_EQ(j.count, 2u);
}

TEST_F(CookieTest, AFileLeftOpenKeepsTheRecordsThatReadBackSound) {
  // Lasting cookies: the next run sends them.
  ASSERT_EQ(Store("x.y/", Cookie("one").Expires(Now() + 1000)), 1);
  ASSERT_EQ(Store("x.y/", Cookie("two").Expires(Now() + 1000)), 1);
  ASSERT_EQ(Store("x.y/", Cookie("three").Expires(Now() + 1000)), 1);
  nw_Context().Tear();
  // A crash with the file open, and the oldest record's header damaged.
  PyJar before = Jar();
  ASSERT_EQ(before.records.size(), 3u);
  ASSERT_TRUE(PatchWord(16, 1));
  ASSERT_TRUE(PatchWord(before.records[2].offset + 12, 9999));  // a wrong back link
  // The next run.
  nw_Context().Build();
  EXPECT_EQ(Sent("x.y", "/"), (std::vector<std::string>{"two", "three"}));
  PyJar j = Jar();
  EXPECT_EQ(j.Names(), (std::vector<std::string>{"three", "two"}));
  EXPECT_EQ(j.count, 2u);
  EXPECT_EQ(j.openFlag, 0u);
  for (const auto& r : j.records) EXPECT_TRUE(r.ok);
}

TEST_F(CookieTest, ALoopInTheListStopsTheWalk) {
  ASSERT_EQ(Store("x.y/", Cookie("one")), 1);
  ASSERT_EQ(Store("x.y/", Cookie("two")), 1);
  ASSERT_EQ(Store("x.y/", Cookie("three")), 1);
  PyJar j = Jar();
  // The oldest record's next link points back at the newest.
  ASSERT_TRUE(PatchWord(j.records[2].offset + 16, uint32_t(j.records[0].offset)));
  EXPECT_EQ(Jar().listEnd, "loop");
  EXPECT_EQ(Sent("x.y", "/"), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(TheJar()->EnumerateAll(nullptr, nullptr), 1);
  // A loop in the free list makes allocation fail without writing.
  ASSERT_EQ(TheJar()->RemoveCookies("x.y/", "one"), 1);
  ASSERT_EQ(TheJar()->RemoveCookies("x.y/", "two"), 1);
  j = Jar();
  ASSERT_EQ(j.freeBlocks.size(), 2u);
  ASSERT_TRUE(PatchWord(j.freeBlocks[1].first + 16, uint32_t(j.freeBlocks[0].first)));
  const std::string bytes = JarBytes();
  EXPECT_EQ(Store("x.y/", Cookie("big", std::string(100, 'x').c_str())), 0);
  std::string after = JarBytes();
  // Only the open flag's round trip may have touched the file.
  EXPECT_EQ(after, bytes);
}

TEST_F(CookieTest, NoRoomEvictsTheOldestCookiesAndNeverDeletesTheJar) {
  ASSERT_EQ(Store("x.y/", Cookie("old", std::string(60, 'o').c_str())), 1);
  ASSERT_EQ(Store("x.y/", Cookie("mid", std::string(60, 'm').c_str())), 1);
  ASSERT_EQ(Store("x.y/", Cookie("new", std::string(60, 'n').c_str())), 1);
  // Fill the cookie volume up to its reserve.
  const int32_t free = Info("wps://cookie/", 13);
  ASSERT_GT(free, 0);
  ASSERT_TRUE(WriteFile("wps://cookie/filler", std::string(size_t(free - 100), 'f')));
  ASSERT_EQ(Store("x.y/", Cookie("late", "1")), 1);
  PyJar j = Jar();
  EXPECT_TRUE(j.read);
  EXPECT_EQ(j.Names(), (std::vector<std::string>{"late", "new", "mid"}));
  // A cookie that no freed block can take is refused after the evictions.
  EXPECT_EQ(Store("x.y/", Cookie("huge", std::string(500, 'h').c_str())), 0);
  j = Jar();
  EXPECT_TRUE(j.read);
  EXPECT_TRUE(j.records.empty());
  EXPECT_TRUE(Exists(cookietest::kJarPath));
}

TEST(CookieIndex, AnswersAHostWithItsDomainsAndAKeyWithItsNameNewestFirst) {
  nwCookieIndex index;
  // Added oldest first.
  const struct {
    int32_t at;
    const char* key;
    const char* name;
  } added[] = {
      {200, "a.com/", "n"},   {300, "b.a.com/x", "n"}, {400, "x.com/", "n"},    {500, "a.com/", "m"},
      {600, "ba.com/", "n"},  {700, "c.b.a.com/", "n"}, {800, "10.0.0.1/", "n"}, {900, "0.0.1/", "n"},
      {1000, "b.a.com", "n"},
  };
  for (const auto& a : added) index.Add(a.at, a.key, a.name);
  EXPECT_EQ(index.Size(), 9u);
  struct Case {
    const char* host;
    std::vector<int32_t> offsets;
  } const hosts[] = {
      {"a.com", {500, 200}},
      {"b.a.com", {1000, 500, 300, 200}},  // a key without a path is all host
      {"c.b.a.com", {1000, 700, 500, 300, 200}},
      {"ba.com", {600}},
      {"com", {}},
      {"", {}},
      {nullptr, {}},
      {"evil.x.com", {400}},
      // Candidates only: the jar's domain match turns an address's tail away.
      {"10.0.0.1", {900, 800}},
  };
  std::vector<int32_t> got;
  for (const Case& c : hosts) {
    index.ForHost(c.host, &got);
    EXPECT_EQ(got, c.offsets) << (c.host ? c.host : "(null)");
  }
  index.ForKeyAndName("a.com/", "m", &got);
  EXPECT_EQ(got, std::vector<int32_t>{500});
  index.ForKeyAndName("b.a.com/x", "m", &got);
  EXPECT_TRUE(got.empty());
  // A removed record is gone from both; a block used again moves to its
  // new key and becomes the newest.
  index.Remove(500);
  index.Remove(12345);
  index.Add(200, "z.com/", "n");
  EXPECT_EQ(index.Size(), 8u);
  EXPECT_FALSE(index.Has(500));
  index.ForHost("b.a.com", &got);
  EXPECT_EQ(got, (std::vector<int32_t>{1000, 300}));
  index.ForKeyAndName("a.com/", "m", &got);
  EXPECT_TRUE(got.empty());
  index.Add(1100, "z.com/", "n");
  index.ForKeyAndName("z.com/", "n", &got);
  EXPECT_EQ(got, (std::vector<int32_t>{1100, 200}));
  index.Clear();
  EXPECT_EQ(index.Size(), 0u);
  index.ForHost("z.com", &got);
  EXPECT_TRUE(got.empty());
}

TEST_F(CookieTest, ARequestAmongOtherHostsAndAFileWrittenBackBehindTheJar) {
  ASSERT_EQ(Store("a.com/", Cookie("d1").Domain("a.com")), 1);
  ASSERT_EQ(Store("x.com/", Cookie("x1")), 1);
  ASSERT_EQ(Store("b.a.com/", Cookie("h1")), 1);
  ASSERT_EQ(Store("ab.com/", Cookie("y1")), 1);
  ASSERT_EQ(Store("a.com/", Cookie("d2").Domain("a.com")), 1);
  // Oldest first across the host and its domain.
  EXPECT_EQ(Sent("b.a.com", "/"), (std::vector<std::string>{"d1", "h1", "d2"}));
  const std::string saved = JarBytes();
  ASSERT_EQ(Store("b.a.com/", Cookie("h2")), 1);
  ASSERT_EQ(Store("x.com/", Cookie("x1", "again")), 1);
  EXPECT_EQ(Sent("b.a.com", "/"), (std::vector<std::string>{"d1", "h1", "d2", "h2"}));
  EXPECT_EQ(Sent("x.com", "/"), std::vector<std::string>{"x1"});
  // Another writer puts the earlier file back while the jar has it closed:
  // the jar reads it as it now is.
  ASSERT_TRUE(WriteFile(cookietest::kJarPath, saved));
  EXPECT_EQ(Sent("b.a.com", "/"), (std::vector<std::string>{"d1", "h1", "d2"}));
  EXPECT_EQ(Sent("x.com", "/"), std::vector<std::string>{"x1"});
  ASSERT_EQ(Store("ab.com/", Cookie("y1", "again")), 1);
  PyJar j = Jar();
  ASSERT_EQ(j.records.size(), 5u);
  EXPECT_EQ(j.records[0].field[2], "y1");
  EXPECT_EQ(j.records[0].field[3], "again");
  EXPECT_EQ(j.listEnd, "ok");
}

TEST_F(CookieTest, ClearEmptiesTheJar) {
  ASSERT_EQ(Store("x.y/", Cookie("a")), 1);
  TheJar()->Clear();
  EXPECT_EQ(JarBytes().size(), 124u);
  int32_t count = -1;
  TheJar()->GetInfo(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(CookieTest, RequestsForHostsWithoutCookiesLeaveTheFileAloneUntilItChanges) {
  ASSERT_EQ(Store("a.com/", Cookie("a1")), 1);
  ASSERT_EQ(Store("b.com/", Cookie("b1")), 1);
  const std::string withB = JarBytes();
  ASSERT_EQ(TheJar()->RemoveCookies("b.com/", "b1"), 1);
  EXPECT_EQ(Sent("a.com", "/"), std::vector<std::string>{"a1"});
  // Hosts the jar holds nothing for: the file is neither opened nor
  // written (its open flag would move the volume's stamp on).
  const int32_t stamp = Info(cookietest::kJarPath, ST_INFO_CHANGE_STAMP);
  ASSERT_NE(stamp, 0);
  for (const char* host : {"b.com", "x.b.com", "com", "c.org"}) EXPECT_TRUE(Sent(host, "/").empty()) << host;
  EXPECT_EQ(Info(cookietest::kJarPath, ST_INFO_CHANGE_STAMP), stamp);
  // A host with a cookie is read from the file, its use counted.
  EXPECT_EQ(Sent("x.a.com", "/"), std::vector<std::string>{});
  EXPECT_EQ(Sent("a.com", "/"), std::vector<std::string>{"a1"});
  EXPECT_NE(Info(cookietest::kJarPath, ST_INFO_CHANGE_STAMP), stamp);
  EXPECT_EQ(Jar().openFlag, 0u);
  // Another writer puts back the file that held b1: the next request for
  // b.com reads the file as it now is.
  ASSERT_TRUE(WriteFile(cookietest::kJarPath, withB));
  EXPECT_EQ(Sent("b.com", "/"), std::vector<std::string>{"b1"});
  // The file made anew and empty behind the jar is noticed too.
  ASSERT_TRUE(WriteFile(cookietest::kJarPath, std::string("COOKIE1.2\0", 10) + std::string(114, '\0')));
  EXPECT_TRUE(Sent("b.com", "/").empty());
  EXPECT_TRUE(Sent("a.com", "/").empty());
}

}  // namespace
