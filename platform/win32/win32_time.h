// Clock, calendar conversions and the time zone.
//
// FILETIME counts 100-nanosecond intervals since 1601-01-01 00:00 UTC.
// The device's zone is the process's zone (TZ: a POSIX rule such as
// "CET-1CEST,M3.5.0,M10.5.0/3", a zone name such as "Europe/Berlin", or the
// system zone from /etc/localtime when TZ is not set).
//
// GetTimeZoneInformation derives the recurring rule from the zone's
// transitions in the current year: Bias is minutes west of UTC
// (UTC = local + Bias); StandardDate and DaylightDate are in the month /
// week / weekday form (wYear 0, wMonth 1-12, wDayOfWeek 0 = Sunday, wDay the
// week 1-5 with 5 = the last such weekday of the month, wHour/wMinute/wSecond
// the local wall-clock time at the switch: standard time for DaylightDate,
// daylight time for StandardDate). StandardBias is 0, DaylightBias the
// daylight shift in minutes (-60 for a one-hour shift). A zone without
// daylight saving this year has wMonth 0 in both dates and answers
// TIME_ZONE_ID_UNKNOWN.
//
// FileTimeToLocalFileTime and LocalFileTimeToFileTime use the zone's offset
// at the instant converted (the zone's full history), not today's offset.
#pragma once

#include "platform/win32/win32_base.h"

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

struct TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
typedef TIME_ZONE_INFORMATION* LPTIME_ZONE_INFORMATION;

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

extern "C" {

void GetSystemTime(LPSYSTEMTIME time);
// The same clock as a file time (100 ns since 1601), without the calendar.
void GetSystemTimeAsFileTime(LPFILETIME time);
// Fails with ERROR_INVALID_PARAMETER for a date or time out of range (the
// day of week is not read) and for years outside 1601-30827.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// Fails for values of 0x8000000000000000 and above.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);

}  // extern "C"
