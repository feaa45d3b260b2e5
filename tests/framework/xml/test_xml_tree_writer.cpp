/*
 * Checks the XML node tree and its writer by building small trees through fwXmlNode handles, or
 * parsing them, and comparing the exact text or bytes that come out. Order() flattens a node's
 * contents so that edits can be checked by position, and Str() goes through CreateString() and
 * tests the reported length on the way. The file tests give each case its own ScratchRoot, and one
 * passes the written file to Python's ElementTree as a second opinion. The writer's options and
 * its length limit outlast a call, so a test that changes them has to set them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/framework/xml/xml_test_util.h"

using namespace xmltest;

namespace {

// Takes ownership of the string from CreateString() and frees it after copying. The length must
// equal the number of UTF-16 units before the terminator, and a null result must come with length
// 0.
std::string Str(const fwXmlNode& n, bool formatted) {
  int length = -1;
  char16_t* s = n.CreateString(formatted, &length);
  std::string out = U8(s);
  EXPECT_EQ(int(std::u16string(s ? s : u"").size()), length);
  fw_XmlFree(s);
  return out;
}

// The order of children, texts and clears as a string of kinds and indexes.
std::string Order(const fwXmlNode& n) {
  std::string out;
  // EnumContents() numbers the attributes first, so the ordered contents run from NAttribute() up
  // to, but not including, NElement().
  for (int i = n.NAttribute(); i < n.NElement(); ++i) {
    fwXmlContents c = n.EnumContents(i);
    if (c.kind == FW_XML_KIND_CHILD) out += "c:" + U8(c.child.GetName()) + " ";
    if (c.kind == FW_XML_KIND_TEXT) out += "t:" + U8(c.text) + " ";
    if (c.kind == FW_XML_KIND_CLEAR) out += "x:" + U8(c.clear.value) + " ";
  }
  return out;
}

TEST(XmlTree, InsertionAndDeletionKeepTheOrder) {
  fwXmlNode r = fwXmlNode::CreateRoot(u"r");
  r.AddText(u"t0");
  r.AddChild(u"c0");
  r.AddText(u"t1");
  r.AddChild(u"c1");
  EXPECT_EQ(Order(r), "t:t0 c:c0 t:t1 c:c1 ");
  // At position 1 (before c0): within the texts before t1, the order entry at 1.
  r.AddText(u"new", 1);
  EXPECT_EQ(Order(r), "t:t0 t:new c:c0 t:t1 c:c1 ");
  EXPECT_EQ(U8(r.GetText(1)), "new");
  EXPECT_EQ(U8(r.GetText(2)), "t1");
  // No clear follows position 2: the clear is the last of its kind, its entry at 2.
  r.AddClear(u"x", nullptr, nullptr, 2);
  EXPECT_EQ(Order(r), "t:t0 t:new x:x c:c0 t:t1 c:c1 ");
  EXPECT_EQ(U8(r.GetClear().openTag), "<![CDATA[");
  r.AddChild(u"first", false, 0);
  EXPECT_EQ(Order(r), "c:first t:t0 t:new x:x c:c0 t:t1 c:c1 ");
  EXPECT_EQ(U8(r.GetChildNode(0).GetName()), "first");
  // Positions count all kinds together from 0: first, t0, new, x, c0, t1, c1, so t1 is at 5
  // although it is only the third text. An index that no text has gives -1.
  EXPECT_EQ(r.PositionOfText(u"t1"), 5);
  EXPECT_EQ(r.PositionOfChildNode(u"c1", 0), 6);
  EXPECT_EQ(r.PositionOfClear(0), 3);
  EXPECT_EQ(r.PositionOfText(9), -1);

  // The argument counts texts only, not positions in the mixed order: t0 is 0, new is 1, t1 is 2.
  r.DeleteText(1);  // "new"
  EXPECT_EQ(Order(r), "c:first t:t0 x:x c:c0 t:t1 c:c1 ");
  r.DeleteText(u"t0");
  EXPECT_EQ(Order(r), "c:first x:x c:c0 t:t1 c:c1 ");
  EXPECT_EQ(U8(r.GetText(0)), "t1");
  r.DeleteClear(u"x");
  EXPECT_EQ(Order(r), "c:first c:c0 t:t1 c:c1 ");
  fwXmlNode c0 = r.GetChildNode(u"c0", 0);
  // Also takes the node out of its parent's order: r falls from three children to two and from
  // four elements to three.
  c0.DeleteNodeContent();
  EXPECT_TRUE(c0.IsEmpty());
  EXPECT_EQ(Order(r), "c:first t:t1 c:c1 ");
  EXPECT_EQ(r.NChildNode(), 2);
  EXPECT_EQ(r.NElement(), 3);
}

TEST(XmlTree, UpdatesAndQueries) {
  fwXmlNode r = fwXmlNode::CreateRoot(u"r");
  r.AddAttribute(u"a", u"1");
  r.AddAttribute(u"B", u"2");
  // The arguments are new value, new name, old name. A null new name keeps the present one, and
  // the lookup ignores case, so "b" finds "B".
  r.UpdateAttribute(u"3", nullptr, u"b");
  EXPECT_EQ(U8(r.GetAttribute(u"B")), "3");
  r.UpdateAttribute(u"4", u"c", u"missing");  // adds under the new name
  EXPECT_EQ(U8(r.GetAttribute(u"c")), "4");
  r.UpdateAttribute(u"5", u"z", 0);
  EXPECT_EQ(U8(r.GetAttributeName(0)), "z");
  EXPECT_EQ(U8(r.GetAttributeValue(0)), "5");
  // An index past the end changes nothing and returns null, whereas an unknown name, as above,
  // adds an attribute.
  EXPECT_EQ(r.UpdateAttribute(u"6", nullptr, 99), nullptr);
  r.DeleteAttribute(u"b");
  EXPECT_FALSE(r.IsAttributeSet(u"b"));
  EXPECT_EQ(r.NAttribute(), 2);

  r.AddText(u"old");
  r.UpdateText(u"new", u"old");
  EXPECT_EQ(U8(r.GetText()), "new");
  // Only one text exists, so index 5 matches none and the text is added instead of replaced.
  r.UpdateText(u"added", 5);
  EXPECT_EQ(r.NText(), 2);
  r.UpdateName(u"root");
  EXPECT_EQ(U8(r.GetName()), "root");

  // With true the missing steps a, b and item are created. Without it a missing step gives an
  // empty node, and matching ignores case and a leading slash.
  fwXmlNode item = r.GetChildNodeByPath(u"a/b/item", true);
  EXPECT_EQ(U8(item.GetName()), "item");
  EXPECT_EQ(r.GetChildNodeByPath(u"/A/B/ITEM"), item);
  EXPECT_TRUE(r.GetChildNodeByPath(u"a/x").IsEmpty());
  fwXmlNode b = item.GetParentNode();
  b.AddChild(u"item").AddAttribute(u"k", u"Yes");
  b.AddChild(u"item").AddAttribute(u"k", u"no");
  EXPECT_EQ(b.NChildNode(u"ITEM"), 3);
  // The search starts at child index from and leaves it just past the hit. Child 0 has no k, so
  // the first hit is child 1 and from becomes 2. A null value then accepts any k and finds child
  // 2, after which nothing is left.
  int from = 0;
  fwXmlNode hit = b.GetChildNodeWithAttribute(u"item", u"k", u"yes", &from);
  EXPECT_EQ(hit, b.GetChildNode(1));
  EXPECT_EQ(from, 2);
  EXPECT_EQ(b.GetChildNodeWithAttribute(u"item", u"k", nullptr, &from), b.GetChildNode(2));
  EXPECT_TRUE(b.GetChildNodeWithAttribute(u"item", u"k", nullptr, &from).IsEmpty());
  // Index -1 picks the last child of that name.
  EXPECT_EQ(b.GetChildNode(u"item", -1), b.GetChildNode(2));
  EXPECT_EQ(b.GetChildNode(u"item", 1), b.GetChildNode(1));
  EXPECT_TRUE(b.GetChildNode(u"item", 3).IsEmpty());

  fwXmlContents c = r.EnumContents(0);
  EXPECT_EQ(c.kind, FW_XML_KIND_ATTRIBUTE);
  EXPECT_EQ(r.EnumContents(r.NElement()).kind, FW_XML_KIND_NOTHING);

  // Leading blanks are skipped, an empty text gives the default, and a number too large is held at
  // INT32_MAX. The byte conversion wraps instead: 258 - 256 = 2.
  EXPECT_EQ(fw_XmlToInt(u" -42"), -42);
  EXPECT_EQ(fw_XmlToInt(u"", 7), 7);
  EXPECT_EQ(fw_XmlToInt(u"99999999999"), INT32_MAX);
  EXPECT_EQ(fw_XmlToByte(u"258"), 2);
  EXPECT_DOUBLE_EQ(fw_XmlToDouble(u"2.5"), 2.5);
  EXPECT_DOUBLE_EQ(fw_XmlToDouble(nullptr, 1.5), 1.5);
  EXPECT_EQ(fw_XmlToChar(u"xy"), u'x');
  // Unlike the number conversion, an empty text counts as a value here; only null takes the
  // default.
  EXPECT_EQ(std::u16string(fw_XmlToText(u"", u"d")), u"");
  EXPECT_EQ(std::u16string(fw_XmlToText(nullptr, u"d")), u"d");
}

TEST(XmlTree, HandlesCountReferences) {
  fwXmlNode child;
  {
    fwXmlNode r = fwXmlNode::CreateRoot(u"r");
    child = r.AddChild(u"c");
    child.AddText(u"kept");
  }
  // The parent is gone; the child lives on without it.
  EXPECT_TRUE(child.GetParentNode().IsEmpty());
  EXPECT_EQ(U8(child.GetText()), "kept");

  // Deleting a node's content leaves other handles with an empty node.
  fwXmlNode r = fwXmlNode::CreateRoot(u"r");
  fwXmlNode a = r.AddChild(u"a");
  fwXmlNode other = a;
  a.AddChild(u"deep").AddText(u"x");
  a.DeleteNodeContent();
  EXPECT_FALSE(other.IsEmpty());
  EXPECT_EQ(other.GetName(), nullptr);
  EXPECT_EQ(other.NChildNode(), 0);
  EXPECT_EQ(r.NChildNode(), 0);

  // Moving a node between parents.
  fwXmlNode p1 = r.AddChild(u"p1"), p2 = r.AddChild(u"p2");
  fwXmlNode m = p1.AddChild(u"m");
  p2.AddChild(m);
  EXPECT_EQ(p1.NChildNode(), 0);
  EXPECT_EQ(m.GetParentNode(), p2);
  // r holds p2 and p2 holds m, so accepting r here would close a loop, and a walk down the tree
  // would never end.
  EXPECT_TRUE(m.AddChild(r).IsEmpty());  // never under its own descendant

  fwXmlNode copy = r.DeepCopy();
  EXPECT_EQ(Str(copy, false), Str(r, false));
  // Renaming in the copy must not show in r, which proves that the two share no nodes.
  copy.GetChildNode(0).UpdateName(u"changed");
  EXPECT_EQ(U8(r.GetChildNode(0).GetName()), "p1");

  // An unnamed node hands over its children.
  fwXmlNode top = fwXmlNode::ParseText(u"<x/><y/>");
  EXPECT_EQ(top.GetName(), nullptr);
  fwXmlNode holder = fwXmlNode::CreateRoot(u"h");
  holder.AddChild(top);
  EXPECT_EQ(Str(holder, false), "<h><x/><y/></h>");
}

TEST(XmlWriter, Formats) {
  fwXmlNode a = fwXmlNode::CreateRoot(u"a");
  a.AddText(u"x");
  // A null buffer only measures. The last argument is the indent depth, with -1 for compact
  // output: one tab, eight units of element and one newline make n = 10, terminator not counted.
  int n = fwXmlNode::WriteString(a.Data(), nullptr, 1);
  std::u16string buf(size_t(n), u'?');
  EXPECT_EQ(fwXmlNode::WriteString(a.Data(), buf.data(), 1), n);
  EXPECT_EQ(buf, u"\t<a>x</a>\n");

  EXPECT_EQ(Str(fwXmlNode::CreateRoot(u"e"), false), "<e/>");
  EXPECT_EQ(Str(fwXmlNode::CreateRoot(u"e"), true), "<e/>\n");

  fwXmlNode q = fwXmlNode::CreateRoot(u"q");
  q.AddAttribute(u"v", u"say \"hi\" & <go> 'now'");
  // A null value writes the bare name, with no equals sign or quotes.
  q.AddAttribute(u"bare", nullptr);
  q.AddText(u"a<b & c>d");
  EXPECT_EQ(Str(q, false), "<q v=\"say &quot;hi&quot; &amp; &lt;go&gt; &apos;now&apos;\" bare>a&lt;b &amp; c&gt;d</q>");

  fwXmlNode tree = fwXmlNode::ParseText(u"<r k='1'><a>x</a><b><c/>t<![CDATA[<raw>]]></b></r>");
  EXPECT_EQ(Str(tree, false), "<r k=\"1\"><a>x</a><b><c/>t<![CDATA[<raw>]]></b></r>");
  // An element holding a single text stays on one line; b has several contents, so each gets its
  // own line, one tab deeper.
  EXPECT_EQ(Str(tree, true),
            "<r k=\"1\">\n"
            "\t<a>x</a>\n"
            "\t<b>\n"
            "\t\t<c/>\n"
            "\t\tt\n"
            "\t\t<![CDATA[<raw>]]>\n"
            "\t</b>\n"
            "</r>\n");
  // Formatting needs the drop-white-space option.
  fw_XmlSetOptions(0, 1, 0, 1);
  EXPECT_EQ(Str(tree, true), Str(tree, false));
  // The setting persists, so without this the formatted check on top below would get compact text.
  fw_XmlSetOptions(0, 1, 1, 1);

  fwXmlNode top = fwXmlNode::ParseText(u"<?xml version=\"1.0\"?><r/>");
  EXPECT_EQ(Str(top, false), "<?xml version=\"1.0\"?><r/>");
  EXPECT_EQ(Str(top, true), "<?xml version=\"1.0\"?>\n<r/>\n");
  fwXmlNode seq = fwXmlNode::ParseText(u"<x/><y>1</y>");
  EXPECT_EQ(Str(seq, false), "<x/><y>1</y>");

  int length = -1;
  EXPECT_EQ(fwXmlNode().CreateString(true, &length), nullptr);
  EXPECT_EQ(length, 0);

  fwXmlTextBuffer tb;
  EXPECT_EQ(std::u16string(tb.Encode(u"<&>")), u"&lt;&amp;&gt;");
  // The encoded text takes 4 + 5 + 4 = 13 units, plus one for the terminator. The shorter text
  // that follows reuses the block, so the capacity stays.
  EXPECT_EQ(tb.capacity, 14);
  EXPECT_EQ(std::u16string(tb.Encode(u"ok")), u"ok");
  EXPECT_EQ(tb.capacity, 14);
}

TEST(XmlWriter, FilesAreUtf16WithMarkAndHeader) {
  ScratchRoot root;
  fwXmlNode a = fwXmlNode::CreateRoot(u"a");
  a.AddText(u"\uD55C");
  ASSERT_EQ(a.WriteToFile(u"/out.xml", 0, false), 0);
  std::string bytes = ReadAll(root.Host(u"/out.xml"));
  std::string header = "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";
  std::string expect = "\xFF\xFE";
  for (char c : header) expect += std::string(1, c) + std::string(1, '\0');
  // The explicit 16 is needed because the literal contains zero bytes: eight UTF-16 units, low
  // byte first, with U+D55C as 5C D5.
  expect += std::string("<\0a\0>\0\x5C\xD5<\0/\0a\0>\0", 16);
  EXPECT_EQ(bytes, expect);
  EXPECT_EQ(header.size(), 40u);

  // No header when the first child is a declaration.
  fwXmlNode top = fwXmlNode::ParseText(u"<?xml version=\"1.0\"?><r/>");
  ASSERT_EQ(top.WriteToFile(u"/decl.xml", 0, false), 0);
  bytes = ReadAll(root.Host(u"/decl.xml"));
  EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE<\0?\0", 6));

  // An empty handle reports success but creates no file.
  EXPECT_EQ(fwXmlNode().WriteToFile(u"/none.xml"), 0);
  EXPECT_FALSE(std::filesystem::exists(root.Host(u"/none.xml")));
  EXPECT_EQ(a.WriteToFile(u"/no/such/folder/x.xml"), FW_XML_CANNOT_OPEN_WRITE);

  // Read back through our own parser.
  fwXmlResults r{};
  fwXmlNode back = fwXmlNode::ReadFile(u"/out.xml", u"a", &r);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(std::u16string(back.GetText()), u"\uD55C");
}

// Our writer's files, compact and formatted, read by Python's ElementTree.
TEST(XmlPython, WriterOutputParsesInEtree) {
  ScratchRoot root;
  fwXmlNode doc = fwXmlNode::CreateRoot(u"doc");
  doc.AddAttribute(u"title", u"Quotes \" and ' and & and < >");
  doc.AddAttribute(u"lang", u"\uD55C\uAD6D\uC5B4");
  fwXmlNode list = doc.AddChild(u"list");
  for (int i = 0; i < 55; ++i) {
    std::u16string t = u"entry " + std::u16string(1, char16_t(u'A' + i % 26)) + u" \U0001F600 & more";
    list.AddChild(u"item").AddText(t.c_str());
  }
  fwXmlNode mixed = doc.AddChild(u"mixed");
  mixed.AddText(u"before");
  mixed.AddChild(u"b").AddText(u"bold");
  mixed.AddText(u"after <tag>");
  doc.AddChild(u"empty");
  doc.AddClear(u"raw <data> & stuff");

  for (bool formatted : {false, true}) {
    ASSERT_EQ(doc.WriteToFile(u"/ours.xml", 0, formatted), 0);
    std::string out = root.Host(u"/py.txt");
    ASSERT_TRUE(RunTool("dump " + Quote(root.Host(u"/ours.xml")) + " " + Quote(out)));
    // ElementTree reports the CDATA section as text.
    std::string mine = DumpText(doc);
    std::string cdataLine = "T raw <data> & stuff\n";
    // DumpText() leaves clears out, so the line is added by hand. The CDATA is doc's last content,
    // which places it right before the final "/E", the one closing doc.
    mine.insert(mine.rfind("/E"), cdataLine);
    EXPECT_EQ(ReadAll(out), mine) << "formatted " << formatted;
  }
}

// Every length the writer computes is checked against the limit: a text that
// would be longer fails and nothing is written into a short block.
TEST(XmlWriter, LengthsOverTheLimitFailCleanly) {
  const std::u16string amps(6, u'&');  // 30 units encoded
  {
    LengthLimit limit(29);  // the encoded text alone is 30
    EXPECT_EQ(fw_XmlEncodedLength(amps.c_str()), -1);
    fwXmlTextBuffer tb;
    ASSERT_NE(tb.Encode(u"&"), nullptr);
    EXPECT_EQ(tb.capacity, 6);
    // A failed encode must leave the buffer as it was, with the earlier text and capacity intact.
    EXPECT_EQ(tb.Encode(amps.c_str()), nullptr);
    EXPECT_EQ(tb.capacity, 6);
    EXPECT_EQ(std::u16string(tb.data), u"&amp;");

    fwXmlNode a = fwXmlNode::CreateRoot(u"a");
    // The sum is 6 units for the opening up to the quote, 30 for the value and 3 for the end.
    a.AddAttribute(u"v", amps.c_str());  // <a v="..."/>: 39 units
    int length = -1;
    EXPECT_EQ(a.CreateString(false, &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(fwXmlNode::WriteString(a.Data(), nullptr, -1), -1);
    fwXmlNode b = fwXmlNode::CreateRoot(u"b");
    fwXmlNode c = b.AddChild(u"c");
    c.AddText(amps.c_str());  // the child alone is over
    // The failure arises in the child c and has to pass up through b as -1, not be added to b's
    // length as a number.
    EXPECT_EQ(fwXmlNode::WriteString(b.Data(), nullptr, -1), -1);
    EXPECT_EQ(b.CreateString(false, &length), nullptr);
  }
  {
    // The limit is inclusive: 39 units pass under 39 and fail under 38.
    LengthLimit limit(39);
    fwXmlNode a = fwXmlNode::CreateRoot(u"a");
    a.AddAttribute(u"v", amps.c_str());
    EXPECT_EQ(fw_XmlEncodedLength(amps.c_str()), 30);
    EXPECT_EQ(Str(a, false), "<a v=\"&amp;&amp;&amp;&amp;&amp;&amp;\"/>");
    EXPECT_EQ(fwXmlNode::WriteString(a.Data(), nullptr, -1), 39);
    // Destroyed before limit, so the limit goes back to 39 first and then to the value from before
    // the test.
    LengthLimit tighter(38);
    EXPECT_EQ(fwXmlNode::WriteString(a.Data(), nullptr, -1), -1);
  }
}

}  // namespace
