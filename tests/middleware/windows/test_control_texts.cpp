// The control text table the event manager makes: 77 texts by index, set as
// UTF-8 (pointer kept, text converted) or UTF-16, one value pair, and the
// indexes the outside core may get wrong.
#include <gtest/gtest.h>

#include <string>

#include "middleware/windows/mwControlTexts.h"
#include "tests/middleware/windows/windows_fixture.h"

namespace wintest {
namespace {

// The table belongs to the shell's event manager, so the tests reach it through the shell and
// never build or release one themselves.
class ControlTextsTest : public WindowTest {
 protected:
  // The getter fills a void pointer, which is cast back to the interface. A failure is recorded
  // with EXPECT because a fatal assertion cannot be used in a function that returns a value;
  // callers therefore check for null before going on.
  IControlTexts* Texts() {
    void* texts = nullptr;
    EXPECT_EQ(shell_->GetControlTexts(&texts), MW_OK);
    return static_cast<IControlTexts*>(texts);
  }
};

// Building a std::u16string from a null pointer is undefined, so null becomes a visible marker and
// a failed comparison prints instead of crashing.
std::u16string Wide(const char16_t* text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

TEST_F(ControlTextsTest, TheEventManagerMakesOneTableAndKeepsItsReference) {
  IControlTexts* texts = Texts();
  ASSERT_NE(texts, nullptr);
  // The count is read through the concrete class, because the check needs the number itself and
  // not just a working pointer.
  EXPECT_EQ(static_cast<mwControlTexts*>(texts)->RefCount(), 1) << "the event manager's own";
  IControlTexts* again = Texts();
  EXPECT_EQ(again, texts) << "handed out without a new reference";
  EXPECT_EQ(static_cast<mwControlTexts*>(texts)->RefCount(), 1);
  // A second event manager has a table of its own.
  auto* other = E().Create<mwEventManager>(CLSID_EVENT_MANAGER);
  ASSERT_NE(other, nullptr);
  // The second table is compared by address only, and before Release, since the test holds no
  // reference that would keep it alive.
  void* otherTexts = nullptr;
  ASSERT_EQ(other->GetControlTexts(&otherTexts), MW_OK);
  EXPECT_NE(otherTexts, static_cast<void*>(texts));
  other->Release();
}

TEST_F(ControlTextsTest, TextsAreKeptByIndex) {
  IControlTexts* texts = Texts();
  ASSERT_NE(texts, nullptr);
  // The table keeps the 8-bit pointer it is given, so the text has to outlive the entry; static
  // arrays do. Named arrays also give the checks below an address to compare, not just equal
  // characters.
  static const char kOk[] = "OK";
  // The three bytes carry the bits a, 35 and 34 (hex): 0xa000 + 0xd40 + 0x34 = 0xad74, the
  // character expected in the converted text.
  static const char kCancel[] = "Cancel \xea\xb5\xb4";  // a Hangul syllable in UTF-8
  ASSERT_EQ(texts->SetText(0, kOk), MW_OK);
  // With 77 entries the indexes run from 0 to 76, so this is the last one.
  ASSERT_EQ(texts->SetText(76, kCancel), MW_OK);
  const char* raw = nullptr;
  const char16_t* wide = nullptr;
  ASSERT_EQ(texts->GetRawText(0, &raw), MW_OK);
  EXPECT_EQ(raw, kOk) << "the pointer itself, not a copy";
  ASSERT_EQ(texts->GetText(76, &wide), MW_OK);
  EXPECT_EQ(Wide(wide), u"Cancel \uad74");
  ASSERT_EQ(texts->GetText(1, &wide), MW_OK);
  EXPECT_EQ(wide, nullptr) << "an entry never set is empty";
  // A wide text replaces the entry and drops the 8-bit pointer.
  ASSERT_EQ(texts->SetWideText(0, u"Yes"), MW_OK);
  ASSERT_EQ(texts->GetRawText(0, &raw), MW_OK);
  EXPECT_EQ(raw, nullptr);
  ASSERT_EQ(texts->GetText(0, &wide), MW_OK);
  EXPECT_EQ(Wide(wide), u"Yes");
  // Null or empty 8-bit texts are refused and change nothing.
  EXPECT_EQ(texts->SetText(76, nullptr), MW_FAIL);
  EXPECT_EQ(texts->SetText(76, ""), MW_FAIL);
  // Both forms of the entry are read again, since a refused set must leave the pointer and the
  // converted text alone.
  ASSERT_EQ(texts->GetRawText(76, &raw), MW_OK);
  EXPECT_EQ(raw, kCancel);
  ASSERT_EQ(texts->GetText(76, &wide), MW_OK);
  EXPECT_EQ(Wide(wide), u"Cancel \uad74");
}

TEST_F(ControlTextsTest, IndexesOutsideTheTableAndNullOutsAreRefused) {
  IControlTexts* texts = Texts();
  ASSERT_NE(texts, nullptr);
  ASSERT_EQ(texts->SetText(5, "five"), MW_OK);
  // The outputs start with recognisable values, so a refused getter that still writes to them is
  // noticed after the loop.
  const char* raw = "untouched";
  const char16_t* wide = u"untouched";
  uintptr_t a = 7, b = 8;
  // The calls run while the array is being filled, in the order of the rows, because braced
  // initialisers are evaluated left to right. The loop afterwards only compares stored results,
  // and the checks below it see the state after all the calls.
  struct Case {
    const char* what;
    fwResult got;
    fwResult want;
  } cases[] = {
      {"SetText 77", texts->SetText(77, "x"), MW_E_INVALID_PARAMETER},
      {"SetText -1", texts->SetText(-1, "x"), MW_E_INVALID_PARAMETER},
      {"SetWideText 77", texts->SetWideText(77, u"x"), MW_E_INVALID_PARAMETER},
      {"SetWideText -1", texts->SetWideText(-1, u"x"), MW_E_INVALID_PARAMETER},
      {"GetRawText 77", texts->GetRawText(77, &raw), MW_E_INVALID_PARAMETER},
      {"GetText -1", texts->GetText(-1, &wide), MW_E_INVALID_PARAMETER},
      {"GetRawText null", texts->GetRawText(5, nullptr), MW_FAIL},
      {"GetText null", texts->GetText(5, nullptr), MW_FAIL},
      {"SetPair 1", texts->SetPair(1, 1, 2), MW_E_INVALID_PARAMETER},
      {"GetPair 1", texts->GetPair(1, &a, &b), MW_E_INVALID_PARAMETER},
      {"GetPair null a", texts->GetPair(0, nullptr, &b), MW_FAIL},
      {"GetPair null b", texts->GetPair(0, &a, nullptr), MW_FAIL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_STREQ(raw, "untouched");
  EXPECT_EQ(Wide(wide), u"untouched");
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 8u);
  // Entry 5 was the target of the two null-output rows and must still hold its text.
  ASSERT_EQ(texts->GetText(5, &wide), MW_OK);
  EXPECT_EQ(Wide(wide), u"five");
}

TEST_F(ControlTextsTest, ThePairHoldsPointerSizedValues) {
  IControlTexts* texts = Texts();
  ASSERT_NE(texts, nullptr);
  // Starting at 1 shows that GetPair really wrote the zeros of a fresh pair.
  uintptr_t a = 1, b = 1;
  ASSERT_EQ(texts->GetPair(0, &a, &b), MW_OK);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  // Both halves of each value are non-zero and the two values differ, so a field cut to 32 bits or
  // a swapped pair would show on a 64-bit build. On a 32-bit build the casts shorten the
  // constants, and the comparison still holds.
  const uintptr_t wideA = uintptr_t(0xfedcba9876543210ull), wideB = uintptr_t(0x0123456789abcdefull);
  ASSERT_EQ(texts->SetPair(0, wideA, wideB), MW_OK);
  ASSERT_EQ(texts->GetPair(0, &a, &b), MW_OK);
  EXPECT_EQ(a, wideA);
  EXPECT_EQ(b, wideB);
}

}  // namespace
}  // namespace wintest
