#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "alloc_probe.h"
#include "framework/fwString.h"
#include "tests/framework/string/string_bytes.h"

namespace {


template <class... A>
std::string CLib(const char* format, A... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

// Conversions where the library's output and length match the C library's.
TEST(FwStringFormat, PlainConversionsMatchTheCLibrary) {
  const int ints[] = {0, 1, -1, 7, -3, 42, 12345, -98765, INT_MAX, INT_MIN};
  const char* intFormats[] = {"%d", "%5d", "%12d", "[%1d]", "%D", "%x", "%8x", "%X", "%05x", "%012d"};
  for (const char* f : intFormats) {
    for (int v : ints) {
      // The C library's d fills zeros after the sign; the library's does not,
      // so the zero-filled d rows take only values without one.
      if (std::strcmp(f, "%012d") == 0 && v < 0) continue;
      std::string cf = f;
      for (char& c : cf) {
        if (c == 'D') c = 'd';
        if (c == 'X') c = 'x';  // the library always writes lower-case digits
      }
      fwString s;
      ASSERT_TRUE(s.Format(f, v));
      std::string expected = CLib(cf.c_str(), v);
      EXPECT_EQ(Bytes(s), expected) << f << " " << v;
      EXPECT_EQ(s.GetLength(), static_cast<int>(expected.size())) << f << " " << v;
    }
  }

  const char* texts[] = {"", "a", "abc", "abcd", "a longer piece of text"};
  const char* textFormats[] = {"%s", "%6s", "<%30s>", "%S", "%1s"};
  for (const char* f : textFormats) {
    for (const char* t : texts) {
      std::string cf = f;
      for (char& c : cf) {
        if (c == 'S') c = 's';
      }
      fwString s;
      ASSERT_TRUE(s.Format(f, t));
      std::string expected = CLib(cf.c_str(), t);
      EXPECT_EQ(Bytes(s), expected) << f << " '" << t << "'";
    }
  }

  fwString s;
  s.Format("%c%C%c", 'a', 'B', 0x100 + 'z');  // the low byte
  EXPECT_EQ(Bytes(s), "aBz");
  s.Format("100%% of %d", 3);
  EXPECT_EQ(Bytes(s), "100% of 3");
  s.Format("%*d|%*s", 6, -42, 4, "ab");
  EXPECT_EQ(Bytes(s), CLib("%*d|%*s", 6, -42, 4, "ab"));
  s.Format("%02d%02d%02d%02d%02d", 24, 1, 9, 7, 30);
  EXPECT_EQ(Bytes(s), "2401090730");
  s.Format("int:%d", -17);
  EXPECT_EQ(Bytes(s), "int:-17");
  s.Format("plain text only");
  EXPECT_EQ(Bytes(s), "plain text only");
}

TEST(FwStringFormat, FloatTextMatchesTheCLibraryAndLengthIsTheWideMeasure) {
  const double values[] = {0.0, 1.5, -2.25, 3.14159265358979, 1e10, -1e-7, 123456789.125, 1e300};
  struct F {
    const char* format;  // the library's
    int width, precision;
  } formats[] = {{"%f", 0, 0}, {"%.2f", 0, 2}, {"%10f", 10, 0}, {"%12.3f", 12, 3}, {"%F", 0, 0}, {"%.20f", 0, 20}};
  for (const F& f : formats) {
    for (double v : values) {
      fwString s;
      ASSERT_TRUE(s.Format(f.format, v));
      std::string cf = f.format;
      for (char& c : cf) {
        if (c == 'F') c = 'f';
      }
      std::string expected = CLib(cf.c_str(), v);
      EXPECT_STREQ(s.GetString(), expected.c_str()) << f.format << " " << v;
      int w = f.width ? f.width : 33;
      int p = (f.precision ? f.precision : 7) + 6;
      int measured = std::snprintf(nullptr, 0, "%*.*f", w, p, v);
      EXPECT_EQ(s.GetLength(), measured) << f.format << " " << v;
      // Every byte between the text's end and the measured length is zero.
      for (int i = static_cast<int>(expected.size()); i <= s.GetLength(); ++i) ASSERT_EQ(s.GetAt(i), 0);
    }
  }
  fwString s;
  s.Format("%*.*f", 9, 3, 2.5);
  EXPECT_STREQ(s.GetString(), "    2.500");
  s.Format("%.0f", 2.5);
  EXPECT_STREQ(s.GetString(), CLib("%.0f", 2.5).c_str());
  s.Format("%08.2f", -1.5);
  EXPECT_STREQ(s.GetString(), "000-1.50");  // spaces of the field become zeros
  s.Format("%.1f|%d", 0.25, 9);  // the double is taken whole, the int after it
  EXPECT_EQ(std::string(s.GetString()), CLib("%.1f", 0.25) + "|9");
}

TEST(FwStringFormat, LibraryQuirks) {
  auto fmt = [](auto... args) {
    fwString s;
    EXPECT_TRUE(s.Format(args...));
    return s;
  };
  fwString s;

  s = fmt("%02d", 7);
  EXPECT_EQ(Bytes(s), "07");
  s = fmt("%05d", -3);  // zero fill replaces the spaces before the sign
  EXPECT_EQ(Bytes(s), "000-3");
  s = fmt("%5d", -3);
  EXPECT_EQ(Bytes(s), "   -3");

  // '-' is an unknown letter: nothing printed, no argument used, the rest
  // copied as text; the next conversion takes the argument.
  s = fmt("%-5d|%d", 9);
  EXPECT_EQ(Bytes(s), "5d|9");
  s = fmt("%ld", 5);
  EXPECT_EQ(Bytes(s), "d");
  s = fmt("a%qb%d", 1);
  EXPECT_EQ(Bytes(s), "ab1");
  s = fmt("ends with %");
  EXPECT_EQ(Bytes(s), "ends with ");
  s = fmt("%05");
  EXPECT_EQ(Bytes(s), "");

  // The precision does not change d, x or s, but it counts in the length of
  // d and x.
  fwString p;
  p.Format("%.3d", 7);
  EXPECT_STREQ(p.GetString(), "7");
  EXPECT_EQ(p.GetLength(), 3);
  p.Format("%4.4x!", 255);
  EXPECT_STREQ(p.GetString(), "  ff!");
  EXPECT_EQ(p.GetLength(), 9);
  p.Format("%.2s", "abcdef");
  EXPECT_EQ(Bytes(p), "abcdef");

  // x is lower-case for both letters; negative values read as unsigned.
  s = fmt("%X/%x", 0xABCDEF, -1);
  EXPECT_EQ(Bytes(s), "abcdef/ffffffff");

  // s: "(NULL)" for null, padded with spaces even with the zero flag.
  s = fmt("%s", static_cast<const char*>(nullptr));
  EXPECT_EQ(Bytes(s), "(NULL)");
  s = fmt("%8s", static_cast<const char*>(nullptr));
  EXPECT_EQ(Bytes(s), "  (NULL)");
  s = fmt("%05s", "ab");
  EXPECT_EQ(Bytes(s), "   ab");

  // A negative width or precision by '*' counts as absent.
  s = fmt("%*d|", -5, 12);
  EXPECT_EQ(Bytes(s), "12|");
}

TEST(FwStringFormat, BlocksAreAtLeast32BytesAndArgumentsMayBeTheString) {
  AllocProbe probe;
  {
    fwString s;
    s.Format("%s", "abcd");
    ASSERT_EQ(probe.Sizes().size(), 1u);
    EXPECT_EQ(probe.Sizes()[0], 32u);
    EXPECT_EQ(s.GetLength(), 4);
    probe.ClearSizes();
    s.Format("%40s", "x");
    ASSERT_EQ(probe.Sizes().size(), 1u);
    EXPECT_EQ(probe.Sizes()[0], 41u);

    fwString t("self");
    t.Format("%s+%s", t.GetString(), t.GetString());
    EXPECT_EQ(Bytes(t), "self+self");
    fwString u("ab");
    u.Format("%s%c", u.GetString(), '!');
    EXPECT_EQ(Bytes(u), "ab!");
  }
  EXPECT_EQ(probe.Live(), 0);
}

TEST(FwStringFormat, OversizedResultsFailAndKeepTheString) {
  fwString s("before");
  EXPECT_FALSE(s.Format("%2147483647d%2147483647d", 1, 2));
  EXPECT_EQ(Bytes(s), "before");
  EXPECT_FALSE(s.Format("%99999999999999999999s", "x"));
  EXPECT_EQ(Bytes(s), "before");
  EXPECT_FALSE(s.Format("%*.*f", INT_MAX, INT_MAX, 1.0));
  EXPECT_EQ(Bytes(s), "before");
}

TEST(FwStringFormat, CalcAndIntoAgree) {
  auto check = [](const char* prefix, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = fwString::CalcFormatLength(format, args);
    char out[64];
    std::memset(out, 'Q', sizeof out);
    fwString::FormatInto(out, 8, format, args);  // bounded by the capacity
    va_end(args);
    EXPECT_STREQ(out, prefix);
    EXPECT_EQ(out[8], 'Q');
    return length;
  };
  EXPECT_EQ(check("123456 ", "%d and %s", 123456, "a long text"), 22);
  EXPECT_EQ(check("x", "%c", 'x'), 1);
  EXPECT_EQ(check("    1", "%5.5d", 1), 10);
  EXPECT_EQ(check("", "%z"), 0);
}
