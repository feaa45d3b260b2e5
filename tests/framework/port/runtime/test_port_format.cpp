// The port's bounded formatter against NSPR and the C library.
#include <gtest/gtest.h>

#include <prprf.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/port/fwRuntime.h"

namespace {

// Checks the formatter behind fw_VSPrintF and fw_SPrintF against fixed texts, the C library and
// NSPR. Most cases go through Format, which passes its variable arguments on and returns the text
// as a string. It also requires the returned count to equal the length up to the terminator. Cases
// that need the raw buffer, such as cut output, rejected formats and a null destination, call
// fw_SPrintF directly.
std::string Format(const char* format, ...) {
  char buffer[FW_FORMAT_BUFFER];
  std::memset(buffer, '#', sizeof buffer);
  va_list args;
  va_start(args, format);
  int32_t n = fw_VSPrintF(buffer, format, args);
  va_end(args);
  EXPECT_EQ(size_t(n), std::strlen(buffer));
  return buffer;
}

TEST(PortFormat, LongOutputIsCutAt2047Characters) {
  std::string text(3000, 'x');
  char buffer[FW_FORMAT_BUFFER + 16];
  // The filler makes a stray write into the 16 spare bytes visible.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(2047, fw_SPrintF(buffer, "%s", text.c_str()));
  EXPECT_EQ('\0', buffer[2047]);
  EXPECT_EQ(std::string(2047, 'x'), std::string(buffer));
  EXPECT_EQ('#', buffer[2048]);  // nothing beyond the 2048 bytes
  // Exactly 2047 characters fit; 2048 are cut by one.
  EXPECT_EQ(2047, fw_SPrintF(buffer, "%s", std::string(2047, 'y').c_str()));
  EXPECT_EQ(2047, fw_SPrintF(buffer, "%s", std::string(2048, 'y').c_str()));
}

TEST(PortFormat, NumberedArguments) {
  EXPECT_EQ("b a", Format("%2$s %1$s", "a", "b"));
  EXPECT_EQ("7-x-7", Format("%1$d-%2$s-%1$d", 7, "x"));
  // Mixing numbered and plain conversions: 0, buffer untouched.
  char buffer[FW_FORMAT_BUFFER];
  // With '#' in place, an untouched buffer differs from one that was merely emptied with a
  // terminator.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(0, fw_SPrintF(buffer, "%2$s %s", "a", "b"));
  EXPECT_EQ('#', buffer[0]);
}

TEST(PortFormat, NullTextsAndUnknownConversions) {
  EXPECT_EQ("[(null)]", Format("[%s]", static_cast<const char*>(nullptr)));
  // The unknown %q is copied as it stands and takes no argument, so the 5 is still there for %d.
  EXPECT_EQ("%q 5", Format("%q %d", 5));
  EXPECT_EQ("100%", Format("%d%%", 100));
  EXPECT_EQ(0, fw_SPrintF(nullptr, "x"));
}

// Plain conversions agree with the C library (and so with NSPR itself).
TEST(PortFormat, PlainConversionsMatchTheCLibrary) {
  struct IntCase {
    const char* format;
    int value;
  } ints[] = {{"%d", -42}, {"%i", 17},    {"%5d", 3},    {"%-5d|", 3},  {"%05d", -3}, {"%+d", 9},
              {"% d", 9},  {"%x", 255},   {"%X", 48879}, {"%o", 8},     {"%u", 7},    {"%c", 'z'},
              {"%.3d", 5}, {"%8.3x", 31}, {"%hd", -3}};
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.format);
    char expect[64], nspr[64];
    std::snprintf(expect, sizeof expect, c.format, c.value);
    PR_snprintf(nspr, sizeof nspr, c.format, c.value);
    EXPECT_EQ(std::string(expect), Format(c.format, c.value));
    EXPECT_EQ(std::string(nspr), Format(c.format, c.value));
  }
  struct DoubleCase {
    const char* format;
    double value;
  } doubles[] = {{"%f", 3.14159}, {"%.2f", -2.005}, {"%10.4f", 1e5}, {"%e", 12345.678}, {"%E", 1e-7},
                 {"%g", 0.0001},  {"%g", 1e20},     {"%-12.3e|", 5.5}, {"%+.1f", 0.25}};
  // Doubles are compared with the C library only, not with NSPR.
  for (const DoubleCase& c : doubles) {
    SCOPED_TRACE(c.format);
    char expect[64];
    std::snprintf(expect, sizeof expect, c.format, c.value);
    EXPECT_EQ(std::string(expect), Format(c.format, c.value));
  }
  // Where NSPR's formatter differs from the C library, NSPR's answer holds.
  for (const IntCase& c : {IntCase{"%hd", 70000}, IntCase{"%#x", 255}, IntCase{"%ld", 12}}) {
    // The expected text is taken from PR_snprintf at run time, so these rows hold no written
    // answer.
    char nspr[64];
    PR_snprintf(nspr, sizeof nspr, c.format, c.value);
    EXPECT_EQ(std::string(nspr), Format(c.format, c.value)) << c.format;
  }
  EXPECT_EQ("abc|  abc|ab", Format("%s|%5s|%.2s", "abc", "abc", "abc"));
  // Each star takes its width, 4, from the arguments before the value 42.
  EXPECT_EQ("  42|42  ", Format("%*d|%-*d", 4, 42, 4, 42));
  // 5000000000 does not fit in 32 bits, so a cut argument would show.
  EXPECT_EQ("5000000000", Format("%lld", 5000000000LL));
  int written = 0;
  // %n adds no text; it stores the count so far, 3.
  EXPECT_EQ("abc", Format("abc%n", &written));
  EXPECT_EQ(3, written);
}

}  // namespace
