// Clock and calendar: seconds since 1970-01-01 00:00:00 UTC to broken-down
// dates and back, with the device's time zone and its daylight-saving rule
// (the process's zone). The zone is read at the first conversion and kept.
//
// Daylight saving follows the zone's recurring rule (month, week, weekday,
// time) and applies only while the exported word g_bUseDST is non-zero.
#pragma once

#include <cstdint>

#include "framework/fwTypes.h"

// Broken-down time: second, minute, hour, day of month (1-31), month (0-11),
// years since 1900, day of week (0 = Sunday), day of year (0-365), daylight
// flag.
struct fwTm {
  int32_t second;
  int32_t minute;
  int32_t hour;
  int32_t day;
  int32_t month;
  int32_t year;
  int32_t weekday;
  int32_t yearDay;
  int32_t isDst;
};

// A daylight-saving transition: the year, the day of year and the
// millisecond of the day (standard time) at which it happens.
struct fwDstTransition {
  int32_t year;
  int32_t yearDay;
  int32_t millisecond;
};

// The zone's offsets in seconds, what is added to local time to get UTC:
// standard offset (a zone 9 hours east of UTC has -32400) and the extra
// offset while daylight time applies (-3600 for a one-hour shift, 0 when the
// zone has none). Either pointer may be null.
void fw_ReadTimeZone(int32_t* standardOffset, int32_t* daylightOffset);
// Forgets the zone read so far; the next conversion reads it again.
void fw_ResetTimeZone();

// kind 1: start of daylight time, 0: its end. The rule's month is 1-12, week
// 1-5 (5: the last such weekday of the month), weekday 0-6.
fwDstTransition fw_DstTransition(int kind, int32_t year, int32_t month, int32_t week, int32_t weekday, int32_t hour,
                                 int32_t minute, int32_t second, int32_t millisecond);
// Whether a broken-down standard time falls in daylight time.
bool fw_IsDaylightTime(const fwTm& time);
// Broken-down local time to seconds (fields read: year, month, day, hour,
// minute, second); false when the platform cannot convert the date.
bool fw_TimeToSeconds(const fwTm& time, int64_t* seconds);
// Seconds to broken-down local time in the device's zone (daylight flag 0).
// The record is all zero when the platform cannot convert the instant.
fwTm fw_SecondsToTime(int64_t seconds);
// Seconds to the broken-down UTC time (daylight flag 0).
fwTm fw_SecondsToUtc(int64_t seconds);
// The current time in seconds.
int64_t fw_CurrentTime();

// The system interface's time slots.
// Broken-down local time to seconds (low 32 bits); the day of week and the
// daylight flag of the record are not read. FW_PORT_OK; FW_PORT_FAIL for a
// date the platform cannot convert (seconds 0 then).
fwResult fw_MakeTime(const fwDateTime* record, uint32_t* seconds);
// The UTC breakdown of the seconds (what HTTP dates are written in).
fwResult fw_LocalTime(uint32_t seconds, fwDateTime* record);
// The breakdown in the device's zone.
fwResult fw_GmTime(uint32_t seconds, fwDateTime* record);
fwResult fw_GetTime(uint32_t* seconds);
// The millisecond tick count (32 bits, wrapping).
fwResult fw_PortGetTickCount(uint32_t* milliseconds);

// For tests: a tick source that replaces the platform's tick count (null
// restores it).
typedef uint32_t (*fwTickSource)();
void fw_SetTickSource(fwTickSource source);
// For tests: a clock (seconds since 1970) that replaces the platform's
// current time (null restores it).
typedef int64_t (*fwClockSource)();
void fw_SetClockSource(fwClockSource source);

// The exported daylight-saving switch (initially 1).
extern "C" int32_t g_bUseDST;
