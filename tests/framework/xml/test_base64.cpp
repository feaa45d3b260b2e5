/*
 * Tests the base64 coder of the XML code, which turns bytes into 16-bit text and back. Known
 * vectors and a comparison with Python fix the output, and further tests fix line breaks, result
 * codes and behaviour at the length limit. fw_XmlBase64Length gives the room to reserve in units,
 * terminator included, and fwXmlBase64Buffer keeps one growing buffer for both directions. Error
 * variables mostly start at -1, so a call that forgets to set one is noticed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/support/hex.h"
#include "tests/framework/xml/xml_test_util.h"

using namespace xmltest;

namespace {

// Widens char by char, which is right for ASCII; a char above 0x7F could be sign-extended.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The text is converted while b still exists, so the caller does not depend on the buffer.
// "<null>" keeps a failed encode apart from the empty text.
std::string Encode(const std::string& bytes, bool formatted) {
  fwXmlBase64Buffer b;
  char16_t* t = b.Encode(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), formatted);
  return t ? U8(t) : "<null>";
}

// RFC 4648, section 10.
TEST(Base64, RfcVectorsBothWays) {
  struct { const char* plain; const char* encoded; } vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto& v : vectors) {
    std::string plain = v.plain;
    EXPECT_EQ(Encode(plain, false), v.encoded) << plain;
    // 4 units for each begun group of 3 bytes plus the terminator: "foob" needs ((4 - 1) / 3) * 4
    // + 5 = 9. Empty input is split off because size() - 1 would wrap, and it still gets room for
    // one group.
    EXPECT_EQ(fw_XmlBase64Length(int(plain.size()), false), int(plain.empty() ? 5 : ((plain.size() - 1) / 3) * 4 + 5));
    std::u16string text = W(v.encoded);
    int error = -1;
    EXPECT_EQ(fw_XmlBase64DecodedSize(text.c_str(), &error), int(plain.size())) << plain;
    EXPECT_EQ(error, 0);
    fwXmlBase64Buffer b;
    int length = -1;
    uint8_t* out = b.DecodeAlloc(text.c_str(), &length, &error);
    EXPECT_EQ(length, int(plain.size()));
    // Decoding the empty text gives a null pointer without being a failure; length 0 tells the two
    // apart.
    if (plain.empty()) {
      EXPECT_EQ(out, nullptr);
    } else {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(length)), plain);
      EXPECT_EQ(error, 0);
    }
  }
}

// Deterministic byte strings of every length up to 130, against Python's base64.
TEST(Base64, AgreesWithPython) {
  ScratchRoot root;
  std::vector<std::string> inputs;
  // A fixed seed makes the bytes the same in each run. The generator's low bits repeat quickly, so
  // each byte is taken from bits 16 to 23.
  uint32_t state = 12345;
  std::string hexLines;
  for (int n = 0; n <= 130; ++n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
      state = state * 1103515245u + 12345u;
      bytes.push_back(char(uint8_t(state >> 16)));
    }
    // The leading "x" keeps the line of the zero-length input from being blank.
    hexLines += "x" + testbytes::ToHex(bytes) + "\n";
    inputs.push_back(bytes);
  }
  std::string in = root.Host(u"/in.txt"), out = root.Host(u"/out.txt");
  ASSERT_TRUE(WriteAll(in, hexLines));
  ASSERT_TRUE(RunTool("b64 " + Quote(in) + " " + Quote(out)));
  std::istringstream expected(ReadAll(out));
  // The tool's output is read back line by line in the order in which the inputs were written.
  for (const std::string& bytes : inputs) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line));
    EXPECT_EQ(Encode(bytes, false), line) << bytes.size();
    // Formatted: the same characters with a line feed after every 72.
    std::string formatted = Encode(bytes, true), joined;
    // Drops the line feeds while checking that each stands after a whole multiple of 72
    // characters. What remains must equal the unbroken text.
    for (size_t i = 0; i < formatted.size(); ++i) {
      if (formatted[i] == '\n') {
        EXPECT_EQ(joined.size() % 72, 0u);
        continue;
      }
      joined += formatted[i];
    }
    EXPECT_EQ(joined, line);
    // The computed length is an upper bound for the formatted text and its terminator.
    EXPECT_EQ(int(formatted.size()) + 1 <= fw_XmlBase64Length(int(bytes.size()), true), true);
    // And back, also from the formatted text.
    fwXmlBase64Buffer b;
    int length = -1, error = -1;
    std::u16string text = W(formatted);
    uint8_t* dec = b.DecodeAlloc(text.c_str(), &length, &error);
    ASSERT_EQ(length, int(bytes.size()));
    if (length) {
      ASSERT_NE(dec, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(dec), size_t(length)), bytes);
    }
    EXPECT_EQ(error, 0);
  }
}

TEST(Base64, LineBreaksAndLengths) {
  // 54 bytes make 18 groups, exactly 72 characters, and a line feed follows even that full last
  // line: 73. 55 bytes make 76 characters and one line feed: 77.
  std::string b54(54, 'x'), b55(55, 'x');
  std::string e54 = Encode(b54, true), e55 = Encode(b55, true);
  EXPECT_EQ(e54.size(), 73u);
  EXPECT_EQ(e54[72], '\n');
  EXPECT_EQ(fw_XmlBase64Length(54, true), 74);  // 72 characters, a line feed and the terminator
  EXPECT_EQ(e55.size(), 77u);
  EXPECT_EQ(e55[72], '\n');
  EXPECT_EQ(e55.back(), '=');
  EXPECT_EQ(fw_XmlBase64Length(55, true), 78);
  EXPECT_EQ(Encode("abc", false), "YWJj");
  EXPECT_EQ(Encode("a", false), "YQ==");
  struct { int n; int length; } lengths[] = {{0, 5}, {1, 5}, {3, 5}, {4, 9}, {6, 9}, {7, 13}};
  for (auto& l : lengths) EXPECT_EQ(fw_XmlBase64Length(l.n, false), l.length) << l.n;

  // The buffer grows and is never shrunk.
  fwXmlBase64Buffer b;
  b.Encode(reinterpret_cast<const uint8_t*>(b55.data()), 55, false);
  int size = b.size;
  b.Encode(reinterpret_cast<const uint8_t*>("a"), 1, false);
  EXPECT_EQ(b.size, size);
}

TEST(Base64, DecodeResults) {
  // room is the space in bytes. Result 2 means complete, 1 truncated and 0 failed, and bytes is
  // what has been written by then. Each character brings 6 bits, so "QU*D" has delivered its 'A'
  // before the bad character. Room matters as well: "QQ==" is complete with room 1 but reported as
  // truncated with room 2.
  struct Case {
    const char16_t* text;
    int room;
    int result;
    int error;
    const char* bytes;
  } cases[] = {
      {u"QUJD", 3, 2, 0, "ABC"},
      {u"QUJD", 2, 0, FW_XML_BASE64_BUFFER_TOO_SMALL, "AB"},
      {u"QUJD", 4, 2, 0, "ABC"},
      {u"QQ==", 1, 2, 0, "A"},
      {u"QQ==", 2, 1, FW_XML_BASE64_TRUNCATED, "A"},
      {u"QUI=", 2, 2, 0, "AB"},
      {u"QUJDRA==", 4, 2, 0, "ABCD"},
      {u"QUJDRA==", 3, 0, FW_XML_BASE64_BUFFER_TOO_SMALL, "ABC"},
      {u" Q U\tJ\r\nD ", 3, 2, 0, "ABC"},
      {u"QU*D", 3, 0, FW_XML_BASE64_ILLEGAL_CHAR, "A"},
      {u"QUJ\u00C4", 3, 0, FW_XML_BASE64_ILLEGAL_CHAR, "AB"},
      {u"Q", 3, 1, FW_XML_BASE64_TRUNCATED, ""},
      {u"QU", 3, 1, FW_XML_BASE64_TRUNCATED, "A"},
      {u"=", 3, 1, FW_XML_BASE64_TRUNCATED, ""},
      {u"", 3, 2, 0, ""},
  };
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    int error = -1;
    EXPECT_EQ(fw_XmlBase64Decode(c.text, out, c.room, &error), c.result) << U8(c.text) << " room " << c.room;
    EXPECT_EQ(error, c.error) << U8(c.text) << " room " << c.room;
    // Compares as many bytes as the case names; what lies behind them is not checked.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), std::strlen(c.bytes)), c.bytes) << U8(c.text);
  }

  int error = -1;
  // Five characters hold one whole group, so the size is 3 and the length code is just a warning.
  // An illegal character makes the size 0.
  EXPECT_EQ(fw_XmlBase64DecodedSize(u"QUJDR", &error), 3);
  EXPECT_EQ(error, FW_XML_BASE64_LENGTH);
  EXPECT_EQ(fw_XmlBase64DecodedSize(u"QU#D", &error), 0);
  EXPECT_EQ(error, FW_XML_BASE64_ILLEGAL_CHAR);
  EXPECT_EQ(fw_XmlBase64DecodedSize(u"QQ==\n", &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(fw_XmlBase64DecodedSize(u"", &error), 0);

  fwXmlBase64Buffer b;
  int length = -1;
  EXPECT_EQ(b.DecodeAlloc(u"QU!D", &length, &error), nullptr);
  EXPECT_EQ(error, FW_XML_BASE64_ILLEGAL_CHAR);
}

// Lengths are computed in a 64-bit type and checked: a count whose text
// would pass the limit answers -1 and the encoder fails without writing.
TEST(Base64, LengthsBeyondTheLimitFailCleanly) {
  // 1610612733 bytes are 536870911 groups, 2147483644 characters and the terminator, which still
  // fits an int. One byte more starts another group and passes it. 1600000000 bytes give
  // 2133333336 characters, and about 29.6 million line feeds push that over.
  struct { int n; bool formatted; int length; } cases[] = {
      {805306365, false, 1073741821},
      {805306366, false, 1073741825},
      {1610612733, false, 2147483645},
      {1610612734, false, -1},  // 2147483649 units
      {INT_MAX, false, -1},
      {INT_MAX, true, -1},
      {1600000000, true, -1},  // fits without the line breaks, not with them
  };
  for (auto& c : cases) EXPECT_EQ(fw_XmlBase64Length(c.n, c.formatted), c.length) << c.n;

  LengthLimit limit(16);  // units without the terminator
  // 12 bytes give exactly the 16 units allowed, plus the terminator. 13 bytes need 20 units.
  EXPECT_EQ(fw_XmlBase64Length(12, false), 17);
  EXPECT_EQ(fw_XmlBase64Length(13, false), -1);
  EXPECT_EQ(fw_XmlBase64Length(12, true), 17);
  fwXmlBase64Buffer b;
  std::string twelve(12, 'z'), thirteen(13, 'z');
  ASSERT_NE(b.Encode(reinterpret_cast<const uint8_t*>(twelve.data()), 12, false), nullptr);
  int size = b.size;
  // size counts bytes: 17 units of 2 bytes.
  EXPECT_EQ(size, 34);
  EXPECT_EQ(b.Encode(reinterpret_cast<const uint8_t*>(thirteen.data()), 13, false), nullptr);
  EXPECT_EQ(b.size, size);  // not grown, nothing written past it
  // The cast comes before the addition, since INT_MAX + 1 would overflow as an int.
  EXPECT_FALSE(b.Reserve(size_t(INT_MAX) + 1));
}

}  // namespace
