// The charset converter: names, the built-in conversions (UTF-8 against
// Python, the invalid-byte rules, UCS-2 in both orders), the default
// charset, and the fall-backs when no plug-in can be had.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/fwObject.h"
#include "middleware/services/mwCharset.h"
#include "tests/middleware/services/charset/charset_test_util.h"

using namespace charset_test;

namespace {

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conv_ = mwCharsetConverter::GetInstance();
    ASSERT_NE(conv_, nullptr);
  }
  // A fresh converter for every test: the default charset is state.
  void TearDown() override { fw_DestroyComponentObjects("middleware"); }

  mwCharsetConverter* conv_ = nullptr;
};

TEST(CharsetNames, TableAndPluginNames) {
  struct Case { mwCharsetId id; const char* name; } cases[] = {
      {1, "ISO_2022_JP"},   {2, "ISO_2022_JP_SIO"}, {6, "CSEUCPKDFMTJAPANESE"}, {13, "EUC_KR"},
      {17, "HZ_GB_2312"},   {19, "ISO_2022_JP"},    {21, "ISO_2022_KR"},        {23, "ISO_8859_2"},
      {37, "ISO_8859_8_I"}, {40, "KS_C_5601"},      {41, "KS_C_5601_1987"},     {46, "UNICODEFFFE"},
      {47, "US_ASCII"},     {50, "UTF_7"},          {51, "UTF_8"},              {61, "WINDOWS_874"},
      {66, "X_EUC"},        {69, "X_SJIS"},
  };
  char buffer[256];
  for (const Case& c : cases) {
    EXPECT_STREQ(mw_GetCharsetName(c.id), c.name) << c.id;
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(mw_GetCharsetPluginName(c.id, buffer), 1) << c.id;
    EXPECT_EQ(std::string(buffer), std::string("OMC:Lang:") + c.name);
  }
  int named = 0;
  for (mwCharsetId id = 0; id < CHARSET_COUNT; ++id) {
    std::memset(buffer, 'x', sizeof buffer);
    int r = mw_GetCharsetPluginName(id, buffer);
    bool unnamed = id == 0 || id == 48 || id == 49 || (id >= 62 && id <= 65) || id >= 70;
    EXPECT_EQ(r, unnamed ? 0 : 1) << id;
    if (unnamed) {
      EXPECT_STREQ(buffer, "OMC:Lang:") << id;
    }
    named += r;
  }
  EXPECT_EQ(named, 63);
  EXPECT_EQ(mw_GetCharsetPluginName(72, buffer), 0);
  EXPECT_EQ(mw_GetCharsetPluginName(1000, buffer), 0);
}

TEST_F(ConverterTest, SingletonAndInterface) {
  EXPECT_EQ(mwCharsetConverter::GetInstance(), conv_);
  EXPECT_EQ(conv_->AddRef(), 0x40000000u);
  EXPECT_EQ(conv_->Release(), 0x40000000u);
  EXPECT_EQ(conv_->Release(), 0x40000000u);  // not counted: still alive
  void* itf = nullptr;
  EXPECT_EQ(conv_->QueryInterface(CLSID_CHARSET_CONVERTER, &itf), MW_OK);
  EXPECT_EQ(itf, static_cast<ICharsetConverter*>(conv_));
  EXPECT_EQ(conv_->QueryInterface(4121, &itf), MW_FAIL);
  EXPECT_EQ(itf, nullptr);
  mwCharsetId id = 0;
  EXPECT_EQ(conv_->GetDefaultCharset(&id), MW_OK);
  EXPECT_EQ(id, CHARSET_UTF_8);
  EXPECT_EQ(conv_->SetDefaultCharset(500), MW_OK);  // stored without a range test
  EXPECT_EQ(conv_->GetDefaultCharset(&id), MW_OK);
  EXPECT_EQ(id, 500u);
  fw_DestroyComponentObjects("middleware");
  EXPECT_EQ(mwCharsetConverter::PeekInstance(), nullptr);
}

TEST_F(ConverterTest, NullArgumentsFail) {
  char16_t units[4];
  char bytes[4];
  int32_t n = 7;
  EXPECT_EQ(conv_->Decode(51, nullptr, units, 4), MW_FAIL);
  EXPECT_EQ(conv_->Decode(51, "a", nullptr, 4), MW_FAIL);
  EXPECT_EQ(conv_->Encode(nullptr, bytes, 4, 51), MW_FAIL);
  EXPECT_EQ(conv_->Encode(u"a", nullptr, 4, 51), MW_FAIL);
  EXPECT_EQ(conv_->GetDecodedLength(51, nullptr, &n), MW_FAIL);
  EXPECT_EQ(conv_->GetDecodedLength(51, "a", nullptr), MW_FAIL);
  EXPECT_EQ(conv_->GetEncodedLength(nullptr, &n, 51), MW_FAIL);
  EXPECT_EQ(conv_->GetEncodedLength(u"a", nullptr, 51), MW_FAIL);
  EXPECT_EQ(conv_->GetDefaultCharset(nullptr), MW_FAIL);
  EXPECT_EQ(n, 7);
}

// Every scalar value from U+0001 to U+10FFFF in steps, surrogates left
// out, checked both ways against Python's UTF-8 codec.
TEST_F(ConverterTest, Utf8MatchesPythonForValidText) {
  std::string out;
  ASSERT_TRUE(Python(
      "import sys\n"
      "s=''.join(chr(c) for c in list(range(1,0x800))+list(range(0x800,0x10000,3))+"
      "list(range(0x10000,0x110000,37)) if not 0xD800<=c<=0xDFFF)\n"
      "u=s.encode('utf-8'); w=s.encode('utf-16-le')\n"
      "sys.stdout.buffer.write(len(u).to_bytes(4,'little')+u+w)\n",
      "", &out));
  ASSERT_GT(out.size(), 4u);
  uint32_t n = uint8_t(out[0]) | uint8_t(out[1]) << 8 | uint8_t(out[2]) << 16 | uint32_t(uint8_t(out[3])) << 24;
  std::string utf8 = out.substr(4, n);
  std::u16string utf16 = FromUtf16Le(out.substr(4 + n));
  std::u16string decoded = Decode(conv_, CHARSET_UTF_8, utf8);
  ASSERT_EQ(decoded.size(), utf16.size());
  EXPECT_TRUE(decoded == utf16);
  EXPECT_EQ(mw_Utf8DecodedLength(utf8.c_str()), int32_t(utf16.size()));
  std::string encoded = Encode(conv_, CHARSET_UTF_8, utf16);
  EXPECT_TRUE(encoded == utf8);
}

TEST_F(ConverterTest, Utf8DecodingOfIllFormedBytes) {
  struct Case { const char* bytes; std::u16string units; } cases[] = {
      {"\xC1\x81", u"\u00C1\u0081"},                 // over-long two-byte form
      {"\xC0\xBC", u"\u00C0\u00BC"},                 // over-long '<' stays two units
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xE0\x80\xBC", u"\u00E0\u0080\u00BC"},       // over-long three-byte form
      {"\xF0\x80\x80\xBC", u"\u00F0\u0080\u0080\u00BC"},
      // Beyond U+FFFF: a surrogate pair, never the low 16 bits.
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF0\x90\x80\xBC", u"\U0001003C"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xF4\x90\x80\x80", u"\uFFFD"},               // above U+10FFFF
      {"\xF7\xBF\xBF\xBF", u"\uFFFD"},
      {"\xF8\x88\x80\x80\x80", u"\uFFFD"},           // five-byte form
      {"\xFC\x84\x80\x80\x80\x80", u"\uFFFD"},       // six-byte form
      {"\xFD\xBF\xBF\xBF\xBF\xBF", u"\uFFFD"},
      {"\xF8\x80\x80\x80\x80", u"\u00F8\u0080\u0080\u0080\u0080"},  // over-long five
      {"\xED\xA0\x80", u"\xD800"},                   // encoded surrogates pass
      {"a\xE2\x82", u"a\u00E2\u0082"},               // cut off at the end
      {"\xE2\x82" "b", u"\u00E2\u0082b"},
      {"\x80\xBF", u"\u0080\u00BF"},                 // stray continuation bytes
      {"\xFE\xFF", u"\u00FE\u00FF"},
      {"\xC3\xA9\xC3", u"\u00E9\u00C3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Decode(conv_, CHARSET_UTF_8, c.bytes)), Hex(c.units)) << Hex(std::string(c.bytes));
  }
}

TEST_F(ConverterTest, Utf8DecodingStopsAtTheCount) {
  char16_t out[4] = {9, 9, 9, 9};
  // One unit of room is not enough for a pair: nothing half is written.
  EXPECT_EQ(conv_->Decode(51, "\xF0\x9F\x98\x80", out, 1), MW_OK);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(conv_->Decode(51, "abc", out, 2), MW_OK);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[1], u'b');
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(mw_Utf8Decode("x\xF0\x9F\x98\x80y", out, 3), 3);
  EXPECT_EQ(out[1], 0xD83D);
  EXPECT_EQ(out[2], 0xDE00);
}

TEST_F(ConverterTest, Utf8Encoding) {
  struct Case { std::u16string units; std::string bytes; } cases[] = {
      {u"\u00E9", "\xC3\xA9"},
      {u"A\u07FF\u0800\uFFFF", "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\xD800", "\xEF\xBF\xBD"},       // lone surrogates become U+FFFD
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {u"x\xD83Dy", "x\xEF\xBF\xBDy"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Encode(conv_, CHARSET_UTF_8, c.units)), Hex(c.bytes));
  // The 0 byte follows the text.
  char out[4] = {9, 9, 9, 9};
  EXPECT_EQ(conv_->Encode(u"\u00E9", out, 2, 51), MW_OK);
  EXPECT_EQ(std::string(out, 3), std::string("\xC3\xA9\0", 3));
  // The count bounds the bytes: a character that does not fit is left out.
  std::memset(out, 9, sizeof out);
  EXPECT_EQ(conv_->Encode(u"a\u20AC", out, 3, 51), MW_OK);
  EXPECT_EQ(std::string(out, 2), std::string("a\0", 2));
  EXPECT_EQ(out[2], 9);
  int32_t n = -1;
  EXPECT_EQ(conv_->GetEncodedLength(u"", &n, 51), MW_FAIL);
  EXPECT_EQ(conv_->GetEncodedLength(u"\U0001F600\u00E9", &n, 51), MW_OK);
  EXPECT_EQ(n, 6);
}

TEST_F(ConverterTest, Ucs2InBothOrders) {
  const std::u16string text = u"A\u20AC\u1234";
  std::string bytes(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
  EXPECT_EQ(Hex(Decode(conv_, CHARSET_UCS2, bytes)), Hex(text));
  EXPECT_EQ(Hex(Decode(conv_, CHARSET_UCS2_SWAPPED, bytes)), Hex(std::u16string(u"\u4100\uAC20\u3412")));
  // Charset 70 follows the default.
  ASSERT_EQ(conv_->SetDefaultCharset(CHARSET_UCS2_SWAPPED), MW_OK);
  EXPECT_EQ(Hex(Decode(conv_, CHARSET_DEFAULT, bytes)), Hex(std::u16string(u"\u4100\uAC20\u3412")));

  int32_t n = -1;
  EXPECT_EQ(conv_->GetEncodedLength(u"", &n, CHARSET_UCS2), MW_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(conv_->GetDecodedLength(CHARSET_UCS2, "\0\0", &n), MW_OK);
  EXPECT_EQ(n, 0);
  // Encoding counts bytes: two a unit, so a buffer sized from the length
  // query takes the whole text and nothing past it.
  EXPECT_EQ(Encode(conv_, CHARSET_UCS2, text), std::string(bytes.data(), 6));
  std::string swapped = Encode(conv_, CHARSET_UCS2_SWAPPED, text);
  EXPECT_EQ(Hex(swapped), Hex(std::string("\x00\x41\x20\xAC\x12\x34", 6)));

  // Native order copies the 0 unit when the count leaves room for it.
  char16_t out[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(conv_->Decode(CHARSET_UCS2, bytes.c_str(), out, 5), MW_OK);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 9);
}

TEST_F(ConverterTest, MissingPluginFallsBackToABuiltInDefault) {
  // No component manager is running here, so no plug-in can be created.
  EXPECT_EQ(Hex(Decode(conv_, CHARSET_EUC_KR, "\xC3\xA9")), Hex(std::u16string(u"\u00E9")));
  EXPECT_EQ(conv_->Plugin(CHARSET_EUC_KR), nullptr);
  EXPECT_EQ(Hex(Encode(conv_, 200, u"\u00E9")), Hex(std::string("\xC3\xA9")));  // beyond the table
  ASSERT_EQ(conv_->SetDefaultCharset(CHARSET_UCS2_SWAPPED), MW_OK);
  EXPECT_EQ(Hex(Decode(conv_, CHARSET_EUC_KR, std::string("\x12\x34\0\0", 4))), Hex(std::u16string(u"\u1234")));
  // A default that is not built in leaves nothing to convert with.
  ASSERT_EQ(conv_->SetDefaultCharset(CHARSET_EUC_KR), MW_OK);
  char16_t out[4];
  int32_t n;
  EXPECT_EQ(conv_->Decode(CHARSET_ISO_8859_2, "abc", out, 4), MW_FAIL);
  EXPECT_EQ(conv_->GetDecodedLength(CHARSET_DEFAULT, "abc", &n), MW_FAIL);
  EXPECT_EQ(conv_->Decode(CHARSET_UTF_8, "abc", out, 3), MW_OK);  // built-in ids still work
}

}  // namespace
