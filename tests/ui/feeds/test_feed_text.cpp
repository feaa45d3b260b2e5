// Feed charsets and dates: the charset table and the "charset" parameter
// of a header text, the XML declaration's encoding, RFC 822 dates against
// Python's email.utils, the limits of the years and the dates past 2038,
// and the RFC 3339 dates of Atom 1.0.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/ui/feeds/feed_fixture.h"
#include "ui/feeds/rsFeedText.h"

namespace feedtest {
namespace {

// An id of 0 means no converter was found. The rows pin how numbers are read: case does not
// matter, iso-8859-15 gives 36 where iso-8859-1 gives 22, and a part number that is missing, 16 or
// 1234 gives 0. The windows names tolerate a tail, so Windows-1250x still gives 52.
TEST(FeedCharsets, NamesMapToTheConverterIds) {
  const struct {
    const char* name;
    uint32_t id;
  } cases[] = {
      {"utf-8", 51},          {"UTF-8", 51},         {"ISO-8859-1", 22},   {"iso-8859-15", 36},
      {"iso-8859-8_i", 37},   {"iso-8859-16", 0},    {"iso-8859-", 0},     {"iso-8859-1234", 0},
      {"windows-1252", 54},   {"Windows-1250x", 52}, {"windows-1259", 0},  {"windows-874", 61},
      {"cSsHiFtJiS", 8},      {"euc-kr", 13},        {"ISO-2022-KR", 13},  {"ks_c_5601-1987", 41},
      {"x-sjis", 69},         {"\"utf-8\"", 0},      {"", 0},              {"latin1", 0},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the name in the message tells which
  // row it was.
  for (const auto& c : cases) EXPECT_EQ(rs_CharsetIdFromName(c.name), c.id) << c.name;
}

TEST(FeedCharsets, HeaderTextAndDeclaration) {
  EXPECT_EQ(rs_CharsetFromHeaders("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nServer: x\r\n\r\n"), 51u);
  // Blanks on both sides of the equals sign are skipped before the name is looked up.
  EXPECT_EQ(rs_CharsetFromHeaders("Content-Type: text/xml; charset = EUC-KR\r\n"), 13u);
  // Quotes stay part of the name, and the table has no quoted names, so the result is 0 as in the
  // table test above.
  EXPECT_EQ(rs_CharsetFromHeaders("Content-Type: text/xml; charset=\"utf-8\"\r\n"), 0u);
  EXPECT_EQ(rs_CharsetFromHeaders("Content-Type: text/xml; charset=utf-8"), 0u);  // no CR LF after it
  EXPECT_EQ(rs_CharsetFromHeaders("Content-Type: text/xml\r\n"), 0u);
  EXPECT_EQ(rs_CharsetFromHeaders("Content-Type: text/xml; Charset=utf-8\r\n"), 0u);  // case-sensitive

  const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss/>";
  EXPECT_EQ(rs_CharsetFromDeclaration(latin.data(), uint32_t(latin.size())), 22u);
  // The three bytes of a UTF-8 byte order mark come before the declaration and must be stepped
  // over. This input also covers single quotes and a blank before the closing mark.
  const std::string bom = "\xEF\xBB\xBF<?xml version='1.0' encoding='euc-kr' ?><rss/>";
  EXPECT_EQ(rs_CharsetFromDeclaration(bom.data(), uint32_t(bom.size())), 13u);
  const std::string bare = "<?xml version=\"1.0\"?><rss/>";
  EXPECT_EQ(rs_CharsetFromDeclaration(bare.data(), uint32_t(bare.size())), 0u);
  const std::string none = "<rss version=\"2.0\"/>";
  EXPECT_EQ(rs_CharsetFromDeclaration(none.data(), uint32_t(none.size())), 0u);
  // The length says 3, too short to hold even the opening of a declaration, so the answer is 0.
  EXPECT_EQ(rs_CharsetFromDeclaration("<?x", 3), 0u);
}

// Zero is the answer for every refused text, and also for a time that falls before 1970 once the
// zone is applied. Zones are subtracted: 04:00 EDT is 08:00 GMT, 14400 seconds more than the GMT
// row, while +130 is read as 1 hour 30 and gives 5400 less. A 1969 date can therefore still count:
// 20:00 -0500 on 31 December is 01:00 on 1 January, 3600.
TEST(FeedDates, KnownValuesAndRefusals) {
  const struct {
    const char* text;
    uint32_t seconds;
  } cases[] = {
      {"Tue, 10 Jun 2003 04:00:00 GMT", 1055217600u},
      {"Tue, 10 Jun 2003 04:00:00 EDT", 1055232000u},
      {"Tue, 10 Jun 2003 04:00:00 +0100", 1055214000u},
      {"  tue, 10 jun 03 04:00:00 gmt \r\n", 1055217600u},  // case, blanks, two-digit year
      {"Wed, 31 Dec 2008 23:30:00 -0500", 1230784200u},
      {"Tue, 10 Jun 2003 10:30 GMT", 1055241000u},           // no seconds: the minutes stay
      {"Tue, 10 Jun 2003 04:00:00 +0530", 1055197800u},      // the minutes of a zone count
      {"Tue, 10 Jun 2003 04:00:00 -0930", 1055251800u},
      {"Tue, 10 Jun 2003 04:00:00 +130", 1055212200u},
      {"Tue, 10 Jun 2003 04:00:00 +05", 1055199600u},        // two digits: hours
      {"Tue, 10 Jun 2003 04:00:00 Z", 1055217600u},
      {"Tue, 10 Jun 2003 04:00:00 A", 1055221200u},
      {"Tue, 19 Jan 2038 03:14:08 GMT", 2147483648u},        // past the signed 32-bit range
      {"Sat, 31 Dec 2039 23:59:59 GMT", 2208988799u},
      // Before 1970 there are no seconds to give: never a wrap to 2106.
      {"Tue, 31 Dec 1969 23:59:59 GMT", 0},
      {"Wed, 31 Dec 1969 20:00:00 -0500", 3600u},
      {"Thu, 01 Jan 1970 00:30:00 +0100", 0},
      {"Thu, 01 Jan 1970 00:30:00 +0030", 0},
      {"Thu, 01 Jan 1970 00:30:00 +0029", 60u},
      {"2003-06-10T04:00:00Z", 0},                          // ISO 8601: no weekday
      {"10 Jun 2003 04:00:00 GMT", 0},                      // no weekday
      {"Tue, 10 Jun 2003 04:00:00", 0},                     // no zone
      {"Tue, 10 Jun 2003 04:00:00 J", 0},
      {"Tue, 10 Jun 2003 04:00:00 CET", 0},
      {"Tue, 10 Jun 1968 04:00:00 GMT", 0},
      {"Tue, 10 Jun 2040 04:00:00 GMT", 0},
      {"Tue, 10 Foo 2003 04:00:00 GMT", 0},
      {"Xyz, 10 Jun 2003 04:00:00 GMT", 0},
      {"Tue, 10 Jun 2003", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(rs_ParseRfc822Date(c.text), c.seconds) << c.text;
  // A null pointer gets the same 0 as an empty text.
  EXPECT_EQ(rs_ParseRfc822Date(nullptr), 0u);
}

TEST(FeedDates, AgreeWithEmailUtils) {
  // Dates with a weekday, zones with and without minutes and times that
  // cross midnight both ways: the parser and Python's email.utils agree on
  // every one.
  const std::vector<std::string> dates = {
      "Sun, 19 May 2002 15:21:36 GMT",   "Mon, 01 Feb 2010 02:00:00 +0500", "Sat, 01 Jan 2000 00:00:00 -0100",
      "Thu, 29 Feb 2024 22:15:00 -0300", "Fri, 28 Feb 2003 23:00:00 -0200", "Wed, 30 Apr 1980 12:00:00 PST",
      "Tue, 28 Feb 2012 21:00:00 -0400", "Mon, 15 Mar 1999 08:08:08 CDT",   "Sun, 06 Nov 1994 08:49:37 GMT",
      "Fri, 01 Jan 2010 01:00:00 +0300", "Thu, 01 Jan 1970 00:00:00 UT",    "Wed, 01 Mar 2000 00:30:00 +0100",
      "Tue, 10 Jun 2003 04:00:00 +0530", "Sat, 01 Jan 2000 00:10:00 +0545", "Mon, 01 Feb 2010 23:50:00 -0330",
      "Sun, 31 Dec 2023 23:59:00 -0930", "Wed, 01 Mar 2000 00:15:00 +1245",
  };
  // One date goes on each line and one number comes back for each, so the loop below pairs them by
  // position.
  std::string input;
  for (const std::string& d : dates) input += d + "\n";
  // If Python cannot parse a date, parsedate_tz returns None and mktime_tz raises, which ends the
  // output at that date.
  const std::string out = RunCommand(
      "/usr/bin/python3 -c 'import sys, email.utils as u\n"
      "for l in sys.stdin: print(u.mktime_tz(u.parsedate_tz(l.strip())))'",
      input);
  std::istringstream lines(out);
  for (const std::string& d : dates) {
    int64_t expected = -1;
    // ASSERT, because a failed stream stays failed and every later date would be reported too.
    ASSERT_TRUE(lines >> expected) << "email.utils gave no value for " << d;
    // The cast would wrap a negative value, so dates added to the list must not fall before 1970
    // in UTC.
    EXPECT_EQ(rs_ParseRfc822Date(d.c_str()), uint32_t(expected)) << d;
  }
}

TEST(FeedDates, Rfc3339) {
  EXPECT_EQ(rs_ParseIsoDate("2003-12-13T18:30:02Z"), 1071340202u);
  // The fraction of a second is dropped, not rounded into the result.
  EXPECT_EQ(rs_ParseIsoDate("2003-12-13T18:30:02.25Z"), 1071340202u);
  // The zone carries this into the next year, 04:30 UTC on 1 January 2009, the same instant as the
  // -0500 row of the RFC 822 table.
  EXPECT_EQ(rs_ParseIsoDate("2008-12-31T23:30:00-05:00"), 1230784200u);
  EXPECT_EQ(rs_ParseIsoDate("2003-12-13T08:29:29-04:00"), 1071318569u);
  EXPECT_EQ(rs_ParseIsoDate("2041-01-01T00:00:00Z"), 0u);
  EXPECT_EQ(rs_ParseIsoDate("1969-12-31T23:00:00Z"), 0u);
  EXPECT_EQ(rs_ParseIsoDate("1970-01-01T00:30:00+01:00"), 0u);
  // 01:30 less the one-hour zone leaves 30 minutes after the epoch, 1800; an hour earlier, the
  // line above, lands before it and gives 0.
  EXPECT_EQ(rs_ParseIsoDate("1970-01-01T01:30:00+01:00"), 1800u);
  EXPECT_EQ(rs_ParseIsoDate("2003-12-13"), 0u);
  EXPECT_EQ(rs_ParseIsoDate("2003-13-13T18:30:02Z"), 0u);
  // Without a zone the instant is not fixed, so the text is refused, not taken as UTC.
  EXPECT_EQ(rs_ParseIsoDate("2003-12-13T18:30:02"), 0u);
}

}  // namespace
}  // namespace feedtest
