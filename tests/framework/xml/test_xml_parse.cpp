/*
 * Tests the XML parser on text in memory and on files. A parse returns a node and fills
 * fwXmlResults with a code, a line and a column; warnings come with a usable tree, while errors
 * give an empty node. File tests write bytes through the host path of a ScratchRoot and then read
 * them by their device path. ParseFile also reports failures to the debug output, and the last
 * test compares whole trees with what Python's ElementTree produced. Parser options are shared
 * state, so the test that changes them also sets them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/support/debug_lines.h"
#include "tests/framework/xml/xml_test_util.h"

using namespace xmltest;

namespace {

TEST(XmlParse, ElementsTextsAndAttributes) {
  fwXmlResults r{};
  fwXmlNode a = fwXmlNode::ParseText(u"<a><b>x</b></a>", nullptr, &r);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(U8(a.GetName()), "a");
  ASSERT_EQ(a.NChildNode(), 1);
  EXPECT_EQ(a.NText(), 0);
  fwXmlNode b = a.GetChildNode(0);
  EXPECT_EQ(U8(b.GetName()), "b");
  EXPECT_EQ(U8(b.GetText()), "x");
  EXPECT_TRUE(a.GetParentNode().IsEmpty());  // the top node is gone
  // Node objects are handles: two of them that refer to the same element compare equal.
  EXPECT_EQ(b.GetParentNode(), a);

  // Four forms of attribute: no value, single quotes, double quotes with an entity, and no quotes.
  // The order in the text is kept.
  fwXmlNode e = fwXmlNode::ParseText(u"<a b c='1' d=\"x &amp; y\" e=2/>", nullptr, &r);
  EXPECT_EQ(r.error, 0);
  ASSERT_EQ(e.NAttribute(), 4);
  EXPECT_EQ(U8(e.GetAttributeName(0)), "b");
  // An attribute without '=' has a null value, not an empty one.
  EXPECT_EQ(e.GetAttributeValue(0), nullptr);
  // Attribute names are looked up without regard to case.
  EXPECT_EQ(U8(e.GetAttribute(u"C")), "1");
  EXPECT_EQ(U8(e.GetAttribute(u"d")), "x & y");
  EXPECT_EQ(U8(e.GetAttribute(u"e")), "2");
  // Tells an attribute that is present without a value from one that is missing.
  EXPECT_TRUE(e.IsAttributeSet(u"b"));
  EXPECT_FALSE(e.IsAttributeSet(u"z"));
}

TEST(XmlParse, WarningsKeepTheTree) {
  fwXmlResults r{};
  fwXmlNode a = fwXmlNode::ParseText(u"<a>", nullptr, &r);
  // Both ways of leaving an element open are warnings and keep what was read. Columns start at 1,
  // so column 4 is just past the three characters of "<a>".
  EXPECT_EQ(r.error, FW_XML_MISSING_END_TAG);
  EXPECT_EQ(r.line, 1);
  EXPECT_EQ(r.column, 4);
  EXPECT_EQ(U8(a.GetName()), "a");

  // The end tag of r closes the open a as well, and a stays in the tree as its child.
  fwXmlNode root = fwXmlNode::ParseText(u"<r><a></r>", nullptr, &r);
  EXPECT_EQ(r.error, FW_XML_MISSING_END_TAG);
  EXPECT_EQ(U8(root.GetName()), "r");
  ASSERT_EQ(root.NChildNode(), 1);
  EXPECT_EQ(U8(root.GetChildNode(0).GetName()), "a");

  // The unmatched end tag travels up to the unnamed top node.
  fwXmlNode bad = fwXmlNode::ParseText(u"<a></b></a>", nullptr, &r);
  EXPECT_EQ(r.error, FW_XML_UNMATCHED_END_TAG);
  EXPECT_TRUE(bad.IsEmpty());

  fwXmlNode none = fwXmlNode::ParseText(u"just text", nullptr, &r);
  EXPECT_EQ(r.error, FW_XML_NO_XML_TAG);
  // Text without a tag is a warning too: the node is not empty and carries the text.
  EXPECT_FALSE(none.IsEmpty());
  EXPECT_EQ(U8(none.GetText()), "just text");
}

TEST(XmlParse, DeclarationHoldsTheDocumentElement) {
  fwXmlResults r{};
  fwXmlNode x = fwXmlNode::ParseText(u"<?xml version=\"1.0\"?><r/>", nullptr, &r);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(U8(x.GetName()), "xml");
  // The declaration becomes a node named "xml" and the document element hangs below it, so a
  // caller who wants r has to descend or name it as the first tag.
  EXPECT_TRUE(x.IsDeclaration());
  ASSERT_EQ(x.NAttribute(), 1);
  EXPECT_EQ(U8(x.GetAttributeName(0)), "version");
  EXPECT_EQ(U8(x.GetAttributeValue(0)), "1.0");
  ASSERT_EQ(x.NChildNode(), 1);
  EXPECT_EQ(U8(x.GetChildNode(0).GetName()), "r");

  // Given a first tag, the parser returns that element instead of the declaration, and its name
  // matches without regard to case.
  fwXmlNode rr = fwXmlNode::ParseText(u"<?xml version=\"1.0\"?><r/>", u"R", &r);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(U8(rr.GetName()), "r");

  fwXmlNode missing = fwXmlNode::ParseText(u"<a/>", u"b", &r);
  EXPECT_TRUE(missing.IsEmpty());
  EXPECT_EQ(r.error, FW_XML_FIRST_TAG_NOT_FOUND);
  // The text itself parsed well, so there is no place to report and both numbers are 0.
  EXPECT_EQ(r.line, 0);
  EXPECT_EQ(r.column, 0);
}

TEST(XmlParse, EntitiesCommentsAndClears) {
  fwXmlResults r{};
  // Hexadecimal, decimal and named entities, with names in either case. U+1F600 does not fit one
  // unit and becomes a surrogate pair.
  fwXmlNode a = fwXmlNode::ParseText(u"<a>&#x41;&#66;&AMP;&lt;&#x1F600;</a>", nullptr, &r);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(std::u16string(a.GetText()), u"AB&<\U0001F600");

  // Unknown names, a missing semicolon, a wrong digit, no digits, code 0, a code above U+10FFFF
  // and a number too long for an integer, which must not wrap round to a valid code. The last case
  // shows that attribute values follow the same rule.
  struct { const char16_t* text; } bad[] = {
      {u"<a>&foo;</a>"}, {u"<a>&#12</a>"}, {u"<a>&#1x;</a>"}, {u"<a>&#;</a>"},
      {u"<a>&#0;</a>"},  {u"<a>&#x110000;</a>"}, {u"<a>&#99999999999999999999;</a>"}, {u"<a b='&q;'/>"},
  };
  for (auto& c : bad) {
    fwXmlNode n = fwXmlNode::ParseText(c.text, nullptr, &r);
    EXPECT_EQ(r.error, FW_XML_UNKNOWN_ENTITY) << U8(c.text);
    EXPECT_TRUE(n.IsEmpty()) << U8(c.text);
  }

  // A comment standing between two texts is dropped and the texts join. The comment after the
  // CDATA section below has no text beside it and is kept as a clear entry.
  fwXmlNode merged = fwXmlNode::ParseText(u"<a>one<!-- note -->two</a>", nullptr, &r);
  EXPECT_EQ(merged.NText(), 1);
  EXPECT_EQ(merged.NClear(), 0);
  EXPECT_EQ(U8(merged.GetText()), "onetwo");

  fwXmlNode cdata = fwXmlNode::ParseText(u"<a><![CDATA[x<y & z]]><!-- c --></a>", nullptr, &r);
  EXPECT_EQ(r.error, 0);
  ASSERT_EQ(cdata.NClear(), 2);
  // CDATA content is taken literally, so '<' and '&' are neither markup nor entities.
  EXPECT_EQ(U8(cdata.GetClear(0).value), "x<y & z");
  EXPECT_EQ(U8(cdata.GetClear(0).openTag), "<![CDATA[");
  EXPECT_EQ(U8(cdata.GetClear(1).value), " c ");
  EXPECT_EQ(U8(cdata.GetClear(1).closeTag), "-->");

  fwXmlNode doc = fwXmlNode::ParseText(u"<!DOCTYPE r [<!ENTITY e \"v\">]><r/>", nullptr, &r);
  EXPECT_EQ(r.error, 0);
  ASSERT_EQ(doc.NClear(), 1);
  // With an internal subset the closing mark is "]>", so the '>' inside the ENTITY declaration
  // does not end the DOCTYPE. The value leaves out the ']' but keeps the leading blank.
  EXPECT_EQ(U8(doc.GetClear().closeTag), "]>");
  EXPECT_EQ(U8(doc.GetClear().value), " r [<!ENTITY e \"v\">");
  EXPECT_EQ(U8(doc.GetChildNode(0).GetName()), "r");

  fwXmlNode simple = fwXmlNode::ParseText(u"<!DOCTYPE html><r/>", nullptr, &r);
  ASSERT_EQ(simple.NClear(), 1);
  // Without a '[' the first '>' closes it.
  EXPECT_EQ(U8(simple.GetClear().closeTag), ">");
  EXPECT_EQ(U8(simple.GetClear().value), " html");
}

// Text between tags holds marks that are tokens inside a tag (quotes, '=',
// '>', "/>"): it stays text as written, and the tags after it are found.
TEST(XmlParse, MarksBetweenTagsStayText) {
  // Blanks at the ends of a text are trimmed and inner ones are kept: " lead " gives "lead". A
  // CDATA section splits the text around it in two, while a comment does not. Column 17 is one
  // past the 16 characters of the unclosed case.
  const struct {
    const char16_t* text;
    std::vector<std::string> texts;     // the texts of the root, in order
    std::vector<std::string> children;  // the names of its children
    int error;
    int column;  // where an error or warning was found (0: none)
  } cases[] = {
      {u"<r>x = \"y\" > z /> 'q<b/></r>", {"x = \"y\" > z /> 'q"}, {"b"}, 0, 0},
      {u"<r>\"unclosed <c/> and 'this</r>", {"\"unclosed", "and 'this"}, {"c"}, 0, 0},
      {u"<r>a&amp;b &lt; c = d<e x='1'/>f</r>", {"a&b < c = d", "f"}, {"e"}, 0, 0},
      {u"<r> lead <a>in</a> trail </r>", {"lead", "trail"}, {"a"}, 0, 0},
      {u"<r>one<!-- c -->two<![CDATA[<x>]]>three</r>", {"onetwo", "three"}, {}, 0, 0},
      {u"<r>left open = '", {"left open = '"}, {}, FW_XML_MISSING_END_TAG, 17},
      {u"<r>bad &unknown; ref</r>", {}, {}, FW_XML_UNKNOWN_ENTITY, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    fwXmlResults r{};
    fwXmlNode root = fwXmlNode::ParseText(c.text, nullptr, &r);
    EXPECT_EQ(r.error, c.error);
    // A column of 0 in the table is not compared.
    if (c.column) {
      EXPECT_EQ(r.column, c.column);
    }
    // Codes 1 and 2 are the parser's warnings, which keep the tree. In these cases a code from 3
    // upwards means an empty node, so there is nothing further to look at.
    if (c.error >= 3) {
      EXPECT_TRUE(root.IsEmpty());
      continue;
    }
    ASSERT_EQ(U8(root.GetName()), "r");
    std::vector<std::string> texts, children;
    for (int i = 0; i < root.NText(); ++i) texts.push_back(U8(root.GetText(i)));
    for (int i = 0; i < root.NChildNode(); ++i) children.push_back(U8(root.GetChildNode(i).GetName()));
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(children, c.children);
  }
}

// Error cases with the line and column where the parse stopped.
TEST(XmlParse, ErrorsByLineAndColumn) {
  // The column is where reading had got to, not where the fault begins. In "<b c=>" the unexpected
  // '>' is character 6 and the report says 7. An unclosed CDATA or comment is reported right
  // behind its opening mark. An unknown entity is noticed after the next "</", so "&bogus;" ends
  // at 7 but gives 10. "\r\n" counts as one line break.
  struct Case {
    const char16_t* text;
    int error, line, column;
  } cases[] = {
      {u"<a>\n  </>", FW_XML_MISSING_END_TAG_NAME, 2, 6},
      {u"<a>\n  </a x>", FW_XML_MISSING_END_TAG_NAME, 2, 8},
      {u"<a>\n<b c=>", FW_XML_UNEXPECTED_TOKEN, 2, 7},
      {u"<a b=\"1\" =>", FW_XML_UNEXPECTED_TOKEN, 1, 11},
      {u"<a><![CDATA[x</a>", FW_XML_UNMATCHED_CLEAR_TAG, 1, 13},
      {u"<a>\r\n\r\n<!-- open", FW_XML_UNMATCHED_CLEAR_TAG, 3, 5},
      {u"<a>< >", FW_XML_MISSING_TAG_NAME, 1, 7},
      {u"<a>\n\n&bogus;</a>", FW_XML_UNKNOWN_ENTITY, 3, 10},
      {u"<a>\n<b>\n</c></a>", FW_XML_UNMATCHED_END_TAG, 3, 5},
      {u"<r>\n  <a>\n</r>", FW_XML_MISSING_END_TAG, 3, 5},
      {u"", FW_XML_NO_XML_TAG, 1, 1},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the parser sets the three fields itself, also when it fails.
    fwXmlResults r{-1, -1, -1};
    fwXmlNode::ParseText(c.text, nullptr, &r);
    EXPECT_EQ(r.error, c.error) << U8(c.text);
    EXPECT_EQ(r.line, c.line) << U8(c.text);
    EXPECT_EQ(r.column, c.column) << U8(c.text);
  }
  fwXmlResults r{-1, -1, -1};
  EXPECT_TRUE(fwXmlNode::ParseText(nullptr, nullptr, &r).IsEmpty());
  EXPECT_EQ(r.error, FW_XML_NO_ELEMENTS);
  EXPECT_EQ(r.line, 0);
  EXPECT_EQ(r.column, 0);
}

TEST(XmlParse, ErrorTextsAndVersion) {
  // The position in this list is the error code, so an entry put in the middle would shift the
  // codes behind it.
  const char* expected[] = {
      "No error",
      "Warning: Unmatched end tag",
      "Warning: No XML tag found",
      "Error: No XML data",
      "Error: Missing start tag name",
      "Error: Missing end tag name",
      "Error: Unmatched end tag",
      "Error: Unmatched clear tag end",
      "Error: Unexpected token found",
      "Error: No elements found",
      "Error: File not found",
      "Error: First Tag not found",
      "Error: Unknown character entity",
      "Error: Character code above 255 is forbidden in MultiByte char mode.",
      "Error: unable to convert between WideChar and MultiByte chars",
      "Error: unable to open file for writing",
      "Error: cannot write into file",
      "Warning: Base64-string length is not a multiple of 4",
      "Error: Base64-string contains an illegal character",
      "Warning: Base64-string is truncated",
      "Error: Base64 decode output buffer is too small",
  };
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(U8(fw_XmlGetErrorText(i)), expected[i]) << i;
  // Codes outside the known ones get a fixed text instead of reading past the table.
  EXPECT_EQ(U8(fw_XmlGetErrorText(-1)), "Unknown");
  EXPECT_EQ(U8(fw_XmlGetErrorText(99)), "Unknown");
  EXPECT_EQ(U8(fw_XmlGetVersion()), "v2.39");
}

// A hostile nesting depth is refused instead of exhausting the stack.
TEST(XmlParse, NestingDepthIsLimited) {
  // Builds depth start tags, one "x" and the matching end tags, so the depth is the only thing
  // that can be wrong.
  auto nested = [](int depth) {
    std::u16string s;
    for (int i = 0; i < depth; ++i) s += u"<a>";
    s += u"x";
    for (int i = 0; i < depth; ++i) s += u"</a>";
    return s;
  };
  fwXmlResults r{};
  fwXmlNode ok = fwXmlNode::ParseText(nested(FW_XML_MAX_DEPTH).c_str(), nullptr, &r);
  EXPECT_EQ(r.error, 0);
  int depth = 0;
  // Follows the first child down until an empty node comes back. The full FW_XML_MAX_DEPTH levels
  // must be there, so the limit itself is still allowed.
  for (fwXmlNode n = ok; !n.IsEmpty(); n = n.GetChildNode(0)) ++depth;
  EXPECT_EQ(depth, FW_XML_MAX_DEPTH);

  fwXmlNode deep = fwXmlNode::ParseText(nested(FW_XML_MAX_DEPTH + 1).c_str(), nullptr, &r);
  // One level more loses the whole tree, not just the innermost element.
  EXPECT_EQ(r.error, FW_XML_TOO_DEEP);
  EXPECT_TRUE(deep.IsEmpty());
  EXPECT_EQ(U8(fw_XmlGetErrorText(FW_XML_TOO_DEEP)), "Error: Elements nested too deeply");

  // Far deeper than any stack would hold as recursion.
  std::u16string hostile;
  for (int i = 0; i < 200000; ++i) hostile += u"<a>";
  // No end tags are given, so the text would otherwise draw a missing end tag. Getting
  // FW_XML_TOO_DEEP shows that the depth is checked on the way down.
  fwXmlNode::ParseText(hostile.c_str(), nullptr, &r);
  EXPECT_EQ(r.error, FW_XML_TOO_DEEP);
}

TEST(XmlParse, OptionsChangeWhiteSpaceAndComments) {
  // With the last two arguments at 0, blanks around texts stay and the comment is kept, which also
  // splits the text in two.
  fw_XmlSetOptions(0, 1, 0, 0);
  fwXmlNode keep = fwXmlNode::ParseText(u"<a>  one <!--c--> two </a>");
  ASSERT_EQ(keep.NText(), 2);
  EXPECT_EQ(U8(keep.GetText(0)), "  one ");
  EXPECT_EQ(keep.NClear(), 1);
  EXPECT_EQ(U8(keep.GetText(1)), " two ");
  // The options last beyond a single parse. This call restores the trimming and dropping of
  // comments that the other tests expect, so it has to stay at the end of this test.
  fw_XmlSetOptions(0, 1, 1, 1);
  EXPECT_EQ(fw_XmlGetEncoding(), 1);
  fwXmlNode trimmed = fwXmlNode::ParseText(u"<a>  one <!--c--> two </a>");
  EXPECT_EQ(U8(trimmed.GetText(0)), "onetwo");
}

TEST(XmlFile, EncodingsEmptyAndMissingFiles) {
  ScratchRoot root;
  // The same small document in four encodings, with and without a byte-order mark, must give the
  // same tree. The UTF-16 forms contain zero bytes and so need explicit sizes: 14 units make 28
  // bytes, and the mark adds 2.
  struct Case {
    const char* name;
    std::string bytes;
  } files[] = {
      {"utf8bom.xml", "\xEF\xBB\xBF<a t=\"\xED\x95\x9C\">\xEA\xB8\x80</a>"},
      {"utf8.xml", "<a t=\"\xED\x95\x9C\">\xEA\xB8\x80</a>"},
      {"utf16.xml", std::string("\xFF\xFE<\0a\0 \0t\0=\0\"\0\x5C\xD5\"\0>\0\x00\xAE<\0/\0a\0>\0", 30)},
      {"utf16nobom.xml", std::string("<\0a\0 \0t\0=\0\"\0\x5C\xD5\"\0>\0\x00\xAE<\0/\0a\0>\0", 28)},
  };
  for (auto& f : files) {
    std::u16string device = u"/";
    for (const char* p = f.name; *p; ++p) device += char16_t(*p);
    ASSERT_TRUE(WriteAll(root.Host(device), f.bytes));
    fwXmlResults r{-1, -1, -1};
    fwXmlNode a = fwXmlNode::ReadFile(device.c_str(), nullptr, &r);
    EXPECT_EQ(r.error, 0) << f.name;
    EXPECT_EQ(U8(a.GetName()), "a") << f.name;
    // Building a string from a null pointer is undefined, so a missing value is replaced by an
    // empty one and fails the compare instead.
    EXPECT_EQ(std::u16string(a.GetAttribute(u"t") ? a.GetAttribute(u"t") : u""), u"\uD55C") << f.name;
    EXPECT_EQ(std::u16string(a.GetText() ? a.GetText() : u""), u"\uAE00") << f.name;
  }

  ASSERT_TRUE(WriteAll(root.Host(u"/empty.xml"), ""));
  fwXmlResults r{-1, -1, -1};
  EXPECT_TRUE(fwXmlNode::ReadFile(u"/empty.xml", nullptr, &r).IsEmpty());
  // An empty file has its own code, unlike an empty text given to ParseText.
  EXPECT_EQ(r.error, FW_XML_EMPTY);
  EXPECT_TRUE(fwXmlNode::ReadFile(u"/missing.xml", nullptr, &r).IsEmpty());
  EXPECT_EQ(r.error, FW_XML_FILE_NOT_FOUND);
  EXPECT_EQ(r.line, 0);

  // Errors in a file count lines in its converted text.
  ASSERT_TRUE(WriteAll(root.Host(u"/bad.xml"), "\xEF\xBB\xBF<a>\n\xED\x95\x9C<b c=>"));
  fwXmlNode::ReadFile(u"/bad.xml", nullptr, &r);
  EXPECT_EQ(r.error, FW_XML_UNEXPECTED_TOKEN);
  EXPECT_EQ(r.line, 2);
  // The Hangul syllable takes three bytes in the file but counts as one unit, so '>' is unit 7 and
  // the column is 8. Counting bytes would give 10.
  EXPECT_EQ(r.column, 8);
}

TEST(XmlFile, TextWidthGuess) {
  // Either byte-order mark means wide text. Without one, "<\0a\0" and a buffer with a whole zero
  // unit in it count as wide, while short and plain narrow texts do not.
  struct Case {
    std::string bytes;
    bool wide;
  } cases[] = {
      {"", false},
      {"a", false},
      {"abc", false},
      {std::string("\xFF\xFE", 2), true},
      {std::string("\xFE\xFF", 2), true},
      {std::string("<\0a\0", 4), true},
      {"<abcd>", false},
      {std::string("\x3C\x3D\x00\x00\x41\x42", 6), true},  // a zero unit
  };
  for (auto& c : cases)
    EXPECT_EQ(fw_XmlIsWideText(c.bytes.data(), int(c.bytes.size())), c.wide) << c.bytes.size();
}

// ParseFile reports the error to its caller (and the debug output) and keeps
// the process running.
TEST(XmlFile, ParseFileReturnsTheError) {
  ScratchRoot root;
  // Collects the debug output from here on, so it must exist before the parse that is expected to
  // report.
  testdebug::DebugLines caught;
  ASSERT_TRUE(WriteAll(root.Host(u"/cfg.xml"), "<a>\n<b c=>"));
  fwXmlResults r{};
  fwXmlNode n = fwXmlNode::ParseFile(u"/cfg.xml", nullptr, &r);
  EXPECT_TRUE(n.IsEmpty());
  EXPECT_EQ(r.error, FW_XML_UNEXPECTED_TOKEN);
  // One failed parse gives one entry, however many line feeds it contains.
  ASSERT_EQ(caught.Lines().size(), 1u);
  EXPECT_EQ(caught.Lines()[0],
            "XML Parsing error inside file '/cfg.xml'.\nError: Unexpected token found\nAt line 2, column 7.\n");

  // Forgets the earlier report, so the next count covers just the next parse.
  caught.Clear();
  ASSERT_TRUE(WriteAll(root.Host(u"/ok.xml"), "<a><b/></a>"));
  n = fwXmlNode::ParseFile(u"/ok.xml", u"c", &r);
  // The file is well formed and merely lacks a 'c'. The report then names the wanted tag, and line
  // and column are 0.
  EXPECT_EQ(r.error, FW_XML_FIRST_TAG_NOT_FOUND);
  ASSERT_EQ(caught.Lines().size(), 1u);
  EXPECT_EQ(caught.Lines()[0],
            "XML Parsing error inside file '/ok.xml'.\nError: First Tag not found\nAt line 0, column 0.\n"
            "First Tag should be 'c'.\n");

  caught.Clear();
  n = fwXmlNode::ParseFile(u"/ok.xml", u"b", &r);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(U8(n.GetName()), "b");
  // A successful parse writes nothing to the debug output.
  EXPECT_TRUE(caught.Lines().empty());
}

// Files that Python's ElementTree wrote, in UTF-8 with a byte-order mark and
// in UTF-16, read into the tree Python sees.
TEST(XmlPython, EtreeFilesParseIntoTheSameTree) {
  ScratchRoot root;
  // The tool gets the host path of the scratch root and writes both documents and the expected
  // dump there; ReadFile later opens the same documents by their device names.
  std::string folder = root.Host(u"/");
  std::string expectedPath = folder + "/expected.txt";
  ASSERT_TRUE(RunTool("write " + Quote(folder) + " " + Quote(expectedPath)));
  std::string expected = ReadAll(expectedPath);
  // Guards against a tool that wrote nothing: an empty expected text could match an empty dump.
  ASSERT_GT(expected.size(), 100u);
  // Confirms that the files really begin with the byte-order marks this test is about.
  ASSERT_EQ(ReadAll(folder + "/doc-utf16.xml").substr(0, 2), "\xFF\xFE");
  ASSERT_EQ(ReadAll(folder + "/doc-utf8bom.xml").substr(0, 3), "\xEF\xBB\xBF");

  for (const char16_t* name : {u"/doc-utf8bom.xml", u"/doc-utf16.xml"}) {
    fwXmlResults r{-1, -1, -1};
    // Naming the first tag steps past the declaration, so the dump starts at the document element,
    // as Python's does.
    fwXmlNode doc = fwXmlNode::ReadFile(name, u"catalog", &r);
    EXPECT_EQ(r.error, 0) << U8(name);
    EXPECT_EQ(DumpText(doc), expected) << U8(name);
  }
  // Without the first tag the declaration holds the document element.
  fwXmlNode decl = fwXmlNode::ReadFile(u"/doc-utf16.xml");
  EXPECT_TRUE(decl.IsDeclaration());
  EXPECT_EQ(U8(decl.GetAttribute(u"encoding")), "utf-16");
  EXPECT_EQ(DumpText(decl.GetChildNode(u"catalog", 0)), expected);
}

}  // namespace
