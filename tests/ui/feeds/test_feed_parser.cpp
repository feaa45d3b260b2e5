// The feed parsers on the stand-in core's XML documents: every format of
// tests/data/feeds read like feedparser reads it (titles, links, item order,
// dates where the formats agree), the documented differences (descriptions
// without markup, cut at 300 characters; Atom 0.3's ISO dates), the
// refetch of a document, the document builder's node contract, and bodies
// that are no feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "framework/fwCoreTables.h"
#include "framework/fwObject.h"
#include "framework/engine/fwXmlDomTables.h"
#include "tests/ui/feeds/feed_fixture.h"
#include "ui/feeds/rsFeedParser.h"
#include "ui/feeds/rsFeedText.h"

namespace feedtest {
namespace {

class FeedParserTest : public FeedTest {
 protected:
  // Parses a file with the charset a fetch would pick without a charset
  // in the response: the declaration's, else UTF-8.
  std::unique_ptr<rsFeed> ParseFile(const std::string& name, uint32_t charset = 0) {
    const std::string bytes = DataFile(name);
    EXPECT_FALSE(bytes.empty()) << name;
    if (!charset) charset = rs_CharsetFromDeclaration(bytes.data(), uint32_t(bytes.size()));
    if (!charset) charset = 51;
    int result = 0;
    auto feed = Parse(bytes, charset, &result);
    EXPECT_EQ(result, 1) << name;
    return feed;
  }
};

TEST_F(FeedParserTest, EveryFormatReadsLikeFeedparser) {
  const struct {
    const char* file;
    uint32_t charset;       // as the response names it (0: none)
    const char* pyCharset;  // the same for feedparser
    bool compareDates;
  } cases[] = {
      {"rss091.xml", 0, "", true},   {"rss092.xml", 0, "", true},  {"rss20.xml", 0, "", true},
      {"rss10.xml", 0, "", true},    {"atom10.xml", 0, "", true},  {"euckr.xml", 13, "euc-kr", true},
      {"atom03.xml", 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Dump dump = Feedparser(c.file, c.pyCharset);
    ASSERT_FALSE(dump.items.empty()) << "feedparser read nothing";
    auto feed = ParseFile(c.file, c.charset);
    EXPECT_EQ(Text(feed->info.documentTitle), dump.title);
    EXPECT_EQ(Text(feed->info.link), dump.link);
    ASSERT_EQ(feed->ItemListCount(), dump.items.size());
    EXPECT_EQ(feed->info.itemCount, int32_t(dump.items.size()));
    EXPECT_EQ(feed->info.unreadCount, int32_t(dump.items.size()));
    for (size_t i = 0; i < dump.items.size(); ++i) {
      rsItem* item = feed->ItemAt(int32_t(i));
      EXPECT_EQ(Text(item->info.title), dump.items[i].title) << i;
      EXPECT_EQ(Text(item->info.link), dump.items[i].link) << i;
      if (c.compareDates) { EXPECT_EQ(item->info.date, dump.items[i].seconds) << i; }
    }
  }
  // Atom 0.3: an ISO "issued" is not read; an RFC 822 one is.
  auto atom03 = ParseFile("atom03.xml");
  EXPECT_EQ(atom03->ItemAt(0)->info.date, 0u);
  EXPECT_EQ(atom03->ItemAt(1)->info.date, 1055217600u);
}

TEST_F(FeedParserTest, DescriptionsAndFields) {
  auto rss20 = ParseFile("rss20.xml");
  EXPECT_EQ(Text(rss20->info.description), "Everything & more");
  EXPECT_EQ(Text(rss20->ItemAt(0)->info.description), "Some bold words");  // CDATA markup dropped
  EXPECT_EQ(Text(rss20->ItemAt(0)->info.author), "nurse@example.net");
  EXPECT_EQ(Text(rss20->ItemAt(1)->info.description), "Plain text, \xC3\xBC" "ml\xC3\xA4uts");
  EXPECT_EQ(rss20->ItemAt(2)->info.description.text, nullptr);
  EXPECT_EQ(Text(ParseFile("rss092.xml")->ItemAt(0)->info.description), "Open daily from 8.");
  // RSS 0.91's HTML entities stay as written; the text around them is read.
  EXPECT_EQ(Text(ParseFile("rss091.xml")->info.description), "Daily notes&nbsp;for caregivers");
  // Atom 1.0: the summary, else the content, without markup.
  auto atom10 = ParseFile("atom10.xml");
  EXPECT_EQ(Text(atom10->ItemAt(0)->info.description), "Some text.");
  EXPECT_EQ(Text(atom10->ItemAt(1)->info.description), "Full content");
  // Atom 0.3: the alternate link's href, trimmed; the summary too.
  auto atom03 = ParseFile("atom03.xml");
  EXPECT_EQ(Text(atom03->ItemAt(0)->info.link), "http://example.com/journal/1");
  EXPECT_EQ(Text(atom03->ItemAt(0)->info.description), "Entry summary");

  // 1000 characters keep their first 300 (two-byte characters are not cut).
  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += "\xC3\xA9";
  int result = 0;
  auto feed = Parse("<rss><channel><item><title>t</title><description>" + long_text +
                        "</description></item></channel></rss>",
                    51, &result);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(Text(feed->ItemAt(0)->info.description), long_text.substr(0, 600));
  // A description of markup only is empty.
  feed = Parse("<rss><channel><item><title>t</title><description>&lt;br/&gt;</description></item></channel></rss>",
               51, &result);
  EXPECT_EQ(feed->ItemAt(0)->info.description.text, nullptr);
}

TEST_F(FeedParserTest, UrlElementMovesTheFeedOnlyToWebAddresses) {
  auto feed = Parse("<rss><channel><url>javascript:alert(1)</url><item><title>a</title></item></channel></rss>", 51);
  EXPECT_EQ(Text(feed->info.url), "http://feed.test/");
  feed = Parse("<rss><channel><URL>https://moved.example/feed</URL><item><title>a</title></item></channel></rss>", 51);
  EXPECT_EQ(Text(feed->info.url), "https://moved.example/feed");
}

TEST_F(FeedParserTest, RefetchReplacesItemsOfTheSameTitle) {
  const std::string bytes = DataFile("rss20.xml");
  auto feed = Parse(bytes, 51);
  ASSERT_EQ(feed->ItemListCount(), 3u);
  const uint32_t readId = feed->ItemAt(1)->info.id;
  ASSERT_TRUE(feed->MarkRead(readId));
  EXPECT_EQ(feed->info.unreadCount, 2);
  // An older item that the new document does not carry stays below.
  rsItem* old = new rsItem();
  rs_SetText(&old->info.title, "Older news");
  ASSERT_TRUE(feed->AddItem(old, -1));
  ASSERT_EQ(rs_ParseFeedText(feed.get(), bytes.c_str(), 51), 1);
  ASSERT_EQ(feed->ItemListCount(), 4u);
  EXPECT_EQ(Text(feed->ItemAt(0)->info.title), "First <item> of \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(Text(feed->ItemAt(1)->info.title), "Second item");
  EXPECT_EQ(feed->ItemAt(1)->info.read, 0);
  EXPECT_EQ(Text(feed->ItemAt(3)->info.title), "Older news");
  EXPECT_EQ(feed->info.unreadCount, 4);
  // A new title that begins an older one replaces it (prefix match).
  ASSERT_EQ(rs_ParseFeedText(feed.get(), "<rss><channel><item><title>Second</title></item></channel></rss>", 51), 1);
  EXPECT_EQ(feed->ItemListCount(), 4u);
  EXPECT_EQ(Text(feed->ItemAt(0)->info.title), "Second");
  for (uint32_t i = 0; i < feed->ItemListCount(); ++i)
    EXPECT_NE(Text(feed->ItemAt(int32_t(i))->info.title), "Second item");
}

// The same-title search answers the first listed item (in list order) whose
// title begins with the new one, also after items left the list; the feed's
// title index must never hide such an item.
TEST_F(FeedParserTest, SameTitleIsTheFirstListedPrefixMatch) {
  const struct {
    std::vector<const char*> listed;  // titles in list order ("" for none)
    std::vector<int> removed;         // list positions taken out first, in order
    const char* title;
    int expected;                     // position among the items left, -1 none
  } cases[] = {
      {{"Item 10", "Item 1", "Item 2"}, {}, "Item 1", 0},
      {{"Item 2", "Item 1", "Item 10"}, {}, "Item 1", 1},
      {{"Item 10", "Item 1"}, {0}, "Item 1", 0},
      {{"Item 10", "Item 1"}, {1, 0}, "Item 1", -1},
      {{"Item", "Items"}, {}, "Item 1", -1},         // shorter titles never match
      {{"", "Zebra", "Apple pie"}, {}, "Apple", 2},
      {{"Apple", "Apple"}, {0}, "Apple", 0},         // equal titles: the one left
      {{"\xC3\xA9t\xC3\xA9", "ete"}, {}, "\xC3\xA9", 0},  // bytes above 0x7F
      {{"b", "a", "c"}, {}, "", -1},                 // an empty title matches nothing
      {{"second item", "Second item"}, {}, "Second", 1},  // case counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    rsFeed feed(nullptr, "http://feed.test/");
    feed.itemLimit = 100;
    for (const char* title : c.listed) {
      auto* item = new rsItem();
      rs_SetText(&item->info.title, title);
      ASSERT_TRUE(feed.AddItem(item, -1));
    }
    for (int position : c.removed) feed.RemoveItem(feed.ItemAt(position)->info.id);
    rsRss2Parser parser(&feed);
    rsItem probe;
    rs_SetText(&probe.info.title, c.title);
    rsItem* found = parser.FindSameTitle(&probe);
    EXPECT_EQ(found, c.expected < 0 ? nullptr : feed.ItemAt(c.expected));
  }
}

// A refetch of many items whose titles begin one another: every new item
// takes the place of the first older one it begins, as the list order says.
TEST_F(FeedParserTest, RefetchOfPrefixTitlesReplacesInListOrder) {
  std::string first = "<rss><channel>";
  for (int i = 0; i < 30; ++i) first += "<item><title>News " + std::to_string(i) + " more</title></item>";
  first += "</channel></rss>";
  rsFeed feed(nullptr, "http://feed.test/");
  feed.itemLimit = 100;
  ASSERT_EQ(rs_ParseFeedText(&feed, first.c_str(), 51), 1);
  ASSERT_EQ(feed.ItemListCount(), 30u);
  // "News 1" begins "News 1 more", "News 10 more", ...: the first listed
  // of them goes, "News 1 more", and the new item comes first. The second
  // "News 1" then replaces that new item, at the position after it.
  ASSERT_EQ(rs_ParseFeedText(&feed, "<rss><channel><item><title>News 1</title></item>"
                                    "<item><title>News 1</title></item></channel></rss>", 51), 1);
  ASSERT_EQ(feed.ItemListCount(), 30u);
  std::vector<std::string> titles;
  for (uint32_t i = 0; i < feed.ItemListCount(); ++i) titles.push_back(Text(feed.ItemAt(int32_t(i))->info.title));
  EXPECT_EQ(titles[0], "News 0 more");
  EXPECT_EQ(titles[1], "News 1");
  EXPECT_EQ(titles[2], "News 2 more");
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "News 1 more"), 0);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "News 1"), 1);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "News 10 more"), 1);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "News 19 more"), 1);
}

// The list after a refetch, where the document repeats titles, names old
// ones again in another order or overflows the item limit: the new items
// come first in document order, each replacing the first listed item its
// title begins, and the insertion point stays right as items before it,
// at it and after it leave. Old items are read ("*"), new ones unread.
TEST_F(FeedParserTest, RefetchOrderWithRepeatedTitles) {
  const struct {
    std::vector<const char*> first;    // titles of the first document
    std::vector<const char*> refetch;  // titles of the refetched one
    int limit;
    std::vector<const char*> expected;
  } cases[] = {
      {{"a", "b", "c"}, {"a", "b", "c"}, 10, {"a", "b", "c"}},
      {{"a", "b", "c"}, {"c", "b", "a"}, 10, {"c", "b", "a"}},
      {{"x", "y"}, {"a", "a", "b"}, 10, {"x*", "a", "b", "y*"}},
      {{"a", "b", "c", "d"}, {"b", "a", "b", "c"}, 10, {"a", "b", "d*", "c"}},
      {{"x", "ab"}, {"a", "a"}, 10, {"x*", "a"}},
      {{"a", "b", "c"}, {"d", "e", "f", "g"}, 3, {"d", "e", "g"}},
      {{"a", "b", "c", "d"}, {"d", "a", "d", "d", "b"}, 4, {"a", "c*", "d", "b"}},
      {{"p", "q", "r"}, {"q", "q", "q", "r", "p"}, 10, {"q", "r", "p"}},
  };
  auto document = [](const std::vector<const char*>& titles) {
    std::string doc = "<rss><channel>";
    for (const char* t : titles) doc += std::string("<item><title>") + t + "</title></item>";
    return doc + "</channel></rss>";
  };
  for (const auto& c : cases) {
    const std::string refetch = document(c.refetch);
    SCOPED_TRACE(refetch);
    rsFeed feed(nullptr, "http://feed.test/");
    feed.itemLimit = c.limit;
    ASSERT_EQ(rs_ParseFeedText(&feed, document(c.first).c_str(), 51), 1);
    for (rsItem* item : feed.Items()) feed.MarkRead(item->info.id);
    ASSERT_EQ(rs_ParseFeedText(&feed, refetch.c_str(), 51), 1);
    std::vector<std::string> got;
    int unread = 0;
    for (rsItem* item : feed.Items()) {
      got.push_back(Text(item->info.title) + (item->info.read ? "*" : ""));
      unread += item->info.read ? 0 : 1;
    }
    EXPECT_EQ(got, std::vector<std::string>(c.expected.begin(), c.expected.end()));
    EXPECT_EQ(feed.info.itemCount, int32_t(got.size()));
    EXPECT_EQ(feed.info.unreadCount, unread);
    // Reading by position agrees with the walk.
    int32_t position = 0;
    for (rsItem* item : feed.Items()) EXPECT_EQ(feed.ItemAt(position++), item);
  }
}

// Insertions anywhere (runs at consecutive positions, as a parse makes,
// and many at one place), removals anywhere and the limit's drops, against
// a model list: the order, and the first listed item that a title begins.
TEST_F(FeedParserTest, ItemListAgainstAModel) {
  std::mt19937 rng(5);
  rsFeed feed(nullptr, "http://feed.test/");
  feed.itemLimit = 60;
  std::vector<std::string> model;
  int32_t next = 0;   // the position after the last insertion, kept through removals
  int32_t after = 0;  // the same, not kept
  for (int step = 0; step < 4000; ++step) {
    const int op = int(rng() % 10);
    if (op < 7 || model.empty()) {
      const std::string title = "t" + std::to_string(rng() % 400);
      int32_t position = next;
      if (op == 0) position = int32_t(rng() % (model.size() + 2)) - 1;
      else if (op == 1) position = 1;
      else if (op == 2) position = after;
      auto* item = new rsItem();
      rs_SetText(&item->info.title, title.c_str());
      ASSERT_TRUE(feed.AddItem(item, position));
      if (model.size() >= size_t(feed.itemLimit)) model.pop_back();
      if (position < 0 || size_t(position) >= model.size()) position = int32_t(model.size());
      model.insert(model.begin() + position, title);
      next = after = position + 1;
    } else {
      const int32_t victim = int32_t(rng() % model.size());
      rsItem* item = feed.ItemAt(victim);
      ASSERT_NE(item, nullptr);
      if (op == 8) feed.RemoveItemOf(item);
      else feed.RemoveItem(item->info.id);
      model.erase(model.begin() + victim);
      if (victim < next) --next;
    }
    std::vector<std::string> got;
    for (rsItem* item : feed.Items()) got.push_back(Text(item->info.title));
    ASSERT_EQ(got, model) << "step " << step;
    const std::string prefix = "t" + std::to_string(rng() % 40);
    auto first = std::find_if(model.begin(), model.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    rsItem* found = feed.FirstTitleStarting(prefix.data(), uint32_t(prefix.size()), nullptr);
    ASSERT_EQ(found, first == model.end() ? nullptr : feed.ItemAt(int32_t(first - model.begin()))) << "step " << step;
  }
}

TEST_F(FeedParserTest, BodiesThatAreNoFeed) {
  auto feed = Parse(DataFile("rss20.xml"), 51);
  ASSERT_EQ(feed->ItemListCount(), 3u);
  const struct {
    const char* body;
    uint32_t charset;
  } cases[] = {
      {"<html><body><p>no feed</p></body></html>", 51},
      {"<rss version=\"2.0\"></rss>", 51},                      // no channel
      {"<rss><item><title>x</title></item></rss>", 51},         // no channel among the children
      {"not xml at all", 51},
      {"", 51},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rs_ParseFeedText(feed.get(), c.body, c.charset), 0) << c.body;
  }
  // The feed keeps what it had.
  EXPECT_EQ(feed->ItemListCount(), 3u);
  EXPECT_EQ(Text(feed->info.documentTitle), "Terminal Feed 2.0");
  // RSS 1.0 without items after the channel: no parse, though the channel's
  // own fields were read on the way.
  EXPECT_EQ(rs_ParseFeedText(feed.get(), "<rdf:RDF><channel><title>x</title></channel></rdf:RDF>", 51), 0);
  EXPECT_EQ(feed->ItemListCount(), 3u);
}

// The document builder's nodes, read as the parsers read them.
std::string NameOf(IXmlNode* node) {
  fwString out;
  rsFeedParser::GetNodeName(node, out);
  return out.GetString();
}
std::string ValueOf(IXmlNode* node) {
  fwString out;
  rsFeedParser::GetNodeValue(node, out);
  return out.GetString();
}

TEST_F(FeedParserTest, DocumentBuilderNodes) {
  fwRef holder;
  ASSERT_TRUE(fw_CreateInstance(&holder, CORE_CLSID_XML_BUILDER) && holder) << "the core gave no builder";
  auto* builder = holder.As<IXmlDocumentBuilder>();
  const std::u16string text =
      u"<?xml version=\"1.0\"?>\n<!DOCTYPE rdf:RDF>\n<!-- c -->\n"
      u"<rdf:RDF a=\"1 &amp; 2\"><t>one &lt; two <![CDATA[<b>three</b>]]> &#x1F600;</t><e/></rdf:RDF>";
  IXmlDocument* document = nullptr;
  ASSERT_EQ(builder->BuildDocument(text.c_str(), u"application/rss+xml", &document), FW_OK);
  IXmlNodeList* list = nullptr;
  ASSERT_EQ(document->GetElementsByTagName(u"rdf:RDF", &list), FW_OK);
  int32_t length = 0;
  list->GetLength(&length);
  EXPECT_EQ(length, 1);
  IXmlNode* root = nullptr;
  ASSERT_EQ(list->Item(0, &root), FW_OK);
  IXmlNode* none = nullptr;
  EXPECT_NE(list->Item(1, &none), FW_OK);
  list->Release();
  document->Release();  // the nodes keep the document
  fwString attribute;
  EXPECT_TRUE(rsFeedParser::GetAttribute(root, u"a", attribute));
  EXPECT_STREQ(attribute.GetString(), "1 & 2");
  EXPECT_FALSE(rsFeedParser::GetAttribute(root, u"b", attribute));
  IXmlNode* t = nullptr;
  ASSERT_EQ(root->GetFirstChild(&t), FW_OK);
  EXPECT_EQ(NameOf(t), "t");
  IXmlNode* data = nullptr;
  ASSERT_EQ(t->GetFirstChild(&data), FW_OK);
  EXPECT_EQ(NameOf(data), "#text");
  // Text and CDATA merged into one node; its length counts UTF-16 units.
  int32_t units = 0;
  ASSERT_EQ(data->GetNodeValue(nullptr, &units), FW_OK);
  const std::string value = ValueOf(data);
  EXPECT_EQ(value, "one < two<b>three</b>\xF0\x9F\x98\x80");
  EXPECT_EQ(units, int32_t(std::u16string(u"one < two<b>three</b>\U0001F600").size()) + 1);
  IXmlNode* more = nullptr;
  EXPECT_NE(data->GetNextSibling(&more), FW_OK);
  IXmlNode* e = nullptr;
  ASSERT_EQ(t->GetNextSibling(&e), FW_OK);
  EXPECT_EQ(NameOf(e), "e");
  EXPECT_NE(e->GetFirstChild(&more), FW_OK);
  for (IXmlNode* n : {root, t, data, e}) n->Release();

  // Nothing that is XML: no document.
  document = nullptr;
  EXPECT_NE(builder->BuildDocument(u"just text", u"application/rss+xml", &document), FW_OK);
  EXPECT_EQ(document, nullptr);
}

// Markup denser than the document's first guess from the text's length
// (short elements with attributes and one-character texts between them):
// the records grow while the walk goes on, and every element, its
// attribute and the text after it still read back in order.
TEST_F(FeedParserTest, DocumentBuilderDenseMarkup) {
  fwRef holder;
  ASSERT_TRUE(fw_CreateInstance(&holder, CORE_CLSID_XML_BUILDER) && holder) << "the core gave no builder";
  auto* builder = holder.As<IXmlDocumentBuilder>();
  constexpr int kElements = 3000;
  std::u16string text = u"<r>";
  for (int i = 0; i < kElements; ++i) {
    for (char c : "<i a=\"" + std::to_string(i) + "\" b=\"\"/>") text += char16_t(c);
    text += char16_t(u'a' + i % 26);
  }
  text += u"</r>";
  IXmlDocument* document = nullptr;
  ASSERT_EQ(builder->BuildDocument(text.c_str(), u"application/rss+xml", &document), FW_OK);
  IXmlNodeList* list = nullptr;
  ASSERT_EQ(document->GetElementsByTagName(u"i", &list), FW_OK);
  int32_t length = 0;
  list->GetLength(&length);
  EXPECT_EQ(length, kElements);
  list->Release();
  fwHeld<IXmlNodeList> roots;
  ASSERT_EQ(document->GetElementsByTagName(u"r", roots.Slot()), FW_OK);
  document->Release();
  fwHeld<IXmlNode> node;
  ASSERT_EQ(roots->Item(0, node.Slot()), FW_OK);
  fwHeld<IXmlNode> child;
  ASSERT_EQ(node->GetFirstChild(child.Slot()), FW_OK);
  int seen = 0;
  for (;;) {
    const bool element = seen % 2 == 0;
    ASSERT_EQ(NameOf(child.Get()), element ? "i" : "#text") << seen;
    if (element) {
      fwString a;
      ASSERT_TRUE(rsFeedParser::GetAttribute(child.Get(), u"a", a)) << seen;
      EXPECT_EQ(std::string(a.GetString()), std::to_string(seen / 2));
    } else {
      EXPECT_EQ(ValueOf(child.Get()), std::string(1, char('a' + (seen / 2) % 26))) << seen;
    }
    ++seen;
    fwHeld<IXmlNode> next;
    if (fw_Failed(child->GetNextSibling(next.Slot())) || !next) break;
    child.Reset(next.Get());
    next.Get()->AddRef();
  }
  EXPECT_EQ(seen, 2 * kElements);
}

}  // namespace
}  // namespace feedtest
