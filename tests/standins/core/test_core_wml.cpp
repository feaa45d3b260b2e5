// The core's WML decks (standins/core/cvWbxml.cpp, cvWmlDeck.cpp and
// cvWmlFields.cpp, built into this test): compiled decks written by hand
// from the WBXML and WML token tables decoded into the tree the text reader
// gives, broken ones refused; a card read into the page model with its
// links, fields, tasks and title; variables worked out from the fields when
// a task is carried out; the input formats of text inputs; and a compiled
// deck loaded by the core engine from the page server, its other card shown
// from the deck already here, and a second visit served by the cache shown
// as a deck again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "standins/core/cvWbxml.h"
#include "standins/core/cvWmlDeck.h"
#include "standins/core/cvWmlFields.h"
#include "tests/common/support/hex.h"
#include "tests/standins/core/core_fixture.h"

namespace {

using testbytes::FromHex;

// A tree as text: each element with its attributes in order, texts as
// they are.
std::string Written(const cvWmlNode& node) {
  if (node.name.empty()) return node.text;
  std::string out = "<" + node.name;
  for (const cvAttribute& a : node.attributes) out += " " + a.name + "=\"" + a.value + "\"";
  out += ">";
  for (const cvWmlNode& child : node.children) out += Written(child);
  return out + "</" + node.name + ">";
}

// Version 1.3, WML 1.3, UTF-8; the string table "c1", "Hello"; a card
// whose attributes come from the table, a paragraph of an inline string, an
// entity (U+263A) and another inline string, and a link whose href is an
// attribute start, a value token, an inline string and another value token.
const char* const kDeckA =
    "03 0A 6A 09 6331 00 48656C6C6F 00"
    "7F E7 55 83 00 36 83 03 01"
    "60 03 486920 00 02 CC3A 03 20 00"
    "DC 4A 8F 03 78 00 85 01 03 476F 00 01"
    "01 01 01";
const char* const kDeckAText =
    "<wml><card id=\"c1\" title=\"Hello\"><p>Hi \xE2\x98\xBA <a href=\"http://www.x.com/\">Go</a></p></card></wml>";

TEST(CoreWml, CompiledDecksDecodeIntoTheirTrees) {
  const struct {
    const char* what;
    const char* hex;
    const char* tree;
  } cases[] = {
      {"string table, inline strings, an entity, value tokens", kDeckA, kDeckAText},
      // ISO-8859-1; the table "user", "blink"; a processing instruction
      // before the root; a page switch to page 0; variables inline (escape)
      // and from the table (noesc); a literal tag with content; an anchor
      // whose go has an attribute start with its value's start (href
      // "http://"), method post, and a post field whose value is a
      // variable (unesc).
      {"latin-1, variables, a literal tag, a post task",
       "03 0A 04 0B 75736572 00 626C696E6B 00"
       "43 04 05 03 78 00 01"
       "7F 00 00 E7 55 03 6332 00 01"
       "60 03 4E E9 20 00 40 75736572 00 82 00 44 05 03 7A 00 01"
       "62 03 4E657874 00 EB 4B 03 682F64 00 1C 01 A1 21 03 75 00 4D 41 75736572 00 01 01 01"
       "01 01 01",
       "<wml><card id=\"c2\"><p>N\xC3\xA9 $(user:escape)$(user:noesc)<blink>z</blink><anchor>Next<go href=\"http://h/d\" "
       "method=\"post\"><postfield name=\"u\" value=\"$(user:unesc)\"></postfield></go></anchor></p></card></wml>"},
      // Version 1.0 (no charset), the public identifier a table string, a
      // literal attribute name.
      {"version 1.0, a public identifier by string, a literal attribute",
       "00 00 00 1F 2D2F2F57415046 4F52554D2F2F4454442057 4D4C20312E312F2F454E 00 78 00"
       "7F A7 04 1D 03 31 00 01 01",
       "<wml><card x=\"1\"></card></wml>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = FromHex(c.hex);
    EXPECT_TRUE(cv_IsWbxml(bytes));
    cvWmlNode root;
    std::string error;
    ASSERT_TRUE(cv_DecodeWbxml(bytes, &root, &error)) << error;
    EXPECT_EQ(Written(root), c.tree);
  }
}

TEST(CoreWml, BrokenCompiledDecksAreRefused) {
  std::string cut = FromHex(kDeckA);
  cut.pop_back();
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut short", cut},
      {"a tag token without a tag", FromHex("03 0A 6A 00 05")},
      {"a table reference past the table", FromHex("03 0A 6A 02 4100 7F 83 05 01")},
      {"an attribute token without an attribute", FromHex("03 0A 6A 00 BF 7E 01 01")},
      {"an inline string without its end", FromHex("03 0A 6A 00 7F 03 41 42")},
      {"a charset not read (UTF-16)", FromHex("03 0A 8777 00 7F 01")},
      {"version 4", FromHex("04 0A 6A 00 7F 01")},
  };
  for (const auto& c : cases) {
    cvWmlNode root;
    std::string error;
    EXPECT_FALSE(cv_DecodeWbxml(c.bytes, &root, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(CoreWml, TextAndCompiledDecksGiveOneTree) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.3//EN\" \"x.dtd\">"
      "<wml><card id='c1' title=\"Hello\"><p>Hi &#x263A; <a href=\"http://www.x.com/\">Go</a></p></card></wml>";
  EXPECT_FALSE(cv_IsWbxml(text));
  cvWmlNode fromText, fromBytes;
  ASSERT_TRUE(cv_ParseWmlText(text, &fromText));
  ASSERT_TRUE(cv_ReadDeckTree(FromHex(kDeckA), std::string(), &fromBytes));
  EXPECT_EQ(Written(fromText), kDeckAText);
  EXPECT_EQ(Written(fromText), Written(fromBytes));
  // CDATA is text, comments are passed over, an end tag closes what it
  // encloses, an empty element stands alone.
  cvWmlNode other;
  ASSERT_TRUE(cv_ParseWmlText("<wml><card><p><![CDATA[a<b]]><!-- no --><b>c<br/>d</p></card></wml>", &other));
  EXPECT_EQ(Written(other), "<wml><card><p>a<b<b>c<br></br>d</b></p></card></wml>");
  EXPECT_FALSE(cv_ParseWmlText("<html><body>no deck</body></html>", &other));
}

const char* const kDeck =
    "<wml>"
    "<template><do type=\"prev\" label=\"Back\"><prev/></do><do type=\"help\" label=\"Help\">"
    "<go href=\"/help\"/></do></template>"
    "<card id=\"one\" title=\"First Card\"><p>Text <a href=\"#two\" accesskey=\"2\">Two</a>"
    "<img src=\"/i.png\" alt=\"pic\"/></p></card>"
    "<card id=\"two\" title=\"Second $$ Card\">"
    "<do type=\"help\" label=\"Own help\"><go href=\"/own\"/></do>"
    "<p align=\"center\"><input name=\"n\" format=\"3N\" value=\"7\"/> <input name=\"pw\" type=\"password\"/>"
    "<select name=\"s\" value=\"b\"><option value=\"a\">Alpha</option><option value=\"b\">Beta</option></select>"
    "<anchor>Next deck<go href=\"other.wml?n=$(n)\"/></anchor>"
    "<a href=\"q?x=$(s:n)\">Q</a></p>"
    "<do type=\"accept\" label=\"Send\"><go method=\"post\" href=\"/send\">"
    "<postfield name=\"num\" value=\"$(n)\"/><postfield name=\"pick\" value=\"$s\"/>"
    "<postfield name=\"lit\" value=\"$$1\"/></go></do>"
    "</card></wml>";

std::unique_ptr<cvPage> Card(const std::string& url) {
  auto page = std::make_unique<cvPage>();
  page->url = url;
  page->contentType = "text/vnd.wap.wml";
  uintptr_t serials = 0;
  EXPECT_TRUE(cv_ReadDeck(kDeck, kDeck, *page, serials));
  return page;
}

// The index of the n-th element of a tag (from 0), -1 when none.
int Nth(const cvPage& page, const std::string& tag, int n = 0) {
  for (size_t i = 0; i < page.elements.size(); ++i)
    if (page.elements[i].tag == tag && n-- == 0) return int(i);
  return -1;
}

std::string Attribute(const cvPage& page, int element, const char* name) {
  if (element < 0) return "(no element)";
  const std::string* v = page.elements[size_t(element)].Find(name);
  return v ? *v : "(none)";
}

TEST(CoreWml, TheCardTheUrlNamesIsShown) {
  const struct {
    const char* url;
    const char* title;
  } cases[] = {{"http://h/d.wml", "First Card"},
               {"http://h/d.wml#one", "First Card"},
               {"http://h/d.wml#two", "Second $ Card"},
               {"http://h/d.wml#nothere", "First Card"}};
  for (const auto& c : cases) {
    auto page = Card(c.url);
    EXPECT_EQ(page->title, c.title) << c.url;
  }
  auto first = Card("http://h/d.wml");
  const int link = Nth(*first, "a");
  EXPECT_EQ(Attribute(*first, link, "href"), "#two");
  EXPECT_EQ(Attribute(*first, link, "accesskey"), "2");
  EXPECT_EQ(first->TextOf(first->elements[size_t(link)]), "Two");
  EXPECT_EQ(Attribute(*first, Nth(*first, "img"), "src"), "/i.png");
  // The template's <do> elements follow the card's contents: Back (a link
  // that goes back) and Help.
  EXPECT_EQ(Attribute(*first, Nth(*first, "do", 0), "label"), "Back");
  EXPECT_EQ(Attribute(*first, Nth(*first, "a", 1), "data-wml-task"), "prev");
  EXPECT_EQ(Attribute(*first, Nth(*first, "do", 1), "label"), "Help");
  EXPECT_EQ(Attribute(*first, Nth(*first, "a", 2), "href"), "/help");
  EXPECT_NE(first->text.find("Text Two"), std::string::npos) << first->text;
}

TEST(CoreWml, ACardsFieldsAndTasksAreTheEnginesOwn) {
  auto page = Card("http://h/d.wml#two");
  // The card's own help shadows the template's; Back stays.
  EXPECT_EQ(Attribute(*page, Nth(*page, "do", 0), "label"), "Own help");
  EXPECT_EQ(Attribute(*page, Nth(*page, "do", 1), "label"), "Send");
  EXPECT_EQ(Attribute(*page, Nth(*page, "do", 2), "label"), "Back");
  EXPECT_EQ(Nth(*page, "do", 3), -1);
  const int number = Nth(*page, "input", 0), password = Nth(*page, "input", 1);
  EXPECT_EQ(cv_FieldKind(page->elements[size_t(number)]), CV_FIELD_TEXT);
  EXPECT_EQ(Attribute(*page, number, "format"), "3N");
  EXPECT_EQ(cv_FieldKind(page->elements[size_t(password)]), CV_FIELD_PASSWORD);
  const int select = Nth(*page, "select");
  EXPECT_EQ(page->ChosenText(page->elements[size_t(select)]), "Beta");
  const int anchor = Nth(*page, "wml:anchor");
  ASSERT_GE(anchor, 0);
  EXPECT_EQ(page->TextOf(page->elements[size_t(anchor)]), "Next deck");
  // The variables start from the fields' first values.
  EXPECT_EQ(Attribute(*page, anchor, "href"), "other.wml?n=7");
  EXPECT_EQ(Attribute(*page, Nth(*page, "a", 1), "href"), "q?x=b");

  // The user types into the number and picks Alpha: the task's values and
  // the links' addresses follow the fields.
  page->elements[size_t(number)].Set("value", "123");
  // (as the view's list writes a pick)
  page->elements[size_t(select)].Set("value", "a");
  page->elements[size_t(select)].Set("selectedindex", "0");
  cv_WmlApplyVariables(*page);
  EXPECT_EQ(Attribute(*page, anchor, "href"), "other.wml?n=123");
  EXPECT_EQ(Attribute(*page, Nth(*page, "a", 1), "href"), "q?x=a");
  const int form = Nth(*page, "form");
  ASSERT_GE(form, 0);
  int submit = -1;
  for (size_t i = size_t(form); i < page->elements.size() && submit < 0; ++i)
    if (cv_FieldKind(page->elements[i]) == CV_FIELD_SUBMIT) submit = int(i);
  cvFormSubmission sent;
  ASSERT_TRUE(cv_FormSubmission(*page, size_t(form), submit, &sent));
  EXPECT_TRUE(sent.post);
  EXPECT_EQ(sent.target, "http://h/send");
  EXPECT_EQ(sent.body, "num=123&pick=a&lit=%241");
}

TEST(CoreWml, VariablesAreWorkedOut) {
  auto value = [](const std::string& name) { return name == "v" ? std::string("a b/&") : std::string(); };
  const struct {
    const char* text;
    bool url;
    const char* worked;
  } cases[] = {
      {"x=$(v)", false, "x=a b/&"},        {"x=$(v)", true, "x=a%20b%2F%26"},
      {"x=$(v:e)", false, "x=a%20b%2F%26"}, {"x=$(v:noesc)", true, "x=a b/&"},
      {"$v.", false, "a b/&."},           {"$$v $(none)", false, "$v "},
      {"$(v:unesc)", false, "a b/&"},     {"cost $ 5", false, "cost $ 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(cv_WmlSubstitute(c.text, c.url, value), c.worked) << c.text;
}

TEST(CoreWml, InputFormatsTakeWhatTheyName) {
  // What each letter lets stand in its place.
  const struct {
    const char* format;
    const char* tried;
    const char* taken;  // '1' where the character may stand
  } letters[] = {
      {"A", "AZ.5a", "11100"}, {"a", "az.5A", "11100"}, {"N", "09a.", "1100"}, {"n", "09.a", "1110"},
      {"X", "Z5.q", "1110"},   {"x", "z5.Q", "1110"},   {"M", "aZ5.", "1111"}, {"m", "aZ5.", "1111"},
      {"\\-", "-5", "10"},
  };
  for (const auto& c : letters) {
    const cvWmlFormat format = cv_WmlParseFormat(c.format);
    for (size_t i = 0; c.tried[i]; ++i)
      EXPECT_EQ(cv_WmlFormatAllows(format, 0, char32_t(c.tried[i])), c.taken[i] == '1')
          << c.format << " '" << c.tried[i] << "'";
  }
  // Characters typed one after another, each at its own place: counts,
  // literals and a star for the rest.
  const struct {
    const char* format;
    const char* typed;
    const char* taken;
    long limit;
  } places[] = {
      {"3N", "1a9", "101", 3},  {"2N", "123", "110", 2},      {"\\-N", "55", "01", 2},
      {"N*a", "5aAa", "1101", -1}, {"*x", "aaA", "110", -1}, {"2A1n", "AB5", "111", 3},
  };
  for (const auto& c : places) {
    const cvWmlFormat format = cv_WmlParseFormat(c.format);
    EXPECT_EQ(cv_WmlFormatLimit(format), c.limit) << c.format;
    for (size_t i = 0; c.typed[i]; ++i)
      EXPECT_EQ(cv_WmlFormatAllows(format, i, char32_t(c.typed[i])), c.taken[i] == '1')
          << c.format << " place " << i << " '" << c.typed[i] << "'";
  }
}

class CoreWmlLoads : public coretest::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_NE(server_.port(), 0) << "the page server did not start";
  }
  std::vector<std::string> Load(const std::string& path) {
    rec_->Load(server_.Url(path));
    EXPECT_TRUE(rec_->Wait()) << path;
    return rec_->Take();
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  coretest::PageServer server_;
};

TEST_F(CoreWmlLoads, ACompiledDeckIsShownFromTheNetworkAndFromTheCache) {
  const std::vector<std::string> first = Load("/deck.wmlc");
  EXPECT_TRUE(Has(first, "content 4101 application/vnd.wap.wmlc")) << ::testing::PrintToString(first);
  EXPECT_TRUE(Has(first, "title Compiled")) << ::testing::PrintToString(first);
  const size_t fetched = server_.Requests().size();
  // The link to the deck's other card shows it from the deck's bytes.
  ASSERT_EQ(rec_->frame->FollowLink(1), FW_OK);
  ASSERT_TRUE(rec_->Wait());
  const std::vector<std::string> card = rec_->Take();
  EXPECT_TRUE(Has(card, "title Card B")) << ::testing::PrintToString(card);
  EXPECT_TRUE(Has(card, "history")) << "a card is a step of the history";
  EXPECT_EQ(server_.Requests().size(), fetched);
  // Back: the first card again.
  ASSERT_EQ(rec_->view->GoBack(), FW_OK);
  ASSERT_TRUE(rec_->Wait());
  const std::vector<std::string> back = rec_->Take();
  EXPECT_TRUE(Has(back, "title Compiled")) << ::testing::PrintToString(back);
  // A second visit: the cache's copy keeps its type and shows as a deck.
  const std::vector<std::string> again = Load("/deck.wmlc");
  EXPECT_TRUE(Has(again, "title Compiled")) << ::testing::PrintToString(again);
  EXPECT_EQ(server_.Requests().size(), fetched) << "the fresh deck is not fetched again";
}

}  // namespace
