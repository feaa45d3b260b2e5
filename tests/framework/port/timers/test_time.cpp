// Seconds to dates and back in the device's zone, compared with what the C
// library says for the same instants, in a zone east of UTC without
// daylight saving, a northern and a southern daylight-saving zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "framework/port/fwTime.h"

namespace {

constexpr const char* kKorea = "KST-9";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kSydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";

class Zone {
 public:
  explicit Zone(const char* tz) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
    fw_ResetTimeZone();
  }
  ~Zone() {
    if (hadOld_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    fw_ResetTimeZone();
    g_bUseDST = 1;
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

// Instants in seconds (unsigned 32-bit) worth comparing: every hour of some
// years (leap years, 2000, 2100, the last full year before the 32-bit end)
// and each second around every daylight-saving change in them.
std::vector<uint32_t> Instants() {
  std::vector<uint32_t> out = {0, 1, 32399, 32400, 86399, 86400, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  const int years[] = {1970, 1971, 1972, 2000, 2024, 2026, 2038, 2099, 2100, 2104, 2105};
  for (int year : years) {
    std::tm start = {};
    start.tm_year = year - 1900;
    start.tm_mday = 1;
    int64_t from = int64_t(timegm(&start));
    if (from < 0) from = 0;
    int wasDst = -1;
    for (int64_t t = from; t < from + 366 * 86400 && t <= 0xFFFFFFFFll; t += 3600) {
      out.push_back(uint32_t(t));
      time_t tt = time_t(t);
      std::tm local;
      localtime_r(&tt, &local);
      if (wasDst >= 0 && local.tm_isdst != wasDst) {
        // The change lies within the last hour: each second around it.
        for (int64_t s = t - 3600; s <= t + 1; ++s) {
          if (s >= 0 && s <= 0xFFFFFFFFll) out.push_back(uint32_t(s));
        }
      }
      wasDst = local.tm_isdst;
    }
  }
  return out;
}

void ExpectSame(const fwDateTime& d, const std::tm& t, uint32_t s, const char* what) {
  ASSERT_EQ(d.year, t.tm_year) << what << " " << s;
  ASSERT_EQ(d.month, t.tm_mon) << what << " " << s;
  ASSERT_EQ(d.day, t.tm_mday) << what << " " << s;
  ASSERT_EQ(d.hour, t.tm_hour) << what << " " << s;
  ASSERT_EQ(d.minute, t.tm_min) << what << " " << s;
  ASSERT_EQ(d.second, t.tm_sec) << what << " " << s;
  ASSERT_EQ(d.weekday, t.tm_wday) << what << " " << s;
  ASSERT_EQ(d.yearDay, t.tm_yday) << what << " " << s;
  ASSERT_EQ(d.isDst, 0) << what << " " << s << ": no daylight flag is passed on";
}

class Zones : public ::testing::TestWithParam<const char*> {};

TEST_P(Zones, GmTimeIsTheDeviceZoneAndLocalTimeIsUtc) {
  Zone zone(GetParam());
  const std::vector<uint32_t> instants = Instants();
  ASSERT_GT(instants.size(), 90000u);
  for (uint32_t s : instants) {
    time_t t = time_t(s);
    std::tm local, utc;
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
    fwDateTime d;
    ASSERT_EQ(fw_GmTime(s, &d), FW_PORT_OK);
    ExpectSame(d, local, s, "device zone");
    ASSERT_EQ(fw_LocalTime(s, &d), FW_PORT_OK);
    ExpectSame(d, utc, s, "UTC");
  }
}

TEST_P(Zones, MakeTimeReadsLocalDatesAsTheCLibraryDoes) {
  Zone zone(GetParam());
  const int years[] = {1971, 1988, 2000, 2024, 2026, 2037, 2060, 2100};
  for (int year : years) {
    for (int month = 0; month < 12; ++month) {
      for (int day : {1, 9, 15, 28}) {
        for (int hour : {0, 12, 23}) {
          std::tm t = {};
          t.tm_year = year - 1900;
          t.tm_mon = month;
          t.tm_mday = day;
          t.tm_hour = hour;
          t.tm_min = 17;
          t.tm_sec = 43;
          t.tm_isdst = -1;
          time_t expected = mktime(&t);
          fwDateTime d = {};
          d.year = int16_t(year - 1900);
          d.month = int16_t(month);
          d.day = int16_t(day);
          d.hour = int16_t(hour);
          d.minute = 17;
          d.second = 43;
          // Read neither: the day of week nor the daylight flag.
          d.weekday = int16_t((day * 5 + hour) % 9 - 1);
          d.isDst = int16_t(hour % 2);
          d.yearDay = 999;
          uint32_t seconds = 0;
          ASSERT_EQ(fw_MakeTime(&d, &seconds), FW_PORT_OK);
          ASSERT_EQ(seconds, uint32_t(int64_t(expected))) << year << "-" << month + 1 << "-" << day << " " << hour;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Time, Zones, ::testing::Values(kKorea, kNewYork, kSydney));

TEST(Time, KoreaEdgeCases) {
  Zone zone(kKorea);
  int32_t standard = 1, daylight = 1;
  fw_ReadTimeZone(&standard, &daylight);
  EXPECT_EQ(standard, -32400);
  EXPECT_EQ(daylight, 0);

  fwDateTime d;
  ASSERT_EQ(fw_GmTime(0, &d), FW_PORT_OK);
  EXPECT_EQ(d.year, 70);
  EXPECT_EQ(d.month, 0);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.hour, 9);
  EXPECT_EQ(d.minute, 0);
  EXPECT_EQ(d.second, 0);
  EXPECT_EQ(d.weekday, 4) << "a Thursday";
  EXPECT_EQ(d.yearDay, 0);
  // On this zone the UTC breakdown of 32400 is the zone's 09:00 as well.
  ASSERT_EQ(fw_LocalTime(32400, &d), FW_PORT_OK);
  EXPECT_EQ(d.hour, 9);
  EXPECT_EQ(d.day, 1);
  ASSERT_EQ(fw_LocalTime(0, &d), FW_PORT_OK);
  EXPECT_EQ(d.hour, 0);
  EXPECT_EQ(d.year, 70);

  // 1970-01-01 00:00 here is 9 hours before the epoch.
  fwDateTime first = {};
  first.year = 70;
  first.day = 1;
  uint32_t seconds = 0;
  ASSERT_EQ(fw_MakeTime(&first, &seconds), FW_PORT_OK);
  EXPECT_EQ(seconds, uint32_t(-32400));
}

TEST(Time, LocalTimeIsUtcEverywhere) {
  // What HTTP dates are built from: the same instant gives the same UTC
  // fields whatever the device's zone.
  const uint32_t instant = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  for (const char* tz : {kKorea, kNewYork, kSydney, "UTC0", "NPT-5:45"}) {
    Zone zone(tz);
    fwDateTime d;
    ASSERT_EQ(fw_LocalTime(instant, &d), FW_PORT_OK);
    EXPECT_EQ(d.year, 94) << tz;
    EXPECT_EQ(d.month, 10) << tz;
    EXPECT_EQ(d.day, 6) << tz;
    EXPECT_EQ(d.weekday, 0) << tz;
    EXPECT_EQ(d.hour, 8) << tz;
    EXPECT_EQ(d.minute, 49) << tz;
    EXPECT_EQ(d.second, 37) << tz;
  }
}

TEST(Time, NoDaylightTimeWhileSwitchedOff) {
  Zone zone(kNewYork);
  const uint32_t july = 1783000000;  // 2026-07-02, daylight time in the rule
  fwDateTime d;
  ASSERT_EQ(fw_GmTime(july, &d), FW_PORT_OK);
  time_t t = july - 4 * 3600;
  std::tm expected;
  gmtime_r(&t, &expected);
  EXPECT_EQ(d.hour, expected.tm_hour);
  g_bUseDST = 0;
  ASSERT_EQ(fw_GmTime(july, &d), FW_PORT_OK);
  t = july - 5 * 3600;
  gmtime_r(&t, &expected);
  EXPECT_EQ(d.hour, expected.tm_hour) << "standard time all year";
  fwTm summer = {0, 0, 12, 2, 6, 126, 4, 182, 0};
  EXPECT_FALSE(fw_IsDaylightTime(summer));
  g_bUseDST = 1;
  EXPECT_TRUE(fw_IsDaylightTime(summer));
}

TEST(Time, TransitionDaysSwitchAtTheRulesTime) {
  Zone zone(kNewYork);
  int32_t standard = 0, daylight = 0;
  fw_ReadTimeZone(&standard, &daylight);
  EXPECT_EQ(standard, 18000);
  EXPECT_EQ(daylight, -3600);
  // 2026-03-08 is the second Sunday of March (day of year 66); the switch
  // is at 02:00 standard time.
  fwTm before = {59, 59, 1, 8, 2, 126, 0, 66, 0};
  fwTm at = {0, 0, 2, 8, 2, 126, 0, 66, 0};
  EXPECT_FALSE(fw_IsDaylightTime(before));
  EXPECT_TRUE(fw_IsDaylightTime(at));
  // 2026-11-01, the first Sunday of November (day 304): back at 02:00
  // daylight time, 01:00 in standard time.
  fwTm lastDaylight = {59, 59, 0, 1, 10, 126, 0, 304, 0};
  fwTm firstStandard = {0, 0, 1, 1, 10, 126, 0, 304, 0};
  EXPECT_TRUE(fw_IsDaylightTime(lastDaylight));
  EXPECT_FALSE(fw_IsDaylightTime(firstStandard));

  fwDstTransition start = fw_DstTransition(1, 126, 3, 2, 0, 2, 0, 0, 0);
  EXPECT_EQ(start.yearDay, 66);
  EXPECT_EQ(start.millisecond, 2 * 3600 * 1000);
  fwDstTransition end = fw_DstTransition(0, 126, 11, 1, 0, 2, 0, 0, 0);
  EXPECT_EQ(end.yearDay, 304);
  EXPECT_EQ(end.millisecond, 1 * 3600 * 1000);
  // An end at 00:30 daylight time falls on the day before in standard time.
  fwDstTransition early = fw_DstTransition(0, 126, 11, 1, 0, 0, 30, 0, 0);
  EXPECT_EQ(early.yearDay, 303);
  EXPECT_EQ(early.millisecond, 23 * 3600 * 1000 + 30 * 60 * 1000);
}

TEST(Time, WeekFiveIsTheLastSuchWeekday) {
  Zone zone(kKorea);
  // February 2026 has four Sundays (1, 8, 15, 22): week 5 is the 22nd.
  EXPECT_EQ(fw_DstTransition(1, 126, 2, 5, 0, 0, 0, 0, 0).yearDay, 31 + 21);
  // March 2026 has five (the last is the 29th).
  EXPECT_EQ(fw_DstTransition(1, 126, 3, 5, 0, 0, 0, 0, 0).yearDay, 31 + 28 + 28);
  // The first Monday of March 2026 is the 2nd; of a leap year's February
  // (2024) the 5th.
  EXPECT_EQ(fw_DstTransition(1, 126, 3, 1, 1, 0, 0, 0, 0).yearDay, 31 + 28 + 1);
  EXPECT_EQ(fw_DstTransition(1, 124, 2, 1, 1, 0, 0, 0, 0).yearDay, 31 + 4);
  // 2100 is no leap year: March 1st is day 59.
  EXPECT_EQ(fw_DstTransition(1, 200, 3, 1, 1, 0, 0, 0, 0).yearDay, 59);
}

TEST(Time, DatesThePlatformCannotConvertAreFailures) {
  Zone zone(kNewYork);
  struct Row {
    int16_t year, month, day, hour;
  };
  const Row rows[] = {{126, 12, 1, 0}, {126, 3, 31, 0}, {126, 1, 29, 0}, {126, -1, 1, 0},
                      {126, 0, 0, 0},  {126, 0, 1, 24}, {-400, 0, 1, 0}};
  for (const Row& row : rows) {
    fwDateTime d = {};
    d.year = row.year;
    d.month = row.month;
    d.day = row.day;
    d.hour = row.hour;
    uint32_t seconds = 1234;
    EXPECT_EQ(fw_MakeTime(&d, &seconds), FW_PORT_FAIL) << row.year << " " << row.month << " " << row.day;
    EXPECT_EQ(seconds, 0u);
  }
  EXPECT_EQ(fw_MakeTime(nullptr, nullptr), FW_PORT_FAIL);
  EXPECT_EQ(fw_GmTime(0, nullptr), FW_PORT_FAIL);
}

TEST(Time, ClockAndTicks) {
  uint32_t now = 0;
  ASSERT_EQ(fw_GetTime(&now), FW_PORT_OK);
  int64_t diff = int64_t(now) - int64_t(uint32_t(time(nullptr)));
  EXPECT_LE(diff < 0 ? -diff : diff, 2);
  uint32_t a = 0, b = 0;
  ASSERT_EQ(fw_PortGetTickCount(&a), FW_PORT_OK);
  fw_SetTickSource([] { return 12345u; });
  ASSERT_EQ(fw_PortGetTickCount(&b), FW_PORT_OK);
  EXPECT_EQ(b, 12345u);
  fw_SetTickSource(nullptr);
  ASSERT_EQ(fw_PortGetTickCount(&b), FW_PORT_OK);
  EXPECT_LT(b - a, 5000u);
}

}  // namespace
