// Charset detection: the packed state machines, the UTF-8 confidence, the
// escape-sequence machines, and the converter's DetectCharset and
// IsCharsetText over texts made by Python's codecs.
#include <gtest/gtest.h>

#include <string>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "middleware/services/mwCharset.h"
#include "middleware/services/mwCharsetDetect.h"
#include "tests/middleware/services/charset/charset_test_util.h"

using namespace charset_test;

namespace {

class DetectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conv_ = mwCharsetConverter::GetInstance();
    ASSERT_NE(conv_, nullptr);
  }
  void TearDown() override { fw_DestroyComponentObjects("middleware"); }

  mwCharsetId Detect(const std::string& bytes, mwCharsetId start = 999) {
    mwCharsetId id = start;
    EXPECT_EQ(conv_->DetectCharset(bytes.data(), int32_t(bytes.size()), &id), MW_OK);
    return id;
  }
  int IsText(mwCharsetId charset, const std::string& bytes) {
    uint8_t flag = 7;
    EXPECT_EQ(conv_->IsCharsetText(charset, bytes.data(), int32_t(bytes.size()), &flag), MW_OK);
    return flag;
  }

  mwCharsetConverter* conv_ = nullptr;
};

std::string Codec(const char* codec, const char* text) {
  std::string out;
  EXPECT_TRUE(Python(std::string("import sys\nsys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-8').encode('") + codec + "'))\n",
                     text, &out));
  return out;
}

TEST(DetectTables, PackedTablesAndMachines) {
  const mwStateModel& utf8 = mw_Utf8Model();
  struct Case { uint8_t byte; uint32_t cls; } classes[] = {
      {0x00, 0}, {0x0E, 0}, {0x1B, 0}, {0x41, 0}, {0x7F, 0}, {0x80, 1}, {0x83, 1}, {0x84, 2}, {0x87, 2},
      {0x88, 3}, {0x8F, 3}, {0x90, 4}, {0x9F, 4}, {0xA0, 5}, {0xBF, 5}, {0xC1, 0},
      {0xC2, 6}, {0xE0, 7}, {0xEC, 8}, {0xED, 9}, {0xEF, 8}, {0xF0, 10}, {0xF7, 11}, {0xF8, 12},
      {0xFB, 13}, {0xFC, 14}, {0xFD, 15}, {0xFE, 0}, {0xFF, 0},
  };
  for (const Case& c : classes) EXPECT_EQ(utf8.classTable.Entry(c.byte), c.cls) << int(c.byte);
  EXPECT_EQ(utf8.classTable.indexShift, 3u);
  EXPECT_EQ(utf8.classTable.unitMask, 15u);
  // E2 82 AC: three bytes back to the start, character length 3.
  mwCodingStateMachine m(&utf8);
  EXPECT_EQ(m.NextState(0xE2), 9u);
  EXPECT_EQ(m.CharLength(), 3u);
  EXPECT_EQ(m.NextState(0x82), 12u);
  EXPECT_EQ(m.NextState(0xAC), 0u);
  EXPECT_EQ(m.BytePosition(), 3u);
  EXPECT_EQ(m.NextState(0xC3), 12u);
  EXPECT_EQ(m.NextState(0xC3), 1u);  // a lead where a continuation belongs
  EXPECT_EQ(m.NextState(0x80), 1u);  // the error state stays

  mwCodingStateMachine hz(&mw_HzModel());
  for (uint8_t b : {'~', '{'}) hz.NextState(b);
  EXPECT_EQ(hz.State(), 4u);
  for (uint8_t b : {'A', 'B', '~'}) hz.NextState(b);
  EXPECT_EQ(hz.NextState('}'), 2u);
}

TEST(DetectTables, Utf8Confidence) {
  struct Case { const char* text; float confidence; } cases[] = {
      {"plain", 0.01f}, {"caf\xC3\xA9", 0.703f}, {"\xC3\xA9\xC3\xA9", 0.9109f},
      {"\xC3\xA9\xC3\xA9\xE2\x82\xAC\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80", 0.99f},
  };
  for (const Case& c : cases) {
    mwUtf8Prober p;
    p.HandleData(c.text, int32_t(std::string(c.text).size()), false);
    EXPECT_NEAR(p.GetConfidence(), c.confidence, 1e-4) << c.text;
  }
}

TEST(DetectTables, FilterKeepsOnlyHighBytes) {
  char* copy = nullptr;
  int32_t n = -1;
  ASSERT_EQ(mw_FilterHighBytes("a\xC3\x41\xA9z\x80", 6, &copy, &n), 1);
  EXPECT_EQ(std::string(copy, size_t(n)), "\xC3\xA9\x80");
  EXPECT_EQ(copy[n], 0);
  fw_Free(copy);
}

TEST_F(DetectTest, AsciiAndBadArguments) {
  EXPECT_EQ(Detect("plain text"), CHARSET_US_ASCII);
  EXPECT_EQ(Detect("no\xA0" "break"), CHARSET_US_ASCII);
  mwCharsetId id = 5;
  EXPECT_EQ(conv_->DetectCharset(nullptr, 3, &id), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(conv_->DetectCharset("abc", 0, &id), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(conv_->DetectCharset("abc", 3, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(id, 5u);
  uint8_t flag = 9;
  EXPECT_EQ(conv_->IsCharsetText(51, "abc", -1, &flag), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(flag, 9);
  EXPECT_EQ(conv_->IsCharsetText(51, nullptr, 1, &flag), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(conv_->IsCharsetText(51, "abc", 3, nullptr), MW_E_INVALID_PARAMETER);
}

TEST_F(DetectTest, EscapeFormsFromPythonCodecs) {
  const char* korean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 text";  // UTF-8 on stdin
  const char* japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text";
  const char* chinese = "\xE4\xB8\xAD\xE6\x96\x87 text";
  EXPECT_EQ(Detect(Codec("iso2022_jp", japanese)), CHARSET_ISO_2022_JP);
  EXPECT_EQ(Detect(Codec("iso2022_kr", korean)), CHARSET_ISO_2022_KR);
  EXPECT_EQ(Detect(Codec("hz", chinese)), CHARSET_HZ_GB_2312);
  EXPECT_TRUE(conv_->HasEscapeProber());
  struct Case { std::string bytes; mwCharsetId id; } cases[] = {
      {"\x1B\x24\x29\x43", CHARSET_ISO_2022_KR},
      {"\x1B\x24\x42", CHARSET_ISO_2022_JP},
      {"\x1B\x28\x4A", CHARSET_ISO_2022_JP},
      {"x~{AB~}", CHARSET_HZ_GB_2312},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(c.bytes), c.id) << Hex(c.bytes);
  // No machine recognises this escape: the id is left as it was, and the
  // next text in another form is still recognised.
  EXPECT_EQ(Detect("\x1B\x41\x42", 1234), 1234u);
  EXPECT_EQ(Detect("\x1B\x24\x29\x43"), CHARSET_ISO_2022_KR);
  // The first deciding byte picks the branch: "~{" before any high byte.
  EXPECT_EQ(Detect("~{AB~}\xC3\xA9\xC3\xA9"), CHARSET_HZ_GB_2312);
}

TEST_F(DetectTest, MultiByteTexts) {
  std::string two = Codec("utf-8", "na\xC3\xAFve caf\xC3\xA9");
  EXPECT_EQ(Detect(two), CHARSET_UTF_8);
  EXPECT_FALSE(conv_->HasEscapeProber());  // the multi-byte branch drops it
  EXPECT_TRUE(conv_->HasUtf8Prober());
  // One multi-byte character is not enough; no plug-in claims it either.
  EXPECT_EQ(Detect(Codec("utf-8", "na\xC3\xAFve")), CHARSET_DEFAULT);
  // EUC-KR breaks the UTF-8 machine and no plug-in is asked.
  std::string euc = Codec("euc-kr", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8");
  ASSERT_EQ(euc.substr(0, 2), "\xC7\xD1");
  EXPECT_EQ(Detect(euc), CHARSET_DEFAULT);
  EXPECT_EQ(Detect("\xC3\x41 \xC3\x41"), CHARSET_DEFAULT);
  EXPECT_EQ(IsText(CHARSET_EUC_KR, euc), 0);
}

TEST_F(DetectTest, DetectionAdmitsCharsetsById) {
  EXPECT_EQ(conv_->SetDetection(CHARSET_COUNT, 1), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(conv_->SetDetection(CHARSET_EUC_KR, 1), MW_OK);
  EXPECT_EQ(conv_->SetDetection(CHARSET_EUC_KR, 0), MW_OK);
}

TEST_F(DetectTest, IsCharsetText) {
  EXPECT_EQ(IsText(51, "abc"), 1);
  EXPECT_EQ(IsText(51, "caf\xC3\xA9"), 1);
  EXPECT_EQ(IsText(51, "euro \xE2\x82"), 1);  // cut off at the end
  EXPECT_EQ(IsText(51, "\xC3\x41"), 1);       // only the high bytes are seen
  EXPECT_EQ(IsText(51, "\xC3\xC3"), 0);
  EXPECT_EQ(IsText(51, "\xFE"), 0);
  EXPECT_EQ(IsText(51, "smile \xF0\x9F\x98\x80"), 1);
  EXPECT_EQ(IsText(51, "\xF0\x80\x80\x80"), 0);  // over-long
  // After F0 only 90-BF begin a character the decoder takes: F0 88-8F are
  // over-long forms of three-byte characters.
  struct { const char* bytes; int valid; } fourByte[] = {
      {"\xF0\x88\x80\x80", 0}, {"\xF0\x8F\xBF\xBF", 0}, {"\xF0\x90\x80\x80", 1},
      {"\xF0\x9F\x98\x80", 1}, {"\xF0\xBF\xBF\xBF", 1}, {"\xF4\x8F\xBF\xBF", 1},
      {"\xF8\x88\x80\x80\x80", 1}, {"\xF8\x87\x80\x80\x80", 0}, {"\xFC\x84\x80\x80\x80\x80", 1},
      {"\xFC\x83\x80\x80\x80\x80", 0}, {"\xFD\x80\x80\x80\x80\x80", 1}, {"\xE0\x9F\x80", 0},
      {"\xE0\xA0\x80", 1}, {"\xED\x9F\xBF", 1},
  };
  for (auto& c : fourByte) EXPECT_EQ(IsText(51, c.bytes), c.valid) << Hex(c.bytes);
  EXPECT_EQ(IsText(51, "\xED\xA0\x80"), 0);      // an encoded surrogate
  // No detection flag is set: every other charset answers 0.
  EXPECT_EQ(IsText(CHARSET_EUC_KR, "\xB0\xA1"), 0);
  EXPECT_EQ(IsText(CHARSET_DEFAULT, "abc"), 0);
  EXPECT_EQ(IsText(300, "abc"), 0);
}

}  // namespace
