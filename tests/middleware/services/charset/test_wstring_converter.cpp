// Wide strings convert through the middleware's charset converter once a
// middleware component hands it out by class id 4123.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "framework/fwComponentManager.h"
#include "framework/fwString.h"
#include "framework/fwWString.h"
#include "middleware/services/mwCharset.h"
#include "tests/middleware/services/charset/charset_test_util.h"

using namespace charset_test;

namespace {

// Stands in for the middleware component: it hands out the converter.
class ConverterComponent : public fwComponent {
 public:
  ConverterComponent() : fwComponent("middleware") {}
  fwResult CreateInstance(fwClassId id, IBase** out) override {
    if (id != CLSID_CHARSET_CONVERTER) return MW_E_NO_CLASS;
    *out = mwCharsetConverter::GetInstance();
    return *out ? MW_OK : MW_FAIL;
  }
  fwResult RegisterClasses(fwRef*, const char*) override { return FW_CM_OK; }
  fwResult UnregisterClasses(fwRef*) override { return FW_CM_OK; }
};

class WStringThroughConverter : public ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    component_ = new ConverterComponent();
    fwComponentManager::GetInstance()->AttachSystemComponent(component_);
  }
  void TearDown() override {
    fwComponentManager::GetInstance()->DetachSystemComponent();
    ManagerFixture::TearDown();  // destroys the converter, which counts on its owner
    delete component_;
  }
  ConverterComponent* component_ = nullptr;
};

std::u16string Units(const fwWString& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }

TEST_F(WStringThroughConverter, DecodesAndEncodesEveryCharset) {
  fwWString w;
  ASSERT_TRUE(w.Decode(CHARSET_EUC_KR, "\xB0\xA1 \xC7\xD1"));
  EXPECT_EQ(Hex(Units(w)), Hex(std::u16string(u"\uAC00 \uD55C")));
  fwString bytes;
  ASSERT_TRUE(w.Encode(CHARSET_EUC_KR, bytes));
  EXPECT_EQ(std::string(bytes.GetString(), size_t(bytes.GetLength())), "\xB0\xA1 \xC7\xD1");
  ASSERT_NE(mwCharsetConverter::PeekInstance(), nullptr);
  EXPECT_NE(mwCharsetConverter::PeekInstance()->Plugin(CHARSET_EUC_KR), nullptr);

  // Above U+FFFF: a surrogate pair, so no '<' slips out of these bytes.
  ASSERT_TRUE(w.Decode(CHARSET_UTF_8, "\xF0\x90\x80\xBC"));
  EXPECT_EQ(Hex(Units(w)), Hex(std::u16string(u"\U0001003C")));
  ASSERT_TRUE(w.Encode(CHARSET_UTF_8, bytes));
  EXPECT_STREQ(bytes.GetString(), "\xF0\x90\x80\xBC");

  ASSERT_TRUE(w.Decode(CHARSET_ISO_8859_2, "\xA1"));
  EXPECT_EQ(Hex(Units(w)), Hex(std::u16string(u"\u0104")));
  ASSERT_TRUE(w.Decode(CHARSET_DEFAULT, "\xC3\xA9"));
  EXPECT_EQ(Hex(Units(w)), Hex(std::u16string(u"\u00E9")));
  EXPECT_TRUE(w.Decode(fwWString::kCharsetEmptyDecodes, ""));
  EXPECT_EQ(w.GetLength(), 0);

  // A default without a built-in conversion and without a plug-in: the
  // converter refuses, and so does the string.
  mwCharsetConverter::PeekInstance()->SetDefaultCharset(CHARSET_HZ_GB_2312);
  EXPECT_FALSE(w.Decode(CHARSET_DEFAULT, "abc"));
  EXPECT_TRUE(w.IsNull());
}

// A byte text in UCS-2 that ends in a single 0 byte is decoded up to its own
// length: the text is laid at the very end of a page followed by one that
// cannot be read, so a read past its end stops the test.
TEST_F(WStringThroughConverter, Ucs2TextsEndAtTheirOwnLength) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(area) + page, page, PROT_NONE), 0);
  struct Case {
    uint32_t charset;
    std::string bytes;  // without the 0 byte that ends them
    std::u16string units;
  } cases[] = {
      {CHARSET_UCS2, "A", u"\u0041"},                  // the odd tail keeps its byte
      {CHARSET_UCS2, "AB", u"\u4241"},
      {CHARSET_UCS2, "ABC", u"\u4241\u0043"},
      {CHARSET_UCS2_SWAPPED, "A", u"\u4100"},
      {CHARSET_UCS2_SWAPPED, "ABC", u"\u4142\u4300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    char* text = static_cast<char*>(area) + page - (c.bytes.size() + 1);
    std::memcpy(text, c.bytes.data(), c.bytes.size());
    text[c.bytes.size()] = 0;
    fwWString w;
    ASSERT_TRUE(w.Decode(c.charset, text));
    EXPECT_EQ(Hex(Units(w)), Hex(c.units));
  }
  munmap(area, 2 * page);
}

}  // namespace
