/*
 * Converts between 100-nanosecond FILETIME ticks, SYSTEMTIME fields and local time, and describes
 * the process's time zone in Win32 terms. UTC conversions are plain calendar arithmetic on day
 * counts, shifted between the 1601 epoch of FILETIME and the 1970 epoch of POSIX. Local
 * conversions get their offsets from the C library, after tzset has loaded the zone. The C library
 * offers no list of zone rules here, so GetTimeZoneInformation finds this year's switches by
 * probing localtime_r and then rewrites them as month, week and weekday rules. The code keeps no
 * mutable state of its own, but the zone settings of the C library are shared by the whole
 * process.
 */
#include "platform/win32/win32_time.h"

#include <time.h>

#include <cstring>
#include <vector>

namespace {

// One tick is 100 ns, the unit of FILETIME.
constexpr uint64_t kTicksPerSecond = 10000000ull;
constexpr uint64_t kTicksPerDay = 86400ull * kTicksPerSecond;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysBefore1970 = 134774;

bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1-12, since it indexes the table directly; callers check or derive it first.
int DaysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of a year.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. The adjustment for negative years makes the division
  // round down, which keeps yoe within 0-399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: (153 * m + 2) / 5 gives the days before month m, with March as 0.
  // January 1 has m = 10 and gives 1532 / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1970-01-01 counted from 0000-03-01. For that date era is 4 and doe
  // is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970-01-01. It splits the day number into era, year of era
// and day of year, then undoes the March-based numbering.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days before dividing by 365; without them the last days of a
  // year would be counted into the next one.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March, so 0-9 become March to December and 10-11 become January and February,
  // which the next line moves to the following calendar year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

uint64_t ToTicks(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

void FromTicks(uint64_t ticks, FILETIME& ft) {
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

void FillFromTm(const struct tm& tm, long nanoseconds, SYSTEMTIME& st) {
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  // A leap second arrives as 60, which SystemTimeToFileTime would refuse, so it is reported as 59.
  st.wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  st.wMilliseconds = static_cast<WORD>(nanoseconds / 1000000L);
}

// ---- Time zone -------------------------------------------------------------

struct ZoneState {
  long offset = 0;  // seconds east of UTC
  bool dst = false;
  char name[32] = {};
};

// When localtime_r fails, the result is the default state: offset 0, no daylight time, empty name.
ZoneState StateAt(time_t t) {
  ZoneState state;
  struct tm tm;
  if (!localtime_r(&t, &tm)) return state;
  state.offset = tm.tm_gmtoff;
  state.dst = tm.tm_isdst > 0;
  // Copying at most 31 bytes into the zeroed array leaves the terminator in place even for a
  // longer name.
  if (tm.tm_zone) std::strncpy(state.name, tm.tm_zone, sizeof state.name - 1);
  return state;
}

// Names are left out on purpose of the comparison: a change of abbreviation alone does not count
// as a transition.
bool SameState(const ZoneState& a, const ZoneState& b) { return a.offset == b.offset && a.dst == b.dst; }

struct Transition {
  time_t at;  // first second of the new state
  ZoneState before;
  ZoneState after;
};

// The zone's transitions whose local wall-clock time (before the switch) lies
// in `year`, found by sampling every six hours and bisecting to the second.
std::vector<Transition> TransitionsOfYear(int64_t year) {
  std::vector<Transition> found;
  // Two spare days on each side cover any offset between local time and UTC; switches that turn
  // out to belong to a neighbouring year are dropped below.
  const time_t first = static_cast<time_t>(DaysFromCivil(year, 1, 1) * 86400 - 2 * 86400);
  const time_t last = static_cast<time_t>(DaysFromCivil(year + 1, 1, 1) * 86400 + 2 * 86400);
  const time_t step = 6 * 3600;
  ZoneState previous = StateAt(first);
  for (time_t t = first; t < last; t += step) {
    ZoneState next = StateAt(t + step);
    if (!SameState(previous, next)) {
      time_t lo = t, hi = t + step;
      // Throughout, lo has the previous state and hi a different one, so the loop ends with hi on
      // the first second after the switch. Six hours are 21600 seconds, which takes about 15
      // halvings.
      while (hi - lo > 1) {
        time_t mid = lo + (hi - lo) / 2;
        if (SameState(StateAt(mid), previous)) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      Transition transition{hi, previous, StateAt(hi)};
      // Adding the old offset gives the wall clock as it stood at the switch, which decides the
      // year it belongs to.
      time_t wall = hi + previous.offset;
      struct tm tm;
      if (gmtime_r(&wall, &tm) && tm.tm_year + 1900 == year) found.push_back(transition);
    }
    previous = next;
  }
  return found;
}

// Whether the zone changes state during local day `day` of `month`/`year`
// (the window is widened by a few hours on both sides; the candidate days that
// are compared are a week apart).
bool ChangesOnDay(int64_t year, int month, int day, long standardOffset) {
  // Starts three hours before standard-time midnight and compares with the state 30 hours later,
  // three hours after the next midnight.
  time_t start = static_cast<time_t>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
                                     86400) - standardOffset - 3 * 3600;
  return !SameState(StateAt(start), StateAt(start + 86400 + 6 * 3600));
}

// Expresses a switch at local wall-clock time `wall` (seconds since 1970 as
// if local time were UTC) in the month / week / weekday form.
void RuleFromWallClock(time_t wall, long standardOffset, SYSTEMTIME& rule) {
  struct tm tm;
  gmtime_r(&wall, &tm);
  const int64_t year = tm.tm_year + 1900;
  const int month = tm.tm_mon + 1;
  const int weekday = tm.tm_wday;
  // Days 1-7 are week 1, 8-14 week 2 and so on: the 10th gives 9 / 7 + 1 = 2.
  int week = (tm.tm_mday - 1) / 7 + 1;
  const bool lastOfMonth = tm.tm_mday + 7 > DaysInMonth(year, month);
  // For example, a switch on October 25 is in week 4, and 25 + 7 = 32 is past the end of the
  // month.
  if (week == 4 && lastOfMonth) {
    // This year the fourth such weekday is also the last: look at the
    // following years for one where they differ, to tell "fourth" from
    // "last". Without an answer, "last" is the usual rule.
    week = 5;
    for (int64_t y = year + 1; y <= year + 8; ++y) {
      const int64_t firstDay = DaysFromCivil(y, static_cast<unsigned>(month), 1);
      const int firstWeekday = static_cast<int>(((firstDay % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
      // The first such weekday of the month plus three weeks. With a Sunday (0) wanted and the 1st
      // a Thursday (4), it is 1 + 3 + 21 = 25.
      const int fourth = 1 + (weekday - firstWeekday + 7) % 7 + 21;
      // In such a year the fourth is again the last, so it cannot settle the question.
      if (fourth + 7 > DaysInMonth(y, month)) continue;
      const bool onFourth = ChangesOnDay(y, month, fourth, standardOffset);
      const bool onLast = ChangesOnDay(y, month, fourth + 7, standardOffset);
      // Exactly one of the two days must show a switch; both or neither says nothing, and the
      // search goes on.
      if (onFourth != onLast) {
        week = onFourth ? 4 : 5;
        break;
      }
    }
  } else if (lastOfMonth) {
    week = 5;
  }
  // wYear stays 0, which in a TIME_ZONE_INFORMATION date marks a yearly rule; wDay then holds the
  // week number, with 5 meaning the last.
  std::memset(&rule, 0, sizeof rule);
  rule.wMonth = static_cast<WORD>(month);
  rule.wDayOfWeek = static_cast<WORD>(weekday);
  rule.wDay = static_cast<WORD>(week);
  rule.wHour = static_cast<WORD>(tm.tm_hour);
  rule.wMinute = static_cast<WORD>(tm.tm_min);
  rule.wSecond = static_cast<WORD>(tm.tm_sec);
}

void CopyName(const char* name, WCHAR* out) {
  size_t i = 0;
  // The cast keeps bytes above 127 from being sign-extended into wrong wide characters. The limit
  // of 31 leaves room for the terminator in the 32-element name fields.
  for (; name[i] && i < 31; ++i) out[i] = static_cast<unsigned char>(name[i]);
  out[i] = 0;
}

}  // namespace

extern "C" void GetSystemTime(LPSYSTEMTIME time) {
  if (!time) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm tm;
  gmtime_r(&now.tv_sec, &tm);
  FillFromTm(tm, now.tv_nsec, *time);
}

extern "C" void GetSystemTimeAsFileTime(LPFILETIME time) {
  if (!time) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t seconds = int64_t(now.tv_sec) + kDaysBefore1970 * 86400;
  FromTicks(uint64_t(seconds) * kTicksPerSecond + uint64_t(now.tv_nsec) / 100u, *time);
}

extern "C" BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  // The month is checked before DaysInMonth uses it as an index. Up to the end of year 30827 the
  // ticks stay below 2^63, so FileTimeToSystemTime accepts them back. wDayOfWeek is ignored.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDaysBefore1970;
  const uint64_t seconds = static_cast<uint64_t>(st->wHour) * 3600u + st->wMinute * 60u + st->wSecond;
  FromTicks(static_cast<uint64_t>(days) * kTicksPerDay + seconds * kTicksPerSecond + st->wMilliseconds * 10000ull,
            *ft);
  return TRUE;
}

extern "C" BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t ticks = ToTicks(*ft);
  // Values with the top bit set are refused, so that the signed arithmetic below cannot overflow.
  if (ticks >> 63) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = static_cast<int64_t>(ticks / kTicksPerDay);
  const uint64_t rest = ticks % kTicksPerDay;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days - kDaysBefore1970, year, month, day);
  const uint64_t secondOfDay = rest / kTicksPerSecond;
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDay = static_cast<WORD>(day);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = static_cast<WORD>(secondOfDay / 3600);
  st->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
  st->wSecond = static_cast<WORD>(secondOfDay % 60);
  // Ticks below a whole millisecond are dropped, so a round trip through SYSTEMTIME can lose up to
  // 9999 ticks.
  st->wMilliseconds = static_cast<WORD>(rest % kTicksPerSecond / 10000);
  return TRUE;
}

extern "C" BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
  if (!fileTime || !localFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t ticks = ToTicks(*fileTime);
  // Offsets stay within a day, so the sum fits whenever the input is below 2^63 - 1 day.
  if (ticks >= (1ull << 63) - kTicksPerDay) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t unixSeconds = static_cast<int64_t>(ticks / kTicksPerSecond) - kDaysBefore1970 * 86400;
  // POSIX does not require localtime_r to read the zone settings itself, so they are loaded first.
  tzset();
  const ZoneState state = StateAt(static_cast<time_t>(unixSeconds));
  const int64_t result = static_cast<int64_t>(ticks) + state.offset * static_cast<int64_t>(kTicksPerSecond);
  // Near the start of 1601, a zone west of UTC would move the time before the epoch, which a
  // FILETIME cannot express.
  if (result < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FromTicks(static_cast<uint64_t>(result), *localFileTime);
  return TRUE;
}

extern "C" BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
  if (!localFileTime || !fileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t ticks = ToTicks(*localFileTime);
  if (ticks >> 63) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = static_cast<int64_t>(ticks / kTicksPerDay) - kDaysBefore1970;
  const uint64_t rest = ticks % kTicksPerDay;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = static_cast<int>(month) - 1;
  tm.tm_mday = static_cast<int>(day);
  const uint64_t secondOfDay = rest / kTicksPerSecond;
  tm.tm_hour = static_cast<int>(secondOfDay / 3600);
  tm.tm_min = static_cast<int>(secondOfDay / 60 % 60);
  tm.tm_sec = static_cast<int>(secondOfDay % 60);
  // Lets mktime decide whether daylight time applies at this wall-clock time.
  tm.tm_isdst = -1;
  tzset();
  const time_t t = mktime(&tm);
  // The difference between the wall-clock seconds and mktime's instant is
  // the offset that applied (a time in a spring gap moves forward with it).
  const int64_t localSeconds = days * 86400 + static_cast<int64_t>(secondOfDay);
  const int64_t offset = localSeconds - static_cast<int64_t>(t);
  // Only whole seconds are shifted, so the fraction of a second in the input survives. Two hours
  // east of UTC, the offset is 7200 and local 12:00 becomes 10:00.
  const int64_t utcTicks = static_cast<int64_t>(ticks) - offset * static_cast<int64_t>(kTicksPerSecond);
  if (utcTicks < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FromTicks(static_cast<uint64_t>(utcTicks), *fileTime);
  return TRUE;
}

extern "C" DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  std::memset(info, 0, sizeof *info);
  tzset();
  const time_t now = time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local)) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return TIME_ZONE_ID_INVALID;
  }
  const ZoneState current = StateAt(now);
  const std::vector<Transition> transitions = TransitionsOfYear(local.tm_year + 1900);
  const Transition* start = nullptr;  // into daylight time
  const Transition* end = nullptr;    // back to standard time
  for (const Transition& t : transitions) {
    // Only the first switch in each direction is kept; offset changes that leave the daylight flag
    // alone are passed over. The pointers stay valid because the vector is not modified.
    if (!t.before.dst && t.after.dst && !start) start = &t;
    if (t.before.dst && !t.after.dst && !end) end = &t;
  }
  // Without both switches in this year, the zone is described by its current offset alone; the
  // dates and the other biases stay zero.
  if (!start || !end) {
    info->Bias = -current.offset / 60;
    CopyName(current.name, info->StandardName);
    CopyName(current.name, info->DaylightName);
    return TIME_ZONE_ID_UNKNOWN;
  }
  // The current state serves for its own half of the year, and the matching switch supplies the
  // other half.
  const ZoneState& standard = current.dst ? end->after : current;
  const ZoneState& daylight = current.dst ? current : start->after;
  // Bias is what is added to local time to get UTC, in minutes, so its sign is opposite to the
  // offset: 3600 seconds east gives -60.
  info->Bias = -standard.offset / 60;
  info->StandardBias = 0;
  info->DaylightBias = -(daylight.offset - standard.offset) / 60;
  CopyName(standard.name, info->StandardName);
  CopyName(daylight.name, info->DaylightName);
  // Rules are stated in the wall clock in force before the switch. A switch at 01:00 UTC with an
  // old offset of 3600 is written as 02:00.
  RuleFromWallClock(start->at + start->before.offset, standard.offset, info->DaylightDate);
  RuleFromWallClock(end->at + end->before.offset, standard.offset, info->StandardDate);
  return current.dst ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}
