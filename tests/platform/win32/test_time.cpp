/*
 * Checks the Win32 layer's time calls: conversion between calendar dates and file times, readings
 * of the clock, and the time zone rules derived from TZ. Helpers turn a FILETIME into one 64-bit
 * count of 100-nanosecond ticks, so that results can be compared by plain arithmetic. The zone
 * tests select a zone, ask for its rule and compare that rule with localtime_r hour by hour over a
 * year. TZ and the library's cached zone belong to the whole process, so those tests share a
 * fixture that saves and restores them.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace {

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// The inverse of Ticks: the first cast keeps the low 32 bits, the shift brings down the high ones.
FILETIME FromTicks(uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

// wDayOfWeek stays 0 whatever the date is, so conversions to a file time must work without it;
// FileTimeKnownValues lists the expected weekday separately.
SYSTEMTIME Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

// Ticks from 1601-01-01 to 1970-01-01: 134774 days of 86400 seconds, at 10000000 ticks a second.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;

// Sets TZ for one test and puts the previous zone back afterwards.
class Win32TimeZone : public ::testing::Test {
 protected:
  // The value is copied because a later setenv may invalidate the pointer getenv gave. hadZone_
  // keeps an unset TZ apart from one set to an empty string.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadZone_ = tz != nullptr;
    if (tz) previous_ = tz;
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", previous_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Without this the library could go on using the zone of the finished test.
    tzset();
  }
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    // localtime_r is not required to look at TZ again by itself, so each change of zone needs this
    // call.
    tzset();
  }

 private:
  bool hadZone_ = false;
  std::string previous_;
};

// Goes through the conversion under test, so an error there shows up in the zone tests too. The
// date must not lie before 1970: the subtraction is unsigned and would wrap. 1970-01-02 gives
// 864000000000 / 864000000000 = 1.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  SYSTEMTIME st = Date(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return static_cast<int64_t>((Ticks(ft) - kUnixEpochTicks) / 864000000000ull);
}

// The local wall-clock second (since 1970, local time read as UTC) at which a
// month / week / weekday rule falls in `year`.
int64_t RuleInstant(const SYSTEMTIME& rule, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int monthDays = rule.wMonth == 2 && leap ? 29 : kDays[rule.wMonth - 1];
  const int64_t first = DaysFromCivil(year, rule.wMonth, 1);
  // Day 0, 1970-01-01, was a Thursday, which is 4 when Sunday is 0.
  const int firstWeekday = static_cast<int>(((first % 7) + 7 + 4) % 7);
  // The first matching weekday of the month, moved on by whole weeks. Week 5 means the last one,
  // so a day past the month's end steps back. For the last Sunday of March 2023 the month starts
  // on a Wednesday (3): 1 + 4 + 28 = 33, which becomes 26.
  int day = 1 + (rule.wDayOfWeek - firstWeekday + 7) % 7 + (rule.wDay - 1) * 7;
  while (day > monthDays) day -= 7;
  return (first + day - 1) * 86400 + rule.wHour * 3600 + rule.wMinute * 60 + rule.wSecond;
}

// Checks the derived rule against the C library for every hour of the year:
// the offset the rule gives must be the one localtime_r gives.
void ExpectRuleMatchesLibrary(const TIME_ZONE_INFORMATION& tzi, int year, const char* zone) {
  const int64_t start = RuleInstant(tzi.DaylightDate, year);          // in standard time
  const int64_t endDaylight = RuleInstant(tzi.StandardDate, year);    // in daylight time
  // Both ends have to be on one clock before they can be compared. With a DaylightBias of -60, an
  // end at 03:00 daylight time becomes 02:00 standard time.
  const int64_t end = endDaylight + static_cast<int64_t>(tzi.DaylightBias) * 60;  // in standard time
  int mismatches = 0;
  // t is UTC. Leaving out the first and last day keeps the local date of every sample inside
  // `year`, whatever the zone's offset.
  for (int64_t t = DaysFromCivil(year, 1, 2) * 86400; t < DaysFromCivil(year, 12, 31) * 86400; t += 3600) {
    // Bias is the minutes to add to local time to reach UTC, so it is subtracted here: -60 for
    // Berlin moves the clock one hour ahead.
    const int64_t standardWall = t - static_cast<int64_t>(tzi.Bias) * 60;
    // In the south daylight time starts late in the year and ends early in it, so start > end and
    // the daylight part is the two outer pieces of the year.
    const bool daylight = start < end ? (standardWall >= start && standardWall < end)
                                      : (standardWall >= start || standardWall < end);
    // tm_gmtoff counts seconds east of UTC, Bias minutes west, hence the sign. New York gives -300
    // * 60 = -18000 in winter and -(300 - 60) * 60 = -14400 in summer.
    const long expected = -(tzi.Bias + (daylight ? tzi.DaylightBias : 0)) * 60L;
    time_t tt = static_cast<time_t>(t);
    struct tm tm;
    localtime_r(&tt, &tm);
    if (tm.tm_gmtoff != expected || (tm.tm_isdst > 0) != daylight) {
      // Only the first four differences are printed, since a wrong rule can miss thousands of
      // hours; the total is checked below.
      if (++mismatches < 5) ADD_FAILURE() << zone << ": rule and library differ at " << t;
    }
  }
  EXPECT_EQ(mismatches, 0) << zone;
}

int CurrentYear() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}

}  // namespace

TEST(Win32Time, FileTimeKnownValues) {
  struct Case {
    SYSTEMTIME st;
    uint64_t ticks;
    WORD weekday;
  };
  // The cases include tick 0, a leap day in a century year, the second just past the signed 32-bit
  // range, and a date before 1970 that follows the 28-day February of 1900.
  const std::vector<Case> cases = {
      {Date(1601, 1, 1), 0, 1},
      {Date(1970, 1, 1), kUnixEpochTicks, 4},
      // 2000-02-29 12:34:56.789 UTC is 951827696.789 s after 1970.
      {Date(2000, 2, 29, 12, 34, 56, 789), kUnixEpochTicks + 9518276967890000ull, 2},
      {Date(2038, 1, 19, 3, 14, 8), kUnixEpochTicks + 2147483648ull * 10000000ull, 2},
      {Date(1900, 3, 1), kUnixEpochTicks - 2203891200ull * 10000000ull, 4},
  };
  for (const Case& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
    EXPECT_EQ(Ticks(ft), c.ticks) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    // Compared with the table and not with c.st, whose weekday is 0; the conversion has to work it
    // out from the ticks.
    EXPECT_EQ(back.wDayOfWeek, c.weekday) << c.st.wYear;
  }
}

TEST(Win32Time, RoundTripAcrossCenturies) {
  // Every 1000003rd second from 1601 to 2400 (covers leap days and the
  // century rules) goes to a date and back unchanged.
  for (uint64_t seconds = 0; seconds < 25245000000ull; seconds += 1000003ull * 97) {
    // The step is 97 * 1000003 seconds, a little over three years, so about 260 instants are
    // tried. The added 1234567 ticks are 123.4567 ms, which gives each one a part that a
    // SYSTEMTIME cannot hold.
    FILETIME ft = FromTicks(seconds * 10000000ull + 1234567);
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    FILETIME again;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &again));
    ASSERT_EQ(Ticks(again), Ticks(ft) - 4567) << seconds;  // below a millisecond is dropped
  }
}

TEST(Win32Time, InvalidDatesAreRefused) {
  // Each entry breaks one limit: 1900 is no leap year, April has 30 days, 1600 lies before the
  // first file time, and the rest are one past or one below a field's range.
  const std::vector<SYSTEMTIME> bad = {Date(1900, 2, 29), Date(2023, 13, 1), Date(2023, 4, 31), Date(1600, 12, 31),
                                       Date(2023, 1, 0),  Date(2023, 1, 1, 24), Date(2023, 1, 1, 0, 60),
                                       Date(2023, 1, 1, 0, 0, 60), Date(2023, 1, 1, 0, 0, 0, 1000)};
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft;
    // Cleared each time, so that the code left by the previous entry cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The counterpart of the refused 1900-02-29: 2000 is divisible by 400 and does have the day.
  SYSTEMTIME leap = Date(2000, 2, 29);
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
  // The top bit is set, so the value would be negative as a signed 64-bit number; such file times
  // are refused.
  FILETIME huge = FromTicks(0x8000000000000000ull);
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
}

TEST(Win32Time, SystemAndLocalClock) {
  SYSTEMTIME st;
  GetSystemTime(&st);
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const int64_t fromClock = static_cast<int64_t>((Ticks(ft) - kUnixEpochTicks) / 10000000ull);
  // The two clocks are read one after the other and both are cut to whole seconds, so a small
  // difference is allowed.
  EXPECT_LE(std::llabs(now - fromClock), 2);
}

// The file-time reading of the clock lies between two calendar readings
// taken around it (those are cut to whole milliseconds).
TEST(Win32Time, FileTimeClockAgreesWithTheCalendarClock) {
  auto calendarTicks = [] {
    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return Ticks(ft);
  };
  const uint64_t before = calendarTicks();
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const uint64_t after = calendarTicks();
  // Cutting to milliseconds can only lower the earlier reading, so it stays at or below the file
  // time.
  EXPECT_LE(before, Ticks(ft));
  // The later reading may have lost up to 9999 ticks, so the file time can lie above it, but by
  // less than the 10000 ticks of one millisecond.
  EXPECT_LT(Ticks(ft), after + 10000u) << "within the millisecond of the later reading";
}

TEST_F(Win32TimeZone, NorthernAndSouthernZonesMatchTheLibrary) {
  struct Case {
    const char* zone;
    LONG bias;
    SYSTEMTIME daylight;  // month, weekday, week, hour (wYear 0)
    SYSTEMTIME standard;
    const char* standardName;
    const char* daylightName;
  };
  // In a rule wDay holds the week of the month, 1 to 5 with 5 for the last, and not a day number.
  auto rule = [](int month, int weekday, int week, int hour) {
    SYSTEMTIME r{};
    r.wMonth = static_cast<WORD>(month);
    r.wDayOfWeek = static_cast<WORD>(weekday);
    r.wDay = static_cast<WORD>(week);
    r.wHour = static_cast<WORD>(hour);
    return r;
  };
  // Each hour is on the clock in force before the change, so Berlin's return to standard time is
  // at 3. The string forms count hours west of UTC: CET-1 is UTC+1, which is a Bias of -60.
  const std::vector<Case> cases = {
      {"Europe/Berlin", -60, rule(3, 0, 5, 2), rule(10, 0, 5, 3), "CET", "CEST"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", -60, rule(3, 0, 5, 2), rule(10, 0, 5, 3), "CET", "CEST"},
      {"America/New_York", 300, rule(3, 0, 2, 2), rule(11, 0, 1, 2), "EST", "EDT"},
      {"Australia/Sydney", -600, rule(10, 0, 1, 2), rule(4, 0, 1, 3), "AEST", "AEDT"},
      // A fourth-Sunday rule must not be read as "last Sunday".
      {"XST-2XDT,M3.4.0,M10.4.0/3", -120, rule(3, 0, 4, 2), rule(10, 0, 4, 3), "XST", "XDT"},
  };
  for (const Case& c : cases) {
    UseZone(c.zone);
    TIME_ZONE_INFORMATION tzi;
    DWORD id = GetTimeZoneInformation(&tzi);
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    // The answer depends on the day the test runs, so the library's own view of the present moment
    // decides which id is expected.
    EXPECT_EQ(id, tm.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD) << c.zone;
    EXPECT_EQ(tzi.Bias, c.bias) << c.zone;
    EXPECT_EQ(tzi.StandardBias, 0) << c.zone;
    // Added to Bias while daylight time holds: Berlin goes from -60 to -120.
    EXPECT_EQ(tzi.DaylightBias, -60) << c.zone;
    for (auto [got, want, what] : {std::tuple{tzi.DaylightDate, c.daylight, "daylight"},
                                   std::tuple{tzi.StandardDate, c.standard, "standard"}}) {
      // Year 0 marks a rule that recurs each year, as opposed to a single fixed date.
      EXPECT_EQ(got.wYear, 0) << c.zone << " " << what;
      EXPECT_EQ(got.wMonth, want.wMonth) << c.zone << " " << what;
      EXPECT_EQ(got.wDayOfWeek, want.wDayOfWeek) << c.zone << " " << what;
      EXPECT_EQ(got.wDay, want.wDay) << c.zone << " " << what;
      EXPECT_EQ(got.wHour, want.wHour) << c.zone << " " << what;
      EXPECT_EQ(got.wMinute, 0) << c.zone << " " << what;
    }
    EXPECT_EQ(std::u16string(tzi.StandardName), std::u16string(c.standardName, c.standardName + strlen(c.standardName)))
        << c.zone;
    EXPECT_EQ(std::u16string(tzi.DaylightName), std::u16string(c.daylightName, c.daylightName + strlen(c.daylightName)))
        << c.zone;
    ExpectRuleMatchesLibrary(tzi, CurrentYear(), c.zone);
    // In the next year the rule falls on other days of the month, which would expose a date fixed
    // to this year.
    ExpectRuleMatchesLibrary(tzi, CurrentYear() + 1, c.zone);
  }
}

TEST_F(Win32TimeZone, ZonesWithoutDaylightTime) {
  struct Case {
    const char* zone;
    LONG bias;
  };
  // Kolkata covers an offset that is not a whole hour: UTC+5:30 is -330 minutes. In the last entry
  // the name is "-03" and the 3 after it means three hours west, so 180.
  for (const Case& c : {Case{"UTC", 0}, Case{"Asia/Tokyo", -540}, Case{"Asia/Kolkata", -330},
                        Case{"<-03>3", 180}}) {
    UseZone(c.zone);
    TIME_ZONE_INFORMATION tzi;
    EXPECT_EQ(GetTimeZoneInformation(&tzi), TIME_ZONE_ID_UNKNOWN) << c.zone;
    EXPECT_EQ(tzi.Bias, c.bias) << c.zone;
    // A month of 0 says that the zone has no change of clocks.
    EXPECT_EQ(tzi.DaylightDate.wMonth, 0) << c.zone;
    EXPECT_EQ(tzi.StandardDate.wMonth, 0) << c.zone;
  }
}

TEST_F(Win32TimeZone, LocalFileTimeUsesTheOffsetOfThatInstant) {
  UseZone("Europe/Berlin");
  struct Case {
    SYSTEMTIME utc;
    int offsetHours;
  };
  // Berlin changed its clocks at 01:00 UTC on both dates in 2023, so each of these pairs holds the
  // last second before a change and the first one after it.
  for (const Case& c : {Case{Date(2023, 1, 15, 12), 1}, Case{Date(2023, 7, 15, 12), 2},
                        Case{Date(2023, 3, 26, 0, 59, 59), 1}, Case{Date(2023, 3, 26, 1, 0, 0), 2},
                        Case{Date(2023, 10, 29, 0, 59, 59), 2}, Case{Date(2023, 10, 29, 1, 0, 0), 1}}) {
    FILETIME utc, local, back;
    ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    // One hour is 36000000000 ticks. The offset must be that of the converted instant, not the one
    // in force while the test runs.
    EXPECT_EQ(static_cast<int64_t>(Ticks(local) - Ticks(utc)), c.offsetHours * 36000000000LL)
        << c.utc.wMonth << "/" << c.utc.wDay << " " << c.utc.wHour;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    // The hour that repeats in autumn is ambiguous in local time; the others
    // come back exactly.
    if (!(c.utc.wMonth == 10 && c.utc.wDay == 29)) {
      EXPECT_EQ(Ticks(back), Ticks(utc)) << c.utc.wMonth;
    }
  }
}
