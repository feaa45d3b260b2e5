// URL objects: reading text into records (the cleaning first, the reader's
// tokens, the authority rules), composing per scheme, shared records and
// their host-table references, the getters' buffer rules, Compare and Diff,
// and the protection-space test of the authentication store.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/nwClassIds.h"
#include "network/http/text/nwBase64.h"
#include "network/http/url/nwUrl.h"
#include "network/http/url/nwUrlHostTable.h"
#include "network/http/url/nwUrlText.h"

namespace {

std::string S(const char* s) { return s ? std::string(s) : std::string("<none>"); }

struct ParseCase {
  const char* input;
  fwResult result;
  int relative, scheme, pathForm;
  const char* host;
  int port;
  const char* path;
  const char* query;
  const char* fragment;
  const char* user;
  const char* password;
  const char* text;  // composed; null when nothing composes
};

constexpr fwResult OK = NW_OK;
constexpr fwResult BAD = NW_FAIL;
#define NONE nullptr

// Each row is worked out from the reader's token rules by hand.
const ParseCase kParseCases[] = {
    // Every component; the composition leaves out user information and fragment.
    {"http://user:pw@example.com:8080/a/b.html?x=1#frag", OK, 0, 3, 2, "example.com", 8080, "/a/b.html", "?x=1",
     "#frag", "user", "pw", "http://example.com:8080/a/b.html?x=1"},
    // Upper-case scheme and a blank: cleaned first, the host keeps its case.
    {"HTTP://Example.com/a b", OK, 0, 3, 2, "Example.com", 0, "/a%20b", NONE, NONE, NONE, NONE,
     "http://Example.com/a%20b"},
    // A host and nothing after it: path "/".
    {"http://example.com", OK, 0, 3, 2, "example.com", 0, "/", NONE, NONE, NONE, NONE, "http://example.com/"},
    {"https://h", OK, 0, 2, 2, "h", 0, "/", NONE, NONE, NONE, NONE, "https://h/"},
    {"ftp://ftp.x.org:21/pub/", OK, 0, 4, 2, "ftp.x.org", 21, "/pub/", NONE, NONE, NONE, NONE, "ftp://ftp.x.org:21/pub/"},
    // Protocol-relative: http.
    {"//cdn.x.org/lib.js", OK, 0, 3, 2, "cdn.x.org", 0, "/lib.js", NONE, NONE, NONE, NONE, "http://cdn.x.org/lib.js"},
    // Relative references and their path forms.
    {"../x", OK, 1, 0, 3, NONE, 0, "/x", NONE, NONE, NONE, NONE, "/x"},
    {"./z", OK, 1, 0, 4, NONE, 0, "/z", NONE, NONE, NONE, NONE, "/z"},
    {"x/y?q", OK, 1, 0, 5, NONE, 0, "/x/y", "?q", NONE, NONE, NONE, "/x/y?q"},
    {"/abs/p", OK, 1, 0, 2, NONE, 0, "/abs/p", NONE, NONE, NONE, NONE, "/abs/p"},
    {"?q=1", OK, 1, 0, 7, NONE, 0, NONE, "?q=1", NONE, NONE, NONE, "?q=1"},
    // A fragment alone composes to nothing (no path, no query).
    {"#top", OK, 1, 0, 6, NONE, 0, NONE, NONE, "#top", NONE, NONE, NONE},
    // Unknown schemes keep their text; without a host the rest is the path.
    {"mailto:a@b.c", OK, 0, 1, 0, NONE, 0, "a@b.c", NONE, NONE, NONE, NONE, "mailto:a@b.c"},
    {"foo://host", OK, 0, 1, 2, "host", 0, "/", NONE, NONE, NONE, NONE, "foo://host/"},
    // tel: the number is the text after "tel:" as written; no query.
    {"tel:+1-555-1234", OK, 0, 8, 5, NONE, 0, "+1-555-1234", NONE, NONE, NONE, NONE, "tel:+1-555-1234"},
    {"tel:123?x#y", OK, 0, 8, 5, NONE, 0, "123?x#y", NONE, NONE, NONE, NONE, "tel:123?x#y"},
    // cid: the host is "push"; only the path composes.
    {"cid:abc@x", OK, 0, 10, 0, "push", 0, "abc@x", NONE, NONE, NONE, NONE, "cid:abc@x"},
    // file: read as written; the slashes are counted and composed again.
    {"file:///C:/dir/x.txt", OK, 0, 5, 2, "/C:", 0, "/dir/x.txt", NONE, NONE, NONE, NONE, "file:///C:/dir/x.txt"},
    {"file://server/share/f", OK, 0, 5, 2, NONE, 0, "/server/share/f", NONE, NONE, NONE, NONE, "file://server/share/f"},
    {"file:///home/u/a b", OK, 0, 5, 2, NONE, 0, "/home/u/a b", NONE, NONE, NONE, NONE, "file:///home/u/a b"},
    // A second authority-shaped part after the host starts the path.
    {"http://h//a/b", OK, 0, 3, 2, "h", 0, "//a/b", NONE, NONE, NONE, NONE, "http://h//a/b"},
    // User information runs to the last "@", its password from the first
    // ":" (as urllib.parse splits them).
    {"http://a@b@c/", OK, 0, 3, 2, "c", 0, "/", NONE, NONE, "a@b", NONE, "http://c/"},
    {"http://user@host/", OK, 0, 3, 2, "host", 0, "/", NONE, NONE, "user", NONE, "http://host/"},
    {"http://a:b:c@d/", OK, 0, 3, 2, "d", 0, "/", NONE, NONE, "a", "b:c", "http://d/"},
    {"http://u:p@h:81", OK, 0, 3, 2, "h", 81, "/", NONE, NONE, "u", "p", "http://h:81/"},
    {"http://victim.example@evil.example/", OK, 0, 3, 2, "evil.example", 0, "/", NONE, NONE, "victim.example", NONE,
     "http://evil.example/"},
    // Ports are decimal digits up to 65535; an empty one is the default.
    {"http://h:65535/", OK, 0, 3, 2, "h", 65535, "/", NONE, NONE, NONE, NONE, "http://h:65535/"},
    {"http://h:1/", OK, 0, 3, 2, "h", 1, "/", NONE, NONE, NONE, NONE, "http://h:1/"},
    {"http://h:00100/x", OK, 0, 3, 2, "h", 100, "/x", NONE, NONE, NONE, NONE, "http://h:100/x"},
    {"https://h:10000/", OK, 0, 2, 2, "h", 10000, "/", NONE, NONE, NONE, NONE, "https://h:10000/"},
    {"http://h:/", OK, 0, 3, 2, "h", 0, "/", NONE, NONE, NONE, NONE, "http://h/"},
    {"http://h:65536/", BAD, 0, 3, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    {"http://h:1a/", BAD, 0, 3, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    {"https://h:-2147483648", BAD, 0, 2, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    {"http://h:99999999999/", BAD, 0, 3, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    // A host holds no colon and does not begin with a slash.
    {"http://example.com:80:81/", BAD, 0, 3, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    {"http://h::81/", BAD, 0, 3, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    {"https://u:p@h:1:2/", BAD, 0, 2, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    {"http:///example.com/", BAD, 0, 3, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    {"ftp:///h/", BAD, 0, 4, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    // An IPv6 address in brackets keeps its colons.
    {"http://[::1]/", OK, 0, 3, 2, "[::1]", 0, "/", NONE, NONE, NONE, NONE, "http://[::1]/"},
    {"http://[::1]:8080/x", OK, 0, 3, 2, "[::1]", 8080, "/x", NONE, NONE, NONE, NONE, "http://[::1]:8080/x"},
    // Dot segments of an absolute URL's path are removed.
    {"http://h/a/./b/../c", OK, 0, 3, 2, "h", 0, "/a/c", NONE, NONE, NONE, NONE, "http://h/a/c"},
    {"http://h/a/b/..", OK, 0, 3, 2, "h", 0, "/a/", NONE, NONE, NONE, NONE, "http://h/a/"},
    {"http://h/../../x?q", OK, 0, 3, 2, "h", 0, "/x", "?q", NONE, NONE, NONE, "http://h/x?q"},
    // "http:/" alone is a relative record that composes "http:/".
    {"http:/", OK, 1, 3, 2, NONE, 0, "/", NONE, NONE, NONE, NONE, "http:/"},
    // Backslashes become slashes, TAB/CR/LF are dropped, "&amp;" is "&".
    {"http:\\\\h\\p?a=1&amp;b=2\t\r\n", OK, 0, 3, 2, "h", 0, "/p", "?a=1&b=2", NONE, NONE, NONE, "http://h/p?a=1&b=2"},
    // Text that no rule takes (a colon on its own) makes the URL invalid.
    {":x", BAD, 1, 0, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    // A second scheme after a known one is invalid.
    {"http:https://h/", BAD, 0, 3, 0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE},
    // An unknown scheme followed by "http:" appends it to the scheme text.
    {"view:http://h/x", OK, 0, 1, 2, "h", 0, "/x", NONE, NONE, NONE, NONE, "view:http://h/x"},
};

TEST(nwUrlParse, TableOfCases) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.input);
    nwUrl u;
    EXPECT_EQ(u.Parse(c.input), c.result);
    nwUrlData* r = u.Record();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->invalid, c.result == BAD ? 1 : 0);
    if (c.result == BAD) {
      EXPECT_EQ(u.GetText(), nullptr);
      continue;
    }
    EXPECT_EQ(r->relative, c.relative);
    EXPECT_EQ(r->scheme, c.scheme);
    EXPECT_EQ(r->pathForm, c.pathForm);
    EXPECT_EQ(S(u.Component(NW_URL_HOST)), S(c.host));
    EXPECT_EQ(r->port, c.port);
    EXPECT_EQ(S(r->path), S(c.path));
    EXPECT_EQ(S(r->query), S(c.query));
    EXPECT_EQ(S(r->fragment), S(c.fragment));
    EXPECT_EQ(S(r->user), S(c.user));
    EXPECT_EQ(S(r->password), S(c.password));
    EXPECT_EQ(S(u.GetText()), S(c.text));
  }
}

TEST(nwUrlParse, NullEmptyAndSchemeText) {
  nwUrl u;
  EXPECT_EQ(u.Parse(nullptr), NW_FAIL);
  EXPECT_EQ(u.Parse(""), NW_FAIL);
  EXPECT_EQ(u.Record(), nullptr);
  ASSERT_EQ(u.Parse("View:http://h/x"), NW_OK);
  EXPECT_STREQ(u.Record()->schemeText, "View:http:");  // as written
  // A scheme text of 100 characters or more composes nothing and marks the record.
  std::string longScheme(100, 'a');
  ASSERT_EQ(u.Parse((longScheme + "://h/").c_str()), NW_OK);
  EXPECT_EQ(u.GetText(), nullptr);
  EXPECT_EQ(u.Record()->invalid, 1);
  // Long texts (a heap copy instead of the local buffer) read the same way.
  std::string longPath = "http://h/" + std::string(3000, 'p') + "?q";
  ASSERT_EQ(u.Parse(longPath.c_str()), NW_OK);
  EXPECT_EQ(S(u.GetText()), longPath);
}

TEST(nwUrlNormalize, CleanTextAnswersZeroAndDirtyTextItsLength) {
  struct Case {
    const char* in;
    const char* out;  // null: nothing to clean
  } cases[] = {
      {"http://example.com/a/b?c=d#e", nullptr},
      {"http://h/%41%zz", nullptr},  // percent signs pass unchanged
      {"HTTP://Example.com/a b", "HTTP://Example.com/a%20b"},
      {"http://h/\"<>^`{}", "http://h/%22%3C%3E%5E%60%7B%7D"},
      {"http://h/\x01\x7f\xc3\xa9", "http://h/%01%7F%C3%A9"},
      {"a\\b\tc\rd\ne", "a/bcde"},
      {"x&amp;y&amp&", "x&y&amp&"},
      {"file:///a b\xc3\xa9 ", "file:///a b\xc3\xa9"},  // file: keeps its bytes; trailing blank cut
      {"FILE:x y", nullptr},
      {"file:/7#\rahe                \n", "file:/7#ahe"},  // the cut blanks are never written  // file: keeps the blank: nothing to clean
      {"http://h/  ", "http://h/%20%20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    int32_t n = nw_NormalizeUrl(c.in, nullptr);
    if (!c.out) {
      EXPECT_EQ(n, 0);
      continue;
    }
    ASSERT_EQ(n, int32_t(std::strlen(c.out)));
    // Exactly count + 1 bytes: the sanitizer build sees any write past them.
    std::unique_ptr<char[]> buffer(new char[size_t(n) + 1]);
    EXPECT_EQ(nw_NormalizeUrl(c.in, buffer.get()), n);
    EXPECT_STREQ(buffer.get(), c.out);
  }
  EXPECT_EQ(nw_NormalizeUrl("file:abc", nullptr), 0);
}

TEST(nwUrlText, UnescapeAndCharsetNames) {
  char out[64];
  EXPECT_EQ(nw_UnescapeUrl("a%41%4a%4A%zz%4%", out), 1);
  EXPECT_STREQ(out, "aAJJ%zz%4%");
  EXPECT_EQ(nw_UnescapeUrl("", out), 1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(nw_UnescapeUrlLength("x%00y", out), 3);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 'y');

  struct Case {
    const char* name;
    uint32_t code;
  } cases[] = {
      {"ISO-8859-8", 29},    {"Windows-1252", 54},  {"iso-8859-1", 22},   {"iso-8859-15", 36},
      {"iso-8859-8_I", 37},  {"ISO-8859-8-i", 29},  {"windows-1250", 52}, {"windows-1258", 60},
      {"windows-1259", 0},   {"windows-874", 61},   {"windows-12501", 52}, {"utf-8", 51},
      {"UTF-8", 51},         {"MS_KANJI", 42},      {"ms_kanji", 42},     {"csShiftJIS", 8},
      {"iso-2022-jp", 12},   {"ks_c_5601-1987", 41}, {"ks_c_5601", 40},   {"x-sjis", 69},
      {"utf-8x", 0},         {"", 0},               {"unicodeFFFE", 46},  {"koi8-u", 39},
  };
  for (const Case& c : cases) EXPECT_EQ(nw_CharsetCode(c.name), c.code) << c.name;
  EXPECT_EQ(nw_CharsetCode(nullptr), 0u);
}

// ---- shared records and the host table

TEST(nwUrlShare, CopiesShareTheRecordAndASecondParseLeavesTheOtherAlone) {
  nwUrlHostTable* table = nwUrlHostTable::Get();
  ASSERT_NE(table, nullptr);
  nwUrl a;
  ASSERT_EQ(a.Parse("http://share-host.example/one"), NW_OK);
  const int32_t host = a.Record()->hostIndex;
  ASSERT_NE(host, -1);
  EXPECT_EQ(table->CountOf(host), 1);
  {
    nwUrl b(&a);
    EXPECT_EQ(b.Record(), a.Record());
    EXPECT_EQ(a.Record()->refCount, 2);
    EXPECT_EQ(table->CountOf(host), 2);
    ASSERT_EQ(b.Parse("http://other-host.example/two"), NW_OK);
    EXPECT_NE(b.Record(), a.Record());
    EXPECT_EQ(a.Record()->refCount, 1);
    EXPECT_STREQ(a.GetText(), "http://share-host.example/one");
    EXPECT_EQ(table->CountOf(host), 1);
    nwUrl c;
    c.Assign(&a);
    c.Assign(&a);  // already shared: nothing more counted
    EXPECT_EQ(a.Record()->refCount, 2);
    EXPECT_EQ(table->CountOf(host), 2);
  }
  EXPECT_EQ(a.Record()->refCount, 1);
  EXPECT_EQ(table->CountOf(host), 1);
  a.Clear();
  EXPECT_EQ(a.Record(), nullptr);
  EXPECT_EQ(table->GetText(host), nullptr);  // the entry went with its last record
}

TEST(nwUrlShare, RecordsOfOneHostShareOneEntry) {
  nwUrlHostTable* table = nwUrlHostTable::Get();
  ASSERT_NE(table, nullptr);
  const uint32_t total = table->TotalCount();
  nwUrl u[4];
  for (int i = 0; i < 4; ++i) ASSERT_EQ(u[i].Parse(("https://same.example/p" + std::to_string(i)).c_str()), NW_OK);
  const int32_t host = u[0].Record()->hostIndex;
  for (int i = 1; i < 4; ++i) EXPECT_EQ(u[i].Record()->hostIndex, host);
  EXPECT_EQ(table->CountOf(host), 4);
  EXPECT_EQ(table->TotalCount(), total + 4);
  // Host names are case-sensitive entries.
  nwUrl other;
  ASSERT_EQ(other.Parse("https://SAME.example/"), NW_OK);
  EXPECT_NE(other.Record()->hostIndex, host);
}

TEST(nwUrlShare, HostTableGrowsByFiftyAndReusesFreedEntries) {
  nwUrlHostTable* table = nwUrlHostTable::Get();
  ASSERT_NE(table, nullptr);
  std::vector<int32_t> held;
  // Fill every free entry of the table and one more.
  const uint16_t capacity = table->Capacity();
  int32_t index = 0;
  for (int i = 0; index != capacity; ++i) {
    index = table->Intern(("grow" + std::to_string(i) + ".example").c_str());
    ASSERT_NE(index, -1);
    held.push_back(index);
    ASSERT_LE(held.size(), size_t(capacity) + 1);
  }
  EXPECT_EQ(table->Capacity(), capacity + 50);
  EXPECT_EQ(table->Highest(), capacity);
  // Releasing the highest entry moves "highest" down to the next used one.
  table->Release(index);
  held.pop_back();
  EXPECT_EQ(table->Highest(), held.back());
  // A freed entry below is taken again by the next new name.
  const int32_t freed = held.front();
  table->Release(freed);
  held.erase(held.begin());
  EXPECT_EQ(table->Intern("reuse.example"), freed);
  held.push_back(freed);
  for (int32_t h : held) table->Release(h);
  EXPECT_EQ(table->Intern(nullptr), -1);
  EXPECT_EQ(table->Intern(""), -1);
  table->Release(-1);  // nothing
}

// ---- resolving

struct ResolveCase {
  const char* base;
  const char* reference;
  fwResult result;
  const char* text;  // the reference's text afterwards
  const char* fragment;
};

const ResolveCase kResolveCases[] = {
    {"http://h/a/b/c", "../x", OK, "http://h/a/x", NONE},
    {"http://h/a/b/c", "x", OK, "http://h/a/b/x", NONE},
    {"http://h/a/b/c", "./x", OK, "http://h/a/b/x", NONE},
    {"http://h/a/b/c", "../../x", OK, "http://h/x", NONE},
    {"http://h/a/b/c", "../../../../x", OK, "http://h/x", NONE},
    {"http://h/a/b/c", "./../x?q", OK, "http://h/a/x?q", NONE},
    {"http://h/a/b/c", "../", OK, "http://h/a/", NONE},
    {"http://h/a/b/c", "/x/y", OK, "http://h/x/y", NONE},
    {"http://h/a/b/c", "/../x", OK, "http://h/x", NONE},
    {"http://h/a/b/c", "/./x", OK, "http://h/x", NONE},
    {"http://h/a/b/c", "/p/./q/../r", OK, "http://h/p/r", NONE},
    {"http://h/a/b/c", "d/../e", OK, "http://h/a/b/e", NONE},
    {"http://h/a/b/c", "..", OK, "http://h/a/", NONE},
    // Query only: the base path and the base's fragment.
    {"http://h:81/a/b?old#f", "?new", OK, "http://h:81/a/b?new", "#f"},
    // Fragment only: the base path and query; the reference keeps its fragment.
    {"https://h/a?q#f", "#g", OK, "https://h/a?q", "#g"},
    // Absolute references and invalid ones do not resolve.
    {"http://h/a", "http://o/x", BAD, "http://o/x", NONE},
    {"http://h/a", ":bad", BAD, NONE, NONE},
};

TEST(nwUrlResolve, TableOfCases) {
  for (const ResolveCase& c : kResolveCases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
    nwUrl base, ref;
    ASSERT_EQ(base.Parse(c.base), NW_OK);
    ref.Parse(c.reference);
    EXPECT_EQ(base.Resolve(&ref), c.result);
    EXPECT_EQ(S(ref.GetText()), S(c.text));
    if (c.result == OK) {
      EXPECT_EQ(S(ref.Record()->fragment), S(c.fragment));
      EXPECT_EQ(ref.Record()->hostIndex, base.Record()->hostIndex);
    }
  }
  nwUrl empty, ref;
  ref.Parse("x");
  EXPECT_EQ(empty.Resolve(&ref), NW_FAIL);
  EXPECT_EQ(empty.Resolve(nullptr), NW_FAIL);
}

TEST(nwUrlResolve, ASharedReferenceIsCopiedFirst) {
  nwUrl base, ref;
  ASSERT_EQ(base.Parse("http://h/dir/page"), NW_OK);
  ASSERT_EQ(ref.Parse("img.png"), NW_OK);
  nwUrl keeper(&ref);
  ASSERT_EQ(keeper.Record(), ref.Record());
  ASSERT_EQ(base.Resolve(&ref), NW_OK);
  EXPECT_NE(keeper.Record(), ref.Record());
  EXPECT_STREQ(ref.GetText(), "http://h/dir/img.png");
  EXPECT_STREQ(keeper.GetText(), "/img.png");  // the other holder's record is untouched
  EXPECT_EQ(keeper.Record()->relative, 1);
}

TEST(nwUrlResolve, AnEarlierCompositionDoesNotSurviveTheResolution) {
  nwUrl base, ref;
  ASSERT_EQ(base.Parse("http://h/a/b"), NW_OK);
  ASSERT_EQ(ref.Parse("c?x"), NW_OK);
  EXPECT_STREQ(ref.GetText(), "/c?x");
  ASSERT_EQ(base.Resolve(&ref), NW_OK);
  EXPECT_STREQ(ref.GetText(), "http://h/a/c?x");
}

// ---- getters

TEST(nwUrlGetters, BufferRules) {
  nwUrl u;
  char buffer[64];
  int32_t size = sizeof buffer;
  // No record.
  std::strcpy(buffer, "junk");
  EXPECT_EQ(u.GetPath(buffer, &size), NW_FAIL);
  EXPECT_EQ(size, 0);
  EXPECT_STREQ(buffer, "");
  ASSERT_EQ(u.Parse("http://host.example:99/p/q?s#t"), NW_OK);
  // No size word.
  EXPECT_EQ(u.GetHost(buffer, nullptr), NW_FAIL);
  // Length query.
  size = 0;
  EXPECT_EQ(u.GetHost(nullptr, &size), NW_OK);
  EXPECT_EQ(size, 12);
  // A buffer of exactly the length is too small and is emptied.
  std::strcpy(buffer, "junk");
  size = 12;
  EXPECT_EQ(u.GetHost(buffer, &size), NW_E_BUFFER_TOO_SMALL);
  EXPECT_STREQ(buffer, "");
  size = 13;
  EXPECT_EQ(u.GetHost(buffer, &size), NW_OK);
  EXPECT_STREQ(buffer, "host.example");
  size = sizeof buffer;
  EXPECT_EQ(u.GetPath(buffer, &size), NW_OK);
  EXPECT_STREQ(buffer, "/p/q");
  size = sizeof buffer;
  EXPECT_EQ(u.GetQuery(buffer, &size), NW_OK);
  EXPECT_STREQ(buffer, "?s");
  size = sizeof buffer;
  EXPECT_EQ(u.GetFragment(buffer, &size), NW_OK);
  EXPECT_STREQ(buffer, "#t");
  size = sizeof buffer;
  EXPECT_EQ(u.GetTag(buffer, &size), NW_FAIL);  // no tag
  int32_t port = 0, scheme = 0;
  EXPECT_EQ(u.GetPort(&port), NW_OK);
  EXPECT_EQ(port, 99);
  EXPECT_EQ(u.GetSchemeCode(&scheme), NW_OK);
  EXPECT_EQ(scheme, NW_SCHEME_HTTP);
  EXPECT_EQ(u.GetPort(nullptr), NW_E_MISSING_ARGUMENT);
  // GetText: too small leaves the buffer and answers size 0.
  std::strcpy(buffer, "keep");
  size = 10;
  EXPECT_EQ(u.GetText(buffer, &size), NW_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 0);
  EXPECT_STREQ(buffer, "keep");
  size = sizeof buffer;
  EXPECT_EQ(u.GetText(buffer, &size), NW_OK);
  EXPECT_STREQ(buffer, "http://host.example:99/p/q?s");
  EXPECT_EQ(size, int32_t(std::strlen(buffer)));
}

TEST(nwUrlGetters, TagQueryAndUserInfo) {
  nwUrl u;
  EXPECT_EQ(u.SetTag("x"), NW_OK);  // no record: nothing to tag
  EXPECT_EQ(u.SetQuery("?q"), NW_OK);
  ASSERT_EQ(u.Parse("http://h/p?old"), NW_OK);
  EXPECT_STREQ(u.GetText(), "http://h/p?old");
  const int32_t uses = u.Record()->useCount;
  EXPECT_EQ(u.SetQuery("?new one"), NW_OK);  // cleaned, composed again
  EXPECT_STREQ(u.Record()->composed, "http://h/p?new%20one");
  EXPECT_EQ(u.Record()->useCount, uses);
  EXPECT_EQ(u.SetQuery(nullptr), NW_FAIL);
  EXPECT_EQ(u.SetTag("group-1"), NW_OK);
  char buffer[32];
  int32_t size = sizeof buffer;
  EXPECT_EQ(u.GetTag(buffer, &size), NW_OK);
  EXPECT_STREQ(buffer, "group-1");
  // User information: both parts are needed.
  char user[16], password[16];
  int32_t us = sizeof user, ps = sizeof password;
  EXPECT_EQ(u.GetUserInfo(user, &us, password, &ps), NW_FAIL);
  EXPECT_EQ(u.SetUserInfo("alice", ""), NW_OK);
  EXPECT_EQ(u.GetUserInfo(user, &us, password, &ps), NW_FAIL);
  EXPECT_EQ(u.SetUserInfo("", "secret"), NW_OK);  // an empty user changes nothing
  us = 0;
  ps = 0;
  EXPECT_EQ(u.GetUserInfo(nullptr, &us, nullptr, &ps), NW_OK);
  EXPECT_EQ(us, 5);
  EXPECT_EQ(ps, 6);
  us = 5;  // not larger than the length: not copied
  ps = 7;
  std::strcpy(user, "----");
  EXPECT_EQ(u.GetUserInfo(user, &us, password, &ps), NW_OK);
  EXPECT_STREQ(user, "----");
  EXPECT_STREQ(password, "secret");
  // User information never composes.
  EXPECT_EQ(std::string(u.GetText()).find("alice"), std::string::npos);
}

// ---- "data:" URLs

TEST(nwUrlData, Base64PayloadAndItsBufferRule) {
  nwUrl u;
  ASSERT_EQ(u.Parse("data:text/plain;base64,SGVsbG8gV29ybGQ="), NW_OK);
  char buffer[32];
  int32_t size = 11;  // exactly the payload length: too small
  EXPECT_EQ(u.GetData(buffer, &size), NW_E_BUFFER_TOO_SMALL);
  size = 0;
  EXPECT_EQ(u.GetData(nullptr, &size), NW_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 11);
  size = 12;
  EXPECT_EQ(u.GetData(buffer, &size), NW_OK);
  EXPECT_STREQ(buffer, "Hello World");
  EXPECT_EQ(size, 11);
  uint32_t media = 99, charset = 99;
  size = sizeof buffer;
  EXPECT_EQ(u.GetDataInfo(buffer, &size, &media, &charset), NW_OK);
  EXPECT_STREQ(buffer, "text/plain");
  EXPECT_EQ(media, 0x1003u);  // the media-type classification of text/plain
  EXPECT_EQ(charset, 0u);
  // "data:" URLs do not compose.
  EXPECT_EQ(u.GetText(), nullptr);
  nwUrl none;
  ASSERT_EQ(none.Parse("http://h/"), NW_OK);
  EXPECT_EQ(none.GetData(buffer, &size), NW_FAIL);
}

struct DataCase {
  const char* input;
  const char* media;
  uint32_t charset;
  const char* payload;  // null: none
  uint32_t length;
};

const DataCase kDataCases[] = {
    {"data:,Hello%20there", "", 0, "Hello there", 11},
    {"data:text/plain;charset=utf-8;base64,QUJD", "text/plain", 51, "ABC", 3},
    {"data:;charset=iso-8859-8;base64,QUJDR", "", 29, "ABC", 3},  // whole bytes only
    {"data:image/png;base64,AAEC/w==", "image/png", 0, "\x00\x01\x02\xff", 4},
    {"data:text/plain,a%00b", "text/plain", 0, "a\0b", 3},
    // The charset value runs to the next ";": a comma does not end it, so the
    // whole rest is taken for the name (no charset, no payload).
    {"data:text/plain;charset=utf-8,abc", "text/plain", 0, nullptr, 0},
    // An unknown parameter: from its ";" on everything is payload.
    {"data:text/plain;x=1,abc", "text/plain", 0, ";x=1,abc", 8},
    // The media-type rule takes the first "a/b" it sees, also in the payload.
    {"data:,a/b", "a/b", 0, nullptr, 0},
    // A fragment ends the payload.
    {"data:,abc#frag", "", 0, "abc", 3},
};

TEST(nwUrlData, ReaderTable) {
  for (const DataCase& c : kDataCases) {
    SCOPED_TRACE(c.input);
    nwUrl u;
    ASSERT_EQ(u.Parse(c.input), NW_OK);
    nwUrlDataPart* d = u.Record()->dataPart;
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->mediaText.GetString(), c.media);
    EXPECT_EQ(d->charset, c.charset);
    if (!c.payload) {
      EXPECT_EQ(d->payload, nullptr);
      continue;
    }
    ASSERT_NE(d->payload, nullptr);
    ASSERT_EQ(d->payloadLength, c.length);
    EXPECT_EQ(std::memcmp(d->payload, c.payload, c.length), 0);
    EXPECT_EQ(d->payload[c.length], 0);
  }
}

TEST(nwBase64, DecoderCases) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"QUJD", "ABC"},
      {"QU JD\r\n", "ABC"},        // blanks and line breaks are skipped
      {"QQ==", "A"},
      {"QUJ", "AB"},                 // whole bytes only
      {"\xc1\xc1\xc1\xc1", std::string(3, '\0')},  // 0xC1 reads as "A"
      {"=", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t n = std::strlen(c.text);
    std::unique_ptr<uint8_t[]> out(new uint8_t[n + 1]);
    nwBase64State state;
    state.pendingBits = 5;  // every call starts its own count
    const int32_t written = nw_Base64Decode(&state, c.text, out.get());
    ASSERT_EQ(written, int32_t(c.bytes.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.get()), size_t(written)), c.bytes);
    EXPECT_EQ(out[size_t(written)], 0);
  }
  uint8_t out[4];
  EXPECT_EQ(nw_Base64Decode(nullptr, "", out), 0);
  EXPECT_EQ(nw_Base64Decode(nullptr, nullptr, out), 0);
  EXPECT_EQ(nw_Base64Decode(nullptr, "QUJD", nullptr), 0);
}

// ---- Compare, Diff, Equal

TEST(nwUrlCompare, FirstDifferenceAndAllBits) {
  struct Case {
    const char* a;
    const char* b;
    fwResult code;
    uint32_t bits;
  } cases[] = {
      {"http://h/p?q#f", "http://h/p?q#f", FW_OK, 0},
      {"http://h/p", "/p", NW_URL_DIFFERS_RELATIVE, NW_URL_DIFF_RELATIVE | NW_URL_DIFF_SCHEME | NW_URL_DIFF_HOST},
      {"http://h/p", "https://h/p", NW_URL_DIFFERS_SCHEME, NW_URL_DIFF_SCHEME},
      {"http://h:1/p", "http://h:2/p", NW_URL_DIFFERS_PORT, NW_URL_DIFF_PORT},
      {"http://h/p", "http://H/p", NW_URL_DIFFERS_HOST, NW_URL_DIFF_HOST},
      {"http://h/p", "http://h/P", NW_URL_DIFFERS_PATH, NW_URL_DIFF_PATH},
      {"http://h/p#a", "http://h/p", NW_URL_DIFFERS_FRAGMENT, NW_URL_DIFF_FRAGMENT},
      {"http://h/p?a#x", "http://h/p?b#y", NW_URL_DIFFERS_FRAGMENT, NW_URL_DIFF_FRAGMENT | NW_URL_DIFF_QUERY},
      {"a:x", "b:x", NW_URL_DIFFERS_SCHEME_TEXT, NW_URL_DIFF_SCHEME_TEXT},
      {"http://h:1/p?a", "https://g/q", NW_URL_DIFFERS_SCHEME,
       NW_URL_DIFF_SCHEME | NW_URL_DIFF_PORT | NW_URL_DIFF_HOST | NW_URL_DIFF_PATH | NW_URL_DIFF_QUERY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    nwUrl a, b;
    ASSERT_EQ(a.Parse(c.a), NW_OK);
    ASSERT_EQ(b.Parse(c.b), NW_OK);
    EXPECT_EQ(a.Compare(&b), c.code);
    uint32_t bits = 0xdead;
    EXPECT_EQ(a.Diff(&b, &bits), NW_OK);
    EXPECT_EQ(bits, c.bits);
  }
  nwUrl a, b, empty;
  ASSERT_EQ(a.Parse("http://h/"), NW_OK);
  ASSERT_EQ(b.Parse("http://h/"), NW_OK);
  b.SetTag("t");
  EXPECT_EQ(a.Compare(&b), NW_URL_DIFFERS_TAG);
  EXPECT_EQ(a.Compare(nullptr), NW_E_MISSING_ARGUMENT);
  EXPECT_EQ(a.Compare(&empty), FW_FAIL);
  // Equal ignores the tag and the fragment; EqualWithFragment does not.
  nwUrl c, d;
  ASSERT_EQ(c.Parse("http://h/x?y#1"), NW_OK);
  ASSERT_EQ(d.Parse("http://h/x?y#2"), NW_OK);
  EXPECT_EQ(nwUrl::Equal(&c, &d), 1);
  EXPECT_EQ(nwUrl::EqualWithFragment(&c, &d), 0);
  ASSERT_EQ(d.Parse("http://h/x?y"), NW_OK);
  ASSERT_EQ(c.Parse("http://h/x?y#"), NW_OK);  // "#" alone is a fragment text
  EXPECT_EQ(nwUrl::EqualWithFragment(&c, &d), 0);
  EXPECT_EQ(nwUrl::Equal(&c, &empty), 0);
  EXPECT_EQ(nwUrl::Equal(&empty, &empty), 1);
  nwUrl e, f;
  ASSERT_EQ(e.Parse("data:,abc"), NW_OK);
  ASSERT_EQ(f.Parse("data:,abd"), NW_OK);
  EXPECT_EQ(nwUrl::Equal(&e, &f), 0);
  ASSERT_EQ(f.Parse("data:,abc"), NW_OK);
  EXPECT_EQ(nwUrl::Equal(&e, &f), 1);
  // Data parts differ by their media type too.
  ASSERT_EQ(e.Parse("data:image/png,abc"), NW_OK);
  ASSERT_EQ(f.Parse("data:image/gif,abc"), NW_OK);
  EXPECT_EQ(e.Record()->dataPart->mediaCode, 0x80Au);
  EXPECT_EQ(f.Record()->dataPart->mediaCode, 0x801u);
  EXPECT_EQ(nwUrl::Equal(&e, &f), 0);
}

TEST(nwUrlObject, InterfaceAndCount) {
  auto* u = new nwUrl();
  u->AddRef();
  void* out = nullptr;
  EXPECT_EQ(u->QueryInterface(CLSID_NW_URL, &out), NW_OK);
  EXPECT_EQ(out, static_cast<IUrl*>(u));
  EXPECT_EQ(u->QueryInterface(IID_NW_URL, &out), NW_OK);
  EXPECT_EQ(u->QueryInterface(IID_NW_REQUEST, &out), NW_FAIL);
  EXPECT_EQ(out, nullptr);
  u->AddRef();
  EXPECT_EQ(u->RefCount(), 2);
  u->Release();
  u->Release();  // deleted here (ASan would see a leak otherwise)
}

// ---- the authentication store's protection space

TEST(nwUrlScope, SameSchemeHostPortAndDirectoryPrefix) {
  struct Case {
    const char* space;
    const char* url;
    int inScope;
  } cases[] = {
      {"https://h/private/login", "https://h/private/page", 1},
      {"https://h/private/login", "https://h/private/sub/page", 1},
      {"https://h/private/login", "https://h:443/private/page", 1},  // the default port
      {"https://h/private/login", "http://h/private/page", 0},      // Basic over https never goes to http
      {"https://h/private/login", "https://h:8443/private/page", 0},
      {"http://h:8080/a/", "http://h:8081/a/", 0},
      {"https://h/private/login", "https://g/private/page", 0},
      {"https://h/private/login", "https://h/public/private/page", 0},  // a directory inside, not a prefix
      {"https://h/a/b/", "https://h/a/", 0},
      {"https://h/", "https://h/anything/x", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.space) + " covers " + c.url);
    nwUrl space, url;
    ASSERT_EQ(space.Parse(c.space), NW_OK);
    ASSERT_EQ(url.Parse(c.url), NW_OK);
    EXPECT_EQ(nwUrl::IsInScope(&space, &url), c.inScope);
  }
  nwUrl empty, url;
  ASSERT_EQ(url.Parse("https://h/"), NW_OK);
  EXPECT_EQ(nwUrl::IsInScope(&empty, &url), 0);
  EXPECT_EQ(nwUrl::IsInScope(&url, nullptr), 0);
}

}  // namespace
