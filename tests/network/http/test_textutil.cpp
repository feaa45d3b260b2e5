// Form and percent encoding (against Python's quote_plus), the key hash,
// base-32 names, the number readers and the shared send buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/wire/nwMessageFraming.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/nwSendBuffer.h"
#include "tests/common/support/hex.h"
#include "tests/network/http/context_fakes.h"
#include "tests/network/http/lexer_test_util.h"

namespace {

// quote_plus with every printable character safe except the 19 that the
// encoder escapes.
const char kPythonQuote[] =
    "from urllib.parse import quote_plus\n"
    "import random, binascii\n"
    "SAFE = ''.join(c for c in map(chr, range(33, 127)) if c not in '\"`#$&,/:;<=>?[\\\\]^{}')\n"
    "q = lambda b: quote_plus(b, safe=SAFE)\n";

using testbytes::FromHex;

std::string Encoded(const nwEncodeBuffer& b) { return std::string(b.buffer, b.position); }

TEST(FormEncode, ExamplesOfTheEncoder) {
  struct Case {
    const char* text;
    int result;
    const char* expected;
  } cases[] = {
      {"q=a b&x=1/2&", 1, "q=a+b&x=1%2F2"},
      {"a=&b=c", 1, "a=&b=c"},
      {"=x=y", 1, "%3Dx=y"},
      {"a=b&&c=d", 1, "a=b&%26c=d"},
      {"a=100%", 1, "a=100%"},
      {"a=", 0, nullptr},
      {"a=1&b", 0, nullptr},  // a last pair without "=" stops at the end
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    nwEncodeBuffer b;
    EXPECT_EQ(nw_FormEncode(&b, c.text), c.result) << c.text;
    if (c.result) {
      EXPECT_STREQ(b.buffer, c.expected) << c.text;
    }
    nw_FreeEncodeBuffer(&b);
    EXPECT_EQ(b.buffer, nullptr);
  }
  nwEncodeBuffer b;
  EXPECT_EQ(nw_FormEncode(&b, nullptr), 0);
  EXPECT_EQ(nw_FormEncode(nullptr, "a=b"), 0);
}

TEST(FormEncode, BufferGrowsBy64AndStartsOverOnEachCall) {
  nwEncodeBuffer b;
  std::string value(200, '/');  // every byte becomes three
  ASSERT_EQ(nw_FormEncode(&b, ("v=" + value).c_str()), 1);
  std::string expected = "v=";
  for (size_t i = 0; i < value.size(); ++i) expected += "%2F";
  EXPECT_EQ(std::string(b.buffer), expected);
  EXPECT_EQ(b.capacity % 64, 0u);
  EXPECT_GT(b.capacity, expected.size());
  uint32_t capacity = b.capacity;
  ASSERT_EQ(nw_FormEncode(&b, "a=b"), 1);
  EXPECT_STREQ(b.buffer, "a=b");
  EXPECT_EQ(b.capacity, capacity);
  nw_FreeEncodeBuffer(&b);
  // Past 65535 bytes of output (a 16-bit capacity would wrap there).
  std::string big = "v=" + std::string(30000, '/');
  ASSERT_EQ(nw_FormEncode(&b, big.c_str()), 1);
  EXPECT_EQ(b.position, 2u + 90000u);
  EXPECT_EQ(std::strlen(b.buffer), 90002u);
  EXPECT_EQ(std::string(b.buffer + 89999), "%2F");
  nw_FreeEncodeBuffer(&b);
  // Encoding into a buffer without memory.
  nwEncodeBuffer e;
  ASSERT_EQ(nw_PercentEncodeByte(&e, 0xAB), 1);
  EXPECT_EQ(Encoded(e), "%AB");
  EXPECT_EQ(e.capacity, 64u);
  nw_FreeEncodeBuffer(&e);
}

TEST(FormEncode, EveryByteAgainstQuotePlus) {
  std::vector<std::string> lines =
      lexertest::PythonLines(std::string(kPythonQuote).append("print(q(bytes(range(1, 256))))\n"));
  ASSERT_EQ(lines.size(), 1u);
  std::string all;
  for (int c = 1; c < 256; ++c) all += char(c);
  nwEncodeBuffer b;
  ASSERT_EQ(nw_PercentEncodeText(&b, all.c_str(), 0), 1);
  EXPECT_EQ(Encoded(b), lines[0]);
  nw_FreeEncodeBuffer(&b);
}

TEST(FormEncode, RandomTextsAndFormsAgainstQuotePlus) {
  std::string program = std::string(kPythonQuote).append(
                        "random.seed(7)\n"
                        "for i in range(200):\n"
                        "    b = bytes(random.randint(1, 255) for _ in range(random.randint(0, 90)))\n"
                        "    print('T|' + binascii.hexlify(b).decode() + '|' + q(b))\n"
                        "pool = [c for c in map(chr, range(32, 127)) if c not in '=&']\n"
                        "for i in range(200):\n"
                        "    pairs = [(''.join(random.choice(pool) for _ in range(random.randint(1, 8))),\n"
                        "              ''.join(random.choice(pool) for _ in range(random.randint(1, 12))))\n"
                        "             for _ in range(random.randint(1, 5))]\n"
                        "    form = '&'.join(n + '=' + v for n, v in pairs) + ('&' if i % 4 == 0 else '')\n"
                        "    out = '&'.join(q(n.encode()) + '=' + q(v.encode()) for n, v in pairs)\n"
                        "    print('F|' + binascii.hexlify(form.encode()).decode() + '|' + out)\n");
  std::vector<std::string> lines = lexertest::PythonLines(program);
  ASSERT_EQ(lines.size(), 400u);
  for (const std::string& line : lines) {
    size_t bar = line.find('|', 2);
    ASSERT_NE(bar, std::string::npos);
    std::string input = FromHex(line.substr(2, bar - 2));
    std::string expected = line.substr(bar + 1);
    nwEncodeBuffer b;
    if (line[0] == 'T') {
      ASSERT_EQ(nw_PercentEncodeText(&b, input.c_str(), 1), 1);
      EXPECT_EQ(Encoded(b), expected) << line;
    } else {
      ASSERT_EQ(nw_FormEncode(&b, input.c_str()), 1) << input;
      EXPECT_EQ(std::string(b.buffer), expected) << input;
    }
    nw_FreeEncodeBuffer(&b);
  }
}

TEST(TextUtil, HashKeyOverSignedBytes) {
  EXPECT_EQ(nw_HashKey(nullptr), 0u);
  EXPECT_EQ(nw_HashKey(""), 1u);
  EXPECT_EQ(nw_HashKey("a"), 0x1003Fu + 97u);
  EXPECT_EQ(nw_HashKey("\xff"), 0x1003Fu - 1u);  // 0xFF counts as -1
  std::string program =
      "import random\n"
      "random.seed(3)\n"
      "for i in range(100):\n"
      "    b = bytes(random.randint(1, 255) for _ in range(random.randint(1, 40)))\n"
      "    h = 1\n"
      "    for c in b: h = (h * 0x1003F + (c - 256 if c > 127 else c)) & 0xFFFFFFFF\n"
      "    print(b.hex() + '|' + str(h))\n";
  std::vector<std::string> lines = lexertest::PythonLines(program);
  ASSERT_EQ(lines.size(), 100u);
  for (const std::string& line : lines) {
    size_t bar = line.find('|');
    std::string text = FromHex(line.substr(0, bar));
    EXPECT_EQ(nw_HashKey(text.c_str()), uint32_t(std::stoul(line.substr(bar + 1)))) << line;
  }
}

TEST(TextUtil, LowerCaseAndBase32Names) {
  char text[] = "Hello-WORLD \xC3\x89";
  nw_StrToLower(text);
  EXPECT_STREQ(text, "hello-world \xC3\x89");
  struct Case {
    uint32_t number;
    const char* name;
  } cases[] = {{0, ""}, {1, "1"}, {31, "v"}, {32, "10"}, {1023, "vv"}, {1024, "100"}, {0xFFFFFFFFu, "3vvvvvv"}};
  for (const Case& c : cases) {
    char out[NW_BASE32_NAME_SIZE];
    std::memset(out, 'x', sizeof out);
    nw_ToBase32Name(c.number, out);
    EXPECT_STREQ(out, c.name) << c.number;
  }
}

TEST(TextUtil, PortTextsAndCaseFreeSearchesWithoutCopies) {
  for (int32_t port : {0, 1, 9, 10, 80, 443, 8080, 65535, 65536, INT32_MAX, -1, -80, INT32_MIN}) {
    char want[NW_PORT_TEXT_SIZE + 4];
    std::snprintf(want, sizeof want, ":%d", port);
    char got[NW_PORT_TEXT_SIZE];
    std::memset(got, 'x', sizeof got);
    EXPECT_EQ(nw_FormatPortText(port, got), std::strlen(want)) << want;
    EXPECT_STREQ(got, want);
  }
  const struct {
    const char* text;
    const char* word;
    bool found;
  } cases[] = {
      {"Accept: a", "accept:", true},       {"X: 1\r\naCCePT: b", "accept:", true},
      {"ACCEPT:", "accept:", true},         {"ACCEPT", "accept:", false},
      {"accep", "accept:", false},          {"aaccept:", "accept:", true},
      {"", "accept:", false},               {nullptr, "accept:", false},
      {"ÄCCEPT: a", "accept:", false},      {"x", "", true},
  };
  for (const auto& c : cases) {
    const int32_t length = c.text ? int32_t(std::strlen(c.text)) : 0;
    EXPECT_EQ(nw_FindNoCase(c.text, length, c.word) != nullptr, c.found)
        << (c.text ? c.text : "(null)") << " / " << c.word;
  }
}

TEST(TextUtil, ParseHexReadsTheLastDigitRun) {
  struct Case {
    const char* text;
    size_t length;
    int32_t expected;
  } cases[] = {
      {"1A;x", SIZE_MAX, 26},  {"zz", SIZE_MAX, -1},       {"", SIZE_MAX, -1},
      {"ff", SIZE_MAX, 255},   {"0x1f", SIZE_MAX, 31},      {"12 34", SIZE_MAX, 0x34},
      {"1A;b", SIZE_MAX, 11},  {"1Azz", 2, 26},             {"abc", 0, -1},
      {"123456789", SIZE_MAX, 0x23456789},                  {"FFFFFFFF", SIZE_MAX, -1},
  };
  for (const Case& c : cases) {
    int32_t out = 7;
    EXPECT_EQ(nw_ParseHex(c.text, &out, c.length), c.expected) << c.text;
    EXPECT_EQ(out, c.expected) << c.text;
  }
  int32_t out = 7;
  EXPECT_EQ(nw_ParseHex(nullptr, &out), -1);
  EXPECT_EQ(out, -1);
  // A text without its zero byte, read no further than its length.
  const char bytes[3] = {'1', '0', 'f'};
  EXPECT_EQ(nw_ParseHex(bytes, nullptr, 2), 16);
}

TEST(TextUtil, ParseNumberTakesHexLettersInBaseTen) {
  struct Case {
    const char* text;
    size_t length;
    int32_t expected;
  } cases[] = {
      {"1a", SIZE_MAX, 20},  {"  -12", SIZE_MAX, -12}, {"+7x", SIZE_MAX, 7}, {"\t\r\n 42", SIZE_MAX, 42},
      {"ff", SIZE_MAX, 165}, {"", SIZE_MAX, 0},        {"-", SIZE_MAX, 0},   {"123", 2, 12},
      {"  9", 2, 0},         {"4294967297", SIZE_MAX, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(nw_ParseNumber(c.text, c.length), c.expected) << c.text;
  EXPECT_EQ(nw_ParseNumber(nullptr), 0);
  const char bytes[2] = {'5', '6'};  // no zero byte
  EXPECT_EQ(nw_ParseNumber(bytes, 2), 56);
}

TEST(TextUtil, SendBufferFollowsAGrowingSetting) {
  nwtest::BuiltContext built;
  nw_FreeSendBuffer();
  nwNetworkSettings* settings = nw_Context().Settings();
  ASSERT_NE(settings, nullptr);
  int32_t saved = settings->sendPieceSize;
  settings->sendPieceSize = 4096;
  uint32_t size = 0;
  char* first = nw_GetSendBuffer(nw_Context().Settings(), &size);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(size, 4096u);
  for (uint32_t i = 0; i <= size; ++i) EXPECT_EQ(first[i], 0) << i;  // size + 1 bytes, zeroed
  std::memset(first, 'a', size + 1);
  EXPECT_EQ(nw_GetSendBuffer(nw_Context().Settings(), &size), first);
  // The setting grows: a block of the new size (every byte of it is written
  // here; the sanitizer build catches a short block).
  settings->sendPieceSize = 10000;
  char* grown = nw_GetSendBuffer(nw_Context().Settings(), &size);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(size, 10000u);
  std::memset(grown, 'b', size + 1);
  // A smaller setting keeps the block and reports the smaller size.
  settings->sendPieceSize = 100;
  EXPECT_EQ(nw_GetSendBuffer(nw_Context().Settings(), &size), grown);
  EXPECT_EQ(size, 100u);
  // A size that cannot hold a piece counts as the default.
  settings->sendPieceSize = -5;
  EXPECT_EQ(nw_GetSendBuffer(nw_Context().Settings(), &size), grown);
  EXPECT_EQ(size, 4096u);
  settings->sendPieceSize = saved;
  nw_FreeSendBuffer();
}

}  // namespace
