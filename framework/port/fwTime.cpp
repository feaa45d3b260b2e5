/*
 * Turns seconds since 1970 into calendar dates and back by way of Win32 file times, working out
 * the zone and daylight shift itself from the zone's recurring rule. Both local directions take
 * their offsets from one cached zone, read on first use, and ask fw_IsDaylightTime, which places a
 * date between the two transitions that fw_DstTransition computes for its year. Those comparisons
 * run on the standard-time scale, so the end of daylight time is moved onto it first. The
 * functions at the end wrap the rest in pointer checks and result codes, with seconds cut to 32
 * bits.
 */
#include "framework/port/fwTime.h"

#include <cstring>

#include "platform/win32/win32.h"

// Exported from the library: the host may clear it to turn daylight saving off.
extern "C" {
// Read at each daylight check, so a change by the host takes effect at the next conversion without
// fw_ResetTimeZone.
__attribute__((visibility("default"))) int32_t g_bUseDST = 1;
}

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kSeconds1601To1970 = 11644473600LL;
constexpr int32_t kMsPerDay = 86400000;

// The flag is separate because an all-zero info is a valid zone: UTC without a daylight rule.
struct ZoneCache {
  bool read;
  TIME_ZONE_INFORMATION info;
};
ZoneCache g_zone = {};

fwTickSource g_tickSource = nullptr;
fwClockSource g_clockSource = nullptr;

bool IsLeap(int64_t fullYear) { return (fullYear % 4 == 0 && fullYear % 100 != 0) || fullYear % 400 == 0; }

// Day of year (0-based) of the last day of each month before month m
// (index m, 0-12): index 0 is -1, index 12 the last day of December.
int32_t DaysBeforeMonthEnd(int64_t fullYear, int32_t month) {
  static constexpr int32_t kOrdinary[13] = {-1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333, 364};
  static constexpr int32_t kLeap[13] = {-1, 30, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  return IsLeap(fullYear) ? kLeap[month] : kOrdinary[month];
}

// Days from 1970-01-01 to the first of January of a year.
int64_t DaysBeforeYear(int64_t fullYear) {
  int64_t y = fullYear - 1;
  // Plain division truncates toward zero; rounding down keeps the leap-day count right for
  // negative years.
  auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  // The constant is the number of leap days up to the end of 1969, which makes 1970 give 0. For
  // 1973: 3 * 365 + (493 - 19 + 4) - 477 = 1096, with the leap day of 1972 counted.
  return (fullYear - 1970) * 365 + (floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400)) - (492 - 19 + 4);
}

// A failed read is not cached: the caller gets null and the next call asks the platform again.
const TIME_ZONE_INFORMATION* Zone() {
  if (!g_zone.read) {
    TIME_ZONE_INFORMATION info;
    if (GetTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return nullptr;
    g_zone.info = info;
    g_zone.read = true;
  }
  return &g_zone.info;
}

// Win32 biases are minutes added to local time to get UTC, so a Bias of -540 gives -32400. The
// daylight part is relative to standard time: biases of -60 and 0 give -3600. Without a zone both
// stay 0 and local time equals UTC.
void Offsets(int32_t* standard, int32_t* daylight) {
  int32_t s = 0;
  int32_t d = 0;
  if (const TIME_ZONE_INFORMATION* z = Zone()) {
    s = z->Bias * 60;
    if (z->StandardDate.wMonth) s += z->StandardBias * 60;
    if (z->DaylightDate.wMonth && z->DaylightBias) d = (z->DaylightBias - z->StandardBias) * 60;
  }
  if (standard) *standard = s;
  if (daylight) *daylight = d;
}

void FillFromSystemTime(const SYSTEMTIME& st, fwTm* out) {
  *out = fwTm{};
  out->year = int32_t(st.wYear) - 1900;
  out->month = int32_t(st.wMonth) - 1;
  out->day = st.wDay;
  out->weekday = st.wDayOfWeek;
  // Index wMonth - 1 is the last day of the previous month, so 1 March gives 58 + 1 = 59 in an
  // ordinary year and 60 in a leap year.
  out->yearDay = DaysBeforeMonthEnd(st.wYear, int32_t(st.wMonth) - 1) + int32_t(st.wDay);
  out->hour = st.wHour;
  out->minute = st.wMinute;
  out->second = st.wSecond;
  out->isDst = 0;
}

// File time (100 ns since 1601) to broken-down time; false when the platform
// cannot convert it.
bool FromFileTicks(int64_t ticks, fwTm* out) {
  if (ticks < 0) return false;
  FILETIME ft;
  ft.dwLowDateTime = DWORD(uint64_t(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = DWORD(uint64_t(ticks) >> 32);
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&ft, &st)) return false;
  FillFromSystemTime(st, out);
  return true;
}

// Seconds since 1601 to file-time ticks, or -1 when out of range.
int64_t SecondsToTicks(int64_t secondsSince1601) {
  // Checked before the multiplication, which could overflow. -1 is free as the error mark because
  // valid ticks are never negative.
  if (secondsSince1601 < 0 || secondsSince1601 > INT64_MAX / kTicksPerSecond) return -1;
  return secondsSince1601 * kTicksPerSecond;
}

void ToDateTime(const fwTm& t, fwDateTime* record) {
  record->weekday = int16_t(t.weekday);
  record->day = int16_t(t.day);
  record->yearDay = int16_t(t.yearDay);
  record->month = int16_t(t.month);
  record->year = int16_t(t.year);
  record->hour = int16_t(t.hour);
  record->minute = int16_t(t.minute);
  record->second = int16_t(t.second);
  record->isDst = 0;
}

}  // namespace

// ------------------------------------------------------------- time zone

void fw_ReadTimeZone(int32_t* standardOffset, int32_t* daylightOffset) { Offsets(standardOffset, daylightOffset); }

void fw_ResetTimeZone() { g_zone = ZoneCache{}; }

// Finds the first of the month and its weekday, then steps to the wanted week. Second Sunday of
// March 2024: 1 March is day 60 and a Friday (5), so the day is 60 - 5 + 14 = 69, which is 10
// March.
fwDstTransition fw_DstTransition(int kind, int32_t year, int32_t month, int32_t week, int32_t weekday, int32_t hour,
                                 int32_t minute, int32_t second, int32_t millisecond) {
  const int64_t fullYear = int64_t(year) + 1900;
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  int32_t day = DaysBeforeMonthEnd(fullYear, month - 1) + 1;
  // 1 January 1970, day 0, was a Thursday, hence the 4.
  int64_t w64 = (DaysBeforeYear(fullYear) + day + 4) % 7;
  int32_t w = int32_t(w64 < 0 ? w64 + 7 : w64);
  if (w > weekday) day += (weekday - w) + week * 7;
  else day += (weekday - w) + (week - 1) * 7;
  // Week 5 is the last such weekday: in a month with four of them, the fourth.
  if (week == 5 && day > DaysBeforeMonthEnd(fullYear, month)) day -= 7;
  int32_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  if (kind == 0) {
    // The end is given in daylight time; the comparisons are in standard time.
    int32_t daylight = 0;
    Offsets(nullptr, &daylight);
    // With an offset of -3600, an end at 02:00 becomes 3600000 ms, 01:00 standard time; one at
    // 00:00 goes negative and becomes 23:00 of the day before.
    ms += daylight * 1000;
    if (ms >= kMsPerDay) {
      ms -= kMsPerDay;
      ++day;
    } else if (ms < 0) {
      ms += kMsPerDay;
      --day;
    }
  }
  return fwDstTransition{year, day, ms};
}

bool fw_IsDaylightTime(const fwTm& time) {
  if (!g_bUseDST) return false;
  const TIME_ZONE_INFORMATION* z = Zone();
  if (!z) return false;
  // A non-zero wYear marks a one-time date, where wDay is a day of the month and not the week
  // number fw_DstTransition expects.
  if (z->DaylightDate.wYear || z->StandardDate.wYear) return false;
  if (!z->DaylightDate.wMonth) return false;
  const SYSTEMTIME& ds = z->DaylightDate;
  const SYSTEMTIME& ss = z->StandardDate;
  fwDstTransition start = fw_DstTransition(1, time.year, ds.wMonth, ds.wDay, ds.wDayOfWeek, ds.wHour, ds.wMinute,
                                           ds.wSecond, ds.wMilliseconds);
  fwDstTransition end = fw_DstTransition(0, time.year, ss.wMonth, ss.wDay, ss.wDayOfWeek, ss.wHour, ss.wMinute,
                                         ss.wSecond, ss.wMilliseconds);
  const int32_t d = time.yearDay;
  const int32_t ms = (time.second + time.minute * 60 + time.hour * 3600) * 1000;
  // The transition days are settled by the time of day first, so the tests below need only compare
  // whole days. The start is inclusive, the end exclusive.
  if (d == start.yearDay) return ms >= start.millisecond;
  if (d == end.yearDay) return ms < end.millisecond;
  if (start.yearDay < end.yearDay) return d > start.yearDay && d < end.yearDay;
  // Southern pattern: daylight time spans the turn of the year.
  return d < end.yearDay || d > start.yearDay;
}

// ------------------------------------------------------------ conversions

bool fw_TimeToSeconds(const fwTm& time, int64_t* seconds) {
  if (seconds) *seconds = 0;
  const int64_t fullYear = int64_t(time.year) + 1900;
  // SYSTEMTIME fields are unsigned, so negative values must be refused before the WORD casts turn
  // them into large ones. A day past the end of its month, such as 30 February, is left for
  // SystemTimeToFileTime to refuse.
  if (fullYear < 1601 || fullYear > 30827 || time.month < 0 || time.month > 11 || time.day < 1 || time.day > 31 ||
      time.hour < 0 || time.minute < 0 || time.second < 0) {
    return false;
  }
  SYSTEMTIME st = {};
  st.wYear = WORD(fullYear);
  st.wMonth = WORD(time.month + 1);
  st.wDayOfWeek = WORD(time.weekday < 0 ? 0 : time.weekday);
  st.wDay = WORD(time.day);
  st.wHour = WORD(time.hour);
  st.wMinute = WORD(time.minute);
  st.wSecond = WORD(time.second);
  st.wMilliseconds = 0;
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return false;
  fwTm local = time;
  // Recomputed because fw_IsDaylightTime places the date by yearDay, which callers need not fill.
  local.yearDay = DaysBeforeMonthEnd(fullYear, time.month) + time.day;
  const int64_t ticks = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  int64_t s = (ticks - kSeconds1601To1970 * kTicksPerSecond) / kTicksPerSecond;
  int32_t standard = 0;
  int32_t daylight = 0;
  Offsets(&standard, &daylight);
  s += standard;
  // In the hour that repeats when daylight time ends, the later, standard reading wins: with an
  // end at 02:00 daylight time, 01:30 on that day is already past the shifted limit of 01:00.
  if (fw_IsDaylightTime(local)) s += daylight;
  if (seconds) *seconds = s;
  return true;
}

fwTm fw_SecondsToTime(int64_t seconds) {
  fwTm t = {};
  int32_t standard = 0;
  int32_t daylight = 0;
  Offsets(&standard, &daylight);
  // Half the range leaves room for the epoch and zone offsets, whose addition could otherwise
  // overflow.
  if (seconds > INT64_MAX / 2 || seconds < INT64_MIN / 2) return t;
  int64_t ticks = SecondsToTicks(seconds + kSeconds1601To1970 - standard);
  fwTm standardTime = {};
  if (ticks < 0 || !FromFileTicks(ticks, &standardTime)) return t;
  t = standardTime;
  // The daylight test needs standard time, so the date is built without the shift first and
  // rebuilt when the test holds. Subtracting -3600 moves it one hour ahead.
  if (fw_IsDaylightTime(standardTime)) {
    fwTm daylightTime = {};
    if (FromFileTicks(ticks - int64_t(daylight) * kTicksPerSecond, &daylightTime)) t = daylightTime;
    else t = fwTm{};
  }
  return t;
}

fwTm fw_SecondsToUtc(int64_t seconds) {
  fwTm t = {};
  if (seconds > INT64_MAX / 2 || seconds < INT64_MIN / 2) return t;
  int64_t ticks = SecondsToTicks(seconds + kSeconds1601To1970);
  if (ticks < 0 || !FromFileTicks(ticks, &t)) return fwTm{};
  return t;
}

int64_t fw_CurrentTime() {
  if (g_clockSource) return g_clockSource();
  // The UTC clock itself: going through the local wall clock would be off by
  // an hour in the hour that repeats when daylight time ends. Read as a file
  // time: the network reads it at every socket event, and the trip through
  // the calendar and back was a visible part of that step's cost.
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const int64_t ticks = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  return ticks / kTicksPerSecond - kSeconds1601To1970;
}

// ------------------------------------------------------ system interface

fwResult fw_MakeTime(const fwDateTime* record, uint32_t* seconds) {
  if (!record || !seconds) return FW_PORT_FAIL;
  // The weekday and yearDay stay 0: the conversion does not depend on the first and recomputes the
  // second.
  fwTm t = {};
  t.second = record->second;
  t.minute = record->minute;
  t.hour = record->hour;
  t.day = record->day;
  t.month = record->month;
  t.year = record->year;
  int64_t s = 0;
  if (!fw_TimeToSeconds(t, &s)) {
    *seconds = 0;
    return FW_PORT_FAIL;
  }
  *seconds = uint32_t(uint64_t(s));
  return FW_PORT_OK;
}

// Uses no zone, so neither the cached zone nor g_bUseDST affects the result.
fwResult fw_LocalTime(uint32_t seconds, fwDateTime* record) {
  if (!record) return FW_PORT_FAIL;
  ToDateTime(fw_SecondsToUtc(int64_t(seconds)), record);
  return FW_PORT_OK;
}

fwResult fw_GmTime(uint32_t seconds, fwDateTime* record) {
  if (!record) return FW_PORT_FAIL;
  ToDateTime(fw_SecondsToTime(int64_t(seconds)), record);
  return FW_PORT_OK;
}

fwResult fw_GetTime(uint32_t* seconds) {
  if (!seconds) return FW_PORT_FAIL;
  *seconds = uint32_t(uint64_t(fw_CurrentTime()));
  return FW_PORT_OK;
}

// The platform's count wraps after about 49.7 days, so intervals must be taken as unsigned
// differences: from 0xFFFFFFFB to 5 is 10 ms.
fwResult fw_PortGetTickCount(uint32_t* milliseconds) {
  if (!milliseconds) return FW_PORT_FAIL;
  *milliseconds = g_tickSource ? g_tickSource() : uint32_t(GetTickCount());
  return FW_PORT_OK;
}

void fw_SetTickSource(fwTickSource source) { g_tickSource = source; }
void fw_SetClockSource(fwClockSource source) { g_clockSource = source; }
