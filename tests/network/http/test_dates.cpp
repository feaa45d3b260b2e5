// HTTP dates: the forms the parser knows, its quirks, and random dates of
// 1970-2106 against Python's email.utils and calendar.timegm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "network/http/text/nwDateParser.h"
#include "tests/network/http/lexer_test_util.h"

namespace {

uint32_t ParseDate(const char* text) {
  nwDateParser p;
  return p.Parse(text);
}

TEST(DateParser, KnownFormsAndQuirks) {
  struct Case {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777u},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777u},
      {"Sun Nov  6 08:49:37 1994", 784111777u},
      {"sun, 06 nov 94 08:49:37 UTC", 784111777u},
      {"Sun, 06 Nov 1994 08:49:37 +0900", 784111777u},
      {"Sun, 06 Nov 1994 08:49:37 -0500", 784111777u},
      {"Sun, 06 Nov 1994", 784080000u},
      // Without the comma the day after "Sunday" is not recorded: the last
      // day of October.
      {"Sunday 06-Nov-94 08:49:37 GMT", 783593377u},
      // Without a weekday only the month is taken (year 0 is 2000).
      {"06 Nov 1994 08:49:37 GMT", 972950400u},
      {"Sun, 06 Nov 2038 08:49:37 GMT", 2172646177u},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0u},
      {"Thu, 01 Jan 1970 00:00:01 GMT", 1u},
      {"Tue, 19 Jan 2038 03:14:08 GMT", 2147483648u},
      {"Wed, 31 Dec 1969 23:59:59 GMT", 0u},  // before 1970
      {"Mon, 01 Jan 1900 00:00:00 GMT", 0u},  // a four-digit year before 1970
      // No date word at all: every field stays 0, year 0 being 2000 and day
      // 0 the day before the first (a date long past, as an invalid expiry
      // should be).
      {"", 946598400u},
      {"garbage", 946598400u},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDate(c.text), c.expected) << c.text;
  nwDateParser p;
  EXPECT_EQ(p.Parse(nullptr), 0u);
}

TEST(DateParser, FieldsOfAParse) {
  nwDateParser p;
  EXPECT_EQ(p.Parse("Wed, 09 Jun 2021 10:18:14 GMT"), 1623233894u);
  EXPECT_EQ(p.Weekday(), 3);
  EXPECT_EQ(p.Day(), 9);
  EXPECT_EQ(p.Month(), 5);
  EXPECT_EQ(p.Year(), 2021);
  EXPECT_EQ(p.Hour(), 10);
  EXPECT_EQ(p.Minute(), 18);
  EXPECT_EQ(p.Second(), 14);
  EXPECT_EQ(p.ZoneFlag(), 1);
  // 364 - 213 (June) + 9 - 1
  EXPECT_EQ(p.DayOfYear(), 159);
  EXPECT_EQ(p.Status(), FW_PORT_OK);
  // A second parse starts from nothing.
  EXPECT_EQ(p.Parse("Sun, 06 Nov 1994"), 784080000u);
  EXPECT_EQ(p.Hour(), 0);
  EXPECT_EQ(p.ZoneFlag(), 0);
  EXPECT_EQ(p.Parse("Sat, 01 Jan 1969 00:00:00 GMT"), 0u);
  EXPECT_EQ(p.Status(), MW_E_INVALID_PARAMETER);
}

// The usual form read in one pass gives every field the word-by-word reading
// gives the same date (a blank after it leaves the tokens as they were but
// takes the text out of the usual form).
TEST(DateParser, UsualFormReadsAsTheWordsRead) {
  const char* dates[] = {
      "Mon, 01 Jan 1990 00:00:00 GMT", "tue, 28 FEB 2023 23:59:59 gmt", "Wed, 09 Jun 2021 10:18:14 GMT",
      "Thu, 1 Sep 2022 1:2:3 GMT",     "Fri, 31 May 99 12:00:00 GMT",   "Sat, 15 Aug 2106 06:28:16 GMT",
      "Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 99999 Oct 70000 99:99:99 GMT", "Mon, 00 Jul 1969 00:00:00 GMT",
      "Tue, 12 Mar 2024 08:00:00 GMT", "Wed, 30 Apr 2025 08:00:00 GMT",  "Thu, 05 Dec 2030 08:00:00 GMT",
  };
  auto fields = [](nwDateParser& p, uint32_t seconds) {
    return std::vector<uint32_t>{seconds,  p.ZoneFlag(), p.Weekday(), p.Day(),    p.DayOfYear(), p.Month(),
                                 p.Year(), p.Hour(),     p.Minute(),  p.Second(), uint32_t(p.Status())};
  };
  for (const char* date : dates) {
    nwDateParser usual, words;
    const std::string text = date;
    std::vector<uint32_t> a = fields(usual, usual.Parse(text.c_str()));
    std::vector<uint32_t> b = fields(words, words.Parse((text + " ").c_str()));
    EXPECT_EQ(a, b) << date;
    EXPECT_EQ(a[1], 1u) << date;  // "GMT" was read
  }
}

TEST(DateParser, BoundedText) {
  nwDateParser p;
  // Only the first 16 characters: the date without its time.
  EXPECT_EQ(p.Parse("Sun, 06 Nov 1994 08:49:37 GMT", 16), 784080000u);
  // The caller's text is left as it was.
  char text[] = "Sun, 06 Nov 1994 08:49:37 GMT";
  EXPECT_EQ(p.Parse(text), 784111777u);
  EXPECT_STREQ(text, "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST(DateParser, YearsAfter2038UpTo2106AndSaturatedBeyond) {
  struct Case {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"Sat, 01 Jan 2039 00:00:00 GMT", 2177452800u},
      {"Mon, 01 Mar 2100 00:00:00 GMT", 4107542400u},  // 2100 has no 29 February
      {"Sun, 28 Feb 2100 00:00:00 GMT", 4107456000u},
      {"Fri, 01 Jan 2106 00:00:00 GMT", 4291747200u},
      {"Sun, 07 Feb 2106 06:28:15 GMT", 4294967295u},
      {"Sun, 07 Feb 2106 06:28:16 GMT", 4294967295u},  // saturated
      {"Fri, 31 Dec 9999 23:59:59 GMT", 4294967295u},
      {"Fri, 01 Jan 2200 00:00:00 GMT", 4294967295u},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDate(c.text), c.expected) << c.text;
  uint32_t out = 1;
  EXPECT_EQ(nw_DateToTime(69, 0, 1, 0, 0, 0, &out), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(nw_DateToTime(207, 0, 1, 0, 0, 0, &out), FW_PORT_OK);
  EXPECT_EQ(out, 0xFFFFFFFFu);
}

// Random dates in the three forms, written and read back by Python.
void CompareWithPython(const char* tsRange, int count, bool twoDigitYears) {
  std::string program =
      "import random, time, calendar, email.utils\n"
      "random.seed(20261212)\n"
      "lo, hi = " + std::string(tsRange) + "\n"
      "for i in range(" + std::to_string(count) + "):\n"
      "    ts = random.randint(lo, hi)\n"
      "    t = time.gmtime(ts)\n"
      "    f = i % 3\n"
      "    if f == 0: s = email.utils.formatdate(ts, usegmt=True)\n"
      "    elif f == 1 and " + (twoDigitYears ? "True" : "False") + ": s = time.strftime('%A, %d-%b-%y %H:%M:%S GMT', t)\n"
      "    elif f == 1: s = time.strftime('%A, %d-%b-%Y %H:%M:%S GMT', t)\n"
      "    else: s = time.asctime(t)\n"
      "    p = email.utils.parsedate_tz(s)\n"
      "    print(s + '|' + str(calendar.timegm(p[:9]) - (p[9] or 0)))\n";
  std::vector<std::string> lines = lexertest::PythonLines(program);
  ASSERT_EQ(int(lines.size()), count);
  for (const std::string& line : lines) {
    size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos) << line;
    std::string date = line.substr(0, bar);
    uint32_t expected = uint32_t(std::strtoull(line.c_str() + bar + 1, nullptr, 10));
    EXPECT_EQ(ParseDate(date.c_str()), expected) << date;
  }
}

TEST(DateParser, RandomDates1970To2038AgainstPython) { CompareWithPython("0, 2**31 - 1", 600, true); }

TEST(DateParser, RandomDates2038To2106AgainstPython) { CompareWithPython("2**31, 2**32 - 1", 300, false); }

}  // namespace
