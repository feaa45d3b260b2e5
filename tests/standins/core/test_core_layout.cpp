// The core's laid-out text over litehtml's layout of the page model, with
// the metrics a document has without a view's fonts (a character half its
// font's size wide): which words are shown, how they join into runs of one
// line and one link, where lines break, fields as runs of their own; the
// page's background colour from its styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standins/core/cvLayout.h"

namespace {

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

struct Laid {
  cvPage page;
  cvLayout layout;
};

std::unique_ptr<Laid> Lay(const std::string& markup, int32_t width) {
  auto laid = std::make_unique<Laid>();
  uintptr_t serials = 0;
  cv_ParseMarkup(markup, laid->page, serials);
  EXPECT_NE(laid->page.document, nullptr) << markup;
  if (!laid->page.document) return laid;
  EXPECT_TRUE(laid->page.document->Layout(width, nullptr)) << markup;
  cv_LayoutPage(laid->page, &laid->layout);
  return laid;
}

// "line:text[#link]" for every run, lines counted from 0 by their tops.
std::vector<std::string> Describe(const cvLayout& layout) {
  std::vector<std::string> out;
  int line = -1, top = INT32_MIN;
  for (const cvRun& r : layout.runs) {
    if (r.y != top) {
      EXPECT_GT(r.y, top) << "runs go down the page";
      ++line;
      top = r.y;
    }
    std::string d = std::to_string(line) + ":" + Narrow(r.text);
    if (r.link) d += "#" + std::to_string(r.link);
    if (r.field) d += "@" + std::to_string(r.field);
    out.push_back(d);
  }
  return out;
}

TEST(CoreLayout, WordsJoinIntoRunsByLineAndLinkAndBlocksStartLines) {
  struct Case {
    const char* markup;
    int32_t width;
    std::vector<std::string> runs;
  };
  const Case cases[] = {
      {"<p>one</p><p>two</p><p>three</p>", 480, {"0:one", "1:two", "2:three"}},
      // Inline elements continue the line; white space collapses.
      {"<p>a  <b>bold</b>\n\n c</p>", 480, {"0:a bold c"}},
      {"<p>a<br>b<br><br>c</p>", 480, {"0:a", "1:b", "2:c"}},
      // Eight pixels a character: "aaaa bbbb" is 72 wide, the third word
      // does not fit in 100 less the body's margins.
      {"<p>aaaa bbbb cccc dddd</p>", 100, {"0:aaaa bbbb", "1:cccc dddd"}},
      // The head, scripts, styles and hidden elements are not shown.
      {"<html><head><title>T</title><style>p{color:red}</style></head><body><script>s()</script>"
       "<p>shown</p><div style=\"display:none\">gone</div><p hidden>gone</p></body></html>",
       480, {"0:shown"}},
      // Links are runs of their own, numbered as FollowLink counts them.
      {"<p>go <a href=\"/a\">here</a> or <a name=\"n\">not</a> <a href=\"/b\">there now</a>.</p>", 480,
       {"0:go", "0:here#1", "0:or not", "0:there now#2", "0:."}},
      // <pre> keeps its line ends.
      {"<pre>a\nb</pre><p>c</p>", 480, {"0:a", "1:b", "2:c"}},
      // Table cells side by side, rows one under the other.
      {"<table><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr></table>", 480,
       {"0:a1", "0:b1", "1:a2", "1:b2"}},
      // Fields are boxes of their own showing their values.
      {"<form><input name=q value=\"find\"> <input type=password value=\"pw\"><input type=submit></form>", 480,
       {"0:find@5", "0:**@6", "0:Submit@7"}},
      {"", 480, {}},
  };
  for (const Case& c : cases) {
    auto laid = Lay(c.markup, c.width);
    EXPECT_EQ(Describe(laid->layout), c.runs) << c.markup;
    EXPECT_GE(laid->layout.width, c.width) << c.markup;
    for (const cvRun& r : laid->layout.runs) {
      EXPECT_LE(r.x + r.width, c.width) << c.markup << " " << Narrow(r.text);
      EXPECT_GT(r.height, 0) << c.markup;
      EXPECT_LE(r.y + r.height, laid->layout.height) << c.markup;
    }
  }
}

// Plain text is one block of lines: each line a run of its own at its line,
// one under the other at the block's pitch; the page's text is the text; a
// long text costs bytes per line, not an element per word.
TEST(CoreLayout, PlainTextIsABlockOfLines) {
  struct Case {
    const char* text;
    std::vector<std::string> runs;
  };
  const Case cases[] = {
      {"a b\nc", {"0:a b", "1:c"}},
      // Empty lines take their place; CR LF ends a line; the last line end
      // makes no line of its own.
      {"one\r\n\nthree\n", {"0:one", "1:three"}},
      // Markup is text here.
      {"<b>x</b> &amp;", {"0:<b>x</b> &amp;"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    Laid laid;
    uintptr_t serials = 0;
    cv_ReadText(c.text, laid.page, serials);
    ASSERT_NE(laid.page.document, nullptr) << c.text;
    ASSERT_TRUE(laid.page.document->Layout(480, nullptr)) << c.text;
    cv_LayoutPage(laid.page, &laid.layout);
    EXPECT_EQ(Describe(laid.layout), c.runs) << c.text;
    EXPECT_EQ(laid.page.text, c.text);
  }
  // Three lines: the blank one between keeps its place.
  Laid laid;
  uintptr_t serials = 0;
  cv_ReadText("first\n\n\tthird", laid.page, serials);
  ASSERT_TRUE(laid.page.document->Layout(480, nullptr));
  cv_LayoutPage(laid.page, &laid.layout);
  ASSERT_EQ(laid.layout.runs.size(), 2u);
  const cvRun& first = laid.layout.runs[0];
  const cvRun& third = laid.layout.runs[1];
  EXPECT_EQ(third.y - first.y, 2 * first.height) << "the empty line between";
  EXPECT_EQ(third.x, first.x);
  // A tab stands to column 8: "\tthird" is 13 columns, "first" 5.
  EXPECT_EQ(third.width * 5, first.width * 13);
  EXPECT_GE(laid.layout.height, third.y + third.height);
  EXPECT_EQ(laid.page.text.substr(third.textBegin, third.textEnd - third.textBegin), "\tthird");

  // A megabyte of text: its lines are all there, the last at the page's
  // end, and the document holds no element per word.
  std::string big;
  int lines = 0;
  while (big.size() < (1u << 20)) big += "Line " + std::to_string(lines++) + " of words that are plain text\n";
  big += "END";
  Laid bigLaid;
  cv_ReadText(big, bigLaid.page, serials);
  ASSERT_NE(bigLaid.page.document, nullptr);
  ASSERT_TRUE(bigLaid.page.document->Layout(480, nullptr));
  cv_LayoutPage(bigLaid.page, &bigLaid.layout);
  ASSERT_EQ(bigLaid.layout.runs.size(), size_t(lines) + 1);
  EXPECT_EQ(Narrow(bigLaid.layout.runs.back().text), "END");
  EXPECT_GT(bigLaid.layout.height, bigLaid.layout.runs.back().y);
  EXPECT_LT(bigLaid.layout.height, bigLaid.layout.runs.back().y + 3 * bigLaid.layout.runs.back().height + 40);
  EXPECT_LT(bigLaid.page.elements.size(), 10u);
}

TEST(CoreLayout, AFloatAndAListMoveTheirTextAside) {
  auto laid = Lay("<div style=\"float:right;width:100px\">side</div><p>main text</p>"
                  "<ol><li>first</li><li>second</li></ol><ul><li>dot</li></ul>",
                  480);
  const auto& runs = laid->layout.runs;
  ASSERT_EQ(Describe(laid->layout), (std::vector<std::string>{"0:side", "0:main text", "1:first", "2:second",
                                                                "3:dot"}));
  // The float sits at the right edge, beside the paragraph.
  EXPECT_EQ(runs[0].x, 480 - 8 - 100);
  EXPECT_LT(runs[1].x, runs[0].x);
  // List items are indented by the list's padding.
  EXPECT_EQ(runs[2].x, 8 + 40);
  EXPECT_EQ(runs[4].x, 8 + 40);
}

TEST(CoreLayout, TheRunUnderAPointCarriesItsLink) {
  auto laid = Lay("<p>go <a href=\"/a\">here</a></p>", 480);
  const cvLayout& layout = laid->layout;
  ASSERT_EQ(layout.runs.size(), 2u);
  const cvRun& word = layout.runs[1];
  const cvRun* link = layout.RunAt(word.x + 1, word.y + 1);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->link, 1);
  const cvRun* plain = layout.RunAt(layout.runs[0].x + 1, word.y + 1);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->link, 0);
  EXPECT_EQ(layout.RunAt(word.x + 1, word.y + word.height + 40), nullptr);
  EXPECT_EQ(layout.RunAt(word.x + word.width + 200, word.y + 1), nullptr);
}

TEST(CoreLayout, FontSizesFollowTheSizeAttribute) {
  const auto height = [](const std::string& size) {
    auto laid = Lay("<p><font size=\"" + size + "\">Hg</font></p>", 480);
    return laid->layout.runs.empty() ? 0 : laid->layout.runs[0].height;
  };
  EXPECT_LT(height("1"), height("3"));
  EXPECT_LT(height("3"), height("+2"));
  EXPECT_EQ(height("+2"), height("5"));
  EXPECT_LT(height("+2"), height("7"));
  EXPECT_EQ(height("-5"), height("1"));   // steps stop at 1 and 7
  EXPECT_EQ(height("+9"), height("7"));
  EXPECT_EQ(height("big"), height("3"));  // not a size: the default
}

TEST(CoreLayout, DataUrlsGiveTheirMediaTypeAndBytes) {
  struct Case {
    std::string url;
    bool ok;
    std::string type, bytes;
  };
  const Case cases[] = {
      {"data:text/plain;base64,SGVsbG8=", true, "text/plain", "Hello"},
      {"data:;base64,SGk", true, "text/plain;charset=US-ASCII", "Hi"},  // padding left out
      {"DATA:,a%20b%2", true, "text/plain;charset=US-ASCII", "a b%2"},
      {"data:image/png;base64,AA%3D%3D", true, "image/png", std::string(1, '\0')},
      {"data:;charset=utf-8,x", true, "text/plain;charset=utf-8", "x"},
      {"data:image/gif;base64,R0lG OD\n lh", true, "image/gif", "GIF89a"},  // white space skipped
      {"data:text/plain", false, "", ""},                                // no comma
      {"data:;base64,SGVsbG8=x", false, "", ""},                       // data after the padding
      {"data:;base64,S", false, "", ""},                               // one character of a group
      {"data:;base64,SGk==", false, "", ""},                           // too much padding
      {"data:;base64,SG!k", false, "", ""},                            // not base64
      {"http://a/,x", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string type, bytes;
    EXPECT_EQ(cv_DecodeDataUrl(c.url, 64, &type, &bytes), c.ok) << c.url;
    if (c.ok) {
      EXPECT_EQ(type, c.type) << c.url;
      EXPECT_EQ(bytes, c.bytes) << c.url;
    }
  }
  // The bound counts decoded bytes.
  std::string type, bytes;
  EXPECT_TRUE(cv_DecodeDataUrl("data:," + std::string(64, 'x'), 64, &type, &bytes));
  EXPECT_FALSE(cv_DecodeDataUrl("data:," + std::string(65, 'x'), 64, &type, &bytes));
  EXPECT_FALSE(cv_DecodeDataUrl("data:;base64," + std::string(100, 'A'), 64, &type, &bytes));
}

TEST(CoreLayout, BackgroundComesFromTheRootOrTheBody) {
  struct Case {
    const char* markup;
    bool found;
    uint32_t colour;  // red in the low byte
  };
  const Case cases[] = {
      {"<body bgcolor=\"#336699\">x</body>", true, 0x996633},
      {"<html style=\"color: red; background-color: #102030\"><body>x</body></html>", true, 0x302010},
      {"<body style=\"background: yellow\">x</body>", true, 0x00FFFF},
      {"<style>body { background-color: rgb(1, 2, 3) }</style>x", true, 0x030201},
      {"<body>x</body>", false, 0},
      {"<p style=\"background:#000000\">x</p>", false, 0},
  };
  for (const Case& c : cases) {
    cvPage page;
    uintptr_t serials = 0;
    cv_ParseMarkup(c.markup, page, serials);
    ASSERT_NE(page.document, nullptr);
    uint32_t colour = 0;
    EXPECT_EQ(page.document->Background(&colour), c.found) << c.markup;
    if (c.found) {
      EXPECT_EQ(colour, c.colour) << c.markup;
    }
  }
}

}  // namespace

namespace {

// A resource source that answers at once: style sheets from a table,
// pictures of a fixed size for any name under /img/; every URL asked for is
// written down once.
class TableSource final : public cvResourceSource {
 public:
  std::map<std::string, std::string> sheets;
  std::vector<std::string> asked;
  cvPicture picture{nullptr, 20, 10};

  bool StyleSheet(const std::string& url, std::string* text) override {
    Note(url);
    auto it = sheets.find(url);
    if (it == sheets.end()) return false;
    *text = it->second;
    return true;
  }
  const cvPicture* Picture(const std::string& url) override {
    Note(url);
    return url.find("/img/") != std::string::npos ? &picture : nullptr;
  }
  uint32_t SheetsArrived() const override { return 0; }

 private:
  void Note(const std::string& url) {
    if (std::find(asked.begin(), asked.end(), url) == asked.end()) asked.push_back(url);
  }
};

}  // namespace

TEST(CoreLayout, ADocumentAsksOnlyTheNetworkForItsSheetsAndPictures) {
  TableSource source;
  source.sheets["http://h/a.css"] = "@import url(b.css); p { margin: 0 }";
  // An @import chain deeper than the bound is cut.
  for (int i = 0; i < 8; ++i)
    source.sheets["http://h/d" + std::to_string(i) + ".css"] = "@import url(d" + std::to_string(i + 1) + ".css);";
  source.sheets["http://h/b.css"] = "@import url(d0.css); .wide { width: 123px; background: url(img/tile.png) }";
  const std::string markup =
      "<html><head><link rel=stylesheet href='/a.css'><link rel=stylesheet href='file:///etc/x.css'>"
      "<style>@import url(about:blank); body { background: url(data:image/png;base64,AAAA) }</style>"
      "</head><body><p class=wide>x</p><img src='img/one.png'><img src=' img/one.png#frag '>"
      "<img src='file:///data/local.png' width=7 height=8><img src='ftp://h/f.png'>"
      "<img src='/img/two.png' width=40></body></html>";
  cvPage page;
  page.url = "http://h/dir/page.html";
  page.resources = std::shared_ptr<cvResourceSource>(&source, [](cvResourceSource*) {});
  uintptr_t serials = 0;
  cv_ParseMarkup(markup, page, serials);
  ASSERT_NE(page.document, nullptr);
  ASSERT_TRUE(page.document->Layout(480, nullptr));
  // http and https only, resolved against the page or the sheet, each once,
  // and the import chain stopped at its depth.
  for (const std::string& url : source.asked) {
    EXPECT_EQ(url.rfind("http://h/", 0), 0u) << url;
    EXPECT_EQ(url.find('#'), std::string::npos) << url;
  }
  auto asked = [&](const std::string& url) {
    return std::count(source.asked.begin(), source.asked.end(), url);
  };
  EXPECT_EQ(asked("http://h/a.css"), 1);
  EXPECT_EQ(asked("http://h/b.css"), 1);
  EXPECT_EQ(asked("http://h/dir/img/one.png"), 1);
  EXPECT_EQ(asked("http://h/img/two.png"), 1);
  EXPECT_EQ(asked("http://h/img/tile.png"), 1) << "a sheet's URLs resolve against the sheet";
  EXPECT_EQ(asked("http://h/d1.css"), 1);
  EXPECT_EQ(asked("http://h/d2.css"), 0) << "imports nest at most four deep";
  // The sheets apply: the paragraph is 123 pixels wide, its margin gone.
  const cvElement* p = nullptr;
  std::vector<const cvElement*> images;
  for (const cvElement& e : page.elements) {
    if (e.tag == "p") p = &e;
    if (e.tag == "img") images.push_back(&e);
  }
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(cvDocument::Placement(*p->node).width, 123);
  EXPECT_EQ(cvDocument::Placement(*p->node).y, 8);
  // A picture takes its own size, or the one its attributes give (one of
  // them keeps its proportions); a local one keeps its box, nothing else.
  ASSERT_EQ(images.size(), 5u);
  const std::pair<int, int> want[] = {{20, 10}, {20, 10}, {7, 8}, {0, 0}, {40, 20}};
  for (size_t i = 0; i < images.size(); ++i) {
    const litehtml::position box = cvDocument::Placement(*images[i]->node);
    EXPECT_EQ(box.width, want[i].first) << i;
    EXPECT_EQ(box.height, want[i].second) << i;
  }
}
