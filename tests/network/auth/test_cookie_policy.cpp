// Set-Cookie parsing, the cookie policy (keys, the Domain rule, size limit,
// rejected domains and the confirmation callback, sending order), the
// cookie texts of ICache and the cookie list and item objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/nwClassIds.h"
#include "network/auth/nwCookieJar.h"
#include "network/auth/nwCookiePolicy.h"
#include "network/auth/nwCookieText.h"
#include "network/http/nwCacheService.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/url/nwUrl.h"
#include "tests/network/auth/cookie_fixture.h"

namespace {

using cookietest::Cookie;
using cookietest::CookieTest;

// Fetches the policy from nw_Context() at each call, so it still works after a test has torn the
// context down and built it again. A null string from the getter becomes "", since a std::string
// must not be built from a null pointer. With forScript true the answer is the script's view,
// which leaves out HttpOnly cookies.
std::string Text(const char* url, bool forScript = false) {
  fwString out;
  nw_GetCookieText(nw_Context().CookiePolicy(), &out, url, forScript);
  return out.GetString() ? out.GetString() : "";
}

// Hands the cookie fields straight to AcceptCookie, so the Set-Cookie parser plays no part. The
// result is 1 when the policy takes the cookie and 0 when it refuses. The URL check has to be
// EXPECT_TRUE: the ASSERT macros return without a value and only compile in void functions.
int32_t Accept(const char* url, const Cookie& c) {
  nwUrl u;
  EXPECT_TRUE(fw_Succeeded(u.Parse(url)));
  return nw_Context().CookiePolicy()->AcceptCookie(&u, &c.f, 0);
}

// Gives one "key name" string per stored record in the jar's own order, which is newest first. A
// key is the host or domain directly followed by the path, so a cookie "dom" for x.y with path /a
// reads "x.y/a dom".
std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  // The lambda captures nothing; the vector reaches it through the context pointer and is cast
  // back inside.
  nw_Context().CookieJar()->EnumerateAll(
      [](const nwCookieRecord* r, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(r->Field(NW_CF_KEY)) + " " +
                                                                   r->Field(NW_CF_NAME));
      },
      &keys);
  return keys;
}

// Flags tell which attributes were read, so a field whose flag is missing must keep its empty or
// zero default. Note the difference between two bad ages: "max-age=junk" sets the flag with age 0,
// while an empty "Max-Age=" sets no flag at all.
TEST(SetCookieParser, ValuesParseAsTheRuleSays) {
  struct Case {
    const char* value;
    const char* name;
    const char* text;
    uint32_t flags;
    const char* path;
    int32_t maxAge;
  } const cases[] = {
      {"a=1; Path=/x; Max-Age=60; Secure", "a", "1", NW_COOKIE_PATH | NW_COOKIE_MAX_AGE | NW_COOKIE_SECURE, "/x", 60},
      {"a=1; b=2", "a", "1", 0, "", 0},
      {"a=\"x y\"", "a", "x y", 0, "", 0},
      {"a=; Path=/", "a", "", NW_COOKIE_PATH, "/", 0},
      {"username=joe", "username", "joe", 0, "", 0},
      {"a=1; HttpOnly; path=/p", "a", "1", NW_COOKIE_HTTP_ONLY | NW_COOKIE_PATH, "/p", 0},
      {"a=1; commnet=hi; Version=1", "a", "1", NW_COOKIE_COMMENT | NW_COOKIE_VERSION, "", 0},
      {"a=1; secure-cookie", "a", "1", NW_COOKIE_SECURE, "", 0},
      {"a=1; max-age=junk", "a", "1", NW_COOKIE_MAX_AGE, "", 0},
      // An attribute that cannot be read is passed over and the next read.
      {"a=1; Path=/; Secure; HttpOnly", "a", "1", NW_COOKIE_PATH | NW_COOKIE_SECURE | NW_COOKIE_HTTP_ONLY, "/", 0},
      {"a=1; Path=; Secure", "a", "1", NW_COOKIE_SECURE, "", 0},
      {"a=1; Max-Age=; Path=/p; HttpOnly", "a", "1", NW_COOKIE_PATH | NW_COOKIE_HTTP_ONLY, "/p", 0},
      {"a=1; Unknown; Max-Age=5", "a", "1", NW_COOKIE_MAX_AGE, "", 5},
      {"a=1; Other=x; Secure; Path=/q", "a", "1", NW_COOKIE_SECURE | NW_COOKIE_PATH, "/q", 0},
      {"a=1; HttpOnly; Secure; Max-Age=7", "a", "1", NW_COOKIE_HTTP_ONLY | NW_COOKIE_SECURE | NW_COOKIE_MAX_AGE, "",
       7},
  };
  for (const Case& c : cases) {
    nwSetCookieParser p;
    p.Parse(c.value);
    // ASSERT, not EXPECT, because the pointer is dereferenced on the next line. The streamed value
    // names the failing table row.
    ASSERT_NE(p.Cookie(), nullptr) << c.value;
    const nwCookieFields& f = *p.Cookie();
    // EXPECT_STREQ treats a null pointer and "" as different, so a null string is turned into ""
    // before the comparison.
    EXPECT_STREQ(f.name.GetString() ? f.name.GetString() : "", c.name) << c.value;
    EXPECT_STREQ(f.value.GetString() ? f.value.GetString() : "", c.text) << c.value;
    EXPECT_EQ(f.flags, c.flags) << c.value;
    EXPECT_STREQ(f.path.GetString() ? f.path.GetString() : "", c.path) << c.value;
    EXPECT_EQ(f.maxAge, c.maxAge) << c.value;
  }
  nwSetCookieParser p;
  // The comma and blanks inside the date do not end the attribute, and the lower-case name is
  // recognised too. The parser keeps the leading dot of the domain; it is dropped later, when the
  // key is made.
  p.Parse("id=42; Domain=.x.y; expires=Sun, 06 Nov 1994 08:49:37 GMT");
  ASSERT_NE(p.Cookie(), nullptr);
  EXPECT_EQ(p.Cookie()->flags, NW_COOKIE_DOMAIN | NW_COOKIE_EXPIRES);
  EXPECT_STREQ(p.Cookie()->domain.GetString(), ".x.y");
  // The same moment as the date above, in seconds since 1 January 1970 UTC.
  EXPECT_EQ(p.Cookie()->expires, 784111777u);
}

// Attribute values a server may write that are not one word of their kind:
// each is passed over as a whole and "; Secure; HttpOnly" after it is kept.
TEST(SetCookieParser, AnUnreadableAttributeIsPassedOverAsAWhole) {
  struct Case {
    const char* attribute;
    uint32_t flags;  // besides Secure and HttpOnly
    int32_t maxAge;
    const char* path;
  } const cases[] = {
      {"Expires=0", 0, 0, ""},
      {"Expires=Thu Jan 01 2099 00:00:00 GMT", 0, 0, ""},
      {"Expires=Sun, 06 Nov 1994 08:49:37 GMT x", 0, 0, ""},
      {"Path=http://b.example/", 0, 0, ""},
      {"Path=/p?q; x", NW_COOKIE_PATH, 0, "/p?q"},
      {"Path=/p?q", NW_COOKIE_PATH, 0, "/p?q"},
      {"Path=/p q", NW_COOKIE_PATH, 0, "/p q"},  // blanks belong to a path
      {"Max-Age=1 2", 0, 0, ""},
      {"Domain=x:y", 0, 0, ""},
      {"Domain=a b", 0, 0, ""},
      {"Version=a b", 0, 0, ""},
      {"Version=\"a\" b", 0, 0, ""},
      {"Max-Age=5 x:y", 0, 0, ""},
      {"Max-Age=5; x:y", NW_COOKIE_MAX_AGE, 5, ""},
      {"Max-Age=5=", 0, 0, ""},
      {"Path=a b=", 0, 0, ""},
      {"Path=/a b=", NW_COOKIE_PATH, 0, "/a b="},
      {"x y=", 0, 0, ""},
      {"Other=http://b.example/", 0, 0, ""},
      {"http://b.example/", 0, 0, ""},
      // Readable ones are still read.
      {"Max-Age=5", NW_COOKIE_MAX_AGE, 5, ""},
      {"Path=/p", NW_COOKIE_PATH, 0, "/p"},
      // A Max-Age past the 32-bit range is its nearest end, never a wrap.
      {"Max-Age=4294967296", NW_COOKIE_MAX_AGE, INT32_MAX, ""},
      {"Max-Age=-99999999999", NW_COOKIE_MAX_AGE, INT32_MIN, ""},
  };
  for (const Case& c : cases) {
    // Both orders are tried because skipping too far would lose whichever attribute comes first.
    // For "s=1; Max-Age=5 x:y; Secure; HttpOnly" the skip must stop at the semicolon after x:y,
    // leaving exactly the two tail flags.
    for (const char* tail : {"; Secure; HttpOnly", "; HttpOnly; Secure"}) {
      const std::string value = std::string("s=1; ") + c.attribute + tail;
      nwSetCookieParser p;
      p.Parse(value.c_str());
      ASSERT_NE(p.Cookie(), nullptr) << value;
      const nwCookieFields& f = *p.Cookie();
      EXPECT_STREQ(f.name.GetString(), "s") << value;
      EXPECT_STREQ(f.value.GetString(), "1") << value;
      // Compares the whole flag word rather than single bits, so a skipped attribute that left its
      // own flag behind fails as well. "Max-Age=1 2" must leave neither the flag nor an age of 1.
      EXPECT_EQ(f.flags, c.flags | NW_COOKIE_SECURE | NW_COOKIE_HTTP_ONLY) << value;
      EXPECT_EQ(f.maxAge, c.maxAge) << value;
      EXPECT_STREQ(f.path.GetString() ? f.path.GetString() : "", c.path) << value;
    }
  }
}

TEST_F(CookieTest, AnUnreadableAttributeDoesNotStopAMaxAgeZeroDeleting) {
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "https://x.y/", "s=1"), 1);
  // "1 2" is not a readable age, so t is stored as if Max-Age were absent, while the Secure and
  // HttpOnly after it still count.
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "https://x.y/", "t=2; Max-Age=1 2; Secure; HttpOnly"), 1);
  EXPECT_EQ(Text("https://x.y/"), "s=1; t=2");
  // Neither Secure nor HttpOnly was lost.
  EXPECT_EQ(Text("http://x.y/"), "s=1");
  EXPECT_EQ(Text("https://x.y/", true), "s=1");
  // The unreadable Path is ignored, so the cookie gets the default path and with it the key of the
  // stored s. Max-Age=0 then deletes that record; under a different key s would have survived.
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "https://x.y/", "s=1; Path=http://b.example/; Max-Age=0"), 1);
  EXPECT_EQ(Text("https://x.y/"), "t=2");
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "https://x.y/", "t=2; Expires=0; Max-Age=0"), 1);
  EXPECT_EQ(Text("https://x.y/"), "");
}

TEST_F(CookieTest, AMaxAgePastTheRangeKeepsTheCookie) {
  // 4294967296 is 2^32 and would wrap to 0 in 32 bits, which means delete. 3000000000 would wrap
  // to a negative age with the same effect. Both are held at INT32_MAX instead, so the cookies
  // stay.
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "http://x.y/", "a=1; Max-Age=4294967296"), 1);
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "http://x.y/", "b=2; Max-Age=3000000000"), 1);
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "http://x.y/", "c=3; Max-Age=2147483647"), 1);
  EXPECT_EQ(Text("http://x.y/"), "a=1; b=2; c=3");
  // Held at INT32_MIN, and a negative age deletes the stored b just as 0 does.
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "http://x.y/", "b=2; Max-Age=-4294967297"), 1);
  EXPECT_EQ(Text("http://x.y/"), "a=1; c=3");
  // The sum is limited at both ends of the unsigned 32-bit range. 0xFFFFFF00 plus INT32_MAX would
  // overflow and gives the largest value; 100 - 101 would fall below zero and gives 0.
  EXPECT_EQ(nw_CookieExpiryAfter(0xFFFFFF00u, INT32_MAX), 0xFFFFFFFFu);
  EXPECT_EQ(nw_CookieExpiryAfter(100, -101), 0u);
  EXPECT_EQ(nw_CookieExpiryAfter(100, -100), 0u);
  EXPECT_EQ(nw_CookieExpiryAfter(100, 50), 150u);
}

TEST_F(CookieTest, KeysComeFromTheHostTheDomainAndThePath) {
  // No Path is set here, so the default path /a ends up in the key, after the request host.
  ASSERT_EQ(Accept("http://w.x.y/a/b.html", Cookie("def").DefaultPath("/a")), 1);
  ASSERT_EQ(Accept("http://w.x.y/a/b.html", Cookie("dom").Domain(".x.y").Path("/a")), 1);
  // A path starting with two slashes is stored under "/", not under "//x".
  ASSERT_EQ(Accept("http://w.x.y/a/b.html", Cookie("slashes").Path("//x")), 1);
  ASSERT_EQ(Accept("http://W.X.Y/", Cookie("bare")), 1);
  // The reverse of the order in which the cookies were accepted. Host letters are in lower case,
  // and the leading dot of ".x.y" is gone.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"w.x.y/ bare", "w.x.y/ slashes", "x.y/a dom", "w.x.y/a def"}));
}

TEST_F(CookieTest, APathNeverNamesAnotherHost) {
  struct Case {
    const char* url;
    const char* domain;
    const char* path;
    const char* key;
  } const cases[] = {
      {"http://w.x.y/a/b.html", nullptr, "http://victim.example/", "w.x.y/a"},
      {"http://w.x.y/a/b.html", nullptr, "victim.example/p", "w.x.y/a"},
      {"http://w.x.y/a/b.html", ".x.y", "http://victim.example/q", "x.y/a"},
      {"http://w.x.y/index", nullptr, "x", "w.x.y/"},
      {"http://w.x.y/a/b.html", nullptr, "/c/d", "w.x.y/c/d"},
  };
  // A path that does not begin with "/" is replaced by the directory of the request URL: /a/b.html
  // gives /a, and /index gives "/". "/c/d" is used as it stands. A Domain changes only the host
  // part of the key, so ".x.y" with a bad path gives x.y/a.
  for (const Case& c : cases) {
    Cookie cookie("n");
    cookie.Path(c.path);
    if (c.domain) cookie.Domain(c.domain);
    ASSERT_EQ(Accept(c.url, cookie), 1) << c.path;
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(c.key) + " n"}) << c.path;
    // Empties the jar for the next case, which expects exactly one key. It also shows that the
    // expected string really addresses the record.
    nw_Context().CookieJar()->RemoveCookies(c.key, "n");
    EXPECT_TRUE(Keys().empty()) << c.path;
  }
  // Refusals: no name, no URL, an invalid URL.
  EXPECT_EQ(Accept("http://w.x.y/", Cookie("")), 0);
  // Was never parsed, so it serves as the invalid URL.
  nwUrl none;
  const Cookie n("n");
  EXPECT_EQ(nw_Context().CookiePolicy()->AcceptCookie(&none, &n.f, 0), 0);
  EXPECT_EQ(nw_Context().CookiePolicy()->AcceptCookie(nullptr, &n.f, 0), 0);
}

// A domain matches the host itself or a parent at a dot: evila.com ends in "a.com" but is refused.
// An IP address must match as a whole, so 0.0.1 does not cover 10.0.0.1.
TEST_F(CookieTest, ADomainAttributeMustCoverTheRequestHost) {
  struct Case {
    const char* url;
    const char* domain;
    int32_t accepted;
  } const cases[] = {
      {"http://a.com/", "a.com", 1},          {"http://www.a.com/", ".a.com", 1},
      {"http://evila.com/", "a.com", 0},      {"http://a.com/", "evila.com", 0},
      {"http://a.com/", "com", 0},            {"http://localhost/", "localhost", 1},
      {"http://10.0.0.1/", "10.0.0.1", 1},    {"http://10.0.0.1/", "0.0.1", 0},
      {"http://b.a.com/", "c.a.com", 0},      {"http://WWW.A.COM/", "A.com", 1},
      // Public suffixes (the system's list through libpsl) are refused,
      // unless they are the request host itself.
      {"http://www.bbc.co.uk/", ".co.uk", 0}, {"http://www.bbc.co.uk/", "bbc.co.uk", 1},
      {"http://me.github.io/", "github.io", 0}, {"http://me.github.io/", "me.github.io", 1},
      {"http://co.uk/", "co.uk", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Accept(c.url, Cookie("n").Domain(c.domain)), c.accepted) << c.url << c.domain;
  // Whatever COOKIE_DOMAIN_COMPARE says.
  SetInt("HTTP_SETTING", "COOKIE_DOMAIN_COMPARE", 0);
  EXPECT_EQ(Accept("http://evil.org/", Cookie("x").Domain("bank.com")), 0);
  // The refused cookie must not have been stored under the domain it named.
  EXPECT_EQ(Text("http://bank.com/"), "");
  // The jar is not cleared between cases. The accepted a.com, .a.com and A.com cookies share one
  // key and replace each other, so a single n is left.
  EXPECT_EQ(Text("http://www.a.com/"), "n=v");
}

TEST_F(CookieTest, TheSizeLimitDropsLongNamesAndValues) {
  // The limit applies to name and value separately: ten characters pass and eleven are refused.
  // "short=0123456789" is longer than ten in total and is still stored.
  SetInt("HTTP_SETTING", "COOKIE_LIMITATION_SIZE", 10);
  EXPECT_EQ(Accept("http://x.y/", Cookie("short", "0123456789")), 1);
  EXPECT_EQ(Accept("http://x.y/", Cookie("long", "0123456789a")), 0);
  EXPECT_EQ(Accept("http://x.y/", Cookie("namelonger1", "v")), 0);
  EXPECT_EQ(Text("http://x.y/"), "short=0123456789");
  // The setting is changed between Tear and Build, so the policy that judges the next cookie
  // starts out with the new limit. With 0, a value of 3000 characters is accepted.
  nw_Context().Tear();
  SetInt("HTTP_SETTING", "COOKIE_LIMITATION_SIZE", 0);
  nw_Context().Build();
  EXPECT_EQ(Accept("http://x.y/", Cookie("long", std::string(3000, 'v').c_str())), 1);
}

// Keeps copies of the callback's strings, so the test can check them after AcceptCookie has
// returned.
struct Confirmed {
  int calls = 0;
  std::string site, name, value;
};
// The context is the Confirmed object given to nw_SetCookieConfirm; the fourth argument is
// ignored.
void OnConfirm(const char* domain, const char* name, const char* value, uint32_t, void* context) {
  auto* c = static_cast<Confirmed*>(context);
  ++c->calls;
  c->site = domain;
  c->name = name;
  c->value = value;
}

TEST_F(CookieTest, RejectedDomainsGoToTheConfirmationOrAreDropped) {
  SetText("COOKIE", "REJECT_DOMAIN", "x.y;");
  // With no callback set, a cookie for a rejected domain is refused outright.
  EXPECT_EQ(Accept("http://w.x.y/", Cookie("n", "1").Domain(".x.y")), 0);
  Confirmed confirmed;
  ASSERT_EQ(nw_SetCookieConfirm(nw_Context().CookiePolicy(), &OnConfirm, &confirmed), NW_OK);
  // The result 1 here means the cookie went to the callback, not that it was stored; the jar is
  // still empty afterwards. The callback gets the site x.y although the cookie named w.x.y, so
  // subdomains of a listed domain are caught too.
  EXPECT_EQ(Accept("http://w.x.y/", Cookie("n", "1").Domain("w.x.y")), 1);
  EXPECT_EQ(confirmed.calls, 1);
  EXPECT_EQ(confirmed.site, "x.y");
  EXPECT_EQ(confirmed.name, "n");
  EXPECT_EQ(confirmed.value, "1");
  EXPECT_TRUE(Keys().empty());
  // A host-only cookie names no domain: stored.
  EXPECT_EQ(Accept("http://w.x.y/", Cookie("m")), 1);
  EXPECT_EQ(Keys().size(), 1u);

  // AddDomain: a listed domain changes nothing; the value stays under 1024.
  EXPECT_EQ(nwRejectDomainList::AddDomain("x.y"), 1);
  EXPECT_EQ(nwRejectDomainList::AddDomain("q.r"), 1);
  EXPECT_EQ(nwRejectDomainList::Contains("q.r"), 1);
  EXPECT_EQ(nwRejectDomainList::Contains("s.t"), 0);
  // The list now has 1021 characters. Adding "a.b;" would make 1025, over the bound, so AddDomain
  // returns 0 and the domain stays off the list.
  SetText("COOKIE", "REJECT_DOMAIN", (std::string(1020, 'z') + ";").c_str());
  EXPECT_EQ(nwRejectDomainList::AddDomain("a.b"), 0);
  EXPECT_EQ(nwRejectDomainList::Contains("a.b"), 0);
}

// Longer names are cut to their last two labels, a leading dot is dropped, and a single label such
// as localhost is kept whole.
TEST(CookieSite, SitesOfDomains) {
  const std::pair<const char*, const char*> cases[] = {
      {"x.y", "x.y"}, {".x.y", "x.y"}, {"w.x.y", "x.y"}, {"v.w.x.y", "x.y"}, {"localhost", "localhost"}};
  for (const auto& c : cases) {
    fwString site;
    nw_CookieSite(c.first, &site);
    EXPECT_STREQ(site.GetString(), c.second) << c.first;
  }
}

TEST_F(CookieTest, CookiesAreSentLongestPathFirstInStableOrder) {
  ASSERT_EQ(Accept("http://x.y/a/b/c", Cookie("a1", "1").Path("/a")), 1);
  ASSERT_EQ(Accept("http://x.y/a/b/c", Cookie("ab", "2").Path("/a/b")), 1);
  ASSERT_EQ(Accept("http://x.y/a/b/c", Cookie("a2", "3").Path("/a")), 1);
  ASSERT_EQ(Accept("http://x.y/a/b/c", Cookie("root", "4").Path("/")), 1);
  // Among equal paths the older cookie goes first, so a1 precedes a2. That is the opposite of the
  // jar's own newest-first order.
  EXPECT_EQ(Text("http://x.y/a/b/c"), "ab=2; a1=1; a2=3; root=4");
  // ab is missing because its path /a/b does not cover a request for /a.
  EXPECT_EQ(Text("http://x.y/a"), "a1=1; a2=3; root=4");
  EXPECT_EQ(Text("http://x.y/other"), "root=4");
  EXPECT_EQ(Text("http://nothing.here/"), "");
  EXPECT_EQ(Text(nullptr), "");
}

TEST_F(CookieTest, SecureAndHttpOnlyLimitEveryGetter) {
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "https://x.y/", "s=1; Secure"), 1);
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "http://x.y/", "h=2; HttpOnly"), 1);
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "http://x.y/", "p=3"), 1);
  // HttpOnly hides a cookie from scripts only, so h is still sent with a plain http request, while
  // Secure keeps s back.
  EXPECT_EQ(Text("http://x.y/"), "h=2; p=3");
  EXPECT_EQ(Text("https://x.y/"), "s=1; h=2; p=3");
  // ICache::GetCookie is the script's view.
  char text[128];
  // Holds the buffer's capacity on the way in.
  int32_t size = sizeof text;
  ASSERT_EQ(nw_GetCacheService()->GetCookie("https://x.y/", text, &size), NW_OK);
  EXPECT_STREQ(text, "s=1; p=3");
  int32_t count = 0;
  ASSERT_EQ(nw_CookieCount(nw_Context().CookieJar(), &count), NW_OK);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(nw_FlushCookies(nw_Context().CookieJar()), NW_OK);
  ASSERT_EQ(nw_CookieCount(nw_Context().CookieJar(), &count), NW_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(CookieTest, TheCookieListAndItemShowAndDeleteStoredCookies) {
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "http://w.x.y/", "a=1; Domain=.x.y; Path=/p; Version=1"), 1);
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "http://w.x.y/", "b=2; Domain=x.y"), 1);
  ASSERT_EQ(nw_SetCookieText(nw_Context().CookiePolicy(), "http://q.r/", "c=3"), 1);
  auto* list = E().Create<nwCookieList>(CLSID_NW_COOKIE_LIST);
  auto* item = E().Create<nwCookieItem>(CLSID_NW_COOKIE_ITEM);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(item, nullptr);
  void* out = nullptr;
  EXPECT_EQ(list->QueryInterface(CLSID_NW_COOKIE_LIST, &out), NW_OK);
  // Each object answers to its own class id only.
  EXPECT_EQ(list->QueryInterface(CLSID_NW_COOKIE_ITEM, &out), NW_FAIL);
  EXPECT_EQ(item->QueryInterface(CLSID_NW_COOKIE_ITEM, &out), NW_OK);
  EXPECT_EQ(list->First(item), FW_FAIL);  // not loaded yet
  ASSERT_EQ(list->Load(), FW_OK);
  EXPECT_EQ(list->Count(), 3);
  ASSERT_EQ(list->First(item), FW_OK);
  char buffer[32];
  // Goes in as the capacity and comes back as the text length without the NUL, here 1 for "c". It
  // must therefore be set again before each getter, or the next one would see a buffer of one
  // byte.
  int32_t size = sizeof buffer;
  ASSERT_EQ(item->GetName(buffer, &size), FW_OK);
  EXPECT_STREQ(buffer, "c");  // newest first
  EXPECT_EQ(size, 1);
  size = sizeof buffer;
  // c was set without a Domain attribute, so the call succeeds with an empty site.
  EXPECT_EQ(item->GetSite(buffer, &size), FW_OK);
  EXPECT_STREQ(buffer, "");
  // Two steps lead from c past b to a, the oldest of the three.
  ASSERT_EQ(list->Next(item), FW_OK);
  ASSERT_EQ(list->Next(item), FW_OK);
  size = sizeof buffer;
  ASSERT_EQ(item->GetVersion(buffer, &size), FW_OK);
  EXPECT_STREQ(buffer, "1");
  size = 1;  // too small for "1" and its NUL: nothing written
  buffer[0] = 'Z';
  EXPECT_EQ(item->GetVersion(buffer, &size), FW_FAIL);
  EXPECT_EQ(buffer[0], 'Z');
  size = sizeof buffer;
  ASSERT_EQ(item->GetKey(buffer, &size), FW_OK);
  EXPECT_STREQ(buffer, "x.y/p");
  size = sizeof buffer;
  ASSERT_EQ(item->GetSite(buffer, &size), FW_OK);
  EXPECT_STREQ(buffer, "x.y");
  // a was the last entry, and stepping past it fails.
  EXPECT_EQ(list->Next(item), FW_FAIL);
  EXPECT_EQ(item->GetName(nullptr, &size), FW_FAIL);

  // A site with no cookies counts as success and changes nothing.
  EXPECT_EQ(list->RemoveSite("no.such"), FW_OK);
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(list->RemoveSite(nullptr), FW_FAIL);
  // Removes both a and b, whose domains come to x.y. The list shrinks without another Load, and
  // the jar loses the records as well.
  EXPECT_EQ(list->RemoveSite("x.y"), FW_OK);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(Keys(), std::vector<std::string>{"q.r/ c"});
  // Starts from an empty list, so finding x.y below can only come from RejectSite.
  SetText("COOKIE", "REJECT_DOMAIN", "");
  EXPECT_EQ(list->RejectSite("x.y"), FW_OK);
  EXPECT_EQ(nwRejectDomainList::Contains("x.y"), 1);
  item->Release();
  list->Release();
}

}  // namespace
