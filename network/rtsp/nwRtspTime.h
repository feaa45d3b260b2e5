// RTSP play positions: the time record that crosses the streaming client's
// interface, the range record of the SDP descriptions, and the readers and
// the writer of the three range units of RTSP (RFC 2326, 3.6-3.7): normal
// play time ("npt"), SMPTE time codes ("smpte", "smpte-30-drop",
// "smpte-25") and absolute time ("clock"). Plain functions over caller
// records; no state, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwString.h"

// Kinds of a time record and of a range.
enum : int32_t {
  NW_RTSP_TIME_NPT = 0,
  NW_RTSP_TIME_SMPTE = 1,
  NW_RTSP_TIME_SMPTE_30_DROP = 2,
  NW_RTSP_TIME_SMPTE_25 = 3,
  NW_RTSP_TIME_CLOCK = 4,
  NW_RTSP_TIME_NONE = 5,  // only to Play: set up without playing
};

// One play position (24 bytes, zero when made; its layout is part of the
// client's interface). npt uses hours, minutes, seconds and fraction (all
// seconds when written without colons); SMPTE hours, minutes, seconds,
// frames and subframes. A clock time keeps its date in extra1 (year),
// extra2 (month) and frames (day), its time of day in hours, minutes and
// seconds, its fraction in milliseconds.
struct nwRtspTime {
  int32_t kind;
  uint16_t hours;
  uint16_t minutes;
  uint32_t seconds;
  uint16_t extra1;
  uint16_t extra2;
  uint16_t fraction;  // milliseconds
  uint16_t frames;
  uint16_t subframes;
  uint16_t last;  // no meaning; 0
};
static_assert(sizeof(nwRtspTime) == 24, "the time record crosses the client's interface");

// A range of the SDP records: the kind and two records, either may be null.
struct nwRtspRange {
  int32_t kind = NW_RTSP_TIME_NPT;
  nwRtspTime* start = nullptr;
  nwRtspTime* end = nullptr;
};

// A zeroed record from the engine heap (null without memory); freed with
// fw_Free.
nwRtspTime* nw_NewRtspTime();

// Reads one time of a unit into the record (the text after the unit's "=";
// its fields are set, its kind stays). False when the text does not have
// the unit's form. npt "now" is accepted and changes nothing.
bool nw_ParseNptTime(const char* text, nwRtspTime* time);
bool nw_ParseSmpteTime(const char* text, nwRtspTime* time);
bool nw_ParseClockTime(const char* text, nwRtspTime* time);
// By range kind: 0 npt, 1-3 SMPTE, 4 clock; other kinds fail.
bool nw_ParseRtspTime(int32_t kind, const char* text, nwRtspTime* time);

// The range kind a unit names: "npt" 0, "smpte" 1, "smpte-30-drop" 2,
// "smpte-25" 3, "clock" 4; another unit containing "smpte" answers `other
// SMPTE` (the caller's choice: keep its kind, or 1); any other unit -1.
int32_t nw_RtspRangeUnit(const char* unit, size_t length, int32_t otherSmpte);

// Splits a range value "start-end" at its first '-' and reads each side
// that is not empty through the unit's time syntax into the given records
// (for npt, blanks before the end are skipped). The start is at most 255
// characters. *hasStart and *hasEnd tell which sides were present. False
// for a value without '-', with neither side, or with a side that does not
// read.
bool nw_ParseRtspRangeValue(int32_t kind, const char* value, nwRtspTime* start, nwRtspTime* end, bool* hasStart,
                            bool* hasEnd);

// Writes the Range header value of a PLAY request ("npt=12.5-", "npt=-30.0",
// "smpte=0:10:0:0.0-", "clock=19961108T143720.25Z-"): the kind is the
// start's, or the end's without a start. False (nothing appended) for a
// kind above 4, SMPTE and clock without a start, neither record, or a
// fraction above 999 ms.
bool nw_WriteRtspRange(const nwRtspTime* start, const nwRtspTime* end, fwString* out);
