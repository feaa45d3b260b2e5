// The service interface's quoted-printable and Base64 decoders: their own
// cases, and Python's quopri and base64 encodings of random bytes decoded
// back, with this decoder's known differences from Python's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "network/http/nwCacheService.h"
#include "network/http/wire/nwTextDecoders.h"
#include "tests/common/support/hex.h"

namespace {

constexpr unsigned char kUntouched = 0xAA;

struct Decoded {
  int32_t result;
  std::string bytes;  // what was written before the bound, up to and with the zero byte
};

// Runs a decoder over a buffer of exactly the documented bound plus a guard
// area, and checks that nothing beyond the bound was written.
template <class Fn>
Decoded Decode(Fn decode, const std::string& text, size_t keep) {
  const size_t bound = nw_DecodedBound(text.size());
  std::vector<char> buffer(bound + 16, char(kUntouched));
  Decoded d;
  d.result = decode(text.c_str(), buffer.data());
  for (size_t i = bound; i < buffer.size(); ++i) {
    EXPECT_EQ(static_cast<unsigned char>(buffer[i]), kUntouched) << "written past the bound at " << i;
  }
  d.bytes.assign(buffer.data(), keep);
  return d;
}

using testbytes::FromHex;
using testbytes::ToHex;

TEST(TextDecoders, QuotedPrintableCases) {
  struct Case {
    const char* text;
    int32_t result;
    std::string bytes;  // written, with the final zero byte
  } cases[] = {
      {"a=3Db", 4, std::string("a=b\n\0", 5)},
      {"ab=C", 2, std::string("ab\0", 3)},     // ends one character after the escape sign
      {"ab=", 2, std::string("ab\0", 3)},      // ends at the escape sign
      {"x=4a", 3, std::string("x\0\n\0", 4)},  // lower-case digit: a zero byte
      {"=G0y", 3, std::string("\0y\n\0", 4)},  // not a digit
      {"==41", 3, std::string("\x04" "1\n\0", 4)},  // "=" counts 0
      // Soft line breaks are not: "=" with CR LF is an escape, and "=" with a
      // bare LF takes the next character along.
      {"=\r\nab", 4, std::string("\0ab\n\0", 5)},
      {"=\nab", 3, std::string("\0b\n\0", 4)},
      {"", 1, std::string("\n\0", 2)},
      {"plain text", 11, std::string("plain text\n\0", 12)},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(nw_DecodeQuotedPrintable, c.text, c.bytes.size());
    EXPECT_EQ(d.result, c.result) << c.text;
    EXPECT_EQ(ToHex(d.bytes), ToHex(c.bytes)) << c.text;
  }
}

TEST(TextDecoders, Base64Cases) {
  struct Case {
    const char* text;
    int32_t result;
    std::string bytes;
  } cases[] = {
      {"QUJD", 3, std::string("ABC\0", 4)},
      {"QQ==", 3, std::string("A\0\0\0", 4)},  // padding gives zero bytes
      {"QUJ", 0, std::string("\0", 1)},        // no complete group
      {"", 0, std::string("\0", 1)},
      {"QUJDREVGRw", 6, std::string("ABCDEF\0", 7)},  // the partial group is ignored
      {"QUJD\nREVG", 6, std::string("ABC\x01\x11\x15\0", 7)},  // a line end counts as a character of value 0
      {"////++++", 6, std::string("\xff\xff\xff\xfb\xef\xbe\0", 7)},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(nw_DecodeBase64, c.text, c.bytes.size());
    EXPECT_EQ(d.result, c.result) << c.text;
    EXPECT_EQ(ToHex(d.bytes), ToHex(c.bytes)) << c.text;
  }
}

// "q" or "b", the encoded text, the original bytes: one line each, in hex.
std::vector<std::vector<std::string>> PythonVectors() {
  const char* script =
      "import base64, quopri, random\n"
      "r = random.Random(1234)\n"
      "for n in list(range(0, 25)) * 8:\n"
      "    data = bytes(r.randrange(256) for _ in range(n))\n"
      "    print('q', quopri.encodestring(data).hex(), data.hex())\n"
      "for n in list(range(0, 64)) * 4:\n"
      "    data = bytes(r.randrange(256) for _ in range(n))\n"
      "    print('b', base64.b64encode(data).hex(), data.hex())\n";
  char path[] = "/tmp/nw_decoders_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "w");
  std::fputs(script, f);
  std::fclose(f);
  std::string command = std::string("timeout 30 /usr/bin/python3 ") + path;
  std::vector<std::vector<std::string>> rows;
  if (FILE* p = popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
      std::vector<std::string> row(3);
      char kind[4] = {}, text[700] = {}, data[300] = {};
      int got = std::sscanf(line, "%3s %699s %299s", kind, text, data);
      row[0] = kind;
      row[1] = got >= 2 ? text : "";
      row[2] = got >= 3 ? data : "";
      // An empty field is printed as nothing: a row of two words has empty text.
      if (got == 2) std::swap(row[1], row[2]);
      rows.push_back(row);
    }
    pclose(p);
  }
  std::remove(path);
  return rows;
}

TEST(TextDecoders, PythonEncodingsDecodeBackWithTheKnownDifferences) {
  std::vector<std::vector<std::string>> rows = PythonVectors();
  ASSERT_EQ(rows.size(), 25u * 8 + 64u * 4) << "python3 did not answer";
  int quoted = 0;
  int base64 = 0;
  for (const auto& row : rows) {
    const std::string text = FromHex(row[1]);
    const std::string data = FromHex(row[2]);
    if (row[0] == "q") {
      ++quoted;
      // Python's text never ends within an escape; the decoder adds a line feed.
      Decoded d = Decode(nw_DecodeQuotedPrintable, text, data.size() + 2);
      EXPECT_EQ(d.result, int32_t(data.size() + 1)) << row[1];
      EXPECT_EQ(ToHex(d.bytes), ToHex(data + "\n" + std::string(1, '\0'))) << row[1];
    } else {
      ++base64;
      // Padding decodes to zero bytes: the output is a whole number of groups.
      const size_t padded = (data.size() + 2) / 3 * 3;
      Decoded d = Decode(nw_DecodeBase64, text, padded + 1);
      EXPECT_EQ(d.result, int32_t(padded)) << row[1];
      EXPECT_EQ(ToHex(d.bytes), ToHex(data + std::string(padded - data.size() + 1, '\0'))) << row[1];
    }
  }
  EXPECT_EQ(quoted, 200);
  EXPECT_EQ(base64, 256);
}

TEST(TextDecoders, ServiceSlotsDecodeAndRefuseNullPointers) {
  ICache* cache = nw_GetCacheService();
  char out[16];
  EXPECT_EQ(cache->DecodeQuotedPrintable("A=42", out), NW_OK);
  EXPECT_STREQ(out, "AB\n");
  EXPECT_EQ(cache->DecodeBase64("QUJD", out), NW_OK);
  EXPECT_STREQ(out, "ABC");
  EXPECT_EQ(cache->DecodeQuotedPrintable(nullptr, out), NW_FAIL);
  EXPECT_EQ(cache->DecodeBase64("QUJD", nullptr), NW_FAIL);
}

}  // namespace
