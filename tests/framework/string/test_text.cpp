/*
 * Holds the byte-text helpers to their contract: case folding and the compares built on it,
 * search, heap copies, trimming and UTF-8 cuts. Folding and the blank sets are small enough to
 * check over their whole range against a rule spelled out here, while the other tests run
 * hand-picked cases. Tests that allocate create an AllocProbe first, which records requested
 * sizes, can refuse requests, and must count no live block at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alloc_probe.h"
#include "framework/fwText.h"

namespace {

// The folding rule written out independently of the table.
int ExpectedFold(int c) {
  if ('A' <= c && c <= 'Z') return c - 'A' + 'a';
  // This second range moves up by 0x20 as well: 0xC1 becomes 0xE1 and 0xDA becomes 0xFA. Its
  // neighbours 0xC0 and 0xDB map to themselves.
  if (0xC1 <= c && c <= 0xDA) return c - 0xC1 + 0xE1;
  return c;
}

}  // namespace

TEST(FwText, FoldingTableOverAllBytes) {
  for (int c = 0; c < 256; ++c) EXPECT_EQ(fw_FoldTable[c], ExpectedFold(c)) << c;
  // The bytes just outside the folded ranges stay.
  for (int c : {64, 91, 192, 219, 220, 221, 222, 223}) EXPECT_EQ(fw_FoldByte(static_cast<uint8_t>(c)), c);
  // Needs the table to be constexpr; a table filled at run time would not compile here.
  static_assert(fw_FoldTable[0xC1] == 0xE1 && fw_FoldTable['Q'] == 'q');
}

TEST(FwText, StrICmpOverAllBytePairs) {
  // Starts at 1 because a 0 byte would end the text before the 'x'.
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      // When both first bytes fold alike, the compare has to run on through the 'x' to the
      // terminator and still answer 0.
      const char ta[] = {static_cast<char>(a), 'x', 0};
      const char tb[] = {static_cast<char>(b), 'x', 0};
      // The result is the exact difference of the folded bytes, not just a sign, and it is taken
      // on unsigned values: 0xE1 against 'a' gives 225 - 97 = 128, even where char is signed.
      int expected = ExpectedFold(a) - ExpectedFold(b);
      ASSERT_EQ(fw_StrICmp(ta, tb), expected) << a << " " << b;
      ASSERT_EQ(fw_StrNICmp(ta, tb, 1), expected) << a << " " << b;
    }
  }
}

TEST(FwText, StrICmpAndStrNICmpEnds) {
  EXPECT_EQ(fw_StrICmp("Module.DLL", "module.dll"), 0);
  EXPECT_EQ(fw_StrICmp("\xC1\xDA", "\xE1\xFA"), 0);
  EXPECT_NE(fw_StrICmp("\xC0", "\xE0"), 0);
  // The terminator takes part as 0, so the third byte gives 0 - 'c'.
  EXPECT_EQ(fw_StrICmp("ab", "ABC"), -'c');
  EXPECT_EQ(fw_StrICmp("abc", "AB"), 'c');
  EXPECT_EQ(fw_StrICmp("", ""), 0);
  // Null compares like the empty text.
  EXPECT_EQ(fw_StrICmp(nullptr, ""), 0);
  EXPECT_LT(fw_StrICmp(nullptr, "a"), 0);

  // A case-insensitive prefix answers 0 in the limited compare.
  EXPECT_EQ(fw_StrNICmp("ab", "ABC", 5), 0);
  // The full compare sees the same pair as different. The limited one is not symmetric: the first
  // text may end early, the second may not.
  EXPECT_NE(fw_StrICmp("ab", "ABC"), 0);
  EXPECT_EQ(fw_StrNICmp("", "anything", 3), 0);
  EXPECT_EQ(fw_StrNICmp("abc", "AB", 5), 'c');  // b ending first is a difference
  EXPECT_EQ(fw_StrNICmp("abcX", "ABCy", 3), 0);
  EXPECT_EQ(fw_StrNICmp("abcX", "ABCy", 4), 'x' - 'y');
  EXPECT_EQ(fw_StrNICmp("abcX", "ABCy", 0), 'x' - 'y');  // 0: no limit
}

TEST(FwText, StrFind) {
  // The result counts from the beginning of the text, not from start: "o" from 5 is found at 7. An
  // empty sub is found at start itself while start is within the length, so "abc" gives 3 at 3 but
  // -1 at 4.
  struct Case {
    const char* text;
    const char* sub;
    int start;
    int expected;
  } cases[] = {
      {"hello world", "o", 0, 4},   {"hello world", "o", 5, 7},  {"hello world", "world", 0, 6},
      {"hello world", "xyz", 0, -1}, {"abc", "c", 3, -1},         {"abc", "", 3, 3},
      {"abc", "", 4, -1},           {"abc", "a", -1, -1},        {nullptr, "a", 0, -1},
      {"abc", nullptr, 0, -1},      {"aaa", "aa", 1, 1},         {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw_StrFind(c.text, c.sub, c.start), c.expected)
        << (c.text ? c.text : "(null)") << " / " << (c.sub ? c.sub : "(null)") << " @" << c.start;
  }
}

TEST(FwText, StrDupUsesTheEngineAllocator) {
  AllocProbe probe;
  char* copy = fw_StrDup("duplicate me");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "duplicate me");
  ASSERT_EQ(probe.Sizes().size(), 1u);
  // 12 characters and the terminator, in a single request.
  EXPECT_EQ(probe.Sizes()[0], 13u);
  fw_Free(copy);
  // Empty text yields no block here, whereas fw_StrCopy returns an allocated empty text.
  EXPECT_EQ(fw_StrDup(""), nullptr);
  EXPECT_EQ(fw_StrDup(nullptr), nullptr);
  probe.Refuse(true);
  EXPECT_EQ(fw_StrDup("x"), nullptr);
  probe.Refuse(false);
  EXPECT_EQ(probe.Live(), 0);
}

TEST(FwText, StrCopyKeepsTheEmptyTextAndNCopyEndsAfterNBytes) {
  AllocProbe probe;
  char* empty = fw_StrCopy("");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  char* copy = fw_StrCopy("abc");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "abc");
  char* part = fw_StrNCopy("abcdef", 4);
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "abcd");
  char* none = fw_StrNCopy(nullptr, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_STREQ(none, "");
  EXPECT_EQ(fw_StrCopy(nullptr), nullptr);
  // Four successful copies, four requests; the null source asked for nothing. Index 2 is the part:
  // 4 bytes plus the terminator.
  ASSERT_EQ(probe.Sizes().size(), 4u);
  EXPECT_EQ(probe.Sizes()[2], 5u);
  for (char* p : {empty, copy, part, none}) fw_Free(p);
  probe.Refuse(true);
  EXPECT_EQ(fw_StrCopy("x"), nullptr);
  EXPECT_EQ(fw_StrNCopy("x", 1), nullptr);
  probe.Refuse(false);
  EXPECT_EQ(probe.Live(), 0);
}

TEST(FwText, SpaceSets) {
  for (uint32_t c = 0; c < 0x10000; ++c) {
    // Backspace (8) is a space but not a trim blank, which is the one difference between the sets.
    // Running past 255 also shows that wide blanks such as U+3000 belong to neither.
    bool space = c == 32 || c == 9 || c == 13 || c == 10 || c == 8;
    ASSERT_EQ(fw_IsSpace(c), space) << c;
    ASSERT_EQ(fw_IsTrimBlank(c), space && c != 8) << c;
  }
}

TEST(FwText, TrimInPlace) {
  // A 0 byte is not a blank. Left trimming stops at it, so "  \0ab" keeps 3 bytes, and blanks
  // standing behind it survive right trimming, so "ab\0  " keeps its 5.
  struct Case {
    std::string buffer;
    std::string left;
    std::string right;
  } cases[] = {
      {"  a b  ", "a b  ", "  a b"},
      {"\r\n\t", "", ""},
      {"x", "x", "x"},
      {std::string("ab\0  ", 5), std::string("ab\0  ", 5), std::string("ab\0  ", 5)},
      {std::string("  \0ab", 5), std::string("\0ab", 3), std::string("  \0ab", 5)},
      {std::string("a  \0 ", 5), std::string("a  \0 ", 5), std::string("a  \0 ", 5)},
  };
  for (const Case& c : cases) {
    // The '#' sits where a terminator would be, so the 0 expected at l[n] must be written by the
    // trim itself, even if nothing was removed. The buffer therefore needs one writable byte past
    // the length.
    std::string l = c.buffer + '#';
    int n = static_cast<int>(c.buffer.size());
    fw_TrimLeftInPlace(l.data(), &n);
    EXPECT_EQ(std::string(l.data(), static_cast<size_t>(n)), c.left);
    EXPECT_EQ(l[static_cast<size_t>(n)], 0);

    std::string r = c.buffer + '#';
    int m = static_cast<int>(c.buffer.size());
    fw_TrimRightInPlace(r.data(), &m);
    EXPECT_EQ(std::string(r.data(), static_cast<size_t>(m)), c.right);
  }
  // The length bounds the look: bytes beyond it are not examined.
  char buffer[] = "  ab";
  int n = 1;
  fw_TrimLeftInPlace(buffer, &n);
  EXPECT_EQ(n, 0);
  // Bytes past the given length are not moved or overwritten either.
  EXPECT_STREQ(buffer + 1, " ab");
  // A null buffer or a null length must simply return.
  fw_TrimLeftInPlace(nullptr, &n);
  fw_TrimRightInPlace(buffer, nullptr);
}

TEST(FwText, Utf8SequencesAndSafeCuts) {
  struct Seq {
    const char* bytes;
    int length;
    uint32_t codePoint;
  } seqs[] = {
      {"A", 1, 'A'},
      {"\xC3\xA9", 2, 0xE9},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xC1\x81", 1, 0xFFFFFFFF},          // over-long
      {"\xE0\x80\xAF", 1, 0xFFFFFFFF},      // over-long
      {"\xED\xA0\x80", 1, 0xFFFFFFFF},      // surrogate
      {"\xF4\x90\x80\x80", 1, 0xFFFFFFFF},  // beyond U+10FFFF
      {"\x80", 1, 0xFFFFFFFF},
      {"\xE2\x82", 1, 0xFFFFFFFF},  // cut off
  };
  for (const Seq& s : seqs) {
    uint32_t cp = 0;
    int avail = static_cast<int>(std::strlen(s.bytes));
    // A bad sequence answers length 1 with 0xFFFFFFFF, so a reader can step over one byte and go
    // on. "\xE2\x82" is bad because its lead byte needs three bytes and avail is 2.
    EXPECT_EQ(fw_Utf8Sequence(s.bytes, avail, &cp), s.length);
    EXPECT_EQ(cp, s.codePoint);
  }
  // "a" U+00E9 U+20AC U+1F600: boundaries at 0, 1, 3, 6, 10.
  const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  // Indexed by max. A limit of 5 falls inside U+20AC (bytes 3 to 5) and backs up to 3; a limit of
  // 11 passes the end and gives the length, 10.
  const int expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
  for (int max = 0; max <= 11; ++max) EXPECT_EQ(fw_Utf8CutLength(text, 10, max), expected[max]) << max;
  EXPECT_EQ(fw_Utf8CutLength("\x80\x80\x80", 3, 2), 2);  // not UTF-8: byte by byte
}
