// The core's document reading (standins/core/cvPage.cpp and cvDocument.cpp,
// built into this test) on pages as the network brings them: entities,
// charsets, the index of litehtml's tree, the bounds on depth and size, and
// seeded mutations of real pages (cut, repeated and flipped bytes) read and
// laid out.
// The sanitizer build runs it: nothing may be read past the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "standins/core/cvDocument.h"
#include "standins/core/cvPage.h"

namespace {

// A page is never copied: it is made where it stays.
std::unique_ptr<cvPage> Scan(const std::string& markup) {
  auto page = std::make_unique<cvPage>();
  uintptr_t serials = 0;
  cv_ParseMarkup(markup, *page, serials);
  return page;
}

// What must hold of any page the scan built.
void ExpectSound(const cvPage& page, const std::string& what) {
  uintptr_t last = 0;
  for (size_t i = 0; i < page.elements.size(); ++i) {
    const cvElement& e = page.elements[i];
    ASSERT_LE(e.textBegin, e.textEnd) << what;
    ASSERT_LE(e.textEnd, page.text.size()) << what;
    ASSERT_LT(e.parent, int(i)) << what;
    ASSERT_GT(e.serial, last) << what;
    last = e.serial;
    if (e.parent >= 0) {
      const cvElement& p = page.elements[size_t(e.parent)];
      // A child's text lies inside its parent's, or after it when the
      // parent was closed at the child's start.
      ASSERT_LE(p.textBegin, e.textBegin) << what;
    }
    (void)page.TextOf(e);
  }
}

TEST(CoreScan, DecodesEntitiesWithinTheText) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&#39;", "a & b <c> \"d\" 'e'"},
      {"&#233;&#xE9;&#XE8;", "\xC3\xA9\xC3\xA9\xC3\xA8"},
      {"&#128512;", "\xF0\x9F\x98\x80"},
      {"&nbsp;", "\xC2\xA0"},
      // Out of range, surrogates and zero become U+FFFD; no wrap-around.
      {"&#1114112;&#xD800;&#0;&#99999999999999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Not entities: kept as they are.
      {"&unknown; &; &# &#x; &#12a; & at end &", "&unknown; &; &# &#x; &#12a; & at end &"},
      {"&amp", "&amp"},
      {"&#", "&#"},
      {"&", "&"},
  };
  for (const Case& c : cases) EXPECT_EQ(cv_DecodeEntities(c.in), c.out) << c.in;
}

TEST(CoreScan, ReadsElementsTextsAndTitle) {
  const std::unique_ptr<cvPage> scanned = Scan(
      "<!DOCTYPE html><html><head><title>  A \n title </title>"
      "<meta name=\"x-marlune-zoom\" content=\"150\"><META HTTP-EQUIV=Refresh CONTENT='5'>"
      "<script>if (a < b && c > d) { x = '</div>'; }</script></head>"
      "<body><p id=one>Hello <b>bold</b> world</p><!-- <p>no</p> --><textarea>a <b>raw</b></textarea>"
      "<input value=\"x&amp;y\"></body></html>");
  const cvPage& page = *scanned;
  EXPECT_EQ(page.title, "A title");
  auto meta = page.Meta();
  ASSERT_EQ(meta.size(), 2u);
  EXPECT_EQ(meta[0].name + "=" + meta[0].value, "x-marlune-zoom=150");
  EXPECT_EQ(meta[1].name + "=" + meta[1].value, "Refresh=5");
  std::vector<std::string> tags;
  for (const cvElement& e : page.elements) tags.push_back(e.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"html", "head", "title", "meta", "meta", "script", "body", "p", "b",
                                            "textarea", "input"}));
  EXPECT_EQ(page.TextOf(page.elements[7]), "Hello bold world");
  EXPECT_EQ(page.TextOf(page.elements[8]), "bold");
  EXPECT_EQ(page.TextOf(page.elements[9]), "a <b>raw</b>");
  EXPECT_EQ(*page.elements[10].Find("value"), "x&y");
  ExpectSound(page, "page");
}

TEST(CoreScan, CharsetsAreFoundAndRead) {
  EXPECT_EQ(cv_ContentTypeCharset("text/html; charset=ISO-8859-1"), "iso-8859-1");
  EXPECT_EQ(cv_ContentTypeCharset("text/html; Charset=\"utf-8\""), "utf-8");
  EXPECT_EQ(cv_ContentTypeCharset("text/html"), "");
  EXPECT_EQ(cv_ContentTypeCharset("text/html; charset="), "");
  EXPECT_EQ(cv_DeclaredCharset("<html><meta charset=\"latin1\"></html>"), "latin1");
  EXPECT_EQ(cv_DeclaredCharset("<meta http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">"),
            "iso-8859-1");
  EXPECT_EQ(cv_DeclaredCharset(std::string(2000, ' ').append("<meta charset=latin1>")), "");
  EXPECT_EQ(cv_ToUtf8FromCharset("\xE9\xFF", "iso-8859-1"), "\xC3\xA9\xC3\xBF");
  // Broken UTF-8: every byte of a broken sequence is one U+FFFD; overlong
  // forms and surrogates too.
  EXPECT_EQ(cv_ToUtf8FromCharset("a\xC3", "utf-8"), "a\xEF\xBF\xBD");
  EXPECT_EQ(cv_ToUtf8FromCharset("\xC0\xAF", "utf-8"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(cv_ToUtf8FromCharset("\xED\xA0\x80", "utf-8"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(cv_ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
}

// The readers take runs of ASCII eight bytes at a time: texts whose other
// characters (good and broken) stand at every place within and across such
// words read as a byte at a time would, whole and cut at every place.
TEST(CoreScan, AsciiRunsReadAsOneByteAtATime) {
  // The code points cv_DecodeUtf8 gives a byte at a time, as UTF-16.
  const auto slowly = [](const std::string& s) {
    std::u16string out;
    for (size_t i = 0, n = 1; i < s.size(); i += n) {
      const uint32_t cp = cv_DecodeUtf8(s, i, &n);
      if (cp >= 0x10000) {
        out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        out.push_back(char16_t(cp));
      }
    }
    return out;
  };
  const char* const kOthers[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\xE2\x82", "\xC0\xAF",
                                 "\xED\xA0\x80", "\xFF", "\x80"};
  for (const char* other : kOthers) {
    size_t taken = 0;
    cv_DecodeUtf8(other, 0, &taken);
    const bool good = taken > 1 && taken == std::strlen(other);
    for (size_t before = 0; before < 19; ++before) {
      const std::string text = std::string(before, 'a') + other + std::string(11, 'z') + "\n";
      SCOPED_TRACE(testing::PrintToString(text));
      EXPECT_EQ(cv_IsUtf8(text), cv_ToUtf8FromCharset(text, "utf-8") == text);
      EXPECT_EQ(cv_IsUtf8(text), good);
      EXPECT_EQ(cv_ToUtf16(text), slowly(text));
      EXPECT_EQ(cv_ToUtf16(text.data(), text.size()), slowly(text));
      for (size_t cut = 0; cut <= text.size(); ++cut) {
        ASSERT_EQ(cv_ToUtf16(text, 0, cut), slowly(text.substr(0, cut))) << cut;
        ASSERT_EQ(cv_ToUtf16(text, cut, text.size()), slowly(text.substr(cut))) << cut;
      }
    }
  }
  EXPECT_EQ(cv_ToUtf8FromCharset(std::string(37, 'q') + "\xC3\xA9" + std::string(5, 'q'), "utf-8"),
            std::string(37, 'q') + "\xC3\xA9" + std::string(5, 'q'));
}

int64_t ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The depth of an element in its page.
size_t DepthOf(const cvPage& page, size_t i) {
  size_t depth = 0;
  for (int at = page.elements[i].parent; at >= 0; at = page.elements[size_t(at)].parent) ++depth;
  return depth;
}

TEST(CoreScan, DeepAndWideMarkupIsCutAtTheDocumentsBounds) {
  struct Case {
    const char* what;
    std::string markup;
  };
  std::string deep, wide, misnested;
  for (int i = 0; i < 200000; ++i) deep += "<div>";
  deep += "text";
  for (int i = 0; i < 200000; ++i) deep += "</span>";  // unmatched closings
  for (int i = 0; i < 40000; ++i) wide += "<b>x</b>";
  // Formatting elements the parser opens again in every cell.
  for (int i = 0; i < 20000; ++i) misnested += "<b><i><p>a</b>";
  const Case cases[] = {{"deep", deep}, {"wide", wide}, {"misnested", misnested}};
  for (const Case& c : cases) {
    // The thread's CPU time, not the wall clock: a loaded machine must not
    // pass for a reader that goes quadratic.
    const int64_t start = ThreadCpuMs();
    const std::unique_ptr<cvPage> scanned = Scan(c.markup);
    const cvPage& page = *scanned;
    EXPECT_LT(ThreadCpuMs() - start, 20000) << c.what;
    ASSERT_NE(page.document, nullptr) << c.what;
    EXPECT_GT(page.elements.size(), 100u) << c.what;
    // Each element of the markup read at most once, plus the ones the parser
    // adds (html, head, body and reopened formatting elements).
    EXPECT_LE(page.elements.size(), 4 * cvDocument::kMaxElements) << c.what;
    size_t deepest = 0;
    for (size_t i = 0; i < page.elements.size(); ++i) deepest = std::max(deepest, DepthOf(page, i));
    EXPECT_LE(deepest, 4 * cvDocument::kMaxDepth) << c.what;
    ExpectSound(page, c.what);
    // The bounded tree is laid out too.
    EXPECT_TRUE(page.document->Layout(480, nullptr)) << c.what;
  }
}

TEST(CoreScan, SeededMutationsOfRealPagesReadNothingPastThePage) {
  const std::vector<std::string> seeds = {
      "<html><head><title>Plain Page</title></head><body><p>Hello &amp; welcome</p>"
      "<a href=\"/meta\">Meta</a></body></html>",
      "<html><head><meta name=\"x-marlune-zoom\" content=\"150\"><link rel=\"alternate\" "
      "type=\"application/rss+xml\" href=\"/feed\" title=\"The Feed\"></head><body>meta</body></html>",
      "<form><input type=\"text\" name=\"q\" value=\"start\"><select name=\"s\"><option value=\"a\">Alpha"
      "</option><option>Beta</option></select><textarea>notes</textarea></form>",
      "<script>var s = '<b>&#x41;</b>';</script><style>p{}</style><!-- c --><?pi?><![CDATA[x]]>&#128512;",
  };
  std::mt19937 random(20261212u);
  int runs = 0;
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 400; ++round) {
      std::string page = seed;
      int steps = 1 + int(random() % 4);
      for (int s = 0; s < steps && !page.empty(); ++s) {
        size_t at = random() % page.size();
        size_t length = 1 + random() % std::min<size_t>(page.size() - at, 16);
        switch (random() % 4) {
          case 0: page.resize(at); break;                                     // cut
          case 1: page.insert(at, page.substr(at, length)); break;            // repeated
          case 2: page[at] = char(page[at] ^ char(1u << (random() % 8))); break;  // flipped bit
          default: page[at] = "<>&;\"'/=#x"[random() % 10]; break;               // a markup byte
        }
      }
      // Into its own buffer, so that the sanitizer sees a read past it.
      std::vector<char> exact(page.begin(), page.end());
      const std::unique_ptr<cvPage> made = Scan(std::string(exact.data(), exact.size()));
      const cvPage& scanned = *made;
      ExpectSound(scanned, page);
      ASSERT_NE(scanned.document, nullptr) << page;
      EXPECT_TRUE(scanned.document->Layout(320, nullptr)) << page;
      (void)cv_DeclaredCharset(page);
      (void)cv_ToUtf8FromCharset(page, "utf-8");
      (void)cv_ToUtf16(page);
      ++runs;
    }
  }
  EXPECT_EQ(runs, 1600);
}

}  // namespace
