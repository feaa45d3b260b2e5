/*
 * Tests the reference-counted 16-bit string and the block functions under it. Copying, assigning
 * and attaching share one block until its count reaches 255; past that, a holder gets a block of
 * its own, and a change builds a new block instead of touching the shared one. Null and empty are
 * distinct states throughout. Most failures leave the target as it was, and the tests with an
 * AllocProbe close an inner scope first, so that the destructors have run before live blocks are
 * counted.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_probe.h"
#include "framework/fwString.h"
#include "framework/fwWString.h"

namespace {

constexpr uint32_t kUtf8 = 70;

// Copies by length, so inner zeros survive. Null and empty both come out as an empty string here;
// tests that need the difference ask IsNull.
std::u16string Units(const fwWString& s) {
  return s.IsNull() ? std::u16string() : std::u16string(s.GetBuffer(), static_cast<size_t>(s.GetLength()));
}

// In C++20 a u8 literal is made of char8_t, which does not convert to const char*.
const char* U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

TEST(FwWString, BlockLayoutAndConstruction) {
  AllocProbe probe;
  {
    fwWString s(u"hello");
    ASSERT_EQ(probe.Sizes().size(), 1u);
    // 5 units of text, 1 for the terminator and 2 for the 4-byte header: 16 bytes.
    EXPECT_EQ(probe.Sizes()[0], (5u + 3u) * 2u);
    uint32_t header;
    std::memcpy(&header, s.GetBlock(), sizeof header);
    // The count sits in the top 8 bits and the length in the low 24, which is where the limits of
    // 255 holders and 0xFFFFFF units come from.
    EXPECT_EQ(header, (1u << 24) | 5u);
    EXPECT_EQ(s.GetBuffer()[5], 0);
    EXPECT_EQ(reinterpret_cast<char*>(s.GetBuffer()) - reinterpret_cast<char*>(s.GetBlock()), 4);

    EXPECT_TRUE(fwWString().IsNull());
    EXPECT_EQ(fwWString().GetBuffer(), nullptr);
    EXPECT_EQ(fwWString().GetLength(), 0);
    EXPECT_TRUE(fwWString(static_cast<const char16_t*>(nullptr)).IsNull());
    EXPECT_TRUE(fwWString(nullptr, 3).IsNull());

    // An int argument is a length, while a char16_t is text, so u'\0' below gives a string of
    // length 1 holding a zero unit.
    fwWString room(4);
    EXPECT_EQ(room.GetLength(), 4);
    EXPECT_EQ(room.GetBuffer()[4], 0);
    fwWString zero(u'\0');
    EXPECT_EQ(zero.GetLength(), 1);
    EXPECT_EQ(zero.GetBuffer()[0], 0);
    fwWString counted(u"abcdef", 3);
    EXPECT_EQ(Units(counted), u"abc");

    fwWString a;
    a = u'x';
    EXPECT_EQ(Units(a), u"x");
    a = u"text";
    EXPECT_EQ(Units(a), u"text");
    // The source lies inside the block being replaced, so the new text must be copied before the
    // old block is released.
    a = a.GetBuffer() + 1;  // from its own text
    EXPECT_EQ(Units(a), u"ext");
    a = static_cast<const char16_t*>(nullptr);
    EXPECT_TRUE(a.IsNull());
  }
  EXPECT_EQ(probe.Live(), 0);
}

TEST(FwWString, CopiesShareUntilTheCountSaturates) {
  AllocProbe probe;
  {
    fwWString original(u"shared");
    std::vector<fwWString> copies;
    // Without the reserve, the vector would reallocate while growing and could add holders of its
    // own, changing which copy meets the full count.
    copies.reserve(256);
    for (int i = 0; i < 256; ++i) copies.emplace_back(original);
    // The original counts as 1, so copies 0 to 253 bring it to 255. Copies 254 and 255 find it
    // full and get separate blocks with a count of 1.
    for (int i = 0; i < 254; ++i) EXPECT_EQ(copies[i].GetBlock(), original.GetBlock()) << i;
    EXPECT_EQ(fw_WStrRefCount(original.GetBlock()), 255);
    EXPECT_NE(copies[254].GetBlock(), original.GetBlock());
    EXPECT_NE(copies[255].GetBlock(), original.GetBlock());
    EXPECT_NE(copies[254].GetBlock(), copies[255].GetBlock());
    EXPECT_EQ(fw_WStrRefCount(copies[255].GetBlock()), 1);
    EXPECT_TRUE(copies[255] == original);

    // Assignment and Attach follow the same rule.
    fwWString assigned;
    assigned = original;
    EXPECT_NE(assigned.GetBlock(), original.GetBlock());
    fwWString attached;
    attached.Attach(original.GetBlock());
    EXPECT_NE(attached.GetBlock(), original.GetBlock());
    EXPECT_EQ(Units(attached), u"shared");

    // Releases are exact: dropping holders frees room to share again.
    copies.resize(100);
    // 100 remaining copies and the original.
    EXPECT_EQ(fw_WStrRefCount(original.GetBlock()), 101);
    fwWString again(original);
    EXPECT_EQ(again.GetBlock(), original.GetBlock());
    EXPECT_EQ(fw_WStrRefCount(original.GetBlock()), 102);

    // A string assigned its own block does nothing.
    auto& same = again;
    // Taking and releasing the same block must cancel out, so the count stays at 102.
    again = same;
    again.Attach(again.GetBlock());
    EXPECT_EQ(fw_WStrRefCount(original.GetBlock()), 102);

    // Changing one holder builds a new block; the others keep the text.
    again += fwWString(u"!");
    EXPECT_NE(again.GetBlock(), original.GetBlock());
    EXPECT_EQ(Units(again), u"shared!");
    EXPECT_EQ(Units(original), u"shared");
    // The append dropped one hold on the shared block, 102 to 101.
    EXPECT_EQ(fw_WStrRefCount(original.GetBlock()), 101);
  }
  EXPECT_EQ(probe.Live(), 0);
}

TEST(FwWString, LengthIsLimitedTo24Bits) {
  // One more than 24 bits can hold; stored as a length it would spill into the count.
  EXPECT_EQ(fw_WStrAlloc(nullptr, 0x1000000), nullptr);
  EXPECT_EQ(fw_WStrAlloc(nullptr, -1), nullptr);
  fwWStrBlock* biggest = fw_WStrAlloc(nullptr, 0xFFFFFF);
  ASSERT_NE(biggest, nullptr);
  EXPECT_EQ(fw_WStrLength(biggest), 0xFFFFFF);
  EXPECT_EQ(fw_WStrRefCount(biggest), 1);

  // Joining two halves past the limit fails and leaves the string as it was.
  fwWString a;
  // Attach adds a hold of its own, so the one from fw_WStrAlloc has to be released by the test,
  // which brings the count back to 1.
  a.Attach(biggest);
  fw_WStrRelease(biggest);
  EXPECT_EQ(fw_WStrRefCount(a.GetBlock()), 1);
  fwWString b(u"x");
  fwWStrBlock* before = b.GetBlock();
  // 1 + 0xFFFFFF is one unit too many. The unchanged block pointer shows that nothing was rebuilt.
  b += a;
  EXPECT_EQ(b.GetBlock(), before);
  EXPECT_EQ(Units(b), u"x");
  // 0x800000 + 0x7FFFFF is exactly 0xFFFFFF, the longest length allowed, so this join succeeds.
  fwWString c(0x800000);
  fwWString d(0x7FFFFF);
  c += d;
  EXPECT_EQ(c.GetLength(), 0xFFFFFF);
}

TEST(FwWString, Appending) {
  fwWString null;
  fwWString text(u"abc");
  null += text;
  EXPECT_EQ(null.GetBlock(), text.GetBlock());  // shares
  fwWString copy(u"abc");
  fwWStrBlock* old = copy.GetBlock();
  copy += fwWString();
  EXPECT_NE(copy.GetBlock(), old);  // a new block with the same text
  EXPECT_EQ(Units(copy), u"abc");
  // Source and target are one block here; it must stay alive until both halves are copied.
  copy += copy;
  EXPECT_EQ(Units(copy), u"abcabc");
  fwWString empty(u"");
  empty += fwWString(u"z");
  EXPECT_EQ(Units(empty), u"z");
}

TEST(FwWString, Comparisons) {
  fwWString a(u"Hello"), b(u"Hello"), c(u"Hellp"), n1, n2;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a != c);
  EXPECT_TRUE(n1 == n2);
  EXPECT_FALSE(a == n1);
  // Null equals another null, but not an empty string, and the pointer compares below keep the
  // same rule.
  EXPECT_FALSE(fwWString(u"") == n1);

  EXPECT_TRUE(a == u"Hello");
  EXPECT_FALSE(a == u"Hello world");  // longer text with the same start
  EXPECT_FALSE(a == u"Hell");
  EXPECT_FALSE(a == static_cast<const char16_t*>(nullptr));
  EXPECT_FALSE(n1 == u"");
  // The explicit count keeps the inner 0 and the 'd' behind it, so a compare that stopped at the
  // first 0 would wrongly match u"ab".
  fwWString inner(u"ab\0d", 4);
  EXPECT_FALSE(inner == u"ab");
  EXPECT_TRUE(fwWString(u"") == u"");

  EXPECT_TRUE(a.EqualsNoCase(u"hELLO"));
  EXPECT_FALSE(a.EqualsNoCase(u"hELLO!"));
  EXPECT_FALSE(a.EqualsNoCase(nullptr));
  EXPECT_FALSE(n1.EqualsNoCase(u""));
  EXPECT_TRUE(fwWString(u"").EqualsNoCase(u""));
  EXPECT_FALSE(fwWString(u"\u00C9").EqualsNoCase(u"\u00E9"));  // only A-Z fold
  // '[' and '{' are 0x20 apart just like a letter pair, so folding by that bit alone would make
  // them equal.
  EXPECT_FALSE(fwWString(u"[").EqualsNoCase(u"{"));
  EXPECT_FALSE(inner.EqualsNoCase(u"abcd"));  // an inner 0 is a difference
}

TEST(FwWString, IntegerText) {
  // One unit that is not a digit, a sign or a trailing blank included, makes the result 0, so 0
  // does not tell zero from bad text. Values wrap at 32 bits: 4294967295 reads as -1 and
  // 4294967296 as 0. U+0131 has the low byte of '1', so cutting units down to bytes would read 12.
  struct Case {
    const char16_t* text;
    int value;
  } cases[] = {
      {u"123", 123},       {u"12a", 0},           {u"0", 0},           {u"", 0},
      {u"-5", 0},          {u"4294967295", -1},   {u"4294967296", 0},  {u"2147483648", INT_MIN},
      {u"007", 7},         {u"\u0131" u"2", 0},   {u"1 ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(fwWString(c.text).ToInt(), c.value);
  EXPECT_EQ(fwWString().ToInt(), 0);

  // INT_MIN has no positive int counterpart, so negating it as an int would overflow.
  const int values[] = {0, 7, -45, 1000, INT_MAX, INT_MIN};
  const char16_t* texts[] = {u"0", u"7", u"-45", u"1000", u"2147483647", u"-2147483648"};
  for (size_t i = 0; i < std::size(values); ++i) {
    fwWString s(u"old");
    ASSERT_TRUE(s.FromInt(values[i]));
    EXPECT_EQ(Units(s), texts[i]);
  }
}

TEST(FwWString, Trimmed) {
  fwWString plain(u"no blanks");
  fwWString same = plain.Trimmed();
  // With nothing to trim, the result shares the block instead of copying it.
  EXPECT_EQ(same.GetBlock(), plain.GetBlock());
  EXPECT_EQ(fw_WStrRefCount(plain.GetBlock()), 2);

  EXPECT_EQ(Units(fwWString(u" \t\r\nab c\n ").Trimmed()), u"ab c");
  EXPECT_EQ(Units(fwWString(u"\bab").Trimmed()), u"\bab");  // backspace stays
  // When no text remains the result is null, not empty, even for an empty source.
  EXPECT_TRUE(fwWString(u" \t ").Trimmed().IsNull());
  EXPECT_TRUE(fwWString(u"").Trimmed().IsNull());
  EXPECT_TRUE(fwWString().Trimmed().IsNull());
  EXPECT_EQ(Units(fwWString(u"\u3000x").Trimmed()), u"\u3000x");
}

TEST(FwWString, DecodeAndEncodeUtf8) {
  struct Case {
    const char* bytes;
    std::u16string units;
  } cases[] = {
      {U8(u8"plain"), u"plain"},
      {U8(u8"h\u00e9llo \u20ac"), u"h\u00e9llo \u20ac"},
      {U8(u8"\U0001F600!"), u"\U0001F600!"},  // a surrogate pair
      {U8(u8"\u4e2d\u6587"), u"\u4e2d\u6587"},
  };
  for (const Case& c : cases) {
    fwWString w;
    ASSERT_TRUE(w.Decode(kUtf8, c.bytes));
    EXPECT_EQ(Units(w), c.units);
    EXPECT_EQ(fw_WStrRefCount(w.GetBlock()), 1);
    fwString back;
    ASSERT_TRUE(w.Encode(kUtf8, back));
    EXPECT_EQ(std::string(back.GetString(), static_cast<size_t>(back.GetLength())), c.bytes);
  }

  // Bytes that are not UTF-8 become units of their own value.
  fwWString w;
  // 0xC1 0x81 is over-long and 0xFF cannot occur in UTF-8, so these three bytes turn into three
  // units.
  ASSERT_TRUE(w.Decode(kUtf8, "a\xC1\x81\xFF"));
  EXPECT_EQ(Units(w), std::u16string(u"a\u00C1\u0081\u00FF"));

  // A surrogate without its partner is written as U+FFFD.
  fwWString lone(u"x\xD800y");
  fwString out;
  ASSERT_TRUE(lone.Encode(kUtf8, out));
  // EF BF BD is U+FFFD in UTF-8, and the 'y' shows that encoding goes on after it.
  EXPECT_STREQ(out.GetString(), "x\xEF\xBF\xBDy");

  // Refusals leave the string as it was.
  fwWString keep(u"keep");
  EXPECT_FALSE(keep.Decode(kUtf8, nullptr));
  EXPECT_FALSE(keep.Decode(kUtf8, ""));
  EXPECT_EQ(Units(keep), u"keep");
  // With this charset an empty input is accepted and gives an empty string that is not null.
  EXPECT_TRUE(keep.Decode(fwWString::kCharsetEmptyDecodes, ""));
  EXPECT_FALSE(keep.IsNull());
  EXPECT_EQ(keep.GetLength(), 0);

  fwString untouched("untouched");
  // The method refuses null and empty strings and does not touch the output. The block function
  // further down answers 1 for a null block and empties it.
  EXPECT_FALSE(fwWString().Encode(kUtf8, untouched));
  EXPECT_FALSE(fwWString(u"").Encode(kUtf8, untouched));
  EXPECT_STREQ(untouched.GetString(), "untouched");

  // The block functions directly.
  fwWStrBlock* block = fw_WStrDecode(kUtf8, U8(u8"\u00e9t\u00e9"));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(fw_WStrLength(block), 3);
  fwString bytes;
  EXPECT_EQ(fw_WStrEncode(block, kUtf8, bytes), 1);
  // Two bytes for each U+00E9 and one for 't'.
  EXPECT_EQ(bytes.GetLength(), 5);
  fw_WStrRelease(block);
  EXPECT_EQ(fw_WStrEncode(nullptr, kUtf8, bytes), 1);
  EXPECT_TRUE(bytes.IsEmpty());
  EXPECT_EQ(fw_WStrDecode(kUtf8, nullptr), nullptr);
}

TEST(FwWString, AllocationFailures) {
  AllocProbe probe;
  {
    fwWString s(u"stay");
    fwWString other(u"more");
    probe.Refuse(true);
    s += other;
    EXPECT_EQ(Units(s), u"stay");
    EXPECT_FALSE(s.Assign(u"new", 3));
    EXPECT_EQ(Units(s), u"stay");
    s = u"new";
    EXPECT_EQ(Units(s), u"stay");
    EXPECT_FALSE(s.FromInt(5));
    EXPECT_EQ(Units(s), u"stay");
    EXPECT_TRUE(fwWString(8).IsNull());
    EXPECT_FALSE(s.Decode(kUtf8, "abc"));  // a failed conversion leaves null
    EXPECT_TRUE(s.IsNull());
    fwString out("x");
    EXPECT_FALSE(other.Encode(kUtf8, out));  // 4 bytes need a block
    // Here the output is not kept: its old "x" is gone after the failure.
    EXPECT_TRUE(out.IsEmpty());
    probe.Refuse(false);

    // A copy that cannot be made at a saturated count gives null.
    std::vector<fwWString> copies(254, other);
    // 254 copies and the original fill the count, so another holder needs a new block, which is
    // then refused. The copy constructor has no earlier text to fall back on and ends null; Attach
    // and assignment keep theirs.
    EXPECT_EQ(fw_WStrRefCount(other.GetBlock()), 255);
    fwWString target(u"x");
    probe.Refuse(true);
    fwWString copy(other);
    EXPECT_TRUE(copy.IsNull());
    EXPECT_FALSE(target.Attach(other.GetBlock()));
    EXPECT_EQ(Units(target), u"x");
    target = other;
    EXPECT_EQ(Units(target), u"x");
    probe.Refuse(false);
  }
  EXPECT_EQ(probe.Live(), 0);
}

TEST(FwWString, SurrogateSafeCuts) {
  const char16_t* text = u"a\U0001F600b";  // a, high, low, b
  // Indexed by max. A limit of 2 would part the high surrogate from its low one and backs up to 1.
  const int expected[] = {0, 1, 1, 3, 4, 4};
  for (int max = 0; max <= 5; ++max) EXPECT_EQ(fw_Utf16CutLength(text, 4, max), expected[max]) << max;
  // Two low surrogates are not a pair, so a cut between them stays put.
  const char16_t* lone = u"a\xDC00\xDC00";
  EXPECT_EQ(fw_Utf16CutLength(lone, 3, 2), 2);
}
