// The response header parser on header blocks written here: each header's
// effect on the request description, the cases where order, case or a
// setting changes the outcome, the cookies handed to the cookie policy, the
// unknown-header hooks, the status line and the grammar tables.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "network/http/text/nwDateParser.h"
#include "network/http/transport/nwHostRuleList.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/nwContentKind.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "tests/network/http/response_parser_util.h"

namespace {

using rp::ResponseParserTest;

// The test builds and frees the grammar itself, since it has no fixture to do so. Both lists are
// null-terminated arrays of productions, a production is an array of states, and a state is a row
// of bytes read in threes: token, next state, action.
TEST(ResponseGrammar, TablesHoldTheThreeListsAndGoWithFree) {
  ASSERT_TRUE(nw_BuildGrammar());
  const nwGrammarProduction* list = nw_GetResponseGrammar();
  ASSERT_NE(list, nullptr);
  int count = 0;
  while (list[count]) ++count;
  // The count is fixed here because the loop below compares exactly that many entry tokens; a
  // production added to the parser needs its token in the array at the matching place.
  EXPECT_EQ(count, 38);
  // Each production starts on its header's token with action 2.
  const uint8_t entries[] = {2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 52, 61, 65, 67, 77, 79,
                             86, 87, 88, 93, 115, 116, 114, 117, 97, 118, 119, 7, 104, 105, 106, 107, 108, 113, 6};
  // Index 0 of a state row is the token and index 2 the action. The 0 at index 3 stands where a
  // second group of three would begin, so each first state has a single way out: its own header's
  // token.
  for (int i = 0; i < 38; ++i) {
    EXPECT_EQ(list[i][0][0], entries[i]) << i;
    EXPECT_EQ(list[i][0][2], 2) << i;
    EXPECT_EQ(list[i][0][3], 0) << i;
  }
  ASSERT_NE(nw_GetSetCookieGrammar(), nullptr);
  // These are comparisons of addresses, not contents: the Set-Cookie list points at the same
  // production as entry 0 of the full list, and its null end follows at once.
  EXPECT_EQ(nw_GetSetCookieGrammar()[0], list[0]);
  EXPECT_EQ(nw_GetSetCookieGrammar()[1], nullptr);
  // The date grammar is reached through two getters, and both must lead to the same first
  // production.
  EXPECT_EQ(nw_GetHttpDateGrammar()[0], nw_GetDateGrammar()[0]);
  // LF ends a header in a state that names no other way: Content-Length's
  // state 2 (after the value).
  const uint8_t* after = list[1][2];
  // Token 39 is the line end here. The next state is the end mark and the action is the end
  // action, so a value followed by LF completes the header.
  EXPECT_EQ(after[0], 39);
  EXPECT_EQ(after[1], NW_GRAMMAR_END);
  EXPECT_EQ(after[2], NW_ACTION_END);
  // Both getters answer null after the free, so the pointers taken from the lists above must not
  // be read from here on.
  nw_FreeGrammar();
  EXPECT_EQ(nw_GetResponseGrammar(), nullptr);
  EXPECT_EQ(nw_GetSetCookieGrammar(), nullptr);
}

// The version is stored as major times ten plus minor, so "HTTP/1.0" gives 10 and "HTTP/1.1" gives
// 11. The 99 set before each call is no real version: finding it afterwards proves that the parser
// did not write one.
TEST(StatusLine, NumberAndVersionFromTheLine) {
  struct Case {
    const char* line;
    int32_t code;
    uint8_t version;
  } cases[] = {
      {"HTTP/1.0 200 OK", 200, 10},       // the version is read, not assumed
      {"HTTP/1.1 404 Not Found", 404, 11},
      {"HTTP/1.1 301", 301, 11},          // no reason phrase
      {"HTTP/1.0 304 Not Modified", 304, 10},
      {"garbage", 0, 99},                 // no blank: 0, version untouched
      {"", 0, 99},
  };
  for (const Case& c : cases) {
    // The parser writes into the line it is given, so each case works on its own copy and not on
    // the string literal.
    std::string line = c.line;
    uint8_t version = 99;
    EXPECT_EQ(nw_ParseStatusCode(line.data(), &version), c.code) << c.line;
    EXPECT_EQ(version, c.version) << c.line;
  }
  std::string cut = "HTTP/1.1 200 OK";
  uint8_t v = 0;
  // The blank after "200" becomes a null byte: the string object keeps its old size, while its C
  // text now ends after the number. A caller that still needs the reason phrase must copy it
  // before this call.
  nw_ParseStatusCode(cut.data(), &v);
  EXPECT_STREQ(cut.c_str(), "HTTP/1.1 200");  // cut in place after the number
}

TEST_F(ResponseParserTest, ContentTypeCodeCharsetAndRawValue) {
  Parse("Content-Type: text/html; charset=UTF-8\r\n\r\n");
  EXPECT_EQ(I().mediaCode, NW_MEDIA_TEXT_HTML);
  // "UTF-8" in capitals must still match and give 51; the charset table test covers the other
  // names.
  EXPECT_EQ(I().charset, 51u);
  EXPECT_STREQ(I().contentType, "text/html; charset=UTF-8");
  ASSERT_NE(I().rawHeaders, nullptr);
  // The kept block is compared in full, with its blank line and its capitals, so finding the
  // charset and the media type must leave no cuts or lower-casing in it.
  EXPECT_STREQ(I().rawHeaders, "Content-Type: text/html; charset=UTF-8\r\n\r\n");
  // The raw value is found after other lines too, and "content-type" lower case.
  Fresh();
  // This block stops after one line end, without the blank line that closes a head. The last
  // header must be taken all the same.
  Parse("Date: x\r\ncontent-type: text/plain\r\n");
  EXPECT_STREQ(I().contentType, "text/plain");
  EXPECT_EQ(I().mediaCode, 0x1003u);
}

// The raw Content-Type value comes from the first line that begins with one
// of the three spellings the server may use; other spellings, the name
// inside another line and a name cut short give none. After the name come at
// most a blank, the colon and a blank; the value ends before CR LF or LF.
TEST_F(ResponseParserTest, RawContentTypeTable) {
  struct Case {
    const char* head;
    const char* raw;  // null: none kept
  } cases[] = {
      {"Content-Type: text/html\r\n\r\n", "text/html"},
      {"Content-type:text/css\r\n", "text/css"},
      {"Date: x\r\ncontent-type : a/b\r\n", "a/b"},
      {"A: 1\r\nContent-Length: 3\r\ncontent-type: x/y\r\nContent-Type: z/w\r\n", "x/y"},
      {"A: 1\ncontent-type: x/y", "x/y"},
      {"Connection: close\r\nContent-Type: image/png; q=1\r\n", "image/png; q=1"},
      {"CONTENT-TYPE: a/b\r\n", nullptr},
      {"content-Type: a/b\r\n", nullptr},
      {"X-Content-Type: a/b\r\n", nullptr},
      {"X: Content-Type: a/b\r\n", nullptr},
      {"A: 1\r\nContent-Typ", nullptr},
      {"A: 1\r\nContent-Typex: a/b\r\n", "x: a/b"},  // the name's twelve characters begin the line
  };
  // In "Content-Typex: a/b" the character after the twelve of the name is neither a blank nor a
  // colon, so nothing is skipped and "x: a/b" remains. With "A: 1\ncontent-type: x/y" no line end
  // follows, and the value runs to the end of the text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    Fresh();
    Parse(c.head);
    // Where no line matches, the pointer must stay null; an empty string would fail the test. The
    // raw block is kept in either case.
    if (c.raw) {
      EXPECT_STREQ(I().contentType, c.raw);
    } else {
      EXPECT_EQ(I().contentType, nullptr);
    }
    EXPECT_STREQ(I().rawHeaders, c.head);
  }
}

// The names differ from one another by as little as one character: "iso-8859-8-i" gives 29 and
// "iso-8859-8_i" gives 37, so a match on a prefix or one that ignores punctuation would return the
// wrong code.
TEST_F(ResponseParserTest, CharsetTable) {
  struct Case {
    const char* name;
    uint32_t code;
  } cases[] = {{"iso-8859-1", 22}, {"ISO-8859-15", 36}, {"iso-8859-8-i", 29}, {"iso-8859-8_i", 37},
               {"windows-1252", 54}, {"windows-874", 61}, {"Shift_JIS", 43}, {"euc-kr", 13},
               {"ks_c_5601-1987", 41}, {"x-sjis", 69}, {"utf-16", 48}};
  for (const Case& c : cases) {
    Fresh();
    Parse(std::string("Content-Type: text/plain; charset=") + c.name + "\r\n");
    EXPECT_EQ(I().charset, c.code) << c.name;
  }
  // An unknown name leaves the charset as it was.
  Fresh();
  // 0 is none of the codes in the table above, so any match made for the unknown name would show.
  I().charset = 0;
  Parse("Content-Type: text/plain; charset=klingon\r\n");
  EXPECT_EQ(I().charset, 0u);
}

TEST_F(ResponseParserTest, FramingAndCachingFlags) {
  struct Case {
    const char* head;
    uint32_t set;
  } cases[] = {
      {"Transfer-Encoding: chunked\r\n", NW_INFO_CHUNKED},
      {"Content-Encoding: gzip\r\n", NW_INFO_ENCODED},
      {"Content-Encoding: deflate\r\n", NW_INFO_ENCODED},
      {"Pragma: no-cache\r\n", 0x60},
      {"Cache-Control: no-store\r\n", 0x60},
      {"Cache-Control: no-cache\r\n", 0x40},
      {"Cache-Control: private, no-cache\r\n", 0x40},
      {"Cache-Control: must-revalidate\r\n", NW_INFO_MUST_REVALIDATE},
  };
  for (const Case& c : cases) {
    Fresh();
    Parse(c.head);
    // Only the expected bits are compared, so a header that sets further bits still passes here;
    // the block after the loop checks the values that must set none.
    EXPECT_EQ(I().flags & c.set, c.set) << c.head;
  }
  Fresh();
  Parse("Transfer-Encoding: identity\r\nContent-Encoding: br\r\nPragma: x\r\nCache-Control: public\r\n");
  // The mask 0xFF0 covers bits 4 to 11. None of these four values may set one there; "br" in
  // particular does not count as an encoding.
  EXPECT_EQ(I().flags & 0xFF0u, 0u);
}

// A max-age of 0 does not become an expiry of "now": it sets the no-cache flag and leaves the
// expiry at 0, which stands for none known.
TEST_F(ResponseParserTest, MaxAgeAndAgeInEitherOrder) {
  Parse("Cache-Control: max-age=0\r\n");
  EXPECT_EQ(I().flags & NW_INFO_NO_CACHE, NW_INFO_NO_CACHE);
  EXPECT_EQ(I().expiry, 0u);
  // Both orders must give 60 - 10 = 50 seconds from now. The clock is read before and after the
  // parse, so a second that passes in between does not fail the test.
  for (const char* head : {"Cache-Control: max-age=60\r\nAge: 10\r\n", "Age: 10\r\nCache-Control: max-age=60\r\n"}) {
    Fresh();
    uint32_t before = rp::Now();
    Parse(head);
    uint32_t after = rp::Now();
    EXPECT_GE(I().expiry, before + 50) << head;
    EXPECT_LE(I().expiry, after + 50) << head;
    EXPECT_EQ(parser_->Age(), 10);
  }
  // must-revalidate counts only while no expiry is known; max-age clears it.
  Fresh();
  // The directive comes first here, so its flag is set before max-age is read and has to be taken
  // back.
  Parse("Cache-Control: must-revalidate, max-age=30\r\n");
  EXPECT_EQ(I().flags & NW_INFO_MUST_REVALIDATE, 0u);
  EXPECT_NE(I().expiry, 0u);
}

TEST_F(ResponseParserTest, ExpiresMinusOneAndTheFirstDateWins) {
  uint32_t before = rp::Now();
  Parse("Expires: -1\r\n");
  // "-1" is no date, yet it has to give an expiry: the moment of parsing, held between the two
  // clock readings.
  EXPECT_GE(I().expiry, before);
  EXPECT_LE(I().expiry, rp::Now());
  Fresh();
  // The second date is one day, 86400 seconds, later. An expiry of 784197777 would mean that it
  // had replaced the first.
  Parse("Expires: Sun, 06 Nov 1994 08:49:37 GMT\r\nExpires: Mon, 07 Nov 1994 08:49:37 GMT\r\n");
  EXPECT_EQ(I().expiry, 784111777u);
  Fresh();
  // The same moment in two forms, one with a four-digit year and one with the weekday in full and
  // a two-digit year. Both must give the same number of seconds, so 94 is read as 1994.
  Parse("Date: Sun, 06 Nov 1994 08:49:37 GMT\r\nLast-Modified: Sunday, 06-Nov-94 08:49:37 GMT\r\n");
  EXPECT_EQ(I().date, 784111777u);
  EXPECT_EQ(I().lastModified, 784111777u);
  // A positive age is taken off an Expires date given after it.
  Fresh();
  // 784111777 - 100 = 784111677.
  Parse("Age: 100\r\nExpires: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
  EXPECT_EQ(I().expiry, 784111677u);
}

TEST_F(ResponseParserTest, ConnectionFollowsTheVersion) {
  struct Case {
    const char* head;
    uint8_t version;
    uint32_t persistence;
  } cases[] = {
      {"Connection: keep-alive\r\n", 10, NW_INFO_PERSIST_CLOSE},  // HTTP/1.0 stays at close
      {"Connection: keep-alive\r\n", 11, NW_INFO_PERSIST_KEEP_ALIVE},
      {"Connection: close\r\n", 11, NW_INFO_PERSIST_CLOSE},
      {"Proxy-Connection: Keep-Alive\r\n", 11, NW_INFO_PERSIST_KEEP_ALIVE},
      {"Server: x\r\n", 11, NW_INFO_PERSIST_UNKNOWN},
      {"Server: x\r\n", 0, NW_INFO_PERSIST_CLOSE},
  };
  // The last two rows have no connection header, so the version alone decides: 11 leaves the
  // persistence unknown, and 0 counts as close.
  for (const Case& c : cases) {
    Fresh();
    Parse(c.head, "http://www.site.example/", 200, c.version);
    EXPECT_EQ(I().flags & NW_INFO_PERSIST_MASK, c.persistence) << c.head << int(c.version);
    EXPECT_EQ(I().httpVersion, c.version);
    EXPECT_EQ(I().statusCode, 200);
  }
}

// Three cookies in one block, each handed over as its own record with its own path and flags. The
// flags tell where a path came from: the attribute, or the request URL when the attribute is
// missing.
TEST_F(ResponseParserTest, SetCookieRecordsGoToThePolicy) {
  rp::CookiePolicyFake policy;
  UseCookies(&policy);
  Parse("Set-Cookie: a=b; path=/x; secure\r\nSet-Cookie: c=d\r\nSet-Cookie: e=f; Max-Age=100\r\n",
        "http://www.site.example/Dir/Page.html");
  ASSERT_EQ(policy->accepted.size(), 3u);
  const rp::Cookie& a = policy->accepted[0];
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(a.value, "b");
  EXPECT_EQ(a.path, "/x");
  // The value 0x88 is two bits, one for the path given and one for "secure".
  EXPECT_EQ(a.flags, 0x88u);
  // Without a path attribute: the request path up to its last "/", lower case.
  EXPECT_EQ(policy->accepted[1].path, "/dir");
  // The request URL itself keeps its case.
  EXPECT_STREQ(request_->Component(NW_URL_PATH), "/Dir/Page.html");
  EXPECT_EQ(policy->accepted[1].flags, uint32_t(NW_COOKIE_PATH_FROM_URL));
  // A positive Max-Age also counts as an expiry, so both bits are expected. Max-Age=0 in a later
  // test sets the first flag alone.
  EXPECT_EQ(policy->accepted[2].flags & (NW_COOKIE_MAX_AGE | NW_COOKIE_EXPIRES), 0x24u);
  // The clock is read again after the parse, so the expiry may lie a little under 100 seconds
  // ahead; 98 leaves room for that.
  EXPECT_GE(policy->accepted[2].expires, rp::Now() + 98);
  // Nothing may wait in the parser once the block is done: the records have all gone to the
  // policy.
  EXPECT_EQ(parser_->PendingCookies(), 0);
}

TEST_F(ResponseParserTest, CookieFromHttpsAndAttributes) {
  rp::CookiePolicyFake policy;
  UseCookies(&policy);
  Parse("Set-Cookie: id=42; expires=Sun, 06 Nov 1994 08:49:37 GMT; path=/; HttpOnly\r\n",
        "https://secure.example/a/b");
  ASSERT_EQ(policy->accepted.size(), 1u);
  EXPECT_EQ(policy->accepted[0].name, "id");
  EXPECT_EQ(policy->accepted[0].value, "42");
  EXPECT_EQ(policy->accepted[0].expires, 784111777u);
  // The whole flag word is compared. An https request sets its own flag and not the one for
  // "secure", which this cookie did not name.
  EXPECT_EQ(policy->accepted[0].flags,
            uint32_t(NW_COOKIE_FROM_HTTPS | NW_COOKIE_EXPIRES | NW_COOKIE_PATH | NW_COOKIE_HTTP_ONLY));
}

TEST_F(ResponseParserTest, AnUnreadableCookieAttributeKeepsTheFlagsAfterIt) {
  rp::CookiePolicyFake policy;
  UseCookies(&policy);
  // Each entry is an attribute whose value the grammar can't read to its end. The last is
  // different: a readable Path follows the broken one and must be used.
  const char* const attributes[] = {
      "Expires=0",          "Expires=Thu Jan 01 2099 00:00:00 GMT", "Path=http://b.example/",
      "Max-Age=1 2",        "Domain=x:y",                            "Version=a b",
      "Path=/p q; Path=/r",
  };
  std::string block;
  // The broken attribute stands between the cookie's value and two plain flags, so a parser that
  // gave up on the line at that point would lose Secure and HttpOnly.
  for (const char* a : attributes) block += std::string("Set-Cookie: s=1; ") + a + "; Secure; HttpOnly\r\n";
  // The deletion of a cookie is not lost after one either.
  block += "Set-Cookie: d=1; Path=http://b.example/; Max-Age=0\r\n";
  // Nor the last attribute of a block without its line end.
  block += "Set-Cookie: e=1; Domain=a b; Path=/z";
  Parse(block.c_str(), "http://www.site.example/");
  // Seven attributes and the two cookies added after them make nine records, accepted in the order
  // they were written; the indexes below rely on that order.
  ASSERT_EQ(policy->accepted.size(), std::size(attributes) + 2);
  // The bound leaves out the last attribute, because that cookie gets its path from the second
  // Path and is checked by itself.
  for (size_t i = 0; i + 1 < std::size(attributes); ++i) {
    // No flag for the broken attribute may remain. Without a usable Path the request URL supplies
    // "/", and the expiry stays 0.
    EXPECT_EQ(policy->accepted[i].flags, uint32_t(NW_COOKIE_SECURE | NW_COOKIE_HTTP_ONLY | NW_COOKIE_PATH_FROM_URL))
        << attributes[i];
    EXPECT_EQ(policy->accepted[i].expires, 0u) << attributes[i];
    EXPECT_EQ(policy->accepted[i].path, "/") << attributes[i];
  }
  const rp::Cookie& r = policy->accepted[std::size(attributes) - 1];
  EXPECT_EQ(r.flags, uint32_t(NW_COOKIE_SECURE | NW_COOKIE_HTTP_ONLY | NW_COOKIE_PATH));
  EXPECT_EQ(r.path, "/r");
  const rp::Cookie& d = policy->accepted[std::size(attributes)];
  EXPECT_EQ(d.name, "d");
  // The unreadable Path falls back to the URL, and the Max-Age behind it still arrives. For 0 only
  // the Max-Age flag is set, without the expiry flag.
  EXPECT_EQ(d.flags, uint32_t(NW_COOKIE_MAX_AGE | NW_COOKIE_PATH_FROM_URL));
  const rp::Cookie& e = policy->accepted[std::size(attributes) + 1];
  EXPECT_EQ(e.name, "e");
  EXPECT_EQ(e.flags, uint32_t(NW_COOKIE_PATH));
  EXPECT_EQ(e.path, "/z");
}

TEST_F(ResponseParserTest, CookieOfAForeignDomainIsRefused) {
  rp::CookiePolicyFake policy;
  UseCookies(&policy);
  rp::SetBool("COOKIE_DOMAIN_COMPARE", true);
  Parse("Set-Cookie: a=b; domain=.other.example\r\nSet-Cookie: c=d; domain=.site.example\r\n",
        "http://www.site.example/");
  ASSERT_EQ(policy->refused.size(), 1u);
  EXPECT_EQ(policy->refused[0].domain, ".other.example");
  EXPECT_EQ(policy->refused[0].name, "a");
  EXPECT_EQ(policy->refused[0].value, "b");
  ASSERT_EQ(policy->accepted.size(), 1u);
  EXPECT_EQ(policy->accepted[0].name, "c");
  // Without the comparison both go on.
  rp::SetBool("COOKIE_DOMAIN_COMPARE", false);
  Fresh();
  // The same fake serves both halves, so its records are dropped here; otherwise the counts below
  // would include the cookies of the first block.
  policy->accepted.clear();
  policy->refused.clear();
  Parse("Set-Cookie: a=b; domain=.other.example\r\n", "http://www.site.example/");
  EXPECT_EQ(policy->refused.size(), 0u);
  EXPECT_EQ(policy->accepted.size(), 1u);
}

// With the policy not accepting, the cookie must neither reach it nor stay pending in the parser,
// where a later block could hand it over.
TEST_F(ResponseParserTest, CookiesDroppedWhileThePolicyTakesNone) {
  rp::CookiePolicyFake policy;
  UseCookies(&policy);
  policy->accepting = 0;
  Parse("Set-Cookie: a=b\r\n");
  EXPECT_EQ(parser_->PendingCookies(), 0);
  EXPECT_TRUE(policy->accepted.empty());
}

TEST_F(ResponseParserTest, Challenges) {
  Parse("WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\", algorithm=MD5\r\n");
  ASSERT_EQ(I().challenge.kind, NW_AUTH_DIGEST);
  nwFieldSet* d = I().challenge.DigestData();
  ASSERT_NE(d, nullptr);
  // Digest parameters are stored by fixed position and not by their order in the header: realm is
  // 7, nonce 1, qop 5 and algorithm 4. Quotes are taken off, and the algorithm is lower-cased, so
  // code that compares it must use "md5".
  EXPECT_STREQ(d->fields[7].GetString(), "r");
  EXPECT_STREQ(d->fields[1].GetString(), "n");
  EXPECT_STREQ(d->fields[5].GetString(), "auth");
  EXPECT_STREQ(d->fields[4].GetString(), "md5");
  EXPECT_EQ(I().challenge.proxy, 0);

  struct Case {
    const char* head;
    uint8_t proxy;
  } cases[] = {{"proxy-authenticate: Basic realm=x\r\n", 0},  // the name must be written exactly
               {"Proxy-Authenticate: Basic realm=x\r\n", 1},
               {"WWW-Authenticate: Basic realm=x\r\n", 0}};
  // The header is recognised in any of these spellings and gives a Basic challenge with its realm.
  // Only the proxy mark depends on the exact "Proxy-Authenticate", so the lower-case form yields
  // 0.
  for (const Case& c : cases) {
    Fresh();
    Parse(c.head);
    ASSERT_EQ(I().challenge.kind, NW_AUTH_BASIC) << c.head;
    EXPECT_EQ(I().challenge.proxy, c.proxy) << c.head;
    ASSERT_NE(I().challenge.TextData(), nullptr);
    EXPECT_STREQ(I().challenge.TextData()->text.GetString(), "x");
  }

  // A second header chains its challenge behind the first.
  Fresh();
  // The challenges keep the order of their headers: the first fills the description itself, the
  // next hangs on its "next" pointer.
  Parse("WWW-Authenticate: NTLM\r\nWWW-Authenticate: Basic realm=\"b\"\r\n");
  EXPECT_EQ(I().challenge.kind, NW_AUTH_NTLM);
  ASSERT_NE(I().challenge.TextData(), nullptr);
  // A bare "NTLM" gives step 1; one that carries a token gives step 3 and keeps the token
  // unchanged, in its original case.
  EXPECT_EQ(I().challenge.TextData()->step, 1);
  ASSERT_NE(I().challenge.next, nullptr);
  EXPECT_EQ(I().challenge.next->kind, NW_AUTH_BASIC);
  EXPECT_STREQ(I().challenge.next->TextData()->text.GetString(), "b");
  // The server's NTLM token.
  Fresh();
  Parse("WWW-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n");
  ASSERT_EQ(I().challenge.kind, NW_AUTH_NTLM);
  EXPECT_STREQ(I().challenge.TextData()->text.GetString(), "TlRMTVNTUAACAAAA");
  EXPECT_EQ(I().challenge.TextData()->step, 3);
}

TEST_F(ResponseParserTest, RefreshFollowsTheSetting) {
  struct Case {
    int32_t type;
    int32_t delay;
  } cases[] = {{0, -1}, {1, -1}, {2, 5}};
  // The target is resolved in all three cases; the setting decides only about the delay. Under 0
  // and 1 this refresh within the same host leaves -1, under 2 it gives the 5 from the header.
  for (const Case& c : cases) {
    rp::SetInt("REFRESH_URL_TYPE", c.type);
    Fresh();
    Parse("Refresh: 5; url=/next\r\n");
    EXPECT_EQ(I().refreshDelay, c.delay) << c.type;
    EXPECT_STREQ(I().refreshUrl.GetText(), "http://www.site.example/next") << c.type;
  }
  rp::SetInt("REFRESH_URL_TYPE", 1);
  Fresh();
  // Under the same setting 1, a target on another host does keep its delay. The address is also
  // taken without "url=" before it.
  Parse("Refresh: 3; http://else.example/x\r\n");
  EXPECT_EQ(I().refreshDelay, 3);
  EXPECT_STREQ(I().refreshUrl.GetText(), "http://else.example/x");
  // The setting is held outside the fixture object, so it is put back and does not stay at 1 for
  // what runs next.
  rp::SetInt("REFRESH_URL_TYPE", 0);
}

TEST_F(ResponseParserTest, LocationsResolvedAgainstTheRequest) {
  struct Case {
    const char* head;
    uint16_t status;
    const char* location;
  } cases[] = {
      {"Location: /new/place\r\n", 301, "http://www.site.example/new/place"},
      {"Location: other.html\r\n", 302, "http://www.site.example/dir/other.html"},
      {"Location: http://else.example/x\r\n", 302, "http://else.example/x"},
      // 3xx: Content-Location only when no Location came.
      {"Content-Location: /cl\r\n", 302, "http://www.site.example/cl"},
      {"Location: /loc\r\nContent-Location: /cl\r\n", 302, "http://www.site.example/loc"},
      // Other statuses: Content-Location replaces it.
      {"Location: /loc\r\nContent-Location: /cl\r\n", 200, "http://www.site.example/cl"},
  };
  // A relative name replaces the last part of the request path: "other.html" against
  // "/dir/page.html" gives "/dir/other.html". The last two rows send the same headers and differ
  // only in the status, which decides between the two locations.
  for (const Case& c : cases) {
    Fresh();
    Parse(c.head, "http://www.site.example/dir/page.html", c.status);
    EXPECT_STREQ(I().location.GetText(), c.location) << c.head;
  }
}

TEST_F(ResponseParserTest, ValueHeaders) {
  Parse("Content-Length: 1234\r\n"
        "Content-Range: bytes 100-199/1000\r\n"
        "Keep-Alive: timeout=5, max=100\r\n"
        "ETag: W/\"v1\"\r\n"
        "Content-Disposition: attachment; filename=a.txt\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "X-WAP-Application-Id: x-wap-application:push.sia\r\n"
        "Callback-Number: 0123\r\n"
        "Report-Spam: yes\r\n");
  EXPECT_EQ(I().contentLength, 1234);
  ASSERT_NE(I().contentRange, nullptr);
  EXPECT_EQ(I().contentRange->first, 100u);
  EXPECT_EQ(I().contentRange->last, 199u);
  EXPECT_EQ(I().contentRange->total, 1000u);
  // The header counts in seconds and the field in milliseconds: 5 becomes 5000.
  EXPECT_EQ(I().keepAliveTimeoutMs, 5000);
  EXPECT_EQ(I().keepAliveMax, 100);
  // The "W/" goes into its own field and the quotes are dropped, so the stored tag is the bare v1.
  // Code that sends it back has to add both again.
  EXPECT_EQ(I().etagWeak, 1);
  EXPECT_STREQ(I().etag, "v1");
  EXPECT_STREQ(I().dispositionType, "attachment");
  EXPECT_STREQ(I().dispositionParam, "a.txt");
  EXPECT_EQ(I().transferEncoding, NW_TE_QUOTED_PRINTABLE);
  ASSERT_NE(I().applicationId, nullptr);
  // Only the end of the identifier is looked for, so the test does not fix the form in which the
  // rest is stored.
  EXPECT_NE(std::strstr(I().applicationId, "push.sia"), nullptr);
  EXPECT_STREQ(I().callbackNumber, "0123");
  EXPECT_STREQ(I().reportSpam, "yes");
}

// The brackets are taken off "<part1>", and a missing closing bracket does not prevent this: "<ab"
// gives "ab". The two characters of "<x" stay as they are.
TEST_F(ResponseParserTest, ContentId) {
  struct Case {
    const char* value;
    const char* stored;
  } cases[] = {{"<part1>", "part1"}, {"<x", "<x"}, {"<ab", "ab"}, {"plain", "plain"}};
  for (const Case& c : cases) {
    Fresh();
    Parse(std::string("Content-ID: ") + c.value + "\r\n");
    ASSERT_NE(I().contentId, nullptr) << c.value;
    EXPECT_STREQ(I().contentId, c.stored) << c.value;
  }
}

TEST_F(ResponseParserTest, MultipartRecord) {
  // The content kind belongs to the shared network context and not to the fixture, so it is reset
  // before the parse and again at the end. It may not exist yet, hence the check here and the
  // second look-up after the parse.
  if (nwContentKind* k = nw_Context().contentKind) k->Reset();
  Parse("Content-Type: multipart/related; boundary=\"abc123\"; type=\"application/xml\"; start=\"<root>\"\r\n");
  EXPECT_EQ(I().mediaCode, NW_MEDIA_MULTIPART_RELATED);
  ASSERT_NE(I().multipart, nullptr);
  ASSERT_NE(I().multipart->boundary, nullptr);
  EXPECT_STREQ(I().multipart->boundary, "abc123");
  EXPECT_EQ(I().multipart->boundaryLength, 6u);
  // Unlike a stored Content-ID, the start value keeps its angle brackets; the two can't be
  // compared as plain text.
  EXPECT_STREQ(I().multipart->start, "<root>");
  EXPECT_EQ(I().multipart->typeCode, NW_MEDIA_XML);
  nwContentKind* kind = nw_Context().contentKind;
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->Kind(), nwContentKind::KIND_MULTIPART);
  EXPECT_STREQ(kind->TypeText(), "application/xml");
  kind->Reset();
}

// Each head through one parser starts clean: its headers are read afresh,
// and nothing points into the request information of an earlier head,
// which may be gone.
TEST_F(ResponseParserTest, EachHeadStartsClean) {
  Parse("Content-Range: bytes 0-9/10\r\nAge: 30\r\n");
  ASSERT_NE(I().contentRange, nullptr);
  EXPECT_EQ(parser_->Age(), 30);
  // The same header comes again through the same parser and must be read again, not passed over as
  // already seen. The age of 30 must not carry over either, since it would be taken off the next
  // head's expiry.
  ParseMore("Content-Range: bytes 0-4/5\r\n");
  EXPECT_NE(I().contentRange, nullptr);
  EXPECT_EQ(parser_->Age(), 0);
  ParseMore("Content-Length: 7\r\n");
  EXPECT_EQ(I().contentLength, 7);

  Parse("WWW-Authenticate: Basic realm=\"a\"\r\n");
  ASSERT_EQ(I().challenge.kind, NW_AUTH_BASIC);
  // Assigning the new object destroys the old one, and with it the challenge the parser filled
  // last. A parser that still held a pointer to it would hang the next challenge behind freed
  // memory; a null "next" shows that it began a new chain.
  info_ = std::make_unique<nwRequestInfo>();  // the first head's information is gone
  ParseMore("WWW-Authenticate: Basic realm=\"b\"\r\n");
  ASSERT_EQ(I().challenge.kind, NW_AUTH_BASIC);
  ASSERT_NE(I().challenge.TextData(), nullptr);
  EXPECT_STREQ(I().challenge.TextData()->text.GetString(), "b");
  EXPECT_EQ(I().challenge.next, nullptr);
}

// Keep-Alive timeouts are computed wide and clamped to the field.
TEST_F(ResponseParserTest, KeepAliveTimeoutIsClamped) {
  const struct {
    const char* value;
    int32_t ms;
  } cases[] = {{"timeout=5, max=100", 5000},
               {"timeout=9999999", INT32_MAX},
               {"timeout=99999999999999999999", INT32_MAX},
               {"timeout=2147483", 2147483000},
               {"timeout=-3", 0}};
  // 9999999 seconds are 9999999000 ms, above the 2147483647 the field can hold, while 2147483
  // seconds are the longest whole number that fits. The twenty-digit value exceeds even 64 bits,
  // so reading the digits must be limited too. A negative timeout becomes 0.
  for (const auto& c : cases) {
    Fresh();
    Parse(std::string("Connection: keep-alive\r\nKeep-Alive: ") + c.value + "\r\n");
    EXPECT_EQ(I().keepAliveTimeoutMs, c.ms) << c.value;
  }
}

// Filled by the callback through its context pointer. The texts are copied into strings, so the
// test does not depend on how long the parser keeps its own.
struct RuleCall {
  std::string url, name, rest;
  int calls = 0;
};

TEST_F(ResponseParserTest, UnknownHeadersGoToTheHostRules) {
  // The rule list keeps this address as an integer. A static object outlives the test, so the
  // address stays valid even if a failed assertion returns before the rule is removed; the
  // assignment below resets it for a repeated run.
  static RuleCall seen;
  seen = RuleCall{};
  // The lambda captures nothing, which lets the unary plus turn it into a plain function pointer;
  // its state has to travel through the context argument.
  auto callback = [](const char* url, const char* name, const char* rest, void* context) {
    RuleCall* r = static_cast<RuleCall*>(context);
    r->url = url ? url : "";
    r->name = name;
    r->rest = rest;
    ++r->calls;
  };
  // As ICache::SetHostRule sets it.
  ASSERT_EQ(nw_SetHostRule("X-Corvane", reinterpret_cast<uintptr_t>(+callback),
                                    reinterpret_cast<uintptr_t>(&seen)),
            NW_OK);
  // The headers around the unknown one are handled by the parser itself and must not reach the
  // callback. The rest starts right behind the name, with the colon, and only its first seven
  // characters are compared.
  Parse("Server: nginx\r\nX-Corvane: hello\r\nContent-Length: 3\r\n", "http://www.site.example/p");
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.url, "http://www.site.example/p");
  EXPECT_EQ(seen.name, "X-Corvane");
  EXPECT_EQ(seen.rest.substr(0, 7), ": hello");
  EXPECT_EQ(I().contentLength, 3);
  // A null callback removes the entry.
  ASSERT_EQ(nw_SetHostRule("X-Corvane", 0, 0), NW_OK);
  Fresh();
  Parse("X-Corvane: again\r\n");
  EXPECT_EQ(seen.calls, 1);
  // The entry is already gone, so a second removal reports failure.
  EXPECT_EQ(nw_SetHostRule("X-Corvane", 0, 0), NW_FAIL);
  // Clear empties the list.
  nw_SetHostRule("A", reinterpret_cast<uintptr_t>(+callback), 0);
  nw_ClearHostRules();
  EXPECT_EQ(nw_Context().HostRuleList()->GetCount(), 0u);
}

TEST_F(ResponseParserTest, EmptyTextOnlyResolvesAndNullDescriptionDoesNothing) {
  std::string text = "Content-Length: 5\r\n";
  request_->Parse("http://www.site.example/");
  // With no description to fill, the call must return without touching one.
  parser_->ProcessHeaders(request_.get(), text.data(), nullptr);
  // These values are planted so the next call can show what it leaves alone: an empty block must
  // keep the length of 9, yet still resolve the relative location against the request URL.
  I().contentLength = 9;
  I().location.Parse("/rel");
  std::string empty;
  parser_->ProcessHeaders(request_.get(), empty.data(), info_.get());
  EXPECT_EQ(I().contentLength, 9);  // no reset for an empty block
  EXPECT_STREQ(I().location.GetText(), "http://www.site.example/rel");
}

}  // namespace

namespace {

// The other tests use the fixture's parser; this one takes the parser from the holder's factory
// and runs a header through it, which proves that the factory gives a working one. It goes back
// through the matching DestroyParser and not through delete.
TEST_F(ResponseParserTest, TheHolderMakesRealParsers) {
  nwHolderParts& parts = nw_BodyReceiverParts();
  nwResponseParser* parser = parts.NewParser();
  ASSERT_NE(parser, nullptr);
  std::string text = "Content-Length: 42\r\n";
  parser->ProcessHeaders(request_.get(), text.data(), info_.get());
  EXPECT_EQ(I().contentLength, 42);
  parts.DestroyParser(parser);
}

}  // namespace
