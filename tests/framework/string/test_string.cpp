/*
 * Pins down how fwString stores, copies, edits and compares text. Up to three bytes live inside
 * the object and longer text in a block from the engine allocator, which AllocProbe replaces to
 * count requests, sizes and live blocks. Many cases put a zero byte inside the text, because some
 * operations work on the counted length and others stop at the first zero. Where a probe is used,
 * it is declared before the strings, and an inner scope destroys them before the live count is
 * checked and the probe removes its allocator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alloc_probe.h"
#include "framework/fwString.h"
#include "tests/framework/string/string_bytes.h"

namespace {


// Whether the text lives inside the object (no block).
bool IsInline(const fwString& s) {
  // Inline text has its address within the object's own bytes, while a block lies elsewhere, so a
  // range check on the pointer tells them apart without access to private fields.
  const char* p = s.GetString();
  const char* self = reinterpret_cast<const char*>(&s);
  return p >= self && p < self + sizeof(fwString);
}

}  // namespace

TEST(FwString, InlineUpToThreeBytesAndExactBlocksBeyond) {
  AllocProbe probe;
  {
    fwString s("abc");
    EXPECT_TRUE(IsInline(s));
    EXPECT_TRUE(probe.Sizes().empty());
    EXPECT_EQ(s.GetLength(), 3);

    // Four bytes and the closing zero no longer fit inline, so one block of exactly 5 bytes is
    // requested, with no rounding up.
    s = "abcd";
    EXPECT_FALSE(IsInline(s));
    ASSERT_EQ(probe.Sizes().size(), 1u);
    EXPECT_EQ(probe.Sizes()[0], 5u);
    EXPECT_STREQ(s.GetString(), "abcd");

    // Going back to inline text must also release the block, which the live count of zero
    // confirms.
    s = "ab";
    EXPECT_TRUE(IsInline(s));
    EXPECT_EQ(probe.Live(), 0);
    EXPECT_STREQ(s, "ab");

    // A shorter long text reuses the block.
    s = "abcdefgh";
    // The 9-byte block for "abcdefgh" has room for the 6 bytes of the next text; clearing the
    // record first makes any new request visible.
    probe.ClearSizes();
    s = "wxyzq";
    EXPECT_TRUE(probe.Sizes().empty());
    EXPECT_EQ(Bytes(s), "wxyzq");
    EXPECT_EQ(s.GetAt(5), 0);
  }
  EXPECT_EQ(probe.Live(), 0);
}

TEST(FwString, ConstructionAndAssignmentModes) {
  EXPECT_TRUE(fwString('\0').IsEmpty());
  EXPECT_EQ(Bytes(fwString('z')), "z");
  EXPECT_TRUE(fwString(static_cast<const char*>(nullptr)).IsEmpty());

  fwString s;
  // An empty string still hands out a valid pointer to a zero byte, never null.
  EXPECT_NE(s.GetBuffer(), nullptr);
  EXPECT_STREQ(s.GetString(), "");

  // Counted assignment keeps zero bytes; one that starts with a zero empties.
  s.Assign("ab\0cdef", 6);
  EXPECT_EQ(s.GetLength(), 6);
  EXPECT_EQ(Bytes(s), std::string("ab\0cdef", 6));
  s.Assign("\0abcdef", 7);
  EXPECT_TRUE(s.IsEmpty());
  s.Assign("hello world", 5);
  EXPECT_EQ(Bytes(s), "hello");
  // A count of -1 means the text is measured up to its closing zero.
  s.Assign("whole text", -1);
  EXPECT_EQ(Bytes(s), "whole text");
  s.Assign(nullptr, 4);
  EXPECT_TRUE(s.IsEmpty());

  // The copy constructor copies every byte; copy assignment stops at zero.
  fwString withZero;
  withZero.Assign("abcd\0efg", 8);
  fwString copy(withZero);
  EXPECT_EQ(copy.GetLength(), 8);
  EXPECT_EQ(Bytes(copy), Bytes(withZero));
  fwString assigned;
  assigned = withZero;
  EXPECT_EQ(Bytes(assigned), "abcd");

  // Assignment from its own text, whole or part.
  fwString self("a longer text");
  fwString& same = self;
  self = same;
  EXPECT_EQ(Bytes(self), "a longer text");
  // The source points into the string's own storage, so the text must be moved as overlapping
  // memory.
  self = self.GetString() + 2;
  EXPECT_EQ(Bytes(self), "longer text");
  // The remaining three bytes fit inline while the source is still in the block, so they have to
  // be copied out before that block is released.
  self = self.GetString() + 8;
  EXPECT_EQ(Bytes(self), "ext");
  self = self.GetString() + 1;
  EXPECT_EQ(Bytes(self), "xt");
}

TEST(FwString, AccessAndSetLength) {
  fwString s("hello");
  EXPECT_EQ(s.GetAt(0), 'h');
  EXPECT_EQ(s[4], 'o');
  EXPECT_EQ(s.GetAt(5), 0);
  // Index 5 is the closing zero; indexes past it or below zero also read as 0.
  EXPECT_EQ(s.GetAt(6), 0);
  EXPECT_EQ(s.GetAt(-1), 0);
  EXPECT_EQ(fwString("\xE9").GetAt(0), static_cast<char>(0xE9));  // signed character

  EXPECT_EQ(s.SetAt('J', 0), 1);
  // SetAt returns 0 for an index equal to the length, so the closing zero cannot be overwritten.
  EXPECT_EQ(s.SetAt('!', 5), 0);
  EXPECT_EQ(s.SetAt('!', -1), 0);
  EXPECT_EQ(Bytes(s), "Jello");

  // The characters next to the letter ranges, and 0xC1 and 0xDA, which are 'A' and 'Z' with the
  // high bit set, catch a range that is off by one or a test that ignores that bit.
  fwString mixed("AbZ@[`az\xC1\xDA-09");
  mixed.MakeLower();
  EXPECT_EQ(Bytes(mixed), "abz@[`az\xC1\xDA-09");  // only A-Z change
  fwString stop;
  stop.Assign("AB\0CD", 5);
  // Lowering ends at the first zero byte, so the counted "CD" behind it keeps its case.
  stop.MakeLower();
  EXPECT_EQ(Bytes(stop), std::string("ab\0CD", 5));

  // SetLength does not keep the old text: all ten bytes and the closing zero are cleared, and the
  // same happens when shrinking.
  EXPECT_TRUE(s.SetLength(10));
  EXPECT_EQ(s.GetLength(), 10);
  EXPECT_EQ(std::memcmp(s.GetString(), "\0\0\0\0\0\0\0\0\0\0\0", 11), 0);
  EXPECT_TRUE(s.SetLength(2));
  EXPECT_EQ(s.GetLength(), 2);
  EXPECT_TRUE(IsInline(s));
  EXPECT_EQ(s.GetAt(0), 0);
  // A negative length fails and also empties the string, so a caller cannot count on the old
  // contents after a false result.
  EXPECT_FALSE(s.SetLength(-1));
  EXPECT_TRUE(s.IsEmpty());
}

TEST(FwString, Appending) {
  AllocProbe probe;
  {
    fwString s("abc");
    s.Append("");
    EXPECT_EQ(Bytes(s), "abc");
    EXPECT_TRUE(probe.Sizes().empty());
    s.Append(static_cast<const char*>(nullptr));
    // This is the step from inline to block: 3 + 1 bytes and the closing zero make the single
    // 5-byte request, as the empty and null appends before it allocated nothing.
    s += 'd';
    EXPECT_EQ(Bytes(s), "abcd");
    ASSERT_EQ(probe.Sizes().size(), 1u);
    EXPECT_EQ(probe.Sizes()[0], 5u);
    // Adding a zero character changes nothing, although counted appends can store zero bytes.
    s += '\0';
    EXPECT_EQ(s.GetLength(), 4);

    fwString a("x");
    a += "y";
    a += 'z';
    EXPECT_TRUE(IsInline(a));
    EXPECT_EQ(Bytes(a), "xyz");

    fwString counted;
    counted.Append("ab\0c", 4);
    EXPECT_EQ(counted.GetLength(), 4);
    fwString other;
    other.Append(counted);  // all bytes
    EXPECT_EQ(Bytes(other), std::string("ab\0c", 4));
    other += counted;       // zero-ended: "ab"
    EXPECT_EQ(Bytes(other), std::string("ab\0cab", 6));
    // The count includes the inner zero, so "ab\0" brings the length from 6 to 9; the next call
    // asks for 100 but gets the 4 bytes there are, making 13.
    other.Append(counted, 3);
    EXPECT_EQ(Bytes(other), std::string("ab\0cabab\0", 9));
    other.Append(counted, 100);  // at most its length
    EXPECT_EQ(other.GetLength(), 13);

    // Appending a string to itself.
    fwString twice("half");
    // The source is the block being outgrown, so its bytes must stay readable until they are in
    // the new one.
    twice.Append(twice);
    EXPECT_EQ(Bytes(twice), "halfhalf");
    twice += twice.GetString() + 4;
    EXPECT_EQ(Bytes(twice), "halfhalfhalf");
    fwString small("ab");
    small.Append(small.GetString(), 1);
    EXPECT_EQ(Bytes(small), "aba");

    fwString joined = fwString("foo") + fwString("bar") + "!";
    EXPECT_EQ(Bytes(joined), "foobar!");
    fwString zeroed;
    zeroed.Assign("a\0b", 3);
    EXPECT_EQ(Bytes(zeroed + "cd"), std::string("a\0bcd", 5));  // this side counted
    EXPECT_EQ(Bytes(fwString("c") + zeroed), "ca");          // operand zero-ended
  }
  EXPECT_EQ(probe.Live(), 0);
}

TEST(FwString, Mid) {
  fwString s("abcde");
  struct Case {
    int start, count;
    const char* expected;
  } cases[] = {
      {2, 10, "cde"}, {0, 5, "abcde"}, {1, 2, "bc"},   {5, 1, ""},         {6, 1, ""},
      {0, 0, ""},     {-1, 2, ""},     {1, -2, ""},    {0, 0x100000, "abcde"}, {0, 0x100001, ""},
  };
  // The count is cut to what remains, so start 2 with count 10 gives 5 - 2 = 3 bytes. A negative
  // start or count gives an empty string, and so does a count above 0x100000, even though cutting
  // it would have worked.
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(s.Mid(c.start, c.count)), c.expected) << c.start << "," << c.count;
  }
  fwString z;
  z.Assign("ab\0cd", 5);
  EXPECT_EQ(Bytes(z.Mid(0, 5)), "ab");  // ends at the zero byte
  // The start is checked against the counted length of 5, so text behind the zero byte can still
  // be reached.
  EXPECT_EQ(Bytes(z.Mid(3, 5)), "cd");
}

TEST(FwString, CompareAndFind) {
  EXPECT_EQ(fwString("abc").Compare("abc"), 0);
  EXPECT_LT(fwString("abc").Compare("abd"), 0);
  // The result is the difference of the first unequal bytes, not just a sign: 'd' - 'c' is 1.
  EXPECT_EQ(fwString("abd").Compare("abc"), 1);
  // Unsigned, this is 97 - 128 = -31; with signed characters it would be positive and reverse the
  // order.
  EXPECT_EQ(fwString("a").Compare("\x80"), 'a' - 0x80);  // bytes compare unsigned
  EXPECT_EQ(fwString("ab").Compare("abc"), -'c');
  // Null compares like an empty text, leaving 'x' - 0.
  EXPECT_EQ(fwString("x").Compare(static_cast<const char*>(nullptr)), 'x');
  fwString z;
  z.Assign("ab\0x", 4);
  EXPECT_TRUE(z == "ab");
  EXPECT_TRUE(z == fwString("ab"));
  EXPECT_FALSE(z != "ab");
  EXPECT_TRUE(z != fwString("abx"));

  fwString hay("one two one");
  EXPECT_EQ(hay.Find("one"), 0);
  EXPECT_EQ(hay.Find("one", 1), 8);
  EXPECT_EQ(hay.Find(fwString("two"), 0), 4);
  EXPECT_EQ(hay.Find("three"), -1);
  // An empty pattern is found at the start position, even when that equals the length; a start
  // beyond the length gives -1.
  EXPECT_EQ(hay.Find("", 11), 11);
  EXPECT_EQ(hay.Find("e", 11), -1);
  EXPECT_EQ(hay.Find("o", 12), -1);
}

TEST(FwString, Trims) {
  AllocProbe probe;
  {
    struct Case {
      const char* text;
      const char* left;
      const char* right;
      const char* both;
    } cases[] = {
        {"  ab  ", "ab  ", "  ab", "ab"},
        {"\t\r\nx\n\r\t", "x\n\r\t", "\t\r\nx", "x"},
        {"    ", "", "", ""},
        {"", "", "", ""},
        {"a b", "a b", "a b", "a b"},
        {"\bab\b", "\bab\b", "\bab\b", "\bab\b"},  // backspace is not trimmed
        {" \xA0x\xA0 ", "\xA0x\xA0 ", " \xA0x\xA0", "\xA0x\xA0"},
    };
    // Space, tab, carriage return and line feed are trimmed, and the byte 0xA0 is not. The
    // all-blank row checks that trimming from either end stops when nothing is left.
    for (const Case& c : cases) {
      fwString l(c.text), r(c.text), b(c.text);
      l.TrimLeft();
      r.TrimRight();
      b.Trim();
      EXPECT_EQ(Bytes(l), c.left) << '"' << c.text << '"';
      EXPECT_EQ(Bytes(r), c.right) << '"' << c.text << '"';
      EXPECT_EQ(Bytes(b), c.both) << '"' << c.text << '"';
    }

    fwString four("abcd   ");
    four.TrimRight();
    EXPECT_EQ(Bytes(four), "abcd");
    EXPECT_FALSE(IsInline(four));
    fwString two("ab    ");
    // Trimming to three bytes or fewer moves the text back inline, whereas "abcd" above stays in
    // its block.
    two.TrimRight();
    EXPECT_EQ(Bytes(two), "ab");
    EXPECT_TRUE(IsInline(two));
    fwString lead("     xyz");
    lead.TrimLeft();
    EXPECT_EQ(Bytes(lead), "xyz");
    EXPECT_TRUE(IsInline(lead));

    // Blanks after an inner zero byte stay: the text ends at that zero.
    fwString inner;
    inner.Assign("ab\0  ", 5);
    inner.TrimRight();
    EXPECT_EQ(inner.GetLength(), 5);
  }
  EXPECT_EQ(probe.Live(), 0);
}

TEST(FwString, AllocationFailureKeepsTheText) {
  AllocProbe probe;
  {
    fwString s("keep this");
    // Refusal starts after the string has its 10-byte block, so the calls below fail exactly when
    // they need more than that.
    probe.Refuse(true);
    EXPECT_FALSE(s.Append(" and more"));
    EXPECT_EQ(Bytes(s), "keep this");
    // This operator has no failure result to test, so the unchanged text is the sign that the
    // character was dropped.
    s += 'x';
    EXPECT_EQ(Bytes(s), "keep this");
    EXPECT_FALSE(s.Assign("a much longer text than before"));
    EXPECT_EQ(Bytes(s), "keep this");
    EXPECT_TRUE(s.Assign("short"));  // fits the block: no allocation
    EXPECT_EQ(Bytes(s), "short");
    EXPECT_FALSE(s.Format("%d-%d", 12345, 67890));
    EXPECT_EQ(Bytes(s), "short");
    EXPECT_TRUE(s.Format("%d", 42));  // inline: no allocation
    EXPECT_EQ(Bytes(s), "42");

    fwString small("ab");
    // A constructor cannot return false, so a refused block shows as an empty string. In the Mid
    // line, "long" itself already needs a block and comes out empty.
    fwString copy(fwString("long enough"));
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(fwString("long").Mid(0, 4).IsEmpty());
    // Unlike Append, Assign and Format, a failed SetLength gives up the old text, but the buffer
    // still ends in a zero.
    EXPECT_FALSE(small.SetLength(100));
    EXPECT_TRUE(small.IsEmpty());
    EXPECT_EQ(small.GetBuffer()[0], 0);
    probe.Refuse(false);
  }
  EXPECT_EQ(probe.Live(), 0);
}

TEST(FwString, MoveLeavesSourceEmpty) {
  fwString a("a text that needs a block");
  fwString b(std::move(a));
  EXPECT_EQ(Bytes(b), "a text that needs a block");
  // The source must remain a usable empty string with a readable zero byte, not hold a null
  // pointer.
  EXPECT_TRUE(a.IsEmpty());  // NOLINT: checking the moved-from state
  EXPECT_STREQ(a.GetString(), "");
}
